/*
 * Builds view, projection, translation and scaling matrices for row vectors and carries points
 * between object space and pixels. Projecting multiplies world, view and projection into one
 * matrix, sends the point through it with the divide by w, then stretches the -1 to 1 range onto
 * the viewport. Unprojecting undoes the viewport step first and then applies the inverse of the
 * same product. The functions share no state. Several builders write only the elements that differ
 * from the identity, so they count on a default-constructed Matrix being one.
 */
#include "platform/gfx/d3dxmath.h"

#include <cmath>
#include <limits>

namespace gfx {

namespace {

Vector3 sub(const Vector3& a, const Vector3& b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 cross(const Vector3& a, const Vector3& b) {
  return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector divides 0 by 0 here, which is how a degenerate look-at ends up with NaN elements.
Vector3 unit(const Vector3& v) {
  const float len = std::sqrt(dot(v, v));
  return Vector3{v.x / len, v.y / len, v.z / len};
}

}  // namespace

Matrix matrix_look_at_lh(const Vector3& eye, const Vector3& at, const Vector3& up) {
  const Vector3 z = unit(sub(at, eye));
  // The operand order makes the system left-handed: up (0,1,0) and z (0,0,1) give x = (1,0,0).
  const Vector3 x = unit(cross(up, z));
  // No unit() is needed, since z and x are already perpendicular and of length 1.
  const Vector3 y = cross(z, x);
  Matrix m;
  m.m[0][0] = x.x; m.m[0][1] = y.x; m.m[0][2] = z.x; m.m[0][3] = 0;
  m.m[1][0] = x.y; m.m[1][1] = y.y; m.m[1][2] = z.y; m.m[1][3] = 0;
  m.m[2][0] = x.z; m.m[2][1] = y.z; m.m[2][2] = z.z; m.m[2][3] = 0;
  m.m[3][0] = -dot(x, eye);
  m.m[3][1] = -dot(y, eye);
  m.m[3][2] = -dot(z, eye);
  m.m[3][3] = 1;
  return m;
}

Matrix matrix_perspective_fov_lh(float fov_y, float aspect, float zn, float zf) {
  const float ys = 1.0f / std::tan(fov_y * 0.5f);
  const float xs = ys / aspect;
  // With zn = 1 and zf = 2, q is 2 and the offset -2: z = 1 gives (2 - 2) / 1 = 0, z = 2 gives (4
  // - 2) / 2 = 1.
  const float q = zf / (zf - zn);
  Matrix m;
  m.m[0][0] = xs;
  m.m[1][1] = ys;
  m.m[2][2] = q;
  // Copies view-space z into w, so the later divide by w shrinks distant points.
  m.m[2][3] = 1;
  m.m[3][2] = -zn * q;
  m.m[3][3] = 0;
  return m;
}

Matrix matrix_ortho_lh(float w, float h, float zn, float zf) {
  Matrix m;
  m.m[0][0] = 2.0f / w;
  m.m[1][1] = 2.0f / h;
  m.m[2][2] = 1.0f / (zf - zn);
  m.m[3][2] = zn / (zn - zf);
  return m;
}

Matrix matrix_translation(float x, float y, float z) {
  Matrix m;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

Matrix matrix_scaling(float x, float y, float z) {
  Matrix m;
  m.m[0][0] = x;
  m.m[1][1] = y;
  m.m[2][2] = z;
  return m;
}

bool matrix_inverse(const Matrix& src, Matrix& out) {
  // Gauss-Jordan elimination with partial pivoting, in double precision.
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = src.m[i][j];
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  for (int c = 0; c < 4; ++c) {
    int p = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    // The negated comparison also catches a NaN pivot. Returning here leaves out alone, because it
    // is written only after the last column.
    if (!(std::fabs(a[p][c]) > 0.0) || !std::isfinite(a[p][c])) return false;
    if (p != c)
      for (int j = 0; j < 8; ++j) std::swap(a[p][j], a[c][j]);
    const double inv = 1.0 / a[c][c];
    for (int j = 0; j < 8; ++j) a[c][j] *= inv;
    // Clears the column above and below the pivot, so the left half ends as the identity and the
    // right half as the inverse.
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      if (f == 0.0) continue;
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out.m[i][j] = float(a[i][j + 4]);
  return true;
}

Vector3 vec3_transform_coord(const Vector3& v, const Matrix& m) {
  const double x = double(v.x) * m.m[0][0] + double(v.y) * m.m[1][0] + double(v.z) * m.m[2][0] + m.m[3][0];
  const double y = double(v.x) * m.m[0][1] + double(v.y) * m.m[1][1] + double(v.z) * m.m[2][1] + m.m[3][1];
  const double z = double(v.x) * m.m[0][2] + double(v.y) * m.m[1][2] + double(v.z) * m.m[2][2] + m.m[3][2];
  const double w = double(v.x) * m.m[0][3] + double(v.y) * m.m[1][3] + double(v.z) * m.m[2][3] + m.m[3][3];
  return Vector3{float(x / w), float(y / w), float(z / w)};
}

ProjViewport proj_viewport(const Viewport& vp) {
  return ProjViewport{float(vp.x), float(vp.y), float(vp.width), float(vp.height), vp.min_z, vp.max_z};
}

Vector3 vec3_project(const Vector3& v, const ProjViewport& vp, const Matrix& proj, const Matrix& view,
                     const Matrix& world) {
  const Vector3 c = vec3_transform_coord(v, world * view * proj);
  // Clip y points up and pixel y down, hence 1 - c.y. At x = 0 and width 800, c.x = 0 lands on
  // 400.
  return Vector3{vp.x + (1.0f + c.x) * vp.width * 0.5f, vp.y + (1.0f - c.y) * vp.height * 0.5f,
                 vp.min_z + c.z * (vp.max_z - vp.min_z)};
}

Vector3 vec3_unproject(const Vector3& v, const ProjViewport& vp, const Matrix& proj, const Matrix& view,
                       const Matrix& world) {
  Matrix inv;
  if (!matrix_inverse(world * view * proj, inv)) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return Vector3{nan, nan, nan};
  }
  const float depth = vp.max_z - vp.min_z;
  // Solves the viewport formulas of vec3_project for c. An empty depth range cannot be divided by,
  // so depth 0 is used.
  const Vector3 c{2.0f * (v.x - vp.x) / vp.width - 1.0f, 1.0f - 2.0f * (v.y - vp.y) / vp.height,
                  depth != 0.0f ? (v.z - vp.min_z) / depth : 0.0f};
  return vec3_transform_coord(c, inv);
}

}  // namespace gfx
