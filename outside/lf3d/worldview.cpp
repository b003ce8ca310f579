// The world's views, mouse tool, picking and view cameras.
#include <algorithm>
#include <cmath>

#include "core/timer/timer.h"
#include "render/octree/octree.h"
#include "outside/lfmdl/pickmath.h"
#include "outside/lf3d/runtime.h"
#include "outside/lf3d/world.h"
#include "render/rwnd/mousetool.h"

namespace {

// A change of one camera object's camera, for the view-angle history. A
// placed camera's change marks the scene changed whichever way it goes.
class CViewAngleCmd : public CCmd {
 public:
  CViewAngleCmd(CBaseWorld* world, ICamObj* obj, const CCamera& before, const CCamera& after)
      : m_world(world), m_obj(obj), m_before(before), m_after(after) {}
  int do_cmd() override {
    m_obj->cam = m_after;
    m_world->camera_changed(m_obj);
    return 1;
  }
  void undo_cmd() override {
    m_obj->cam = m_before;
    m_world->camera_changed(m_obj);
  }

 private:
  CBaseWorld* m_world;
  CMyComPtr<ICamObj> m_obj;
  CCamera m_before, m_after;
};

}  // namespace

// ---------------------------------------------------------------- views

void CBaseWorld::set_active_view(CVport* vp) {
  if (vp == active_view) return;
  active_view = vp;
  if (m_mt) m_mt->set_active_view(vp);
  on_active_view_changed();
}

void CBaseWorld::update_all_views() {
  for (CVport* v : shown_views)
    if (v) v->update_view();
}

void CBaseWorld::update_active_view() {
  if (active_view) active_view->update_view();
}

void CBaseWorld::update_single_view(CVport* vp) {
  if (vp) vp->update_view();
}

// ---------------------------------------------------------------- tool

void CBaseWorld::set_mt(CMouseTool* mt) {
  if (mt != m_mt) {
    CMouseTool* old = m_mt;
    m_mt = mt;
    delete old;
  }
  if (mt) {
    if (!mt->get_view()) mt->set_active_view(active_view);
    mt->on_push();
  }
  on_mt_changed(mt);
}

void CBaseWorld::clear_mt() {
  CMouseTool* old = m_mt;
  m_mt = nullptr;
  delete old;
  on_mt_changed(nullptr);
}

void CBaseWorld::api_reset_mt() {
  clear_mt();
  create_proper_mt_from_active_view();
}

// ---------------------------------------------------------------- picking

IVisItem* CBaseWorld::pick_obj_by_ray(CVport* vp, const CRay& ray, float* dist) {
  IVisItem* best = nullptr;
  float best_t = INFINITY;
  for (const auto& m : model_scene.models) {
    if (!is_shown(m)) continue;
    float t = 0.0f;
    if (m->ray_int(vp, ray, t, nullptr) && t < best_t) {
      best_t = t;
      best = m;
    }
  }
  const ICamObj* looking_through = vp ? vp->get_def_cam_obj().get() : nullptr;
  for (const auto& c : cam_scene.cams) {
    if (!c->is_visible() || c == looking_through) continue;
    float t = 0.0f;
    if (c->ray_int(vp, ray, t, nullptr) && t < best_t) {
      best_t = t;
      best = c;
    }
  }
  if (best && dist) *dist = best_t;
  return best;
}

IVisItem* CBaseWorld::pick_obj_in_view(CVport* vp, const IPoint& pt, float* dist) {
  if (!vp) return nullptr;
  return pick_obj_by_ray(vp, vp->get_pick_ray(pt), dist);
}

int CBaseWorld::update_sels_by_pick_in_view(CVport* vp, unsigned keyflags) {
  if (!vp) return 0;
  return update_sels_by_pick_at(vp, CMouseTool::get_cursor_pos(vp), keyflags);
}

int CBaseWorld::update_sels_by_pick_at(CVport* vp, const IPoint& pt, unsigned keyflags) {
  if (!vp) return 0;
  IVisItem* hit = nullptr;
  if (world_state == WS_UI_EDIT) {
    if (CUiStage* page = ui_scene.get_active_stage()) hit = page->pick_panel_at(vp, pt);
  } else {
    hit = pick_obj_in_view(vp, pt, nullptr);
  }
  if (hit) return selection.add_with_flag({hit}, keyflags, 1);
  if (keyflags & (CSelection::MK_CONTROL_FLAG | CSelection::MK_SHIFT_FLAG)) return 0;
  return selection.free(1);
}

IModel* CBaseWorld::nearest_model_hit(const CRay& ray, bool ground, float& t) {
  float best = INFINITY;
  IModel* found = nullptr;
  for (const auto& m : model_scene.models) {
    if (!is_shown(m) || (ground && m->have_flag(MODEL_NO_SNAP))) continue;
    float d = 0.0f;
    // A model around the start of the ray (a bare box, d 0) is no ground.
    if (m->ray_int(nullptr, ray, d, nullptr) && d < best && (!ground || d > 0.0f)) {
      best = d;
      found = m;
    }
  }
  if (found) t = best;
  return found;
}

int CBaseWorld::ray_hit_ground(const CRay& ray, float& t) { return nearest_model_hit(ray, true, t) ? 1 : 0; }

int CBaseWorld::ray_hit_models(const CRay& ray, float& t, IModel** hit) {
  IModel* found = nearest_model_hit(ray, false, t);
  if (found && hit) *hit = found;
  return found ? 1 : 0;
}

// ---------------------------------------------------------------- cameras

void CBaseWorld::record_view_angle(ICamObj* obj, const CCamera& before) {
  if (!obj || obj->cam.is_equal(before) || run_time) return;
  vport_undo_man.begin_operation("视角调整");
  vport_undo_man.do_command(new CViewAngleCmd(this, obj, before, obj->cam), 0);
  vport_undo_man.end_operation();
  camera_changed(obj);
}

void CBaseWorld::camera_changed(const ICamObj* cam) {
  if (!cam || run_time) return;
  for (const auto& c : cam_scene.cams)
    if (c == cam) {
      cam_scene.add_modify_flag(SCENE_CAM);
      return;
    }
}

void CBaseWorld::api_set_def_cam(int position) {
  CVport* vp = active_view;
  if (!vp || position < CAMPOS_PERSPECTIVE || position > CAMPOS_OBLIQUE) return;
  ICamObj* own = vp->get_own_cam_obj();
  const CCamera before = own->cam;
  const bool was_own = vp->is_using_own_cam() != 0;
  vp->set_cam_obj(nullptr);
  CBox box;
  for (IVisItem* i : selection.get_list()) box += i->get_box().get_transf(i->get_wts());
  if (!box.is_valid()) box = get_world_box_exclude(SCENE_CAM, SCENE_SKYBOX, SCENE_UI, 0);
  if (position == CAMPOS_PERSPECTIVE || position == CAMPOS_PARALLEL) {
    // Keep where the camera looks from; only the projection changes.
    own->cam.set_ortho_project(position == CAMPOS_PARALLEL ? 1 : 0);
    own->set_cam_position(position);
    if (position == CAMPOS_PARALLEL) vp->zoom_to_box(box);
  } else {
    vp->set_def_cam_position(position, box);
  }
  record_view_angle(own, before);
  if (!was_own && m_mt) m_mt->v_on_active_view_camobj_changed();
}

void CBaseWorld::api_switch_cam(ICamObj* cam) {
  if (!active_view) return;
  active_view->set_cam_obj(cam);
  if (m_mt) m_mt->v_on_active_view_camobj_changed();
}

void CBaseWorld::api_shift_cam(int previous) {
  if (!active_view || cam_scene.cams.empty()) return;
  const ICamObj* cur = active_view->get_def_cam_obj();
  const int n = static_cast<int>(cam_scene.cams.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (cam_scene.cams[static_cast<std::size_t>(i)] == cur) at = i;
  int next = 0;
  if (at < 0)
    next = previous ? n - 1 : 0;
  else
    next = previous ? (at + n - 1) % n : (at + 1) % n;
  api_switch_cam(cam_scene.cams[static_cast<std::size_t>(next)]);
}

void CBaseWorld::api_adjust_cam_spd(int faster, float factor) {
  if (!active_view || !(factor > 0.0f)) return;
  ICamObj* obj = active_view->get_def_cam_obj();
  // From the speed it moves at now, automatic or its own; a speed set by
  // hand is no longer automatic.
  const float now = get_cam_speed(obj);
  const float speed = obj->speed;
  const int automatic = obj->auto_speed;
  obj->speed = faster ? now * factor : now / factor;
  obj->speed = std::min(std::max(obj->speed, 0.001f), 1.0e7f);
  obj->auto_speed = 0;
  if (obj->speed != speed || obj->auto_speed != automatic) camera_changed(obj);
}

void CBaseWorld::api_adjust_view_angle(int wider, float factor) {
  if (!active_view || !(factor > 0.0f)) return;
  ICamObj* obj = active_view->get_def_cam_obj();
  const CCamera before = obj->cam;
  CCamera& cam = obj->cam;
  if (cam.is_ortho_project()) {
    const float w = wider ? cam.get_ortho_proj_box_width() * factor : cam.get_ortho_proj_box_width() / factor;
    cam.set_ortho_proj_box_width(std::min(std::max(w, 0.001f), 1.0e8f));
  } else {
    const float f = wider ? cam.get_fov() * factor : cam.get_fov() / factor;
    cam.set_fov_in_radian(std::min(std::max(f, 0.0175f), 2.96f));
  }
  record_view_angle(obj, before);
}

void CBaseWorld::api_best_view_sels(CVport* vp) {
  auto one = [this](CVport* v) {
    ICamObj* obj = v->get_def_cam_obj();
    const CCamera before = obj->cam;
    v->force_to_zoom_object();
    record_view_angle(obj, before);
  };
  if (vp) {
    one(vp);
    return;
  }
  for (CVport* v : shown_views)
    if (v) one(v);
}

// ---------------------------------------------------------------- automatic settings

float CBaseWorld::get_auto_cam_speed() const {
  const CBox box = get_world_box_exclude(SCENE_CAM, SCENE_SKYBOX, SCENE_UI, 0);
  if (!box.is_valid()) return 100.0f;
  const float len = box.get_average_len();
  if (!std::isfinite(len) || !(len > 0.0f)) return 100.0f;
  return std::min(std::max(len / 6.0f, 0.001f), 1.0e7f);
}

void CBaseWorld::apply_auto_camera(CVport* vp) {
  if (!vp) return;
  ICamObj* obj = vp->get_def_cam_obj();
  if (!obj) return;
  if (obj->auto_speed) obj->speed = get_auto_cam_speed();
  if (!obj->auto_near && !obj->auto_far) return;
  CCamera& cam = obj->cam;
  const VEC eye = cam.get_eye_pos();
  const VEC fwd = cam.get_forward_dir(true);
  const bool ortho = cam.is_ortho_project() != 0;
  // What the view draws: the models that show, and in a view with helpers
  // the placed cameras (but the one it looks through) and the ground grid.
  std::vector<CBox> parts;
  for (const auto& m : model_scene.models) {
    if (!is_shown(m)) continue;
    CMyComPtr<IMesh> mesh = m->get_main_mesh();
    if (mesh && mesh->is_visible() && mesh->get_sys_mesh()) parts.push_back(m->get_box().get_transf(m->get_wts_in_view(vp)));
  }
  if (editing_aids(vp) & 2) {
    for (const auto& c : cam_scene.cams)
      if (c->is_visible() && c != obj) parts.push_back(c->get_box().get_transf(c->get_wts()));
    if (show_ground) {
      const float half = get_ground_grid(get_world_box_exclude(SCENE_CAM, SCENE_SKYBOX, SCENE_UI, 0)).half_side();
      parts.push_back(CBox(VEC(-half, 0.0f, -half), VEC(half, 0.0f, half)));
    }
  }
  float far_depth = 0.0f, nearest = INFINITY;
  for (const CBox& b : parts) {
    if (!b.is_valid()) continue;
    float dmin = INFINITY, dmax = -INFINITY;
    for (int i = 0; i < 8; ++i) {
      const float d = (b.get_corner(i) - eye).dot(fwd);
      dmin = std::min(dmin, d);
      dmax = std::max(dmax, d);
    }
    if (!(dmax > 0.0f) || !std::isfinite(dmax) || !std::isfinite(dmin)) continue;  // behind the eye
    far_depth = std::max(far_depth, dmax);
    if (ortho) {
      nearest = std::min(nearest, std::max(dmin, 0.0f));
    } else {
      // The eye's distance to the box: no point of it lies nearer.
      const VEC q(std::min(std::max(eye.x, b.min.x), b.max.x), std::min(std::max(eye.y, b.min.y), b.max.y),
                  std::min(std::max(eye.z, b.min.z), b.max.z));
      nearest = std::min(nearest, (q - eye).len());
    }
  }
  if (!(far_depth > 0.0f) || !std::isfinite(far_depth)) return;
  // A little beyond the farthest point: a point right on the far plane may
  // be clipped.
  const float far_plane = far_depth * 1.02f;
  float near_plane;
  if (ortho) {
    // Depth is linear in a parallel view: the near plane may come close.
    near_plane = std::max(nearest * 0.9f, far_plane * 1e-6f);
  } else {
    // A point inside the view at distance r lies at least r times the
    // cosine of the view's half diagonal ahead of the eye. The least near
    // plane keeps the depth buffer fine enough at the far end.
    const float th = std::tan(std::min(cam.get_fov(), 3.1f) * 0.5f);
    const float tv = std::tan(std::min(cam.get_vertical_fov_in_radian(vp), 3.1f) * 0.5f);
    const float cos_diag = 1.0f / std::sqrt(1.0f + th * th + tv * tv);
    near_plane = std::max(std::isfinite(nearest) ? nearest * cos_diag * 0.9f : 0.0f, far_plane * 1e-4f);
  }
  // The sky box and the sun stand half the far distance from the eye: the
  // near plane stays well inside that.
  if (obj->auto_far && obj->auto_near) {
    cam.set_near_plane(std::min(near_plane, far_plane * 0.25f));
    cam.set_far_plane(far_plane);
  } else if (obj->auto_far) {
    // The stored near plane stays; the far one beyond it.
    cam.set_far_plane(std::max(far_plane, cam.get_near_plane() * 1.01f + 0.01f));
  } else {
    cam.set_near_plane(std::min(near_plane, cam.get_far_plane() * 0.25f));
  }
}

bool CBaseWorld::get_orbit_center(const ICamObj* obj, VEC& center) {
  if (!obj || obj->get_cam_type() != CAM_ORBIT || obj->ref_obj.is_zero()) return false;
  IVisItem* ref = find_obj_from_id(obj->ref_obj, -1);
  if (!ref || ref == obj || (ref->get_class_id() != LF_CLASS_MODEL && ref->get_class_id() != LF_CLASS_CAMOBJ))
    return false;
  const MAT w = ref->get_wts();
  const CBox box = ref->get_box();
  center = box.is_valid() ? box.center().get_vertex_transf(w) : VEC(w._41, w._42, w._43);
  return std::isfinite(center.x) && std::isfinite(center.y) && std::isfinite(center.z);
}

// ---------------------------------------------------------------- walking

namespace {

// The nearest face of the collision scene that the ray from o along the unit
// direction d meets within max_dist: its distance and its plane's normal
// (unit length, facing o).
bool collide_ray(const CCollideScene& col, const VEC& o, const VEC& d, float max_dist, float& t, VEC& normal) {
  std::uint32_t face = 0;
  float best = INFINITY;
  if (const COctree* tree = col.get_octree()) {
    OCTREE_INT_ITEM hit;
    if (!tree->RayTestNearest(CRayForBox(o, d), 0.0f, max_dist, hit)) return false;
    face = hit.face;
    best = hit.dist;
  } else {
    bool found = false;
    for (std::size_t i = 0; i < col.faces.size(); ++i) {
      const CFace& f = col.faces[i];
      if (f[0] >= col.vertices.size() || f[1] >= col.vertices.size() || f[2] >= col.vertices.size()) continue;
      float u = 0.0f, v = 0.0f, dist = 0.0f;
      if (intersect_tri(col.vertices[f[0]], col.vertices[f[1]], col.vertices[f[2]], o, d, &u, &v, &dist) &&
          dist <= max_dist && dist < best) {
        best = dist;
        face = static_cast<std::uint32_t>(i);
        found = true;
      }
    }
    if (!found) return false;
  }
  if (face >= col.faces.size()) return false;
  const CFace& f = col.faces[face];
  const VEC& a = col.vertices[f[0]];
  VEC n = (col.vertices[f[1]] - a).cross(col.vertices[f[2]] - a);
  if (n.lensq() < 1e-20f) return false;
  n.normalize_self();
  if (n.dot(d) > 0.0f) n = -n;
  t = best;
  normal = n;
  return true;
}

// How near a walking camera's eye comes to a collision face: the camera's
// body, the half size of the cube that shows it.
float walk_radius(const ICamObj* obj) { return obj->body_height > 0.0f ? obj->body_height * 0.1f : 1.0f; }

}  // namespace

int CBaseWorld::ground_below(const VEC& eye, float& ground_y) {
  const CRay down(eye, VEC(0.0f, -1.0f, 0.0f));
  float best = INFINITY;
  ray_hit_ground(down, best);
  float t = 0.0f;
  VEC n(0.0f, 0.0f, 0.0f);
  if (collide_ray(collide_scene, eye, VEC(0.0f, -1.0f, 0.0f), best, t, n) && t > 0.0f && t < best) best = t;
  if (!std::isfinite(best)) return 0;
  ground_y = eye.y - best;
  return 1;
}

void CBaseWorld::frame_move(CTimer* timer) {
  double ms = timer ? timer->get_rapid_info(1) : 0.0;
  if (!(ms > 0.0)) ms = 16.0;
  ms = std::min(ms, 100.0);
  if (active_view) {
    int held = 0;
    for (int k : move_keys) held += k > 0;
    if (held) {
      ICamObj* obj = active_view->get_def_cam_obj();
      const float step = get_cam_speed(obj) * static_cast<float>(ms) * 0.001f;
      const float turn_step = 1.5707964f * static_cast<float>(ms) * 0.001f;  // 90 degrees a second
      const CCamera before = obj->cam;
      VEC center;
      if (get_orbit_center(obj, center))
        orbit_by_keys(obj, center, step, turn_step);
      else
        walk_by_keys(obj, step, turn_step);
      obj->keep_min_height();
      // Walking through a placed camera moves it where the save writes it.
      const CCamera& now = obj->cam;
      if (now.get_eye_pos() != before.get_eye_pos() || now.get_target_pos() != before.get_target_pos() ||
          now.get_up_vec(false) != before.get_up_vec(false))
        camera_changed(obj);
      ++walk_frames;
    }
  }
  if (m_mt) m_mt->v_on_frame_move(timer);
}

void CBaseWorld::walk_by_keys(ICamObj* obj, float step, float turn_step) {
  CCamera& cam = obj->cam;
  // Gravity and collision are a walking camera's: with gravity it moves
  // level and stands body height above what is under it; without, it flies
  // along its view. Collision keeps it out of the collision scene's models;
  // a camera that walks always collides (its page offers the choice only
  // for flying). A height camera moves level too and keeps its height above
  // what is under it.
  const bool walker = obj->get_cam_type() == CAM_WALK;
  const bool height_cam = obj->get_cam_type() == CAM_HEIGHT;
  const bool gravity = (walker && obj->walking) || height_cam;
  const bool collide = walker && (obj->walking || obj->collision);
  VEC fwd = cam.get_forward_dir(true);
  VEC right = cam.get_right_dir(true);
  if (gravity) {
    fwd.y = 0.0f;
    if (fwd.lensq() > 1e-12f) fwd.normalize_self();
    right.y = 0.0f;
    if (right.lensq() > 1e-12f) right.normalize_self();
  }
  VEC move(0.0f, 0.0f, 0.0f);
  if (move_keys[CMoveCtrl::MOVE_FORWARD] > 0) move += fwd * step;
  if (move_keys[CMoveCtrl::MOVE_BACKWARD] > 0) move -= fwd * step;
  if (move_keys[CMoveCtrl::MOVE_RIGHT] > 0) move += right * step;
  if (move_keys[CMoveCtrl::MOVE_LEFT] > 0) move -= right * step;
  if (move_keys[CMoveCtrl::MOVE_UP] > 0) move.y += step;
  if (move_keys[CMoveCtrl::MOVE_DOWN] > 0) move.y -= step;
  const VEC eye0 = cam.get_eye_pos();
  VEC eye = eye0;
  if (!move.is_zero()) {
    // The collision scene is gathered when a walk first needs it; the
    // collision page rebuilds it after the models change.
    if (collide && collide_scene.faces.empty()) collide_scene.rebuild_collide_scene_and_octree(1);
    eye = collide ? collide_scene.sweep_sphere(eye, move, walk_radius(obj)) : eye + move;
  }
  float ground = 0.0f;
  if (gravity && ground_below(eye, ground)) eye.y = ground + (height_cam ? obj->height_param : obj->body_height);
  if (eye != eye0) cam.shift_to_position(eye);
  float turn = 0.0f;
  if (move_keys[CMoveCtrl::TURN_LEFT] > 0) turn -= turn_step;
  if (move_keys[CMoveCtrl::TURN_RIGHT] > 0) turn += turn_step;
  if (turn != 0.0f) {
    const MAT rot = MAT::get_rotation_axis(VEC(0.0f, 1.0f, 0.0f), turn);
    const VEC f = cam.get_forward_dir(false).get_normal_transf(rot);
    const VEC up = cam.get_up_vec(false).get_normal_transf(rot);
    cam.set_view_params(eye, eye + f, up);
  }
}

void CBaseWorld::orbit_by_keys(ICamObj* obj, const VEC& center, float step, float turn_step) {
  CCamera& cam = obj->cam;
  const VEC eye = cam.get_eye_pos();
  const VEC to_eye = eye - center;
  // Round the reference: the turn keys at a quarter turn a second the way a
  // drag to the right or left turns it, the sideways keys at the camera's
  // speed along the circle, to the camera's right or left.
  float yaw = 0.0f;
  if (move_keys[CMoveCtrl::TURN_RIGHT] > 0) yaw += turn_step;
  if (move_keys[CMoveCtrl::TURN_LEFT] > 0) yaw -= turn_step;
  const float radius = std::sqrt(to_eye.x * to_eye.x + to_eye.z * to_eye.z);
  if (radius > 1e-4f) {
    // A turn by a positive angle moves the eye along (z, 0, -x) of its place.
    const VEC along(to_eye.z, 0.0f, -to_eye.x);
    const float sign = along.dot(cam.get_right_dir(true)) >= 0.0f ? 1.0f : -1.0f;
    if (move_keys[CMoveCtrl::MOVE_RIGHT] > 0) yaw += sign * step / radius;
    if (move_keys[CMoveCtrl::MOVE_LEFT] > 0) yaw -= sign * step / radius;
  }
  VEC e = eye, t = cam.get_target_pos(), u = cam.get_up_vec(false);
  if (yaw != 0.0f) {
    const MAT rot = MAT::get_rotation_matrix(center, VEC(0.0f, 1.0f, 0.0f), yaw);
    e = e.get_vertex_transf(rot);
    t = t.get_vertex_transf(rot);
    u = u.get_normal_transf(rot);
  }
  // Nearer and farther along the line to the reference, never into it.
  float toward = 0.0f;
  if (move_keys[CMoveCtrl::MOVE_FORWARD] > 0) toward += step;
  if (move_keys[CMoveCtrl::MOVE_BACKWARD] > 0) toward -= step;
  VEC shift(0.0f, 0.0f, 0.0f);
  const VEC to_center = center - e;
  const float dist = to_center.len();
  if (toward != 0.0f && dist > 1e-4f) {
    float least = 0.01f * dist;
    if (IVisItem* ref = find_obj_from_id(obj->ref_obj, -1)) {
      const CBox b = ref->get_box().get_transf(ref->get_wts());
      if (b.is_valid() && std::isfinite(b.get_radius())) least = std::max(least, b.get_radius());
    }
    const float go = toward > 0.0f ? std::min(toward, std::max(dist - least, 0.0f)) : toward;
    shift += to_center * (go / dist);
  }
  if (move_keys[CMoveCtrl::MOVE_UP] > 0) shift.y += step;
  if (move_keys[CMoveCtrl::MOVE_DOWN] > 0) shift.y -= step;
  cam.set_view_params(e + shift, t + shift, u);
}

int CBaseWorld::need_idle_update() {
  int held = 0;
  for (int k : move_keys) held += k > 0;
  if (!held) {
    m_frame_timer.enable(0);
    return 0;
  }
  if (!m_frame_timer.is_enable()) m_frame_timer.enable(1);
  m_frame_timer.record();
  frame_move(&m_frame_timer);
  if (run_time) run_time->check_triggers();
  update_active_view();
  return 1;
}
