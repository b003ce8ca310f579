// The 3ds Max mesh data node: bytes against the format, reading back, and
// damaged nodes refused.
#include "render/maxmesh/maxmesh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pak/pakfile.h"
#include "render/core/core.h"
#include "render/tests/pakbytes.h"
#include "testsupport/testsupport.h"

namespace {

using pakbytes::Record;

// A small valid mesh with every kind of field filled. Each texture map has its own coordinate list
// and one face per mesh face, and map faces index that list, not the vertices. Map 1 therefore
// gets by with a single coordinate and faces of 0, 0, 0. The tests also use this mesh as a
// non-default starting state for loads that must reset it.
CMaxMeshData sample() {
  CMaxMeshData d;
  d.matrix = MAT::get_pan_matrix(1, 2, 3);
  d.positions = {VEC(0, 0, 0), VEC(1, 0, 0), VEC(0, 1, 0), VEC(1, 1, 0)};
  d.faces = {CFace(0, 1, 2), CFace(1, 3, 2)};
  // One value per face. The second has its top bit set, so it only survives if all 32 bits are
  // stored and read back.
  d.smoothing_groups = {1, 0x80000001u};
  d.texture_maps.resize(2);
  d.texture_maps[0].coords = {VEC2(0, 0), VEC2(1, 0), VEC2(0, 1)};
  d.texture_maps[0].faces = {CFace(0, 1, 2), CFace(1, 2, 0)};
  d.texture_maps[1].coords = {VEC2(0.5f, 0.25f)};
  d.texture_maps[1].faces = {CFace(0, 0, 0), CFace(0, 0, 0)};
  return d;
}

// Packs three little-endian 32-bit indices per face with no padding, so two faces give 24 bytes.
// Mesh faces and map faces share this layout.
std::string faces_bytes(const std::vector<CFace>& fs) {
  std::string s;
  for (const CFace& f : fs) s += pakbytes::le32(f[0]) + pakbytes::le32(f[1]) + pakbytes::le32(f[2]);
  return s;
}

class MaxMeshTest : public lftest::TempEnvTest {
 protected:
  std::string path(const std::string& n) const { return (dir.path() / n).string(); }
  // Saves the mesh under the root as "max", closes the pak, then parses the raw file and returns
  // the children of the second record, which is taken to be the "max" node. The file stays on
  // disk, so a test can open max.tpk again afterwards. The checks are EXPECT because gtest's
  // ASSERT macros cannot be used in a function that returns a value.
  std::vector<Record> write(const CMaxMeshData& d) {
    CPakFile pak;
    EXPECT_EQ(pak.create(path("max.tpk")), 1);
    EXPECT_EQ(d.save_to_node(pak.get_root(), "max"), 1);
    EXPECT_EQ(pak.close_file(), 1);
    const std::vector<Record> all = pakbytes::parse(lftest::TempDir::read(path("max.tpk")));
    EXPECT_GE(all.size(), 2u);
    // EXPECT_GE above does not stop the function, so a short file must be caught here before
    // all[1] is read.
    return all.size() < 2 ? all : pakbytes::children_of(all, all[1].id);
  }
  // Declared before core, so it is constructed first and destroyed last.
  lftest::MessageBoxRecorder boxes;
  gCore core;
};

TEST_F(MaxMeshTest, NodeBytesFollowTheFormat) {
  const CMaxMeshData d = sample();
  const std::vector<Record> kids = write(d);
  // The expected buffers are packed here from the mesh fields, independently of save_to_node, so a
  // change in the stored layout shows up as a difference.
  std::string pos, smgrp, uv0, uv1;
  for (const VEC& p : d.positions) pos += pakbytes::vec(p);
  for (std::uint32_t g : d.smoothing_groups) smgrp += pakbytes::le32(g);
  for (const VEC2& c : d.texture_maps[0].coords) uv0 += pakbytes::f32(c.x) + pakbytes::f32(c.y);
  for (const VEC2& c : d.texture_maps[1].coords) uv1 += pakbytes::f32(c.x) + pakbytes::f32(c.y);
  // Order counts, since records are compared by position. The second and third values of each row
  // are not compared; only name, type, sub and data are.
  const std::vector<Record> want = {
      {"LF_TYPE", 0, 0, NODE_STR32, 0, pakbytes::text_field("MaxOriginMesh", 32)},
      {"ORIGIN_VER_COUNT", 0, 0, NODE_INT, 0, pakbytes::le32(4)},
      {"ORIGIN_FACE_COUNT", 0, 0, NODE_INT, 0, pakbytes::le32(2)},
      {"ORIGIN_MATRIX", 0, 0, NODE_MATRIX, 0, pakbytes::mat(d.matrix)},
      {"ORIGIN_POS_BUF", 0, 0, NODE_BUF, 2, pos},
      {"ORIGIN_FACE_BUF", 0, 0, NODE_BUF, 3, faces_bytes(d.faces)},
      {"ORIGIN_SMGRP", 0, 0, NODE_BUF, 4, smgrp},
      {"ORIGIN_TMAP_COUNT", 0, 0, NODE_INT, 0, pakbytes::le32(2)},
      {"ORIGIN_TMAP_UV_0", 0, 0, NODE_BUF, 5, uv0},
      {"ORIGIN_TMAP_FACE_0", 0, 0, NODE_BUF, 3, faces_bytes(d.texture_maps[0].faces)},
      {"ORIGIN_TMAP_UV_1", 0, 0, NODE_BUF, 5, uv1},
      {"ORIGIN_TMAP_FACE_1", 0, 0, NODE_BUF, 3, faces_bytes(d.texture_maps[1].faces)},
  };
  // Must stop the test on a mismatch, because the loop indexes kids up to the size of want.
  ASSERT_EQ(kids.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(kids[i].name, want[i].name);
    EXPECT_EQ(kids[i].type, want[i].type) << want[i].name;
    EXPECT_EQ(kids[i].sub, want[i].sub) << want[i].name;
    EXPECT_EQ(kids[i].data, want[i].data) << want[i].name;
  }
}

TEST_F(MaxMeshTest, RoundTripKeepsEveryField) {
  const CMaxMeshData d = sample();
  // Called only for the max.tpk it leaves behind; the returned records are not needed.
  write(d);
  CPakFile pak;
  ASSERT_EQ(pak.open(path("max.tpk"), 1), 1);
  CMaxMeshData back;
  ASSERT_EQ(back.load_from_node(pak.get_root()->find("max"), &core), 1);
  EXPECT_EQ(back.is_valid(), 1);
  EXPECT_EQ(back.matrix, d.matrix);
  EXPECT_EQ(back.positions, d.positions);
  EXPECT_EQ(back.faces, d.faces);
  EXPECT_EQ(back.smoothing_groups, d.smoothing_groups);
  ASSERT_EQ(back.texture_maps.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(back.texture_maps[i].faces, d.texture_maps[i].faces);
    EXPECT_EQ(back.texture_maps[i].coords, d.texture_maps[i].coords);
  }
  EXPECT_TRUE(core.log->get_logs().empty());
  EXPECT_EQ(boxes.count(), 0u);
}

// The sample keeps its four positions, smoothing groups and maps, yet with no faces only the type
// and the counts 4 and 0 are stored. Loading such a node succeeds, but the result is not valid: an
// empty mesh is not an error.
TEST_F(MaxMeshTest, MeshWithoutFacesWritesOnlyTheCounts) {
  CMaxMeshData d = sample();
  d.faces.clear();
  const std::vector<Record> kids = write(d);
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(kids[0].name, "LF_TYPE");
  EXPECT_EQ(kids[1].data, pakbytes::le32(4));
  EXPECT_EQ(kids[2].data, pakbytes::le32(0));
  CPakFile pak;
  ASSERT_EQ(pak.open(path("max.tpk"), 1), 1);
  // Starts filled, so the empty positions and identity matrix below prove that loading resets old
  // contents.
  CMaxMeshData back = sample();
  EXPECT_EQ(back.load_from_node(pak.get_root()->find("max")), 1);
  EXPECT_EQ(back.is_valid(), 0);
  EXPECT_TRUE(back.positions.empty());
  EXPECT_TRUE(back.matrix.is_identity());
}

TEST_F(MaxMeshTest, OtherTypeLeavesTheDefaults) {
  CPakFile pak;
  ASSERT_EQ(pak.create(path("other.tpk")), 1);
  CPakNode* n = pak.get_root()->create_dir_node("x");
  n->create_data_node("LF_TYPE", NODE_STR32, "LfMaterial");
  CMaxMeshData d = sample();
  EXPECT_EQ(d.load_from_node(n), 0);
  EXPECT_EQ(d.is_valid(), 0);
  EXPECT_TRUE(d.texture_maps.empty());
  EXPECT_TRUE(d.matrix.is_identity());
}

// Hand-built damaged nodes: refused, defaults kept, one log line.
TEST_F(MaxMeshTest, DamagedNodesAreRefused) {
  struct Case {
    const char* what;
    int ver_count, face_count;
    // A valid case has 48 bytes, 4 vertices of 12 each; 47 leaves a partial vertex.
    int pos_bytes;                   // positions written (12 each) or a raw length
    std::vector<CFace> faces;
    int smgrp_count;
    int map_count;
    // This and uv_count are used only when map_count is 1.
    std::vector<CFace> map_faces;
    int uv_count;
  };
  const std::vector<CFace> ok_faces = {CFace(0, 1, 2), CFace(1, 3, 2)};
  // Each row departs in one respect from a loadable mesh of 4 vertices and 2 faces, so a refusal
  // can be traced to it. In the first, index 4 is one past the last vertex, 3; in the sixth, index
  // 3 is one past the last of three coordinates.
  const Case cases[] = {
      {"face beyond the vertices", 4, 2, 48, {CFace(0, 1, 4), CFace(1, 3, 2)}, 2, 0, {}, 0},
      {"positions not whole", 4, 2, 47, ok_faces, 2, 0, {}, 0},
      {"counts disagree with the buffers", 5, 2, 48, ok_faces, 2, 0, {}, 0},
      {"negative count", -4, 2, 48, ok_faces, 2, 0, {}, 0},
      {"smoothing groups not one per face", 4, 2, 48, ok_faces, 1, 0, {}, 0},
      {"map face beyond its coordinates", 4, 2, 48, ok_faces, 2, 1, {CFace(0, 1, 2), CFace(0, 3, 1)}, 3},
      {"map with too few faces", 4, 2, 48, ok_faces, 2, 1, {CFace(0, 1, 2)}, 3},
      {"map count beyond the node", 4, 2, 48, ok_faces, 2, 1000000, {}, 0},
      {"negative map count", 4, 2, 48, ok_faces, 2, -1, {}, 0},
  };
  for (const Case& c : cases) {
    // The fixture's core lives through all the cases, so old lines must go for the count of one
    // below to hold per case.
    core.def_log.clear_all();
    CPakFile pak;
    ASSERT_EQ(pak.create(path("bad.tpk")), 1);
    CPakNode* n = pak.get_root()->create_dir_node("max");
    n->create_data_node("LF_TYPE", NODE_STR32, "MaxOriginMesh");
    n->create_data_node("ORIGIN_VER_COUNT", NODE_INT, &c.ver_count);
    n->create_data_node("ORIGIN_FACE_COUNT", NODE_INT, &c.face_count);
    // The contents are all zero, as only the length matters here.
    std::vector<std::uint8_t> pos(static_cast<std::size_t>(c.pos_bytes), 0);
    n->create_buf_node("ORIGIN_POS_BUF", pos.data(), c.pos_bytes, BUF_VEC);
    n->create_buf_node("ORIGIN_FACE_BUF", c.faces, BUF_FACE);
    n->create_buf_node("ORIGIN_SMGRP", std::vector<std::uint32_t>(static_cast<std::size_t>(c.smgrp_count), 1u),
                       BUF_UINT32);
    n->create_data_node("ORIGIN_TMAP_COUNT", NODE_INT, &c.map_count);
    // Other counts get no map nodes. Missing map nodes alone are tolerated, as
    // MissingMapNodesLeaveEmptyLists shows, so 1000000 and -1 are refused for the count itself.
    if (c.map_count == 1) {
      n->create_buf_node("ORIGIN_TMAP_UV_0", std::vector<VEC2>(static_cast<std::size_t>(c.uv_count), VEC2(0, 0)),
                         BUF_VEC2);
      n->create_buf_node("ORIGIN_TMAP_FACE_0", c.map_faces, BUF_FACE);
    }
    CMaxMeshData d = sample();
    EXPECT_EQ(d.load_from_node(n, &core), 0) << c.what;
    EXPECT_EQ(d.is_valid(), 0) << c.what;
    EXPECT_TRUE(d.texture_maps.empty()) << c.what;
    ASSERT_EQ(core.log->get_logs().size(), 1u) << c.what;
    EXPECT_EQ(core.log->get_logs().front()->get_level(), log_error);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with this prefix.
    EXPECT_EQ(core.log->get_logs().front()->get_text().rfind("load MaxOriginMesh Err! ", 0), 0u);
    // Closed before the next case creates bad.tpk again at the same path.
    pak.close_file();
  }
  EXPECT_EQ(boxes.count(), 0u);
}

// The matrix, smoothing groups and map nodes are optional: without them the load still succeeds
// and logs nothing.
TEST_F(MaxMeshTest, MissingMapNodesLeaveEmptyLists) {
  CPakFile pak;
  ASSERT_EQ(pak.create(path("maps.tpk")), 1);
  CPakNode* n = pak.get_root()->create_dir_node("max");
  const CMaxMeshData d = sample();
  const int nv = 4, nf = 2, maps = 2;
  n->create_data_node("LF_TYPE", NODE_STR32, "MaxOriginMesh");
  n->create_data_node("ORIGIN_VER_COUNT", NODE_INT, &nv);
  n->create_data_node("ORIGIN_FACE_COUNT", NODE_INT, &nf);
  n->create_buf_node("ORIGIN_POS_BUF", d.positions, BUF_VEC);
  n->create_buf_node("ORIGIN_FACE_BUF", d.faces, BUF_FACE);
  n->create_data_node("ORIGIN_TMAP_COUNT", NODE_INT, &maps);
  n->create_buf_node("ORIGIN_TMAP_UV_1", d.texture_maps[0].coords, BUF_VEC2);  // map 1's faces and all of map 0 missing
  CMaxMeshData back;
  ASSERT_EQ(back.load_from_node(n, &core), 1);
  EXPECT_TRUE(back.matrix.is_identity());  // no matrix node
  EXPECT_TRUE(back.smoothing_groups.empty());
  // The list is sized by the stored count of 2, not by the nodes found, so map 1 keeps its index
  // although map 0 has no nodes.
  ASSERT_EQ(back.texture_maps.size(), 2u);
  EXPECT_TRUE(back.texture_maps[0].coords.empty() && back.texture_maps[0].faces.empty());
  // Three, because the sample's map 0 coordinates were stored under map 1's name.
  EXPECT_EQ(back.texture_maps[1].coords.size(), 3u);
  EXPECT_TRUE(back.texture_maps[1].faces.empty());
  EXPECT_TRUE(core.log->get_logs().empty());
}

}  // namespace
