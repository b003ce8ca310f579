// Projections of a view between 3D space and window pixels: both directions
// go through the same area (the 3D area as the window shows it), so points
// come back from a round trip and land where the view draws them, also with
// supersampling and letterboxed work areas.
#include "render/vport/vport.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/rect.h"

namespace {

struct Layout {
  const char* what;
  int client_w, client_h, aa;
  int all_same, auto_stretch, aspect_w, aspect_h;
  FRect frect;
};

const Layout kLayouts[] = {
    {"whole window", 640, 480, 1, 1, 1, 4, 3, FRect(0, 0, 1, 1)},
    {"supersampled twice", 300, 200, 2, 1, 1, 4, 3, FRect(0, 0, 1, 1)},
    {"pillarboxed", 800, 400, 1, 0, 0, 4, 3, FRect(0, 0, 1, 1)},
    {"letterboxed and supersampled", 400, 600, 3, 0, 0, 4, 3, FRect(0, 0, 1, 1)},
    {"3D area inside the work area, supersampled", 500, 300, 2, 0, 1, 4, 3, FRect(0.1f, 0.2f, 0.7f, 0.9f)},
};

void set_layout(CBaseVport& v, const Layout& l) {
  v.init_3d_envment(nullptr, l.aa);
  CAeraCfg* c = v.get_aera_cfg();
  c->set_all_same(l.all_same);
  c->set_auto_stretch_workaera(l.auto_stretch);
  c->get_aspect_of_workaera_ref() = ISize(l.aspect_w, l.aspect_h);
  c->set_3d_frect(l.frect);
  v.update_aera_for_client_size(l.client_w, l.client_h);
}

}  // namespace

TEST(ViewProjection, TheTargetLandsInTheMiddleOfThe3DAreaAsTheWindowShowsIt) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.what);
    CBaseVport v;
    set_layout(v, l);
    v.get_camera().set_view_params(VEC(10, 20, -300), VEC(10, 20, 0), VEC(0, 1, 0));
    const IRect& a = v.get_3d_aera();  // viewport pixels
    VEC s;
    ASSERT_EQ(v.proj_3dpos_to_screen(VEC(10, 20, 0), s, MAT::get_identity()), 1);
    EXPECT_NEAR(s.x, (a.left + a.right) / 2.0 / l.aa, 1e-3);
    EXPECT_NEAR(s.y, (a.top + a.bottom) / 2.0 / l.aa, 1e-3);
    // The top edge of the vertical field of view is the top of the area.
    const float half = std::tan(v.get_camera().get_vertical_fov_in_radian(&v) / 2) * 300.0f;
    ASSERT_EQ(v.proj_3dpos_to_screen(VEC(10, 20 + half, 0), s, MAT::get_identity()), 1);
    EXPECT_NEAR(s.y, double(a.top) / l.aa, 1e-2);
  }
}

TEST(ViewProjection, ProjectedPointsComeBack) {
  const VEC points[] = {VEC(0, 0, 0), VEC(-120, 35, 40), VEC(60, -75, 900), VEC(5, 5, -150)};
  const MAT worlds[] = {MAT::get_identity(), MAT::get_pan_matrix(7, -3, 11) * MAT::get_scaling_matrix(2, 2, 2)};
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.what);
    for (int ortho = 0; ortho < 2; ++ortho) {
      CBaseVport v;
      set_layout(v, l);
      v.get_camera().set_view_params(VEC(100, 80, -400), VEC(0, 0, 0), VEC(0, 1, 0));
      v.get_camera().set_ortho_project(ortho);
      v.get_camera().set_ortho_proj_box_width(600.0f);
      v.get_camera().set_proj_params(70.0f, 1.0f, 5000.0f);
      for (const MAT& w : worlds)
        for (const VEC& p : points) {
          VEC s;
          ASSERT_EQ(v.proj_3dpos_to_screen(p, s, w), 1);
          const VEC back = v.proj_screen_pos_to_3d(s, w);
          // Depth resolution falls with the distance from the eye.
          const float tol = 1e-3f + 1e-4f * (p.get_vertex_transf(w) - v.get_camera().get_eye_pos()).len();
          EXPECT_TRUE(back.is_coincide(p, tol))
              << "ortho " << ortho << ": (" << back.x << ", " << back.y << ", " << back.z << ")";
        }
      // A window pixel unprojected at some depth and projected again.
      const VEC pixel(float(l.client_w) * 0.3f, float(l.client_h) * 0.6f, 50.0f);
      VEC s;
      ASSERT_EQ(v.proj_3dpos_to_screen(v.proj_screen_pos_to_3d(pixel, MAT::get_identity()), s, MAT::get_identity()), 1);
      EXPECT_NEAR(s.x, pixel.x, 1e-2);
      EXPECT_NEAR(s.y, pixel.y, 1e-2);
    }
  }
}

TEST(ViewProjection, PointsOutsideTheDepthRange) {
  CBaseVport v;
  v.update_aera_for_client_size(400, 300);
  v.get_camera().set_view_params(VEC(0, 0, -100), VEC(0, 0, 0), VEC(0, 1, 0));
  v.get_camera().set_proj_params(90.0f, 1.0f, 1000.0f);
  VEC s;
  EXPECT_EQ(v.proj_3dpos_to_screen(VEC(0, 0, -150), s, MAT::get_identity()), 0);  // behind the camera
  EXPECT_EQ(v.proj_3dpos_to_screen(VEC(0, 0, 2000), s, MAT::get_identity()), 0);  // beyond the far plane
  EXPECT_EQ(v.proj_3dpos_to_screen(VEC(0, 0, -99.5f), s, MAT::get_identity()), 0);  // before the near plane
  EXPECT_EQ(v.proj_3dpos_to_screen(VEC(0, 0, -100), s, MAT::get_identity()), 0);  // in the eye's plane
  EXPECT_EQ(v.proj_3dpos_to_screen(VEC(0, 0, 500), s, MAT::get_identity()), 1);
  EXPECT_GE(s.z, 1.0f);
  EXPECT_LE(s.z, 1000.0f);
  EXPECT_EQ(v.proj_screen_pos_to_3d(VEC(200, 150, 0.5f), MAT::get_identity()), VEC(0, 0, 0));
  EXPECT_EQ(v.proj_screen_pos_to_3d(VEC(200, 150, 1001.0f), MAT::get_identity()), VEC(0, 0, 0));
  const VEC near_centre = v.proj_screen_pos_to_3d(VEC(200, 150, 1.0f), MAT::get_identity());
  EXPECT_TRUE(near_centre.is_coincide(VEC(0, 0, -99), 1e-3f));
}
