#include "core/math/quat.h"

#include <cmath>

void QUAT::slerp(float t, const QUAT& q1, const QUAT& q2) {
  float d = q1.dot(q2);
  // q and -q are the same rotation: go the shorter way round.
  float sign = 1.0f;
  if (d < 0.0f) {
    sign = -1.0f;
    d = -d;
  }
  float k1 = 1.0f - t;
  float k2 = t;
  // Nearly equal rotations: sin(theta) vanishes, the straight blend is exact enough.
  if (1.0f - d > 0.001f) {
    const float theta = safe_acos(d);
    const float s = std::sin(theta);
    k1 = std::sin((1.0f - t) * theta) / s;
    k2 = std::sin(t * theta) / s;
  }
  k2 *= sign;
  const QUAT r(k1 * q1.x + k2 * q2.x, k1 * q1.y + k2 * q2.y, k1 * q1.z + k2 * q2.z, k1 * q1.w + k2 * q2.w);
  *this = r;
}

QUAT QUAT::from_axis_angle(const VEC& axis, float radians) {
  const float l = axis.len();
  if (!(l > 0.0f) || !std::isfinite(l)) return QUAT(0.0f, 0.0f, 0.0f, 1.0f);
  const float s = std::sin(radians * 0.5f) / l;
  return QUAT(axis.x * s, axis.y * s, axis.z * s, std::cos(radians * 0.5f));
}
