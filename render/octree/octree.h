// The collision octree: a tree of boxes over a raw mesh, so that ray and box
// queries against a whole scene test only the triangles of the leaves they
// reach.
//
// The tree is built once, level by level. Leaves keep the indices of the
// triangles that touch their box (a triangle may sit in several leaves).
// After the build the tree is also laid out flat (child masks and references
// and leaf lists in contiguous arrays, depth first). The box queries, and the
// ray queries below an inner node, walk that form, deriving each child's box
// from its parent's. The root's ray queries walk a form of their own: every
// face once, four to a block with their edges precomputed, under a
// hierarchy of boxes fitted to the faces (split where the children's box
// areas times their face counts are least), up to sixteen children to a
// node, four to a slab test. The nearest-hit query walks children front to
// back and stops when nothing nearer can come; the all-hits query lists a
// face once, using a per-face visit stamp. Queries allocate nothing (apart
// from growing the caller's result list) and are not reentrant.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/bitset.h"
#include "core/math/box.h"
#include "core/math/mat.h"
#include "core/math/ray.h"
#include "core/math/vec.h"
#include "render/rawmesh/rawmesh.h"

class CBaseStatus;
class gCore;

// One ray hit.
struct OCTREE_INT_ITEM {
  std::uint32_t face = 0;  // triangle index in the raw mesh
  float dist = 0.0f;       // along the ray, in units of the direction's length
  float u = 0.0f;          // barycentric weight of the second vertex
  float v = 0.0f;          // barycentric weight of the third vertex

  // Nearest first.
  bool operator<(const OCTREE_INT_ITEM& o) const { return dist < o.dist; }
};

// Statistics of a subtree (GetDesc).
struct OCTREE_DESC {
  int node_count = 0;
  int max_depth = 0;
  int depth_node_count[32] = {};  // nodes per depth 0 ... 31
  int total_leaf_faces = 0;       // face entries in all leaves
  int max_leaf_faces = 0;         // most faces in one leaf
  int min_leaf_faces = 0;         // fewest faces in one leaf
};

// The ray-triangle rule of every query: the triangle p0, p1, p2 is hit, from
// either side, at orig + dist * dir with dist >= 0, where the hit point is
// p0 + u (p1 - p0) + v (p2 - p0), u >= 0, v >= 0, u + v <= 1. A ray in the
// triangle's plane and a degenerate triangle are never hit.
bool intersect_tri(const VEC& p0, const VEC& p1, const VEC& p2, const VEC& orig, const VEC& dir, float* u, float* v,
                   float* dist);

struct COctTreeData;  // the flat form, shared by all nodes of one tree

class COctNode {
 public:
  virtual ~COctNode();  // deletes the children (and, for a root, the flat form)
  // Nodes share the tree's flat form and mesh: they are never copied.
  COctNode(const COctNode&) = delete;
  COctNode& operator=(const COctNode&) = delete;

  const CBox& get_box() const { return m_box; }
  int get_depth() const { return m_depth; }
  const std::vector<COctNode*>& get_children() const { return m_children; }
  bool is_leaf() const { return m_children.empty(); }
  // Octant of this node in its parent's box (bit 0 x, bit 1 y, bit 2 z: upper
  // half); 0 for the root.
  int get_octant() const { return m_octant; }
  const CRawMesh* get_mesh() const { return m_mesh; }
  // The leaf's triangles (none for an inner node).
  std::size_t get_face_count() const;
  const std::uint32_t* get_faces() const;

  // Appends the faces of every leaf below this node whose box the part of the
  // ray between t0 and t1 meets, once per leaf (a face in several leaves is
  // listed several times).
  void GetPossibleIntersectedTriangles(const CRayForBox& ray, float t0, float t1,
                                       std::vector<std::uint32_t>& faces) const;
  // Appends a hit for every triangle below this node that the ray meets at a
  // distance within [t0, t1]; each triangle is listed once, even when it lies
  // in several leaves. The list is neither cleared nor sorted. True when the
  // list is not empty afterwards, false when the ray reached no leaf's
  // triangles' bounds.
  bool RayTest(const CRayForBox& ray, float t0, float t1, std::vector<OCTREE_INT_ITEM>& hits) const;
  // The nearest hit within [t0, t1] below this node; false when there is none.
  // Walks the children front to back and stops when nothing nearer can come.
  bool RayTestNearest(const CRayForBox& ray, float t0, float t1, OCTREE_INT_ITEM& hit) const;
  // Appends the faces of every leaf below this node whose box touches the
  // query box; a face may come more than once (COctree::remove_equal_faces).
  void find_possible_faces_int_with_box(const CBox& box, std::vector<std::uint32_t>& faces) const;
  // This node and every node below it, breadth first.
  void EnumAllChildren(std::vector<const COctNode*>& nodes) const;
  void GetDesc(OCTREE_DESC* desc) const;
  // Draws the node's box (children first when recurse) in colour with the
  // world matrix; with draw_faces also the node's triangles as lines.
  void Render(gCore* core, const MAT* world, int colour, bool recurse, bool draw_faces) const;

 protected:
  friend class COctree;
  COctNode() = default;

  // The whole tree over mesh; see COctree::build_from_vbib.
  static COctNode* BuildOcTree(const CRawMesh* mesh, int min_faces, int max_depth, float y_scale,
                               CBaseStatus* status);
  bool CanSplit(int min_faces, int max_depth) const;
  // Gives every face to each of the 8 octant children whose box it touches
  // (a face with no vertex inside a child's box is tested exactly against
  // it); children that got nothing are dropped. False, leaving this node a
  // leaf, when it may not split or no child is left.
  bool Split(int min_faces, int max_depth);

 private:
  std::vector<COctNode*> m_children;
  CBox m_box;
  int m_depth = -1;
  int m_octant = 0;
  std::vector<std::uint32_t> m_build_faces;  // during the build only
  const CRawMesh* m_mesh = nullptr;
  COctTreeData* m_data = nullptr;
  std::uint32_t m_flat = 0;  // this node's index in the flat form
  float m_grow = 0.0f;       // margin against rounding in the box tests
  CBox m_tight;                 // the root's: the box of the ray queries' form
  std::uint32_t m_ray_ref = 0;  // the root's: the top of the ray queries' form
  std::unique_ptr<COctTreeData> m_own_data;  // the root's
};

class COctree {
 public:
  COctree();
  ~COctree();
  COctree(const COctree&) = delete;
  COctree& operator=(const COctree&) = delete;

  // Builds the tree over mesh: a node with more than min_faces faces and a
  // depth of at most max_depth (at most 30) is split. copy_mesh non-zero keeps
  // a private copy of the mesh; 0 keeps a pointer to the caller's, which must
  // outlive the tree. The root box is a cube around the mesh's box whose
  // height is y_scale times its width. Progress goes to status. 0, leaving
  // the tree empty, for a y_scale of 0 or less (or not a number) and for a
  // mesh whose faces name vertices it does not have.
  int build_from_vbib(const CRawMesh& mesh, int min_faces, int max_depth, int copy_mesh, float y_scale,
                      CBaseStatus* status);
  void free();

  COctNode* get_root() const { return m_root; }
  const CRawMesh* get_mesh() const { return m_mesh; }
  int get_min_faces() const { return m_min_faces; }
  int get_max_depth() const { return m_max_depth; }

  // The hit point p0 + u (p1 - p0) + v (p2 - p0); (0, 0, 0) for a face the
  // mesh does not have.
  VEC cal_int_detail(const OCTREE_INT_ITEM& hit) const;
  // Appends each face of in not seen before in this call (first occurrence
  // kept, order kept); faces the mesh does not have are dropped.
  void remove_equal_faces(const std::vector<std::uint32_t>& in, std::vector<std::uint32_t>& out);

  // The root's queries; an empty tree finds nothing.
  bool RayTest(const CRayForBox& ray, float t0, float t1, std::vector<OCTREE_INT_ITEM>& hits) const;
  bool RayTestNearest(const CRayForBox& ray, float t0, float t1, OCTREE_INT_ITEM& hit) const;
  // The faces of the leaves the box touches, each once.
  void find_faces_int_with_box(const CBox& box, std::vector<std::uint32_t>& faces);

 private:
  const CRawMesh* m_mesh = nullptr;
  CBitset m_face_marks;
  int m_own_mesh = 1;
  int m_min_faces = 0;
  int m_max_depth = 0;
  COctNode* m_root = nullptr;
  std::vector<std::uint32_t> m_scratch;
};
