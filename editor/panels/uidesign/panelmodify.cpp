/*
 * Moves, resizes and selects panels by mouse. While no button is down, each move runs HitTest and
 * keeps the result in m_target; a press freezes that target for the drag. During the drag only
 * frames are computed, and the release runs the same ComputeDraggedRects and writes the result to
 * the panels. An empty target turns the drag into a rubber band that selects. A drag is on exactly
 * as long as m_press holds a point.
 */
#include "editor/panels/uidesign/panelmodify.h"

#include <algorithm>

#include "editor/panels/uidesign/mtui.h"
#include "editor/panels/uidesign/uiframes.h"
#include "editor/shell/tools/tooldlg.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/cursorman.h"

const char* const CMtBtnModify::s_name = "MtBtnModify";

CMtBtnModify::CMtBtnModify(CBaseWorld* world, CBaseVport* view) : CMouseTool(s_name, view), m_world(world) {
  // The lambda captures the world and not the tool, so making the strip needs nothing of this
  // object.
  CreateToolDlg(
      this, [world](QWidget* parent) -> CMtDlg* { return new CDlgMtUi(world, parent); }, CDlgMtUi::IDD,
      CDlgMtUi::kToolIcon);
}

CMtBtnModify::~CMtBtnModify() = default;

// The four sides show the move cursor because grabbing a border moves the panel; only the middle
// and corner handles resize. Inside and outside both give the arrow.
int CMtBtnModify::cursor_of(int hit) {
  switch (hit) {
    case FRect::SIDE_LEFT:
    case FRect::SIDE_TOP:
    case FRect::SIDE_RIGHT:
    case FRect::SIDE_BOTTOM: return CCursorMan::CUR_MOVE;
    case FRect::MID_LEFT:
    case FRect::MID_RIGHT: return CCursorMan::CUR_SIZE_WE;
    case FRect::MID_TOP:
    case FRect::MID_BOTTOM: return CCursorMan::CUR_SIZE_NS;
    case FRect::CORNER_LEFT_TOP:
    case FRect::CORNER_RIGHT_BOTTOM: return CCursorMan::CUR_SIZE_NWSE;
    case FRect::CORNER_RIGHT_TOP:
    case FRect::CORNER_LEFT_BOTTOM: return CCursorMan::CUR_SIZE_NESW;
    default: return CCursorMan::CUR_ARROW;
  }
}

CMtBtnModify::DragTarget CMtBtnModify::HitTest(const IPoint& pt) const {
  DragTarget t;
  if (!m_world) return t;
  std::vector<IVisItem*> sel;
  m_world->selection.get_type_objs(LF_CLASS_PANEL, sel);
  // Tested in pixels, so kTolerance means the same distance at any view size.
  auto hit_of = [this, &pt](IVisItem* i) {
    FRect f;
    f = static_cast<IPanel*>(i)->get_screen_rect(get_view());
    return f.get_nearest_side(pt, kTolerance);
  };
  if (sel.size() == 1) {
    const int h = hit_of(sel[0]);
    // Values below INSIDE are borders and handles. A point inside a panel counts as no hit, so a
    // drag from there becomes a rubber band.
    if (h < FRect::INSIDE) {
      t.panels.push_back(static_cast<IPanel*>(sel[0]));
      t.hit = h;
    }
  } else if (sel.size() > 1) {
    // One hit on any panel takes the whole selection. The hit is then forced to a side, so a group
    // can move but never resize, even when a handle was grabbed.
    const bool any = std::any_of(sel.begin(), sel.end(), [&](IVisItem* i) { return hit_of(i) < FRect::INSIDE; });
    if (any) {
      for (IVisItem* i : sel) t.panels.push_back(static_cast<IPanel*>(i));
      t.hit = FRect::SIDE_LEFT;
    }
  }
  return t;
}

std::vector<FRect> CMtBtnModify::ComputeDraggedRects(const DragTarget& target, int dx, int dy) const {
  std::vector<FRect> out;
  VEC2 d(0.0f, 0.0f);
  // Without a work area nothing can move.
  if (!IPanel::screen_delta_to_local(get_view(), IPoint(dx, dy), d)) d = VEC2(0.0f, 0.0f);
  const float du = d.x, dv = d.y;
  for (IPanel* p : target.panels) {
    FRect r = p->get_frt();
    switch (target.hit) {
      case FRect::SIDE_LEFT:
      case FRect::SIDE_TOP:
      case FRect::SIDE_RIGHT:
      case FRect::SIDE_BOTTOM:
        // Shifts the panel, then pushes it back inside with its size kept: 0.7 to 0.9 moved by 0.2
        // becomes 0.9 to 1.1 and ends at 0.8 to 1.0. Each panel is pushed back on its own, so a
        // group dragged against an edge can lose its spacing.
        r.offset_self(VEC2(du, dv));
        if (r.left < 0.0f) r.offset_self(VEC2(-r.left, 0.0f));
        if (r.top < 0.0f) r.offset_self(VEC2(0.0f, -r.top));
        if (r.right > 1.0f) r.offset_self(VEC2(1.0f - r.right, 0.0f));
        if (r.bottom > 1.0f) r.offset_self(VEC2(0.0f, 1.0f - r.bottom));
        break;
      // Edges may cross here, giving a negative size; v_on_lbutton_up skips such a result.
      case FRect::MID_LEFT: r.left += du; break;
      case FRect::MID_RIGHT: r.right += du; break;
      case FRect::MID_TOP: r.top += dv; break;
      case FRect::MID_BOTTOM: r.bottom += dv; break;
      case FRect::CORNER_LEFT_TOP:
        r.left += du;
        r.top += dv;
        break;
      case FRect::CORNER_RIGHT_TOP:
        r.right += du;
        r.top += dv;
        break;
      case FRect::CORNER_LEFT_BOTTOM:
        r.left += du;
        r.bottom += dv;
        break;
      case FRect::CORNER_RIGHT_BOTTOM:
        r.right += du;
        r.bottom += dv;
        break;
      default: break;
    }
    // Clips resized edges at the work area. A moved panel is affected only if it is larger than
    // the area and could not be pushed back whole.
    r.left = std::max(r.left, 0.0f);
    r.right = std::min(r.right, 1.0f);
    r.top = std::max(r.top, 0.0f);
    r.bottom = std::min(r.bottom, 1.0f);
    out.push_back(r);
  }
  return out;
}

void CMtBtnModify::EndDrag() {
  m_frames.clear();
  m_press.reset();
}

long CMtBtnModify::v_on_mouse_move(unsigned flags, IPoint pt) {
  if (!is_lbut_down(flags)) {
    m_target = HitTest(pt);
    uiframes::set_cursor(get_view(), cursor_of(m_target.hit));
    return 0;
  }
  // The button can still be down after a right release or a double-click has ended the drag; such
  // moves are ignored.
  if (!m_press) return 0;
  if (m_target.panels.empty()) {
    m_frames = {IRect(std::min(m_press->x, pt.x), std::min(m_press->y, pt.y), std::max(m_press->x, pt.x),
                      std::max(m_press->y, pt.y))};
    uiframes::set_cursor(get_view(), CCursorMan::CUR_ARROW);
    return REPAINT_THIS_VIEW;
  }
  const IRect a = IPanel::get_ui_aera(get_view());
  // Rebuilt from the panels' unchanged rectangles and the full offset since the press, so rounding
  // does not add up over many moves.
  m_frames.clear();
  for (FRect r : ComputeDraggedRects(m_target, pt.x - m_press->x, pt.y - m_press->y)) {
    r.multiply_crect(a);
    m_frames.push_back(r.convert_to_crect());
  }
  uiframes::set_cursor(get_view(), cursor_of(m_target.hit));
  return REPAINT_THIS_VIEW;
}

// Does no hit test: the drag uses the target found by the last move without a button.
long CMtBtnModify::v_on_lbutton_down(unsigned, IPoint pt) {
  m_press = pt;
  m_frames.clear();
  return 0;
}

long CMtBtnModify::v_on_lbutton_up(unsigned flags, IPoint pt) {
  if (!m_press) return 0;
  const IPoint press = *m_press;
  // A press and release at the same point changes neither panels nor selection.
  if (pt.x == press.x && pt.y == press.y) {
    EndDrag();
    return 0;
  }
  if (m_target.panels.empty()) {
    CUiStage* page = m_world ? m_world->ui_scene.get_active_stage() : nullptr;
    if (page) {
      const auto picked = page->pick_panels_by_rt_in_screen(get_view(), IRect(press.x, press.y, pt.x, pt.y));
      m_world->selection.add_with_flag(picked, flags, 1);
    }
    EndDrag();
    return REPAINT_ALL_VIEWS;
  }
  // Computed anew from the release point, which may differ from the last move.
  const std::vector<FRect> rects = ComputeDraggedRects(m_target, pt.x - press.x, pt.y - press.y);
  const IRect a = IPanel::get_ui_aera(get_view());
  CUiStage* page = m_world ? m_world->ui_scene.get_active_stage() : nullptr;
  for (std::size_t i = 0; i < m_target.panels.size() && i < rects.size(); ++i) {
    IPanel* p = m_target.panels[i];
    FRect px = rects[i];
    px.multiply_crect(a);
    const IRect s = px.convert_to_crect();
    // Each panel is judged alone, so one that is too small, unchanged or a PANEL_3DAREA is skipped
    // while the others still change. Crossed edges fall under the size test.
    if (s.width() <= 3 || s.height() <= 3 || rects[i].is_equal(p->get_frt()) || p->panel_type == PANEL_3DAREA)
      continue;
    p->set_frt(rects[i]);
    // Needs no world check, since HitTest fills the target only when there is a world.
    m_world->ui_scene.add_modify_flag(2);
    m_world->update_ui(1);
    if (page) page->on_panel_size_changed(p);
  }
  EndDrag();
  return REPAINT_ALL_VIEWS;
}

long CMtBtnModify::v_on_lbutton_dbclick(unsigned flags, IPoint pt) {
  // Clears the press, so the button release that follows the double-click does nothing.
  EndDrag();
  if (!m_world || !get_view()) return 0;
  auto* vp = dynamic_cast<CVport*>(get_view());
  if (!vp || !m_world->update_sels_by_pick_at(vp, pt, flags)) return 0;
  // The selection has just changed, so the point is tested again for the right cursor.
  uiframes::set_cursor(get_view(), cursor_of(HitTest(pt).hit));
  return REPAINT_ALL_VIEWS;
}

long CMtBtnModify::v_on_rbutton_down(unsigned, IPoint) { return 0; }

long CMtBtnModify::v_on_rbutton_up(unsigned, IPoint) {
  // During a drag the right button cancels. The panels need no restoring because only frames were
  // computed so far.
  if (m_press) {
    EndDrag();
    return REPAINT_THIS_VIEW;
  }
  // The menu's command may install another tool, which deletes this one:
  // nothing of it is touched after the menu.
  CBaseWorld* world = m_world;
  if (!world) return 0;
  world->pop_view_menu(nullptr);
  world->update_ui(1);
  return REPAINT_THIS_VIEW;
}

void CMtBtnModify::v_on_render_in_3d(gfx::Device*) {
  if (!m_frames.empty()) uiframes::draw_frames(m_world, get_view(), m_frames);
}

void CMtBtnModify::v_on_render_in_dc(QPainter*, const IRect*) {}
