// Changes to a placed camera made with the display's keyboard and pointer
// in a view through it (its speed and view angle keys, walking, orbiting,
// the wheel, panning, framing, going back a view angle after a save) are
// written by the save, so they mark the scene changed: Ctrl+N and 退出
// ask whether to save it. Moving the view's own camera is no change of the
// scene and asks nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QWindow>

#include <X11/keysym.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/shell/frame/mainframe.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/tests/demoscene.h"
#include "outside/lf3d/vport.h"
#include "platform/ui/ui.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

namespace {

constexpr const char* kSaveQuestion = "是否保存当前工程?";

using Cam = const ICamObj&;
// A change made through a placed camera: the camera looked through, what the
// user does, how the camera shows it was done (from a copy of it before),
// and whether the editor is then closed by 退出 (else a new scene is begun
// with Ctrl+N).
struct Change {
  const char* name;
  const char* camera;
  std::function<void(CChildView*)> act;
  std::function<bool(Cam before, Cam now)> done;
  bool by_exit;
};

class CameraChanges : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    std::string why;
    if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
    scene_ = demoscene::copy_of_demo(dir.path() / "demo");
  }

  // The view the editor shows the active view in.
  static CChildView* active_view() {
    for (CChildView* v : g_mainframe->GetViews())
      if (v->get_view() == g_world->get_active_view()) return v;
    return nullptr;
  }
  static QAction* menu_action(int menu, const char* text) {
    for (QAction* a : g_mainframe->GetMainMenuPopup(menu)->actions())
      if (a->text() == QString::fromUtf8(text)) return a;
    return nullptr;
  }
  static void type_with(unsigned long modifier, unsigned long keysym, Qt::Key qt_key) {
    lftest::HeldKey held(modifier);
    studiotest::type_key(keysym, qt_key);
  }
  // A drag with the button over the view, 60 pixels down from its middle in
  // small steps; waits until the editor has taken it as one step of the
  // view-angle history.
  static void drag_in(CChildView* view, unsigned button) {
    const int undo = g_world->vport_undo_man.can_undo();
    QWindow* w = view->get_present_window();
    const int x = w->width() / 2, y = w->height() / 2;
    ASSERT_TRUE(lftest::move_pointer(w->winId(), x, y) && lftest::press_pointer(button));
    for (int dy = 10; dy <= 60; dy += 10) ASSERT_TRUE(lftest::move_pointer(w->winId(), x, y + dy));
    ASSERT_TRUE(lftest::release_pointer(button));
    ASSERT_TRUE(studiotest::spin_until([&]() { return g_world->vport_undo_man.can_undo() > undo; }))
        << "the drag did not move the camera";
  }

  void check_each(const std::vector<Change>& changes);

  std::string scene_;
};

// Each change in an editor started on the demo, then the close: the save
// question comes, once.
void CameraChanges::check_each(const std::vector<Change>& changes) {
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    lftest::MessageBoxRecorder boxes;
    ASSERT_TRUE(start({scene_}));
    hide_splash();
    ASSERT_NO_FATAL_FAILURE(look_through(c.camera));
    CChildView* view = active_view();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(focus(view));
    ASSERT_TRUE(studiotest::has_keyboard(g_mainframe));
    ICamObj* cam = g_world->get_active_view()->get_def_cam_obj();
    const CMyComPtr<ICamObj> before = make_com_ptr(new ICamObj(*cam));
    ASSERT_EQ(g_world->is_project_need_save(), 0) << "changed before the test changed it";

    c.act(view);
    EXPECT_TRUE(studiotest::spin_until([&]() { return c.done(*before, *cam); })) << "the camera did not change";

    boxes.answer(platform::ui::Answer::No);
    if (c.by_exit) {
      QAction* exit = menu_action(0, "退出(&E)");
      ASSERT_NE(exit, nullptr);
      exit->trigger();
      EXPECT_EQ(g_world, nullptr) << "退出 did not end the editor";
    } else {
      ASSERT_TRUE(focus(view));
      ASSERT_TRUE(studiotest::has_keyboard(g_mainframe));
      type_with(XK_Control_L, XK_n, Qt::Key_N);
      EXPECT_TRUE(studiotest::spin_until([]() { return g_world->get_project_filename().empty(); }))
          << "Ctrl+N made no new scene";
    }
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{kSaveQuestion});
    finish();
  }
}

bool moved(Cam a, Cam b) { return !a.cam.get_eye_pos().is_coincide(b.cam.get_eye_pos(), 1e-3f); }

// A key held in the view until the camera has moved.
void hold_until_moved(unsigned long keysym) {
  const VEC eye = g_world->get_active_view()->get_camera().get_eye_pos();
  lftest::HeldKey held(keysym);
  EXPECT_TRUE(studiotest::spin_until(
      [&]() { return !g_world->get_active_view()->get_camera().get_eye_pos().is_coincide(eye, 1e-3f); }))
      << "the key did not move the camera";
}

TEST_F(CameraChanges, KeysInAViewThroughAPlacedCameraAskToSaveOnNewAndExit) {
  const auto own_speed = [](Cam a, Cam b) { return b.auto_speed == 0 && b.speed != a.speed; };
  const auto wider = [](Cam a, Cam b) { return b.cam.get_fov() > a.cam.get_fov() + 1e-4f; };
  const auto narrower = [](Cam a, Cam b) { return b.cam.get_fov() < a.cam.get_fov() - 1e-4f; };
  check_each({
      {"= (faster)", "Camera1", [](CChildView*) { studiotest::type_key(XK_equal, Qt::Key_Equal); }, own_speed, false},
      {"- (slower)", "Camera2", [](CChildView*) { studiotest::type_key(XK_minus, Qt::Key_Minus); }, own_speed, true},
      {"Shift+= (wider)", "Camera1", [](CChildView*) { type_with(XK_Shift_L, XK_equal, Qt::Key_Plus); }, wider, true},
      {"Shift+- (narrower)", "Camera2", [](CChildView*) { type_with(XK_Shift_L, XK_minus, Qt::Key_Underscore); },
       narrower, false},
      {"walking (W held)", "Camera1", [](CChildView*) { hold_until_moved(XK_w); }, moved, false},
      {"walking round the reference (Right held)", "Camera2", [](CChildView*) { hold_until_moved(XK_Right); }, moved,
       true},
      {"Z (framing the scene)", "Camera1", [](CChildView*) { studiotest::type_key(XK_z, Qt::Key_Z); },
       [](Cam a, Cam b) { return !a.cam.is_equal(b.cam); }, true},
  });
}

TEST_F(CameraChanges, ThePointerInAViewThroughAPlacedCameraAsksToSaveOnNewAndExit) {
  const auto recorded = [](Cam, Cam) { return true; };  // a drag waits for its own step
  check_each({
      {"orbiting (left drag)", "Camera2", [](CChildView* v) { drag_in(v, 1); }, recorded, true},
      {"looking about (left drag)", "Camera1", [](CChildView* v) { drag_in(v, 1); }, recorded, false},
      {"panning (middle drag)", "Camera1", [](CChildView* v) { drag_in(v, 2); }, recorded, true},
      {"the wheel", "Camera2",
       [](CChildView* v) {
         QWindow* w = v->get_present_window();
         ASSERT_TRUE(lftest::move_pointer(w->winId(), w->width() / 2, w->height() / 2) && lftest::click_pointer(4));
       },
       moved, false},
      // Back where it stood before the drag, after the scene was saved.
      {"上一视角 after a save", "Camera2",
       [](CChildView* v) {
         drag_in(v, 1);
         QAction* save = menu_action(0, "保存(&S)\tCtrl+S");
         ASSERT_NE(save, nullptr);
         save->trigger();
         ASSERT_EQ(g_world->is_project_need_save(), 0) << "not saved";
         QAction* back = menu_action(1, "上一视角");
         ASSERT_NE(back, nullptr);
         back->trigger();
       },
       [](Cam a, Cam b) { return a.cam.is_equal(b.cam) != 0; }, true},
  });
}

// Moving the view's own camera (orbiting it, its speed and view angle keys)
// changes what the view shows, not the scene: Ctrl+N asks nothing.
TEST_F(CameraChanges, MovingTheViewsOwnCameraAsksNothing) {
  lftest::MessageBoxRecorder boxes;
  ASSERT_TRUE(start({scene_}));
  hide_splash();
  CChildView* view = active_view();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(g_world->get_active_view()->is_using_own_cam());
  ASSERT_TRUE(focus(view));
  ASSERT_TRUE(studiotest::has_keyboard(g_mainframe));
  ICamObj* own = g_world->get_active_view()->get_own_cam_obj();
  const CCamera start_cam = own->cam;
  const float fov = own->cam.get_fov();
  ASSERT_NO_FATAL_FAILURE(drag_in(view, 1));
  ASSERT_NO_FATAL_FAILURE(studiotest::type_key(XK_equal, Qt::Key_Equal));
  ASSERT_NO_FATAL_FAILURE(type_with(XK_Shift_L, XK_equal, Qt::Key_Plus));
  EXPECT_TRUE(studiotest::spin_until([&]() { return own->cam.get_fov() > fov && own->auto_speed == 0; }));
  EXPECT_FALSE(own->cam.is_equal(start_cam));
  type_with(XK_Control_L, XK_n, Qt::Key_N);
  EXPECT_TRUE(studiotest::spin_until([]() { return g_world->get_project_filename().empty(); }));
  EXPECT_TRUE(boxes.texts().empty());
}

}  // namespace
