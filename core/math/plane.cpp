/*
 * Builds planes from points, a normal or a distance, and tests directions and segments against
 * them. Building from a point sets d so that signed_dist_to gives zero there.
 */
#include "core/math/plane.h"

#include <cmath>

void plane::build_from_points(const VEC& p0, const VEC& p1, const VEC& p2) {
  normal = (p1 - p0).cross(p2 - p0);
  normal.normalize_self();
  d = -normal.dot(p0);
}

void plane::build_from_point_normal(const VEC& p, const VEC& n) {
  normal = n;
  d = -n.dot(p);
}

void plane::build_from_normal_dist(const VEC& n, float dist) {
  normal = n;
  d = dist;
}

void plane::normalize() {
  const float l = normal.len();
  if (!(l > 0.0f)) return;
  const float inv = 1.0f / l;
  normal *= inv;
  d *= inv;
}

int plane::get_relation(const VEC& v) const {
  const float s = normal.dot(v);
  if (s < -0.001f) return -1;
  if (s > 0.001f) return 1;
  return 0;
}

int plane::segment_int(const VEC& start, const VEC& delta, const VEC& on_plane, VEC& out) const {
  const float den = normal.dot(delta);
  // den grows with the lengths of normal and delta, so the tolerance is not a pure angle.
  if (IsEqual(den, 0.0f, 0.001f)) return 0;
  const float t = (on_plane - start).dot(normal) / den;
  // Excluding 0 but including 1 counts a crossing at the joint of two chained segments once.
  if (!(t > 0.0f && t <= 1.0f)) return 0;
  out = start + delta * t;
  return 1;
}
