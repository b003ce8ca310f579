// Rays and spheres. A ray's direction need not be unit length; parameters
// along it are measured in units of that direction.
#pragma once

#include "core/math/mat.h"
#include "core/math/vec.h"

struct sphere {
  VEC center;
  float radius;

  sphere() = default;  // uninitialised
  sphere(const VEC& c, float r) : center(c), radius(r) {}
};

struct CRay {
  VEC origin;
  VEC direction;

  CRay() = default;  // uninitialised
  CRay(const VEC& o, const VEC& d) : origin(o), direction(d) {}

  // The origin moves as a point, the direction as a direction (upper 3x3,
  // not renormalised).
  void transf_self(const MAT& m) {
    origin.transf_self(m);
    direction.transf_normal_self(m);
  }
  CRay get_transf(const MAT& m) const {
    CRay r = *this;
    r.transf_self(m);
    return r;
  }

  // 1 when the line of the ray meets the sphere (a tangent counts); t is the
  // distance along the normalised direction to the first crossing. t is
  // negative when the origin lies inside the sphere or the sphere behind it.
  int int_with_sphere(const sphere& s, float& t) const;
};

// A ray with the reciprocals of its direction, for the many box tests of a
// tree walk. A zero direction component gives an infinite reciprocal.
class CRayForBox {
 public:
  CRayForBox() = default;  // uninitialised
  explicit CRayForBox(const CRay& r) : origin_(r.origin), dir_(r.direction) { PreCalInvDirection(); }
  CRayForBox(const VEC& origin, const VEC& dir) : origin_(origin), dir_(dir) { PreCalInvDirection(); }

  void PreCalInvDirection() { inv_ = VEC(1.0f / dir_.x, 1.0f / dir_.y, 1.0f / dir_.z); }
  const VEC& get_origin() const { return origin_; }
  const VEC& get_dir() const { return dir_; }
  const VEC& get_inv_dir() const { return inv_; }

 private:
  VEC origin_;
  VEC dir_;
  VEC inv_;
};
