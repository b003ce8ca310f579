// Quaternion x, y, z, w; the identity is (0, 0, 0, 1). A unit quaternion
// (axis * sin(a/2), cos(a/2)) stands for the rotation by a about the axis, with
// the same sense as MAT::get_rotation_axis.
#pragma once

#include "core/math/vec.h"

struct QUAT {
  float x, y, z, w;

  QUAT() = default;  // uninitialised
  constexpr QUAT(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  bool operator==(const QUAT& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
  bool operator!=(const QUAT& q) const { return !(*this == q); }
  float dot(const QUAT& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }

  void make_identity() { x = y = z = 0.0f; w = 1.0f; }
  // Stores the spherical interpolation from q1 (t = 0) to q2 (t = 1) along
  // the shorter arc.
  void slerp(float t, const QUAT& q1, const QUAT& q2);

  // The rotation by `radians` about `axis` (normalised here; a zero axis
  // gives the identity).
  static QUAT from_axis_angle(const VEC& axis, float radians);
};

static_assert(sizeof(QUAT) == 16, "QUAT is four floats");
