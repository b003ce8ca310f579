// The matrix and vector helpers of the classic helper library that cameras
// and views need: left-handed look-at, perspective and orthographic
// projections, and projecting points to the screen and back. Matrices are
// for row vectors (v' = v * M), so A * B applies A first.
#pragma once

#include "platform/gfx/types.h"

namespace gfx {

// The view matrix of an eye looking at `at` with `up` pointing upwards:
//   z = unit(at - eye), x = unit(up x z), y = z x x
//   rows x, y, z as columns, and the eye moved to the origin.
// Degenerate input (at == eye, up parallel to the view) gives non-finite
// elements, as the definition does; callers guard against it.
Matrix matrix_look_at_lh(const Vector3& eye, const Vector3& at, const Vector3& up);

// Perspective projection with the vertical field of view `fov_y` (radians),
// aspect = width / height; depth maps near -> 0 and far -> 1.
Matrix matrix_perspective_fov_lh(float fov_y, float aspect, float zn, float zf);

// Orthographic projection of a w x h box; depth maps near -> 0, far -> 1.
Matrix matrix_ortho_lh(float w, float h, float zn, float zf);

Matrix matrix_translation(float x, float y, float z);
Matrix matrix_scaling(float x, float y, float z);

// The general inverse; false (and `out` untouched) for a singular matrix.
bool matrix_inverse(const Matrix& m, Matrix& out);

// The point transformed by the whole matrix and divided by w.
Vector3 vec3_transform_coord(const Vector3& v, const Matrix& m);

// A viewport for projections: position and size in pixels and the depth
// range, all as floats (projection areas need not lie on whole pixels).
struct ProjViewport {
  float x = 0, y = 0, width = 0, height = 0;
  float min_z = 0, max_z = 1;
};
ProjViewport proj_viewport(const Viewport& vp);

// Object space -> pixel position (x right, y down) and depth in the
// viewport's depth range, through world, view and projection.
Vector3 vec3_project(const Vector3& v, const ProjViewport& vp, const Matrix& proj, const Matrix& view,
                     const Matrix& world);
// The inverse of vec3_project. A singular transform gives non-finite values.
Vector3 vec3_unproject(const Vector3& v, const ProjViewport& vp, const Matrix& proj, const Matrix& view,
                       const Matrix& world);

}  // namespace gfx
