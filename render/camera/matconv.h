// The math library's matrix and vector next to the graphics layer's: the
// same row-vector layout, copied element by element.
#pragma once

#include "core/math/mat.h"
#include "core/math/vec.h"
#include "platform/gfx/types.h"

inline gfx::Matrix to_gfx(const MAT& m) {
  gfx::Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[i][j];
  return r;
}

inline MAT from_gfx(const gfx::Matrix& m) {
  MAT r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[i][j];
  return r;
}

inline gfx::Vector3 to_gfx(const VEC& v) { return gfx::Vector3{v.x, v.y, v.z}; }
inline VEC from_gfx(const gfx::Vector3& v) { return VEC(v.x, v.y, v.z); }
