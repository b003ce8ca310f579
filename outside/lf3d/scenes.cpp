/*
 * Holds the contents of the world's part scenes and the lookups on them: models, cameras,
 * environment, collision geometry and script functions. Models are found through an index that
 * repairs itself, cameras and functions by a walk through their lists. The collision scene is
 * derived data: it copies the models' meshes into one world-space mesh and must be rebuilt for
 * later changes of the models to reach it.
 */
#include "outside/lf3d/scenes.h"

#include <algorithm>
#include <utility>

#include "outside/lf3d/world.h"
#include "render/octree/octree.h"
#include "render/rawmesh/rawmesh.h"

CBaseScene::~CBaseScene() = default;

// A scene that does not override this adds no items.
void CBaseScene::get_vis_items(std::vector<IVisItem*>&) const {}

// ---------------------------------------------------------------- models

void CModelScene::get_vis_items(std::vector<IVisItem*>& out) const {
  out.reserve(out.size() + models.size());
  for (const auto& m : models) out.push_back(m);
}

// Gives the model's place in the list, or models.size() when there is none. The index is only a
// hint: an entry counts when its place still exists and the model there still has the identifier,
// so the list may be changed without telling the index. An identifier that is not found costs a
// full rebuild on each call.
std::size_t CModelScene::position_of(const CGuid& id) const {
  auto at = [&]() -> std::size_t {
    const auto it = m_index.find(id);
    if (it == m_index.end() || it->second >= models.size()) return models.size();
    const IModel* m = models[it->second];
    return m && m->get_id() == id ? it->second : models.size();
  };
  if (const std::size_t pos = at(); pos < models.size()) return pos;
  // A miss may come from a stale index: rebuild it. The first model with an
  // identifier keeps it, as a walk in display order would find.
  m_index.clear();
  m_index.reserve(models.size());
  // emplace() does not replace an entry, which is what lets the first of two equal identifiers
  // win.
  for (std::size_t i = 0; i < models.size(); ++i)
    if (models[i]) m_index.emplace(models[i]->get_id(), i);
  return at();
}

IModel* CModelScene::find_model(const CGuid& id) const {
  const std::size_t pos = position_of(id);
  return pos < models.size() ? models[pos].get() : nullptr;
}

// `slot` is written only on success; it is a place in the list and goes stale when the list
// changes.
IModel* CModelScene::find_model_slot(const CGuid& id, std::size_t& slot) const {
  const std::size_t pos = position_of(id);
  if (pos >= models.size()) return nullptr;
  slot = pos;
  return models[pos];
}

// ---------------------------------------------------------------- cameras

void CCamScene::get_vis_items(std::vector<IVisItem*>& out) const {
  for (const auto& c : cams) out.push_back(c);
}

// The index counts only cameras of the wanted kind: 1 takes animated ones, 2 the others, any other
// value all. For a list of still A, animated B, still C, kind 2 with index 1 gives C. Null entries
// are not counted, and an index past the end gives null.
ICamObj* CCamScene::find_cam_from_index(const std::vector<CMyComPtr<ICamObj>>& list, int index, int kind) {
  if (index < 0) return nullptr;
  int n = 0;
  for (const auto& c : list) {
    if (!c) continue;
    if (kind == 1 && !c->is_ani_cam()) continue;
    if (kind == 2 && c->is_ani_cam()) continue;
    if (n++ == index) return c;
  }
  return nullptr;
}

ICamObj* CCamScene::find_cam(const CGuid& id) const {
  for (const auto& c : cams)
    if (c->get_id() == id) return c;
  return nullptr;
}

ICamObj* CCamScene::find_cam_slot(const CGuid& id, std::size_t& slot) const {
  for (std::size_t i = 0; i < cams.size(); ++i)
    if (cams[i]->get_id() == id) {
      slot = i;
      return cams[i];
    }
  return nullptr;
}

// ---------------------------------------------------------------- environment

void CEnvScene::clear_scene() {
  fog_on = 0;
  fog_color = 0xFFC0C0C0;
  fog_start = 1000.0f;
  fog_end = 10000.0f;
  auto_fog_start = auto_fog_end = 0;
  sun_height = 45.0f;
  sun_dir = 0.0f;
  m_sun = nullptr;
}

// The settings and the sun change sides; `world` is not swapped, so each scene stays with its own
// world.
void CEnvScene::swap_content(CEnvScene& o) {
  std::swap(fog_on, o.fog_on);
  std::swap(fog_color, o.fog_color);
  std::swap(fog_start, o.fog_start);
  std::swap(fog_end, o.fog_end);
  std::swap(auto_fog_start, o.auto_fog_start);
  std::swap(auto_fog_end, o.auto_fog_end);
  std::swap(sun_height, o.sun_height);
  std::swap(sun_dir, o.sun_dir);
  std::swap(m_sun, o.m_sun);
}

// The far distance is the diagonal of the world's box without cameras, sky box and interface, the
// near one a tenth of it: a box of 300 by 400 by 0 gives 50 and 500.
void CEnvScene::calc_auto_fog_near_far(float& near_dist, float& far_dist) const {
  CBox box;
  if (world) box = world->get_world_box_exclude(SCENE_CAM, SCENE_SKYBOX, SCENE_UI, 0);
  float size = box.is_valid() ? (box.max - box.min).len() : 0.0f;
  // Written as a negated test so that a size that is not a number also takes the fallback, which
  // yields the same 1000 and 10000 as clear_scene.
  if (!(size > 0.0f)) size = 10000.0f;
  near_dist = size * 0.1f;
  far_dist = size;
}

// ---------------------------------------------------------------- collision

CCollideScene::CCollideScene(CBaseWorld* world) : CBaseScene(world, SCENE_COLLIDE) {}

CCollideScene::~CCollideScene() = default;

void CCollideScene::clear_scene() {
  vertices.clear();
  faces.clear();
  m_octree.reset();
}

// COL_SUBSTT_ON collides even when the model is hidden, COL_SUBSTT_VISIBLE only while it is
// visible. That is the model's own flag: hiding it by an event of a run does not change the
// answer.
IMesh* CCollideScene::static_collision_mesh(const IModel* m) {
  if (!m) return nullptr;
  const int type = m->get_col_substt_type();
  if (type != COL_SUBSTT_ON && !(type == COL_SUBSTT_VISIBLE && m->is_visible())) return nullptr;
  // The model holds its mesh, so the pointer outlives this call. An empty
  // mesh has no system mesh: nothing of it collides.
  IMesh* mesh = m->get_colli_mesh().get();
  return mesh && mesh->get_sys_mesh() ? mesh : nullptr;
}

void CCollideScene::rebuild_collide_scene_and_octree(int build_octree) {
  CRawMesh all;
  if (world) {
    for (const auto& m : world->model_scene.models) {
      IMesh* mesh = static_collision_mesh(m);
      if (!mesh) continue;
      CRawMesh one;
      one.fill_with_mesh(mesh->get_sys_mesh(), 0);
      // The mesh's matrix applies first, then the model's, so the joined vertices are in world
      // space and need no matrix later.
      one.transf_vb(mesh->get_wts() * m->get_wts());
      all.append_raw_mesh(one);
    }
  }
  vertices = all.positions;
  faces = all.faces;
  // The old tree describes the old faces, so it goes even when no new one is built. It stays null
  // when not asked for, switched off, without faces or when the build fails; the vertices and
  // faces are there in any case.
  m_octree.reset();
  if (build_octree && octree_on && !faces.empty()) {
    auto tree = std::make_unique<COctree>();
    if (tree->build_from_vbib(all, 16, 8, 1, 1.0f, nullptr)) m_octree = std::move(tree);
  }
}

void CCollideScene::swap_content(CCollideScene& o) {
  vertices.swap(o.vertices);
  faces.swap(o.faces);
  std::swap(octree_on, o.octree_on);
  std::swap(info_on, o.info_on);
  // The tree must travel with the vertices and faces it was built from.
  std::swap(m_octree, o.m_octree);
}

// ---------------------------------------------------------------- configuration

IFunc* CConfigScene::find_function(const std::string& name) const {
  for (const auto& f : funcs)
    if (f->get_name() == name) return f;
  return nullptr;
}

// With refuse_same_name 0 a second function of the same name is accepted; find_function and
// remove_function then reach the first one. A refused call changes neither the list nor the modify
// flag.
int CConfigScene::add_function(IFunc* f, int refuse_same_name, std::string* err) {
  if (!f) return 0;
  if (refuse_same_name && find_function(f->get_name())) {
    if (err) *err = "函数名已存在: " + f->get_name();
    return 0;
  }
  funcs.emplace_back(f);
  add_modify_flag(4);
  return 1;
}

// Removes one function at most, and marks the scene modified only when it did.
int CConfigScene::remove_function(const std::string& name) {
  auto it = std::find_if(funcs.begin(), funcs.end(), [&](const CMyComPtr<IFunc>& f) { return f->get_name() == name; });
  if (it == funcs.end()) return 0;
  funcs.erase(it);
  add_modify_flag(4);
  return 1;
}
