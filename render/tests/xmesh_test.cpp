// Meshes: the mesh pak node (bytes against the format, round trip, damaged
// nodes refused), the mesh helpers, and normals, adjacency and optimisation
// checked against independent computations.
#include "render/mesh/xmeshfun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/pak/pakfile.h"
#include "render/core/core.h"
#include "render/tests/pakbytes.h"
#include "testsupport/testsupport.h"

namespace {

using pakbytes::Record;

// Hands the new mesh to a smart pointer that takes over the raw one. The check is an EXPECT
// because the ASSERT macros return without a value and so cannot be used in a function that
// returns one.
MeshPtr make_mesh(std::uint32_t faces, std::uint32_t vertices, std::uint32_t options, std::uint32_t code) {
  gfx::Mesh* m = nullptr;
  EXPECT_EQ(gfx::create_mesh_fvf(faces, vertices, options, code, nullptr, &m), gfx::OK);
  return make_com_ptr(m);
}

// Overwrites as many indices as idx holds, starting from index 0, and leaves the rest as they
// were. RefusesIndicesBeyondTheVertices relies on this to spoil a single face. idx must not be
// longer than three times the face count.
void set_indices(const MeshPtr& m, const std::vector<std::uint32_t>& idx) {
  CIbProxy ib(m.get());
  for (std::size_t i = 0; i < idx.size(); ++i) ib.set(static_cast<int>(i), idx[i]);
}

// Widens each index to 32 bits whatever the mesh stores, so lists from 16-bit and 32-bit meshes
// can be compared directly.
std::vector<std::uint32_t> indices(const MeshPtr& m) {
  std::vector<std::uint32_t> out;
  for (std::size_t k = 0; k < std::size_t(m->get_num_faces()) * 3; ++k) out.push_back(m->index(k));
  return out;
}

// Reads the first 12 bytes of vertex i, so the format must begin with a position of three floats.
// The stride comes from the mesh, which lets one function serve the tests' different formats.
VEC pos(const MeshPtr& m, std::uint32_t i) {
  VEC p;
  std::memcpy(&p, m->vertex_bytes() + std::size_t(i) * m->get_num_bytes_per_vertex(), 12);
  return p;
}

// A unit cube of 8 shared vertices and 12 faces, wound so that
// (v1 - v0) x (v2 - v0) points outwards.
MeshPtr cube(std::uint32_t code, bool is32) {
  MeshPtr m = make_mesh(12, 8, gfx::MESH_SYSTEMMEM | (is32 ? gfx::MESH_32BIT : 0u), code);
  {
    // The inner block ends the proxy's life before the indices are written and the mesh is handed
    // out.
    CVbProxy vb(m.get());
    for (int i = 0; i < 8; ++i) {
      // Bits 0, 1 and 2 of the vertex number choose the sign of x, y and z: vertex 5 is binary 101
      // and lands at (1, -1, 1).
      vb.Position(i) = VEC((i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, (i & 4) ? 1.f : -1.f);
      // Formats without a texture set skip this. Eighths are exact in a float, so vertex 2 gets
      // exactly (0.25, 0.75) and the node test can compare bytes.
      if (vb.has(CVbProxy::TEX1)) vb.Tex1(i) = VEC2(0.125f * i, 1.0f - 0.125f * i);
    }
  }
  // Winding example for the first face 0, 2, 1: the edges from vertex 0 are (0, 2, 0) and (2, 0,
  // 0), and their cross product (0, 0, -4) points out of the z = -1 side.
  set_indices(m, {0, 2, 1, 1, 2, 3,  // z = -1
                  4, 5, 6, 5, 7, 6,  // z = +1
                  0, 1, 4, 1, 5, 4,  // y = -1
                  2, 6, 3, 3, 6, 7,  // y = +1
                  0, 4, 2, 2, 4, 6,  // x = -1
                  1, 3, 5, 3, 7, 5});  // x = +1
  return m;
}

// A sphere of shared vertices (rings x segments), optionally with extra
// unused vertices at the end.
MeshPtr sphere(int rings, int segs, std::uint32_t code, int unused = 0) {
  // Each of the rings + 1 rows has segs vertices, including both poles, where they coincide. A
  // sphere(20, 24) therefore has 21 * 24 = 504 vertices before the unused ones.
  const std::uint32_t nv = static_cast<std::uint32_t>((rings + 1) * segs + unused);
  std::vector<std::uint32_t> idx;
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segs; ++s) {
      // The modulo joins the last segment to the first, so there is no seam of doubled vertices. a
      // and b lie on row r, c and d below them on the next row.
      const std::uint32_t a = r * segs + s, b = r * segs + (s + 1) % segs, c = a + segs, d = b + segs;
      // In the first row a and b are both the north pole, so this triangle would have no area and
      // is left out.
      if (r > 0) idx.insert(idx.end(), {a, b, c});
      // In the last row c and d are both the south pole, so the second triangle is dropped there.
      // Each segment thus gives 2 * (rings - 1) faces, and each pole copy is still used by exactly
      // one of them.
      if (r < rings - 1) idx.insert(idx.end(), {b, d, c});
    }
  MeshPtr m = make_mesh(static_cast<std::uint32_t>(idx.size() / 3), nv, gfx::MESH_SYSTEMMEM | gfx::MESH_32BIT, code);
  {
    CVbProxy vb(m.get());
    for (int r = 0; r <= rings; ++r)
      for (int s = 0; s < segs; ++s) {
        // th runs from the north pole down, ph around the y axis. The sine of a float pi is not
        // exactly zero, so computed copies of the south pole would lie slightly apart, and
        // adjacency with epsilon 0 would not join the triangles around it.
        const float th = 3.14159265f * r / rings, ph = 6.2831853f * s / segs;
        // The poles exactly, so that their copies are one place.
        vb.Position(r * segs + s) = (r == 0 || r == rings)
                                        ? VEC(0, r == 0 ? 1.0f : -1.0f, 0)
                                        : VEC(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
      }
    // Fills the spare vertices from the end backwards, at places far off the unit sphere. No face
    // names them, so an optimiser that compacts the mesh has to drop exactly these.
    for (int u = 0; u < unused; ++u) vb.Position(static_cast<int>(nv) - 1 - u) = VEC(50, 50, float(u));
  }
  set_indices(m, idx);
  return m;
}

// Gives each test a directory of its own, a recorder for message boxes and a core with a log.
// Failures are told through two channels, boxes from the pak layer and log lines from the mesh
// loader, and the tests count both.
class MeshNodeTest : public lftest::TempEnvTest {
 protected:
  std::string path(const std::string& n) const { return (dir.path() / n).string(); }
  // Declared before core, so it is built first and outlives it.
  lftest::MessageBoxRecorder boxes;
  gCore core;

  // Picks the entries of level log_error and copies their texts; entries of other levels do not
  // count against a test.
  std::vector<std::string> log_lines() const {
    std::vector<std::string> out;
    for (const CLogItem* it : core.log->get_logs())
      if (it->get_level() == log_error) out.push_back(it->get_text());
    return out;
  }
};

// ---------------------------------------------------------------- nodes

TEST_F(MeshNodeTest, NodeBytesFollowTheFormat) {
  // Both index widths go through the same steps, since the width changes the options, the index
  // bytes and the sub value of the index node.
  for (bool is32 : {false, true}) {
    MeshPtr m = cube(0x112, is32);
    {
      CVbProxy vb(m.get());
      // These normals are deliberately not of unit length and differ per vertex, so the byte
      // comparison would show a save that normalised or reordered them.
      for (int i = 0; i < 8; ++i) vb.Normal(i) = VEC(0.5f, float(i), -1);
    }
    CPakFile pak;
    ASSERT_EQ(pak.create(path("mesh.tpk")), 1);
    ASSERT_EQ(MESH_UTL::save_xmesh_to_node(m, pak.get_root(), "mesh"), 1);
    // The file is closed before its bytes are read from disk, so the parser sees the finished
    // file.
    ASSERT_EQ(pak.close_file(), 1);
    const std::vector<Record> recs = pakbytes::parse(lftest::TempDir::read(path("mesh.tpk")));
    // The mesh directory is expected as the second record; its id is used below to pick out its
    // children.
    ASSERT_GE(recs.size(), 2u);
    EXPECT_EQ(recs[1].name, "mesh");
    EXPECT_EQ(recs[1].type, NODE_DIR);

    // Expected bytes from the format: vertices of 32 bytes (position, normal,
    // one texture set), indices of 2 or 4 bytes.
    std::string vb_bytes, ib_bytes;
    for (int i = 0; i < 8; ++i) {
      const VEC p((i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, (i & 4) ? 1.f : -1.f);
      vb_bytes += pakbytes::vec(p) + pakbytes::vec(VEC(0.5f, float(i), -1)) + pakbytes::f32(0.125f * i) +
                  pakbytes::f32(1.0f - 0.125f * i);
    }
    for (std::uint32_t v : indices(m)) ib_bytes += is32 ? pakbytes::le32(v) : pakbytes::le16(static_cast<std::uint16_t>(v));
    // 8 vertices of 32 bytes make 256, and 36 indices make 144 bytes at 4 bytes each or 72 at 2.
    // This checks the expectation itself before the file is compared with it.
    ASSERT_EQ(vb_bytes.size(), 256u);
    ASSERT_EQ(ib_bytes.size(), is32 ? 144u : 72u);

    // The children in the order they must appear in the file. The two zeros after each name are
    // placeholders: the loop below compares name, type, sub and data, not those fields.
    const std::vector<Record> want = {
        {"MESH_VER_COUNT", 0, 0, NODE_INT, 0, pakbytes::le32(8)},
        {"MESH_FACE_COUNT", 0, 0, NODE_INT, 0, pakbytes::le32(12)},
        {"MESH_FVF", 0, 0, NODE_INT, 0, pakbytes::le32(0x112)},
        {"MESH_FVF_NAME", 0, 0, NODE_STR32, 0, pakbytes::text_field("Xyz,Nor,Uv1", 32)},
        {"MESH_VB", 0, 0, NODE_BUF, 0, vb_bytes},
        {"MESH_32BIT_IB", 0, 0, NODE_INT, 0, pakbytes::le32(is32 ? 1 : 0)},
        {"MESH_IB", 0, 0, NODE_BUF, static_cast<std::uint16_t>(is32 ? 3 : 6), ib_bytes},
    };
    const std::vector<Record> kids = pakbytes::children_of(recs, recs[1].id);
    // Must stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(kids.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(kids[i].name, want[i].name);
      EXPECT_EQ(kids[i].type, want[i].type) << want[i].name;
      EXPECT_EQ(kids[i].sub, want[i].sub) << want[i].name;
      EXPECT_EQ(kids[i].data, want[i].data) << want[i].name;
    }

    // Read back: the same bytes in a system-memory mesh.
    CPakFile in;
    ASSERT_EQ(in.open(path("mesh.tpk"), 1), 1);
    MeshPtr back = MESH_UTL::load_xmesh_from_node(nullptr, in.get_root()->find("mesh"), &core);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get_fvf(), 0x112u);
    // The width has to come back from MESH_32BIT_IB, since the caller passes no options to the
    // loader.
    EXPECT_EQ(back->get_options(), std::uint32_t(gfx::MESH_SYSTEMMEM | (is32 ? gfx::MESH_32BIT : 0u)));
    EXPECT_EQ(back->get_num_vertices(), 8u);
    EXPECT_EQ(back->get_num_faces(), 12u);
    EXPECT_EQ(std::memcmp(back->vertex_bytes(), m->vertex_bytes(), 256), 0);
    EXPECT_EQ(indices(back), indices(m));
  }
  // Checked after both passes, so neither width may have raised a box or an error line while
  // saving or loading.
  EXPECT_EQ(boxes.count(), 0u);
  EXPECT_TRUE(log_lines().empty());
}

// The first save creates the node, the second under the same name must return 0 and raise one box
// rather than replace or double it.
TEST_F(MeshNodeTest, DuplicateNameIsRefused) {
  MeshPtr m = cube(0x012, false);
  CPakFile pak;
  ASSERT_EQ(pak.create(path("dup.tpk")), 1);
  EXPECT_EQ(MESH_UTL::save_xmesh_to_node(m, pak.get_root(), "m"), 1);
  EXPECT_EQ(MESH_UTL::save_xmesh_to_node(m, pak.get_root(), "m"), 0);
  EXPECT_EQ(boxes.count(), 1u);  // the pak layer says why
}

// Damaged nodes, each built by hand: refused with a log line, nothing made.
TEST_F(MeshNodeTest, DamagedNodesAreRefused) {
  struct Case {
    const char* what;
    // The counts are signed ints because the nodes store them so, which makes a negative face
    // count possible.
    int code, is32, vertices, faces;
    int vb_len, ib_len;  // -1: no node
    std::uint32_t bad_index;  // written at index 4 when not 0
    bool drop_count;
  };
  // The sound base is format 0x002 with 3 vertices of 12 bytes (36) and one face of 16-bit indices
  // (6). Cases depart from it with matching sizes where they can: 70000 vertices come with 840000
  // bytes, so the 16-bit limit is what fails. In the huge case 0x7FFFFFFF * 12 does not fit in 32
  // bits, so a size computed there would wrap.
  const Case cases[] = {
      {"unknown format", 0x001, 0, 3, 1, 36, 6, 0, false},
      {"format without position", 0x100, 0, 3, 1, 24, 6, 0, false},
      {"reserved bits", static_cast<int>(0xFFFFFFFF), 0, 3, 1, 36, 6, 0, false},
      {"no vertices", 0x002, 0, 0, 1, 0, 6, 0, false},
      {"negative faces", 0x002, 0, 3, -1, 36, -6, 0, false},
      {"vertex bytes short", 0x002, 0, 3, 1, 35, 6, 0, false},
      {"vertex bytes long", 0x002, 0, 3, 1, 48, 6, 0, false},
      {"index bytes of the other width", 0x002, 1, 3, 1, 36, 6, 0, false},
      {"index bytes missing", 0x002, 0, 3, 1, 36, -1, 0, false},
      {"vertex bytes missing", 0x002, 0, 3, 1, -1, 6, 0, false},
      {"too many vertices for 16 bits", 0x002, 0, 70000, 1, 840000, 6, 0, false},
      {"index beyond the vertices", 0x002, 0, 3, 2, 36, 12, 3, false},
      {"huge counts", 0x002, 1, 0x7FFFFFFF, 0x7FFFFFFF, 36, 12, 0, false},
      {"count missing", 0x002, 0, 3, 1, 36, 6, 0, true},
  };
  for (const Case& c : cases) {
    // Boxes and log are emptied for each case, as the checks below expect exact counts per case.
    boxes.clear();
    core.def_log.clear_all();
    CPakFile pak;
    ASSERT_EQ(pak.create(path("bad.tpk")), 1);
    // The node is put together key by key because save_xmesh_to_node starts from a real mesh and
    // could not produce these contradictions.
    CPakNode* n = pak.get_root()->create_dir_node("m");
    if (!c.drop_count) n->create_data_node("MESH_VER_COUNT", NODE_INT, &c.vertices);
    n->create_data_node("MESH_FACE_COUNT", NODE_INT, &c.faces);
    n->create_data_node("MESH_FVF", NODE_INT, &c.code);
    n->create_data_node("MESH_32BIT_IB", NODE_INT, &c.is32);
    // Negative lengths give an empty vector here; without the guard they would turn into enormous
    // sizes.
    std::vector<std::uint8_t> vb(c.vb_len > 0 ? c.vb_len : 0, 0), ib(c.ib_len > 0 ? c.ib_len : 0, 0);
    // Index 4 of a 16-bit buffer starts at byte 8, low byte first. The one case using this has 12
    // index bytes and writes 3, while its 3 vertices are numbered 0 to 2.
    if (c.bad_index) {
      ib[8] = static_cast<std::uint8_t>(c.bad_index);
      ib[9] = static_cast<std::uint8_t>(c.bad_index >> 8);
    }
    // Length 0 still creates a node, an empty one, as the case without vertices needs. A negative
    // length leaves the node out, which also applies to the index node of the case with negative
    // faces.
    if (c.vb_len >= 0) n->create_buf_node("MESH_VB", vb.data(), c.vb_len, 0);
    if (c.ib_len >= 0) n->create_buf_node("MESH_IB", ib.data(), c.ib_len, 6);
    EXPECT_FALSE(MESH_UTL::load_xmesh_from_node(nullptr, n, &core)) << c.what;
    const std::vector<std::string> lines = log_lines();
    // Stops here unless there is exactly one line, since lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u) << c.what;
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the reason after it open.
    EXPECT_EQ(lines[0].rfind("load mesh node Err! ", 0), 0u) << lines[0];
    // Only a missing key is told in a box, by the pak layer.
    EXPECT_EQ(boxes.count(), c.drop_count ? 1u : 0u) << c.what;
    pak.close_file();
  }
}

// The counterpart to DamagedNodesAreRefused: the same hand-built layout with its base sizes loads,
// so the refusals there come from the damage and not from the way the nodes are built.
TEST_F(MeshNodeTest, SoundSmallestNodeLoads) {
  CPakFile pak;
  ASSERT_EQ(pak.create(path("ok.tpk")), 1);
  CPakNode* n = pak.get_root()->create_dir_node("m");
  const int code = 0x002, is32 = 0, nv = 3, nf = 1;
  n->create_data_node("MESH_VER_COUNT", NODE_INT, &nv);
  n->create_data_node("MESH_FACE_COUNT", NODE_INT, &nf);
  n->create_data_node("MESH_FVF", NODE_INT, &code);
  n->create_data_node("MESH_32BIT_IB", NODE_INT, &is32);
  const float v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // An order other than 0, 1, 2 shows that the indices are read from the node.
  const std::uint16_t i[3] = {0, 2, 1};
  n->create_buf_node("MESH_VB", v, 36, 0);
  n->create_buf_node("MESH_IB", i, 6, 6);
  MeshPtr m = MESH_UTL::load_xmesh_from_node(nullptr, n, &core);
  ASSERT_TRUE(m);
  EXPECT_EQ(indices(m), (std::vector<std::uint32_t>{0, 2, 1}));
  EXPECT_EQ(pos(m, 1), VEC(1, 0, 0));
}

// ---------------------------------------------------------------- helpers

TEST(XMeshFun, FormatTests) {
  // 0x152 has position, normal, diffuse colour and one texture set, 0x002 a position alone, so
  // each query gets both answers.
  MeshPtr a = cube(0x152, true), b = cube(0x002, false);
  EXPECT_EQ(xmeshfun::is_32bit_ib(a), 1);
  EXPECT_EQ(xmeshfun::is_32bit_ib(b), 0);
  EXPECT_EQ(xmeshfun::have_diffuse(a), 1);
  EXPECT_EQ(xmeshfun::have_diffuse(b), 0);
  EXPECT_EQ(xmeshfun::have_normal(a), 1);
  EXPECT_EQ(xmeshfun::have_normal(b), 0);
  // A null mesh is allowed and counts as having no normals.
  EXPECT_EQ(xmeshfun::have_normal(MeshPtr()), 0);
}

TEST(XMeshFun, ReverseFaceOrderTwiceIsTheStart) {
  for (bool is32 : {false, true}) {
    MeshPtr m = cube(0x002, is32);
    const std::vector<std::uint32_t> start = indices(m);
    xmeshfun::reverse_face_order(m);
    const std::vector<std::uint32_t> once = indices(m);
    // The first and third corner change places and the middle one stays: face 0, 2, 1 becomes 1,
    // 2, 0. That flips the winding, and doing it again restores it.
    for (std::size_t f = 0; f < 12; ++f) {
      EXPECT_EQ(once[3 * f], start[3 * f + 2]);
      EXPECT_EQ(once[3 * f + 1], start[3 * f + 1]);
      EXPECT_EQ(once[3 * f + 2], start[3 * f]);
    }
    xmeshfun::reverse_face_order(m);
    EXPECT_EQ(indices(m), start);
    // The helper has to release the index buffer it worked on, or later locks would be out of
    // balance.
    EXPECT_FALSE(m->is_ib_locked());
  }
}

TEST(XMeshFun, SetDiffuseKeepsEachAlpha) {
  MeshPtr m = cube(0x142, false);
  {
    CVbProxy vb(m.get());
    // Each vertex gets a different alpha, its own number or 0x80 for vertex 3, so an alpha taken
    // from a neighbour would show.
    for (int i = 0; i < 8; ++i) vb.Diffuse(i) = (i == 3) ? 0x80123456u : (std::uint32_t(i) << 24) | 0xABCDEFu;
  }
  // The alpha of the colour passed in is ignored: vertex 5 goes from 0x05ABCDEF to 0x05FF0000, not
  // to 0x00FF0000.
  xmeshfun::set_diffuse(m, 0x00FF0000u);
  CVbProxy vb(m.get());
  EXPECT_EQ(vb.Diffuse(3), 0x80FF0000u);
  EXPECT_EQ(vb.Diffuse(5), 0x05FF0000u);
}

TEST(XMeshFun, NormalizeNormals) {
  MeshPtr m = cube(0x012, false);
  {
    CVbProxy vb(m.get());
    // A 3-4-5 triangle scaled by i: the length is 5i, so vertices 1 to 7 all become (0.6, 0.8, 0).
    // Vertex 0 has length 0 and must not be divided by it.
    for (int i = 0; i < 8; ++i) vb.Normal(i) = VEC(3.0f * i, 4.0f * i, 0);
  }
  xmeshfun::normalize_normals(m);
  CVbProxy vb(m.get());
  EXPECT_EQ(vb.Normal(0), VEC(0, 0, 0));  // a zero normal stays
  for (int i = 1; i < 8; ++i) {
    EXPECT_NEAR(vb.Normal(i).x, 0.6f, 1e-6f);
    EXPECT_NEAR(vb.Normal(i).y, 0.8f, 1e-6f);
  }
}

TEST(XMeshFun, ClonesKeepWidthAndConvertFormats) {
  lftest::MessageBoxRecorder boxes;
  MeshPtr wide = cube(0x112, true);
  MeshPtr sys = xmeshfun::clone_xmesh_to_sys(nullptr, wide);
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys->get_options(), 0x111u);
  EXPECT_EQ(sys->get_fvf(), 0x112u);
  // The returned pointer is the sole owner; a higher count would mean the clone is never freed.
  EXPECT_EQ(sys->ref_count(), 1);
  EXPECT_EQ(std::memcmp(sys->vertex_bytes(), wide->vertex_bytes(), 8 * 32), 0);
  EXPECT_EQ(indices(sys), indices(wide));

  // Into another format: what both have is copied, a new colour is white.
  MeshPtr coloured = xmeshfun::clone_xmesh(wide, nullptr, gfx::MESH_MANAGED, 0x152);
  ASSERT_TRUE(coloured);
  // The call asked for MESH_MANAGED alone, yet the clone has 32-bit indices: clone_xmesh carries
  // the width over from its source.
  EXPECT_EQ(coloured->get_options(), std::uint32_t(gfx::MESH_MANAGED | gfx::MESH_32BIT));
  {
    CVbProxy a(wide.get()), b(coloured.get());
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(b.Position(i), a.Position(i));
      EXPECT_EQ(b.Normal(i), a.Normal(i));
      EXPECT_EQ(b.Tex1(i).x, a.Tex1(i).x);
      EXPECT_EQ(b.Tex1(i).y, a.Tex1(i).y);
      EXPECT_EQ(b.Diffuse(i), 0xFFFFFFFFu);
    }
  }
  // 16-bit indices cannot hold more than 65535 vertices.
  MeshPtr big = make_mesh(1, 70000, gfx::MESH_SYSTEMMEM | gfx::MESH_32BIT, 0x002);
  gfx::Mesh* out = nullptr;
  // Called on the mesh directly, the options are taken as given, so the missing MESH_32BIT means
  // 16-bit indices and 70000 vertices are refused.
  EXPECT_EQ(big->clone_mesh_fvf(gfx::MESH_SYSTEMMEM, 0x002, nullptr, &out), gfx::ERR_INVALIDCALL);
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(xmeshfun::clone_xmesh(wide, nullptr, gfx::MESH_SYSTEMMEM, 0x100));  // no position
  // One box for the whole test, from the clone_xmesh call just above. The refused clone_mesh_fvf
  // reports through its result alone.
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"SetFvf()->CloneMesh err\n\nErrCode = D3DERR_INVALIDCALL"});
}

// ---------------------------------------------------------------- normals

// Independent: per vertex, the normalised sum of the area-weighted face
// normals of the faces naming it, in double precision.
std::vector<VEC> reference_normals(const MeshPtr& m) {
  // Each vertex must belong to some face with an area, because an untouched sum is zero and the
  // division at the end would give NaN. The meshes passed in here meet that.
  std::vector<std::array<double, 3>> sum(m->get_num_vertices(), {0, 0, 0});
  for (std::uint32_t f = 0; f < m->get_num_faces(); ++f) {
    const std::uint32_t i[3] = {m->index(3 * f), m->index(3 * f + 1), m->index(3 * f + 2)};
    const VEC a = pos(m, i[0]), b = pos(m, i[1]), c = pos(m, i[2]);
    const double u[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double v[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    // The cross product is left unnormalised: its length is twice the face's area, so plain adding
    // weights each face by its area.
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    for (std::uint32_t k : i)
      for (int a2 = 0; a2 < 3; ++a2) sum[k][a2] += n[a2];
  }
  std::vector<VEC> out;
  for (const auto& s : sum) {
    const double l = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    out.emplace_back(float(s[0] / l), float(s[1] / l), float(s[2] / l));
  }
  return out;
}

TEST(Normals, MatchTheAreaWeightedSumAndPointOutwards) {
  MeshPtr m = sphere(12, 16, 0x012);
  gCore core;
  xmeshfun::rebuild_normals(&core, m, nullptr);
  const std::vector<VEC> want = reference_normals(m);
  CVbProxy vb(m.get());
  for (int i = 0; i < vb.get_ver_count(); ++i) {
    const VEC n = vb.Normal(i);
    EXPECT_NEAR(n.x, want[i].x, 1e-5f);
    EXPECT_NEAR(n.y, want[i].y, 1e-5f);
    EXPECT_NEAR(n.z, want[i].z, 1e-5f);
    EXPECT_NEAR(n.len(), 1.0f, 1e-5f);
    // Flat facets tilt the normals a little from the radius, most clearly at the pole copies,
    // which belong to one face each. Hence the bound of 0.9 instead of nearly 1.
    EXPECT_GT(n.dot(vb.Position(i)), 0.9f);  // a sphere's normal is its radius
  }
  EXPECT_TRUE(core.log->get_logs().empty());
}

// A cube whose faces have vertices of their own: alone each face is flat;
// with adjacency the corners share one normal.
MeshPtr split_cube() {
  MeshPtr shared = cube(0x012, false);
  // 12 faces with 3 corners each need 36 vertices. Vertex k takes the place of the shared cube's
  // k-th index, so the index buffer simply counts up and face f owns vertices 3f to 3f + 2.
  MeshPtr m = make_mesh(12, 36, gfx::MESH_SYSTEMMEM, 0x012);
  std::vector<std::uint32_t> idx;
  {
    CVbProxy src(shared.get()), dst(m.get());
    for (int k = 0; k < 36; ++k) {
      dst.Position(k) = src.Position(static_cast<int>(shared->index(k)));
      idx.push_back(static_cast<std::uint32_t>(k));
    }
  }
  set_indices(m, idx);
  return m;
}

TEST(Normals, AdjacencyJoinsCornersAtOnePlace) {
  gCore core;
  MeshPtr m = split_cube();
  xmeshfun::rebuild_normals(&core, m, nullptr);
  {
    CVbProxy vb(m.get());
    for (int k = 0; k < 36; ++k) {
      const VEC n = vb.Normal(k);
      // For a unit vector this sum is 1 only along an axis; a diagonal such as a smoothed corner
      // gives up to about 1.73.
      EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f, 1e-6f) << k;  // along an axis
    }
  }
  std::vector<std::uint32_t> adj;
  // Epsilon 0 is enough because the split corners are exact copies of the shared positions.
  xmeshfun::build_face_adj_buf(&core, m, 0.0f, adj);
  xmeshfun::rebuild_normals(&core, m, &adj);
  // As if the corners were one vertex: the cube of shared vertices.
  MeshPtr shared = cube(0x012, false);
  const std::vector<VEC> want = reference_normals(shared);
  CVbProxy vb(m.get());
  for (int k = 0; k < 36; ++k) {
    // Corner k is looked up through the shared cube's k-th index. The result is not simply the
    // diagonal: corner 1 touches one triangle on the x side and two each on y and z, all of equal
    // area, which gives (1, -2, -2) / 3.
    const VEC n = vb.Normal(k), w = want[shared->index(static_cast<std::size_t>(k))];
    EXPECT_NEAR(n.x, w.x, 1e-5f) << k;
    EXPECT_NEAR(n.y, w.y, 1e-5f) << k;
    EXPECT_NEAR(n.z, w.z, 1e-5f) << k;
    EXPECT_GT(n.dot(vb.Position(k)), 0.0f);
  }
  EXPECT_TRUE(core.log->get_logs().empty());
}

TEST(Normals, UnusableAdjacencyFallsBackWithOrWithoutALogLine) {
  gCore core;
  MeshPtr m = split_cube();
  // One entry short of the 36 that 12 faces need. A list of the wrong size is passed over without
  // a log line.
  std::vector<std::uint32_t> wrong_size(35, gfx::ADJ_NONE);
  xmeshfun::rebuild_normals(&core, m, &wrong_size);
  EXPECT_TRUE(core.log->get_logs().empty());
  // The right size this time, but face 999 does not exist among 12. This must leave one error
  // line, and the normals are still computed.
  std::vector<std::uint32_t> bad(36, 999);  // names faces the mesh lacks
  xmeshfun::rebuild_normals(&core, m, &bad);
  ASSERT_EQ(core.log->get_logs().size(), 1u);
  EXPECT_EQ(core.log->get_logs().front()->get_text(), "rebuild normals Err! Err=D3DERR_INVALIDCALL");
  EXPECT_EQ(core.log->get_logs().front()->get_level(), log_error);
  CVbProxy vb(m.get());
  EXPECT_NEAR(vb.Normal(0).len(), 1.0f, 1e-6f);  // computed without it
}

// ---------------------------------------------------------------- adjacency

// Independent: faces across each edge by brute force over all faces, an
// edge matching the reversed edge of another face by positions.
std::vector<std::uint32_t> reference_adjacency(const MeshPtr& m) {
  const std::uint32_t nf = m->get_num_faces();
  std::vector<std::uint32_t> out(std::size_t(nf) * 3, gfx::ADJ_NONE);
  for (std::uint32_t f = 0; f < nf; ++f)
    for (int e = 0; e < 3; ++e) {
      // Edge e runs from corner e to the next one, and the last edge returns to corner 0. Entry 3f
      // + e of the result belongs to that edge.
      const VEC a = pos(m, m->index(3 * f + e)), b = pos(m, m->index(3 * f + (e + 1) % 3));
      // The search ends at the first face that fits, so the lowest face number wins if several
      // share an edge.
      for (std::uint32_t g = 0; g < nf && out[3 * f + e] == gfx::ADJ_NONE; ++g) {
        if (g == f) continue;
        // Two faces with the same winding run along their common edge in opposite directions, so
        // the match asks for b then a. Comparing positions instead of indices makes split vertices
        // count as joined.
        for (int e2 = 0; e2 < 3; ++e2)
          if (pos(m, m->index(3 * g + e2)) == b && pos(m, m->index(3 * g + (e2 + 1) % 3)) == a) out[3 * f + e] = g;
      }
    }
  return out;
}

TEST(Adjacency, MatchesBruteForceOnSharedAndSplitVertices) {
  gCore core;
  for (MeshPtr m : {sphere(8, 10, 0x012), split_cube(), cube(0x002, false)}) {
    std::vector<std::uint32_t> adj;
    xmeshfun::build_face_adj_buf(&core, m, 0.0f, adj);
    EXPECT_EQ(adj, reference_adjacency(m));
    // Closed meshes: every edge has its neighbour, and neighbours agree.
    for (std::uint32_t f = 0; f < m->get_num_faces(); ++f)
      for (int e = 0; e < 3; ++e) {
        const std::uint32_t g = adj[3 * f + e];
        // Guards the next line, which uses g to index adj; an edge without a neighbour fails here.
        ASSERT_LT(g, m->get_num_faces());
        // The neighbour must name this face exactly once among its three entries.
        EXPECT_EQ(std::count(adj.begin() + 3 * g, adj.begin() + 3 * g + 3, f), 1);
      }
  }
  EXPECT_TRUE(core.log->get_logs().empty());
}

TEST(Adjacency, EpsilonWeldsNearbyVertices) {
  // Two triangles sharing an edge whose copies differ by 1e-4.
  MeshPtr m = make_mesh(2, 6, gfx::MESH_SYSTEMMEM, 0x002);
  {
    CVbProxy vb(m.get());
    vb.Position(0) = VEC(0, 0, 0);
    vb.Position(1) = VEC(1, 0, 0);
    vb.Position(2) = VEC(0, 1, 0);
    vb.Position(3) = VEC(1.0001f, 0, 0);
    vb.Position(4) = VEC(0, 1.0001f, 0);
    vb.Position(5) = VEC(1, 1, 0);
  }
  // The common edge is 1 to 2 in the first face and 4 to 3 in the second, whose last edge it is.
  // With the copies 1e-4 apart, epsilon 0 joins nothing, while 0.001 fills entry 1 with face 1 and
  // entry 5 with face 0.
  set_indices(m, {0, 1, 2, 3, 5, 4});
  std::vector<std::uint32_t> adj(6);
  ASSERT_EQ(m->generate_adjacency(0.0f, adj.data()), gfx::OK);
  EXPECT_EQ(adj, std::vector<std::uint32_t>(6, gfx::ADJ_NONE));
  ASSERT_EQ(m->generate_adjacency(0.001f, adj.data()), gfx::OK);
  EXPECT_EQ(adj, (std::vector<std::uint32_t>{gfx::ADJ_NONE, 1, gfx::ADJ_NONE, gfx::ADJ_NONE, gfx::ADJ_NONE, 0}));
}

// ---------------------------------------------------------------- optimisation

// The corners of every face as vertex bytes, in winding order from the
// smallest corner: a mesh's triangles whatever the vertex and face order.
std::multiset<std::string> triangles(const MeshPtr& m) {
  // A multiset, so a triangle that was lost or doubled shows even if an equal one exists.
  std::multiset<std::string> out;
  const std::uint32_t s = m->get_num_bytes_per_vertex();
  for (std::uint32_t f = 0; f < m->get_num_faces(); ++f) {
    std::string c[3];
    for (int k = 0; k < 3; ++k)
      c[k].assign(reinterpret_cast<const char*>(m->vertex_bytes()) + std::size_t(m->index(3 * f + k)) * s, s);
    // Turning the corners so the smallest comes first keeps the winding: B, C, A and A, B, C give
    // the same string, the flipped A, C, B another.
    int first = 0;
    for (int k = 1; k < 3; ++k)
      if (c[k] < c[first]) first = k;
    out.insert(c[first] + c[(first + 1) % 3] + c[(first + 2) % 3]);
  }
  return out;
}

// Vertex transforms per triangle with a FIFO cache of 16 entries.
double acmr(const MeshPtr& m) {
  std::deque<std::uint32_t> cache;
  int misses = 0;
  for (std::size_t k = 0; k < std::size_t(m->get_num_faces()) * 3; ++k) {
    const std::uint32_t v = m->index(k);
    // A hit leaves the entry where it is, which is what makes this first in, first out; moving it
    // to the back would model another cache. The result is at most 3 misses per triangle.
    if (std::find(cache.begin(), cache.end(), v) == cache.end()) {
      ++misses;
      cache.push_back(v);
      if (cache.size() > 16) cache.pop_front();
    }
  }
  return double(misses) / m->get_num_faces();
}

TEST(Optimize, KeepsTheTrianglesDropsUnusedVerticesAndHelpsTheCache) {
  gCore core;
  MeshPtr m = sphere(20, 24, 0x112, 5);
  {
    // Shuffle the faces so that there is something to gain, and give the
    // vertices distinct texture coordinates.
    std::vector<std::uint32_t> idx = indices(m);
    // A fixed seed repeats the same shuffle on every run with a given standard library.
    std::mt19937 rng(3);
    std::vector<std::uint32_t> order(m->get_num_faces());
    for (std::uint32_t f = 0; f < order.size(); ++f) order[f] = f;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<std::uint32_t> shuffled;
    // Faces move as whole triples, so the triangles and their winding stay the same and only their
    // order changes.
    for (std::uint32_t f : order) shuffled.insert(shuffled.end(), idx.begin() + 3 * f, idx.begin() + 3 * f + 3);
    set_indices(m, shuffled);
    CVbProxy vb(m.get());
    // The distinct coordinate makes each vertex's bytes unique, so even the coinciding pole copies
    // cannot be confused in triangles().
    for (int i = 0; i < vb.get_ver_count(); ++i) vb.Tex1(i) = VEC2(float(i), 0.5f);
  }
  const std::multiset<std::string> before = triangles(m);
  const double acmr_before = acmr(m);
  // The sphere's own 504 vertices are all named by faces, so precisely the 5 extra ones may go.
  const std::uint32_t used = m->get_num_vertices() - 5;
  ASSERT_EQ(xmeshfun::optimize_xmesh(&core, m), 1);
  EXPECT_EQ(m->get_num_vertices(), used);
  EXPECT_EQ(triangles(m), before);
  for (std::size_t k = 0; k < std::size_t(m->get_num_faces()) * 3; ++k) ASSERT_LT(m->index(k), used);
  // Asks for at least a fifth fewer misses than the shuffled order had.
  EXPECT_LT(acmr(m), acmr_before * 0.8);
  EXPECT_TRUE(core.log->get_logs().empty());
  // The attribute table covers every face with the vertices they use.
  ASSERT_EQ(m->get_attribute_table().size(), 1u);
  EXPECT_EQ(m->get_attribute_table()[0].face_count, m->get_num_faces());
  EXPECT_EQ(m->get_attribute_table()[0].vertex_start, 0u);
  EXPECT_EQ(m->get_attribute_table()[0].vertex_count, used);
}

TEST(Optimize, GroupsFacesByAttributeAndReportsRemaps) {
  MeshPtr m = sphere(6, 8, 0x002);
  const std::uint32_t nf = m->get_num_faces();
  std::vector<std::uint32_t> attr_of(nf);
  {
    std::uint32_t* a = nullptr;
    ASSERT_EQ(m->lock_attribute_buffer(0, &a), gfx::OK);
    // 7f modulo 3 runs 0, 1, 2, 0, 1, 2, so neighbouring faces never start in the same group and
    // the optimiser has to sort. attr_of keeps the old assignment for the check through the remap.
    for (std::uint32_t f = 0; f < nf; ++f) attr_of[f] = a[f] = (f * 7) % 3;
    m->unlock_attribute_buffer();
  }
  // The optimisation works in place, so the old indices survive only in this copy.
  MeshPtr original = xmeshfun::clone_xmesh_to_sys(nullptr, m);
  std::vector<std::uint32_t> adj_in(std::size_t(nf) * 3), adj_out, face_remap, vertex_remap;
  ASSERT_EQ(m->generate_adjacency(0.0f, adj_in.data()), gfx::OK);
  // Called on the mesh itself, not through optimize_xmesh, to obtain the new adjacency and both
  // remaps.
  ASSERT_EQ(m->optimize_inplace(gfx::MESHOPT_COMPACT | gfx::MESHOPT_VERTEXCACHE, adj_in.data(), &adj_out, &face_remap,
                                &vertex_remap),
            gfx::OK);
  ASSERT_EQ(face_remap.size(), nf);
  const auto& table = m->get_attribute_table();
  ASSERT_EQ(table.size(), 3u);
  std::uint32_t* a = nullptr;
  m->lock_attribute_buffer(0, &a);
  for (std::uint32_t t = 0; t < 3; ++t) {
    EXPECT_EQ(table[t].attrib_id, t);
    for (std::uint32_t f = table[t].face_start; f < table[t].face_start + table[t].face_count; ++f) {
      EXPECT_EQ(a[f], t);
      // face_remap leads from a new face number to the old one, so the old attribute must equal
      // the group the face now lies in.
      EXPECT_EQ(attr_of[face_remap[f]], t);
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t v = m->index(3 * f + c);
        EXPECT_GE(v, table[t].vertex_start);
        EXPECT_LT(v, table[t].vertex_start + table[t].vertex_count);
        // The new face is the old face face_remap[f], corner for corner.
        EXPECT_EQ(vertex_remap[v], original->index(3 * face_remap[f] + c));
      }
    }
  }
  m->unlock_attribute_buffer();
  // The adjacency moved along with the faces.
  std::vector<std::uint32_t> fresh(std::size_t(nf) * 3);
  // The adjacency handed back must use the new face numbers and keep the order of the edges;
  // computing it afresh on the reordered mesh gives the same list.
  ASSERT_EQ(m->generate_adjacency(0.0f, fresh.data()), gfx::OK);
  EXPECT_EQ(adj_out, fresh);
}

TEST(Optimize, RefusesIndicesBeyondTheVertices) {
  gCore core;
  MeshPtr m = cube(0x002, false);
  // Replaces just the first face of the cube. Index 9 lies beyond its vertices 0 to 7, and the
  // other 11 faces stay sound.
  set_indices(m, {0, 1, 9});
  const std::vector<std::uint32_t> before = indices(m);
  EXPECT_EQ(xmeshfun::optimize_xmesh(&core, m), 0);
  // A refusal must come before anything is moved, leaving the mesh with the indices it had.
  EXPECT_EQ(indices(m), before);
  ASSERT_EQ(core.log->get_logs().size(), 1u);
  EXPECT_EQ(core.log->get_logs().front()->get_text(), "optimize_mesh Err! Err=D3DXERR_INVALIDDATA");
}

}  // namespace
