// Files that cannot be read as what they are chosen for, chosen where the
// editor takes a picture or a sound, as a user chooses them: every texture
// layer of a material (the open dialog and the image browser), a panel's
// picture and a navigation map's arrow, a new picture panel, a sky box face,
// the sun's picture and a new flare, the start-up window's picture and an
// event's sound. Each is refused with one box that names the file and says
// why, and nothing changes: what the chooser shows stays, the views draw
// the same pixels, the scene is not marked changed and closing the editor
// asks no save question. A good picture still goes where it is chosen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "editor/panels/environment/skyboxedit.h"
#include "editor/panels/environment/sunedit.h"
#include "editor/panels/image/imgbrowser.h"
#include "editor/panels/pages/mtlrollup.h"
#include "editor/panels/pages/pages.h"
#include "editor/panels/panelprop/panelprop.h"
#include "editor/panels/uidesign/uipage.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/commands/runcmds.h"
#include "editor/shell/dialogs/mainsetup.h"
#include "editor/shell/dialogs/startuppage.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/tests/materialpage.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/event.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/skybox.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/imagelist.h"
#include "outside/lfui/reportlist.h"
#include "render/material/material.h"
#include "render/rwnd/mousetool.h"
#include "render/saveopt/saveopt.h"
#include "render/texture/texopt.h"
#include "render/texture/texture.h"
#include "testsupport/modal.h"
#include "testsupport/namedpipe.h"
#include "testsupport/pictures.h"
#include "testsupport/sounds.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

using studiotest::choose_mode;
using studiotest::panel_page;
using studiotest::pick_panel;
using studiotest::shown;

constexpr const char* kNoPicture = "不是本程序能读取的图片 (能读取的是 BMP, JPEG, PNG, TGA, DDS 图片和 ATX 动画贴图)";
constexpr const char* kNotShown = "不是启动窗口能显示的图片 (能显示的是 JPEG, BMP 和 PNG 图片)";
constexpr const char* kLocked = "文件无法读取 (Permission denied)";
constexpr const char* kPipe = "是命名管道, 不是普通文件, 无法读取";
constexpr const char* kSaveQuestion = "是否保存当前工程?";

bool save_png(const fs::path& file, int w, int h, QRgb colour) {
  fs::create_directories(file.parent_path());
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(colour);
  return img.save(QString::fromStdString(file.string()), "PNG");
}

std::string name_of(const ITexture* t) { return t ? t->get_tex_filename() : std::string("(none)"); }

// What a user finds refused: a file, and the reason the box gives for it
// when it is chosen as a texture, as the start-up picture, as a sound.
struct BadFile {
  const char* what;
  std::string path;
  std::string texture_why, picture_why, sound_why;
  // The image browser lists files only: it does not offer a named pipe.
  bool in_browser = true;
};

class ChosenFilesTest : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    scene_ = make_scene(dir.path() / "hall");
    ASSERT_FALSE(scene_.empty());
    ASSERT_TRUE(start({scene_}));
    hide_splash();
    ASSERT_EQ(g_world->is_project_need_save(), 0);
  }
  void TearDown() override {
    for (const BadFile& b : bad_) ::chmod(b.path.c_str(), 0600);
    EditorTest::TearDown();
  }

  // The demo scene as a designer has made it further: the house's three
  // texture layers hold pictures, the interface page a picture panel and a
  // navigation map with its arrow, and the sun a picture and a flare. Its
  // path.
  std::string make_scene(const fs::path& folder) {
    const std::string scene = studiotest::copy_of_demo(folder);
    const fs::path textures = folder / "demo_textures";
    CBaseWorld w;
    if (w.open_project(scene) != 1) return {};
    auto texture_of = [&](const char* file) {
      CMyComPtr<ITexture> t = ITexture::create_empty(w.core, 1);
      t->create_tex_file((textures / file).string().c_str(), nullptr, CTexFileCreateOpt(), 0);
      return t;
    };
    IModel* house = nullptr;
    for (const auto& m : w.model_scene.models)
      if (m->get_name() == "房子") house = m.get();
    if (!house) return {};
    IMaterial* mtl = house->get_show_mesh()->get_mtl();
    for (auto [slot, file] : {std::pair{WTM_LIGHTMAP, "wood.png"}, std::pair{WTM_ENVMAP, "marble.png"}}) {
      ITexture* t = mtl->get_tex_from_index(slot);
      t->enable_texture(1);
      t->create_tex_file((textures / file).string().c_str(), nullptr, CTexFileCreateOpt(), 0);
    }
    auto sign = IPanel::create_panel(&w, FRect(0.05f, 0.05f, 0.35f, 0.3f), 0xFFFFFFFFu, texture_of("grass.png"));
    sign->set_name("招牌");
    auto map = IPanel::create_panel(&w, FRect(0.6f, 0.05f, 0.95f, 0.4f), 0xFFFFFFFFu, texture_of("marble.png"));
    map->set_name("地图");
    map->panel_type = PANEL_NAVIMAP;
    map->set_navi_tex(texture_of("wood.png"));
    w.ui_scene.get_active_stage()->panels.push_back(sign);
    w.ui_scene.get_active_stage()->panels.push_back(map);
    auto sun = ISunObj::create_empty(&w);
    sun->get_bg_sun().tex = texture_of("marble.png");
    CFlare flare;
    flare.tex = texture_of("wood.png");
    sun->get_flares().push_back(flare);
    w.env_scene.set_sun_obj(sun);
    CSaveOpt opt;
    opt.tex_path = textures.string();
    return w.save_project(scene, &opt) == 1 ? scene : std::string();
  }

  // The files a user may choose that cannot be read: a text named like a
  // picture, a picture cut short, a named pipe by a picture's or a sound's
  // name, one nobody may read (left out where the test runs as the root
  // user, who reads it all the same) and, for sounds, a text and a sound cut
  // after its headers.
  std::vector<BadFile> bad_pictures() {
    const fs::path folder = dir.path() / "chosen";
    const std::string bad = dir.write("chosen/bad.jpg", "a shopping list, not a picture\n").string();
    EXPECT_TRUE(save_png(folder / "whole.png", 64, 64, qRgb(20, 200, 20)));
    const std::string whole = lftest::TempDir::read(folder / "whole.png");
    const std::string cut = dir.write("chosen/truncated.png", whole.substr(0, whole.size() - 40)).string();
    pipes_.push_back(std::make_unique<lftest::NamedPipe>(folder / "pipe.png"));
    bad_ = {{"a text named .jpg", bad, kNoPicture, kNotShown, ""},
            {"a PNG cut short", cut, damaged_png(), damaged_png(), ""},
            {"a named pipe named .png", pipes_.back()->str(), kPipe, kPipe, "", false}};
    const std::string locked = dir.write("chosen/locked.png", whole).string();
    ::chmod(locked.c_str(), 0);
    if (::access(locked.c_str(), R_OK) != 0)
      bad_.push_back({"a file nobody may read", locked, kLocked, kLocked, ""});
    else
      std::printf("[ NOTE ] a file of mode 000 is readable here (run as root): its rows are left out\n");
    return bad_;
  }
  std::vector<BadFile> bad_sounds() {
    const std::string notes = dir.write("chosen/notes.txt", "a shopping list, not a sound\n").string();
    const std::string wav = lftest::write_wav(dir.path() / "chosen" / "whole.wav", 800);
    const std::string cut = dir.write("chosen/cut.wav", lftest::TempDir::read(wav).substr(0, 44)).string();
    pipes_.push_back(std::make_unique<lftest::NamedPipe>(dir.path() / "chosen" / "pipe.wav"));
    std::vector<BadFile> out = {{"a text chosen as a sound", notes, "", "", "不是本程序能播放的声音文件"},
                                {"a sound cut after its headers", cut, "", "",
                                 "声音文件已损坏, 无法播放 (文件中没有声音采样)"},
                                {"a named pipe named .wav", pipes_.back()->str(), "", "", kPipe}};
    const std::string locked = dir.write("chosen/locked.wav", lftest::TempDir::read(wav)).string();
    ::chmod(locked.c_str(), 0);
    if (::access(locked.c_str(), R_OK) != 0) out.push_back({"a sound nobody may read", locked, "", "", kLocked});
    bad_.insert(bad_.end(), out.begin(), out.end());
    return out;
  }
  // What the PNG decoder says of a picture cut inside its data.
  static std::string damaged_png() { return "图片已损坏, 无法读取 (truncated data)"; }

  // The sun editor opened on the scene's sun (太阳光晕 › 编辑当前太阳光晕样式):
  // `act` makes its choice there and says what the editor shows, then 取消
  // closes it.
  static std::string in_sun_editor(const std::function<std::string(CDlgSunEdit*)>& act) {
    choose_mode(PAGE_SUN);
    auto* edit = g_mainframe->findChild<QAbstractButton*>(QStringLiteral("ctl_3226"));
    if (!edit) return "no page";
    std::string state = "no editor";
    lftest::when_modal<CDlgSunEdit>([&](CDlgSunEdit* editor) {
      state = act(editor);
      QTest::mouseClick(editor->findChild<QAbstractButton*>(QStringLiteral("ctl_2")), Qt::LeftButton);
    });
    QTest::mouseClick(edit, Qt::LeftButton);
    return state;
  }
  static IMaterial* house_material() {
    if (!studiotest::click_model_in_list("房子")) return nullptr;
    return g_material_panel ? g_material_panel->GetCurMtl() : nullptr;
  }

  // The active view as it draws the scene now.
  static std::vector<std::uint32_t> view_now() {
    return studiotest::view_picture(g_world, g_world->get_active_view());
  }

  std::string scene_;
  std::vector<BadFile> bad_;
  // Named pipes among the files: refused at once, never waited on.
  std::vector<std::unique_ptr<lftest::NamedPipe>> pipes_;
};

// Chooses `file` in the image browser as the user does: its folder shown (as
// a click in the folder tree shows it), a click on its thumbnail, then
// "选 择". An empty file cancels the browser.
void choose_in_browser(CDlgImgBrower* b, const std::string& file) {
  if (file.empty()) return b->reject();
  b->NavigateTo(fs::path(file).parent_path().string() + "/");
  CImageListCtrl* list = b->get_list();
  const int i = list->find_from_filename(file);
  QAbstractItemView* view = list->current_view();
  if (i < 0 || !view) {
    ADD_FAILURE() << "the browser does not list " << file;
    return b->reject();
  }
  const QModelIndex index = view->model()->index(i, 0);
  view->scrollTo(index);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
  QTest::mouseClick(b->findChild<QAbstractButton*>(QStringLiteral("ctl_1")), Qt::LeftButton);
}

// The file dialog's answer: the file, or cancelled for "".
void answer_dialog(lftest::FileDialogScript& dialogs, const std::string& file) {
  if (file.empty())
    dialogs.cancel();
  else
    dialogs.accept({file});
}

// One chooser as the user reaches it: `choose` opens it, chooses the file
// ("" cancels the choice), and answers what the chooser's place shows
// afterwards, read before any dialog it opened is closed without a change.
struct Chooser {
  const char* where;
  enum Use { Texture, Picture, Sound } use;
  std::function<std::string(const std::string& file)> choose;
  // The place's own words for a picture it could not load, before the rest.
  const char* said = "";
  // The file is chosen in the image browser.
  bool browser = false;
};

TEST_F(ChosenFilesTest, AFileThatCannotBeReadIsRefusedWithOneBoxAndChangesNothing) {
  const std::vector<BadFile> pictures = bad_pictures(), sounds = bad_sounds();
  lftest::FileDialogScript dialogs;

  // A texture layer of the house: the picture its layer names and what the
  // layer's button reads.
  auto layer = [&dialogs](const char* caption, WHICH_TEX_OF_MATERIAL slot, bool browser) {
    return [&dialogs, caption, slot, browser](const std::string& file) -> std::string {
      IMaterial* mtl = house_material();
      QWidget* page = studiotest::open_material_page(caption);
      if (!mtl || !page) return "no page";
      auto* button = page->findChild<CButtonST*>(QStringLiteral("ctl_1017"));
      if (browser)
        lftest::when_modal<CDlgImgBrower>([&file](CDlgImgBrower* b) { choose_in_browser(b, file); });
      else
        answer_dialog(dialogs, file);
      lftest::when_popup_choose(
          {QStringLiteral("选择"), browser ? QStringLiteral("从 LFD 图片浏览器...") : QStringLiteral("从Windows文件管理器...")});
      QTest::mouseClick(button, Qt::LeftButton);
      return name_of(mtl->get_tex_from_index(slot)) + " | " + button->text().toStdString();
    };
  };
  // A panel's picture or its navigation arrow: the texture, the colour.
  auto panel_picture = [&dialogs](const char* panel_name, const char* caption, const char* button_id, bool arrow) {
    return [=, &dialogs](const std::string& file) -> std::string {
      IPanel* panel = pick_panel(panel_name);
      QWidget* page = panel ? panel_page(caption) : nullptr;
      auto* button = page ? page->findChild<CButtonST*>(QString::fromLatin1(button_id)) : nullptr;
      if (!button) return "no page";
      answer_dialog(dialogs, file);
      lftest::when_popup_choose({QStringLiteral("选择"), QStringLiteral("从Windows文件管理器...")});
      QTest::mouseClick(button, Qt::LeftButton);
      return name_of(arrow ? panel->get_navi_tex() : panel->get_tex()) + " | " + std::to_string(panel->panel_color) +
             " | " + button->text().toStdString();
    };
  };

  const Chooser choosers[] = {
      {"材质 › 第一层贴图 › 选择 › 从Windows文件管理器...", Chooser::Texture, layer("第一层贴图", WTM_DIFFUSE, false)},
      {"材质 › 第一层贴图 › 选择 › 从 LFD 图片浏览器...", Chooser::Texture, layer("第一层贴图", WTM_DIFFUSE, true), "",
       true},
      {"材质 › 第二层贴图 › 选择 › 从Windows文件管理器...", Chooser::Texture, layer("第二层贴图", WTM_LIGHTMAP, false)},
      {"材质 › 反射贴图 › 选择 › 从 LFD 图片浏览器...", Chooser::Texture, layer("反射贴图", WTM_ENVMAP, true), "",
       true},
      {"界面编辑器 › 贴图 › 图片", Chooser::Texture, panel_picture("招牌", "贴图", "ctl_1149", false), "贴图加载失败!\n"},
      {"界面编辑器 › 导航 › 箭头", Chooser::Texture, panel_picture("地图", "导航", "ctl_3631", true), "贴图加载失败!\n"},
      {"界面编辑器 › 创建面板 › 图片", Chooser::Texture,
       [](const std::string& file) -> std::string {
         choose_mode(PAGE_UI_DESIGNER);
         CDlgUi* designer = shown<CDlgUi>();
         auto* create = designer ? designer->findChild<QAbstractButton*>(QStringLiteral("ctl_1128")) : nullptr;
         if (!create) return "no page";
         lftest::when_modal<CDlgImgBrower>([&file](CDlgImgBrower* b) { choose_in_browser(b, file); });
         lftest::when_popup_choose({QStringLiteral("图片")});
         QTest::mouseClick(create, Qt::LeftButton);
         CMouseTool* tool = g_world->get_mt();
         return std::to_string(g_world->ui_scene.get_active_stage()->panels.size()) + " | " +
                (tool ? tool->get_name() : std::string("no tool"));
       },
       "贴图载入失败！\n", true},
      {"天空盒 › 新建... › 背面 (BK)", Chooser::Texture,
       [](const std::string& file) -> std::string {
         choose_mode(PAGE_SKYBOX);
         auto* create = g_mainframe->findChild<QAbstractButton*>(QStringLiteral("ctl_3223"));
         if (!create) return "no page";
         std::string state = "no editor";
         lftest::when_modal<CDlgEditSkybox>([&](CDlgEditSkybox* editor) {
           auto* back = editor->findChild<CButtonST*>(QStringLiteral("ctl_3230"));
           lftest::when_modal<CDlgImgBrower>([&file](CDlgImgBrower* b) { choose_in_browser(b, file); });
           QTest::mouseClick(back, Qt::LeftButton);
           state = back->toolTip().toStdString();
           QTest::mouseClick(editor->findChild<QAbstractButton*>(QStringLiteral("ctl_2")), Qt::LeftButton);
         });
         QTest::mouseClick(create, Qt::LeftButton);
         return state;
       },
       "", true},
      {"太阳光晕 › 编辑当前太阳光晕样式 › 太阳贴图", Chooser::Texture,
       [&dialogs](const std::string& file) {
         return in_sun_editor([&](CDlgSunEdit* editor) {
           auto* picture = editor->findChild<QAbstractButton*>(QStringLiteral("ctl_3429"));
           answer_dialog(dialogs, file);
           QTest::mouseClick(picture, Qt::LeftButton);
           return picture->text().toStdString() + " | " + name_of(g_world->env_scene.get_sun_obj()->get_bg_sun().tex);
         });
       }},
      {"太阳光晕 › 编辑当前太阳光晕样式 › 加入光晕", Chooser::Texture,
       [&dialogs](const std::string& file) {
         return in_sun_editor([&](CDlgSunEdit* editor) {
           answer_dialog(dialogs, file);
           QTest::mouseClick(editor->findChild<QAbstractButton*>(QStringLiteral("ctl_3424")), Qt::LeftButton);
           auto* flares = editor->findChild<QTreeWidget*>(QStringLiteral("ctl_3227"));
           return std::to_string(flares->topLevelItemCount()) + " flares, " +
                  std::to_string(g_world->env_scene.get_sun_obj()->get_flares().size()) + " in the sun";
         });
       }},
      {"运行 › 项目设置 › 启动窗口 › 介绍图片 选择...", Chooser::Picture,
       [&dialogs](const std::string& file) -> std::string {
         std::string state = "no dialog";
         lftest::when_modal<CDlgMainSetup>([&](CDlgMainSetup* d) {
           QTabBar* tabs = d->GetTab()->GetTabBar();
           QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
           CDlgEditStartup* page = d->GetStartupPage();
           answer_dialog(dialogs, file);
           QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("ctl_3439")), Qt::LeftButton);
           state = page->findChild<QLineEdit*>(QStringLiteral("ctl_3438"))->text().toStdString();
           // Confirmed: the page hands back only what it holds.
           QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("ctl_1")), Qt::LeftButton);
         });
         for (int i = 0; QMenu* menu = g_mainframe->GetMainMenuPopup(i); ++i)
           if (QAction* a = menufun::find_command(menu, ID_PROJECT_SETUP)) {
             a->trigger();
             break;
           }
         return state + " | " + g_world->get_startup_info().picture;
       }},
      {"界面编辑器 › 动作 › 第一次鼠标单击事件 › 播放声音 › 选择声音文件...", Chooser::Sound,
       [&dialogs](const std::string& file) -> std::string {
         IPanel* panel = pick_panel("招牌");
         QWidget* page = panel ? panel_page("动作") : nullptr;
         auto* button = page ? page->findChild<QAbstractButton*>(QStringLiteral("ctl_3485")) : nullptr;
         if (!button) return "no page";
         std::string state = "no dialog";
         lftest::when_modal<QDialog>([&](QDialog* d) {
           auto* type = d->findChild<QComboBox*>(QStringLiteral("ctl_type"));
           auto* target = d->findChild<QComboBox*>(QStringLiteral("ctl_target"));
           // The kind and then the list's last entry, by the keyboard.
           type->setFocus();
           while (type->currentData().toInt() != EVT_PLAY_MUSIC && type->currentIndex() + 1 < type->count())
             QTest::keyClick(type, Qt::Key_Down);
           answer_dialog(dialogs, file);
           target->setFocus();
           QTest::keyClick(target, Qt::Key_End);
           state = target->currentText().toStdString() + " of " + std::to_string(target->count());
           d->reject();
         });
         QTest::mouseClick(button, Qt::LeftButton);
         return state + " | " + std::to_string(g_world->music_man.musics.size()) + " sounds | " +
                (panel->event1 ? "an event" : "no event");
       }},
  };

  for (const Chooser& c : choosers) {
    SCOPED_TRACE(c.where);
    lftest::MessageBoxRecorder boxes;
    // The choice cancelled first: what the place shows when nothing is chosen.
    const std::string before = c.choose("");
    ASSERT_NE(before, "no page");
    const std::vector<std::uint32_t> drawn = view_now();
    ASSERT_FALSE(drawn.empty());
    ASSERT_EQ(boxes.count(), 0u) << ::testing::PrintToString(boxes.texts());
    for (const BadFile& b : c.use == Chooser::Sound ? sounds : pictures) {
      if (c.browser && !b.in_browser) continue;
      SCOPED_TRACE(b.what);
      boxes.clear();
      const std::string after = c.choose(b.path);
      const std::string& why =
          c.use == Chooser::Texture ? b.texture_why : (c.use == Chooser::Picture ? b.picture_why : b.sound_why);
      const std::string kind = c.use == Chooser::Sound ? "无法使用声音文件 " : "无法使用图片 ";
      EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.said + kind + b.path + ":\n" + why});
      EXPECT_EQ(after, before);
      EXPECT_EQ(lftest::pixels_apart(view_now(), drawn, 0), 0u) << "the view draws something else";
      EXPECT_EQ(g_world->is_project_need_save(), 0) << "the scene is marked changed";
    }
  }

  for (const auto& pipe : pipes_) EXPECT_FALSE(pipe->waited()) << pipe->str() << " was waited on";
  // Closing asks nothing: nothing is to be saved.
  lftest::MessageBoxRecorder boxes;
  ASSERT_TRUE(g_mainframe->close());
  for (const std::string& t : boxes.texts()) EXPECT_NE(t, kSaveQuestion);
}

// The same places with a good picture: no box, the picture taken, the view
// drawing it and the scene marked changed.
TEST_F(ChosenFilesTest, AGoodPictureIsTakenAsBefore) {
  const fs::path good = dir.path() / "chosen" / "green.png";
  ASSERT_TRUE(save_png(good, 64, 64, qRgb(20, 200, 20)));
  IMaterial* mtl = house_material();
  QWidget* page = studiotest::open_material_page("第一层贴图");
  ASSERT_TRUE(mtl && page);
  const std::vector<std::uint32_t> drawn = view_now();
  lftest::MessageBoxRecorder boxes;
  lftest::FileDialogScript dialogs;
  dialogs.accept({good.string()});
  lftest::when_popup_choose({QStringLiteral("选择"), QStringLiteral("从Windows文件管理器...")});
  QTest::mouseClick(page->findChild<CButtonST*>(QStringLiteral("ctl_1017")), Qt::LeftButton);
  EXPECT_EQ(boxes.count(), 0u) << ::testing::PrintToString(boxes.texts());
  EXPECT_EQ(mtl->get_tex_from_index(WTM_DIFFUSE)->get_tex_filename(), good.string());
  EXPECT_NE(mtl->get_tex_from_index(WTM_DIFFUSE)->get_tex_file(), nullptr);
  EXPECT_EQ(page->findChild<CButtonST*>(QStringLiteral("ctl_1017"))->text().toStdString(), "green.png");
  EXPECT_GT(lftest::pixels_apart(view_now(), drawn, 8), 1000u) << "the house does not show the new picture";
  EXPECT_EQ(g_world->is_project_need_save(), 1);
}

}  // namespace
