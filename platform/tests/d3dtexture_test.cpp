// The CPU side of graphics textures: format conversion, sizes, resampling,
// mip chains, CPU-pool textures with their locks and surfaces, and the
// texture-from-file call (on the system-memory pool, which needs no device).
#include "platform/gfx/d3dtexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/texreuse.h"
#include "platform/imageio/dds_write.h"
#include "platform/imageio/imageio.h"

using namespace gfx;
namespace io = platform::imageio;

namespace {

std::vector<std::uint8_t> bytes(std::initializer_list<int> v) {
  std::vector<std::uint8_t> out;
  for (int x : v) out.push_back(std::uint8_t(x));
  return out;
}

// A 24-bit BMP file of w x h pixels (top row first in `argb`).
std::vector<std::uint8_t> bmp_file(int w, int h, const std::vector<std::uint32_t>& argb) {
  return io::encode_bmp24(argb.data(), w, h, std::size_t(w), true);
}

struct TexRef {
  D3DTexture* t = nullptr;
  ~TexRef() {
    if (t) t->Release();
  }
};

}  // namespace

TEST(GfxTextureFormats, PixelBytesOfEachFormat) {
  // The pixel 0x80FF4010 (alpha 0x80, red 0xFF, green 0x40, blue 0x10) in
  // each format's own layout, computed from the layouts' bit fields.
  const std::uint32_t c = 0x80FF4010u;
  struct Case {
    Format f;
    std::vector<std::uint8_t> want;
  };
  const std::uint32_t r5 = 31, g6 = (0x40 * 63 + 127) / 255, g5 = (0x40 * 31 + 127) / 255, b5 = (0x10 * 31 + 127) / 255;
  const std::uint32_t p565 = (r5 << 11) | (g6 << 5) | b5;
  const std::uint32_t p1555 = 0x8000 | (r5 << 10) | (g5 << 5) | b5;
  const std::uint32_t p4444 = (8u << 12) | (15u << 8) | (4u << 4) | 1u;
  const std::uint32_t lum = (0xFF * 77 + 0x40 * 150 + 0x10 * 29 + 128) >> 8;
  const Case cases[] = {
      {FMT_A8R8G8B8, bytes({0x10, 0x40, 0xFF, 0x80})},
      {FMT_X8R8G8B8, bytes({0x10, 0x40, 0xFF, 0xFF})},
      {FMT_R8G8B8, bytes({0x10, 0x40, 0xFF})},
      {FMT_R5G6B5, bytes({int(p565 & 255), int(p565 >> 8)})},
      {FMT_A1R5G5B5, bytes({int(p1555 & 255), int(p1555 >> 8)})},
      {FMT_A4R4G4B4, bytes({int(p4444 & 255), int(p4444 >> 8)})},
      {FMT_A8, bytes({0x80})},
      {FMT_L8, bytes({int(lum)})},
      {FMT_A8L8, bytes({int(lum), 0x80})},
      {FMT_V8U8, bytes({0x7F, 0xC0})},  // u = 255 - 128, v = 64 - 128
      {FMT_Q8W8V8U8, bytes({0x7F, 0xC0, 0x90, 0x00})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.f));
    const TexFormatInfo info = tex_format_info(k.f);
    ASSERT_TRUE(info.creatable);
    ASSERT_EQ(info.bytes_per_pixel, k.want.size());
    std::vector<std::uint8_t> out(k.want.size());
    ASSERT_TRUE(pixels_from_argb(k.f, &c, 1, out.data()));
    EXPECT_EQ(out, k.want);
  }
  // Reading back: the 8-bit formats give the colour exactly, the others the
  // widened bit fields.
  std::uint32_t back = 0;
  ASSERT_TRUE(pixels_to_argb(FMT_R5G6B5, bytes({int(p565 & 255), int(p565 >> 8)}).data(), 1, &back));
  EXPECT_EQ(back, 0xFF000000u | (255u << 16) | (((g6 * 255 + 31) / 63) << 8) | ((b5 * 255 + 15) / 31));
  ASSERT_TRUE(pixels_to_argb(FMT_V8U8, bytes({0x7F, 0xC0}).data(), 1, &back));
  EXPECT_EQ(back, 0xFFFF40FFu);
  ASSERT_TRUE(pixels_to_argb(FMT_X8R8G8B8, bytes({1, 2, 3, 0}).data(), 1, &back));
  EXPECT_EQ(back, 0xFF030201u);
  EXPECT_FALSE(pixels_from_argb(FMT_DXT1, &c, 1, nullptr));
  EXPECT_FALSE(tex_format_info(FMT_P8).creatable);
}

TEST(GfxTextureFormats, LevelSizesAndChains) {
  EXPECT_EQ(level_size(FMT_A8R8G8B8, 256, 128), 256u * 128 * 4);
  EXPECT_EQ(level_size(FMT_R5G6B5, 3, 5), 30u);
  EXPECT_EQ(level_size(FMT_DXT1, 2, 1), 8u);  // one block
  EXPECT_EQ(level_size(FMT_DXT5, 9, 8), 3u * 2 * 16);
  EXPECT_EQ(level_size(FMT_D24S8, 8, 8), 0u);
  EXPECT_EQ(full_chain_levels(256, 64), 9u);
  EXPECT_EQ(full_chain_levels(1, 1), 1u);
  EXPECT_EQ(full_chain_levels(300, 5), 9u);
}

TEST(GfxTextureResample, AreaAverageAndHalving) {
  // 4 x 2 to 2 x 1 averages each 2 x 2 square.
  const std::vector<std::uint32_t> src = {0xFF000000u, 0xFF0000FFu, 0xFFFF0000u, 0xFFFF0000u,
                                          0xFF0000FFu, 0xFF0000FFu, 0xFF00FF00u, 0xFF00FF00u};
  std::vector<std::uint32_t> out;
  resample_argb(src.data(), 4, 2, 2, 1, FILTER_BOX, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], 0xFF0000BFu);  // blue (0 + 255 * 3) / 4 = 191.25
  EXPECT_EQ(out[1], 0xFF808000u);  // red and green 127.5 each, rounded up
  // Three source pixels onto two: each target covers 1.5 source pixels.
  const std::vector<std::uint32_t> row = {0xFF000000u, 0xFF000090u, 0xFF0000F0u};
  resample_argb(row.data(), 3, 1, 2, 1, FILTER_TRIANGLE, out);
  EXPECT_EQ(out[0] & 255, std::uint32_t((0 * 1.0 + 0x90 * 0.5) / 1.5 + 0.5));
  EXPECT_EQ(out[1] & 255, std::uint32_t((0x90 * 0.5 + 0xF0 * 1.0) / 1.5 + 0.5));
  // Point sampling takes the pixel under the centre.
  resample_argb(row.data(), 3, 1, 6, 1, FILTER_POINT, out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{row[0], row[0], row[1], row[1], row[2], row[2]}));
  // The same size copies.
  resample_argb(src.data(), 4, 2, 4, 2, FILTER_DEFAULT, out);
  EXPECT_EQ(out, src);

  ArgbLevel a{4, 2, src}, b;
  half_argb(a, b);
  EXPECT_EQ(b.width, 2u);
  EXPECT_EQ(b.height, 1u);
  EXPECT_EQ(b.pixels[0], 0xFF0000BFu);
  ArgbLevel c;
  half_argb(b, c);  // 2 x 1 to 1 x 1: the two pixels
  ASSERT_EQ(c.pixels.size(), 1u);
  EXPECT_EQ(c.pixels[0], 0xFF404060u);  // blue (0xBF + 0) / 2 and red, green 0x80 / 2, rounded
}

// Against an independent floating-point computation: each target pixel is
// the area average of the source pixels it covers when shrinking, the
// blend of the two nearest when enlarging (per axis), within one step.
TEST(GfxTextureResample, MatchesAFloatingPointReference) {
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  auto weights = [](std::uint32_t n, std::uint32_t m, std::uint32_t i) {
    std::vector<std::pair<std::uint32_t, double>> w;
    const double scale = double(n) / m;
    if (scale <= 1.0) {
      const double c = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(n - 1));
      const auto j = std::uint32_t(c);
      w.push_back({j, 1.0 - (c - j)});
      if (j + 1 < n) w.push_back({j + 1, c - j});
    } else {
      for (std::uint32_t j = 0; j < n; ++j) {
        const double cover = std::min((i + 1) * scale, j + 1.0) - std::max(i * scale, double(j));
        if (cover > 0) w.push_back({j, cover / scale});
      }
    }
    return w;
  };
  const std::uint32_t sizes[][4] = {{320, 240, 256, 256}, {7, 13, 4, 16}, {100, 3, 33, 9}, {5, 5, 17, 2}};
  for (const auto& sz : sizes) {
    SCOPED_TRACE(testing::Message() << sz[0] << "x" << sz[1] << " to " << sz[2] << "x" << sz[3]);
    std::vector<std::uint32_t> src(std::size_t(sz[0]) * sz[1]);
    for (auto& p : src) p = next() ^ (next() << 16);
    std::vector<std::uint32_t> out;
    resample_argb(src.data(), sz[0], sz[1], sz[2], sz[3], FILTER_DEFAULT, out);
    ASSERT_EQ(out.size(), std::size_t(sz[2]) * sz[3]);
    for (std::uint32_t y = 0; y < sz[3]; ++y)
      for (std::uint32_t x = 0; x < sz[2]; ++x)
        for (int c = 0; c < 32; c += 8) {
          double v = 0;
          for (const auto& [sy, wy] : weights(sz[1], sz[3], y))
            for (const auto& [sx, wx] : weights(sz[0], sz[2], x))
              v += wy * wx * double((src[std::size_t(sy) * sz[0] + sx] >> c) & 255);
          const int got = int((out[std::size_t(y) * sz[2] + x] >> c) & 255);
          ASSERT_NEAR(got, v, 1.0) << x << "," << y << " channel " << c / 8;
        }
  }
}

TEST(GfxTextureCpu, LockUnlockAndSurfaces) {
  TexRef r;
  ASSERT_EQ(D3DTexture::create(nullptr, 8, 4, 0, 0, FMT_A8R8G8B8, POOL_SYSTEMMEM, &r.t), OK);
  EXPECT_EQ(r.t->level_count(), 4u);  // 8x4, 4x2, 2x1, 1x1
  EXPECT_EQ(r.t->gl_name(), 0u);
  SurfaceDesc d;
  ASSERT_EQ(r.t->get_level_desc(2, d), OK);
  EXPECT_EQ(d.width, 2u);
  EXPECT_EQ(d.height, 1u);
  EXPECT_EQ(d.size, 8u);
  EXPECT_EQ(d.format, FMT_A8R8G8B8);
  EXPECT_EQ(r.t->get_total_size(), (32u + 8 + 2 + 1) * 4);
  EXPECT_EQ(r.t->get_level_desc(4, d), ERR_INVALIDCALL);

  LockedRect lr;
  const Rect rect{2, 1, 4, 3};
  ASSERT_EQ(r.t->lock_rect(0, lr, &rect, 0), OK);
  EXPECT_EQ(lr.pitch, 32);
  EXPECT_EQ(r.t->lock_rect(0, lr, nullptr, 0), ERR_INVALIDCALL);  // one lock at a time
  ASSERT_EQ(r.t->lock_rect(0, lr, &rect, 0), ERR_INVALIDCALL);
  ASSERT_EQ(r.t->unlock_rect(0), OK);
  ASSERT_EQ(r.t->lock_rect(0, lr, &rect, 0), OK);
  static_cast<std::uint32_t*>(lr.bits)[0] = 0x11223344u;
  static_cast<std::uint32_t*>(static_cast<void*>(static_cast<std::uint8_t*>(lr.bits) + lr.pitch))[1] = 0x55667788u;
  ASSERT_EQ(r.t->unlock_rect(0), OK);
  EXPECT_EQ(r.t->unlock_rect(0), ERR_INVALIDCALL);
  std::vector<std::uint32_t> px;
  ASSERT_TRUE(r.t->read_level_argb(0, px));
  EXPECT_EQ(px[1 * 8 + 2], 0x11223344u);
  EXPECT_EQ(px[2 * 8 + 3], 0x55667788u);
  const Rect outside{6, 0, 9, 1};
  EXPECT_EQ(r.t->lock_rect(0, lr, &outside, 0), ERR_INVALIDCALL);

  // A surface holds its texture.
  D3DSurface* s = nullptr;
  ASSERT_EQ(r.t->get_surface_level(1, &s), OK);
  EXPECT_EQ(r.t->get_ref_count(), 2);
  ASSERT_EQ(s->get_desc(d), OK);
  EXPECT_EQ(d.width, 4u);
  s->Release();
  EXPECT_EQ(r.t->get_ref_count(), 1);

  // Surface to surface copy converts and scales: 8x4 top level into a
  // 4x2 R5G6B5 texture.
  TexRef r2;
  ASSERT_EQ(D3DTexture::create(nullptr, 4, 2, 1, 0, FMT_R5G6B5, POOL_SCRATCH, &r2.t), OK);
  std::vector<std::uint32_t> white(32, 0xFFFFFFFFu);
  ASSERT_TRUE(r.t->write_level_argb(0, white.data()));
  D3DSurface *src = nullptr, *dst = nullptr;
  ASSERT_EQ(r.t->get_surface_level(0, &src), OK);
  ASSERT_EQ(r2.t->get_surface_level(0, &dst), OK);
  EXPECT_EQ(load_surface_from_surface(dst, nullptr, src, nullptr, FILTER_NONE), OK);
  EXPECT_EQ(r2.t->level_bytes(0), std::vector<std::uint8_t>(16, 0xFF));
  src->Release();
  dst->Release();

  // Refusals.
  D3DTexture* bad = nullptr;
  EXPECT_EQ(D3DTexture::create(nullptr, 8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &bad), ERR_INVALIDCALL);  // needs a device
  EXPECT_EQ(D3DTexture::create(nullptr, 8, 8, 1, 0, FMT_D24S8, POOL_SYSTEMMEM, &bad), ERR_INVALIDCALL);
  EXPECT_EQ(D3DTexture::create(nullptr, 0, 8, 1, 0, FMT_A8R8G8B8, POOL_SYSTEMMEM, &bad), ERR_INVALIDCALL);
  EXPECT_EQ(bad, nullptr);
}

TEST(GfxTextureCpu, DxtLevelsKeepBlocks) {
  TexRef r;
  ASSERT_EQ(D3DTexture::create(nullptr, 8, 8, 0, 0, FMT_DXT5, POOL_SYSTEMMEM, &r.t), OK);
  EXPECT_EQ(r.t->level_count(), 4u);
  EXPECT_EQ(r.t->get_level_size(0), 64u);
  EXPECT_EQ(r.t->get_level_size(3), 16u);  // 1 x 1 still takes a block
  LockedRect lr;
  EXPECT_EQ(r.t->lock_rect(0, lr, nullptr, 0), OK);
  EXPECT_EQ(lr.pitch, 32);  // two blocks per row of blocks
  r.t->unlock_rect(0);
  const Rect unaligned{2, 0, 4, 4};
  EXPECT_EQ(r.t->lock_rect(0, lr, &unaligned, 0), ERR_INVALIDCALL);
  std::vector<std::uint32_t> px(64, 0x80336699u);
  ASSERT_TRUE(r.t->write_level_argb(0, px.data()));
  std::vector<std::uint32_t> back;
  ASSERT_TRUE(r.t->read_level_argb(0, back));
  for (std::uint32_t v : back) {
    EXPECT_EQ(v >> 24, 0x80u);
    EXPECT_NEAR(int((v >> 16) & 255), 0x33, 8);
  }
}

TEST(GfxTextureFile, FromMemoryResamplesBuildsChainAndConverts) {
  // A 6 x 3 picture: left half red, right half blue.
  std::vector<std::uint32_t> pic(18);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) pic[std::size_t(y * 6 + x)] = x < 3 ? 0xFFFF0000u : 0xFF0000FFu;
  const auto file = bmp_file(6, 3, pic);
  TexRef r;
  io::ImageInfo info;
  ASSERT_EQ(create_texture_from_memory_ex(nullptr, file.data(), file.size(), 4, 2, 0, 0, FMT_X8R8G8B8,
                                          POOL_SYSTEMMEM, FILTER_DEFAULT, FILTER_DEFAULT, 0, &info, &r.t),
            OK);
  EXPECT_EQ(info.width, 6);
  EXPECT_EQ(info.height, 3);
  EXPECT_EQ(r.t->format(), FMT_X8R8G8B8);
  EXPECT_EQ(r.t->level_count(), 3u);
  std::vector<std::uint32_t> top, last;
  ASSERT_TRUE(r.t->read_level_argb(0, top));
  EXPECT_EQ(top[0], 0xFFFF0000u);
  EXPECT_EQ(top[3], 0xFF0000FFu);
  // The 1 x 1 level averages the halves.
  ASSERT_TRUE(r.t->read_level_argb(2, last));
  EXPECT_EQ(last[0], 0xFF800080u);

  // Default sizes round up to powers of two; an unknown format takes the file's.
  TexRef d;
  ASSERT_EQ(create_texture_from_memory_ex(nullptr, file.data(), file.size(), DEFAULT_VALUE, DEFAULT_VALUE, 1, 0,
                                          FMT_UNKNOWN, POOL_SYSTEMMEM, FILTER_DEFAULT, FILTER_DEFAULT, 0, nullptr,
                                          &d.t),
            OK);
  EXPECT_EQ(d.t->width(), 8u);
  EXPECT_EQ(d.t->height(), 4u);
  EXPECT_EQ(d.t->level_count(), 1u);
  // A format textures cannot have falls back to A8R8G8B8.
  TexRef p;
  ASSERT_EQ(create_texture_from_memory_ex(nullptr, file.data(), file.size(), 8, 8, 1, 0, FMT_P8, POOL_SYSTEMMEM, 0,
                                          0, 0, nullptr, &p.t),
            OK);
  EXPECT_EQ(p.t->format(), FMT_A8R8G8B8);

  D3DTexture* none = nullptr;
  const std::vector<std::uint8_t> junk(40, 0x33);
  EXPECT_EQ(create_texture_from_memory_ex(nullptr, junk.data(), junk.size(), 8, 8, 1, 0, FMT_A8R8G8B8,
                                          POOL_SYSTEMMEM, 0, 0, 0, nullptr, &none),
            ERR_INVALIDDATA);
  EXPECT_EQ(none, nullptr);
}

TEST(GfxTextureFile, DdsOfATextureHoldsEveryLevel) {
  TexRef r;
  ASSERT_EQ(D3DTexture::create(nullptr, 4, 4, 0, 0, FMT_A4R4G4B4, POOL_SYSTEMMEM, &r.t), OK);
  std::vector<std::uint32_t> px(16, 0xFFFFFFFFu);
  ASSERT_TRUE(r.t->write_level_argb(0, px.data()));
  std::vector<std::uint8_t> dds;
  ASSERT_TRUE(encode_texture_dds(r.t, dds));
  ASSERT_EQ(dds.size(), 128u + (16 + 4 + 1) * 2);
  // Mip count field and the first pixel (0xFFFF: every nibble 15).
  EXPECT_EQ(dds[28], 3);
  EXPECT_EQ(dds[128], 0xFF);
  EXPECT_EQ(dds[129], 0xFF);
  io::ImageInfo info;
  ASSERT_TRUE(io::read_info(dds.data(), dds.size(), info));
  EXPECT_EQ(info.format, io::Format::A4R4G4B4);
  EXPECT_EQ(info.mip_levels, 3);

  // A bump format is written as A8R8G8B8, so the file reads back.
  TexRef b;
  ASSERT_EQ(D3DTexture::create(nullptr, 4, 4, 1, 0, FMT_V8U8, POOL_SYSTEMMEM, &b.t), OK);
  ASSERT_TRUE(encode_texture_dds(b.t, dds));
  ASSERT_TRUE(io::read_info(dds.data(), dds.size(), info));
  EXPECT_EQ(info.format, io::Format::A8R8G8B8);
  EXPECT_EQ(dds.size(), 128u + 64);
}

namespace {

// The resampler's fixed-point arithmetic done one pixel and one tap at a
// time: per axis the taps resample_argb describes (weights out
// of 4096, rounded, the largest taking the rest), the horizontal pass kept
// as value x 128, the vertical pass rounded to 8 bits. The fast paths must
// give exactly these bytes.
struct RefTaps {
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> of;  // per target: (source, weight)
};

RefTaps ref_taps(std::uint32_t n, std::uint32_t m, std::uint32_t filter) {
  RefTaps t;
  const double scale = double(n) / double(m);
  for (std::uint32_t i = 0; i < m; ++i) {
    std::vector<std::pair<std::uint32_t, double>> w;
    if (filter == FILTER_POINT) {
      w.push_back({std::min<std::uint32_t>(n - 1, std::uint32_t((i + 0.5) * scale)), 1.0});
    } else if (filter == FILTER_LINEAR || scale <= 1.0) {
      const double c = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(n - 1));
      const auto j = std::uint32_t(c);
      w.push_back({j, 1.0 - (c - j)});
      if (c - j > 0 && j + 1 < n) w.push_back({j + 1, c - j});
    } else {
      for (std::uint32_t j = 0; j < n; ++j) {
        const double cover = std::min((i + 1) * scale, j + 1.0) - std::max(i * scale, double(j));
        if (cover > 0) w.push_back({j, cover / scale});
      }
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> q;
    std::uint32_t sum = 0;
    std::size_t best = 0;
    for (const auto& [j, f] : w) {
      q.push_back({j, std::uint32_t(std::lround(f * 4096.0))});
      if (q.back().second > q[best].second) best = q.size() - 1;
      sum += q.back().second;
    }
    q[best].second += 4096 - sum;
    t.of.push_back(q);
  }
  return t;
}

std::vector<std::uint32_t> ref_resample(const std::vector<std::uint32_t>& src, std::uint32_t sw, std::uint32_t sh,
                                        std::uint32_t w, std::uint32_t h, std::uint32_t filter) {
  if (sw == w && sh == h) return src;
  const RefTaps tx = ref_taps(sw, w, filter), ty = ref_taps(sh, h, filter);
  std::vector<std::uint32_t> out(std::size_t(w) * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint32_t pixel = 0;
      for (int c = 0; c < 4; ++c) {
        std::int32_t acc = 1 << 18;
        for (const auto& [sy, wy] : ty.of[y]) {
          std::uint32_t across = 0;
          for (const auto& [sx, wx] : tx.of[x]) across += ((src[std::size_t(sy) * sw + sx] >> (8 * c)) & 255) * wx;
          acc += std::int32_t((across + 16) >> 5) * std::int32_t(wy);
        }
        pixel |= std::uint32_t(std::clamp(acc >> 19, 0, 255)) << (8 * c);
      }
      out[std::size_t(y) * w + x] = pixel;
    }
  return out;
}

ArgbLevel ref_half(const ArgbLevel& s) {
  ArgbLevel o{std::max(1u, s.width / 2), std::max(1u, s.height / 2), {}};
  o.pixels.resize(std::size_t(o.width) * o.height);
  for (std::uint32_t y = 0; y < o.height; ++y)
    for (std::uint32_t x = 0; x < o.width; ++x) {
      const std::uint32_t x0 = s.width > 1 ? 2 * x : x, x1 = s.width > 1 ? x0 + 1 : x0;
      const std::uint32_t y0 = s.height > 1 ? 2 * y : y, y1 = s.height > 1 ? y0 + 1 : y0;
      std::uint32_t pixel = 0;
      for (int c = 0; c < 32; c += 8) {
        const std::uint32_t sum = ((s.pixels[y0 * s.width + x0] >> c) & 255) + ((s.pixels[y0 * s.width + x1] >> c) & 255) +
                                  ((s.pixels[y1 * s.width + x0] >> c) & 255) + ((s.pixels[y1 * s.width + x1] >> c) & 255);
        pixel |= ((sum + 2) >> 2) << c;
      }
      o.pixels[std::size_t(y) * o.width + x] = pixel;
    }
  return o;
}

}  // namespace

// Every size pairing the vectorised paths split differently (odd widths,
// one pixel, a single tap at the right edge, more than two taps, tails of
// fewer than two, four or sixteen channels or pixels), with random colour and alpha, gives the
// bytes of the one-pixel-at-a-time arithmetic, and so do the chains built
// from them.
TEST(GfxTextureResample, FastPathsGiveTheBytesOfTheScalarArithmetic) {
  std::uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  const std::uint32_t sizes[][4] = {{1, 1, 1, 1},     {1, 1, 8, 8},     {3, 5, 4, 8},     {3, 5, 1, 1},
                                    {5, 3, 2, 2},     {1023, 7, 256, 4}, {7, 1023, 4, 256}, {1023, 7, 1024, 8},
                                    {320, 240, 256, 256}, {640, 480, 256, 128}, {2, 9, 1, 3}, {9, 2, 3, 1},
                                    {33, 17, 16, 64}, {3, 3, 2, 2},     {1, 5, 2, 2},     {5, 1, 2, 2},
                                    {10, 4, 7, 9},    {5, 3, 6, 5},     {13, 6, 11, 7},   {40, 30, 37, 33}};
  for (const std::uint32_t filter : {FILTER_DEFAULT, FILTER_LINEAR, FILTER_POINT}) {
    for (const auto& sz : sizes) {
      SCOPED_TRACE(testing::Message() << sz[0] << "x" << sz[1] << " to " << sz[2] << "x" << sz[3] << " filter "
                                      << filter);
      std::vector<std::uint32_t> src(std::size_t(sz[0]) * sz[1]);
      for (auto& p : src) p = next() ^ (next() << 16);
      std::vector<std::uint32_t> out;
      resample_argb(src.data(), sz[0], sz[1], sz[2], sz[3], filter, out);
      ASSERT_EQ(out, ref_resample(src, sz[0], sz[1], sz[2], sz[3], filter));
    }
  }
  for (const auto& sz : sizes) {
    SCOPED_TRACE(testing::Message() << "chain " << sz[0] << "x" << sz[1] << " to " << sz[2] << "x" << sz[3]);
    io::Image image;
    image.info.width = int(sz[0]);
    image.info.height = int(sz[1]);
    image.pixels.resize(std::size_t(sz[0]) * sz[1]);
    for (auto& p : image.pixels) p = next() ^ (next() << 16);
    const std::vector<std::uint32_t> src(image.pixels.begin(), image.pixels.end());
    std::vector<ArgbLevel> chain;
    build_argb_chain(image, sz[2], sz[3], 0, FILTER_DEFAULT, FILTER_DEFAULT, chain);
    ASSERT_EQ(chain.size(), full_chain_levels(sz[2], sz[3]));
    ArgbLevel want{sz[2], sz[3], ref_resample(src, sz[0], sz[1], sz[2], sz[3], FILTER_DEFAULT)};
    for (std::size_t i = 0; i < chain.size(); ++i) {
      ASSERT_EQ(chain[i].width, want.width) << "level " << i;
      ASSERT_EQ(chain[i].height, want.height) << "level " << i;
      ASSERT_EQ(chain[i].pixels, want.pixels) << "level " << i;
      ArgbLevel half;
      half_argb(chain[i], half);
      ASSERT_EQ(half.pixels, ref_half(chain[i]).pixels) << "half of level " << i;
      want = ref_half(want);
    }
  }
}

namespace {

// Every level of a texture as 0xAARRGGBB pixels.
std::vector<std::vector<std::uint32_t>> all_levels(D3DTexture* t) {
  std::vector<std::vector<std::uint32_t>> out(t->level_count());
  for (std::uint32_t i = 0; i < t->level_count(); ++i) EXPECT_TRUE(t->read_level_argb(i, out[i]));
  return out;
}

// A CPU-pool texture of w x h (full chain) whose every pixel is `argb`.
D3DTexture* filled(std::uint32_t w, std::uint32_t h, std::uint32_t argb) {
  D3DTexture* t = nullptr;
  EXPECT_EQ(D3DTexture::create(nullptr, w, h, 0, 0, FMT_A8R8G8B8, POOL_SYSTEMMEM, &t), OK);
  for (std::uint32_t i = 0; t && i < t->level_count(); ++i) {
    SurfaceDesc d;
    t->get_level_desc(i, d);
    const std::vector<std::uint32_t> px(std::size_t(d.width) * d.height, argb);
    EXPECT_TRUE(t->write_level_argb(i, px.data()));
  }
  return t;
}

}  // namespace

// Level buffers of released textures serve the next textures built: a
// picture built on buffers that held other pictures of other sizes has the
// same bytes as one built on fresh memory, new textures still start as
// zeros, and the pool is freed on request.
TEST(GfxTextureFile, ReusedLevelBuffersHoldOnlyTheNewPicture) {
  std::vector<std::uint32_t> pic(std::size_t(300) * 200);
  for (std::size_t i = 0; i < pic.size(); ++i) pic[i] = 0xFF000000u | std::uint32_t(i * 2654435761u >> 8);
  const auto file = bmp_file(300, 200, pic);
  std::size_t kept_while_alive = 0;
  auto build = [&](Format format) {
    TexRef r;
    EXPECT_EQ(create_texture_from_memory_ex(nullptr, file.data(), file.size(), 256, 128, 0, 0, format,
                                            POOL_SYSTEMMEM, FILTER_DEFAULT, FILTER_DEFAULT, 0, nullptr, &r.t),
              OK);
    kept_while_alive = level_pool_bytes();
    return r.t ? all_levels(r.t) : std::vector<std::vector<std::uint32_t>>{};
  };
  release_level_pool();
  EXPECT_EQ(level_pool_bytes(), 0u);
  const auto fresh = build(FMT_A8R8G8B8);
  const auto fresh16 = build(FMT_R5G6B5);
  ASSERT_EQ(fresh.size(), 9u);

  for (const Format format : {FMT_A8R8G8B8, FMT_R5G6B5}) {
    SCOPED_TRACE(int(format));
    release_level_pool();
    // Released textures of other sizes (one larger, one smaller, one of the
    // same top size but square) leave their buffers, full of white.
    for (const auto& [w, h] : {std::pair{512u, 512u}, std::pair{128u, 256u}, std::pair{256u, 256u}}) {
      D3DTexture* t = filled(w, h, 0xFFFFFFFFu);
      ASSERT_NE(t, nullptr);
      t->Release();
    }
    const std::size_t kept = level_pool_bytes();
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, level_pool_budget);
    EXPECT_EQ(build(format), format == FMT_A8R8G8B8 ? fresh : fresh16);
    EXPECT_LT(kept_while_alive, kept);  // the build took kept buffers
  }
  // A new texture on kept buffers starts as zeros.
  D3DTexture* white = filled(256, 128, 0xFFFFFFFFu);
  white->Release();
  TexRef zero;
  ASSERT_EQ(D3DTexture::create(nullptr, 256, 128, 0, 0, FMT_A8R8G8B8, POOL_SYSTEMMEM, &zero.t), OK);
  for (const auto& level : all_levels(zero.t))
    EXPECT_TRUE(std::all_of(level.begin(), level.end(), [](std::uint32_t p) { return p == 0; }));
  // More released than the budget: the pool keeps within it.
  std::vector<TexRef> big(16);
  for (TexRef& r : big) ASSERT_EQ(D3DTexture::create(nullptr, 1024, 1024, 0, 0, FMT_A8R8G8B8, POOL_SYSTEMMEM, &r.t), OK);
  big.clear();
  EXPECT_GT(level_pool_bytes(), level_pool_budget / 2);
  EXPECT_LE(level_pool_bytes(), level_pool_budget);
  release_level_pool();
  EXPECT_EQ(level_pool_bytes(), 0u);
}
