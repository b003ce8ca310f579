/*
 * Turns pixel data into DDS files and ARGB pixels into DXT blocks. A table of layouts, one per
 * writable format, drives the size calculations, the test for writability and the header fields.
 * The encoder takes levels whose bytes are already in the target format, checks them all, then
 * writes a 128-byte header and the levels in order. The compressor is a separate step that makes
 * the bytes of one DXT level, which a caller can pass on as a level. No state is kept between
 * calls.
 */
#include "platform/imageio/dds_write.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::imageio {
namespace {

// Constants for three header fields in one list. Values repeat between the groups, such as kWidth
// and kFourCC, both 0x4, so each belongs only in its own field.
enum : std::uint32_t {
  kCaps = 0x1,
  kHeight = 0x2,
  kWidth = 0x4,
  kPitch = 0x8,
  kPixelFormat = 0x1000,
  kMipMapCount = 0x20000,
  kLinearSize = 0x80000,
  // pixel format flags
  kAlphaPixels = 0x1,
  kAlphaOnly = 0x2,
  kFourCC = 0x4,
  kRgb = 0x40,
  kLuminance = 0x20000,
  // caps
  kCapsComplex = 0x8,
  kCapsTexture = 0x1000,
  kCapsMipMap = 0x400000,
};

// The pixel format part of the header. For DXT formats bits and the masks stay 0 and only the code
// is set.
struct PixelLayout {
  std::uint32_t flags = 0, fourcc = 0, bits = 0;
  std::uint32_t r = 0, g = 0, b = 0, a = 0;
};

bool is_dxt(Format f) {
  return f == Format::DXT1 || f == Format::DXT2 || f == Format::DXT3 || f == Format::DXT4 || f == Format::DXT5;
}

// The single source for what can be written: a format added here is at once accepted by
// dds_can_write and encode_dds. On false, p is left cleared.
bool layout_of(Format f, PixelLayout& p) {
  p = PixelLayout();
  switch (f) {
    case Format::DXT1: case Format::DXT2: case Format::DXT3: case Format::DXT4: case Format::DXT5:
      p.flags = kFourCC;
      // The enum value is itself the four-character code, which read_dds casts back to Format.
      p.fourcc = std::uint32_t(f);
      return true;
    case Format::A8R8G8B8: p = {kRgb | kAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u}; return true;
    case Format::X8R8G8B8: p = {kRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}; return true;
    case Format::R8G8B8: p = {kRgb, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0}; return true;
    case Format::R5G6B5: p = {kRgb, 0, 16, 0xF800, 0x7E0, 0x1F, 0}; return true;
    case Format::X1R5G5B5: p = {kRgb, 0, 16, 0x7C00, 0x3E0, 0x1F, 0}; return true;
    case Format::A1R5G5B5: p = {kRgb | kAlphaPixels, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000}; return true;
    case Format::A4R4G4B4: p = {kRgb | kAlphaPixels, 0, 16, 0xF00, 0xF0, 0xF, 0xF000}; return true;
    case Format::X4R4G4B4: p = {kRgb, 0, 16, 0xF00, 0xF0, 0xF, 0}; return true;
    case Format::R3G3B2: p = {kRgb, 0, 8, 0xE0, 0x1C, 0x3, 0}; return true;
    case Format::A8R3G3B2: p = {kRgb | kAlphaPixels, 0, 16, 0xE0, 0x1C, 0x3, 0xFF00}; return true;
    case Format::A2B10G10R10: p = {kRgb | kAlphaPixels, 0, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000u}; return true;
    case Format::G16R16: p = {kRgb, 0, 32, 0xFFFF, 0xFFFF0000u, 0, 0}; return true;
    case Format::A8: p = {kAlphaOnly, 0, 8, 0, 0, 0, 0xFF}; return true;
    // Luminance goes in the red mask, where read_dds looks for it.
    case Format::L8: p = {kLuminance, 0, 8, 0xFF, 0, 0, 0}; return true;
    case Format::A8L8: p = {kLuminance | kAlphaPixels, 0, 16, 0xFF, 0, 0, 0xFF00}; return true;
    case Format::A4L4: p = {kLuminance | kAlphaPixels, 0, 8, 0xF, 0, 0, 0xF0}; return true;
    default: return false;
  }
}

// Stores the bytes lowest first, independent of the machine's byte order.
void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// ---------------------------------------------------------------- DXT
struct Rgb {
  int r, g, b;
};

// Rounds to the nearest step instead of dropping low bits: 128 becomes (3968 + 127) / 255 = 16,
// and 255 becomes 31.
std::uint16_t to565(const Rgb& c) {
  const int r = std::clamp((c.r * 31 + 127) / 255, 0, 31);
  const int g = std::clamp((c.g * 63 + 127) / 255, 0, 63);
  const int b = std::clamp((c.b * 31 + 127) / 255, 0, 31);
  return std::uint16_t((r << 11) | (g << 5) | b);
}

// Widens the same way as expand565 on the reading side, so errors are measured against the
// endpoint colours a decoder will show.
Rgb from565(std::uint16_t v) {
  const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

// Squared distance is enough for comparing; its maximum, 3 * 255 * 255 = 195075, fits an int.
int dist2(const Rgb& a, const Rgb& b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// The colour half of a block: endpoints along the main axis of the colours,
// indices to the nearest palette entry. `transparent[i]` marks DXT1 pixels
// that take the transparent entry (three-colour mode).
void encode_colour_block(const Rgb px[16], const bool transparent[16], bool dxt1, std::uint8_t out[8]) {
  bool any_transparent = false;
  int used = 0;
  double mean[3] = {0, 0, 0};
  for (int i = 0; i < 16; ++i) {
    // Transparent pixels are left out of the mean, the axis and the endpoints, since their colour
    // is not stored.
    if (transparent[i]) {
      any_transparent = true;
      continue;
    }
    mean[0] += px[i].r;
    mean[1] += px[i].g;
    mean[2] += px[i].b;
    ++used;
  }
  std::uint16_t c0 = 0, c1 = 0;
  // With no opaque pixel both endpoints stay 0, which satisfies c0 <= c1, and each index below
  // becomes 3.
  if (used > 0) {
    for (double& m : mean) m /= used;
    // Sums are not divided by the pixel count, because only the direction of the axis matters.
    double cov[6] = {0, 0, 0, 0, 0, 0};  // rr rg rb gg gb bb
    for (int i = 0; i < 16; ++i) {
      if (transparent[i]) continue;
      const double r = px[i].r - mean[0], g = px[i].g - mean[1], b = px[i].b - mean[2];
      cov[0] += r * r;
      cov[1] += r * g;
      cov[2] += r * b;
      cov[3] += g * g;
      cov[4] += g * b;
      cov[5] += b * b;
    }
    double axis[3] = {1, 1, 1};
    // Power iteration: multiplying repeatedly by the covariance matrix turns the vector towards
    // the direction of greatest spread. Scaling by the largest component keeps the numbers in
    // range.
    for (int it = 0; it < 6; ++it) {
      const double x = cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2];
      const double y = cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2];
      const double z = cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2];
      const double len = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
      // A block of one colour has no spread. Stopping here avoids a division by zero and keeps the
      // current axis.
      if (len <= 1e-9) break;
      axis[0] = x / len;
      axis[1] = y / len;
      axis[2] = z / len;
    }
    double lo = 1e300, hi = -1e300;
    int ilo = 0, ihi = 0;
    for (int i = 0; i < 16; ++i) {
      if (transparent[i]) continue;
      // The pixels lying furthest apart along the axis become the endpoints, so these are colours
      // that occur in the block.
      const double d = px[i].r * axis[0] + px[i].g * axis[1] + px[i].b * axis[2];
      if (d < lo) lo = d, ilo = i;
      if (d > hi) hi = d, ihi = i;
    }
    c0 = to565(px[ihi]);
    c1 = to565(px[ilo]);
  }
  const bool three_colour = dxt1 && any_transparent;
  // Four-colour mode needs c0 > c1, three-colour mode c0 <= c1.
  if (three_colour ? c0 > c1 : c0 < c1) std::swap(c0, c1);
  // Built after the swap, so the indices refer to the endpoints in the order in which they are
  // stored.
  Rgb pal[4];
  pal[0] = from565(c0);
  pal[1] = from565(c1);
  int entries = 4;
  // In three-colour mode the search must not offer entry 3, which decodes as transparent. With
  // equal endpoints the search is skipped altogether.
  if (three_colour || c0 == c1) {
    pal[2] = {(pal[0].r + pal[1].r) / 2, (pal[0].g + pal[1].g) / 2, (pal[0].b + pal[1].b) / 2};
    entries = 3;
  } else {
    pal[2] = {(2 * pal[0].r + pal[1].r) / 3, (2 * pal[0].g + pal[1].g) / 3, (2 * pal[0].b + pal[1].b) / 3};
    pal[3] = {(pal[0].r + 2 * pal[1].r) / 3, (pal[0].g + 2 * pal[1].g) / 3, (pal[0].b + 2 * pal[1].b) / 3};
  }
  // A block of one colour in four-colour mode without c0 > c1 would decode
  // as three-colour mode in DXT1: all indices 0 are right in both modes.
  std::uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 0;
    if (transparent[i]) {
      best = 3;
    } else if (c0 != c1) {
      int bd = dist2(px[i], pal[0]);
      for (int k = 1; k < entries; ++k) {
        const int d = dist2(px[i], pal[k]);
        if (d < bd) bd = d, best = k;
      }
    }
    // Pixel 0 goes in the lowest two bits, the order in which colour_block reads them.
    bits |= std::uint32_t(best) << (2 * i);
  }
  out[0] = std::uint8_t(c0);
  out[1] = std::uint8_t(c0 >> 8);
  out[2] = std::uint8_t(c1);
  out[3] = std::uint8_t(c1 >> 8);
  put32(out + 4, bits);
}

void encode_explicit_alpha(const int alpha[16], std::uint8_t out[8]) {
  // The nibbles are merged with OR, so the bytes have to start at zero.
  std::memset(out, 0, 8);
  for (int i = 0; i < 16; ++i) {
    // Rounds to 4 bits: 128 becomes (1920 + 127) / 255 = 8, which explicit_alpha reads back as
    // 136.
    const int a4 = (alpha[i] * 15 + 127) / 255;
    out[i / 2] |= std::uint8_t(a4 << (4 * (i & 1)));
  }
}

void encode_interpolated_alpha(const int alpha[16], std::uint8_t out[8]) {
  int lo = 255, hi = 0;
  for (int i = 0; i < 16; ++i) lo = std::min(lo, alpha[i]), hi = std::max(hi, alpha[i]);
  // Storing the larger value first selects the eight-value mode when decoded. If both are equal
  // the indices stay 0, which stands for the first endpoint in either mode.
  out[0] = std::uint8_t(hi);
  out[1] = std::uint8_t(lo);
  std::uint64_t bits = 0;
  if (hi > lo) {
    int pal[8] = {hi, lo, 0, 0, 0, 0, 0, 0};
    // The same formula as in interpolated_alpha, so the nearest entry is also the nearest decoded
    // value. With hi = 200 and lo = 60, entry 2 is 1263 / 7 = 180 and entry 3 is 1123 / 7 = 160,
    // so an alpha of 165 takes index 3.
    for (int k = 2; k < 8; ++k) pal[k] = ((8 - k) * hi + (k - 1) * lo + 3) / 7;
    for (int i = 0; i < 16; ++i) {
      int best = 0, bd = 1 << 30;
      for (int k = 0; k < 8; ++k) {
        const int d = std::abs(alpha[i] - pal[k]);
        if (d < bd) bd = d, best = k;
      }
      bits |= std::uint64_t(best) << (3 * i);
    }
  }
  for (int i = 0; i < 6; ++i) out[2 + i] = std::uint8_t(bits >> (8 * i));
}

}  // namespace

// Returns 0 for DXT formats, which have no whole bytes per pixel, as well as for formats that
// cannot be written.
std::size_t dds_pixel_bytes(Format format) {
  PixelLayout p;
  if (is_dxt(format) || !layout_of(format, p)) return 0;
  return p.bits / 8;
}

bool dds_can_write(Format format) {
  PixelLayout p;
  return layout_of(format, p);
}

// Rows are packed without padding. The result is 0 for a size that is not positive or a format
// that cannot be written.
std::size_t dds_level_size(Format format, int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  if (is_dxt(format)) return dxt_level_size(format, width, height);
  return std::size_t(width) * std::size_t(height) * dds_pixel_bytes(format);
}

// Expects levels from largest to smallest, each half the size of the one before. All checks come
// before out is changed, so a failure leaves it as it was.
bool encode_dds(Format format, int width, int height, const std::vector<std::vector<std::uint8_t>>& levels,
                std::vector<std::uint8_t>& out, std::string* error) {
  auto fail = [&](const char* text) {
    if (error) *error = text;
    return false;
  };
  PixelLayout pf;
  if (!layout_of(format, pf)) return fail("format cannot be written to a DDS file");
  if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) return fail("bad size");
  if (levels.empty()) return fail("no levels");
  std::size_t total = 128;
  int w = width, h = height;
  for (const auto& level : levels) {
    const std::size_t need = dds_level_size(format, w, h);
    // A level may be longer than needed; the surplus is not copied.
    if (level.size() < need) return fail("level data too short");
    total += need;
    // Halves rounding down but never below 1: 5x3, 2x1, 1x1. An 8x8 DXT1 chain of four levels
    // takes 32 + 8 + 8 + 8 bytes, so total is 184.
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  const bool compressed = is_dxt(format);
  const std::uint32_t count = std::uint32_t(levels.size());
  // Zeroing the whole buffer supplies the reserved and unused header fields that are not written
  // below.
  out.assign(total, 0);
  std::uint8_t* d = out.data();
  std::memcpy(d, "DDS ", 4);
  put32(d + 4, 124);
  put32(d + 8, kCaps | kHeight | kWidth | kPixelFormat | (compressed ? std::uint32_t(kLinearSize) : std::uint32_t(kPitch)) |
                   (count > 1 ? std::uint32_t(kMipMapCount) : 0u));
  put32(d + 12, std::uint32_t(height));
  put32(d + 16, std::uint32_t(width));
  // This field holds the byte size of the top level for DXT and the length of one row otherwise,
  // matching the kLinearSize or kPitch flag set above.
  put32(d + 20, std::uint32_t(compressed ? dds_level_size(format, width, height)
                                         : std::size_t(width) * dds_pixel_bytes(format)));
  put32(d + 24, 0);
  // A single level is written as 0 with its flag left out, which read_dds reports as one level.
  put32(d + 28, count > 1 ? count : 0);
  // 44 reserved bytes stay zero.
  put32(d + 76, 32);
  put32(d + 80, pf.flags);
  put32(d + 84, pf.fourcc);
  put32(d + 88, pf.bits);
  put32(d + 92, pf.r);
  put32(d + 96, pf.g);
  put32(d + 100, pf.b);
  put32(d + 104, pf.a);
  put32(d + 108, std::uint32_t(kCapsTexture) | (count > 1 ? std::uint32_t(kCapsComplex | kCapsMipMap) : 0u));
  // caps2, caps3, caps4 and the last reserved field stay zero.
  std::size_t at = 128;
  // Walks the sizes again exactly as the checking loop did; the two must stay in step or the
  // copies would not fit total.
  w = width;
  h = height;
  for (const auto& level : levels) {
    const std::size_t n = dds_level_size(format, w, h);
    std::memcpy(d + at, level.data(), n);
    at += n;
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  return true;
}

// Takes straight-alpha ARGB pixels, width * height of them, and replaces out with one level of
// blocks. Bad arguments return false before out is changed.
bool compress_dxt(Format format, const std::uint32_t* pixels, int width, int height, std::vector<std::uint8_t>& out) {
  if (!is_dxt(format) || !pixels || width <= 0 || height <= 0) return false;
  const bool dxt1 = format == Format::DXT1;
  const bool premultiplied = format == Format::DXT2 || format == Format::DXT4;
  const bool explicit_alpha = format == Format::DXT2 || format == Format::DXT3;
  const std::size_t block_bytes = dxt1 ? 8 : 16;
  const int bw = (width + 3) / 4, bh = (height + 3) / 4;
  out.assign(std::size_t(bw) * std::size_t(bh) * block_bytes, 0);
  std::uint8_t* o = out.data();
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx, o += block_bytes) {
      Rgb px[16];
      int alpha[16];
      bool transparent[16];
      for (int i = 0; i < 16; ++i) {
        // Pixels beyond the edge repeat the last row or column.
        const int x = std::min(bx * 4 + (i & 3), width - 1), y = std::min(by * 4 + (i >> 2), height - 1);
        const std::uint32_t v = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        const int a = int(v >> 24);
        Rgb c{int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)};
        // DXT2 and DXT4 store colour multiplied by alpha, which unpremultiply undoes on reading:
        // 128 at alpha 128 is stored as (16384 + 127) / 255 = 64 and comes back as 128.
        if (premultiplied) c = {(c.r * a + 127) / 255, (c.g * a + 127) / 255, (c.b * a + 127) / 255};
        px[i] = c;
        alpha[i] = a;
        // DXT1 has just one bit of opacity, so alpha 127 becomes fully transparent and 128 fully
        // opaque.
        transparent[i] = dxt1 && a < 128;
      }
      if (dxt1) {
        encode_colour_block(px, transparent, true, o);
      } else {
        if (explicit_alpha)
          encode_explicit_alpha(alpha, o);
        else
          encode_interpolated_alpha(alpha, o);
        // With alpha in its own half, no pixel needs the transparent entry, so even invisible ones
        // take part in the choice of colours.
        const bool none[16] = {};
        encode_colour_block(px, none, false, o + 8);
      }
    }
  }
  return true;
}

}  // namespace platform::imageio
