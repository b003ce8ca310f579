// The measure tool: the selected objects show the corners of their boxes and
// the lengths of the three box edges as labels; a click on a label offers to
// resize that object or to calibrate the whole world from it (size dialog).
// Everything else the mouse does moves the camera.
#pragma once

#include <string>
#include <vector>

#include "core/math/box.h"
#include "core/math/vec.h"
#include "outside/lfcom/camcontrol.h"
#include "render/items/mycom.h"

class CBaseWorld;
class IVisItem;

// The commands of the label's menu (pop-up 0 of menu 175).
enum : int { ID_MEASURE_RESIZE = 32838, ID_MEASURE_CALIBRATE = 32839 };

// The lengths of the box's edges along its local X, Y and Z axes, taken
// through the upper 3 x 3 of the world matrix.
VEC measure_sizes(const CBox& box, const MAT& world);

class CMtMeasure : public CCamControl {
 public:
  static const char* const s_name;  // "MtMeasure"

  // Takes the first snapshot of the selection.
  CMtMeasure(CBaseWorld* world, CBaseVport* view);
  ~CMtMeasure() override;

  long v_on_lbutton_dbclick(unsigned flags, IPoint pt) override;
  long v_on_lbutton_down(unsigned flags, IPoint pt) override;
  long v_on_rbutton_down(unsigned flags, IPoint pt) override;
  long v_on_mouse_move(unsigned flags, IPoint pt) override;
  void v_on_world_sel_changed() override;
  void v_on_render_in_3d(gfx::Device* dev) override;

  // Sizes of the item and the client points of its three labels in the
  // view (the tool's own when none is given); a label whose anchor does not
  // project is (-1, -1, -1).
  void MeasureItem(IVisItem* item, const CBox& box, VEC& sizes, VEC labels[3], CBaseVport* view = nullptr);
  // The label text of a size in the world's unit: "2.000 (cm)".
  std::string FormatSize(float size) const;
  // The size dialog on the hovered label (mode 1 resize, 0 calibrate); 2
  // after an applied change, 0 when cancelled.
  int RunSizeDialog(int mode);
  // Resize (mode nonzero): the item alone, scaled per axis about its box
  // centre in its own frame. Calibrate (mode 0): every item and camera of
  // the world scaled uniformly about the origin by the first axis with an
  // extent, once each; a ratio that is not above 0 changes nothing.
  void ApplySize(IVisItem* item, const VEC& old_sizes, const VEC& new_sizes, int mode);

  IVisItem* GetHoverItem() const { return m_hover; }
  int GetHoverAxis() const { return m_hover_axis; }
  const std::vector<CMyComPtr<IVisItem>>& GetItems() const { return m_items; }

 private:
  // The snapshot holds counted handles: an item deleted from the scene while
  // the tool is active stays valid until the next snapshot.
  std::vector<CMyComPtr<IVisItem>> m_items;
  std::vector<CBox> m_boxes;
  CMyComPtr<IVisItem> m_hover;
  int m_hover_axis = 0;
};
