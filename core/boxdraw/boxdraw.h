// Box drawing and picking rays: the two operations of the geometric value
// types that need the render core.
//
// A box is drawn as lines in a cube from -1 to +1 scaled and moved onto the
// box: either its twelve edges or, as selection boxes are drawn, brackets at
// its corners whose arms are a quarter of the edge. Both shapes are built
// once per process and recoloured per call.
//
// A picking ray runs from the point under the cursor on the near plane to
// the one on the far plane. The cursor is taken in the coordinates of the
// view's window: a screen position would miss by the window's offset.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/math/box.h"
#include "core/math/irect.h"
#include "core/math/mat.h"
#include "core/math/ray.h"

class QWidget;

// A line vertex: position and ARGB colour (vertex format 0x042).
struct BOX_LINE_VERTEX {
  float x, y, z;
  std::uint32_t diffuse;
};
static_assert(sizeof(BOX_LINE_VERTEX) == 16, "position then colour");

class boxdraw {
 public:
  // The shape in the cube from -1 to +1: 8 vertices at the corners (corner i
  // takes +1 on x for bit 0, y for bit 1, z for bit 2) with 24 indices for
  // the 12 edges; or, with corners_only, 32 vertices (per corner the corner
  // and the points halfway to the centre along x, y and z) with 48 indices
  // for three arms per corner. Built on first use; the colours are those of
  // the last call of `coloured`.
  static const std::vector<BOX_LINE_VERTEX>& shape_vertices(int corners_only);
  static const std::vector<std::uint16_t>& shape_indices(int corners_only);
  // The shape with every vertex in colour (no allocation after the first
  // call). User-interface thread only: the shapes are shared.
  static const std::vector<BOX_LINE_VERTEX>& coloured(int corners_only, std::uint32_t colour);
  // Scaling by the half lengths, then the move to the centre, then world
  // (when given): the cube onto the box.
  static MAT local_to_world(const CBox& box, const MAT* world);

  // The picking ray through the screen point (x, y): origin the point
  // unprojected at depth znear, direction the point at zfar minus the origin
  // (not normalised). `unproject` maps (x, y, depth) to world space.
  static CRay pick_ray(float x, float y, float znear, float zfar, const std::function<VEC(const VEC&)>& unproject);
  // The cursor in the client coordinates of the window (its position on the
  // screen mapped into the window); (0, 0) for no window.
  static IPoint cursor_in_window(const QWidget* window);
};
