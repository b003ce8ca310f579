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
constexpr float kPi = 3.14159265f;
// The steepest a camera looks, and the nearest an orbit takes the eye to
// straight above or below its centre: the sine of about 87.4 degrees.
constexpr float kSteepest = 0.999f;
const VEC kUp(0.0f, 1.0f, 0.0f);

VEC true_up(const CCamera& cam) {
  const VEC f = cam.get_forward_dir(true);
  VEC r = cam.get_right_dir(true);
  VEC u = f.cross(r);
  if (u.lensq() < 1e-12f) return VEC(0.0f, 1.0f, 0.0f);
  u.normalize_self();
  return u;
}

// A camera looking up or down, or its eye going up or down round a centre:
// a turn about a level axis across the view. Every vector's part across
// the axis turns by the same angle, so how far each may turn before it
// passes straight up or down is known before the turn, however long the
// step: a fast drag arrives as one step, and a limit checked only where the
// step ends lets the view swing over the pole and come down upside down.
class LevelTurn {
 public:
  // f the camera's forward direction, u its up vector.
  LevelTurn(const VEC& f, const VEC& u) {
    // The level way the view faces. Looking straight down it faces the way
    // the picture's top shows; straight up, the way its bottom shows: a
    // turn from there keeps the picture's right where it was.
    VEC level(f.x, 0.0f, f.z);
    if (level.lensq() < 1e-10f * f.lensq()) level = VEC(u.x, 0.0f, u.z) * (f.y < 0.0f ? 1.0f : -1.0f);
    if (level.lensq() < 1e-20f) level = VEC(0.0f, 0.0f, 1.0f);
    m_level = level.get_normalize();
    m_axis = kUp.cross(m_level);
    // The sense of a turn by a positive angle, measured once.
    m_sign = m_level.get_normal_transf(MAT::get_rotation_axis(m_axis, 0.1f)).y >= 0.0f ? 1.0f : -1.0f;
  }
  const VEC& axis() const { return m_axis; }
  // Narrows [lo, hi] (the angles the turn may take) so that v goes no
  // nearer than kSteepest to straight up or down. behind: v is an eye's
  // place from its centre, which lies behind the centre as the view faces
  // when it stands right above or below it. A v already steeper may only
  // turn back towards the level; a v along the axis does not turn.
  void keep_off_poles(const VEC& v, bool behind, float& lo, float& hi) const {
    const float along = v.dot(m_level), up = v.y;
    if (along * along + up * up <= 1e-10f * v.lensq() || v.lensq() < 1e-20f) return;
    const float eps = 1e-5f * v.len();
    const float side = along > eps ? 1.0f : along < -eps ? -1.0f : behind ? -1.0f : 1.0f;
    const float elevation = std::atan2(up, side * along);
    const float limit = std::asin(kSteepest);
    // Turning by an angle a changes the elevation by side * m_sign * a.
    const float down = std::min(-limit - elevation, 0.0f), upward = std::max(limit - elevation, 0.0f);
    if (side * m_sign > 0.0f) {
      lo = std::max(lo, down);
      hi = std::min(hi, upward);
    } else {
      lo = std::max(lo, -upward);
      hi = std::min(hi, -down);
    }
  }

 private:
  VEC m_level;
  VEC m_axis;
  float m_sign = 1.0f;
};

// The up vector that keeps the horizon level for a camera looking along f
// (not straight up or down; else u stays): the picture is never turned
// over or tilted by a move.
VEC level_up(const VEC& f, const VEC& u) {
  const VEC n = f.get_normalize();
  if (!(std::fabs(n.y) < 0.99999f)) return u;
  return (kUp - n * n.y).get_normalize();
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
  const VEC centre = get_rotate_center();
  const MAT yaw = MAT::get_rotation_matrix(centre, kUp, dx * kRadPerPixel);
  VEC e = cam.get_eye_pos().get_vertex_transf(yaw), t = cam.get_target_pos().get_vertex_transf(yaw);
  VEC u = cam.get_up_vec(false).get_normal_transf(yaw);
  if (dy != 0.0f) {
    // Up and down about the centre, never over the pole, neither the view
    // nor the eye going round the centre.
    const LevelTurn turn(t - e, u);
    float lo = -kPi, hi = kPi;
    turn.keep_off_poles(t - e, false, lo, hi);
    turn.keep_off_poles(e - centre, true, lo, hi);
    float angle = std::min(std::max(dy * kRadPerPixel, lo), hi);
    // Nor below an orbiting camera's minimum height: a turn too far goes as
    // far as it may. Within the pole's limits the eye's height changes one
    // way along the turn.
    const ICamObj* obj = view_cam_obj();
    auto eye_after = [&](float a) { return e.get_vertex_transf(MAT::get_rotation_matrix(centre, turn.axis(), a)); };
    if (angle != 0.0f && obj && &obj->cam == &cam && !obj->allows_eye_at(eye_after(angle))) {
      float ok = 0.0f, bad = angle;
      for (int i = 0; i < 20; ++i) {
        const float mid = 0.5f * (ok + bad);
        (obj->allows_eye_at(eye_after(mid)) ? ok : bad) = mid;
      }
      angle = ok;
    }
    if (angle != 0.0f) {
      const MAT pitch = MAT::get_rotation_matrix(centre, turn.axis(), angle);
      e = e.get_vertex_transf(pitch);
      t = t.get_vertex_transf(pitch);
      u = u.get_normal_transf(pitch);
    }
  }
  cam.set_view_params(e, t, level_up(t - e, u));
}

void CCamControl::look_around(CCamera& cam, float dx, float dy) {
  const VEC eye = cam.get_eye_pos();
  const MAT yaw = MAT::get_rotation_axis(kUp, dx * kRadPerPixel);
  VEC f = cam.get_forward_dir(false).get_normal_transf(yaw);
  VEC u = cam.get_up_vec(false).get_normal_transf(yaw);
  if (dy != 0.0f) {
    const LevelTurn turn(f, u);
    float lo = -kPi, hi = kPi;
    turn.keep_off_poles(f, false, lo, hi);
    const float angle = std::min(std::max(dy * kRadPerPixel, lo), hi);
    if (angle != 0.0f) {
      const MAT pitch = MAT::get_rotation_axis(turn.axis(), angle);
      f = f.get_normal_transf(pitch);
      u = u.get_normal_transf(pitch);
    }
  }
  cam.set_view_params(eye, eye + f, level_up(f, u));
}

void CCamControl::pan(CCamera& cam, CBaseVport* view, float dx, float dy) {
  float upp;
  if (cam.is_ortho_project()) {
    upp = cam.get_ortho_pixel_len(view);
  } else {
    const IRect area = view->get_3d_aera();
    const float scale = static_cast<float>(std::max(view->get_aa_scale(), 1));
    const float h = std::max(1.0f, static_cast<float>(area.height()) / scale);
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
  m_before.clear();
  // The drag moves the view's camera, or every shown view's.
  if (ICamObj* obj = view_cam_obj()) m_before.emplace_back(obj, obj->cam);
  if (action_of(d) == MODE_DOLLY_ALL && m_world)
    for (CVport* v : m_world->shown_views)
      if (ICamObj* obj = v ? v->get_def_cam_obj().get() : nullptr; obj && obj != view_cam_obj())
        m_before.emplace_back(obj, obj->cam);
  recal_rotate_center();
}

long CCamControl::end_drag() {
  const bool moved = m_moved;
  m_drag = DRAG_NONE;
  if (moved && m_world) {
    // One step of the history, whichever cameras moved.
    m_world->vport_undo_man.begin_operation("视角调整");
    for (const auto& [obj, before] : m_before) m_world->record_view_angle(obj.get(), before);
    m_world->vport_undo_man.end_operation();
  }
  m_before.clear();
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
