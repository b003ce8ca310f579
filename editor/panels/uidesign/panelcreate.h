// CMtBtnCreate: the mouse tool that creates one UI panel. The designer drags
// a rectangle in the view; on release a panel of the chosen type, colour and
// texture is made on top of the active page and selected alone. A view
// drawn by GL cannot take XOR frames, so the tool keeps its frame and draws
// it after the scene (v_on_render_in_3d); a move asks for a redraw.
#pragma once

#include <cstdint>
#include <optional>

#include "core/math/irect.h"
#include "render/items/mycom.h"
#include "render/rwnd/mousetool.h"
#include "render/texture/texture.h"

class CBaseWorld;
class CBaseVport;

class CMtBtnCreate : public CMouseTool {
 public:
  static const char* const s_name;  // "MtBtnCreate"

  CMtBtnCreate(CBaseWorld* world, CBaseVport* view);
  ~CMtBtnCreate() override;

  long v_on_lbutton_down(unsigned flags, IPoint pt) override;
  long v_on_lbutton_up(unsigned flags, IPoint pt) override;
  long v_on_rbutton_up(unsigned flags, IPoint pt) override;
  long v_on_mouse_move(unsigned flags, IPoint pt) override;
  void v_on_render_in_3d(gfx::Device* dev) override;
  void v_on_render_in_dc(QPainter* dc, const IRect* rect) override;

  CBaseWorld* get_world() const { return m_world; }
  // The frame shown: the press point to the cursor, not normalised.
  const std::optional<IRect>& get_frame() const { return m_frame; }

  int panel_type = 0;  // the new panel's panel_type
  CMyComPtr<ITexture> texture;
  std::uint32_t color = 0xFFFFFFFFu;

 private:
  // Forgets press point and frame and lets the mouse go.
  void drop_drag();

  CBaseWorld* m_world;
  std::optional<IPoint> m_press;
  std::optional<IRect> m_frame;
};

// Installs a creation tool on the view (one of the world's views) for a
// panel of the type, colour and texture.
void StartPanelCreation(CBaseVport* view, std::uint32_t color, CMyComPtr<ITexture> tex, int panel_type);
