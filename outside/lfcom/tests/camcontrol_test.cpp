// The camera tool: a drag orbits, pans or moves the view's camera, a wheel
// step moves it forward, a click picks, and each move is one step of the
// view-angle history. Expected cameras are computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "outside/lfcom/camcontrol.h"
#include "outside/lfcom/commonworld.h"

namespace {

class CamTool : public ::testing::Test {
 protected:
  void SetUp() override {
    auto m = IModel::create_empty(&w, "box");
    m->set_box(CBox(VEC(-10, -10, -10), VEC(10, 10, 10)));
    w.model_scene.models.push_back(m);
    model = m;
    vp = w.layout.get(3);
    vp->update_aera_for_client_size(400, 300);
    CCamera& cam = vp->get_camera();
    cam.set_ortho_project(0);
    cam.set_view_params(VEC(0, 0, -100), VEC(0, 0, 0), VEC(0, 1, 0));
    cam.set_proj_params(90.0f, 1.0f, 10000.0f);
    w.shown_views = {vp};
    w.set_active_view(vp);
  }
  CCommonWorld w;
  CVport* vp = nullptr;
  IModel* model = nullptr;
};

TEST_F(CamTool, LeftDragOrbitsAboutTheSceneCentre) {
  CCamControl tool(&w, vp, 1, 0);
  EXPECT_EQ(tool.get_cam_ctrl_mode(), CCamControl::MODE_ORBIT);
  EXPECT_EQ(tool.get_name(), "CamControl");
  EXPECT_EQ(tool.v_on_lbutton_down(MK_LBUTTON, IPoint(100, 100)), 0);
  EXPECT_EQ(tool.v_on_mouse_move(MK_LBUTTON, IPoint(130, 100)), 1);
  EXPECT_EQ(tool.v_on_mouse_move(MK_LBUTTON, IPoint(150, 100)), 1);
  EXPECT_EQ(tool.v_on_lbutton_up(0, IPoint(150, 100)), 0);

  // 50 pixels at 0.01 radian each about the vertical through the centre.
  const CCamera& cam = vp->get_camera();
  const VEC eye = cam.get_eye_pos();
  EXPECT_NEAR(eye.len(), 100.0f, 1e-3f);
  EXPECT_NEAR(eye.y, 0.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(eye.x), 100.0f * std::sin(0.5f), 1e-2f);
  EXPECT_NEAR(eye.z, -100.0f * std::cos(0.5f), 1e-2f);
  // Still looking at the centre.
  const VEC to_centre = (VEC(0, 0, 0) - eye).get_normalize();
  EXPECT_NEAR(cam.get_forward_dir(true).dot(to_centre), 1.0f, 1e-5f);
  EXPECT_EQ(w.selection.size(), 0);  // a drag is not a click

  // One step of the view-angle history brings the camera back.
  ASSERT_EQ(w.vport_undo_man.can_undo(), 1);
  w.api_vport_undo_redo(1);
  EXPECT_TRUE(vp->get_camera().get_eye_pos().is_coincide(VEC(0, 0, -100), 1e-3f));
}

TEST_F(CamTool, WheelStepMovesATenthOfTheWayToTheCentre) {
  CCamControl tool(&w, vp, 1, 0);
  EXPECT_EQ(tool.v_on_mouse_wheel(0, 120, IPoint(200, 150)), 1);
  EXPECT_TRUE(vp->get_camera().get_eye_pos().is_coincide(VEC(0, 0, -90), 1e-3f));
  EXPECT_TRUE(vp->get_camera().get_target_pos().is_coincide(VEC(0, 0, 910), 1e-2f));
  EXPECT_EQ(tool.v_on_mouse_wheel(0, -240, IPoint(200, 150)), 1);
  EXPECT_TRUE(vp->get_camera().get_eye_pos().is_coincide(VEC(0, 0, -108), 1e-3f));
  EXPECT_EQ(w.vport_undo_man.can_undo(), 2);

  // An orthographic view zooms its width instead.
  CVport* top = w.layout.get(0);
  top->update_aera_for_client_size(400, 300);
  const float width = top->get_camera().get_ortho_proj_box_width();
  const VEC eye = top->get_camera().get_eye_pos();
  CCamControl t2(&w, top, 1, 0);
  t2.v_on_mouse_wheel(0, 120, IPoint(200, 150));
  EXPECT_NEAR(top->get_camera().get_ortho_proj_box_width(), width * 0.9f, 1e-3f);
  EXPECT_TRUE(top->get_camera().get_eye_pos().is_coincide(eye, 1e-4f));
}

TEST_F(CamTool, MiddleDragPansWithTheMouse) {
  CVport* top = w.layout.get(0);
  top->update_aera_for_client_size(400, 300);
  CCamera& cam = top->get_camera();
  const VEC eye = cam.get_eye_pos();
  const VEC right = cam.get_right_dir(true);
  const float width = cam.get_ortho_proj_box_width();
  CCamControl tool(&w, top, 1, 0);
  tool.v_on_mbutton_down(MK_MBUTTON, IPoint(100, 100));
  EXPECT_EQ(tool.v_on_mouse_move(MK_MBUTTON, IPoint(140, 100)), 1);
  tool.v_on_mbutton_up(0, IPoint(140, 100));
  // 40 of 400 pixels: a tenth of the view's width, against the drag.
  const VEC moved = cam.get_eye_pos() - eye;
  EXPECT_NEAR(moved.dot(right), -0.1f * width, 1e-3f);
  EXPECT_NEAR(moved.len(), 0.1f * width, 1e-3f);
}

TEST_F(CamTool, ClickPicksAndAReleasedButtonEndsTheDrag) {
  CCamControl tool(&w, vp, 1, 0);
  tool.v_on_lbutton_down(MK_LBUTTON, IPoint(200, 150));
  EXPECT_EQ(tool.v_on_mouse_move(MK_LBUTTON, IPoint(201, 151)), 0);  // within the click's slack
  EXPECT_EQ(tool.v_on_lbutton_up(0, IPoint(201, 151)), 2);
  EXPECT_EQ(w.selection.get_last(0), model);
  // The button let go outside the window: the next move ends the drag.
  tool.v_on_lbutton_down(MK_LBUTTON, IPoint(10, 10));
  EXPECT_EQ(tool.v_on_mouse_move(0, IPoint(80, 10)), 0);
  EXPECT_TRUE(vp->get_camera().get_eye_pos().is_coincide(VEC(0, 0, -100), 1e-4f));
}

TEST_F(CamTool, PickToolHandsOverWhatIsUnderTheClickAndOutlivesItsHandler) {
  std::vector<IVisItem*> picks;
  int owner = 0;
  void* seen_owner = nullptr;
  w.api_set_mt_pick(
      [&](void* o, IVisItem* picked) {
        seen_owner = o;
        picks.push_back(picked);
        return picked ? 1 : 0;
      },
      &owner, "选择旋转相机参照物");
  CMouseTool* tool = w.get_mt();
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->get_name(), "选择旋转相机参照物");
  tool->v_on_lbutton_down(MK_LBUTTON, IPoint(10, 10));  // nothing there
  EXPECT_EQ(tool->v_on_lbutton_up(0, IPoint(10, 10)), 2);
  tool->v_on_lbutton_down(MK_LBUTTON, IPoint(200, 150));
  EXPECT_EQ(tool->v_on_lbutton_up(0, IPoint(200, 150)), 2);
  EXPECT_EQ(picks, (std::vector<IVisItem*>{nullptr, model}));
  EXPECT_EQ(seen_owner, &owner);
  // The answer ends the tool only after the click's handler has returned.
  EXPECT_EQ(w.get_mt(), tool);

  w.api_set_mt_pick([](void*, IVisItem*) { return 0; }, nullptr);
  EXPECT_EQ(w.get_mt()->get_name(), "MtPick");
}

TEST_F(CamTool, WorldInstallsItsCameraToolAndTogglesWalking) {
  w.create_proper_mt_from_active_view();
  auto* tool = dynamic_cast<CCamControl*>(w.get_mt());
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->get_view(), vp);
  EXPECT_EQ(tool->should_use_q3rotate(), 0);
  w.api_set_mt_rotate(1, 1);
  EXPECT_EQ(w.get_mt(), tool);
  EXPECT_EQ(tool->should_use_q3rotate(), 1);
  w.api_set_mt_rotate(CCamControl::MODE_PAN, 102);
  tool = dynamic_cast<CCamControl*>(w.get_mt());
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->get_cam_ctrl_mode(), CCamControl::MODE_PAN);
  // In walking look a drag turns the camera about its eye.
  w.api_set_mt_rotate(1, 1);
  tool = dynamic_cast<CCamControl*>(w.get_mt());
  ASSERT_TRUE(tool->should_use_q3rotate());
  tool->v_on_lbutton_down(MK_LBUTTON, IPoint(100, 100));
  tool->v_on_mouse_move(MK_LBUTTON, IPoint(150, 100));
  EXPECT_TRUE(vp->get_camera().get_eye_pos().is_coincide(VEC(0, 0, -100), 1e-3f));
  EXPECT_NEAR(std::fabs(vp->get_camera().get_forward_dir(true).x), std::sin(0.5f), 1e-3f);
}

}  // namespace

namespace {

// A view looking through an orbiting camera whose reference is a second
// box off the scene's middle: a drag turns it about that box; a drag down
// the screen in one long step (as a fast drag arrives) takes the eye down as
// far as its minimum height allows, and no lower.
TEST_F(CamTool, AnOrbitingCameraTurnsAboutItsReferenceAndStaysAboveItsMinimum) {
  auto ref = IModel::create_empty(&w, "tower");
  ref->set_box(CBox(VEC(-10, -10, -10), VEC(10, 10, 10)));
  ref->set_wts(MAT::get_pan_matrix(200, 0, 0));
  w.model_scene.models.push_back(ref);
  CCamera c;
  c.set_view_params(VEC(200, 100, -100), VEC(200, 0, 0), VEC(0, 1, 0));
  auto cam = ICamObj::create_simple(&w, "orbit", c);
  cam->set_cam_type(nullptr, CAM_ORBIT);
  cam->ref_obj = ref->get_id();
  cam->min_height = 20.0f;
  w.cam_scene.cams.push_back(cam);
  w.api_switch_cam(cam);
  const VEC centre(200, 0, 0);
  const float dist = (cam->cam.get_eye_pos() - centre).len();

  CCamControl tool(&w, vp, 1, 0);
  EXPECT_TRUE(tool.get_rotate_center().is_coincide(centre, 1e-4f));
  tool.v_on_lbutton_down(MK_LBUTTON, IPoint(100, 100));
  tool.v_on_mouse_move(MK_LBUTTON, IPoint(160, 100));
  tool.v_on_lbutton_up(0, IPoint(160, 100));
  EXPECT_NEAR((cam->cam.get_eye_pos() - centre).len(), dist, 1e-2f);
  EXPECT_NEAR(cam->cam.get_eye_pos().y, 100.0f, 1e-2f);
  EXPECT_GT(cam->cam.get_forward_dir(true).dot((centre - cam->cam.get_eye_pos()).get_normalize()), 0.9999f);

  // Up the screen by 200 pixels in one step: two radians down, far past
  // the minimum; the eye stops on it, still looking at the reference.
  tool.v_on_lbutton_down(MK_LBUTTON, IPoint(100, 300));
  tool.v_on_mouse_move(MK_LBUTTON, IPoint(100, 100));
  tool.v_on_lbutton_up(0, IPoint(100, 100));
  EXPECT_NEAR(cam->cam.get_eye_pos().y, 20.0f, 0.05f);
  EXPECT_NEAR((cam->cam.get_eye_pos() - centre).len(), dist, 1e-2f);
  // Further down it does not go; back up it does.
  tool.v_on_lbutton_down(MK_LBUTTON, IPoint(100, 150));
  tool.v_on_mouse_move(MK_LBUTTON, IPoint(100, 100));
  tool.v_on_lbutton_up(0, IPoint(100, 100));
  EXPECT_GE(cam->cam.get_eye_pos().y, 20.0f - 1e-3f);
  tool.v_on_lbutton_down(MK_LBUTTON, IPoint(100, 100));
  tool.v_on_mouse_move(MK_LBUTTON, IPoint(100, 130));
  tool.v_on_lbutton_up(0, IPoint(100, 130));
  EXPECT_GT(cam->cam.get_eye_pos().y, 40.0f);
  // A wheel step towards the reference keeps the minimum too.
  cam->min_height = 80.0f;
  tool.v_on_mouse_wheel(0, 120, IPoint(200, 150));
  EXPECT_GE(cam->cam.get_eye_pos().y, 80.0f - 1e-3f);
}

}  // namespace

namespace {

// Drags up and down the screen, long ones in one step as a fast drag
// arrives and short ones in many, about the scene's middle from cameras
// that look into the scene, straight down and straight up, and about an
// orbiting camera's reference from one that looks past it: the view never looks straighter
// than 0.999 up or down, the eye never passes over (or under) the centre,
// the picture is never turned over, tilted or spun, and an orbiting camera
// keeps its minimum height. A long drag goes as far as the first of these
// allows.
TEST_F(CamTool, AnOrbitStopsShortOfThePolesWithThePictureUpright) {
  auto tower = IModel::create_empty(&w, "tower");
  tower->set_box(CBox(VEC(-20, 0, -20), VEC(20, 160, 20)));
  tower->set_wts(MAT::get_pan_matrix(150, 0, 120));
  w.model_scene.models.push_back(tower);
  const VEC tower_centre(150, 80, 120);
  auto placed = ICamObj::create_simple(&w, "orbit", CCamera());
  placed->set_cam_type(nullptr, CAM_ORBIT);
  placed->ref_obj = tower->get_id();
  placed->min_height = 150.0f;
  w.cam_scene.cams.push_back(placed);

  struct Start {
    const char* name;
    bool orbiting;  // through the placed orbiting camera, else the view's own
    VEC eye, target, up;
  };
  const Start starts[] = {
      {"ahead of the scene", false, VEC(0, 60, -100), VEC(0, 0, 0), VEC(0, 1, 0)},
      {"past the reference", true, VEC(380, 260, 300), VEC(0, 30, 0), VEC(0, 1, 0)},
      {"straight down", false, VEC(0, 300, 0), VEC(0, 0, 0), VEC(0, 0, 1)},
      {"straight up", false, VEC(0, -300, 0), VEC(0, 0, 0), VEC(0, 0, 1)},
  };
  struct Drag {
    const char* name;
    int steps, step;  // pixels down the screen each
  };
  const Drag drags[] = {{"down in one step", 1, 600}, {"up in one step", 1, -600},
                        {"down in small steps", 80, 10}, {"up in small steps", 80, -10}};
  for (const Start& s : starts) {
    for (const Drag& d : drags) {
      SCOPED_TRACE(std::string(s.name) + ", " + d.name);
      if (s.orbiting) {
        placed->cam.set_view_params(s.eye, s.target, s.up);
        w.api_switch_cam(placed);
      } else {
        w.api_switch_cam(nullptr);
        vp->get_camera().set_view_params(s.eye, s.target, s.up);
      }
      CCamControl tool(&w, vp, 1, 0);
      const VEC centre = tool.get_rotate_center();
      if (s.orbiting) {
        ASSERT_TRUE(centre.is_coincide(tower_centre, 1e-3f));
      }
      const CCamera& cam = vp->get_camera();
      const VEC right0 = cam.get_right_dir(true);
      const VEC side0(s.eye.x - centre.x, 0.0f, s.eye.z - centre.z);
      const float dist = (s.eye - centre).len();
      const bool vertical = std::fabs(cam.get_forward_dir(true).y) > 0.9999f;
      int y = 100;
      tool.v_on_lbutton_down(MK_LBUTTON, IPoint(200, y));
      tool.v_on_mouse_move(MK_LBUTTON, IPoint(200, y + (d.step > 0 ? 4 : -4)));  // past the click's slack
      y += d.step > 0 ? 4 : -4;
      for (int i = 0; i < d.steps; ++i) {
        y += d.step;
        tool.v_on_mouse_move(MK_LBUTTON, IPoint(200, y));
        const VEC f = cam.get_forward_dir(true), r = cam.get_right_dir(true), e = cam.get_eye_pos();
        const VEC up = f.cross(r).get_normalize();
        ASSERT_TRUE((vertical && f.y * f.y > 0.9999f) || std::fabs(f.y) <= 0.999f + 1e-4f) << "looks along " << f.y;
        // Upright: no roll, the picture's right where it was, its up upwards.
        ASSERT_LT(std::fabs(r.y), 1e-3f) << i;
        ASSERT_GT(r.dot(right0), 0.999f) << i;
        if (f.y * f.y < 0.9999f) {
          ASSERT_GT(up.y, 0.0f) << i;
        }
        // Round the centre at the same distance, on its own side of it.
        ASSERT_NEAR((e - centre).len(), dist, dist * 1e-3f) << i;
        if (side0.lensq() > 1.0f) {
          ASSERT_GT(VEC(e.x - centre.x, 0.0f, e.z - centre.z).dot(side0), 0.0f) << i;
        }
        if (s.orbiting) {
          ASSERT_GE(e.y, placed->min_height - 0.05f) << i;
        }
      }
      tool.v_on_lbutton_up(0, IPoint(200, y));
      // As far as the first limit: the view's steepness, the eye's over or
      // under the centre, or the minimum height.
      // The eye's steepness across the turn's axis (the picture's right).
      const VEC f = cam.get_forward_dir(true), e = cam.get_eye_pos();
      const VEC across = (e - centre) - right0 * (e - centre).dot(right0);
      const float eye_steep = std::fabs(across.y) / across.len();
      const bool at_min = s.orbiting && std::fabs(e.y - placed->min_height) < 0.05f;
      const bool went = std::fabs(f.y) > 0.998f || eye_steep > 0.998f || at_min;
      // From straight down (up) only a drag up (down) turns the view.
      const bool stays = (s.eye.y > 0.0f) == (d.step > 0) && vertical;
      EXPECT_TRUE(stays ? f.y * f.y > 0.9999f : went) << "forward " << f.y << ", eye " << eye_steep;
    }
  }
}

// Walking look turns about the eye: a drag of any length looks no
// straighter than 0.999 up or down, upright.
TEST_F(CamTool, LookingAroundStopsShortOfThePoles) {
  w.create_proper_mt_from_active_view();
  w.api_set_mt_rotate(1, 1);
  auto* tool = dynamic_cast<CCamControl*>(w.get_mt());
  ASSERT_TRUE(tool && tool->should_use_q3rotate());
  for (const int step : {600, -600, 2000, -2000}) {
    SCOPED_TRACE(step);
    vp->get_camera().set_view_params(VEC(0, 0, -100), VEC(0, 0, 0), VEC(0, 1, 0));
    tool->v_on_lbutton_down(MK_LBUTTON, IPoint(200, 100));
    tool->v_on_mouse_move(MK_LBUTTON, IPoint(200, 100 + step));
    tool->v_on_lbutton_up(0, IPoint(200, 100 + step));
    const CCamera& cam = vp->get_camera();
    const VEC f = cam.get_forward_dir(true), r = cam.get_right_dir(true);
    EXPECT_NEAR(std::fabs(f.y), 0.999f, 1e-4f);
    EXPECT_GT(f.cross(r).y, 0.0f);
    EXPECT_GT(r.x, 0.999f);
    EXPECT_TRUE(cam.get_eye_pos().is_coincide(VEC(0, 0, -100), 1e-3f));
  }
}

}  // namespace

namespace {

// A drag that moves every shown view's camera records them all in one step
// of the view-angle history, and marks the scene changed for the placed
// camera one of them looks through (the views' own cameras are no part of
// the scene). Undoing the step brings both back and marks it again.
TEST_F(CamTool, ADragInEveryViewRecordsEachCameraItMoved) {
  CVport* other = w.layout.get(2);
  other->update_aera_for_client_size(400, 300);
  CCamera c;
  c.set_view_params(VEC(0, 0, -300), VEC(0, 0, 0), VEC(0, 1, 0));
  auto placed = ICamObj::create_simple(&w, "placed", c);
  w.cam_scene.cams.push_back(placed);
  other->set_cam_obj(placed);
  w.shown_views = {vp, other};
  const VEC own_eye = vp->get_camera().get_eye_pos(), placed_eye = placed->cam.get_eye_pos();
  ASSERT_EQ(w.is_project_need_save(), 0);

  CCamControl tool(&w, vp, CCamControl::MODE_DOLLY_ALL, 0);
  tool.v_on_lbutton_down(MK_LBUTTON, IPoint(100, 100));
  EXPECT_EQ(tool.v_on_mouse_move(MK_LBUTTON, IPoint(100, 60)), 2);
  tool.v_on_lbutton_up(0, IPoint(100, 60));
  EXPECT_FALSE(vp->get_camera().get_eye_pos().is_coincide(own_eye, 1e-3f));
  EXPECT_FALSE(placed->cam.get_eye_pos().is_coincide(placed_eye, 1e-3f));
  EXPECT_EQ(w.vport_undo_man.can_undo(), 1);
  EXPECT_EQ(w.is_project_need_save(), 1);

  w.cam_scene.clear_modify_flag();  // as a save leaves it
  ASSERT_EQ(w.is_project_need_save(), 0);
  w.api_vport_undo_redo(1);
  EXPECT_TRUE(vp->get_camera().get_eye_pos().is_coincide(own_eye, 1e-3f));
  EXPECT_TRUE(placed->cam.get_eye_pos().is_coincide(placed_eye, 1e-3f));
  EXPECT_EQ(w.is_project_need_save(), 1);
}

}  // namespace
