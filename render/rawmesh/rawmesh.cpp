#include "render/rawmesh/rawmesh.h"

#include <utility>

#include "platform/ui/ui.h"

void CRawMesh::clear() {
  positions.clear();
  faces.clear();
  planes.clear();
  face_flags.clear();
}

void CRawMesh::reverse_face() {
  for (CFace& f : faces) std::swap(f.idx[1], f.idx[2]);
  if (!planes.empty()) build_planes();
}

void CRawMesh::transf_vb(const MAT& m) {
  for (VEC& p : positions) p.transf_self(m);
}

void CRawMesh::append_raw_mesh(const CRawMesh& other) {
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
  return planes.empty() || planes.size() == faces.size();
}

int CRawMesh::is_raw_mesh_valid() const {
  platform::ui::message_box("Don't call is_raw_mesh_valid in runtime!");
  return check_indices() ? 1 : 0;
}
