// DDS writing and DXT compression. Headers are checked against bytes built
// here from the DDS layout; compressed blocks against the reader's
// decompression and against blocks built by hand.
#include "platform/imageio/dds_write.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "platform/imageio/imageio.h"

using namespace platform::imageio;

namespace {

// Byte builder for the expected files. Each method appends at the end and returns the same object,
// so a chained call reads in file order and the order of calls is the layout.
struct Bytes {
  std::vector<std::uint8_t> v;
  Bytes& u32(std::uint32_t x) {
    // Low byte first whatever the host's byte order, as DDS stores its numbers: 124 becomes 7C 00
    // 00 00.
    for (int i = 0; i < 4; ++i) v.push_back(std::uint8_t(x >> (8 * i)));
    return *this;
  }
  // The terminating zero is not appended, so "DDS " takes exactly four bytes.
  Bytes& str(const char* s) {
    while (*s) v.push_back(std::uint8_t(*s++));
    return *this;
  }
  Bytes& zeros(std::size_t n) {
    v.insert(v.end(), n, 0);
    return *this;
  }
};

// The 128 bytes before the pixels: magic, header, pixel format, caps.
std::vector<std::uint8_t> header(std::uint32_t flags, int w, int h, std::uint32_t pitch, std::uint32_t mips,
                                 std::uint32_t pf_flags, std::uint32_t fourcc, std::uint32_t bits, std::uint32_t r,
                                 std::uint32_t g, std::uint32_t b, std::uint32_t a, std::uint32_t caps) {
  Bytes x;
  // Height goes before width. The magic and seven numbers make 32 bytes, which puts the mip count
  // at offset 28. The 44 zeros bring it to 76, the pixel format to 108, and the caps with 16 more
  // zeros to 128.
  x.str("DDS ").u32(124).u32(flags).u32(std::uint32_t(h)).u32(std::uint32_t(w)).u32(pitch).u32(0).u32(mips);
  x.zeros(44);
  x.u32(32).u32(pf_flags).u32(fourcc).u32(bits).u32(r).u32(g).u32(b).u32(a);
  x.u32(caps).zeros(16);
  return x.v;
}

// Returned as a signed int because callers subtract two channels before taking std::abs; an
// unsigned difference below zero would wrap to a huge value.
int channel(std::uint32_t v, int shift) { return int((v >> shift) & 255); }

}  // namespace

TEST(DdsWrite, PlainFormatHeadersAndLevels) {
  // 4 x 2 A8R8G8B8 with two levels: pitch 16, mip count 2, complex mipmap caps.
  std::vector<std::vector<std::uint8_t>> levels = {std::vector<std::uint8_t>(32), std::vector<std::uint8_t>(8)};
  // Every byte differs within and between the levels (0 to 31, then 100 to 107), so swapped levels
  // or shifted bytes fail the comparison.
  for (std::size_t i = 0; i < 32; ++i) levels[0][i] = std::uint8_t(i);
  for (std::size_t i = 0; i < 8; ++i) levels[1][i] = std::uint8_t(100 + i);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(encode_dds(Format::A8R8G8B8, 4, 2, levels, out));
  std::vector<std::uint8_t> want =
      header(0x1 | 0x2 | 0x4 | 0x8 | 0x1000 | 0x20000, 4, 2, 16, 2, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF,
             0xFF000000u, 0x1000 | 0x8 | 0x400000);
  want.insert(want.end(), levels[0].begin(), levels[0].end());
  want.insert(want.end(), levels[1].begin(), levels[1].end());
  EXPECT_EQ(out, want);

  // The expected pixel-format fields, with pitch being the bytes in one row of 8 pixels: 8 x 3 =
  // 24 for R8G8B8. At this width it equals the bit count.
  struct Case {
    Format f;
    std::uint32_t pf_flags, bits, r, g, b, a, pitch;
  };
  const Case cases[] = {
      {Format::X8R8G8B8, 0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0, 32},
      {Format::R8G8B8, 0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0, 24},
      {Format::R5G6B5, 0x40, 16, 0xF800, 0x7E0, 0x1F, 0, 16},
      {Format::A1R5G5B5, 0x41, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 16},
      {Format::A4R4G4B4, 0x41, 16, 0xF00, 0xF0, 0xF, 0xF000, 16},
      {Format::L8, 0x20000, 8, 0xFF, 0, 0, 0, 8},
      {Format::A8L8, 0x20001, 16, 0xFF, 0, 0, 0xFF00, 16},
      {Format::A8, 0x2, 8, 0, 0, 0, 0xFF, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.f));
    const std::size_t px = c.bits / 8;
    std::vector<std::vector<std::uint8_t>> one = {std::vector<std::uint8_t>(8 * 8 * px, 7)};
    ASSERT_TRUE(encode_dds(c.f, 8, 8, one, out));
    // With a single level the mip count field is 0, and both the 0x20000 header flag and the extra
    // caps bits 0x8 and 0x400000 are absent.
    std::vector<std::uint8_t> w = header(0x1 | 0x2 | 0x4 | 0x8 | 0x1000, 8, 8, c.pitch, 0, c.pf_flags, 0, c.bits,
                                         c.r, c.g, c.b, c.a, 0x1000);
    w.insert(w.end(), one[0].begin(), one[0].end());
    EXPECT_EQ(out, w);
    // The module's own reader takes it back with the same format.
    ImageInfo info;
    // The four-character code is 0 in these files, so the reader has only flags, bit count and
    // masks to tell formats apart. L8 and A8 are both 8 bits wide and differ in flags and masks.
    ASSERT_TRUE(read_info(out.data(), out.size(), info));
    EXPECT_EQ(info.format, c.f);
    EXPECT_EQ(info.width, 8);
  }
}

TEST(DdsWrite, CompressedHeaderAndRefusals) {
  // In 8-byte blocks of 4 x 4 pixels, 16 x 16 takes 16 blocks, 8 x 8 takes 4 and 4 x 4 takes one.
  std::vector<std::vector<std::uint8_t>> levels = {std::vector<std::uint8_t>(16 * 8, 0x5A),
                                                   std::vector<std::uint8_t>(4 * 8, 0xA5),
                                                   std::vector<std::uint8_t>(8, 1)};
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(encode_dds(Format::DXT1, 16, 16, levels, out));
  // For compressed data the pitch field holds the byte size of the whole top level, 16 x 8 = 128,
  // and flag 0x80000 stands in place of 0x8. The code 0x31545844 written low byte first spells
  // "DXT1"; bit count and masks stay 0.
  std::vector<std::uint8_t> want = header(0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000, 16, 16, 128, 3, 0x4,
                                          0x31545844, 0, 0, 0, 0, 0, 0x1000 | 0x8 | 0x400000);
  for (const auto& l : levels) want.insert(want.end(), l.begin(), l.end());
  EXPECT_EQ(out, want);

  std::string err;
  // 128 bytes is the right amount for 8 x 8 pixels at two bytes each, so it is the format that
  // gets refused, not the size.
  EXPECT_FALSE(encode_dds(Format::UYVY, 8, 8, {std::vector<std::uint8_t>(128)}, out, &err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(encode_dds(Format::A8R8G8B8, 8, 8, {std::vector<std::uint8_t>(255)}, out));  // one byte short
  // The 256 bytes would suit an 8 x 8 level, which leaves the zero width as the reason for
  // refusal. The next call passes no levels at all.
  EXPECT_FALSE(encode_dds(Format::A8R8G8B8, 0, 8, {std::vector<std::uint8_t>(256)}, out));
  EXPECT_FALSE(encode_dds(Format::A8R8G8B8, 8, 8, {}, out));
}

TEST(DxtCompress, SolidBlocksAreExact) {
  // Pure red: 565 0xF800 on both ends, all indices 0.
  std::vector<std::uint32_t> red(16, 0xFFFF0000u);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(compress_dxt(Format::DXT1, red.data(), 4, 4, out));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}));

  // DXT5 with alpha 0x80 everywhere: alpha ends 0x80, 0x80, indices 0; colour white.
  std::vector<std::uint32_t> half(16, 0x80FFFFFFu);
  ASSERT_TRUE(compress_dxt(Format::DXT5, half.data(), 4, 4, out));
  // The order is two alpha ends, six bytes of 3-bit alpha indices, two 565 colour ends and four
  // bytes of 2-bit colour indices.
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x80, 0x80, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));

  // DXT3 keeps 4 bits of alpha per pixel, low nibble first.
  std::vector<std::uint32_t> ramp(16);
  // Multiplying by 17 repeats the nibble (5 gives 0x55), so four bits hold each alpha without
  // loss. Byte 2 then packs pixels 4 and 5 as 0x54.
  for (int i = 0; i < 16; ++i) ramp[std::size_t(i)] = (std::uint32_t(i * 17) << 24) | 0x000000FFu;
  ASSERT_TRUE(compress_dxt(Format::DXT3, ramp.data(), 4, 4, out));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[std::size_t(i)], std::uint8_t((2 * i) | ((2 * i + 1) << 4))) << i;
}

TEST(DxtCompress, DecompressesCloseToTheSource) {
  // A gradient whose colours lie on one line (with an edge that is not a
  // multiple of 4) survives a round trip through the blocks within half a
  // palette step (a block spans t = 9: 45 in red, 15 per step) plus the
  // rounding of 565 endpoints.
  const int w = 18, h = 10;
  std::vector<std::uint32_t> src(std::size_t(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // t reaches 2 x 17 + 9 = 43, giving red 215, green 192 and blue 5, so no channel overflows
      // or borrows from its neighbour. Changing the size or the factors needs this checked again.
      const std::uint32_t t = std::uint32_t(2 * x + y);
      src[std::size_t(y * w + x)] = (std::uint32_t(255 - 10 * y) << 24) | ((5 * t) << 16) | ((20 + 4 * t) << 8) |
                                    (220 - 5 * t);
    }
  for (Format f : {Format::DXT1, Format::DXT3, Format::DXT5}) {
    SCOPED_TRACE(int(f));
    std::vector<std::uint8_t> blocks;
    ASSERT_TRUE(compress_dxt(f, src.data(), w, h, blocks));
    // 18 x 10 pixels round up to 5 x 3 blocks, so the right and bottom blocks are only partly
    // covered by the picture.
    ASSERT_EQ(blocks.size(), dxt_level_size(f, w, h));
    std::vector<std::uint32_t> back(src.size());
    ASSERT_TRUE(decompress_dxt(f, blocks.data(), blocks.size(), w, h, back.data()));
    int worst_colour = 0, worst_alpha = 0;
    for (std::size_t i = 0; i < src.size(); ++i) {
      for (int s : {0, 8, 16}) worst_colour = std::max(worst_colour, std::abs(channel(src[i], s) - channel(back[i], s)));
      // DXT1 can only mark a pixel opaque or transparent, so its graded alpha is not compared.
      if (f != Format::DXT1) worst_alpha = std::max(worst_alpha, std::abs(channel(src[i], 24) - channel(back[i], 24)));
    }
    EXPECT_LE(worst_colour, 14);
    // DXT3 alpha comes in steps of 17, so the nearest value is at most 8 away. DXT5 fits its ends
    // to each block, where alpha spans 30 over four rows.
    EXPECT_LE(worst_alpha, f == Format::DXT3 ? 9 : 10);
  }
}

TEST(DxtCompress, Dxt1KeepsTransparentPixels) {
  std::vector<std::uint32_t> src(16, 0xFF2040C0u);
  src[5] = 0x00000000u;
  // Alpha 0x10 is low but not zero, and it must come back as fully transparent too, since DXT1 has
  // no value in between. Only alpha is checked below, not the colour of these pixels.
  src[10] = 0x10FFFFFFu;
  std::vector<std::uint8_t> blocks;
  ASSERT_TRUE(compress_dxt(Format::DXT1, src.data(), 4, 4, blocks));
  std::vector<std::uint32_t> back(16);
  ASSERT_TRUE(decompress_dxt(Format::DXT1, blocks.data(), blocks.size(), 4, 4, back.data()));
  for (int i = 0; i < 16; ++i) {
    if (i == 5 || i == 10)
      EXPECT_EQ(back[std::size_t(i)] >> 24, 0u) << i;
    else
      EXPECT_EQ(back[std::size_t(i)] >> 24, 255u) << i;
  }
  EXPECT_FALSE(compress_dxt(Format::A8R8G8B8, src.data(), 4, 4, blocks));
  EXPECT_FALSE(compress_dxt(Format::DXT1, src.data(), 0, 4, blocks));
}
