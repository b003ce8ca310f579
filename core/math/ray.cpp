/*
 * Finds where a ray's line first meets a sphere.
 */
#include "core/math/ray.h"

#include <cmath>

int CRay::int_with_sphere(const sphere& s, float& t) const {
  const VEC dn = direction.get_normalize();
  const VEC l = s.center - origin;
  const float dist_sq = l.lensq();
  const float tca = l.dot(dn);
  // The bracket is the squared distance from the centre to the line, by Pythagoras.
  const float disc = s.radius * s.radius - (dist_sq - tca * tca);
  if (disc < 0.0f) return 0;
  t = tca - std::sqrt(disc);
  return 1;
}
