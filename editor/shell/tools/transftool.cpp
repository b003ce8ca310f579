#include "editor/shell/tools/transftool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <typeinfo>

#include "core/log/busywork.h"
#include "editor/shell/tools/axispick.h"
#include "editor/shell/tools/coordmirror.h"
#include "editor/shell/tools/coordop.h"
#include "editor/shell/tools/coordpan.h"
#include "editor/shell/tools/tooldlg.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/ui.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/cursorman.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/font/d3dfont.h"
#include "render/material/material.h"
#include "render/rsman/rsman.h"
#include "render/target/renderopt.h"
#include "render/items/lfitem.h"
#include "render/rwnd/rwnd.h"
#include "render/simpdraw/simpdraw.h"
#include "render/vport/vport.h"

int g_coord_system = 0;
int g_uniform_scale = 1;

namespace {

constexpr std::uint32_t kAxisColor[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
constexpr std::uint32_t kHighlight = 0xFFFFFF00u;
constexpr const char* kAxisLabel[3] = {"x", "y", "z"};
constexpr std::uint32_t kCmpAlways = 8;

struct ModeInfo {
  const char* name;
  int cursor_active;
  int cursor_idle;
  int icon;
};
constexpr ModeInfo kModes[4] = {
    {"平移物体", 20, 23, 345}, {"旋转物体", 21, 24, 346}, {"缩放物体", 22, 25, 347}, {"镜像物体", 0, 0, 411}};

}  // namespace

const char* CMtTransfMesh::name_of(int mode) { return mode >= 0 && mode < 4 ? kModes[mode].name : ""; }

CMtTransfMesh* CMtTransfMesh::Start(CBaseWorld* world, int mode) {
  if (!world) return nullptr;
  const char* name = name_of(mode);
  if (CMouseTool* cur = world->get_mt(); cur && std::strcmp(cur->get_name().c_str(), name) == 0) return nullptr;
  world->clear_mt();
  auto* tool = new CMtTransfMesh(world, mode, world->get_active_view());
  world->set_mt(tool);
  world->update_all_views();
  return tool;
}

CMtTransfMesh::CMtTransfMesh(CBaseWorld* world, int mode, CBaseVport* view)
    : CCamControl(world, view, 1, 0), m_mode_kind(mode) {
  set_name(name_of(mode));
  if (mode >= 0 && mode < 4) {
    m_cursor_active = gCursorMan.get(kModes[mode].cursor_active);
    m_cursor_idle = gCursorMan.get(kModes[mode].cursor_idle);
    if (mode == MODE_MIRROR)
      CreateToolDlg(this, [](QWidget* parent) -> CMtDlg* { return new CDlgCoordMirror(parent); },
                    CDlgCoordMirror::IDD, kModes[mode].icon);
    else
      CreateToolDlg(this, [](QWidget* parent) -> CMtDlg* { return new CDlgCoordPan(parent); }, CDlgCoordPan::IDD,
                    kModes[mode].icon);
  }
  RefreshFromSelection();
}

CMtTransfMesh::~CMtTransfMesh() {
  // The panel dies with the base; a field losing the focus on the way would
  // still report its typed text into this half-destroyed tool.
  if (CMtDlg* dlg = get_dlg()) {
    for (CSuperEdit* f : dlg->findChildren<CSuperEdit*>()) f->disconnect(dlg);
    dlg->set_tool(nullptr);
  }
}

CDlgCoordPan* CMtTransfMesh::coord_pan() const { return dynamic_cast<CDlgCoordPan*>(get_dlg()); }

float CMtTransfMesh::PixelFactor(CBaseVport* view, const VEC& point) {
  if (!view) return 0.0f;
  CCamera& cam = view->get_camera();
  // A parallel view's zoom changes the width it shows, never the eye's
  // distance: its pixel is the camera's own, so the handle keeps its length
  // on screen and a move keeps the grabbed point under the pointer.
  if (cam.is_ortho_project()) return cam.get_ortho_pixel_len(view);
  const float d = (point - cam.get_eye_pos()).len();
  return ::PixelFactor(d, cam.get_fov(), static_cast<int>(view->get_rect().height));
}

VEC CMtTransfMesh::ComputeCenter(const std::vector<IVisItem*>& items) {
  VEC sum(0.0f, 0.0f, 0.0f);
  if (items.empty()) return sum;
  for (IVisItem* it : items) sum += it->get_origin_pos().get_vertex_transf(it->get_wts());
  return sum * (1.0f / static_cast<float>(items.size()));
}

void CMtTransfMesh::RefreshFromSelection() {
  m_gizmo.items = m_world->selection.get_list();
  ++m_items_version;
  m_gizmo.coord_system = g_coord_system;
  UpdateGizmo(get_view());
  if (CMtDlg* dlg = get_dlg()) dlg->update_ui(0);
}

void CMtTransfMesh::SetCoordSystem(int system) {
  g_coord_system = system;
  RefreshFromSelection();
}

void CMtTransfMesh::UpdateGizmo(CBaseVport* view) {
  GizmoFrame& g = m_gizmo;
  if (g.items.empty() || !view) return;
  g.center = ComputeCenter(g.items);
  UpdateAxes(view);
}

void CMtTransfMesh::UpdateAxes(CBaseVport* view) {
  if (m_gizmo.items.empty() || !view) return;
  AxesFor(view, m_gizmo, m_gizmo.axis);
}

void CMtTransfMesh::AxesFor(CBaseVport* view, const GizmoFrame& g, VEC (&axis)[3]) {
  const float l = 116.0f * PixelFactor(view, g.center);
  switch (g.coord_system) {
    case 1:
      axis[0] = VEC(l, 0, 0);
      axis[1] = VEC(0, l, 0);
      axis[2] = VEC(0, 0, l);
      break;
    case 2: {
      CCamera& cam = view->get_camera();
      axis[0] = cam.get_right_dir(true) * l;
      axis[1] = cam.get_up_vec(true) * l;
      axis[2] = cam.get_forward_dir(true) * l;
      break;
    }
    case 0: {
      const MAT wts = g.items.back()->get_wts();
      const VEC unit[3] = {VEC(1, 0, 0), VEC(0, 1, 0), VEC(0, 0, 1)};
      for (int i = 0; i < 3; ++i) axis[i] = unit[i].get_normal_transf(wts).get_normalize() * l;
      break;
    }
    default:
      break;
  }
}

int CMtTransfMesh::HitTest() { return HitTestAt(get_cursor_pos(get_view())); }

int CMtTransfMesh::HitTestAt(IPoint pt) {
  const GizmoFrame& g = m_gizmo;
  CBaseVport* view = get_view();
  if (g.items.empty() || m_mode_kind == MODE_MIRROR || !view) return 0;
  const VEC2 p(static_cast<float>(pt.x), static_cast<float>(pt.y));
  const MAT id = MAT::get_identity();
  VEC c;
  if (!view->proj_3dpos_to_screen(g.center, c, id)) return 0;
  const VEC2 c2(c.x, c.y);
  AxisCandidate cand[3];
  for (int i = 0; i < 3; ++i) {
    VEC t(0, 0, 0);
    view->proj_3dpos_to_screen(g.center + g.axis[i], t, id);
    const VEC2 t2(t.x, t.y);
    cand[i] = {dist2d_pt_to_line(p, c2, t2), (t2 - c2).len(), 1 << i};
  }
  return PickAxis(cand, m_mode_kind == MODE_SCALE && g_uniform_scale);
}

void CMtTransfMesh::DrawAxis(CBaseVport* view, const VEC& center, const VEC (&axis)[3], int i, bool highlighted) {
  const std::uint32_t c = highlighted ? kHighlight : kAxisColor[i];
  const VEC tip = center + axis[i];
  simp_draw::draw_3d_line(m_world->core, &center, &tip, c, c, nullptr, true, true, kCmpAlways);
  CRsMan* rs = m_world->device ? m_world->device->get_rs_man() : nullptr;
  if (IMesh* head = m_world->arrow_mesh.get(); head && rs) {
    const std::uint32_t z_enable = rs->set_rs(gfx::RS_ZENABLE, 0);
    const std::uint32_t z_write = rs->set_rs(gfx::RS_ZWRITEENABLE, 0);
    if (CMyComPtr<IMaterial> mtl = head->get_mtl()) {
      const gfx::ColorValue col{((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                                ((c >> 24) & 0xFF) / 255.0f};
      gfx::Material& m = mtl->get_color();
      m.diffuse = col;
      m.ambient = col;
      m.specular = gfx::ColorValue{0, 0, 0, 1};
    }
    // The head mesh points along +x: turn it onto the axis, then into the
    // gizmo's frame, and put it on the tip.
    const VEC o(0, 0, 0);
    const float s = axis[i].len() * 0.005f;
    const MAT turn = i == 0   ? MAT::get_identity()
                     : i == 1 ? MAT::get_rotation_matrix(o, VEC(0, 0, 1), 1.5707963f)
                              : MAT::get_rotation_matrix(o, VEC(0, 1, 0), -1.5707963f);
    const MAT frame = MAT::get_custom_to_stand_matrix(o, axis[0], axis[1], axis[2]).get_inverse();
    const MAT world = MAT::get_scaling_matrix(s, s, s) * turn * frame * MAT::get_pan_matrix(tip);
    CRenderOption opt;
    opt.matrix = &world;
    head->render(opt);
    rs->set_rs(gfx::RS_ZWRITEENABLE, z_write);
    rs->set_rs(gfx::RS_ZENABLE, z_enable);
  }
  if (m_world->font)
    m_world->font->render_text_in_3d(view, center + axis[i] * 1.12f, MAT::get_identity(), kAxisLabel[i], c, 0);
}

void CMtTransfMesh::DrawGizmo(CBaseVport* view, int highlight) {
  const GizmoFrame& g = m_gizmo;
  if (g.items.empty() || !view) return;
  // The tool's own view shows the handle the pointer works on; another one
  // shows it as long on its own screen.
  VEC axis[3] = {g.axis[0], g.axis[1], g.axis[2]};
  if (view != get_view()) AxesFor(view, g, axis);
  struct Key {
    float z;
    int i;
  };
  Key keys[3];
  for (int i = 0; i < 3; ++i) {
    VEC s;
    keys[i] = {view->proj_3dpos_to_screen(g.center + axis[i], s, MAT::get_identity()) ? s.z : -1000000.0f, i};
  }
  std::stable_sort(keys, keys + 3, [](const Key& a, const Key& b) { return a.z < b.z; });
  for (const Key& k : keys) DrawAxis(view, g.center, axis, k.i, (highlight & (1 << k.i)) != 0);
}

void CMtTransfMesh::v_on_render_in_3d(gfx::Device* /*dev*/) {
  if (m_gizmo.items.empty()) return;
  UpdateGizmo(get_view());
  CBaseVport* drawn = m_world->get_view_in_render();
  DrawGizmo(drawn ? drawn : get_view(), m_hover_axes);
}

void CMtTransfMesh::v_on_active_view_changed(CBaseVport* view) {
  // The hovered axes were found in the view the pointer left.
  if (!m_dragging) {
    m_hover_axes = 0;
    UpdateGizmo(view);
  }
  CCamControl::v_on_active_view_changed(view);
}

void CMtTransfMesh::v_on_world_sel_changed() {
  m_gizmo.items.clear();
  m_hover_axes = 0;
  RefreshFromSelection();
  CCamControl::v_on_world_sel_changed();
}

void CMtTransfMesh::update_ui(int flags) { CCamControl::update_ui(flags); }

long CMtTransfMesh::v_on_mouse_move(unsigned flags, IPoint pt) {
  CBaseVport* view = get_view();
  auto show = [view](const QCursor& c) {
    if (view && view->get_wnd()) view->get_wnd()->setCursor(c);
  };
  if (flags & (MK_RBUTTON | MK_MBUTTON)) return CCamControl::v_on_mouse_move(flags, pt);
  if (flags & MK_LBUTTON) {
    if (m_dragging) {
      DragStep(pt);
      show(m_cursor_active);
      return 2;
    }
    if (const long r = CCamControl::v_on_mouse_move(flags, pt)) return r;
    show(m_cursor_idle);
    return 0;
  }
  const int bits = HitTestAt(pt);
  show(bits ? m_cursor_active : m_cursor_idle);
  if (bits == m_hover_axes) return 0;
  m_hover_axes = bits;
  return 1;
}

long CMtTransfMesh::v_on_lbutton_down(unsigned flags, IPoint pt) {
  // The press made its view the active one: the handle under it is looked
  // for there, whichever view the pointer hovered in before.
  if (!m_dragging) m_hover_axes = HitTestAt(pt);
  if (!m_hover_axes) return CCamControl::v_on_lbutton_down(flags, pt);
  BeginDrag(pt);
  // The views already show the handle lit as the pointer found it: a
  // large scene is not drawn again for a press that changes nothing there.
  return 0;
}

long CMtTransfMesh::v_on_lbutton_up(unsigned flags, IPoint pt) {
  if (!m_dragging) return CCamControl::v_on_lbutton_up(flags, pt);
  EndDrag();
  // The recorded move draws every view once, the handle unlit; only a move
  // that could not be recorded leaves that to the window.
  return CommitTransform() ? 0 : 2;
}

long CMtTransfMesh::v_on_rbutton_down(unsigned flags, IPoint pt) {
  if (m_dragging) return 0;
  return CCamControl::v_on_rbutton_down(flags, pt);
}

long CMtTransfMesh::v_on_rbutton_up(unsigned flags, IPoint pt) {
  // The base may pop the view menu, whose choice can end this tool: nothing
  // of it is touched after the base returns.
  if (!m_dragging) return CCamControl::v_on_rbutton_up(flags, pt);
  CancelDrag();
  return 1;
}

long CMtTransfMesh::v_on_mbutton_down(unsigned flags, IPoint pt) { return CCamControl::v_on_mbutton_down(flags, pt); }
long CMtTransfMesh::v_on_mbutton_up(unsigned flags, IPoint pt) { return CCamControl::v_on_mbutton_up(flags, pt); }

// ---- drag and apply ----

namespace {

constexpr float kScaleBase = 1.01f;
constexpr float kRadPerPixel = 3.0f * 0.0017453293f;
constexpr float kRadToDeg = 57.2957763671875f;
constexpr float kDegToRad = 0.017453292f;

int axis_index(int bits) { return bits == 1 ? 0 : bits == 2 ? 1 : bits == 4 ? 2 : -1; }

// Scaling by s along the gizmo's own axes about its centre.
MAT gizmo_scaling(const GizmoFrame& g, const VEC& s) {
  const MAT c = MAT::get_custom_to_stand_matrix(g.center, g.axis[0], g.axis[1], g.axis[2]);
  return c * MAT::get_scaling_matrix(s.x, s.y, s.z) * c.get_inverse();
}

MAT gizmo_rotation(const GizmoFrame& g, int i, float radians) {
  MAT m = MAT::get_identity();
  for (int k = 0; k < 3; ++k) m *= MAT::get_rotation_matrix(g.center, g.axis[k], k == i ? radians : 0.0f);
  return m;
}

// Models and cameras keep IVisItem's on_coord_changed, which does nothing,
// and models its set_wts. Should either class declare its own, the build
// stops here: the class comes off the list in hears_moves, or models take
// the virtual call in ApplyDelta again.
static_assert(std::is_same_v<decltype(&IModel::on_coord_changed), void (IVisItem::*)()>);
static_assert(std::is_same_v<decltype(&ICamObj::on_coord_changed), void (IVisItem::*)()>);
static_assert(std::is_same_v<decltype(&IModel::set_wts), void (IVisItem::*)(const MAT&)>);

// Whether on_coord_changed can do anything for the object: an object whose
// class is exactly one of those keeping the empty hook is not told.
bool hears_moves(const IVisItem& item) {
  const std::type_info& t = typeid(item);
  return t != typeid(IModel) && t != typeid(ICamObj);
}

// Identifiers compared as their 16 bytes, every one of which is a field
// that operator== compares: one test instead of one a field.
static_assert(std::has_unique_object_representations_v<CGuid>);
bool same_id(const CGuid& a, const CGuid& b) { return std::memcmp(&a, &b, sizeof(CGuid)) == 0; }

// A gizmo seen from its own centre has zero-length axes, and one of a
// collapsed object may have non-finite ones: no delta is measured on it.
bool axis_usable(const GizmoFrame& g, int i) {
  if (i < 0 || i > 2) return false;
  for (const VEC& a : g.axis) {
    const float l = a.len();
    if (!std::isfinite(l) || !(l > 0.0f)) return false;
  }
  return std::isfinite(g.center.x) && std::isfinite(g.center.y) && std::isfinite(g.center.z);
}

}  // namespace

MAT CMtTransfMesh::finite_or_identity(const MAT& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(m.m[r][c])) return MAT::get_identity();
  return m;
}

// Looked up in the item's own scene: a camera asked of the model scene first
// would miss there on every drag step.
inline bool CMtTransfMesh::alive(SavedItem& s) const {
  std::size_t slot = s.slot;
  const bool same = m_world->find_obj_from_id(s.id, s.class_type, slot) == s.item;
  s.slot = static_cast<std::uint32_t>(slot);
  return same;
}

void CMtTransfMesh::SaveMatrices() {
  m_drag_gizmo = m_gizmo;
  m_saved_items.clear();
  m_saved_wts.clear();
  m_saved_hearing.clear();
  m_saved_items.reserve(m_drag_gizmo.items.size());
  m_saved_wts.reserve(m_drag_gizmo.items.size());
  for (IVisItem* it : m_drag_gizmo.items) {
    const LF_CLASS_TYPE type = it->get_class_id();
    const bool plain_model = type == LF_CLASS_MODEL && typeid(*it) == typeid(IModel);
    m_saved_items.push_back({it, it->get_id(), 0, static_cast<std::int16_t>(type), plain_model});
    m_saved_wts.push_back(it->get_wts());
    if (hears_moves(*it)) m_saved_hearing.push_back(it);
  }
  m_saved_center = ComputeCenter(m_drag_gizmo.items);
  m_saved_items_version = m_items_version;
}

void CMtTransfMesh::RestoreMatrices() {
  for (std::size_t k = 0; k < m_saved_items.size(); ++k)
    if (SavedItem& s = m_saved_items[k]; alive(s)) s.item->set_wts(m_saved_wts[k]);
}

void CMtTransfMesh::BeginDrag(IPoint pt) {
  // The press already holds Qt's implicit grab of the view's window.
  m_drag_start = pt;
  m_drag_axes = m_hover_axes;
  SaveMatrices();
  m_dragging = 1;
}

bool CMtTransfMesh::ApplyDelta(const MAT& m) {
  const MAT d = finite_or_identity(m);
  bool all = true;
  const std::vector<CMyComPtr<IModel>>& models = m_world->model_scene.models;
  const MAT* start = m_saved_wts.data();
  // A step over a large selection counts its objects, under the tool's
  // name: in hundredths, as the progress shows them, so that the clock is
  // read a hundred times a step, not once an object.
  const std::size_t count = m_saved_items.size();
  const std::size_t block = std::max<std::size_t>(1, count / CBusyWork::kProgressRange);
  CBusyWork work(m_world->core ? m_world->core->status : nullptr, static_cast<int>(count), name_of(m_mode_kind));
  std::size_t in_block = 0;
  for (SavedItem& s : m_saved_items) {
    // A model still where it was found last time, under its identifier:
    // the answer alive() gives first, spelled out so that it stays in the
    // loop instead of a call per object.
    if (s.plain_model && s.slot < models.size() && models[s.slot].get() == s.item && same_id(s.item->get_id(), s.id))
      s.item->IVisItem::set_wts(*start * d);
    else if (alive(s))
      s.item->set_wts(*start * d);
    else
      all = false;
    ++start;
    if (++in_block == block) {
      work.step(static_cast<int>(block));
      in_block = 0;
    }
  }
  return all;
}

void CMtTransfMesh::NotifyMoved() {
  // While the gizmo's item list is the one the matrices were saved from,
  // the objects whose hook does nothing are not told: for a selection of
  // models and cameras that spares a second walk over every moved object.
  // Last moved first: those are the objects still in the cache.
  const std::vector<IVisItem*>& told =
      m_items_version == m_saved_items_version ? m_saved_hearing : m_gizmo.items;
  for (auto it = told.rbegin(); it != told.rend(); ++it) (*it)->on_coord_changed();
  // Nothing reads the camera's rotate centre between two drag steps: the
  // drag computes it once, when it ends.
  if (m_dragging)
    invalidate_rotate_center();
  else
    recal_rotate_center();
}

MAT CMtTransfMesh::DragMatrix(const GizmoFrame& g, int bits, IPoint cur_pt, float* value) {
  const VEC2 cur(static_cast<float>(cur_pt.x), static_cast<float>(cur_pt.y));
  const VEC2 start(static_cast<float>(m_drag_start.x), static_cast<float>(m_drag_start.y));
  const int i = axis_index(bits);
  if (i < 0) {
    if (m_mode_kind != MODE_SCALE || !axis_usable(g, 0)) return MAT::get_identity();
    const float s = std::pow(kScaleBase, start.y - cur.y);
    if (value) *value = s;
    return gizmo_scaling(g, VEC(s, s, s));
  }
  CBaseVport* view = get_view();
  if (!view || !axis_usable(g, i)) return MAT::get_identity();
  VEC c3, t3;
  const MAT id = MAT::get_identity();
  if (!view->proj_3dpos_to_screen(g.center, c3, id) || !view->proj_3dpos_to_screen(g.center + g.axis[i], t3, id))
    return MAT::get_identity();
  const VEC2 c2(c3.x, c3.y);
  VEC2 p2(t3.x, t3.y);
  if ((p2 - c2).len() < 2.0f) p2 = VEC2(c2.x + 2.0f, c2.y);
  const VEC2 f1 = verpos_pt_to_infinite_line(cur, c2, p2);
  const VEC2 f0 = verpos_pt_to_infinite_line(start, c2, p2);
  float t = (f1 - f0).len();
  if (!is_same_direction(f1 - f0, p2 - c2)) t = -t;
  const VEC n = g.axis[i].get_normalize();
  switch (m_mode_kind) {
    case MODE_MOVE: {
      const float dist = t * PixelFactor(view, g.center) * 1.0f;
      if (value) *value = dist;
      return MAT::get_pan_matrix(n * dist);
    }
    case MODE_ROTATE: {
      const VEC2 a = p2 - c2;
      const VEC2 q = start + a;
      const VEC2 f = verpos_pt_to_infinite_line(cur, start, q);
      float angle = (f - cur).len() * kRadPerPixel;
      const VEC2 b = cur - start;
      const float z = a.x * b.y - a.y * b.x;
      if (VEC(0, 0, z).is_same_direction(VEC(0, 0, 1))) angle = -angle;
      if (value) *value = angle * kRadToDeg;
      return gizmo_rotation(g, i, angle);
    }
    case MODE_SCALE: {
      const float s = std::pow(kScaleBase, t);
      VEC sv(1, 1, 1);
      (i == 0 ? sv.x : i == 1 ? sv.y : sv.z) = s;
      if (value) *value = s;
      return gizmo_scaling(g, sv);
    }
    default:
      return MAT::get_identity();
  }
}

void CMtTransfMesh::DragStep(IPoint cur) {
  // NaN stays when the step produces no figure.
  float value = std::numeric_limits<float>::quiet_NaN();
  const MAT m = DragMatrix(m_drag_gizmo, m_drag_axes, cur, &value);
  const bool all_moved = ApplyDelta(m);
  NotifyMoved();
  // Every object of the gizmo took the same affine delta, so their mean
  // position took it too.
  if (all_moved && m_items_version == m_saved_items_version) {
    m_gizmo.center = m_saved_center.get_vertex_transf(finite_or_identity(m));
    UpdateAxes(get_view());
  } else {
    UpdateGizmo(get_view());
  }
  if (!std::isnan(value)) {
    m_drag_value = value;
    if (CDlgCoordPan* pan = coord_pan()) pan->ShowValue(m_drag_axes, value);
  }
}

void CMtTransfMesh::EndDrag() {
  m_dragging = 0;
  m_hover_axes = 0;
  if (CDlgCoordPan* pan = coord_pan()) pan->ResetFields();
  UpdateGizmo(get_view());
  get_rotate_center();  // computed now if the steps left it out of date
  CBaseWorld& w = *m_world;
  for (CBaseScene* s : {static_cast<CBaseScene*>(&w.model_scene), static_cast<CBaseScene*>(&w.cam_scene),
                        static_cast<CBaseScene*>(&w.skybox_scene), static_cast<CBaseScene*>(&w.env_scene),
                        static_cast<CBaseScene*>(&w.collide_scene), static_cast<CBaseScene*>(&w.config_scene)})
    s->add_modify_flag(6);
}

void CMtTransfMesh::CancelDrag() {
  RestoreMatrices();
  EndDrag();
  m_world->update_ui(1);
}

bool CMtTransfMesh::CommitTransform() {
  CCoordOp::coord_list old_list, new_list;
  old_list.reserve(m_saved_items.size());
  new_list.reserve(m_saved_items.size());
  for (std::size_t k = 0; k < m_saved_items.size(); ++k) {
    SavedItem& s = m_saved_items[k];
    if (!alive(s)) continue;
    old_list.emplace_back(s.id, m_saved_wts[k]);
    new_list.emplace_back(s.id, s.item->get_wts());
  }
  // The recorded operation refreshes the editor and draws the views once.
  if (RecordCoordOp(m_world, std::move(old_list), std::move(new_list))) return true;
  m_world->update_ui(1);
  return false;
}

MAT CMtTransfMesh::NumericMatrix(int i, float v) {
  const GizmoFrame& g = m_drag_gizmo;
  if (!axis_usable(g, i)) return MAT::get_identity();
  switch (m_mode_kind) {
    case MODE_MOVE:
      return finite_or_identity(MAT::get_pan_matrix(g.axis[i].get_normalize() * v));
    case MODE_ROTATE:
      return finite_or_identity(gizmo_rotation(g, i, v * kDegToRad));
    case MODE_SCALE: {
      if (v < 0.001f) {
        platform::ui::message_box("比例太小!");
        return MAT::get_identity();
      }
      VEC sv(1, 1, 1);
      if (g_uniform_scale)
        sv = VEC(v, v, v);
      else
        (i == 0 ? sv.x : i == 1 ? sv.y : sv.z) = v;
      return finite_or_identity(gizmo_scaling(g, sv));
    }
    default:
      return MAT::get_identity();
  }
}

void CMtTransfMesh::ApplyNumeric(int i, float v, int live) {
  if (live)
    RestoreMatrices();
  else
    SaveMatrices();
  const MAT m = NumericMatrix(i, v);
  for (SavedItem& s : m_saved_items)
    if (alive(s)) s.item->set_wts(s.item->get_wts() * m);
  NotifyMoved();
  if (!live) CommitTransform();
}

MAT CMtTransfMesh::MirrorMatrix(int i) {
  const GizmoFrame& g = m_drag_gizmo;
  if (!axis_usable(g, i)) return MAT::get_identity();
  return finite_or_identity(MAT::get_reflection_matrix(g.center, g.axis[i].get_normalize()));
}

void CMtTransfMesh::MirrorSelection(int i) {
  SaveMatrices();
  const MAT m = MirrorMatrix(i);
  for (SavedItem& s : m_saved_items)
    if (alive(s)) s.item->set_wts(s.item->get_wts() * m);
  NotifyMoved();
  CommitTransform();
}
