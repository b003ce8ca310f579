/*
 * Checks image decoding and encoding mostly against files assembled byte by byte, so the expected
 * pixels follow from the file layouts and not from the code under test. Bytes is the shared
 * builder: a header helper starts a file in it, the test appends palette and pixel data, decode_ok
 * decodes the result, and expect_pixels compares it as 0xAARRGGBB words with the top row first.
 * JPEG input comes from encode_jpeg instead and is compared within tolerances. The last groups
 * read and write real files in a temporary folder, feed in damaged data, and check that a failed
 * decode leaves an empty image and a failed write leaves the old file.
 */
#include "platform/imageio/imageio.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QByteArray>
#include <QImage>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testsupport/namedpipe.h"
#include "testsupport/testsupport.h"

using namespace platform::imageio;

namespace {

// ---- byte builders ----

struct Bytes {
  // Open to the tests, which cut or flip bytes of a finished file to damage it.
  std::vector<std::uint8_t> v;
  // Keeps the low 8 bits of x. Each append returns the builder, so a chain of calls reads left to
  // right in file order.
  Bytes& u8(unsigned x) {
    v.push_back(std::uint8_t(x));
    return *this;
  }
  // Low byte first, as BMP, TGA and DDS store numbers: 0x1234 is appended as 34 12. PNG needs the
  // be16 and be32 forms, high byte first.
  Bytes& u16(unsigned x) { return u8(x & 255).u8((x >> 8) & 255); }
  Bytes& u32(std::uint32_t x) { return u16(x & 0xFFFF).u16(x >> 16); }
  Bytes& be16(unsigned x) { return u8((x >> 8) & 255).u8(x & 255); }
  Bytes& be32(std::uint32_t x) { return be16(x >> 16).be16(x & 0xFFFF); }
  Bytes& raw(const std::vector<std::uint8_t>& b) {
    v.insert(v.end(), b.begin(), b.end());
    return *this;
  }
  // The terminating zero is not appended, so this suits signatures and chunk types.
  Bytes& str(const char* s) {
    while (*s) u8(std::uint8_t(*s++));
    return *this;
  }
  Bytes& zeros(std::size_t n) {
    v.insert(v.end(), n, 0);
    return *this;
  }
  std::size_t size() const { return v.size(); }
};

// The parts are not masked: a value above 255 would spill into the neighbouring part, so callers
// keep each one within a byte.
std::uint32_t argb(unsigned a, unsigned r, unsigned g, unsigned b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// BMP file header + 40-byte information header (+ extra bytes after it).
Bytes bmp_start(int width, int height, int bpp, std::uint32_t compression, std::uint32_t off_bits,
                std::uint32_t colours = 0) {
  // The file size and image size fields stay 0, so decoding must work without them. The caller
  // supplies off_bits and must append exactly what it skips: 54 is 14 + 40 header bytes, plus 4
  // for each palette entry or 12 for three bit masks. A negative height is stored as its two's
  // complement.
  Bytes b;
  b.str("BM").u32(0).u32(0).u32(off_bits);
  b.u32(40).u32(std::uint32_t(width)).u32(std::uint32_t(height)).u16(1).u16(bpp).u32(compression);
  b.u32(0).u32(2835).u32(2835).u32(colours).u32(0);
  return b;
}

// A failed decode is recorded without stopping the test, and the image is returned anyway, so the
// caller's own checks then report as well.
Image decode_ok(const Bytes& b) {
  Image img;
  std::string err;
  EXPECT_TRUE(decode(b.v.data(), b.v.size(), img, {}, &err)) << err;
  return img;
}

void expect_pixels(const Image& img, const std::vector<std::uint32_t>& expected) {
  // Guards the indexing in the loop. A mismatch leaves this helper only; the calling test goes on.
  ASSERT_EQ(img.pixels.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(img.pixels[i], expected[i]) << "pixel " << i << std::hex << " got " << img.pixels[i] << " want "
                                          << expected[i];
}

// ---- PNG built by hand: stored (uncompressed) deflate blocks ----

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  // The CRC-32 that PNG chunks carry: the register starts as all ones and is inverted at the end.
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // 0u - (c & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied for set bits without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

// Wraps the data in a zlib stream without compressing it, so make_png needs no compressor and the
// decoder still gets a valid stream.
std::vector<std::uint8_t> zlib_stored(const std::vector<std::uint8_t>& raw) {
  Bytes z;
  // Read as one big-endian number the two header bytes must be a multiple of 31: 0x7801 is 30721 =
  // 31 * 991.
  z.u8(0x78).u8(0x01);
  std::size_t pos = 0;
  // Runs at least once, so empty input still gets the final block that a deflate stream needs.
  do {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    // A stored block starts with a byte whose low bit marks the last block, then its length and
    // the complement of the length. Nine bytes give 01 09 00 F6 FF. The 16-bit length is why a
    // block ends at 65535 bytes.
    z.u8(pos + n == raw.size() ? 1 : 0).u16(unsigned(n)).u16(unsigned(~n & 0xFFFF));
    z.v.insert(z.v.end(), raw.begin() + std::ptrdiff_t(pos), raw.begin() + std::ptrdiff_t(pos + n));
    pos += n;
  } while (pos < raw.size());
  // Adler-32 over the uncompressed bytes. The first sum starts at 1, so empty input gives 00 00 00
  // 01; unlike the block lengths it is stored high byte first.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  z.be32((b << 16) | a);
  return z.v;
}

// The length field counts the data alone, while the checksum covers the type and the data. That is
// why both are first gathered in body.
void chunk(Bytes& out, const char* type, const std::vector<std::uint8_t>& data) {
  out.be32(std::uint32_t(data.size()));
  Bytes body;
  body.str(type).raw(data);
  out.raw(body.v).be32(crc32(body.v.data(), body.v.size()));
}

// The caller keeps the fields consistent, as make_png checks nothing: channels must fit
// colour_type (0 takes 1, 2 takes 3, 3 takes 1, 4 takes 2, 6 takes 4), and pixels needs width *
// height * channels bytes. depth goes into the header only; samples are written as whole bytes
// whatever it says.
struct PngSpec {
  int width = 0, height = 0, colour_type = 2, depth = 8;
  int channels = 3;                       // bytes per pixel of `pixels` (8-bit samples)
  std::vector<std::uint8_t> pixels;       // rows top first, packed
  std::vector<std::uint8_t> palette, trns;
  bool interlace = false;
};

Bytes make_png(const PngSpec& s) {
  Bytes out;
  out.u8(0x89).str("PNG").u8(0x0D).u8(0x0A).u8(0x1A).u8(0x0A);
  Bytes ihdr;
  ihdr.be32(std::uint32_t(s.width)).be32(std::uint32_t(s.height)).u8(s.depth).u8(s.colour_type).u8(0).u8(0).u8(
      s.interlace ? 1 : 0);
  chunk(out, "IHDR", ihdr.v);
  // The order matters: PNG wants the palette before its transparency entries, and both before the
  // image data.
  if (!s.palette.empty()) chunk(out, "PLTE", s.palette);
  if (!s.trns.empty()) chunk(out, "tRNS", s.trns);
  std::vector<std::uint8_t> raw;
  const std::size_t bpp = std::size_t(s.channels);
  // Appends the pixels of one pass, starting at (x0, y0) and stepping by (dx, dy). A picture
  // without interlacing is a single pass with steps of 1.
  auto add_pass = [&](int x0, int y0, int dx, int dy) {
    // A pass without pixels must add nothing. In a picture 4 wide the pass starting at column 4
    // has no pixels, yet the row loop would still write its filter bytes and shift everything
    // after them.
    if (x0 >= s.width || y0 >= s.height) return;
    for (int y = y0; y < s.height; y += dy) {
      // Each row of each pass starts with its filter type; 0 means the bytes are stored
      // unfiltered.
      raw.push_back(0);
      for (int x = x0; x < s.width; x += dx) {
        const std::uint8_t* p = &s.pixels[(std::size_t(y) * s.width + x) * bpp];
        raw.insert(raw.end(), p, p + bpp);
      }
    }
  };
  if (s.interlace) {
    // The seven Adam7 passes as first column, first row, column step and row step. For 11 x 9
    // pixels the first pass takes columns 0 and 8 of rows 0 and 8, four pixels in all.
    const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : passes) add_pass(p[0], p[1], p[2], p[3]);
  } else {
    add_pass(0, 0, 1, 1);
  }
  chunk(out, "IDAT", zlib_stored(raw));
  chunk(out, "IEND", {});
  return out;
}

// A smooth picture that JPEG keeps well.
std::vector<std::uint8_t> gradient_rgb(int w, int h) {
  // Width and height must be at least 2, since the ramps divide by w - 1 and h - 1. Red grows to
  // the right and green downwards, while blue stays near 128: at 64 x 48 it runs from 117 to 143.
  std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgb[(std::size_t(y) * w + x) * 3];
      p[0] = std::uint8_t(x * 255 / (w - 1));
      p[1] = std::uint8_t(y * 255 / (h - 1));
      p[2] = std::uint8_t(128 + (x - y) / 4);
    }
  return rgb;
}

}  // namespace

// ---------------------------------------------------------------- BMP

TEST(ImageioBmp, TwentyFourBitRowsArePaddedAndBottomUp) {
  // 3 x 2: rows of 9 bytes padded to 12; the file's first row is the bottom one.
  Bytes b = bmp_start(3, 2, 24, 0, 54);
  b.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8).u8(9).zeros(3);                   // bottom
  b.u8(10).u8(11).u8(12).u8(13).u8(14).u8(15).u8(16).u8(17).u8(18).zeros(3);          // top
  Image img = decode_ok(b);
  EXPECT_EQ(img.info.width, 3);
  EXPECT_EQ(img.info.height, 2);
  EXPECT_EQ(img.info.format, Format::R8G8B8);
  EXPECT_EQ(img.info.file_format, FileFormat::Bmp);
  EXPECT_FALSE(img.info.has_alpha);
  // Stored pixels are blue, green, red, so 10, 11, 12 reads as red 12, green 11, blue 10. That row
  // was stored last and is expected first.
  expect_pixels(img, {argb(255, 12, 11, 10), argb(255, 15, 14, 13), argb(255, 18, 17, 16), argb(255, 3, 2, 1),
                      argb(255, 6, 5, 4), argb(255, 9, 8, 7)});
}

TEST(ImageioBmp, NegativeHeightIsTopDownAndLastRowMayLackPadding) {
  // The data ends after 7 bytes where two padded rows would take 8; a reader that asks for the
  // full last row would refuse this file.
  Bytes b = bmp_start(1, -2, 24, 0, 54);
  b.u8(1).u8(2).u8(3).zeros(1).u8(4).u8(5).u8(6);  // no padding after the last row
  Image img = decode_ok(b);
  expect_pixels(img, {argb(255, 3, 2, 1), argb(255, 6, 5, 4)});
}

TEST(ImageioBmp, PaletteDepths) {
  struct Case {
    int bpp;
    std::vector<std::uint8_t> row;  // one row, padded to 4 bytes
    std::vector<int> indices;       // expected palette index per pixel
  };
  // Packed indices start at the high bits: 0x21 0x30 is 2, 1, 3, 0, and 0xA0 is binary 1010 0000,
  // whose first four bits are the pixels.
  const Case cases[] = {
      {8, {2, 0, 1, 3}, {2, 0, 1, 3}},
      {4, {0x21, 0x30, 0, 0}, {2, 1, 3, 0}},
      {1, {0xA0, 0, 0, 0}, {1, 0, 1, 0}},
  };
  const std::uint32_t pal[4] = {argb(255, 10, 20, 30), argb(255, 40, 50, 60), argb(255, 70, 80, 90),
                                argb(255, 1, 2, 3)};
  for (const Case& c : cases) {
    // One bit can address two colours, so that case writes a shorter palette, and the pixel offset
    // passed below shrinks with it.
    const int colours = c.bpp == 1 ? 2 : 4;
    Bytes b = bmp_start(4, 1, c.bpp, 0, 54 + 4 * colours, std::uint32_t(colours));
    // Palette entries are blue, green, red and a reserved byte. That byte is 0 here while the
    // pixels must come out opaque, so it must not be taken as alpha.
    for (int i = 0; i < colours; ++i) b.u8(pal[i] & 255).u8((pal[i] >> 8) & 255).u8((pal[i] >> 16) & 255).u8(0);
    b.raw(c.row);
    Image img = decode_ok(b);
    EXPECT_EQ(img.info.format, Format::P8) << c.bpp;
    std::vector<std::uint32_t> want;
    for (int i : c.indices) want.push_back(pal[i]);
    expect_pixels(img, want);
  }
}

TEST(ImageioBmp, SixteenAndThirtyTwoBitsWithAndWithoutBitFields) {
  {  // 16-bit plain: 5-5-5
    Bytes b = bmp_start(2, 1, 16, 0, 54);
    b.u16(0x7C00).u16(0x001F);
    Image img = decode_ok(b);
    EXPECT_EQ(img.info.format, Format::X1R5G5B5);
    expect_pixels(img, {argb(255, 255, 0, 0), argb(255, 0, 0, 255)});
  }
  {  // 16-bit 5-6-5 bit fields after a 40-byte header
    Bytes b = bmp_start(2, 1, 16, 3, 66);
    // The three masks sit between the 40-byte header and the pixels, which makes the offset 54 +
    // 12 = 66.
    b.u32(0xF800).u32(0x07E0).u32(0x001F);
    // Widening goes to the nearest value: 16 * 255 / 31 is 131.6 and gives 132, 32 * 255 / 63 is
    // 129.5 and gives 130.
    b.u16(0x07E0).u16(0x8410);
    Image img = decode_ok(b);
    EXPECT_EQ(img.info.format, Format::R5G6B5);
    // 0x8410: red 16 of 31, green 32 of 63, blue 16 of 31, each widened to 8 bits.
    expect_pixels(img, {argb(255, 0, 255, 0), argb(255, 132, 130, 132)});
  }
  {  // 32-bit plain: the fourth byte is not alpha
    Bytes b = bmp_start(1, 1, 32, 0, 54);
    b.u8(1).u8(2).u8(3).u8(0);
    Image img = decode_ok(b);
    EXPECT_EQ(img.info.format, Format::X8R8G8B8);
    EXPECT_FALSE(img.info.has_alpha);
    expect_pixels(img, {argb(255, 3, 2, 1)});
  }
  {  // 32-bit with an alpha mask in a 108-byte header
    Bytes b;
    b.str("BM").u32(0).u32(0).u32(14 + 108);
    // These fields and the four masks below fill 40 + 16 = 56 bytes of the header; the zeros after
    // them complete the 108 it declares.
    b.u32(108).u32(2).u32(1).u16(1).u16(32).u32(3).u32(0).u32(0).u32(0).u32(0).u32(0);
    b.u32(0x00FF0000).u32(0x0000FF00).u32(0x000000FF).u32(0xFF000000);
    b.zeros(108 - 56);
    b.u32(argb(0x80, 1, 2, 3)).u32(argb(0, 4, 5, 6));
    Image img = decode_ok(b);
    EXPECT_EQ(img.info.format, Format::A8R8G8B8);
    EXPECT_TRUE(img.info.has_alpha);
    // The second pixel has alpha 0 and must keep its colour: decoding neither clears nor
    // premultiplies it.
    expect_pixels(img, {argb(0x80, 1, 2, 3), argb(0, 4, 5, 6)});
  }
}

TEST(ImageioBmp, RunLengthEncodings) {
  const std::uint32_t black = argb(255, 0, 0, 0);
  const std::uint32_t c1 = argb(255, 1, 1, 1), c2 = argb(255, 2, 2, 2), c3 = argb(255, 3, 3, 3);
  auto palette = [](Bytes& b) {
    // Entry i is the grey of value i, so an expected colour shows directly which index was
    // decoded.
    for (int i = 0; i < 4; ++i) b.u8(i).u8(i).u8(i).u8(0);
  };
  {  // RLE8, 4 x 3: bottom row a run and a literal, then a move, then end of bitmap
    Bytes b = bmp_start(4, 3, 8, 1, 54 + 16, 4);
    palette(b);
    // A first byte above 0 is a run length. After a first byte of 0 the second is a command: 0
    // ends the line, 1 ends the bitmap, 2 moves, and 3 or more starts a literal of that many
    // pixels.
    b.u8(2).u8(1);                      // two of index 1
    b.u8(0).u8(3).u8(2).u8(3).u8(2).u8(0);  // literal 2, 3, 2 (+ pad); the last one falls past the row and is cut
    b.u8(0).u8(0);                      // end of line
    // The end of line left the position at column 0 of file row 1, so the move leads to column 1
    // of file row 2, the top row. Pixels passed over come out black.
    b.u8(0).u8(2).u8(1).u8(1);          // move right 1, up 1
    b.u8(1).u8(3);                      // one of index 3 at (1, row 2)
    b.u8(0).u8(1);                      // end of bitmap
    Image img = decode_ok(b);
    // Rows top first: file row 2, 1, 0.
    expect_pixels(img, {black, c3, black, black, black, black, black, black, c1, c1, c2, c3});
  }
  {  // RLE4: a run alternates its two nibbles; a literal of 3 nibbles takes 2 bytes
    Bytes b = bmp_start(6, 1, 4, 2, 54 + 16, 4);
    palette(b);
    b.u8(3).u8(0x12);                    // 1, 2, 1
    // Three nibbles fill one and a half bytes; the low nibble of 0x10 is unused. The two bytes are
    // already an even count, so no pad byte follows.
    b.u8(0).u8(3).u8(0x32).u8(0x10);     // 3, 2, 1
    b.u8(0).u8(1);
    Image img = decode_ok(b);
    expect_pixels(img, {c1, c2, c1, c3, c2, c1});
  }
}

// ---------------------------------------------------------------- TGA

namespace {
// Builds the 18-byte header; a colour map, if map_len is given, must be appended directly after
// it. In the descriptor the low four bits count the alpha bits, 0x10 means columns run right to
// left, and 0x20 means the top row comes first.
Bytes tga_header(int type, int width, int height, int bpp, int descriptor, int map_len = 0, int map_bits = 0) {
  Bytes b;
  b.u8(0).u8(map_len ? 1 : 0).u8(type).u16(0).u16(map_len).u8(map_bits);
  b.u16(0).u16(0).u16(width).u16(height).u8(bpp).u8(descriptor);
  return b;
}
}  // namespace

TEST(ImageioTga, CornerOrdersAndDepths) {
  {  // 24-bit, bottom-left origin (descriptor 0): first stored row is the bottom one
    Bytes b = tga_header(2, 2, 2, 24, 0);
    b.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6);      // bottom row
    b.u8(7).u8(8).u8(9).u8(10).u8(11).u8(12);   // top row
    Image img = decode_ok(b);
    EXPECT_EQ(img.info.file_format, FileFormat::Tga);
    EXPECT_EQ(img.info.format, Format::R8G8B8);
    expect_pixels(img, {argb(255, 9, 8, 7), argb(255, 12, 11, 10), argb(255, 3, 2, 1), argb(255, 6, 5, 4)});
  }
  {  // 32-bit with 8 alpha bits, top-right origin: rows top first, columns right to left
    Bytes b = tga_header(2, 2, 1, 32, 0x08 | 0x10 | 0x20);
    // The right-to-left bit makes the first stored pixel the right one, so the expected list is
    // reversed.
    b.u32(argb(10, 1, 2, 3)).u32(argb(20, 4, 5, 6));
    Image img = decode_ok(b);
    EXPECT_EQ(img.info.format, Format::A8R8G8B8);
    EXPECT_TRUE(img.info.has_alpha);
    expect_pixels(img, {argb(20, 4, 5, 6), argb(10, 1, 2, 3)});
  }
  {  // 32-bit without alpha bits: the fourth byte is ignored
    Bytes b = tga_header(2, 1, 1, 32, 0x20);
    // The stored alpha is 0, yet the pixel must be opaque, because the descriptor declares no
    // alpha bits.
    b.u32(argb(0, 1, 2, 3));
    Image img = decode_ok(b);
    EXPECT_EQ(img.info.format, Format::X8R8G8B8);
    expect_pixels(img, {argb(255, 1, 2, 3)});
  }
  {  // 16-bit with one alpha bit
    Bytes b = tga_header(2, 2, 1, 16, 0x21);
    // The top bit is the alpha bit: set in the first pixel, clear in the second, which becomes
    // fully transparent but stays blue.
    b.u16(0x8000 | 0x7C00).u16(0x001F);
    Image img = decode_ok(b);
    EXPECT_EQ(img.info.format, Format::A1R5G5B5);
    expect_pixels(img, {argb(255, 255, 0, 0), argb(0, 0, 0, 255)});
  }
  {  // grey
    Bytes b = tga_header(3, 2, 1, 8, 0x20);
    b.u8(0).u8(200);
    Image img = decode_ok(b);
    EXPECT_EQ(img.info.format, Format::L8);
    expect_pixels(img, {argb(255, 0, 0, 0), argb(255, 200, 200, 200)});
  }
  {  // colour-mapped with 24-bit entries; an index outside the map gives black
    Bytes b = tga_header(1, 3, 1, 8, 0x20, 2, 24);
    b.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6);
    // The map has entries 0 and 1; index 7 must not read past it.
    b.u8(1).u8(0).u8(7);
    Image img = decode_ok(b);
    EXPECT_EQ(img.info.format, Format::P8);
    expect_pixels(img, {argb(255, 6, 5, 4), argb(255, 3, 2, 1), argb(255, 0, 0, 0)});
  }
}

TEST(ImageioTga, RunLengthPacketsMayCrossRows) {
  Bytes b = tga_header(10, 3, 2, 24, 0x20);
  // The top bit marks a run and the low seven bits hold the count minus one: 0x83 is 4 copies, and
  // the 1 on the next line is 2 literal pixels. Together they fill the 3 x 2 picture.
  b.u8(0x80 | 3).u8(1).u8(2).u8(3);            // 4 copies: crosses into the second row
  b.u8(1).u8(4).u8(5).u8(6).u8(7).u8(8).u8(9);  // 2 literal pixels
  Image img = decode_ok(b);
  const std::uint32_t a = argb(255, 3, 2, 1);
  expect_pixels(img, {a, a, a, a, argb(255, 6, 5, 4), argb(255, 9, 8, 7)});
}

// ---------------------------------------------------------------- DDS

namespace {
enum : std::uint32_t { kDdpfAlphaPixels = 1, kDdpfAlpha = 2, kDdpfFourCC = 4, kDdpfRgb = 0x40, kDdpfLum = 0x20000 };

Bytes dds_header(int width, int height, std::uint32_t pf_flags, std::uint32_t fourcc, std::uint32_t bits,
                 std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a, std::uint32_t mips = 0,
                 std::uint32_t caps2 = 0) {
  Bytes d;
  // Height is stored before width here, the reverse of the parameter order.
  d.str("DDS ").u32(124).u32(0x1007 | (mips ? 0x20000u : 0u)).u32(std::uint32_t(height)).u32(std::uint32_t(width));
  d.u32(0).u32(0).u32(mips).zeros(44);
  d.u32(32).u32(pf_flags).u32(fourcc).u32(bits).u32(r).u32(g).u32(b).u32(a);
  d.u32(0x1000).u32(caps2).u32(0).u32(0).u32(0);
  // 4 signature bytes and a 124-byte header. DxtBlocks relies on this when it takes everything
  // after byte 128 as block data.
  EXPECT_EQ(d.size(), 128u);
  return d;
}

// The first character goes into the lowest byte, so the code appears in the file in reading order.
// s needs at least four characters; the casts through uint8_t keep a negative char from spreading
// into the higher bytes.
std::uint32_t fourcc(const char* s) {
  return std::uint32_t(std::uint8_t(s[0])) | (std::uint32_t(std::uint8_t(s[1])) << 8) |
         (std::uint32_t(std::uint8_t(s[2])) << 16) | (std::uint32_t(std::uint8_t(s[3])) << 24);
}
}  // namespace

TEST(ImageioDds, UncompressedFormats) {
  struct Case {
    const char* name;
    Bytes file;
    Format format;
    bool alpha;
    std::vector<std::uint32_t> pixels;
  };
  std::vector<Case> cases;
  {
    Bytes d = dds_header(2, 1, kDdpfRgb | kDdpfAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    d.u32(argb(1, 2, 3, 4)).u32(argb(200, 5, 6, 7));
    cases.push_back({"A8R8G8B8", d, Format::A8R8G8B8, true, {argb(1, 2, 3, 4), argb(200, 5, 6, 7)}});
  }
  {
    Bytes d = dds_header(1, 1, kDdpfRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    // The unused byte is 0 and there is no alpha mask, so the result must be opaque.
    d.u32(argb(0, 2, 3, 4));
    cases.push_back({"X8R8G8B8", d, Format::X8R8G8B8, false, {argb(255, 2, 3, 4)}});
  }
  {
    Bytes d = dds_header(1, 1, kDdpfRgb | kDdpfAlphaPixels, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
    d.u8(1).u8(2).u8(3).u8(4);  // red, green, blue, alpha in memory order
    cases.push_back({"A8B8G8R8", d, Format::A8B8G8R8, true, {argb(4, 1, 2, 3)}});
  }
  {
    Bytes d = dds_header(2, 1, kDdpfRgb, 0, 16, 0xF800, 0x7E0, 0x1F, 0);
    d.u16(0xF800).u16(0x001F);
    cases.push_back({"R5G6B5", d, Format::R5G6B5, false, {argb(255, 255, 0, 0), argb(255, 0, 0, 255)}});
  }
  {
    Bytes d = dds_header(1, 1, kDdpfRgb, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    d.u8(1).u8(2).u8(3);
    cases.push_back({"R8G8B8", d, Format::R8G8B8, false, {argb(255, 3, 2, 1)}});
  }
  {
    Bytes d = dds_header(2, 1, kDdpfLum, 0, 8, 0xFF, 0, 0, 0);
    d.u8(0).u8(77);
    cases.push_back({"L8", d, Format::L8, false, {argb(255, 0, 0, 0), argb(255, 77, 77, 77)}});
  }
  {
    Bytes d = dds_header(1, 1, kDdpfLum | kDdpfAlphaPixels, 0, 16, 0xFF, 0, 0, 0xFF00);
    // Luminance sits in the low byte and alpha in the high one, so the luminance is stored first.
    d.u8(9).u8(100);
    cases.push_back({"A8L8", d, Format::A8L8, true, {argb(100, 9, 9, 9)}});
  }
  {
    Bytes d = dds_header(1, 1, kDdpfAlpha, 0, 8, 0, 0, 0, 0xFF);
    // A format with alpha alone has no colour to give; its pixels are expected black.
    d.u8(50);
    cases.push_back({"A8", d, Format::A8, true, {argb(50, 0, 0, 0)}});
  }
  {
    // Masks without a format of their own: reported as the nearest 32-bit
    // format, decoded by the masks from 2 bytes a pixel.
    Bytes d = dds_header(1, 1, kDdpfRgb | kDdpfAlphaPixels, 0, 16, 0x00F0, 0x0F00, 0x000F, 0xF000);
    // By the masks the nibbles of 0x8421 are alpha 8, green 4, red 2 and blue 1. A 4-bit value
    // widens by 17, giving 136, 68, 34 and 17; red and green are swapped against the usual order,
    // so a decoder that ignored the masks would fail.
    d.u16(0x8421);
    cases.push_back({"16-bit odd masks", d, Format::A8R8G8B8, true, {argb(136, 34, 68, 17)}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image img = decode_ok(c.file);
    EXPECT_EQ(img.info.format, c.format);
    EXPECT_EQ(img.info.has_alpha, c.alpha);
    EXPECT_EQ(img.info.file_format, FileFormat::Dds);
    expect_pixels(img, c.pixels);
  }
}

TEST(ImageioDds, DxtBlocks) {
  // Colour block: c0 = pure red (0xF800), c1 = pure blue (0x001F); texel i uses index i % 4.
  auto colour_block = [](Bytes& b, unsigned c0, unsigned c1) {
    b.u16(c0).u16(c1);
    // Indices take two bits each, lowest first: 0xE4 is binary 11 10 01 00, so the four texels of
    // a row get 0, 1, 2, 3.
    b.u32(0xE4E4E4E4u);  // indices 0,1,2,3 in every row
  };
  const std::uint32_t red = argb(255, 255, 0, 0), blue = argb(255, 0, 0, 255);
  // Named after the share of red: (2 * 255 + 0) / 3 = 170 with blue 85, and the reverse.
  const std::uint32_t two_thirds = argb(255, 170, 0, 85), one_third = argb(255, 85, 0, 170);
  {
    Bytes d = dds_header(4, 4, kDdpfFourCC, fourcc("DXT1"), 0, 0, 0, 0, 0);
    colour_block(d, 0xF800, 0x001F);
    DecodeOptions opt;
    // Asks for the raw blocks besides the decoded pixels; both are checked below.
    opt.keep_compressed = true;
    Image img;
    ASSERT_TRUE(decode(d.v.data(), d.size(), img, opt));
    EXPECT_EQ(img.info.format, Format::DXT1);
    EXPECT_TRUE(img.info.has_alpha);
    for (int y = 0; y < 4; ++y) {
      EXPECT_EQ(img.pixels[y * 4 + 0], red);
      EXPECT_EQ(img.pixels[y * 4 + 1], blue);
      EXPECT_EQ(img.pixels[y * 4 + 2], two_thirds);
      EXPECT_EQ(img.pixels[y * 4 + 3], one_third);
    }
    EXPECT_EQ(img.compressed, std::vector<std::uint8_t>(d.v.begin() + 128, d.v.end()));
  }
  {  // c0 <= c1: three colours and transparent black
    Bytes d = dds_header(4, 1, kDdpfFourCC, fourcc("DXT1"), 0, 0, 0, 0, 0);
    // The order of the two colours selects the mode. With the smaller value first, index 2 is the
    // average, 127.5 rounded to 128, and index 3 is the word 0. One row of texels still needs a
    // full 8-byte block.
    colour_block(d, 0x001F, 0xF800);
    Image img = decode_ok(d);
    expect_pixels(img, {blue, red, argb(255, 128, 0, 128), 0});
  }
  {  // DXT3: explicit 4-bit alpha
    Bytes d = dds_header(4, 1, kDdpfFourCC, fourcc("DXT3"), 0, 0, 0, 0, 0);
    // The low nibble comes first: 0x10 holds 0 then 1, 0xF8 holds 8 then 15. Each is multiplied by
    // 17 to reach 0..255.
    d.u8(0x10).u8(0xF8).zeros(6);  // alphas 0, 1, 8, 15 for the first row
    // Equal colours would select the three-colour mode in DXT1 and make index 3 black. The fourth
    // texel is expected red, so DXT3 must use four colours whatever their order.
    colour_block(d, 0xF800, 0xF800);
    Image img = decode_ok(d);
    expect_pixels(img, {argb(0, 255, 0, 0), argb(17, 255, 0, 0), argb(136, 255, 0, 0), argb(255, 255, 0, 0)});
  }
  {  // DXT5: a0 = 255, a1 = 0, eight-value mode; codes 0, 1, 2 and 7
    Bytes d = dds_header(4, 1, kDdpfFourCC, fourcc("DXT5"), 0, 0, 0, 0, 0);
    // 3-bit codes of texels 0..3: 0, 1, 2, 7 -> bits 0b111'010'001'000
    const std::uint32_t codes = 0 | (1u << 3) | (2u << 6) | (7u << 9);
    // The codes add up to 0xE88, stored low byte first as 88 0E. The remaining texels get code 0.
    d.u8(255).u8(0).u8(codes & 255).u8(codes >> 8).zeros(4);
    colour_block(d, 0x001F, 0x001F);
    Image img = decode_ok(d);
    // Code 2 is (6 x 255 + 1 x 0) / 7 = 218.57, code 7 is (1 x 255 + 6 x 0) / 7 = 36.4.
    expect_pixels(img, {argb(255, 0, 0, 255), argb(0, 0, 0, 255), argb(219, 0, 0, 255), argb(36, 0, 0, 255)});
  }
  {  // A size that is not a multiple of 4 takes the top-left texels of each block.
    // Five columns need two blocks. Only the first texel of the second block lies inside the
    // picture, and it adds the last blue pixel.
    Bytes d = dds_header(5, 1, kDdpfFourCC, fourcc("DXT1"), 0, 0, 0, 0, 0);
    colour_block(d, 0xF800, 0x001F);
    colour_block(d, 0x001F, 0x001F);
    Image img = decode_ok(d);
    expect_pixels(img, {red, blue, two_thirds, one_third, blue});
  }
}

TEST(ImageioDds, CompressedBlocksOnlyAndLevelInfo) {
  Bytes d = dds_header(8, 8, kDdpfFourCC, fourcc("DXT5"), 0, 0, 0, 0, 0, 4, 0x200 | 0xFC00);
  // Sizes 8, 4, 2 and 1 take 4, 1, 1 and 1 blocks of 16 bytes, because a level smaller than a
  // block still fills one.
  d.zeros(16 * 4 + 16 + 16 + 16);  // top level (4 blocks) and smaller levels
  DecodeOptions opt;
  opt.keep_compressed = true;
  // With decoding off, pixels stays empty and only the 4 * 16 = 64 bytes of the top level are
  // kept; the smaller levels show up in mip_levels alone.
  opt.decode_pixels = false;
  Image img;
  ASSERT_TRUE(decode(d.v.data(), d.size(), img, opt));
  EXPECT_TRUE(img.pixels.empty());
  EXPECT_EQ(img.compressed.size(), 64u);
  EXPECT_EQ(img.info.mip_levels, 4);
  EXPECT_EQ(img.info.kind, ResourceKind::Cube);
  // 5 x 5 rounds up to 2 x 2 blocks of 8 bytes. A format without blocks has size 0.
  EXPECT_EQ(dxt_level_size(Format::DXT1, 5, 5), 4u * 8u);
  EXPECT_EQ(dxt_level_size(Format::A8R8G8B8, 4, 4), 0u);
}

// ---------------------------------------------------------------- PNG

TEST(ImageioPng, ColourTypesToBgra) {
  {  // RGB
    PngSpec s;
    s.width = 2, s.height = 1, s.colour_type = 2, s.channels = 3;
    s.pixels = {1, 2, 3, 4, 5, 6};
    Image img = decode_ok(make_png(s));
    EXPECT_EQ(img.info.format, Format::R8G8B8);
    EXPECT_FALSE(img.info.has_alpha);
    EXPECT_EQ(img.info.file_format, FileFormat::Png);
    expect_pixels(img, {argb(255, 1, 2, 3), argb(255, 4, 5, 6)});
  }
  {  // RGBA
    PngSpec s;
    s.width = 1, s.height = 2, s.colour_type = 6, s.channels = 4;
    s.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    Image img = decode_ok(make_png(s));
    EXPECT_EQ(img.info.format, Format::A8R8G8B8);
    EXPECT_TRUE(img.info.has_alpha);
    expect_pixels(img, {argb(4, 1, 2, 3), argb(8, 5, 6, 7)});
  }
  {  // grey and grey with alpha
    PngSpec s;
    s.width = 2, s.height = 1, s.colour_type = 0, s.channels = 1;
    s.pixels = {9, 250};
    Image img = decode_ok(make_png(s));
    EXPECT_EQ(img.info.format, Format::L8);
    expect_pixels(img, {argb(255, 9, 9, 9), argb(255, 250, 250, 250)});
    // The same spec is turned into grey with alpha; colour type, channel count and pixels have to
    // change together.
    s.colour_type = 4, s.channels = 2, s.pixels = {9, 100, 250, 0};
    img = decode_ok(make_png(s));
    EXPECT_EQ(img.info.format, Format::A8L8);
    expect_pixels(img, {argb(100, 9, 9, 9), argb(0, 250, 250, 250)});
  }
  {  // palette with a transparency entry for index 1 only
    PngSpec s;
    s.width = 3, s.height = 1, s.colour_type = 3, s.channels = 1;
    s.palette = {10, 20, 30, 40, 50, 60};
    // One alpha per palette entry: 255 leaves index 0 opaque, 7 makes index 1 nearly transparent.
    s.trns = {255, 7};
    s.pixels = {0, 1, 0};
    Image img = decode_ok(make_png(s));
    EXPECT_TRUE(img.info.has_alpha);
    expect_pixels(img, {argb(255, 10, 20, 30), argb(7, 40, 50, 60), argb(255, 10, 20, 30)});
  }
}

TEST(ImageioPng, InterlacedImageMatchesItsPixels) {
  PngSpec s;
  // Neither side is a multiple of 8, so the passes differ in size; the second holds column 4
  // alone.
  s.width = 11, s.height = 9, s.colour_type = 2, s.channels = 3, s.interlace = true;
  // Red encodes the column and green the row, so a misplaced pixel shows where it came from. The
  // largest values, 10 * 20 and 8 * 25, are both 200 and fit a byte.
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) s.pixels.insert(s.pixels.end(), {std::uint8_t(x * 20), std::uint8_t(y * 25), 7});
  Image img = decode_ok(make_png(s));
  ASSERT_EQ(img.pixels.size(), 99u);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      EXPECT_EQ(img.pixels[y * 11 + x], argb(255, x * 20, y * 25, 7)) << x << "," << y;
}

// ---------------------------------------------------------------- JPEG

namespace {
// Walks the markers up to the first start-of-frame; returns its marker and component count.
std::pair<int, int> jpeg_frame(const std::vector<std::uint8_t>& j) {
  // Skips the two-byte start-of-image marker, which has no length field.
  std::size_t p = 2;
  while (p + 4 <= j.size() && j[p] == 0xFF) {
    const int marker = j[p + 1];
    const std::size_t len = (std::size_t(j[p + 2]) << 8) | j[p + 3];
    // Markers C0 to CF start a frame, except C4, C8 and CC. The component count lies 9 bytes after
    // the marker's start: 2 marker, 2 length, 1 precision, 2 height and 2 width bytes come before
    // it.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
      return {marker, p + 9 < j.size() ? j[p + 9] : -1};
    // The length counts its own two bytes but not the marker, hence the extra 2.
    p += 2 + len;
  }
  return {-1, -1};
}
}  // namespace

TEST(ImageioJpeg, EncodedFileIsBaselineAndDecodesCloseToTheSource) {
  const int w = 64, h = 48;
  const std::vector<std::uint8_t> rgb = gradient_rgb(w, h);
  std::vector<std::uint8_t> jpg;
  ASSERT_TRUE(encode_jpeg(rgb.data(), w, h, 3, 95, jpg));
  ASSERT_GE(jpg.size(), 4u);
  EXPECT_EQ(jpg[0], 0xFF);
  EXPECT_EQ(jpg[1], 0xD8);
  EXPECT_EQ(jpeg_frame(jpg), std::make_pair(0xC0, 3));  // baseline, three components

  Image img;
  ASSERT_TRUE(decode(jpg.data(), jpg.size(), img));
  EXPECT_EQ(img.info.width, w);
  EXPECT_EQ(img.info.height, h);
  EXPECT_EQ(img.info.file_format, FileFormat::Jpeg);
  // An independent decoder (Qt's) sees the same picture.
  QImage other;
  // Both decoders get the same bytes, so they may differ by rounding only, while the distance to
  // the source also includes the compression loss. That is why the limits below are 1 level
  // against Qt but 15 against the source.
  ASSERT_TRUE(other.loadFromData(reinterpret_cast<const uchar*>(jpg.data()), int(jpg.size()), "JPG"));
  ASSERT_EQ(other.width(), w);
  other = other.convertToFormat(QImage::Format_RGB32);
  double total = 0;
  int worst = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* s = &rgb[(std::size_t(y) * w + x) * 3];
      const std::uint32_t ours = img.pixels[std::size_t(y) * w + x];
      const QRgb theirs = other.pixel(x, y);
      EXPECT_EQ(ours >> 24, 255u);
      const int d[3] = {int((ours >> 16) & 255) - s[0], int((ours >> 8) & 255) - s[1], int(ours & 255) - s[2]};
      for (int k : d) {
        total += std::abs(k);
        worst = std::max(worst, std::abs(k));
      }
      EXPECT_LE(std::abs(int(qRed(theirs)) - int((ours >> 16) & 255)), 1);
      EXPECT_LE(std::abs(int(qBlue(theirs)) - int(ours & 255)), 1);
    }
  // The mean runs over 64 * 48 * 3 = 9216 samples. It catches a slight shift of the whole picture,
  // which the limit on the worst sample would let through.
  EXPECT_LT(total / (w * h * 3), 2.0);
  EXPECT_LT(worst, 16);
}

TEST(ImageioJpeg, GreyEncodingHasOneComponentAndDecodesGrey) {
  std::vector<std::uint8_t> grey(32 * 16);
  // Each row is a ramp from 0 to 248 in steps of 8.
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = std::uint8_t((i % 32) * 8);
  std::vector<std::uint8_t> jpg;
  ASSERT_TRUE(encode_jpeg(grey.data(), 32, 16, 1, 90, jpg));
  EXPECT_EQ(jpeg_frame(jpg), std::make_pair(0xC0, 1));
  Image img;
  ASSERT_TRUE(decode(jpg.data(), jpg.size(), img));
  EXPECT_EQ(img.info.format, Format::L8);
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const std::uint32_t v = img.pixels[i];
    // The three colour parts must be exactly equal, since one component leaves no room for a tint;
    // only the level itself may be off by the compression loss.
    EXPECT_EQ((v >> 16) & 255, v & 255);
    EXPECT_EQ((v >> 8) & 255, v & 255);
    EXPECT_LE(std::abs(int(v & 255) - int(grey[i])), 8) << i;
  }
}

// The fit box sets the size the picture will later be shrunk to, keeping its shape. Decoding may
// stop at 1/2, 1/4 or 1/8 as long as neither side falls below that size.
TEST(ImageioJpeg, ReducedDecodeStillCoversTheFittedSize) {
  std::vector<std::uint8_t> px(std::size_t(64) * 30 * 3, 200), jpg;
  ASSERT_TRUE(encode_jpeg(px.data(), 64, 30, 3, 90, jpg));
  // The reduced sizes of 64 x 30 round up: 32 x 15, 16 x 8, 8 x 4. A box of 20 x 8 fits the
  // picture at about 17 x 8, so 16 x 8 is too narrow and 32 x 15 is used; a width of 9 likewise
  // rules out 8 x 4. A box larger than the picture does not enlarge it, and a 0 on either side
  // turns the reduction off.
  struct Case {
    int fit_w, fit_h, w, h;
  } cases[] = {{0, 0, 64, 30},  {8, 8, 8, 4},   {9, 100, 16, 8}, {100, 4, 16, 8},
               {20, 8, 32, 15}, {64, 30, 64, 30}, {100, 100, 64, 30}, {0, 10, 64, 30}};
  for (const Case& c : cases) {
    DecodeOptions o;
    o.fit_width = c.fit_w;
    o.fit_height = c.fit_h;
    Image img;
    ASSERT_TRUE(decode(jpg.data(), jpg.size(), img, o)) << c.fit_w << "x" << c.fit_h;
    EXPECT_EQ(img.width(), c.w) << c.fit_w << "x" << c.fit_h;
    EXPECT_EQ(img.height(), c.h) << c.fit_w << "x" << c.fit_h;
    EXPECT_EQ(img.pixels.size(), std::size_t(c.w) * c.h);
  }
}

TEST(ImageioJpeg, RefusesBadArguments) {
  // 12 bytes are enough for 2 x 2 pixels of 3 channels, so the refusals below come from the null
  // pointer, the zero width and the channel count 2. Output must stay empty after each.
  std::vector<std::uint8_t> out, px(12);
  EXPECT_FALSE(encode_jpeg(nullptr, 2, 2, 3, 90, out));
  EXPECT_FALSE(encode_jpeg(px.data(), 0, 2, 3, 90, out));
  EXPECT_FALSE(encode_jpeg(px.data(), 2, 2, 2, 90, out));
  EXPECT_TRUE(out.empty());
}

// ---------------------------------------------------------------- files and info

class ImageioFiles : public lftest::TempEnvTest {};

TEST_F(ImageioFiles, InfoFromFilesWithoutDecoding) {
  std::vector<std::uint8_t> jpg;
  const std::vector<std::uint8_t> rgb = gradient_rgb(40, 30);
  ASSERT_TRUE(encode_jpeg(rgb.data(), 40, 30, 3, 80, jpg));
  PngSpec s;
  s.width = 3, s.height = 5, s.colour_type = 6, s.channels = 4, s.pixels.assign(60, 9);
  Bytes dds = dds_header(8, 4, kDdpfFourCC, fourcc("DXT1"), 0, 0, 0, 0, 0);
  // 8 x 4 pixels are two DXT1 blocks of 8 bytes. The other sizes work the same way: two 24-bit BMP
  // pixels take 6 bytes padded to 8, times 3 rows.
  dds.zeros(16);
  Bytes bmp = bmp_start(2, 3, 24, 0, 54);
  bmp.zeros(8 * 3);
  Bytes tga = tga_header(2, 4, 2, 32, 8);
  tga.zeros(32);
  Bytes big_tga = tga_header(2, 300, 100, 24, 0);  // larger than the part read for the header
  big_tga.zeros(300 * 100 * 3);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int w, h;
    Format format;
    bool alpha;
    FileFormat kind;
  };
  const Case cases[] = {
      {"a.jpg", jpg, 40, 30, Format::R8G8B8, false, FileFormat::Jpeg},
      {"b.png", make_png(s).v, 3, 5, Format::A8R8G8B8, true, FileFormat::Png},
      {"c.dds", dds.v, 8, 4, Format::DXT1, true, FileFormat::Dds},
      {"d.bmp", bmp.v, 2, 3, Format::R8G8B8, false, FileFormat::Bmp},
      {"e.tga", tga.v, 4, 2, Format::A8R8G8B8, true, FileFormat::Tga},
      {"f.tga", big_tga.v, 300, 100, Format::R8G8B8, false, FileFormat::Tga},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built from an iterator range, the string keeps the zero bytes that a C string would stop at.
    const auto path = dir.write(c.name, std::string(c.bytes.begin(), c.bytes.end()));
    ImageInfo info;
    std::string err;
    ASSERT_TRUE(read_info_file(path.string(), info, &err)) << err;
    EXPECT_EQ(info.width, c.w);
    EXPECT_EQ(info.height, c.h);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.has_alpha, c.alpha);
    EXPECT_EQ(info.file_format, c.kind);
    Image img;
    // The full decode must succeed on the same file and yield as many pixels as the reported size
    // says.
    ASSERT_TRUE(decode_file(path.string(), img, {}, &err)) << err;
    EXPECT_EQ(img.pixels.size(), std::size_t(c.w) * c.h);
  }
  // What is no picture file is refused by every entry point at once, in
  // the one reader's words: a named pipe is never waited on.
  lftest::NamedPipe pipe(dir.path() / "pipe.png");
  const struct {
    std::string path, why;
  } refused[] = {
      {(dir.path() / "missing.png").string(), "文件无法读取 (No such file or directory)"},
      {dir.path().string(), "是文件夹, 不是文件"},
      {pipe.str(), "是命名管道, 不是普通文件, 无法读取"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.path);
    ImageInfo info;
    Image img;
    std::vector<std::uint8_t> bytes;
    // A separate message for each entry point, so one that fails without setting its own text is
    // noticed.
    std::string err1, err2, err3;
    EXPECT_FALSE(read_info_file(r.path, info, &err1));
    EXPECT_FALSE(decode_file(r.path, img, {}, &err2));
    EXPECT_FALSE(read_whole_file(r.path, bytes, &err3));
    EXPECT_EQ(err1, r.why);
    EXPECT_EQ(err2, r.why);
    EXPECT_EQ(err3, r.why);
  }
  // Asked after the loop, when all three readers have been given the pipe.
  EXPECT_FALSE(pipe.waited()) << "a reader waited on the named pipe";
}

// ---------------------------------------------------------------- damaged input

// An image decoded into again keeps its memory: a smaller picture after a
// larger one must come out exactly as decoded into a fresh image.
TEST(ImageioReuse, DecodingIntoAUsedImageGivesTheNewPicture) {
  // Encodes a 24-bit BMP, so the alpha set here is dropped again. The multiplier makes
  // neighbouring pixels differ clearly, so stale data in a reused image would show.
  auto bmp32 = [](int w, int h, std::uint32_t base) {
    std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h));
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | (base + std::uint32_t(i) * 7919u);
    return encode_bmp24(px.data(), w, h, std::size_t(w), true);
  };
  std::vector<std::uint8_t> jpeg;
  {
    std::vector<std::uint8_t> rgb(24 * 16 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i * 13);
    ASSERT_TRUE(encode_jpeg(rgb.data(), 24, 16, 3, 90, jpeg));
  }
  // The order is the point: 1200 pixels, then 15, then a JPEG of 384, then 81, so the reused
  // buffer both shrinks and grows and also changes file format.
  const std::vector<std::vector<std::uint8_t>> files = {bmp32(40, 30, 0x123456), bmp32(5, 3, 0xABCDEF), jpeg,
                                                         bmp32(9, 9, 0x010203)};
  Image reused;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    Image fresh;
    ASSERT_TRUE(decode(files[i].data(), files[i].size(), fresh));
    ASSERT_TRUE(decode(files[i].data(), files[i].size(), reused));
    EXPECT_EQ(reused.width(), fresh.width());
    EXPECT_EQ(reused.height(), fresh.height());
    EXPECT_EQ(reused.info.file_format, fresh.info.file_format);
    // Compares length as well as content: pixels left over from a larger picture would fail here.
    EXPECT_TRUE(reused.pixels == fresh.pixels);
  }
  // A failure still leaves the image empty.
  const std::uint8_t junk[] = {'B', 'M', 0, 0};
  // The image still holds the 9 x 9 picture from the loop, so the checks below show that a failure
  // clears it.
  EXPECT_FALSE(decode(junk, sizeof junk, reused));
  EXPECT_TRUE(reused.pixels.empty());
  EXPECT_EQ(reused.width(), 0);
}

TEST(ImageioDamaged, EveryReaderRefusesDamagedData) {
  std::vector<std::pair<std::string, Bytes>> cases;
  {
    // 100 rows of 300 bytes are declared and 100 bytes are present.
    Bytes b = bmp_start(100, 100, 24, 0, 54);
    b.zeros(100);
    cases.push_back({"BMP pixels shorter than the header says", b});
  }
  {
    Bytes b = bmp_start(4, 4, 24, 0, 5000);
    b.zeros(100);
    cases.push_back({"BMP pixel offset past the end", b});
  }
  {
    // One row alone takes 3 * 0x7FFFFFFF bytes, more than 32 bits can hold, so the size must be
    // refused and not wrap to a small number.
    Bytes b = bmp_start(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, 54);
    cases.push_back({"BMP size overflow", b});
  }
  {
    Bytes b = bmp_start(4, 4, 7, 0, 54);
    b.zeros(64);
    cases.push_back({"BMP odd bit count", b});
  }
  {
    Bytes b = bmp_start(4, 4, 8, 1, 54 + 8, 2);
    b.zeros(8);
    b.u8(0).u8(200).u8(1);  // literal of 200 values, 1 present
    cases.push_back({"BMP RLE literal past the data", b});
  }
  {
    Bytes b = bmp_start(4, 4, 8, 4, 54);  // embedded JPEG
    b.zeros(64);
    cases.push_back({"BMP unsupported compression", b});
  }
  {
    Bytes b;
    b.str("BM").zeros(6);
    cases.push_back({"BMP truncated header", b});
  }
  {
    Bytes b = tga_header(2, 100, 100, 24, 0);
    b.zeros(300);
    cases.push_back({"TGA pixels shorter than the header says", b});
  }
  {
    Bytes b = tga_header(10, 100, 100, 24, 0);
    // The top bit is clear, so this is a literal packet of 5 + 1 pixels, which needs 18 bytes.
    b.u8(0x05).u8(1);  // raw packet of 6 pixels, 1 byte present
    cases.push_back({"TGA RLE packet past the data", b});
  }
  {
    Bytes b = tga_header(1, 4, 4, 8, 0, 200, 24);
    b.zeros(10);
    cases.push_back({"TGA colour map past the data", b});
  }
  {
    Bytes b = dds_header(64, 64, kDdpfFourCC, fourcc("DXT1"), 0, 0, 0, 0, 0);
    b.zeros(100);
    cases.push_back({"DDS blocks shorter than the top level", b});
  }
  {
    Bytes b = dds_header(64, 64, kDdpfFourCC, fourcc("ATI2"), 0, 0, 0, 0, 0);
    // 16 x 16 blocks of 16 bytes are 4096, so there is enough data for such blocks and the
    // compression code is what gets refused.
    b.zeros(4096);
    cases.push_back({"DDS unknown compression", b});
  }
  {
    Bytes b = dds_header(4, 4, kDdpfRgb, 0, 12, 0xF00, 0xF0, 0xF, 0);
    b.zeros(64);
    cases.push_back({"DDS odd bit count", b});
  }
  {
    Bytes b = dds_header(0x10000, 1, kDdpfRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    cases.push_back({"DDS too wide", b});
  }
  {
    PngSpec s;
    s.width = 4, s.height = 4, s.colour_type = 2, s.channels = 3, s.pixels.assign(48, 1);
    Bytes png = make_png(s);
    // The last 20 bytes are the 12 of IEND, the IDAT checksum and the Adler-32 sum, so cutting 30
    // also removes 10 bytes of pixel data.
    png.v.resize(png.v.size() - 30);
    cases.push_back({"PNG cut inside the image data", png});
    png = make_png(s);
    // 8 signature, 4 length, 4 type and 13 data bytes come first, so this is the first byte of the
    // stored checksum and the header fields themselves stay valid.
    png.v[29] ^= 0x40;  // inside IHDR: its checksum no longer matches
    cases.push_back({"PNG damaged header checksum", png});
  }
  {
    std::vector<std::uint8_t> jpg;
    const std::vector<std::uint8_t> rgb = gradient_rgb(16, 16);
    ASSERT_TRUE(encode_jpeg(rgb.data(), 16, 16, 3, 90, jpg));
    Bytes b;
    b.raw(std::vector<std::uint8_t>(jpg.begin(), jpg.begin() + 40));
    cases.push_back({"JPEG cut inside its header", b});
  }
  {
    Bytes b;
    b.str("not an image at all");
    cases.push_back({"unknown data", b});
  }
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    Image img;
    // Starts with pixels in place, so the emptiness checked below must come from decode clearing
    // them.
    img.pixels.assign(3, 1);
    std::string err;
    EXPECT_FALSE(decode(bytes.v.data(), bytes.size(), img, {}, &err));
    EXPECT_FALSE(err.empty());
    EXPECT_TRUE(img.pixels.empty());
    EXPECT_EQ(img.info.width, 0);
  }
}

TEST(ImageioDamaged, PixelLimitRefusesBeforeAllocating) {
  // The data is a two-entry palette and an end-of-bitmap command, yet the header claims 64 * 64 =
  // 4096 pixels.
  Bytes b = bmp_start(64, 64, 8, 1, 54 + 8, 2);  // RLE: a tiny file can claim a large picture
  b.zeros(8).u8(0).u8(1);
  DecodeOptions opt;
  opt.max_pixels = 1000;
  Image img;
  EXPECT_FALSE(decode(b.v.data(), b.size(), img, opt));
  // The limit is inclusive: exactly 4096 pixels are allowed. The early end of the bitmap is no
  // error either.
  opt.max_pixels = 4096;
  EXPECT_TRUE(decode(b.v.data(), b.size(), img, opt));
}

// ---------------------------------------------------------------- writing

TEST(ImageioWrite, Bmp24LayoutWithRowPadding) {
  // 5 x 2 top-down source: rows of 15 bytes padded to 16.
  std::vector<std::uint32_t> px(10);
  // The alpha of 0xEE has no place in a 24-bit file and must not reach the output.
  for (int i = 0; i < 10; ++i) px[i] = argb(0xEE, i, 100 + i, 200 + i);
  const std::vector<std::uint8_t> file = encode_bmp24(px.data(), 5, 2, 5, true);
  Bytes want;
  want.str("BM").u32(54 + 32).u16(0).u16(0).u32(54);
  want.u32(40).u32(5).u32(2).u16(1).u16(24).u32(0).u32(32).u32(0).u32(0).u32(0).u32(0);
  // The source is top-down and the file bottom-up, so source row 1 is expected first.
  for (int row : {1, 0}) {  // bottom row first
    for (int x = 0; x < 5; ++x) {
      const int i = row * 5 + x;
      want.u8(200 + i).u8(100 + i).u8(i);
    }
    want.u8(0);
  }
  EXPECT_EQ(file, want.v);
  // A bottom-up source with a wider stride writes its rows as they are.
  std::vector<std::uint32_t> wide(16, 0);
  // The stride of 8 puts the second row at index 8, although a row has one pixel. Each row is
  // written as 3 bytes and 1 pad byte.
  wide[0] = argb(0, 1, 2, 3);
  wide[8] = argb(0, 4, 5, 6);
  const std::vector<std::uint8_t> f2 = encode_bmp24(wide.data(), 1, 2, 8, false);
  ASSERT_EQ(f2.size(), 54u + 8u);
  EXPECT_EQ(std::vector<std::uint8_t>(f2.begin() + 54, f2.end()),
            (std::vector<std::uint8_t>{3, 2, 1, 0, 6, 5, 4, 0}));
}

namespace {
// Makes writes beyond `bytes` fail (EFBIG) for its lifetime.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process. It has to be ignored before the limit drops, so that a
    // write past the limit returns an error the code under test can handle.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit l = old_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    l.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  ~FileSizeLimit() {
    // Undone in reverse: the limit is lifted before the signal gets its old handling back. Both
    // settings belong to the whole process, so instances should live briefly.
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};
}  // namespace

TEST_F(ImageioFiles, ReplacingWriteKeepsTheOldFileWhenWritingFails) {
  const auto target = dir.write("out/picture.bmp", "old contents");
  const std::string big(100000, 'x');
  {
    // 1000 bytes are far fewer than the 100000 to be written, so writing fails partway. The block
    // ends the limit before the checks and the later successful write.
    FileSizeLimit limit(1000);
    std::string err;
    EXPECT_FALSE(write_file_replacing(target.string(), big.data(), big.size(), &err));
    EXPECT_FALSE(err.empty());
  }
  EXPECT_EQ(lftest::TempDir::read(target), "old contents");
  // Nothing but the target is left in the folder.
  int entries = 0;
  // A temporary file left behind by the failed write would be counted as a second entry.
  for (const auto& e : std::filesystem::directory_iterator(target.parent_path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);

  // The same data goes through once the limit is gone, so the failure above came from the limit
  // and not from the arguments.
  ASSERT_TRUE(write_file_replacing(target.string(), big.data(), big.size()));
  EXPECT_EQ(lftest::TempDir::read(target), big);
  // A missing folder is an error; it is not created.
  EXPECT_FALSE(write_file_replacing((dir.path() / "no/such/folder/x.bmp").string(), "a", 1));
  // A name at the file system's length limit still gets its temporary file.
  const auto longest = dir.path() / (std::string(251, 'n') + ".bmp");
  // 251 + 4 characters make 255, so a temporary name formed by adding to the target's name would
  // be too long.
  ASSERT_TRUE(write_file_replacing(longest.string(), "abc", 3));
  EXPECT_EQ(lftest::TempDir::read(longest), "abc");
}
