// A camera object: a placed camera of the scene (types 1 to 3) or the own
// default camera of a layout view (type 0), with its navigation settings.
#pragma once

#include <string>

#include "core/math/guid.h"
#include "render/camera/camera.h"
#include "render/items/lfitem.h"
#include "render/items/mycom.h"

class CBaseWorld;
class CDevice;
class CPakNode;

enum CAM_TYPE : int {
  CAM_DEFAULT = 0,  // a view's own camera
  CAM_WALK = 1,     // walks on the ground (flies with walking off)
  CAM_HEIGHT = 2,   // keeps a height above the ground
  CAM_ORBIT = 3,    // orbits a reference object
};

// Where a default camera looks from (set by api_set_def_cam).
enum CAM_POSITION : int {
  CAMPOS_PERSPECTIVE = 0,
  CAMPOS_PARALLEL = 1,
  CAMPOS_FRONT = 2,
  CAMPOS_BACK = 3,
  CAMPOS_LEFT = 4,
  CAMPOS_RIGHT = 5,
  CAMPOS_TOP = 6,
  CAMPOS_BOTTOM = 7,
  CAMPOS_OBLIQUE = 8,
};

class ICamObj : public IVisItem {
 public:
  // "默认相机", "行走相机", "高度相机", "绕物旋转相机" for the types 0 to 3.
  static const char* get_cam_type_name(int type);

  explicit ICamObj(CBaseWorld* world = nullptr);
  ICamObj(const ICamObj& o);

  // A placed camera (type 1 until set otherwise) looking as cam does.
  static CMyComPtr<ICamObj> create_simple(CBaseWorld* world, const std::string& name, const CCamera& cam);

  CCamera& get_camera() { return cam; }
  const CCamera& get_camera() const { return cam; }

  // The camera object's frame follows its camera: rows right, up, forward
  // (unit length) and the eye. Setting a matrix moves the camera there.
  MAT get_wts() const override;
  void set_wts(const MAT& m) override;
  // A small cube about the eye (its size from the body height).
  CBox get_box() const override;
  int ray_int(CBaseVport* vport, const CRay& ray, float& dist, void* detail) override;
  // Walking and height cameras stand on what lies below them: the eye is
  // put body height (type 1) or height parameter (type 2) above the first
  // visible model under it that is not left out when snapping
  // (MODEL_NO_SNAP). Nothing for other types or with nothing below.
  void adjust_camobj_to_prop_position();

  CBaseWorld* get_world() const { return m_world; }
  void set_world(CBaseWorld* w) { m_world = w; }

  int get_cam_type() const { return m_type; }
  // 0 to 3; other values are refused (0).
  int set_cam_type(CDevice* dev, int type);
  int is_ani_cam() const { return m_ani; }
  // Whether the camera follows an animation (read from scene files; set
  // here for scenes a program builds).
  void set_ani_cam(int on) { m_ani = on ? 1 : 0; }
  int get_cam_position() const { return m_position; }
  void set_cam_position(int p) { m_position = p; }
  int should_use_q3_rotate() const { return m_type == CAM_WALK || q3_rotate; }
  // How the camera moves is its type: 0 the default orbiting camera, 1 the
  // walking camera (which walks with gravity while `walking` is 1 and flies
  // otherwise), 2 and 3 the others.
  int get_kind() const { return m_type; }
  // Takes the camera, its type and every navigation setting of o; name,
  // identifier and default position stay.
  void copy_cam_settings_from(const ICamObj& o);
  // Called after a page changed a field: keeps the values in range.
  virtual void on_driven_data_changed();
  // An orbiting camera (type 3) never goes below its minimum height: an eye
  // lower than min_height rises to it, looking the same way. Other types
  // have no minimum.
  void keep_min_height();
  // Whether the eye may go to `eye`: not below the minimum height of an
  // orbiting camera (going up is always allowed).
  bool allows_eye_at(const VEC& eye) const {
    return m_type != CAM_ORBIT || eye.y >= min_height || eye.y >= cam.get_eye_pos().y;
  }

  // An item node "ICamObj" with the camera and the settings.
  CPakNode* save_camobj_to_node(CPakNode* parent, const char* name);
  // 1 when read; 0 for a node of another type or a damaged one.
  int load_camobj_from_node(CPakNode* node);

  // Navigation settings.
  int collision = 0;     // stops at collision geometry (type 1)
  int q3_rotate = 0;     // turns about the eye instead of a centre
  int auto_near = 1;
  int auto_far = 1;
  float speed = 100.0f;  // length units per second
  int auto_speed = 1;
  float body_height = 170.0f;  // type 1
  int walking = 1;             // type 1: its gravity; 1 walks, 0 flies
  float height_param = 500.0f;  // types 2 and 3
  CGuid ref_obj;                // type 3: the object orbited
  int auto_center = 1;
  int lock = 0;
  float min_height = 0.0f;      // type 3: the lowest the eye goes

  CCamera cam;  // the camera itself

 protected:
  ~ICamObj() override;
  // The settings of a new camera object (name and identifier stay).
  void reset_cam_settings();
  CBaseWorld* m_world = nullptr;
  int m_type = CAM_DEFAULT;
  int m_ani = 0;
  int m_position = CAMPOS_PERSPECTIVE;
};
