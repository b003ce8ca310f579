/*
 * Tests a ray against a box, by narrowing one interval over three axes, and against a triangle, by
 * its barycentric coordinates; both write t only on a hit.
 */
#include "outside/lfmdl/pickmath.h"

#include <cmath>

namespace lf3dmath {

bool ray_box(const CBox& box, const CRay& ray, float& t) {
  if (!box.is_valid()) return false;
  float t0 = 0.0f, t1 = INFINITY;
  for (int a = 0; a < 3; ++a) {
    const float o = ray.origin[a], d = ray.direction[a];
    // Parallel to these two faces: dividing is avoided, and the origin must already lie between
    // them.
    if (std::fabs(d) < 1e-30f) {
      if (o < box.min[a] || o > box.max[a]) return false;
      continue;
    }
    float n = (box.min[a] - o) / d, f = (box.max[a] - o) / d;
    if (n > f) std::swap(n, f);
    if (n > t0) t0 = n;
    if (f < t1) t1 = f;
    if (t0 > t1) return false;
  }
  t = t0;
  return true;
}

bool ray_triangle(const CRay& ray, const VEC& a, const VEC& b, const VEC& c, float& t) {
  const VEC e1 = b - a, e2 = c - a;
  const VEC p = ray.direction.cross(e2);
  const float det = e1.dot(p);
  // A determinant near zero means the ray runs along the triangle's plane or the triangle has no
  // area.
  if (std::fabs(det) < 1e-20f) return false;
  const float inv = 1.0f / det;
  const VEC s = ray.origin - a;
  const float u = s.dot(p) * inv;
  if (u < 0.0f || u > 1.0f) return false;
  const VEC q = s.cross(e1);
  const float v = ray.direction.dot(q) * inv;
  if (v < 0.0f || u + v > 1.0f) return false;
  const float tt = e2.dot(q) * inv;
  if (tt < 0.0f) return false;
  t = tt;
  return true;
}

}  // namespace lf3dmath
