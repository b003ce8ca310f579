// CMtBtnModify: the standing tool of interface design. It selects panels by
// a rubber band or a double-click and moves or resizes the selected panels
// by their borders and handles (several panels only move together). Its
// option panel is the alignment strip CDlgMtUi. The frames of a drag are
// kept and drawn over the finished view; a move asks for a redraw.
#pragma once

#include <optional>
#include <vector>

#include "core/math/irect.h"
#include "core/math/rect.h"
#include "render/rwnd/mousetool.h"

class CBaseWorld;
class CBaseVport;
class IPanel;

class CMtBtnModify : public CMouseTool {
 public:
  static const char* const s_name;  // "MtBtnModify"
  static constexpr int kTolerance = 5;  // pixels within which a border is hit
  static constexpr int kNoHit = FRect::OUTSIDE;

  // The panels a drag would change and how (a FRect::ITEM_TYPE; 0 to 3
  // move, 4 to 11 resize, 13 nothing).
  struct DragTarget {
    std::vector<IPanel*> panels;
    int hit = kNoHit;
  };

  // Makes its option panel in the main frame's mouse-tool bar when there
  // is one.
  CMtBtnModify(CBaseWorld* world, CBaseVport* view);
  ~CMtBtnModify() override;

  long v_on_lbutton_dbclick(unsigned flags, IPoint pt) override;
  long v_on_lbutton_down(unsigned flags, IPoint pt) override;
  long v_on_lbutton_up(unsigned flags, IPoint pt) override;
  long v_on_rbutton_down(unsigned flags, IPoint pt) override;
  long v_on_rbutton_up(unsigned flags, IPoint pt) override;
  long v_on_mouse_move(unsigned flags, IPoint pt) override;
  void v_on_render_in_3d(gfx::Device* dev) override;
  void v_on_render_in_dc(QPainter* dc, const IRect* rect) override;

  CBaseWorld* get_world() const { return m_world; }
  // The drag target of the selected panels at a client point.
  DragTarget HitTest(const IPoint& pt) const;
  // The rectangles the target's panels get for a pixel offset, in target
  // order: moves keep the size inside the work area, resizes clip the
  // edges at it.
  std::vector<FRect> ComputeDraggedRects(const DragTarget& target, int dx, int dy) const;
  const DragTarget& get_drag_target() const { return m_target; }
  const std::vector<IRect>& get_frames() const { return m_frames; }
  int is_dragging() const { return m_press.has_value() ? 1 : 0; }

 private:
  // Forgets the frames and the press point; the drag target stays.
  void EndDrag();
  static int cursor_of(int hit);

  CBaseWorld* m_world;
  std::optional<IPoint> m_press;
  std::vector<IRect> m_frames;
  DragTarget m_target;
};
