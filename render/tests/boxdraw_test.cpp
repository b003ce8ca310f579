// Box line shapes and the picking ray, checked against the shapes and
// geometry written out here.
#include "render/boxdraw/boxdraw.h"

#include "render/vport/vport.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

// Checks the unit line shapes that box drawing uses, the matrix that fits them to a box, and the
// rays built for picking. Shape 0 is the whole box and shape 1 the corner brackets; both span -1
// to 1 and reach world space through local_to_world. The ray tests first use a made-up projection
// with easy numbers, then a view with a real camera.
VEC at(const VER_XYZ_DIF& v) { return VEC(v.x, v.y, v.z); }

TEST(BoxDraw, WholeBoxIsTwelveEdgesInOrder) {
  const auto& v = boxdraw::shape_vertices(0);
  const auto& i = boxdraw::shape_indices(0);
  ASSERT_EQ(v.size(), 8u);
  // Bits 0, 1 and 2 of a corner's number pick the high side in x, y and z, so corner 5 is (1, -1,
  // 1).
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ(at(v[k]), VEC((k & 1) ? 1.f : -1.f, (k & 2) ? 1.f : -1.f, (k & 4) ? 1.f : -1.f)) << k;
  const std::vector<std::uint16_t> want = {0, 1, 1, 3, 3, 2, 2, 0, 0, 4, 1, 5, 3, 7, 2, 6, 4, 5, 5, 7, 7, 6, 6, 4};
  EXPECT_EQ(i, want);
  // Every edge of the cube once: its ends differ in exactly one axis.
  std::set<std::pair<int, int>> edges;
  for (std::size_t k = 0; k < i.size(); k += 2) {
    const int a = i[k], b = i[k + 1];
    EXPECT_EQ(__builtin_popcount(a ^ b), 1);
    // Ordering the two ends makes an edge and its reverse the same entry, so 12 entries from 24
    // indices mean that none is repeated.
    edges.insert({std::min(a, b), std::max(a, b)});
  }
  EXPECT_EQ(edges.size(), 12u);
}

TEST(BoxDraw, CornerBracketsHaveQuarterEdgeArms) {
  const auto& v = boxdraw::shape_vertices(1);
  const auto& i = boxdraw::shape_indices(1);
  // Eight corners with one corner vertex and three arm ends give 32 vertices; three lines of two
  // indices at each corner give 48.
  ASSERT_EQ(v.size(), 32u);
  ASSERT_EQ(i.size(), 48u);
  // The sides are 8, 4 and 20 long, so the arms must be 2, 1 and 5; unequal sides would expose an
  // arm scaled by the wrong axis.
  const CBox box(VEC(-2, 0, 10), VEC(6, 4, 30));
  const MAT m = boxdraw::local_to_world(box, nullptr);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(at(v[4 * k]).get_vertex_transf(m), box.get_corner(k)) << k;
    for (int arm = 0; arm < 3; ++arm) {
      EXPECT_EQ(i[6 * k + 2 * arm], 4 * k);
      EXPECT_EQ(i[6 * k + 2 * arm + 1], 4 * k + arm + 1);
      // The arm runs along its axis towards the centre for a quarter of that edge.
      const VEC d = at(v[4 * k + arm + 1]).get_vertex_transf(m) - box.get_corner(k);
      const VEC centre_dir = box.center() - box.get_corner(k);
      for (int a = 0; a < 3; ++a) {
        if (a == arm) {
          EXPECT_FLOAT_EQ(std::fabs(d[a]), box.get_len(a) / 4) << k << arm;
          EXPECT_GT(d[a] * centre_dir[a], 0.0f);
        } else {
          EXPECT_EQ(d[a], 0.0f);
        }
      }
    }
  }
}

TEST(BoxDraw, LocalToWorldThenTheWorldMatrix) {
  const CBox box(VEC(1, 2, 3), VEC(3, 6, 11));
  const MAT world = MAT::get_rotation_axis(VEC(0, 1, 0), 0.7f) * MAT::get_pan_matrix(5, 0, 0);
  const MAT m = boxdraw::local_to_world(box, &world);
  for (int k = 0; k < 8; ++k) {
    const VEC c((k & 1) ? 1.f : -1.f, (k & 2) ? 1.f : -1.f, (k & 4) ? 1.f : -1.f);
    const VEC got = c.get_vertex_transf(m), want = box.get_corner(k).get_vertex_transf(world);
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
  }
}

TEST(BoxDraw, ColouringKeepsTheShapeAndItsStorage) {
  const VER_XYZ_DIF* before = boxdraw::shape_vertices(1).data();
  const auto& v = boxdraw::coloured(1, 0xFF00FF00u);
  // Colouring writes into the shared shape itself, so a colour stays until that shape is coloured
  // again, and the two shapes do not disturb each other.
  EXPECT_EQ(v.data(), before);
  for (const VER_XYZ_DIF& p : v) EXPECT_EQ(p.diffuse, 0xFF00FF00u);
  boxdraw::coloured(0, 0x20FFFFFFu);
  for (const VER_XYZ_DIF& p : boxdraw::shape_vertices(0)) EXPECT_EQ(p.diffuse, 0x20FFFFFFu);
  EXPECT_EQ(boxdraw::shape_vertices(1)[5].diffuse, 0xFF00FF00u);
}

TEST(PickRay, FromTheNearToTheFarPoint) {
  std::vector<VEC> asked;
  // A stand-in projection: pixels to world as a simple affine map.
  auto unproject = [&](const VEC& s) {
    asked.push_back(s);
    return VEC(s.x * 0.01f - 1, 1 - s.y * 0.01f, s.z * 2);
  };
  const CRay r = boxdraw::pick_ray(150, 40, 1.0f, 1000.0f, unproject);
  EXPECT_EQ(asked, (std::vector<VEC>{VEC(150, 40, 1), VEC(150, 40, 1000)}));
  // Pixel (150, 40) maps to x = 1.5 - 1 and y = 1 - 0.4; the depths 1 and 1000 map to 2 and 2000,
  // which leaves 1998 as the direction's length.
  EXPECT_EQ(r.origin, VEC(0.5f, 0.6f, 2));
  EXPECT_EQ(r.direction, VEC(0, 0, 1998));  // not normalised
}

TEST(PickRay, ThroughAViewsPixelFromTheNearToTheFarPlane) {
  CBaseVport v;
  v.update_aera_for_client_size(400, 300);
  v.get_camera().set_view_params(VEC(0, 0, -100), VEC(0, 0, 0), VEC(0, 1, 0));
  v.get_camera().set_proj_params(90.0f, 1.0f, 1000.0f);
  const IPoint centre(200, 150);
  const CRay c = boxdraw::ray_from_pt(&v, &centre);
  // The eye is at z = -100, so the near plane at 1 lies at -99 and the far plane at 1000 lies at
  // 900.
  EXPECT_TRUE(c.origin.is_coincide(VEC(0, 0, -99), 1e-3f));
  EXPECT_TRUE((c.origin + c.direction).is_coincide(VEC(0, 0, 900), 1e-1f));
  // Off centre: every point of the ray shows at the same pixel.
  const IPoint pt(60, 250);
  const CRay r = boxdraw::ray_from_pt(&v, &pt);
  for (float t : {0.001f, 0.01f, 0.3f, 0.999f}) {  // inside the depth range
    VEC s;
    ASSERT_EQ(v.proj_3dpos_to_screen(r.origin + r.direction * t, s, MAT::get_identity()), 1) << t;
    EXPECT_NEAR(s.x, 60.0f, 1e-2f);
    EXPECT_NEAR(s.y, 250.0f, 1e-2f);
  }
  EXPECT_EQ(boxdraw::ray_from_pt(nullptr, &pt).direction, VEC(0, 0, 0));
  EXPECT_EQ(boxdraw::ray_from_pt(&v, nullptr).direction, VEC(0, 0, 0));
}

}  // namespace
