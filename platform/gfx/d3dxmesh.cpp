/*
 * Keeps vertex, index and attribute data in system memory, tells the GL mirrors which bytes
 * changed, and edits meshes on the processor. Locks hand out raw addresses and are counted; the
 * last unlock reports to the mirror, and only if one of the locks could write. Adjacency and
 * normals both rest on a union-find that gives coinciding vertices one representative. Optimising
 * works on local copies of the lists and swaps them into the mesh at the end, so a refused call
 * changes nothing. Objects are created with a count of 1 and go away through Release.
 */
#include "platform/gfx/d3dxmesh.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <numeric>
#include <unordered_map>

#include "platform/gfx/fvf.h"
#include "platform/gfx/result.h"

namespace gfx {

namespace {

// Keeps corner numbers within 32 bits: 3 * 2^26 is 201326592, so half-edges can be stored as
// uint32 and 3 * f + e cannot wrap.
constexpr std::uint32_t kMaxCount = 1u << 26;

// Grows a byte vector without throwing.
bool try_resize(std::vector<std::uint8_t>& v, std::size_t n) {
  try {
    v.assign(n, 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

// Copies the bytes because a vertex element inside a byte array need not be aligned for a float.
float rd_float(const std::uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

struct Vec3 {
  float x, y, z;
};

// Relies on the position being the first 12 bytes of every vertex. The index is not checked, so
// callers make sure i is in range.
Vec3 position(const std::uint8_t* vertices, std::uint32_t stride, std::uint32_t i) {
  const std::uint8_t* p = vertices + std::size_t(i) * stride;
  return {rd_float(p), rd_float(p + 4), rd_float(p + 8)};
}

// Union-find over vertex numbers.
struct Reps {
  std::vector<std::uint32_t> parent;
  explicit Reps(std::uint32_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
  std::uint32_t find(std::uint32_t a) {
    while (parent[a] != a) {
      // Points each visited vertex at its grandparent, which shortens the chain for later lookups
      // without changing the root.
      parent[a] = parent[parent[a]];
      a = parent[a];
    }
    return a;
  }
  void join(std::uint32_t a, std::uint32_t b) {
    a = find(a);
    b = find(b);
    // The smaller number becomes the root, so a group's representative is its lowest vertex number
    // whatever the order of the joins.
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

std::uint32_t float_key(float f) {
  if (f == 0.0f) f = 0.0f;  // -0 and +0 are one place
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Multiplying by a large odd constant spreads the two vertex numbers packed in an edge key over
// the whole hash.
struct KeyHash {
  std::size_t operator()(const std::uint64_t& k) const { return static_cast<std::size_t>(k * 0x9E3779B97F4A7C15ull); }
};

// The standard library has no hash for std::array, so the three values are folded in one after the
// other. Their order matters to the result.
struct TripleHash {
  std::size_t operator()(const std::array<std::int64_t, 3>& k) const {
    std::uint64_t h = 1469598103934665603ull;
    for (std::int64_t v : k) h = (h ^ static_cast<std::uint64_t>(v)) * 1099511628211ull;
    return static_cast<std::size_t>(h);
  }
};

// Vertices at one place (within eps on every axis) share a representative.
Reps weld(const std::uint8_t* vertices, std::uint32_t stride, std::uint32_t n, float eps) {
  Reps reps(n);
  // Written as a negation so that a NaN epsilon takes the exact path as well as zero and negative
  // ones. Here positions match by their bits, with the two zeros made equal by float_key.
  if (!(eps > 0.0f)) {
    std::unordered_map<std::array<std::int64_t, 3>, std::uint32_t, TripleHash> seen;
    seen.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      const Vec3 p = position(vertices, stride, i);
      const std::array<std::int64_t, 3> key{float_key(p.x), float_key(p.y), float_key(p.z)};
      auto [it, fresh] = seen.emplace(key, i);
      if (!fresh) reps.join(it->second, i);
    }
    return reps;
  }
  // A grid of cells eps wide: vertices within eps lie in neighbouring cells.
  auto cell = [eps](float x) {
    // Converting an out-of-range or NaN double to an integer is undefined, so the cell number is
    // clamped and NaN goes to cell 0. The clamp also leaves room for the -1 and +1 steps to the
    // neighbours.
    const double c = std::floor(double(x) / double(eps));
    return static_cast<std::int64_t>(std::max(-4e18, std::min(4e18, std::isnan(c) ? 0.0 : c)));
  };
  std::unordered_map<std::array<std::int64_t, 3>, std::vector<std::uint32_t>, TripleHash> grid;
  grid.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const Vec3 p = position(vertices, stride, i);
    const std::array<std::int64_t, 3> c{cell(p.x), cell(p.y), cell(p.z)};
    // Two vertices within eps can sit on either side of a cell border, so all 27 cells around this
    // one are searched. With eps = 1, x = 0.9 is in cell 0 and x = 1.1 in cell 1.
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          auto it = grid.find({c[0] + dx, c[1] + dy, c[2] + dz});
          if (it == grid.end()) continue;
          for (std::uint32_t j : it->second) {
            const Vec3 q = position(vertices, stride, j);
            // Joins are transitive: if a is near b and b near c, all three share a representative
            // even when a and c are further apart than eps.
            if (std::fabs(p.x - q.x) <= eps && std::fabs(p.y - q.y) <= eps && std::fabs(p.z - q.z) <= eps)
              reps.join(i, j);
          }
        }
    // Added only after the search, so a vertex never meets itself and each pair is compared once.
    grid[c].push_back(i);
  }
  return reps;
}

}  // namespace

// ---------------------------------------------------------------- counting

Counted::~Counted() = default;

// After the count reaches 0 the object is gone, so the result comes from a local copy and not from
// ref_.
long Counted::Release() {
  const long left = --ref_;
  if (left == 0) delete this;
  return left;
}

// ---------------------------------------------------------------- buffers

// The bytes are made with the object: a buffer too large to have fails its
// creation rather than a later lock.
Buffer::Buffer(const BufferDesc& d) : desc_(d), data_(d.size, 0) {}
Buffer::~Buffer() = default;
VertexBuffer::~VertexBuffer() = default;
IndexBuffer::~IndexBuffer() = default;

long Buffer::lock(std::uint32_t offset, std::uint32_t size, std::uint8_t** data, std::uint32_t flags) {
  if (!data) return ERR_INVALIDCALL;
  *data = nullptr;
  // Offset is tested first so that the subtraction cannot wrap, and offset + size is never formed
  // before it is known to fit. In a 100-byte buffer, offset 90 with size 20 fails because 20 > 10.
  if (offset > desc_.size || (size != 0 && size > desc_.size - offset)) return ERR_INVALIDCALL;
  // Only the outermost lock starts a new written range or may discard. A nested discard would wipe
  // bytes that the holder of the outer lock is still using.
  if (locks_ == 0) {
    written_lo_ = written_hi_ = 0;
    if ((flags & LOCK_DISCARD) && (desc_.usage & USAGE_DYNAMIC)) {
      std::fill(data_.begin(), data_.end(), std::uint8_t(0));
      gl_.discarded();
    }
  }
  if (!(flags & LOCK_READONLY)) {
    const std::uint32_t end = size ? offset + size : desc_.size;
    // An empty range is replaced, not merged, since its 0 start would otherwise stretch the
    // result. Later ranges widen it to one span: [16, 32) and then [64, 80) become [16, 80),
    // including the gap.
    if (written_hi_ <= written_lo_) {
      written_lo_ = offset;
      written_hi_ = end;
    } else {
      written_lo_ = std::min(written_lo_, offset);
      written_hi_ = std::max(written_hi_, end);
    }
  }
  ++locks_;
  last_flags_ = flags;
  *data = data_.data() + offset;
  return OK;
}

long Buffer::unlock() {
  if (locks_ == 0) return ERR_INVALIDCALL;
  // The mirror hears of the change once, when the last nested lock ends. If all of the locks were
  // read-only the range is still empty and nothing is reported.
  if (--locks_ == 0 && written_hi_ > written_lo_) gl_.changed(written_lo_, written_hi_ - written_lo_);
  return OK;
}

namespace {

// Shared by both buffer kinds. The out pointer is cleared before anything can fail, so callers see
// null on every error, and the constructor's failed allocation is turned into a result code here.
template <class B>
long create_buffer(std::uint32_t length, const BufferDesc& d, B** out) {
  if (!out) return ERR_INVALIDCALL;
  *out = nullptr;
  if (length == 0) return ERR_INVALIDCALL;
  B* b = nullptr;
  try {
    b = new B(d);
  } catch (const std::bad_alloc&) {
    return ERR_OUTOFMEMORY;
  }
  *out = b;
  return OK;
}

}  // namespace

long create_vertex_buffer(Device*, std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                          VertexBuffer** out) {
  BufferDesc d;
  d.format = FMT_VERTEXDATA;
  d.usage = usage;
  d.pool = pool;
  d.size = length;
  d.fvf = fvf;
  return create_buffer(length, d, out);
}

long create_index_buffer(Device*, std::uint32_t length, std::uint32_t usage, Format format, Pool pool,
                         IndexBuffer** out) {
  if (format != FMT_INDEX16 && format != FMT_INDEX32) {
    // This check runs before create_buffer, so it has to clear the out pointer itself.
    if (out) *out = nullptr;
    return ERR_INVALIDCALL;
  }
  BufferDesc d;
  d.format = format;
  d.usage = usage;
  d.pool = pool;
  d.size = length;
  return create_buffer(length, d, out);
}

// ---------------------------------------------------------------- meshes

Mesh::~Mesh() = default;

// Reads through memcpy at the width the mesh options give. There is no range check: k must be
// below 3 * faces, and the value returned may be the invalid index.
std::uint32_t Mesh::index(std::size_t k) const {
  if (is_32bit()) {
    std::uint32_t v;
    std::memcpy(&v, indices_.data() + 4 * k, 4);
    return v;
  }
  std::uint16_t v;
  std::memcpy(&v, indices_.data() + 2 * k, 2);
  return v;
}

long Mesh::lock_vertex_buffer(std::uint32_t flags, std::uint8_t** data) {
  if (!data) return ERR_INVALIDCALL;
  // The outermost lock forgets the previous session's writes; after that one writing lock is
  // enough to mark the whole nest as written.
  if (vb_locks_ == 0) vb_written_ = false;
  if (!(flags & LOCK_READONLY)) vb_written_ = true;
  ++vb_locks_;
  vb_flags_ = flags;
  *data = vertices_.data();
  return OK;
}

long Mesh::unlock_vertex_buffer() {
  if (vb_locks_ == 0) return ERR_INVALIDCALL;
  // A mesh lock has no range, so the full vertex list is reported as changed.
  if (--vb_locks_ == 0 && vb_written_) vb_gl_.changed(0, vertices_.size());
  return OK;
}

long Mesh::lock_index_buffer(std::uint32_t flags, std::uint8_t** data) {
  if (!data) return ERR_INVALIDCALL;
  if (ib_locks_ == 0) ib_written_ = false;
  if (!(flags & LOCK_READONLY)) ib_written_ = true;
  ++ib_locks_;
  ib_flags_ = flags;
  *data = indices_.data();
  return OK;
}

long Mesh::unlock_index_buffer() {
  if (ib_locks_ == 0) return ERR_INVALIDCALL;
  if (--ib_locks_ == 0 && ib_written_) ib_gl_.changed(0, indices_.size());
  return OK;
}

// Attributes have no GL mirror, so the flags are ignored and only the nesting is counted.
long Mesh::lock_attribute_buffer(std::uint32_t, std::uint32_t** data) {
  if (!data) return ERR_INVALIDCALL;
  ++attr_locks_;
  *data = attributes_.data();
  return OK;
}

long Mesh::unlock_attribute_buffer() {
  if (attr_locks_ == 0) return ERR_INVALIDCALL;
  --attr_locks_;
  return OK;
}

// Copies the caller's ranges without comparing them to the faces or vertices. A count of 0 empties
// the table, and only then may the pointer be null.
long Mesh::set_attribute_table(const AttributeRange* table, std::uint32_t count) {
  if (count && !table) return ERR_INVALIDCALL;
  table_.assign(table, table + count);
  return OK;
}

long create_mesh_fvf(std::uint32_t faces, std::uint32_t vertices, std::uint32_t options, std::uint32_t fvf,
                     Device* device, Mesh** out) {
  if (!out) return ERR_INVALIDCALL;
  *out = nullptr;
  const FvfLayout l = decode_fvf(fvf);
  if (faces == 0 || vertices == 0 || !l.valid || !l.has_position) return ERR_INVALIDCALL;
  if (faces > kMaxCount || vertices > kMaxCount) return ERR_INVALIDCALL;
  // At most 65535 vertices means a highest index of 65534, which leaves 0xFFFF free as the 16-bit
  // marker for an unused face.
  if (!(options & MESH_32BIT) && vertices > 0xFFFFu) return ERR_INVALIDCALL;
  Mesh* m = new (std::nothrow) Mesh;
  if (!m) return ERR_OUTOFMEMORY;
  m->options_ = options;
  m->fvf_ = fvf;
  m->stride_ = l.stride;
  m->vertex_count_ = vertices;
  m->face_count_ = faces;
  m->device_ = device;
  const std::size_t index_size = (options & MESH_32BIT) ? 4 : 2;
  bool ok = try_resize(m->vertices_, std::size_t(vertices) * l.stride) &&
            try_resize(m->indices_, std::size_t(faces) * 3 * index_size);
  if (ok) {
    try {
      m->attributes_.assign(faces, 0u);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (!ok) {
    // The destructor is not public and the count is 1, so Release is what deletes the half-built
    // mesh.
    m->Release();
    return ERR_OUTOFMEMORY;
  }
  *out = m;
  return OK;
}

long Mesh::clone_mesh_fvf(std::uint32_t options, std::uint32_t fvf, Device* device, Mesh** out) const {
  if (!out) return ERR_INVALIDCALL;
  *out = nullptr;
  // With no more than 65535 vertices, each valid index survives the narrowing to 16 bits further
  // down.
  if (!(options & MESH_32BIT)) {
    if (vertex_count_ > 0xFFFFu) return ERR_INVALIDCALL;
  }
  Mesh* m = nullptr;
  const long hr = create_mesh_fvf(face_count_, vertex_count_, options, fvf, device, &m);
  if (failed(hr)) return hr;

  // The offsets of both layouts are needed because the same element can sit at different places in
  // each. A negative offset means the format lacks it.
  const FvfLayout s = decode_fvf(fvf_), d = decode_fvf(fvf);
  for (std::uint32_t i = 0; i < vertex_count_; ++i) {
    const std::uint8_t* src = vertices_.data() + std::size_t(i) * stride_;
    std::uint8_t* dst = m->vertices_.data() + std::size_t(i) * m->stride_;
    std::memcpy(dst, src, 12);  // x, y, z
    // The fourth position value and the blend weights both start at byte 12, so only one of the
    // two is filled. A source without the fourth value gets 1, which leaves x, y and z unchanged
    // by a divide.
    if (d.rhw) {
      const float one = 1.0f;
      std::memcpy(dst + 12, s.rhw ? src + 12 : reinterpret_cast<const std::uint8_t*>(&one), 4);
    } else if (d.blend_weights && s.blend_weights) {
      std::memcpy(dst + 12, src + 12, 4 * std::min(d.blend_weights, s.blend_weights));
    }
    if (d.normal >= 0 && s.normal >= 0) std::memcpy(dst + d.normal, src + s.normal, 12);
    if (d.psize >= 0 && s.psize >= 0) std::memcpy(dst + d.psize, src + s.psize, 4);
    if (d.diffuse >= 0) {
      const std::uint32_t white = 0xFFFFFFFFu;
      std::memcpy(dst + d.diffuse, s.diffuse >= 0 ? src + s.diffuse : reinterpret_cast<const std::uint8_t*>(&white),
                  4);
    }
    if (d.specular >= 0 && s.specular >= 0) std::memcpy(dst + d.specular, src + s.specular, 4);
    // Sets are matched by number and cut to the smaller dimension: a 3-value set copied into a
    // 2-value one moves 8 bytes. Values without a source stay zero from creation.
    for (unsigned t = 0; t < d.tex_count && t < s.tex_count; ++t)
      std::memcpy(dst + d.tex[t], src + s.tex[t], 4 * std::min(d.tex_dim[t], s.tex_dim[t]));
  }
  const std::size_t n = std::size_t(face_count_) * 3;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t v = index(k);
    if (m->is_32bit()) {
      std::memcpy(m->indices_.data() + 4 * k, &v, 4);
    } else {
      const auto v16 = static_cast<std::uint16_t>(v);
      std::memcpy(m->indices_.data() + 2 * k, &v16, 2);
    }
  }
  // Faces and vertices keep their numbers in the copy, so the attribute table stays as valid as it
  // was in the source.
  m->attributes_ = attributes_;
  m->table_ = table_;
  *out = m;
  return OK;
}

// Welds vertices first, so faces that meet at duplicated vertices, such as along a texture seam,
// still count as neighbours. Then it files each directed edge under its two representatives and
// pairs edges from different faces. The caller's array must hold 3 entries per face.
long Mesh::generate_adjacency(float epsilon, std::uint32_t* adjacency) const {
  if (!adjacency) return ERR_INVALIDCALL;
  const std::size_t n = std::size_t(face_count_) * 3;
  std::fill(adjacency, adjacency + n, ADJ_NONE);
  Reps reps = weld(vertices_.data(), stride_, vertex_count_, epsilon);
  std::vector<std::uint32_t> rep(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t v = index(k);
    // Corners with an index outside the mesh are marked, and their edges are skipped below.
    rep[k] = v < vertex_count_ ? reps.find(v) : ADJ_NONE;
  }
  // Half-edges by their two ends; a face's edge e runs from corner e to e+1.
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>, KeyHash> edges;
  edges.reserve(n);
  auto key = [](std::uint32_t a, std::uint32_t b) { return (std::uint64_t(a) << 32) | b; };
  auto ends = [&](std::size_t h, std::uint32_t& a, std::uint32_t& b) {
    const std::size_t f = h / 3, e = h % 3;
    a = rep[3 * f + e];
    b = rep[3 * f + (e + 1) % 3];
  };
  for (std::size_t h = 0; h < n; ++h) {
    std::uint32_t a, b;
    ends(h, a, b);
    // An edge whose ends were welded together has no length and no direction to match, so it gets
    // no neighbour.
    if (a == ADJ_NONE || b == ADJ_NONE || a == b) continue;
    edges[key(a, b)].push_back(static_cast<std::uint32_t>(h));
  }
  // Each half-edge pairs with one half-edge of another face: running the
  // other way first (faces wound alike), then the same way.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t h = 0; h < n; ++h) {
      if (adjacency[h] != ADJ_NONE) continue;
      std::uint32_t a, b;
      ends(h, a, b);
      if (a == ADJ_NONE || b == ADJ_NONE || a == b) continue;
      // For faces (0,1,2) and (2,1,3), half-edge 1 runs 1 to 2 and half-edge 3 runs 2 to 1. Pass 0
      // looks up (2,1), finds 3, and writes adjacency[1] = 1 and adjacency[3] = 0.
      auto it = edges.find(pass == 0 ? key(b, a) : key(a, b));
      if (it == edges.end()) continue;
      for (std::uint32_t h2 : it->second) {
        // Entries already taken are passed over, so the relation stays mutual. Where three faces
        // share an edge, one of them can be left without a neighbour there.
        if (h2 / 3 == h / 3 || adjacency[h2] != ADJ_NONE) continue;
        adjacency[h] = h2 / 3;
        adjacency[h2] = static_cast<std::uint32_t>(h / 3);
        break;
      }
    }
  }
  return OK;
}

// Chooses the faces to keep, orders them, derives the vertex numbering from that order and only
// then replaces the lists. The failure returns all come before the swaps. Addresses from an
// earlier lock point into the old lists, which are destroyed on return, so no lock may be in use
// across this call.
long Mesh::optimize_inplace(std::uint32_t flags, const std::uint32_t* adjacency_in,
                            std::vector<std::uint32_t>* adjacency_out, std::vector<std::uint32_t>* face_remap,
                            std::vector<std::uint32_t>* vertex_remap) {
  const std::size_t n_idx = std::size_t(face_count_) * 3;
  const std::uint32_t invalid = is_32bit() ? 0xFFFFFFFFu : 0xFFFFu;
  std::vector<std::uint32_t> idx(n_idx);
  for (std::size_t k = 0; k < n_idx; ++k) idx[k] = index(k);

  // Which faces stay: every face, less the unused ones when compacting.
  std::vector<std::uint32_t> kept;  // old face numbers in their new order
  kept.reserve(face_count_);
  for (std::uint32_t f = 0; f < face_count_; ++f) {
    const bool unused = idx[3 * f] == invalid && idx[3 * f + 1] == invalid && idx[3 * f + 2] == invalid;
    if (unused && (flags & MESHOPT_COMPACT)) continue;
    // Checked for every kept face, since the indices are later used to address per-vertex arrays.
    // Without compaction an unused face also ends here.
    for (int c = 0; c < 3; ++c)
      if (idx[3 * f + c] >= vertex_count_) return ERR_INVALIDDATA;
    kept.push_back(f);
  }
  if (kept.empty()) return ERR_INVALIDCALL;  // a mesh needs a face

  const bool sort = (flags & (MESHOPT_ATTRSORT | MESHOPT_VERTEXCACHE | MESHOPT_STRIPREORDER)) != 0;
  // A stable sort keeps faces of equal attribute in their old order, which is the final order when
  // only the attribute sort is asked for.
  if (sort)
    std::stable_sort(kept.begin(), kept.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return attributes_[a] < attributes_[b]; });

  if (flags & (MESHOPT_VERTEXCACHE | MESHOPT_STRIPREORDER)) {
    // Each attribute group on its own, through meshoptimizer; its triangles
    // are found again by their corners, so each keeps its own corner order.
    std::size_t start = 0;
    std::vector<std::uint32_t> group, out;
    while (start < kept.size()) {
      std::size_t end = start;
      while (end < kept.size() && attributes_[kept[end]] == attributes_[kept[start]]) ++end;
      group.clear();
      for (std::size_t i = start; i < end; ++i)
        for (int c = 0; c < 3; ++c) group.push_back(idx[3 * kept[i] + c]);
      out.resize(group.size());
      meshopt_optimizeVertexCache(out.data(), group.data(), group.size(), vertex_count_);
      // Corners (7,2,5) and (5,7,2) both become (2,5,7), while the reversed (7,5,2) becomes
      // (2,7,5) and stays a different triangle.
      auto canon = [](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        // The rotation that puts the smallest corner first keeps the winding.
        if (b < a && b <= c) return std::array<std::uint32_t, 3>{b, c, a};
        if (c < a && c < b) return std::array<std::uint32_t, 3>{c, a, b};
        return std::array<std::uint32_t, 3>{a, b, c};
      };
      // Holds a list per triangle because several faces may have the same corners. Taking one out
      // per match uses each old face exactly once.
      std::unordered_map<std::array<std::int64_t, 3>, std::vector<std::uint32_t>, TripleHash> by_corners;
      for (std::size_t i = start; i < end; ++i) {
        const std::uint32_t f = kept[i];
        const auto k = canon(idx[3 * f], idx[3 * f + 1], idx[3 * f + 2]);
        by_corners[{k[0], k[1], k[2]}].push_back(f);
      }
      std::size_t at = start;
      for (std::size_t t = 0; t < out.size(); t += 3) {
        const auto k = canon(out[t], out[t + 1], out[t + 2]);
        auto it = by_corners.find({k[0], k[1], k[2]});
        if (it == by_corners.end() || it->second.empty()) return ERR_INVALIDMESH;  // not expected
        // Overwrites the group's own slots in kept, which is possible because by_corners already
        // holds all of its face numbers.
        kept[at++] = it->second.back();
        it->second.pop_back();
      }
      start = end;
    }
  }

  // The new index list, then the vertex order.
  std::vector<std::uint32_t> new_idx(kept.size() * 3);
  for (std::size_t i = 0; i < kept.size(); ++i)
    for (int c = 0; c < 3; ++c) new_idx[3 * i + c] = idx[3 * kept[i] + c];
  const bool reorder_vertices = (flags & (MESHOPT_VERTEXCACHE | MESHOPT_STRIPREORDER)) && !(flags & MESHOPT_IGNOREVERTS);
  const bool drop_unused = (flags & MESHOPT_COMPACT) && !(flags & MESHOPT_IGNOREVERTS);
  std::vector<std::uint32_t> old_to_new(vertex_count_, ~0u);
  std::uint32_t used = 0;
  if (reorder_vertices) {
    // The remap numbers vertices in the order the new index list first uses them, leaves ~0u for
    // those it never uses, and returns how many it numbered.
    used = static_cast<std::uint32_t>(
        meshopt_optimizeVertexFetchRemap(old_to_new.data(), new_idx.data(), new_idx.size(), vertex_count_));
  } else {
    std::vector<char> is_used(vertex_count_, 0);
    for (std::uint32_t v : new_idx) is_used[v] = 1;
    // When nothing is dropped each vertex keeps its number. When compacting, the survivors close
    // up: with 5 vertices of which 0, 3 and 4 are used, they become 0, 1 and 2.
    for (std::uint32_t v = 0; v < vertex_count_; ++v)
      if (is_used[v] || !drop_unused) old_to_new[v] = used++;
  }
  std::uint32_t new_vertex_count = used;
  if (!drop_unused) {
    // Vertices no face uses follow the others, in their old order.
    for (std::uint32_t v = 0; v < vertex_count_; ++v)
      if (old_to_new[v] == ~0u) old_to_new[v] = new_vertex_count++;
  }
  // The inverse table drives the vertex copy and is also what vertex_remap returns. In the example
  // above it is 0, 3, 4.
  std::vector<std::uint32_t> new_to_old(new_vertex_count);
  for (std::uint32_t v = 0; v < vertex_count_; ++v)
    if (old_to_new[v] != ~0u) new_to_old[old_to_new[v]] = v;

  // Adjacency of the kept faces, before anything changes.
  std::vector<std::uint32_t> adj_new;
  if (adjacency_out) {
    std::vector<std::uint32_t> adj_old(n_idx);
    // The caller's list is copied now and the output swapped in last, so adjacency_in may point
    // into the vector adjacency_out names.
    if (adjacency_in)
      std::copy(adjacency_in, adjacency_in + n_idx, adj_old.begin());
    else
      generate_adjacency(0.0f, adj_old.data());
    std::vector<std::uint32_t> face_old_to_new(face_count_, ADJ_NONE);
    for (std::size_t i = 0; i < kept.size(); ++i) face_old_to_new[kept[i]] = static_cast<std::uint32_t>(i);
    adj_new.resize(kept.size() * 3);
    for (std::size_t i = 0; i < kept.size(); ++i)
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t a = adj_old[3 * kept[i] + c];
        // The neighbour is translated to its new number. A neighbour that was dropped maps to
        // ADJ_NONE, and the comparison sends ADJ_NONE itself the same way.
        adj_new[3 * i + c] = a < face_count_ ? face_old_to_new[a] : ADJ_NONE;
      }
  }

  // Apply: vertices, indices, attributes, table.
  std::vector<std::uint8_t> verts(std::size_t(new_vertex_count) * stride_);
  for (std::uint32_t v = 0; v < new_vertex_count; ++v)
    std::memcpy(verts.data() + std::size_t(v) * stride_, vertices_.data() + std::size_t(new_to_old[v]) * stride_,
                stride_);
  std::vector<std::uint8_t> ind(new_idx.size() * (is_32bit() ? 4 : 2));
  for (std::size_t k = 0; k < new_idx.size(); ++k) {
    const std::uint32_t v = old_to_new[new_idx[k]];
    if (is_32bit()) {
      std::memcpy(ind.data() + 4 * k, &v, 4);
    } else {
      const auto v16 = static_cast<std::uint16_t>(v);
      std::memcpy(ind.data() + 2 * k, &v16, 2);
    }
  }
  std::vector<std::uint32_t> attrs(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) attrs[i] = attributes_[kept[i]];
  vertices_.swap(verts);
  indices_.swap(ind);
  // The lists are new and may differ in size, so the mirrors are told of a replacement and not of
  // a changed range.
  vb_gl_.replaced();
  ib_gl_.replaced();
  attributes_.swap(attrs);
  vertex_count_ = new_vertex_count;
  face_count_ = static_cast<std::uint32_t>(kept.size());
  // Sorting has made each attribute one unbroken run, so a single pass gives one range per
  // attribute. It reads the lists just swapped in, so it has to follow the swaps.
  if (sort) {
    table_.clear();
    for (std::uint32_t f = 0; f < face_count_;) {
      AttributeRange r;
      r.attrib_id = attributes_[f];
      r.face_start = f;
      std::uint32_t lo = ~0u, hi = 0;
      while (f < face_count_ && attributes_[f] == r.attrib_id) {
        for (int c = 0; c < 3; ++c) {
          const std::uint32_t v = index(3 * std::size_t(f) + c);
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
        ++f;
      }
      r.face_count = f - r.face_start;
      r.vertex_start = lo;
      // Covers the span from lowest to highest vertex, including any in between that the group
      // does not use: vertices 4, 9 and 6 give start 4 and count 6.
      r.vertex_count = hi - lo + 1;
      table_.push_back(r);
    }
  }
  if (adjacency_out) adjacency_out->swap(adj_new);
  if (face_remap) face_remap->assign(kept.begin(), kept.end());
  if (vertex_remap) vertex_remap->swap(new_to_old);
  return OK;
}

// Adds up face normals per representative, then gives every vertex the normalised sum of its own.
// All checks come before the lock, so no error return can leave the mesh locked.
long compute_normals(Mesh* mesh, const std::uint32_t* adjacency) {
  if (!mesh) return ERR_INVALIDCALL;
  const FvfLayout l = decode_fvf(mesh->get_fvf());
  if (l.normal < 0) return ERR_INVALIDCALL;
  const std::uint32_t nv = mesh->get_num_vertices(), nf = mesh->get_num_faces();
  for (std::size_t k = 0; k < std::size_t(nf) * 3; ++k)
    if (mesh->index(k) >= nv) return ERR_INVALIDDATA;
  if (adjacency)
    for (std::size_t k = 0; k < std::size_t(nf) * 3; ++k)
      if (adjacency[k] != ADJ_NONE && adjacency[k] >= nf) return ERR_INVALIDCALL;

  std::uint8_t* v = nullptr;
  // Flags of 0 make this a writing lock, which is what gets the new normals reported to the GL
  // mirror at the unlock.
  mesh->lock_vertex_buffer(0, &v);
  const std::uint32_t stride = mesh->get_num_bytes_per_vertex();
  // Without an adjacency list nothing is joined, and vertices share a normal only with themselves.
  Reps reps(nv);
  if (adjacency) {
    // Corners at one place on two neighbouring faces share their normal.
    for (std::uint32_t f = 0; f < nf; ++f)
      for (int e = 0; e < 3; ++e) {
        const std::uint32_t g = adjacency[3 * f + e];
        if (g == ADJ_NONE) continue;
        // Corners e and e + 1 are the ends of the shared edge. Each is compared by exact position
        // with all three corners of the neighbour, because the two faces may use different vertex
        // numbers for the same place.
        for (int c : {e, (e + 1) % 3}) {
          const std::uint32_t a = mesh->index(3 * std::size_t(f) + c);
          const Vec3 pa = position(v, stride, a);
          for (int d = 0; d < 3; ++d) {
            const std::uint32_t b = mesh->index(3 * std::size_t(g) + d);
            const Vec3 pb = position(v, stride, b);
            if (pa.x == pb.x && pa.y == pb.y && pa.z == pb.z) reps.join(a, b);
          }
        }
      }
  }
  std::vector<double> sum(std::size_t(nv) * 3, 0.0);
  for (std::uint32_t f = 0; f < nf; ++f) {
    const std::uint32_t i0 = mesh->index(3 * std::size_t(f)), i1 = mesh->index(3 * std::size_t(f) + 1),
                        i2 = mesh->index(3 * std::size_t(f) + 2);
    const Vec3 p0 = position(v, stride, i0), p1 = position(v, stride, i1), p2 = position(v, stride, i2);
    const double ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
    const double bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
    // Left unnormalised on purpose of the weighting: its length is twice the face's area. Points
    // (0,0,0), (2,0,0) and (0,3,0) give (0,0,6) for an area of 3, so large faces count for more.
    const double n[3] = {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
    for (std::uint32_t i : {i0, i1, i2}) {
      const std::uint32_t r = reps.find(i);
      for (int a = 0; a < 3; ++a) sum[3 * std::size_t(r) + a] += n[a];
    }
  }
  for (std::uint32_t i = 0; i < nv; ++i) {
    const std::uint32_t r = reps.find(i);
    const double* s = &sum[3 * std::size_t(r)];
    const double len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    float out[3] = {0.0f, 0.0f, 0.0f};
    // Vertices that no face uses, or whose face normals cancel out, have no direction and get
    // (0,0,0) instead of a division by zero.
    if (len > 0.0)
      for (int a = 0; a < 3; ++a) out[a] = static_cast<float>(s[a] / len);
    std::memcpy(v + std::size_t(i) * stride + l.normal, out, 12);
  }
  mesh->unlock_vertex_buffer();
  return OK;
}

}  // namespace gfx
