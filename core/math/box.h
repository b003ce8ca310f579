// Axis-aligned box. A default box is invalid (min above max), so that growing
// it by the first point or box gives exactly that point or box.
#pragma once

#include <cfloat>
#include <vector>

#include "core/math/mat.h"
#include "core/math/ray.h"
#include "core/math/vec.h"

class CBox {
 public:
  VEC min;
  VEC max;

  CBox() { set_invalid(); }
  CBox(const VEC& lo, const VEC& hi) : min(lo), max(hi) {}
  // The cube of half edge `half` around centre.
  CBox(const VEC& centre, float half)
      : min(centre.x - half, centre.y - half, centre.z - half), max(centre.x + half, centre.y + half, centre.z + half) {}

  void set_invalid() {
    min = VEC(FLT_MAX, FLT_MAX, FLT_MAX);
    max = VEC(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  }
  void set_min(const VEC& v) { min = v; }
  void set_max(const VEC& v) { max = v; }
  const VEC& get_min() const { return min; }
  const VEC& get_max() const { return max; }
  bool operator==(const CBox& o) const { return min == o.min && max == o.max; }
  bool operator!=(const CBox& o) const { return !(*this == o); }

  VEC center() const { return (min + max) * 0.5f; }
  // Corner i takes max.x when bit 0 is set, max.y for bit 1, max.z for bit 2;
  // any other i gives (0, 0, 0).
  VEC get_corner(int i) const;
  int is_valid() const { return min.x <= max.x && min.y <= max.y && min.z <= max.z; }
  float get_len(int axis) const;
  float get_x_len() const { return max.x - min.x; }
  float get_y_len() const { return max.y - min.y; }
  float get_z_len() const { return max.z - min.z; }
  float get_average_len() const;  // 1 for an invalid box
  float get_max_len() const;
  float get_min_len() const;
  float get_radius() const { return (max - min).len() * 0.5f; }
  // Bounding box of the points, or the cube on its longest edge around the
  // same centre; no points give the zero box.
  static CBox create_box(const std::vector<VEC>* points, bool cube);

  int is_pt_inside(const VEC& p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
  }
  // Six bits: 1 x >= min.x, 2 x > max.x, 4 y >= min.y, 8 y > max.y,
  // 16 z >= min.z, 32 z > max.z. 21 is inside.
  int get_position_code(const VEC& p) const;
  float GetNearDist(const VEC& p) const;
  float GetFarDist(const VEC& p) const;
  // The ray meets the box ahead of its origin.
  int ray_box_test(const CRayForBox& r) const;
  // The part of the ray between the parameters t0 and t1 meets the box.
  int line_box_test(const CRayForBox& r, float t0, float t1) const;
  // Cheap test: 0 only when all three vertices lie outside one face plane.
  int triangle_test(const VEC& a, const VEC& b, const VEC& c) const;
  // Overlap, touching included.
  int int_with_box(const CBox& o) const;
  // Octant i of the box split at c (bit 0 x, bit 1 y, bit 2 z: set = upper
  // half); any other i gives the whole box.
  CBox get_split_box(const VEC& c, int i) const;
  // Bounding box of the eight transformed corners; an invalid box stays.
  void transf_self(const MAT& m);
  CBox get_transf(const MAT& m) const {
    CBox b = *this;
    b.transf_self(m);
    return b;
  }

  CBox& operator+=(const VEC& p);
  CBox operator+(const VEC& p) const {
    CBox b = *this;
    return b += p;
  }
  // Union; an invalid o changes nothing.
  CBox& operator+=(const CBox& o);
  CBox operator+(const CBox& o) const {
    CBox b = *this;
    return b += o;
  }

 private:
  // transf_self without visiting the corners, for an affine matrix, when
  // that gives exactly what the corners give; false (box unchanged) when
  // the corners must be visited.
  bool transf_affine(const MAT& m);
};

static_assert(sizeof(CBox) == 24, "CBox is min then max");

// Exact triangle/box overlap by separating axes; touching counts as overlap.
bool tri_box_int(const CBox* box, const VEC* a, const VEC* b, const VEC* c);
