/*
 * Divides a view's rectangle into work area, outer bars, 3D area and border bands, and stores or
 * loads the settings that control this. The computation goes from the outside in: the aspect ratio
 * cuts the work area out of the view, then the fractional rectangle cuts the 3D area out of the
 * work area, and the margins between them become the borders. Saving and loading use the same
 * keys, and loading starts from the defaults.
 */
#include "render/vport/aeracfg.h"

#include <cmath>
#include <cstdint>

#include "core/pak/pakfile.h"

CAeraCfg::CAeraCfg() = default;
CAeraCfg::~CAeraCfg() = default;

// The defaults are the member initializers in the class, so a new setting needs its default only
// there.
void CAeraCfg::set_default() { *this = CAeraCfg(); }

namespace {

// The integer part of v + 0.5 (toward zero), held within int.
int round_half(double v) {
  const double r = v + 0.5;
  // The negated comparisons also catch NaN, which fails both and gives 0. Values at or beyond the
  // int limits are clamped first, as converting them would be undefined.
  if (!(r > double(INT32_MIN))) return r != r ? 0 : INT32_MIN;
  if (!(r < double(INT32_MAX))) return INT32_MAX;
  return int(r);
}

// A key's value when the key is there and of the type; nothing otherwise.
bool read_key(CPakNode* node, const char* key, int type, void* out) {
  CPakNode* n = node->find(key);
  return n && n->get_data(type, out);
}

}  // namespace

void CAeraCfg::recal_aera(const IRect& outer, IRect& work, IRect* outside, IRect& area3d, IRect* border) const {
  // The caller's two bars and four bands are emptied first, because the paths below fill only
  // those that apply.
  outside[0] = outside[1] = IRect();
  for (int i = 0; i < 4; ++i) border[i] = IRect();
  if (m_all_same) {
    work = outer;
    area3d = outer;
    return;
  }
  const int W = outer.width(), H = outer.height();
  work = outer;
  const bool ratio_usable = m_aspect.cx > 0 && m_aspect.cy > 0 && W > 0 && H > 0;
  if (!m_auto_stretch && ratio_usable) {
    const double d = double(m_aspect.cx) / double(m_aspect.cy);
    const double c = double(W) / double(H);
    // Nearly equal ratios get no bars: 1366x768 is 1.7786 against 1.7778 for 16:9, and the whole
    // view is kept instead of leaving slivers.
    if (std::fabs(d - c) < 0.001) {
      work = outer;
    } else if (d > c) {
      // Too tall: bars above and below.
      const int h = round_half(W / d);
      // An 800x800 view at 4:3 gives h = 600 and t = 100: the work area runs from 100 to 700. An
      // odd pixel left over goes to the lower bar.
      const int t = (outer.bottom - h - outer.top) / 2;
      work = IRect(outer.left, outer.top + t, outer.right, outer.top + t + h);
      outside[0] = IRect(outer.left, outer.top, outer.right, outer.top + t);
      outside[1] = IRect(outer.left, outer.top + t + h, outer.right, outer.bottom);
    } else {
      // Too wide: bars left and right.
      const int w = round_half(d * H);
      // A 1920x1080 view at 4:3 gives w = 1440 and l = 240: the work area runs from 240 to 1680.
      const int l = (W - w) / 2;
      work = IRect(outer.left + l, outer.top, outer.left + l + w, outer.bottom);
      outside[0] = IRect(outer.left, outer.top, outer.left + l, outer.bottom);
      outside[1] = IRect(outer.left + l + w, outer.top, outer.right, outer.bottom);
    }
  }
  const double ww = work.width(), wh = work.height();
  area3d = IRect(round_half(work.left + double(m_3d_frect.left) * ww), round_half(work.top + double(m_3d_frect.top) * wh),
                 round_half(work.left + double(m_3d_frect.right) * ww),
                 round_half(work.top + double(m_3d_frect.bottom) * wh));
  get_border_rects(work, area3d, border);
}

int CAeraCfg::load_aeracfg_from_node(CPakNode* node) {
  // Checked before the defaults are set, so a refused node leaves the settings as they were.
  if (!node || !node->is_type("LF_TYPE", "CAeraCfg")) return 0;
  set_default();
  int i = 0;
  float f = 0.0f;
  if (read_key(node, "auto_stretch", NODE_INT, &i)) m_auto_stretch = i;
  // A ratio side of 0 or less would divide by zero or flip the work area.
  if (read_key(node, "workaera_wid", NODE_INT, &i) && i > 0) m_aspect.cx = i;
  if (read_key(node, "workaera_hei", NODE_INT, &i) && i > 0) m_aspect.cy = i;
  if (read_key(node, "3d_frect1", NODE_FLOAT, &f)) m_3d_frect.left = f;
  if (read_key(node, "3d_frect2", NODE_FLOAT, &f)) m_3d_frect.top = f;
  if (read_key(node, "3d_frect3", NODE_FLOAT, &f)) m_3d_frect.right = f;
  if (read_key(node, "3d_frect4", NODE_FLOAT, &f)) m_3d_frect.bottom = f;
  if (read_key(node, "bg_color", NODE_INT, &i)) m_color = std::uint32_t(i);
  return 1;
}

CPakNode* CAeraCfg::save_aeracfg_to_node(CPakNode* parent, const char* name) const {
  if (!parent) return nullptr;
  CPakNode* dir = parent->create_dir_node(name, 0);
  if (!dir) return nullptr;
  const std::int32_t auto_stretch = m_auto_stretch, wid = m_aspect.cx, hei = m_aspect.cy;
  // Stored as a signed integer: 0xFF808080 becomes -8355712, and the cast on loading restores the
  // same bits.
  const std::int32_t color = std::int32_t(m_color);
  dir->create_data_node("LF_TYPE", NODE_STR32, "CAeraCfg");
  dir->create_data_node("auto_stretch", NODE_INT, &auto_stretch);
  dir->create_data_node("workaera_wid", NODE_INT, &wid);
  dir->create_data_node("workaera_hei", NODE_INT, &hei);
  dir->create_data_node("3d_frect1", NODE_FLOAT, &m_3d_frect.left);
  dir->create_data_node("3d_frect2", NODE_FLOAT, &m_3d_frect.top);
  dir->create_data_node("3d_frect3", NODE_FLOAT, &m_3d_frect.right);
  dir->create_data_node("3d_frect4", NODE_FLOAT, &m_3d_frect.bottom);
  dir->create_data_node("bg_color", NODE_INT, &color);
  return dir;
}
