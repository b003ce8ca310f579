// The scene at run time: events change the run and never the scene (a saved
// scene opened and run stays unchanged), a panel's two click events take
// turns, a panel covers the model below it, the pointer's entry and exit,
// distance triggers, the start-up event, sounds played and stopped, and the
// addresses the desktop's opener may be given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log/log.h"
#include "outside/lf3d/runtime.h"
#include "outside/lf3d/tests/eventscene.h"
#include "platform/process/process.h"
#include "render/core/core.h"
#include "testsupport/sounds.h"
#include "testsupport/testsupport.h"

namespace {

using namespace eventscene;

CMyComPtr<IBaseEvent> open_event(const std::string& address) { return event(EVT_OPEN_URL, CGuid(), address); }

class RunTimeTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    previous_open_ = platform::process::set_open_handler([this](const std::string& a) {
      opened.push_back(a);
      return true;
    });
  }
  void TearDown() override { platform::process::set_open_handler(previous_open_); }

  // The scene as a file and opened again, as the player and the editor have
  // it: nothing of it changed.
  void open_saved(CBaseWorld& made) {
    const std::string path = (dir.path() / "scene.lfd").string();
    ASSERT_EQ(made.save_project(path, nullptr), 1);
    ASSERT_EQ(w.open_project(path), 1);
    ASSERT_EQ(w.is_project_need_save(), 0);
  }
  // The world in its running state, seen in a 400 x 300 view.
  void run_in_view() {
    w.set_world_state(WS_RUN);
    vp = w.layout.get(3);
    vp->update_aera_for_client_size(400, 300);
    w.shown_views = {vp};
    w.set_active_view(vp);
  }
  IVisItem* find(const char* name) {
    for (const auto& m : w.model_scene.models)
      if (m->get_name() == name) return m;
    for (const auto& c : w.cam_scene.cams)
      if (c->get_name() == name) return c;
    for (const auto& p : w.ui_scene.get_active_stage()->panels)
      if (p->get_name() == name) return p;
    return nullptr;
  }
  IPoint middle_of(const char* panel) {
    const IRect r = static_cast<IPanel*>(find(panel))->get_screen_rect(vp);
    return IPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // The middle of the view's picture, where the camera looks.
  IPoint middle() {
    const IRect r = w.ui_scene.get_active_stage()->get_3d_aera_panel()->get_screen_rect(vp);
    return IPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  bool drawn(const char* model) {
    std::vector<IModel*> models;
    w.get_models_to_draw(vp, models);
    for (IModel* m : models)
      if (m->get_name() == model) return true;
    return false;
  }
  std::string last_log() { return w.core->log->get_last_log_msg(); }

  CBaseWorld w;
  CVport* vp = nullptr;
  std::vector<std::string> opened;

 private:
  platform::process::OpenHandler previous_open_;
};

TEST_F(RunTimeTest, EventsChangeTheRunAndNeverTheScene) {
  {
    CBaseWorld made;
    add_box(made, "ball", VEC(0, 0, 0));
    IModel* hidden = add_box(made, "crate", VEC(60, 0, 0));
    hidden->set_visible(0);
    ICamObj* first = add_camera(made, "Camera1", VEC(0, 0, -300), VEC(0, 0, 0));
    add_camera(made, "Camera2", VEC(0, 500, -10), VEC(0, 0, 0));
    made.run_cfg.init_cam = first->get_id();
    open_saved(made);
  }
  run_in_view();
  IVisItem* ball = find("ball");
  IVisItem* crate = find("crate");
  auto* second = static_cast<ICamObj*>(find("Camera2"));
  const CCamera placed = second->cam;
  {
    CRunTime run(&w, vp);
    EXPECT_EQ(w.run_time, &run);
    run.start();
    EXPECT_TRUE(vp->get_camera().get_eye_pos().is_coincide(VEC(0, 0, -300), 1e-3f));
    EXPECT_TRUE(drawn("ball"));
    EXPECT_FALSE(drawn("crate"));

    EXPECT_EQ(run.fire(event(EVT_HIDE_OBJ, ball->get_id())), 1);
    EXPECT_EQ(run.fire(event(EVT_SHOW_OBJ, crate->get_id())), 1);
    EXPECT_FALSE(drawn("ball"));
    EXPECT_TRUE(drawn("crate"));
    EXPECT_EQ(ball->is_visible(), 1);
    EXPECT_EQ(crate->is_visible(), 0);

    // The view takes the camera's look; walking moves the view's camera,
    // the placed one stays where it was put.
    EXPECT_EQ(run.fire(event(EVT_SWITCH_CAM, second->get_id())), 1);
    EXPECT_TRUE(vp->get_camera().get_eye_pos().is_coincide(VEC(0, 500, -10), 1e-3f));
    CMoveCtrl::process_key_down(&w, CMoveCtrl::MOVE_FORWARD);
    for (int i = 0; i < 5; ++i) w.frame_move(nullptr);
    CMoveCtrl::release_all(&w);
    EXPECT_FALSE(vp->get_camera().get_eye_pos().is_coincide(VEC(0, 500, -10), 1e-3f));
    EXPECT_TRUE(second->cam.is_equal(placed));

    // An event whose object the scene does not have changes nothing.
    EXPECT_EQ(run.fire(event(EVT_HIDE_OBJ, CGuid::s_gen_new())), 0);
    EXPECT_EQ(run.fire(event(EVT_SWITCH_CAM, ball->get_id())), 0);
  }
  EXPECT_EQ(w.run_time, nullptr);
  EXPECT_TRUE(drawn("ball"));
  EXPECT_FALSE(drawn("crate"));
  EXPECT_EQ(w.is_project_need_save(), 0);
}

TEST_F(RunTimeTest, ClicksFireTheEventsOfWhatIsUnderThePointer) {
  {
    CBaseWorld made;
    IModel* ball = add_box(made, "ball", VEC(0, 0, 0));
    ball->set_event1(open_event("http://ball"));
    ICamObj* first = add_camera(made, "Camera1", VEC(0, 0, -300), VEC(0, 0, 0));
    made.run_cfg.init_cam = first->get_id();
    // Clicks on the switch take turns: hide the ball, show it again.
    IPanel* toggle = add_panel(made, FRect(0.02f, 0.02f, 0.2f, 0.15f), kGreen, "toggle");
    toggle->event1 = event(EVT_HIDE_OBJ, ball->get_id());
    toggle->event2 = event(EVT_SHOW_OBJ, ball->get_id());
    // A button without a second click event fires its one every time.
    add_panel(made, FRect(0.8f, 0.02f, 0.98f, 0.15f), kGreen, "link")->event1 = open_event("http://link");
    // A panel over the middle of the picture, hidden for a start.
    IPanel* cover = add_panel(made, FRect(0.4f, 0.4f, 0.6f, 0.6f), kGreen, "cover");
    cover->event1 = open_event("http://cover");
    cover->set_visible(0);
    open_saved(made);
  }
  run_in_view();
  CRunTime run(&w, vp);
  run.start();

  const struct {
    IPoint at;
    bool ball_shown;
    std::vector<std::string> opened;
  } clicks[] = {
      {middle_of("toggle"), false, {}},
      {middle_of("toggle"), true, {}},
      {middle_of("toggle"), false, {}},
      {middle_of("link"), false, {"http://link"}},
      {middle_of("link"), false, {"http://link", "http://link"}},
  };
  for (const auto& c : clicks) {
    run.on_click(c.at);
    EXPECT_EQ(run.is_shown(find("ball")), c.ball_shown ? 1 : 0);
    EXPECT_EQ(opened, c.opened);
  }
  run.fire(event(EVT_SHOW_OBJ, find("ball")->get_id()));
  opened.clear();
  run.on_click(middle());
  EXPECT_EQ(opened, std::vector<std::string>{"http://ball"});
  // Away from the ball nothing is hit.
  run.on_click(IPoint(middle().x, middle_of("toggle").y + 40));
  EXPECT_EQ(opened.size(), 1u);
  // Shown, the panel covers the ball.
  run.fire(event(EVT_SHOW_OBJ, find("cover")->get_id()));
  EXPECT_EQ(run.item_at(middle()), find("cover"));
  run.on_click(middle());
  EXPECT_EQ(opened, (std::vector<std::string>{"http://ball", "http://cover"}));
  // Clicks select nothing.
  EXPECT_EQ(w.selection.size(), 0);
}

TEST_F(RunTimeTest, ThePointerEntersAndLeavesPanelsAndModels) {
  {
    CBaseWorld made;
    IModel* ball = add_box(made, "ball", VEC(0, 0, 0));
    ball->set_enter_event(open_event("http://ball-in"));
    ball->set_leave_event(open_event("http://ball-out"));
    ICamObj* first = add_camera(made, "Camera1", VEC(0, 0, -300), VEC(0, 0, 0));
    made.run_cfg.init_cam = first->get_id();
    IPanel* p = add_panel(made, FRect(0.02f, 0.02f, 0.2f, 0.15f), kGreen, "menu");
    p->enter_event = open_event("http://menu-in");
    p->leave_event = open_event("http://menu-out");
    open_saved(made);
  }
  run_in_view();
  CRunTime run(&w, vp);
  run.start();
  const IPoint menu = middle_of("menu");
  const IPoint empty(middle().x, menu.y + 40);
  const struct {
    IPoint at;
    std::vector<std::string> opened;
  } moves[] = {
      {empty, {}},
      {menu, {"http://menu-in"}},
      {IPoint(menu.x + 2, menu.y + 1), {"http://menu-in"}},
      {middle(), {"http://menu-in", "http://menu-out", "http://ball-in"}},
      {empty, {"http://menu-in", "http://menu-out", "http://ball-in", "http://ball-out"}},
  };
  for (const auto& m : moves) {
    run.on_pointer_move(m.at);
    EXPECT_EQ(opened, m.opened) << m.at.x << ", " << m.at.y;
  }
  // A hidden panel is not entered.
  run.fire(event(EVT_HIDE_OBJ, find("menu")->get_id()));
  opened.clear();
  run.on_pointer_move(menu);
  EXPECT_TRUE(opened.empty());
}

TEST_F(RunTimeTest, DistanceTriggersFireOnEntryAndExit) {
  {
    CBaseWorld made;
    IModel* gate = add_box(made, "gate", VEC(0, 0, 0));
    gate->dist_trigger = 1;
    gate->trigger_radius = 100.0f;
    gate->modify_flags(MODEL_CAM_TRIGGERS, 1);
    gate->set_rtriger_enter_event(open_event("http://in"));
    gate->set_rtriger_leave_event(open_event("http://out"));
    // A second trigger held by a model that stands inside it: it enters
    // when the run begins and never leaves.
    IModel* post = add_box(made, "post", VEC(1000, 0, 0));
    IModel* guard = add_box(made, "guard", VEC(1050, 0, 0));
    post->dist_trigger = 1;
    post->trigger_radius = 80.0f;
    post->trigger_objs = {guard->get_id()};
    post->set_rtriger_enter_event(open_event("http://post"));
    // Switched off: never fires.
    IModel* off = add_box(made, "off", VEC(0, 0, -300));
    off->trigger_radius = 1000.0f;
    off->modify_flags(MODEL_CAM_TRIGGERS, 1);
    off->set_rtriger_enter_event(open_event("http://off"));
    ICamObj* far = add_camera(made, "far", VEC(0, 0, -300), VEC(0, 0, 0));
    add_camera(made, "near", VEC(0, 0, -60), VEC(0, 0, 0));
    made.run_cfg.init_cam = far->get_id();
    open_saved(made);
  }
  run_in_view();
  CRunTime run(&w, vp);
  run.start();
  EXPECT_EQ(opened, std::vector<std::string>{"http://post"});
  const CGuid near = find("near")->get_id(), far = find("far")->get_id();
  const struct {
    CGuid camera;
    std::vector<std::string> opened;
  } steps[] = {
      {near, {"http://post", "http://in"}},
      {near, {"http://post", "http://in"}},
      {far, {"http://post", "http://in", "http://out"}},
  };
  for (const auto& s : steps) {
    run.fire(event(EVT_SWITCH_CAM, s.camera));
    run.check_triggers();
    EXPECT_EQ(opened, s.opened);
  }
}

TEST_F(RunTimeTest, TheStartUpEventFiresWhenTheRunBegins) {
  {
    CBaseWorld made;
    IModel* ball = add_box(made, "ball", VEC(0, 0, 0));
    made.run_cfg.set_startup_event(event(EVT_HIDE_OBJ, ball->get_id()));
    open_saved(made);
  }
  run_in_view();
  CRunTime run(&w, vp);
  EXPECT_TRUE(drawn("ball"));
  EXPECT_EQ(run.start(), 1);
  EXPECT_FALSE(drawn("ball"));
}

TEST_F(RunTimeTest, OnlyWebAddressesAreOpened) {
  run_in_view();
  CRunTime run(&w, vp);
  const struct {
    const char* address;
    bool opened;
  } cases[] = {
      {"http://example.com/", true},
      {"HTTPS://example.com/a b?q=1;x=$(y)", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/", false},
      {"/usr/bin/xterm", false},
      {"--help", false},
      {"http://", false},
      {"", false},
      {"http://example.com/\nrm -rf", false},
      {" http://example.com/", false},
  };
  for (const auto& c : cases) {
    opened.clear();
    run.fire(open_event(c.address));
    if (c.opened) {
      EXPECT_EQ(opened, std::vector<std::string>{c.address});
    } else {
      EXPECT_TRUE(opened.empty()) << c.address;
      EXPECT_EQ(last_log(), std::string("网址未打开: ") + c.address + ", 只能打开 http 或 https 网址");
    }
  }
  // A script function is the world engine's language: nothing happens.
  const std::string before = last_log();
  EXPECT_EQ(run.fire(event(EVT_RUN_FUNC, CGuid(), "ball_OnClick")), 0);
  EXPECT_EQ(last_log(), before);
  EXPECT_TRUE(opened.empty());
}

TEST_F(RunTimeTest, SoundsPlayUntilStoppedAndEndWithTheRun) {
  lftest::HeldOutputs outputs;
  auto song = IMusic::create_music(lftest::write_wav(dir.path() / "song.wav", 8000));
  auto gone = IMusic::create_music((dir.path() / "gone.wav").string());
  w.music_man.add_music(song);
  w.music_man.add_music(gone);
  run_in_view();
  {
    CRunTime run(&w, vp);
    run.fire(event(EVT_PLAY_MUSIC, song->get_id()));
    ASSERT_TRUE(lftest::wait_until([&] { return outputs.has("write 1"); }));
    run.fire(event(EVT_STOP_MUSIC, song->get_id()));
    EXPECT_TRUE(outputs.has("close 1"));
    EXPECT_TRUE(w.tape_player_man.get_players().empty());

    // A file that cannot be played is said in the log.
    run.fire(event(EVT_PLAY_MUSIC, gone->get_id()));
    EXPECT_EQ(last_log().rfind("声音文件无法播放: " + gone->get_sound_file() + ", ", 0), 0u) << last_log();

    run.fire(event(EVT_PLAY_MUSIC, song->get_id()));
    ASSERT_TRUE(lftest::wait_until([&] { return outputs.has("write 2"); }));
  }
  // The end of the run stops it.
  EXPECT_TRUE(outputs.has("close 2"));
  EXPECT_TRUE(w.tape_player_man.get_players().empty());
}

}  // namespace
