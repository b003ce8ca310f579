// The move, rotate and scale handles in the parallel views (顶视图, 前视图)
// of the demo, driven by the display's pointer, wheel and keys and judged
// on the pixels the screen shows: 房子 chosen, its X handle keeps one length
// on screen in every mode at the default zoom, ten wheel notches in and ten
// out, and a drag of that handle moves the house on screen exactly as far
// as the pointer went. In four views each view shows the handle at that
// length for its own zoom, and a drag starts on the handle of a view that
// was not the active one.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <X11/keysym.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/tests/materialpage.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/tools/transftool.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/vport.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

namespace {

// Pixels the pointer goes along the X handle: to the left, where nothing
// of the demo stands in front of the house in either view.
constexpr int kDrag = -60;
constexpr float kTolerance = 2;  // pixels a measure may be off by

// Pressed at (x, y) of the window, the pointer goes kDrag along the row in
// six steps and lets go.
void drag_from(QWindow* w, int x, int y) {
  ASSERT_TRUE(lftest::press_pointer(1));
  for (int k = 1; k <= 6; ++k) ASSERT_TRUE(lftest::move_pointer(w->winId(), x + kDrag * k / 6, y));
  ASSERT_TRUE(lftest::release_pointer(1));
}

QImage grab(QWindow* w) {
  return QGuiApplication::primaryScreen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

using Shows = std::function<bool(const QImage&)>;

// The picture of the window once `ready` holds, nothing more changes in it
// and it shows what `shows` looks for; a null picture when that never
// comes.
QImage settled(QWindow* w, const std::function<bool()>& ready, const Shows& shows) {
  QImage last;
  const bool ok = studiotest::spin_until([&]() {
    if (!ready()) return false;
    const QImage now = grab(w);
    const bool still = now == last;
    last = now;
    return still && (!shows || shows(now));
  });
  return ok ? last : QImage();
}

// The X handle on screen: the longest stretch of its red along one row,
// from the shaft's first pixel to the end of the arrow head (both red
// however lit; a grid line that crosses the shaft leaves a gap of a pixel
// or two in it). Brick red is never as pure.
struct Shaft {
  int x = 0, y = 0, len = 0;
};
bool handle_red(QRgb c) { return qRed(c) >= 100 && qGreen(c) <= 40 && qBlue(c) <= 40; }
Shaft x_shaft(const QImage& img) {
  constexpr int kGap = 3;
  Shaft best;
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    int first = -1, last = -1;
    for (int x = 0; x <= img.width(); ++x) {
      const bool red = x < img.width() && handle_red(row[x]);
      if (first >= 0 && (x - last > kGap || x == img.width())) {
        if (last - first + 1 > best.len) best = {first, y, last - first + 1};
        first = -1;
      }
      if (!red) continue;
      if (first < 0) first = x;
      last = x;
    }
  }
  return best;
}

// The middle of the house's bricks on screen, and how many there are: the
// demo's 房子 is the one object of brick red (the handle's pure red, the
// crates' brown and everything else stay out).
struct Bricks {
  double x = 0, y = 0;
  int count = 0;
};
Bricks bricks(const QImage& img) {
  Bricks b;
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const int r = qRed(row[x]), g = qGreen(row[x]), bl = qBlue(row[x]);
      if (r < 230 && g < 85 && bl < 85 && r - g > 60) {
        b.x += x;
        b.y += y;
        ++b.count;
      }
    }
  }
  if (b.count) {
    b.x /= b.count;
    b.y /= b.count;
  }
  return b;
}

class HandlesTest : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    std::string why;
    if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
    const std::string scene = demoscene::copy_of_demo(dir.path() / "demo");
    ASSERT_FALSE(scene.empty());
    ASSERT_TRUE(start({scene}));
    hide_splash();
  }

  static CChildView* pane_of(CVport* vp) {
    for (CChildView* v : g_mainframe->GetViews())
      if (v->get_view() == vp) return v;
    return nullptr;
  }
  static CMtTransfMesh* tool() { return dynamic_cast<CMtTransfMesh*>(g_world->get_mt()); }

  // A key typed into the active view on the display's keyboard.
  static void type_in_view(unsigned long keysym, Qt::Key key, unsigned long modifier = 0) {
    CChildView* view = pane_of(g_world->get_active_view());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(focus(view));
    ASSERT_TRUE(studiotest::has_keyboard(g_mainframe));
    if (modifier) {
      lftest::HeldKey held(modifier);
      studiotest::type_key(keysym, key);
    } else {
      studiotest::type_key(keysym, key);
    }
  }

  // The active view turned to a default camera position by its key.
  static void turn_view(unsigned long keysym, Qt::Key key, int position) {
    ASSERT_NO_FATAL_FAILURE(type_in_view(keysym, key));
    ASSERT_TRUE(studiotest::spin_until([&] {
      return g_world->get_active_view()->get_own_cam_obj()->get_cam_position() == position;
    })) << "the key did not turn the view";
    ASSERT_TRUE(g_world->get_active_view()->get_camera().is_ortho_project());
  }

  // 房子 chosen in the model list and the tool of the command started.
  static void choose_house_and(int command) {
    ASSERT_TRUE(studiotest::click_model_in_list("房子"));
    ASSERT_TRUE(studiotest::spin_until([] { return g_world->selection.size() == 1; }));
    ASSERT_EQ(g_world->selection.get_list().front()->get_name(), "房子");
    ASSERT_TRUE(g_mainframe->OnCommand(command));
    ASSERT_NE(tool(), nullptr);
  }

  // The pointer resting in the window's corner, away from every handle;
  // the window's picture then (once it shows what `shows` looks for).
  static QImage at_rest(QWindow* w, const Shows& shows = {}) {
    EXPECT_TRUE(lftest::move_pointer(w->winId(), 6, 6));
    return settled(
        w, [] { return !tool() || (tool()->get_hover_axes() == 0 && !tool()->is_dragging()); }, shows);
  }
  // The house seen away from where it stood (moved), or back there.
  static Shows house_moved_from(double x) {
    return [x](const QImage& img) { return std::fabs(bricks(img).x - x) > 5; };
  }
  static Shows house_back_at(double x) {
    return [x](const QImage& img) { return std::fabs(bricks(img).x - x) < 5; };
  }

  // Notches of the wheel over the window (4 away from the user: in, 5:
  // out), each waited for until the camera's width changed.
  static void wheel(QWindow* w, unsigned button, int notches) {
    ASSERT_TRUE(lftest::move_pointer(w->winId(), 6, 6));
    for (int i = 0; i < notches; ++i) {
      const float width = g_world->get_active_view()->get_camera().get_ortho_proj_box_width();
      ASSERT_TRUE(lftest::click_pointer(button));
      ASSERT_TRUE(studiotest::spin_until(
          [&] { return g_world->get_active_view()->get_camera().get_ortho_proj_box_width() != width; }))
          << "notch " << i << " did not zoom";
    }
  }

  // The X handle grabbed in the middle of its shaft and dragged kDrag
  // pixels along it, then the pointer back at rest: the house went as far
  // on screen. The drag is undone with Ctrl+Z after, and the house
  // is back where it was.
  static void drag_x_handle(QWindow* w, const char* what) {
    SCOPED_TRACE(what);
    const QImage before = at_rest(w);
    ASSERT_FALSE(before.isNull());
    const Shaft s = x_shaft(before);
    ASSERT_GT(s.len, 40) << "no X handle to grab";
    const Bricks b0 = bricks(before);
    ASSERT_GT(b0.count, 200) << "the house does not show";
    const int undo = g_world->undo_man.can_undo();
    const int x = s.x + s.len / 2, y = s.y;
    ASSERT_TRUE(lftest::move_pointer(w->winId(), x, y));
    ASSERT_TRUE(studiotest::spin_until([] { return tool()->get_hover_axes() == 1; })) << "the X handle did not light";
    ASSERT_NO_FATAL_FAILURE(drag_from(w, x, y));
    ASSERT_TRUE(studiotest::spin_until([&] { return g_world->undo_man.can_undo() == undo + 1; }))
        << "the drag moved nothing";
    const Bricks b1 = bricks(at_rest(w, house_moved_from(b0.x)));
    EXPECT_NEAR(b1.x - b0.x, kDrag, kTolerance) << "the house went another way than the pointer";
    EXPECT_NEAR(b1.y - b0.y, 0, kTolerance);

    ASSERT_NO_FATAL_FAILURE(type_in_view(XK_z, Qt::Key_Z, XK_Control_L));
    ASSERT_TRUE(studiotest::spin_until([&] { return g_world->undo_man.can_undo() == undo; })) << "Ctrl+Z undid nothing";
    const Bricks back = bricks(at_rest(w, house_back_at(b0.x)));
    EXPECT_NEAR(back.x, b0.x, 0.5);
    EXPECT_NEAR(back.y, b0.y, 0.5);
  }

  // The X handle's length on screen in the window for the move, rotate
  // and scale tools, the move tool current again after.
  static std::vector<int> handle_lengths(QWindow* w) {
    std::vector<int> out;
    for (int command : {ID_TRANSFORM_MOVE, ID_TRANSFORM_ROTATE, ID_TRANSFORM_SCALE}) {
      EXPECT_TRUE(g_mainframe->OnCommand(command));
      out.push_back(x_shaft(at_rest(w)).len);
    }
    EXPECT_TRUE(g_mainframe->OnCommand(ID_TRANSFORM_MOVE));
    return out;
  }

  // Alt+W: the four views, the top and the perspective one at hand.
  void split_into_four() {
    ASSERT_NO_FATAL_FAILURE(type_in_view(XK_w, Qt::Key_W, XK_Alt_L));
    ASSERT_TRUE(studiotest::spin_until([] { return g_mainframe->GetViews().size() == 4; })) << "Alt+W did not split";
    CChildView* top = pane_of(g_world->layout.get(0));
    CChildView* persp = pane_of(g_world->layout.get(3));
    ASSERT_TRUE(top && persp);
    tw_ = top->get_present_window();
    pw_ = persp->get_present_window();
    ASSERT_TRUE(studiotest::spin_until([&] { return tw_->isExposed() && pw_->isExposed(); }));
  }
  // A click of the middle button makes the view of the window the active
  // one and changes nothing else.
  static void activate(QWindow* w, CVport* vp) {
    ASSERT_TRUE(lftest::move_pointer(w->winId(), 6, 6) && lftest::click_pointer(2));
    ASSERT_TRUE(studiotest::spin_until([vp] { return g_world->get_active_view() == vp; }));
  }
  void activate_top() { activate(tw_, g_world->layout.get(0)); }
  void activate_perspective() { activate(pw_, g_world->layout.get(3)); }

  // The view turned by its key, 房子 chosen; at the default zoom, ten
  // notches in and ten out: the handles' lengths, and a drag.
  void check_parallel_view(unsigned long keysym, Qt::Key key, int position) {
    ASSERT_NO_FATAL_FAILURE(turn_view(keysym, key, position));
    ASSERT_NO_FATAL_FAILURE(choose_house_and(ID_TRANSFORM_MOVE));
    CChildView* view = pane_of(g_world->get_active_view());
    ASSERT_NE(view, nullptr);
    QWindow* w = view->get_present_window();

    const std::vector<int> first = handle_lengths(w);
    ASSERT_GT(first[0], 80) << "no X handle";
    struct Zoom {
      const char* what;
      unsigned button;
      int notches;
    };
    for (const Zoom& z : {Zoom{"default", 0, 0}, Zoom{"10 notches in", 4, 10}, Zoom{"10 notches out", 5, 20}}) {
      SCOPED_TRACE(z.what);
      ASSERT_NO_FATAL_FAILURE(wheel(w, z.button, z.notches));
      const std::vector<int> lengths = handle_lengths(w);
      for (std::size_t i = 0; i < lengths.size(); ++i)
        EXPECT_NEAR(lengths[i], first[0], kTolerance) << "tool " << i << " of move, rotate, scale";
      ASSERT_NO_FATAL_FAILURE(drag_x_handle(w, z.what));
    }
  }

  QWindow* tw_ = nullptr;  // the top view's window in four views
  QWindow* pw_ = nullptr;  // the perspective view's
};

TEST_F(HandlesTest, TopViewHandlesKeepTheirSizeAndAMoveFollowsThePointerAtEveryZoom) {
  check_parallel_view(XK_t, Qt::Key_T, CAMPOS_TOP);
}

TEST_F(HandlesTest, FrontViewHandlesKeepTheirSizeAndAMoveFollowsThePointerAtEveryZoom) {
  check_parallel_view(XK_f, Qt::Key_F, CAMPOS_FRONT);
}

// Four views (Alt+W): the top view shows the handle as long whether it or
// the perspective view is the active one, and after its own zoom changed;
// a drag pressed on the top view's handle while the perspective view was
// the active one moves the house with the pointer.
TEST_F(HandlesTest, InFourViewsEachViewShowsTheHandleForItsOwnZoom) {
  ASSERT_NO_FATAL_FAILURE(choose_house_and(ID_TRANSFORM_MOVE));
  ASSERT_NO_FATAL_FAILURE(split_into_four());
  QWindow* tw = tw_;

  ASSERT_NO_FATAL_FAILURE(activate_top());
  const int own = x_shaft(at_rest(tw)).len;
  ASSERT_GT(own, 80) << "no X handle in the top view";
  ASSERT_NO_FATAL_FAILURE(activate_perspective());
  EXPECT_NEAR(x_shaft(at_rest(tw)).len, own, kTolerance) << "the top view shows the perspective view's handle";

  ASSERT_NO_FATAL_FAILURE(activate_top());
  ASSERT_NO_FATAL_FAILURE(wheel(tw, 4, 6));
  ASSERT_NO_FATAL_FAILURE(activate_perspective());
  EXPECT_NEAR(x_shaft(at_rest(tw)).len, own, kTolerance) << "the zoomed top view, the perspective view active";

  // The press itself makes the top view active and grabs its handle.
  const QImage before = at_rest(tw);
  const Shaft s = x_shaft(before);
  const Bricks b0 = bricks(before);
  ASSERT_GT(b0.count, 200) << "the house does not show in the top view";
  const int undo = g_world->undo_man.can_undo();
  const int x = s.x + s.len / 2;
  ASSERT_TRUE(lftest::move_pointer(tw->winId(), x, s.y));
  ASSERT_NO_FATAL_FAILURE(drag_from(tw, x, s.y));
  ASSERT_TRUE(studiotest::spin_until([&] { return g_world->undo_man.can_undo() == undo + 1; }))
      << "the press in the top view did not grab its handle";
  EXPECT_EQ(g_world->get_active_view(), g_world->layout.get(0));
  const Bricks b1 = bricks(at_rest(tw, house_moved_from(b0.x)));
  EXPECT_NEAR(b1.x - b0.x, kDrag, kTolerance);
  EXPECT_NEAR(b1.y - b0.y, 0, kTolerance);
}

// In four views a view shows the same picture whichever view is the
// active one: the move tool's handle, and the measure tool's corners and
// lengths, are drawn for the view that shows them.
TEST_F(HandlesTest, InFourViewsAViewLooksTheSameWhicheverViewIsActive) {
  ASSERT_NO_FATAL_FAILURE(choose_house_and(ID_TRANSFORM_MOVE));
  ASSERT_NO_FATAL_FAILURE(split_into_four());
  for (int command : {ID_TRANSFORM_MOVE, ID_MEASURE_TOOL}) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(g_mainframe->OnCommand(command));
    ASSERT_NO_FATAL_FAILURE(activate_top());
    const QImage own = at_rest(tw_);
    ASSERT_FALSE(own.isNull());
    ASSERT_NO_FATAL_FAILURE(activate_perspective());
    const QImage seen = at_rest(tw_);
    ASSERT_EQ(seen.size(), own.size());
    int differ = 0;
    for (int y = 0; y < own.height(); ++y)
      for (int x = 0; x < own.width(); ++x) differ += own.pixel(x, y) != seen.pixel(x, y);
    EXPECT_EQ(differ, 0) << "pixels of the top view that change with the active view";
  }
}

}  // namespace
