// Box drawing on a real device (pixels probed), selection boxes of scene
// items, and the picking ray through the cursor taken in the view's window.
#include "render/boxdraw/boxdraw.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/d3dxmath.h"
#include "platform/gfx/device.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/items/lfitem.h"
#include "render/rwnd/rwnd.h"
#include "render/vport/vport.h"
#include "testsupport/testsupport.h"

namespace {

constexpr int kSize = 64;
constexpr std::uint32_t kBlack = 0xFF000000u;

class BoxDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = std::make_unique<CDevice>(&core);
    ASSERT_EQ(device->create_windowed_device(nullptr, gfx::FMT_D24S8, kSize, kSize), 1);
    core.device = device.get();
    dev = device->get_dev();
    dev->set_viewport(gfx::Viewport{0, 0, kSize, kSize, 0, 1});
    clear(1.0f);
    // World units are pixels: x right from the left edge, y up from the bottom.
    dev->set_transform(gfx::TS_VIEW, gfx::matrix_translation(-kSize / 2.0f, -kSize / 2.0f, 0));
    dev->set_transform(gfx::TS_PROJECTION, gfx::matrix_ortho_lh(kSize, kSize, -10, 10));
  }
  void TearDown() override {
    core.device = nullptr;
    device.reset();
  }
  void clear(float depth) { dev->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, kBlack, depth, 0); }
  std::vector<std::uint32_t> pixels() {
    std::vector<std::uint32_t> px;
    EXPECT_EQ(dev->read_back_buffer(gfx::Rect{0, 0, kSize, kSize}, px), gfx::OK);
    return px;
  }
  // The colour found within a pixel of world point (x, y), or black.
  static std::uint32_t near(const std::vector<std::uint32_t>& px, float x, float y) {
    const int cx = static_cast<int>(x), cy = kSize - 1 - static_cast<int>(y);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int u = cx + dx, v = cy + dy;
        if (u < 0 || v < 0 || u >= kSize || v >= kSize) continue;
        const std::uint32_t c = px[std::size_t(v) * kSize + std::size_t(u)];
        if (c != kBlack) return c;
      }
    return kBlack;
  }
  std::uint64_t draws() const { return dev->stats().draw_calls; }

  lftest::MessageBoxRecorder boxes;
  gCore core;
  std::unique_ptr<CDevice> device;
  gfx::Device* dev = nullptr;
  const CBox box{VEC(10.5f, 10.5f, 0), VEC(50.5f, 40.5f, 0)};
};

TEST_F(BoxDrawTest, WholeBoxDrawsItsEdges) {
  boxdraw::render(box, &core, 0, nullptr, 0xFFFF0000u, false, false, gfx::CMP_ALWAYS);
  const auto px = pixels();
  for (auto [x, y] : {std::pair{30.5f, 10.5f}, {30.5f, 40.5f}, {10.5f, 25.5f}, {50.5f, 25.5f}, {45.5f, 10.5f}})
    EXPECT_EQ(near(px, x, y), 0xFFFF0000u) << x << "," << y;
  EXPECT_EQ(near(px, 30.5f, 25.5f), kBlack);
}

TEST_F(BoxDrawTest, CornerBracketsLeaveTheMiddleOfEachEdge) {
  boxdraw::render(box, &core, 1, nullptr, 0xFF00FF00u, false, false, gfx::CMP_ALWAYS);
  const auto px = pixels();
  // Arms a quarter of the edge long: 10 along x, 7.5 along y.
  EXPECT_EQ(near(px, 15.5f, 10.5f), 0xFF00FF00u);
  EXPECT_EQ(near(px, 10.5f, 15.5f), 0xFF00FF00u);
  EXPECT_EQ(near(px, 45.5f, 40.5f), 0xFF00FF00u);
  EXPECT_EQ(near(px, 30.5f, 10.5f), kBlack);
  EXPECT_EQ(near(px, 10.5f, 25.5f), kBlack);
  EXPECT_EQ(near(px, 24.5f, 40.5f), kBlack);
}

TEST_F(BoxDrawTest, InvalidBoxDrawsNothing) {
  const std::uint64_t before = draws();
  boxdraw::render(CBox(), &core, 1, nullptr, 0xFFFFFFFFu, false, false, gfx::CMP_ALWAYS);
  boxdraw::render(CBox(), &core, 0, nullptr, 0xFFFFFFFFu, false, false, gfx::CMP_ALWAYS);
  EXPECT_EQ(draws(), before);
  EXPECT_EQ(near(pixels(), 10.5f, 10.5f), kBlack);
}

struct Item : IVisItem {
  Item() { class_type = LF_CLASS_MODEL; }
};

TEST_F(BoxDrawTest, SelectionBoxInFrontIsFullColour) {
  CMyComPtr<Item> item = make_com_ptr(new Item);
  item->set_box(box);
  item->set_wts(MAT::get_pan_matrix(2, 3, 0));
  const std::uint64_t before = draws();
  item->draw_selection_box(&core, nullptr, 1);
  EXPECT_EQ(draws(), before + 2);  // the hidden parts, then the parts in front
  auto px = pixels();
  EXPECT_EQ(near(px, 17.5f, 13.5f), BBOXCOLOR_LAST_SEL);  // a bracket, moved by the matrix
  EXPECT_EQ(near(px, 32.5f, 13.5f), kBlack);
  clear(1.0f);
  item->draw_selection_box(&core, nullptr, 0);
  px = pixels();
  EXPECT_EQ(near(px, 17.5f, 13.5f), BBOXCOLOR_OTHER_SEL);
}

TEST_F(BoxDrawTest, SelectionBoxBehindGeometryIsFaint) {
  CMyComPtr<Item> item = make_com_ptr(new Item);
  item->set_box(box);
  clear(0.0f);  // as if everything were covered
  item->draw_selection_box(&core, nullptr, 1);
  const std::uint32_t c = near(pixels(), 15.5f, 10.5f);
  // White at alpha 0x20 over black, twice: the box is flat, so its front and
  // back brackets fall on the same pixels (1 - (1 - 32/255)^2 of white).
  for (int shift : {0, 8, 16}) {
    const int channel = static_cast<int>((c >> shift) & 0xFF);
    EXPECT_GE(channel, 0x36) << std::hex << c;
    EXPECT_LE(channel, 0x42) << std::hex << c;
  }
}

TEST_F(BoxDrawTest, SelectionBoxOfAnItemWithoutABoxDrawsNothing) {
  CMyComPtr<Item> item = make_com_ptr(new Item);
  const std::uint64_t before = draws();
  item->draw_selection_box(&core, nullptr, 1);
  EXPECT_EQ(draws(), before);
}

}  // namespace

TEST(PickCursor, IsInTheWindowsCoordinates) {
  QWidget w;
  w.setGeometry(140, 90, 320, 240);
  w.show();
  ASSERT_TRUE(lftest::wait_until([&] { return w.isVisible() && w.mapToGlobal(QPoint(0, 0)) != QPoint(0, 0); }, 5000));
  const QPoint global = w.mapToGlobal(QPoint(30, 20));
  QCursor::setPos(global);
  ASSERT_TRUE(lftest::wait_until([&] { return QCursor::pos() == global; }, 5000));
  EXPECT_EQ(boxdraw::cursor_in_window(&w), IPoint(30, 20));
  EXPECT_NE(IPoint(global.x(), global.y()), IPoint(30, 20));  // the screen position would be off
  EXPECT_EQ(boxdraw::cursor_in_window(nullptr), IPoint(0, 0));
}

TEST(PickCursor, RayThroughTheCursorOfAView) {
  QWidget top;
  top.setGeometry(200, 150, 400, 300);
  auto* wnd = new CRenderWindow(&top);
  wnd->setGeometry(0, 0, 400, 300);
  CBaseVport view;
  view.set_wnd(wnd);
  view.update_aera_for_client_size(400, 300);
  view.get_camera().set_view_params(VEC(0, 0, -100), VEC(0, 0, 0), VEC(0, 1, 0));
  view.get_camera().set_proj_params(90.0f, 1.0f, 1000.0f);
  top.show();
  ASSERT_TRUE(lftest::wait_until([&] { return wnd->isVisible() && wnd->mapToGlobal(QPoint(0, 0)) != QPoint(0, 0); }));
  const QPoint global = wnd->mapToGlobal(QPoint(120, 90));
  QCursor::setPos(global);
  ASSERT_TRUE(lftest::wait_until([&] { return QCursor::pos() == global; }));
  const IPoint in_window(120, 90);
  const CRay want = boxdraw::ray_from_pt(&view, &in_window);
  const CRay got = boxdraw::ray_from_current_cursor(&view);
  EXPECT_TRUE(got.origin.is_coincide(want.origin, 1e-4f));
  EXPECT_TRUE(got.direction.is_coincide(want.direction, 1e-2f));
  view.set_wnd(nullptr);
}
