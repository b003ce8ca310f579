// The region selection tool: a rectangle or an ellipse dragged with the left
// button, or a polygon clicked point by point and closed with a double
// click, selects every visible model whose mesh has a vertex inside the
// region (intersect) or all its vertices inside it (contain). With Alt held
// the mouse moves the camera. Its option panel picks shape and rule.
#pragma once

#include <QPoint>
#include <QRegion>

#include <cstdint>
#include <vector>

#include "core/math/mat.h"
#include "outside/lfcom/camcontrol.h"

class CBaseVport;
class CBaseWorld;

// Settings shared by the tool and its panel for the whole run (not saved).
enum { SEL_SHAPE_RECT = 0, SEL_SHAPE_ELLIPSE = 1, SEL_SHAPE_POLYGON = 2 };
enum { SEL_RULE_INTERSECT = 0, SEL_RULE_CONTAIN = 1 };
extern int g_sel_shape;  // SEL_SHAPE_, initially the rectangle
extern int g_sel_rule;   // SEL_RULE_, initially contain

// A projected coordinate to a whole pixel, halves away from zero.
int round_half_away(float v);

// The vertex and index data of one mesh as locked.
struct RegionMeshData {
  const std::uint8_t* vertices = nullptr;  // position = first three floats of each vertex
  int stride = 0;
  int vertex_count = 0;
  const std::uint8_t* indices = nullptr;  // 3 per face
  bool index32 = false;
  int face_count = 0;
};

// Whether the mesh counts as in the region under the rule: each vertex the
// faces use is projected through the view (world matrix w) once, and the
// walk stops at the first vertex that decides. A vertex that does not
// project, or an index past the last vertex, is outside. A mesh without
// faces is in under contain and out under intersect.
int region_holds_mesh(CBaseVport* view, const MAT& w, const QRegion& region, const RegionMeshData& mesh, int rule);

class CMtSelect : public CCamControl {
 public:
  static const char* const s_name;  // "Selector"

  // Makes its option panel in the frame's mouse-tool bar (when there is one).
  CMtSelect(CBaseWorld* world, CBaseVport* view);
  ~CMtSelect() override;

  long v_on_lbutton_dbclick(unsigned flags, IPoint pt) override;
  long v_on_lbutton_down(unsigned flags, IPoint pt) override;
  long v_on_lbutton_up(unsigned flags, IPoint pt) override;
  long v_on_rbutton_down(unsigned flags, IPoint pt) override;
  long v_on_rbutton_up(unsigned flags, IPoint pt) override;
  long v_on_mouse_move(unsigned flags, IPoint pt) override;
  void v_on_render_in_3d(gfx::Device* dev) override;
  void v_on_render_in_dc(QPainter* dc, const IRect* rect) override;

  // Forgets the region being drawn.
  void ResetRegion();
  // The region drawn so far; false when there is none to make.
  bool MakeRegion(QRegion& out) const;
  // Selects the visible models in the region by the rule and hands them to
  // the selection with the mouse message's key flags.
  void SelectInRegion(unsigned flags);

  int IsDragging() const { return m_dragging; }
  const std::vector<QPoint>& GetPolygon() const { return m_polygon; }

 private:
  int m_dragging = 0;
  QPoint m_start;
  QPoint m_current;
  std::vector<QPoint> m_polygon;
  QPoint m_cursor;
  int m_button_down = 0;
};
