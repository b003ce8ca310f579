// The scene preview as a viewer sees it, on the screen: the player's picture
// of the same scene from the first frame on, never what lay under the
// window; the picture follows a held walk key; Esc typed on the keyboard
// ends it. The scene's events happen in it as in the player, driven by the
// display's pointer and keyboard, and the scene is left as it was saved.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "core/file/filefun.h"
#include "core/log/log.h"
#include "core/math/rect.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/tests/eventscene.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lf3d/vport.h"
#include "outside/lfcom/dlgrun.h"
#include "platform/process/process.h"
#include "render/core/core.h"
#include "testsupport/namedpipe.h"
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
    const std::string scene = studiotest::copy_of_demo(dir.path() / "scene");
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
                                             {scene, "--lf-screenshot=" + shot}, lftest::kProgramWaitMs);
  ASSERT_TRUE(played.exited);
  ASSERT_EQ(played.exit_code, 0);
  const QImage player = QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(player.size(), QSize(800, 600));

  ASSERT_TRUE(start({scene}));
  hide_splash();
  CMainFrame* frame = g_mainframe;
  ASSERT_TRUE(focus(frame));
  ASSERT_TRUE(studiotest::has_keyboard(frame));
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
    });
    EXPECT_TRUE(drawn) << "the preview does not show the player's picture";
    EXPECT_EQ(first.size(), QSize(800, 600));
    const QImage under = before.copy(QRect(view->mapToGlobal(QPoint(0, 0)), view->size()));
    EXPECT_LT(lftest::share_alike(first, under, kTolerance), 0.5) << "the preview shows what lay under it";

    // Walking forward: the picture comes nearer while the key is held.
    if (!studiotest::has_keyboard(run)) {
      ADD_FAILURE() << "the preview did not take the keyboard";
      run->reject();
      return;
    }
    bool walked = false;
    {
      lftest::HeldKey forward(XK_w);
      walked = studiotest::spin_until(
          [&]() { return lftest::share_alike(grab(view), first, kTolerance) < 0.9; });
    }
    EXPECT_TRUE(walked) << "the picture did not follow the walk";

    { lftest::HeldKey esc(XK_Escape); }
    const bool closed = studiotest::spin_until([run]() { return !run->isVisible(); });
    EXPECT_TRUE(closed) << "Esc did not end the preview";
    if (!closed) run->reject();
  });
  { lftest::HeldKey run_key(XK_F5); }
  EXPECT_TRUE(studiotest::spin_until([&]() { return seen && !QApplication::activeModalWidget(); }));
  EXPECT_TRUE(seen) << "F5 did not start the preview";
  EXPECT_EQ(g_world->get_world_state(), WS_SCENE_EDIT);
}

// Every kind of event the run carries out, in the preview: the pointer on
// a panel, clicks on a model and on panels, a camera switch, a distance
// trigger the walking camera comes near and the start-up event. Afterwards
// the scene is as it was saved: nothing to save, nothing hidden.
TEST_F(PreviewTest, TheScenesEventsHappenAndTheSceneStaysAsSaved) {
  std::string why;
  if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  using namespace eventscene;
  const std::string scene = (dir.path() / "events.lfd").string();
  {
    EventScene s;
    s.w.run_cfg.set_startup_event(event(EVT_OPEN_URL, CGuid(), "https://example.com/start"));
    IPanel* hover = add_panel(s.w, FRect(0.04f, 0.7f, 0.3f, 0.96f), kMagenta);
    hover->enter_event = event(EVT_HIDE_OBJ, s.ball->get_id());
    hover->leave_event = event(EVT_SHOW_OBJ, s.ball->get_id());
    s.ball->set_event1(event(EVT_HIDE_OBJ, s.ball->get_id()));
    add_panel(s.w, FRect(0.04f, 0.04f, 0.3f, 0.2f), kGreen)->event1 = event(EVT_SHOW_OBJ, s.ball->get_id());
    add_panel(s.w, FRect(0.7f, 0.04f, 0.96f, 0.2f), kYellow)->event1 = event(EVT_SWITCH_CAM, s.second->get_id());
    s.cube->dist_trigger = 1;
    s.cube->trigger_radius = 200.0f;
    s.cube->modify_flags(MODEL_CAM_TRIGGERS, 1);
    s.cube->set_rtriger_enter_event(event(EVT_HIDE_OBJ, s.cube->get_id()));
    s.second->speed = 300.0f;
    s.second->auto_speed = 0;
    ASSERT_EQ(s.w.save_project(scene, nullptr), 1);
  }
  ASSERT_TRUE(start({scene}));
  hide_splash();
  CMainFrame* frame = g_mainframe;
  ASSERT_TRUE(focus(frame));
  ASSERT_TRUE(studiotest::has_keyboard(frame));
  ASSERT_EQ(g_world->is_project_need_save(), 0);

  bool seen = false;
  studiotest::when_modal<CRunWnd>([&](CRunWnd* run) {
    seen = true;
    QWindow* view = run->GetView()->get_present_window();
    auto count = [&](bool (*is)(QRgb)) { return lftest::find_colour(grab(view), is).count; };
    auto shows = [&](const std::function<bool()>& state) { return studiotest::spin_until(state); };
    auto move_to = [&](const QPoint& p) { return p.x() >= 0 && lftest::move_pointer(view->winId(), p.x(), p.y()); };
    auto click_at = [&](const QPoint& p) { return move_to(p) && lftest::click_pointer(1); };
    auto where = [&](bool (*is)(QRgb)) { return lftest::find_colour(grab(view), is).centre; };
    const QPoint away(300, 120);  // the white 3D area
    // Any failure ends the preview here, so the test goes on to its end.
    auto fail = [&](const char* what) {
      ADD_FAILURE() << what;
      run->reject();
    };

    if (!shows([&] { return count(red) > 500 && count(magenta) > 0; })) return fail("the preview did not show the scene");
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/start"}) << "the start-up event did not run";
    if (!move_to(away) || !move_to(where(magenta)) || !shows([&] { return count(red) == 0; }))
      return fail("the pointer on the panel did not hide the ball");
    if (!move_to(away) || !shows([&] { return count(red) > 500; }))
      return fail("the pointer leaving the panel did not show the ball again");
    if (!click_at(where(red)) || !shows([&] { return count(red) == 0; })) return fail("the click on the ball did not hide it");
    if (!click_at(where(green)) || !shows([&] { return count(red) > 500; }))
      return fail("the click on the panel did not show the ball");
    if (!click_at(where(yellow)) || !shows([&] { return count(blue) > 500; }))
      return fail("the click on the panel did not switch the camera");
    if (!studiotest::has_keyboard(run)) return fail("the preview did not take the keyboard");
    {
      lftest::HeldKey forward(XK_w);
      if (!shows([&] { return count(blue) == 0; })) return fail("walking near the cube did not fire its trigger");
    }
    { lftest::HeldKey esc(XK_Escape); }
    if (!studiotest::spin_until([run]() { return !run->isVisible(); })) fail("Esc did not end the preview");
  });
  { lftest::HeldKey run_key(XK_F5); }
  EXPECT_TRUE(studiotest::spin_until([&]() { return seen && !QApplication::activeModalWidget(); }, lftest::kProgramWaitMs));
  EXPECT_TRUE(seen) << "F5 did not start the preview";

  // The scene as it was saved: no question to save it, every object as it
  // was, the cameras where they were placed.
  EXPECT_EQ(g_world->run_time, nullptr);
  EXPECT_EQ(g_world->is_project_need_save(), 0);
  for (const auto& m : g_world->model_scene.models) EXPECT_EQ(m->is_visible(), 1) << m->get_name();
  ASSERT_EQ(g_world->cam_scene.cams.size(), 2u);
  EXPECT_TRUE(g_world->cam_scene.cams[1]->cam.get_eye_pos().is_coincide(VEC(2000, 0, -300), 1e-3f));
}

// A start-up sound the preview cannot play (a named pipe in its place) is
// refused at once: the preview shows the scene, the info bar's log names the
// file and why, and Esc ends it. The named pipe was waited on before: the
// preview stayed black until something wrote to it.
TEST_F(PreviewTest, AStartUpSoundThatIsANamedPipeIsRefusedAndThePreviewRuns) {
  std::string why;
  if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  using namespace eventscene;
  lftest::NamedPipe pipe(dir.path() / "bell.wav");
  const std::string scene = (dir.path() / "events.lfd").string();
  {
    EventScene s;
    auto music = IMusic::create_music(pipe.str());
    s.w.music_man.add_music(music);
    s.w.run_cfg.set_startup_event(event(EVT_PLAY_MUSIC, music->get_id()));
    ASSERT_EQ(s.w.save_project(scene, nullptr), 1);
  }
  ASSERT_TRUE(start({scene}));
  hide_splash();
  ASSERT_TRUE(focus(g_mainframe));
  const std::string refusal = "声音文件无法播放: " + pipe.str() + ", 是命名管道, 不是普通文件, 无法读取";
  auto logged = [&]() {
    for (const CLogItem* i : g_world->core->log->get_logs())
      if (i->get_level() == log_error && i->get_text() == refusal) return true;
    return false;
  };

  bool seen = false;
  studiotest::when_modal<CRunWnd>([&](CRunWnd* run) {
    seen = true;
    QWindow* view = run->GetView()->get_present_window();
    EXPECT_TRUE(studiotest::spin_until([&] { return lftest::find_colour(grab(view), red).count > 500; }))
        << "the preview did not show the scene";
    EXPECT_TRUE(logged()) << "the log does not name the sound";
    EXPECT_TRUE(studiotest::has_keyboard(run)) << "the preview did not take the keyboard";
    { lftest::HeldKey esc(XK_Escape); }
    if (!studiotest::spin_until([run]() { return !run->isVisible(); })) {
      ADD_FAILURE() << "Esc did not end the preview";
      run->reject();
    }
  });
  { lftest::HeldKey run_key(XK_F5); }
  EXPECT_TRUE(studiotest::spin_until([&]() { return seen && !QApplication::activeModalWidget(); }, lftest::kProgramWaitMs));
  EXPECT_TRUE(seen) << "F5 did not start the preview";
  EXPECT_FALSE(pipe.waited()) << "the preview waited on the named pipe";
}

}  // namespace
