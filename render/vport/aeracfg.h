// The settings that divide a view into its areas, and the computation.
//
// Inside a view's rectangle: the work area keeps a fixed aspect ratio
// (letterboxed or pillarboxed by two bars when the view has another shape,
// or the whole view with auto stretch); the 3D area is a fractional
// rectangle of the work area in which the scene is drawn; the margins of the
// work area around it are four border bands. With "all same" on, work area
// and 3D area are the whole view and nothing else applies.
#pragma once

#include <cstdint>

#include "core/math/irect.h"
#include "core/math/rect.h"

class CPakNode;

class CAeraCfg {
 public:
  CAeraCfg();
  virtual ~CAeraCfg();
  CAeraCfg(const CAeraCfg&) = default;
  CAeraCfg& operator=(const CAeraCfg&) = default;

  // Auto stretch on, aspect 4:3, 3D rectangle (0, 0, 1, 1), bars grey
  // (0xFF808080), all same on.
  void set_default();

  int is_auto_stretch_workaera() const { return m_auto_stretch; }
  void set_auto_stretch_workaera(int on) { m_auto_stretch = on; }
  // Width and height of the ratio the work area keeps without auto stretch.
  ISize& get_aspect_of_workaera_ref() { return m_aspect; }
  const ISize& get_aspect_of_workaera_ref() const { return m_aspect; }
  const FRect& get_3d_frect() const { return m_3d_frect; }
  void set_3d_frect(const FRect& r) { m_3d_frect = r; }
  std::uint32_t get_color_outof_workaera() const { return m_color; }
  void set_color_outof_workaera(std::uint32_t c) { m_color = c; }
  int is_all_same() const { return m_all_same; }
  void set_all_same(int on) { m_all_same = on; }

  // Computes the areas of a view whose rectangle is `outer`: the work area,
  // the two bars outside it (empty when there are none), the 3D area and the
  // four border bands (top, left, right, bottom). A ratio that is not
  // positive, or an outer rectangle without area, gives a work area of the
  // whole rectangle.
  void recal_aera(const IRect& outer, IRect& work, IRect* outside, IRect& area3d, IRect* border) const;

  // 0 for a node that is not a "CAeraCfg"; otherwise the defaults, then the
  // stored keys (each may be missing), and 1. A stored ratio side of 0 or
  // less is refused and the default ratio kept.
  int load_aeracfg_from_node(CPakNode* node);
  // A directory node `name` (no duplicates) with the settings; the all-same
  // flag is not stored. Null, with nothing written, when it cannot be made.
  CPakNode* save_aeracfg_to_node(CPakNode* parent, const char* name) const;

 private:
  int m_auto_stretch = 1;
  ISize m_aspect{4, 3};
  FRect m_3d_frect = INIT_3D_AERA;
  std::uint32_t m_color = 0xFF808080u;
  int m_all_same = 1;
};
