/*
 * Keeps a scene camera together with its navigation settings and turns them into a frame, a pick
 * box and a pak node. The frame is computed from cam on each call of get_wts, so picking follows
 * the camera without a separate update. The movement helpers change cam by shifting the eye, and
 * act only on the camera types they are meant for. Loading starts from the defaults of
 * reset_cam_settings and then reads the stored keys over them.
 */
#include "outside/lf3d/camobj.h"

#include <algorithm>
#include <cmath>

#include "core/pak/pakfile.h"
#include "core/pakscan/pakscan.h"
#include "outside/lf3d/nodeio.h"
#include "outside/lfmdl/pickmath.h"
#include "outside/lf3d/world.h"

using namespace lf3dio;

// A type outside 0 to 3 gives an empty string rather than null, so callers can use the result as
// text unchecked.
const char* ICamObj::get_cam_type_name(int type) {
  switch (type) {
    case CAM_DEFAULT: return "默认相机";
    case CAM_WALK: return "行走相机";
    case CAM_HEIGHT: return "高度相机";
    case CAM_ORBIT: return "绕物旋转相机";
    default: return "";
  }
}

ICamObj::ICamObj(CBaseWorld* world) : m_world(world) {
  class_type = LF_CLASS_CAMOBJ;
  set_name("Camera");
}

ICamObj::ICamObj(const ICamObj& o) = default;

// The values repeat the field initialisers of the class, so a changed default has to be changed in
// both places. The world pointer is left alone.
void ICamObj::reset_cam_settings() {
  m_type = CAM_DEFAULT;
  m_ani = 0;
  m_position = CAMPOS_PERSPECTIVE;
  collision = q3_rotate = 0;
  auto_near = auto_far = 1;
  speed = 100.0f;
  auto_speed = 1;
  body_height = 170.0f;
  walking = 1;
  height_param = 500.0f;
  ref_obj.set_zero();
  auto_center = 1;
  lock = 0;
  min_height = 0.0f;
  cam = CCamera();
}

ICamObj::~ICamObj() = default;

CMyComPtr<ICamObj> ICamObj::create_simple(CBaseWorld* world, const std::string& name, const CCamera& c) {
  auto obj = make_com_ptr(new ICamObj(world));
  obj->set_name(name.c_str());
  obj->cam = c;
  // The constructor leaves type 0, which marks a view's own camera, so a placed one has to get its
  // type here.
  obj->m_type = CAM_WALK;
  return obj;
}

MAT ICamObj::get_wts() const {
  const VEC f = cam.get_forward_dir(true);
  const VEC u0 = cam.get_up_vec(true);
  // Up cross forward gives right: (0,1,0) with (0,0,1) gives (1,0,0). When the camera looks along
  // its up vector the product vanishes, and the x axis stands in so that there is a length to
  // normalise.
  VEC r = u0.cross(f);
  if (r.lensq() < 1e-12f) r = VEC(1.0f, 0.0f, 0.0f);
  r.normalize_self();
  // Up is rebuilt from the other two rows, which keeps it perpendicular to forward even if the
  // camera's own up vector leans.
  const VEC u = f.cross(r);
  const VEC e = cam.get_eye_pos();
  return MAT(r.x, r.y, r.z, 0.0f, u.x, u.y, u.z, 0.0f, f.x, f.y, f.z, 0.0f, e.x, e.y, e.z, 1.0f);
}

// Only the eye, forward and up rows are used; the right row is ignored. A matrix with a non-finite
// eye or a vanishing forward or up row is dropped, leaving the camera as it was.
void ICamObj::set_wts(const MAT& m) {
  const VEC eye(m._41, m._42, m._43);
  VEC f(m._31, m._32, m._33), u(m._21, m._22, m._23);
  if (!is_finite(eye) || f.lensq() < 1e-12f || u.lensq() < 1e-12f) return;
  f.normalize_self();
  u.normalize_self();
  cam.set_view_params(eye, eye + f * 1000.0f, u * 1000.0f);
  // The base gets the frame rebuilt from the camera rather than m, so scale or skew in m is not
  // passed on.
  IVisItem::set_wts(get_wts());
}

CBox ICamObj::get_box() const {
  // A tenth of the body height, so 170 gives 17; without a positive height the size falls back to
  // 10.
  const float h = body_height > 0.0f ? body_height * 0.1f : 10.0f;
  return CBox(VEC(0.0f, 0.0f, 0.0f), h);
}

int ICamObj::ray_int(CBaseVport*, const CRay& ray, float& dist, void*) {
  // The box sits at the origin of the camera's frame, so the ray is brought into that frame. The
  // frame has no scale, so a distance measured there also holds in the scene. dist is written only
  // on a hit.
  const MAT inv = get_wts().get_inverse();
  const CRay local = ray.get_transf(inv);
  float t = 0.0f;
  if (!lf3dmath::ray_box(get_box(), local, t)) return 0;
  dist = t;
  return 1;
}

void ICamObj::adjust_camobj_to_prop_position() {
  if (!m_world || (m_type != CAM_WALK && m_type != CAM_HEIGHT)) return;
  const VEC eye = cam.get_eye_pos();
  float t = 0.0f;
  // Starting a million units above the eye lets an eye that has sunk below the ground be lifted
  // again. With the eye at 200 and the ground at 50, t is 1000150 and ground comes out as 50; a
  // walking camera of body height 170 then stands at 220.
  const CRay down(eye + VEC(0.0f, 1.0e6f, 0.0f), VEC(0.0f, -1.0f, 0.0f));
  if (!m_world->ray_hit_ground(down, t)) return;
  const float ground = eye.y + 1.0e6f - t;
  const float h = m_type == CAM_WALK ? body_height : height_param;
  cam.shift_to_position(VEC(eye.x, ground + h, eye.z));
}

int ICamObj::set_cam_type(CDevice*, int type) {
  if (type < CAM_DEFAULT || type > CAM_ORBIT) return 0;
  m_type = type;
  return 1;
}

// The world pointer is not copied either. A new setting has to be added here as well as to the
// reset, save and load.
void ICamObj::copy_cam_settings_from(const ICamObj& o) {
  if (&o == this) return;
  m_type = o.m_type;
  m_ani = o.m_ani;
  collision = o.collision;
  q3_rotate = o.q3_rotate;
  auto_near = o.auto_near;
  auto_far = o.auto_far;
  speed = o.speed;
  auto_speed = o.auto_speed;
  body_height = o.body_height;
  walking = o.walking;
  height_param = o.height_param;
  ref_obj = o.ref_obj;
  auto_center = o.auto_center;
  lock = o.lock;
  min_height = o.min_height;
  cam = o.cam;
}

void ICamObj::on_driven_data_changed() {
  // The negated comparison also holds for NaN, so zero, negative and NaN values all become 1.
  if (!(speed > 0.0f)) speed = 1.0f;
  if (!(body_height > 0.0f)) body_height = 1.0f;
  if (!(height_param > 0.0f)) height_param = 1.0f;
}

void ICamObj::keep_min_height() {
  // Without the finite test an infinite minimum would send the eye to infinity.
  if (m_type != CAM_ORBIT || !std::isfinite(min_height)) return;
  const VEC eye = cam.get_eye_pos();
  if (eye.y < min_height) cam.shift_to_position(VEC(eye.x, min_height, eye.z));
}

CPakNode* ICamObj::save_camobj_to_node(CPakNode* parent, const char* name) {
  CPakNode* dir = save_visitem_to_node(parent, name);
  if (!dir) return nullptr;
  put_item_long_name(dir, get_name());
  put_int(dir, "cam_type", m_type);
  put_int(dir, "ani", m_ani);
  put_int(dir, "position", m_position);
  // Kind and gravity are the type and the walking flag, written for readers
  // that look for them.
  put_int(dir, "kind", get_kind());
  put_int(dir, "gravity", walking);
  put_int(dir, "collision", collision);
  put_int(dir, "q3_rotate", q3_rotate);
  put_int(dir, "auto_near", auto_near);
  put_int(dir, "auto_far", auto_far);
  put_float(dir, "speed", speed);
  put_int(dir, "auto_speed", auto_speed);
  put_float(dir, "body_height", body_height);
  put_int(dir, "walking", walking);
  put_float(dir, "height_param", height_param);
  put_guid(dir, "ref_obj", ref_obj);
  put_int(dir, "auto_center", auto_center);
  put_int(dir, "lock", lock);
  put_float(dir, "min_height", min_height);
  cam.save_to_node(dir, "CCamera");
  return dir;
}

int ICamObj::load_camobj_from_node(CPakNode* node) {
  // Starting from the defaults drops the settings of an earlier load. A load that returns 0 can
  // leave the object partly read.
  reset_cam_settings();
  CItemNodes item;
  enum { kLongName, kCamType, kAni, kPosition, kCollision, kQ3, kAutoNear, kAutoFar, kSpeed, kAutoSpeed, kBodyHeight,
         kWalking, kHeightParam, kRefObj, kAutoCenter, kLock, kMinHeight, kCamera, kOwn };
  // The names stand in the order of the enum above, since k indexes both arrays; a new key goes in
  // at the same place in each.
  static const char* const kOwnKeys[kOwn] = {"long_name",  "cam_type",    "ani",          "position",    "collision",
                                             "q3_rotate",  "auto_near",   "auto_far",     "speed",       "auto_speed",
                                             "body_height", "walking",    "height_param", "ref_obj",     "auto_center",
                                             "lock",       "min_height",  "CCamera"};
  CPakNode* own[kOwn];
  pakscan::Key keys[CItemNodes::kKeys + kOwn];
  item.keys(keys);
  for (int k = 0; k < kOwn; ++k) keys[CItemNodes::kKeys + k] = {kOwnKeys[k], &own[k]};
  // One search fills the pointers for the base item and this class together, so none may be read
  // before it. The keys kind and gravity are not asked for: cam_type and walking decide.
  pakscan::find_children(node, keys, CItemNodes::kKeys + kOwn);
  if (!is_item_node(node, item, get_class_name()) || !load_visitem_from_node(node, item)) return 0;
  if (!get_item_long_name(node, own[kLongName], this) || !get_int(own[kCamType], m_type) ||
      !get_int(own[kAni], m_ani) || !get_int(own[kPosition], m_position) || !get_int(own[kCollision], collision) ||
      !get_int(own[kQ3], q3_rotate) || !get_int(own[kAutoNear], auto_near) || !get_int(own[kAutoFar], auto_far) ||
      !get_float(own[kSpeed], speed) || !get_int(own[kAutoSpeed], auto_speed) ||
      !get_float(own[kBodyHeight], body_height) || !get_int(own[kWalking], walking) ||
      !get_float(own[kHeightParam], height_param) || !get_guid(own[kRefObj], ref_obj) ||
      !get_int(own[kAutoCenter], auto_center) || !get_int(own[kLock], lock) || !get_float(own[kMinHeight], min_height))
    return 0;
  // A stored type of 4 or position of 9 fails the load here, after the fields have already been
  // set.
  if (m_type < CAM_DEFAULT || m_type > CAM_ORBIT || m_position < CAMPOS_PERSPECTIVE || m_position > CAMPOS_OBLIQUE)
    return 0;
  // A node without a camera child still loads and keeps the default camera; a child that is not a
  // camera node fails the load.
  if (CPakNode* c = own[kCamera]) {
    if (!is_camera_node(c)) return 0;
    cam.load_from_node(c);
  }
  return 1;
}
