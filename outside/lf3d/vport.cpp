/*
 * Aims and frames the cameras of a scene's views and passes window input and repaints on to the
 * world. Each view owns a camera and looks through m_cam_obj, which is either that camera or one
 * lent by set_cam_obj. Default positions change the owned camera, while zooming changes the one in
 * use. Both end in frame_box, which derives eye and planes from a box and then lets
 * reach_far_plane extend the far plane over the rest of what is drawn.
 */
#include "outside/lf3d/vport.h"

#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "outside/lf3d/world.h"

namespace {

// The viewing direction and up vector of a default camera position.
bool position_frame(int position, VEC& dir, VEC& up) {
  up = VEC(0.0f, 1.0f, 0.0f);
  switch (position) {
    case CAMPOS_FRONT: dir = VEC(0.0f, 0.0f, 1.0f); return true;
    case CAMPOS_BACK: dir = VEC(0.0f, 0.0f, -1.0f); return true;
    case CAMPOS_LEFT: dir = VEC(1.0f, 0.0f, 0.0f); return true;
    case CAMPOS_RIGHT: dir = VEC(-1.0f, 0.0f, 0.0f); return true;
    case CAMPOS_TOP:
      // Looking along the y axis, the usual up vector would be parallel to the direction, so z
      // takes its place.
      dir = VEC(0.0f, -1.0f, 0.0f);
      up = VEC(0.0f, 0.0f, 1.0f);
      return true;
    case CAMPOS_BOTTOM:
      dir = VEC(0.0f, 1.0f, 0.0f);
      up = VEC(0.0f, 0.0f, 1.0f);
      return true;
    case CAMPOS_OBLIQUE: dir = VEC(1.0f, -1.0f, 1.0f).get_normalize(); return true;
    default: return false;  // perspective and parallel keep the direction
  }
}

// An invalid or infinite box, such as that of an empty scene, is replaced so that framing gets
// finite numbers.
CBox usable_box(const CBox& box) {
  if (box.is_valid() && std::isfinite(box.get_radius())) return box;
  return CBox(VEC(0.0f, 0.0f, 0.0f), 500.0f);
}

// The far plane moved out, where needed, past every corner of `reach` seen
// from the eye, so nothing of it is cut off behind the box framed.
void reach_far_plane(CCamera& cam, const CBox& reach) {
  if (!reach.is_valid()) return;
  const VEC eye = cam.get_eye_pos();
  float far = cam.get_far_plane();
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick max or min for each axis: i = 5 takes max x, min y and max z.
    const VEC corner(i & 1 ? reach.max.x : reach.min.x, i & 2 ? reach.max.y : reach.min.y,
                     i & 4 ? reach.max.z : reach.min.z);
    // A little beyond the farthest corner: a point right on the far plane
    // may be clipped.
    const float d = (corner - eye).len() * 1.01f;
    if (std::isfinite(d)) far = std::max(far, d);
  }
  cam.set_far_plane(far);
}

// Eye, planes and width so that the camera sees the whole box along dir,
// and everything of `reach` (the rest of what the view draws) within its
// far plane.
void frame_box(CCamera& cam, const CBox& box_in, const VEC& dir, const VEC& up, const CBox& reach) {
  const CBox box = usable_box(box_in);
  const VEC c = box.center();
  // The lower limit gives a box without size a usable distance and width. For r = 100 the parallel
  // branch puts the eye 300 away, with width 240, near plane 1 and far plane 700.
  const float r = std::max(box.get_radius(), 1.0f);
  if (cam.is_ortho_project()) {
    const float dist = r * 3.0f;
    cam.set_view_params(c - dir * dist, c, up);
    cam.set_ortho_proj_box_width(r * 2.4f);
    cam.set_near_plane(std::max(r * 0.01f, 0.01f));
    cam.set_far_plane(dist + r * 4.0f);
  } else {
    // Half the angle stays between 0.1 and 1.5 radians, so the sine below is never near zero. A
    // sphere of radius r touches the view cone at r / sin(half), and the factor 1.1 adds a margin:
    // r = 100 and an angle of 1 give about 229.
    const float half = std::max(0.1f, std::min(cam.get_fov(), 3.0f) * 0.5f);
    const float dist = r / std::sin(half) * 1.1f;
    cam.set_view_params(c - dir * dist, c, up);
    cam.set_near_plane(std::max(dist * 0.005f, 0.01f));
    cam.set_far_plane(dist + r * 10.0f);
  }
  // Runs last because it reads the eye and far plane set above, and it only moves the far plane
  // outwards.
  reach_far_plane(cam, reach);
}

}  // namespace

// ---------------------------------------------------------------- CVport

CVport::CVport(CBaseWorld* world, int index, int position) : m_world(world), m_index(index) {
  m_type_name = "CVport";
  m_own_cam = make_com_ptr(new ICamObj(world));
  m_own_cam->set_name("View Camera");
  m_own_cam->set_cam_position(position);
  m_cam_obj = m_own_cam;
  // The world is still being made: nothing of it to reach yet.
  place_own_cam(position, CBox(), CBox());
}

CVport::~CVport() = default;

CCamera& CVport::get_camera() { return m_cam_obj->cam; }

void CVport::on_work_aera_moved() {
  if (m_world) m_world->post_panel_places_changed();
}

CAeraCfg* CVport::get_aera_cfg() {
  // In these two states the views share the world's one configuration, which is set to 0 again on
  // every call, so values written into it do not last.
  if (m_world && (m_world->get_world_state() == WS_UI_EDIT || m_world->get_world_state() == WS_RUN)) {
    m_world->ui_aera_cfg.set_all_same(0);
    return &m_world->ui_aera_cfg;
  }
  return CBaseVport::get_aera_cfg();
}

void CVport::set_camera(const CCamera& cam) { m_cam_obj->cam = cam; }

void CVport::update_view() {
  // A view of the scene whose window is coming onto the screen draws itself
  // when it gets there (CRenderWindow): a large scene drawn into it now
  // would be drawn again at once.
  if (CRenderWindow* wnd = get_wnd(); wnd && wnd->is_coming_on_screen()) return;
  if (!begin_render()) return;
  if (m_world) {
    // Preparation comes before drawing, and both lie between a successful begin_render and
    // end_render.
    m_world->prepare_render_in_view(this);
    m_world->render_in_view(this, 0);
  }
  end_render();
}

// Null returns the view to its own camera, so m_cam_obj stays valid for get_camera, which does not
// test it.
void CVport::set_cam_obj(ICamObj* cam) { m_cam_obj = cam ? cam : m_own_cam.get(); }

void CVport::set_def_cam_position(int position, const CBox& box) {
  place_own_cam(position, box, m_world ? m_world->get_drawn_box(this) : CBox());
}

void CVport::place_own_cam(int position, const CBox& box, const CBox& reach) {
  ICamObj* own = m_own_cam;
  CCamera& cam = own->cam;
  VEC dir, up;
  if (!position_frame(position, dir, up)) {
    dir = cam.get_forward_dir(true);
    up = cam.get_up_vec(true);
    // get_cam_position still gives the previous position here, so set_cam_position must stay
    // below. A view coming from a fixed side starts from the oblique direction instead of keeping
    // the old one. The negated comparison also catches a NaN length.
    if (!(dir.lensq() > 0.5f) || own->get_cam_position() >= CAMPOS_FRONT) {
      dir = VEC(1.0f, -1.0f, 1.0f).get_normalize();
      up = VEC(0.0f, 1.0f, 0.0f);
    }
  }
  const bool ortho = position >= CAMPOS_PARALLEL && position <= CAMPOS_BOTTOM;
  // Set before frame_box, which chooses its formulas by the projection.
  cam.set_ortho_project(ortho ? 1 : 0);
  own->set_cam_position(position);
  frame_box(cam, box, dir, up, reach);
}

// Keeps the viewing direction and changes the camera in use, which may be a lent one and not the
// view's own.
void CVport::zoom_to_box(const CBox& box) {
  CCamera& cam = get_camera();
  VEC dir = cam.get_forward_dir(true);
  if (!(dir.lensq() > 0.5f)) dir = VEC(0.0f, 0.0f, 1.0f);
  frame_box(cam, box, dir, cam.get_up_vec(true), m_world ? m_world->get_drawn_box(this) : CBox());
}

void CVport::force_to_zoom_object() {
  if (!m_world) return;
  CBox box;
  // Each box is brought from item to world space before it is added. With no valid box from the
  // selection, the scene without cameras, skybox and interface is framed.
  for (IVisItem* i : m_world->selection.get_list()) box += i->get_box().get_transf(i->get_wts());
  if (!box.is_valid()) box = m_world->get_world_box_exclude(SCENE_CAM, SCENE_SKYBOX, SCENE_UI, 0);
  zoom_to_box(box);
}

// Unprojects the pixel at both planes with an identity matrix, so the ray is in world space. It
// starts on the near plane, and its direction is passed on unnormalised.
CRay CVport::get_pick_ray(const IPoint& pt) {
  const CCamera& cam = get_camera();
  const MAT id = MAT::get_identity();
  const float x = static_cast<float>(pt.x), y = static_cast<float>(pt.y);
  const VEC a = proj_screen_pos_to_3d(VEC(x, y, cam.get_near_plane()), id);
  const VEC b = proj_screen_pos_to_3d(VEC(x, y, cam.get_far_plane()), id);
  return CRay(a, b - a);
}

// ---------------------------------------------------------------- CLayout

CLayout::CLayout(CBaseWorld* world) {
  const int positions[kViews] = {CAMPOS_TOP, CAMPOS_FRONT, CAMPOS_LEFT, CAMPOS_OBLIQUE};
  for (int i = 0; i < kViews; ++i) m_views[i] = std::make_unique<CVport>(world, i, positions[i]);
}

CLayout::~CLayout() = default;

CVport* CLayout::get(int i) const { return i >= 0 && i < kViews ? m_views[i].get() : nullptr; }

void CLayout::reset_def_cameras(const CBox& box) {
  for (auto& v : m_views) {
    // A view looking through a lent camera goes back to its own first, so the reset shows there.
    v->set_cam_obj(nullptr);
    v->set_def_cam_position(v->get_own_cam_obj()->get_cam_position(), box);
  }
}

void CLayout::sync_some_pars_of_all_def_cameras(const CCamera& cam) {
  for (auto& v : m_views) {
    CCamera& c = v->get_own_cam_obj()->cam;
    // The source may be one of these cameras and is then skipped. Eye and direction of the others
    // stay as they are.
    if (&c == &cam) continue;
    c.set_fov_in_radian(cam.get_fov());
    c.set_near_plane(cam.get_near_plane());
    c.set_far_plane(cam.get_far_plane());
  }
}

void CLayout::sync_some_pars_of_all_def_cameras(const ICamObj& cam) {
  sync_some_pars_of_all_def_cameras(cam.cam);
  for (auto& v : m_views) {
    ICamObj* own = v->get_own_cam_obj();
    if (own == &cam) continue;
    own->speed = cam.speed;
    own->auto_speed = cam.auto_speed;
  }
}

// ---------------------------------------------------------------- CViewWnd

CViewWnd::CViewWnd(CBaseWorld* world, QWidget* parent) : CRenderWindow(parent), m_world(world) {
  setProperty("lf_3d_view", true);
  setFocusPolicy(Qt::ClickFocus);
}

CMouseTool* CViewWnd::get_mt() { return m_world ? m_world->get_mt() : nullptr; }

void CViewWnd::apply_repaint(int repaint_bits) {
  if (!m_world) return;
  // Bit 2 covers bit 1: a value of 3 updates all views once.
  if (repaint_bits & 2)
    m_world->update_all_views();
  else if (repaint_bits & 1)
    m_world->update_single_view(dynamic_cast<CVport*>(get_view()));
}

void CViewWnd::mousePressEvent(QMouseEvent* e) {
  if (m_world)
    if (auto* vp = dynamic_cast<CVport*>(get_view())) m_world->set_active_view(vp);
  CRenderWindow::mousePressEvent(e);
}
