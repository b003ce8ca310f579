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
#include "render/tests/pixeldevice.h"
#include "render/vport/vport.h"
#include "testsupport/testsupport.h"

namespace {

using pixeldevice::kBlack;
using pixeldevice::kSize;

class BoxDrawTest : public pixeldevice::PixelDeviceTest {
 protected:
  void clear(float depth) { dev->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, kBlack, depth, 0); }
  std::uint64_t draws() const { return dev->stats().draw_calls; }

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

// Boxes of a batch beyond one draw's share, each in its own colour where
// its own brackets would be: two draws for each share, whatever the
// number of boxes in it.
TEST_F(BoxDrawTest, BracketBatchDrawsEachShareOfBoxesInTwoDraws) {
  CBracketBatch brackets(&core);
  const std::uint64_t before = draws();
  brackets.add(box, MAT::get_identity(), 0xFFFF0000u);
  // Boxes off the device fill the first share.
  for (std::size_t i = 1; i < CBracketBatch::kBoxesPerDraw; ++i)
    brackets.add(box, MAT::get_pan_matrix(1000.0f + float(i), 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(draws(), before + 2);
  brackets.add(box, MAT::get_pan_matrix(2, 3, 0), 0xFF0000FFu);
  brackets.add(CBox(), MAT::get_identity(), 0xFFFFFFFFu);  // nothing
  EXPECT_EQ(draws(), before + 2);
  brackets.flush();
  EXPECT_EQ(draws(), before + 4);
  brackets.flush();
  EXPECT_EQ(draws(), before + 4);
  const auto px = pixels();
  EXPECT_EQ(near(px, 15.5f, 10.5f), 0xFFFF0000u);  // the first box's corner bracket
  EXPECT_EQ(near(px, 17.5f, 13.5f), 0xFF0000FFu);  // the last one's, moved by its matrix
  EXPECT_EQ(near(px, 30.5f, 25.5f), kBlack);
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
  ASSERT_TRUE(lftest::wait_until([&] { return w.isVisible() && w.mapToGlobal(QPoint(0, 0)) != QPoint(0, 0); }));
  const QPoint global = w.mapToGlobal(QPoint(30, 20));
  QCursor::setPos(global);
  ASSERT_TRUE(lftest::wait_until([&] { return QCursor::pos() == global; }));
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
