// Ray tests for picking: a ray against a box and against a triangle, with
// the distance as the ray's parameter (units of its direction).
#pragma once

#include "core/math/box.h"
#include "core/math/ray.h"
#include "core/math/vec.h"

namespace lf3dmath {

// The ray (from its origin on) meets the box: t is where it enters, 0 when
// the origin lies inside. False for an invalid box.
bool ray_box(const CBox& box, const CRay& ray, float& t);
// The ray meets the triangle (either side) at parameter t >= 0.
bool ray_triangle(const CRay& ray, const VEC& a, const VEC& b, const VEC& c, float& t);

}  // namespace lf3dmath
