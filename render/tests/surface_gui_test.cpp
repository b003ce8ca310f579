// Saving the render target as image files: the area read back top row
// first, converted and scaled to the requested size, written as 24-bit BMP
// (checked byte by byte against the format) or JPEG, and the failures with
// their messages, never leaving a half-written file.
#include "render/surface/surfacefun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/texture.h"
#include "platform/imageio/imageio.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;
using namespace gfx;

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kGrey = 0xFF808040u;
constexpr int kW = 128, kH = 96;

// The picture drawn into the back buffer: blue, with a red top-left quarter,
// a green bottom-right quarter and one grey pixel at (100, 10).
std::uint32_t picture(int x, int y) {
  if (x == 100 && y == 10) return kGrey;
  if (x < kW / 2 && y < kH / 2) return kRed;
  if (x >= kW / 2 && y >= kH / 2) return kGreen;
  return kBlue;
}

void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}
void put16(std::string& s, std::uint16_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8);
}

// A 24-bit BMP file as the format lays it out: the 14-byte file header, the
// 40-byte information header, rows bottom-up of blue, green, red, each padded
// with zeros to a multiple of 4 bytes.
std::string bmp_file(int w, int h, const std::function<std::uint32_t(int, int)>& pixel) {
  const std::uint32_t row = std::uint32_t(w * 3 + 3) / 4 * 4;
  std::string s = "BM";
  put32(s, 54 + row * std::uint32_t(h));
  put16(s, 0);
  put16(s, 0);
  put32(s, 54);
  put32(s, 40);
  put32(s, std::uint32_t(w));
  put32(s, std::uint32_t(h));
  put16(s, 1);
  put16(s, 24);
  put32(s, 0);
  put32(s, row * std::uint32_t(h));
  for (int i = 0; i < 4; ++i) put32(s, 0);
  for (int y = h - 1; y >= 0; --y) {
    std::string line;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = pixel(x, y);
      line += char(c & 0xFF);
      line += char((c >> 8) & 0xFF);
      line += char((c >> 16) & 0xFF);
    }
    line.resize(row, '\0');
    s += line;
  }
  return s;
}

// The protected steps, for the tests that look at them one by one.
struct SurfaceProbe : surfacefun {
  using surfacefun::convert_to_exportable_sur32;
  using surfacefun::create_image_surface;
  using surfacefun::save_sur32_to_bmp;
  using surfacefun::save_sur32_to_jpg;
};

class SurfaceSave : public ::testing::Test {
 protected:
  void SetUp() override {
    gfx::set_display_mode_override(DisplayMode{800, 600, 60, FMT_X8R8G8B8});
    device = std::make_unique<CDevice>(&core);
    ASSERT_EQ(device->create_windowed_device(nullptr, FMT_D24S8, kW, kH), 1);
    core.device = device.get();
    dev = device->get_dev();
    fs::create_directories(dir.path() / "out");
    draw_picture();
  }
  void TearDown() override {
    core.device = nullptr;
    device.reset();
    gfx::set_display_mode_override(std::nullopt);
  }
  void draw_picture() {
    dev->set_viewport(Viewport{0, 0, kW, kH, 0, 1});
    dev->clear(0, nullptr, CLEAR_TARGET, kBlue, 1, 0);
    const Rect red{0, 0, kW / 2, kH / 2}, green{kW / 2, kH / 2, kW, kH}, grey{100, 10, 101, 11};
    dev->clear(1, &red, CLEAR_TARGET, kRed, 1, 0);
    dev->clear(1, &green, CLEAR_TARGET, kGreen, 1, 0);
    dev->clear(1, &grey, CLEAR_TARGET, kGrey, 1, 0);
  }
  // Files go to a folder of their own, so that a left-over file shows.
  std::string path(const std::string& rel) const { return (dir.path() / "out" / rel).string(); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path() / "out")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  lftest::TempDir dir;
  lftest::MessageBoxRecorder boxes;
  gCore core;
  std::unique_ptr<CDevice> device;
  Device* dev = nullptr;
};

}  // namespace

TEST_F(SurfaceSave, AreaOfTheRenderTargetAsBmpBytes) {
  // 101 x 50 pixels from (20, 5): rows of 303 bytes padded to 304.
  ASSERT_EQ(surfacefun::save_render_target_to_file(dev, IRect(20, 5, 121, 55), ISize(0, 0), path("a.bmp")), 1);
  const std::string bytes = lftest::TempDir::read(path("a.bmp"));
  EXPECT_EQ(bytes.size(), 54u + 304u * 50u);
  EXPECT_EQ(bytes, bmp_file(101, 50, [](int x, int y) { return picture(x + 20, y + 5); }));

  // All zeros: the whole render target.
  ASSERT_EQ(surfacefun::save_render_target_to_file(dev, IRect(), ISize(0, 0), path("all.bmp")), 1);
  EXPECT_EQ(lftest::TempDir::read(path("all.bmp")), bmp_file(kW, kH, picture));
  EXPECT_EQ(boxes.count(), 0u);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.bmp", "all.bmp"}));  // no temporary file left
}

TEST_F(SurfaceSave, JpegHoldsThePictureUpright) {
  ASSERT_EQ(surfacefun::save_render_target_to_file(dev, IRect(), ISize(0, 0), path("p.jpg")), 1);
  platform::imageio::Image img;
  ASSERT_TRUE(platform::imageio::decode_file(path("p.jpg"), img));
  ASSERT_EQ(img.width(), kW);
  ASSERT_EQ(img.height(), kH);
  auto near = [](std::uint32_t a, std::uint32_t b) {
    for (int k = 0; k < 24; k += 8)
      if (std::abs(int((a >> k) & 255) - int((b >> k) & 255)) > 8) return false;
    return true;
  };
  const std::pair<int, int> probes[] = {{10, 10}, {100, 30}, {30, 80}, {100, 80}, {60, 44}};
  for (auto [x, y] : probes)
    EXPECT_TRUE(near(img.pixels[std::size_t(y) * kW + x], picture(x, y))) << x << "," << y;
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(SurfaceSave, RequestedSizeScalesTheArea) {
  // The whole 128 x 96 target at 64 x 48: each quarter becomes 32 x 24.
  ASSERT_EQ(surfacefun::save_render_target_to_file(dev, IRect(), ISize(64, 48), path("half.bmp")), 1);
  platform::imageio::Image img;
  ASSERT_TRUE(platform::imageio::decode_file(path("half.bmp"), img));
  ASSERT_EQ(img.width(), 64);
  ASSERT_EQ(img.height(), 48);
  // Inside each quarter, away from its edges, the colour is the quarter's.
  for (int y = 2; y < 46; ++y)
    for (int x = 2; x < 62; ++x) {
      if (x >= 29 && x <= 34) continue;
      if (y >= 21 && y <= 26) continue;
      if (x >= 48 && y <= 8) continue;  // where the grey pixel was averaged in
      ASSERT_EQ(img.pixels[std::size_t(y) * 64 + std::size_t(x)] | 0xFF000000u, picture(2 * x, 2 * y))
          << x << "," << y;
    }
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(SurfaceSave, ConversionKeepsA32BitSurfaceAtItsOwnSize) {
  const SurfacePtr copy = surfacefun::create_sur_and_copy_from_render_target(dev, IRect(8, 4, 72, 52));
  ASSERT_TRUE(copy);
  SurfaceDesc desc;
  copy->get_desc(desc);
  EXPECT_EQ(desc.format, FMT_X8R8G8B8);
  EXPECT_EQ(desc.width, 64u);
  EXPECT_EQ(desc.height, 48u);

  // Same size: the surface itself and the rectangle, no new surface.
  const long refs = copy->get_container()->get_ref_count();
  exportable_sur32 same = SurfaceProbe::convert_to_exportable_sur32(dev, copy, IRect(), ISize(0, 0));
  EXPECT_EQ(same.sur.get(), copy.get());
  EXPECT_EQ(same.rect, IRect(0, 0, 64, 48));
  exportable_sur32 part = SurfaceProbe::convert_to_exportable_sur32(dev, copy, IRect(56, 44, 64, 48), ISize(8, 4));
  EXPECT_EQ(part.sur.get(), copy.get());
  EXPECT_EQ(part.rect, IRect(56, 44, 64, 48));
  // Another size: a new A8R8G8B8 surface of that size, the whole of it.
  exportable_sur32 scaled = SurfaceProbe::convert_to_exportable_sur32(dev, copy, IRect(), ISize(16, 12));
  ASSERT_TRUE(scaled.is_valid());
  EXPECT_NE(scaled.sur.get(), copy.get());
  EXPECT_TRUE(scaled.rect.is_empty());
  scaled.sur->get_desc(desc);
  EXPECT_EQ(desc.format, FMT_A8R8G8B8);
  EXPECT_EQ(desc.width, 16u);
  EXPECT_EQ(desc.height, 12u);
  scaled.reset();
  EXPECT_FALSE(scaled.is_valid());
  EXPECT_FALSE(SurfaceProbe::convert_to_exportable_sur32(dev, SurfacePtr(), IRect(), ISize()).is_valid());

  // The writers write the rectangle they are given: the bottom-right 8 x 4
  // corner of the copy, all green.
  ASSERT_EQ(SurfaceProbe::save_sur32_to_bmp(part, path("corner.bmp")), 1);
  EXPECT_EQ(lftest::TempDir::read(path("corner.bmp")), bmp_file(8, 4, [](int, int) { return kGreen; }));
  ASSERT_EQ(surfacefun::save_surface_to_file(dev, copy, IRect(0, 0, 8, 8), ISize(8, 8), path("c2.bmp")), 1);
  EXPECT_EQ(lftest::TempDir::read(path("c2.bmp")), bmp_file(8, 8, [](int x, int y) { return picture(x + 8, y + 4); }));
  same.reset();
  part.reset();
  EXPECT_EQ(copy->get_container()->get_ref_count(), refs);
  EXPECT_EQ(boxes.count(), 0u);
}

// A 16-bit render target texture: its copy keeps the format, the writers
// refuse it as it is, and saving converts it.
TEST_F(SurfaceSave, SixteenBitRenderTargetIsConvertedBeforeWriting) {
  gfx::Texture* rt = nullptr;
  ASSERT_EQ(gfx::Texture::create(dev, 32, 16, 1, USAGE_RENDERTARGET, FMT_R5G6B5, POOL_DEFAULT, &rt), OK);
  ASSERT_EQ(dev->set_render_target(rt, nullptr), OK);
  dev->set_viewport(Viewport{0, 0, 32, 16, 0, 1});
  dev->clear(0, nullptr, CLEAR_TARGET, kRed, 1, 0);
  const Rect bottom{0, 8, 32, 16};
  dev->clear(1, &bottom, CLEAR_TARGET, kBlue, 1, 0);

  const SurfacePtr copy = surfacefun::create_sur_and_copy_from_render_target(dev, IRect());
  ASSERT_TRUE(copy);
  SurfaceDesc desc;
  copy->get_desc(desc);
  EXPECT_EQ(desc.format, FMT_R5G6B5);
  EXPECT_EQ(desc.width, 32u);
  exportable_sur32 raw;
  raw.sur = copy;
  EXPECT_EQ(SurfaceProbe::save_sur32_to_bmp(raw, path("raw.bmp")), 0);
  EXPECT_EQ(SurfaceProbe::save_sur32_to_jpg(raw, path("raw.jpg")), 0);
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"surface format is NOT 32bit, can't save as bitmap!",
                                                     "surface format is NOT 32bit, can't save as jpg!"}));
  boxes.clear();

  ASSERT_EQ(surfacefun::save_render_target_to_file(dev, IRect(), ISize(0, 0), path("rt.bmp")), 1);
  EXPECT_EQ(lftest::TempDir::read(path("rt.bmp")), bmp_file(32, 16, [](int, int y) { return y < 8 ? kRed : kBlue; }));
  EXPECT_EQ(names(), (std::vector<std::string>{"rt.bmp"}));
  EXPECT_EQ(boxes.count(), 0u);
  dev->set_render_target(nullptr, nullptr);
  rt->Release();
}

TEST_F(SurfaceSave, ScalingInTheSameFormat) {
  const SurfacePtr copy = surfacefun::create_sur_and_copy_from_render_target(dev, IRect());
  ASSERT_TRUE(copy);
  const SurfacePtr small = surfacefun::scal_sur_with_same_fmt(dev, copy, 32, 24);
  ASSERT_TRUE(small);
  SurfaceDesc desc;
  small->get_desc(desc);
  EXPECT_EQ(desc.format, FMT_X8R8G8B8);
  EXPECT_EQ(desc.width, 32u);
  EXPECT_EQ(desc.height, 24u);
  std::vector<std::uint32_t> px;
  ASSERT_TRUE(small->get_container()->read_level_argb(0, px));
  EXPECT_EQ(px[std::size_t(5) * 32 + 5], kRed);
  EXPECT_EQ(px[std::size_t(20) * 32 + 28], kGreen);
  EXPECT_EQ(boxes.count(), 0u);

  EXPECT_FALSE(surfacefun::scal_sur_with_same_fmt(dev, copy, 0, 24));
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Err Create Image Surface!\n\nErrCode = D3DERR_INVALIDCALL"}));
  EXPECT_FALSE(surfacefun::scal_sur_with_same_fmt(dev, SurfacePtr(), 8, 8));
}

TEST_F(SurfaceSave, FailuresShowTheirMessageAndWriteNothing) {
  struct Case {
    const char* name;
    IRect rect;
    ISize size;
    std::string file;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {"other type", IRect(), ISize(0, 0), path("shot.png"), {"不支持导出该格式：shot.png"}},
      {"dds", IRect(), ISize(0, 0), path("shot.dds"), {"不支持导出该格式：shot.dds"}},
      {"outside", IRect(100, 80, 140, 100), ISize(0, 0), path("o.bmp"), {"err Clone surface"}},
      {"negative", IRect(-4, 0, 10, 10), ISize(0, 0), path("n.bmp"), {"err Clone surface"}},
      {"empty", IRect(10, 10, 5, 20), ISize(0, 0), path("e.bmp"), {"Err create Clone surface"}},
      {"no height", IRect(), ISize(64, 0), path("h.bmp"),
       {"Err Create Image Surface!\n\nErrCode = D3DERR_INVALIDCALL"}},
      {"no folder", IRect(), ISize(0, 0), path("none/x.bmp"), {"Can't open " + path("none/x.bmp") + " to write!"}},
  };
  for (const Case& c : cases) {
    boxes.clear();
    EXPECT_EQ(surfacefun::save_render_target_to_file(dev, c.rect, c.size, c.file), 0) << c.name;
    EXPECT_EQ(boxes.texts(), c.texts) << c.name;
    EXPECT_FALSE(fs::exists(c.file)) << c.name;
  }
  EXPECT_TRUE(names().empty());

  boxes.clear();
  EXPECT_EQ(surfacefun::save_render_target_to_file(nullptr, IRect(), ISize(), path("d.bmp")), 0);
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Err GetRenderTarget()\n\nErrCode = D3DERR_INVALIDCALL"}));
}

// An old file stays as it was when the new one cannot be put in its place.
TEST_F(SurfaceSave, FailedWriteLeavesTheOldFile) {
  fs::create_directories(path("busy.bmp"));
  dir.write("out/busy.bmp/inside", "kept");
  EXPECT_EQ(surfacefun::save_render_target_to_file(dev, IRect(), ISize(0, 0), path("busy.bmp")), 0);
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Can't open " + path("busy.bmp") + " to write!"}));
  EXPECT_EQ(lftest::TempDir::read(path("busy.bmp/inside")), "kept");
  EXPECT_EQ(names(), (std::vector<std::string>{"busy.bmp"}));

  // A successful save replaces an old file whole.
  dir.write("out/old.bmp", std::string(100000, 'x'));
  ASSERT_EQ(surfacefun::save_render_target_to_file(dev, IRect(0, 0, 4, 4), ISize(0, 0), path("old.bmp")), 1);
  EXPECT_EQ(lftest::TempDir::read(path("old.bmp")), bmp_file(4, 4, picture));
}
