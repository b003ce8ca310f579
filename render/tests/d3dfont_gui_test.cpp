// The texture font on a real device: texture sizes by height and by the
// device's limit (glyphs made small and drawn large), text extents, the
// pixels of drawn text, batches, states put back, and the reset cycle.
#include "render/font/d3dfont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/texture.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/rsman/rsman.h"
#include "render/vport/vport.h"
#include "testsupport/testsupport.h"

using namespace gfx;

namespace {

constexpr int kW = 160, kH = 120;
const char* const kFace = "DejaVu Sans";

// A font on a device that takes textures of at most `max` texels across.
class NarrowFont : public CD3dFont {
 public:
  NarrowFont(gCore* core, std::uint32_t max) : CD3dFont(core), max_(max) {}

 protected:
  std::uint32_t get_max_texture_width() const override { return max_; }

 private:
  std::uint32_t max_;
};

struct Box {
  int left = kW, top = kH, right = -1, bottom = -1;  // inclusive; right < left when empty
  bool empty() const { return right < left; }
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = std::make_unique<CDevice>(&core);
    ASSERT_EQ(device->create_windowed_device(nullptr, FMT_D24S8, kW, kH), 1);
    core.device = device.get();
    dev = device->get_dev();
    dev->set_viewport(Viewport{0, 0, kW, kH, 0, 1});
    clear();
  }
  void TearDown() override {
    core.device = nullptr;
    device.reset();
  }
  void clear() { dev->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0); }
  // The box around every pixel that is not black.
  Box drawn() {
    std::vector<std::uint32_t> px;
    EXPECT_EQ(dev->read_back_buffer(Rect{0, 0, kW, kH}, px), OK);
    Box b;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if ((px[std::size_t(y) * kW + std::size_t(x)] & 0xFFFFFFu) != 0) {
          b.left = std::min(b.left, x);
          b.right = std::max(b.right, x);
          b.top = std::min(b.top, y);
          b.bottom = std::max(b.bottom, y);
        }
    return b;
  }
  std::uint32_t brightest() {
    std::vector<std::uint32_t> px;
    EXPECT_EQ(dev->read_back_buffer(Rect{0, 0, kW, kH}, px), OK);
    std::uint32_t best = 0;
    for (std::uint32_t p : px) best = std::max(best, p & 0xFFu);
    return best;
  }
  // Glyph width and height in the texture, in texels.
  static float glyph_w(const CD3dFont& f, char c) {
    const float* t = f.get_tex_coords(c);
    return (t[2] - t[0]) * float(f.get_tex_width());
  }
  static float glyph_h(const CD3dFont& f, char c) {
    const float* t = f.get_tex_coords(c);
    return (t[3] - t[1]) * float(f.get_tex_height());
  }

  lftest::MessageBoxRecorder boxes;
  gCore core;
  std::unique_ptr<CDevice> device;
  Device* dev = nullptr;
};

}  // namespace

TEST_F(FontTest, TextureSizeFollowsTheHeightAndTheDevicesLimit) {
  struct Case {
    std::uint32_t height, max, size;
    float scale;
  };
  const Case cases[] = {{20, 0, 256, 1.0f}, {21, 0, 512, 1.0f}, {40, 0, 512, 1.0f},
                        {41, 0, 1024, 1.0f}, {50, 512, 512, 0.5f}, {16, 128, 128, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    NarrowFont f(&core, c.max ? c.max : dev->caps().max_texture_width);
    ASSERT_TRUE(f.Init(dev, kFace, c.height, 0));
    EXPECT_EQ(f.get_tex_width(), c.size);
    EXPECT_EQ(f.get_tex_height(), c.size);
    EXPECT_EQ(f.get_text_scale(), c.scale);
    EXPECT_EQ(f.get_texture()->format(), FMT_A4R4G4B4);
    EXPECT_EQ(f.get_texture()->pool(), POOL_MANAGED);
    EXPECT_EQ(f.get_texture()->level_count(), 1u);
    EXPECT_TRUE(f.has_buffer());
    // Glyphs are made at the scaled height, and every line is the cell height on screen.
    EXPECT_NEAR(glyph_h(f, 'W'), c.height * c.scale, 0.5f);
    EXPECT_EQ(f.GetTextExtent("W").cy, int(c.height));
  }
}

TEST_F(FontTest, ShrunkGlyphsAreDrawnAtTheirFullSize) {
  CD3dFont full(&core);
  ASSERT_TRUE(full.Init(dev, kFace, 50, 0));
  NarrowFont half(&core, 512);
  ASSERT_TRUE(half.Init(dev, kFace, 50, 0));
  ASSERT_EQ(half.get_text_scale(), 0.5f);
  // Twice the texture size on screen.
  EXPECT_NEAR(half.GetTextExtent("M").cx, 2 * glyph_w(half, 'M'), 1.0f);
  full.RenderText(10, 10, 0xFFFFFFFFu, "M", 0);
  const Box a = drawn();
  clear();
  half.RenderText(10, 10, 0xFFFFFFFFu, "M", 0);
  const Box b = drawn();
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NEAR(b.width(), a.width(), 4);
  EXPECT_NEAR(b.height(), a.height(), 4);
  EXPECT_GT(b.height(), 25);  // not the half-size glyph
}

TEST_F(FontTest, AGlyphTextureThatOverflowsIsRefused) {
  NarrowFont f(&core, 32);  // 1/32 of 1024: tiny glyphs, but 95 of them and their gaps do not fit
  EXPECT_FALSE(f.Init(dev, kFace, 200, 0));
  EXPECT_EQ(f.get_texture(), nullptr);
  EXPECT_FALSE(f.has_buffer());
}

TEST_F(FontTest, TextExtents) {
  CD3dFont f(&core);
  ASSERT_TRUE(f.Init(dev, kFace, 18, 0));
  EXPECT_EQ(f.GetTextExtent(nullptr), ISize(0, 0));
  EXPECT_EQ(f.GetTextExtent(""), ISize(0, 0));
  const ISize ab = f.GetTextExtent("ab\nc");
  EXPECT_EQ(ab.cx, int(glyph_w(f, 'a') + glyph_w(f, 'b')));
  EXPECT_EQ(ab.cy, 2 * 18);
  EXPECT_EQ(f.GetTextExtent("c\nab"), ab);
  // Bytes outside 32 to 126 (UTF-8 of Chinese text among them) take no room.
  EXPECT_EQ(f.GetTextExtent("a中\tb"), f.GetTextExtent("ab"));
  EXPECT_EQ(f.GetTextExtent("\n").cy, 36);
}

TEST_F(FontTest, DrawnTextLiesInItsExtent) {
  CD3dFont f(&core);
  ASSERT_TRUE(f.Init(dev, kFace, 20, D3DFONT_BOLD));
  const ISize e = f.GetTextExtent("Hi!");
  f.RenderText(30, 40, 0xFFFFFFFFu, "Hi!", 0);
  const Box b = drawn();
  ASSERT_FALSE(b.empty());
  EXPECT_GE(b.left, 30);
  EXPECT_GE(b.top, 40);
  EXPECT_LT(b.right, 30 + e.cx);
  EXPECT_LT(b.bottom, 40 + e.cy);
  EXPECT_GT(b.width(), e.cx / 2);
  EXPECT_GT(b.height(), e.cy / 3);
  EXPECT_GE(brightest(), 0xEEu);  // glyph cores are fully covered

  // Centred on the point.
  clear();
  f.RenderText(80, 60, 0xFFFFFFFFu, "Hi!", D3DFONT_CENTERED);
  const Box c = drawn();
  EXPECT_GE(c.left, 80 - e.cx / 2);
  EXPECT_LT(c.right, 80 - e.cx / 2 + e.cx);
  EXPECT_GE(c.top, 60 - e.cy / 2);
  EXPECT_LT(c.bottom, 60 - e.cy / 2 + e.cy);

  // Blanks and other bytes draw nothing.
  clear();
  dev->reset_stats();
  f.RenderText(10, 10, 0xFFFFFFFFu, "  \xE4\xB8\xAD ", 0);
  EXPECT_TRUE(drawn().empty());
  EXPECT_EQ(dev->stats().draw_calls, 0u);
}

TEST_F(FontTest, BatchesAndStatesPutBack) {
  CD3dFont f(&core);
  ASSERT_TRUE(f.Init(dev, kFace, 8, 0));
  CRsMan* rs = device->get_rs_man();
  rs->set_rs(RS_CULLMODE, CULL_CW);
  rs->set_rs(RS_ZENABLE, 1);
  rs->tss_color(0, TOP_SELECTARG2, TA_TEXTURE, TA_DIFFUSE);
  auto snapshot = [&] {
    std::vector<std::uint32_t> s;
    for (std::uint32_t i = 0; i < render_state_count; ++i) {
      std::uint32_t v = 0;
      dev->get_render_state(i, v);
      s.push_back(v);
    }
    for (std::uint32_t st = 0; st < 2; ++st)
      for (std::uint32_t t = 1; t < stage_state_count; ++t) {
        std::uint32_t v = 0;
        dev->get_texture_stage_state(st, t, v);
        s.push_back(v);
      }
    return s;
  };
  const auto before = snapshot();
  const std::string sixty(60, 'x');
  dev->reset_stats();
  f.RenderText(0, 0, 0xFFFFFFFFu, sixty.c_str(), 0);
  EXPECT_EQ(dev->stats().draw_calls, 2u);
  dev->reset_stats();
  f.RenderText(0, 0, 0xFFFFFFFFu, std::string(50, 'x').c_str(), 0);
  EXPECT_EQ(dev->stats().draw_calls, 1u);  // exactly one full buffer
  dev->reset_stats();
  f.Render3DText(std::string(50, 'x').c_str(), D3DFONT_CENTERED);
  EXPECT_EQ(dev->stats().draw_calls, 2u);  // 3D vertices are larger: 43 characters a batch
  f.RenderTextScaled(-1, -1, 0.5f, 0.1f, 0.1f, 0xFFFFFFFFu, "scaled", D3DFONT_FILTERED | D3DFONT_TWOSIDED);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(dev->get_texture(0), nullptr);
  EXPECT_EQ(rs->get_rs_depth(), 0);
  EXPECT_EQ(rs->get_tss_depth(), 0);
}

TEST_F(FontTest, ScaledTextIsSizedByTheViewport) {
  CD3dFont f(&core);
  ASSERT_TRUE(f.Init(dev, kFace, 30, 0));
  dev->set_viewport(Viewport{0, 0, 160, 120, 0, 1});
  // From the viewport's centre, one line a quarter of its height (30 pixels).
  f.RenderTextScaled(0, 0, 0.5f, 0.25f, 0.25f, 0xFFFFFFFFu, "Hg", 0);
  const Box b = drawn();
  ASSERT_FALSE(b.empty());
  EXPECT_GE(b.left, 80);
  EXPECT_GE(b.top, 60);
  EXPECT_LT(b.bottom, 60 + 30);
  EXPECT_GT(b.height(), 15);
  // Widths keep the glyphs' proportions: scale x by the viewport's width.
  const float want_w = (glyph_w(f, 'H') + glyph_w(f, 'g')) * 0.25f * 160.0f / 30.0f;
  EXPECT_LE(b.width(), int(want_w) + 1);
  EXPECT_GT(b.width(), int(want_w / 2));
}

TEST_F(FontTest, TextAtA3DPoint) {
  CD3dFont f(&core);
  ASSERT_TRUE(f.Init(dev, kFace, 16, 0));
  CBaseVport view;
  view.init_3d_envment(device.get(), 1);
  view.update_aera_for_client_size(kW, kH);
  view.get_camera().set_view_params(VEC(0, 0, -100), VEC(0, 0, 0), VEC(0, 1, 0));
  dev->reset_stats();
  f.render_text_in_3d(&view, VEC(0, 0, -200), MAT::get_identity(), "behind", 0xFFFFFFFFu, 0);
  EXPECT_EQ(dev->stats().draw_calls, 0u);
  EXPECT_TRUE(drawn().empty());
  // The origin is the middle of the view.
  f.render_text_in_3d(&view, VEC(0, 0, 0), MAT::get_identity(), "o", 0xFFFFFFFFu, D3DFONT_CENTERED);
  const Box b = drawn();
  ASSERT_FALSE(b.empty());
  EXPECT_NEAR((b.left + b.right) / 2.0, kW / 2.0, 3.0);
  EXPECT_NEAR((b.top + b.bottom) / 2.0, kH / 2.0, 4.0);
}

TEST_F(FontTest, ResetKeepsTheTextureAndRemakesTheBuffer) {
  CD3dFont f(&core);
  ASSERT_TRUE(f.Init(dev, kFace, 16, 0));
  Texture* tex = f.get_texture();
  ASSERT_EQ(device->reset_device(), 1);
  EXPECT_EQ(f.get_texture(), tex);
  EXPECT_TRUE(f.has_buffer());
  dev->set_viewport(Viewport{0, 0, kW, kH, 0, 1});
  f.RenderText(5, 5, 0xFFFFFFFFu, "ok", 0);
  EXPECT_FALSE(drawn().empty());

  // Between the two halves of a reset there is no buffer: nothing is drawn.
  f.v_on_delete_local_objects();
  clear();
  dev->reset_stats();
  f.RenderText(5, 5, 0xFFFFFFFFu, "no", 0);
  EXPECT_EQ(dev->stats().draw_calls, 0u);
  EXPECT_TRUE(drawn().empty());
  EXPECT_EQ(boxes.count(), 0u);
}
