/*
 * Implements the geometry and numeric helpers behind the vector types, as stateless functions that
 * return new values, except for in-place normalising. Transforms expand the row-vector product by
 * hand. The triangle tests are built from smaller steps: containment from normalised directions
 * and clamped angles, the nearest edge point from three segment queries. Most degenerate input is
 * settled by a comparison before a division.
 */
#include "core/math/vec.h"

#include <cfloat>
#include <climits>

#include "core/math/mat.h"

namespace {

// Half away from zero, then toward zero; values beyond int stop at its ends.
int round_half_away(float v) {
  const float r = v > 0.0f ? v + 0.5f : v - 0.5f;
  // Both range tests are negated so that NaN, which fails every comparison, is caught here and
  // never reaches the cast.
  if (!(r > static_cast<float>(INT_MIN))) return r != r ? 0 : INT_MIN;  // NaN gives 0
  if (!(r < static_cast<float>(INT_MAX))) return INT_MAX;
  return static_cast<int>(r);
}

}  // namespace

VEC::operator IPoint() const { return IPoint(round_half_away(x), round_half_away(y)); }

float VEC::get_angle_in_radian(const VEC& v) const { return safe_acos(get_angle_cos(v)); }

VEC VEC::get_vertex_transf(const MAT& m) const {
  VEC r(x * m._11 + y * m._21 + z * m._31 + m._41, x * m._12 + y * m._22 + z * m._32 + m._42,
        x * m._13 + y * m._23 + z * m._33 + m._43);
  const float w = x * m._14 + y * m._24 + z * m._34 + m._44;
  if (w != 1.0f) {
    const float inv = 1.0f / w;
    r.x *= inv;
    r.y *= inv;
    r.z *= inv;
  }
  return r;
}

VEC VEC::get_normal_transf(const MAT& m) const {
  return VEC(x * m._11 + y * m._21 + z * m._31, x * m._12 + y * m._22 + z * m._32, x * m._13 + y * m._23 + z * m._33);
}

int VEC::is_parallel(const VEC& v) const {
  // Two zero vectors count as parallel only through this test: their cosine is 0/0, and NaN fails
  // the comparison below.
  if (*this == v) return 1;
  static const float kOneDegreeCos = std::cos(0.017453292f);
  return get_angle_cos(v) > kOneDegreeCos;
}

int VEC::is_normalized(float eps) const { return IsEqual(len(), 1.0f, eps); }

int VEC::is_identity() const { return IsEqual(len(), 1.0f, 0.001f); }

void VEC::normalize_self() {
  const float l = len();
  // A zero or denormal length leaves the vector as it was, so the result is not always of unit
  // length.
  if (l > FLT_MIN) {
    const float inv = 1.0f / l;
    x *= inv;
    y *= inv;
    z *= inv;
  }
}

int VEC::is_in_polygon(const VEC& a, const VEC& b, const VEC& c) const {
  const VEC na = (*this - a).get_normalize();
  const VEC nb = (*this - b).get_normalize();
  const VEC nc = (*this - c).get_normalize();
  // Seen from inside, the three vertices span a full turn, 2 pi; from elsewhere in the plane the
  // angles add up to less.
  const float sum = safe_acos(na.dot(nb)) + safe_acos(nb.dot(nc)) + safe_acos(nc.dot(na));
  return std::fabs(sum - 6.28318f) < 0.001f;
}

VEC VEC::get_closest_pt_on_line(const VEC& a, const VEC& b) const {
  const VEC v = *this - a;
  VEC d = b - a;
  const float l = d.len();
  // With a equal to b, d stays zero, t becomes 0 and the answer is a.
  if (l != 0.0f) d = d / l;
  const float t = d.dot(v);
  if (t <= 0.0f) return a;
  if (t >= l) return b;
  return a + d * t;
}

VEC VEC::get_closest_pt_on_polygon_edge(const VEC& a, const VEC& b, const VEC& c) const {
  const VEC cand[3] = {get_closest_pt_on_line(a, b), get_closest_pt_on_line(b, c), get_closest_pt_on_line(c, a)};
  int best = 0;
  float best_d = (cand[0] - *this).lensq();
  for (int i = 1; i < 3; ++i) {
    const float d = (cand[i] - *this).lensq();
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return cand[best];
}

int get_times_of_2(int n) {
  for (int k = 0; k <= 13; ++k)
    if (n == (1 << k)) return k;
  return -1;
}

bool IsPowerOf2(int n) { return get_times_of_2(n) >= 0; }

int GetNearSize(int n) {
  if (n < 8) return 8;
  for (int k = 3; k <= 12; ++k) {
    const int lo = 1 << k;
    const int hi = 1 << (k + 1);
    if (n == lo || n == hi) return n;
    // For 12 the distances to 8 and 16 are both 4, giving 8; 13 gives 16.
    if (n >= lo && n < hi) return (n - lo <= hi - n) ? lo : hi;
  }
  return 1024;
}

float dist2d_pt_to_pt(const VEC2& p, const VEC2& q) { return (p - q).len(); }

float dist2d_pt_to_line(const VEC2& p, const VEC2& a, const VEC2& b) {
  const VEC2 d = b - a;
  const float h = (p - a).dot(d);
  if (h <= 0.0f) return (p - a).len();
  const float dd = d.dot(d);
  // Both h and dd carry the segment's length as a factor, so no root is needed to compare them.
  // For a (0,0), b (10,0), p (4,3): h is 40, dd 100, the foot (4,0) and the distance 3.
  if (dd > h) return (p - (a + d * (h / dd))).len();
  return (p - b).len();
}

VEC2 verpos_pt_to_infinite_line(const VEC2& p, const VEC2& a, const VEC2& b) {
  const VEC2 d = b - a;
  // Needs a and b to differ, since the divisor is their squared distance.
  const float t = (p - a).dot(d) / d.dot(d);
  return a + d * t;
}

int is_same_direction(const VEC2& u, const VEC2& v) { return u.dot(v) >= 0.0f; }

int get_min_value_index(const std::vector<float>& values) {
  float lowest = FLT_MAX;
  int index = -1;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // NaN and values of FLT_MAX or more never pass, so a list of nothing else also gives -1.
    if (values[i] < lowest) {
      lowest = values[i];
      index = static_cast<int>(i);
    }
  }
  return index;
}
