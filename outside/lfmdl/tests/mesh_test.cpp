// Meshes: the shapes made by code (winding, normals, box), picking against
// the triangles, the mesh node with its material, and model files.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "core/pak/pakfile.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfmdl/tests/twosets.h"
#include "render/material/material.h"
#include "render/maxmesh/maxmesh.h"
#include "render/core/core.h"
#include "render/texture/texture.h"
#include "testsupport/testsupport.h"

namespace {

VEC pos(const MeshPtr& m, std::uint32_t i) {
  VEC p;
  std::memcpy(&p, m->vertex_bytes() + std::size_t(i) * m->get_num_bytes_per_vertex(), sizeof p);
  return p;
}
VEC nrm(const MeshPtr& m, std::uint32_t i) {
  VEC p;
  std::memcpy(&p, m->vertex_bytes() + std::size_t(i) * m->get_num_bytes_per_vertex() + 12, sizeof p);
  return p;
}

TEST(MeshGen, ShapesFaceOutwardWithUnitNormals) {
  struct Shape {
    const char* name;
    MeshPtr mesh;
    VEC centre;
  } shapes[] = {{"box", meshgen::make_box(1, 2, 3), VEC(0, 0, 0)},
                {"sphere", meshgen::make_sphere(5, 12, 8), VEC(0, 0, 0)},
                {"fan sphere", meshgen::make_fan_sphere(5, 12, 8), VEC(0, 0, 0)},
                {"cylinder", meshgen::make_cylinder(2, 4, 10), VEC(0, 2, 0)},
                {"cone", meshgen::make_cone(5, 20, 12), VEC(5, 0, 0)},
                {"plane", meshgen::make_plane(10, 4), VEC(0, -1, 0)}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(s.mesh);
    EXPECT_EQ(s.mesh->get_fvf(), 0x112u);
    for (std::uint32_t f = 0; f < s.mesh->get_num_faces(); ++f) {
      const std::uint32_t i0 = s.mesh->index(3 * f), i1 = s.mesh->index(3 * f + 1), i2 = s.mesh->index(3 * f + 2);
      const VEC a = pos(s.mesh, i0), b = pos(s.mesh, i1), c = pos(s.mesh, i2);
      const VEC n = (b - a).cross(c - a);
      if (n.len() < 1e-6f) continue;  // a sliver at a sphere's pole
      // Clockwise seen from outside: the winding normal points away from the centre.
      const VEC mid = (a + b + c) / 3.0f;
      EXPECT_GT(n.dot(mid - s.centre), 0.0f) << "face " << f;
      EXPECT_NEAR(nrm(s.mesh, i0).len(), 1.0f, 1e-4f);
    }
  }
  auto box = IMesh::create_from_sys_mesh(nullptr, meshgen::make_box(1, 2, 3), nullptr);
  EXPECT_EQ(box->get_box(), CBox(VEC(-1, -2, -3), VEC(1, 2, 3)));
  EXPECT_EQ(box->get_face_count(), 12);
  // The cone points along +x from a base in x = 0.
  auto cone = IMesh::create_from_sys_mesh(nullptr, meshgen::make_cone(5, 20, 12), nullptr);
  EXPECT_NEAR(cone->get_box().max.x, 20.0f, 1e-5f);
  EXPECT_NEAR(cone->get_box().min.x, 0.0f, 1e-5f);
  EXPECT_NEAR(cone->get_box().max.y, 5.0f, 1e-5f);
}

TEST(MeshGen, FanSphereShowsTheSameEdgesInAMirror) {
  const MeshPtr m = meshgen::make_fan_sphere(5, 10, 6);
  ASSERT_TRUE(m);
  // Edges as pairs of corners, rounded to a grid far finer than the faces.
  using Corner = std::array<long, 3>;
  auto corner = [](const VEC& p) {
    return Corner{std::lround(p.x * 1000), std::lround(p.y * 1000), std::lround(p.z * 1000)};
  };
  auto edges = [&](const VEC& flip) {
    std::set<std::pair<Corner, Corner>> out;
    for (std::uint32_t f = 0; f < m->get_num_faces(); ++f)
      for (int k = 0; k < 3; ++k) {
        const VEC a = pos(m, m->index(3 * f + k)), b = pos(m, m->index(3 * f + (k + 1) % 3));
        Corner ca = corner(VEC(a.x * flip.x, a.y * flip.y, a.z * flip.z));
        Corner cb = corner(VEC(b.x * flip.x, b.y * flip.y, b.z * flip.z));
        if (cb < ca) std::swap(ca, cb);
        if (ca != cb) out.insert({ca, cb});
      }
    return out;
  };
  const auto plain = edges(VEC(1, 1, 1));
  EXPECT_TRUE(edges(VEC(-1, 1, 1)) == plain) << "mirrored in x";
  EXPECT_TRUE(edges(VEC(1, -1, 1)) == plain) << "mirrored in y";
  EXPECT_TRUE(edges(VEC(1, 1, -1)) == plain) << "mirrored in z";
  // Each cell at a pole has one face without area.
  int flat = 0;
  for (std::uint32_t f = 0; f < m->get_num_faces(); ++f) {
    const VEC a = pos(m, m->index(3 * f)), b = pos(m, m->index(3 * f + 1)), c = pos(m, m->index(3 * f + 2));
    flat += (b - a).cross(c - a).len() == 0.0f;
  }
  EXPECT_EQ(flat, 2 * 10);
}

TEST(MeshPick, RayMeetsTheTrianglesNotTheBox) {
  // A sphere of radius 10: the box's corner region is empty.
  auto s = IMesh::create_from_sys_mesh(nullptr, meshgen::make_sphere(10, 32, 16), nullptr);
  float t = 0;
  ASSERT_EQ(s->ray_int_local(CRay(VEC(0, 0, -100), VEC(0, 0, 1)), t), 1);
  EXPECT_NEAR(t, 90.0f, 0.2f);  // the first crossing, on the near side
  EXPECT_EQ(s->ray_int_local(CRay(VEC(9, 9, -100), VEC(0, 0, 1)), t), 0);
  // In its matrix: moved by 50 along x.
  s->set_wts(MAT::get_pan_matrix(50, 0, 0));
  EXPECT_EQ(s->ray_int(nullptr, CRay(VEC(0, 0, -100), VEC(0, 0, 1)), t, nullptr), 0);
  EXPECT_EQ(s->ray_int(nullptr, CRay(VEC(50, 0, -100), VEC(0, 0, 1)), t, nullptr), 1);
}

class MeshNode : public lftest::TempEnvTest {};

TEST_F(MeshNode, MeshWithMaterialAndTextureRoundTrips) {
  gCore core;
  const auto tex_file = dir.write("scene_textures/brick.bmp", std::string(54 + 16, '\0'));
  auto mesh = IMesh::create_from_sys_mesh(&core, meshgen::make_box(1, 1, 1), nullptr);
  mesh->set_name("box mesh");
  mesh->set_wts(MAT::get_scaling_matrix(2, 2, 2));
  CMyComPtr<IMaterial> mtl = mesh->get_mtl();
  mtl->get_color().diffuse = {0.25f, 0.5f, 0.75f, 1.0f};
  mtl->set_two_sided(1);
  mtl->get_tex_from_index(WTM_DIFFUSE)->create_tex_file(tex_file.string().c_str(), nullptr, CTexFileCreateOpt(), 0);

  const std::string path = (dir.path() / "m.tpk").string();
  {
    CPakFile pak;
    ASSERT_TRUE(pak.create(path));
    ASSERT_NE(mesh->save_mesh_to_node(pak.get_root(), "mesh", nullptr), nullptr);
    ASSERT_TRUE(pak.close_file());
  }
  CPakFile pak;
  ASSERT_TRUE(pak.open(path, 1));
  auto back = IMesh::create_empty(&core);
  ASSERT_EQ(back->load_mesh_from_node(pak.get_root()->find("mesh"), nullptr), 1);
  EXPECT_EQ(back->get_name(), "box mesh");
  EXPECT_EQ(back->get_id(), mesh->get_id());
  EXPECT_EQ(back->get_wts(), mesh->get_wts());
  ASSERT_TRUE(back->get_sys_mesh());
  EXPECT_EQ(back->get_face_count(), 12);
  for (std::uint32_t i = 0; i < 24; ++i) EXPECT_EQ(pos(back->get_sys_mesh(), i), pos(mesh->get_sys_mesh(), i));
  EXPECT_EQ(back->get_box(), mesh->get_box());
  EXPECT_EQ(back->get_mtl()->get_color().diffuse.b, 0.75f);
  EXPECT_EQ(back->get_mtl()->is_two_sided(), 1);
  EXPECT_EQ(back->get_mtl()->get_tex_from_index(WTM_DIFFUSE)->get_tex_filename(), tex_file.string());

  // Read into meshes that are not new: one whose material is held and was
  // changed elsewhere, one whose texture handles learnt channels from its
  // geometry, one read twice. Each ends with what the new one read, and the
  // held material stays as its holder left it.
  {
    auto held = IMesh::create_empty(&core);
    CMyComPtr<IMaterial> keep = held->get_mtl();
    keep->get_color().diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    auto shaped = IMesh::create_from_sys_mesh(&core, meshgen::make_box(1, 1, 1), nullptr);
    auto twice = IMesh::create_empty(&core);
    ASSERT_EQ(twice->load_mesh_from_node(pak.get_root()->find("mesh"), nullptr), 1);
    for (IMesh* m : {held.get(), shaped.get(), twice.get()}) {
      ASSERT_EQ(m->load_mesh_from_node(pak.get_root()->find("mesh"), nullptr), 1);
      const CMyComPtr<IMaterial> got = m->get_mtl(), want = back->get_mtl();
      EXPECT_EQ(got->get_color().diffuse.r, want->get_color().diffuse.r);
      EXPECT_EQ(got->is_two_sided(), 1);
      for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        const ITexture* g = got->get_tex_from_index(static_cast<WHICH_TEX_OF_MATERIAL>(slot));
        const ITexture* w = want->get_tex_from_index(static_cast<WHICH_TEX_OF_MATERIAL>(slot));
        EXPECT_EQ(g->get_tex_filename(), w->get_tex_filename());
        EXPECT_EQ(g->get_map_channel_in_origin_data(), w->get_map_channel_in_origin_data());
        EXPECT_EQ(g->get_tex_coord_inex_in_render(), w->get_tex_coord_inex_in_render());
        EXPECT_EQ(g->get_tex_stage_in_render(), w->get_tex_stage_in_render());
      }
    }
    EXPECT_NE(held->get_mtl(), keep);
    EXPECT_EQ(keep->get_color().diffuse.r, 1.0f);
  }

  // A node whose index list names a vertex that is not there is refused.
  {
    CPakFile bad;
    const std::string bp = (dir.path() / "bad.tpk").string();
    ASSERT_TRUE(bad.create(bp));
    CPakNode* m = bad.get_root()->create_dir_node("mesh");
    m->create_data_node("lf_type", NODE_STR32, "IMesh");
    CPakNode* x = m->create_dir_node("xmesh");
    int v = 3, f = 1, fvf = 0x002, b32 = 0;
    x->create_data_node("MESH_VER_COUNT", NODE_INT, &v);
    x->create_data_node("MESH_FACE_COUNT", NODE_INT, &f);
    x->create_data_node("MESH_FVF", NODE_INT, &fvf);
    x->create_data_node("MESH_32BIT_IB", NODE_INT, &b32);
    std::vector<unsigned char> vb(36, 0);
    x->create_buf_node("MESH_VB", vb.data(), 36, BUF_RAW);
    const std::uint16_t ib[3] = {0, 1, 7};
    x->create_buf_node("MESH_IB", ib, 6, BUF_FACE16);
    ASSERT_TRUE(bad.close_file());
    CPakFile in;
    ASSERT_TRUE(in.open(bp, 1));
    auto m2 = IMesh::create_empty(&core);
    EXPECT_EQ(m2->load_mesh_from_node(in.get_root()->find("mesh"), nullptr), 0);
  }
}

TEST_F(MeshNode, ModelFileGivesItsMeshesInTheirMatrices) {
  gCore core;
  const std::string path = (dir.path() / "two.lfd").string();
  {
    CPakFile pak;
    ASSERT_TRUE(pak.create(path));
    CPakNode* models = pak.get_root()->create_dir_node("models");
    for (int i = 0; i < 2; ++i) {
      CPakNode* model = models->create_dir_node("model", 1);
      const MAT m = MAT::get_pan_matrix(10.0f * i, 0, 0);
      model->create_data_node("MESH_MATRIX", NODE_MATRIX, &m);
      auto mesh = IMesh::create_from_sys_mesh(&core, meshgen::make_box(1, 1, 1), nullptr);
      mesh->save_mesh_to_node(model, "mesh", nullptr);
    }
    ASSERT_TRUE(pak.close_file());
  }
  auto x = IXFile::create_xfile_from_file(&core, path, nullptr, 2);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->get_mesh_count(), 2);
  ASSERT_NE(x->get_first_mesh(), nullptr);
  EXPECT_EQ(x->get_box(), CBox(VEC(-1, -1, -1), VEC(11, 1, 1)));
  EXPECT_FALSE(IXFile::create_xfile_from_file(&core, (dir.path() / "none.lfd").string(), nullptr, 2));
  EXPECT_EQ(core.log->get_logs().back()->get_level(), log_error);
}

}  // namespace

namespace {

// The coordinate set a map channel names: channel 1 the first set, 2 the
// second; for a mesh from 3ds Max, its channels that hold coordinates, in
// order; a channel past the sets the last set; generated coordinates as
// they are.
TEST(MeshChannels, AChannelNamesTheCoordinateSetItStandsFor) {
  gCore core;
  auto one = IMesh::create_from_sys_mesh(&core, meshgen::make_box(1, 1, 1), nullptr);
  auto two = twosets::make_box(&core, 1.0f, twosets::everywhere(VEC2(0, 0)), twosets::everywhere(VEC2(1, 1)));
  ASSERT_TRUE(two);
  // A mesh of two sets whose origin data holds channels 1 and 3: 3 is its
  // second set.
  auto gap = twosets::make_box(&core, 1.0f, twosets::everywhere(VEC2(0, 0)), twosets::everywhere(VEC2(1, 1)));
  CMaxMeshData& data = gap->get_max_mesh_data();
  data.texture_maps.resize(4);
  std::swap(data.texture_maps[2], data.texture_maps[3]);
  auto none = IMesh::create_empty(&core);
  const struct {
    const char* mesh;
    IMesh* m;
    int channel, index;
  } cases[] = {
      {"one set", one.get(), 1, 0},         {"one set", one.get(), 2, 0},        {"one set", one.get(), 0, 0},
      {"one set", one.get(), -1, -1},       {"one set", one.get(), 65535, 0},    {"one set", one.get(), 0x10000, 0x10000},
      {"one set", one.get(), 0x30000, 0x30000}, {"one set", one.get(), 0x20000, 0x20000},
      {"one set", one.get(), 0x40000, -1},  {"two sets", two.get(), 1, 0},       {"two sets", two.get(), 2, 1},
      {"two sets", two.get(), 7, 1},        {"channels 1 and 3", gap.get(), 3, 1}, {"channels 1 and 3", gap.get(), 1, 0},
      {"no geometry", none.get(), 1, -1},   {"no geometry", none.get(), 0x10000, 0x10000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.m->get_coord_index_of_channel(c.channel), c.index) << c.mesh << ", channel " << c.channel;
}

// Switched on, every layer learns the coordinate index and stage its
// channel means on the mesh; a light map on a mesh of one set lies on it.
TEST(MeshChannels, RebuildingGivesSwitchedOnLayersTheirChannels) {
  gCore core;
  auto mesh = IMesh::create_from_sys_mesh(&core, meshgen::make_box(1, 1, 1), nullptr);
  IMaterial* mtl = mesh->get_mtl();
  ITexture* dif = mtl->get_tex_from_index(WTM_DIFFUSE);
  ITexture* light = mtl->get_tex_from_index(WTM_LIGHTMAP);
  ITexture* env = mtl->get_tex_from_index(WTM_ENVMAP);
  EXPECT_EQ(dif->get_map_channel_in_origin_data(), 1);
  EXPECT_EQ(light->get_map_channel_in_origin_data(), -1);
  mesh->rebuild_mesh(1);
  EXPECT_EQ(light->get_map_channel_in_origin_data(), -1) << "switched off, it is left alone";
  EXPECT_EQ(env->get_tex_stage_in_render(), -1);
  light->enable_texture(1);
  env->enable_texture(1);
  env->set_map_channel_in_origin_data(0x30000);
  mesh->rebuild_mesh(1);
  EXPECT_EQ(light->get_map_channel_in_origin_data(), 1);
  EXPECT_EQ(light->get_tex_coord_inex_in_render(), 0);
  EXPECT_EQ(light->get_tex_stage_in_render(), 1);
  EXPECT_EQ(env->get_map_channel_in_origin_data(), 0x30000);
  EXPECT_EQ(env->get_tex_coord_inex_in_render(), 0x30000);
  EXPECT_EQ(env->get_tex_stage_in_render(), 2);
}

}  // namespace
