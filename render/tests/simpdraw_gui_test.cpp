// Simple drawing on a real device: the pixels of screen rectangles, points,
// lines in world space and UI rectangles, blending by the depth function,
// and every state put back afterwards.
#include "render/simpdraw/simpdraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/d3dxmath.h"
#include "platform/gfx/device.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/rsman/rsman.h"
#include "render/tests/pixeldevice.h"
#include "testsupport/testsupport.h"

using namespace gfx;

namespace {

using pixeldevice::kBlack;
using pixeldevice::kSize;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

class SimpDrawTest : public pixeldevice::PixelDeviceTest {
 protected:
  std::array<std::uint32_t, render_state_count> states() const {
    std::array<std::uint32_t, render_state_count> s{};
    for (std::uint32_t i = 0; i < render_state_count; ++i) dev->get_render_state(i, s[i]);
    return s;
  }
  Matrix world() const {
    Matrix m;
    dev->get_transform(TS_WORLD, m);
    return m;
  }
  // The set of lit pixels (not black).
  // The pixels where the lit set differs from the expected one, for messages.
  static std::string differences(const std::vector<std::pair<int, int>>& got,
                                 const std::vector<std::pair<int, int>>& want) {
    std::string s;
    for (const auto& p : got)
      if (std::find(want.begin(), want.end(), p) == want.end())
        s += " +(" + std::to_string(p.first) + "," + std::to_string(p.second) + ")";
    for (const auto& p : want)
      if (std::find(got.begin(), got.end(), p) == got.end())
        s += " -(" + std::to_string(p.first) + "," + std::to_string(p.second) + ")";
    return s;
  }
  static std::vector<std::pair<int, int>> lit(const std::vector<std::uint32_t>& px) {
    std::vector<std::pair<int, int>> r;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if (at(px, x, y) != kBlack) r.emplace_back(x, y);
    return r;
  }

};

}  // namespace

TEST_F(SimpDrawTest, RectangleOutlineCoversItsPerimeter) {
  simp_draw::draw_rect(&core, IRect(10, 20, 50, 40), kWhite, false, false, CMP_LESSEQUAL);
  const auto px = pixels();
  // The four sides, each pixel once; whether a line's end pixel is drawn
  // is the rasteriser's business, so corners are not looked at.
  auto corner = [](const std::pair<int, int>& p) {
    return (p.first == 10 || p.first == 50) && (p.second == 20 || p.second == 40);
  };
  std::vector<std::pair<int, int>> want, got;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const bool on_h = (y == 20 || y == 40) && x >= 10 && x <= 50;
      const bool on_v = (x == 10 || x == 50) && y >= 20 && y <= 40;
      if ((on_h || on_v) && !corner({x, y})) want.emplace_back(x, y);
    }
  for (const auto& p : lit(px))
    if (!corner(p)) got.push_back(p);
  EXPECT_EQ(got, want) << differences(got, want);
  EXPECT_EQ(at(px, 30, 20), kWhite);
}

TEST_F(SimpDrawTest, ScreenPointsAreSquaresOfTheirSize) {
  simp_draw::draw_2d_points(&core, {VEC2(5, 6), VEC2(30, 8)}, 0xFF00FF00u, nullptr, 3, false, false, CMP_ALWAYS);
  const auto px = pixels();
  std::vector<std::pair<int, int>> want;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if ((x >= 4 && x <= 6 && y >= 5 && y <= 7) || (x >= 29 && x <= 31 && y >= 7 && y <= 9)) want.emplace_back(x, y);
  EXPECT_EQ(lit(px), want);
  EXPECT_EQ(at(px, 5, 6), 0xFF00FF00u);
}

TEST_F(SimpDrawTest, WorldLinesAndPoints) {
  // Pixel centres lie on whole screen coordinates: world (x, 64 - y) is
  // the centre of pixel (x, y). A horizontal line along row 30.
  const VEC a(10, 34, 0), b(40, 34, 0);
  simp_draw::draw_3d_line(&core, &a, &b, kWhite, kWhite, nullptr, false, false, CMP_LESSEQUAL);
  auto px = pixels();
  for (int x = 11; x < 40; ++x) EXPECT_EQ(at(px, x, 30), kWhite) << x;
  EXPECT_EQ(at(px, 20, 29), kBlack);
  EXPECT_EQ(at(px, 20, 31), kBlack);
  EXPECT_EQ(at(px, 45, 30), kBlack);

  // The same line moved by a world matrix, as points from strided records.
  dev->clear(0, nullptr, CLEAR_TARGET, kBlack, 1, 0);
  struct Rec {
    float x, y, z;
    int tag;
  };
  const Rec recs[] = {{2, 60, 0, 7}, {4, 60, 0, 8}};
  const MAT move = MAT::get_pan_matrix(10, -20, 0);
  simp_draw::draw_3d_points(&core, reinterpret_cast<const std::uint8_t*>(recs), int(sizeof(Rec)), 2, kWhite, &move, 1,
                            false, false, CMP_ALWAYS);
  px = pixels();
  EXPECT_EQ(lit(px), (std::vector<std::pair<int, int>>{{12, 24}, {14, 24}}));
}

TEST_F(SimpDrawTest, LinesHiddenBehindSurfacesAreBlended) {
  const std::uint32_t half = 0x80FFFFFFu;
  const VEC a(0, 60, 0), b(60, 60, 0);
  simp_draw::draw_3d_line(&core, &a, &b, half, half, nullptr, false, false, CMP_GREATEREQUAL);
  const VEC c(0, 50, 0), d(60, 50, 0);
  simp_draw::draw_3d_line(&core, &c, &d, half, half, nullptr, false, false, CMP_LESSEQUAL);
  const auto px = pixels();
  const std::uint32_t blended = at(px, 30, 4);
  EXPECT_GE(blended & 0xFF, 0x7Eu);
  EXPECT_LE(blended & 0xFF, 0x82u);
  EXPECT_EQ(at(px, 30, 14), kWhite);
}

TEST_F(SimpDrawTest, StatesArePutBack) {
  dev->set_render_state(RS_POINTSIZE, float_bits(5.0f));
  dev->set_render_state(RS_POINTSCALEENABLE, 1);
  dev->set_render_state(RS_POINTSCALE_C, float_bits(0.25f));
  dev->set_render_state(RS_ZBIAS, 3);
  dev->set_render_state(RS_ALPHABLENDENABLE, 1);
  device->get_rs_man()->init(dev);  // the cache starts from these values
  const Matrix custom = matrix_translation(1, 2, 3);
  const MAT custom_m = MAT::get_pan_matrix(1, 2, 3);
  dev->set_transform(TS_WORLD, custom);
  const auto before = states();

  // Points put back everything, the world transform and point states included.
  const VEC p(5, 5, 0);
  simp_draw::draw_3d_points(&core, &p, 1, kWhite, nullptr, 4, true, true, CMP_ALWAYS);
  EXPECT_EQ(states(), before);
  EXPECT_EQ(world(), custom);
  simp_draw::draw_2d_points(&core, {VEC2(1, 1)}, kWhite, nullptr, 2, false, false, CMP_ALWAYS);
  EXPECT_EQ(states(), before);

  // Lines put back their states and leave the identity world transform.
  simp_draw::draw_3d_polyline(&core, std::vector<VEC>{VEC(1, 1, 0), VEC(9, 9, 0), VEC(9, 1, 0)}, kWhite, &custom_m,
                              true, false, CMP_GREATEREQUAL);
  EXPECT_EQ(states(), before);
  EXPECT_EQ(world(), Matrix::identity());
  std::vector<VER_XYZ_DIF> v{{1, 1, 0, kWhite}, {9, 9, 0, kWhite}, {3, 1, 0, kWhite}, {3, 9, 0, kWhite}};
  const std::vector<std::uint16_t> idx{0, 1, 2, 3};
  simp_draw::draw_3d_multi_line(&core, v, &idx, nullptr, false, true, CMP_LESS);
  simp_draw::draw_3d_multi_line(&core, v, nullptr, nullptr, false, true, CMP_LESS);
  simp_draw::draw_2d_polyline(&core, {VEC2(0, 0), VEC2(5, 5)}, kWhite, nullptr, false, false, CMP_ALWAYS);
  EXPECT_EQ(states(), before);

  // One point is no polyline: no state is touched, nothing is drawn.
  dev->set_transform(TS_WORLD, custom);
  dev->reset_stats();
  simp_draw::draw_3d_polyline(&core, std::vector<VEC>{VEC(1, 1, 0)}, kWhite, nullptr, true, true, CMP_LESS);
  simp_draw::draw_2d_polyline(&core, std::vector<VEC2>{VEC2(1, 1)}, kWhite, nullptr, true, true, CMP_LESS);
  EXPECT_EQ(dev->stats().render_state_calls, 0u);
  EXPECT_EQ(dev->stats().draw_calls, 0u);
  EXPECT_EQ(world(), custom);
}

TEST_F(SimpDrawTest, UiRectanglesDrawScaled) {
  CUiRect r;
  dev->reset_stats();
  r.draw_me(dev);  // empty: nothing
  EXPECT_EQ(dev->stats().draw_calls, 0u);
  const std::vector<VER_RHW_DIF_TEX> c{{1.5f, 2.5f, 0.5f, 1, kWhite, 0, 0},
                                       {11.5f, 2.5f, 0.5f, 1, kWhite, 1, 0},
                                       {1.5f, 7.5f, 0.5f, 1, kWhite, 0, 1},
                                       {11.5f, 7.5f, 0.5f, 1, kWhite, 1, 1}};
  ASSERT_EQ(r.build_from_4corner(c, 2, 1), 1);
  // Pre-transformed vertices on pixel boundaries - 0.5 cover whole pixels:
  // scaled by 2 the rectangle runs from (3, 5) to (23, 15), so pixels 3..22 x 5..14.
  r.draw_unit_rect(dev, 2.0f, 2.0f, 1.0f, 1.0f);
  EXPECT_EQ(dev->stats().draw_calls, 1u);
  const auto px = pixels();
  std::vector<std::pair<int, int>> want;
  for (int y = 5; y < 15; ++y)
    for (int x = 3; x < 23; ++x) want.emplace_back(x, y);
  EXPECT_EQ(lit(px), want);
  EXPECT_EQ(r.get_vertices()[0].x, 1.5f);  // the rectangle itself is unchanged
}
