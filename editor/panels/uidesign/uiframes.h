// What the designer's mouse tools share: the frames they keep during a
// drag, drawn over the finished view, and the cursor of the view window.
#pragma once

#include <vector>

#include "core/math/irect.h"

class CBaseWorld;
class CBaseVport;

namespace uiframes {
// Draws each frame (client pixels, corners in any order) as a one-pixel
// outline on the view being drawn.
void draw_frames(CBaseWorld* world, CBaseVport* view, const std::vector<IRect>& frames);
// The view window shows the cursor of lfcom's cursor manager.
void set_cursor(CBaseVport* view, int cursor_index);
}  // namespace uiframes
