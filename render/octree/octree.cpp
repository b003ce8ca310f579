#include "render/octree/octree.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <deque>

#include "core/log/status.h"
#include "core/wnd/wnd.h"

namespace {

constexpr int kDepthLimit = 30;  // deeper boxes are below float resolution
constexpr std::uint32_t kLeafBit = 0x80000000u;

// A node of the flat form: its box (slightly grown, so that rounding in the
// slab test never loses a hit on a shared face of two boxes) and either its
// children (contiguous, `first` is the first one's index) or its leaf faces
// (`first` is the offset in the leaf face list).
struct FlatNode {
  float lo[3];
  float hi[3];
  std::uint32_t first;
  std::uint32_t info;  // kLeafBit for a leaf; the rest is the count
};

// A triangle as its first vertex and two edges, for the intersection test.
struct FlatTri {
  float p0[3];
  float e1[3];
  float e2[3];
};

// A query ray with finite reciprocals: a zero direction component gets a
// huge one, so that the slab products stay numbers.
struct QueryRay {
  float o[3];
  float d[3];
  float inv[3];
  explicit QueryRay(const CRayForBox& r) {
    const VEC& org = r.get_origin();
    const VEC& dir = r.get_dir();
    for (int a = 0; a < 3; ++a) {
      o[a] = org[a];
      d[a] = dir[a];
      inv[a] = std::fabs(d[a]) > 1e-30f ? 1.0f / d[a] : std::copysign(1e30f, d[a]);
    }
  }
};

// The part [tn, tf] of [t0, t1] in which the ray is inside the box.
inline bool slab(const FlatNode& n, const QueryRay& r, float t0, float t1, float& tn) {
  float tmin = t0, tmax = t1;
  for (int a = 0; a < 3; ++a) {
    const float ta = (n.lo[a] - r.o[a]) * r.inv[a];
    const float tb = (n.hi[a] - r.o[a]) * r.inv[a];
    tmin = std::max(tmin, std::min(ta, tb));
    tmax = std::min(tmax, std::max(ta, tb));
  }
  tn = tmin;
  return tmin <= tmax;
}

// Moller-Trumbore, both sides. The negated comparisons refuse NaN.
inline bool hit_tri(const FlatTri& t, const QueryRay& r, float& u, float& v, float& dist) {
  const float px = r.d[1] * t.e2[2] - r.d[2] * t.e2[1];
  const float py = r.d[2] * t.e2[0] - r.d[0] * t.e2[2];
  const float pz = r.d[0] * t.e2[1] - r.d[1] * t.e2[0];
  const float det = t.e1[0] * px + t.e1[1] * py + t.e1[2] * pz;
  if (det == 0.0f) return false;
  const float inv = 1.0f / det;
  const float sx = r.o[0] - t.p0[0], sy = r.o[1] - t.p0[1], sz = r.o[2] - t.p0[2];
  u = (sx * px + sy * py + sz * pz) * inv;
  if (!(u >= 0.0f && u <= 1.0f)) return false;
  const float qx = sy * t.e1[2] - sz * t.e1[1];
  const float qy = sz * t.e1[0] - sx * t.e1[2];
  const float qz = sx * t.e1[1] - sy * t.e1[0];
  v = (r.d[0] * qx + r.d[1] * qy + r.d[2] * qz) * inv;
  if (!(v >= 0.0f && u + v <= 1.0f)) return false;
  dist = (t.e2[0] * qx + t.e2[1] * qy + t.e2[2] * qz) * inv;
  return dist >= 0.0f;
}

inline bool box_touch(const FlatNode& n, const CBox& b) {
  return n.lo[0] <= b.max.x && n.hi[0] >= b.min.x && n.lo[1] <= b.max.y && n.hi[1] >= b.min.y &&
         n.lo[2] <= b.max.z && n.hi[2] >= b.min.z;
}

inline bool flat_leaf(const FlatNode& n) { return (n.info & kLeafBit) != 0; }
inline std::uint32_t count_of(const FlatNode& n) { return n.info & ~kLeafBit; }

}  // namespace

struct COctTreeData {
  std::vector<FlatNode> nodes;
  std::vector<std::uint32_t> leaf_faces;
  std::vector<FlatTri> tris;
  // Visit stamps: a face whose stamp equals the query's was tested already.
  std::vector<std::uint32_t> stamps;
  std::uint32_t stamp = 0;
  // Scratch stacks sized for the deepest walk.
  std::vector<std::uint32_t> stack;
  std::vector<std::pair<std::uint32_t, float>> near_stack;

  std::uint32_t next_stamp() {
    if (++stamp == 0) {  // wrapped: forget every old stamp
      std::fill(stamps.begin(), stamps.end(), 0u);
      stamp = 1;
    }
    return stamp;
  }
};

bool intersect_tri(const VEC& p0, const VEC& p1, const VEC& p2, const VEC& orig, const VEC& dir, float* u, float* v,
                   float* dist) {
  const FlatTri t{{p0.x, p0.y, p0.z}, {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z}};
  QueryRay r(CRayForBox(orig, dir));
  r.d[0] = dir.x;
  r.d[1] = dir.y;
  r.d[2] = dir.z;
  float uu, vv, dd;
  if (!hit_tri(t, r, uu, vv, dd)) return false;
  if (u) *u = uu;
  if (v) *v = vv;
  if (dist) *dist = dd;
  return true;
}

// ---------------------------------------------------------------- COctNode

COctNode::~COctNode() {
  for (COctNode* c : m_children) delete c;
}

std::size_t COctNode::get_face_count() const {
  if (!m_data) return m_build_faces.size();
  const FlatNode& n = m_data->nodes[m_flat];
  return flat_leaf(n) ? count_of(n) : 0;
}

const std::uint32_t* COctNode::get_faces() const {
  if (!m_data) return m_build_faces.data();
  const FlatNode& n = m_data->nodes[m_flat];
  return flat_leaf(n) && count_of(n) ? m_data->leaf_faces.data() + n.first : nullptr;
}

bool COctNode::CanSplit(int min_faces, int max_depth) const {
  if (!(static_cast<long long>(m_build_faces.size()) > min_faces && m_depth <= max_depth)) return false;
  // A box whose centre rounds onto one of its faces cannot be halved: its
  // children would repeat it, and faces on it would multiply at every level.
  const VEC c = (m_box.min + m_box.max) * 0.5f;
  for (int a = 0; a < 3; ++a)
    if (!(c[a] > m_box.min[a] && c[a] < m_box.max[a])) return false;
  return true;
}

bool COctNode::Split(int min_faces, int max_depth) {
  if (!CanSplit(min_faces, max_depth)) return false;
  const VEC lo = m_box.min, hi = m_box.max, c = (lo + hi) * 0.5f;

  // Per vertex and axis four bits: beyond the low face of the node, beyond
  // its high face, below the centre, above the centre. A child's box is
  // bounded by either the node's face or the centre on each side, so a
  // vertex lies in the child when it has none of the bits that bound it,
  // and all three vertices beyond one face share such a bit.
  constexpr std::uint32_t LT_MIN = 1, GT_MAX = 2, LT_C = 4, GT_C = 8;
  std::uint32_t child_mask[8];
  for (int i = 0; i < 8; ++i) {
    std::uint32_t m = 0;
    for (int a = 0; a < 3; ++a) m |= (((i >> a) & 1) ? (LT_C | GT_MAX) : (LT_MIN | GT_C)) << (4 * a);
    child_mask[i] = m;
  }

  COctNode* kids[8];
  for (int i = 0; i < 8; ++i) {
    kids[i] = new COctNode;
    kids[i]->m_depth = m_depth + 1;
    kids[i]->m_mesh = m_mesh;
    kids[i]->m_octant = i;
    kids[i]->m_box = m_box.get_split_box(c, i);
  }
  CBox grown[8];
  for (int i = 0; i < 8; ++i) {
    grown[i] = kids[i]->m_box;
    grown[i].min -= VEC(m_grow, m_grow, m_grow);
    grown[i].max += VEC(m_grow, m_grow, m_grow);
    kids[i]->m_grow = m_grow;
  }
  const VEC* pos = m_mesh->positions.data();
  const CFace* faces = m_mesh->faces.data();
  for (std::uint32_t f : m_build_faces) {
    std::uint32_t code[3];
    for (int k = 0; k < 3; ++k) {
      const VEC& p = pos[faces[f].idx[k]];
      std::uint32_t cd = 0;
      for (int a = 0; a < 3; ++a) {
        const float x = p[a];
        cd |= ((!(x >= lo[a]) ? LT_MIN : 0u) | (x > hi[a] ? GT_MAX : 0u) | (!(x >= c[a]) ? LT_C : 0u) |
               (x > c[a] ? GT_C : 0u))
              << (4 * a);
      }
      code[k] = cd;
    }
    const std::uint32_t common = code[0] & code[1] & code[2];
    for (int i = 0; i < 8; ++i) {
      const std::uint32_t m = child_mask[i];
      if (common & m) continue;  // all three beyond one face of the child
      // No vertex inside the child: keep the face only when it really meets
      // the child's box (grown a little against rounding).
      if ((code[0] & m) && (code[1] & m) && (code[2] & m) &&
          !tri_box_int(&grown[i], &pos[faces[f].idx[0]], &pos[faces[f].idx[1]], &pos[faces[f].idx[2]]))
        continue;
      kids[i]->m_build_faces.push_back(f);
    }
  }
  for (COctNode* k : kids) {
    if (k->m_build_faces.empty())
      delete k;
    else
      m_children.push_back(k);
  }
  if (m_children.empty()) return false;
  std::vector<std::uint32_t>().swap(m_build_faces);
  return true;
}

COctNode* COctNode::BuildOcTree(const CRawMesh* mesh, int min_faces, int max_depth, float y_scale,
                                CBaseStatus* status) {
  CMyWaitCursor wait;
  auto* root = new COctNode;
  root->m_depth = 0;
  root->m_mesh = mesh;
  const auto face_count = static_cast<std::uint32_t>(mesh->faces.size());
  root->m_build_faces.resize(face_count);
  for (std::uint32_t i = 0; i < face_count; ++i) root->m_build_faces[i] = i;

  // A cube around the mesh's box in a space where y is divided by the scale,
  // then brought back: the root is y_scale times as high as it is wide.
  CBox b = CBox::create_box(&mesh->positions, false);
  b.min.y /= y_scale;
  b.max.y /= y_scale;
  CBox cube(b.center(), b.get_max_len() * 0.5f);
  cube.min.y *= y_scale;
  cube.max.y *= y_scale;
  root->m_box = cube;
  // Rounding in the separating-axis test grows with the coordinates.
  const float extent = std::max({cube.get_max_len(), std::fabs(cube.min.x), std::fabs(cube.min.y),
                                 std::fabs(cube.min.z), std::fabs(cube.max.x), std::fabs(cube.max.y),
                                 std::fabs(cube.max.z)});
  root->m_grow = extent * 4e-6f + FLT_MIN;

  CProgressBar bar(status, max_depth + 1, "Update Collision Data...");
  std::vector<COctNode*> level{root}, next;
  while (!level.empty()) {
    bar.tick();
    next.clear();
    for (COctNode* n : level)
      if (n->Split(min_faces, max_depth)) next.insert(next.end(), n->m_children.begin(), n->m_children.end());
    level.swap(next);
  }

  // The flat form, breadth first, so that siblings are contiguous.
  auto data = std::make_unique<COctTreeData>();
  std::vector<COctNode*> order{root};
  int deepest = 0;
  std::size_t leaf_total = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    COctNode* n = order[i];
    deepest = std::max(deepest, n->m_depth);
    if (n->m_children.empty()) leaf_total += n->m_build_faces.size();
    order.insert(order.end(), n->m_children.begin(), n->m_children.end());
  }
  const float grow = root->m_grow;
  data->nodes.resize(order.size());
  data->leaf_faces.reserve(leaf_total);
  std::uint32_t next_index = 1;
  for (std::size_t i = 0; i < order.size(); ++i) {
    COctNode* n = order[i];
    FlatNode& f = data->nodes[i];
    for (int a = 0; a < 3; ++a) {
      f.lo[a] = n->m_box.min[a] - grow;
      f.hi[a] = n->m_box.max[a] + grow;
    }
    n->m_data = data.get();
    n->m_flat = static_cast<std::uint32_t>(i);
    if (n->m_children.empty()) {
      f.first = static_cast<std::uint32_t>(data->leaf_faces.size());
      f.info = kLeafBit | static_cast<std::uint32_t>(n->m_build_faces.size());
      data->leaf_faces.insert(data->leaf_faces.end(), n->m_build_faces.begin(), n->m_build_faces.end());
      std::vector<std::uint32_t>().swap(n->m_build_faces);
    } else {
      f.first = next_index;
      f.info = static_cast<std::uint32_t>(n->m_children.size());
      next_index += f.info;
    }
  }
  data->tris.resize(face_count);
  const VEC* pos = mesh->positions.data();
  for (std::uint32_t i = 0; i < face_count; ++i) {
    const CFace& fc = mesh->faces[i];
    const VEC &p0 = pos[fc.idx[0]], &p1 = pos[fc.idx[1]], &p2 = pos[fc.idx[2]];
    data->tris[i] = FlatTri{{p0.x, p0.y, p0.z},
                            {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z},
                            {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z}};
  }
  data->stamps.assign(face_count, 0u);
  // A walk pushes at most 8 children per level above the current node.
  data->stack.resize(static_cast<std::size_t>(deepest + 2) * 8);
  data->near_stack.resize(static_cast<std::size_t>(deepest + 2) * 8);
  root->m_own_data = std::move(data);
  return root;
}

void COctNode::GetPossibleIntersectedTriangles(const CRayForBox& ray, float t0, float t1,
                                               std::vector<std::uint32_t>& faces) const {
  if (!m_data) return;
  COctTreeData& d = *m_data;
  const QueryRay r(ray);
  std::uint32_t* stack = d.stack.data();
  int sp = 0;
  stack[sp++] = m_flat;
  while (sp) {
    const FlatNode& n = d.nodes[stack[--sp]];
    float tn;
    if (!slab(n, r, t0, t1, tn)) continue;
    const std::uint32_t cnt = count_of(n);
    if (flat_leaf(n)) {
      faces.insert(faces.end(), d.leaf_faces.begin() + n.first, d.leaf_faces.begin() + n.first + cnt);
    } else {
      // Pushed last to first, so the children are visited in their order.
      for (std::uint32_t k = cnt; k-- > 0;) stack[sp++] = n.first + k;
    }
  }
}

bool COctNode::RayTest(const CRayForBox& ray, float t0, float t1, std::vector<OCTREE_INT_ITEM>& hits) const {
  if (!m_data) return false;
  COctTreeData& d = *m_data;
  const QueryRay r(ray);
  const std::uint32_t stamp = d.next_stamp();
  std::uint32_t* stamps = d.stamps.data();
  const FlatTri* tris = d.tris.data();
  const std::uint32_t* leaf_faces = d.leaf_faces.data();
  std::uint32_t* stack = d.stack.data();
  int sp = 0;
  stack[sp++] = m_flat;
  bool candidates = false;
  while (sp) {
    const FlatNode& n = d.nodes[stack[--sp]];
    float tn;
    if (!slab(n, r, t0, t1, tn)) continue;
    const std::uint32_t cnt = count_of(n);
    if (!flat_leaf(n)) {
      for (std::uint32_t k = cnt; k-- > 0;) stack[sp++] = n.first + k;
      continue;
    }
    candidates |= cnt != 0;
    for (const std::uint32_t *f = leaf_faces + n.first, *e = f + cnt; f != e; ++f) {
      const std::uint32_t face = *f;
      if (stamps[face] == stamp) continue;
      stamps[face] = stamp;
      float u, v, dist;
      if (hit_tri(tris[face], r, u, v, dist) && dist >= t0 && dist <= t1) hits.push_back({face, dist, u, v});
    }
  }
  return candidates && !hits.empty();
}

bool COctNode::RayTestNearest(const CRayForBox& ray, float t0, float t1, OCTREE_INT_ITEM& hit) const {
  if (!m_data) return false;
  COctTreeData& d = *m_data;
  const QueryRay r(ray);
  const std::uint32_t stamp = d.next_stamp();
  std::uint32_t* stamps = d.stamps.data();
  const FlatTri* tris = d.tris.data();
  const std::uint32_t* leaf_faces = d.leaf_faces.data();
  auto* stack = d.near_stack.data();
  int sp = 0;
  float best = t1;
  bool found = false;
  {
    float tn;
    if (!slab(d.nodes[m_flat], r, t0, t1, tn)) return false;
    stack[sp++] = {m_flat, tn};
  }
  while (sp) {
    const auto [index, entry] = stack[--sp];
    if (entry > best) continue;  // something nearer was found meanwhile
    const FlatNode& n = d.nodes[index];
    const std::uint32_t cnt = count_of(n);
    if (flat_leaf(n)) {
      for (const std::uint32_t *f = leaf_faces + n.first, *e = f + cnt; f != e; ++f) {
        const std::uint32_t face = *f;
        if (stamps[face] == stamp) continue;
        stamps[face] = stamp;
        float u, v, dist;
        if (hit_tri(tris[face], r, u, v, dist) && dist >= t0 && dist <= best) {
          // Equal distances keep the lower face, so the answer does not
          // depend on the walk.
          if (!found || dist < best || face < hit.face) hit = {face, dist, u, v};
          best = dist;
          found = true;
        }
      }
      continue;
    }
    // Children met by the ray, pushed far to near so the nearest comes next.
    std::pair<std::uint32_t, float> kids[8];
    int nk = 0;
    for (std::uint32_t k = 0; k < cnt; ++k) {
      float tn;
      if (slab(d.nodes[n.first + k], r, t0, best, tn)) {
        int j = nk++;
        while (j > 0 && kids[j - 1].second < tn) {
          kids[j] = kids[j - 1];
          --j;
        }
        kids[j] = {n.first + k, tn};
      }
    }
    for (int k = 0; k < nk; ++k) stack[sp++] = kids[k];
  }
  return found;
}

void COctNode::find_possible_faces_int_with_box(const CBox& box, std::vector<std::uint32_t>& faces) const {
  if (!m_data) return;
  COctTreeData& d = *m_data;
  std::uint32_t* stack = d.stack.data();
  int sp = 0;
  stack[sp++] = m_flat;
  while (sp) {
    const FlatNode& n = d.nodes[stack[--sp]];
    if (!box_touch(n, box)) continue;
    const std::uint32_t cnt = count_of(n);
    if (flat_leaf(n))
      faces.insert(faces.end(), d.leaf_faces.begin() + n.first, d.leaf_faces.begin() + n.first + cnt);
    else
      for (std::uint32_t k = cnt; k-- > 0;) stack[sp++] = n.first + k;
  }
}

void COctNode::EnumAllChildren(std::vector<const COctNode*>& nodes) const {
  nodes.clear();
  nodes.push_back(this);
  for (std::size_t i = 0; i < nodes.size(); ++i)
    nodes.insert(nodes.end(), nodes[i]->m_children.begin(), nodes[i]->m_children.end());
}

void COctNode::GetDesc(OCTREE_DESC* desc) const {
  if (!desc) return;
  *desc = OCTREE_DESC();
  desc->max_leaf_faces = INT_MIN;
  desc->min_leaf_faces = INT_MAX;
  std::vector<const COctNode*> all;
  EnumAllChildren(all);
  for (const COctNode* n : all) {
    ++desc->node_count;
    if (n->m_depth >= 0 && n->m_depth < 32) ++desc->depth_node_count[n->m_depth];
    desc->max_depth = std::max(desc->max_depth, n->m_depth);
    if (n->is_leaf()) {
      const int cnt = static_cast<int>(n->get_face_count());
      desc->total_leaf_faces += cnt;
      desc->max_leaf_faces = std::max(desc->max_leaf_faces, cnt);
      desc->min_leaf_faces = std::min(desc->min_leaf_faces, cnt);
    }
  }
}

// ---------------------------------------------------------------- COctree

COctree::COctree() = default;

COctree::~COctree() { free(); }

void COctree::free() {
  delete m_root;
  m_root = nullptr;
  if (m_own_mesh) delete m_mesh;
  m_mesh = nullptr;
  m_face_marks.Resize(0, 0);
}

int COctree::build_from_vbib(const CRawMesh& mesh, int min_faces, int max_depth, int copy_mesh, float y_scale,
                             CBaseStatus* status) {
  free();
  if (!(y_scale > 0.0f) || !std::isfinite(y_scale)) return 0;
  const std::size_t nv = mesh.positions.size();
  for (const CFace& f : mesh.faces)
    if (f.idx[0] >= nv || f.idx[1] >= nv || f.idx[2] >= nv) return 0;
  if (mesh.faces.size() >= kLeafBit) return 0;
  m_own_mesh = copy_mesh ? 1 : 0;
  m_min_faces = min_faces;
  m_max_depth = std::min(max_depth, kDepthLimit);
  m_mesh = copy_mesh ? new CRawMesh(mesh) : &mesh;
  m_root = COctNode::BuildOcTree(m_mesh, m_min_faces, m_max_depth, y_scale, status);
  m_face_marks.Resize(static_cast<int>(m_mesh->faces.size()), 0);
  return 1;
}

VEC COctree::cal_int_detail(const OCTREE_INT_ITEM& hit) const {
  if (!m_mesh || hit.face >= m_mesh->faces.size()) return VEC(0, 0, 0);
  const CFace& f = m_mesh->faces[hit.face];
  const VEC& p0 = m_mesh->positions[f.idx[0]];
  const VEC& p1 = m_mesh->positions[f.idx[1]];
  const VEC& p2 = m_mesh->positions[f.idx[2]];
  return p0 + (p1 - p0) * hit.u + (p2 - p0) * hit.v;
}

void COctree::remove_equal_faces(const std::vector<std::uint32_t>& in, std::vector<std::uint32_t>& out) {
  const auto n = static_cast<std::uint32_t>(m_face_marks.GetSize());
  const std::size_t start = out.size();
  for (std::uint32_t f : in) {
    if (f >= n || m_face_marks.IsSet(static_cast<int>(f))) continue;
    m_face_marks.Set(static_cast<int>(f));
    out.push_back(f);
  }
  for (std::size_t i = start; i < out.size(); ++i) m_face_marks.UnSet(static_cast<int>(out[i]));
}

bool COctree::RayTest(const CRayForBox& ray, float t0, float t1, std::vector<OCTREE_INT_ITEM>& hits) const {
  return m_root && m_root->RayTest(ray, t0, t1, hits);
}

bool COctree::RayTestNearest(const CRayForBox& ray, float t0, float t1, OCTREE_INT_ITEM& hit) const {
  return m_root && m_root->RayTestNearest(ray, t0, t1, hit);
}

void COctree::find_faces_int_with_box(const CBox& box, std::vector<std::uint32_t>& faces) {
  if (!m_root) return;
  m_scratch.clear();
  m_root->find_possible_faces_int_with_box(box, m_scratch);
  remove_equal_faces(m_scratch, faces);
}
