// Drawing from vertex and index buffers and meshes: the bytes reach GL once
// and then only what a lock for writing changed; the picture follows every
// change; buffers made before a device, or drawn by a second device after
// the first is gone, still draw; draws that would read past a buffer are
// refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/d3dxmesh.h"
#include "platform/gfx/device.h"
#include "platform/gfx/fvf.h"

using namespace gfx;

namespace {

constexpr int kSize = 64;
constexpr std::uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kGrey = 0xFF404040u;

struct Vertex {
  float x, y, z;
  std::uint32_t color;
};
constexpr std::uint32_t kFvf = FVF_XYZ | FVF_DIFFUSE;

struct RhwVertex {
  float x, y, z, rhw;
  std::uint32_t color;
};

PresentParameters offscreen_pp() {
  PresentParameters pp;
  pp.back_buffer_width = kSize;
  pp.back_buffer_height = kSize;
  pp.back_buffer_format = FMT_X8R8G8B8;
  pp.back_buffer_count = 1;
  pp.swap_effect = SWAPEFFECT_DISCARD;
  pp.windowed = 1;
  return pp;
}

// A square of two triangles from x0 to x1 across, y -0.5 to 0.5 (clip space:
// every transform is the identity), starting at vertex `first`.
void square(Vertex* v, float x0, float x1, std::uint32_t color) {
  const Vertex corners[4] = {{x0, 0.5f, 0.5f, color}, {x1, 0.5f, 0.5f, color}, {x0, -0.5f, 0.5f, color},
                             {x1, -0.5f, 0.5f, color}};
  std::memcpy(v, corners, sizeof corners);
}

// Two squares side by side: the left one on the left half of the target (at
// pixel 16, 32), the right one on the right half (48, 32).
constexpr float kLeft[2] = {-0.9f, -0.1f}, kRight[2] = {0.1f, 0.9f};
constexpr int kLeftX = 16, kRightX = 48, kMidY = 32;

struct Devices {
  bool make(std::unique_ptr<Device>& out) {
    if (!sys && System::create(sys) != OK) return false;
    PresentParameters pp = offscreen_pp();
    if (sys->create_device(0, DEVTYPE_HAL, nullptr, CREATE_HARDWARE_VERTEXPROCESSING, pp, out) != OK) return false;
    out->set_render_state(RS_LIGHTING, 0);
    out->set_render_state(RS_CULLMODE, CULL_NONE);
    return out->set_fvf(kFvf) == OK;
  }
  std::unique_ptr<System> sys;
};

std::uint32_t pixel(Device& dev, int x, int y) {
  std::vector<std::uint32_t> px;
  if (dev.read_back_buffer(Rect{x, y, x + 1, y + 1}, px) != OK || px.empty()) return 0;
  return px[0] | 0xFF000000u;
}

// A mesh of the two squares (8 vertices, 4 faces), both in `color`.
Mesh* two_square_mesh(Device* dev, std::uint32_t color) {
  Mesh* m = nullptr;
  if (create_mesh_fvf(4, 8, MESH_MANAGED, kFvf, dev, &m) != OK) return nullptr;
  std::uint8_t* p = nullptr;
  m->lock_vertex_buffer(0, &p);
  square(reinterpret_cast<Vertex*>(p), kLeft[0], kLeft[1], color);
  square(reinterpret_cast<Vertex*>(p) + 4, kRight[0], kRight[1], color);
  m->unlock_vertex_buffer();
  m->lock_index_buffer(0, &p);
  const std::uint16_t idx[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
  std::memcpy(p, idx, sizeof idx);
  m->unlock_index_buffer();
  return m;
}

class GfxBuffers : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(devices.make(dev)); }
  void clear() { ASSERT_EQ(dev->clear(0, nullptr, CLEAR_TARGET, kGrey, 1.0f, 0), OK); }
  std::uint64_t sent() const { return dev->stats().buffer_upload_bytes; }
  std::uint32_t left() { return pixel(*dev, kLeftX, kMidY); }
  std::uint32_t right() { return pixel(*dev, kRightX, kMidY); }

  Devices devices;
  std::unique_ptr<Device> dev;
};

}  // namespace

TEST_F(GfxBuffers, MeshBytesReachGlOnceAndAfterEachWritingLock) {
  Mesh* m = two_square_mesh(dev.get(), kRed);
  ASSERT_NE(m, nullptr);
  const std::uint64_t vb = 8 * sizeof(Vertex), ib = 12 * 2;

  clear();
  ASSERT_EQ(dev->draw_mesh(*m, 0, 4), OK);
  EXPECT_EQ(left(), kRed);
  EXPECT_EQ(right(), kRed);
  EXPECT_EQ(sent(), vb + ib);

  // Drawn again unchanged: nothing more crosses, the picture is the same.
  clear();
  ASSERT_EQ(dev->draw_mesh(*m, 0, 4), OK);
  EXPECT_EQ(left(), kRed);
  EXPECT_EQ(sent(), vb + ib);

  // A read-only lock changes nothing; a writing lock sends the vertices again.
  std::uint8_t* p = nullptr;
  m->lock_vertex_buffer(LOCK_READONLY, &p);
  m->unlock_vertex_buffer();
  clear();
  ASSERT_EQ(dev->draw_mesh(*m, 0, 4), OK);
  EXPECT_EQ(sent(), vb + ib);
  m->lock_vertex_buffer(0, &p);
  for (int i = 0; i < 8; ++i) reinterpret_cast<Vertex*>(p)[i].color = kGreen;
  m->unlock_vertex_buffer();
  clear();
  ASSERT_EQ(dev->draw_mesh(*m, 0, 4), OK);
  EXPECT_EQ(left(), kGreen);
  EXPECT_EQ(right(), kGreen);
  EXPECT_EQ(sent(), vb + ib + vb);

  // Faces from the middle of the index list: only the right square.
  clear();
  ASSERT_EQ(dev->draw_mesh(*m, 2, 2), OK);
  EXPECT_EQ(left(), kGrey);
  EXPECT_EQ(right(), kGreen);

  // Reordering the mesh replaces its bytes: they are all sent again.
  const std::uint64_t before = sent();
  ASSERT_EQ(m->optimize_inplace(MESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr, nullptr), OK);
  clear();
  ASSERT_EQ(dev->draw_mesh(*m, 0, 4), OK);
  EXPECT_EQ(sent(), before + vb + ib);
  EXPECT_EQ(left(), kGreen);

  // Drawing from the caller's memory afterwards reads the caller's memory,
  // not the buffer objects the mesh left bound.
  const RhwVertex quad[4] = {{0, 0, 0.5f, 1, kBlue}, {64, 0, 0.5f, 1, kBlue}, {0, 64, 0.5f, 1, kBlue},
                             {64, 64, 0.5f, 1, kBlue}};
  ASSERT_EQ(dev->set_fvf(FVF_XYZRHW | FVF_DIFFUSE), OK);
  ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLESTRIP, 2, quad, sizeof(RhwVertex)), OK);
  EXPECT_EQ(left(), kBlue);
  const std::uint16_t idx[3] = {0, 1, 2};
  clear();
  ASSERT_EQ(dev->draw_indexed_primitive_up(PT_TRIANGLELIST, 0, 4, 1, idx, FMT_INDEX16, quad, sizeof(RhwVertex)), OK);
  EXPECT_EQ(pixel(*dev, 4, 4), kBlue);
  m->Release();
}

TEST_F(GfxBuffers, DynamicBufferSendsOnlyTheRangeALockWrote) {
  VertexBuffer* vb = nullptr;
  ASSERT_EQ(create_vertex_buffer(dev.get(), 8 * sizeof(Vertex), USAGE_DYNAMIC | USAGE_WRITEONLY, kFvf,
                                 POOL_DEFAULT, &vb),
            OK);
  IndexBuffer* ib = nullptr;
  ASSERT_EQ(create_index_buffer(dev.get(), 12 * 2, 0, FMT_INDEX16, POOL_MANAGED, &ib), OK);
  std::uint8_t* p = nullptr;
  ASSERT_EQ(vb->lock(0, 0, &p, LOCK_DISCARD), OK);
  square(reinterpret_cast<Vertex*>(p), kLeft[0], kLeft[1], kRed);
  square(reinterpret_cast<Vertex*>(p) + 4, kRight[0], kRight[1], kRed);
  ASSERT_EQ(vb->unlock(), OK);
  ASSERT_EQ(ib->lock(0, 0, &p, 0), OK);
  const std::uint16_t idx[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
  std::memcpy(p, idx, sizeof idx);
  ASSERT_EQ(ib->unlock(), OK);
  ASSERT_EQ(dev->set_stream_source(0, vb, sizeof(Vertex)), OK);
  ASSERT_EQ(dev->set_indices(ib, 0), OK);
  // The device holds its own references.
  EXPECT_EQ(vb->ref_count(), 2);
  EXPECT_EQ(ib->ref_count(), 2);

  clear();
  ASSERT_EQ(dev->draw_indexed_primitive(PT_TRIANGLELIST, 0, 8, 0, 4), OK);
  EXPECT_EQ(left(), kRed);
  EXPECT_EQ(right(), kRed);
  const std::uint64_t first = sent();
  EXPECT_EQ(first, 8 * sizeof(Vertex) + sizeof idx);

  // The right square's vertices rewritten in place: those 4 vertices cross,
  // and the left square keeps what GL had.
  ASSERT_EQ(vb->lock(4 * sizeof(Vertex), 4 * sizeof(Vertex), &p, LOCK_NOOVERWRITE), OK);
  for (int i = 0; i < 4; ++i) reinterpret_cast<Vertex*>(p)[i].color = kGreen;
  ASSERT_EQ(vb->unlock(), OK);
  clear();
  ASSERT_EQ(dev->draw_indexed_primitive(PT_TRIANGLELIST, 0, 8, 0, 4), OK);
  EXPECT_EQ(left(), kRed);
  EXPECT_EQ(right(), kGreen);
  EXPECT_EQ(sent(), first + 4 * sizeof(Vertex));

  // Nested locks send the span of both.
  std::uint8_t* q = nullptr;
  ASSERT_EQ(vb->lock(0, sizeof(Vertex), &p, 0), OK);
  ASSERT_EQ(vb->lock(2 * sizeof(Vertex), sizeof(Vertex), &q, 0), OK);
  ASSERT_EQ(vb->unlock(), OK);
  ASSERT_EQ(vb->unlock(), OK);
  ASSERT_EQ(dev->draw_indexed_primitive(PT_TRIANGLELIST, 0, 8, 0, 4), OK);
  EXPECT_EQ(sent(), first + 4 * sizeof(Vertex) + 3 * sizeof(Vertex));

  // A discarding lock that rewrites the whole buffer: the new picture.
  ASSERT_EQ(vb->lock(0, 0, &p, LOCK_DISCARD), OK);
  square(reinterpret_cast<Vertex*>(p), kLeft[0], kLeft[1], kBlue);
  square(reinterpret_cast<Vertex*>(p) + 4, kRight[0], kRight[1], kBlue);
  ASSERT_EQ(vb->unlock(), OK);
  clear();
  ASSERT_EQ(dev->draw_indexed_primitive(PT_TRIANGLELIST, 0, 8, 0, 4), OK);
  EXPECT_EQ(left(), kBlue);
  EXPECT_EQ(right(), kBlue);

  // Start index and base vertex: the first square's two faces drawn with
  // the second square's vertices.
  ASSERT_EQ(dev->set_indices(ib, 4), OK);
  ASSERT_EQ(vb->lock(4 * sizeof(Vertex), 0, &p, 0), OK);
  for (int i = 0; i < 4; ++i) reinterpret_cast<Vertex*>(p)[i].color = kGreen;
  ASSERT_EQ(vb->unlock(), OK);
  clear();
  ASSERT_EQ(dev->draw_indexed_primitive(PT_TRIANGLELIST, 0, 4, 0, 2), OK);
  EXPECT_EQ(left(), kGrey);
  EXPECT_EQ(right(), kGreen);
  ASSERT_EQ(dev->set_indices(ib, 0), OK);
  clear();
  ASSERT_EQ(dev->draw_indexed_primitive(PT_TRIANGLELIST, 4, 4, 6, 2), OK);
  EXPECT_EQ(left(), kGrey);
  EXPECT_EQ(right(), kGreen);
  clear();
  ASSERT_EQ(dev->draw_primitive(PT_TRIANGLESTRIP, 4, 2), OK);
  EXPECT_EQ(right(), kGreen);

  ASSERT_EQ(dev->set_stream_source(0, nullptr, 0), OK);
  ASSERT_EQ(dev->set_indices(nullptr, 0), OK);
  EXPECT_EQ(vb->ref_count(), 1);
  EXPECT_EQ(ib->ref_count(), 1);
  vb->Release();
  ib->Release();
}

TEST_F(GfxBuffers, DrawsThatWouldReadPastABufferAreRefused) {
  VertexBuffer* vb = nullptr;
  ASSERT_EQ(create_vertex_buffer(dev.get(), 4 * sizeof(Vertex), 0, kFvf, POOL_MANAGED, &vb), OK);
  IndexBuffer* ib = nullptr;
  ASSERT_EQ(create_index_buffer(dev.get(), 6 * 2, 0, FMT_INDEX16, POOL_MANAGED, &ib), OK);
  std::uint8_t* p = nullptr;
  ASSERT_EQ(vb->lock(0, 0, &p, 0), OK);
  square(reinterpret_cast<Vertex*>(p), kLeft[0], kLeft[1], kRed);
  ASSERT_EQ(vb->unlock(), OK);
  ASSERT_EQ(ib->lock(0, 0, &p, 0), OK);
  const std::uint16_t bad[6] = {0, 1, 2, 2, 1, 9};  // 9 names no vertex
  std::memcpy(p, bad, sizeof bad);
  ASSERT_EQ(ib->unlock(), OK);

  // Nothing to draw from yet.
  EXPECT_EQ(dev->draw_primitive(PT_TRIANGLELIST, 0, 1), ERR_INVALIDCALL);
  EXPECT_EQ(dev->draw_indexed_primitive(PT_TRIANGLELIST, 0, 4, 0, 2), ERR_INVALIDCALL);
  EXPECT_EQ(dev->set_stream_source(1, vb, sizeof(Vertex)), ERR_INVALIDCALL);
  ASSERT_EQ(dev->set_stream_source(0, vb, sizeof(Vertex)), OK);
  ASSERT_EQ(dev->set_indices(ib, 0), OK);

  EXPECT_EQ(dev->draw_indexed_primitive(PT_TRIANGLELIST, 0, 4, 0, 2), ERR_INVALIDCALL);  // index 9
  EXPECT_EQ(dev->draw_indexed_primitive(PT_TRIANGLELIST, 0, 8, 0, 2), ERR_INVALIDCALL);  // 8 vertices claimed
  EXPECT_EQ(dev->draw_indexed_primitive(PT_TRIANGLELIST, 0, 4, 0, 1), OK);  // the first face is sound
  EXPECT_EQ(dev->draw_indexed_primitive(PT_TRIANGLELIST, 0, 4, 3, 2), ERR_INVALIDCALL);  // past the indices
  EXPECT_EQ(dev->draw_primitive(PT_TRIANGLELIST, 0, 2), ERR_INVALIDCALL);  // 6 vertices of 4
  EXPECT_EQ(dev->draw_primitive(PT_TRIANGLESTRIP, 1, 2), ERR_INVALIDCALL);  // from vertex 1: 3 left
  EXPECT_EQ(dev->draw_primitive(PT_TRIANGLESTRIP, 0, 2), OK);

  // Mended through a lock, the whole list draws.
  ASSERT_EQ(ib->lock(10, 2, &p, 0), OK);
  const std::uint16_t three = 3;
  std::memcpy(p, &three, 2);
  ASSERT_EQ(ib->unlock(), OK);
  ASSERT_EQ(dev->clear(0, nullptr, CLEAR_TARGET, kGrey, 1.0f, 0), OK);
  EXPECT_EQ(dev->draw_indexed_primitive(PT_TRIANGLELIST, 0, 4, 0, 2), OK);
  EXPECT_EQ(pixel(*dev, kLeftX, kMidY), kRed);

  // A locked buffer is not drawn from.
  ASSERT_EQ(vb->lock(0, 0, &p, 0), OK);
  EXPECT_EQ(dev->draw_primitive(PT_TRIANGLESTRIP, 0, 2), ERR_INVALIDCALL);
  ASSERT_EQ(vb->unlock(), OK);

  Mesh* m = two_square_mesh(dev.get(), kRed);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(dev->draw_mesh(*m, 3, 2), ERR_INVALIDCALL);  // faces 3 and 4 of 4
  ASSERT_EQ(m->lock_index_buffer(0, &p), OK);
  EXPECT_EQ(dev->draw_mesh(*m, 0, 4), ERR_INVALIDCALL);
  ASSERT_EQ(m->unlock_index_buffer(), OK);
  EXPECT_EQ(dev->draw_mesh(*m, 0, 4), OK);
  m->Release();

  dev->set_stream_source(0, nullptr, 0);
  dev->set_indices(nullptr, 0);
  vb->Release();
  ib->Release();
}

TEST(GfxBuffersDevices, ArraysMadeBeforeADeviceOrOutlivingOneDrawInTheNext) {
  // Made and filled before any device or GL context exists.
  Mesh* m = two_square_mesh(nullptr, kRed);
  ASSERT_NE(m, nullptr);
  Devices devices;
  {
    std::unique_ptr<Device> first;
    ASSERT_TRUE(devices.make(first));
    ASSERT_EQ(first->clear(0, nullptr, CLEAR_TARGET, kGrey, 1.0f, 0), OK);
    ASSERT_EQ(first->draw_mesh(*m, 0, 4), OK);
    EXPECT_EQ(pixel(*first, kLeftX, kMidY), kRed);
  }
  // The first device is gone with its buffer objects; changed meanwhile, the
  // mesh draws in a second device with its new bytes.
  std::uint8_t* p = nullptr;
  m->lock_vertex_buffer(0, &p);
  for (int i = 0; i < 8; ++i) reinterpret_cast<Vertex*>(p)[i].color = kGreen;
  m->unlock_vertex_buffer();
  std::unique_ptr<Device> second;
  ASSERT_TRUE(devices.make(second));
  ASSERT_EQ(second->clear(0, nullptr, CLEAR_TARGET, kGrey, 1.0f, 0), OK);
  ASSERT_EQ(second->draw_mesh(*m, 0, 4), OK);
  EXPECT_EQ(pixel(*second, kRightX, kMidY), kGreen);
  EXPECT_EQ(second->stats().buffer_upload_bytes, 8 * sizeof(Vertex) + 12 * 2);

  // Drawn by two live devices in turn, each draws the same picture; the
  // mesh dies before them and leaves its buffer objects to be deleted.
  std::unique_ptr<Device> third;
  ASSERT_TRUE(devices.make(third));
  for (Device* d : {third.get(), second.get(), third.get()}) {
    ASSERT_EQ(d->clear(0, nullptr, CLEAR_TARGET, kGrey, 1.0f, 0), OK);
    ASSERT_EQ(d->draw_mesh(*m, 0, 4), OK);
    EXPECT_EQ(pixel(*d, kLeftX, kMidY), kGreen);
  }
  m->Release();
  ASSERT_EQ(third->clear(0, nullptr, CLEAR_TARGET, kGrey, 1.0f, 0), OK);
  Mesh* other = two_square_mesh(nullptr, kBlue);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(third->draw_mesh(*other, 0, 4), OK);
  EXPECT_EQ(pixel(*third, kRightX, kMidY), kBlue);
  other->Release();
}
