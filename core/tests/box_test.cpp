// Boxes, rays, spheres and planes; the intersection tests are compared with
// brute-force computations (sampling along rays, clipping triangles).
#include "core/math/box.h"
#include "core/math/plane.h"
#include "core/math/ray.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

VEC random_vec(std::mt19937& g, float lo, float hi) {
  std::uniform_real_distribution<float> d(lo, hi);
  return VEC(d(g), d(g), d(g));
}

// Sorting the components keeps min below max, and the added 0.3 gives each side at least that
// length. The shrunk copies made by grown() with -0.02 then keep sides of about 0.26 and stay
// valid.
CBox random_box(std::mt19937& g) {
  const VEC a = random_vec(g, -5, 5), b = random_vec(g, -5, 5);
  return CBox(VEC(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)),
              VEC(std::fmax(a.x, b.x) + 0.3f, std::fmax(a.y, b.y) + 0.3f, std::fmax(a.z, b.z) + 0.3f));
}

// A negative amount shrinks the box; it must be less than half the shortest side, or min and max
// change places.
CBox grown(const CBox& b, float by) {
  return CBox(b.min - VEC(by, by, by), b.max + VEC(by, by, by));
}

// Whether the ray's points at parameters in [t0, t1] ever lie in the box,
// found by stepping along the ray.
bool sampled_hit(const CBox& b, const VEC& o, const VEC& d, float t0, float t1) {
  // Over the range 0 to 60 a step is 0.003. The longest direction used below is about 2.8, which
  // makes at most 0.0084 between samples, less than the 0.02 by which the boxes are grown or
  // shrunk.
  const int steps = 20000;
  for (int i = 0; i <= steps; ++i) {
    const float t = t0 + (t1 - t0) * i / steps;
    if (b.is_pt_inside(o + d * t)) return true;
  }
  return false;
}

// Triangle against box by clipping the triangle with the six face planes
// (Sutherland-Hodgman, in double): something left means they overlap.
bool clipped_overlap(const CBox& b, const VEC& a, const VEC& bb, const VEC& c) {
  using P = std::array<double, 3>;
  // The polygon starts as the triangle and is cut by one half-space after another. The box is the
  // intersection of the six, so what is left at the end is the part of the triangle inside it.
  std::vector<P> poly = {{a.x, a.y, a.z}, {bb.x, bb.y, bb.z}, {c.x, c.y, c.z}};
  const double lo[3] = {b.min.x, b.min.y, b.min.z}, hi[3] = {b.max.x, b.max.y, b.max.z};
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      // The comparisons include the bound, so a triangle that only touches a face leaves points
      // and counts as overlapping.
      auto inside = [&](const P& p) { return side == 0 ? p[axis] >= lo[axis] : p[axis] <= hi[axis]; };
      const double bound = side == 0 ? lo[axis] : hi[axis];
      std::vector<P> out;
      for (std::size_t i = 0; i < poly.size(); ++i) {
        const P& cur = poly[i];
        const P& nxt = poly[(i + 1) % poly.size()];
        if (inside(cur)) out.push_back(cur);
        if (inside(cur) != inside(nxt)) {
          // One end is inside and the other is not, so the two coordinates differ and the division
          // is never by zero. An edge from 0 to 4 with the bound at 1 gives t = 0.25.
          const double t = (bound - cur[axis]) / (nxt[axis] - cur[axis]);
          out.push_back({cur[0] + (nxt[0] - cur[0]) * t, cur[1] + (nxt[1] - cur[1]) * t,
                         cur[2] + (nxt[2] - cur[2]) * t});
        }
      }
      poly = out;
      // Once nothing is left, the remaining planes cannot bring anything back.
      if (poly.empty()) return false;
    }
  }
  return true;
}

}  // namespace

TEST(Box, InvalidByDefaultAndGrowsToExactlyWhatIsAdded) {
  CBox b;
  EXPECT_FALSE(b.is_valid());
  // Starting with min and max swapped at the extremes means the first point added replaces both,
  // with no special case for an empty box.
  EXPECT_EQ(b.min, VEC(FLT_MAX, FLT_MAX, FLT_MAX));
  EXPECT_EQ(b.max, VEC(-FLT_MAX, -FLT_MAX, -FLT_MAX));
  // An invalid box reports 1 here rather than a length worked out from its swapped extremes.
  EXPECT_FLOAT_EQ(b.get_average_len(), 1.0f);
  b += VEC(1, 2, 3);
  // A single point is a valid box, although its sides are zero.
  EXPECT_TRUE(b.is_valid());
  EXPECT_EQ(b, CBox(VEC(1, 2, 3), VEC(1, 2, 3)));
  EXPECT_EQ(b.get_x_len(), 0.0f);
  const CBox unit(VEC(0, 0, 0), VEC(1, 1, 1));
  // An invalid box is the neutral element of the sum, on either side.
  EXPECT_EQ(unit + CBox(), unit);
  EXPECT_EQ(CBox() + unit, unit);
  EXPECT_EQ(unit + CBox(VEC(-1, 0.5f, 0), VEC(0.5f, 3, 0.5f)), CBox(VEC(-1, 0, 0), VEC(1, 3, 1)));
  EXPECT_EQ(unit + VEC(2, -1, 0.5f), CBox(VEC(0, -1, 0), VEC(2, 1, 1)));
}

TEST(Box, MeasuresAndCorners) {
  const CBox b(VEC(0, 0, 0), VEC(1, 2, 3));
  // The index is read as bits, 1 for x, 2 for y and 4 for z, and a set bit takes the max side. 5 =
  // 1 + 4 gives max x, min y and max z.
  EXPECT_EQ(b.get_corner(5), VEC(1, 0, 3));
  EXPECT_EQ(b.get_corner(0), VEC(0, 0, 0));
  EXPECT_EQ(b.get_corner(7), VEC(1, 2, 3));
  // An index outside 0 to 7 gives (0, 0, 0), which in this box is also the min corner.
  EXPECT_EQ(b.get_corner(8), VEC(0, 0, 0));
  EXPECT_EQ(b.get_corner(-1), VEC(0, 0, 0));
  EXPECT_EQ(b.get_len(1), 2.0f);
  EXPECT_EQ(b.get_len(3), 0.0f);
  EXPECT_FLOAT_EQ(b.get_average_len(), 2.0f);
  EXPECT_EQ(b.get_max_len(), 3.0f);
  EXPECT_EQ(b.get_min_len(), 1.0f);
  // Half the diagonal: the sides squared are 1 + 4 + 9 = 14.
  EXPECT_FLOAT_EQ(b.get_radius(), std::sqrt(14.0f) / 2);
  EXPECT_EQ(b.center(), VEC(0.5f, 1, 1.5f));
  // The second argument is the distance from the centre to a face, not the full side.
  EXPECT_EQ(CBox(VEC(1, 1, 1), 0.5f), CBox(VEC(0.5f, 0.5f, 0.5f), VEC(1.5f, 1.5f, 1.5f)));
}

TEST(Box, PositionCodesAndDistances) {
  const CBox unit(VEC(0, 0, 0), VEC(1, 1, 1));
  // The values fit two bits an axis: 21 = 1 + 4 + 16 sets one bit of each pair when the point is
  // within the box, 63 sets both when it is beyond max, and 0 means below min on the three axes.
  EXPECT_EQ(unit.get_position_code(VEC(0.5f, 0.5f, 0.5f)), 21);
  EXPECT_EQ(unit.get_position_code(VEC(1, 0, 1)), 21);  // on faces
  EXPECT_EQ(unit.get_position_code(VEC(2, 2, 2)), 63);
  EXPECT_EQ(unit.get_position_code(VEC(-1, -1, -1)), 0);
  EXPECT_TRUE(unit.is_pt_inside(VEC(1, 1, 0)));
  EXPECT_FALSE(unit.is_pt_inside(VEC(1.001f, 1, 0)));
  EXPECT_FLOAT_EQ(unit.GetNearDist(VEC(3, 0, 0)), 2.0f);
  // Only the axes on which the point is outside add to the distance: 1 in x, 1 in y and nothing in
  // z.
  EXPECT_FLOAT_EQ(unit.GetNearDist(VEC(2, 2, 0.5f)), std::sqrt(2.0f));
  EXPECT_EQ(unit.GetNearDist(VEC(0.2f, 0.3f, 0.4f)), 0.0f);
  EXPECT_FLOAT_EQ(unit.GetFarDist(VEC(0, 0, 0)), std::sqrt(3.0f));
  // The farthest corner is taken axis by axis: 3 in x to the min side, 0.5 in y and z to either
  // side.
  EXPECT_FLOAT_EQ(unit.GetFarDist(VEC(3, 0.5f, 0.5f)), std::sqrt(9.0f + 0.25f + 0.25f));
}

TEST(Box, OverlapSplitAndCreate) {
  const CBox unit(VEC(0, 0, 0), VEC(1, 1, 1));
  EXPECT_TRUE(unit.int_with_box(CBox(VEC(1, 0, 0), VEC(2, 1, 1))));  // sharing a face
  EXPECT_FALSE(unit.int_with_box(CBox(VEC(1.01f, 0, 0), VEC(2, 1, 1))));
  EXPECT_TRUE(unit.int_with_box(CBox(VEC(0.2f, 0.2f, 0.2f), VEC(0.3f, 0.3f, 0.3f))));
  const CBox big(VEC(0, 0, 0), VEC(2, 2, 2));
  // The octants are numbered like the corners: 6 = 2 + 4 is the lower half in x and the upper half
  // in y and z.
  EXPECT_EQ(big.get_split_box(VEC(1, 1, 1), 6), CBox(VEC(0, 1, 1), VEC(1, 2, 2)));
  EXPECT_EQ(big.get_split_box(VEC(1, 1, 1), 1), CBox(VEC(1, 0, 0), VEC(2, 1, 1)));
  // A number beyond 7 gives back the whole box.
  EXPECT_EQ(big.get_split_box(VEC(1, 1, 1), 9), big);
  const std::vector<VEC> none;
  // No points give a zero-sized box at the origin, which differs from the invalid box of the
  // default constructor.
  EXPECT_EQ(CBox::create_box(&none, false), CBox(VEC(0, 0, 0), VEC(0, 0, 0)));
  const std::vector<VEC> pts = {VEC(0, 0, 0), VEC(4, 2, 0)};
  EXPECT_EQ(CBox::create_box(&pts, false), CBox(VEC(0, 0, 0), VEC(4, 2, 0)));
  // With true the result is a cube about the same centre. The centre is (2, 1, 0) and the longest
  // side 4, so the cube reaches 2 to each side.
  EXPECT_EQ(CBox::create_box(&pts, true), CBox(VEC(0, -1, -2), VEC(4, 3, 2)));
}

TEST(Box, TransformTakesTheBoundsOfTheCorners) {
  const CBox unit(VEC(0, 0, 0), VEC(1, 1, 1));
  const CBox r = unit.get_transf(MAT::get_rotation_axis(VEC(0, 0, 1), 3.14159265f / 4));
  const float h = std::sqrt(2.0f) / 2;
  // Turned by 45 degrees, the corner (0, 1) lands at x = -h, (1, 0) at x = h and (1, 1) at y = 2h,
  // which gives the bounds below.
  EXPECT_NEAR(r.min.x, -h, 1e-6);
  EXPECT_NEAR(r.max.x, h, 1e-6);
  EXPECT_NEAR(r.min.y, 0, 1e-6);
  EXPECT_NEAR(r.max.y, 2 * h, 1e-6);
  EXPECT_NEAR(r.max.z, 1, 1e-6);
  CBox moved = unit;
  moved.transf_self(MAT::get_pan_matrix(1, 2, 3));
  EXPECT_EQ(moved, CBox(VEC(1, 2, 3), VEC(2, 3, 4)));
  CBox invalid;
  invalid.transf_self(MAT::get_pan_matrix(1, 2, 3));
  // An invalid box must stay exactly as it was; moving its extremes as if they were corners would
  // give meaningless bounds.
  EXPECT_FALSE(invalid.is_valid());
  EXPECT_EQ(invalid, CBox());
}

// The bounds of a transformed box are those of its eight transformed
// corners to the bit (the sign of a zero included), for affine and
// projective matrices, boxes touching zero, and values that overflow or
// are not numbers.
TEST(Box, TransformGivesExactlyTheBoundsOfTheCornersLoop) {
  // The reference result. Corners are added in index order, and that order can decide whether -0
  // or +0 remains when both occur, so a faster method has to arrive at the same choice.
  auto corners = [](const CBox& b, const MAT& m) {
    CBox r;
    if (!b.is_valid()) return b;
    for (int i = 0; i < 8; ++i) r += b.get_corner(i).get_vertex_transf(m);
    return r;
  };
  // Comparing bytes tells -0 from +0 and lets a NaN match the same NaN; operator== on floats would
  // do neither.
  auto same_bits = [](const CBox& a, const CBox& b) { return std::memcmp(&a, &b, sizeof(CBox)) == 0; };
  std::mt19937 g(4711);
  std::uniform_real_distribution<float> angle(-3.2f, 3.2f), scale(-4.0f, 4.0f);
  std::vector<std::pair<CBox, MAT>> cases;
  for (int i = 0; i < 2000; ++i) {
    const VEC a = random_vec(g, -100, 100), b = random_vec(g, -100, 100);
    CBox box;
    // Adding two random points orders min and max, so these boxes are valid.
    box += a;
    box += b;
    const MAT m = MAT::get_scaling_matrix(scale(g), scale(g), scale(g)) *
                  MAT::get_rotation_axis(random_vec(g, -1, 1), angle(g)) *
                  MAT::get_pan_matrix(scale(g) * 50, scale(g) * 50, scale(g) * 50);
    cases.push_back({box, m});
  }
  const CBox unit(VEC(0, 0, 0), VEC(1, 1, 1)), around(VEC(-1, -2, -3), VEC(1, 2, 3));
  MAT perspective = MAT::get_identity();
  // A fourth column other than (0, 0, 0, 1) makes the matrix projective, so it covers more than
  // the affine shortcut.
  perspective._34 = 1.0f;
  perspective._44 = 0.5f;
  MAT huge = MAT::get_scaling_matrix(1e30f, 1e30f, 1e30f);
  MAT not_a_number = MAT::get_identity();
  not_a_number._21 = std::nanf("");
  MAT infinite = MAT::get_identity();
  infinite._11 = INFINITY;
  // Together with the 1e30 scaling this overflows to infinity, and an infinite coordinate times a
  // zero matrix entry gives NaN.
  const CBox wide(VEC(-FLT_MAX, -1, -1), VEC(FLT_MAX, 1, 1));
  const CBox endless(VEC(-INFINITY, 0, 0), VEC(1, 1, 1));
  for (const CBox& b : {unit, around, wide, endless}) {
    cases.push_back({b, MAT::get_identity()});
    cases.push_back({b, MAT::get_pan_matrix(-1, 0, 1)});
    cases.push_back({b, MAT::get_rotation_axis(VEC(0, 1, 0), 3.14159265f / 2)});
    cases.push_back({b, MAT::get_scaling_matrix(-1, 0, 2)});
    cases.push_back({b, perspective});
    cases.push_back({b, huge});
    cases.push_back({b, not_a_number});
    cases.push_back({b, infinite});
  }
  // The index in the message leads back to the case: below 2000 it is random, after that there are
  // eight matrices for each box. Case 2010 is 10 past the start, so it is the second box, around,
  // with the third matrix, the rotation.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [box, m] = cases[i];
    const CBox want = corners(box, m);
    EXPECT_TRUE(same_bits(box.get_transf(m), want)) << "case " << i;
  }
}

TEST(Box, RayTestsAgreeWithSamplingAlongTheRay) {
  const CBox unit(VEC(0, 0, 0), VEC(1, 1, 1));
  EXPECT_TRUE(unit.ray_box_test(CRayForBox(VEC(0.5f, 0.5f, 0.5f), VEC(1, 0, 0))));  // from inside
  EXPECT_FALSE(unit.ray_box_test(CRayForBox(VEC(3, 0.5f, 0.5f), VEC(1, 0, 0))));    // pointing away
  EXPECT_TRUE(unit.ray_box_test(CRayForBox(VEC(3, 0.5f, 0.5f), VEC(-1, 0, 0))));
  EXPECT_FALSE(unit.ray_box_test(CRayForBox(VEC(-1, 2, 0.5f), VEC(1, 0, 0))));  // parallel, outside a slab
  // The ray enters the box at parameter 1 and leaves at 2. The range 0 to 1.5 overlaps that
  // stretch, while the next two end before it or begin after it.
  EXPECT_TRUE(unit.line_box_test(CRayForBox(VEC(-1, 0.5f, 0.5f), VEC(1, 0, 0)), 0.0f, 1.5f));
  EXPECT_FALSE(unit.line_box_test(CRayForBox(VEC(-1, 0.5f, 0.5f), VEC(1, 0, 0)), 0.0f, 0.9f));
  EXPECT_FALSE(unit.line_box_test(CRayForBox(VEC(-1, 0.5f, 0.5f), VEC(1, 0, 0)), 2.1f, 5.0f));

  std::mt19937 g(23);
  // The counts guard against a test that passes because nearly every case was skipped or nothing
  // was hit.
  int compared = 0, hits = 0;
  for (int i = 0; i < 300; ++i) {
    const CBox b = random_box(g);
    const VEC o = random_vec(g, -8, 8);
    // Half of the rays aim near the box, the others anywhere.
    VEC d = (i % 2) ? random_vec(g, -1, 1) : (b.center() + random_vec(g, -3, 3) - o) * 0.1f;
    // A zero component has an infinite inverse, the special case of a slab test that works with
    // inverse directions.
    if (i % 5 == 0) d.y = 0;  // some rays run parallel to a slab
    const CRayForBox r(o, d);
    // Compare only where the answer does not hang on the last bit: the same
    // with the box slightly shrunk and slightly grown.
    const bool inner = sampled_hit(grown(b, -0.02f), o, d, 0, 60);
    const bool outer = sampled_hit(grown(b, 0.02f), o, d, 0, 60);
    // The sampled answer changes within the margin, so the ray only grazes the box and is no fair
    // comparison.
    if (inner != outer) continue;
    ++compared;
    hits += inner;
    EXPECT_EQ(b.ray_box_test(r) != 0, inner) << i;
    // The shorter range needs its own check of the margin, because a ray that clearly hits the box
    // may have an end of this stretch close to a face.
    const bool seg = sampled_hit(grown(b, -0.02f), o, d, 0.5f, 3.0f);
    if (seg == sampled_hit(grown(b, 0.02f), o, d, 0.5f, 3.0f)) {
      EXPECT_EQ(b.line_box_test(r, 0.5f, 3.0f) != 0, seg) << i;
    }
  }
  EXPECT_GT(compared, 200);
  EXPECT_GT(hits, 50);
}

TEST(Box, TriangleOverlapAgreesWithClipping) {
  std::mt19937 g(29);
  int compared = 0, overlaps = 0;
  for (int i = 0; i < 2000; ++i) {
    const CBox b = random_box(g);
    const VEC a = random_vec(g, -7, 7), bb = random_vec(g, -7, 7), c = random_vec(g, -7, 7);
    const bool inner = clipped_overlap(grown(b, -1e-3f), a, bb, c);
    const bool outer = clipped_overlap(grown(b, 1e-3f), a, bb, c);
    if (inner != outer) continue;
    ++compared;
    overlaps += inner;
    EXPECT_EQ(tri_box_int(&b, &a, &bb, &c), inner) << i;
    // The cheap test never rejects a triangle that overlaps.
    if (inner) {
      // Checked in one direction only: the cheap test may also accept triangles that miss the box,
      // so nothing is expected of it for those.
      EXPECT_TRUE(b.triangle_test(a, bb, c)) << i;
    }
  }
  EXPECT_GT(compared, 1900);
  EXPECT_GT(overlaps, 200);

  const CBox unit(VEC(0, 0, 0), VEC(1, 1, 1));
  // Touching a face counts as overlap.
  const VEC t0(1, 0.2f, 0.2f), t1(2, 0.5f, 0.5f), t2(1, 0.8f, 0.2f);
  EXPECT_TRUE(tri_box_int(&unit, &t0, &t1, &t2));
  // A large triangle cutting through the box with every vertex outside.
  const VEC l0(-5, -5, 0.5f), l1(5, -5, 0.5f), l2(0, 8, 0.5f);
  // No single face has the three vertices beyond it, so rejecting by faces is not enough to decide
  // this one.
  EXPECT_TRUE(tri_box_int(&unit, &l0, &l1, &l2));
  EXPECT_TRUE(unit.triangle_test(l0, l1, l2));
  // All vertices beyond the same face.
  EXPECT_FALSE(unit.triangle_test(VEC(2, 0, 0), VEC(3, 5, 1), VEC(4, -2, 9)));
  EXPECT_TRUE(unit.triangle_test(VEC(0.5f, 0.5f, 0.5f), VEC(3, 5, 1), VEC(4, -2, 9)));
}

TEST(Ray, TransformAndSphere) {
  CRay r(VEC(1, 0, 0), VEC(0, 2, 0));
  // The left matrix is applied first: z becomes 0 + 5 and is then scaled to 15. In the other order
  // it would stay at 5.
  r.transf_self(MAT::get_pan_matrix(0, 0, 5) * MAT::get_scaling_matrix(3, 3, 3));
  EXPECT_EQ(r.origin, VEC(3, 0, 15));
  EXPECT_EQ(r.direction, VEC(0, 6, 0));  // scaled, not renormalised, not moved

  const sphere s(VEC(0, 0, 0), 1);
  float t = 0;
  EXPECT_EQ(CRay(VEC(-5, 0, 0), VEC(2, 0, 0)).int_with_sphere(s, t), 1);
  // The direction has length 2, yet t is the distance 4 and not the multiple 2.
  EXPECT_FLOAT_EQ(t, 4.0f);  // along the normalised direction
  EXPECT_EQ(CRay(VEC(-5, 1, 0), VEC(1, 0, 0)).int_with_sphere(s, t), 1);  // tangent
  EXPECT_FLOAT_EQ(t, 5.0f);
  EXPECT_EQ(CRay(VEC(-5, 1.1f, 0), VEC(1, 0, 0)).int_with_sphere(s, t), 0);
  EXPECT_EQ(CRay(VEC(0, 0, 0), VEC(0, 0, 3)).int_with_sphere(s, t), 1);  // from inside
  // From inside, the crossing behind the origin is returned, so a result of 1 does not mean that t
  // is positive.
  EXPECT_FLOAT_EQ(t, -1.0f);
  const CRayForBox rb(CRay(VEC(1, 2, 3), VEC(2, 0, -4)));
  EXPECT_EQ(rb.get_inv_dir().x, 0.5f);
  // The inverse of a zero component is left infinite rather than replaced by a large number.
  EXPECT_TRUE(std::isinf(rb.get_inv_dir().y));
  EXPECT_EQ(rb.get_inv_dir().z, -0.25f);
}

TEST(Plane, BuildingMeasuringAndCrossing) {
  plane p;
  EXPECT_EQ(p.normal, VEC(0, 0, 0));
  EXPECT_EQ(p.d, 0.0f);
  p.build_from_points(VEC(0, 0, 2), VEC(3, 0, 2), VEC(0, 5, 2));
  EXPECT_EQ(p.normal, VEC(0, 0, 1));  // (p1 - p0) x (p2 - p0), unit length
  // A point on the plane satisfies normal * point + d = 0, so the plane z = 2 has d = -2.
  EXPECT_EQ(p.d, -2.0f);
  EXPECT_FLOAT_EQ(p.signed_dist_to(VEC(7, 7, 5)), 3.0f);
  // Despite its name this distance is signed as well: -1 - 2 = -3.
  EXPECT_FLOAT_EQ(p.dist_to_point(VEC(7, 7, -1)), -3.0f);
  // The argument is a direction compared with the normal, not a point: as a point, (0, 0, 1) would
  // lie 1 behind the plane. A tilt of 0.0005 still counts as parallel.
  EXPECT_EQ(p.get_relation(VEC(0, 0, 1)), 1);
  EXPECT_EQ(p.get_relation(VEC(1, 0, 0.0005f)), 0);
  EXPECT_EQ(p.get_relation(VEC(0, 0, -1)), -1);
  // A face is in front when the direction given runs against its normal.
  EXPECT_EQ(p.is_front_face_to(VEC(0, 0, -1)), 1);
  EXPECT_EQ(p.is_front_face_to(VEC(0, 0, 1)), 0);

  VEC out(9, 9, 9);
  // The second argument is the vector from start to end, and the third lies on the plane. The end
  // at (1, 1, 2) counts as a crossing, whereas the start does not, as the next call shows.
  EXPECT_EQ(p.segment_int(VEC(1, 1, 0), VEC(0, 0, 2), VEC(0, 0, 2), out), 1);  // ends on the plane
  EXPECT_EQ(out, VEC(1, 1, 2));
  out = VEC(9, 9, 9);
  EXPECT_EQ(p.segment_int(VEC(1, 1, 2), VEC(0, 0, 2), VEC(0, 0, 2), out), 0);  // starts on it
  // Without a crossing the output keeps its old value, so the return value has to be checked
  // first.
  EXPECT_EQ(out, VEC(9, 9, 9));
  EXPECT_EQ(p.segment_int(VEC(1, 1, 0), VEC(5, 0, 0.0005f), VEC(0, 0, 2), out), 0);  // nearly parallel

  p.build_from_point_normal(VEC(0, 3, 0), VEC(0, 2, 0));
  // The normal is stored with the length given, and d = -(2 * 3) = -6 is scaled to match.
  // Distances are true lengths only after normalize(), which divides both by 2.
  EXPECT_EQ(p.normal, VEC(0, 2, 0));
  EXPECT_EQ(p.d, -6.0f);
  p.normalize();
  EXPECT_EQ(p.normal, VEC(0, 1, 0));
  EXPECT_EQ(p.d, -3.0f);
  p.build_from_normal_dist(VEC(0, 0, 0), 4);
  p.normalize();  // no normal: left as it is
  EXPECT_EQ(p.d, 4.0f);
  p.build_from_points(VEC(1, 1, 1), VEC(2, 2, 2), VEC(3, 3, 3));  // degenerate
  // Points on one line have a zero cross product, so the plane falls back to zeros instead of
  // dividing by a zero length.
  EXPECT_EQ(p.normal, VEC(0, 0, 0));
  EXPECT_EQ(p.d, 0.0f);
}
