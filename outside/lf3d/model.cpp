/*
 * Places a mesh in the world, turns it toward the view when it is a billboard, hit-tests it, draws
 * it and stores it as a node tree. The mesh's own matrix applies first and the item's world matrix
 * second, in hit tests and drawing alike. ray_int takes the item's placement from get_wts_in_view,
 * while render uses the matrix passed in, or get_wts when there is none, so a billboard's turn is
 * drawn only if the caller passes the turned matrix.
 */
#include "outside/lf3d/model.h"

#include <cmath>

#include "core/pak/pakfile.h"
#include "core/pakscan/pakscan.h"
#include "render/mesh/xmeshfun.h"
#include "outside/lf3d/nodeio.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/pickmath.h"
#include "render/vport/vport.h"

using namespace lf3dio;

namespace {

// Index i must mean the same event here, in get_events and in the loader's targets array;
// reordering one alone would attach events to the wrong slots.
const char* const kEventKeys[6] = {"event1",      "event2",           "enter_event",
                                   "leave_event", "rtrig_enter_event", "rtrig_leave_event"};

CMyComPtr<IBaseEvent> clone_event(const CMyComPtr<IBaseEvent>& e) { return e ? e->clone() : nullptr; }

}  // namespace

CMyComPtr<IModel> IModel::create_empty(CBaseWorld* world, const std::string& name) {
  auto* m = new IModel(world);
  m->set_name(name.c_str());
  return make_com_ptr(m);
}

const char* IModel::get_col_substt_type_name(int type) {
  switch (type) {
    case COL_SUBSTT_NONE: return "无";
    case COL_SUBSTT_ON: return "开启";
    case COL_SUBSTT_VISIBLE: return "与可见性一致";
    case COL_SUBSTT_DYNAMIC: return "动态碰撞物";
    default: return "";
  }
}

IModel::IModel(CBaseWorld* world) : m_world(world) { class_type = LF_CLASS_MODEL; }

IModel::IModel(const IModel& o)
    : IVisItem(o),
      dist_trigger(o.dist_trigger),
      trigger_radius(o.trigger_radius),
      trigger_objs(o.trigger_objs),
      m_world(o.m_world),
      m_flags(o.m_flags),
      m_col_type(o.m_col_type),
      m_event1(clone_event(o.m_event1)),
      m_event2(clone_event(o.m_event2)),
      m_enter_event(clone_event(o.m_enter_event)),
      m_leave_event(clone_event(o.m_leave_event)),
      m_rtrig_enter_event(clone_event(o.m_rtrig_enter_event)),
      m_rtrig_leave_event(clone_event(o.m_rtrig_leave_event)) {
  // A copy has a mesh of its own: the same geometry and a copy of the
  // material (sharing the texture files).
  if (o.m_mesh) {
    IMesh* src = o.m_mesh;
    MeshPtr sys = src->get_sys_mesh();
    // Without this clone both models would hold the same system mesh, and a geometry edit to one
    // would show in the other.
    if (sys) sys = xmeshfun::clone_xmesh_to_sys(sys->get_device(), sys);
    auto mtl = IMaterial::create_empty(src->get_core());
    if (src->get_mtl()) mtl->copy_material_from(src->get_mtl());
    m_mesh = IMesh::create_from_sys_mesh(src->get_core(), sys, mtl);
    m_mesh->set_name(src->get_name().c_str());
    m_mesh->set_wts(src->get_wts());
    m_mesh->set_visible(src->is_visible());
  }
}

IModel::~IModel() = default;

int IModel::set_billboard(CDevice*, int on, std::string& err) {
  err.clear();
  modify_flags(MODEL_BILLBOARD, on);
  return 1;
}

// Compares the headings of the front and of the target in the xz plane and adds the difference as
// a turn. An unrotated model has its front at (0, 0, -1), heading pi; an eye straight along +x has
// heading pi/2, so turn is -pi/2.
MAT IModel::get_wts_in_view(CBaseVport* vp) const {
  const MAT own = get_wts();
  if (!have_flag(MODEL_BILLBOARD)) return own;
  if (!vp && m_world) vp = m_world->get_active_view();
  if (!vp) return own;
  // The front as the model stands, level.
  const VEC front = VEC(0.0f, 0.0f, -1.0f).get_normal_transf(own);
  const float front_len = std::sqrt(front.x * front.x + front.z * front.z);
  // A front within about a millionth of vertical has no usable heading. The negated comparison
  // also catches NaN and a zero-length front.
  if (!(front_len > 1e-6f * front.len())) return own;
  const CBox box = get_box();
  // Turning about the box's middle keeps an off-centre mesh in place; without a valid box the
  // matrix's translation serves as pivot.
  const VEC pivot = box.is_valid() ? box.center().get_vertex_transf(own) : VEC(own._41, own._42, own._43);
  // Where the front is to point, level: at the eye, or against the view's
  // direction where the eye gives no direction (an orthographic view, an
  // eye right above the model).
  const CCamera& cam = vp->get_camera();
  VEC to = cam.get_eye_pos() - pivot;
  // The squared ratio 1e-8 is 1e-4 in length: an eye 100 units above the pivot counts as overhead
  // when it is less than 0.01 off to the side. Comparisons with NaN are false, hence the separate
  // is_finite test.
  if (cam.is_ortho_project() || to.x * to.x + to.z * to.z < 1e-8f * to.lensq() || !is_finite(to))
    to = -cam.get_forward_dir(true);
  if (!(to.x * to.x + to.z * to.z > 1e-12f)) return own;
  const float turn = std::atan2(to.x, to.z) - std::atan2(front.x, front.z);
  return own * MAT::get_rotation_matrix(pivot, VEC(0.0f, 1.0f, 0.0f), turn);
}

int IModel::ray_int(CBaseVport* vport, const CRay& ray, float& dist, void*) {
  if (m_mesh) {
    MAT inv = m_mesh->get_wts() * get_wts_in_view(vport);
    // The ray is brought into the mesh's space instead of moving the triangles out. A matrix
    // without an inverse, such as one with a zero scale, counts as a miss.
    if (!inv.inverse_self()) return 0;
    return m_mesh->ray_int_local(ray.get_transf(inv), dist);
  }
  MAT inv = get_wts_in_view(vport);
  if (!inv.inverse_self()) return 0;
  const CRay local = ray.get_transf(inv);
  float t = 0.0f;
  if (!lf3dmath::ray_box(get_box(), local, t)) return 0;
  dist = t;
  return 1;
}

// The box is in the model's space, before the world matrix, which is why get_wts_in_view carries
// its centre through that matrix and ray_int tests it with a transformed ray.
CBox IModel::get_box() const {
  if (m_mesh && m_mesh->get_sys_mesh()) return m_mesh->get_box().get_transf(m_mesh->get_wts());
  return IVisItem::get_box();
}

void IModel::render(const CRenderOption& opt, const MAT* world) {
  if (!m_mesh) return;
  const MAT m = m_mesh->get_wts() * (world ? *world : get_wts());
  // Works on a copy so the caller's option keeps its matrix; the pointer set here refers to the
  // local m and is valid only during this call.
  CRenderOption o = opt;
  o.matrix = &m;
  m_mesh->render(o);
}

std::vector<IBaseEvent*> IModel::get_events() const {
  return {m_event1, m_event2, m_enter_event, m_leave_event, m_rtrig_enter_event, m_rtrig_leave_event};
}

int IModel::set_col_substt_type(CDevice*, int type, int, void*, std::string& err) {
  err.clear();
  if (type != COL_SUBSTT_NONE && type != COL_SUBSTT_ON && type != COL_SUBSTT_VISIBLE && type != COL_SUBSTT_DYNAMIC) {
    err = "Unknown collision type " + std::to_string(type) + " of " + get_name();
    return 0;
  }
  m_col_type = type;
  return 1;
}

CPakNode* IModel::save_model_to_node(CPakNode* parent, const char* name, CSaveOpt* opt) {
  CPakNode* dir = save_visitem_to_node(parent, name);
  if (!dir) return nullptr;
  put_item_long_name(dir, get_name());
  // This is the item's world matrix, not the matrix of the mesh itself.
  put_mat(dir, "MESH_MATRIX", get_wts());
  put_int(dir, "flags", m_flags);
  put_int(dir, "col_substt_type", m_col_type);
  put_int(dir, "dist_trigger", dist_trigger);
  put_float(dir, "trigger_radius", trigger_radius);
  if (!trigger_objs.empty()) put_guids(dir, "trigger_objs", trigger_objs);
  const std::vector<IBaseEvent*> events = get_events();
  for (int i = 0; i < 6; ++i)
    if (events[i]) events[i]->save_event_to_node(dir, kEventKeys[i]);
  if (m_mesh) m_mesh->save_mesh_to_node(dir, "mesh", opt);
  return dir;
}

int IModel::load_model_from_node(CPakNode* node, gCore* core, const CTexPathInfo* info) {
  // Resets everything first so that nothing from an earlier load remains. A return of 0 can leave
  // the model partly filled.
  m_flags = 0;
  m_col_type = COL_SUBSTT_ON;
  dist_trigger = 0;
  trigger_radius = 100.0f;
  trigger_objs.clear();
  m_event1 = m_event2 = m_enter_event = m_leave_event = m_rtrig_enter_event = m_rtrig_leave_event = nullptr;
  m_mesh = nullptr;
  CItemNodes item;
  CPakNode *long_name, *flags, *col_type, *trigger, *radius, *objs, *mesh_node, *events[6];
  // Six single keys, six events and the mesh: slots 0 to 5, 6 to 11 and 12. A new key needs this
  // count raised too.
  constexpr std::size_t kOwn = 13;
  pakscan::Key keys[CItemNodes::kKeys + kOwn];
  item.keys(keys);
  pakscan::Key* own = keys + CItemNodes::kKeys;
  own[0] = {"long_name", &long_name};
  own[1] = {"flags", &flags};
  own[2] = {"col_substt_type", &col_type};
  own[3] = {"dist_trigger", &trigger};
  own[4] = {"trigger_radius", &radius};
  own[5] = {"trigger_objs", &objs};
  for (int i = 0; i < 6; ++i) own[6 + i] = {kEventKeys[i], &events[i]};
  own[12] = {"mesh", &mesh_node};
  // The node pointers declared above have no value until this call, so nothing may read them
  // earlier; below, null means the key is absent.
  pakscan::find_children(node, keys, CItemNodes::kKeys + kOwn);
  if (!is_item_node(node, item, get_class_name()) || !load_visitem_from_node(node, item)) return 0;
  if (!is_finite(get_wts()) || !get_item_long_name(node, long_name, this) || !get_int(flags, m_flags) ||
      !get_int(col_type, m_col_type) || !get_int(trigger, dist_trigger) || !get_float(radius, trigger_radius) ||
      !get_guids(objs, trigger_objs))
    return 0;
  CMyComPtr<IBaseEvent>* targets[6] = {&m_event1,      &m_event2,           &m_enter_event,
                                     &m_leave_event, &m_rtrig_enter_event, &m_rtrig_leave_event};
  for (int i = 0; i < 6; ++i) {
    if (!events[i]) continue;
    auto ev = make_com_ptr(new IBaseEvent());
    // The event is stored only after it has loaded, and one damaged event fails the whole model.
    if (!ev->load_event_from_node(events[i])) return 0;
    *targets[i] = ev;
  }
  if (mesh_node) {
    auto mesh = IMesh::create_empty(core);
    if (!mesh->load_mesh_from_node(mesh_node, info)) return 0;
    m_mesh = mesh;
  }
  return 1;
}
