/*
 * Collects a region in view pixels from mouse input and selects the visible models whose mesh
 * vertices fall in it. Presses and moves fill either the drag corners or the polygon points, and
 * the same state feeds the outline drawn over the view. A button release or a double click runs
 * SelectInRegion, which turns that state into a QRegion, clears it, and tests each visible model's
 * locked mesh. Shape and rule are globals read at the time of each event, so a change in the panel
 * applies at once.
 */
#include "editor/shell/tools/select.h"

#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <algorithm>
#include <cstring>

#include "core/log/busywork.h"
#include "core/math/bitset.h"
#include "editor/shell/tools/selectdlg.h"
#include "editor/shell/tools/tooldlg.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/cursorman.h"
#include "render/buffers/buffers.h"
#include "render/core/core.h"
#include "render/rwnd/rwnd.h"
#include "render/vport/vport.h"

const char* const CMtSelect::s_name = "Selector";

int g_sel_shape = SEL_SHAPE_RECT;
int g_sel_rule = SEL_RULE_CONTAIN;

int round_half_away(float v) { return static_cast<int>(v > 0.0f ? v + 0.5f : v - 0.5f); }

namespace {

// Copies the bytes out because a byte pointer promises no alignment for a 16-bit or 32-bit read.
std::uint32_t index_at(const RegionMeshData& m, int i) {
  if (m.index32) {
    std::uint32_t v;
    std::memcpy(&v, m.indices + std::size_t(i) * 4, 4);
    return v;
  }
  std::uint16_t v;
  std::memcpy(&v, m.indices + std::size_t(i) * 2, 2);
  return v;
}

}  // namespace

int region_holds_mesh(CBaseVport* view, const MAT& w, const QRegion& region, const RegionMeshData& mesh, int rule) {
  // Doubles as the answer when no vertex decides: contain ends at 1 because nothing was found
  // outside, intersect at 0 because nothing was found inside.
  const int contain = rule != SEL_RULE_INTERSECT;
  if (!view || mesh.face_count <= 0 || !mesh.indices) return contain;
  // Sized by the vertices, not by the largest index: an index past them is
  // outside and never marked.
  CBitset visited(mesh.vertex_count > 0 ? mesh.vertex_count : 0, 0);
  const int n = mesh.face_count * 3;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t index = index_at(mesh, i);
    bool inside = false;
    if (index < std::uint32_t(mesh.vertex_count) && mesh.vertices) {
      const int vi = int(index);
      // A vertex seen before did not decide then, or the walk would have ended, so it can be
      // skipped. For faces 0 1 2 and 2 1 3 the second face projects vertex 3 alone.
      if (visited.IsSet(vi)) continue;
      visited.Set(vi);
      VEC pos;
      std::memcpy(&pos, mesh.vertices + std::size_t(vi) * std::size_t(mesh.stride), sizeof pos);
      VEC out;
      if (view->proj_3dpos_to_screen(pos, out, w))
        inside = region.contains(QPoint(round_half_away(out.x), round_half_away(out.y)));
    }
    if (contain && !inside) return 0;
    if (!contain && inside) return 1;
  }
  return contain;
}

CMtSelect::CMtSelect(CBaseWorld* world, CBaseVport* view) : CCamControl(world, view, 1, 0) {
  set_name(s_name);
  ResetRegion();
  CreateToolDlg(this, [](QWidget* parent) -> CMtDlg* { return new CDlgSelect(parent); }, 398, 399);
  CCamControl::v_on_world_sel_changed();
}

CMtSelect::~CMtSelect() = default;

void CMtSelect::ResetRegion() {
  // The press's own (implicit) grab is all the capture there is: nothing
  // to release, and a tool replaced mid-region leaves no grab behind.
  m_dragging = 0;
  m_button_down = 0;
  m_polygon.clear();
}

bool CMtSelect::MakeRegion(QRegion& out) const {
  switch (g_sel_shape) {
    case SEL_SHAPE_RECT:
    case SEL_SHAPE_ELLIPSE: {
      // The corners as a window region takes them, whichever way the drag
      // went: the smaller coordinates in, the greater ones (right and bottom
      // edges) out.
      const QPoint lo(std::min(m_start.x(), m_current.x()), std::min(m_start.y(), m_current.y()));
      const QPoint hi(std::max(m_start.x(), m_current.x()), std::max(m_start.y(), m_current.y()));
      // QRect includes both corner points, so one pixel comes off the greater corner. A drag
      // between (10, 10) and (20, 15) covers x 10 to 19 and y 10 to 14; a drag without width or
      // height leaves an empty rectangle and no region.
      const QRect r(lo, hi - QPoint(1, 1));
      if (r.isEmpty()) return false;
      out = QRegion(r, g_sel_shape == SEL_SHAPE_RECT ? QRegion::Rectangle : QRegion::Ellipse);
      return true;
    }
    case SEL_SHAPE_POLYGON: {
      if (m_polygon.empty()) return false;
      QPolygon poly;
      for (const QPoint& p : m_polygon) poly << p;
      // The cursor position counts as the last corner, matching the outline on screen. Under the
      // odd-even fill, parts that a self-crossing outline encloses twice are outside.
      poly << m_cursor;
      out = QRegion(poly, Qt::OddEvenFill);
      return true;
    }
    default: return false;
  }
}

void CMtSelect::SelectInRegion(unsigned flags) {
  QRegion region;
  if (!MakeRegion(region)) return;
  // The region is already copied into the local, so the drawing state can go before the models are
  // walked.
  ResetRegion();
  if (!m_world) return;
  std::vector<IVisItem*> hits;
  const int rule = g_sel_rule ? SEL_RULE_CONTAIN : SEL_RULE_INTERSECT;
  CBusyWork work(m_world->core ? m_world->core->status : nullptr, static_cast<int>(m_world->model_scene.models.size()),
                 "框选");
  for (const auto& model : m_world->model_scene.models) {
    // Stepped before the checks that skip a model, so the count still reaches the total given
    // above.
    work.step();
    if (!model->is_visible()) continue;
    CMyComPtr<IMesh> mesh = model->get_main_mesh();
    if (!mesh) continue;
    MeshPtr sys = mesh->get_sys_mesh();
    if (!sys) continue;
    // The mesh is placed by its own matrix within the model's.
    const MAT w = mesh->get_wts() * model->get_wts();
    CVbProxy vb(sys.get());
    CIbProxy ib(sys.get());
    if (!vb.lock()) continue;
    if (!ib.lock()) {
      vb.unlock();
      continue;
    }
    RegionMeshData data;
    data.vertices = vb.p();
    data.stride = vb.get_fvf_size();
    data.vertex_count = vb.get_ver_count();
    data.indices = ib.p();
    data.index32 = ib.is32bit();
    data.face_count = ib.get_face_count();
    // data points into the locked buffers, so the test must finish before either is unlocked.
    const int in = region_holds_mesh(get_view(), w, region, data, rule);
    ib.unlock();
    vb.unlock();
    if (in) hits.push_back(model.get());
  }
  // An empty hit list is handed over too, so the selection also learns of a region that caught
  // nothing.
  m_world->selection.add_with_flag(hits, flags, 1);
}

// ---------------------------------------------------------------- mouse

long CMtSelect::v_on_lbutton_down(unsigned flags, IPoint pt) {
  if (is_alt_down()) return CCamControl::v_on_lbutton_down(flags, pt);
  const QPoint p(pt.x, pt.y);
  if (g_sel_shape == SEL_SHAPE_POLYGON) {
    m_polygon.push_back(p);
    m_cursor = p;
    return REPAINT_THIS_VIEW;
  }
  m_button_down = 1;
  // Both corners start at the press, so a release without a move has no extent and counts as a
  // plain click.
  m_start = m_current = p;
  m_dragging = 1;
  return REPAINT_THIS_VIEW;
}

long CMtSelect::v_on_mouse_move(unsigned flags, IPoint pt) {
  if (is_alt_down()) return CCamControl::v_on_mouse_move(flags, pt);
  static const int kCursors[3] = {CCursorMan::CUR_SEL_RECT, CCursorMan::CUR_SEL_CIRCLE, CCursorMan::CUR_SEL_FENCE};
  if (CBaseVport* v = get_view())
    if (v->get_wnd()) v->get_wnd()->setCursor(gCursorMan.get(kCursors[g_sel_shape >= 0 && g_sel_shape < 3 ? g_sel_shape : 0]));
  if (g_sel_shape == SEL_SHAPE_POLYGON) {
    if (m_polygon.empty()) return 0;
    m_cursor = QPoint(pt.x, pt.y);
    return REPAINT_THIS_VIEW;
  }
  if (!m_button_down) return 0;
  m_current = QPoint(pt.x, pt.y);
  return REPAINT_THIS_VIEW;
}

long CMtSelect::v_on_lbutton_up(unsigned flags, IPoint pt) {
  if (!m_button_down) return CCamControl::v_on_lbutton_up(flags, pt);
  m_button_down = 0;
  // A drag without width or height leaves the selection alone. The end corner is the one from the
  // last move, not pt.
  if (m_current.x() == m_start.x() || m_current.y() == m_start.y()) {
    m_dragging = 0;
    return 0;
  }
  SelectInRegion(flags);
  m_dragging = 0;
  return REPAINT_THIS_VIEW;
}

long CMtSelect::v_on_lbutton_dbclick(unsigned flags, IPoint pt) {
  // Two stored points and m_cursor make the three corners a polygon needs. With fewer, the points
  // are dropped and the double click goes to the camera control.
  if (g_sel_shape == SEL_SHAPE_POLYGON && m_polygon.size() >= 2) {
    SelectInRegion(flags);
    return REPAINT_THIS_VIEW;
  }
  ResetRegion();
  return CCamControl::v_on_lbutton_dbclick(flags, pt);
}

long CMtSelect::v_on_rbutton_down(unsigned flags, IPoint pt) {
  // A right press during a region cancels it and does not reach the camera control.
  if ((g_sel_shape == SEL_SHAPE_POLYGON && !m_polygon.empty()) || m_button_down) {
    ResetRegion();
    return REPAINT_THIS_VIEW;
  }
  return CCamControl::v_on_rbutton_down(flags, pt);
}

long CMtSelect::v_on_rbutton_up(unsigned flags, IPoint pt) { return CCamControl::v_on_rbutton_up(flags, pt); }

// ---------------------------------------------------------------- drawing

void CMtSelect::v_on_render_in_3d(gfx::Device*) {}

void CMtSelect::v_on_render_in_dc(QPainter* dc, const IRect*) {
  if (!dc) return;
  const bool shape = (g_sel_shape != SEL_SHAPE_POLYGON && m_dragging) ||
                     (g_sel_shape == SEL_SHAPE_POLYGON && !m_polygon.empty());
  if (!shape) return;
  dc->save();
  QPen pen(QColor(255, 0, 255), 1, Qt::DotLine);
  dc->setPen(pen);
  dc->setBrush(Qt::NoBrush);
  if (g_sel_shape == SEL_SHAPE_RECT) {
    const QPoint corner1(m_current.x(), m_start.y()), corner2(m_start.x(), m_current.y());
    dc->drawLine(m_start, corner1);
    dc->drawLine(corner1, m_current);
    dc->drawLine(m_start, corner2);
    dc->drawLine(corner2, m_current);
  } else if (g_sel_shape == SEL_SHAPE_ELLIPSE) {
    dc->drawEllipse(QRect(m_start, m_current).normalized());
  } else {
    QPolygon line;
    for (const QPoint& p : m_polygon) line << p;
    // A polyline does not close itself, so the first point is repeated after the cursor.
    line << m_cursor << m_polygon.front();
    dc->drawPolyline(line);
  }
  dc->restore();
}
