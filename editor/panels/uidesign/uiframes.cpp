/*
 * Draws drag frames as two outlines offset by one pixel, and sets the cursor on a view's window;
 * both do nothing when the view is missing.
 */
#include "editor/panels/uidesign/uiframes.h"

#include <algorithm>

#include "outside/lf3d/world.h"
#include "outside/lfcom/cursorman.h"
#include "render/rwnd/rwnd.h"
#include "render/simpdraw/simpdraw.h"
#include "render/vport/vport.h"

namespace uiframes {

void draw_frames(CBaseWorld* world, CBaseVport* view, const std::vector<IRect>& frames) {
  if (!world || !view) return;
  // Frames are in client pixels but drawn at the anti-aliasing scale, at least 1: at scale 2, an
  // edge at 50 is drawn at 100.
  const int s = std::max(view->get_aa_scale(), 1);
  for (const IRect& f : frames) {
    const IRect r(std::min(f.left, f.right) * s, std::min(f.top, f.bottom) * s, std::max(f.left, f.right) * s,
                  std::max(f.top, f.bottom) * s);
    // Dark under light, so the frame shows on any panel colour.
    simp_draw::draw_rect(world->core, IRect(r.left + 1, r.top + 1, r.right + 1, r.bottom + 1), 0xFF000000u, false,
                         false, gfx::CMP_ALWAYS);
    simp_draw::draw_rect(world->core, r, 0xFFFFFFFFu, false, false, gfx::CMP_ALWAYS);
  }
}

void set_cursor(CBaseVport* view, int cursor_index) {
  if (!view || !view->get_wnd()) return;
  view->get_wnd()->setCursor(gCursorMan.get(cursor_index));
}

}  // namespace uiframes
