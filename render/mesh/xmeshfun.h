// Operations on meshes (format tests, normals, winding, clones, vertex
// colours, adjacency, optimisation) and the pak node of a mesh: its counts,
// vertex format, raw vertex bytes and raw indices.
#pragma once

#include <cstdint>
#include <vector>

#include "render/buffers/buffers.h"

class CPakNode;
class gCore;

class xmeshfun {
 public:
  static int is_32bit_ib(const MeshPtr& mesh);
  static int have_diffuse(const MeshPtr& mesh);
  static int have_normal(const MeshPtr& mesh);
  // Every vertex normal scaled to unit length (a zero normal stays zero).
  static void normalize_normals(const MeshPtr& mesh);
  // The vertex normals computed again: with the adjacency when it holds 3
  // entries per face (when that fails the core's log gets a level-4 line and
  // they are computed without it), else without.
  static void rebuild_normals(gCore* core, const MeshPtr& mesh, const std::vector<std::uint32_t>* adjacency);
  // First and third index of every face exchanged: the winding turns.
  static void reverse_face_order(const MeshPtr& mesh);
  // A system-memory copy with the same format (and index width); a failure
  // shows "WCloneMeshToSysMem err" and gives an empty handle.
  static MeshPtr clone_xmesh_to_sys(gfx::Device* dev, const MeshPtr& mesh);
  // A copy with the options (plus 32-bit indices when the mesh has them) and
  // the vertex format; a failure shows "SetFvf()->CloneMesh err".
  static MeshPtr clone_xmesh(const MeshPtr& mesh, gfx::Device* dev, std::uint32_t options, std::uint32_t fvf);
  // Every vertex colour takes the red, green and blue of colour and keeps its
  // own alpha.
  static void set_diffuse(const MeshPtr& mesh, std::uint32_t colour);
  // adjacency becomes 3 entries per face: the face across each edge.
  static void build_face_adj_buf(gCore* core, const MeshPtr& mesh, float epsilon,
                                 std::vector<std::uint32_t>& adjacency);
  // Compacted and ordered for the vertex cache; 1 on success, 0 (logged at
  // level 4) on failure.
  static int optimize_xmesh(gCore* core, const MeshPtr& mesh);
};

class MESH_UTL {
 public:
  // A directory `name` under parent (a duplicate name is refused) with
  // "MESH_VER_COUNT", "MESH_FACE_COUNT", "MESH_FVF", "MESH_FVF_NAME",
  // "MESH_VB", "MESH_32BIT_IB" and "MESH_IB". 1 when written, 0 for a null
  // mesh or parent or when the directory cannot be made.
  static int save_xmesh_to_node(const MeshPtr& mesh, CPakNode* parent, const char* name);
  // A system-memory mesh from such a node. The node is checked before
  // anything is made: the four numbers must be there (a missing one is
  // reported by the pak layer), the format a known one with a position, the
  // counts above 0 (and at most 65535 vertices with 16-bit indices), both
  // buffer nodes present with exactly the bytes the counts ask for, and
  // every index must name an existing vertex. A bad node is refused with a
  // level-4 line in the core's log (when a core is given) and an empty
  // handle; a failed creation shows "Err Create XMESH!".
  static MeshPtr load_xmesh_from_node(gfx::Device* dev, CPakNode* node, gCore* core = nullptr);

  // The children of such a node the reader takes, found in one walk; null
  // where the node has none.
  struct XMeshNodes {
    CPakNode* vcount = nullptr;
    CPakNode* fcount = nullptr;
    CPakNode* fvf = nullptr;
    CPakNode* vb = nullptr;
    CPakNode* ib32 = nullptr;
    CPakNode* ib = nullptr;
    void find(CPakNode* node);
  };
  // The same with the children of node already found (by find on node).
  static MeshPtr load_xmesh_from_node(gfx::Device* dev, CPakNode* node, const XMeshNodes& found,
                                      gCore* core = nullptr);
};
