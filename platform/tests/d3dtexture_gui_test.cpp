// Graphics textures on a real GL context: what GL holds after upload for
// each kind of format, locks that upload (or not), the mip chain, drawing
// with a texture, files written from textures, and a context that dies first.
#include "platform/gfx/d3dtexture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/gfx/device.h"
#include "platform/gfx/fvf.h"
#include "platform/gfx/glfuncs.h"
#include "platform/gfx/texreuse.h"
#include "platform/gfx/texture.h"
#include "platform/imageio/imageio.h"
#include "testsupport/testsupport.h"

using namespace gfx;
namespace io = platform::imageio;

namespace {

constexpr int kSize = 32;

PresentParameters offscreen_pp() {
  PresentParameters pp;
  pp.back_buffer_width = kSize;
  pp.back_buffer_height = kSize;
  pp.back_buffer_format = FMT_X8R8G8B8;
  pp.back_buffer_count = 1;
  pp.swap_effect = SWAPEFFECT_DISCARD;
  pp.windowed = 1;
  pp.enable_auto_depth_stencil = 1;
  pp.auto_depth_stencil_format = FMT_D24S8;
  return pp;
}

int channel(std::uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }

::testing::AssertionResult near_argb(std::uint32_t got, std::uint32_t want, int tol) {
  for (int s : {24, 16, 8, 0})
    if (std::abs(channel(got, s) - channel(want, s)) > tol)
      return ::testing::AssertionFailure() << std::hex << "got 0x" << got << ", want 0x" << want;
  return ::testing::AssertionSuccess();
}

struct TexVertex {
  float x, y, z, rhw;
  float u, v;
};

class GfxTextures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(System::create(sys), OK);
    PresentParameters pp = offscreen_pp();
    ASSERT_EQ(sys->create_device(0, DEVTYPE_HAL, nullptr, CREATE_HARDWARE_VERTEXPROCESSING, pp, dev), OK);
    dev->set_render_state(RS_LIGHTING, 0);
  }

  // What GL holds for a level, read back as B, G, R, A bytes.
  std::vector<std::uint32_t> gl_level(D3DTexture* t, int level) {
    SurfaceDesc d;
    t->get_level_desc(std::uint32_t(level), d);
    std::vector<std::uint32_t> px(std::size_t(d.width) * d.height);
    EXPECT_TRUE(dev->bind_for_update(GL_TEXTURE_2D, t->gl_name()));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, level, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, px.data());
    return px;
  }

  std::uint32_t pixel(int x, int y) {
    std::vector<std::uint32_t> px;
    EXPECT_EQ(dev->read_back_buffer(Rect{x, y, x + 1, y + 1}, px), OK);
    return px.empty() ? 0 : px[0];
  }

  std::unique_ptr<System> sys;
  std::unique_ptr<Device> dev;
};

struct Ref {
  D3DTexture* t = nullptr;
  ~Ref() {
    if (t) t->Release();
  }
};

// A picture with every channel varying.
std::vector<std::uint32_t> test_picture(int w, int h) {
  std::vector<std::uint32_t> px(std::size_t(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[std::size_t(y * w + x)] = (std::uint32_t(255 - 16 * y) << 24) | (std::uint32_t(32 * x) << 16) |
                                   (std::uint32_t(16 * y + 8) << 8) | std::uint32_t(200 - 8 * x);
  return px;
}

}  // namespace

TEST_F(GfxTextures, GlHoldsWhatTheCpuCopySays) {
  // For every kind of storage (native layouts, converted ones, S3TC blocks),
  // the texels GL returns equal the CPU copy seen as ARGB, within the
  // rounding of GL's own widening of small bit fields (and, for S3TC, of its
  // interpolated palette entries).
  struct Case {
    Format f;
    int tol;
  };
  const Case cases[] = {{FMT_A8R8G8B8, 0}, {FMT_X8R8G8B8, 0}, {FMT_R8G8B8, 0}, {FMT_R5G6B5, 1},
                        {FMT_A1R5G5B5, 1}, {FMT_A4R4G4B4, 1}, {FMT_R3G3B2, 1}, {FMT_L8, 0},
                        {FMT_A8L8, 0},     {FMT_A8, 0},       {FMT_V8U8, 0},   {FMT_Q8W8V8U8, 0},
                        {FMT_DXT1, 1},     {FMT_DXT3, 1},     {FMT_DXT5, 1},   {FMT_A2B10G10R10, 1}};
  const auto picture = test_picture(8, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.f));
    Ref r;
    ASSERT_EQ(D3DTexture::create(dev.get(), 8, 8, 1, 0, c.f, POOL_MANAGED, &r.t), OK);
    ASSERT_NE(r.t->gl_name(), 0u);
    ASSERT_TRUE(r.t->write_level_argb(0, picture.data()));
    std::vector<std::uint32_t> cpu;
    ASSERT_TRUE(r.t->read_level_argb(0, cpu));
    const auto gl = gl_level(r.t, 0);
    for (std::size_t i = 0; i < gl.size(); ++i) {
      std::uint32_t want = cpu[i];
      if (c.f == FMT_A8) want &= 0xFF000000u;  // GL's alpha textures read colour 0
      // Reading a luminance texture back gives the luminance as red only
      // (drawing samples it into all three).
      if (c.f == FMT_L8 || c.f == FMT_A8L8) want &= 0xFFFF0000u;
      ASSERT_TRUE(near_argb(gl[i], want, c.tol)) << "texel " << i;
    }
  }
  // S3TC blocks go to GL compressed.
  Ref d;
  ASSERT_EQ(D3DTexture::create(dev.get(), 8, 8, 1, 0, FMT_DXT5, POOL_MANAGED, &d.t), OK);
  EXPECT_EQ(d.t->gl_internal_format(), unsigned(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT));
  ASSERT_TRUE(dev->bind_for_update(GL_TEXTURE_2D, d.t->gl_name()));
  GLint compressed = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
  EXPECT_EQ(compressed, 1);
}

TEST_F(GfxTextures, BothTextureKindsReadAFormatAsTheSameColours) {
  // The device's own textures (fonts, render targets' formats) and the
  // file textures share one conversion: the same bytes of a format reach GL
  // from a gfx::Texture as exactly the colours a D3DTexture reads them as.
  const Format formats[] = {FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_A4R4G4B4, FMT_X4R4G4B4, FMT_R5G6B5,
                            FMT_X1R5G5B5, FMT_A1R5G5B5, FMT_A8,       FMT_L8,       FMT_A8L8};
  constexpr int kSide = 16;
  for (Format f : formats) {
    SCOPED_TRACE(int(f));
    const std::uint32_t bpp = tex_format_info(f).bytes_per_pixel;
    std::vector<std::uint8_t> bytes(std::size_t(kSide) * kSide * bpp);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 37 + (i >> 3) * 11 + 5);

    Ref file;
    ASSERT_EQ(D3DTexture::create(dev.get(), kSide, kSide, 1, 0, f, POOL_MANAGED, &file.t), OK);
    ASSERT_TRUE(file.t->write_level_raw(0, bytes.data(), bytes.size()));
    std::vector<std::uint32_t> want;
    ASSERT_TRUE(file.t->read_level_argb(0, want));

    Texture* own = nullptr;
    ASSERT_EQ(Texture::create(dev.get(), kSide, kSide, 1, 0, f, POOL_MANAGED, &own), OK);
    LockedRect lr;
    ASSERT_EQ(own->lock_rect(0, lr, nullptr, 0), OK);
    ASSERT_EQ(std::size_t(lr.pitch), kSide * bpp);
    std::memcpy(lr.bits, bytes.data(), bytes.size());
    ASSERT_EQ(own->unlock_rect(0), OK);
    std::vector<std::uint32_t> got(want.size());
    ASSERT_TRUE(dev->bind_for_update(GL_TEXTURE_2D, own->gl_name()));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, got.data());
    own->Release();
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << std::hex << "texel " << i;
  }
}

TEST_F(GfxTextures, UnlockUploadsUnlessReadOnly) {
  Ref r;
  ASSERT_EQ(D3DTexture::create(dev.get(), 4, 4, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, &r.t), OK);
  EXPECT_EQ(r.t->level_count(), 3u);
  LockedRect lr;
  ASSERT_EQ(r.t->lock_rect(0, lr, nullptr, 0), OK);
  static_cast<std::uint32_t*>(lr.bits)[5] = 0xFF123456u;
  ASSERT_EQ(r.t->unlock_rect(0), OK);
  EXPECT_EQ(gl_level(r.t, 0)[5], 0xFF123456u);

  ASSERT_EQ(r.t->lock_rect(0, lr, nullptr, LOCK_READONLY), OK);
  static_cast<std::uint32_t*>(lr.bits)[5] = 0xFF000000u;  // not uploaded
  ASSERT_EQ(r.t->unlock_rect(0), OK);
  EXPECT_EQ(gl_level(r.t, 0)[5], 0xFF123456u);

  // Each level is its own GL level.
  ASSERT_EQ(r.t->lock_rect(2, lr, nullptr, 0), OK);
  static_cast<std::uint32_t*>(lr.bits)[0] = 0xFFABCDEFu;
  ASSERT_EQ(r.t->unlock_rect(2), OK);
  EXPECT_EQ(gl_level(r.t, 2)[0], 0xFFABCDEFu);
  EXPECT_EQ(gl_level(r.t, 1)[0], 0u);
}

TEST_F(GfxTextures, DrawsTopRowAtTheTop) {
  // A 2 x 2 texture red, green / blue, white drawn over the whole target.
  Ref r;
  ASSERT_EQ(D3DTexture::create(dev.get(), 2, 2, 1, 0, FMT_R5G6B5, POOL_MANAGED, &r.t), OK);
  const std::uint32_t px[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  ASSERT_TRUE(r.t->write_level_argb(0, px));
  ASSERT_EQ(dev->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), OK);
  ASSERT_EQ(dev->set_texture(0, r.t), OK);
  const float w = kSize;
  const TexVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0},
                          {w - 0.5f, -0.5f, 0.5f, 1, 1, 0},
                          {-0.5f, w - 0.5f, 0.5f, 1, 0, 1},
                          {w - 0.5f, w - 0.5f, 0.5f, 1, 1, 1}};
  ASSERT_EQ(dev->set_fvf(FVF_XYZRHW | FVF_TEX1), OK);
  ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLESTRIP, 2, v, sizeof(TexVertex)), OK);
  EXPECT_EQ(pixel(4, 4), 0xFFFF0000u);
  EXPECT_EQ(pixel(28, 4), 0xFF00FF00u);
  EXPECT_EQ(pixel(4, 28), 0xFF0000FFu);
  EXPECT_EQ(pixel(28, 28), 0xFFFFFFFFu);
  dev->set_texture(0, nullptr);
}

TEST_F(GfxTextures, FromFileAndBackToFiles) {
  lftest::TempDir dir;
  const auto picture = test_picture(8, 8);
  const auto bmp = io::encode_bmp24(picture.data(), 8, 8, 8, true);
  const auto src = dir.write("pic.bmp", std::string(bmp.begin(), bmp.end()));
  Ref r;
  ASSERT_EQ(create_texture_from_file_ex(dev.get(), src.string(), 4, 4, 0, 0, FMT_DXT1, POOL_MANAGED, FILTER_DEFAULT,
                                        FILTER_DEFAULT, 0, nullptr, &r.t),
            OK);
  EXPECT_EQ(r.t->format(), FMT_DXT1);
  EXPECT_EQ(r.t->level_count(), 3u);

  const std::string dds = (dir.path() / "out.dds").string();
  ASSERT_EQ(save_texture_to_file(dds, IFF_DDS, r.t), OK);
  io::ImageInfo info;
  ASSERT_TRUE(io::read_info_file(dds, info));
  EXPECT_EQ(info.format, io::Format::DXT1);
  EXPECT_EQ(info.mip_levels, 3);
  // Reading the DDS back in its own format and size keeps its blocks.
  Ref back;
  ASSERT_EQ(create_texture_from_file_ex(dev.get(), dds, 4, 4, 1, 0, FMT_DXT1, POOL_MANAGED, FILTER_DEFAULT,
                                        FILTER_DEFAULT, 0, nullptr, &back.t),
            OK);
  EXPECT_EQ(back.t->level_bytes(0), r.t->level_bytes(0));

  const std::string jpg = (dir.path() / "out.jpg").string(), bmp_out = (dir.path() / "out.bmp").string();
  EXPECT_EQ(save_texture_to_file(jpg, IFF_JPG, r.t), OK);
  EXPECT_EQ(save_texture_to_file(bmp_out, IFF_BMP, r.t), OK);
  ASSERT_TRUE(io::read_info_file(bmp_out, info));
  EXPECT_EQ(info.width, 4);
  EXPECT_EQ(save_texture_to_file((dir.path() / "out.png").string(), IFF_PNG, r.t), ERR_INVALIDCALL);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.png"));

  D3DTexture* none = nullptr;
  EXPECT_EQ(create_texture_from_file_ex(dev.get(), (dir.path() / "missing.bmp").string(), 4, 4, 1, 0, FMT_A8R8G8B8,
                                        POOL_MANAGED, 0, 0, 0, nullptr, &none),
            ERR_NOTFOUND);
}

TEST_F(GfxTextures, ContextGoneFirstLeavesTheCpuCopy) {
  D3DTexture* t = nullptr;
  ASSERT_EQ(D3DTexture::create(dev.get(), 4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t), OK);
  ASSERT_EQ(dev->set_texture(0, t), OK);
  dev->set_texture(0, nullptr);
  dev.reset();
  EXPECT_EQ(t->gl_name(), 0u);
  EXPECT_EQ(t->device(), nullptr);
  LockedRect lr;
  ASSERT_EQ(t->lock_rect(0, lr, nullptr, 0), OK);
  static_cast<std::uint32_t*>(lr.bits)[0] = 1;
  EXPECT_EQ(t->unlock_rect(0), OK);  // nothing to upload to
  EXPECT_EQ(t->Release(), 0);
}

// A released texture's GL object waits for the next texture of its layout:
// that texture gets the object, and GL then holds its own texels in every
// level, not those of the texture before it; textures of another size or
// format get objects of their own, and drawing samples the new texels.
TEST_F(GfxTextures, ReleasedTextureObjectsServeTheNextOfTheirLayout) {
  auto levels_of = [](std::uint32_t w, std::uint32_t h, int seed) {
    std::vector<ArgbLevel> chain;
    for (; ; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
      ArgbLevel l{w, h, {}};
      for (std::uint32_t i = 0; i < w * h; ++i) l.pixels.push_back(0x80000000u + std::uint32_t(seed * 7919 + int(i) * 31));
      chain.push_back(l);
      if (w == 1 && h == 1) break;
    }
    return chain;
  };
  auto expect_gl_holds = [&](D3DTexture* t) {
    for (std::uint32_t i = 0; i < t->level_count(); ++i) {
      std::vector<std::uint32_t> cpu;
      ASSERT_TRUE(t->read_level_argb(i, cpu));
      ASSERT_EQ(gl_level(t, int(i)), cpu) << "level " << i;
    }
  };
  drop_released_textures(dev.get());
  Ref a;
  ASSERT_EQ(create_texture_from_argb_levels(dev.get(), levels_of(16, 8, 1), FMT_A8R8G8B8, POOL_MANAGED, &a.t), OK);
  const unsigned a_name = a.t->gl_name();
  a.t->Release();
  a.t = nullptr;
  EXPECT_EQ(released_texture_count(dev.get()), 1u);

  // Another size, then another format of the same size: new objects.
  Ref b;
  ASSERT_EQ(create_texture_from_argb_levels(dev.get(), levels_of(8, 8, 2), FMT_A8R8G8B8, POOL_MANAGED, &b.t), OK);
  EXPECT_NE(b.t->gl_name(), a_name);
  expect_gl_holds(b.t);
  Ref x;
  ASSERT_EQ(create_texture_from_argb_levels(dev.get(), levels_of(16, 8, 3), FMT_X8R8G8B8, POOL_MANAGED, &x.t), OK);
  EXPECT_NE(x.t->gl_name(), a_name);
  EXPECT_EQ(released_texture_count(dev.get()), 1u);
  b.t->Release();
  b.t = nullptr;
  EXPECT_EQ(released_texture_count(dev.get()), 2u);

  // The same layout again: the first object, with the new texels.
  Ref c;
  ASSERT_EQ(create_texture_from_argb_levels(dev.get(), levels_of(16, 8, 4), FMT_A8R8G8B8, POOL_MANAGED, &c.t), OK);
  EXPECT_EQ(c.t->gl_name(), a_name);
  expect_gl_holds(c.t);
  // A new empty texture on a kept object holds zeros.
  Ref z;
  ASSERT_EQ(D3DTexture::create(dev.get(), 8, 8, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, &z.t), OK);
  EXPECT_EQ(released_texture_count(dev.get()), 0u);
  expect_gl_holds(z.t);
  EXPECT_EQ(gl_level(z.t, 0), std::vector<std::uint32_t>(64, 0u));

  // Drawn, the reused texture shows its own colour.
  std::vector<ArgbLevel> red = levels_of(16, 8, 0);
  for (ArgbLevel& l : red) std::fill(l.pixels.begin(), l.pixels.end(), 0xFFFF0000u);
  c.t->Release();
  c.t = nullptr;
  Ref r;
  ASSERT_EQ(create_texture_from_argb_levels(dev.get(), red, FMT_A8R8G8B8, POOL_MANAGED, &r.t), OK);
  EXPECT_EQ(r.t->gl_name(), a_name);
  const TexVertex quad[4] = {{0, 0, 0.5f, 1, 0, 0}, {float(kSize), 0, 0.5f, 1, 1, 0},
                             {0, float(kSize), 0.5f, 1, 0, 1}, {float(kSize), float(kSize), 0.5f, 1, 1, 1}};
  ASSERT_EQ(dev->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0), OK);
  ASSERT_EQ(dev->set_texture(0, r.t), OK);
  ASSERT_EQ(dev->set_fvf(FVF_XYZRHW | FVF_TEX1), OK);
  ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLESTRIP, 2, quad, sizeof(TexVertex)), OK);
  dev->set_texture(0, nullptr);
  EXPECT_TRUE(near_argb(pixel(kSize / 2, kSize / 2), 0xFFFF0000u, 1));
}
