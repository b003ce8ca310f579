/*
 * Creates vertex and index buffers, locks and copies them, and gives element access to their
 * contents. Creation goes through two helpers that check the size and report a failure; the copy
 * functions check formats and counts first and show a message when these do not fit. The two
 * proxies keep a mesh or a raw buffer locked from construction to destruction and take layout,
 * stride and counts from it beforehand. Lock flags matter throughout: contents may be discarded
 * only when the whole buffer is about to be rewritten. The last functions decode vertex format
 * codes and name pixel formats.
 */
#include "render/buffers/buffers.h"

#include <cstring>
#include <limits>

#include "platform/gfx/fvf.h"
#include "platform/gfx/result.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"

namespace {

void say(const char* text) { platform::ui::message_box(text, {}, platform::ui::Buttons::Ok); }

// The byte length is computed in 64 bits so that an oversized request is refused instead of
// wrapping to a small buffer: 134,217,728 vertices of 32 bytes make 2^32 bytes, one more than
// fits, and count as out of memory without asking the device. A failure is reported here and gives
// an empty pointer, which callers have to check.
VbPtr create_vb(gfx::Device* dev, std::uint32_t code, std::uint32_t count, bool points, std::uint32_t usage,
                gfx::Pool pool) {
  const std::uint64_t length = std::uint64_t(gfx::fvf_vertex_size(code)) * count;
  gfx::VertexBuffer* vb = nullptr;
  const long hr = length > std::numeric_limits<std::uint32_t>::max()
                      ? gfx::ERR_OUTOFMEMORY
                      : gfx::create_vertex_buffer(dev, static_cast<std::uint32_t>(length),
                                                  usage | (points ? gfx::USAGE_POINTS : 0u), code, pool, &vb);
  if (gfx::failed(hr)) {
    MsgErr(hr, "Err Create VB");
    return VbPtr();
  }
  return make_com_ptr(vb);
}

IbPtr create_ib(gfx::Device* dev, std::uint32_t faces, bool is32, std::uint32_t usage, gfx::Pool pool) {
  // Three indices a face of 2 or 4 bytes: 100 faces take 600 bytes, or 1200 with 32-bit indices.
  // The 64-bit product guards against wrapping as in create_vb.
  const std::uint64_t length = std::uint64_t(faces) * 3 * (is32 ? 4 : 2);
  gfx::IndexBuffer* ib = nullptr;
  const long hr = length > std::numeric_limits<std::uint32_t>::max()
                      ? gfx::ERR_OUTOFMEMORY
                      : gfx::create_index_buffer(dev, static_cast<std::uint32_t>(length), usage,
                                                 is32 ? gfx::FMT_INDEX32 : gfx::FMT_INDEX16, pool, &ib);
  if (gfx::failed(hr)) {
    MsgErr(hr, "Err Create ib");
    return IbPtr();
  }
  return make_com_ptr(ib);
}

constexpr std::uint32_t kDynamicUsage = gfx::USAGE_DYNAMIC | gfx::USAGE_WRITEONLY;  // 0x208

// Offset 0 with size 0 locks the whole buffer. A null result means that nothing is locked, so the
// caller unlocks only after getting a pointer.
std::uint8_t* lock_buffer(gfx::Buffer* b, std::uint32_t flags) {
  if (!b) return nullptr;
  std::uint8_t* p = nullptr;
  return gfx::failed(b->lock(0, 0, &p, flags)) ? nullptr : p;
}

// A dynamic buffer is discarded only when it is rewritten whole.
std::uint32_t rewrite_flags(const gfx::Buffer* b) {
  // The choice rests on the usage the buffer was created with, so static and managed buffers keep
  // their contents under the same call.
  return (b->desc().usage & gfx::USAGE_DYNAMIC) ? (gfx::LOCK_DISCARD | gfx::LOCK_NOSYSLOCK) : gfx::LOCK_NOSYSLOCK;
}

}  // namespace

VbPtr CreateDynamicVb(gfx::Device* dev, std::uint32_t code, std::uint32_t count, bool points) {
  return create_vb(dev, code, count, points, kDynamicUsage, gfx::POOL_DEFAULT);
}
VbPtr CreateStaticVb(gfx::Device* dev, std::uint32_t code, std::uint32_t count, bool points) {
  return create_vb(dev, code, count, points, 0, gfx::POOL_DEFAULT);
}
VbPtr CreateManagedVb(gfx::Device* dev, std::uint32_t code, std::uint32_t count, bool points) {
  return create_vb(dev, code, count, points, 0, gfx::POOL_MANAGED);
}
IbPtr CreateDynamicIb(gfx::Device* dev, std::uint32_t faces, bool is32) {
  return create_ib(dev, faces, is32, kDynamicUsage, gfx::POOL_DEFAULT);
}
IbPtr CreateStaticIb(gfx::Device* dev, std::uint32_t faces, bool is32) {
  return create_ib(dev, faces, is32, 0, gfx::POOL_DEFAULT);
}
IbPtr CreateManagedIb(gfx::Device* dev, std::uint32_t faces, bool is32) {
  return create_ib(dev, faces, is32, 0, gfx::POOL_MANAGED);
}

// For a dynamic buffer the old contents are gone after this lock, so the caller must write every
// vertex it wants to keep; use LockVertexBufferForRead to look at existing data.
std::uint8_t* LockVertexBuffer(gfx::VertexBuffer* vb) { return vb ? lock_buffer(vb, rewrite_flags(vb)) : nullptr; }

std::uint8_t* LockIndexBuffer(const IbPtr& ib) { return ib ? lock_buffer(ib.get(), rewrite_flags(ib.get())) : nullptr; }

std::uint8_t* LockVertexBufferForRead(gfx::VertexBuffer* vb) {
  return lock_buffer(vb, gfx::LOCK_READONLY | gfx::LOCK_NOSYSLOCK);
}

std::uint8_t* LockIndexBufferForRead(gfx::IndexBuffer* ib) {
  return lock_buffer(ib, gfx::LOCK_READONLY | gfx::LOCK_NOSYSLOCK);
}

// Unlike the raw buffer overload, this locks with flags 0 and discards nothing, so it serves for
// reading as well as for partial writes. The caller unlocks through the mesh.
std::uint8_t* LockVertexBuffer(const MeshPtr& mesh) {
  std::uint8_t* p = nullptr;
  if (!mesh || gfx::failed(mesh->lock_vertex_buffer(0, &p))) return nullptr;
  return p;
}

std::uint8_t* LockIndexBuffer(const MeshPtr& mesh) {
  std::uint8_t* p = nullptr;
  if (!mesh || gfx::failed(mesh->lock_index_buffer(0, &p))) return nullptr;
  return p;
}

std::uint32_t GetFvf(gfx::VertexBuffer* vb) { return vb ? vb->desc().fvf : 0; }

// A face takes 3 x 4 = 12 or 3 x 2 = 6 bytes, so a 16-bit buffer of 600 bytes holds 100 faces.
// Leftover bytes too few for a face are not counted.
std::uint32_t GetFaceCount(const IbPtr& ib) {
  if (!ib) return 0;
  return ib->desc().size / (Is32BitIndexBuffer(ib) ? 12 : 6);
}

bool Is32BitIndexBuffer(const MeshPtr& mesh) { return mesh && (mesh->get_options() & gfx::MESH_32BIT) != 0; }

// A null buffer reads as 16-bit, so callers that need to tell the two apart test the pointer
// first.
bool Is32BitIndexBuffer(const IbPtr& ib) { return ib && ib->desc().format == gfx::FMT_INDEX32; }

// With faces 0 the whole buffer is copied and both must hold the same number of faces; otherwise
// both must hold at least that many. Indices are copied as raw bytes, so the two formats have to
// agree.
bool CopyIndexBuffer(const IbPtr& src, const IbPtr& dst, std::uint32_t faces) {
  if (!src || !dst) {
    say("0 pointer");
    return false;
  }
  const bool is32 = Is32BitIndexBuffer(src);
  if (is32 != Is32BitIndexBuffer(dst)) {
    say("ib format not equal");
    return false;
  }
  const std::uint32_t fs = GetFaceCount(src), fd = GetFaceCount(dst);
  std::uint32_t count = faces;
  if (faces != 0) {
    if (fs < faces || fd < faces) {
      say("too many copy face count");
      return false;
    }
  } else {
    if (fs != fd) {
      say("face count not match");
      return false;
    }
    count = fs;
  }
  const std::size_t bytes = std::size_t(count) * (is32 ? 12 : 6);
  // The source is read, so never discarded; the destination only when all of
  // it is rewritten.
  std::uint8_t* s = LockIndexBufferForRead(src.get());
  // Copying 10 faces of 16 bits into a buffer of 100 writes 60 of its 600 bytes. Discarding would
  // lose the other 540, so a partial copy locks without it.
  std::uint8_t* d = bytes == dst->desc().size ? LockIndexBuffer(dst) : lock_buffer(dst.get(), gfx::LOCK_NOSYSLOCK);
  if (s && d && src.get() != dst.get()) std::memmove(d, s, bytes);
  // Either lock can fail alone, so each side is released only if it was obtained, and success
  // needs both.
  if (s) src->unlock();
  if (d) dst->unlock();
  return s && d;
}

// Faces 0 means all faces of the source here, and the destination may be larger: 50 faces copied
// into a mesh of 80 leave its last 30 unchanged. This is looser than CopyIndexBuffer, which wants
// equal counts in that case.
bool CopyMeshIndexBuffer(const MeshPtr& src, const MeshPtr& dst, std::uint32_t faces) {
  if (!src || !dst) {
    say("0 pointer");
    return false;
  }
  const bool is32 = Is32BitIndexBuffer(src);
  if (is32 != Is32BitIndexBuffer(dst)) {
    say("copy mesh index buffer err");
    return false;
  }
  const std::uint32_t fs = src->get_num_faces(), fd = dst->get_num_faces();
  std::uint32_t count = fs;
  if (faces != 0) {
    if (fs < faces) {
      say("copy mesh ib err");
      return false;
    }
    count = faces;
  }
  if (fd < count) {
    say("copy mesh ib err");
    return false;
  }
  std::uint8_t* s = LockIndexBuffer(src);
  std::uint8_t* d = LockIndexBuffer(dst);
  if (s && d) std::memmove(d, s, std::size_t(count) * (is32 ? 12 : 6));
  if (s) src->unlock_index_buffer();
  if (d) dst->unlock_index_buffer();
  return s && d;
}

// A full copy moves whole vertices and so needs equal vertex formats. With positions_only the
// formats may differ, and the destination keeps its other vertex elements. Vertices 0 demands
// equal vertex counts; any other value must fit both meshes.
bool CopyMeshVertexBuffer(const MeshPtr& src, const MeshPtr& dst, std::uint32_t vertices, bool positions_only) {
  if (!src || !dst) {
    say("0 pointer");
    return false;
  }
  if (src->get_fvf() != dst->get_fvf() && !positions_only) {
    say("mesh fvf not match");
    return false;
  }
  const std::uint32_t vs = src->get_num_vertices(), vd = dst->get_num_vertices();
  std::uint32_t count = vertices;
  if (vertices != 0) {
    if (vs < vertices || vd < vertices) {
      say("too many copy ver count");
      return false;
    }
  } else {
    if (vs != vd) {
      say("mesh ver count not match");
      return false;
    }
    count = vs;
  }
  if (positions_only) {
    // Each proxy works with the stride of its own mesh, which lets a position move between
    // vertices of different sizes. Both unlock when they leave this block.
    CVbProxy s(src.get()), d(dst.get());
    for (std::uint32_t i = 0; i < count; ++i) {
      const VEC p = s.Position(static_cast<int>(i));
      d.Position(static_cast<int>(i)) = p;
    }
    return true;
  }
  std::uint8_t* s = LockVertexBuffer(src);
  std::uint8_t* d = LockVertexBuffer(dst);
  // The source's vertex size holds for both sides, because differing formats were refused above.
  if (s && d) std::memmove(d, s, std::size_t(count) * src->get_num_bytes_per_vertex());
  if (s) src->unlock_vertex_buffer();
  if (d) dst->unlock_vertex_buffer();
  return s && d;
}

// ---------------------------------------------------------------- CVbProxy

CVbProxy::CVbProxy(gfx::Mesh* mesh) : m_mesh(mesh) {
  InitializeOffsets();
  lock();
}

// The offsets are read from the description, which needs no lock, so format and counts are set
// even when the lock fails.
CVbProxy::CVbProxy(gfx::VertexBuffer* vb) : m_vb(vb) {
  InitializeOffsets();
  lock();
}

CVbProxy::~CVbProxy() { unlock(); }

// Locking again while locked does nothing, so one unlock() releases it. No discard flag is passed,
// since the proxy reads and changes single elements and the rest must survive.
bool CVbProxy::lock() {
  if (m_locked) return true;
  std::uint8_t* p = nullptr;
  if (m_vb) {
    p = lock_buffer(m_vb, gfx::LOCK_NOSYSLOCK);
  } else if (m_mesh && gfx::failed(m_mesh->lock_vertex_buffer(0, &p))) {
    p = nullptr;
  }
  if (!p) return false;
  m_data = p;
  m_locked = 1;
  return true;
}

// Releases through the same object that lock() used, the raw buffer before the mesh. Clearing
// m_locked lets the destructor run after an explicit unlock() without releasing twice. m_data
// keeps its old value, so m_locked alone tells whether it may be used.
bool CVbProxy::unlock() {
  if (m_locked) {
    if (m_vb)
      m_vb->unlock();
    else if (m_mesh)
      m_mesh->unlock_vertex_buffer();
    m_locked = 0;
  }
  return true;
}

void CVbProxy::InitializeOffsets() {
  if (m_vb) {
    m_fvf = m_vb->desc().fvf;
    m_stride = fvf::get_fvf_size(m_fvf);
    // A format of size 0 would divide by zero here, so it counts as no vertices.
    m_ver_count = m_stride > 0 ? static_cast<int>(m_vb->desc().size / static_cast<std::uint32_t>(m_stride)) : 0;
  } else if (m_mesh) {
    m_fvf = m_mesh->get_fvf();
    m_stride = fvf::get_fvf_size(m_fvf);
    m_ver_count = static_cast<int>(m_mesh->get_num_vertices());
  }
  struct Row {
    std::uint32_t code;
    int off[9];  // rhw, normal, psize, diffuse, specular, tex1 ... tex4
  };
  // Byte offsets within a vertex, -1 for an absent element. Code 0x152 has a position of 12 bytes
  // at 0, the normal at 12, the diffuse colour at 24 and the first texture coordinates at 28,
  // which makes 36 bytes in all.
  static const Row rows[] = {
      {0x002, {-1, -1, -1, -1, -1, -1, -1, -1, -1}}, {0x012, {-1, 12, -1, -1, -1, -1, -1, -1, -1}},
      {0x042, {-1, -1, -1, 12, -1, -1, -1, -1, -1}}, {0x102, {-1, -1, -1, -1, -1, 12, -1, -1, -1}},
      {0x104, {12, -1, -1, -1, -1, 16, -1, -1, -1}}, {0x112, {-1, 12, -1, -1, -1, 24, -1, -1, -1}},
      {0x142, {-1, -1, -1, 12, -1, 16, -1, -1, -1}}, {0x144, {12, -1, -1, 16, -1, 20, -1, -1, -1}},
      {0x152, {-1, 12, -1, 24, -1, 28, -1, -1, -1}}, {0x202, {-1, -1, -1, -1, -1, 12, 20, -1, -1}},
      {0x212, {-1, 12, -1, -1, -1, 24, 32, -1, -1}}, {0x244, {12, -1, -1, 16, -1, 20, 28, -1, -1}},
      {0x252, {-1, 12, -1, 24, -1, 28, 36, -1, -1}},
  };
  // The whole code must match, not just some bits, so a new vertex format needs its own row, with
  // the offsets in the order of m_off.
  for (const Row& r : rows)
    if (r.code == m_fvf) {
      std::memcpy(m_off, r.off, sizeof m_off);
      return;
    }
  // An unlisted format marks every optional element as absent and names the format in a message;
  // stride and vertex count set above stay usable.
  for (int& o : m_off) o = -1;
  platform::ui::message_box(fvf::get_fvf_name(m_fvf) + "，VbProxy中还未加入该fvf!", {}, platform::ui::Buttons::Ok);
}

// ---------------------------------------------------------------- CIbProxy

CIbProxy::CIbProxy(gfx::Mesh* mesh) : m_mesh(mesh) {
  Initialize();
  lock();
}

CIbProxy::CIbProxy(gfx::IndexBuffer* ib) : m_ib(ib) {
  Initialize();
  lock();
}

CIbProxy::~CIbProxy() { unlock(); }

// Sets index width and face count before the lock; get() and set() depend on the width to find an
// index. A 16-bit buffer of 600 bytes gives 600 / 2 / 3 = 100 faces.
void CIbProxy::Initialize() {
  if (m_ib) {
    m_32bit = m_ib->desc().format == gfx::FMT_INDEX32;
    m_face_count = static_cast<int>(m_ib->desc().size / (m_32bit ? 4 : 2) / 3);
  } else if (m_mesh) {
    m_32bit = m_mesh->is_32bit();
    m_face_count = static_cast<int>(m_mesh->get_num_faces());
  }
}

// Follows the same pattern as CVbProxy::lock: repeated calls are harmless, existing indices are
// kept, and m_data changes only on success.
bool CIbProxy::lock() {
  if (m_locked) return true;
  std::uint8_t* p = nullptr;
  if (m_ib) {
    p = lock_buffer(m_ib, gfx::LOCK_NOSYSLOCK);
  } else if (m_mesh && gfx::failed(m_mesh->lock_index_buffer(0, &p))) {
    p = nullptr;
  }
  if (!p) return false;
  m_data = p;
  m_locked = 1;
  return true;
}

bool CIbProxy::unlock() {
  if (m_locked) {
    if (m_ib)
      m_ib->unlock();
    else if (m_mesh)
      m_mesh->unlock_index_buffer();
    m_locked = 0;
  }
  return true;
}

// i counts single indices, not faces: face f uses 3f, 3f + 1 and 3f + 2. There is no range or lock
// check, so the proxy must be locked and i within the buffer. Copying the bytes avoids reading
// them through a pointer of another type.
std::uint32_t CIbProxy::get(int i) const {
  if (m_32bit) {
    std::uint32_t v;
    std::memcpy(&v, m_data + 4 * std::size_t(i), 4);
    return v;
  }
  std::uint16_t v;
  std::memcpy(&v, m_data + 2 * std::size_t(i), 2);
  return v;
}

void CIbProxy::set(int i, std::uint32_t v) {
  if (m_32bit) {
    std::memcpy(m_data + 4 * std::size_t(i), &v, 4);
  } else {
    // Only the low 16 bits are stored: 70000 would become 4464, so values for a 16-bit buffer must
    // stay at or below 65535.
    const auto v16 = static_cast<std::uint16_t>(v);
    std::memcpy(m_data + 2 * std::size_t(i), &v16, 2);
  }
}

// ---------------------------------------------------------------- fvf, d3fmt

int fvf::get_fvf_size(std::uint32_t code) { return static_cast<int>(gfx::fvf_vertex_size(code)); }

// Builds the name from the bits of the code: 0x152 gives "Xyz,Nor,Dif,Uv1". The number after Uv is
// the count of texture coordinate sets; a count of 0 or above 4 adds nothing.
std::string fvf::get_fvf_name(std::uint32_t code) {
  std::string s;
  if (code & 0x002) s += "Xyz";
  if (code & 0x004) s += "Xyzw";
  if (code & 0x010) s += ",Nor";
  if (code & 0x040) s += ",Dif";
  if (code & 0x080) s += ",Spec";
  const std::uint32_t tex = (code >> 8) & 0xF;
  if (tex >= 1 && tex <= 4) s += ",Uv" + std::to_string(tex);
  return s;
}

// The three large values are accepted whatever the code holds. Other indices must be below the
// number of coordinate sets in the code: 0x252 has two, so 0 and 1 pass while 2 and negative
// values fail.
int fvf::does_fvf_have_such_coord_index(std::uint32_t code, int index) {
  if (index == 0x10000 || index == 0x20000 || index == 0x30000) return 1;
  const int count = static_cast<int>((code >> 8) & 0xF);
  return (index >= 0 && index < 8 && index < count) ? 1 : 0;
}

std::string d3fmt::get_fmt_name(std::uint32_t format) {
  struct Entry {
    std::uint32_t code;
    const char* name;
  };
  static const Entry names[] = {
      {gfx::FMT_R8G8B8, "R8G8B8"},       {gfx::FMT_A8R8G8B8, "A8R8G8B8"},
      {gfx::FMT_X8R8G8B8, "X8R8G8B8"},   {gfx::FMT_R5G6B5, "R5G6B5"},
      {gfx::FMT_X1R5G5B5, "X1R5G5B5"},   {gfx::FMT_A1R5G5B5, "A1R5G5B5"},
      {gfx::FMT_A4R4G4B4, "A4R4G4B4"},   {gfx::FMT_R3G3B2, "R3G3B2"},
      {gfx::FMT_A8, "A8"},               {gfx::FMT_A8R3G3B2, "A8R3G3B2"},
      {gfx::FMT_X4R4G4B4, "X4R4G4B4"},   {gfx::FMT_A2B10G10R10, "A2B10G10R10"},
      {gfx::FMT_G16R16, "G16R16"},       {gfx::FMT_A8P8, "A8P8"},
      {gfx::FMT_P8, "P8"},               {gfx::FMT_L8, "L8"},
      {gfx::FMT_A8L8, "A8L8"},           {gfx::FMT_A4L4, "A4L4"},
      {gfx::FMT_V8U8, "V8U8"},           {gfx::FMT_L6V5U5, "L6V5U5"},
      {gfx::FMT_X8L8V8U8, "X8L8V8U8"},   {gfx::FMT_Q8W8V8U8, "Q8W8V8U8"},
      {gfx::FMT_V16U16, "V16U16"},       {gfx::FMT_W11V11U10, "W11V11U10"},
      {gfx::FMT_A2W10V10U10, "A2W10V10U10"}, {gfx::FMT_UYVY, "UYVY"},
      {gfx::FMT_YUY2, "YUY2"},           {gfx::FMT_DXT1, "DXT1"},
      {gfx::FMT_DXT2, "DXT2"},           {gfx::FMT_DXT3, "DXT3"},
      {gfx::FMT_DXT4, "DXT4"},           {gfx::FMT_DXT5, "DXT5"},
      {gfx::FMT_D16_LOCKABLE, "D16_LOCKABLE"}, {gfx::FMT_D32, "D32"},
      {gfx::FMT_D15S1, "D15S1"},         {gfx::FMT_D24S8, "D24S8"},
      {gfx::FMT_D16, "D16"},             {gfx::FMT_D24X8, "D24X8"},
      {gfx::FMT_D24X4S4, "D24X4S4"},     {gfx::FMT_VERTEXDATA, "VERTEXDATA"},
      {gfx::FMT_INDEX16, "INDEX16"},     {gfx::FMT_INDEX32, "INDEX32"},
  };
  // FMT_UNKNOWN is a value of its own and gets "Unknown"; a code missing from the table ends as
  // "fmt unknown", so the two cases can be told apart.
  if (format == gfx::FMT_UNKNOWN) return "Unknown";
  for (const Entry& e : names)
    if (e.code == format) return e.name;
  return "fmt unknown";
}

// Formats not listed here, FMT_UNKNOWN included, fall into the normal category.
FMT_CATEGORY d3fmt::get_fmt_type(std::uint32_t format) {
  switch (format) {
    case gfx::FMT_V8U8:
    case gfx::FMT_Q8W8V8U8:
    case gfx::FMT_V16U16:
      return FMT_CAT_BUMP;
    case gfx::FMT_L6V5U5:
      return FMT_CAT_BUMP_LUMINANCE;
    default:
      return FMT_CAT_NORMAL;
  }
}
