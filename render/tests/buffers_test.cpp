// Vertex and index buffers: creation, lock flags, copies and their refusals,
// the typed vertex view against the vertex-format layout, and the names of
// vertex and surface formats.
#include "render/buffers/buffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/gfx/fvf.h"
#include "testsupport/testsupport.h"

namespace {

// Checks vertex and index buffers from creation to copying, along with the tables that describe
// their formats. The format tests compare the typed view's offsets with a layout computed here
// from the format bits. The buffer tests then look at sizes, usage and lock flags, and at what a
// lock does to the contents. The copy tests fill buffers through the proxies, let those go out of
// scope to release their locks, copy, and read the result back; refusals are recognised by the
// recorded message texts.
MeshPtr make_mesh(std::uint32_t faces, std::uint32_t vertices, std::uint32_t options, std::uint32_t code) {
  gfx::Mesh* m = nullptr;
  EXPECT_EQ(gfx::create_mesh_fvf(faces, vertices, options, code, nullptr, &m), gfx::OK);
  return make_com_ptr(m);
}

// ---- formats ----

// Byte sizes of the elements, from the format's bits, computed here.
struct Layout {
  // An offset of -1 means that the format lacks the element, the same answer get_offset is
  // expected to give.
  int size, rhw, normal, diffuse, tex1, tex2;
};

// Elements are packed in a fixed order, so one that is present pushes back those after it. For
// 0x152 the normal is at 12, the diffuse colour at 24, the first texture pair at 28, and the size
// is 36.
Layout expected_layout(std::uint32_t code) {
  Layout l{0, -1, -1, -1, -1, -1};
  int off = 12;  // x, y, z
  if (code & 0x004) {
    // The fourth position component adds 4 bytes, so the next element starts at 16: 0x144 puts
    // diffuse at 16 and the texture pair at 20, for a size of 28.
    l.rhw = 12;
    off = 16;
  }
  if (code & 0x010) {
    l.normal = off;
    off += 12;
  }
  if (code & 0x040) {
    l.diffuse = off;
    off += 4;
  }
  // These four bits hold a count of coordinate sets, not a flag for each one; a set is taken as
  // two floats, 8 bytes.
  const int tex = (code >> 8) & 0xF;
  if (tex >= 1) {
    l.tex1 = off;
    off += 8;
  }
  if (tex >= 2) {
    l.tex2 = off;
    off += 8;
  }
  l.size = off;
  return l;
}

TEST(VbProxy, OffsetsOfEveryKnownFormat) {
  lftest::MessageBoxRecorder boxes;
  for (std::uint32_t code :
       {0x002u, 0x012u, 0x042u, 0x102u, 0x104u, 0x112u, 0x142u, 0x144u, 0x152u, 0x202u, 0x212u, 0x244u, 0x252u}) {
    const Layout want = expected_layout(code);
    EXPECT_EQ(fvf::get_fvf_size(code), want.size) << std::hex << code;
    MeshPtr m = make_mesh(1, 3, gfx::MESH_SYSTEMMEM, code);
    // Declared after the mesh, so the view is gone before the mesh handle lets go of the buffer it
    // has locked.
    CVbProxy vb(m.get());
    EXPECT_EQ(vb.get_fvf(), code);
    EXPECT_EQ(vb.get_fvf_size(), want.size);
    EXPECT_EQ(vb.get_ver_count(), 3);
    EXPECT_EQ(vb.get_offset(CVbProxy::RHW), want.rhw) << std::hex << code;
    EXPECT_EQ(vb.get_offset(CVbProxy::NORMAL), want.normal) << std::hex << code;
    EXPECT_EQ(vb.get_offset(CVbProxy::DIFFUSE), want.diffuse) << std::hex << code;
    EXPECT_EQ(vb.get_offset(CVbProxy::TEX1), want.tex1) << std::hex << code;
    EXPECT_EQ(vb.get_offset(CVbProxy::TEX2), want.tex2) << std::hex << code;
    EXPECT_EQ(vb.get_offset(CVbProxy::SPECULAR), -1);
    EXPECT_EQ(vb.get_offset(CVbProxy::PSIZE), -1);
    EXPECT_EQ(vb.get_offset(CVbProxy::TEX3), -1);
  }
  // The view reports a format it does not know in a message box, so an empty record shows that the
  // codes above were all recognised.
  EXPECT_EQ(boxes.count(), 0u);
}

TEST(VbProxy, ElementsLieWhereTheFormatPutsThem) {
  MeshPtr m = make_mesh(1, 4, gfx::MESH_SYSTEMMEM, 0x152);
  CVbProxy vb(m.get());
  ASSERT_TRUE(vb.is_locked());
  for (int i = 0; i < 4; ++i) {
    // Format 0x152 takes 36 bytes a vertex, so vertex 2 starts at byte 72 and its diffuse colour
    // at 96.
    const std::uint8_t* v = vb.p() + 36 * i;
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(&vb.Position(i)), v);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(&vb.Normal(i)), v + 12);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(&vb.Diffuse(i)), v + 24);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(&vb.Tex1(i)), v + 28);
  }
  vb.Diffuse(2) = 0x11223344u;
  std::uint32_t raw;
  std::memcpy(&raw, vb.p() + 2 * 36 + 24, 4);
  EXPECT_EQ(raw, 0x11223344u);
  EXPECT_TRUE(m->is_vb_locked());
  // An explicit unlock ends the lock while the view still exists; the references it gave out must
  // not be used after this.
  vb.unlock();
  EXPECT_FALSE(m->is_vb_locked());
}

TEST(VbProxy, UnknownFormatSaysSoAndOnlyPositionWorks) {
  lftest::MessageBoxRecorder boxes;
  MeshPtr m = make_mesh(1, 2, gfx::MESH_SYSTEMMEM, 0x0C2);  // position, diffuse, specular
  {
    // The inner scope destroys the view, and with it the lock, before the raw bytes are read
    // below.
    CVbProxy vb(m.get());
    vb.Position(1) = VEC(1, 2, 3);
    vb.Diffuse(1) = 0xDEADBEEFu;  // the format has it, the view does not: nothing is written
  }
  ASSERT_EQ(boxes.texts(), std::vector<std::string>{"Xyz,Dif,Spec，VbProxy中还未加入该fvf!"});
  // Position takes 12 bytes and the two colours 4 each, which gives the stride of 20; the diffuse
  // colour then sits at byte 12 of the vertex.
  const std::uint8_t* v = m->vertex_bytes() + 20;  // vertex 1 of 20 bytes
  VEC p;
  std::memcpy(&p, v, 12);
  EXPECT_EQ(p, VEC(1, 2, 3));
  std::uint32_t d;
  std::memcpy(&d, v + 12, 4);
  // The bytes still hold the zero they had in the new mesh, so the write through Diffuse did not
  // reach the buffer.
  EXPECT_EQ(d, 0u);
}

TEST(FvfNames, NamesAndCoordinateSets) {
  struct Case {
    std::uint32_t code;
    const char* name;
  };
  // The count of coordinate sets only shows in the name when it is one the table knows: four sets
  // give Uv4, while five, in 0x502, add nothing.
  for (const Case& c : {Case{0x152, "Xyz,Nor,Dif,Uv1"}, Case{0x104, "Xyzw,Uv1"}, Case{0x0C2, "Xyz,Dif,Spec"},
                        Case{0x252, "Xyz,Nor,Dif,Uv2"}, Case{0x402, "Xyz,Uv4"}, Case{0x502, "Xyz"},
                        Case{0x012, "Xyz,Nor"}, Case{0, ""}})
    EXPECT_EQ(fvf::get_fvf_name(c.code), c.name) << std::hex << c.code;

  // The values 0x10000 to 0x30000 are accepted although this format has no coordinate sets;
  // 0x40000 is not. Small values are plain indices, valid from 0 up to one less than the format's
  // count, so 0x802 with eight sets takes 7 but not 8.
  EXPECT_EQ(fvf::does_fvf_have_such_coord_index(0x002, 0x10000), 1);
  EXPECT_EQ(fvf::does_fvf_have_such_coord_index(0x002, 0x20000), 1);
  EXPECT_EQ(fvf::does_fvf_have_such_coord_index(0x002, 0x30000), 1);
  EXPECT_EQ(fvf::does_fvf_have_such_coord_index(0x002, 0x40000), 0);
  EXPECT_EQ(fvf::does_fvf_have_such_coord_index(0x202, 1), 1);
  EXPECT_EQ(fvf::does_fvf_have_such_coord_index(0x202, 2), 0);
  EXPECT_EQ(fvf::does_fvf_have_such_coord_index(0x802, 7), 1);
  EXPECT_EQ(fvf::does_fvf_have_such_coord_index(0x802, 8), 0);
  EXPECT_EQ(fvf::does_fvf_have_such_coord_index(0x102, -1), 0);
}

TEST(FormatNames, EveryFormatByName) {
  struct Case {
    std::uint32_t code;
    const char* name;
  };
  const auto cc = [](const char* s) {
    // Packs four characters with the first in the lowest byte, so DXT1 becomes 0x31545844. The
    // cast to an unsigned byte comes first, because a negative char would otherwise spread its
    // sign over the higher bytes.
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
  };
  // The last three entries are codes without a name, two in gaps between known numbers and one
  // unknown four-character code; they must all reach the fallback text.
  const Case cases[] = {
      {0, "Unknown"},          {20, "R8G8B8"},        {21, "A8R8G8B8"},       {22, "X8R8G8B8"},
      {23, "R5G6B5"},          {24, "X1R5G5B5"},      {25, "A1R5G5B5"},       {26, "A4R4G4B4"},
      {27, "R3G3B2"},          {28, "A8"},            {29, "A8R3G3B2"},       {30, "X4R4G4B4"},
      {31, "A2B10G10R10"},     {34, "G16R16"},        {40, "A8P8"},           {41, "P8"},
      {50, "L8"},              {51, "A8L8"},          {52, "A4L4"},           {60, "V8U8"},
      {61, "L6V5U5"},          {62, "X8L8V8U8"},      {63, "Q8W8V8U8"},       {64, "V16U16"},
      {65, "W11V11U10"},       {67, "A2W10V10U10"},   {cc("UYVY"), "UYVY"},   {cc("YUY2"), "YUY2"},
      {cc("DXT1"), "DXT1"},    {cc("DXT2"), "DXT2"},  {cc("DXT3"), "DXT3"},   {cc("DXT4"), "DXT4"},
      {cc("DXT5"), "DXT5"},    {70, "D16_LOCKABLE"},  {71, "D32"},            {73, "D15S1"},
      {75, "D24S8"},           {77, "D24X8"},         {79, "D24X4S4"},        {80, "D16"},
      {100, "VERTEXDATA"},     {101, "INDEX16"},      {102, "INDEX32"},       {32, "fmt unknown"},
      {66, "fmt unknown"},     {cc("DXT6"), "fmt unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(d3fmt::get_fmt_name(c.code), c.name) << c.code;

  EXPECT_EQ(d3fmt::get_fmt_type(60), FMT_CAT_BUMP);
  EXPECT_EQ(d3fmt::get_fmt_type(63), FMT_CAT_BUMP);
  EXPECT_EQ(d3fmt::get_fmt_type(64), FMT_CAT_BUMP);
  EXPECT_EQ(d3fmt::get_fmt_type(61), FMT_CAT_BUMP_LUMINANCE);
  EXPECT_EQ(d3fmt::get_fmt_type(21), FMT_CAT_NORMAL);
  // Format 62 counts as normal although its name has V and U parts like the bump formats, so the
  // category cannot be worked out from the name.
  EXPECT_EQ(d3fmt::get_fmt_type(62), FMT_CAT_NORMAL);
}

// ---- creation and locks ----

TEST(Buffers, CreationSizesUsagesAndPools) {
  struct VbCase {
    VbPtr (*make)(gfx::Device*, std::uint32_t, std::uint32_t, bool);
    std::uint32_t usage;
    gfx::Pool pool;
  };
  for (const VbCase& c : {VbCase{CreateDynamicVb, 0x208, gfx::POOL_DEFAULT}, VbCase{CreateStaticVb, 0, gfx::POOL_DEFAULT},
                          VbCase{CreateManagedVb, 0, gfx::POOL_MANAGED}}) {
    for (bool points : {false, true}) {
      VbPtr vb = c.make(nullptr, 0x152, 10, points);
      ASSERT_TRUE(vb);
      EXPECT_EQ(vb->ref_count(), 1);  // the handle holds the only reference
      EXPECT_EQ(vb->desc().size, 360u);  // 36 bytes a vertex
      // Asking for points adds the 0x40 bit and leaves the rest of the usage as it is: a dynamic
      // buffer goes from 0x208 to 0x248.
      EXPECT_EQ(vb->desc().usage, c.usage | (points ? 0x40u : 0u));
      EXPECT_EQ(vb->desc().pool, c.pool);
      EXPECT_EQ(GetFvf(vb.get()), 0x152u);
    }
  }
  struct IbCase {
    IbPtr (*make)(gfx::Device*, std::uint32_t, bool);
    std::uint32_t usage;
    gfx::Pool pool;
  };
  for (const IbCase& c : {IbCase{CreateDynamicIb, 0x208, gfx::POOL_DEFAULT}, IbCase{CreateStaticIb, 0, gfx::POOL_DEFAULT},
                          IbCase{CreateManagedIb, 0, gfx::POOL_MANAGED}}) {
    IbPtr i16 = c.make(nullptr, 100, false), i32 = c.make(nullptr, 100, true);
    ASSERT_TRUE(i16 && i32);
    // The count passed in is of faces, not indices: 100 faces are 300 indices, which take 600
    // bytes at 16 bits and 1200 at 32.
    EXPECT_EQ(i16->desc().size, 600u);
    EXPECT_EQ(i32->desc().size, 1200u);
    EXPECT_EQ(i16->desc().format, gfx::FMT_INDEX16);
    EXPECT_EQ(i32->desc().format, gfx::FMT_INDEX32);
    EXPECT_EQ(i16->desc().usage, c.usage);
    EXPECT_EQ(i16->desc().pool, c.pool);
    // The same 100 must come back from buffers of different byte sizes, so the index width has to
    // enter the division.
    EXPECT_EQ(GetFaceCount(i16), 100u);
    EXPECT_EQ(GetFaceCount(i32), 100u);
    EXPECT_FALSE(Is32BitIndexBuffer(i16));
    EXPECT_TRUE(Is32BitIndexBuffer(i32));
  }
}

TEST(Buffers, FailedCreationSaysSo) {
  lftest::MessageBoxRecorder boxes;
  EXPECT_FALSE(CreateStaticVb(nullptr, 0x152, 0, false));
  EXPECT_FALSE(CreateDynamicIb(nullptr, 0, true));
  // The product is 25,769,803,764 bytes, which does not fit in 32 bits; a size cut to that width
  // would hide how large the request is.
  EXPECT_FALSE(CreateManagedVb(nullptr, 0x002, 0x7FFFFFFF, false));  // more than 4 GB
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Err Create VB\n\nErrCode = D3DERR_INVALIDCALL",
                                                     "Err Create ib\n\nErrCode = D3DERR_INVALIDCALL",
                                                     "Err Create VB\n\nErrCode = E_OUTOFMEMORY"}));
}

TEST(Buffers, LockFlagsByUsage) {
  VbPtr dyn = CreateDynamicVb(nullptr, 0x002, 4, false), stat = CreateStaticVb(nullptr, 0x002, 4, false);
  ASSERT_NE(LockVertexBuffer(dyn.get()), nullptr);
  // In Direct3D terms 0x2800 is discard (0x2000) with no system lock (0x800). The static buffer
  // below gets only the second bit, and the mesh no flags at all.
  EXPECT_EQ(dyn->last_lock_flags(), 0x2800u);
  dyn->unlock();
  ASSERT_NE(LockVertexBuffer(stat.get()), nullptr);
  EXPECT_EQ(stat->last_lock_flags(), 0x800u);
  stat->unlock();
  IbPtr ib = CreateDynamicIb(nullptr, 2, false);
  ASSERT_NE(LockIndexBuffer(ib), nullptr);
  EXPECT_EQ(ib->last_lock_flags(), 0x2800u);
  ib->unlock();
  MeshPtr m = make_mesh(2, 4, gfx::MESH_SYSTEMMEM, 0x002);
  ASSERT_NE(LockVertexBuffer(m), nullptr);
  EXPECT_EQ(m->last_vb_lock_flags(), 0u);
  m->unlock_vertex_buffer();
  // A null buffer gives a null pointer rather than a crash, so callers have to test the result
  // before writing.
  EXPECT_EQ(LockVertexBuffer(static_cast<gfx::VertexBuffer*>(nullptr)), nullptr);
  EXPECT_EQ(LockIndexBuffer(IbPtr()), nullptr);
}

// A dynamic buffer handed out with discard is a fresh one: reading must not
// lock that way.
TEST(Buffers, ReadingADynamicBufferKeepsItsContents) {
  VbPtr vb = CreateDynamicVb(nullptr, 0x042, 3, false);
  {
    std::uint8_t* p = LockVertexBuffer(vb.get());
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 3; ++i) {
      const float xyz[3] = {float(i), 2.0f * i, 3.0f * i};
      const std::uint32_t colour = 0xFF000000u + i;
      // The 0x042 format is a position of 12 bytes and a colour of 4, hence the stride of 16 and
      // the colour at 12.
      std::memcpy(p + 16 * i, xyz, 12);
      std::memcpy(p + 16 * i + 12, &colour, 4);
    }
    vb->unlock();
  }
  {
    CVbProxy view(vb.get());
    // The view may be opened just to read, so it must not ask for discard even on a dynamic
    // buffer; the contents checked below depend on that.
    EXPECT_EQ(vb->last_lock_flags() & gfx::LOCK_DISCARD, 0u);
    EXPECT_EQ(view.get_ver_count(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(view.Position(i), VEC(float(i), 2.0f * i, 3.0f * i));
      EXPECT_EQ(view.Diffuse(i), 0xFF000000u + i);
    }
  }
  std::uint8_t* r = LockVertexBufferForRead(vb.get());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(vb->last_lock_flags(), std::uint32_t(gfx::LOCK_READONLY | gfx::LOCK_NOSYSLOCK));
  float y;
  // Byte 36 is the y of vertex 2, written above as 2 x 2 = 4.
  std::memcpy(&y, r + 16 * 2 + 4, 4);
  EXPECT_EQ(y, 4.0f);
  vb->unlock();
  // What a discarding lock does to it.
  ASSERT_NE(LockVertexBuffer(vb.get()), nullptr);
  // The bytes are looked at straight after the lock, before anything is written, so the zero comes
  // from the discard itself.
  std::memcpy(&y, vb->bytes() + 16 * 2 + 4, 4);
  EXPECT_EQ(y, 0.0f);
  vb->unlock();
}

// ---- copies ----

IbPtr filled_ib(std::uint32_t faces, bool is32, std::uint32_t base) {
  IbPtr ib = CreateStaticIb(nullptr, faces, is32);
  CIbProxy p(ib.get());
  // Each index is its own position plus the base, so a copied range and an untouched one can be
  // told apart by value.
  for (int i = 0; i < int(faces) * 3; ++i) p.set(i, base + static_cast<std::uint32_t>(i));
  return ib;
}

std::vector<std::uint32_t> read_ib(const IbPtr& ib) {
  CIbProxy p(ib.get());
  std::vector<std::uint32_t> out;
  for (int i = 0; i < p.get_face_count() * 3; ++i) out.push_back(p.get(i));
  return out;
}

TEST(Buffers, CopyIndexBufferChecksAndCopies) {
  lftest::MessageBoxRecorder boxes;
  IbPtr a = filled_ib(100, false, 0), b = filled_ib(120, false, 1000), c = filled_ib(100, true, 5);
  // A count of 0 asks for the whole buffer and needs equal face counts, 100 against 120 here. The
  // next calls fail on index width, on more faces than the source has, and on an empty handle, in
  // the order of the messages below.
  EXPECT_FALSE(CopyIndexBuffer(a, b, 0));
  EXPECT_FALSE(CopyIndexBuffer(a, c, 0));
  EXPECT_FALSE(CopyIndexBuffer(a, b, 101));
  EXPECT_FALSE(CopyIndexBuffer(IbPtr(), b, 0));
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"face count not match", "ib format not equal",
                                                     "too many copy face count", "0 pointer"}));
  // The refused copies above must leave the destination as it was filled.
  EXPECT_EQ(read_ib(b)[0], 1000u);

  boxes.clear();
  ASSERT_TRUE(CopyIndexBuffer(a, b, 100));
  const std::vector<std::uint32_t> got = read_ib(b);
  for (std::uint32_t i = 0; i < 300; ++i) ASSERT_EQ(got[i], i);
  for (std::uint32_t i = 300; i < 360; ++i) ASSERT_EQ(got[i], 1000 + i);  // the rest stays
  EXPECT_EQ(read_ib(a)[299], 299u);  // the source too
  EXPECT_EQ(boxes.count(), 0u);
}

TEST(Buffers, PartialCopyIntoADynamicBufferKeepsTheRest) {
  IbPtr src = filled_ib(10, true, 0);
  IbPtr dst = CreateDynamicIb(nullptr, 20, true);
  {
    CIbProxy p(dst.get());
    // The value 7 marks the old contents. Ten faces cover indices 0 to 29, so a discarding lock on
    // the destination would lose the marks from 30 on.
    for (int i = 0; i < 60; ++i) p.set(i, 7);
  }
  ASSERT_TRUE(CopyIndexBuffer(src, dst, 10));
  const std::vector<std::uint32_t> got = read_ib(dst);
  EXPECT_EQ(got[29], 29u);
  EXPECT_EQ(got[30], 7u);
  EXPECT_EQ(got[59], 7u);
}

TEST(Buffers, CopyMeshIndexBufferNeedsOnlyRoomInTheDestination) {
  lftest::MessageBoxRecorder boxes;
  MeshPtr small = make_mesh(100, 300, gfx::MESH_SYSTEMMEM, 0x002);
  MeshPtr big = make_mesh(120, 360, gfx::MESH_SYSTEMMEM, 0x002);
  MeshPtr wide = make_mesh(100, 300, gfx::MESH_SYSTEMMEM | gfx::MESH_32BIT, 0x002);
  {
    CIbProxy p(small.get());
    // Filled downwards so that index 0 becomes 299; a new buffer holds zeros, and an upward fill
    // would make the first index look the same copied or not.
    for (int i = 0; i < 300; ++i) p.set(i, static_cast<std::uint32_t>(299 - i));
  }
  // Unlike CopyIndexBuffer, a count of 0 here takes the source's own face count, so 100 faces go
  // into a mesh with room for 120, while the reverse is refused.
  EXPECT_TRUE(CopyMeshIndexBuffer(small, big, 0));
  EXPECT_EQ(big->index(0), 299u);
  EXPECT_EQ(big->index(299), 0u);
  EXPECT_EQ(big->index(300), 0u);
  EXPECT_FALSE(CopyMeshIndexBuffer(big, small, 0));
  EXPECT_FALSE(CopyMeshIndexBuffer(small, big, 101));
  EXPECT_FALSE(CopyMeshIndexBuffer(small, wide, 0));
  EXPECT_FALSE(CopyMeshIndexBuffer(MeshPtr(), wide, 0));
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"copy mesh ib err", "copy mesh ib err",
                                                     "copy mesh index buffer err", "0 pointer"}));
  // Neither the copy that worked nor the refused ones may leave a mesh locked.
  EXPECT_FALSE(small->is_ib_locked());
  EXPECT_FALSE(big->is_ib_locked());
}

TEST(Buffers, CopyMeshVertexBufferWholeOrPositionsOnly) {
  lftest::MessageBoxRecorder boxes;
  MeshPtr a = make_mesh(1, 3, gfx::MESH_SYSTEMMEM, 0x152), b = make_mesh(1, 3, gfx::MESH_SYSTEMMEM, 0x152);
  MeshPtr c = make_mesh(1, 3, gfx::MESH_SYSTEMMEM, 0x042), d = make_mesh(1, 4, gfx::MESH_SYSTEMMEM, 0x152);
  {
    CVbProxy v(a.get()), w(c.get());
    for (int i = 0; i < 3; ++i) {
      v.Position(i) = VEC(float(i), 1, 2);
      v.Diffuse(i) = 0xAA000000u + i;
      v.Tex1(i) = VEC2(0.5f, float(i));
      w.Diffuse(i) = 0x55u;
    }
  }
  ASSERT_TRUE(CopyMeshVertexBuffer(a, b, 0, false));
  EXPECT_EQ(std::memcmp(a->vertex_bytes(), b->vertex_bytes(), 3 * 36), 0);
  // The source has 36 bytes a vertex and the destination 16, so a copy of positions has to step
  // through each buffer by its own stride.
  ASSERT_TRUE(CopyMeshVertexBuffer(a, c, 0, true));
  {
    CVbProxy w(c.get());
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(w.Position(i), VEC(float(i), 1, 2));
      EXPECT_EQ(w.Diffuse(i), 0x55u);  // only positions travel
    }
  }
  EXPECT_FALSE(CopyMeshVertexBuffer(a, c, 0, false));
  // For vertices a count of 0 does need equal totals, 3 against 4 here. Naming 3 outright succeeds
  // below, while 4 is more than the source holds.
  EXPECT_FALSE(CopyMeshVertexBuffer(a, d, 0, false));
  EXPECT_FALSE(CopyMeshVertexBuffer(a, d, 4, false));
  EXPECT_TRUE(CopyMeshVertexBuffer(a, d, 3, false));
  EXPECT_FALSE(CopyMeshVertexBuffer(a, MeshPtr(), 0, false));
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"mesh fvf not match", "mesh ver count not match",
                                                     "too many copy ver count", "0 pointer"}));
}

TEST(IbProxy, SixteenBitIndicesKeepTheLowBits) {
  IbPtr i16 = CreateStaticIb(nullptr, 1, false), i32 = CreateStaticIb(nullptr, 1, true);
  CIbProxy a(i16.get()), b(i32.get());
  EXPECT_FALSE(a.is32bit());
  EXPECT_TRUE(b.is32bit());
  EXPECT_EQ(a.get_face_count(), 1);
  a.set(1, 0x12345u);
  b.set(1, 0x12345u);
  // Only the low 16 bits fit: 0x12345 is stored as 0x2345 without any error, so callers must
  // choose 32-bit buffers for larger vertex numbers.
  EXPECT_EQ(a.get(1), 0x2345u);
  EXPECT_EQ(b.get(1), 0x12345u);
  std::uint16_t raw;
  // Index 1 of a 16-bit buffer starts at byte 2.
  std::memcpy(&raw, a.p() + 2, 2);
  EXPECT_EQ(raw, 0x2345u);
}

// A copied proxy would release the same lock a second time when it is destroyed, so both copy
// operations must stay deleted.
static_assert(!std::is_copy_constructible_v<CVbProxy> && !std::is_copy_assignable_v<CVbProxy> &&
                  !std::is_copy_constructible_v<CIbProxy> && !std::is_copy_assignable_v<CIbProxy>,
              "the proxies hold locks on someone else's buffer");

}  // namespace
