// The device the drawing tests draw on: 64 x 64 pixels cleared to opaque
// black, world units are pixels (x right from the left edge, y up from the
// bottom), so a test can say which pixels a drawing must light.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/d3dxmath.h"
#include "platform/gfx/device.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "testsupport/testsupport.h"

namespace pixeldevice {

constexpr int kSize = 64;
constexpr std::uint32_t kBlack = 0xFF000000u;

class PixelDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { open_device(10.0f); }
  void TearDown() override {
    core.device = nullptr;
    device.reset();
  }

  // Makes the device; what is drawn lies between depth -depth and depth.
  void open_device(float depth) {
    device = std::make_unique<CDevice>(&core);
    ASSERT_EQ(device->create_windowed_device(nullptr, gfx::FMT_D24S8, kSize, kSize), 1);
    core.device = device.get();
    dev = device->get_dev();
    dev->set_viewport(gfx::Viewport{0, 0, kSize, kSize, 0, 1});
    dev->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, kBlack, 1.0f, 0);
    dev->set_transform(gfx::TS_VIEW, gfx::matrix_translation(-kSize / 2.0f, -kSize / 2.0f, 0));
    dev->set_transform(gfx::TS_PROJECTION, gfx::matrix_ortho_lh(kSize, kSize, -depth, depth));
  }

  // The back buffer, top row first.
  std::vector<std::uint32_t> pixels() {
    std::vector<std::uint32_t> px;
    EXPECT_EQ(dev->read_back_buffer(gfx::Rect{0, 0, kSize, kSize}, px), gfx::OK);
    return px;
  }
  // Pixel (x, y) counted from the top left.
  static std::uint32_t at(const std::vector<std::uint32_t>& px, int x, int y) {
    return px[std::size_t(y) * kSize + std::size_t(x)];
  }
  // The colour found within a pixel of world point (x, y), or black: lines
  // may fall on either side of a pixel boundary.
  static std::uint32_t near(const std::vector<std::uint32_t>& px, float x, float y) {
    const int cx = static_cast<int>(x), cy = kSize - 1 - static_cast<int>(y);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int u = cx + dx, v = cy + dy;
        if (u < 0 || v < 0 || u >= kSize || v >= kSize) continue;
        const std::uint32_t c = at(px, u, v);
        if (c != kBlack) return c;
      }
    return kBlack;
  }

  lftest::MessageBoxRecorder boxes;
  gCore core;
  std::unique_ptr<CDevice> device;
  gfx::Device* dev = nullptr;
};

}  // namespace pixeldevice
