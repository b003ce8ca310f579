// The demo's orbiting camera turned about the tower by long drags of the
// display's pointer, in the editor's view through it and in the preview:
// dragged down, the eye climbs towards the top and stops short of it;
// dragged up, it comes down to its minimum height. The picture is never
// turned over: the ground stays below the sky, and shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <X11/keysym.h>

#include <cstdlib>
#include <string>

#include "editor/shell/frame/mainframe.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/tests/demoscene.h"
#include "outside/lf3d/vport.h"
#include "outside/lfcom/dlgrun.h"
#include "platform/process/process.h"
#include "testsupport/pictures.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

namespace {

// Counts the releases of the left button anywhere in the program: the
// toolkit hands events on in the order the display sent them, so once the
// release of a drag has come every move before it has been handled.
struct ReleaseSeen : QObject {
  ReleaseSeen() { QCoreApplication::instance()->installEventFilter(this); }
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease && obj->isWindowType() &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
      ++count;
    return false;
  }
  int count = 0;
};

class OrbitTest : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    std::string why;
    if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
    scene_ = demoscene::orbiting_the_tower(dir.path() / "orbit");
    ASSERT_FALSE(scene_.empty());
  }

  static QImage grab(QWindow* w) {
    return QGuiApplication::primaryScreen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }

  // The picture of the window once a drag's release has been handled and
  // nothing more changes in it.
  static QImage after_drag(QWindow* w, const ReleaseSeen& seen, int releases) {
    QImage last;
    studiotest::spin_until([&]() {
      if (seen.count < releases) return false;
      const QImage now = grab(w);
      const bool still = now == last;
      last = now;
      return still;
    });
    return last;
  }

  // The demo's long drags round the tower over the window; the camera's
  // eye stays at or above its minimum height.
  static void drag_round_the_tower(QWindow* w, const ICamObj* camera) {
    ReleaseSeen seen;
    int releases = 0;
    demoscene::drag_round_the_tower(
        w->winId(), grab(w), [&](const QImage&) { return after_drag(w, seen, ++releases); },
        [camera]() { EXPECT_GE(camera->cam.get_eye_pos().y, 150.0f - 0.05f); });
  }

  std::string scene_;
};

TEST_F(OrbitTest, TheEditorsViewThroughTheCameraKeepsTheGroundBelow) {
  ASSERT_TRUE(start({scene_}));
  hide_splash();
  ASSERT_NO_FATAL_FAILURE(look_through("Camera2"));
  CVport* vp = g_world->get_active_view();
  CChildView* view = nullptr;
  for (CChildView* v : g_mainframe->GetViews())
    if (v->get_view() == vp) view = v;
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(focus(view));
  ICamObj* camera = vp->get_def_cam_obj();
  drag_round_the_tower(view->get_present_window(), camera);
}

TEST_F(OrbitTest, ThePreviewKeepsTheGroundBelow) {
  // The player's first picture of the scene: the preview's own first frame
  // is the same (until then the screen may show what lies under it).
  setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
  const std::string shot = (dir.path() / "player.png").string();
  const auto played = platform::process::run(filefun::get_module_path() + "LFD-Player.exe",
                                             {scene_, "--lf-screenshot=" + shot}, lftest::kProgramWaitMs);
  ASSERT_TRUE(played.exited && played.exit_code == 0);
  const QImage player = QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(player.isNull());

  ASSERT_TRUE(start({scene_}));
  hide_splash();
  ASSERT_TRUE(focus(g_mainframe));
  ASSERT_TRUE(studiotest::has_keyboard(g_mainframe));
  bool seen = false;
  studiotest::when_modal<CRunWnd>([&](CRunWnd* run) {
    seen = true;
    QWindow* view = run->GetView()->get_present_window();
    ICamObj* camera = run->GetVport()->get_def_cam_obj();
    if (studiotest::spin_until([&]() { return lftest::share_alike(grab(view), player, 12) >= 0.98; }))
      drag_round_the_tower(view, camera);
    else
      ADD_FAILURE() << "the preview did not show the scene";
    run->reject();
  });
  { lftest::HeldKey run_key(XK_F5); }
  EXPECT_TRUE(studiotest::spin_until([&]() { return seen && !QApplication::activeModalWidget(); }));
  EXPECT_TRUE(seen) << "F5 did not start the preview";
}

}  // namespace
