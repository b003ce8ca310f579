// The scenes of a world: each holds one kind of content in display order and
// remembers whether it changed since the last save.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/math/box.h"
#include "core/math/face.h"
#include "core/math/vec.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/event.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/skybox.h"
#include "render/items/mycom.h"

class CBaseWorld;
class COctree;

// Scene identifiers (bit values, so that several can be named at once).
enum LF_SCENE_ID : int {
  SCENE_MODEL = 1,
  SCENE_CAM = 2,
  SCENE_SKYBOX = 4,
  SCENE_ENV = 8,
  SCENE_UI = 16,
  SCENE_COLLIDE = 32,
  SCENE_CONFIG = 64,
};

class CBaseScene {
 public:
  CBaseScene(CBaseWorld* world, int scene_id) : world(world), scene_id(scene_id) {}
  virtual ~CBaseScene();
  CBaseScene(const CBaseScene&) = delete;
  CBaseScene& operator=(const CBaseScene&) = delete;

  int get_scene_id() const { return scene_id; }
  // Marks the scene changed; the bits say what changed (2 positions, 4
  // content, for instance): any of them makes the project need a save.
  void add_modify_flag(int n) { modify_flag |= n; }
  int get_modify_flag() const { return modify_flag; }
  void clear_modify_flag() { modify_flag = 0; }

  // Empties the scene.
  virtual void clear_scene() = 0;
  // The visible items of the scene in order (appended to out).
  virtual void get_vis_items(std::vector<IVisItem*>& out) const;

  CBaseWorld* world;
  int scene_id;
  int modify_flag = 0;
};

class CModelScene : public CBaseScene {
 public:
  explicit CModelScene(CBaseWorld* world) : CBaseScene(world, SCENE_MODEL) {}
  void clear_scene() override { models.clear(); }
  void get_vis_items(std::vector<IVisItem*>& out) const override;
  void swap_content(CModelScene& o) { models.swap(o.models); }

  // The model with that identifier, or null. Looked up through an index of
  // positions that is checked on every hit and rebuilt on a miss, so code
  // that edits `models` directly never needs to keep it up to date.
  IModel* find_model(const CGuid& id) const;
  // The same for a caller that asks for one model again and again: slot is
  // the position tried first, without any lookup, and gets the model's
  // position when one is found. With identifiers unique in the scene (as
  // every edit keeps them) the answer is find_model's.
  IModel* find_model(const CGuid& id, std::size_t& slot) const {
    if (slot < models.size())
      if (IModel* m = models[slot]; m && m->get_id() == id) return m;
    return find_model_slot(id, slot);
  }
  // Shows or hides the collision geometry in the views.
  void show_collide_scene(int on) { show_collide = on ? 1 : 0; }

  std::vector<CMyComPtr<IModel>> models;
  int vfc_on = 1;         // view-frustum culling
  int vfc_info = 0;       // report culling figures in the view
  int front_to_back = 0;  // draw the nearest opaque models first
  int show_collide = 0;
  // Figures of the last view drawn: models drawn, and models left out
  // because they lay outside the view.
  int drawn_count = 0;
  int culled_count = 0;

 private:
  // The position of the model with that identifier (models.size() for
  // none) through the index.
  std::size_t position_of(const CGuid& id) const;
  IModel* find_model_slot(const CGuid& id, std::size_t& slot) const;

  mutable std::unordered_map<CGuid, std::size_t, CGuidHash> m_index;
};

class CCamScene : public CBaseScene {
 public:
  explicit CCamScene(CBaseWorld* world) : CBaseScene(world, SCENE_CAM) {}
  void clear_scene() override { cams.clear(); }
  void get_vis_items(std::vector<IVisItem*>& out) const override;
  void swap_content(CCamScene& o) { cams.swap(o.cams); }

  // The index-th camera (from 0) of the kind in the list: 0 all, 1 animated,
  // 2 fixed (not animated); null when there is none.
  static ICamObj* find_cam_from_index(const std::vector<CMyComPtr<ICamObj>>& list, int index, int kind);
  ICamObj* find_cam(const CGuid& id) const;
  // The same with the position to try first; slot gets the camera's
  // position when one is found (see CModelScene::find_model).
  ICamObj* find_cam(const CGuid& id, std::size_t& slot) const {
    if (slot < cams.size())
      if (ICamObj* c = cams[slot]; c && c->get_id() == id) return c;
    return find_cam_slot(id, slot);
  }

  std::vector<CMyComPtr<ICamObj>> cams;

 private:
  ICamObj* find_cam_slot(const CGuid& id, std::size_t& slot) const;
};

class CSkyboxScene : public CBaseScene {
 public:
  explicit CSkyboxScene(CBaseWorld* world) : CBaseScene(world, SCENE_SKYBOX) {}
  void clear_scene() override { m_skybox = nullptr; }
  void swap_content(CSkyboxScene& o) { std::swap(m_skybox, o.m_skybox); }
  ISkybox* get_sky_box() const { return m_skybox; }
  // Null removes the sky box.
  void set_sky_box(ISkybox* box) { m_skybox = box; }

 private:
  CMyComPtr<ISkybox> m_skybox;
};

class CEnvScene : public CBaseScene {
 public:
  explicit CEnvScene(CBaseWorld* world) : CBaseScene(world, SCENE_ENV) {}
  void clear_scene() override;
  void swap_content(CEnvScene& o);

  ISunObj* get_sun_obj() const { return m_sun; }
  // Null removes the sun (its height and direction stay).
  void set_sun_obj(ISunObj* sun) { m_sun = sun; }

  std::uint32_t get_fog_color() const { return fog_color; }
  // Fog distances that suit the scene: from a tenth of the scene's size to
  // its size, measured on the bounding box of the models.
  void calc_auto_fog_near_far(float& near_dist, float& far_dist) const;

  int fog_on = 0;
  std::uint32_t fog_color = 0xFFC0C0C0;  // ARGB
  float fog_start = 1000.0f;
  float fog_end = 10000.0f;
  int auto_fog_start = 0;
  int auto_fog_end = 0;
  float sun_height = 45.0f;  // degrees above the horizon
  float sun_dir = 0.0f;      // degrees about the vertical

 private:
  CMyComPtr<ISunObj> m_sun;
};

class CCollideScene : public CBaseScene {
 public:
  explicit CCollideScene(CBaseWorld* world);
  ~CCollideScene() override;
  void clear_scene() override;
  void swap_content(CCollideScene& o);

  // Gathers the collision geometry of the models into one mesh in world
  // space: models of type COL_SUBSTT_ON always, COL_SUBSTT_VISIBLE while
  // they are visible; dynamic colliders move and stay out. With build_octree
  // non-zero and the octree flag on, the octree is built over it (else
  // dropped). The counts are those of vertices and faces afterwards.
  void rebuild_collide_scene_and_octree(int build_octree);
  // The model's collision mesh belongs to the collision geometry as the
  // rebuild gathers it (the rule above); the mesh when so, else null.
  static IMesh* static_collision_mesh(const IModel* m);
  // The octree of the last rebuild, null when none was built.
  const COctree* get_octree() const { return m_octree.get(); }
  // Where a ball of the radius centred at `from` gets to on its way by
  // `move`. The ball is swept along the whole way and stops, the radius
  // away, at the first face it would touch; what is left of the move then
  // slides along that face (along the crease where it meets a second one).
  // A ball that already overlaps a face may leave it but not go deeper.
  VEC sweep_sphere(const VEC& from, const VEC& move, float radius);

  int get_vertex_count() const { return static_cast<int>(vertices.size()); }
  int get_face_count() const { return static_cast<int>(faces.size()); }

  std::vector<VEC> vertices;
  std::vector<CFace> faces;
  int octree_on = 1;
  int info_on = 0;

 private:
  std::unique_ptr<COctree> m_octree;
  std::vector<std::uint32_t> m_near_faces;  // scratch of sweep_sphere
};

class CConfigScene : public CBaseScene {
 public:
  explicit CConfigScene(CBaseWorld* world) : CBaseScene(world, SCENE_CONFIG) {}
  void clear_scene() override { funcs.clear(); }
  void swap_content(CConfigScene& o) { funcs.swap(o.funcs); }

  // The function of the name (exact), null when none.
  IFunc* find_function(const std::string& name) const;
  // Appends f. With refuse_same_name non-zero a name already present is
  // refused: 0, and err (when given) tells why. 1 when added.
  int add_function(IFunc* f, int refuse_same_name, std::string* err);
  int remove_function(const std::string& name);

  std::vector<CMyComPtr<IFunc>> funcs;
};
