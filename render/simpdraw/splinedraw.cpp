// Drawing of the core's curves: the cached vertices go through simple
// drawing, depth-tested without writing depth so that a path never hides the
// scene behind it.
#include "core/spline/campath.h"
#include "core/spline/spline.h"
#include "platform/gfx/types.h"
#include "render/simpdraw/simpdraw.h"

void CSpline3d::render_spline(gCore* core, const MAT* world) {
  simp_draw::draw_3d_polyline(core, get_curve_vertices(), world, true, false, gfx::CMP_LESSEQUAL);
}

void CSpline3d::render_key(gCore* core, const MAT* world) {
  simp_draw::draw_3d_points(core, get_key_vertices(), world, 4, true, false, gfx::CMP_LESSEQUAL);
}

void CCamPath::render(gCore* core, const MAT* world) {
  eyepos.render_spline(core, world);
  eyepos.render_key(core, world);
}
