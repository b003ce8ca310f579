#include "outside/lfcom/camcontrol.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "outside/lf3d/world.h"
#include "platform/ui/ui.h"

const char* const CCamControl::s_name = "CamControl";
const char* const CMtPick::s_name = "MtPick";

namespace {

constexpr float kRadPerPixel = 0.01f;
constexpr int kClickSlop = 3;  // pixels a click may move and stay a click

VEC true_up(const CCamera& cam) {
  const VEC f = cam.get_forward_dir(true);
  VEC r = cam.get_right_dir(true);
  VEC u = f.cross(r);
  if (u.lensq() < 1e-12f) return VEC(0.0f, 1.0f, 0.0f);
  u.normalize_self();
  return u;
}

}  // namespace

CCamControl::CCamControl(CBaseWorld* world, CBaseVport* view, int ctrl_mode, int second_mode)
    : CMouseTool(s_name, view), m_world(world), m_mode(ctrl_mode <= 1 ? MODE_ORBIT : ctrl_mode), m_second(second_mode) {
  if (m_mode < MODE_ORBIT || m_mode > MODE_DOLLY_ALL) m_mode = MODE_ORBIT;
  recal_rotate_center();
}

CCamControl::~CCamControl() = default;

ICamObj* CCamControl::view_cam_obj() const {
  auto* vp = dynamic_cast<CVport*>(get_view());
  return vp ? vp->get_def_cam_obj().get() : nullptr;
}

CCamera& CCamControl::view_camera() { return get_view()->get_camera(); }

int CCamControl::should_use_q3rotate() const {
  const ICamObj* obj = view_cam_obj();
  return obj ? obj->should_use_q3_rotate() : 0;
}

void CCamControl::recal_rotate_center() {
  m_center_stale = false;
  // An orbiting camera turns about its reference object.
  if (m_world && m_world->get_orbit_center(view_cam_obj(), m_center)) return;
  CBox box;
  if (m_world) {
    for (IVisItem* i : m_world->selection.get_list()) box += i->get_box().get_transf(i->get_wts());
    if (!box.is_valid()) box = m_world->get_world_box_exclude(SCENE_CAM, SCENE_SKYBOX, SCENE_UI, 0);
  }
  if (box.is_valid() && std::isfinite(box.get_radius())) {
    m_center = box.center();
    return;
  }
  if (get_view()) {
    const CCamera& cam = get_view()->get_camera();
    m_center = cam.get_eye_pos() + cam.get_forward_dir(true) * 100.0f;
  } else {
    m_center = VEC(0.0f, 0.0f, 0.0f);
  }
}

void CCamControl::v_on_active_view_changed(CBaseVport*) { recal_rotate_center(); }
void CCamControl::v_on_world_sel_changed() { recal_rotate_center(); }
void CCamControl::v_on_active_view_camobj_changed() { recal_rotate_center(); }
void CCamControl::update_ui(int flags) { CMouseTool::update_ui(flags); }

// ---------------------------------------------------------------- moves

void CCamControl::orbit(CCamera& cam, float dx, float dy) {
  const VEC eye = cam.get_eye_pos(), target = cam.get_target_pos();
  const VEC up = cam.get_up_vec(false);
  const MAT yaw = MAT::get_rotation_matrix(get_rotate_center(), VEC(0.0f, 1.0f, 0.0f), dx * kRadPerPixel);
  VEC e = eye.get_vertex_transf(yaw), t = target.get_vertex_transf(yaw), u = up.get_normal_transf(yaw);
  // Pitch about the camera's right axis, unless it would turn the view over
  // the pole.
  VEC right = u.cross(t - e);
  if (right.lensq() > 1e-12f && dy != 0.0f) {
    // Nor below an orbiting camera's minimum height.
    const ICamObj* obj = view_cam_obj();
    auto allowed = [&](float angle, VEC& e2, VEC& t2) {
      const MAT pitch = MAT::get_rotation_matrix(get_rotate_center(), right, angle);
      e2 = e.get_vertex_transf(pitch);
      t2 = t.get_vertex_transf(pitch);
      const VEC f2 = (t2 - e2).get_normalize();
      return std::fabs(f2.y) < 0.999f && (!obj || &obj->cam != &cam || obj->allows_eye_at(e2));
    };
    // A move too far (a fast drag comes as one long step) turns as far as
    // it may.
    const float angle = dy * kRadPerPixel;
    float share = 1.0f;
    VEC e2, t2;
    if (!allowed(angle, e2, t2)) {
      float lo = 0.0f, hi = 1.0f;
      for (int i = 0; i < 16; ++i) {
        const float mid = 0.5f * (lo + hi);
        (allowed(angle * mid, e2, t2) ? lo : hi) = mid;
      }
      share = lo;
    }
    if (share > 0.0f && allowed(angle * share, e2, t2)) {
      e = e2;
      t = t2;
      u = u.get_normal_transf(MAT::get_rotation_matrix(get_rotate_center(), right, angle * share));
    }
  }
  cam.set_view_params(e, t, u);
}

void CCamControl::look_around(CCamera& cam, float dx, float dy) {
  const VEC eye = cam.get_eye_pos();
  const MAT yaw = MAT::get_rotation_axis(VEC(0.0f, 1.0f, 0.0f), dx * kRadPerPixel);
  VEC f = cam.get_forward_dir(false).get_normal_transf(yaw);
  VEC u = cam.get_up_vec(false).get_normal_transf(yaw);
  const VEC right = u.cross(f);
  if (right.lensq() > 1e-12f && dy != 0.0f) {
    const MAT pitch = MAT::get_rotation_axis(right, dy * kRadPerPixel);
    const VEC f2 = f.get_normal_transf(pitch);
    if (std::fabs(f2.get_normalize().y) < 0.999f) {
      f = f2;
      u = u.get_normal_transf(pitch);
    }
  }
  cam.set_view_params(eye, eye + f, u);
}

void CCamControl::pan(CCamera& cam, CBaseVport* view, float dx, float dy) {
  const IRect area = view->get_3d_aera();
  const float scale = static_cast<float>(std::max(view->get_aa_scale(), 1));
  const float w = std::max(1.0f, static_cast<float>(area.width()) / scale);
  const float h = std::max(1.0f, static_cast<float>(area.height()) / scale);
  float upp;
  if (cam.is_ortho_project()) {
    upp = cam.get_ortho_proj_box_width() / w;
  } else {
    float d = (get_rotate_center() - cam.get_eye_pos()).dot(cam.get_forward_dir(true));
    if (!(d > 1e-3f)) d = std::max((get_rotate_center() - cam.get_eye_pos()).len(), 1.0f);
    upp = 2.0f * d * std::tan(cam.get_vertical_fov_in_radian(view) * 0.5f) / h;
  }
  const VEC delta = cam.get_right_dir(true) * (-dx * upp) + true_up(cam) * (dy * upp);
  cam.shift_to_position(cam.get_eye_pos() + delta);
}

void CCamControl::dolly(CCamera& cam, float amount) {
  cam.shift_to_position(cam.get_eye_pos() + cam.get_forward_dir(true) * amount);
}

// ---------------------------------------------------------------- drags

int CCamControl::action_of(Drag d) const {
  switch (d) {
    case DRAG_LEFT: return m_mode;
    case DRAG_MIDDLE: return MODE_PAN;
    case DRAG_RIGHT: return m_second ? MODE_DOLLY : 0;
    default: return 0;
  }
}

void CCamControl::begin_drag(Drag d, IPoint pt) {
  m_drag = d;
  m_press = m_last = pt;
  m_moved = false;
  if (get_view()) m_before = view_camera();
  recal_rotate_center();
}

long CCamControl::end_drag() {
  const bool moved = m_moved;
  m_drag = DRAG_NONE;
  if (moved && m_world) m_world->record_view_angle(view_cam_obj(), m_before);
  return 0;
}

long CCamControl::drag_to(IPoint pt) {
  if (m_drag == DRAG_NONE || !get_view()) return 0;
  if (!m_moved && std::abs(pt.x - m_press.x) <= kClickSlop && std::abs(pt.y - m_press.y) <= kClickSlop) return 0;
  m_moved = true;
  const float dx = static_cast<float>(pt.x - m_last.x), dy = static_cast<float>(pt.y - m_last.y);
  m_last = pt;
  if (dx == 0.0f && dy == 0.0f) return 0;
  CCamera& cam = view_camera();
  const long r = move_camera(cam, dx, dy);
  // An orbiting camera stays at or above its minimum height, however it moved.
  if (r)
    if (ICamObj* obj = view_cam_obj()) obj->keep_min_height();
  return r;
}

long CCamControl::move_camera(CCamera& cam, float dx, float dy) {
  const float dist = std::max((get_rotate_center() - cam.get_eye_pos()).len(), 1.0f);
  switch (action_of(m_drag)) {
    case MODE_ORBIT:
      if (cam.is_ortho_project())
        pan(cam, get_view(), dx, dy);
      else if (should_use_q3rotate())
        look_around(cam, dx, dy);
      else
        orbit(cam, dx, dy);
      return 1;
    case MODE_PAN: pan(cam, get_view(), dx, dy); return 1;
    case MODE_DOLLY:
      if (cam.is_ortho_project())
        cam.set_ortho_proj_box_width(std::max(cam.get_ortho_proj_box_width() * std::pow(1.01f, dy), 0.001f));
      else
        dolly(cam, -dy * dist * 0.005f);
      return 1;
    case MODE_DOLLY_ALL:
      if (m_world) {
        for (CVport* v : m_world->shown_views) {
          if (!v) continue;
          CCamera& c = v->get_camera();
          if (c.is_ortho_project())
            c.set_ortho_proj_box_width(std::max(c.get_ortho_proj_box_width() * std::pow(1.01f, dy), 0.001f));
          else
            dolly(c, -dy * std::max((get_rotate_center() - c.get_eye_pos()).len(), 1.0f) * 0.005f);
        }
        return 2;
      }
      dolly(cam, -dy * dist * 0.005f);
      return 1;
    default: return 0;
  }
}

long CCamControl::v_on_mouse_wheel(unsigned, short delta, IPoint) {
  if (!get_view() || delta == 0) return 0;
  ICamObj* obj = view_cam_obj();
  const CCamera before = view_camera();
  CCamera& cam = view_camera();
  const float notches = static_cast<float>(delta) / 120.0f;
  if (cam.is_ortho_project()) {
    cam.set_ortho_proj_box_width(std::max(cam.get_ortho_proj_box_width() * std::pow(0.9f, notches), 0.001f));
  } else {
    recal_rotate_center();
    float dist = (m_center - cam.get_eye_pos()).len();
    if (!(dist > 1e-3f)) dist = m_world ? m_world->get_cam_speed(obj) : obj ? obj->speed : 100.0f;
    dolly(cam, dist * 0.1f * notches);
    if (obj) obj->keep_min_height();
  }
  if (m_world) m_world->record_view_angle(obj, before);
  return 1;
}

long CCamControl::v_on_lbutton_down(unsigned flags, IPoint pt) {
  m_press_flags = flags;
  begin_drag(DRAG_LEFT, pt);
  return 0;
}

long CCamControl::v_on_lbutton_up(unsigned, IPoint pt) {
  if (m_drag != DRAG_LEFT) return 0;
  const bool click = !m_moved;
  long r = end_drag();
  if (click && m_world) {
    auto* vp = dynamic_cast<CVport*>(get_view());
    if (vp && m_world->update_sels_by_pick_at(vp, pt, m_press_flags)) r = 2;
  }
  return r;
}

long CCamControl::v_on_rbutton_down(unsigned, IPoint pt) {
  begin_drag(DRAG_RIGHT, pt);
  return 0;
}

long CCamControl::v_on_rbutton_up(unsigned, IPoint) {
  if (m_drag != DRAG_RIGHT) return 0;
  const bool click = !m_moved;
  end_drag();
  if (click && m_world && get_view()) m_world->pop_view_menu(get_view()->get_wnd());
  return 0;
}

long CCamControl::v_on_mbutton_down(unsigned, IPoint pt) {
  begin_drag(DRAG_MIDDLE, pt);
  return 0;
}

long CCamControl::v_on_mbutton_up(unsigned, IPoint) {
  if (m_drag != DRAG_MIDDLE) return 0;
  return end_drag();
}

long CCamControl::v_on_mouse_move(unsigned flags, IPoint pt) {
  // A button released outside the window: the drag ends with it.
  const bool held = (m_drag == DRAG_LEFT && (flags & MK_LBUTTON)) || (m_drag == DRAG_MIDDLE && (flags & MK_MBUTTON)) ||
                    (m_drag == DRAG_RIGHT && (flags & MK_RBUTTON));
  if (m_drag != DRAG_NONE && !held) {
    end_drag();
    return 0;
  }
  return drag_to(pt);
}

// ---------------------------------------------------------------- CMtPick

CMtPick::CMtPick(CBaseWorld* world, CBaseVport* view, pick_callback cb, void* owner, const char* name)
    : CCamControl(world, view, 1, 0), m_cb(std::move(cb)), m_owner(owner) {
  set_name(name ? name : s_name);
}

long CMtPick::v_on_lbutton_up(unsigned flags, IPoint pt) {
  if (m_drag != DRAG_LEFT || m_moved) return CCamControl::v_on_lbutton_up(flags, pt);
  end_drag();
  auto* vp = dynamic_cast<CVport*>(get_view());
  IVisItem* picked = (m_world && vp) ? m_world->pick_obj_in_view(vp, pt, nullptr) : nullptr;
  if (m_cb && m_cb(m_owner, picked) && m_world) {
    // The tool ends after this handler has returned.
    CBaseWorld* world = m_world;
    platform::ui::post_to_ui([world] { world->api_reset_mt(); });
  }
  return 2;
}

CMtProcDlg::CMtProcDlg(QWidget* parent) : CMtDlg(parent) {}
CMtProcDlg::~CMtProcDlg() = default;
