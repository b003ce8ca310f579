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
#include "render/tests/pixeldevice.h"
#include "testsupport/testsupport.h"

namespace {

using pixeldevice::kBlack;
using pixeldevice::kSize;

class OctreeDrawTest : public pixeldevice::PixelDeviceTest {
 protected:
  void SetUp() override {
    open_device(100.0f);
    ASSERT_FALSE(HasFatalFailure());
    // Two triangles far apart in the plane z = 0, and small ones to split.
    mesh.positions = {VEC(8.5f, 8.5f, 0), VEC(24.5f, 8.5f, 0), VEC(8.5f, 24.5f, 0),
                      VEC(40.5f, 40.5f, 0), VEC(56.5f, 40.5f, 0), VEC(40.5f, 56.5f, 0)};
    mesh.faces = {CFace(0, 1, 2), CFace(3, 4, 5)};
    mesh.face_flags = {0, 0};
    ASSERT_EQ(tree.build_from_vbib(mesh, 1, 3, 1, 1.0f, nullptr), 1);
  }
  // Pixel (x, y) counted from the bottom left.
  std::uint32_t exact(int x, int y) { return PixelDeviceTest::at(pixels(), x, kSize - 1 - y); }
  std::uint32_t at(float x, float y) { return near(pixels(), x, y); }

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
