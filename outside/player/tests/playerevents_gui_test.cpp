// The scene's events in the running player, driven with the display's own
// pointer and keyboard and seen in the window's pixels: a click on a panel
// hides a model and another switches the camera, the pointer entering and
// leaving a panel, a click on a model, a distance trigger the walking camera
// comes near, the start-up event, and an address handed to the desktop's
// opener as one argument (any other address refused, with a line on stderr).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/file/filefun.h"
#include "outside/lf3d/tests/eventscene.h"
#include "platform/process/process.h"
#include "testsupport/argrecord.h"
#include "testsupport/namedpipe.h"
#include "testsupport/pictures.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

namespace {

namespace fs = std::filesystem;

using namespace eventscene;

// The desktop's opener while this lives: the argument recorder as
// "xdg-open", first on the PATH, each of its starts recorded.
class RecordedOpener {
 public:
  explicit RecordedOpener(const fs::path& folder)
      : old_path_(std::getenv("PATH") ? std::getenv("PATH") : ""), opened_(folder / "opened.txt") {
    const fs::path bin = folder / "bin";
    fs::create_directories(bin);
    fs::create_symlink(lftest::arg_recorder_path(), bin / "xdg-open");
    setenv("PATH", (bin.string() + ":" + old_path_).c_str(), 1);
  }
  ~RecordedOpener() { setenv("PATH", old_path_.c_str(), 1); }
  RecordedOpener(const RecordedOpener&) = delete;
  RecordedOpener& operator=(const RecordedOpener&) = delete;
  // The arguments of the opener's next start (see lftest::ArgRecording).
  std::vector<std::string> next(bool* started) { return opened_.next(started); }

 private:
  std::string old_path_;
  lftest::ArgRecording opened_;
};

class PlayerEvents : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    // The child's leak report is not this test's concern (see player_gui_test).
    setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
    player_ = filefun::get_module_path() + "LFD-Player.exe";
    scene_ = (dir.path() / "events.lfd").string();
  }
  void TearDown() override { end(); }

  bool save(EventScene& s) { return s.w.save_project(scene_, nullptr) == 1; }

  // Starts the player on the scene and waits until its window has the
  // keyboard and shows the scene.
  bool start() {
    thread_ = std::thread([this]() { result_ = platform::process::run(player_, {scene_}, lftest::kProgramWaitMs); });
    const bool focused = lftest::wait_until([&]() {
      window_ = lftest::focus_window();
      return window_.title == "事件";
    }, lftest::kProgramWaitMs);
    if (!focused) return false;
    return lftest::wait_until([&]() { return grab().size() == QSize(320, 240) && lftest::find_colour(grab(), red).count > 0; });
  }
  // Esc ends the player; true when it ended by itself with 0.
  bool end() {
    if (!thread_.joinable()) return false;
    { lftest::HeldKey esc(XK_Escape); }
    thread_.join();
    return result_.exited && !result_.timed_out && result_.exit_code == 0;
  }
  QImage grab() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(window_.id).toImage().convertToFormat(QImage::Format_RGB32);
  }
  // Where the window shows the colour (the middle of it); (-1, -1) when
  // nowhere.
  QPoint where(bool (*is)(QRgb)) { return lftest::find_colour(grab(), is).centre; }
  long how_much(bool (*is)(QRgb)) { return lftest::find_colour(grab(), is).count; }
  bool move_to(const QPoint& p) { return p.x() >= 0 && lftest::move_pointer(window_.id, p.x(), p.y()); }
  bool click_at(const QPoint& p) { return move_to(p) && lftest::click_pointer(1); }
  // Waits until the window shows the state.
  bool shows(const std::function<bool()>& state) { return lftest::wait_until(state); }

  std::string player_, scene_;
  lftest::FocusWindow window_;

 private:
  std::thread thread_;
  platform::process::Result result_;
};

#define REQUIRE_X_INPUT()                                          \
  do {                                                             \
    std::string why;                                               \
    if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why; \
  } while (0)

TEST_F(PlayerEvents, PanelClicksHideAModelAndSwitchTheCamera) {
  REQUIRE_X_INPUT();
  EventScene s;
  add_panel(s.w, FRect(0.04f, 0.04f, 0.3f, 0.2f), kGreen)->event1 = event(EVT_HIDE_OBJ, s.ball->get_id(), "");
  add_panel(s.w, FRect(0.7f, 0.04f, 0.96f, 0.2f), kYellow)->event1 =
      event(EVT_SWITCH_CAM, s.second->get_id(), "");
  ASSERT_TRUE(save(s));
  ASSERT_TRUE(start()) << "the player did not show the scene";
  EXPECT_EQ(how_much(blue), 0);

  ASSERT_TRUE(click_at(where(green)));
  EXPECT_TRUE(shows([&] { return how_much(red) == 0; })) << "the click on the panel did not hide the ball";

  ASSERT_TRUE(click_at(where(yellow)));
  EXPECT_TRUE(shows([&] { return how_much(blue) > 1000; })) << "the click on the panel did not switch the camera";
  // The panels stay where they were: the interface does not move with the camera.
  EXPECT_GT(how_much(green), 0);
  EXPECT_TRUE(end());
}

TEST_F(PlayerEvents, ThePointerEnteringAndLeavingAPanel) {
  REQUIRE_X_INPUT();
  EventScene s;
  IPanel* p = add_panel(s.w, FRect(0.04f, 0.7f, 0.3f, 0.96f), kGreen);
  p->enter_event = event(EVT_HIDE_OBJ, s.ball->get_id(), "");
  p->leave_event = event(EVT_SHOW_OBJ, s.ball->get_id(), "");
  ASSERT_TRUE(save(s));
  ASSERT_TRUE(start());
  const QPoint panel = where(green);
  // Somewhere on the white 3D area, neither the panel nor the ball.
  const QPoint away(300, 20);
  ASSERT_TRUE(move_to(away));
  ASSERT_TRUE(move_to(panel));
  EXPECT_TRUE(shows([&] { return how_much(red) == 0; })) << "entering the panel did not hide the ball";
  ASSERT_TRUE(move_to(away));
  EXPECT_TRUE(shows([&] { return how_much(red) > 1000; })) << "leaving the panel did not show the ball again";
  EXPECT_TRUE(end());
}

TEST_F(PlayerEvents, AClickOnAModelFiresItsEvent) {
  REQUIRE_X_INPUT();
  EventScene s;
  s.ball->set_event1(event(EVT_SWITCH_CAM, s.second->get_id(), ""));
  ASSERT_TRUE(save(s));
  ASSERT_TRUE(start());
  // Beside the ball nothing happens.
  ASSERT_TRUE(click_at(QPoint(300, 20)));
  ASSERT_TRUE(click_at(where(red)));
  EXPECT_TRUE(shows([&] { return how_much(blue) > 1000; })) << "the click on the ball did not switch the camera";
  EXPECT_TRUE(end());
}

TEST_F(PlayerEvents, ADistanceTriggerTheWalkingCameraComesNear) {
  REQUIRE_X_INPUT();
  EventScene s;
  // The ball disappears once the camera comes within 200 of it.
  s.ball->dist_trigger = 1;
  s.ball->trigger_radius = 200.0f;
  s.ball->modify_flags(MODEL_CAM_TRIGGERS, 1);
  s.ball->set_rtriger_enter_event(event(EVT_HIDE_OBJ, s.ball->get_id(), ""));
  s.first->speed = 300.0f;
  s.first->auto_speed = 0;
  ASSERT_TRUE(save(s));
  ASSERT_TRUE(start());
  EXPECT_GT(how_much(red), 0);
  {
    lftest::HeldKey forward(XK_w);
    EXPECT_TRUE(shows([&] { return how_much(red) == 0; })) << "walking near the ball did not fire its trigger";
  }
  EXPECT_TRUE(end());
}

// A button panel shows pressed (a quarter darker) while the left button is
// held on it; a switch turns on at a click and off at the next, shown
// pressed while on; a picture panel stays as it is.
TEST_F(PlayerEvents, AButtonShowsPressedWhileHeldAndASwitchWhileItIsOn) {
  REQUIRE_X_INPUT();
  EventScene s;
  add_panel(s.w, FRect(0.04f, 0.04f, 0.3f, 0.2f), kYellow, "button");
  add_panel(s.w, FRect(0.7f, 0.04f, 0.96f, 0.2f), kMagenta, "switch")->panel_type = PANEL_SWITCH;
  add_panel(s.w, FRect(0.04f, 0.7f, 0.3f, 0.96f), kGreen, "picture")->panel_type = PANEL_PICTURE;
  ASSERT_TRUE(save(s));
  ASSERT_TRUE(start());
  const QPoint button = where(yellow), sw = where(magenta), picture = where(green);
  ASSERT_GE(button.x(), 0);
  ASSERT_GE(sw.x(), 0);
  ASSERT_GE(picture.x(), 0);
  auto red_at = [&](const QPoint& p) { return qRed(grab().pixel(p)); };
  auto green_at = [&](const QPoint& p) { return qGreen(grab().pixel(p)); };
  const int lit = red_at(button), picture_lit = green_at(picture);
  ASSERT_GT(lit, 200);
  auto pressed = [](int now) { return now < 190 && now > 150; };  // 224 a quarter darker: 168

  ASSERT_TRUE(move_to(button));
  ASSERT_TRUE(lftest::press_pointer(1));
  EXPECT_TRUE(shows([&] { return pressed(red_at(button)); })) << "the held button does not show pressed";
  ASSERT_TRUE(lftest::release_pointer(1));
  EXPECT_TRUE(shows([&] { return red_at(button) == lit; })) << "the released button still shows pressed";

  ASSERT_TRUE(click_at(sw));
  EXPECT_TRUE(shows([&] { return pressed(red_at(sw)); })) << "the switch did not turn on";
  ASSERT_TRUE(click_at(picture));
  ASSERT_TRUE(move_to(QPoint(300, 120)));
  ASSERT_TRUE(click_at(sw));
  EXPECT_TRUE(shows([&] { return red_at(sw) == lit; })) << "the switch did not turn off";
  // The picture's click came before: it stayed as it was.
  EXPECT_EQ(green_at(picture), picture_lit);
  EXPECT_TRUE(end());
}

// The start-up event runs before the first frame: a picture run shows it.
TEST_F(PlayerEvents, TheStartUpEventRunsFirst) {
  const std::string shot = (dir.path() / "shot.png").string();
  for (const bool hide : {false, true}) {
    EventScene s;
    if (hide) s.w.run_cfg.set_startup_event(event(EVT_HIDE_OBJ, s.ball->get_id(), ""));
    ASSERT_TRUE(save(s));
    const auto r = platform::process::run(player_, {scene_, "--lf-screenshot=" + shot}, lftest::kProgramWaitMs);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exit_code, 0);
    const QImage img = QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(lftest::find_colour(img, red).count > 1000, !hide) << "hidden by the start-up event: " << hide;
  }
}

// A start-up event's sound the player cannot play (a named pipe in its
// place, a text by its name) is refused at once: the player runs on without
// a sound and says which file and why on stderr, as it says what else its
// run could not do. A named pipe was waited on before: no window came.
TEST_F(PlayerEvents, AStartUpSoundItCannotPlayIsToldAndTheSceneRunsOn) {
  lftest::NamedPipe pipe(dir.path() / "bell.wav");
  const struct {
    const char* what;
    std::string sound;
    std::string why;
  } cases[] = {
      {"a named pipe", pipe.str(), "是命名管道, 不是普通文件, 无法读取"},
      {"a text", dir.write("notes.wav", "a shopping list, not a sound\n").string(), "不是本程序能播放的声音文件"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EventScene s;
    auto music = IMusic::create_music(c.sound);
    s.w.music_man.add_music(music);
    s.w.run_cfg.set_startup_event(event(EVT_PLAY_MUSIC, music->get_id()));
    ASSERT_TRUE(save(s));
    std::string said;
    const auto r = platform::process::run(player_, {scene_, "--lf-first-frame"}, lftest::kProgramWaitMs, {}, &said);
    EXPECT_FALSE(r.timed_out);
    ASSERT_TRUE(r.exited) << said;
    EXPECT_EQ(r.exit_code, 0) << said;
    EXPECT_NE(said.find("LFD-Player: 声音文件无法播放: " + c.sound + ", " + c.why + "\n"), std::string::npos) << said;
  }
  EXPECT_FALSE(pipe.waited()) << "the player waited on the named pipe";
}

// An address goes to the desktop's opener (xdg-open found on the PATH) as
// its one argument, whatever it holds.
TEST_F(PlayerEvents, AnAddressIsTheOpenersOneArgument) {
  RecordedOpener opened(dir.path());

  const std::string address = "https://example.com/a b?q='1'&x=$(y)";
  EventScene s;
  s.w.run_cfg.set_startup_event(event(EVT_OPEN_URL, CGuid(), address));
  ASSERT_TRUE(save(s));
  const auto r = platform::process::run(player_, {scene_, "--lf-first-frame"}, lftest::kProgramWaitMs);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  bool started = false;
  EXPECT_EQ(opened.next(&started), std::vector<std::string>{address});
  EXPECT_TRUE(started);
}

// An address that is not for the web is refused; the player has no info bar
// to say so, so it writes the line the editor's preview shows to stderr.
// The opener starts only for the web address that comes after them.
TEST_F(PlayerEvents, ARefusedAddressIsToldOnStderr) {
  RecordedOpener opened(dir.path());

  for (const std::string address : {"ftp://example.com/file", "file:///etc/passwd", "javascript:alert(1)",
                                     "https://example.com/after"}) {
    SCOPED_TRACE(address);
    EventScene s;
    s.w.run_cfg.set_startup_event(event(EVT_OPEN_URL, CGuid(), address));
    ASSERT_TRUE(save(s));
    std::string said;
    const auto r = platform::process::run(player_, {scene_, "--lf-first-frame"}, lftest::kProgramWaitMs, {}, &said);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
    const std::string line = "LFD-Player: 网址未打开: " + address + ", 只能打开 http 或 https 网址\n";
    EXPECT_EQ(said.find(line) != std::string::npos, address.rfind("https://", 0) != 0) << said;
  }
  bool started = false;
  EXPECT_EQ(opened.next(&started), std::vector<std::string>{"https://example.com/after"})
      << "the opener started for a refused address";
  EXPECT_TRUE(started);
}

}  // namespace
