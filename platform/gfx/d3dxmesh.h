// Vertex and index buffers and the mesh of the graphics layer.
//
// Buffers keep their bytes in system memory: `lock` hands them out, `unlock`
// ends the access. The device draws them from GL buffer objects that mirror
// those bytes (glbuffer.h): what a lock for writing covered reaches GL at
// the next draw, everything else stays there from before. A mesh is a
// vertex format, vertices, triangles as 16- or 32-bit indices, one attribute
// (subset number) per face and an attribute table; it clones itself into
// other formats, finds the faces next to each face, computes vertex normals
// and reorders itself for the vertex cache (with meshoptimizer).
//
// All of them are counted like the library's other shared objects: the count
// starts at 1 and the Release that brings it to 0 deletes the object. The
// device a buffer or mesh is made for may be null: nothing here needs GL.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/glbuffer.h"
#include "platform/gfx/result.h"
#include "platform/gfx/types.h"

// Pools, usages and lock flags are shared with textures.
#include "platform/gfx/texture.h"

namespace gfx {

class Device;

// Mesh options.
enum : std::uint32_t {
  MESH_32BIT = 0x001,
  MESH_DONOTCLIP = 0x020,
  MESH_POINTS = 0x040,
  MESH_RTPATCHES = 0x080,
  MESH_NPATCHES = 0x4000,
  MESH_VB_SYSTEMMEM = 0x010,
  MESH_VB_MANAGED = 0x020,
  MESH_VB_WRITEONLY = 0x040,
  MESH_VB_DYNAMIC = 0x080,
  MESH_IB_SYSTEMMEM = 0x100,
  MESH_IB_MANAGED = 0x200,
  MESH_IB_WRITEONLY = 0x400,
  MESH_IB_DYNAMIC = 0x800,
  MESH_SYSTEMMEM = 0x110,
  MESH_MANAGED = 0x220,
  MESH_WRITEONLY = 0x440,
  MESH_DYNAMIC = 0x880,
};

// Mesh optimisation flags.
enum : std::uint32_t {
  MESHOPT_COMPACT = 0x01000000,
  MESHOPT_ATTRSORT = 0x02000000,
  MESHOPT_VERTEXCACHE = 0x04000000,
  MESHOPT_STRIPREORDER = 0x08000000,
  MESHOPT_IGNOREVERTS = 0x10000000,
  MESHOPT_SHAREVB = 0x00001000,
};

// "No neighbour" in adjacency lists.
constexpr std::uint32_t ADJ_NONE = 0xFFFFFFFFu;

// ---------------------------------------------------------------- counting
class Counted {
 public:
  Counted() = default;
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  long AddRef() { return ++ref_; }
  long Release();
  long ref_count() const { return ref_; }

 protected:
  virtual ~Counted();

 private:
  long ref_ = 1;
};

// ---------------------------------------------------------------- buffers
struct BufferDesc {
  Format format = FMT_VERTEXDATA;  // FMT_INDEX16 / FMT_INDEX32 for index buffers
  std::uint32_t usage = 0;
  Pool pool = POOL_DEFAULT;
  std::uint32_t size = 0;  // bytes
  std::uint32_t fvf = 0;   // vertex buffers only
};

class Buffer : public Counted {
 public:
  const BufferDesc& desc() const { return desc_; }
  // Locks bytes [offset, offset + size) (size 0: to the end) and gives their
  // address. Locks nest. LOCK_DISCARD on a dynamic buffer, at the outermost
  // lock, gives a fresh buffer: the old bytes are gone (zeros). INVALIDCALL
  // for a range outside the buffer or a null out pointer.
  long lock(std::uint32_t offset, std::uint32_t size, std::uint8_t** data, std::uint32_t flags);
  long unlock();  // INVALIDCALL when not locked
  bool is_locked() const { return locks_ > 0; }
  // The flags of the most recent lock (for tests).
  std::uint32_t last_lock_flags() const { return last_flags_; }
  // The bytes, for drawing.
  const std::uint8_t* bytes() const { return data_.data(); }
  // Their GL copy, for the device.
  GlMirror& gl_mirror() const { return gl_; }

 protected:
  explicit Buffer(const BufferDesc& d);
  ~Buffer() override;

 private:
  BufferDesc desc_;
  std::vector<std::uint8_t> data_;
  int locks_ = 0;
  std::uint32_t last_flags_ = 0;
  // The bytes the locks since the outermost one may have written.
  std::uint32_t written_lo_ = 0, written_hi_ = 0;
  mutable GlMirror gl_;
};

class VertexBuffer : public Buffer {
 public:
  explicit VertexBuffer(const BufferDesc& d) : Buffer(d) {}

 protected:
  ~VertexBuffer() override;
};

class IndexBuffer : public Buffer {
 public:
  explicit IndexBuffer(const BufferDesc& d) : Buffer(d) {}

 protected:
  ~IndexBuffer() override;
};

// A buffer of `length` bytes. INVALIDCALL for a length of 0, an index format
// other than FMT_INDEX16 / FMT_INDEX32 or a null out pointer; OUTOFMEMORY
// when the bytes cannot be had. The new buffer's count is 1.
long create_vertex_buffer(Device* device, std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                          VertexBuffer** out);
long create_index_buffer(Device* device, std::uint32_t length, std::uint32_t usage, Format format, Pool pool,
                         IndexBuffer** out);

// ---------------------------------------------------------------- meshes
// The faces [face_start, face_start + face_count) use the vertices
// [vertex_start, vertex_start + vertex_count) and carry attribute attrib_id.
struct AttributeRange {
  std::uint32_t attrib_id = 0;
  std::uint32_t face_start = 0;
  std::uint32_t face_count = 0;
  std::uint32_t vertex_start = 0;
  std::uint32_t vertex_count = 0;
};

class Mesh : public Counted {
 public:
  std::uint32_t get_options() const { return options_; }
  std::uint32_t get_fvf() const { return fvf_; }
  std::uint32_t get_num_vertices() const { return vertex_count_; }
  std::uint32_t get_num_faces() const { return face_count_; }
  std::uint32_t get_num_bytes_per_vertex() const { return stride_; }
  bool is_32bit() const { return (options_ & MESH_32BIT) != 0; }
  Device* get_device() const { return device_; }

  // The whole vertex, index (3 per face, 2 or 4 bytes each) and attribute
  // lists. Locks nest; the flags are kept for tests only.
  long lock_vertex_buffer(std::uint32_t flags, std::uint8_t** data);
  long unlock_vertex_buffer();
  long lock_index_buffer(std::uint32_t flags, std::uint8_t** data);
  long unlock_index_buffer();
  long lock_attribute_buffer(std::uint32_t flags, std::uint32_t** data);
  long unlock_attribute_buffer();
  std::uint32_t last_vb_lock_flags() const { return vb_flags_; }
  std::uint32_t last_ib_lock_flags() const { return ib_flags_; }
  bool is_vb_locked() const { return vb_locks_ > 0; }
  bool is_ib_locked() const { return ib_locks_ > 0; }

  // Read access for drawing.
  const std::uint8_t* vertex_bytes() const { return vertices_.data(); }
  const std::uint8_t* index_bytes() const { return indices_.data(); }
  // Their GL copies, for the device.
  GlMirror& gl_vertices() const { return vb_gl_; }
  GlMirror& gl_indices() const { return ib_gl_; }
  // Index k (0 ... 3 * faces - 1), whatever its width.
  std::uint32_t index(std::size_t k) const;

  const std::vector<AttributeRange>& get_attribute_table() const { return table_; }
  long set_attribute_table(const AttributeRange* table, std::uint32_t count);

  // A copy with other options (memory flags and 16/32-bit indices) and
  // another vertex format: elements both formats have are copied, a new
  // diffuse colour is opaque white, other new elements are zero. INVALIDCALL
  // when 16-bit indices are asked for a mesh of more than 65535 vertices or
  // the format has no position; the copy's count is 1.
  long clone_mesh_fvf(std::uint32_t options, std::uint32_t fvf, Device* device, Mesh** out) const;

  // For face f, the faces across its edges (v0, v1), (v1, v2), (v2, v0) in
  // adjacency[3 f ... 3 f + 2], ADJ_NONE where there is none. Vertices whose
  // positions differ by at most epsilon on every axis count as one.
  long generate_adjacency(float epsilon, std::uint32_t* adjacency) const;

  // Reorders in place. MESHOPT_COMPACT drops faces made of the invalid index
  // (all three 0xFFFF / 0xFFFFFFFF) and vertices no face uses;
  // MESHOPT_ATTRSORT groups the faces by attribute and rebuilds the
  // attribute table; MESHOPT_VERTEXCACHE (which implies the sort) orders the
  // faces of each group for the vertex cache and the vertices by first use.
  // Every kept triangle keeps its three vertices. adjacency_in may be null;
  // when given it must hold 3 entries per face. adjacency_out (3 per kept
  // face), face_remap (new face -> old face) and vertex_remap (new vertex
  // -> old vertex) are filled when given.
  long optimize_inplace(std::uint32_t flags, const std::uint32_t* adjacency_in,
                        std::vector<std::uint32_t>* adjacency_out, std::vector<std::uint32_t>* face_remap,
                        std::vector<std::uint32_t>* vertex_remap);

 private:
  friend long create_mesh_fvf(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, Device*, Mesh**);
  Mesh() = default;
  ~Mesh() override;

  std::uint32_t options_ = 0;
  std::uint32_t fvf_ = 0;
  std::uint32_t stride_ = 0;
  std::uint32_t vertex_count_ = 0;
  std::uint32_t face_count_ = 0;
  Device* device_ = nullptr;
  std::vector<std::uint8_t> vertices_;
  std::vector<std::uint8_t> indices_;
  std::vector<std::uint32_t> attributes_;
  std::vector<AttributeRange> table_;
  int vb_locks_ = 0, ib_locks_ = 0, attr_locks_ = 0;
  std::uint32_t vb_flags_ = 0, ib_flags_ = 0;
  bool vb_written_ = false, ib_written_ = false;  // a lock since the outermost one may write
  mutable GlMirror vb_gl_, ib_gl_;
};

// A mesh of `faces` faces and `vertices` vertices, all zero, attributes 0 and
// an empty attribute table. INVALIDCALL for 0 faces or vertices, a vertex
// format without position or an unknown one, 16-bit indices with more than
// 65535 vertices, or a null out pointer; OUTOFMEMORY when the memory cannot
// be had. Counts above 2^26 are refused as too large.
long create_mesh_fvf(std::uint32_t faces, std::uint32_t vertices, std::uint32_t options, std::uint32_t fvf,
                     Device* device, Mesh** out);

// Vertex normals of a mesh with normals: each vertex gets the normalised sum
// of the area-weighted normals ((v1 - v0) x (v2 - v0)) of the faces using it.
// With an adjacency list, vertices at the same place on two faces that are
// neighbours in the list share their normal. INVALIDCALL for a mesh without
// normals, or an adjacency list naming faces the mesh does not have.
long compute_normals(Mesh* mesh, const std::uint32_t* adjacency);

}  // namespace gfx
