// A plain copy of a mesh's geometry in system memory: vertex positions,
// triangles as index triples, one plane and one flag byte per triangle. The
// collision octree is built over it; collision and picking tests read it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/face.h"
#include "core/math/mat.h"
#include "core/math/plane.h"
#include "core/math/vec.h"
#include "render/buffers/buffers.h"

class CRawMesh {
 public:
  CRawMesh() { clear(); }

  void clear();

  // The mesh's positions and faces (nothing for a null mesh); each new face
  // flag takes the low byte of flag.
  void fill_with_mesh(const MeshPtr& mesh, int flag);

  // Turns the winding of every face (second and third index exchanged) and,
  // when planes were built, builds them again.
  void reverse_face();
  // Transforms every position by m; planes are not recomputed.
  void transf_vb(const MAT& m);
  // Appends the other mesh's positions, its faces (indices moved past this
  // mesh's former vertices) and its face flags; planes are not appended.
  void append_raw_mesh(const CRawMesh& other);
  // One plane per face from its three positions in index order.
  void build_planes();
  // Every index below the vertex count, one flag per face, and planes either
  // absent or one per face: 1; otherwise 0. It also tells the developer, in
  // a message box, that it is a debugging aid and not for the running
  // program.
  int is_raw_mesh_valid() const;
  // The same checks without the message.
  bool check_indices() const;

  std::size_t get_ver_count() const { return positions.size(); }
  std::size_t get_face_count() const { return faces.size(); }

  std::vector<VEC> positions;
  std::vector<CFace> faces;
  std::vector<plane> planes;  // empty until build_planes
  std::vector<std::uint8_t> face_flags;

 protected:
  // Positions: resized to the mesh's vertex count and copied in one pass.
  void fill_vb_with_mesh(const MeshPtr& mesh);
  // Faces: resized to the mesh's face count and copied (16-bit indices
  // widened); face flags resized to match, new entries taking flag's low byte.
  void fill_ib_with_mesh(const MeshPtr& mesh, int flag);
};
