// Vectors, matrices and quaternions, checked against computations in double
// precision written from the definitions (row vectors, v' = v x M).
#include "core/math/mat.h"
#include "core/math/quat.h"
#include "core/math/vec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <random>

namespace {

using D3 = std::array<double, 3>;
constexpr double kPi = 3.14159265358979323846;

// Widens the floats to double, which is exact, so the reference results add hardly any rounding of
// their own.
D3 d3(const VEC& v) { return {v.x, v.y, v.z}; }
D3 cross(const D3& a, const D3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Rodrigues: v cos a + (k x v) sin a + k (k.v)(1 - cos a), k unit length.
D3 rodrigues(const D3& v, D3 k, double a) {
  // Scales the axis to unit length, so callers may pass one of any length except zero. The axis is
  // taken by value and the caller's copy stays as it was.
  const double l = std::sqrt(dot(k, k));
  for (double& c : k) c /= l;
  const D3 kv = cross(k, v);
  const double kd = dot(k, v);
  D3 r;
  for (int i = 0; i < 3; ++i) r[i] = v[i] * std::cos(a) + kv[i] * std::sin(a) + k[i] * kd * (1 - std::cos(a));
  return r;
}

// Rotation by a unit quaternion: q v q* with the Hamilton product.
D3 quat_rotate(const QUAT& q, const D3& v) {
  // Holds w first, whereas the QUAT constructor takes x, y, z, w.
  struct Q {
    double w, x, y, z;
  };
  auto mul = [](const Q& a, const Q& b) {
    return Q{a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
             a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
  };
  // The conjugate equals the inverse only for a unit quaternion, so q must be normalized
  // beforehand. The vector goes in as a quaternion with w = 0.
  const Q qq{q.w, q.x, q.y, q.z}, qc{q.w, -q.x, -q.y, -q.z}, p{0, v[0], v[1], v[2]};
  const Q r = mul(mul(qq, p), qc);
  return {r.x, r.y, r.z};
}

// Row vector (x, y, z, 1) times M in double, divided by w.
D3 transform(const MAT& m, const D3& v) {
  double out[4];
  // Row 3 holds the translation and column 3 gives w. For an affine matrix w is 1 and the division
  // changes nothing; a w of 0 is not handled.
  for (int c = 0; c < 4; ++c) out[c] = v[0] * m.m[0][c] + v[1] * m.m[1][c] + v[2] * m.m[2][c] + m.m[3][c];
  return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

void expect_near(const VEC& got, const D3& want, double tol, const char* what) {
  EXPECT_NEAR(got.x, want[0], tol) << what;
  EXPECT_NEAR(got.y, want[1], tol) << what;
  EXPECT_NEAR(got.z, want[2], tol) << what;
}

// C++ leaves the order of the three draws open, so which number lands in which component can
// differ between compilers. Checks must hold for whatever vector comes out. The generators are
// seeded with constants, which makes a failure repeatable.
VEC random_vec(std::mt19937& g, float range) {
  std::uniform_real_distribution<float> d(-range, range);
  return VEC(d(g), d(g), d(g));
}

// False for a NaN as well as for an infinity in any of the 16 elements.
bool finite(const MAT& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(m.m[r][c])) return false;
  return true;
}

}  // namespace

TEST(Vec, ArithmeticIsComponentWise) {
  const VEC a(1, 2, 3), b(4, -5, 6);
  EXPECT_EQ(a + b, VEC(5, -3, 9));
  EXPECT_EQ(a - b, VEC(-3, 7, -3));
  EXPECT_EQ(a * b, VEC(4, -10, 18));
  EXPECT_EQ(b / VEC(2, 5, 3), VEC(2, -1, 2));
  EXPECT_EQ(a * 2.0f, VEC(2, 4, 6));
  EXPECT_EQ(-a, VEC(-1, -2, -3));
  EXPECT_FLOAT_EQ(a.dot(b), 4 - 10 + 18);
  EXPECT_EQ(VEC(1, 0, 0).cross(VEC(0, 1, 0)), VEC(0, 0, 1));
  EXPECT_EQ(a.cross(b), VEC(2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4));
  EXPECT_FLOAT_EQ(VEC(2, 3, 6).len(), 7.0f);
  EXPECT_FLOAT_EQ(VEC(2, 3, 6).lensq(), 49.0f);
  // The three steps give ((a + b) * 2) / 2. These small whole numbers are exact in float, so exact
  // comparison is fine.
  VEC c = a;
  c += b;
  c *= 2.0f;
  c /= VEC(2, 2, 2);
  EXPECT_EQ(c, a + b);
}

TEST(Vec, ConvertsToPointRoundingHalfAwayFromZero) {
  // The last row lies far outside the int range and must stop at its limits instead of overflowing
  // in the conversion. The z component is dropped.
  const struct {
    VEC v;
    IPoint p;
  } cases[] = {{VEC(1.5f, -1.5f, 9), IPoint(2, -2)}, {VEC(0.5f, -0.5f, 0), IPoint(1, -1)},
               {VEC(0, 0, 0), IPoint(0, 0)},        {VEC(2.49f, -2.49f, 0), IPoint(2, -2)},
               {VEC(1e20f, -1e20f, 0), IPoint(INT_MAX, INT_MIN)}};
  for (const auto& c : cases) EXPECT_EQ(c.v.to_point(), c.p) << c.v.x << "," << c.v.y;
  VEC v(7, 7, 7);
  // Assigning a point also sets z to 0; the old 7 must not remain.
  v = IPoint(3, -4);
  EXPECT_EQ(v, VEC(3, -4, 0));
}

TEST(Vec, NormalizeLeavesTinyVectorsAlone) {
  VEC z(0, 0, 0);
  z.normalize_self();
  EXPECT_EQ(z, VEC(0, 0, 0));
  // The square of 1e-39 underflows to 0 in float, so a length worked out from it would be 0 and
  // dividing by it would give infinity.
  VEC tiny(1e-39f, 0, 0);
  tiny.normalize_self();
  EXPECT_EQ(tiny, VEC(1e-39f, 0, 0));
  EXPECT_EQ(VEC(0, 0, 5).get_normalize(), VEC(0, 0, 1));
  // For a vector, is_identity means unit length: (3, 4, 0) / 5 = (0.6, 0.8, 0).
  EXPECT_TRUE(VEC(3, 4, 0).get_normalize().is_identity());
  EXPECT_FALSE(VEC(3, 4, 0).is_normalized(0.001f));
}

TEST(Vec, DirectionAndCoincidenceTests) {
  // Opposite vectors do not count as parallel here; both must point the same way.
  EXPECT_FALSE(VEC(1, 0, 0).is_parallel(VEC(-1, 0, 0)));
  EXPECT_TRUE(VEC(1, 0, 0).is_parallel(VEC(1, 0.01f, 0)));   // about 0.57 degrees
  EXPECT_FALSE(VEC(1, 0, 0).is_parallel(VEC(1, 0.02f, 0)));  // about 1.15 degrees
  EXPECT_TRUE(VEC(0, 0, 0).is_parallel(VEC(0, 0, 0)));        // equal counts
  // The comparison is strict: a distance equal to the tolerance is already too far.
  EXPECT_FALSE(VEC(0, 0, 0.1f).is_coincide(VEC(0, 0, 0), 0.1f));
  EXPECT_TRUE(VEC(0, 0, 0.0999f).is_coincide(VEC(0, 0, 0), 0.1f));
  EXPECT_FALSE(VEC(1, 0, 0).is_same_direction(VEC(0, 1, 0)));
  // At a right angle the member function says no and the free VEC2 function says yes, so the two
  // cannot be swapped for each other.
  EXPECT_TRUE(is_same_direction(VEC2(1, 0), VEC2(0, 1)));
  EXPECT_FALSE(is_same_direction(VEC2(1, 0), VEC2(-1, 0.5f)));
}

TEST(Vec, AngleOfParallelVectorsIsZeroNotNaN) {
  // Find a vector whose cosine with itself rounds above 1 in float.
  VEC found(0, 0, 0);
  bool have = false;
  // Rounding can push the cosine of a vector with itself just above 1, where acos returns NaN.
  // Such a vector is searched for because which ones do it depends on the float arithmetic; if
  // none turns up, the assertion below fails rather than letting the test pass unproved.
  for (int i = 1; i < 2000 && !have; ++i) {
    const VEC v(i * 0.37f, i * 0.11f + 1, 0.5f * i - 3);
    if (v.get_angle_cos(v) > 1.0f) {
      found = v;
      have = true;
    }
  }
  ASSERT_TRUE(have);
  EXPECT_EQ(found.get_angle_in_radian(found), 0.0f);
  EXPECT_NEAR(found.get_angle_in_radian(-found), kPi, 1e-6);
  EXPECT_NEAR(VEC(1, 0, 0).get_angle_in_radian(VEC(1, 1, 0)), kPi / 4, 1e-6);
}

TEST(Vec, TransformsAsPointAndAsDirection) {
  std::mt19937 g(7);
  for (int i = 0; i < 50; ++i) {
    float vals[16];
    for (float& f : vals) f = std::uniform_real_distribution<float>(-2, 2)(g);
    // Sets the fourth column to 0, 0, 0, 1, which keeps w at 1 and the random matrix affine.
    vals[3] = vals[7] = vals[11] = 0;
    vals[15] = 1;
    const MAT m(vals);
    const VEC p = random_vec(g, 10);
    expect_near(p.get_vertex_transf(m), transform(m, d3(p)), 1e-4, "affine point");
    const VEC n = p.get_normal_transf(m);
    // Only the upper 3 x 3 part is used; row 4, the translation, is left out.
    const D3 want = {p.x * m._11 + p.y * m._21 + p.z * m._31, p.x * m._12 + p.y * m._22 + p.z * m._32,
                     p.x * m._13 + p.y * m._23 + p.z * m._33};
    expect_near(n, want, 1e-4, "direction ignores the translation");
  }
  // A projection divides by w = z.
  MAT proj = MAT::get_identity();
  // For the point (2, 4, 8) w becomes 8, which gives (0.25, 0.5, 1).
  proj._34 = 1;
  proj._44 = 0;
  expect_near(VEC(2, 4, 8).get_vertex_transf(proj), {0.25, 0.5, 1.0}, 1e-6, "projection");
}

TEST(Vec, ClosestPointsAgainstSampling) {
  // Both ends coincide here, so the segment has no direction to project on and the end itself is
  // the answer.
  EXPECT_EQ(VEC(5, 5, 5).get_closest_pt_on_line(VEC(1, 1, 1), VEC(1, 1, 1)), VEC(1, 1, 1));
  // Despite its name the function treats the line as a segment: points beyond either end give that
  // end.
  EXPECT_EQ(VEC(9, 0, 0).get_closest_pt_on_line(VEC(0, 0, 0), VEC(2, 0, 0)), VEC(2, 0, 0));
  EXPECT_EQ(VEC(-3, 1, 0).get_closest_pt_on_line(VEC(0, 0, 0), VEC(2, 0, 0)), VEC(0, 0, 0));
  std::mt19937 g(11);
  for (int i = 0; i < 40; ++i) {
    const VEC a = random_vec(g, 5), b = random_vec(g, 5), c = random_vec(g, 5), p = random_vec(g, 8);
    // Walks each edge in 4000 steps and keeps the smallest distance. Coordinates within 5 limit an
    // edge to about 17.3, so a step is under 0.005 and the sampled minimum stays well within the
    // 2e-2 tolerance.
    auto sample_best = [&](const VEC* ends, int edges) {
      double best = 1e30;
      for (int e = 0; e < edges; ++e)
        for (int s = 0; s <= 4000; ++s) {
          const VEC q = ends[e] + (ends[(e + 1) % 3] - ends[e]) * (s / 4000.0f);
          best = std::min(best, static_cast<double>((q - p).len()));
        }
      return best;
    };
    // With one edge only the first two entries are read; the third just fills the array.
    const VEC seg[3] = {a, b, a};
    EXPECT_NEAR((p.get_closest_pt_on_line(a, b) - p).len(), sample_best(seg, 1), 2e-2);
    const VEC tri[3] = {a, b, c};
    EXPECT_NEAR((p.get_closest_pt_on_polygon_edge(a, b, c) - p).len(), sample_best(tri, 3), 2e-2);
    const VEC2 p2(p.x, p.y), a2(a.x, a.y), b2(b.x, b.y);
    double best2 = 1e30;
    // Samples only between a2 and b2, so dist2d_pt_to_line too is held to the distance from the
    // segment.
    for (int s = 0; s <= 4000; ++s) best2 = std::min(best2, static_cast<double>((a2 + (b2 - a2) * (s / 4000.0f) - p2).len()));
    EXPECT_NEAR(dist2d_pt_to_line(p2, a2, b2), best2, 2e-2);
  }
  // The infinite line has no ends to stop at: the foot (3, 0) lies beyond the second point (1, 0).
  const VEC2 foot = verpos_pt_to_infinite_line(VEC2(3, 5), VEC2(0, 0), VEC2(1, 0));
  EXPECT_EQ(foot, VEC2(3, 0));
  EXPECT_FLOAT_EQ(dist2d_pt_to_pt(VEC2(0, 0), VEC2(3, 4)), 5.0f);
}

TEST(Vec, PointInTriangleByAngleSum) {
  const VEC a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
  // The slanted edge is x + y = 4: (1, 1) lies within it, (3, 3) beyond it, and (-1, 1) is outside
  // the edge x = 0. All three points lie in the triangle's plane.
  EXPECT_TRUE(VEC(1, 1, 0).is_in_polygon(a, b, c));
  EXPECT_FALSE(VEC(3, 3, 0).is_in_polygon(a, b, c));
  EXPECT_FALSE(VEC(-1, 1, 0).is_in_polygon(a, b, c));
}

TEST(Vec, NumericHelpers) {
  // Returns the exponent, 13 for 8192, and -1 for numbers that are no power of two. Powers stop at
  // 8192 here: 16384 is refused too, and IsPowerOf2 follows the same limit.
  EXPECT_EQ(get_times_of_2(3), -1);
  EXPECT_EQ(get_times_of_2(1), 0);
  EXPECT_EQ(get_times_of_2(8192), 13);
  EXPECT_EQ(get_times_of_2(16384), -1);
  EXPECT_TRUE(IsPowerOf2(1024));
  EXPECT_FALSE(IsPowerOf2(16384));
  EXPECT_FALSE(IsPowerOf2(0));
  // Pairs of input and nearest power of two. 12 is equally far from 8 and 16 and goes down, 700 is
  // nearer to 512 (188 against 324), and 800 is nearer to 1024 (224 against 288). 10000 lies above
  // the largest size and gives 1024.
  const std::pair<int, int> sizes[] = {{5, 8},      {12, 8},      {13, 16},     {700, 512},
                                       {800, 1024}, {8192, 8192}, {10000, 1024}, {16, 16}};
  for (auto [in, out] : sizes) EXPECT_EQ(GetNearSize(in), out) << in;
  EXPECT_TRUE(IsEqual(1.0f, 1.0009f, 0.001f));
  // In float, 1.001 - 1 comes out slightly above 0.001, so the pair is just outside the tolerance.
  EXPECT_FALSE(IsEqual(1.0f, 1.001f, 0.001f));
  EXPECT_TRUE(IsLess(1.0f, 1.01f, 0.001f));
  // A difference of 0.0005 is within the tolerance and counts as equal, hence not as less.
  EXPECT_FALSE(IsLess(1.0f, 1.0005f, 0.001f));
  EXPECT_TRUE(IsGreater(1.01f, 1.0f, 0.001f));
  // Of equal minima the first index wins. An empty list gives -1, and so does a list holding just
  // the largest float.
  EXPECT_EQ(get_min_value_index({3, 1, 1, 2}), 1);
  EXPECT_EQ(get_min_value_index({}), -1);
  EXPECT_EQ(get_min_value_index({3.4028235e38f}), -1);
}

TEST(Mat, ProductAppliesLeftFactorFirst) {
  std::mt19937 g(3);
  std::uniform_real_distribution<float> d(-3, 3);
  float va[16], vb[16];
  for (int i = 0; i < 16; ++i) {
    va[i] = d(g);
    vb[i] = d(g);
  }
  const MAT a(va), b(vb), p = a * b;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double want = 0;
      // The sum runs in double, so the tolerance only has to cover the rounding in the float
      // product.
      for (int k = 0; k < 4; ++k) want += static_cast<double>(a.m[r][k]) * b.m[k][c];
      EXPECT_NEAR(p.m[r][c], want, 1e-4) << r << c;
    }
  // Translate by t, then scale: (p + t) * s.
  const MAT ts = MAT::get_pan_matrix(1, 2, 3) * MAT::get_scaling_matrix(2, 3, 4);
  // (1 + 1) * 2 = 4, (1 + 2) * 3 = 9 and (1 + 3) * 4 = 16. In the other order x would be 1 * 2 + 1
  // = 3.
  EXPECT_EQ(VEC(1, 1, 1).get_vertex_transf(ts), VEC(4, 9, 16));
  EXPECT_EQ(MAT::get_pan_matrix(VEC(1, 2, 3))._42, 2.0f);
  // Scaling about a point keeps that point.
  const VEC c(5, -2, 7);
  expect_near(c.get_vertex_transf(MAT::get_scaling_matrix(3, 0.5f, -2, c)), d3(c), 1e-5, "scaling centre");
  // The point lies 1 away from the centre along x; three times that gives 5 + 3 = 8.
  expect_near(VEC(6, -2, 7).get_vertex_transf(MAT::get_scaling_matrix(3, 0.5f, -2, c)), {8, -2, 7}, 1e-5,
              "scaled offset");
}

TEST(Mat, InverseUndoesTheMatrix) {
  std::mt19937 g(5);
  std::uniform_real_distribution<float> d(-2, 2);
  for (int i = 0; i < 30; ++i) {
    // The rotation keeps volume and the scaling multiplies it by 1.5 * 0.5 * 2 = 1.5, so the
    // product can always be inverted.
    const MAT m = MAT::get_rotation_axis(random_vec(g, 1), d(g)) * MAT::get_scaling_matrix(1.5f, 0.5f, 2) *
                  MAT::get_pan_matrix(random_vec(g, 5));
    const MAT inv = m.get_inverse();
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (int k = 0; k < 4; ++k) sum += static_cast<double>(m.m[r][k]) * inv.m[k][c];
        EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-5);
      }
    MAT self = m;
    // The in-place form reports success with 1 and must give exactly the same elements as
    // get_inverse.
    EXPECT_EQ(self.inverse_self(), 1);
    EXPECT_EQ(self, inv);
  }
  // A full perspective-like matrix (fourth column used) as well.
  const MAT p(1, 2, 0, 1, 0, 1, 3, 0, 2, 0, 1, 1, 1, 1, 1, 2);
  const MAT pi = p.get_inverse();
  const MAT id = p * pi;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(id.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f);
  // A singular matrix has no inverse: it stays as it was.
  const MAT flat = MAT::get_scaling_matrix(1, 0, 1);
  EXPECT_EQ(flat.get_inverse(), flat);
  MAT f = flat;
  EXPECT_EQ(f.inverse_self(), 0);
  EXPECT_EQ(f, flat);
}

TEST(Mat, RotationsFollowTheLeftHandedConvention) {
  // About z by +90 degrees x goes to y; about x, y goes to z; about y, x goes to -z.
  const float q = static_cast<float>(kPi / 2);
  expect_near(VEC(1, 0, 0).get_vertex_transf(MAT::get_rotation_axis(VEC(0, 0, 1), q)), {0, 1, 0}, 1e-6, "z");
  expect_near(VEC(0, 1, 0).get_vertex_transf(MAT::get_rotation_axis(VEC(1, 0, 0), q)), {0, 0, 1}, 1e-6, "x");
  expect_near(VEC(1, 0, 0).get_vertex_transf(MAT::get_rotation_axis(VEC(0, 1, 0), q)), {0, 0, -1}, 1e-6, "y");
  std::mt19937 g(9);
  std::uniform_real_distribution<float> ang(-6, 6);
  for (int i = 0; i < 50; ++i) {
    // The axis is not normalized, so the matrix functions must do that themselves, as rodrigues
    // does.
    const VEC axis = random_vec(g, 3), c = random_vec(g, 5), p = random_vec(g, 5);
    const float a = ang(g);
    const MAT m = MAT::get_rotation_matrix(c, axis, a);
    // Turns the offset from the centre; the centre is added back in the comparison.
    const D3 rel = rodrigues(d3(p - c), d3(axis), a);
    expect_near(p.get_vertex_transf(m), {rel[0] + c.x, rel[1] + c.y, rel[2] + c.z}, 1e-4, "about a centre");
  }
  // An axis of length zero has no direction to turn about, and the result is the identity.
  EXPECT_TRUE(MAT::get_rotation_matrix(VEC(1, 2, 3), VEC(0, 0, 0), 1.0f).is_identity());
}

TEST(Mat, RotationFromOneDirectionToAnother) {
  std::mt19937 g(13);
  for (int i = 0; i < 50; ++i) {
    const VEC from = random_vec(g, 3), to = random_vec(g, 3), c = random_vec(g, 2);
    const MAT m = MAT::get_rotation_matrix(c, from, to);
    // Compared as a direction, so the centre's translation plays no part. The length must stay
    // that of from; only the direction is taken from to.
    const VEC turned = from.get_normal_transf(m);
    EXPECT_NEAR(turned.len(), from.len(), 1e-4);
    expect_near(turned.get_normalize(), d3(to.get_normalize()), 1e-4, "from onto to");
    expect_near(c.get_vertex_transf(m), d3(c), 1e-4, "centre stays");
  }
  // Parallel and opposite directions give a sound rotation, never NaN.
  const MAT same = MAT::get_rotation_matrix(VEC(0, 0, 0), VEC(1, 2, 3), VEC(2, 4, 6));
  ASSERT_TRUE(finite(same));
  expect_near(VEC(5, -1, 2).get_vertex_transf(same), {5, -1, 2}, 1e-5, "same direction");
  const MAT back = MAT::get_rotation_matrix(VEC(1, 1, 1), VEC(0, 1, 0), VEC(0, -3, 0));
  ASSERT_TRUE(finite(back));
  expect_near(VEC(0, 1, 0).get_normal_transf(back), {0, -1, 0}, 1e-5, "opposite");
  // Many axes turn a vector onto its opposite, so the full matrix is not fixed by the test. A
  // mirror would also map (0, 1, 0) to (0, -1, 0), hence the check that it is a proper rotation.
  EXPECT_FALSE(back.have_flip());
  // The directions differ by only 1e-8, too little for the float cosine to fall below 1, though
  // the cross product is not zero.
  const MAT near = MAT::get_rotation_matrix(VEC(0, 0, 0), VEC(1, 0, 0), VEC(1, 1e-8f, 0));
  EXPECT_TRUE(finite(near));
  // With a zero vector no particular rotation is asked for, just finite numbers.
  EXPECT_TRUE(finite(MAT::get_rotation_matrix(VEC(0, 0, 0), VEC(0, 0, 0), VEC(1, 0, 0))));
}

TEST(Mat, ChangeOfFrameAndMirrorTest) {
  std::mt19937 g(17);
  for (int i = 0; i < 20; ++i) {
    // An orthonormal frame from a random rotation.
    const MAT r = MAT::get_rotation_axis(random_vec(g, 1), 1.3f * i);
    // The rows of a rotation matrix are the turned x, y and z axes, which are perpendicular and of
    // unit length.
    const VEC ax(r._11, r._12, r._13), ay(r._21, r._22, r._23), az(r._31, r._32, r._33);
    const VEC o = random_vec(g, 4);
    const MAT m = MAT::get_custom_to_stand_matrix(o, ax * 2.0f, ay * 3.0f, az);  // lengths do not matter
    // Built from known frame coordinates, so 1.5, -2 and 0.25 must come back.
    const VEC p = o + ax * 1.5f + ay * -2.0f + az * 0.25f;
    expect_near(p.get_vertex_transf(m), {1.5, -2.0, 0.25}, 1e-4, "frame coordinates");
  }
  EXPECT_EQ(MAT::get_identity().have_flip(), 0);
  // One negative scale mirrors, while two cancel out to a rotation. A zero scale, whose
  // determinant is 0, is reported as a flip as well.
  EXPECT_EQ(MAT::get_scaling_matrix(-1, 1, 1).have_flip(), 1);
  EXPECT_EQ(MAT::get_scaling_matrix(-1, -1, 1).have_flip(), 0);
  EXPECT_EQ(MAT::get_scaling_matrix(0, 1, 1).have_flip(), 1);
  EXPECT_EQ(MAT::get_rotation_axis(VEC(1, 2, 3), 2.0f).have_flip(), 0);
}

TEST(Mat, ReflectionMirrorsAcrossThePlane) {
  std::mt19937 g(5);
  for (int i = 0; i < 20; ++i) {
    VEC n = random_vec(g, 1);
    const double l = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    // A very short vector gives no reliable direction and is skipped; the reflection formula needs
    // a unit normal.
    if (l < 1e-3) continue;
    n = n * float(1.0 / l);
    const VEC c = random_vec(g, 4), p = random_vec(g, 4);
    const MAT m = MAT::get_reflection_matrix(c, n);
    // p' = p - 2 ((p - c).n) n, worked in double.
    const D3 dp = d3(p), dc = d3(c), dn = d3(n);
    // The signed distance of p from the plane; moving twice that far against the normal lands on
    // the mirror image.
    const double s = dot({dp[0] - dc[0], dp[1] - dc[1], dp[2] - dc[2]}, dn);
    expect_near(p.get_vertex_transf(m), {dp[0] - 2 * s * dn[0], dp[1] - 2 * s * dn[1], dp[2] - 2 * s * dn[2]}, 1e-4,
                "reflected point");
    expect_near(c.get_vertex_transf(m), dc, 1e-4, "the plane's point stays");
    EXPECT_EQ(m.have_flip(), 1);
    // Reflecting twice gives back the point.
    expect_near(p.get_vertex_transf(m * m), dp, 1e-4, "twice is the identity");
  }
  const MAT x = MAT::get_reflection_matrix(VEC(2, 0, 0), VEC(1, 0, 0));
  // Mirroring at x = 2 maps x to 4 - x, which is the -1 in the first row and the 4 in the
  // translation row.
  EXPECT_EQ(x, MAT(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 0, 0, 1));
}

TEST(Quat, MatrixRotatesLikeTheQuaternion) {
  std::mt19937 g(19);
  for (int i = 0; i < 50; ++i) {
    // Fixing w at 0.5 keeps the length at 0.5 or more, so the division below cannot be by zero.
    QUAT q(random_vec(g, 1).x, random_vec(g, 1).y, random_vec(g, 1).z, 0.5f);
    const float l = std::sqrt(q.dot(q));
    q = QUAT(q.x / l, q.y / l, q.z / l, q.w / l);
    const VEC p = random_vec(g, 5);
    expect_near(p.get_vertex_transf(MAT::get_matrix_from_quat(q)), quat_rotate(q, d3(p)), 1e-4, "q v q*");
    // The axis-angle quaternion turns the same way as the axis-angle matrix.
    const VEC axis = random_vec(g, 2);
    // Runs from -10 to 24.3 radians, so turns in both directions and of more than a full circle
    // are covered.
    const float a = 0.7f * i - 10;
    expect_near(p.get_vertex_transf(MAT::get_matrix_from_quat(QUAT::from_axis_angle(axis, a))),
                rodrigues(d3(p), d3(axis), a), 1e-4, "axis angle");
  }
  QUAT id(1, 2, 3, 4);
  id.make_identity();
  EXPECT_EQ(id, QUAT(0, 0, 0, 1));
  EXPECT_TRUE(MAT::get_matrix_from_quat(id).is_identity());
}

TEST(Quat, SlerpFollowsTheShorterArc) {
  // This axis has length 3, so from_axis_angle must normalize it.
  const VEC axis(1, 2, -2);
  const QUAT a = QUAT::from_axis_angle(axis, 0.4f);
  const QUAT b = QUAT::from_axis_angle(axis, 2.0f);
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    QUAT r;
    r.slerp(t, a, b);
    // Both ends turn about the same axis, so the blend is a plain angle between 0.4 and 2.0: t =
    // 0.5 gives 1.2.
    const double angle = 0.4 + t * 1.6;
    const D3 p = quat_rotate(r, {1, 0, 0});
    const D3 want = rodrigues({1, 0, 0}, d3(axis), angle);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], want[k], 1e-5) << t;
    // The blend must stay a unit quaternion, since quat_rotate relies on it.
    EXPECT_NEAR(r.dot(r), 1.0, 1e-5);
    // -b is the same rotation: the blend must not take the long way round.
    QUAT s;
    // The dot product of a and b is cos 0.8, about 0.70, and negative for -b. That sign shows that
    // one end has to be negated before blending.
    s.slerp(t, a, QUAT(-b.x, -b.y, -b.z, -b.w));
    const D3 ps = quat_rotate(s, {1, 0, 0});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ps[k], want[k], 1e-5) << t;
  }
  // Equal rotations blend without NaN.
  QUAT same;
  // The angle between the two is 0, where the usual weights would divide a sine of 0 by a sine of
  // 0.
  same.slerp(0.3f, a, a);
  EXPECT_NEAR(same.x, a.x, 1e-6);
  EXPECT_NEAR(same.w, a.w, 1e-6);
}
