// The scene preview as a viewer sees it, on the screen: the player's picture
// of the same scene from the first frame on, never what lay under the
// window; the picture follows a held walk key; Esc typed on the keyboard
// ends it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/file/filefun.h"
#include "core/math/rect.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lf3d/vport.h"
#include "outside/lfcom/dlgrun.h"
#include "platform/process/process.h"
#include "testsupport/pictures.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

namespace {

namespace fs = std::filesystem;

// Alike: this share of the pixels within this much of the other picture in
// each channel (rasterisation at edges makes the rest).
constexpr int kTolerance = 12;
constexpr double kShare = 0.98;

class PreviewTest : public studiotest::EditorTest {
 protected:
  // A copy of the demo whose interface page frames the 3D area: a coloured
  // work area around it and a red picture panel below it.
  std::string make_scene() {
    const std::string bin = filefun::get_module_path();
    const fs::path folder = dir.path() / "scene";
    fs::create_directories(folder);
    for (const char* f : {"demo.lfd", "demo.ini", "demo.script"}) fs::copy_file(bin + f, folder / f);
    fs::copy(bin + "demo_textures", folder / "demo_textures", fs::copy_options::recursive);
    const std::string scene = (folder / "demo.lfd").string();
    CBaseWorld w;
    if (!w.open_project(scene)) return {};
    CUiStage* page = w.ui_scene.get_active_stage();
    page->get_work_panel()->panel_color = 0xFF203060u;
    page->get_3d_aera_panel()->set_frt(FRect(0.05f, 0.05f, 0.95f, 0.8f));
    page->panels.push_back(IPanel::create_panel(&w, FRect(0.1f, 0.85f, 0.4f, 0.95f), 0xFFD02020u, nullptr));
    return w.save_project(scene, nullptr) == 1 ? scene : std::string();
  }

  // What the screen shows of a native window.
  static QImage grab(QWindow* w) {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
  }
  // The window has the X keyboard focus: typed keys go to it.
  static bool has_keyboard(QWidget* w) {
    return lftest::wait_until([w]() {
      if (lftest::focus_window().id == w->window()->winId()) return true;
      w->window()->activateWindow();
      return false;
    }, 10000);
  }
};

TEST_F(PreviewTest, ShowsThePlayersPictureWalksAndEndsOnEsc) {
  std::string why;
  if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  const std::string scene = make_scene();
  ASSERT_FALSE(scene.empty());

  // The player's picture of the scene: the same size, the same first camera.
  // In sanitizer builds the child's leak report is not this test's concern
  // (the toolkit's allocations there cannot be unwound to be told apart).
  setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
  const std::string shot = (dir.path() / "player.png").string();
  const auto played = platform::process::run(filefun::get_module_path() + "LFD-Player.exe",
                                             {scene, "--lf-screenshot=" + shot}, 60000);
  ASSERT_TRUE(played.exited);
  ASSERT_EQ(played.exit_code, 0);
  const QImage player = QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(player.size(), QSize(800, 600));

  ASSERT_TRUE(start({scene}));
  hide_splash();
  CMainFrame* frame = g_mainframe;
  ASSERT_TRUE(focus(frame));
  ASSERT_TRUE(has_keyboard(frame));
  // The editor's views as the screen shows them before the preview.
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QImage before = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);

  bool seen = false;
  studiotest::when_modal<CRunWnd>([&](CRunWnd* run) {
    seen = true;
    QWindow* view = run->GetView()->get_present_window();
    QImage first;
    const bool drawn = lftest::wait_until([&]() {
      first = grab(view);
      return lftest::share_alike(first, player, kTolerance) >= kShare;
    }, 10000);
    EXPECT_TRUE(drawn) << "the preview does not show the player's picture";
    EXPECT_EQ(first.size(), QSize(800, 600));
    const QImage under = before.copy(QRect(view->mapToGlobal(QPoint(0, 0)), view->size()));
    EXPECT_LT(lftest::share_alike(first, under, kTolerance), 0.5) << "the preview shows what lay under it";

    // Walking forward: the picture comes nearer while the key is held.
    if (!has_keyboard(run)) {
      ADD_FAILURE() << "the preview did not take the keyboard";
      run->reject();
      return;
    }
    bool walked = false;
    {
      lftest::HeldKey forward(XK_w);
      walked = studiotest::spin_until(
          [&]() { return lftest::share_alike(grab(view), first, kTolerance) < 0.9; }, 10000);
    }
    EXPECT_TRUE(walked) << "the picture did not follow the walk";

    { lftest::HeldKey esc(XK_Escape); }
    const bool closed = studiotest::spin_until([run]() { return !run->isVisible(); }, 10000);
    EXPECT_TRUE(closed) << "Esc did not end the preview";
    if (!closed) run->reject();
  });
  { lftest::HeldKey run_key(XK_F5); }
  EXPECT_TRUE(studiotest::spin_until([&]() { return seen && !QApplication::activeModalWidget(); }, 30000));
  EXPECT_TRUE(seen) << "F5 did not start the preview";
  EXPECT_EQ(g_world->get_world_state(), WS_SCENE_EDIT);
}

}  // namespace
