// Render targets on a real device: drawing goes into the texture and is
// read back, the device's target, depth surface and viewport come back
// afterwards, a target without its own depth buffer draws without depth
// testing, and resets (also failed ones) release and remake the texture.
#include "render/target/rtarget.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gfx/d3dxmath.h"
#include "platform/gfx/device.h"
#include "platform/gfx/texture.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/simpdraw/simpdraw.h"
#include "render/target/renderopt.h"
#include "testsupport/testsupport.h"

using namespace gfx;

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kWhite = 0xFFFFFFFFu, kBlue = 0xFF0000FFu;

class RenderTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = std::make_unique<CDevice>(&core);
    ASSERT_EQ(device->create_windowed_device(nullptr, FMT_D24S8, 128, 96), 1);
    core.device = device.get();
    dev = device->get_dev();
  }
  void TearDown() override {
    core.device = nullptr;
    device.reset();
  }
  std::uint32_t back_buffer_pixel(long x, long y) {
    std::vector<std::uint32_t> px;
    EXPECT_EQ(dev->read_back_buffer(Rect{x, y, x + 1, y + 1}, px), OK);
    return px.empty() ? 0 : px[0];
  }
  static std::uint32_t target_pixel(CRenderTarget& t, long x, long y) {
    std::vector<std::uint32_t> px;
    EXPECT_EQ(t.get_texture()->read_back(Rect{x, y, x + 1, y + 1}, px), OK);
    return px.empty() ? 0 : px[0];
  }
  // Two overlapping segments on row `row` of a 64-pixel-high target: white
  // near the eye first, then red behind it, both depth tested.
  void draw_overlap(int row) {
    dev->set_transform(TS_VIEW, matrix_translation(-32, -32, 0));
    dev->set_transform(TS_PROJECTION, matrix_ortho_lh(64, 64, 0, 10));
    const VEC a(4, float(64 - row), 1), b(60, float(64 - row), 1);
    const VEC c(4, float(64 - row), 5), d(60, float(64 - row), 5);
    simp_draw::draw_3d_line(&core, &a, &b, kWhite, kWhite, nullptr, true, true, CMP_LESSEQUAL);
    simp_draw::draw_3d_line(&core, &c, &d, kRed, kRed, nullptr, true, true, CMP_LESSEQUAL);
  }

  lftest::MessageBoxRecorder boxes;
  gCore core;
  std::unique_ptr<CDevice> device;
  Device* dev = nullptr;
};

}  // namespace

TEST_F(RenderTargetTest, DrawsIntoItsTextureAndPutsTheDeviceBack) {
  std::unique_ptr<CRenderTarget> t(CRenderTarget::create(&core, 64, 64, FMT_A8R8G8B8, true, FMT_D24S8));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(boxes.count(), 0u);
  EXPECT_TRUE(t->is_registered());
  EXPECT_EQ(t->get_texture()->width(), 64u);
  EXPECT_EQ(t->get_texture()->format(), FMT_A8R8G8B8);
  EXPECT_EQ(t->get_depth_surface()->format(), FMT_D24S8);

  const Viewport custom{8, 4, 100, 80, 0.25f, 0.75f};
  dev->set_viewport(Viewport{0, 0, 128, 96, 0, 1});
  dev->clear(0, nullptr, CLEAR_TARGET, kBlue, 1, 0);
  dev->set_viewport(custom);

  ASSERT_TRUE(t->begin_render(false, true, kGreen));
  EXPECT_EQ(dev->get_render_target(), t->get_texture());
  EXPECT_EQ(dev->get_depth_stencil_surface(), t->get_depth_surface());
  Viewport vp;
  dev->get_viewport(vp);
  EXPECT_EQ(vp.width, 64u);
  EXPECT_EQ(vp.height, 64u);
  EXPECT_FALSE(t->begin_render(false, false, kRed));  // no nesting
  draw_overlap(10);
  t->end_render();

  EXPECT_EQ(dev->get_render_target(), nullptr);
  EXPECT_EQ(dev->get_depth_stencil_surface(), nullptr);
  dev->get_viewport(vp);
  EXPECT_EQ(vp.x, custom.x);
  EXPECT_EQ(vp.y, custom.y);
  EXPECT_EQ(vp.width, custom.width);
  EXPECT_EQ(vp.height, custom.height);
  EXPECT_EQ(vp.min_z, custom.min_z);
  EXPECT_EQ(vp.max_z, custom.max_z);

  EXPECT_EQ(target_pixel(*t, 2, 2), kGreen);     // cleared
  EXPECT_EQ(target_pixel(*t, 30, 10), kWhite);   // the nearer line wins
  EXPECT_EQ(target_pixel(*t, 30, 11), kGreen);
  EXPECT_EQ(back_buffer_pixel(30, 10), kBlue);   // the back buffer was not touched
  EXPECT_EQ(boxes.count(), 0u);
  t->end_render();  // a second end does nothing
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(RenderTargetTest, WithoutItsOwnDepthBufferThereIsNoDepthTest) {
  std::unique_ptr<CRenderTarget> t(CRenderTarget::create(&core, 64, 64, FMT_X8R8G8B8, false, FMT_UNKNOWN));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->get_depth_surface(), nullptr);
  ASSERT_TRUE(t->begin_render(false, false, kBlue));
  EXPECT_EQ(boxes.count(), 0u);  // cleared with the target flag only: no depth clear refused
  draw_overlap(20);
  t->end_render();
  EXPECT_EQ(target_pixel(*t, 30, 20), kRed);  // the farther line drawn over the nearer one
  EXPECT_EQ(target_pixel(*t, 30, 5), kBlue);
}

TEST_F(RenderTargetTest, SizesThatAreNotPowersOfTwoAreReportedAndTried) {
  std::unique_ptr<CRenderTarget> t(CRenderTarget::create(&core, 300, 256, FMT_A8R8G8B8, false, FMT_UNKNOWN));
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"必须是2的n次方"}));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->get_texture()->width(), 300u);
  // A size the device cannot make: the message of the failure and no target.
  boxes.clear();
  EXPECT_EQ(CRenderTarget::create(&core, 1 << 20, 64, FMT_A8R8G8B8, false, FMT_UNKNOWN), nullptr);
  ASSERT_EQ(boxes.count(), 2u);
  EXPECT_EQ(boxes.texts()[1].rfind("err Creater RenderTo Texture\n\nErrCode = ", 0), 0u);
}

TEST_F(RenderTargetTest, ResetsRemakeTheTextureAndAFailedOneLeavesNothingToDrawInto) {
  std::unique_ptr<CRenderTarget> t(CRenderTarget::create(&core, 32, 32, FMT_A8R8G8B8, true, FMT_D16));
  ASSERT_NE(t, nullptr);
  Texture* old = t->get_texture();
  old->AddRef();  // keep the old object alive, so a new one cannot take its address
  ASSERT_EQ(device->reset_aa(0), 1);
  ASSERT_EQ(device->reset_device(), 1);
  EXPECT_NE(t->get_texture(), nullptr);
  EXPECT_NE(t->get_texture(), old);
  EXPECT_EQ(t->get_texture()->width(), 32u);
  EXPECT_EQ(t->get_texture()->format(), FMT_A8R8G8B8);
  EXPECT_EQ(old->Release(), 0);

  // A reset that fails leaves the target released: begin_render refuses.
  {
    gfx::ScopedFaultHook hook([](const FaultQuery& q) { return q.site == FaultSite::Reset ? ERR_DEVICELOST : OK; });
    EXPECT_EQ(device->reset_device(), 0);
  }
  EXPECT_EQ(t->get_texture(), nullptr);
  EXPECT_FALSE(t->begin_render(false, false, kGreen));
  t->end_render();
  ASSERT_EQ(device->reset_device(), 1);
  ASSERT_TRUE(t->begin_render(false, false, kGreen));
  t->end_render();
  EXPECT_EQ(target_pixel(*t, 1, 1), kGreen);
}

TEST_F(RenderTargetTest, CopiesShareTheTexture) {
  std::unique_ptr<CRenderTarget> t(CRenderTarget::create(&core, 16, 16, FMT_A8R8G8B8, false, FMT_UNKNOWN));
  ASSERT_NE(t, nullptr);
  auto copy = std::make_unique<CRenderTarget>(*t);
  EXPECT_FALSE(copy->is_registered());
  EXPECT_EQ(copy->get_texture(), t->get_texture());
  t.reset();
  ASSERT_TRUE(copy->begin_render(false, false, kRed));  // still alive through the copy
  copy->end_render();
  EXPECT_EQ(target_pixel(*copy, 3, 3), kRed);
}

TEST(RenderOption, DefaultsAndHeldReference) {
  const CRenderOption def;
  EXPECT_EQ(def.show_flag, 3u);
  EXPECT_EQ(def.fill_mode, 3u);
  EXPECT_EQ(def.timer, nullptr);
  EXPECT_EQ(def.matrix, nullptr);
  EXPECT_EQ(def.param, -1);
  EXPECT_EQ(def.obj.get(), nullptr);

  struct Obj : IMyCom {};
  Obj* o = new Obj;
  const MAT m = MAT::get_identity();
  {
    CRenderOption a(1, 2, nullptr, &m);
    EXPECT_EQ(a.show_flag, 1u);
    EXPECT_EQ(a.fill_mode, 2u);
    EXPECT_EQ(a.matrix, &m);
    EXPECT_EQ(a.param, -1);
    a.obj = o;
    EXPECT_EQ(o->get_ref_count(), 2);
    CRenderOption b(a);
    EXPECT_EQ(o->get_ref_count(), 3);
    b = a;
    EXPECT_EQ(o->get_ref_count(), 3);
  }
  EXPECT_EQ(o->get_ref_count(), 1);
  o->Release();
}
