// What the model flags, the sun's flicker and a camera's automatic planes do
// to the picture of a view: a billboard faces the eye wherever it stands, the
// sun hides behind a model but shines through a sky sphere, a flickering sun
// shimmers with the clock and its view is drawn again by itself, and
// automatic planes reach what the view shows where the stored ones cut it.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "outside/lf3d/tests/worldview.h"
#include "outside/lfmdl/meshgen.h"
#include "platform/clock/clock.h"
#include "render/material/material.h"
#include "render/texture/texopt.h"
#include "render/texture/texture.h"

namespace {

bool is_red(std::uint32_t p) {
  const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return r > 200 && g < 60 && b < 60;
}
// Lit by the sun's red disc, over whatever lies below it (the grey
// background or a green box): its red channel full.
bool sunlit(std::uint32_t p) { return ((p >> 16) & 0xFF) >= 250; }
bool is_green(std::uint32_t p) {
  const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return g > 200 && r < 60 && b < 60;
}

class ModelSunView : public WorldViewTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(open_view(3));
    w.show_ground = 0;
    look_from(VEC(0, 0, -300), VEC(0, 0, 0));
  }

  void look_from(const VEC& eye, const VEC& at) {
    CCamera& cam = vp->get_camera();
    cam.set_ortho_project(0);
    cam.set_view_params(eye, at, VEC(0, 1, 0));
    cam.set_proj_params(60.0f, 1.0f, 5000.0f);
  }

  // A box of those half sides at `at`, drawn in one plain colour whatever
  // the light (its emissive colour alone).
  IModel* add_box(const VEC& half, const MAT& at, float r, float g, float b) {
    CMyComPtr<IMaterial> mtl = IMaterial::create_empty(w.core);
    gfx::Material& c = mtl->get_color();
    c.diffuse = c.ambient = c.specular = {0.0f, 0.0f, 0.0f, 1.0f};
    c.emissive = {r, g, b, 1.0f};
    auto m = IModel::create_empty(&w, "box");
    m->set_main_mesh(IMesh::create_from_sys_mesh(w.core, meshgen::make_box(half.x, half.y, half.z), mtl));
    m->set_wts(at);
    w.model_scene.models.push_back(m);
    return m;
  }

  // A sun whose disc (an 8 x 8 white picture) is drawn in `colour`, at the
  // height and direction given, with no flares.
  ISunObj* add_sun(std::uint32_t colour, float height, float dir) {
    QImage white(8, 8, QImage::Format_RGB32);
    white.fill(Qt::white);
    const std::string file = (dir_path() / "sun.png").string();
    EXPECT_TRUE(white.save(QString::fromStdString(file)));
    CMyComPtr<ISunObj> sun = ISunObj::create_empty(&w);
    const CTexPathInfo none;
    sun->get_bg_sun().tex->create_tex_file(file.c_str(), &none, CTexFileCreateOpt(), 0);
    sun->get_bg_sun().color = colour;
    sun->get_bg_sun().size = 30.0f;
    w.env_scene.set_sun_obj(sun);
    w.env_scene.sun_height = height;
    w.env_scene.sun_dir = dir;
    return sun;
  }
  std::filesystem::path dir_path() const { return dir.path(); }

  // The view's picture, colour only.
  std::vector<std::uint32_t> picture() {
    w.update_all_views();
    std::vector<std::uint32_t> px;
    const gfx::Viewport& r = vp->get_rect();
    w.device->get_dev()->read_back_buffer(gfx::Rect{0, 0, long(r.width), long(r.height)}, px);
    for (std::uint32_t& p : px) p &= 0xFFFFFFu;
    return px;
  }
  long count(bool (*is)(std::uint32_t)) {
    long n = 0;
    for (std::uint32_t p : picture()) n += is(p);
    return n;
  }
  std::uint32_t middle() {
    const std::vector<std::uint32_t> px = picture();
    const gfx::Viewport& r = vp->get_rect();
    return px.at(std::size_t(r.height / 2) * r.width + r.width / 2);
  }
};

// A plate (80 x 80, 2 thick) that stands edge-on to the eye: as a billboard
// it turns its face to the eye wherever the eye stands, is picked where it
// shows and keeps its own place.
TEST_F(ModelSunView, ABillboardFacesTheEyeWhereverItStands) {
  IModel* plate = add_box(VEC(40, 40, 1), MAT::get_rotation_axis(VEC(0, 1, 0), 1.5707964f), 1, 0, 0);
  const long edge_on = count(is_red);
  EXPECT_LT(edge_on, 200);
  const IPoint centre(int(vp->get_rect().width / 2), int(vp->get_rect().height / 2));
  // Ticked as the model page does it.
  std::string err;
  ASSERT_EQ(plate->set_billboard(nullptr, 1, err), 1);
  const struct {
    const char* where;
    VEC eye;
  } eyes[] = {{"in front", VEC(0, 0, -300)},
              {"to the side", VEC(300, 0, 0)},
              {"half way round, above", VEC(-212, 120, 212)},
              {"behind", VEC(0, 0, 300)}};
  long facing = 0;
  for (const auto& e : eyes) {
    SCOPED_TRACE(e.where);
    look_from(e.eye, VEC(0, 0, 0));
    const long n = count(is_red);
    EXPECT_GT(n, 10 * edge_on);
    EXPECT_GT(n, 1000);
    if (!facing) facing = n;
    if (e.eye.y == 0.0f) {
      EXPECT_NEAR(double(n), double(facing), facing * 0.02);
    }
    EXPECT_EQ(w.pick_obj_in_view(vp, centre), plate);
  }
  // Its place is its own: the matrix the scene keeps does not turn.
  EXPECT_EQ(plate->get_wts(), MAT::get_rotation_axis(VEC(0, 1, 0), 1.5707964f));
  // Cleared, it stands edge-on again.
  look_from(VEC(0, 0, -300), VEC(0, 0, 0));
  ASSERT_EQ(plate->set_billboard(nullptr, 0, err), 1);
  EXPECT_EQ(count(is_red), edge_on);
}

// The sun straight ahead of the eye, a box between: the box hides the sun;
// ticked as a sky sphere it lets it through, as does a box off the way.
TEST_F(ModelSunView, TheSunHidesBehindAModelButShinesThroughASkySphere) {
  add_sun(0xFFFF0000u, 0.0f, 0.0f);
  EXPECT_GT(count(sunlit), 100) << "the sun does not show on its own";
  IModel* box = add_box(VEC(60, 60, 60), MAT::get_identity(), 0, 1, 0);
  EXPECT_EQ(count(sunlit), 0) << "the box does not hide the sun";
  EXPECT_GT(count(is_green), 1000);
  box->modify_flags(MODEL_SKY_SPHERE, 1);
  EXPECT_GT(count(sunlit), 100) << "the sky sphere does not let the sun through";
  box->modify_flags(MODEL_SKY_SPHERE, 0);
  box->set_visible(0);
  EXPECT_GT(count(sunlit), 100) << "a hidden model hides the sun";
  box->set_visible(1);
  box->set_wts(MAT::get_pan_matrix(0, 200, 0));
  EXPECT_GT(count(sunlit), 100) << "a model off the way hides the sun";
}

// The disc's brightness over the grey background at moments of a fake
// clock: the same at every moment while the sun does not flicker, a
// shimmer between 0.55 and 1 of it while it does; and the view is drawn
// again by itself while it shows a flickering sun.
TEST_F(ModelSunView, AFlickeringSunShimmersWithTheClock) {
  platform::clock::FakeClock clock(5000);
  const std::uint32_t background = middle();
  ISunObj* sun = add_sun(0xFF404040u, 0.0f, 0.0f);
  auto added = [&]() { return int(middle() & 0xFF) - int(background & 0xFF); };
  const int full = added();
  ASSERT_NEAR(full, 64, 2);
  std::vector<int> seen;
  for (std::uint64_t t : {5000u, 5123u, 5377u, 6001u, 7777u}) {
    clock.set_ms(t);
    EXPECT_EQ(added(), full) << t;
  }
  // Ticked as the sun editor does it.
  sun->set_flicker(1);
  for (std::uint64_t t : {5000u, 5123u, 5377u, 6001u, 7777u}) {
    clock.set_ms(t);
    const int a = added();
    EXPECT_GE(a, int(64 * 0.55f) - 2) << t;
    EXPECT_LE(a, 66) << t;
    EXPECT_NEAR(a, 64 * sun->get_flicker_level(t), 2.0) << t;
    seen.push_back(a);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_GT(seen.back() - seen.front(), 6) << "no shimmer";

  // Drawn once, the view is drawn again by itself as the clock moves on.
  std::uint64_t t = 20000;
  clock.set_ms(t);
  const int before = added();
  while (std::fabs(sun->get_flicker_level(t) - sun->get_flicker_level(20000)) < 0.15f) t += 7;
  clock.set_ms(t);
  EXPECT_TRUE(lftest::wait_until([&] {
    std::vector<std::uint32_t> px;
    const gfx::Viewport& r = vp->get_rect();
    w.device->get_dev()->read_back_buffer(gfx::Rect{long(r.width / 2), long(r.height / 2), long(r.width / 2 + 1),
                                                    long(r.height / 2 + 1)},
                                          px);
    return !px.empty() && std::abs(int(px[0] & 0xFF) - int(background & 0xFF) - before) > 6;
  })) << "the view was not drawn again";
}

// A box 1000 ahead and a small one 20 ahead (to the left), seen through a placed camera
// whose stored planes (near 50, far 500) cut both: with the planes automatic
// the view shows both; each plane set by hand cuts again.
TEST_F(ModelSunView, AutomaticPlanesReachWhatTheViewDraws) {
  add_box(VEC(100, 100, 10), MAT::get_pan_matrix(0, 0, 1000), 1, 0, 0);
  add_box(VEC(2, 2, 2), MAT::get_pan_matrix(-6, 0, 20), 0, 1, 0);
  CCamera c;
  c.set_view_params(VEC(0, 0, 0), VEC(0, 0, 1), VEC(0, 1, 0));
  c.set_proj_params(60.0f, 50.0f, 500.0f);
  auto cam = ICamObj::create_simple(&w, "cam", c);
  w.cam_scene.cams.push_back(cam);
  w.api_switch_cam(cam);
  ASSERT_EQ(cam->auto_near, 1);
  ASSERT_EQ(cam->auto_far, 1);
  EXPECT_GT(count(is_red), 200);
  EXPECT_GT(count(is_green), 200);
  // Not further than what is drawn needs, nor nearer than the nearest.
  EXPECT_GE(cam->cam.get_far_plane(), 1010.0f);
  EXPECT_LE(cam->cam.get_far_plane(), 1100.0f);
  EXPECT_LE(cam->cam.get_near_plane(), 18.0f);
  EXPECT_GE(cam->cam.get_near_plane(), 0.1f);

  cam->auto_far = 0;
  cam->cam.set_far_plane(500.0f);
  EXPECT_EQ(count(is_red), 0);
  EXPECT_GT(count(is_green), 200);
  EXPECT_EQ(cam->cam.get_far_plane(), 500.0f);
  cam->auto_near = 0;
  cam->cam.set_near_plane(50.0f);
  EXPECT_EQ(count(is_green), 0);
  cam->auto_far = 1;
  EXPECT_GT(count(is_red), 200);
  EXPECT_EQ(cam->cam.get_near_plane(), 50.0f);
}

// With the fog's distances automatic the fog follows the scene as it
// stands: a model moved away grows foggier though nobody touched the page.
TEST_F(ModelSunView, AutomaticFogDistancesFollowTheScene) {
  IModel* box = add_box(VEC(20, 20, 20), MAT::get_pan_matrix(0, 0, 0), 1, 0, 0);
  add_box(VEC(20, 20, 20), MAT::get_pan_matrix(0, 0, 4000), 0, 0, 0);
  w.env_scene.fog_on = 1;
  w.env_scene.fog_color = 0xFF0000FFu;
  w.env_scene.fog_start = 100000.0f;
  w.env_scene.fog_end = 200000.0f;
  const std::uint32_t clear = middle();
  EXPECT_TRUE(is_red(clear));
  w.env_scene.auto_fog_start = w.env_scene.auto_fog_end = 1;
  // The box 300 from the eye in a scene 4040 deep: start 404, no fog yet.
  EXPECT_TRUE(is_red(middle()));
  box->set_wts(MAT::get_pan_matrix(0, 0, 2000));
  const std::uint32_t far = middle();
  EXPECT_GT(int(far & 0xFF), 60) << "no fog on the far box";
  EXPECT_EQ(boxes.count(), 0u);
}

}  // namespace
