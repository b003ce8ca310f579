// The shell's colour, debug and anti-aliasing dialogs: live colour
// notifications, Cancel and alpha, placement beside the anchor; the debug
// switches writing the world's flags and the menu command that shows them;
// the multisampling levels offered and the reset only on a change.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/shell/app/app.h"
#include "editor/shell/dialogs/colordlg.h"
#include "editor/shell/dialogs/debugdlg.h"
#include "editor/shell/dialogs/hardaadlg.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/world.h"
#include "platform/gfx/device.h"
#include "platform/process/process.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "testsupport/testsupport.h"

namespace {

// Runs act on the modal dialog as soon as its exec shows it.
void on_modal(std::function<void(QDialog*)> act) {
  // The zero timer fires only once an event loop runs, so on_modal has to be called before the
  // call that blocks in the dialog. act is copied into the lambda because the timer outlives this
  // call.
  QTimer::singleShot(0, [act]() {
    // If no modal widget is up yet, or the one that is up is no QDialog, the cast gives null and
    // the timer is armed again, so act waits for its dialog instead of being lost.
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
      act(d);
    else
      on_modal(act);
  });
}

template <class T>
T* child(QWidget* w, int id) {
  // Controls are found by object name: id 1012 looks for "ctl_1012". The result is null when no
  // descendant has both that name and type T. A base class such as QAbstractButton also matches
  // the check boxes and radio buttons derived from it.
  return w->findChild<T*>(QStringLiteral("ctl_%1").arg(id));
}

bool same(const gfx::ColorValue& a, const gfx::ColorValue& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// ---------------------------------------------------------------- colour

class ColorDialog : public ::testing::Test {
 protected:
  // In 8 bits this is red 255, green 128 (127.5 rounded up), blue 51 and alpha 204, which packs as
  // alpha, red, green, blue into 0xCCFF8033.
  const gfx::ColorValue input{1.0f, 0.5f, 0.2f, 0.8f};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> notes;
  CDlgColorPick::Notify notify = [this](std::uint32_t initial, std::uint32_t current) {
    notes.emplace_back(initial, current);
  };
};

TEST_F(ColorDialog, SlidersNotifyLiveAndCancelGivesTheInputBackExactly) {
  bool accepted = true;
  on_modal([](QDialog* d) {
    QSlider* g = child<QSlider>(d, 1012);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(child<QSlider>(d, 1011)->value(), 255);
    EXPECT_EQ(g->value(), 128);
    EXPECT_EQ(child<QSlider>(d, 1015)->value(), 51);
    EXPECT_EQ(child<QLabel>(d, 3099)->text().toStdString(), "128");
    // Moves green from 128 to 0, which is the single change behind the one entry expected in
    // notes; the Cancel click that follows must add none.
    g->setValue(0);
    EXPECT_EQ(child<QLabel>(d, 3099)->text().toStdString(), "0");
    child<QAbstractButton>(d, 2)->click();
  });
  const gfx::ColorValue out = CDlgColorPick::PickColor(nullptr, input, notify, &accepted);
  EXPECT_TRUE(same(out, input));
  EXPECT_FALSE(accepted);
  ASSERT_EQ(notes.size(), 1u);
  // The first value of the pair is the colour the dialog opened with, the second the colour after
  // the move. Only the green byte differs, 80 against 00.
  EXPECT_EQ(notes[0].first, 0xCCFF8033u);
  EXPECT_EQ(notes[0].second, 0xCCFF0033u);
}

TEST_F(ColorDialog, OkKeepsTheIncomingAlphaAndCtrlMovesAllThree) {
  bool accepted = false;
  on_modal([](QDialog* d) {
    QSlider* g = child<QSlider>(d, 1012);
    g->setFocus();
    // End takes green to 255 and Ctrl carries the other two along: red is already at 255, blue
    // goes from 51 to 255. The three moves together must give one notification, 0xCCFFFFFF, not
    // one for each slider.
    QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(child<QSlider>(d, 1011)->value(), 255);
    EXPECT_EQ(child<QSlider>(d, 1015)->value(), 255);
    EXPECT_EQ(child<QLabel>(d, 3100)->text().toStdString(), "255");
    // Green falls to 0 while red and blue stay at 255, hence the second notification 0xCCFF00FF
    // and the result 1, 0, 1.
    QTest::keyClick(g, Qt::Key_Home);  // without Ctrl: green alone
    child<QAbstractButton>(d, 1)->click();
  });
  const gfx::ColorValue out = CDlgColorPick::PickColor(nullptr, input, notify, &accepted);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(out.r, 1.0f);
  EXPECT_EQ(out.g, 0.0f);
  EXPECT_EQ(out.b, 1.0f);
  EXPECT_EQ(out.a, 0.8f);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].second, 0xCCFFFFFFu);
  EXPECT_EQ(notes[1].second, 0xCCFF00FFu);
}

TEST_F(ColorDialog, OpensRightOfTheAnchorOrLeftOfItAtTheScreensEdge) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect s = screen->geometry();
  struct Case {
    int anchor_x;
    bool left_side;
  };
  // The first anchor has nearly the whole screen to its right. The second starts 60 pixels before
  // the right edge and is 40 wide, which leaves 20 pixels, too few for the dialog, so it has to
  // open on the left.
  const Case cases[] = {{s.left() + 20, false}, {s.left() + s.width() - 60, true}};
  for (const Case& c : cases) {
    QWidget anchor;
    anchor.setGeometry(c.anchor_x, s.top() + 100, 40, 20);
    anchor.show();
    // A window system may place a window some time after show(), and the dialog is placed from the
    // anchor's real position, so the test waits until the anchor has arrived.
    ASSERT_TRUE(lftest::wait_until([&]() { return anchor.mapToGlobal(QPoint(0, 0)).x() == c.anchor_x; }));
    QPoint at;
    int width = 0;
    // Capturing locals by reference works here because PickColor does not return before this
    // lambda has rejected the dialog. pos() includes the window frame, so the width is taken from
    // frameGeometry() to match it.
    on_modal([&](QDialog* d) {
      at = d->pos();
      width = d->frameGeometry().width();
      d->reject();
    });
    CDlgColorPick::PickColor(&anchor, input);
    const QPoint a = anchor.mapToGlobal(QPoint(0, 0));
    if (c.left_side)
      EXPECT_EQ(at, QPoint(a.x() - width, a.y()));  // its right edge on the anchor's left edge
    else
      EXPECT_EQ(at, QPoint(a.x() + anchor.width(), a.y()));
  }
}

// ---------------------------------------------------------------- debug

TEST(DebugInfoDialog, BoxesShowAndWriteTheWorldsFlags) {
  // Declared before the dialog, which keeps using it through SetWorld, so that it is destroyed
  // after the dialog. Two flags are set beforehand so that boxes starting checked are covered too.
  CBaseWorld world;
  world.show_cam_coord = 1;
  world.model_scene.vfc_on = 1;
  CDlgDebugInfo dlg(nullptr);
  dlg.SetWorld(&world);
  dlg.show();
  EXPECT_EQ(dlg.windowTitle().toStdString(), "调试信息");
  struct Box {
    int id;
    const char* text;
    int* flag;
  };
  const Box boxes[] = {
      {3389, "开启VFC优化", &world.model_scene.vfc_on},
      {3390, "开启front-back优化", &world.model_scene.front_to_back},
      {3393, "显示FPS", &world.show_fps},
      {3394, "显示设备信息", &world.show_dev_info},
      {3388, "显示VFC信息", &world.model_scene.vfc_info},
      {3391, "显示碰撞信息", &world.collide_scene.info_on},
      {3392, "显示相机坐标", &world.show_cam_coord},
  };
  for (const Box& b : boxes) {
    QCheckBox* box = child<QCheckBox>(&dlg, b.id);
    ASSERT_NE(box, nullptr) << b.id;
    EXPECT_EQ(box->text().toStdString(), b.text);
    EXPECT_EQ(box->isChecked(), *b.flag != 0) << b.text;
    // Read before the click, since the click writes through to the same int. The flag must end as
    // exactly 0 or 1.
    const int before = *b.flag;
    box->click();
    EXPECT_EQ(*b.flag, before ? 0 : 1) << b.text;
  }
  // Changed elsewhere: the next refresh shows it.
  world.show_fps = 0;
  world.collide_scene.info_on = 0;
  // The dialog did not make these two changes itself, so the boxes are compared with the flags
  // only after this call.
  dlg.RefreshChecks();
  EXPECT_FALSE(child<QCheckBox>(&dlg, 3393)->isChecked());
  EXPECT_FALSE(child<QCheckBox>(&dlg, 3391)->isChecked());
  // OK hides; the window stays.
  child<QAbstractButton>(&dlg, 1)->click();
  EXPECT_FALSE(dlg.isVisible());
}

// ---------------------------------------------------------------- anti-aliasing

class Recorder : public CLocalObj {
 public:
  // Keeps a reference to the caller's vector, which must therefore outlive the recorder; the
  // fixture declares events before probe for that.
  Recorder(gCore* core, std::vector<std::string>& events) : CLocalObj(core), events_(events) {}
  void v_on_delete_local_objects() override { events_.push_back("delete"); }
  void v_on_restore_local_objects() override { events_.push_back("restore"); }

 private:
  std::vector<std::string>& events_;
};

class HardAADialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixes the display mode before the device is created, so the test does not depend on the real
    // desktop's mode. TearDown removes it again.
    gfx::set_display_mode_override(gfx::DisplayMode{800, 600, 60, gfx::FMT_X8R8G8B8});
    ASSERT_EQ(dev.create_windowed_device(nullptr, gfx::FMT_D24S8, 64, 48), 1);
    // Device and core point at each other: dev was built with the core's address, and the core
    // learns of dev only here, after the device has been created. TearDown clears the pointer
    // before the members are destroyed.
    core.device = &dev;
    probe = std::make_unique<Recorder>(&core, events);
  }
  void TearDown() override {
    probe.reset();
    core.device = nullptr;
    gfx::set_display_mode_override(std::nullopt);
  }

  lftest::MessageBoxRecorder boxes;
  gCore core;
  // Must stay below core, because members are initialised in the order they are declared.
  CDevice dev{&core};
  std::vector<std::string> events;
  std::unique_ptr<Recorder> probe;
};

TEST_F(HardAADialog, OffersOnlySupportedLevelsAndResetsOnlyOnAChange) {
  {
    CDlgHardAA dlg(&dev);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "硬件抗锯齿");
    EXPECT_TRUE(child<QAbstractButton>(&dlg, 1130)->isEnabled());
    EXPECT_TRUE(child<QAbstractButton>(&dlg, 1130)->isChecked());
    // Four samples at most on this display.
    EXPECT_FALSE(child<QAbstractButton>(&dlg, 1134)->isEnabled());
    EXPECT_FALSE(child<QAbstractButton>(&dlg, 1135)->isEnabled());
    // Support for four samples varies, so the button is compared with the device's own answer
    // instead of a fixed value.
    EXPECT_EQ(child<QAbstractButton>(&dlg, 1133)->isEnabled(), dev.is_aa_supperted(4) != 0);
    const std::string line = child<QLineEdit>(&dlg, 1031)->text().toStdString();
    // rfind with start position 0 can match only at index 0, which makes this a test for the
    // prefix. 64x48 is the size given to the device in SetUp.
    EXPECT_EQ(line.rfind("64x48, ", 0), 0u) << line;
    EXPECT_NE(line.find(dev.get_device_type()), std::string::npos) << line;
    EXPECT_EQ(dlg.GetChosenLevel(), 0);
    dlg.accept();  // the current level: nothing is reset
  }
  EXPECT_TRUE(events.empty());

  // The rest needs a real change of level. The skip leaves the test here, after the checks that
  // hold on every display, and TearDown still runs.
  if (!dev.is_aa_supperted(2)) GTEST_SKIP() << "no multisampling on this display";
  {
    CDlgHardAA dlg(&dev);
    child<QAbstractButton>(&dlg, 1131)->click();
    EXPECT_EQ(dlg.GetChosenLevel(), 2);
    dlg.accept();
  }
  EXPECT_EQ(dev.get_cur_aa(), 2);
  // Exactly one reset in the whole test: local objects are let go before it and rebuilt after it.
  // An entry from the first dialog would show up here as well.
  EXPECT_EQ(events, (std::vector<std::string>{"delete", "restore"}));
  // A newly built dialog has to take its checked level from the device, now 2, and not from the
  // earlier dialog.
  CDlgHardAA again(&dev);
  EXPECT_TRUE(child<QAbstractButton>(&again, 1131)->isChecked());
  EXPECT_FALSE(child<QAbstractButton>(&again, 1130)->isChecked());
}

// ---------------------------------------------------------------- main frame

class FrameCommands : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    // Set before InitInstance so that the application starts with its data directory inside the
    // temporary one.
    setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    // Replaces the open handler with one that only reports success, so nothing is launched. The
    // handler it returns is kept for TearDown to put back.
    opened_ = platform::process::set_open_handler([](const std::string&) { return true; });
    app = std::make_unique<CLFApp>();
    ASSERT_TRUE(app->InitInstance({}));
  }
  void TearDown() override {
    if (app) {
      app->ExitInstance();
      // Objects given to deleteLater() are normally destroyed by the event loop, which is not
      // running here. Sending those events by hand destroys them while app still exists.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      app.reset();
    }
    platform::process::set_open_handler(opened_);
    unsetenv("XDG_DATA_HOME");
  }

  std::unique_ptr<CLFApp> app;

 private:
  platform::process::OpenHandler opened_;
};

TEST_F(FrameCommands, DebugWindowIsMadeOnceAndShownByItsCommandAntiAliasingStaysOff) {
  CMainFrame* frame = g_mainframe;
  ASSERT_NE(frame, nullptr);
  // Null until the command is first used: the frame makes the window on demand and then keeps it.
  EXPECT_EQ(frame->GetDebugInfoDlg(), nullptr);
  EXPECT_TRUE(frame->OnCommand(ID_DEBUG_WINDOW));
  CDlgDebugInfo* dlg = frame->GetDebugInfoDlg();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->isVisible());
  child<QCheckBox>(dlg, 3393)->click();
  EXPECT_EQ(g_world->show_fps, 1);
  child<QAbstractButton>(dlg, 2)->click();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_TRUE(frame->OnCommand(ID_DEBUG_WINDOW));
  // The same pointer as before shows that closing only hid the window, and the FPS box is still
  // checked.
  EXPECT_EQ(frame->GetDebugInfoDlg(), dlg);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_TRUE(child<QCheckBox>(dlg, 3393)->isChecked());

  // A disabled command must also be refused when it is sent directly, so both calls are checked.
  EXPECT_FALSE(frame->IsCommandEnabled(ID_HARD_AA));
  EXPECT_FALSE(frame->OnCommand(ID_HARD_AA));
}

}  // namespace
