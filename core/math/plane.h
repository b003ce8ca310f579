// The plane a*x + b*y + c*z + d = 0 with normal (a, b, c).
#pragma once

#include "core/math/vec.h"

struct plane {
  VEC normal{0.0f, 0.0f, 0.0f};
  float d = 0.0f;

  plane() = default;

  // Through three points; the normal is (p1 - p0) x (p2 - p0), made unit
  // length (a degenerate triangle leaves it zero).
  void build_from_points(const VEC& p0, const VEC& p1, const VEC& p2);
  // Through p with the normal n as given (not normalised).
  void build_from_point_normal(const VEC& p, const VEC& n);
  void build_from_normal_dist(const VEC& n, float dist);
  // Divides all four by the length of the normal; a zero normal is left alone.
  void normalize();

  // normal . p + d: positive on the side the normal points to.
  float signed_dist_to(const VEC& p) const { return normal.dot(p) + d; }
  float dist_to_point(const VEC& p) const { return signed_dist_to(p); }
  // Sign of normal . v (d unused): -1, 0 or 1 with the tolerance 0.001.
  int get_relation(const VEC& v) const;
  // 1 unless normal . v > 0.001: the plane faces a viewer looking along v.
  int is_front_face_to(const VEC& v) const { return !(normal.dot(v) > 0.001f); }
  // Where the segment start -> start + delta crosses the plane through
  // on_plane with this plane's normal (d unused): 1 and out when it crosses
  // at a parameter in (0, 1], else 0.
  int segment_int(const VEC& start, const VEC& delta, const VEC& on_plane, VEC& out) const;
};
