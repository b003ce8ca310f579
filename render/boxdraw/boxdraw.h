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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/math/box.h"
#include "core/math/irect.h"
#include "core/math/mat.h"
#include "core/math/ray.h"
#include "render/simpdraw/simpdraw.h"

class CBaseVport;
class QWidget;
class gCore;

// Selection brackets of many boxes drawn together (a large selection):
// add() gathers each box's brackets, moved into the world on the processor,
// and a few thousand boxes go to the device in one pair of draws (corner
// brackets, faintly where other geometry hides them, then fully where they
// are in front). A draw's own cost (states, checks, the driver's set-up)
// outweighs one box's few lines many times over: the brackets of 50,000
// chosen models take a few dozen draws instead of 100,000. flush() draws
// what was gathered and not drawn yet; nothing is drawn without it.
class CBracketBatch {
 public:
  // Boxes a pair of draws carries: their vertices fit 16-bit indices.
  static constexpr std::size_t kBoxesPerDraw = 2048;

  explicit CBracketBatch(gCore* core);
  CBracketBatch(const CBracketBatch&) = delete;
  CBracketBatch& operator=(const CBracketBatch&) = delete;

  // The brackets of a valid box through `world` in the colour (an invalid
  // box adds nothing); drawn once kBoxesPerDraw are gathered.
  void add(const CBox& box, const MAT& world, std::uint32_t colour);
  void flush();

 private:
  gCore* m_core;
  std::vector<VER_XYZ_DIF> m_vertices;
  std::vector<std::uint32_t> m_colours;  // one a box
};

class boxdraw {
 public:
  // The shape in the cube from -1 to +1: 8 vertices at the corners (corner i
  // takes +1 on x for bit 0, y for bit 1, z for bit 2) with 24 indices for
  // the 12 edges; or, with corners_only, 32 vertices (per corner the corner
  // and the points halfway to the centre along x, y and z) with 48 indices
  // for three arms per corner. Built on first use; the colours are those of
  // the last call of `coloured`.
  static const std::vector<VER_XYZ_DIF>& shape_vertices(int corners_only);
  static const std::vector<std::uint16_t>& shape_indices(int corners_only);
  // The shape with every vertex in colour (no allocation after the first
  // call). User-interface thread only: the shapes are shared.
  static const std::vector<VER_XYZ_DIF>& coloured(int corners_only, std::uint32_t colour);
  // Scaling by the half lengths, then the move to the centre, then world
  // (when given): the cube onto the box.
  static MAT local_to_world(const CBox& box, const MAT* world);
  // Draws a valid box as lines (corner brackets with corners_only) in the
  // colour, through `world` when given, with the depth test, depth writing
  // and depth comparison (a CMP_ value) given. An invalid box draws nothing.
  static void render(const CBox& box, gCore* core, int corners_only, const MAT* world, std::uint32_t colour,
                     bool z_enable, bool z_write, std::uint32_t z_func);

  // The picking ray through the screen point (x, y): origin the point
  // unprojected at depth znear, direction the point at zfar minus the origin
  // (not normalised). `unproject` maps (x, y, depth) to world space.
  static CRay pick_ray(float x, float y, float znear, float zfar, const std::function<VEC(const VEC&)>& unproject);
  // The cursor in the client coordinates of the window (its position on the
  // screen mapped into the window); (0, 0) for no window.
  static IPoint cursor_in_window(const QWidget* window);
  // The picking ray through a point of the view's window: unprojected by the
  // view at its camera's near and far planes with the identity world matrix.
  // A null view or point gives the zero ray.
  static CRay ray_from_pt(CBaseVport* vport, const IPoint* pt);
  // The same through the cursor, taken in the view's window.
  static CRay ray_from_current_cursor(CBaseVport* vport);
};
