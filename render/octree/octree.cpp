#include "render/octree/octree.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "render/boxdraw/boxdraw.h"
#include "core/log/status.h"
#include "core/wnd/wnd.h"
#include "platform/gfx/types.h"
#include "render/simpdraw/simpdraw.h"

namespace {

constexpr int kDepthLimit = 30;  // deeper boxes are below float resolution
constexpr std::uint32_t kLeafBit = 0x80000000u;
// Most children a node of the ray queries' form has: four box groups. Wide
// nodes mean few levels, and each level costs a dependent fetch.
constexpr int kRayWidth = 16;

// The flat form of a tree is two arrays of 32-bit words, laid out depth
// first so that a walk down the tree stays in nearby memory:
// - the node list: an inner node is its child mask (bit i: octant i has a
//   child) followed by one reference per child, in octant order;
// - a leaf is its face count and the offset of its faces in the face list.
// A reference is the offset of a node in the node list, with kLeafBit set
// for a leaf.
//
// Child boxes are not stored: a child is an octant of its parent, so a walk
// derives the ray's parameters at the child's planes from the parent's. All
// boxes are taken grown by a small margin so that rounding never loses a
// hit on a face two boxes share.
//
// The root's ray queries walk a form of their own (COctTreeData::groups
// and blocks, see RayFormBuilder): every face once, in blocks of four
// copied next to one another, under a hierarchy of boxes fitted to the
// faces. The cells of a thin surface hold faces that reach into their
// neighbours, so the cells would have a ray test most faces several times
// and climb many levels of few children each; boxes fitted to the faces do
// neither.

// Storage for the ray queries' arrays. Rays of a large mesh meet blocks and
// boxes scattered over tens of megabytes, so with small pages nearly every
// fetch also misses the address translation cache and waits for a page walk.
// Arrays of a few megabytes and more therefore get a fresh mapping of their
// own, aligned to the huge page size, and the system is asked to back it with
// huge pages before anything touches it (memory the heap hands back again is
// already backed by small pages). Smaller arrays start on a cache line.
template <class T>
struct HugePageAllocator {
  using value_type = T;
  static constexpr std::size_t kHuge = std::size_t(2) << 20;
  static constexpr std::align_val_t kLine{alignof(T) < 64 ? 64 : alignof(T)};
  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) {}
  // The length of the mapping for n elements; 0 when they go on the heap.
  static std::size_t mapped_bytes(std::size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const std::size_t bytes = n * sizeof(T);
    return bytes >= kHuge ? (bytes + kHuge - 1) / kHuge * kHuge : 0;
#else
    (void)n;
    return 0;
#endif
  }
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / 2 / sizeof(T)) throw std::bad_alloc();
    const std::size_t len = mapped_bytes(n);
    if (!len) return static_cast<T*>(::operator new(n * sizeof(T), kLine));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Map one huge page more, then give back what lies outside the aligned
    // part.
    void* m = ::mmap(nullptr, len + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    const auto base = reinterpret_cast<std::uintptr_t>(m);
    const std::uintptr_t start = (base + kHuge - 1) / kHuge * kHuge;
    if (start > base) ::munmap(m, start - base);
    if (base + kHuge > start) ::munmap(reinterpret_cast<void*>(start + len), base + kHuge - start);
    ::madvise(reinterpret_cast<void*>(start), len, MADV_HUGEPAGE);
    return reinterpret_cast<T*>(start);
#else
    return nullptr;
#endif
  }
  void deallocate(T* p, std::size_t n) {
    const std::size_t len = mapped_bytes(n);
    if (!len) {
      ::operator delete(p, kLine);
      return;
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    ::munmap(p, len);
#endif
  }
  template <class U>
  bool operator==(const HugePageAllocator<U>&) const { return true; }
  template <class U>
  bool operator!=(const HugePageAllocator<U>&) const { return false; }
};

// A triangle as its first vertex and two edges, for the intersection test.
struct FlatTri {
  float p0[3];
  float e1[3];
  float e2[3];
};

// Four triangles in that form, by coordinate, and their faces; a block of
// fewer faces repeats its last triangle.
struct alignas(16) TriBlock {
  float p0[3][4];
  float e1[3][4];
  float e2[3][4];
  std::uint32_t face[4];
};

// A query ray with finite reciprocals (a zero direction component gets a
// huge one, so that the products stay numbers).
struct QueryRay {
  float o[3];
  float d[3];
  float inv[3];
  float grow_t[3];  // the boxes' margin as a ray parameter, per axis
  unsigned flip;    // bit a: the ray runs towards lower a
#if defined(__SSE2__)
  // Per axis and group of four octants: all ones in the lanes of octants
  // lying in the half of the axis the ray meets second.
  __m128 far_half[3][2];
#endif
  QueryRay(const VEC& org, const VEC& dir, float grow) {
    flip = 0;
    for (int a = 0; a < 3; ++a) {
      o[a] = org[a];
      d[a] = dir[a];
      inv[a] = std::fabs(d[a]) > 1e-30f ? 1.0f / d[a] : std::copysign(1e30f, d[a]);
      grow_t[a] = grow * std::fabs(inv[a]);
      if (inv[a] < 0.0f) flip |= 1u << a;
    }
#if defined(__SSE2__)
    for (int a = 0; a < 3; ++a)
      for (int g = 0; g < 2; ++g) {
        alignas(16) std::int32_t m[4];
        for (int l = 0; l < 4; ++l) m[l] = ((((4 * g + l) ^ flip) >> a) & 1) ? -1 : 0;
        far_half[a][g] = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(m)));
      }
#endif
  }
};

// Where the ray crosses a node's (grown) box planes, per axis in the order
// it meets them: entry plane, exit plane.
struct Planes {
  float in[3];
  float out[3];
};

Planes planes_of(const CBox& b, float grow, const QueryRay& r) {
  Planes p;
  for (int a = 0; a < 3; ++a) {
    const float lo = (b.min[a] - grow - r.o[a]) * r.inv[a];
    const float hi = (b.max[a] + grow - r.o[a]) * r.inv[a];
    p.in[a] = r.inv[a] >= 0.0f ? lo : hi;
    p.out[a] = r.inv[a] >= 0.0f ? hi : lo;
  }
  return p;
}

// The part [enter, leave] of [t0, t1] inside the box of the planes; false
// when it is empty. The comparison allows for rounding far from the origin.
inline bool inside(const Planes& p, float t0, float t1, float& enter) {
  const float tn = std::max(std::max(t0, p.in[0]), std::max(p.in[1], p.in[2]));
  const float tf = std::min(std::min(t1, p.out[0]), std::min(p.out[1], p.out[2]));
  enter = tn;
  return tn <= tf + 1e-6f * (std::fabs(tn) + std::fabs(tf));
}

// The planes of all eight octants of a node with planes p, and which of them
// the ray meets within [t0, t1] (bit i for octant i). The half of an axis
// the ray meets first runs from the node's entry plane to the centre plane,
// the other from the centre plane to the exit plane; the centre plane is
// taken grown to both sides.
struct OctantPlanes {
  alignas(16) float in[3][8];
  alignas(16) float out[3][8];
  alignas(16) float enter[8];
};

inline unsigned octant_hits(const Planes& p, const QueryRay& r, float t0, float t1, OctantPlanes& o) {
#if defined(__SSE2__)
  __m128 tn[2] = {_mm_set1_ps(t0), _mm_set1_ps(t0)};
  __m128 tf[2] = {_mm_set1_ps(t1), _mm_set1_ps(t1)};
  for (int a = 0; a < 3; ++a) {
    const float mid = 0.5f * (p.in[a] + p.out[a]);
    const __m128 in_near = _mm_set1_ps(p.in[a]), in_far = _mm_set1_ps(mid - r.grow_t[a]);
    const __m128 out_near = _mm_set1_ps(mid + r.grow_t[a]), out_far = _mm_set1_ps(p.out[a]);
    for (int g = 0; g < 2; ++g) {
      const __m128 m = r.far_half[a][g];
      const __m128 in = _mm_or_ps(_mm_and_ps(m, in_far), _mm_andnot_ps(m, in_near));
      const __m128 out = _mm_or_ps(_mm_and_ps(m, out_far), _mm_andnot_ps(m, out_near));
      _mm_store_ps(&o.in[a][4 * g], in);
      _mm_store_ps(&o.out[a][4 * g], out);
      tn[g] = _mm_max_ps(tn[g], in);
      tf[g] = _mm_min_ps(tf[g], out);
    }
  }
  const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 eps = _mm_set1_ps(1e-6f);
  unsigned hits = 0;
  for (int g = 0; g < 2; ++g) {
    _mm_store_ps(&o.enter[4 * g], tn[g]);
    // Rounding far from the origin: allow a millionth of the magnitudes.
    const __m128 slack = _mm_mul_ps(eps, _mm_add_ps(_mm_and_ps(tn[g], abs_mask), _mm_and_ps(tf[g], abs_mask)));
    hits |= static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(tn[g], _mm_add_ps(tf[g], slack)))) << (4 * g);
  }
  return hits;
#else
  unsigned hits = 0;
  for (unsigned i = 0; i < 8; ++i) {
    const unsigned k = i ^ r.flip;
    float tn = t0, tf = t1;
    for (int a = 0; a < 3; ++a) {
      const float mid = 0.5f * (p.in[a] + p.out[a]);
      const bool far = (k >> a) & 1u;
      o.in[a][i] = far ? mid - r.grow_t[a] : p.in[a];
      o.out[a][i] = far ? p.out[a] : mid + r.grow_t[a];
      tn = std::max(tn, o.in[a][i]);
      tf = std::min(tf, o.out[a][i]);
    }
    o.enter[i] = tn;
    if (tn <= tf + 1e-6f * (std::fabs(tn) + std::fabs(tf))) hits |= 1u << i;
  }
  return hits;
#endif
}

inline Planes octant(const OctantPlanes& o, unsigned i) {
  return Planes{{o.in[0][i], o.in[1][i], o.in[2][i]}, {o.out[0][i], o.out[1][i], o.out[2][i]}};
}

// Moller-Trumbore, both sides. Everything is computed before the one test at
// the end: most triangles a walk meets are missed, so that single branch is
// well predicted where early exits would not be. Comparisons with NaN fail,
// so a degenerate triangle or a ray in its plane is never hit.
inline bool hit_tri(const FlatTri& t, const QueryRay& r, float& u, float& v, float& dist) {
  const float px = r.d[1] * t.e2[2] - r.d[2] * t.e2[1];
  const float py = r.d[2] * t.e2[0] - r.d[0] * t.e2[2];
  const float pz = r.d[0] * t.e2[1] - r.d[1] * t.e2[0];
  const float det = t.e1[0] * px + t.e1[1] * py + t.e1[2] * pz;
  const float inv = 1.0f / det;
  const float sx = r.o[0] - t.p0[0], sy = r.o[1] - t.p0[1], sz = r.o[2] - t.p0[2];
  const float qx = sy * t.e1[2] - sz * t.e1[1];
  const float qy = sz * t.e1[0] - sx * t.e1[2];
  const float qz = sx * t.e1[1] - sy * t.e1[0];
  u = (sx * px + sy * py + sz * pz) * inv;
  v = (r.d[0] * qx + r.d[1] * qy + r.d[2] * qz) * inv;
  dist = (t.e2[0] * qx + t.e2[1] * qy + t.e2[2] * qz) * inv;
  return static_cast<bool>(static_cast<int>(det != 0.0f) & static_cast<int>(u >= 0.0f) &
                           static_cast<int>(v >= 0.0f) & static_cast<int>(u + v <= 1.0f) &
                           static_cast<int>(dist >= 0.0f));
}


// hit_tri for the four triangles of a block, limited to [t0, t1]; the
// answer as for hit_tri4.
inline unsigned hit_block(const TriBlock& b, const QueryRay& r, float t0, float t1, float* u, float* v,
                          float* dist) {
#if defined(__SSE2__)
  const __m128 e1x = _mm_load_ps(b.e1[0]), e1y = _mm_load_ps(b.e1[1]), e1z = _mm_load_ps(b.e1[2]);
  const __m128 e2x = _mm_load_ps(b.e2[0]), e2y = _mm_load_ps(b.e2[1]), e2z = _mm_load_ps(b.e2[2]);
  const __m128 dx = _mm_set1_ps(r.d[0]), dy = _mm_set1_ps(r.d[1]), dz = _mm_set1_ps(r.d[2]);
  const __m128 px = _mm_sub_ps(_mm_mul_ps(dy, e2z), _mm_mul_ps(dz, e2y));
  const __m128 py = _mm_sub_ps(_mm_mul_ps(dz, e2x), _mm_mul_ps(dx, e2z));
  const __m128 pz = _mm_sub_ps(_mm_mul_ps(dx, e2y), _mm_mul_ps(dy, e2x));
  const __m128 det = _mm_add_ps(_mm_add_ps(_mm_mul_ps(e1x, px), _mm_mul_ps(e1y, py)), _mm_mul_ps(e1z, pz));
  const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), det);
  const __m128 sx = _mm_sub_ps(_mm_set1_ps(r.o[0]), _mm_load_ps(b.p0[0]));
  const __m128 sy = _mm_sub_ps(_mm_set1_ps(r.o[1]), _mm_load_ps(b.p0[1]));
  const __m128 sz = _mm_sub_ps(_mm_set1_ps(r.o[2]), _mm_load_ps(b.p0[2]));
  const __m128 qx = _mm_sub_ps(_mm_mul_ps(sy, e1z), _mm_mul_ps(sz, e1y));
  const __m128 qy = _mm_sub_ps(_mm_mul_ps(sz, e1x), _mm_mul_ps(sx, e1z));
  const __m128 qz = _mm_sub_ps(_mm_mul_ps(sx, e1y), _mm_mul_ps(sy, e1x));
  const __m128 vu =
      _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(sx, px), _mm_mul_ps(sy, py)), _mm_mul_ps(sz, pz)), inv);
  const __m128 vv =
      _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, qx), _mm_mul_ps(dy, qy)), _mm_mul_ps(dz, qz)), inv);
  const __m128 vd =
      _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(e2x, qx), _mm_mul_ps(e2y, qy)), _mm_mul_ps(e2z, qz)), inv);
  const __m128 zero = _mm_setzero_ps();
  __m128 ok = _mm_cmpneq_ps(det, zero);
  ok = _mm_and_ps(ok, _mm_cmpge_ps(vu, zero));
  ok = _mm_and_ps(ok, _mm_cmpge_ps(vv, zero));
  ok = _mm_and_ps(ok, _mm_cmple_ps(_mm_add_ps(vu, vv), _mm_set1_ps(1.0f)));
  ok = _mm_and_ps(ok, _mm_cmpge_ps(vd, zero));
  ok = _mm_and_ps(ok, _mm_cmpge_ps(vd, _mm_set1_ps(t0)));
  ok = _mm_and_ps(ok, _mm_cmple_ps(vd, _mm_set1_ps(t1)));
  _mm_storeu_ps(u, vu);
  _mm_storeu_ps(v, vv);
  _mm_storeu_ps(dist, vd);
  return static_cast<unsigned>(_mm_movemask_ps(ok));
#else
  unsigned hits = 0;
  for (int k = 0; k < 4; ++k) {
    const FlatTri t{{b.p0[0][k], b.p0[1][k], b.p0[2][k]},
                    {b.e1[0][k], b.e1[1][k], b.e1[2][k]},
                    {b.e2[0][k], b.e2[1][k], b.e2[2][k]}};
    if (hit_tri(t, r, u[k], v[k], dist[k]) && dist[k] >= t0 && dist[k] <= t1) hits |= 1u << k;
  }
  return hits;
#endif
}

inline bool boxes_touch(const CBox& a, const CBox& b) {
  return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
         a.min.z <= b.max.z && a.max.z >= b.min.z;
}

inline bool is_leaf_ref(std::uint32_t ref) { return (ref & kLeafBit) != 0; }

}  // namespace

// The flat form of one tree and the scratch space of its queries.
struct COctTreeData {
  float grow = 0.0f;
  std::vector<std::uint32_t> nodes;
  std::vector<std::uint32_t> leaf_faces;
  // The ray queries' leaves, depth first.
  std::vector<TriBlock, HugePageAllocator<TriBlock>> blocks;
  // Visit stamps per face: a face whose stamp equals the query's was hit.
  std::vector<std::uint32_t> stamps;
  std::uint32_t stamp = 0;
  // Scratch stacks sized for the deepest walk (8 entries per level).
  struct RayEntry {
    std::uint32_t ref;
    float enter;
    Planes planes;
  };
  struct BoxEntry {
    std::uint32_t ref;
    CBox box;
  };
  std::vector<RayEntry> ray_stack;
  std::vector<BoxEntry> box_stack;

  // The ray queries' inner nodes: their children's boxes, four to a group,
  // so that one slab test covers four of them. A node is one to four groups
  // in a row; its reference is (first group << 2) | (groups - 1). A leaf's
  // reference is its block's index with kLeafBit set.
  struct alignas(16) BoxGroup {
    float b[2][3][4];      // [low, high][axis][child]; an unused child is empty
    std::uint32_t ref[4];  // the children's references
  };
  std::vector<BoxGroup, HugePageAllocator<BoxGroup>> groups;
  struct NearEntry {
    std::uint32_t ref;
    float enter;
  };
  std::vector<NearEntry> near_stack;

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
  const QueryRay r(orig, dir, 0.0f);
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
  return is_leaf_ref(m_flat) ? m_data->nodes[m_flat & ~kLeafBit] : 0;
}

const std::uint32_t* COctNode::get_faces() const {
  if (!m_data) return m_build_faces.data();
  if (!is_leaf_ref(m_flat)) return nullptr;
  const std::uint32_t* l = m_data->nodes.data() + (m_flat & ~kLeafBit);
  return l[0] ? m_data->leaf_faces.data() + l[1] : nullptr;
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

namespace {

// The ray queries' form: a hierarchy of boxes over every face once, built
// by the surface-area rule (a split is chosen where the children's box
// areas times their face counts are least), leaves of one block of four
// faces, nodes of up to kRayWidth children.
class RayFormBuilder {
 public:
  RayFormBuilder(COctTreeData& d, const CRawMesh& mesh) : m_d(d), m_mesh(mesh) {}

  // Builds the form over every face of the mesh; returns the reference of
  // its top node and sets box to its box (empty when no face has a finite
  // vertex) and depth to its number of levels.
  std::uint32_t build(float grow, CBox& box, int& depth) {
    const auto nf = static_cast<std::uint32_t>(m_mesh.faces.size());
    m_items.reserve(nf);
    Bounds all, centres;
    for (std::uint32_t f = 0; f < nf; ++f) {
      Item it;
      it.face = f;
      Bounds b;
      for (int k = 0; k < 3; ++k) {
        const VEC& p = m_mesh.positions[m_mesh.faces[f].idx[k]];
        const float q[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
          if (q[a] < b.lo[a]) b.lo[a] = q[a];
          if (q[a] > b.hi[a]) b.hi[a] = q[a];
        }
      }
      // A face without a finite vertex on some axis is never hit.
      if (!(b.lo[0] <= b.hi[0] && b.lo[1] <= b.hi[1] && b.lo[2] <= b.hi[2])) continue;
      for (int a = 0; a < 3; ++a) {
        it.b.lo[a] = b.lo[a] - grow;
        it.b.hi[a] = b.hi[a] + grow;
        const float c = 0.5f * (it.b.lo[a] + it.b.hi[a]);
        it.c[a] = std::isfinite(c) ? c : 0.0f;
      }
      all.add(it.b);
      centres.add_point(it.c);
      m_items.push_back(it);
    }
    for (int a = 0; a < 3; ++a) {
      box.min[a] = all.lo[a];
      box.max[a] = all.hi[a];
    }
    depth = 0;
    if (m_items.empty()) return 0;
    m_nodes.reserve(m_items.size());
    const std::uint32_t top = split(0, static_cast<std::uint32_t>(m_items.size()), all, centres, 0);
    const std::size_t leaves = (m_nodes.size() + 1) / 2;
    m_d.blocks.reserve(leaves);
    m_d.groups.reserve(leaves / 2 + 1);
    return write_node(top, 0, depth);
  }

 private:
  struct Bounds {
    float lo[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
    float hi[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    void add(const Bounds& o) {
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], o.lo[a]);
        hi[a] = std::max(hi[a], o.hi[a]);
      }
    }
    void add_point(const float* p) {
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], p[a]);
        hi[a] = std::max(hi[a], p[a]);
      }
    }
    float half_area() const {
      const float x = hi[0] - lo[0], y = hi[1] - lo[1], z = hi[2] - lo[2];
      return x * y + y * z + z * x;
    }
  };
  struct Item {
    Bounds b;
    float c[3];  // the box's centre (0 where not finite)
    std::uint32_t face;
  };
  // A node of the binary hierarchy built first: children, or a run of at
  // most four items.
  struct Node {
    Bounds b;
    std::uint32_t kid[2];
    std::uint32_t first, count;  // count 0 for an inner node
  };
  static constexpr int kBins = 16;
  static constexpr int kMaxSahDepth = 40;  // deeper, halve by count

  // The node over count items from first, whose boxes span box and whose
  // centres span centres; returns its index.
  std::uint32_t split(std::uint32_t first, std::uint32_t count, const Bounds& box, const Bounds& centres,
                      int level) {
    const auto at = static_cast<std::uint32_t>(m_nodes.size());
    m_nodes.push_back(Node{box, {0, 0}, first, count});
    if (count <= 4) return at;
    Item* items = m_items.data() + first;
    std::uint32_t left = 0;
    if (level < kMaxSahDepth) left = sah_split(items, count, centres);
    if (left == 0) {
      // No useful split by the rule (or too deep): halve by count along the
      // widest spread of the centres.
      int axis = 0;
      for (int a = 1; a < 3; ++a)
        if (centres.hi[a] - centres.lo[a] > centres.hi[axis] - centres.lo[axis]) axis = a;
      left = count / 2;
      std::nth_element(items, items + left, items + count,
                       [axis](const Item& x, const Item& y) { return x.c[axis] < y.c[axis]; });
    }
    Bounds lb, rb, lc, rc;
    for (std::uint32_t i = 0; i < left; ++i) {
      lb.add(items[i].b);
      lc.add_point(items[i].c);
    }
    for (std::uint32_t i = left; i < count; ++i) {
      rb.add(items[i].b);
      rc.add_point(items[i].c);
    }
    const std::uint32_t l = split(first, left, lb, lc, level + 1);
    const std::uint32_t r = split(first + left, count - left, rb, rc, level + 1);
    m_nodes[at].kid[0] = l;
    m_nodes[at].kid[1] = r;
    m_nodes[at].count = 0;
    return at;
  }

  // Partitions the items by the best binned split across the axis along
  // which their centres spread widest; returns the size of the first part,
  // 0 when no split was found.
  std::uint32_t sah_split(Item* items, std::uint32_t count, const Bounds& centres) {
    int a = 0;
    for (int k = 1; k < 3; ++k)
      if (centres.hi[k] - centres.lo[k] > centres.hi[a] - centres.lo[a]) a = k;
    const float ext = centres.hi[a] - centres.lo[a];
    if (!(ext > 0.0f) || !std::isfinite(ext)) return 0;
    const float lo = centres.lo[a], scale = kBins / ext;
    Bounds bins[kBins];
    std::uint32_t bin_count[kBins] = {};
    for (std::uint32_t i = 0; i < count; ++i) {
      const int k = bin_of(items[i].c[a], lo, scale);
      ++bin_count[k];
      bins[k].add(items[i].b);
    }
    // Areas and counts to the right of each boundary, then sweep left.
    float right_area[kBins];
    std::uint32_t right_count[kBins];
    Bounds acc;
    std::uint32_t n = 0;
    for (int k = kBins - 1; k > 0; --k) {
      acc.add(bins[k]);
      n += bin_count[k];
      right_area[k] = n ? acc.half_area() : 0.0f;
      right_count[k] = n;
    }
    float best_cost = HUGE_VALF;
    int best_bin = 0;
    acc = Bounds();
    n = 0;
    for (int k = 1; k < kBins; ++k) {
      acc.add(bins[k - 1]);
      n += bin_count[k - 1];
      if (n == 0 || right_count[k] == 0) continue;
      // Leaves hold blocks of four: count in blocks.
      const float cost = acc.half_area() * float((n + 3) / 4) + right_area[k] * float((right_count[k] + 3) / 4);
      if (cost < best_cost) {
        best_cost = cost;
        best_bin = k;
      }
    }
    if (best_bin == 0) return 0;
    Item* mid = std::partition(items, items + count,
                               [&](const Item& it) { return bin_of(it.c[a], lo, scale) < best_bin; });
    return static_cast<std::uint32_t>(mid - items);
  }

  static int bin_of(float c, float lo, float scale) {
    const float x = (c - lo) * scale;
    if (!(x > 0.0f)) return 0;
    return x >= kBins - 1 ? kBins - 1 : static_cast<int>(x);
  }

  // Writes the node at and everything below it as the form's nodes, depth
  // first; a node takes in its children's children while they fit in
  // kRayWidth entries, largest box first. Returns its reference.
  std::uint32_t write_node(std::uint32_t at, int level, int& depth) {
    depth = std::max(depth, level + 1);
    const Node& n = m_nodes[at];
    if (n.count) return kLeafBit | block(n);
    std::uint32_t e[kRayWidth];
    int ne = 2;
    e[0] = n.kid[0];
    e[1] = n.kid[1];
    while (ne < kRayWidth) {
      int pick = -1;
      float pick_area = -1.0f;
      for (int i = 0; i < ne; ++i) {
        const Node& c = m_nodes[e[i]];
        if (c.count) continue;
        const float area = c.b.half_area();
        if (area > pick_area) {
          pick = i;
          pick_area = area;
        }
      }
      if (pick < 0) break;
      const Node& c = m_nodes[e[pick]];
      e[pick] = c.kid[0];
      e[ne++] = c.kid[1];
    }
    const std::size_t ng = static_cast<std::size_t>(ne + 3) / 4;
    const std::size_t first = m_d.groups.size();
    m_d.groups.resize(first + ng);
    for (std::size_t lane = 0; lane < 4 * ng; ++lane) {
      COctTreeData::BoxGroup& grp = m_d.groups[first + lane / 4];
      const std::size_t l = lane % 4;
      const bool used = lane < static_cast<std::size_t>(ne);
      for (int a = 0; a < 3; ++a) {
        grp.b[0][a][l] = used ? m_nodes[e[lane]].b.lo[a] : HUGE_VALF;
        grp.b[1][a][l] = used ? m_nodes[e[lane]].b.hi[a] : -HUGE_VALF;
      }
      grp.ref[l] = 0;
    }
    for (int i = 0; i < ne; ++i) {
      const std::uint32_t ref = write_node(e[i], level + 1, depth);
      m_d.groups[first + static_cast<std::size_t>(i) / 4].ref[i % 4] = ref;
    }
    return static_cast<std::uint32_t>(first << 2 | (ng - 1));
  }

  // The block of a leaf's items (a short one repeats its last face).
  std::uint32_t block(const Node& n) {
    TriBlock b;
    for (std::uint32_t j = 0; j < 4; ++j) {
      const std::uint32_t face = m_items[n.first + std::min(j, n.count - 1)].face;
      const CFace& fc = m_mesh.faces[face];
      const VEC &p0 = m_mesh.positions[fc.idx[0]], &p1 = m_mesh.positions[fc.idx[1]],
                &p2 = m_mesh.positions[fc.idx[2]];
      for (int a = 0; a < 3; ++a) {
        b.p0[a][j] = p0[a];
        b.e1[a][j] = p1[a] - p0[a];
        b.e2[a][j] = p2[a] - p0[a];
      }
      b.face[j] = face;
    }
    m_d.blocks.push_back(b);
    return static_cast<std::uint32_t>(m_d.blocks.size() - 1);
  }

  COctTreeData& m_d;
  const CRawMesh& m_mesh;
  std::vector<Item> m_items;
  std::vector<Node> m_nodes;
};

}  // namespace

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

  // The flat form, depth first; see COctTreeData. First the places.
  auto data = std::make_unique<COctTreeData>();
  data->grow = root->m_grow;
  std::vector<COctNode*> order, todo{root};
  int deepest = 0;
  std::size_t words = 0, leaf_total = 0;
  while (!todo.empty()) {
    COctNode* n = todo.back();
    todo.pop_back();
    n->m_data = data.get();
    deepest = std::max(deepest, n->m_depth);
    order.push_back(n);
    if (n->m_children.empty()) {
      n->m_flat = kLeafBit | static_cast<std::uint32_t>(words);
      words += 2;
      leaf_total += n->m_build_faces.size();
    } else {
      n->m_flat = static_cast<std::uint32_t>(words);
      words += 1 + n->m_children.size();
      for (auto it = n->m_children.rbegin(); it != n->m_children.rend(); ++it) todo.push_back(*it);
    }
  }
  data->nodes.resize(words);
  data->leaf_faces.reserve(leaf_total);

  for (COctNode* n : order) {
    std::uint32_t* w = data->nodes.data() + (n->m_flat & ~kLeafBit);
    if (!n->m_children.empty()) {
      std::uint32_t mask = 0;
      for (std::size_t k = 0; k < n->m_children.size(); ++k) {
        mask |= 1u << n->m_children[k]->m_octant;
        w[1 + k] = n->m_children[k]->m_flat;
      }
      w[0] = mask;
      continue;
    }
    w[0] = static_cast<std::uint32_t>(n->m_build_faces.size());
    w[1] = static_cast<std::uint32_t>(data->leaf_faces.size());
    data->leaf_faces.insert(data->leaf_faces.end(), n->m_build_faces.begin(), n->m_build_faces.end());
    std::vector<std::uint32_t>().swap(n->m_build_faces);
  }
  data->stamps.assign(face_count, 0u);

  int ray_depth = 0;
  root->m_ray_ref = RayFormBuilder(*data, *mesh).build(data->grow, root->m_tight, ray_depth);
  // A walk pushes at most 8 children per level above the current node, and
  // the ray queries' walk at most kRayWidth per level of their form.
  data->ray_stack.resize(static_cast<std::size_t>(deepest + 2) * 8);
  data->box_stack.resize(static_cast<std::size_t>(deepest + 2) * 8);
  data->near_stack.resize(static_cast<std::size_t>(ray_depth + 2) * kRayWidth);
  root->m_own_data = std::move(data);
  return root;
}

// The walk shared by the ray queries: calls leaf(offset) for every leaf whose
// box the ray meets within [t0, t1], children in octant order.
template <class Leaf>
static void walk_ray(COctTreeData& d, std::uint32_t start, const CBox& box, const QueryRay& r, float t0, float t1,
                     Leaf&& leaf) {
  const Planes p0 = planes_of(box, d.grow, r);
  float enter;
  if (!inside(p0, t0, t1, enter)) return;
  COctTreeData::RayEntry* stack = d.ray_stack.data();
  int sp = 0;
  stack[sp++] = {start, enter, p0};
  OctantPlanes o;
  while (sp) {
    const COctTreeData::RayEntry e = stack[--sp];
    if (is_leaf_ref(e.ref)) {
      leaf(e.ref & ~kLeafBit);
      continue;
    }
    const std::uint32_t* w = d.nodes.data() + e.ref;
    const std::uint32_t mask = w[0];
    const unsigned hits = octant_hits(e.planes, r, t0, t1, o) & mask;
    // Pushed last to first, so the children are visited in octant order.
    for (std::uint32_t m = hits; m;) {
      const unsigned i = 31u - static_cast<unsigned>(__builtin_clz(m));
      m &= ~(1u << i);
      const int k = __builtin_popcount(mask & ((1u << i) - 1));
      stack[sp++] = {w[1 + k], o.enter[i], octant(o, i)};
    }
  }
}

void COctNode::GetPossibleIntersectedTriangles(const CRayForBox& ray, float t0, float t1,
                                               std::vector<std::uint32_t>& faces) const {
  if (!m_data) return;
  COctTreeData& d = *m_data;
  const QueryRay r(ray.get_origin(), ray.get_dir(), d.grow);
  walk_ray(d, m_flat, m_box, r, t0, t1, [&](std::uint32_t at) {
    const std::uint32_t* l = d.nodes.data() + at;
    faces.insert(faces.end(), d.leaf_faces.begin() + l[1], d.leaf_faces.begin() + l[1] + l[0]);
  });
}

// Where the ray enters box within [t0, t1]; false when it misses. Like the
// group test below, with the same allowance for rounding.
static bool box_enter(const CBox& box, const QueryRay& r, float t0, float t1, float& enter) {
  float tn = t0, tf = t1;
  for (int a = 0; a < 3; ++a) {
    const bool down = (r.flip >> a) & 1u;
    tn = std::max(tn, ((down ? box.max[a] : box.min[a]) - r.o[a]) * r.inv[a]);
    tf = std::min(tf, ((down ? box.min[a] : box.max[a]) - r.o[a]) * r.inv[a]);
  }
  enter = tn;
  return tn <= tf + 1e-6f * (std::fabs(tn) + std::fabs(tf));
}

// The children of one box group the ray meets within [t0, t1] (bit k for
// child k) and where it enters each.
static inline unsigned group_hits(const COctTreeData::BoxGroup& g, const QueryRay& r, float t0, float t1,
                                  float* enter) {
#if defined(__SSE2__)
  __m128 tn = _mm_set1_ps(t0), tf = _mm_set1_ps(t1);
  for (int a = 0; a < 3; ++a) {
    const unsigned down = (r.flip >> a) & 1u;
    const __m128 o = _mm_set1_ps(r.o[a]), inv = _mm_set1_ps(r.inv[a]);
    tn = _mm_max_ps(tn, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(g.b[down][a]), o), inv));
    tf = _mm_min_ps(tf, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(g.b[down ^ 1u][a]), o), inv));
  }
  _mm_storeu_ps(enter, tn);
  const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 slack =
      _mm_mul_ps(_mm_set1_ps(1e-6f), _mm_add_ps(_mm_and_ps(tn, abs_mask), _mm_and_ps(tf, abs_mask)));
  return static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(tn, _mm_add_ps(tf, slack))));
#else
  unsigned hits = 0;
  for (int k = 0; k < 4; ++k) {
    float tn = t0, tf = t1;
    for (int a = 0; a < 3; ++a) {
      const unsigned down = (r.flip >> a) & 1u;
      tn = std::max(tn, (g.b[down][a][k] - r.o[a]) * r.inv[a]);
      tf = std::min(tf, (g.b[down ^ 1u][a][k] - r.o[a]) * r.inv[a]);
    }
    enter[k] = tn;
    if (tn <= tf + 1e-6f * (std::fabs(tn) + std::fabs(tf))) hits |= 1u << k;
  }
  return hits;
#endif
}

// The children of the inner node ref the ray meets within [t0, t1], as for
// group_hits (bits 4 to 7 for a second group, and so on).
static inline unsigned node_hits(const COctTreeData& d, std::uint32_t ref, const QueryRay& r, float t0, float t1,
                                 float* enter) {
  const COctTreeData::BoxGroup* g = d.groups.data() + (ref >> 2);
  unsigned hits = group_hits(g[0], r, t0, t1, enter);
  for (unsigned k = 1; k <= (ref & 3u); ++k) hits |= group_hits(g[k], r, t0, t1, enter + 4 * k) << (4 * k);
  return hits;
}

static inline std::uint32_t child_ref(const COctTreeData& d, std::uint32_t ref, unsigned k) {
  return d.groups[(ref >> 2) + (k >> 2)].ref[k & 3u];
}

// Starts fetching what a walk reads of the node ref: all its box groups (up
// to seven cache lines) or its leaf's block (three).
static inline void prefetch_node(const COctTreeData& d, std::uint32_t ref) {
  if (is_leaf_ref(ref)) {
    const char* p = reinterpret_cast<const char*>(d.blocks.data() + (ref & ~kLeafBit));
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
    __builtin_prefetch(p + sizeof(TriBlock) - 1);
    return;
  }
  const char* p = reinterpret_cast<const char*>(d.groups.data() + (ref >> 2));
  const std::size_t bytes = sizeof(COctTreeData::BoxGroup) * ((ref & 3u) + 1);
  for (std::size_t off = 0; off < bytes; off += 64) __builtin_prefetch(p + off);
  __builtin_prefetch(p + bytes - 1);
}

// Below an inner node the ray queries' form does not serve: a face there may
// be held by a leaf outside the node. These queries walk the cells instead
// and test the faces of every leaf the ray meets from the mesh; hit(face, u,
// v, dist) is called for each hit within [t0, t1] (a face in several leaves
// once per leaf). False when the ray reaches no leaf.
template <class Hit>
static bool cell_hits(COctTreeData& d, const CRawMesh& mesh, std::uint32_t start, const CBox& box,
                      const QueryRay& r, float t0, float t1, Hit&& hit) {
  bool reached = false;
  walk_ray(d, start, box, r, t0, t1, [&](std::uint32_t at) {
    reached = true;
    const std::uint32_t* l = d.nodes.data() + at;
    for (std::uint32_t k = 0; k < l[0]; ++k) {
      const std::uint32_t face = d.leaf_faces[l[1] + k];
      const CFace& fc = mesh.faces[face];
      const VEC &p0 = mesh.positions[fc.idx[0]], &p1 = mesh.positions[fc.idx[1]], &p2 = mesh.positions[fc.idx[2]];
      const FlatTri t{{p0.x, p0.y, p0.z},
                      {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z},
                      {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z}};
      float u, v, dist;
      if (hit_tri(t, r, u, v, dist) && dist >= t0 && dist <= t1) hit(face, u, v, dist);
    }
  });
  return reached;
}

bool COctNode::RayTest(const CRayForBox& ray, float t0, float t1, std::vector<OCTREE_INT_ITEM>& hits) const {
  if (!m_data) return false;
  COctTreeData& d = *m_data;
  const QueryRay r(ray.get_origin(), ray.get_dir(), d.grow);
  if (!m_own_data) {
    const std::uint32_t stamp = d.next_stamp();
    const bool reached = cell_hits(d, *m_mesh, m_flat, m_box, r, t0, t1,
                                   [&](std::uint32_t face, float u, float v, float dist) {
                                     if (d.stamps[face] == stamp) return;
                                     d.stamps[face] = stamp;
                                     hits.push_back({face, dist, u, v});
                                   });
    return reached && !hits.empty();
  }
  float enter;
  if (!box_enter(m_tight, r, t0, t1, enter)) return false;
  const std::uint32_t stamp = d.next_stamp();
  std::uint32_t* stamps = d.stamps.data();
  bool candidates = false;
  COctTreeData::NearEntry* stack = d.near_stack.data();
  int sp = 0;
  stack[sp++] = {m_ray_ref, enter};
  float ent[kRayWidth];
  while (sp) {
    const std::uint32_t ref = stack[--sp].ref;
    if (!is_leaf_ref(ref)) {
      for (unsigned m = node_hits(d, ref, r, t0, t1, ent); m; m &= m - 1)
        stack[sp++] = {child_ref(d, ref, static_cast<unsigned>(__builtin_ctz(m))), 0.0f};
      continue;
    }
    // A face hit in an earlier leaf (or twice in one block) is not listed
    // again.
    candidates = true;
    const TriBlock& b = d.blocks[ref & ~kLeafBit];
    float u4[4], v4[4], d4[4];
    for (unsigned m = hit_block(b, r, t0, t1, u4, v4, d4); m; m &= m - 1) {
      const auto j = static_cast<unsigned>(__builtin_ctz(m));
      const std::uint32_t face = b.face[j];
      if (stamps[face] == stamp) continue;
      stamps[face] = stamp;
      hits.push_back({face, d4[j], u4[j], v4[j]});
    }
  }
  return candidates && !hits.empty();
}

bool COctNode::RayTestNearest(const CRayForBox& ray, float t0, float t1, OCTREE_INT_ITEM& hit) const {
  if (!m_data) return false;
  COctTreeData& d = *m_data;
  const QueryRay r(ray.get_origin(), ray.get_dir(), d.grow);
  if (!m_own_data) {
    bool found = false;
    OCTREE_INT_ITEM best;
    cell_hits(d, *m_mesh, m_flat, m_box, r, t0, t1, [&](std::uint32_t face, float u, float v, float dist) {
      if (found && (dist > best.dist || (dist == best.dist && face >= best.face))) return;
      best = {face, dist, u, v};
      found = true;
    });
    if (found) hit = best;
    return found;
  }
  float enter;
  if (!box_enter(m_tight, r, t0, t1, enter)) return false;
  COctTreeData::NearEntry* stack = d.near_stack.data();
  int sp = 0;
  float best = t1;
  bool found = false;
  std::uint32_t best_face = 0;
  float best_u = 0, best_v = 0;
  float ent[kRayWidth];
  // Front to back: at each node the nearest child the ray meets is walked at
  // once and the others wait on the stack, farthest first. A triangle met
  // again in another leaf gives the same answer again, so this walk needs
  // no visit stamps.
  std::uint32_t ref = m_ray_ref;
  for (;;) {
    if (is_leaf_ref(ref)) {
      // A hit counts when it is no farther than the nearest so far; equal
      // distances keep the lower face, so the answer does not depend on the
      // walk.
      const TriBlock& b = d.blocks[ref & ~kLeafBit];
      float u4[4], v4[4], d4[4];
      for (unsigned m = hit_block(b, r, t0, best, u4, v4, d4); m; m &= m - 1) {
        const auto j = static_cast<unsigned>(__builtin_ctz(m));
        const std::uint32_t face = b.face[j];
        if (!(d4[j] <= best)) continue;  // nearer one earlier in this block
        if (!found || d4[j] < best || face < best_face) {
          best_face = face;
          best_u = u4[j];
          best_v = v4[j];
        }
        best = d4[j];
        found = true;
      }
    } else {
      unsigned m = node_hits(d, ref, r, t0, best, ent);
      if (m) {
        // The children met, farthest first.
        COctTreeData::NearEntry kids[kRayWidth];
        int nk = 0;
        for (; m; m &= m - 1) {
          const auto k = static_cast<unsigned>(__builtin_ctz(m));
          const float tn = ent[k];
          int j = nk++;
          while (j > 0 && kids[j - 1].enter < tn) {
            kids[j] = kids[j - 1];
            --j;
          }
          const std::uint32_t kid = child_ref(d, ref, k);
          prefetch_node(d, kid);
          kids[j] = {kid, tn};
        }
        for (int j = 0; j < nk - 1; ++j) stack[sp++] = kids[j];
        ref = kids[nk - 1].ref;
        continue;
      }
    }
    // Next from the stack, skipping what lies beyond the nearest hit so far.
    COctTreeData::NearEntry e;
    do {
      if (sp == 0) goto done;
      e = stack[--sp];
    } while (e.enter > best);
    ref = e.ref;
  }
done:
  if (found) hit = {best_face, best, best_u, best_v};
  return found;
}

void COctNode::find_possible_faces_int_with_box(const CBox& box, std::vector<std::uint32_t>& faces) const {
  if (!m_data) return;
  COctTreeData& d = *m_data;
  const VEC g(d.grow, d.grow, d.grow);
  // Each node's box is grown before the test; the query box is grown the
  // same way instead.
  const CBox q(box.min - g, box.max + g);
  if (!boxes_touch(m_box, q)) return;
  COctTreeData::BoxEntry* stack = d.box_stack.data();
  int sp = 0;
  stack[sp++] = {m_flat, m_box};
  while (sp) {
    const COctTreeData::BoxEntry e = stack[--sp];
    if (is_leaf_ref(e.ref)) {
      const std::uint32_t* l = d.nodes.data() + (e.ref & ~kLeafBit);
      faces.insert(faces.end(), d.leaf_faces.begin() + l[1], d.leaf_faces.begin() + l[1] + l[0]);
      continue;
    }
    const std::uint32_t* w = d.nodes.data() + e.ref;
    const VEC c = (e.box.min + e.box.max) * 0.5f;
    int k = __builtin_popcount(w[0]);
    for (std::uint32_t m = w[0]; m;) {
      const unsigned i = 31u - static_cast<unsigned>(__builtin_clz(m));
      m &= ~(1u << i);
      --k;
      const CBox cb = e.box.get_split_box(c, static_cast<int>(i));
      if (boxes_touch(cb, q)) stack[sp++] = {w[1 + k], cb};
    }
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

void COctNode::Render(gCore* core, const MAT* world, int colour, bool recurse, bool draw_faces) const {
  if (recurse)
    for (const COctNode* c : m_children) c->Render(core, world, colour, recurse, draw_faces);
  boxdraw::render(m_box, core, 0, world, static_cast<std::uint32_t>(colour), true, true, gfx::CMP_LESSEQUAL);
  const std::size_t n = get_face_count();
  if (!draw_faces || n == 0 || !m_mesh) return;
  // The node's triangles as lines, all in one drawing with the same states
  // for every face.
  const std::uint32_t* faces = get_faces();
  std::vector<VER_XYZ_DIF> lines;
  lines.reserve(n * 6);
  for (std::size_t k = 0; k < n; ++k) {
    const CFace& f = m_mesh->faces[faces[k]];
    for (int e = 0; e < 3; ++e) {
      const VEC& a = m_mesh->positions[f.idx[e]];
      const VEC& b = m_mesh->positions[f.idx[(e + 1) % 3]];
      lines.push_back({a.x, a.y, a.z, 0x0000FF00u});
      lines.push_back({b.x, b.y, b.z, 0x0000FF00u});
    }
  }
  simp_draw::draw_3d_multi_line(core, lines, nullptr, world, true, false, gfx::CMP_LESSEQUAL);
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
