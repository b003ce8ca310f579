// Walking and flying a camera through the world: collision against the
// collision scene (no step passes a face, blocked moves slide along it),
// gravity, and the walking camera's switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/timer/timer.h"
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
    cam->auto_speed = 0;  // the speed as typed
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
  // It comes up to the body's 10 from the face, measured square to it, not
  // along the slanted way.
  EXPECT_NEAR(furthest, 90.0f, 0.01f);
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

// With its speed automatic a camera crosses the scene's box (its average
// edge) in six seconds, whatever size the scene is; a typed speed is its own.
TEST_F(Walk, AnAutomaticSpeedFollowsTheScenesSize) {
  // The wall's box: 2000 x 2000 x 10, an average edge of 1336.67.
  ICamObj* cam = camera(0, 0, VEC(0, 0, -2000), VEC(0, 0, 1), 40.0f);
  cam->auto_speed = 1;
  const float expected = (2000.0f + 2000.0f + 10.0f) / 3.0f / 6.0f;
  EXPECT_NEAR(w.get_auto_cam_speed(), expected, 1e-2f);
  walk(CMoveCtrl::MOVE_FORWARD, 10);  // 10 frames of 16 ms
  EXPECT_NEAR(cam->cam.get_eye_pos().z, -2000.0f + expected * 0.16f, 1e-2f);
  // The view shows the speed it moves at.
  w.apply_auto_camera(vp);
  EXPECT_NEAR(cam->speed, expected, 1e-2f);

  // A scene ten times the size: ten times the speed.
  w.model_scene.models[0]->set_wts(MAT::get_scaling_matrix(10, 10, 10) * MAT::get_pan_matrix(0, 0, 1050));
  EXPECT_NEAR(w.get_auto_cam_speed(), expected * 10.0f, 0.1f);

  cam->auto_speed = 0;
  cam->speed = 40.0f;
  const float z = cam->cam.get_eye_pos().z;
  walk(CMoveCtrl::MOVE_FORWARD, 10);
  EXPECT_NEAR(cam->cam.get_eye_pos().z, z + 40.0f * 0.16f, 1e-3f);
  w.apply_auto_camera(vp);
  EXPECT_EQ(cam->speed, 40.0f);
  // An empty scene moves at a new camera's speed.
  w.model_scene.models.clear();
  EXPECT_EQ(w.get_auto_cam_speed(), 100.0f);
}

// A height camera moves level and keeps its height above what lies below
// it, as a walking camera keeps its body height.
TEST_F(Walk, AHeightCameraKeepsItsHeightAboveTheGround) {
  // A step of 300 high from z 0 on, the wall at z 100 above it.
  add_box("floor", VEC(1000, 150, 1000), VEC(0, -150, 0));
  add_box("step", VEC(1000, 150, 500), VEC(0, 150, 600));
  ICamObj* cam = camera(1, 0, VEC(0, 2000, -300), VEC(0, -1, 1), 100.0f);
  cam->set_cam_type(nullptr, CAM_HEIGHT);
  cam->height_param = 250.0f;
  walk(CMoveCtrl::MOVE_FORWARD, 1);
  EXPECT_NEAR(cam->cam.get_eye_pos().y, 250.0f, 1e-3f);
  // Level: the way it looks down does not take it down.
  walk(CMoveCtrl::MOVE_FORWARD, 50);
  EXPECT_NEAR(cam->cam.get_eye_pos().z, -300.0f + 51 * 1.6f, 1e-2f);
  EXPECT_NEAR(cam->cam.get_eye_pos().y, 250.0f, 1e-3f);
  // Past the wall, over the step (its top at 300).
  cam->cam.shift_to_position(VEC(0, 600, 150));
  walk(CMoveCtrl::MOVE_FORWARD, 1);
  EXPECT_NEAR(cam->cam.get_eye_pos().y, 550.0f, 1e-3f);
}

// A model left out when snapping is no ground: a walking camera falls
// through it onto what lies below (unless it collides: the collision scene
// is the collision page's), and a camera set down on the ground
// ("相机自动落地") passes it.
TEST_F(Walk, ModelsLeftOutWhenSnappingAreNoGround) {
  add_box("floor", VEC(1000, 5, 1000), VEC(0, -5, 0));
  add_box("canopy", VEC(1000, 5, 1000), VEC(0, 400, 0));
  IModel* canopy = w.model_scene.models.back();
  // The canopy does not collide: what the walk stands on is the models'.
  std::string err;
  ASSERT_TRUE(canopy->set_col_substt_type(nullptr, COL_SUBSTT_NONE, 0, nullptr, err));
  ICamObj* cam = camera(1, 0, VEC(0, 1000, -300), VEC(0, 0, 1), 100.0f);
  cam->adjust_camobj_to_prop_position();
  EXPECT_NEAR(cam->cam.get_eye_pos().y, 505.0f, 1e-3f);  // on the canopy
  cam->cam.shift_to_position(VEC(0, 600, -300));
  walk(CMoveCtrl::MOVE_FORWARD, 1);
  EXPECT_NEAR(cam->cam.get_eye_pos().y, 505.0f, 1e-3f);

  canopy->modify_flags(MODEL_NO_SNAP, 1);
  cam->adjust_camobj_to_prop_position();
  EXPECT_NEAR(cam->cam.get_eye_pos().y, 100.0f, 1e-3f);  // on the floor
  cam->cam.shift_to_position(VEC(0, 600, -300));
  walk(CMoveCtrl::MOVE_FORWARD, 1);
  EXPECT_NEAR(cam->cam.get_eye_pos().y, 100.0f, 1e-3f);
}

// An orbiting camera with a reference object goes round it on the walk
// keys: the turn keys a quarter turn a second, the sideways keys at its
// speed along the circle, forward towards it but not into it; and never
// below its minimum height. Without a reference it flies.
TEST_F(Walk, AnOrbitingCameraGoesRoundItsReferenceAboveItsMinimumHeight) {
  w.model_scene.models.clear();
  add_box("tower", VEC(50, 100, 50), VEC(500, 100, 0));
  const VEC centre(500, 100, 0);
  ICamObj* cam = camera(0, 0, VEC(500, 100, -1000), VEC(0, 0, 1), 100.0f);
  cam->set_cam_type(nullptr, CAM_ORBIT);
  cam->min_height = 50.0f;
  // No reference: flying along the view.
  walk(CMoveCtrl::TURN_RIGHT, 1);
  EXPECT_NEAR(cam->cam.get_eye_pos().x, 500.0f, 1e-3f);
  cam->cam.set_view_params(VEC(500, 100, -1000), centre, VEC(0, 1, 0));
  cam->ref_obj = w.model_scene.models[0]->get_id();

  auto horizontal = [&](const VEC& eye) { return std::hypot(eye.x - centre.x, eye.z - centre.z); };
  walk(CMoveCtrl::TURN_RIGHT, 20);  // 0.32 s: 0.32 of a quarter turn
  VEC eye = cam->cam.get_eye_pos();
  EXPECT_NEAR(horizontal(eye), 1000.0f, 0.05f);
  EXPECT_NEAR(std::atan2(eye.x - centre.x, eye.z - centre.z), -3.14159265f + 0.32f * 1.5707964f, 1e-3f);
  // Still looking at the reference.
  const VEC f = cam->cam.get_forward_dir(true), to = (centre - eye).get_normalize();
  EXPECT_GT(f.dot(to), 0.9999f);
  // To the camera's right along the circle, at its speed.
  const VEC right = cam->cam.get_right_dir(true);
  walk(CMoveCtrl::MOVE_RIGHT, 10);
  const VEC moved = cam->cam.get_eye_pos() - eye;
  EXPECT_GT(moved.dot(right), 15.0f);
  EXPECT_NEAR(horizontal(cam->cam.get_eye_pos()), 1000.0f, 0.05f);
  EXPECT_NEAR(moved.len(), 16.0f, 0.05f);
  // Forward towards it, stopping at its box's radius.
  walk(CMoveCtrl::MOVE_FORWARD, 1000);
  const float radius = CBox(VEC(-50, 0, -50), VEC(50, 200, 50)).get_radius();
  EXPECT_NEAR((cam->cam.get_eye_pos() - centre).len(), radius, 0.05f);
  // Down, not below the minimum height.
  walk(CMoveCtrl::MOVE_DOWN, 1000);
  EXPECT_NEAR(cam->cam.get_eye_pos().y, 50.0f, 1e-3f);
  // A camera below it (a file's, say) rises to it at its first move.
  cam->cam.shift_to_position(VEC(500, -300, -1000));
  walk(CMoveCtrl::TURN_LEFT, 1);
  EXPECT_NEAR(cam->cam.get_eye_pos().y, 50.0f, 1e-3f);
}

// A world of flat boxes (a box of no height is a ground plane) seen through
// one view.
struct BoxWorld {
  BoxWorld() {
    vp = w.layout.get(3);
    vp->update_aera_for_client_size(400, 300);
    w.shown_views = {vp};
    w.set_active_view(vp);
  }
  void add(const CBox& b) {
    const VEC half = (b.get_max() - b.get_min()) * 0.5f;
    auto m = IModel::create_empty(&w, "part");
    m->set_main_mesh(IMesh::create_from_sys_mesh(
        w.core, half.y > 0.0f ? meshgen::make_box(half.x, half.y, half.z) : meshgen::make_plane(half.x, 1.0f),
        nullptr));
    m->set_wts(MAT::get_pan_matrix(b.center()));
    w.model_scene.models.push_back(m);
    parts.push_back(b);
  }
  CBaseWorld w;
  CVport* vp = nullptr;
  std::vector<CBox> parts;
};

// A flying, colliding camera driven by the walk keys with a fake clock:
// whatever the speed and the frame time, every frame keeps the eye the
// camera's radius away from every face, on the side it started on.
TEST(CollidingFlight, EveryFrameStopsTheRadiusShortOfTheFaces) {
  // The demo's ground: 800 x 800 in y = 0. A room of walls half a unit
  // thin: floor top at 0, ceiling at 200, walls at x and z = +-150.
  const std::vector<CBox> ground = {CBox(VEC(-400, 0, -400), VEC(400, 0, 400))};
  const std::vector<CBox> room = {
      CBox(VEC(-300, -0.5f, -300), VEC(300, 0, 300)), CBox(VEC(-300, 200, -300), VEC(300, 200.5f, 300)),
      CBox(VEC(150, 0, -150), VEC(150.5f, 200, 150)), CBox(VEC(-150.5f, 0, -150), VEC(-150, 200, 150)),
      CBox(VEC(-150, 0, 150), VEC(150, 200, 150.5f)), CBox(VEC(-150, 0, -150.5f), VEC(150, 200, -150))};
  const VEC demo_eye(0, 170, -350), demo_look(0, -110, 350), up(0, 1, 0);
  const struct {
    const char* name;
    const std::vector<CBox>* scene;
    VEC eye, look, up;
    int key;
    float body;   // the radius is a tenth of it
    float speed;  // per second
    double ms;    // frame time
    int frames;
  } cases[] = {
      // The demo's Camera1 diving along its view onto the ground.
      {"dive, slow", &ground, demo_eye, demo_look, up, CMoveCtrl::MOVE_FORWARD, 170, 100, 16, 400},
      {"dive, long frames", &ground, demo_eye, demo_look, up, CMoveCtrl::MOVE_FORWARD, 170, 100, 100, 60},
      {"dive, frames beyond the longest", &ground, demo_eye, demo_look, up, CMoveCtrl::MOVE_FORWARD, 170, 2000, 400,
       10},
      {"dive, short frames", &ground, demo_eye, demo_look, up, CMoveCtrl::MOVE_FORWARD, 170, 5000, 1, 150},
      {"backing down onto the ground", &ground, demo_eye, VEC(0, 110, -350), up, CMoveCtrl::MOVE_BACKWARD, 170, 1000,
       50, 40},
      {"sideways down a rolled view", &ground, VEC(0, 60, 0), VEC(0, 0, 1), VEC(1, 1, 0), CMoveCtrl::MOVE_RIGHT, 170,
       100, 16, 100},
      {"grazing the ground", &ground, VEC(0, 40, -390), VEC(0, -40, 780), up, CMoveCtrl::MOVE_FORWARD, 170, 300, 33,
       100},
      // The room: past floor and wall in one frame, each way along the
      // axes, and slanted.
      {"dive through floor and wall in one frame", &room, VEC(0, 150, -100), demo_look, up, CMoveCtrl::MOVE_FORWARD,
       170, 100000, 100, 3},
      {"forward at a thin wall, fast", &room, VEC(0, 100, 0), VEC(0, 0, 1), up, CMoveCtrl::MOVE_FORWARD, 100, 100000,
       100, 3},
      {"back at a thin wall", &room, VEC(0, 100, 0), VEC(0, 0, 1), up, CMoveCtrl::MOVE_BACKWARD, 100, 500, 40, 20},
      {"left at a thin wall", &room, VEC(0, 100, 0), VEC(0, 0, 1), up, CMoveCtrl::MOVE_LEFT, 100, 50000, 16, 3},
      {"right at a thin wall", &room, VEC(0, 100, 0), VEC(0, 0, 1), up, CMoveCtrl::MOVE_RIGHT, 100, 800, 100, 5},
      {"up under the ceiling", &room, VEC(0, 100, 0), VEC(0, 0, 1), up, CMoveCtrl::MOVE_UP, 100, 1000, 100, 3},
      {"down onto the floor", &room, VEC(0, 100, 0), VEC(0, 0, 1), up, CMoveCtrl::MOVE_DOWN, 100, 30000, 16, 3},
      {"slanted into a corner", &room, VEC(0, 100, 0), VEC(1, -0.3f, 1), up, CMoveCtrl::MOVE_FORWARD, 100, 700, 30,
       40},
      {"slanted at a wall, nearly along it", &room, VEC(140, 100, -140), VEC(0.05f, 0, 1), up,
       CMoveCtrl::MOVE_FORWARD, 100, 400, 20, 40},
  };
  // Faces found through the collision octree and, as the collision page's
  // "Octree" switch leaves it, without.
  for (int octree : {1, 0}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (octree ? "" : ", no octree"));
      BoxWorld t;
      for (const CBox& b : *c.scene) t.add(b);
      t.w.collide_scene.octree_on = octree;
      CCamera cam0;
      cam0.set_view_params(c.eye, c.eye + c.look.get_normalize() * 100.0f, c.up);
      auto cam = ICamObj::create_simple(&t.w, "cam", cam0);
      cam->set_cam_type(nullptr, CAM_WALK);
      cam->walking = 0;
      cam->collision = 1;
      cam->body_height = c.body;
      cam->speed = c.speed;
      cam->auto_speed = 0;
      t.w.cam_scene.cams.push_back(cam);
      t.w.api_switch_cam(cam);
      const float radius = c.body * 0.1f;

      // The side of each part the eye starts on, along the part's thinnest
      // axis; the eye is over the part while it lies within the other two.
      auto thin_axis = [](const CBox& b) {
        int a = 0;
        for (int k = 1; k < 3; ++k)
          if (b.get_len(k) < b.get_len(a)) a = k;
        return a;
      };
      auto over = [](const CBox& b, const VEC& p, int a) {
        for (int k : {(a + 1) % 3, (a + 2) % 3})
          if (p[k] < b.get_min()[k] || p[k] > b.get_max()[k]) return false;
        return true;
      };
      std::vector<float> side;
      for (const CBox& b : t.parts) side.push_back(c.eye[thin_axis(b)] - b.center()[thin_axis(b)]);

      std::int64_t now = 0;
      CTimer clock([&now]() { return now; }, 1000000);
      clock.record();
      float nearest = INFINITY;
      int bad = 0;
      CMoveCtrl::process_key_down(&t.w, c.key);
      for (int f = 0; f < c.frames && bad < 3; ++f) {
        now += static_cast<std::int64_t>(c.ms * 1000.0);
        clock.record();
        t.w.frame_move(&clock);
        const VEC eye = cam->cam.get_eye_pos();
        for (std::size_t i = 0; i < t.parts.size(); ++i) {
          const CBox& b = t.parts[i];
          const int a = thin_axis(b);
          const float d = b.GetNearDist(eye);
          nearest = std::min(nearest, d);
          if (d < radius - 1e-3f || (over(b, eye, a) && (eye[a] - b.center()[a]) * side[i] <= 0.0f)) {
            ADD_FAILURE() << "frame " << f << ": eye (" << eye.x << ", " << eye.y << ", " << eye.z << ") is " << d
                          << " from part " << i << ", radius " << radius;
            ++bad;
          }
        }
      }
      CMoveCtrl::process_key_up(&t.w, c.key);
      // It did get to the surface: a move that never started would pass too.
      EXPECT_NEAR(nearest, radius, 0.05f);
    }
  }
}

}  // namespace
