// The mouse tool of a running scene: the world picks it while a run goes on,
// a click fires the events under the pointer and selects nothing, a double
// click is two clicks, and a drag moves the run's camera without a click
// and without a step in the editor's view-angle history.
#include <gtest/gtest.h>

#include "outside/lf3d/runtime.h"
#include "outside/lfcom/commonworld.h"
#include "outside/lfcom/mtrun.h"

namespace {

class RunTool : public ::testing::Test {
 protected:
  void SetUp() override {
    auto m = IModel::create_empty(&w, "ball");
    m->set_box(CBox(VEC(-10, -10, -10), VEC(10, 10, 10)));
    w.model_scene.models.push_back(m);
    ball = m;
    auto p = IPanel::create_panel(&w, FRect(0.0f, 0.0f, 0.25f, 0.25f), 0xFFFFFFFFu, nullptr);
    p->event1 = IBaseEvent::create_event(EVT_HIDE_OBJ, ball->get_id(), "");
    p->event2 = IBaseEvent::create_event(EVT_SHOW_OBJ, ball->get_id(), "");
    w.ui_scene.get_active_stage()->panels.push_back(p);
    panel = p;
    w.set_world_state(WS_RUN);
    vp = w.layout.get(3);
    vp->update_aera_for_client_size(400, 300);
    w.shown_views = {vp};
    w.set_active_view(vp);
  }
  IPoint on_panel() {
    const IRect r = panel->get_screen_rect(vp);
    return IPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  CCommonWorld w;
  CVport* vp = nullptr;
  IModel* ball = nullptr;
  IPanel* panel = nullptr;
};

TEST_F(RunTool, TheRunningWorldTakesTheRunsTool) {
  w.create_proper_mt_from_active_view();
  EXPECT_EQ(w.get_mt()->get_name(), CCamControl::s_name);
  {
    CRunTime run(&w, vp);
    w.create_proper_mt_from_active_view();
    EXPECT_EQ(w.get_mt()->get_name(), CMtRun::s_name);
    w.clear_mt();
  }
  w.set_world_state(WS_SCENE_EDIT);
  w.create_proper_mt_from_active_view();
  EXPECT_EQ(w.get_mt()->get_name(), CCamControl::s_name);
}

TEST_F(RunTool, ClicksFireEventsAndDragsMoveTheCamera) {
  CRunTime run(&w, vp);
  CMtRun tool(&w, vp);
  const IPoint at = on_panel();

  tool.v_on_lbutton_down(MK_LBUTTON, at);
  EXPECT_EQ(tool.v_on_lbutton_up(0, at), 1);
  EXPECT_EQ(run.is_shown(ball), 0);
  EXPECT_EQ(w.selection.size(), 0);

  // A quick second click comes as a double click: the second click event.
  tool.v_on_lbutton_down(MK_LBUTTON, at);
  tool.v_on_lbutton_up(0, at);
  EXPECT_EQ(run.is_shown(ball), 1);
  tool.v_on_lbutton_dbclick(MK_LBUTTON, at);
  tool.v_on_lbutton_up(0, at);
  EXPECT_EQ(run.is_shown(ball), 0);

  // A drag from the panel moves the camera and clicks nothing.
  const VEC eye = vp->get_camera().get_eye_pos();
  tool.v_on_lbutton_down(MK_LBUTTON, at);
  EXPECT_NE(tool.v_on_mouse_move(MK_LBUTTON, IPoint(at.x + 40, at.y + 10)), 0);
  tool.v_on_lbutton_up(0, IPoint(at.x + 40, at.y + 10));
  EXPECT_FALSE(vp->get_camera().get_eye_pos().is_coincide(eye, 1e-3f));
  EXPECT_EQ(run.is_shown(ball), 0);
  EXPECT_EQ(w.vport_undo_man.can_undo(), 0);
}

}  // namespace
