// The mesh a model was made from in 3ds Max, kept beside the mesh that is
// drawn: the object's matrix, the vertex positions, the faces with their
// smoothing groups and every texture map channel with its own coordinates
// and faces. Stored in a pak node of type "MaxOriginMesh".
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/face.h"
#include "core/math/mat.h"
#include "core/math/vec.h"

class CPakNode;
class gCore;

// One map channel: one face per mesh face, indexing its own coordinates.
struct CTextureMap {
  std::vector<CFace> faces;
  std::vector<VEC2> coords;  // u, v
};

class CMaxMeshData {
 public:
  CMaxMeshData() { reset_default(); }

  // Identity matrix, everything else empty.
  void reset_default();
  // 1 when there is at least one position and one face.
  int is_valid() const;

  // A directory `name` under parent (a duplicate name is refused by the pak
  // layer) holding "LF_TYPE" ("MaxOriginMesh"), the two counts and, when both
  // are above 0, the matrix, the positions, faces, smoothing groups and the
  // map channels. 1 when written, 0 when the directory cannot be made.
  int save_to_node(CPakNode* parent, const char* name) const;
  // Resets, then reads a node of type "MaxOriginMesh". 0, leaving the
  // defaults, for a node of another type and for a damaged one; a damaged
  // node (buffers that are not whole elements or disagree with the stored
  // counts, faces naming vertices or coordinates that do not exist,
  // smoothing groups or map faces not one per face, an impossible map
  // count) is also told to the core's log at level 4 when a core is given.
  // 1 otherwise (also when the counts say there is no mesh).
  int load_from_node(CPakNode* node, gCore* core = nullptr);

  MAT matrix;
  std::vector<VEC> positions;
  std::vector<CFace> faces;
  std::vector<std::uint32_t> smoothing_groups;
  std::vector<CTextureMap> texture_maps;  // in channel order
};
