// The image commands of the running editor: the texture menu's image
// browser command opens the browser for looking only, and the editor-wide
// refresh reloads the image viewer while it runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "editor/panels/image/imgbrowser.h"
#include "editor/panels/image/imgmenus.h"
#include "editor/panels/image/imgviewer.h"
#include "editor/shell/texture/imagefiles.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfui/imagelist.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/world/world.h"
#include "outside/lfui/imgstatic.h"
#include "platform/imageio/imageio.h"
#include "platform/process/process.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

// Polls with zero-delay timers: each shot looks through the top-level widgets and re-arms itself
// until a visible dialog has that object name. Call it before the command that opens the dialog,
// because a modal dialog blocks the caller and only its own event loop runs the timer. What fn
// captures by reference must still be alive then.
void when_shown(const QString& name, std::function<void(QDialog*)> fn) {
  QTimer::singleShot(0, [name, fn]() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name) return fn(d);
    when_shown(name, fn);
  });
}

// Fills all 16 x 16 pixels with one colour, so a test may sample any pixel to tell which version
// of the file was loaded.
void write_bmp(const fs::path& p, std::uint32_t argb) {
  std::vector<std::uint32_t> px(16 * 16, argb);
  const auto bytes = platform::imageio::encode_bmp24(px.data(), 16, 16, 16, true);
  fs::create_directories(p.parent_path());
  platform::imageio::write_file_replacing(p.string(), bytes.data(), bytes.size());
}

class ImageCmdTest : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    // The base fixture is set up before start(). A failed ASSERT here makes gtest skip the test
    // body, so the bodies can use the editor's globals.
    EditorTest::SetUp();
    ASSERT_TRUE(start());
  }
};

TEST_F(ImageCmdTest, BrowserCommandOpensTheBrowserForLookingOnly) {
  write_bmp(dir.path() / "pics" / "a.bmp", 0xFFFF0000u);
  CDlgImgBrower::set_last_folder((dir.path() / "pics").string() + "/");
  // Starts as true so that the test fails if the callback never runs.
  bool ok_enabled = true;
  std::string shown;
  when_shown("dlg_144", [&](QDialog* d) {
    ok_enabled = d->findChild<QPushButton*>("ctl_1")->isEnabled();
    shown = d->windowTitle().toStdString();
    // Ends the dialog's modal loop; OnCommand below returns only after that.
    d->reject();
  });
  EXPECT_TRUE(g_mainframe->OnCommand(ID_IMAGE_BROWSER));
  EXPECT_FALSE(ok_enabled);
  EXPECT_EQ(shown, "贴图浏览器 - " + (dir.path() / "pics").string() + "/");
}

TEST_F(ImageCmdTest, TextureMenuPicksThroughTheBrowserAtTheCurrentFile) {
  const fs::path a = dir.path() / "pics" / "a.bmp", b = dir.path() / "pics" / "b.bmp";
  write_bmp(a, 0xFFFF0000u);
  write_bmp(b, 0xFF00FF00u);
  std::vector<int> selected;
  when_shown("dlg_144", [&](QDialog* d) {
    // The selection is read before the click, since the click closes the dialog. The folder holds
    // a.bmp and b.bmp, so starting at b.bmp selects index 1.
    selected = d->findChild<CImageListCtrl*>("ctl_1047")->get_selected_indices();
    d->findChild<QPushButton*>("ctl_1")->click();
  });
  EXPECT_EQ(PickImageFile(ID_IMG_PICK_BROWSER, b.string()), b.string());
  EXPECT_EQ(selected, std::vector<int>{1});

  // Menu 175 carries the image browser's pop-ups.
  for (int sub : {int(IMG_MENU_LIST_MODE), int(IMG_MENU_EDITORS)}) {
    QMenu* menu = nullptr;
    // Fills menu through its last argument and leaves the caller to delete it. The ASSERT stops
    // the test before an unloaded menu is searched.
    ASSERT_EQ(menufun::load_sub_menu(nullptr, IDR_POPUP_MENUS, sub, nullptr, {}, nullptr, menu), 1) << sub;
    EXPECT_NE(menufun::find_command(menu, sub == IMG_MENU_EDITORS ? int(ID_IMG_EDITOR_SETUP) : int(ID_IMG_LIST_REPORT)),
              nullptr);
    delete menu;
  }
}

TEST_F(ImageCmdTest, RefreshReloadsTheRunningViewer) {
  const fs::path file = dir.path() / "v" / "a.bmp";
  write_bmp(file, 0xFFFF0000u);
  QRgb before = 0, after = 0;
  when_shown("dlg_160", [&](QDialog*) {
    before = g_img_viewer->get_image_control()->get_bitmap().pixel(8, 8);
    write_bmp(file, 0xFF00FF00u);  // changed on disk meanwhile
    // The file is green by now but the viewer still holds red, so the second sample differs only
    // if this call reads the file again.
    g_world->update_ui(1);
    after = g_img_viewer->get_image_control()->get_bitmap().pixel(8, 8);
    g_img_viewer->reject();
  });
  PopImageViewer(file.string(), 0);
  // The mask drops the alpha byte: 0xFFFF0000 becomes 0xFF0000.
  EXPECT_EQ(before & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(after & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(g_img_viewer, nullptr);
}

}  // namespace
