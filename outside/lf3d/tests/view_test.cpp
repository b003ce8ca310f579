// Views of the world: picking through a viewport, the mouse-tool slot, the
// cameras of the views and the view-angle history. The projections are
// checked against a perspective computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "outside/lf3d/world.h"
#include "render/rwnd/mousetool.h"

namespace {

// A box model of half size `half` at `pos`.
IModel* add_box(CBaseWorld& w, const char* name, const VEC& pos, float half) {
  auto m = IModel::create_empty(&w, name);
  m->set_box(CBox(VEC(-half, -half, -half), VEC(half, half, half)));
  m->set_wts(MAT::get_pan_matrix(pos));
  w.model_scene.models.push_back(m);
  return m;
}

// The perspective view 3, 400 x 300 pixels, looking from (0, 0, -100) at the
// origin with a horizontal field of view of 90 degrees.
CVport* perspective_view(CBaseWorld& w) {
  CVport* vp = w.layout.get(3);
  vp->update_aera_for_client_size(400, 300);
  CCamera& cam = vp->get_camera();
  cam.set_ortho_project(0);
  cam.set_view_params(VEC(0, 0, -100), VEC(0, 0, 0), VEC(0, 1, 0));
  cam.set_proj_params(90.0f, 1.0f, 10000.0f);
  w.shown_views = {vp};
  w.set_active_view(vp);
  return vp;
}

// Where a point in front of that camera appears: x_ndc = X / Z (tan 45 = 1),
// y_ndc = Y / (Z * 0.75) (the vertical half angle of a 4:3 view).
IPoint expected_pixel(const VEC& p) {
  const float z = p.z + 100.0f;
  const float xn = p.x / z, yn = p.y / (z * 0.75f);
  return IPoint(static_cast<int>(std::lround(200.0f + xn * 200.0f)), static_cast<int>(std::lround(150.0f - yn * 150.0f)));
}

TEST(Picking, FindsTheNearestVisibleObjectUnderAPoint) {
  CBaseWorld w;
  CVport* vp = perspective_view(w);
  IModel* a = add_box(w, "a", VEC(0, 0, 0), 10);
  IModel* behind = add_box(w, "behind", VEC(0, 0, 60), 20);
  IModel* right = add_box(w, "right", VEC(50, 20, 0), 8);
  IModel* hidden = add_box(w, "hidden", VEC(-50, 0, 0), 8);
  hidden->set_visible(0);

  // The projection of the viewport agrees with the computation above.
  VEC s;
  ASSERT_EQ(vp->proj_3dpos_to_screen(VEC(50, 20, 0), s, MAT::get_identity()), 1);
  EXPECT_NEAR(s.x, expected_pixel(VEC(50, 20, 0)).x, 0.5f);
  EXPECT_NEAR(s.y, expected_pixel(VEC(50, 20, 0)).y, 0.5f);

  float dist = 0;
  EXPECT_EQ(w.pick_obj_in_view(vp, expected_pixel(VEC(0, 0, 0)), &dist), a);
  // The ray runs from the near plane (t 0) to the far plane (t 1): the front
  // face of a at z = -10 lies 89 units on from the near plane at z = -99.
  EXPECT_NEAR(dist, 89.0f / 9999.0f, 1e-4f);
  EXPECT_EQ(w.pick_obj_in_view(vp, expected_pixel(VEC(50, 20, 0))), right);
  // Beside a, still on the bigger box behind it.
  EXPECT_EQ(w.pick_obj_in_view(vp, expected_pixel(VEC(0, 19, 60))), behind);
  EXPECT_EQ(w.pick_obj_in_view(vp, expected_pixel(VEC(-50, 0, 0))), nullptr);
  EXPECT_EQ(w.pick_obj_in_view(vp, IPoint(5, 5)), nullptr);

  // A rotated model is hit by its turned box, not its axis-aligned one.
  IModel* turned = add_box(w, "turned", VEC(0, 0, 0), 1);
  turned->set_box(CBox(VEC(-2, -2, -30), VEC(2, 2, 30)));
  turned->set_wts(MAT::get_rotation_axis(VEC(0, 1, 0), 1.5707964f) * MAT::get_pan_matrix(0, -40, 0));
  EXPECT_EQ(w.pick_obj_in_view(vp, expected_pixel(VEC(25, -40, 0))), turned);
  EXPECT_EQ(w.pick_obj_in_view(vp, expected_pixel(VEC(0, -40, 25))), nullptr);

  // Picking into the selection with the key flags.
  EXPECT_EQ(w.update_sels_by_pick_at(vp, expected_pixel(VEC(0, 0, 0)), 0), 1);
  EXPECT_EQ(w.selection.get_list(), std::vector<IVisItem*>{a});
  EXPECT_EQ(w.update_sels_by_pick_at(vp, expected_pixel(VEC(50, 20, 0)), MK_CONTROL), 1);
  EXPECT_EQ(w.selection.size(), 2);
  EXPECT_EQ(w.update_sels_by_pick_at(vp, IPoint(5, 5), MK_CONTROL), 0);
  EXPECT_EQ(w.update_sels_by_pick_at(vp, IPoint(5, 5), 0), 1);
  EXPECT_EQ(w.selection.size(), 0);
}

TEST(Picking, PlacedCamerasArePickedButNotTheOneLookedThrough) {
  CBaseWorld w;
  CVport* vp = perspective_view(w);
  CCamera c;
  c.set_view_params(VEC(30, 0, 0), VEC(30, 0, 100), VEC(0, 1, 0));
  auto cam = ICamObj::create_simple(&w, "Camera1", c);
  w.cam_scene.cams.push_back(cam);
  EXPECT_EQ(w.pick_obj_in_view(vp, expected_pixel(VEC(30, 0, 0))), cam.get());
  // Through the camera itself: the view's own camera object is not in the way.
  w.api_switch_cam(cam);
  EXPECT_EQ(vp->get_def_cam_obj().get(), cam.get());
  EXPECT_EQ(w.pick_obj_in_view(vp, IPoint(200, 150)), nullptr);
}

struct Recorder : CBaseWorld {
  std::vector<CMouseTool*> changes;
  void on_mt_changed(CMouseTool* mt) override { changes.push_back(mt); }
};

struct ProbeTool : CMouseTool {
  int* deleted;
  int pushed = 0;
  ProbeTool(CBaseVport* v, int* d) : CMouseTool("Probe", v), deleted(d) {}
  ~ProbeTool() override { ++*deleted; }
  void on_push() override { ++pushed; }
};

TEST(MouseToolSlot, SetMtTakesTheToolOverAndTellsTheWorld) {
  int deleted = 0;
  {
    Recorder w;
    w.set_active_view(w.layout.get(2));
    auto* t1 = new ProbeTool(nullptr, &deleted);
    w.set_mt(t1);
    EXPECT_EQ(w.get_mt(), t1);
    EXPECT_EQ(t1->pushed, 1);
    EXPECT_EQ(t1->get_view(), w.layout.get(2));  // put in the active view
    auto* t2 = new ProbeTool(w.layout.get(0), &deleted);
    w.set_mt(t2);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(t2->get_view(), w.layout.get(0));  // keeps its own view
    // The active view changes: the tool follows it.
    w.set_active_view(w.layout.get(3));
    EXPECT_EQ(t2->get_view(), w.layout.get(3));
    w.set_mt(t2);  // the same tool again is not deleted
    EXPECT_EQ(deleted, 1);
    w.clear_mt();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(w.get_mt(), nullptr);
    EXPECT_EQ(w.changes, (std::vector<CMouseTool*>{t1, t2, t2, nullptr}));
    w.set_mt(new ProbeTool(nullptr, &deleted));
  }
  EXPECT_EQ(deleted, 3);  // the world deletes its last tool
}

TEST(ViewCameras, DefaultPositionsFrameTheSceneAndCanBeUndone) {
  CBaseWorld w;
  add_box(w, "a", VEC(100, 0, 0), 50);
  CVport* vp = perspective_view(w);
  const CCamera before = vp->get_camera();
  w.api_set_def_cam(CAMPOS_TOP);
  const CCamera& top = vp->get_camera();
  EXPECT_TRUE(top.is_ortho_project());
  EXPECT_NEAR(top.get_forward_dir(true).y, -1.0f, 1e-5f);
  // Looking down at the middle of the box, wide enough for all of it.
  EXPECT_NEAR(top.get_eye_pos().x, 100.0f, 1e-3f);
  EXPECT_NEAR(top.get_eye_pos().z, 0.0f, 1e-3f);
  EXPECT_GE(top.get_ortho_proj_box_width(), 100.0f);
  EXPECT_EQ(vp->get_own_cam_obj()->get_cam_position(), CAMPOS_TOP);
  ASSERT_EQ(w.vport_undo_man.can_undo(), 1);
  w.api_vport_undo_redo(1);
  EXPECT_TRUE(vp->get_camera().is_equal(before));
  w.api_vport_undo_redo(0);
  EXPECT_TRUE(vp->get_camera().is_equal(top));

  // Field of view and speed steps.
  w.api_set_def_cam(CAMPOS_PERSPECTIVE);
  const float fov = vp->get_camera().get_fov();
  w.api_adjust_view_angle(1, 1.05f);
  EXPECT_NEAR(vp->get_camera().get_fov(), fov * 1.05f, 1e-5f);
  // From the speed it moves at (automatic here); set, it is automatic no more.
  const float speed = w.get_cam_speed(vp->get_def_cam_obj());
  ASSERT_EQ(vp->get_def_cam_obj()->auto_speed, 1);
  w.api_adjust_cam_spd(0, 1.2f);
  EXPECT_NEAR(vp->get_def_cam_obj()->speed, speed / 1.2f, 1e-4f);
  EXPECT_EQ(vp->get_def_cam_obj()->auto_speed, 0);
}

TEST(ViewCameras, FramingASmallObjectKeepsWhatTheViewDrawsWithinTheFarPlane) {
  // A speck at the origin, a box 2000 away along the view; the ground grid
  // around them spans about 2500 each way.
  const struct {
    const char* how;
    bool ground, aids;
  } cases[] = {
      {"ground shown", true, true},
      {"ground off", false, true},
      {"a view without editing aids", true, false},
  };
  for (const auto& c : cases) {
    CBaseWorld w;
    IModel* speck = add_box(w, "speck", VEC(0, 0, 0), 0.5f);
    add_box(w, "far", VEC(0, 0, 2000), 50);
    w.show_ground = c.ground ? 1 : 0;
    CVport* vp = perspective_view(w);
    vp->set_editing_aids(c.aids ? 1 : 0);
    const float grid = CBaseWorld::get_ground_grid(w.get_world_box_exclude(SCENE_CAM, SCENE_SKYBOX, SCENE_UI, 0))
                           .half_side();
    ASSERT_GT(grid, 2000.0f);
    for (int way = 0; way < 2; ++way) {
      w.selection.set_item(speck, 1);
      if (way == 0)
        w.api_best_view_sels(vp);  // Z
      else
        w.api_set_def_cam(CAMPOS_FRONT);  // F
      const CCamera& cam = vp->get_camera();
      const VEC eye = cam.get_eye_pos();
      EXPECT_LT(eye.len(), 50.0f) << c.how << " " << way;
      // The far box's back corners, and the grid's farthest corner where
      // the view draws the grid.
      float need = (VEC(50, 50, 2050) - eye).len();
      if (c.ground && c.aids) need = std::max(need, (VEC(grid, 0, grid) - eye).len());
      EXPECT_GE(cam.get_far_plane(), need) << c.how << " " << way;
      // Nothing farther than needed (beyond the margin past the far corner).
      EXPECT_LT(cam.get_far_plane(), need * 1.05f) << c.how << " " << way;
    }
  }
}

TEST(ViewCameras, DefaultCameraSettingsReachEveryView) {
  CBaseWorld w;
  ICamObj& src = *w.layout.get(3)->get_own_cam_obj();
  src.speed = 42.0f;
  src.auto_speed = 0;
  src.cam.set_proj_params(70.0f, 2.0f, 5000.0f);
  const int ortho0 = w.layout.get(0)->get_camera().is_ortho_project();
  w.layout.sync_some_pars_of_all_def_cameras(src);
  for (int i = 0; i < CLayout::kViews; ++i) {
    const ICamObj& c = *w.layout.get(i)->get_own_cam_obj();
    EXPECT_EQ(c.speed, 42.0f) << i;
    EXPECT_EQ(c.auto_speed, 0) << i;
    EXPECT_NEAR(c.cam.get_fov_in_degree(), 70.0f, 1e-3f) << i;
    EXPECT_EQ(c.cam.get_near_plane(), 2.0f) << i;
    EXPECT_EQ(c.cam.get_far_plane(), 5000.0f) << i;
  }
  EXPECT_EQ(w.layout.get(0)->get_camera().is_ortho_project(), ortho0);
}

TEST(ViewCameras, ShiftingCyclesThroughThePlacedCameras) {
  CBaseWorld w;
  CVport* vp = perspective_view(w);
  std::vector<ICamObj*> cams;
  for (int i = 0; i < 3; ++i) {
    w.cam_scene.cams.push_back(ICamObj::create_simple(&w, "C" + std::to_string(i), CCamera()));
    cams.push_back(w.cam_scene.cams.back());
  }
  w.api_shift_cam(0);
  EXPECT_EQ(vp->get_def_cam_obj().get(), cams[0]);
  w.api_shift_cam(1);
  EXPECT_EQ(vp->get_def_cam_obj().get(), cams[2]);
  w.api_shift_cam(0);
  EXPECT_EQ(vp->get_def_cam_obj().get(), cams[0]);
  w.api_set_def_cam(CAMPOS_FRONT);
  EXPECT_TRUE(vp->is_using_own_cam());
}

}  // namespace
