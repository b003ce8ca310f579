/*
 * Copies a mesh's positions and triangles out of its locked buffers into plain arrays and edits
 * them there. Faces, flags and planes run in parallel: entry i of each belongs to face i. Filling,
 * moving and appending leave the planes alone, so build_planes has to follow them wherever planes
 * are read.
 */
#include "render/rawmesh/rawmesh.h"

#include <cstring>
#include <utility>

#include "platform/ui/ui.h"

void CRawMesh::clear() {
  positions.clear();
  faces.clear();
  planes.clear();
  face_flags.clear();
}

void CRawMesh::fill_with_mesh(const MeshPtr& mesh, int flag) {
  if (!mesh) return;
  fill_vb_with_mesh(mesh);
  fill_ib_with_mesh(mesh, flag);
}

void CRawMesh::fill_vb_with_mesh(const MeshPtr& mesh) {
  const std::uint32_t n = mesh->get_num_vertices();
  const std::uint32_t stride = mesh->get_num_bytes_per_vertex();
  positions.resize(n);
  // The position opens every vertex, whatever the format.
  const std::uint8_t* v = LockVertexBuffer(mesh);
  if (!v) return;
  // Steps by the mesh's own stride but takes the position bytes only: with 32-byte vertices,
  // vertex 2 is read at offset 64.
  for (std::uint32_t i = 0; i < n; ++i) std::memcpy(&positions[i], v + std::size_t(i) * stride, sizeof(VEC));
  mesh->unlock_vertex_buffer();
}

void CRawMesh::fill_ib_with_mesh(const MeshPtr& mesh, int flag) {
  const std::uint32_t n = mesh->get_num_faces();
  faces.resize(n);
  face_flags.resize(n, static_cast<std::uint8_t>(flag & 0xFF));
  const std::uint8_t* p = LockIndexBuffer(mesh);
  if (!p) return;
  if (mesh->is_32bit()) {
    // The block copy needs CFace to be exactly three packed 32-bit indices, 12 bytes.
    std::memcpy(faces.data(), p, std::size_t(n) * 12);
  } else {
    for (std::uint32_t f = 0; f < n; ++f) {
      std::uint16_t t[3];
      std::memcpy(t, p + std::size_t(f) * 6, 6);
      faces[f] = CFace(t[0], t[1], t[2]);
    }
  }
  mesh->unlock_index_buffer();
}

void CRawMesh::reverse_face() {
  for (CFace& f : faces) std::swap(f.idx[1], f.idx[2]);
  // The planes came from the points in their former order and no longer match the turned faces.
  if (!planes.empty()) build_planes();
}

void CRawMesh::transf_vb(const MAT& m) {
  for (VEC& p : positions) p.transf_self(m);
}

void CRawMesh::append_raw_mesh(const CRawMesh& other) {
  // Taken before the insert, while it still counts only this mesh's vertices: with 4 of them, the
  // other's face (0, 1, 2) becomes (4, 5, 6).
  const auto base = static_cast<std::uint32_t>(positions.size());
  positions.insert(positions.end(), other.positions.begin(), other.positions.end());
  faces.reserve(faces.size() + other.faces.size());
  for (const CFace& f : other.faces) faces.emplace_back(f.idx[0] + base, f.idx[1] + base, f.idx[2] + base);
  face_flags.insert(face_flags.end(), other.face_flags.begin(), other.face_flags.end());
}

void CRawMesh::build_planes() {
  planes.resize(faces.size());
  const std::size_t n = positions.size();
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const CFace& f = faces[i];
    // A face naming a vertex that does not exist gets the zero plane.
    if (f.idx[0] >= n || f.idx[1] >= n || f.idx[2] >= n) {
      planes[i] = plane();
      continue;
    }
    planes[i].build_from_points(positions[f.idx[0]], positions[f.idx[1]], positions[f.idx[2]]);
  }
}

bool CRawMesh::check_indices() const {
  const std::size_t n = positions.size();
  for (const CFace& f : faces)
    if (f.idx[0] >= n || f.idx[1] >= n || f.idx[2] >= n) return false;
  if (face_flags.size() != faces.size()) return false;
  // Missing planes pass, but a partial set fails, as after appending faces to a mesh whose planes
  // were built.
  return planes.empty() || planes.size() == faces.size();
}

int CRawMesh::is_raw_mesh_valid() const {
  platform::ui::message_box("Don't call is_raw_mesh_valid in runtime!");
  return check_indices() ? 1 : 0;
}
