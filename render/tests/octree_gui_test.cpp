// Drawing an octree for inspection: a box per node, and a leaf's triangles
// as green lines.
#include "render/octree/octree.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gfx/d3dxmath.h"
#include "platform/gfx/device.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "testsupport/testsupport.h"

namespace {

constexpr int kSize = 64;
constexpr std::uint32_t kBlack = 0xFF000000u;

class OctreeDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = std::make_unique<CDevice>(&core);
    ASSERT_EQ(device->create_windowed_device(nullptr, gfx::FMT_D24S8, kSize, kSize), 1);
    core.device = device.get();
    dev = device->get_dev();
    dev->set_viewport(gfx::Viewport{0, 0, kSize, kSize, 0, 1});
    dev->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, kBlack, 1.0f, 0);
    // World units are pixels, y up from the bottom; depth from -100 to 100.
    dev->set_transform(gfx::TS_VIEW, gfx::matrix_translation(-kSize / 2.0f, -kSize / 2.0f, 0));
    dev->set_transform(gfx::TS_PROJECTION, gfx::matrix_ortho_lh(kSize, kSize, -100, 100));
    // Two triangles far apart in the plane z = 0, and small ones to split.
    mesh.positions = {VEC(8.5f, 8.5f, 0), VEC(24.5f, 8.5f, 0), VEC(8.5f, 24.5f, 0),
                      VEC(40.5f, 40.5f, 0), VEC(56.5f, 40.5f, 0), VEC(40.5f, 56.5f, 0)};
    mesh.faces = {CFace(0, 1, 2), CFace(3, 4, 5)};
    mesh.face_flags = {0, 0};
    ASSERT_EQ(tree.build_from_vbib(mesh, 1, 3, 1, 1.0f, nullptr), 1);
  }
  void TearDown() override {
    core.device = nullptr;
    device.reset();
  }
  std::uint32_t exact(int x, int y) {
    std::vector<std::uint32_t> px;
    EXPECT_EQ(dev->read_back_buffer(gfx::Rect{0, 0, kSize, kSize}, px), gfx::OK);
    return px[std::size_t(kSize - 1 - y) * kSize + std::size_t(x)];
  }
  std::uint32_t at(float x, float y) {
    std::vector<std::uint32_t> px;
    EXPECT_EQ(dev->read_back_buffer(gfx::Rect{0, 0, kSize, kSize}, px), gfx::OK);
    const int cx = static_cast<int>(x), cy = kSize - 1 - static_cast<int>(y);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const std::uint32_t c = px[std::size_t(cy + dy) * kSize + std::size_t(cx + dx)];
        if (c != kBlack) return c;
      }
    return kBlack;
  }

  lftest::MessageBoxRecorder boxes;
  gCore core;
  std::unique_ptr<CDevice> device;
  gfx::Device* dev = nullptr;
  CRawMesh mesh;
  COctree tree;
};

TEST_F(OctreeDrawTest, OneBoxPerNodeAndTheLeafTriangles) {
  std::vector<const COctNode*> all;
  tree.get_root()->EnumAllChildren(all);
  int leaves = 0;
  for (const COctNode* n : all) leaves += n->is_leaf() && n->get_face_count() > 0;
  ASSERT_GT(all.size(), 1u);

  std::uint64_t before = dev->stats().draw_calls;
  tree.get_root()->Render(&core, nullptr, static_cast<int>(0xFFFF0000u), true, false);
  EXPECT_EQ(dev->stats().draw_calls - before, all.size());
  before = dev->stats().draw_calls;
  tree.get_root()->Render(&core, nullptr, static_cast<int>(0xFFFF0000u), false, false);
  EXPECT_EQ(dev->stats().draw_calls - before, 1u);  // the root alone

  dev->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, kBlack, 1.0f, 0);
  before = dev->stats().draw_calls;
  tree.get_root()->Render(&core, nullptr, static_cast<int>(0xFFFF0000u), true, true);
  EXPECT_EQ(dev->stats().draw_calls - before, all.size() + static_cast<std::size_t>(leaves));
  // A pixel of a triangle's long edge: the lines of the faces come after
  // the boxes, so green even where a box edge crosses.
  EXPECT_EQ(exact(16, 16) & 0x00FFFFFFu, 0x0000FF00u);
  EXPECT_EQ(exact(48, 48) & 0x00FFFFFFu, 0x0000FF00u);
  // The root box's left edge in the colour.
  const CBox& root = tree.get_root()->get_box();
  EXPECT_EQ(at(root.min.x + 0.5f, 32.5f) & 0x00FFFFFFu, 0x00FF0000u);
}

}  // namespace
