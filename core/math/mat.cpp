/*
 * Multiplies and inverts 4x4 matrices and builds the usual transforms for row vectors. Products
 * read from left to right, so scaling or rotating about a point is written as a move of that point
 * to the origin, the plain transform, then the move back. The builders start from the identity and
 * overwrite only the entries they need, or combine simpler builders. Both public inverses share
 * one routine that writes its output only on success.
 */
#include "core/math/mat.h"

#include <cmath>

// p must hold 16 floats, row by row: p[4] lands in _21 and p[12] in _41.
MAT::MAT(const float* p) {
  for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = p[i];
}

MAT::MAT(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31, float m32,
         float m33, float m34, float m41, float m42, float m43, float m44)
    : _11(m11), _12(m12), _13(m13), _14(m14), _21(m21), _22(m22), _23(m23), _24(m24),
      _31(m31), _32(m32), _33(m33), _34(m34), _41(m41), _42(m42), _43(m43), _44(m44) {}

// Compares exactly, without tolerance: 0 equals -0, and a matrix holding a NaN is not equal even
// to itself.
bool MAT::operator==(const MAT& o) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m[r][c] != o.m[r][c]) return false;
  return true;
}

MAT MAT::operator*(const MAT& o) const {
  // The result is gathered in a separate matrix because every entry of both operands is read for
  // several results; operator*= may then assign it over its own operand.
  MAT r;
  r._11 = _11 * o._11 + _12 * o._21 + _13 * o._31 + _14 * o._41;
  r._12 = _11 * o._12 + _12 * o._22 + _13 * o._32 + _14 * o._42;
  r._13 = _11 * o._13 + _12 * o._23 + _13 * o._33 + _14 * o._43;
  r._14 = _11 * o._14 + _12 * o._24 + _13 * o._34 + _14 * o._44;
  r._21 = _21 * o._11 + _22 * o._21 + _23 * o._31 + _24 * o._41;
  r._22 = _21 * o._12 + _22 * o._22 + _23 * o._32 + _24 * o._42;
  r._23 = _21 * o._13 + _22 * o._23 + _23 * o._33 + _24 * o._43;
  r._24 = _21 * o._14 + _22 * o._24 + _23 * o._34 + _24 * o._44;
  r._31 = _31 * o._11 + _32 * o._21 + _33 * o._31 + _34 * o._41;
  r._32 = _31 * o._12 + _32 * o._22 + _33 * o._32 + _34 * o._42;
  r._33 = _31 * o._13 + _32 * o._23 + _33 * o._33 + _34 * o._43;
  r._34 = _31 * o._14 + _32 * o._24 + _33 * o._34 + _34 * o._44;
  r._41 = _41 * o._11 + _42 * o._21 + _43 * o._31 + _44 * o._41;
  r._42 = _41 * o._12 + _42 * o._22 + _43 * o._32 + _44 * o._42;
  r._43 = _41 * o._13 + _42 * o._23 + _43 * o._33 + _44 * o._43;
  r._44 = _41 * o._14 + _42 * o._24 + _43 * o._34 + _44 * o._44;
  return r;
}

void MAT::set_identity() {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
}

MAT MAT::get_identity() {
  MAT r;
  r.set_identity();
  return r;
}

// Rounding counts: a matrix multiplied by its computed inverse may miss the identity by a last
// digit and answer 0 here.
int MAT::is_identity() const { return *this == get_identity(); }

namespace {

// Inverse by the adjugate: each entry of the inverse is a 3x3 cofactor
// divided by the determinant. Worked in double so that well-conditioned
// matrices come back to float exactly as far as float allows.
bool invert(const MAT& a, MAT* out) {
  // Working from a copy lets out be the same matrix as a, which is how inverse_self calls this.
  double s[16];
  for (int i = 0; i < 16; ++i) s[i] = a.m[i / 4][i % 4];
  double inv[16];
  // The cofactors are stored already transposed: the one belonging to s[1] (row 0, column 1) goes
  // to inv[4] (row 1, column 0).
  inv[0] = s[5] * s[10] * s[15] - s[5] * s[11] * s[14] - s[9] * s[6] * s[15] + s[9] * s[7] * s[14] +
           s[13] * s[6] * s[11] - s[13] * s[7] * s[10];
  inv[4] = -s[4] * s[10] * s[15] + s[4] * s[11] * s[14] + s[8] * s[6] * s[15] - s[8] * s[7] * s[14] -
           s[12] * s[6] * s[11] + s[12] * s[7] * s[10];
  inv[8] = s[4] * s[9] * s[15] - s[4] * s[11] * s[13] - s[8] * s[5] * s[15] + s[8] * s[7] * s[13] +
           s[12] * s[5] * s[11] - s[12] * s[7] * s[9];
  inv[12] = -s[4] * s[9] * s[14] + s[4] * s[10] * s[13] + s[8] * s[5] * s[14] - s[8] * s[6] * s[13] -
            s[12] * s[5] * s[10] + s[12] * s[6] * s[9];
  inv[1] = -s[1] * s[10] * s[15] + s[1] * s[11] * s[14] + s[9] * s[2] * s[15] - s[9] * s[3] * s[14] -
           s[13] * s[2] * s[11] + s[13] * s[3] * s[10];
  inv[5] = s[0] * s[10] * s[15] - s[0] * s[11] * s[14] - s[8] * s[2] * s[15] + s[8] * s[3] * s[14] +
           s[12] * s[2] * s[11] - s[12] * s[3] * s[10];
  inv[9] = -s[0] * s[9] * s[15] + s[0] * s[11] * s[13] + s[8] * s[1] * s[15] - s[8] * s[3] * s[13] -
           s[12] * s[1] * s[11] + s[12] * s[3] * s[9];
  inv[13] = s[0] * s[9] * s[14] - s[0] * s[10] * s[13] - s[8] * s[1] * s[14] + s[8] * s[2] * s[13] +
            s[12] * s[1] * s[10] - s[12] * s[2] * s[9];
  inv[2] = s[1] * s[6] * s[15] - s[1] * s[7] * s[14] - s[5] * s[2] * s[15] + s[5] * s[3] * s[14] +
           s[13] * s[2] * s[7] - s[13] * s[3] * s[6];
  inv[6] = -s[0] * s[6] * s[15] + s[0] * s[7] * s[14] + s[4] * s[2] * s[15] - s[4] * s[3] * s[14] -
           s[12] * s[2] * s[7] + s[12] * s[3] * s[6];
  inv[10] = s[0] * s[5] * s[15] - s[0] * s[7] * s[13] - s[4] * s[1] * s[15] + s[4] * s[3] * s[13] +
            s[12] * s[1] * s[7] - s[12] * s[3] * s[5];
  inv[14] = -s[0] * s[5] * s[14] + s[0] * s[6] * s[13] + s[4] * s[1] * s[14] - s[4] * s[2] * s[13] -
            s[12] * s[1] * s[6] + s[12] * s[2] * s[5];
  inv[3] = -s[1] * s[6] * s[11] + s[1] * s[7] * s[10] + s[5] * s[2] * s[11] - s[5] * s[3] * s[10] -
           s[9] * s[2] * s[7] + s[9] * s[3] * s[6];
  inv[7] = s[0] * s[6] * s[11] - s[0] * s[7] * s[10] - s[4] * s[2] * s[11] + s[4] * s[3] * s[10] +
           s[8] * s[2] * s[7] - s[8] * s[3] * s[6];
  inv[11] = -s[0] * s[5] * s[11] + s[0] * s[7] * s[9] + s[4] * s[1] * s[11] - s[4] * s[3] * s[9] -
            s[8] * s[1] * s[7] + s[8] * s[3] * s[5];
  inv[15] = s[0] * s[5] * s[10] - s[0] * s[6] * s[9] - s[4] * s[1] * s[10] + s[4] * s[2] * s[9] +
            s[8] * s[1] * s[6] - s[8] * s[2] * s[5];
  // Expansion along the first row of a, reusing the cofactors above. For a diagonal of 2, 4, 5, 1,
  // inv[0] is 20 and det is 40, so the first entry of the inverse is 20 / 40 = 0.5.
  const double det = s[0] * inv[0] + s[1] * inv[4] + s[2] * inv[8] + s[3] * inv[12];
  // Only an exact zero counts as singular; a nearly singular matrix goes on and yields very large
  // entries. Infinite or NaN input is refused too. Nothing has been written to out yet, and both
  // callers rely on that.
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double r = 1.0 / det;
  for (int i = 0; i < 16; ++i) out->m[i / 4][i % 4] = static_cast<float>(inv[i] * r);
  return true;
}

}  // namespace

MAT MAT::get_inverse() const {
  MAT r = *this;
  // On failure r is still the copy of this matrix. The result is dropped here, so a caller who
  // must know whether an inverse exists needs inverse_self.
  invert(*this, &r);
  return r;
}

int MAT::inverse_self() { return invert(*this, this) ? 1 : 0; }

MAT MAT::get_pan_matrix(const VEC& t) { return get_pan_matrix(t.x, t.y, t.z); }

MAT MAT::get_pan_matrix(float x, float y, float z) {
  MAT r = get_identity();
  r._41 = x;
  r._42 = y;
  r._43 = z;
  return r;
}

MAT MAT::get_scaling_matrix(float sx, float sy, float sz) {
  MAT r = get_identity();
  r._11 = sx;
  r._22 = sy;
  r._33 = sz;
  return r;
}

MAT MAT::get_scaling_matrix(float sx, float sy, float sz, const VEC& c) {
  // c itself stays put. With sx = 2 and c.x = 3, x = 5 goes to 2, then 4, then 7.
  return get_pan_matrix(-c) * get_scaling_matrix(sx, sy, sz) * get_pan_matrix(c);
}

MAT MAT::get_reflection_matrix(const VEC& c, const VEC& n) {
  // For c = (0, 0, 2) and n = (0, 0, 1), d is -2, _33 becomes -1 and _43 becomes 4: z = 5 maps to
  // -1, while z = 2 stays.
  const float d = -n.dot(c);
  const float v[3] = {n.x, n.y, n.z};
  MAT r = get_identity();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r.m[i][j] -= 2.0f * v[i] * v[j];
    r.m[3][i] = -2.0f * d * v[i];
  }
  return r;
}

MAT MAT::get_rotation_axis(const VEC& axis, float radians) {
  // Row i is the image of the i-th unit vector under the rotation
  // v' = v cos a + (k x v) sin a + k (k . v)(1 - cos a), k the unit axis.
  const float l = axis.len();
  // Written as a negated test so that a NaN length is caught as well; dividing by such a length
  // would fill the matrix with NaN.
  if (!(l > 0.0f) || !std::isfinite(l)) return get_identity();
  const VEC k = axis / l;
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  const float t = 1.0f - c;
  MAT r = get_identity();
  // A quarter turn about z has t = 1, c near 0 and s = 1, so _12 is 1 and _21 is -1: x goes to y,
  // and y to -x.
  r._11 = t * k.x * k.x + c;
  r._12 = t * k.x * k.y + s * k.z;
  r._13 = t * k.x * k.z - s * k.y;
  r._21 = t * k.x * k.y - s * k.z;
  r._22 = t * k.y * k.y + c;
  r._23 = t * k.y * k.z + s * k.x;
  r._31 = t * k.x * k.z + s * k.y;
  r._32 = t * k.y * k.z - s * k.x;
  r._33 = t * k.z * k.z + c;
  return r;
}

MAT MAT::get_rotation_matrix(const VEC& c, const VEC& axis, float radians) {
  return get_pan_matrix(-c) * get_rotation_axis(axis, radians) * get_pan_matrix(c);
}

MAT MAT::get_rotation_matrix(const VEC& c, const VEC& from, const VEC& to) {
  const float lf = from.len();
  const float lt = to.len();
  if (!(lf > 0.0f) || !(lt > 0.0f)) return get_identity();
  // The order matters: a positive turn about from x to leads from `from` towards `to`, as x cross
  // y gives z. The length of the product is lf * lt * sin(angle), so scaling it by lf * lt makes
  // the parallel test independent of the input lengths.
  VEC axis = from.cross(to);
  // Parallel or nearly so: the cross product no longer names an axis.
  if (axis.len() <= 1e-6f * lf * lt) {
    if (from.dot(to) > 0.0f) return get_identity();
    // Opposite: half a turn about any axis perpendicular to `from`, here the
    // cross product with the unit axis least aligned with it.
    const VEC f = from / lf;
    const float ax = std::fabs(f.x), ay = std::fabs(f.y), az = std::fabs(f.z);
    // The smallest component of a unit vector is at most about 0.577, so this cross product cannot
    // come near zero. For f = (0, 0, 1) the helper is x and the axis y.
    const VEC helper = (ax <= ay && ax <= az) ? VEC(1, 0, 0) : (ay <= az ? VEC(0, 1, 0) : VEC(0, 0, 1));
    axis = f.cross(helper);
    return get_rotation_matrix(c, axis, 3.14159265358979f);
  }
  return get_rotation_matrix(c, axis, from.get_angle_in_radian(to));
}

// q must be unit length, as it is not normalised here. For q = (0, 0, s, s) with s * s = 0.5, _11
// is 0 and _12 is 1: a quarter turn from x to y.
MAT MAT::get_matrix_from_quat(const QUAT& q) {
  // Row i is the image of the i-th unit vector under v -> q v q*.
  MAT r = get_identity();
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  r._11 = 1.0f - 2.0f * (yy + zz);
  r._12 = 2.0f * (xy + wz);
  r._13 = 2.0f * (xz - wy);
  r._21 = 2.0f * (xy - wz);
  r._22 = 1.0f - 2.0f * (xx + zz);
  r._23 = 2.0f * (yz + wx);
  r._31 = 2.0f * (xz + wy);
  r._32 = 2.0f * (yz - wx);
  r._33 = 1.0f - 2.0f * (xx + yy);
  return r;
}

MAT MAT::get_custom_to_stand_matrix(const VEC& origin, const VEC& ax, const VEC& ay, const VEC& az) {
  const VEC x = ax.get_normalize(), y = ay.get_normalize(), z = az.get_normalize();
  // The axes stand in the columns, so each result coordinate is the dot product with one axis.
  // With origin (1, 0, 0) and ax = (0, 2, 0), the point (1, 3, 0) gets x = 3. The axes are
  // normalised but not made perpendicular.
  const MAT r(x.x, y.x, z.x, 0.0f, x.y, y.y, z.y, 0.0f, x.z, y.z, z.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
  return get_pan_matrix(-origin) * r;
}

int MAT::have_flip() const {
  // Compares the image of z with the cross product of the images of x and y. Scaling by (1, 1, -1)
  // leaves that product at (0, 0, 1) but sends z to (0, 0, -1), so the answer is 1.
  const VEC x = VEC(1, 0, 0).get_normal_transf(*this);
  const VEC y = VEC(0, 1, 0).get_normal_transf(*this);
  const VEC z = VEC(0, 0, 1).get_normal_transf(*this);
  return !x.cross(y).is_same_direction(z);
}
