// The libraries' writers: the material library (its store from the material
// panel, 重命名 and 删除 in the library panel, the user library folder it
// makes), and the sky box, sun and UI style libraries (each store with its
// preview, each delete from the thumbnails' menu). Every row starts from an
// entry stored as the user stores it, and ends by checking that the lists
// show what the folder holds.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <fnmatch.h>
#include <unistd.h>

#include "core/appinfo/appinfo.h"
#include "editor/panels/environment/skyboxedit.h"
#include "editor/panels/environment/skyboxpage.h"
#include "editor/panels/environment/sunedit.h"
#include "editor/panels/environment/sunpage.h"
#include "editor/panels/material/materialpanel.h"
#include "editor/panels/material/matlibpanel.h"
#include "editor/panels/model/brower.h"
#include "editor/panels/model/modelprop.h"
#include "editor/panels/pages/pages.h"
#include "editor/panels/presets/presetlib.h"
#include "editor/panels/uidesign/uilib.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/frame/popupmenus.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/skybox.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfcom/modellist.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/imagelist.h"
#include "outside/lfui/reportlist.h"
#include "editor/panels/tests/nameprompt.h"
#include "render/tests/texsupport.h"
#include "testsupport/modal.h"
#include "tests/writers/writers.h"

namespace writers {

namespace {

using platform::ui::Answer;

QAbstractButton* button(QWidget* w, int id) {
  return w ? w->findChild<QAbstractButton*>(QStringLiteral("ctl_%1").arg(id)) : nullptr;
}

void click(QAbstractButton* b) {
  ASSERT_NE(b, nullptr);
  QTest::mouseClick(b, Qt::LeftButton);
}

// The mode button of the function strip.
void choose_mode(Run& run, int key) {
  CButtonST* b = run.frame()->GetMainBar()->GetFuncStrip()->GetButton(key);
  ASSERT_NE(b, nullptr) << key;
  QTest::mouseClick(b, Qt::LeftButton);
}

template <class P>
P* shown_page(Run& run) {
  for (P* p : run.frame()->findChildren<P*>())
    if (p->isVisible()) return p;
  return nullptr;
}

// Clicks the thumbnail of `file` (selecting it only).
void click_item(CImageListCtrl* list, const std::string& file) {
  ASSERT_NE(list, nullptr);
  const int item = list->find_from_filename(file);
  ASSERT_GE(item, 0) << "no thumbnail of " << file;
  QAbstractItemView* view = list->current_view();
  const QModelIndex index = view->model()->index(item, 0);
  view->scrollTo(index);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
  ASSERT_EQ(list->get_first_sel_index(), item);
}

// Clicks the thumbnail of `file`, then chooses the command from the menu a
// right click on it pops up.
void menu_command(CImageListCtrl* list, const std::string& file, int command) {
  click_item(list, file);
  if (::testing::Test::HasFatalFailure()) return;
  bool offered = false;
  menufun::MenuExecHandler old = menufun::set_menu_exec_handler([&](QMenu* menu, const QPoint&) {
    for (QAction* a : menu->actions())
      if (menufun::get_command(a) == command && a->isEnabled()) offered = true;
    return offered ? command : 0;
  });
  QAbstractItemView* view = list->current_view();
  const QPoint at = view->visualRect(view->model()->index(list->find_from_filename(file), 0)).center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
  QApplication::sendEvent(view->viewport(), &event);
  menufun::set_menu_exec_handler(old);
  EXPECT_TRUE(offered) << "the thumbnail's menu has no command " << command;
}

// The files a list shows, sorted.
std::vector<std::string> shown(const CImageListCtrl* list) {
  std::vector<std::string> out;
  for (int i = 0; list && i < list->get_item_count(); ++i) out.push_back(list->get_filename(i));
  std::sort(out.begin(), out.end());
  return out;
}

// The names in `folder` that match `pattern`, as full paths through `to`.
std::vector<std::string> on_disk(const fs::path& folder, const char* pattern,
                                 const std::function<std::string(const fs::path&)>& to) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (fnmatch(pattern, it->path().filename().c_str(), 0) == 0) out.push_back(to(it->path()));
  std::sort(out.begin(), out.end());
  return out;
}

// A small picture in the row's folder, outside every library.
std::string picture(Run& run, const std::string& name, std::uint32_t rgb) {
  return run.dir().write("pics/" + name, texsupport::bmp_bytes(8, 8, rgb)).string();
}

// ---- the material library ----

fs::path user_matlib() { return appinfo::get_user_matlib_path(); }

// The demo scene opened through File > Open, its first model chosen in the
// model list and the material page shown.
bool material_page_ready(Run& run) {
  if (!run.open_editor()) return false;
  open_scene(run, demo_scene(run));
  choose_mode(run, PAGE_MODEL);
  auto* browser = run.frame()->findChild<CDlgBrower*>();
  if (!browser) return false;
  CReportList* list = browser->GetList();
  const QModelIndex index = list->model()->index(0, 0);
  if (!index.isValid()) return false;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
  if (run.world()->selection.size() == 0) return false;
  run.frame()->GetMainBar()->GetTabCtrl()->ShowPage(TAB_PROP);
  g_model_prop_page->GetTabCtrl()->ShowPage(TAB_MODEL_MATERIAL);
  return g_material_panel != nullptr;
}

// The material panel's "Add to MatLib" with the name typed in.
void store_material(const std::string& name) {
  type_name(name);
  click(button(g_material_panel, 1228));
}

// The library panel on its User Lib tab (the tab clicked).
CImageListCtrl* user_tab() {
  if (!g_matlib_panel) return nullptr;
  auto* tab = g_matlib_panel->findChild<QTabWidget*>(QStringLiteral("ctl_1190"));
  QTabBar* bar = tab->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  return tab->currentIndex() == 1 ? g_matlib_panel->GetUserList() : nullptr;
}

// An entry "t1" stored through the panel; the library folder.
fs::path material_entry(Run& run) {
  if (!material_page_ready(run)) {
    ADD_FAILURE() << "no model's material page";
    return {};
  }
  store_material("t1");
  EXPECT_TRUE(fs::exists(user_matlib() / "t1.material"));
  EXPECT_TRUE(fs::exists(user_matlib() / "t1.jpg"));
  return user_matlib();
}

// The User Lib list shows the previews the folder holds.
void user_list_as_on_disk(Run&) {
  ASSERT_NE(g_matlib_panel, nullptr);
  EXPECT_EQ(shown(g_matlib_panel->GetUserList()),
            on_disk(user_matlib(), "*.jpg", [](const fs::path& p) { return p.string(); }));
  EXPECT_NE(g_matlib_panel->GetUserList()->find_from_filename((user_matlib() / "t1.jpg").string()), -1);
}

// ---- the preset libraries ----

fs::path skybox_lib() { return appinfo::get_edit_time_skybox_path(); }
fs::path sun_lib() { return appinfo::get_edit_time_sun_path(); }
fs::path style_lib() { return appinfo::get_edit_time_ui_path(); }

std::string preview_of(const fs::path& preset) { return ISkybox::get_preview_img_file(preset.string()); }

// The sky box editor from the page's "新建...": the back face, the name,
// "存入样式库"; an editor left open is closed with "取 消".
void store_skybox(Run& run, const std::string& name, const std::string& back) {
  choose_mode(run, PAGE_SKYBOX);
  CDlgSkybox* page = shown_page<CDlgSkybox>(run);
  ASSERT_NE(page, nullptr);
  lftest::when_modal(QStringLiteral("dlg_354"), [name, back](QDialog* d) {
    static_cast<CDlgEditSkybox*>(d)->SetFaceFile(ISkybox::FACE_BK, back);
    type_name(name);
    click(button(d, 1));
    if (d->isVisible()) click(button(d, 2));
  });
  click(button(page, 3223));
}

fs::path skybox_entry(Run& run) {
  if (!run.open_editor()) return {};
  store_skybox(run, "SkyMid", picture(run, "sky.bmp", 0x336699));
  EXPECT_TRUE(fs::exists(skybox_lib() / "SkyMid.skybox"));
  EXPECT_TRUE(fs::exists(skybox_lib() / "SkyMid_textures" / "preview.jpg"));
  return skybox_lib();
}

void skybox_list_as_on_disk(Run& run) {
  CDlgSkybox* page = shown_page<CDlgSkybox>(run);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(shown(page->list()), on_disk(skybox_lib(), "*.skybox", preview_of));
  EXPECT_NE(page->list()->find_from_filename(preview_of(skybox_lib() / "SkyMid.skybox")), -1);
}

// The sun editor from the page's "新建": a flare, the name, "存入样式库", then "取 消".
void store_sun(Run& run, const std::string& name, const std::string& flare) {
  choose_mode(run, PAGE_SUN);
  ASSERT_NE(g_sun_panel, nullptr);
  lftest::when_modal(QStringLiteral("dlg_385"), [name, flare](QDialog* d) {
    static_cast<CDlgSunEdit*>(d)->AddFlareFile(flare);
    type_name(name);
    click(button(d, 3));
    click(button(d, 2));
  });
  click(button(g_sun_panel, 3225));
}

fs::path sun_entry(Run& run) {
  if (!run.open_editor()) return {};
  store_sun(run, "SunMid", picture(run, "flare.bmp", 0xffcc00));
  EXPECT_TRUE(fs::exists(sun_lib() / "SunMid.sun"));
  EXPECT_TRUE(fs::exists(sun_lib() / "SunMid_textures" / "preview.jpg"));
  return sun_lib();
}

void sun_list_as_on_disk(Run&) {
  ASSERT_NE(g_sun_panel, nullptr);
  EXPECT_EQ(shown(g_sun_panel->list()), on_disk(sun_lib(), "*.sun", preview_of));
  EXPECT_NE(g_sun_panel->list()->find_from_filename(preview_of(sun_lib() / "SunMid.sun")), -1);
}

// The UI designer's "页面模板管理器", with fn run on the style library.
void in_style_library(Run& run, std::function<void(CDlgUiLib*)> fn) {
  choose_mode(run, PAGE_UI_DESIGNER);
  lftest::when_modal(QStringLiteral("dlg_%1").arg(int(CDlgUiLib::IDD)), [fn](QDialog* d) {
    fn(static_cast<CDlgUiLib*>(d));
    if (d->isVisible()) click(button(d, 2));
  });
  auto* templates = run.frame()->findChild<QAbstractButton*>(QStringLiteral("ctl_3601"));
  ASSERT_NE(templates, nullptr);
  click(templates);
}

// "将当前界面设计存入样式库" with the name typed in.
void store_style(CDlgUiLib* lib, const std::string& name) {
  type_name(name);
  click(button(lib, 3458));
}

void style_list_as_on_disk(CDlgUiLib* lib, bool with_entry = true) {
  EXPECT_EQ(shown(lib->GetList()), on_disk(style_lib(), "*.ui", preview_of));
  if (with_entry) {
    EXPECT_NE(lib->GetList()->find_from_filename(preview_of(style_lib() / "StyleMid.ui")), -1);
  }
}

fs::path style_entry(Run& run) {
  if (!run.open_editor()) return {};
  in_style_library(run, [](CDlgUiLib* lib) { store_style(lib, "StyleMid"); });
  EXPECT_TRUE(fs::exists(style_lib() / "StyleMid.ui"));
  EXPECT_TRUE(fs::exists(style_lib() / "StyleMid_textures" / "preview.jpg"));
  return style_lib();
}

const char* const kStoreFailed = ", 保存失败, 原有文件未改变。";

// ---- presets applied ----

// A preset of a library applied as the user applies it, and the pictures
// the scene then reads.
struct PresetApply {
  const char* writer;
  const char* what;  // what the user calls it: "天空盒"
  std::function<fs::path(Run&)> entry;  // stores the entry, returns its file
  std::function<void(Run&, const fs::path&)> apply;
  std::function<void(Run&, const fs::path&)> remove;  // deletes it from the library
  std::function<std::vector<std::string>(Run&)> pictures;  // none: nothing applied
};

std::vector<PresetApply> preset_applies() {
  const auto answer_yes = [](Run& run) { run.boxes->answer(Answer::Yes); };
  return {
      {"sky box applied (thumbnail double click)", "天空盒",
       [](Run& run) { return skybox_entry(run) / "SkyMid.skybox"; },
       [](Run& run, const fs::path& entry) {
         choose_mode(run, PAGE_SKYBOX);
         CDlgSkybox* page = shown_page<CDlgSkybox>(run);
         ASSERT_NE(page, nullptr);
         click_item(page->list(), preview_of(entry));
         QAbstractItemView* view = page->list()->current_view();
         const QModelIndex index = view->model()->index(page->list()->find_from_filename(preview_of(entry)), 0);
         QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
       },
       [answer_yes](Run& run, const fs::path& entry) {
         choose_mode(run, PAGE_SKYBOX);
         CDlgSkybox* page = shown_page<CDlgSkybox>(run);
         ASSERT_NE(page, nullptr);
         answer_yes(run);
         menu_command(page->list(), preview_of(entry), ID_SKYBOX_DELETE);
       },
       [](Run& run) {
         std::vector<std::string> files;
         if (ISkybox* box = run.world()->skybox_scene.get_sky_box())
           for (int f = 0; f < ISkybox::FACE_COUNT; ++f)
             if (!box->get_tex(f)->get_tex_filename().empty()) files.push_back(box->get_tex(f)->get_tex_filename());
         return files;
       }},
      {"sun applied (thumbnail menu, 应用到视图)", "太阳光晕",
       [](Run& run) { return sun_entry(run) / "SunMid.sun"; },
       [](Run& run, const fs::path& entry) {
         choose_mode(run, PAGE_SUN);
         ASSERT_NE(g_sun_panel, nullptr);
         menu_command(g_sun_panel->list(), preview_of(entry), ID_SUN_APPLY);
       },
       [answer_yes](Run& run, const fs::path& entry) {
         choose_mode(run, PAGE_SUN);
         answer_yes(run);
         menu_command(g_sun_panel->list(), preview_of(entry), ID_SUN_DELETE);
       },
       [](Run& run) {
         std::vector<std::string> files;
         if (ISunObj* sun = run.world()->env_scene.get_sun_obj())
           for (const CFlare& flare : sun->get_flares())
             if (flare.tex) files.push_back(flare.tex->get_tex_filename());
         return files;
       }},
      {"UI style applied (页面模板管理器, 应用)", "界面风格",
       [](Run& run) { return style_entry(run) / "StyleMid.ui"; },
       [answer_yes](Run& run, const fs::path& entry) {
         in_style_library(run, [&run, entry, answer_yes](CDlgUiLib* lib) {
           answer_yes(run);  // 注意，这将清除你现有的界面设计！是否继续？
           menu_command(lib->GetList(), preview_of(entry), CDlgUiLib::ID_APPLY);
         });
       },
       nullptr, nullptr},
  };
}

}  // namespace

std::vector<Row> library_rows() {
  std::vector<Row> rows;
  for (Disk disk : {Disk::read_only, Disk::full}) {
    Row r;
    r.disk = disk;

    r.writer = "material library store (material panel, Add to MatLib)";
    r.prepare = material_entry;
    r.act = [](Run&) { store_material("t2"); };
    r.told = {"{folder}/t2.material" + std::string(kStoreFailed), "{why}"};
    r.check = user_list_as_on_disk;
    rows.push_back(r);

    // A store over an entry keeps the old one whole.
    r.writer = "material library store over an entry (Add to MatLib, Overwrite? Yes)";
    r.act = [](Run& run) {
      run.boxes->answer(Answer::Yes);
      store_material("t1");
    };
    r.told = {"{folder}/t1.material" + std::string(kStoreFailed), "{why}"};
    rows.push_back(r);

    // The user library folder, made by the first store.
    r.writer = "material library store making the user library folder";
    r.prepare = [](Run& run) -> fs::path {
      if (!material_page_ready(run)) return {};
      const fs::path folder = user_matlib();  // made when missing: asked once
      std::error_code ec;
      fs::remove_all(folder, ec);
      return folder.parent_path().parent_path();  // Userdata/
    };
    r.act = [](Run&) { store_material("t2"); };
    if (disk == Disk::read_only) {
      r.told = {"无法创建用户材质库目录!\n", "{folder}/matlib", "{why}"};
    } else {
      // Making a folder takes no room of the disk: it is made, as an empty
      // folder would be on any first store, and the entry fails.
      r.told = {"{folder}/matlib/t2.material" + std::string(kStoreFailed), "{why}"};
      r.may_change = {"matlib"};
    }
    r.check = {};
    rows.push_back(r);
  }
  {
    Row r;
    r.writer = "material library store with room for the entry's file but not its preview";
    r.disk = Disk::full;
    r.room = 8192;  // two pages: the material file (the demo's material names no texture)
    r.prepare = material_entry;
    r.act = [](Run&) { store_material("t2"); };
    r.told = {"{folder}/t2.material" + std::string(kStoreFailed) + "\n预览图无法保存 (t2.jpg: {why})"};
    r.check = user_list_as_on_disk;
    rows.push_back(r);
  }
  // Renaming and deleting take no room of the disk; only the read-only
  // folder refuses them.
  {
    Row r;
    r.writer = "material library 重命名";
    r.prepare = material_entry;
    r.act = [](Run&) {
      CImageListCtrl* list = user_tab();
      ASSERT_NE(list, nullptr);
      click_item(list, (user_matlib() / "t1.jpg").string());
      type_name("t3");
      click(button(g_matlib_panel, 1192));
    };
    r.told = {"{folder}/t1.material, 重命名失败, 原有文件未改变。\n无法重命名 (t1.material: {why})"};
    r.check = user_list_as_on_disk;
    rows.push_back(r);

    r.writer = "material library 删除";
    r.act = [](Run& run) {
      CImageListCtrl* list = user_tab();
      ASSERT_NE(list, nullptr);
      click_item(list, (user_matlib() / "t1.jpg").string());
      run.boxes->answer(Answer::Yes);
      click(button(g_matlib_panel, 1191));
    };
    r.told = {"{folder}/t1.material, 删除失败, 原有文件未改变。\n无法删除 (t1.jpg: {why})"};
    rows.push_back(r);
  }

  for (Disk disk : {Disk::read_only, Disk::full}) {
    Row r;
    r.disk = disk;
    r.writer = "sky box store (sky box editor, 存入样式库)";
    r.prepare = skybox_entry;
    r.act = [](Run& run) { store_skybox(run, "SkyNew", picture(run, "new.bmp", 0x00ff00)); };
    r.told = {"{folder}/SkyNew.skybox" + std::string(kStoreFailed), "{why}"};
    r.check = skybox_list_as_on_disk;
    rows.push_back(r);

    r.writer = "sun store (sun editor, 存入样式库)";
    r.prepare = sun_entry;
    r.act = [](Run& run) { store_sun(run, "SunNew", picture(run, "new.bmp", 0x00ff00)); };
    r.told = {"{folder}/SunNew.sun" + std::string(kStoreFailed), "{why}"};
    r.check = sun_list_as_on_disk;
    rows.push_back(r);

    r.writer = "UI style store (页面模板管理器, 将当前界面设计存入样式库)";
    r.prepare = style_entry;
    r.act = [](Run& run) {
      in_style_library(run, [](CDlgUiLib* lib) {
        store_style(lib, "StyleNew");
        style_list_as_on_disk(lib);
      });
    };
    r.told = {"{folder}/StyleNew.ui" + std::string(kStoreFailed), "{why}"};
    r.check = {};
    rows.push_back(r);

    // An installation has no UI style library until the first store makes it.
    r.writer = "UI style store making the style library folder";
    r.prepare = [](Run& run) -> fs::path {
      if (!run.open_editor()) return {};
      const fs::path folder = style_lib();
      EXPECT_FALSE(fs::exists(folder));
      return folder.parent_path().parent_path();  // SysDataE/
    };
    r.act = [](Run& run) {
      in_style_library(run, [](CDlgUiLib* lib) {
        store_style(lib, "StyleNew");
        style_list_as_on_disk(lib, false);
      });
    };
    // Making a folder takes no room of the disk: the full disk refuses the
    // entry, and the folder the store made goes with it.
    r.told = {"{folder}/uidesign/StyleNew.ui" + std::string(kStoreFailed),
              disk == Disk::read_only ? "无法创建目录 ({folder}/uidesign/: {why})" : "{why}"};
    rows.push_back(r);
  }
  {
    // The preview is part of the entry: a disk with room for the preset
    // file and its picture but not for the preview stores nothing.
    // Two pages for the preset file, one for its picture.
    Row r;
    r.disk = Disk::full;
    r.room = 12288;
    r.writer = "sky box store with room for the file but not the preview";
    r.prepare = skybox_entry;
    r.act = [](Run& run) { store_skybox(run, "SkyNew", picture(run, "new.bmp", 0x00ff00)); };
    r.told = {"{folder}/SkyNew.skybox" + std::string(kStoreFailed) +
              "\n预览图无法保存 (SkyNew_textures/preview.jpg: {why})"};
    r.check = skybox_list_as_on_disk;
    rows.push_back(r);

    r.writer = "sun store with room for the file but not the preview";
    r.prepare = sun_entry;
    r.act = [](Run& run) { store_sun(run, "SunNew", picture(run, "new.bmp", 0x00ff00)); };
    r.told = {"{folder}/SunNew.sun" + std::string(kStoreFailed) + "\n预览图无法保存 (SunNew_textures/preview.jpg: {why})"};
    r.check = sun_list_as_on_disk;
    rows.push_back(r);
  }
  // Deleting takes no room of the disk; only the read-only folder refuses it.
  {
    Row r;
    r.writer = "sky box delete (thumbnail menu, 删除)";
    r.prepare = skybox_entry;
    r.act = [](Run& run) {
      CDlgSkybox* page = shown_page<CDlgSkybox>(run);
      ASSERT_NE(page, nullptr);
      run.boxes->answer(Answer::Yes);
      menu_command(page->list(), preview_of(skybox_lib() / "SkyMid.skybox"), ID_SKYBOX_DELETE);
    };
    r.told = {"{folder}/SkyMid.skybox, 删除失败, 原有文件未改变。\n无法删除 (SkyMid_textures/: {why})"};
    r.check = skybox_list_as_on_disk;
    rows.push_back(r);

    r.writer = "sun delete (thumbnail menu, 删除)";
    r.prepare = sun_entry;
    r.act = [](Run& run) {
      run.boxes->answer(Answer::Yes);
      menu_command(g_sun_panel->list(), preview_of(sun_lib() / "SunMid.sun"), ID_SUN_DELETE);
    };
    r.told = {"{folder}/SunMid.sun, 删除失败, 原有文件未改变。\n无法删除 (SunMid_textures/: {why})"};
    r.check = sun_list_as_on_disk;
    rows.push_back(r);

    r.writer = "UI style delete (thumbnail menu, 删除)";
    r.prepare = style_entry;
    r.act = [](Run& run) {
      in_style_library(run, [&run](CDlgUiLib* lib) {
        run.boxes->answer(Answer::Yes);
        menu_command(lib->GetList(), preview_of(style_lib() / "StyleMid.ui"), CDlgUiLib::ID_DELETE);
        style_list_as_on_disk(lib);
      });
    };
    r.told = {"{folder}/StyleMid.ui, 删除失败, 原有文件未改变。\n无法删除 (StyleMid_textures/: {why})"};
    r.check = {};
    rows.push_back(r);
  }

  // Applying a preset copies its pictures into the editor's own folder in
  // the temporary folder ($TMPDIR) first, so that the scene never reads the
  // library's files, which a delete takes away. Without that copy nothing
  // is applied, and the user is told which preset, where and why.
  for (Disk disk : {Disk::read_only, Disk::full})
    for (const PresetApply& kind : preset_applies()) {
      auto entry = std::make_shared<fs::path>();
      Row r;
      r.disk = disk;
      r.writer = kind.writer;
      r.prepare = [kind, entry](Run& run) {
        *entry = kind.entry(run);
        return run.dir().tmp();
      };
      r.act = [kind, entry](Run& run) { kind.apply(run, *entry); };
      const std::string said = std::string(kind.what) + "未应用:";
      const std::string reason = "无法复制" + std::string(kind.what) + "贴图到临时文件夹 {folder}: {why}";
      r.told = {said + "\n" + reason};
      // The editor's private folder in the temporary folder is its own.
      r.may_change = {"lumenfield-" + std::to_string(::geteuid()) + "/"};
      r.check = [kind, entry, said](Run& run) {
        const std::string tmp = run.folder.string();
        // The 信息栏 and the status bar say what failed, not that a file
        // could not be opened.
        logged(run, entry->string() + ", " + said + " 无法复制" + kind.what + "贴图到临时文件夹 " + tmp + ": " + run.why);
        EXPECT_EQ(log_lines_naming(run, "打开失败"), 0);
        if (kind.pictures) {
          EXPECT_EQ(kind.pictures(run), std::vector<std::string>{}) << "applied all the same";
        }
      };
      // With room, the preset applies from a copy of its own: deleting it
      // from the library leaves the scene's pictures.
      if (kind.pictures)
        r.then = [kind, entry](Run& run) {
          kind.apply(run, *entry);
          const std::vector<std::string> pictures = kind.pictures(run);
          ASSERT_FALSE(pictures.empty()) << "not applied";
          kind.remove(run, *entry);
          EXPECT_FALSE(fs::exists(*entry));
          for (const std::string& picture : pictures) {
            EXPECT_EQ(picture.rfind(CPresetLibrary::applied_textures_root(), 0), 0u) << picture;
            EXPECT_TRUE(fs::exists(picture)) << picture;
          }
          EXPECT_EQ(reports(run), std::vector<std::string>{});
        };
      rows.push_back(r);
    }

  // An installation its user cannot write keeps its libraries in the user's
  // data folder, copied there on first use; this one's libraries hold an
  // entry each. While that folder has no room (or is read-only), each store
  // tries the copy again and names the data folder and its reason, never
  // the installation. Once there is room, the next use in the same editor
  // makes the copy and writes into it.
  for (Disk disk : {Disk::read_only, Disk::full}) {
    Row r;
    r.disk = disk;
    // Copies with room for them are made whole: the check says so.
    r.may_change = {"lumenfield/"};
    const auto never_the_installation = [](Run& run) {
      for (const std::string& text : run.boxes->texts())
        EXPECT_EQ(text.find(run.install().string()), std::string::npos) << text;
      copies_whole(run);
    };

    r.writer = "material library store, read-only installation (Add to MatLib, twice)";
    r.prepare = [](Run& run) {
      material_entry(run);
      run.close_editor();
      return read_only_installation(run);
    };
    r.act = [](Run& run) {
      ASSERT_TRUE(material_page_ready(run));
      ASSERT_TRUE(run.frame()->OnCommand(ID_MATLIB));  // the library is open while the stores fail
      store_material("t2");
      store_material("t2");
    };
    r.told = {"无法创建用户材质库目录!\n{folder}/lumenfield/Userdata: {why}"};
    r.check = [never_the_installation](Run& run) {
      EXPECT_EQ(boxes_naming(run, "无法创建用户材质库目录!\n" + (run.folder / "lumenfield" / "Userdata").string() +
                                      ": " + run.why),
                2);
      never_the_installation(run);
    };
    r.then = [](Run& run) {
      // The library closed and opened again reads the copies.
      ASSERT_TRUE(run.frame()->OnCommand(ID_MATLIB));
      ASSERT_TRUE(run.frame()->OnCommand(ID_MATLIB));
      ASSERT_TRUE(g_matlib_panel && g_matlib_panel->isVisible());
      const fs::path data = run.folder / "lumenfield";
      EXPECT_EQ(g_matlib_panel->GetSysList()->get_cur_path(), (data / "SysDataE" / "matlib").string() + "/");
      EXPECT_EQ(g_matlib_panel->GetUserList()->get_cur_path(), (data / "Userdata" / "matlib").string() + "/");
      EXPECT_EQ(lftest::TempDir::tree(data / "SysDataE" / "matlib"),
                lftest::TempDir::tree(run.install() / "SysDataE" / "matlib"));
      store_material("t2");
      EXPECT_TRUE(fs::exists(data / "Userdata" / "matlib" / "t2.material"));
      EXPECT_NE(g_matlib_panel->GetUserList()->find_from_filename((data / "Userdata" / "matlib" / "t2.jpg").string()),
                -1);
      EXPECT_EQ(reports(run), std::vector<std::string>{});
    };
    rows.push_back(r);

    const auto twice = [](Run& run, const std::string& text) {
      EXPECT_EQ(boxes_naming(run, text), 2) << text << "\n" << ::testing::PrintToString(run.boxes->texts());
    };

    // The user library's entry, listed from the installation while its
    // copy cannot be made: 重命名 and 删除 as the user does them.
    const std::string user_copy_failed = "\n无法从安装目录复制到用户数据目录 ({folder}/lumenfield/Userdata: {why})";
    const auto shipped_entry = [](Run& run) { return (run.install() / "Userdata" / "matlib" / "t1.jpg").string(); };
    const struct {
      const char* writer;
      const char* failed;
      std::function<void(Run&, const std::string& image)> act;
      std::function<void(const fs::path& copy)> done;  // in the user library's copy
    } user_entry_writers[] = {
        {"material library 重命名, read-only installation (twice)", "重命名失败",
         [](Run&, const std::string& image) {
           click_item(user_tab(), image);
           type_name("t3");
           click(button(g_matlib_panel, 1192));
         },
         [](const fs::path& copy) {
           EXPECT_FALSE(fs::exists(copy / "t1.material"));
           EXPECT_TRUE(fs::exists(copy / "t3.material"));
           EXPECT_TRUE(fs::exists(copy / "t3.jpg"));
         }},
        {"material library 删除, read-only installation (twice)", "删除失败",
         [](Run& run, const std::string& image) {
           click_item(user_tab(), image);
           run.boxes->answer(Answer::Yes);
           click(button(g_matlib_panel, 1191));
         },
         [](const fs::path& copy) {
           EXPECT_TRUE(fs::is_directory(copy));
           EXPECT_FALSE(fs::exists(copy / "t1.material"));
           EXPECT_FALSE(fs::exists(copy / "t1.jpg"));
         }},
    };
    for (const auto& w : user_entry_writers) {
      r.writer = w.writer;
      r.prepare = [](Run& run) {
        material_entry(run);
        run.close_editor();
        return read_only_installation(run);
      };
      r.act = [w, shipped_entry](Run& run) {
        ASSERT_TRUE(run.open_editor());
        ASSERT_TRUE(run.frame()->OnCommand(ID_MATLIB));
        for (int i = 0; i < 2; ++i) w.act(run, shipped_entry(run));
      };
      r.told = {"{folder}/lumenfield/Userdata/matlib/t1.material, " + std::string(w.failed) + ", 原有文件未改变。" +
                user_copy_failed};
      r.check = [w, never_the_installation, twice](Run& run) {
        twice(run, (run.folder / "lumenfield" / "Userdata" / "matlib" / "t1.material").string() + ", " + w.failed);
        never_the_installation(run);
      };
      r.then = [w, shipped_entry](Run& run) {
        w.act(run, shipped_entry(run));
        const fs::path copy = run.folder / "lumenfield" / "Userdata" / "matlib";
        w.done(copy);
        EXPECT_TRUE(fs::exists(run.install() / "Userdata" / "matlib" / "t1.material")) << "the installation changed";
        EXPECT_EQ(g_matlib_panel->GetUserList()->get_cur_path(), copy.string() + "/");
        EXPECT_EQ(reports(run), std::vector<std::string>{});
      };
      rows.push_back(r);
    }

    const std::string copy_failed = "\n无法从安装目录复制到用户数据目录 ({folder}/lumenfield/SysDataE/skybox: {why})";
    r.writer = "sky box store, read-only installation (sky box editor, 存入样式库, twice)";
    r.prepare = [](Run& run) {
      skybox_entry(run);
      run.close_editor();
      return read_only_installation(run);
    };
    r.act = [](Run& run) {
      ASSERT_TRUE(run.open_editor());
      store_skybox(run, "SkyNew", picture(run, "new.bmp", 0x00ff00));
      store_skybox(run, "SkyNew", picture(run, "new.bmp", 0x00ff00));
    };
    r.told = {"{folder}/lumenfield/SysDataE/skybox/SkyNew.skybox" + std::string(kStoreFailed) + copy_failed};
    r.check = [never_the_installation, twice](Run& run) {
      twice(run, (run.folder / "lumenfield" / "SysDataE" / "skybox" / "SkyNew.skybox").string() + kStoreFailed);
      never_the_installation(run);
    };
    r.then = [](Run& run) {
      store_skybox(run, "SkyNew", picture(run, "new.bmp", 0x00ff00));
      EXPECT_EQ(skybox_lib().string(), (run.folder / "lumenfield" / "SysDataE" / "skybox").string() + "/");
      EXPECT_TRUE(fs::exists(skybox_lib() / "SkyNew.skybox"));
      CDlgSkybox* page = shown_page<CDlgSkybox>(run);
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(shown(page->list()), on_disk(skybox_lib(), "*.skybox", preview_of));
      EXPECT_NE(page->list()->find_from_filename(preview_of(skybox_lib() / "SkyNew.skybox")), -1);
      EXPECT_EQ(reports(run), std::vector<std::string>{});
    };
    rows.push_back(r);

    // An entry the installation holds, listed from it while its copy cannot
    // be made.
    r.writer = "sky box delete, read-only installation (thumbnail menu, 删除, twice)";
    r.act = [](Run& run) {
      ASSERT_TRUE(run.open_editor());
      choose_mode(run, PAGE_SKYBOX);
      CDlgSkybox* page = shown_page<CDlgSkybox>(run);
      ASSERT_NE(page, nullptr);
      const std::string shipped = preview_of(run.install() / "SysDataE" / "skybox" / "SkyMid.skybox");
      for (int i = 0; i < 2; ++i) {
        run.boxes->answer(Answer::Yes);
        menu_command(page->list(), shipped, ID_SKYBOX_DELETE);
      }
    };
    r.told = {"{folder}/lumenfield/SysDataE/skybox/SkyMid.skybox, 删除失败, 原有文件未改变。" + copy_failed};
    r.check = [never_the_installation, twice](Run& run) {
      twice(run, (run.folder / "lumenfield" / "SysDataE" / "skybox" / "SkyMid.skybox").string() + ", 删除失败");
      never_the_installation(run);
    };
    r.then = [](Run& run) {
      CDlgSkybox* page = shown_page<CDlgSkybox>(run);
      ASSERT_NE(page, nullptr);
      run.boxes->answer(Answer::Yes);
      menu_command(page->list(), preview_of(run.install() / "SysDataE" / "skybox" / "SkyMid.skybox"),
                   ID_SKYBOX_DELETE);
      const fs::path copy = run.folder / "lumenfield" / "SysDataE" / "skybox";
      EXPECT_TRUE(fs::is_directory(copy));
      EXPECT_FALSE(fs::exists(copy / "SkyMid.skybox"));
      EXPECT_FALSE(fs::exists(copy / "SkyMid_textures"));
      EXPECT_TRUE(fs::exists(run.install() / "SysDataE" / "skybox" / "SkyMid.skybox")) << "the installation changed";
      EXPECT_EQ(shown(page->list()), on_disk(copy, "*.skybox", preview_of));
      EXPECT_EQ(reports(run), std::vector<std::string>{});
    };
    rows.push_back(r);
  }
  return rows;
}

}  // namespace writers
