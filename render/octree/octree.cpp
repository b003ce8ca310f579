#include "render/octree/octree.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/log/status.h"
#include "core/wnd/wnd.h"

namespace {

constexpr int kDepthLimit = 30;  // deeper boxes are below float resolution
constexpr std::uint32_t kLeafBit = 0x80000000u;

// An inner node of the flat form: the boxes of its children (up to 8), each
// bound of each axis for all children side by side so that one SIMD step
// tests four children, and a reference to each child: the index of its wide
// node, or kLeafBit | the index of its leaf. Unused slots hold empty boxes
// (low +inf, high -inf) that no ray meets. The boxes are grown a little, so
// that rounding in the slab test never loses a hit on a face two boxes share.
struct alignas(64) WideNode {
  float b[6][8];  // low x, low y, low z, high x, high y, high z
  std::uint32_t ref[8];
  std::uint32_t count;
};

// A leaf's entries in the leaf lists.
struct LeafSpan {
  std::uint32_t first;
  std::uint32_t count;
};

// A triangle as its first vertex and two edges, for the intersection test.
struct FlatTri {
  float p0[3];
  float e1[3];
  float e2[3];
};

// A query ray with finite reciprocals (a zero direction component gets a
// huge one, so that the slab products stay numbers) and, per axis, the rows
// of a wide node that hold the planes where the ray enters and leaves.
struct QueryRay {
  float o[3];
  float d[3];
  float inv[3];
  int near_row[3];
  int far_row[3];
#if defined(__SSE2__)
  __m128 vo[3];
  __m128 vinv[3];
#endif
  QueryRay(const VEC& org, const VEC& dir) {
    for (int a = 0; a < 3; ++a) {
      o[a] = org[a];
      d[a] = dir[a];
      inv[a] = std::fabs(d[a]) > 1e-30f ? 1.0f / d[a] : std::copysign(1e30f, d[a]);
      near_row[a] = inv[a] >= 0.0f ? a : a + 3;
      far_row[a] = inv[a] >= 0.0f ? a + 3 : a;
#if defined(__SSE2__)
      vo[a] = _mm_set1_ps(o[a]);
      vinv[a] = _mm_set1_ps(inv[a]);
#endif
    }
  }
  explicit QueryRay(const CRayForBox& r) : QueryRay(r.get_origin(), r.get_dir()) {}
};

// The entry parameter tn of the ray into the box (grown by g) within
// [t0, t1]; false when the ray misses it there.
inline bool slab_box(const CBox& b, float g, const QueryRay& r, float t0, float t1, float& tn) {
  float tmin = t0, tmax = t1;
  for (int a = 0; a < 3; ++a) {
    const float lo = b.min[a] - g, hi = b.max[a] + g;
    const float ta = ((r.inv[a] >= 0.0f ? lo : hi) - r.o[a]) * r.inv[a];
    const float tb = ((r.inv[a] >= 0.0f ? hi : lo) - r.o[a]) * r.inv[a];
    tmin = std::max(tmin, ta);
    tmax = std::min(tmax, tb);
  }
  tn = tmin;
  return tmin <= tmax;
}

// Which children of w the ray meets within [t0, t1] (bit i for child i), with
// their entry parameters in tn.
inline unsigned slab_children(const WideNode& w, const QueryRay& r, float t0, float t1, float* tn) {
  unsigned mask = 0;
#if defined(__SSE2__)
  for (unsigned base = 0; base < w.count; base += 4) {
    __m128 vn = _mm_set1_ps(t0), vf = _mm_set1_ps(t1);
    for (int a = 0; a < 3; ++a) {
      const __m128 nb = _mm_load_ps(&w.b[r.near_row[a]][base]);
      const __m128 fb = _mm_load_ps(&w.b[r.far_row[a]][base]);
      vn = _mm_max_ps(vn, _mm_mul_ps(_mm_sub_ps(nb, r.vo[a]), r.vinv[a]));
      vf = _mm_min_ps(vf, _mm_mul_ps(_mm_sub_ps(fb, r.vo[a]), r.vinv[a]));
    }
    _mm_storeu_ps(tn + base, vn);
    mask |= static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(vn, vf))) << base;
  }
#else
  for (unsigned i = 0; i < w.count; ++i) {
    float tmin = t0, tmax = t1;
    for (int a = 0; a < 3; ++a) {
      tmin = std::max(tmin, (w.b[r.near_row[a]][i] - r.o[a]) * r.inv[a]);
      tmax = std::min(tmax, (w.b[r.far_row[a]][i] - r.o[a]) * r.inv[a]);
    }
    tn[i] = tmin;
    if (tmin <= tmax) mask |= 1u << i;
  }
#endif
  return mask;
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

// Child i of w touches the box q (touching counts).
inline bool child_touches(const WideNode& w, unsigned i, const CBox& q) {
  return w.b[0][i] <= q.max.x && w.b[3][i] >= q.min.x && w.b[1][i] <= q.max.y && w.b[4][i] >= q.min.y &&
         w.b[2][i] <= q.max.z && w.b[5][i] >= q.min.z;
}

inline bool is_leaf_ref(std::uint32_t ref) { return (ref & kLeafBit) != 0; }

}  // namespace

struct COctTreeData {
  std::vector<WideNode> wide;
  std::vector<LeafSpan> leaves;
  // Per leaf entry: the face, and where its triangle data is stored.
  std::vector<std::uint32_t> leaf_faces;
  std::vector<std::uint32_t> leaf_tris;
  // Triangle data of every face some leaf holds, in the order the leaves
  // first name them, and the face of each.
  std::vector<FlatTri> tris;
  std::vector<std::uint32_t> tri_face;
  // Visit stamps: a triangle whose stamp equals the query's was tested.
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
  const QueryRay r(orig, dir);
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
  return is_leaf_ref(m_flat) ? m_data->leaves[m_flat & ~kLeafBit].count : 0;
}

const std::uint32_t* COctNode::get_faces() const {
  if (!m_data) return m_build_faces.data();
  if (!is_leaf_ref(m_flat)) return nullptr;
  const LeafSpan& l = m_data->leaves[m_flat & ~kLeafBit];
  return l.count ? m_data->leaf_faces.data() + l.first : nullptr;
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

  // The flat form: wide nodes and leaves numbered depth first, so that a
  // walk down the tree stays in nearby memory.
  auto data = std::make_unique<COctTreeData>();
  std::vector<COctNode*> inner, leaves, todo{root};
  int deepest = 0;
  std::size_t leaf_total = 0;
  while (!todo.empty()) {
    COctNode* n = todo.back();
    todo.pop_back();
    n->m_data = data.get();
    deepest = std::max(deepest, n->m_depth);
    if (n->m_children.empty()) {
      n->m_flat = kLeafBit | static_cast<std::uint32_t>(leaves.size());
      leaves.push_back(n);
      leaf_total += n->m_build_faces.size();
    } else {
      n->m_flat = static_cast<std::uint32_t>(inner.size());
      inner.push_back(n);
      for (auto it = n->m_children.rbegin(); it != n->m_children.rend(); ++it) todo.push_back(*it);
    }
  }
  const float grow = root->m_grow;
  data->wide.resize(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    WideNode& w = data->wide[i];
    const std::vector<COctNode*>& kids = inner[i]->m_children;
    w.count = static_cast<std::uint32_t>(kids.size());
    for (unsigned k = 0; k < 8; ++k) {
      const bool used = k < kids.size();
      for (int a = 0; a < 3; ++a) {
        w.b[a][k] = used ? kids[k]->m_box.min[a] - grow : INFINITY;
        w.b[a + 3][k] = used ? kids[k]->m_box.max[a] + grow : -INFINITY;
      }
      w.ref[k] = used ? kids[k]->m_flat : 0;
    }
  }
  data->leaves.resize(leaves.size());
  data->leaf_faces.reserve(leaf_total);
  data->leaf_tris.reserve(leaf_total);
  // Triangles are stored in the order the leaves first name them, so that
  // the triangles of one leaf mostly sit side by side.
  constexpr std::uint32_t kUnplaced = 0xFFFFFFFFu;
  std::vector<std::uint32_t> slot(face_count, kUnplaced);
  data->tri_face.reserve(face_count);
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    COctNode* n = leaves[i];
    data->leaves[i] = {static_cast<std::uint32_t>(data->leaf_faces.size()),
                       static_cast<std::uint32_t>(n->m_build_faces.size())};
    for (std::uint32_t face : n->m_build_faces) {
      if (slot[face] == kUnplaced) {
        slot[face] = static_cast<std::uint32_t>(data->tri_face.size());
        data->tri_face.push_back(face);
      }
      data->leaf_faces.push_back(face);
      data->leaf_tris.push_back(slot[face]);
    }
    std::vector<std::uint32_t>().swap(n->m_build_faces);
  }
  const VEC* pos = mesh->positions.data();
  data->tris.resize(data->tri_face.size());
  for (std::size_t i = 0; i < data->tri_face.size(); ++i) {
    const CFace& fc = mesh->faces[data->tri_face[i]];
    const VEC &p0 = pos[fc.idx[0]], &p1 = pos[fc.idx[1]], &p2 = pos[fc.idx[2]];
    data->tris[i] = FlatTri{{p0.x, p0.y, p0.z},
                            {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z},
                            {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z}};
  }
  data->stamps.assign(data->tris.size(), 0u);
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
  float tn[8];
  if (!slab_box(m_box, m_grow, r, t0, t1, tn[0])) return;
  std::uint32_t* stack = d.stack.data();
  int sp = 0;
  stack[sp++] = m_flat;
  while (sp) {
    const std::uint32_t ref = stack[--sp];
    if (is_leaf_ref(ref)) {
      const LeafSpan& l = d.leaves[ref & ~kLeafBit];
      faces.insert(faces.end(), d.leaf_faces.begin() + l.first, d.leaf_faces.begin() + l.first + l.count);
      continue;
    }
    const WideNode& w = d.wide[ref];
    const unsigned mask = slab_children(w, r, t0, t1, tn);
    // Pushed last to first, so the children are visited in their order.
    for (unsigned k = w.count; k-- > 0;)
      if (mask & (1u << k)) stack[sp++] = w.ref[k];
  }
}

bool COctNode::RayTest(const CRayForBox& ray, float t0, float t1, std::vector<OCTREE_INT_ITEM>& hits) const {
  if (!m_data) return false;
  COctTreeData& d = *m_data;
  const QueryRay r(ray);
  float tn[8];
  if (!slab_box(m_box, m_grow, r, t0, t1, tn[0])) return false;
  const std::uint32_t stamp = d.next_stamp();
  std::uint32_t* stamps = d.stamps.data();
  const FlatTri* tris = d.tris.data();
  const std::uint32_t* leaf_tris = d.leaf_tris.data();
  std::uint32_t* stack = d.stack.data();
  int sp = 0;
  stack[sp++] = m_flat;
  bool candidates = false;
  while (sp) {
    const std::uint32_t ref = stack[--sp];
    if (!is_leaf_ref(ref)) {
      const WideNode& w = d.wide[ref];
      const unsigned mask = slab_children(w, r, t0, t1, tn);
      for (unsigned k = w.count; k-- > 0;)
        if (mask & (1u << k)) stack[sp++] = w.ref[k];
      continue;
    }
    const LeafSpan& l = d.leaves[ref & ~kLeafBit];
    candidates |= l.count != 0;
    for (const std::uint32_t *t = leaf_tris + l.first, *e = t + l.count; t != e; ++t) {
      const std::uint32_t tri = *t;
      if (stamps[tri] == stamp) continue;
      stamps[tri] = stamp;
      float u, v, dist;
      if (hit_tri(tris[tri], r, u, v, dist) && dist >= t0 && dist <= t1) hits.push_back({d.tri_face[tri], dist, u, v});
    }
  }
  return candidates && !hits.empty();
}

bool COctNode::RayTestNearest(const CRayForBox& ray, float t0, float t1, OCTREE_INT_ITEM& hit) const {
  if (!m_data) return false;
  COctTreeData& d = *m_data;
  const QueryRay r(ray);
  float tn[8];
  if (!slab_box(m_box, m_grow, r, t0, t1, tn[0])) return false;
  const FlatTri* tris = d.tris.data();
  const std::uint32_t* leaf_tris = d.leaf_tris.data();
  auto* stack = d.near_stack.data();
  int sp = 0;
  stack[sp++] = {m_flat, tn[0]};
  float best = t1;
  bool found = false;
  std::uint32_t best_tri = 0;
  float best_u = 0, best_v = 0;
  // A triangle met again in another leaf gives the same answer again, so
  // this walk needs no visit stamps.
  while (sp) {
    const auto [ref, entry] = stack[--sp];
    if (entry > best) continue;  // something nearer was found meanwhile
    if (is_leaf_ref(ref)) {
      const LeafSpan& l = d.leaves[ref & ~kLeafBit];
      for (const std::uint32_t *t = leaf_tris + l.first, *e = t + l.count; t != e; ++t) {
        float u, v, dist;
        if (hit_tri(tris[*t], r, u, v, dist) && dist >= t0 && dist <= best) {
          // Equal distances keep the lower face, so the answer does not
          // depend on the walk.
          if (!found || dist < best || d.tri_face[*t] < d.tri_face[best_tri]) {
            best_tri = *t;
            best_u = u;
            best_v = v;
          }
          best = dist;
          found = true;
        }
      }
      continue;
    }
    const WideNode& w = d.wide[ref];
    unsigned mask = slab_children(w, r, t0, best, tn);
    // Children met by the ray, pushed far to near so the nearest comes next.
    std::pair<std::uint32_t, float> kids[8];
    int nk = 0;
    while (mask) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
      mask &= mask - 1;
      int j = nk++;
      while (j > 0 && kids[j - 1].second < tn[k]) {
        kids[j] = kids[j - 1];
        --j;
      }
      kids[j] = {w.ref[k], tn[k]};
    }
    for (int k = 0; k < nk; ++k) stack[sp++] = kids[k];
  }
  if (found) hit = {d.tri_face[best_tri], best, best_u, best_v};
  return found;
}

void COctNode::find_possible_faces_int_with_box(const CBox& box, std::vector<std::uint32_t>& faces) const {
  if (!m_data) return;
  COctTreeData& d = *m_data;
  CBox own = m_box;
  own.min -= VEC(m_grow, m_grow, m_grow);
  own.max += VEC(m_grow, m_grow, m_grow);
  if (!(own.min.x <= box.max.x && own.max.x >= box.min.x && own.min.y <= box.max.y && own.max.y >= box.min.y &&
        own.min.z <= box.max.z && own.max.z >= box.min.z))
    return;
  std::uint32_t* stack = d.stack.data();
  int sp = 0;
  stack[sp++] = m_flat;
  while (sp) {
    const std::uint32_t ref = stack[--sp];
    if (is_leaf_ref(ref)) {
      const LeafSpan& l = d.leaves[ref & ~kLeafBit];
      faces.insert(faces.end(), d.leaf_faces.begin() + l.first, d.leaf_faces.begin() + l.first + l.count);
      continue;
    }
    const WideNode& w = d.wide[ref];
    for (unsigned k = w.count; k-- > 0;)
      if (child_touches(w, k, box)) stack[sp++] = w.ref[k];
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
