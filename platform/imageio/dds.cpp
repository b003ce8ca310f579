// DDS reading (the DirectDraw-surface layout of the Direct3D 8 era): DXT1 to
// DXT5 blocks and uncompressed RGB, luminance and alpha formats given by bit
// masks. Only the top level of the first face or slice is decoded; the file's
// mip count, cube and volume flags are reported.
#include <algorithm>
#include <cstring>

#include "platform/imageio/readers.h"

namespace platform::imageio {
namespace {

constexpr std::uint32_t kHeaderSize = 128;  // magic + 124-byte header

// The flags belong to different header fields, and kLuminance and kMipMapCount have the same
// value. Test each one only against its own field.
enum : std::uint32_t {
  kAlphaPixels = 0x1,
  kAlpha = 0x2,
  kFourCC = 0x4,
  kPaletteIndexed8 = 0x20,
  kRgb = 0x40,
  kLuminance = 0x20000,
  kMipMapCount = 0x20000,  // header flag
  kDepth = 0x800000,       // header flag
  kCubeMap = 0x200,        // caps2
  kVolume = 0x200000,      // caps2
};

// Widens each channel by repeating its top bits in the low ones, so that 0 stays 0 and 31 becomes
// 248 | 7 = 255. The alpha byte is left at 0 for the caller to set.
std::uint32_t expand565(std::uint32_t c) {
  const std::uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

// Weighted average of the three colour channels, rounded to nearest by adding div / 2. Mixing 255
// and 0 with weights 2 and 1 over 3 gives (510 + 1) / 3 = 170. The top byte of the result is 0, so
// callers add alpha.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, unsigned wa, unsigned wb, unsigned div) {
  std::uint32_t out = 0;
  for (int s = 0; s <= 16; s += 8) {
    const unsigned ca = (a >> s) & 255, cb = (b >> s) & 255;
    out |= std::uint32_t((ca * wa + cb * wb + div / 2) / div) << s;
  }
  return out;
}

// The 16 colours of a colour block (alpha 255, or 0 for DXT1's transparent entry).
void colour_block(const std::uint8_t* b, bool dxt1, std::uint32_t out[16]) {
  const std::uint32_t c0 = detail::le16(b), c1 = detail::le16(b + 2);
  std::uint32_t pal[4];
  pal[0] = expand565(c0) | 0xFF000000u;
  pal[1] = expand565(c1) | 0xFF000000u;
  // The order of the two raw 16-bit endpoints selects the DXT1 mode: c0 > c1 gives four opaque
  // colours, otherwise three and a transparent one. The other formats use four colours whatever
  // the order.
  if (!dxt1 || c0 > c1) {
    pal[2] = mix(pal[0], pal[1], 2, 1, 3) | 0xFF000000u;
    pal[3] = mix(pal[0], pal[1], 1, 2, 3) | 0xFF000000u;
  } else {
    pal[2] = mix(pal[0], pal[1], 1, 1, 2) | 0xFF000000u;
    pal[3] = 0;
  }
  const std::uint32_t bits = detail::le32(b + 4);
  // Two bits per pixel, row by row, with the first pixel in the lowest bits.
  for (int i = 0; i < 16; ++i) out[i] = pal[(bits >> (2 * i)) & 3];
}

// Replaces the alpha byte in out and keeps the colour, so colour_block must have filled out first.
// Each byte holds two pixels, low nibble first.
void explicit_alpha(const std::uint8_t* b, std::uint32_t out[16]) {
  for (int i = 0; i < 16; ++i) {
    const std::uint32_t a = (b[i / 2] >> (4 * (i & 1))) & 15;
    // Multiplying by 17 spreads 4 bits over the full range: 8 becomes 136 and 15 becomes 255.
    out[i] = (out[i] & 0x00FFFFFFu) | ((a * 17) << 24);
  }
}

// Like explicit_alpha, this changes only the alpha byte of pixels that colour_block has already
// written.
void interpolated_alpha(const std::uint8_t* b, std::uint32_t out[16]) {
  const unsigned a0 = b[0], a1 = b[1];
  // Entries 6 and 7 start as 0 and 255 because the six-value mode needs exactly those; the
  // eight-value mode overwrites them.
  unsigned pal[8] = {a0, a1, 0, 0, 0, 0, 0, 255};
  if (a0 > a1) {
    // Six steps between the endpoints. For a0 = 255 and a1 = 0, entry 2 is (6 * 255 + 0 + 3) / 7 =
    // 219.
    for (unsigned i = 2; i < 8; ++i) pal[i] = ((8 - i) * a0 + (i - 1) * a1 + 3) / 7;
  } else {
    // Four steps between the endpoints. For a0 = 0 and a1 = 255, entry 2 is (0 + 255 + 2) / 5 =
    // 51.
    for (unsigned i = 2; i < 6; ++i) pal[i] = ((6 - i) * a0 + (i - 1) * a1 + 2) / 5;
  }
  // The sixteen 3-bit indices fill 48 bits and cross byte borders, so they are gathered into one
  // 64-bit value first.
  std::uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= std::uint64_t(b[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) out[i] = (out[i] & 0x00FFFFFFu) | (std::uint32_t(pal[(bits >> (3 * i)) & 7]) << 24);
}

// Turns colours stored multiplied by alpha back into straight ones. A channel of 64 at alpha 128
// becomes (64 * 255 + 64) / 128 = 128.
void unpremultiply(std::uint32_t out[16]) {
  for (int i = 0; i < 16; ++i) {
    const std::uint32_t a = out[i] >> 24;
    // Alpha 0 would divide by zero, and alpha 255 leaves the colour as it is.
    if (a == 0 || a == 255) continue;
    std::uint32_t v = out[i] & 0xFF000000u;
    // A stored channel can exceed its alpha; 200 at alpha 100 would give 510, which without the
    // cap would spill into the next channel.
    for (int s = 0; s <= 16; s += 8) v |= std::min<std::uint32_t>(255, (((out[i] >> s) & 255) * 255 + a / 2) / a) << s;
    out[i] = v;
  }
}

bool is_dxt(Format f) {
  return f == Format::DXT1 || f == Format::DXT2 || f == Format::DXT3 || f == Format::DXT4 || f == Format::DXT5;
}

}  // namespace

// Counts whole 4x4 blocks, so even a 1x1 level takes one. A 5x5 DXT1 level needs 2 * 2 blocks of 8
// bytes, 32 in all. Returns 0 for a format that is not DXT or a size that is not positive.
std::size_t dxt_level_size(Format format, int width, int height) {
  if (!is_dxt(format) || width <= 0 || height <= 0) return 0;
  const std::size_t blocks = std::size_t((width + 3) / 4) * std::size_t((height + 3) / 4);
  return blocks * (format == Format::DXT1 ? 8 : 16);
}

// Writes width * height pixels to out, which the caller must have sized. The arguments are checked
// before the first write, so a false result leaves out untouched.
bool decompress_dxt(Format format, const std::uint8_t* blocks, std::size_t size, int width, int height,
                    std::uint32_t* out) {
  const std::size_t need = dxt_level_size(format, width, height);
  if (need == 0 || !blocks || !out || size < need) return false;
  const std::size_t block_bytes = format == Format::DXT1 ? 8 : 16;
  const int bw = (width + 3) / 4, bh = (height + 3) / 4;
  const std::uint8_t* b = blocks;
  std::uint32_t texels[16];
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx, b += block_bytes) {
      if (format == Format::DXT1) {
        colour_block(b, true, texels);
      } else {
        // The formats other than DXT1 put 8 bytes of alpha before the 8 bytes of colour. Colour is
        // decoded first because the alpha step merges into it.
        colour_block(b + 8, false, texels);
        if (format == Format::DXT2 || format == Format::DXT3)
          explicit_alpha(b, texels);
        else
          interpolated_alpha(b, texels);
        // Needs the final alpha, so it has to come after the alpha step.
        if (format == Format::DXT2 || format == Format::DXT4) unpremultiply(texels);
      }
      // Blocks at the right and bottom edges are cut to the image: at width 6 the second block
      // contributes only 6 - 4 = 2 columns.
      const int w = std::min(4, width - bx * 4), h = std::min(4, height - by * 4);
      for (int y = 0; y < h; ++y)
        std::memcpy(out + std::size_t(by * 4 + y) * std::size_t(width) + std::size_t(bx) * 4, texels + 4 * y,
                    std::size_t(w) * 4);
    }
  }
  return true;
}

namespace detail {
namespace {

struct PixelFormat {
  std::uint32_t flags = 0, fourcc = 0, bits = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
};

// Picks the name to report, comparing colour masks exactly and testing the RGB flag before
// luminance. Masks without a match fall back to a 32-bit format even when pixels are smaller, so
// the result must not be used to work out pixel size or layout.
Format uncompressed_format(const PixelFormat& pf) {
  const std::uint32_t r = pf.masks[0], g = pf.masks[1], b = pf.masks[2], a = pf.masks[3];
  if (pf.flags & kRgb) {
    switch (pf.bits) {
      case 32:
        if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return a ? Format::A8R8G8B8 : Format::X8R8G8B8;
        if (r == 0xFF && g == 0xFF00 && b == 0xFF0000) return a ? Format::A8B8G8R8 : Format::X8B8G8R8;
        if (r == 0x3FF && g == 0xFFC00 && b == 0x3FF00000) return Format::A2B10G10R10;
        if (r == 0x3FF00000 && g == 0xFFC00 && b == 0x3FF) return Format::A2R10G10B10;
        if (r == 0xFFFF && g == 0xFFFF0000 && b == 0) return Format::G16R16;
        break;
      case 24:
        if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return Format::R8G8B8;
        break;
      case 16:
        if (r == 0xF800 && g == 0x7E0 && b == 0x1F) return Format::R5G6B5;
        if (r == 0x7C00 && g == 0x3E0 && b == 0x1F) return a == 0x8000 ? Format::A1R5G5B5 : Format::X1R5G5B5;
        if (r == 0xF00 && g == 0xF0 && b == 0xF) return a == 0xF000 ? Format::A4R4G4B4 : Format::X4R4G4B4;
        if (r == 0xE0 && g == 0x1C && b == 0x3 && a == 0xFF00) return Format::A8R3G3B2;
        break;
      case 8:
        if (r == 0xE0 && g == 0x1C && b == 0x3) return Format::R3G3B2;
        break;
      default:
        break;
    }
    return a ? Format::A8R8G8B8 : Format::X8R8G8B8;
  }
  if (pf.flags & kLuminance) {
    if (pf.bits == 8) return a ? Format::A4L4 : Format::L8;
    return a ? Format::A8L8 : Format::L8;
  }
  return Format::A8;
}

}  // namespace

// Like read_bmp, this validates against total and fills info from the header alone when image is
// null. Pixel data is touched only after the whole file is known to be in memory.
bool read_dds(const std::uint8_t* data, std::size_t avail, std::uint64_t total, ImageInfo& info, Image* image,
              const DecodeOptions& options, std::string* error) {
  if (avail < kHeaderSize) return fail(error, "truncated DDS header");
  if (std::memcmp(data, "DDS ", 4) != 0 || le32(data + 4) != 124 || le32(data + 76) != 32)
    return fail(error, "not a DDS file");
  const std::uint32_t flags = le32(data + 8);
  const std::uint32_t height = le32(data + 12), width = le32(data + 16);
  const std::uint32_t depth = le32(data + 24), mips = le32(data + 28);
  const std::uint32_t caps2 = le32(data + 112);
  PixelFormat pf;
  pf.flags = le32(data + 80);
  pf.fourcc = le32(data + 84);
  pf.bits = le32(data + 88);
  for (int i = 0; i < 4; ++i) pf.masks[i] = le32(data + 92 + 4 * i);
  // Clears an alpha mask that the flags do not announce. Later code can then treat a nonzero mask
  // as the sign that alpha exists.
  if (!(pf.flags & kAlphaPixels) && !(pf.flags & kAlpha)) pf.masks[3] = 0;

  // Compared while still unsigned, so that a huge value cannot turn negative in the int
  // conversions further down.
  if (width > std::uint32_t(kMaxDimension) || height > std::uint32_t(kMaxDimension))
    return fail(error, "image too large");
  if (!size_allowed(width, height, options, error)) return false;

  Format format = Format::Unknown;
  std::size_t pixel_bytes = 0;
  if (pf.flags & kFourCC) {
    // The DXT values of Format are their four-character codes, so the field can be cast directly;
    // is_dxt then rejects other codes.
    format = static_cast<Format>(pf.fourcc);
    if (!is_dxt(format)) return fail(error, "unsupported DDS compression");
  } else if (pf.flags & (kRgb | kLuminance | kAlpha)) {
    if (pf.bits != 8 && pf.bits != 16 && pf.bits != 24 && pf.bits != 32) return fail(error, "unsupported DDS bit count");
    if (pf.flags & kPaletteIndexed8) return fail(error, "palette DDS files are not supported");
    // An alpha-only format draws its single channel from the alpha mask, so an empty mask would
    // leave nothing to read.
    if ((pf.flags & kAlpha) && !(pf.flags & (kRgb | kLuminance)) && !pf.masks[3])
      return fail(error, "DDS alpha format without a mask");
    format = uncompressed_format(pf);
    pixel_bytes = pf.bits / 8;
  } else {
    return fail(error, "unsupported DDS pixel format");
  }

  // Only the top level has to be present; a file whose later mip levels are cut off still passes.
  const std::size_t top = is_dxt(format) ? dxt_level_size(format, int(width), int(height))
                                         : std::size_t(width) * std::size_t(height) * pixel_bytes;
  if (kHeaderSize + std::uint64_t(top) > total) return fail(error, "truncated DDS pixel data");

  info = ImageInfo();
  info.width = int(width);
  info.height = int(height);
  info.format = format;
  info.file_format = FileFormat::Dds;
  info.kind = (caps2 & kVolume) ? ResourceKind::Volume : (caps2 & kCubeMap) ? ResourceKind::Cube : ResourceKind::Texture;
  // Depth counts only for a volume whose header flag marks the field as valid. It is reported
  // information and does not enter the size check above.
  info.depth = (info.kind == ResourceKind::Volume && (flags & kDepth) && depth > 0) ? int(std::min<std::uint32_t>(depth, 65535)) : 1;
  info.mip_levels = ((flags & kMipMapCount) && mips > 0) ? int(std::min<std::uint32_t>(mips, 32)) : 1;
  // DXT1 counts as having alpha without a look at its blocks, which may or may not use the
  // transparent entry.
  info.has_alpha = format == Format::DXT1 || format == Format::DXT2 || format == Format::DXT3 ||
                   format == Format::DXT4 || format == Format::DXT5 || pf.masks[3] != 0;
  if (!image) return true;
  if (total > avail) return fail(error, "truncated DDS data");

  image->info = info;
  const std::uint8_t* src = data + kHeaderSize;
  if (is_dxt(format)) {
    if (options.keep_compressed) {
      try {
        // Stores just the top level, matching what would be decoded, not the rest of the mip
        // chain.
        image->compressed.assign(src, src + top);
      } catch (const std::bad_alloc&) {
        *image = Image();
        return fail(error, "out of memory");
      }
    }
    // Skipping the decode requires that the compressed bytes were kept. With both options off the
    // pixels are decoded anyway, so the image does not come back empty.
    if (!options.decode_pixels && options.keep_compressed) return true;
    if (!allocate_pixels(*image, error)) {
      *image = Image();
      return false;
    }
    // The size passed is the one dxt_level_size gave for the same format and dimensions, so the
    // length check inside is met.
    decompress_dxt(format, src, top, int(width), int(height), image->pixels.data());
    return true;
  }

  if (!allocate_pixels(*image, error)) return false;
  std::uint32_t* out = image->pixels.data();
  const std::size_t n = std::size_t(width) * height;
  // A format code alone does not fix the layout (unknown masks are reported
  // as the nearest 32-bit format), so the fast path checks the masks.
  const bool bgra = pixel_bytes == 4 && (pf.flags & kRgb) && pf.masks[0] == 0xFF0000 && pf.masks[1] == 0xFF00 &&
                    pf.masks[2] == 0xFF && (pf.masks[3] == 0 || pf.masks[3] == 0xFF000000u);
  if (bgra) {
    std::memcpy(out, src, n * 4);  // the pixels' memory layout on this little-endian target
    // Without an alpha mask the fourth byte has no defined meaning and is forced to opaque.
    if (!pf.masks[3])
      for (std::size_t i = 0; i < n; ++i) out[i] |= 0xFF000000u;
  } else {
    // When both flags are set, RGB wins, the same order as in uncompressed_format.
    const bool luminance = (pf.flags & kLuminance) && !(pf.flags & kRgb);
    const bool alpha_only = !(pf.flags & (kRgb | kLuminance));
    const MaskChannel red(pf.masks[0]), green(pf.masks[1]), blue(pf.masks[2]), alpha(pf.masks[3]);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* p = src + i * pixel_bytes;
      std::uint32_t v = 0;
      // Builds the little-endian value from 1 to 4 bytes, so one loop serves all the accepted bit
      // counts, including 24.
      for (std::size_t k = 0; k < pixel_bytes; ++k) v |= std::uint32_t(p[k]) << (8 * k);
      const std::uint32_t a = alpha.get(v, 255);
      if (alpha_only) {
        // Alpha-only images come out black with varying opacity.
        out[i] = a << 24;
      } else if (luminance) {
        // The luminance mask sits in the red slot, and its value is copied to the three colour
        // channels.
        const std::uint32_t l = red.get(v, 0);
        out[i] = (a << 24) | (l << 16) | (l << 8) | l;
      } else {
        out[i] = (a << 24) | (red.get(v, 0) << 16) | (green.get(v, 0) << 8) | blue.get(v, 0);
      }
    }
  }
  return true;
}

}  // namespace detail
}  // namespace platform::imageio
