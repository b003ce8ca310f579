// The collision scene gathers the models that collide, in world space, and
// builds its octree over them.
#include <gtest/gtest.h>

#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"
#include "render/octree/octree.h"

namespace {

// Adds a box moved by x along the x axis, with the given collision type and visibility. A refused
// type fails the test through EXPECT_TRUE, but the box is still added.
CMyComPtr<IModel> add_box(CBaseWorld& w, const char* name, int type, int visible, float x) {
  auto m = IModel::create_empty(&w, name);
  m->set_main_mesh(IMesh::create_from_sys_mesh(w.core, meshgen::make_box(1, 1, 1), nullptr));
  std::string err;
  EXPECT_TRUE(m->set_col_substt_type(nullptr, type, 0, nullptr, err));
  m->set_visible(visible);
  m->set_wts(MAT::get_pan_matrix(VEC(x, 0, 0)));
  w.model_scene.models.push_back(m);
  return m;
}

// Each box brings 12 triangles and 24 vertices, four per side. The first box counts in each case,
// so the totals are 24 and 48 when the second one counts too, and 12 and 24 when it does not.
TEST(CollideScene, OnlyModelsThatCollideCount) {
  struct Case {
    int type, visible;
    bool counts;
  };
  // COL_SUBSTT_ON counts even when hidden, COL_SUBSTT_VISIBLE follows the visible flag, and the
  // last two stay out although shown.
  const Case cases[] = {
      {COL_SUBSTT_ON, 1, true},       {COL_SUBSTT_ON, 0, true},       {COL_SUBSTT_VISIBLE, 1, true},
      {COL_SUBSTT_VISIBLE, 0, false}, {COL_SUBSTT_NONE, 1, false},    {COL_SUBSTT_DYNAMIC, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " visible " << c.visible);
    // A new world per case keeps boxes from adding up.
    CBaseWorld w;
    add_box(w, "always", COL_SUBSTT_ON, 1, 0);
    add_box(w, "other", c.type, c.visible, 10);
    w.collide_scene.rebuild_collide_scene_and_octree(1);
    EXPECT_EQ(w.collide_scene.get_face_count(), c.counts ? 24 : 12);
    EXPECT_EQ(w.collide_scene.get_vertex_count(), c.counts ? 48 : 24);
  }
}

TEST(CollideScene, GeometryIsInWorldSpaceAndTheOctreeFollowsItsFlag) {
  CBaseWorld w;
  add_box(w, "far", COL_SUBSTT_ON, 1, 100);
  w.collide_scene.rebuild_collide_scene_and_octree(1);
  ASSERT_FALSE(w.collide_scene.vertices.empty());
  // Vertices left in model space would lie around 0, not 100.
  for (const VEC& v : w.collide_scene.vertices) EXPECT_NEAR(v.x, 100, 1.001f);
  ASSERT_NE(w.collide_scene.get_octree(), nullptr);
  EXPECT_EQ(w.collide_scene.get_octree()->get_mesh()->get_face_count(), 12u);

  // The flag takes effect at the next rebuild, which must drop the octree built before yet still
  // gather the 12 faces.
  w.collide_scene.octree_on = 0;
  w.collide_scene.rebuild_collide_scene_and_octree(1);
  EXPECT_EQ(w.collide_scene.get_octree(), nullptr);
  EXPECT_EQ(w.collide_scene.get_face_count(), 12);
}

// Three ways to have no geometry: no models at all, a model whose mesh is empty, and a model
// without a main mesh.
TEST(CollideScene, EmptyMeshesAndEmptyScenesGiveNothing) {
  CBaseWorld w;
  w.collide_scene.rebuild_collide_scene_and_octree(1);
  EXPECT_EQ(w.collide_scene.get_face_count(), 0);
  auto m = IModel::create_empty(&w, "empty");
  m->set_main_mesh(IMesh::create_empty(w.core));
  w.model_scene.models.push_back(m);
  w.model_scene.models.push_back(IModel::create_empty(&w, "no mesh"));
  w.collide_scene.rebuild_collide_scene_and_octree(1);
  EXPECT_EQ(w.collide_scene.get_face_count(), 0);
  EXPECT_EQ(w.collide_scene.get_vertex_count(), 0);
  EXPECT_EQ(w.collide_scene.get_octree(), nullptr);
}

}  // namespace
