// Raw meshes: filling from meshes of either index width, winding reversal,
// transforms, joining and the face planes.
#include "render/rawmesh/rawmesh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/mesh/xmeshfun.h"
#include "testsupport/testsupport.h"

namespace {

// Builds a four-vertex, four-face tetrahedron and runs raw meshes through filling, reversal, plane
// building, joining, transforms and the validity check. Faces, one-byte face flags and planes run
// in parallel, but planes exist only once build_planes has run, and later steps may leave them
// behind the faces. The index width and the vertex format code are parameters, so the same shape
// can be read through different buffer layouts.
MeshPtr tetra(bool is32, std::uint32_t code = 0x112) {
  gfx::Mesh* raw = nullptr;
  EXPECT_EQ(gfx::create_mesh_fvf(4, 4, gfx::MESH_SYSTEMMEM | (is32 ? gfx::MESH_32BIT : 0u), code, nullptr, &raw),
            gfx::OK);
  MeshPtr m = make_com_ptr(raw);
  {
    // Both views live only inside this block, so they are gone before the mesh is handed on.
    CVbProxy vb(m.get());
    const VEC p[4] = {VEC(0, 0, 0), VEC(1, 0, 0), VEC(0, 1, 0), VEC(0, 0, 1)};
    for (int i = 0; i < 4; ++i) vb.Position(i) = p[i];
    CIbProxy ib(m.get());
    const std::uint32_t idx[12] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    for (int i = 0; i < 12; ++i) ib.set(i, idx[i]);
  }
  return m;
}

TEST(RawMesh, SixteenAndThirtyTwoBitMeshesGiveTheSameFaces) {
  MeshPtr narrow = tetra(false);
  MeshPtr wide = xmeshfun::clone_xmesh(narrow, nullptr, gfx::MESH_SYSTEMMEM | gfx::MESH_32BIT, 0x112);
  ASSERT_TRUE(wide && wide->is_32bit());
  CRawMesh a, b;
  a.fill_with_mesh(narrow, 1);
  b.fill_with_mesh(wide, 1);
  ASSERT_EQ(a.faces.size(), 4u);
  EXPECT_EQ(a.faces, b.faces);
  EXPECT_EQ(a.faces[3], CFace(1, 2, 3));
  EXPECT_EQ(a.positions, b.positions);
  EXPECT_EQ(a.positions[3], VEC(0, 0, 1));
  EXPECT_TRUE(a.planes.empty());
  // Filling must leave neither buffer of the source mesh locked.
  EXPECT_FALSE(narrow->is_vb_locked() || narrow->is_ib_locked());
}

TEST(RawMesh, FlagTakesItsLowByteForNewFacesOnly) {
  CRawMesh r;
  r.fill_with_mesh(tetra(true), 300);
  // 300 is 256 + 44, so the low byte kept for each of the four faces is 44.
  EXPECT_EQ(r.face_flags, std::vector<std::uint8_t>(4, 44));
  r.fill_with_mesh(tetra(true), 7);  // the same count: no new entries
  EXPECT_EQ(r.face_flags, std::vector<std::uint8_t>(4, 44));
  r.fill_with_mesh(MeshPtr(), 9);  // nothing for no mesh
  EXPECT_EQ(r.faces.size(), 4u);
}

TEST(RawMesh, PositionsOfAnyVertexFormat) {
  lftest::MessageBoxRecorder boxes;
  CRawMesh r;
  r.fill_with_mesh(tetra(false, 0x0C2), 0);  // a format the vertex view does not know
  EXPECT_EQ(r.positions[2], VEC(0, 1, 0));
}

TEST(RawMesh, ReverseFaceTurnsWindingAndPlanes) {
  CRawMesh r;
  r.fill_with_mesh(tetra(false), 0);
  const std::vector<CFace> before = r.faces;
  r.reverse_face();
  EXPECT_TRUE(r.planes.empty());
  // Reversal swaps the second and third index and keeps the first: face 0 goes from (0, 2, 1) to
  // (0, 1, 2).
  for (std::size_t f = 0; f < 4; ++f) EXPECT_EQ(r.faces[f], CFace(before[f][0], before[f][2], before[f][1]));
  r.build_planes();
  ASSERT_EQ(r.planes.size(), 4u);
  std::vector<VEC> normals;
  for (const plane& p : r.planes) normals.push_back(p.normal);
  // Now that planes exist, the second reversal has to flip their normals along with the winding.
  r.reverse_face();
  for (std::size_t f = 0; f < 4; ++f) {
    EXPECT_NEAR(r.planes[f].normal.x, -normals[f].x, 1e-6f);
    EXPECT_NEAR(r.planes[f].normal.y, -normals[f].y, 1e-6f);
    EXPECT_NEAR(r.planes[f].normal.z, -normals[f].z, 1e-6f);
  }
  // Face 1 (0, 1, 3) lies in y = 0: its plane passes through the origin.
  EXPECT_NEAR(r.planes[1].d, 0.0f, 1e-6f);
  // The absolute value leaves open which way the normal points.
  EXPECT_NEAR(std::fabs(r.planes[1].normal.y), 1.0f, 1e-6f);
}

TEST(RawMesh, AppendMovesIndicesPastTheFormerVertices) {
  CRawMesh a, b;
  a.positions = {VEC(0, 0, 0), VEC(1, 0, 0), VEC(1, 1, 0), VEC(0, 1, 0)};
  a.faces = {CFace(0, 1, 2), CFace(0, 2, 3)};
  a.face_flags = {1, 2};
  a.build_planes();
  b.positions = {VEC(5, 5, 5), VEC(6, 5, 5), VEC(5, 6, 5)};
  b.faces = {CFace(2, 0, 1)};
  b.face_flags = {9};
  b.build_planes();
  a.append_raw_mesh(b);
  EXPECT_EQ(a.positions.size(), 7u);
  EXPECT_EQ(a.positions[6], VEC(5, 6, 5));
  ASSERT_EQ(a.faces.size(), 3u);
  // Four vertices came before, so (2, 0, 1) becomes (6, 4, 5).
  EXPECT_EQ(a.faces[2], CFace(6, 4, 5));
  EXPECT_EQ(a.face_flags, (std::vector<std::uint8_t>{1, 2, 9}));
  // Three faces now stand against two planes; build_planes has to run again before planes are
  // looked up by face number.
  EXPECT_EQ(a.planes.size(), 2u);  // planes are not appended
}

TEST(RawMesh, TransformMovesPositionsOnly) {
  CRawMesh r;
  r.fill_with_mesh(tetra(false), 0);
  r.build_planes();
  const plane before = r.planes[0];
  r.transf_vb(MAT::get_pan_matrix(10, 0, 0) * MAT::get_scaling_matrix(2, 2, 2));
  // The left factor acts first: (1 + 10) * 2 = 22, where scaling first would give 1 * 2 + 10 = 12.
  EXPECT_EQ(r.positions[1], VEC(22, 0, 0));
  EXPECT_EQ(r.planes[0].d, before.d);
}

TEST(RawMesh, ValidityCheckSaysItIsADebuggingAid) {
  lftest::MessageBoxRecorder boxes;
  CRawMesh r;
  r.fill_with_mesh(tetra(false), 0);
  EXPECT_EQ(r.is_raw_mesh_valid(), 1);
  // Index 4 is the first past the vertices 0 to 3. The flag pushed with the face keeps the two
  // lists equally long, so the index is the only thing wrong.
  r.faces.push_back(CFace(0, 1, 4));
  r.face_flags.push_back(0);
  EXPECT_EQ(r.is_raw_mesh_valid(), 0);
  // One message for each call, whether the mesh passed or failed.
  EXPECT_EQ(boxes.texts(), std::vector<std::string>(2, "Don't call is_raw_mesh_valid in runtime!"));
  r.build_planes();  // the bad face gets a zero plane, nothing is read
  EXPECT_EQ(r.planes[4].normal, VEC(0, 0, 0));
  r.clear();
  EXPECT_TRUE(r.positions.empty() && r.faces.empty() && r.planes.empty() && r.face_flags.empty());
}

}  // namespace
