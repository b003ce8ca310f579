// Walking and flying a camera through the world: collision against the
// collision scene (no step passes a face, blocked moves slide along it),
// gravity, and the walking camera's switches.
#include <gtest/gtest.h>

#include <algorithm>

#include "outside/lf3d/movectrl.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"

namespace {

class Walk : public ::testing::Test {
 protected:
  void SetUp() override {
    vp = w.layout.get(3);
    vp->update_aera_for_client_size(400, 300);
    w.shown_views = {vp};
    w.set_active_view(vp);
    // A wall across the way: its near face at z 100, 2000 wide and high.
    add_box("wall", VEC(1000, 1000, 5), VEC(0, 0, 105));
  }
  void add_box(const char* name, const VEC& half, const VEC& at) {
    auto m = IModel::create_empty(&w, name);
    m->set_main_mesh(IMesh::create_from_sys_mesh(w.core, meshgen::make_box(half.x, half.y, half.z), nullptr));
    m->set_wts(MAT::get_pan_matrix(at));
    w.model_scene.models.push_back(m);
  }
  // A placed walking camera (body height 100) at eye looking along dir,
  // looked through by the view.
  ICamObj* camera(int walking, int collision, const VEC& eye, const VEC& dir, float speed) {
    CCamera c;
    c.set_view_params(eye, eye + dir * 100.0f, VEC(0, 1, 0));
    auto cam = ICamObj::create_simple(&w, "cam", c);
    cam->walking = walking;
    cam->collision = collision;
    cam->body_height = 100.0f;
    cam->speed = speed;
    w.cam_scene.cams.push_back(cam);
    w.api_switch_cam(cam);
    return cam;
  }
  // n frames of 16 ms with the direction held.
  void walk(int dir, int n) {
    CMoveCtrl::process_key_down(&w, dir);
    for (int i = 0; i < n; ++i) w.frame_move(nullptr);
    CMoveCtrl::process_key_up(&w, dir);
  }

  CBaseWorld w;
  CVport* vp = nullptr;
};

TEST_F(Walk, NoStepPassesACollisionFace) {
  // A camera that walks collides whatever its collision flag; a flying one
  // by its flag.
  const struct {
    int walking, collision;
    bool stops;
  } cases[] = {{0, 1, true}, {1, 0, true}, {1, 1, true}, {0, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "walking " << c.walking << " collision " << c.collision);
    // A step of 1600 (speed 100000 for 16 ms) from 50 before the wall.
    ICamObj* cam = camera(c.walking, c.collision, VEC(0, 0, 50), VEC(0, 0, 1), 100000.0f);
    walk(CMoveCtrl::MOVE_FORWARD, 1);
    EXPECT_NEAR(cam->cam.get_eye_pos().z, c.stops ? 90.0f : 1650.0f, 0.1f);  // the body's 10 from the face
    walk(CMoveCtrl::MOVE_FORWARD, 3);
    if (c.stops) {
      EXPECT_NEAR(cam->cam.get_eye_pos().z, 90.0f, 1e-3f);
    }
  }
}

TEST_F(Walk, ABlockedMoveSlidesAlongTheFace) {
  // Heading into the wall at 45 degrees, 1.6 a frame.
  const VEC dir = VEC(1, 0, 1) * 0.70710678f;
  ICamObj* cam = camera(0, 1, VEC(0, 0, 80), dir, 100.0f);
  float furthest = 0.0f;
  CMoveCtrl::process_key_down(&w, CMoveCtrl::MOVE_FORWARD);
  for (int i = 0; i < 60; ++i) {
    w.frame_move(nullptr);
    furthest = std::max(furthest, cam->cam.get_eye_pos().z);
  }
  CMoveCtrl::process_key_up(&w, CMoveCtrl::MOVE_FORWARD);
  EXPECT_LT(furthest, 100.0f);
  EXPECT_GT(furthest, 90.0f);
  // Blocked, it goes on sideways as fast as before: the part of the move
  // along the face is kept.
  EXPECT_NEAR(cam->cam.get_eye_pos().x, 60 * 1.6f * 0.70710678f, 0.05f);
}

TEST_F(Walk, GravityStandsOnWhatIsBelowOrKeepsTheHeight) {
  // Nothing below (the wall is ahead): the eye keeps its height.
  ICamObj* cam = camera(1, 1, VEC(0, 5000, -500), VEC(0, 0, 1), 100.0f);
  walk(CMoveCtrl::MOVE_FORWARD, 3);
  EXPECT_NEAR(cam->cam.get_eye_pos().y, 5000.0f, 1e-3f);
  // Over the wall's top (at 1000), body height above it, looking down or
  // not: the move is level and the way it looks stays.
  cam->cam.set_view_params(VEC(0, 1500, 104), VEC(0, 1400, 204), VEC(0, 1, 0));
  walk(CMoveCtrl::MOVE_FORWARD, 1);
  const VEC eye = cam->cam.get_eye_pos();
  EXPECT_NEAR(eye.y, 1100.0f, 1e-3f);
  EXPECT_NEAR(eye.z, 104.0f + 1.6f, 1e-3f);
  EXPECT_NEAR(cam->cam.get_forward_dir(true).y, -0.70710678f, 1e-4f);
  // Flying, the same key follows the view down.
  cam->walking = 0;
  walk(CMoveCtrl::MOVE_FORWARD, 1);
  EXPECT_NEAR(cam->cam.get_eye_pos().y, 1100.0f - 1.6f * 0.70710678f, 1e-3f);
}

TEST_F(Walk, GravityAndCollisionAreAWalkingCamerasOwn) {
  ICamObj* own = vp->get_own_cam_obj();
  ICamObj* cam = camera(1, 0, VEC(0, 0, 0), VEC(0, 0, 1), 100.0f);
  ASSERT_EQ(cam->get_kind(), CAM_WALK);
  w.cam_scene.clear_modify_flag();
  // Gravity off makes it fly, on again makes it walk and collide, as the
  // camera page's "walk" does; each change is the scene's.
  w.api_switch_gravity(2);
  EXPECT_EQ(cam->walking, 0);
  EXPECT_NE(w.cam_scene.get_modify_flag(), 0);
  w.api_switch_gravity(2);
  EXPECT_EQ(cam->walking, 1);
  EXPECT_EQ(cam->collision, 1);
  w.cam_scene.clear_modify_flag();
  w.api_switch_gravity(1);  // no change
  EXPECT_EQ(w.cam_scene.get_modify_flag(), 0);
  w.api_switch_collide(2);
  EXPECT_EQ(cam->collision, 0);
  EXPECT_NE(w.cam_scene.get_modify_flag(), 0);

  // The view's own camera neither walks nor collides.
  w.api_set_def_cam(CAMPOS_PERSPECTIVE);
  ASSERT_EQ(vp->get_def_cam_obj().get(), own);
  EXPECT_EQ(own->get_kind(), CAM_DEFAULT);
  const int walking = own->walking, collision = own->collision;
  w.cam_scene.clear_modify_flag();
  w.api_switch_gravity(2);
  w.api_switch_collide(2);
  EXPECT_EQ(own->walking, walking);
  EXPECT_EQ(own->collision, collision);
  EXPECT_EQ(w.cam_scene.get_modify_flag(), 0);
}

}  // namespace
