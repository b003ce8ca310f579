// Render windows on a real device: a view renders its rectangle of the
// shared back buffer and presents it into its window (what the window shows
// is read back from the display), and every mouse event reaches the current
// tool with its key flags and point, driven through QTest on the window the
// device presents into and on the widget itself.
#include "render/rwnd/rwnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QExposeEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/ui/keystate.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/rwnd/mousetool.h"
#include "render/vport/vport.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

#include <X11/keysym.h>

namespace {

// Records every call with its flags and point; answers `answer`.
class RecordingTool : public CMouseTool {
 public:
  RecordingTool() : CMouseTool("recorder", nullptr) {}
  long v_on_mouse_wheel(unsigned f, short d, IPoint p) override { return note("wheel " + std::to_string(d), f, p); }
  long v_on_lbutton_dbclick(unsigned f, IPoint p) override { return note("ldbl", f, p); }
  long v_on_lbutton_down(unsigned f, IPoint p) override { return note("ldown", f, p); }
  long v_on_lbutton_up(unsigned f, IPoint p) override { return note("lup", f, p, lup_answer); }
  long v_on_rbutton_down(unsigned f, IPoint p) override { return note("rdown", f, p); }
  long v_on_rbutton_up(unsigned f, IPoint p) override { return note("rup", f, p); }
  long v_on_mbutton_down(unsigned f, IPoint p) override { return note("mdown", f, p); }
  long v_on_mbutton_up(unsigned f, IPoint p) override { return note("mup", f, p); }
  long v_on_mouse_move(unsigned f, IPoint p) override { return note("move", f, p); }

  std::vector<std::string> calls;
  long answer = 1;
  long lup_answer = 1;

 private:
  long note(const std::string& what, unsigned f, IPoint p, long a) {
    calls.push_back(what + " " + std::to_string(f) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    return a;
  }
  long note(const std::string& what, unsigned f, IPoint p) { return note(what, f, p, answer); }
};

// Test programs may share the display, and another one may move the
// pointer across a test's window: moves count only where a test asks for them.
class QuietWindow : public CRenderWindow {
 public:
  using CRenderWindow::CRenderWindow;
  bool accept_moves = false;

 protected:
  void mouseMoveEvent(QMouseEvent* e) override {
    if (accept_moves)
      CRenderWindow::mouseMoveEvent(e);
    else
      e->accept();
  }
};

// A window whose owner answers with a tool and records the repaint hook
// and what went to default processing.
class TestWindow : public QuietWindow {
 public:
  using QuietWindow::QuietWindow;
  CMouseTool* get_mt() override { return tool; }
  void apply_repaint(int bits) override {
    repaints.push_back(bits);
    if ((bits & 1) && get_view()) get_view()->update_view();
  }
  CMouseTool* tool = nullptr;
  std::vector<int> repaints;
  std::vector<QEvent::Type> defaults;

 protected:
  void def_window_proc(QEvent* e) override {
    defaults.push_back(e->type());
    CRenderWindow::def_window_proc(e);
  }
};

// A view that counts its paints and frames.
class CountingView : public CBaseVport {
 public:
  void on_paint() override {
    ++paints;
    CBaseVport::on_paint();
  }
  void update_view() override {
    if (begin_render()) {
      ++frames;
      end_render();
    }
  }
  int paints = 0;
  int frames = 0;
};

class RenderWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = std::make_unique<CDevice>(&core);
    ASSERT_EQ(device->create_windowed_device(nullptr, gfx::FMT_D24S8, 800, 600), 1);
    core.device = device.get();
  }
  void TearDown() override {
    core.device = nullptr;
    device.reset();
  }

  // A shown window of the size, with the view bound both ways.
  std::unique_ptr<TestWindow> make_window(CBaseVport& view, int w, int h, int aa = 1) {
    auto wnd = std::make_unique<TestWindow>();
    wnd->resize(w, h);
    view.init_3d_envment(device.get(), aa);
    wnd->set_view(&view);
    view.set_wnd(wnd.get());
    wnd->show();
    EXPECT_TRUE(lftest::wait_until([&] { return wnd->get_present_window()->isExposed(); }));
    return wnd;
  }

  // What the display shows of the window the device presents into.
  static QImage shown(CRenderWindow& w) {
    QWindow* win = w.get_present_window();
    return win->screen()->grabWindow(win->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }
  // Other test programs may share the display: the window is raised and
  // drawn again until the display shows what the view presents.
  static bool shows(CRenderWindow& w, QPoint p, QRgb want) {
    return lftest::wait_until([&] {
      w.window()->raise();
      if (w.get_view()) w.get_view()->update_view();
      const QImage img = shown(w);
      return img.valid(p) && (img.pixel(p) & 0xFFFFFFu) == (want & 0xFFFFFFu);
    });
  }

  lftest::MessageBoxRecorder boxes;
  gCore core;
  std::unique_ptr<CDevice> device;
};

}  // namespace

TEST_F(RenderWindowTest, AViewPresentsItsRectangleIntoItsWindow) {
  CountingView view;
  view.get_aera_cfg()->set_all_same(0);
  view.get_aera_cfg()->set_auto_stretch_workaera(0);  // 4:3 in 200 x 100: bars left and right
  view.get_aera_cfg()->set_color_outof_workaera(0xFFFF0000u);
  view.get_aera_cfg()->set_3d_frect(FRect(0.25f, 0.0f, 1.0f, 1.0f));
  auto wnd = make_window(view, 200, 100);
  EXPECT_EQ(view.get_rect().width, 200u);
  EXPECT_EQ(view.get_rect().height, 100u);
  EXPECT_EQ(view.get_work_aera(), IRect(33, 0, 166, 100));
  EXPECT_EQ(view.get_3d_aera(), IRect(66, 0, 166, 100));

  view.update_view();
  // The back buffer: red bars, a black band, the grey 3D area.
  std::vector<std::uint32_t> px;
  ASSERT_EQ(device->get_dev()->read_back_buffer(gfx::Rect{0, 50, 200, 51}, px), gfx::OK);
  EXPECT_EQ(px[10], 0xFFFF0000u);
  EXPECT_EQ(px[50], 0xFF000000u);
  EXPECT_EQ(px[100], 0xFF808080u);
  EXPECT_EQ(px[190], 0xFFFF0000u);
  // The window shows the same.
  EXPECT_TRUE(shows(*wnd, QPoint(10, 50), qRgb(255, 0, 0)));
  EXPECT_TRUE(shows(*wnd, QPoint(50, 50), qRgb(0, 0, 0)));
  EXPECT_TRUE(shows(*wnd, QPoint(100, 50), qRgb(128, 128, 128)));
  EXPECT_TRUE(shows(*wnd, QPoint(190, 90), qRgb(255, 0, 0)));
}

TEST_F(RenderWindowTest, SupersampledViewsShrinkIntoTheWindow) {
  CountingView view;
  view.get_aera_cfg()->set_all_same(0);
  view.get_aera_cfg()->set_color_outof_workaera(0xFF0000FFu);
  view.get_aera_cfg()->set_3d_frect(FRect(0.5f, 0.0f, 1.0f, 1.0f));  // black left half, grey right half
  auto wnd = make_window(view, 150, 100, 2);
  EXPECT_EQ(view.get_rect().width, 300u);
  EXPECT_EQ(view.get_rect().height, 200u);
  view.update_view();
  EXPECT_TRUE(shows(*wnd, QPoint(30, 50), qRgb(0, 0, 0)));
  EXPECT_TRUE(shows(*wnd, QPoint(120, 50), qRgb(128, 128, 128)));
}

TEST_F(RenderWindowTest, ResizingRecomputesAndEmptyOrMinimisedWindowsDrawNothing) {
  QWidget top;
  top.resize(300, 200);
  auto* wnd = new TestWindow(&top);
  wnd->setGeometry(10, 10, 120, 80);
  CountingView view;
  view.init_3d_envment(device.get(), 1);
  wnd->set_view(&view);
  view.set_wnd(wnd);
  top.show();
  ASSERT_TRUE(lftest::wait_until([&] { return wnd->get_present_window()->isExposed(); }));
  EXPECT_EQ(view.get_rect().width, 120u);
  const int before_resize = view.frames;
  wnd->resize(160, 90);
  EXPECT_EQ(view.get_rect().width, 160u);
  EXPECT_EQ(view.get_rect().height, 90u);
  EXPECT_EQ(view.get_3d_aera(), IRect(0, 0, 160, 90));
  // The resize draws the view at its new size.
  EXPECT_TRUE(lftest::wait_until([&] { return view.frames > before_resize; }));

  const int frames = view.frames;
  wnd->resize(0, 40);
  EXPECT_FALSE(view.is_window_valid());
  EXPECT_FALSE(view.begin_render());
  view.update_view();
  EXPECT_EQ(view.frames, frames);

  wnd->resize(100, 60);
  ASSERT_TRUE(view.is_window_valid());
  const int after = view.frames;
  top.showMinimized();
  EXPECT_FALSE(view.is_window_valid());
  wnd->resize(50, 50);  // while minimised the areas stay
  EXPECT_EQ(view.get_rect().width, 100u);
  view.update_view();
  EXPECT_EQ(view.frames, after);
}

// A paint of the widget draws the view once the events being handled are
// done: paints and the native window's exposures that come together draw
// it once (each drawing copies the whole view into the window, and a large
// scene takes a while to draw), and the focus coming or going draws
// nothing. A view drawn meanwhile answers them all.
TEST_F(RenderWindowTest, PaintsAndExposuresTogetherDrawTheViewOnce) {
  CountingView view;
  view.get_aera_cfg()->set_all_same(0);
  view.get_aera_cfg()->set_3d_frect(FRect(0.5f, 0.0f, 1.0f, 1.0f));  // black left half, grey right half
  auto wnd = make_window(view, 200, 150);
  // Every event and zero-time call queued until now has run.
  auto settled = [] {
    bool done = false;
    QTimer::singleShot(0, [&done] { done = true; });
    return lftest::wait_until([&done] { return done; });
  };
  ASSERT_TRUE(settled());
  QExposeEvent expose{QRegion(QRect(0, 0, 200, 150))};

  struct Case {
    const char* what;
    std::function<void()> requests;
    int drawings;
  };
  const Case cases[] = {
      {"one paint", [&] { wnd->repaint(); }, 1},
      {"paints in a row", [&] { wnd->repaint(); wnd->repaint(); }, 1},
      {"a paint and two exposures",
       [&] {
         wnd->repaint();
         QCoreApplication::sendEvent(wnd->get_present_window(), &expose);
         QCoreApplication::sendEvent(wnd->get_present_window(), &expose);
       },
       1},
      {"a paint answered by a drawing meanwhile", [&] { wnd->repaint(); view.update_view(); }, 1},
      {"the focus in and out",
       [&] {
         wnd->setFocusPolicy(Qt::StrongFocus);
         wnd->activateWindow();
         EXPECT_TRUE(lftest::wait_until([&] {
           wnd->setFocus();
           return wnd->hasFocus();
         }));
         wnd->clearFocus();
         EXPECT_FALSE(wnd->hasFocus());
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int frames = view.frames;
    c.requests();
    ASSERT_TRUE(settled());
    EXPECT_EQ(view.frames, frames + c.drawings);
    EXPECT_TRUE(wnd->is_drawn());
  }

  // What the view drew is on the screen.
  EXPECT_TRUE(shows(*wnd, QPoint(150, 75), qRgb(128, 128, 128)));
  EXPECT_TRUE(shows(*wnd, QPoint(50, 75), qRgb(0, 0, 0)));
}

// A window not on the screen yet is not drawn for a paint; it is drawn when
// it comes onto the screen, and says so of each drawing there (the window
// system may expose it more than once as it maps it).
TEST_F(RenderWindowTest, AWindowIsDrawnWhenItComesOntoTheScreen) {
  CountingView view;
  auto wnd = std::make_unique<TestWindow>();
  wnd->resize(120, 90);
  view.init_3d_envment(device.get(), 1);
  wnd->set_view(&view);
  view.set_wnd(wnd.get());
  int signalled = 0;
  QObject::connect(wnd.get(), &CRenderWindow::drawn_on_screen, [&signalled] { ++signalled; });
  wnd->repaint();
  EXPECT_EQ(view.frames, 0);
  EXPECT_FALSE(wnd->is_drawn());

  wnd->show();
  ASSERT_TRUE(lftest::wait_until([&] { return wnd->is_drawn(); }));
  bool done = false;
  QTimer::singleShot(0, [&done] { done = true; });
  ASSERT_TRUE(lftest::wait_until([&done] { return done; }));
  EXPECT_GE(view.frames, 1);
  EXPECT_EQ(signalled, view.frames);
}

TEST_F(RenderWindowTest, MouseEventsReachTheToolWithFlagsAndPoint) {
  CountingView view;
  auto wnd = make_window(view, 200, 150);
  RecordingTool tool;
  wnd->tool = &tool;
  wnd->accept_moves = true;
  QWindow* win = wnd->get_present_window();

  // A click, a drag with shift held, a right click, a middle click.
  QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
  QTest::mousePress(win, Qt::LeftButton, Qt::ShiftModifier, QPoint(30, 40));
  QTest::mouseMove(win, QPoint(60, 70));
  QTest::mouseRelease(win, Qt::LeftButton, Qt::ShiftModifier, QPoint(60, 70));
  QTest::mouseClick(win, Qt::RightButton, Qt::ControlModifier, QPoint(5, 6));
  QTest::mouseClick(win, Qt::MiddleButton, Qt::NoModifier, QPoint(7, 8));
  // Two wheel steps down.
  for (int i = 0; i < 2; ++i) {
    QWheelEvent we(QPointF(11, 12), win->mapToGlobal(QPointF(11, 12)), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(win, &we);
  }

  std::vector<std::string> moves_removed;
  for (const std::string& c : tool.calls)
    if (c.rfind("move", 0) != 0 || c == "move 1 60,70") moves_removed.push_back(c);
  const std::vector<std::string> want = {
      "ldown 1 10,20", "lup 0 10,20",  "ldown 5 30,40", "move 1 60,70", "lup 4 60,70",
      "rdown 10 5,6",  "rup 8 5,6",    "mdown 16 7,8",  "mup 0 7,8",    "wheel -120 0 11,12",
      "wheel -120 0 11,12"};
  EXPECT_EQ(moves_removed, want);
  // Every answer (1) went to the repaint hook, which redrew the view.
  EXPECT_EQ(wnd->repaints.size(), tool.calls.size());
  EXPECT_GT(view.frames, 0);
}

TEST_F(RenderWindowTest, DoubleClicksComeAsDownUpDoubleUp) {
  CountingView view;
  auto wnd = make_window(view, 100, 100);
  RecordingTool tool;
  wnd->tool = &tool;
  QTest::mouseDClick(wnd->get_present_window(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
  std::vector<std::string> no_moves;
  for (const std::string& c : tool.calls)
    if (c.rfind("move", 0) != 0) no_moves.push_back(c);
  EXPECT_EQ(no_moves, (std::vector<std::string>{"ldown 1 20,30", "lup 0 20,30", "ldbl 1 20,30", "lup 0 20,30"}));

  // Through the widget (Qt's own double click) it is the same.
  tool.calls.clear();
  QTest::mouseDClick(wnd.get(), Qt::LeftButton, Qt::NoModifier, QPoint(25, 35));
  ASSERT_FALSE(tool.calls.empty());
  EXPECT_NE(std::find(tool.calls.begin(), tool.calls.end(), "ldbl 1 25,35"), tool.calls.end());
}

TEST_F(RenderWindowTest, ToolAnswersDecideRepaintAndDefaultProcessing) {
  CountingView view;
  auto wnd = make_window(view, 100, 100);
  RecordingTool tool;
  tool.answer = 2;
  tool.lup_answer = 0;
  wnd->tool = &tool;
  QTest::mousePress(wnd.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  wnd->defaults.clear();
  wnd->repaints.clear();
  QTest::mouseRelease(wnd.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  // A left-button-up answered with 0: no repaint, no default processing.
  EXPECT_TRUE(wnd->repaints.empty());
  EXPECT_TRUE(wnd->defaults.empty());
  QTest::mouseClick(wnd.get(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(wnd->repaints, (std::vector<int>{2, 2}));
  EXPECT_EQ(wnd->defaults, (std::vector<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease}));

  // Without a tool every event goes to default processing and the wheel is
  // still handled.
  wnd->tool = nullptr;
  wnd->defaults.clear();
  wnd->repaints.clear();
  QTest::mouseClick(wnd.get(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
  QWheelEvent we(QPointF(6, 6), wnd->mapToGlobal(QPointF(6, 6)), QPoint(), QPoint(0, 120), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  we.ignore();
  QCoreApplication::sendEvent(wnd.get(), &we);
  EXPECT_TRUE(we.isAccepted());
  EXPECT_TRUE(wnd->repaints.empty());
  EXPECT_EQ(wnd->defaults, (std::vector<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease}));
  // The tool is asked anew for every event.
  wnd->tool = &tool;
  wnd->accept_moves = true;
  tool.calls.clear();
  QTest::mouseMove(wnd->get_present_window(), QPoint(9, 9));
  EXPECT_NE(std::find(tool.calls.begin(), tool.calls.end(), "move 0 9,9"), tool.calls.end());
}

// A click that takes the focus also makes the view's window the active one,
// coming from another window (on a display with no window manager to do it).
TEST_F(RenderWindowTest, LeftAndRightClicksTakeTheFocusTheMiddleOneDoesNot) {
  QWidget top;
  auto* layout = new QVBoxLayout(&top);
  auto* edit = new QLineEdit(&top);
  auto* wnd = new TestWindow(&top);
  wnd->setMinimumSize(100, 80);
  layout->addWidget(edit);
  layout->addWidget(wnd);
  top.show();
  QWidget other;
  other.setGeometry(top.geometry().right() + 20, 0, 100, 100);
  other.show();
  QApplication::setActiveWindow(&top);
  ASSERT_TRUE(lftest::wait_until([&] { return wnd->get_present_window()->isExposed() && top.isActiveWindow(); }));
  RecordingTool tool;
  wnd->tool = &tool;
  struct Case {
    Qt::MouseButton button;
    bool through_native;
    bool takes_focus;
  };
  const Case cases[] = {{Qt::LeftButton, true, true},   {Qt::RightButton, true, true},
                        {Qt::MiddleButton, true, false}, {Qt::LeftButton, false, true},
                        {Qt::RightButton, false, true},  {Qt::MiddleButton, false, false}};
  for (const Case& c : cases) {
    edit->setFocus();
    other.activateWindow();
    ASSERT_TRUE(lftest::wait_until([&] { return other.isActiveWindow(); }));
    if (c.through_native)
      QTest::mouseClick(wnd->get_present_window(), c.button, Qt::NoModifier, QPoint(20, 20));
    else
      QTest::mouseClick(wnd, c.button, Qt::NoModifier, QPoint(20, 20));
    if (c.takes_focus) lftest::wait_until([&] { return top.isActiveWindow(); });
    EXPECT_EQ(top.isActiveWindow(), c.takes_focus) << int(c.button) << " native " << c.through_native;
    EXPECT_EQ(wnd->hasFocus(), c.takes_focus) << int(c.button) << " native " << c.through_native;
  }
}

TEST_F(RenderWindowTest, OwnersCanAnswerWithoutDeriving) {
  QuietWindow wnd;
  wnd.resize(80, 60);
  wnd.show();
  ASSERT_TRUE(lftest::wait_until([&] { return wnd.get_present_window()->isExposed(); }));
  RecordingTool tool;
  tool.answer = 2;
  tool.lup_answer = 2;
  std::vector<int> hooks;
  int asked = 0;
  QTest::mouseClick(&wnd, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));  // no provider: nothing
  EXPECT_TRUE(tool.calls.empty());
  wnd.set_mt_provider([&] {
    ++asked;
    return &tool;
  });
  wnd.set_repaint_hook([&](int bits) { hooks.push_back(bits); });
  QTest::mouseClick(&wnd, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  EXPECT_EQ(tool.calls, (std::vector<std::string>{"ldown 1 4,4", "lup 0 4,4"}));
  EXPECT_EQ(hooks, (std::vector<int>{2, 2}));
  EXPECT_EQ(asked, 2);  // asked for every event
}

TEST_F(RenderWindowTest, ViewAndWindowForgetEachOther) {
  auto view = std::make_unique<CountingView>();
  auto wnd = make_window(*view, 50, 50);
  view.reset();
  EXPECT_EQ(wnd->get_view(), nullptr);
  QTest::mouseClick(wnd.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));  // no view: nothing breaks
  wnd->resize(60, 60);

  CountingView other;
  auto wnd2 = make_window(other, 50, 50);
  wnd2.reset();
  EXPECT_EQ(other.get_wnd(), nullptr);
  EXPECT_FALSE(other.begin_render());
}

TEST_F(RenderWindowTest, MouseInThe3DArea) {
  CountingView view;
  view.get_aera_cfg()->set_all_same(0);
  view.get_aera_cfg()->set_3d_frect(FRect(0.5f, 0.0f, 1.0f, 1.0f));
  auto wnd = make_window(view, 100, 100);
  RecordingTool tool;
  tool.set_active_view(&view);
  // The cursor is the display's: another program may move it, so it is put
  // back on every look.
  auto at = [&](QPoint p, int in_area, int in_view_area) {
    return lftest::wait_until([&] {
      QCursor::setPos(wnd->mapToGlobal(p));
      return wnd->mapFromGlobal(QCursor::pos()) == p && CMouseTool::get_cursor_pos(&view) == IPoint(p.x(), p.y()) &&
             wnd->is_mouse_in_3d_aera() == in_area && tool.is_mouse_in_view(0) == in_view_area &&
             tool.is_mouse_in_view(1) == 1;
    });
  };
  EXPECT_TRUE(at(QPoint(75, 50), 1, 1));
  EXPECT_TRUE(at(QPoint(25, 50), 0, 0));
}

// A view wider than the screen the back buffer was made for (a window across
// two screens): the buffer grows and the whole view shows, however far right.
TEST_F(RenderWindowTest, AViewLargerThanTheScreenGrowsTheBackBuffer) {
  struct ScreenOverride {
    ScreenOverride() { gfx::set_display_mode_override(gfx::DisplayMode{320, 240, 0, gfx::FMT_X8R8G8B8}); }
    ~ScreenOverride() { gfx::set_display_mode_override(std::nullopt); }
  } screen;
  ASSERT_EQ(device->create_windowed_device(nullptr, gfx::FMT_D24S8, -1, -1), 1);
  ASSERT_EQ(device->get_bbuf_width(), 320);
  ASSERT_EQ(device->get_bbuf_height(), 240);

  // Wider only: the height the buffer has is kept. Then taller, and a
  // supersampled view twice its window's size.
  struct Case {
    int w, h, aa;
    int bbuf_w, bbuf_h;
  };
  const Case cases[] = {{400, 100, 1, 400, 240}, {200, 300, 1, 400, 300}, {260, 100, 2, 520, 300}};
  for (const Case& c : cases) {
    CountingView view;
    view.get_aera_cfg()->set_all_same(0);
    view.get_aera_cfg()->set_3d_frect(FRect(0.5f, 0.0f, 1.0f, 1.0f));  // black left half, grey right half
    auto wnd = make_window(view, c.w, c.h, c.aa);
    const int frames = view.frames;
    view.update_view();
    EXPECT_EQ(view.frames, frames + 1) << c.w;
    EXPECT_EQ(device->get_bbuf_width(), c.bbuf_w);
    EXPECT_EQ(device->get_bbuf_height(), c.bbuf_h);
    std::vector<std::uint32_t> px;
    const long right = long(c.w * c.aa), bottom = long(c.h * c.aa);
    ASSERT_EQ(device->get_dev()->read_back_buffer(gfx::Rect{right - 1, bottom - 1, right, bottom}, px), gfx::OK);
    EXPECT_EQ(px[0], 0xFF808080u) << c.w;
    EXPECT_TRUE(shows(*wnd, QPoint(c.w - 5, c.h - 5), qRgb(128, 128, 128))) << c.w;
    EXPECT_TRUE(shows(*wnd, QPoint(5, 5), qRgb(0, 0, 0))) << c.w;
  }
  // A view no buffer can hold draws nothing and keeps the buffer as it is.
  CountingView huge;
  auto wnd = make_window(huge, 100, 100);
  huge.update_aera_for_client_size(int(device->get_caps().max_texture_width) + 1, 100);
  EXPECT_FALSE(huge.begin_render());
  EXPECT_EQ(device->get_bbuf_width(), 520);
  EXPECT_TRUE(boxes.texts().empty());
}

// The cursor over the window is the current tool's, and the arrow once no
// tool (or a tool that chose none) is current.
namespace {

class CursorTool : public CMouseTool {
 public:
  CursorTool(CRenderWindow* wnd, Qt::CursorShape shape) : CMouseTool("cursor", nullptr), wnd_(wnd), shape_(shape) {}
  long v_on_mouse_move(unsigned, IPoint) override {
    if (shape_ != Qt::ArrowCursor) wnd_->setCursor(shape_);
    return 0;
  }

 private:
  CRenderWindow* wnd_;
  Qt::CursorShape shape_;
};

}  // namespace

TEST_F(RenderWindowTest, TheCursorIsTheCurrentToolsElseTheArrow) {
  CountingView view;
  auto wnd = make_window(view, 120, 90);
  wnd->accept_moves = true;
  QWindow* win = wnd->get_present_window();
  // What the pointer shows over the window: the native window's cursor,
  // which follows the widget's.
  auto shape = [&] {
    EXPECT_EQ(win->cursor().shape(), wnd->cursor().shape());
    return wnd->cursor().shape();
  };
  int x = 10;
  auto move = [&] { QTest::mouseMove(win, QPoint(x++, 30)); };

  auto cross = std::make_unique<CursorTool>(wnd.get(), Qt::CrossCursor);
  CursorTool none(wnd.get(), Qt::ArrowCursor);
  wnd->tool = cross.get();
  move();
  EXPECT_EQ(shape(), Qt::CrossCursor);
  move();
  EXPECT_EQ(shape(), Qt::CrossCursor);
  // A tool that chooses no cursor shows the arrow, not the last tool's.
  wnd->tool = &none;
  move();
  EXPECT_EQ(shape(), Qt::ArrowCursor);
  wnd->tool = cross.get();
  move();
  EXPECT_EQ(shape(), Qt::CrossCursor);
  // No tool: the arrow, at the next move or when the owner says so.
  wnd->tool = nullptr;
  move();
  EXPECT_EQ(shape(), Qt::ArrowCursor);
  wnd->tool = cross.get();
  move();
  ASSERT_EQ(shape(), Qt::CrossCursor);
  wnd->tool = nullptr;
  wnd->update_cursor();
  EXPECT_EQ(shape(), Qt::ArrowCursor);
  // A new tool where a deleted one lay is not taken for it.
  wnd->tool = cross.get();
  move();
  cross.reset();
  auto next = std::make_unique<CursorTool>(wnd.get(), Qt::ArrowCursor);
  wnd->tool = next.get();
  wnd->update_cursor();
  EXPECT_EQ(shape(), Qt::ArrowCursor);
  // Another tool's own cursor shows at its first move.
  auto hand = std::make_unique<CursorTool>(wnd.get(), Qt::PointingHandCursor);
  wnd->tool = hand.get();
  move();
  EXPECT_EQ(shape(), Qt::PointingHandCursor);
}

// Alt for the tools is the left Alt key: the right one alone does not count.
TEST(MouseTool, AltIsTheLeftAltKeyOnly) {
  std::string why;
  if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  ASSERT_TRUE(platform::ui::can_tell_left_alt());
  struct Case {
    bool left, right;
    int want;
  };
  const Case cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 0}, {true, true, 1}};
  for (const Case& c : cases) {
    std::unique_ptr<lftest::HeldKey> left, right;
    if (c.left) left = std::make_unique<lftest::HeldKey>(XK_Alt_L);
    if (c.right) right = std::make_unique<lftest::HeldKey>(XK_Alt_R);
    ASSERT_TRUE(!left || left->pressed());
    ASSERT_TRUE(!right || right->pressed());
    EXPECT_EQ(CMouseTool::is_alt_down(), c.want) << c.left << c.right;
  }
  EXPECT_EQ(CMouseTool::is_alt_down(), 0);
}

// ------------------------------------------------------------ tools
namespace {

class ViewChangeTool : public CMouseTool {
 public:
  ViewChangeTool() : CMouseTool("changes", nullptr) {}
  void v_on_active_view_changed(CBaseVport* v) override { seen.push_back(v); }
  std::vector<CBaseVport*> seen;
};

class UiDlg : public CMtDlg {
 public:
  void on_set_tool() override { ++set_calls; }
  void update_ui(int flags) override { last_flags = flags; }
  int set_calls = 0;
  int last_flags = -1;
};

}  // namespace

TEST(MouseTool, BasicsAndTheOptionDialog) {
  ViewChangeTool t;
  EXPECT_EQ(t.get_name(), "changes");
  CBaseVport v;
  t.set_active_view(&v);
  EXPECT_EQ(t.get_view(), &v);
  EXPECT_EQ(t.seen, (std::vector<CBaseVport*>{&v}));
  EXPECT_EQ(t.v_on_lbutton_down(MK_LBUTTON, IPoint(1, 1)), 0);

  struct FlagCase {
    unsigned flags;
    int l, r, s, c, m;
  };
  const FlagCase flags[] = {{0, 0, 0, 0, 0, 0}, {MK_LBUTTON | MK_SHIFT, 1, 0, 1, 0, 0},
                            {MK_RBUTTON | MK_CONTROL | MK_MBUTTON, 0, 1, 0, 1, 1}};
  for (const FlagCase& f : flags) {
    EXPECT_EQ(CMouseTool::is_lbut_down(f.flags), f.l);
    EXPECT_EQ(CMouseTool::is_rbut_down(f.flags), f.r);
    EXPECT_EQ(CMouseTool::is_shift_down(f.flags), f.s);
    EXPECT_EQ(CMouseTool::is_control_down(f.flags), f.c);
    EXPECT_EQ(CMouseTool::is_mbut_down(f.flags), f.m);
  }
  EXPECT_EQ(CRenderWindow::mouse_flags(Qt::LeftButton | Qt::MiddleButton, Qt::ShiftModifier | Qt::ControlModifier),
            unsigned(MK_LBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL));

  // The dialog: set_tool tells it, update_ui reaches it, the tool deletes it;
  // a copy of the tool reaches it too but never deletes it.
  QPointer<UiDlg> dlg = new UiDlg;
  {
    auto tool = std::make_unique<CMouseTool>("with dialog", nullptr);
    dlg->set_tool(tool.get());
    tool->set_dlg(dlg);
    EXPECT_EQ(dlg->get_tool(), tool.get());
    EXPECT_EQ(dlg->set_calls, 1);
    dlg->show();
    {
      CMouseTool copy(*tool);
      copy.update_ui(7);
      EXPECT_EQ(dlg->last_flags, 7);
    }
    ASSERT_FALSE(dlg.isNull());
    tool->update_ui(3);
    EXPECT_EQ(dlg->last_flags, 3);
  }
  EXPECT_TRUE(dlg.isNull());
}

TEST(MouseTool, PopMenuAnswersTheChosenCommand) {
  QWidget owner;
  owner.resize(100, 100);
  owner.show();
  QMenu menu(&owner);
  menu.addAction("one")->setData(11);
  menu.addAction("two")->setData(22);
  CMouseTool::MenuLoader old = CMouseTool::set_menu_loader([&](int id, int sub) -> QMenu* {
    return id == 500 && sub == 1 ? &menu : nullptr;
  });
  CMouseTool tool("menus", nullptr);
  EXPECT_EQ(tool.pop_menu(501, 1), 0);  // no such menu

  // Escape dismisses it: 0. Choosing "two" answers 22.
  const Qt::Key keys[][2] = {{Qt::Key_Escape, Qt::Key_unknown}, {Qt::Key_Down, Qt::Key_Down}};
  const int answers[] = {0, 22};
  for (int i = 0; i < 2; ++i) {
    QTimer timer;
    int step = 0;
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      QWidget* popup = QApplication::activePopupWidget();
      if (!popup) return;
      if (++ticks > 250) popup->close();  // a menu that ignores the keys must not hang the test
      if (step == 0) {
        QTest::keyClick(popup, keys[i][0]);
        if (keys[i][1] != Qt::Key_unknown) QTest::keyClick(popup, keys[i][1]);
        if (i == 1) QTest::keyClick(popup, Qt::Key_Return);
        step = 1;
      }
    });
    timer.start(20);
    EXPECT_EQ(tool.pop_menu(500, 1), answers[i]);
  }
  CMouseTool::set_menu_loader(old);
}
