// A model of the scene: a mesh with its material placed by a world matrix,
// with display flags, mouse and trigger events and its collision setting.
#pragma once

#include <string>
#include <vector>

#include "core/math/guid.h"
#include "outside/lf3d/event.h"
#include "outside/lfmdl/mesh.h"
#include "render/items/lfitem.h"
#include "render/items/mycom.h"

class CBaseWorld;
class CPakNode;
class CSaveOpt;
class CTexPathInfo;

// How a model takes part in collision.
enum COL_SUBSTT_TYPE : int {
  COL_SUBSTT_NONE = 0,     // no collision
  COL_SUBSTT_ON = 2,       // its mesh collides
  COL_SUBSTT_VISIBLE = 4,  // collides while it is visible
  COL_SUBSTT_DYNAMIC = 5,  // a moving collider
};

// Display flag bits (have_flag, modify_flags).
enum MODEL_FLAG : int {
  MODEL_BILLBOARD = 1,
  MODEL_SHOW_NORMALS = 2,
  MODEL_SKY_SPHERE = 4,
  MODEL_NO_SNAP = 8,
  MODEL_CAM_TRIGGERS = 16,
};

class IModel : public IVisItem {
 public:
  // A model without a mesh, named `name`.
  static CMyComPtr<IModel> create_empty(CBaseWorld* world, const std::string& name);
  // "无", "开启", "与可见性一致", "动态碰撞物" for 0, 2, 4, 5; "" otherwise.
  static const char* get_col_substt_type_name(int type);

  explicit IModel(CBaseWorld* world = nullptr);
  // A copy shares nothing counted: events are cloned.
  IModel(const IModel& o);

  CBaseWorld* get_world() const { return m_world; }
  void set_world(CBaseWorld* w) { m_world = w; }

  // Hit test in world space: the mesh's triangles when the model has a
  // mesh, else its box, where view vport shows the model (a billboard faces
  // it; null: the world's active view); dist is the ray parameter of the
  // nearest hit.
  int ray_int(CBaseVport* vport, const CRay& ray, float& dist, void* detail) override;
  // The mesh's box in the mesh's matrix when the model has a mesh, else the
  // box set on the item.
  CBox get_box() const override;

  // The mesh the model was made of; the mesh it shows (the same); the mesh
  // it collides with (the same, none when collision is off).
  CMyComPtr<IMesh> get_main_mesh() const { return m_mesh; }
  CMyComPtr<IMesh> get_show_mesh() const { return m_mesh; }
  CMyComPtr<IMesh> get_colli_mesh() const { return m_col_type == COL_SUBSTT_NONE ? nullptr : m_mesh; }
  void set_main_mesh(IMesh* mesh) { m_mesh = mesh; }
  // The model in world matrix `world` (its own when null), through the
  // option's fill mode and timer.
  void render(const CRenderOption& opt, const MAT* world = nullptr);
  // The world matrix the model stands in as view vp shows it (null: the
  // world's active view): its own, and for a billboard its own turned about
  // the vertical axis through the middle of its box until its front (local
  // -z) faces the view's eye; an orthographic view, or an eye straight above
  // or below, turns it against the view's direction instead. A model whose
  // front points straight up or down, or without a view, is not turned.
  // The selection box stands there too.
  MAT get_wts_in_view(CBaseVport* vp) const override;

  int have_flag(int bit) const { return (m_flags & bit) != 0; }
  void modify_flags(int bit, int on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }
  int get_flags() const { return m_flags; }
  // Billboard: the model turns to face the camera about its vertical axis.
  // 1 on success; err gets the reason otherwise.
  int set_billboard(class CDevice* dev, int on, std::string& err);

  IBaseEvent* get_event1() const { return m_event1; }
  IBaseEvent* get_event2() const { return m_event2; }
  IBaseEvent* get_enter_event() const { return m_enter_event; }
  IBaseEvent* get_leave_event() const { return m_leave_event; }
  IBaseEvent* get_rtriger_enter_event() const { return m_rtrig_enter_event; }
  IBaseEvent* get_rtriger_leave_event() const { return m_rtrig_leave_event; }
  void set_event1(IBaseEvent* e) { m_event1 = e; }
  void set_event2(IBaseEvent* e) { m_event2 = e; }
  void set_enter_event(IBaseEvent* e) { m_enter_event = e; }
  void set_leave_event(IBaseEvent* e) { m_leave_event = e; }
  void set_rtriger_enter_event(IBaseEvent* e) { m_rtrig_enter_event = e; }
  void set_rtriger_leave_event(IBaseEvent* e) { m_rtrig_leave_event = e; }
  // The six events in the order above (null entries included).
  std::vector<IBaseEvent*> get_events() const;

  int get_col_substt_type() const { return m_col_type; }
  // 0, 2, 4 or 5; 0 and err filled for any other value.
  int set_col_substt_type(class CDevice* dev, int type, int flag, void* mesh, std::string& err);

  // An item node "IModel" with "MESH_MATRIX", the model's keys and its
  // mesh ("mesh", an IMesh node with its material and textures).
  CPakNode* save_model_to_node(CPakNode* parent, const char* name, CSaveOpt* opt = nullptr);
  // 1 when read; 0 for a node of another type or a damaged one. Textures
  // are looked for through info; the mesh is made on core's device.
  int load_model_from_node(CPakNode* node, gCore* core = nullptr, const CTexPathInfo* info = nullptr);

  // Distance trigger.
  int dist_trigger = 0;
  float trigger_radius = 100.0f;
  std::vector<CGuid> trigger_objs;

 protected:
  ~IModel() override;

 private:
  CBaseWorld* m_world = nullptr;
  int m_flags = 0;
  int m_col_type = COL_SUBSTT_ON;
  CMyComPtr<IMesh> m_mesh;
  CMyComPtr<IBaseEvent> m_event1, m_event2, m_enter_event, m_leave_event, m_rtrig_enter_event, m_rtrig_leave_event;
};
