// Stores into the material library and the preset libraries that fail on
// real read-only and full folders, made as the user makes them: the
// material panel's store button, the sky box and sun editors' "存入样式库"
// and the UI style library's store button, each with its name prompt. The
// box names the entry or preset stored and the system's reason, never a
// file the store writes first under a temporary name; the log bar lists the
// failure (after what the layers below said in their own words); nothing
// half-made is left, and an entry stored over keeps its bytes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "editor/panels/environment/skyboxedit.h"
#include "editor/panels/environment/skyboxpage.h"
#include "editor/panels/environment/sunedit.h"
#include "editor/panels/environment/sunpage.h"
#include "editor/panels/material/materialpanel.h"
#include "editor/panels/model/modelprop.h"
#include "editor/panels/tests/frametest.h"
#include "editor/panels/tests/nameprompt.h"
#include "editor/panels/uidesign/uilib.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/logbar/logbar.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/skybox.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfui/buttonst.h"
#include "platform/gfx/device.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/material/material.h"
#include "render/tests/texsupport.h"
#include "render/texture/texture.h"
#include "testsupport/modal.h"
#include "testsupport/owndisk.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;

namespace {

using platform::ui::Answer;

QAbstractButton* button(QWidget* w, int id) { return w->findChild<QAbstractButton*>(QStringLiteral("ctl_%1").arg(id)); }

enum class Lib { material, skybox, sun, style };
enum class Disk { read_only, full };

class LibStoreTest : public FrameTest {
 protected:
  void SetUp() override {
    install_in_test_folder();
    // The material preview draws its ball, as in an installation.
    const fs::path models = fs::path(filefun::get_module_path()) / "SysDataE" / "models";
    fs::create_directories(dir.path() / "SysDataE" / "models");
    for (const char* f : {"ball.lfd", "cube.lfd", "cylind.lfd", "plane.lfd"})
      fs::copy_file(models / f, dir.path() / "SysDataE" / "models" / f, fs::copy_options::overwrite_existing);
    gfx::set_display_mode_override(gfx::DisplayMode{800, 600, 60, gfx::FMT_X8R8G8B8});
    ASSERT_TRUE(open_frame());
    world = new CWorld();
    auto* dev = new CDevice(world->core);
    ASSERT_EQ(dev->create_windowed_device(frame, gfx::FMT_D24S8, 800, 600), 1);
    world->init_3d_envment(dev);
    frame->SetWorld(world);
    model = IModel::create_empty(world, "box01");
    model->set_main_mesh(IMesh::create_from_sys_mesh(world->core, meshgen::make_box(5, 5, 5), nullptr));
    world->model_scene.models.push_back(model);
    small = dir.write("pics/small.bmp", texsupport::bmp_bytes(8, 8, 0x996633)).string();
    big = dir.write("pics/big.bmp", texsupport::bmp_bytes(600, 600, 0x336699)).string();  // about a megabyte
  }
  void TearDown() override {
    if (g_world) g_world->selection.free(1);
    model = nullptr;
    close_frame();
    gfx::set_display_mode_override(std::nullopt);
    FrameTest::TearDown();
  }

  static std::string folder_of(Lib lib) {
    switch (lib) {
      case Lib::material:
        return appinfo::get_user_matlib_path();
      case Lib::skybox:
        return appinfo::get_edit_time_skybox_path();
      case Lib::sun:
        return appinfo::get_edit_time_sun_path();
      case Lib::style:
        return appinfo::get_edit_time_ui_path();
    }
    return {};
  }
  static std::string ext_of(Lib lib) {
    const char* const exts[] = {".material", ".skybox", ".sun", ".ui"};
    return exts[static_cast<int>(lib)];
  }

  // Stores under `name` as the user does, with `picture` as the material's
  // texture, the sky box's back face or the sun's flare. An editor that the
  // store leaves open (left_open) is closed afterwards with its Cancel.
  void store(Lib lib, const std::string& name, const std::string& picture) {
    switch (lib) {
      case Lib::material: {
        ITexture* t = model->get_show_mesh()->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
        t->enable_texture(1);
        t->create_tex_file(picture.c_str(), nullptr, CTexFileCreateOpt(), 0);
        world->selection.set_by_list({model.get()});
        world->update_ui(2);
        frame->GetMainBar()->GetTabCtrl()->ShowPage(TAB_PROP);
        g_model_prop_page->GetTabCtrl()->ShowPage(TAB_MODEL_MATERIAL);
        type_name(name);
        button(g_material_panel, 1228)->click();
        break;
      }
      case Lib::skybox:
        lftest::when_modal(QStringLiteral("dlg_354"), [this, name, picture](QDialog* d) {
          static_cast<CDlgEditSkybox*>(d)->SetFaceFile(ISkybox::FACE_BK, picture);
          type_name(name);
          button(d, 1)->click();  // 存入样式库
          left_open = d->isVisible();
          if (left_open) button(d, 2)->click();
        });
        button(frame->findChild<CDlgSkybox*>(), 3223)->click();  // 新建...
        break;
      case Lib::sun:
        lftest::when_modal(QStringLiteral("dlg_385"), [this, name, picture](QDialog* d) {
          static_cast<CDlgSunEdit*>(d)->AddFlareFile(picture);
          type_name(name);
          button(d, 3)->click();  // 存入样式库
          left_open = d->isVisible();
          button(d, 2)->click();
        });
        button(g_sun_panel, 3225)->click();  // 新建
        break;
      case Lib::style: {
        CDlgUiLib styles(world);
        type_name(name);
        button(&styles, 3458)->click();  // 将当前界面设计存入样式库
        break;
      }
    }
  }

  // The texts of the log bar's rows from `from` on.
  std::vector<std::string> log_rows(std::size_t from) const {
    const CLogReport* r = frame->GetLogBar()->GetDlg()->GetReport();
    std::vector<std::string> out;
    for (int i = static_cast<int>(from); i < r->get_item_count(); ++i)
      out.push_back(r->get_binded_data(i)->captions.at(2));
    return out;
  }
  std::size_t log_count() const {
    return static_cast<std::size_t>(frame->GetLogBar()->GetDlg()->GetReport()->get_item_count());
  }

  CMyComPtr<IModel> model;
  std::string small, big;
  bool left_open = false;  // the editor was still open after its store
};

struct StoreCase {
  const char* what;
  Lib lib;
  Disk disk;
  const char* name;
  bool over_old;  // an entry of the name is there (stored earlier with the small picture)
  bool fits;      // a full disk holds the entry's file but not the big picture; else nothing fits
  // The reason under the box's first line: "{why}" stands for the system's
  // words, "{lib}" for the library folder, "{tex}" for the big picture.
  const char* reason;
  // The log bar's rows before the failure's own, in order; a pattern ending
  // in '*' stands for every row that begins so.
  std::vector<std::string> logged;
};

// A stored row matches an expected one exactly, or by its beginning for a
// pattern ending in '*'.
bool row_matches(const std::string& row, const std::string& pattern) {
  if (!pattern.empty() && pattern.back() == '*') return row.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
  return row == pattern;
}

TEST_F(LibStoreTest, AFailedStoreNamesWhatTheUserStoresAndWhyAndLeavesNothingHalfMade) {
  const StoreCase cases[] = {
      {"material, read-only library, new entry", Lib::material, Disk::read_only, "t2", false, false,
       "无法创建文件 (t2.material: {why})", {"Can't wirte to file: {lib}~mtl-*"}},
      {"material, read-only library, over an entry", Lib::material, Disk::read_only, "t1", true, false,
       "无法创建文件 (t1.material: {why})", {"Can't wirte to file: {lib}~mtl-*"}},
      {"material, full library, the picture does not fit", Lib::material, Disk::full, "t1", true, true,
       "贴图无法保存: {tex} -> t1_textures/: {why}", {"复制文件失败: {tex} -> {lib}~mtl-*"}},
      {"material, full library, nothing fits", Lib::material, Disk::full, "t2", false, false,
       "写入文件失败 (t2.material: {why})",
       {"复制文件失败: {tex} -> {lib}~mtl-*", "Can't wirte to file: {lib}~mtl-*"}},
      {"sky box, read-only library, new preset", Lib::skybox, Disk::read_only, "Skybox00", false, false,
       "无法创建贴图目录 (Skybox00_textures/: {why})", {}},
      {"sky box, read-only library, over a preset", Lib::skybox, Disk::read_only, "Skybox00", true, false,
       "无法创建文件 (Skybox00.skybox: {why})", {"Can't wirte to file: {lib}~save-*"}},
      {"sky box, full library, nothing fits", Lib::skybox, Disk::full, "Skybox00", false, false,
       "写入文件失败 (Skybox00.skybox: {why})",
       {"复制文件失败: {tex} -> {lib}Skybox00_textures/: {why}", "Can't wirte to file: {lib}~save-*"}},
      {"sun, read-only library, new preset", Lib::sun, Disk::read_only, "Sun01", false, false,
       "无法创建贴图目录 (Sun01_textures/: {why})", {}},
      {"sun, read-only library whose texture folder is there, over a preset", Lib::sun, Disk::read_only, "Sun00",
       true, false, "无法创建文件 (Sun00.sun: {why})", {"Can't wirte to file: {lib}~save-*"}},
      {"sun, full library, the picture does not fit", Lib::sun, Disk::full, "Sun00", true, true,
       "贴图无法保存: {tex} -> Sun00_textures/: {why}",
       {"复制文件失败: {tex} -> {lib}Sun00_textures/: {why}"}},
      {"UI style, read-only library, new style", Lib::style, Disk::read_only, "Style00", false, false,
       "无法创建贴图目录 (Style00_textures/: {why})", {}},
  };
  owndisk::ThreadMounts mounts;
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.disk == Disk::full && !mounts.ok()) continue;  // no disk of its own to fill
    const std::string lib = folder_of(c.lib);
    ASSERT_FALSE(lib.empty());
    std::error_code ec;
    fs::remove_all(lib, ec);
    ASSERT_TRUE(fs::create_directories(lib, ec)) << ec.message();
    // The next case starts on the plain folder again.
    struct SmallDisk {
      std::string at;
      ~SmallDisk() {
        if (!at.empty()) owndisk::unmount(at);
      }
    } disk;
    if (c.disk == Disk::full) {
      ASSERT_TRUE(owndisk::mount_small_disk(lib, 4 * 1024 * 1024));
      disk.at = lib;
    }
    lftest::MessageBoxRecorder boxes;
    if (c.over_old) {
      store(c.lib, c.name, small);
      ASSERT_TRUE(fs::exists(lib + c.name + ext_of(c.lib)));
      ASSERT_EQ(boxes.count(), 0u) << boxes.texts().front();
    }
    std::string why;
    std::unique_ptr<owndisk::UnwritableFolder> unwritable;
    if (c.disk == Disk::read_only) {
      unwritable = std::make_unique<owndisk::UnwritableFolder>(mounts, lib);
      why = unwritable->reason();
      // The superuser without a mount namespace of its own: nothing keeps
      // the folder from being written.
      if (why.empty()) continue;
    } else {
      // Room for the entry's own file but not the big picture, or for nothing.
      struct statvfs st {};
      ASSERT_EQ(::statvfs(lib.c_str(), &st), 0);
      const std::uintmax_t room = c.fits ? 256 * 1024 : 0;
      dir.write(fs::relative(fs::path(lib) / "filler", dir.path()).string(),
                std::string(static_cast<std::size_t>(st.f_bavail * st.f_frsize - room), 'x'));
      why = "No space left on device";
    }
    auto fill = [&](std::string text) {
      const std::pair<std::string, std::string> keys[] = {{"{why}", why}, {"{lib}", lib}, {"{tex}", big}};
      for (const auto& [key, value] : keys)
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
          text.replace(at, key.size(), value);
      return text;
    };
    const auto before = lftest::TempDir::tree(lib);
    const std::size_t rows_before = log_count();
    boxes.clear();
    if (c.over_old) boxes.answer(Answer::Yes);

    store(c.lib, c.name, big);

    const std::string file = lib + c.name + ext_of(c.lib);
    const std::string failed = file + ", 保存失败, 原有文件未改变。";
    std::vector<std::string> expected_boxes;
    if (c.over_old)
      expected_boxes.push_back(c.lib == Lib::material ? "Such material name already exist, Overwrite?"
                                                      : file + "，该文件已经存在，是否覆盖?");
    expected_boxes.push_back(failed + "\n" + fill(c.reason));
    EXPECT_EQ(boxes.texts(), expected_boxes);
    for (const std::string& text : boxes.texts()) {
      EXPECT_EQ(text.find("~mtl-"), std::string::npos) << text;
      EXPECT_EQ(text.find("~save-"), std::string::npos) << text;
    }
    // The log bar: what the layers below said while the store wrote, then
    // the failure as the box tells it.
    std::vector<std::string> rows = log_rows(rows_before);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), failed + " " + fill(c.reason));
    rows.pop_back();
    ASSERT_EQ(rows.size(), c.logged.size()) << (rows.empty() ? std::string() : rows.front());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(row_matches(rows[i], fill(c.logged[i]))) << rows[i];
    // The editors stay open for another try.
    if (c.lib == Lib::skybox || c.lib == Lib::sun) {
      EXPECT_TRUE(left_open);
    }
    // The library as it was: an old entry byte for byte, nothing of the
    // failed store (no texture folder, no file under a temporary name).
    EXPECT_EQ(lftest::TempDir::tree(lib), before);
  }
}

}  // namespace
