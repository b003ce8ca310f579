/*
 * Labels the box edges of the selected items with their lengths and turns a click on a label into
 * a resize or a calibration. A change of selection snapshots items and boxes; drawing and mouse
 * moves both run them through MeasureItem for sizes and label points. A move without a held button
 * records the label it meets in m_hover and m_hover_axis, which the next left press needs to open
 * the menu. The sizes from the dialog then go to ApplySize, which rewrites world matrices.
 */
#include "editor/shell/tools/measure.h"

#include <QDialog>

#include <cmath>
#include <cstdio>
#include <set>

#include "core/math/saturate.h"
#include "render/boxdraw/boxdraw.h"
#include "editor/shell/dialogs/sizedlg.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/cursorman.h"
#include "render/font/d3dfont.h"
#include "render/rwnd/rwnd.h"

const char* const CMtMeasure::s_name = "MtMeasure";

namespace {

constexpr std::uint32_t kCornerColour = 0xFFFFFF00u;
constexpr std::uint32_t kAxisColour[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};

// Compares exactly with the marker MeasureItem stores for an anchor that does not project. All
// three components must match, so a label at x = -1 with another y still counts.
bool has_label(const VEC& p) { return !(p.x == -1.0f && p.y == -1.0f && p.z == -1.0f); }

// The box's three edges from the minimum corner, in box space.
void box_edges(const CBox& box, VEC edges[3]) {
  const VEC c0 = box.get_corner(0);
  edges[0] = box.get_corner(1) - c0;
  edges[1] = box.get_corner(2) - c0;
  edges[2] = box.get_corner(4) - c0;
}

void set_cursor(CBaseVport* view, int which) {
  if (view && view->get_wnd()) view->get_wnd()->setCursor(gCursorMan.get(which));
}

}  // namespace

VEC measure_sizes(const CBox& box, const MAT& world) {
  VEC e[3];
  box_edges(box, e);
  // Edges are directions, so translation must stay out: an X edge 2 long under a scale of 3
  // measures 6 wherever the item stands.
  return VEC(e[0].get_normal_transf(world).len(), e[1].get_normal_transf(world).len(),
             e[2].get_normal_transf(world).len());
}

CMtMeasure::CMtMeasure(CBaseWorld* world, CBaseVport* view) : CCamControl(world, view, 1, 0) {
  set_name(s_name);
  v_on_world_sel_changed();
}

CMtMeasure::~CMtMeasure() = default;

void CMtMeasure::v_on_world_sel_changed() {
  // m_items and m_boxes run in parallel, index for index, and must be rebuilt together. The box
  // dates from this moment, while MeasureItem reads the world matrix afresh on each call.
  m_items.clear();
  m_boxes.clear();
  if (m_world)
    for (IVisItem* item : m_world->selection.get_list()) {
      m_items.emplace_back(item);
      m_boxes.push_back(item->get_box());
    }
  m_hover = nullptr;
  CCamControl::v_on_world_sel_changed();
}

void CMtMeasure::MeasureItem(IVisItem* item, const CBox& box, VEC& sizes, VEC labels[3], CBaseVport* view) {
  if (!view) view = get_view();
  const MAT w = item->get_wts();
  sizes = measure_sizes(box, w);
  const VEC c0 = box.get_corner(0);
  // Each label sits at the midpoint of its edge, still in box space; the projection applies w. An
  // X edge from 0 to 2 is labelled at 1.
  const VEC anchors[3] = {(c0 + box.get_corner(1)) * 0.5f, (c0 + box.get_corner(2)) * 0.5f,
                          (c0 + box.get_corner(4)) * 0.5f};
  for (int k = 0; k < 3; ++k) {
    VEC out;
    if (view && view->proj_3dpos_to_screen(anchors[k], out, w))
      labels[k] = out;
    else
      labels[k] = VEC(-1.0f, -1.0f, -1.0f);
  }
}

std::string CMtMeasure::FormatSize(float size) const {
  const std::string fmt = m_world ? m_world->unit.get_fmt_string("%.3f (unit)", 1) : std::string("%.3f");
  // Sized by the text itself: very large values do not fit a fixed buffer.
  const int n = std::snprintf(nullptr, 0, fmt.c_str(), double(size));
  if (n <= 0) return std::string();
  // snprintf also writes a terminating null, hence one character more than n, cut off again below:
  // "2.000" gives n = 5 and a buffer of 6.
  std::string text(std::size_t(n) + 1, '\0');
  std::snprintf(&text[0], text.size(), fmt.c_str(), double(size));
  text.resize(std::size_t(n));
  return text;
}

long CMtMeasure::v_on_mouse_move(unsigned flags, IPoint pt) {
  auto to_base = [&]() -> long {
    const long r = CCamControl::v_on_mouse_move(flags, pt);
    if (r == 0) set_cursor(get_view(), CCursorMan::CUR_MEASURE);
    return r;
  };
  // While a button is held the hover stays as it was and the move goes to the camera control.
  if (flags & (MK_LBUTTON | MK_RBUTTON)) return to_base();
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    VEC sizes, labels[3];
    MeasureItem(m_items[i], m_boxes[i], sizes, labels);
    for (int k = 0; k < 3; ++k) {
      if (!has_label(labels[k])) continue;
      const std::string text = FormatSize(sizes[k]);
      ISize ext;
      if (m_world && m_world->font)
        ext = m_world->font->GetTextExtent(text.c_str());
      else
        ext = ISize(int(text.size()) * 7, 14);  // no font yet: the size of its usual face
      // The hit rectangle is centred on the label point. Without a font "2.000 (cm)" counts as 70
      // by 14, so a label at (100, 50) covers x 65 to 134 and y 43 to 56. The first hit wins, by
      // item and then by axis.
      const int hw = ext.cx / 2, hh = ext.cy / 2;
      // A label of a far-flung model may sit far beyond any int.
      const int left = saturate_cast<int>(labels[k].x - float(hw)), top = saturate_cast<int>(labels[k].y - float(hh));
      const int right = saturate_cast<int>(labels[k].x + float(hw)),
                bottom = saturate_cast<int>(labels[k].y + float(hh));
      if (pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom) {
        m_hover = m_items[i];
        m_hover_axis = k;
        set_cursor(get_view(), CCursorMan::CUR_MEASURE_LABEL);
        return 0;
      }
    }
  }
  m_hover = nullptr;
  return to_base();
}

long CMtMeasure::v_on_lbutton_dbclick(unsigned flags, IPoint) {
  auto* vp = dynamic_cast<CVport*>(get_view());
  if (!m_world || !vp) return 0;
  return m_world->update_sels_by_pick_in_view(vp, flags) ? 1 : 0;
}

long CMtMeasure::v_on_lbutton_down(unsigned flags, IPoint pt) {
  if (!m_hover) return CCamControl::v_on_lbutton_down(flags, pt);
  const int cmd = pop_menu(175, 0);
  long result = 0;
  if (cmd == ID_MEASURE_RESIZE)
    result = RunSizeDialog(1);
  else if (cmd == ID_MEASURE_CALIBRATE)
    result = RunSizeDialog(0);
  // Also reached after a cancel: a mouse move must find the label again before another press opens
  // the menu.
  m_hover = nullptr;
  if (m_world) {
    m_world->model_scene.add_modify_flag(6);
    m_world->cam_scene.add_modify_flag(6);
    m_world->skybox_scene.add_modify_flag(6);
    m_world->env_scene.add_modify_flag(6);
    m_world->collide_scene.add_modify_flag(6);
    m_world->config_scene.add_modify_flag(6);
  }
  recal_rotate_center();
  return result;
}

long CMtMeasure::v_on_rbutton_down(unsigned flags, IPoint pt) { return CCamControl::v_on_rbutton_down(flags, pt); }

void CMtMeasure::v_on_render_in_3d(gfx::Device*) {
  if (!m_world) return;
  // Each view shows the labels where its own picture has the edges.
  CBaseVport* drawn = m_world->get_view_in_render();
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    IVisItem* item = m_items[i];
    if (item->get_class_id() == LF_CLASS_CAMOBJ && static_cast<ICamObj*>(item)->get_cam_type() == 0) continue;
    const MAT w = item->get_wts();
    boxdraw::render(m_boxes[i], m_world->core, 1, &w, kCornerColour, true, true, gfx::CMP_LESSEQUAL);
    VEC sizes, labels[3];
    MeasureItem(item, m_boxes[i], sizes, labels, drawn);
    if (!m_world->font) continue;
    for (int k = 0; k < 3; ++k)
      if (has_label(labels[k]))
        m_world->font->RenderText(labels[k].x, labels[k].y, kAxisColour[k], FormatSize(sizes[k]).c_str(), 1);
  }
}

int CMtMeasure::RunSizeDialog(int mode) {
  // Held across the dialog's event loop: nothing frees the item meanwhile.
  CMyComPtr<IVisItem> item = m_hover;
  if (!item || !m_world) return 0;
  CDlgMeasure dlg(m_world, item, m_hover_axis, mode, nullptr);
  if (dlg.exec() != QDialog::Accepted) return 0;
  // The mode is read back from the dialog, so its final state, not the argument, decides between
  // resize and calibrate.
  ApplySize(item, dlg.GetOldSizes(), dlg.GetNewSizes(), dlg.GetMode());
  return 2;
}

void CMtMeasure::ApplySize(IVisItem* item, const VEC& old_sizes, const VEC& new_sizes, int mode) {
  if (!item || !m_world) return;
  float ratio[3];
  // An axis without extent gets ratio 1, which avoids dividing by zero and leaves it unscaled. Old
  // 2 and new 3 give 1.5.
  for (int k = 0; k < 3; ++k) ratio[k] = IsEqual(old_sizes[k], 0.0f, 0.001f) ? 1.0f : new_sizes[k] / old_sizes[k];

  if (mode != 0) {
    const CBox box = item->get_box();
    const VEC centre = (box.min + box.max) * 0.5f;
    const MAT s = MAT::get_scaling_matrix(ratio[0], ratio[1], ratio[2], centre);
    // With s on the left the scaling acts in the item's own frame, before its placement, and the
    // box centre keeps its place in the world.
    item->set_wts(s * item->get_wts());
    item->on_coord_changed();
    m_world->set_modified();
    return;
  }

  // Old sizes (0, 4, 5) and new sizes (0, 8, 5) skip the flat X axis and take Y, so r is 2; Z is
  // not looked at.
  int axis = -1;
  for (int k = 0; k < 3 && axis < 0; ++k)
    if (!IsEqual(old_sizes[k], 0.0f, 0.001f)) axis = k;
  if (axis < 0) return;
  const float r = ratio[axis];
  // Not above 0 (or not a number): a zero scaling flattens the world and a
  // negative one turns it inside out, with no way back.
  if (!(r > 0.0f)) return;
  const MAT s = MAT::get_scaling_matrix(r, r, r, VEC(0.0f, 0.0f, 0.0f));
  // A view looking through a placed camera hands that camera back as its
  // default camera, and the scene lists it as well: each item once.
  std::set<IVisItem*> done;
  CBaseWorld::vis_list items;
  m_world->get_all_vis_items(items, 0, 0);
  for (IVisItem* i : items) {
    if (!done.insert(i).second) continue;
    // With s on the right the scaling follows the placement: for r = 2 an item at (10, 0, 0) moves
    // to (20, 0, 0) and doubles in size.
    i->set_wts(i->get_wts() * s);
    i->on_coord_changed();
  }
  for (int v = 0; v < CLayout::kViews; ++v) {
    CVport* vp = m_world->layout.get(v);
    if (!vp) continue;
    CMyComPtr<ICamObj> cam = vp->get_def_cam_obj();
    if (!cam) continue;
    // A camera already scaled in the loop above is passed over here, as a second pass would scale
    // it by r squared; auto_speed is set either way.
    if (done.insert(cam.get()).second) {
      cam->set_wts(cam->get_wts() * s);
      cam->on_coord_changed();
    }
    cam->auto_speed = 1;
  }
  for (const auto& cam : m_world->cam_scene.cams) {
    cam->auto_speed = 1;
    cam->on_driven_data_changed();
  }
  m_world->set_modified();
}
