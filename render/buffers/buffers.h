// Vertex and index buffers and the buffers of meshes: creation in the three
// usual pools, locking with the right flags, copying with consistency
// checks, face counts, typed per-vertex access by vertex format (CVbProxy)
// and per-index access for 16- and 32-bit indices alike (CIbProxy), and the
// names of vertex formats (fvf) and surface formats (d3fmt).
//
// Locking for reading never discards: a dynamic buffer locked with discard
// hands out a fresh, empty buffer, so only a caller that rewrites the whole
// buffer locks it that way (LockVertexBuffer / LockIndexBuffer on a buffer).
// The proxies and the copy functions read, and lock without discard.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "core/math/vec.h"
#include "platform/gfx/d3dxmesh.h"
#include "platform/gfx/types.h"
#include "render/items/mycom.h"

namespace gfx {
class Device;
}

using VbPtr = CMyComPtr<gfx::VertexBuffer>;
using IbPtr = CMyComPtr<gfx::IndexBuffer>;
using MeshPtr = CMyComPtr<gfx::Mesh>;

// ---- creation: count vertices of format fvf (points: also usable for point
// sprites), or faces x 3 indices of 16 or 32 bits. A failure shows "Err
// Create VB" / "Err Create ib" with the result's name and gives an empty
// handle.
VbPtr CreateDynamicVb(gfx::Device* dev, std::uint32_t fvf, std::uint32_t count, bool points);
VbPtr CreateStaticVb(gfx::Device* dev, std::uint32_t fvf, std::uint32_t count, bool points);
VbPtr CreateManagedVb(gfx::Device* dev, std::uint32_t fvf, std::uint32_t count, bool points);
IbPtr CreateDynamicIb(gfx::Device* dev, std::uint32_t faces, bool is32);
IbPtr CreateStaticIb(gfx::Device* dev, std::uint32_t faces, bool is32);
IbPtr CreateManagedIb(gfx::Device* dev, std::uint32_t faces, bool is32);

// ---- locking the whole buffer; null when the lock fails. On a buffer: for
// rewriting it all (a dynamic buffer is discarded first). On a mesh: no
// flags. The ForRead forms lock read-only and never discard. Unlock with the
// buffer's or mesh's unlock.
std::uint8_t* LockVertexBuffer(gfx::VertexBuffer* vb);
std::uint8_t* LockVertexBuffer(const MeshPtr& mesh);
std::uint8_t* LockIndexBuffer(const IbPtr& ib);
std::uint8_t* LockIndexBuffer(const MeshPtr& mesh);
std::uint8_t* LockVertexBufferForRead(gfx::VertexBuffer* vb);
std::uint8_t* LockIndexBufferForRead(gfx::IndexBuffer* ib);

std::uint32_t GetFvf(gfx::VertexBuffer* vb);         // 0 for null
std::uint32_t GetFaceCount(const IbPtr& ib);         // bytes / 12 (32-bit) or / 6; 0 for null
bool Is32BitIndexBuffer(const MeshPtr& mesh);        // the mesh's 32-bit option
bool Is32BitIndexBuffer(const IbPtr& ib);            // format FMT_INDEX32

// ---- copies. faces / vertices 0 copies everything and asks for equal
// counts; otherwise that many, which both must have. A refusal shows its
// reason in a message box and answers false.
bool CopyIndexBuffer(const IbPtr& src, const IbPtr& dst, std::uint32_t faces);
bool CopyMeshIndexBuffer(const MeshPtr& src, const MeshPtr& dst, std::uint32_t faces);
bool CopyMeshVertexBuffer(const MeshPtr& src, const MeshPtr& dst, std::uint32_t vertices, bool positions_only);

// A scoped, locked view of a vertex buffer or of a mesh's vertices with
// typed access by element. It holds no reference: the buffer or mesh must
// outlive it. Formats it knows: 0x002, 0x012, 0x042, 0x102, 0x104, 0x112,
// 0x142, 0x144, 0x152, 0x202, 0x212, 0x244, 0x252; any other shows
// "<format name>，VbProxy中还未加入该fvf!" and only Position works. The
// accessor of an element the format lacks gives a scratch value, never the
// buffer's bytes. Vertex numbers are not checked.
class CVbProxy {
 public:
  explicit CVbProxy(gfx::Mesh* mesh);
  explicit CVbProxy(gfx::VertexBuffer* vb);
  ~CVbProxy();
  // The proxy holds a lock on someone else's buffer.
  CVbProxy(const CVbProxy&) = delete;
  CVbProxy& operator=(const CVbProxy&) = delete;

  // Locks without discarding (the proxy reads as well as writes); false when
  // the lock fails.
  bool lock();
  bool unlock();
  bool is_locked() const { return m_locked != 0; }

  std::uint8_t* p() const { return m_data; }
  int get_fvf_size() const { return m_stride; }
  int get_ver_count() const { return m_ver_count; }
  std::uint32_t get_fvf() const { return m_fvf; }
  // The element's byte offset in a vertex, -1 when the format lacks it.
  enum Element { RHW, NORMAL, PSIZE, DIFFUSE, SPECULAR, TEX1, TEX2, TEX3, TEX4 };
  int get_offset(Element e) const { return m_off[e]; }
  bool has(Element e) const { return m_off[e] >= 0; }

  VEC& Position(int i) { return *reinterpret_cast<VEC*>(m_data + std::size_t(i) * m_stride); }
  float& W(int i) { return at<float>(i, RHW); }
  VEC& Normal(int i) { return at<VEC>(i, NORMAL); }
  float& PointSize(int i) { return at<float>(i, PSIZE); }
  std::uint32_t& Diffuse(int i) { return at<std::uint32_t>(i, DIFFUSE); }
  std::uint32_t& Specular(int i) { return at<std::uint32_t>(i, SPECULAR); }
  VEC2& Tex1(int i) { return at<VEC2>(i, TEX1); }
  VEC2& Tex2(int i) { return at<VEC2>(i, TEX2); }
  VEC2& Tex3(int i) { return at<VEC2>(i, TEX3); }
  VEC2& Tex4(int i) { return at<VEC2>(i, TEX4); }

 private:
  void InitializeOffsets();
  template <class T>
  T& at(int i, Element e) {
    if (m_off[e] < 0) return *new (m_scratch) T{};
    return *reinterpret_cast<T*>(m_data + std::size_t(i) * m_stride + m_off[e]);
  }

  gfx::VertexBuffer* m_vb = nullptr;
  gfx::Mesh* m_mesh = nullptr;
  int m_locked = 0;
  std::uint8_t* m_data = nullptr;
  int m_stride = 0;
  int m_ver_count = 0;
  std::uint32_t m_fvf = 0;
  int m_off[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  alignas(16) unsigned char m_scratch[16] = {};
};

// A scoped, locked view of indices (an index buffer or a mesh's) that reads
// and writes 16- and 32-bit indices alike. It holds no reference. Index
// numbers are not checked.
class CIbProxy {
 public:
  explicit CIbProxy(gfx::Mesh* mesh);
  explicit CIbProxy(gfx::IndexBuffer* ib);
  ~CIbProxy();
  CIbProxy(const CIbProxy&) = delete;
  CIbProxy& operator=(const CIbProxy&) = delete;

  bool lock();
  bool unlock();
  std::uint32_t get(int i) const;
  // 16-bit indices keep the low 16 bits.
  void set(int i, std::uint32_t v);
  std::uint8_t* p() const { return m_data; }
  bool is32bit() const { return m_32bit; }
  int get_face_count() const { return m_face_count; }

 private:
  void Initialize();

  gfx::IndexBuffer* m_ib = nullptr;
  gfx::Mesh* m_mesh = nullptr;
  std::uint8_t* m_data = nullptr;
  bool m_32bit = false;
  int m_face_count = 0;
  int m_locked = 0;
};

// Vertex format helpers.
class fvf {
 public:
  // Bytes per vertex; 0 for a code that is not a vertex format.
  static int get_fvf_size(std::uint32_t code);
  // "Xyz" / "Xyzw", then the normal, diffuse, specular and texture-set parts
  // (",Nor", ",Dif", the specular part, ",Uv1" ... ",Uv4").
  static std::string get_fvf_name(std::uint32_t code);
  // 1 for the generated coordinates 0x10000, 0x20000, 0x30000, or an index
  // below the format's texture coordinate count (at most 8).
  static int does_fvf_have_such_coord_index(std::uint32_t code, int index);
};

enum FMT_CATEGORY { FMT_CAT_NORMAL = 0, FMT_CAT_BUMP = 1, FMT_CAT_BUMP_LUMINANCE = 2 };

// Surface format helpers.
class d3fmt {
 public:
  // The format's name ("A8R8G8B8", "DXT1", "INDEX16"); "Unknown" for 0 and
  // "fmt unknown" for a number that names no format.
  static std::string get_fmt_name(std::uint32_t format);
  // 1 for V8U8, Q8W8V8U8, V16U16; 2 for L6V5U5; 0 otherwise.
  static FMT_CATEGORY get_fmt_type(std::uint32_t format);
};
