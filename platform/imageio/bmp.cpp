// BMP reading: core (12-byte) and 40- to 124-byte information headers; 1, 4
// and 8 bits with a palette, 16 and 32 bits plain or with bit fields, 24 bits,
// and the RLE8 / RLE4 encodings. Rows bottom-up, or top-down for a negative
// height.
#include <algorithm>
#include <cstring>

#include "platform/imageio/readers.h"

namespace platform::imageio::detail {
namespace {

// Compression codes that parse_header accepts; a code outside this set ends as "unsupported BMP
// encoding".
enum : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// Filled by parse_header, after which read_bmp may still lower palette_count. The decoders rely on
// height being positive here, with the row order kept apart in top_down.
struct Header {
  // 64 bits wide so that negating the lowest 32-bit height, -2147483648, does not overflow.
  std::int64_t width = 0, height = 0;
  bool top_down = false;
  int bpp = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t off_bits = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  std::size_t palette_offset = 0;
  // Bytes per palette entry: 3 after a 12-byte header, otherwise 4, of which the fourth is
  // ignored.
  std::size_t palette_entry = 4;
  std::uint32_t palette_count = 0;
};

// Reads the fields in file order and then checks that compression and bit depth fit together. It
// does not compare off_bits with the file size; read_bmp does that, because only it knows the
// total.
bool parse_header(const std::uint8_t* d, std::size_t avail, Header& h, std::string* error) {
  // 26 bytes cover the file header and the smallest information header; longer headers are checked
  // again once their size is known.
  if (avail < 14 + 12) return fail(error, "truncated BMP header");
  h.off_bits = le32(d + 10);
  const std::uint32_t hsize = le32(d + 14);
  if (hsize == 12) {
    h.width = le16(d + 18);
    h.height = le16(d + 20);
    h.bpp = le16(d + 24);
    h.palette_entry = 3;
  } else if (hsize >= 40 && hsize <= 1024) {
    if (avail < 14 + std::size_t(hsize)) return fail(error, "truncated BMP header");
    h.width = std::int32_t(le32(d + 18));
    h.height = std::int32_t(le32(d + 22));
    h.bpp = le16(d + 28);
    h.compression = le32(d + 30);
    h.palette_count = le32(d + 46);
    if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
      // From 52 bytes on the header itself contains the colour masks, and from 56 bytes the alpha
      // mask too, so the length check above already covers these reads.
      if (hsize >= 52) {
        for (int i = 0; i < 3; ++i) h.masks[i] = le32(d + 54 + 4 * i);
        if (hsize >= 56) h.masks[3] = le32(d + 66);
      } else {
        // A 40-byte header keeps its masks right after it.
        const std::size_t n = h.compression == kAlphaBitFields ? 4 : 3;
        if (avail < 54 + 4 * n) return fail(error, "truncated BMP bit fields");
        for (std::size_t i = 0; i < n; ++i) h.masks[i] = le32(d + 54 + 4 * i);
      }
    }
  } else {
    return fail(error, "unsupported BMP header");
  }
  // A negative height only signals row order, so it is folded into top_down and later size
  // arithmetic can work on a positive number.
  if (h.height < 0) {
    h.top_down = true;
    h.height = -h.height;
  }
  h.palette_offset = 14 + std::size_t(hsize);
  // The masks behind a 40-byte header push the earliest pixel position back: 14 + 40 + 12 = 66 for
  // three masks, 70 for four. These files have no palette here, so the value serves as the lower
  // bound for off_bits.
  if (hsize == 40 && h.compression == kBitFields) h.palette_offset += 12;
  if (hsize == 40 && h.compression == kAlphaBitFields) h.palette_offset += 16;

  bool valid = false;
  switch (h.compression) {
    case kRgb:
      valid = h.bpp == 1 || h.bpp == 4 || h.bpp == 8 || h.bpp == 16 || h.bpp == 24 || h.bpp == 32;
      // Plain 16-bit pixels carry no masks in the file. Setting the 5-5-5 masks here lets
      // format_of and decode_rows treat them like bit fields.
      if (h.bpp == 16) {
        h.masks[0] = 0x7C00;
        h.masks[1] = 0x03E0;
        h.masks[2] = 0x001F;
      }
      break;
    case kRle8:
      valid = h.bpp == 8;
      break;
    case kRle4:
      valid = h.bpp == 4;
      break;
    case kBitFields:
    case kAlphaBitFields:
      valid = h.bpp == 16 || h.bpp == 32;
      break;
    default:
      break;
  }
  if (!valid) return fail(error, "unsupported BMP encoding");
  // A count of 0 means a full table, and a larger count than the depth can index is cut: a 4-bit
  // file announcing 0 or 300 colours gets 16.
  if (h.bpp <= 8) {
    const std::uint32_t full = 1u << h.bpp;
    if (h.palette_count == 0 || h.palette_count > full) h.palette_count = full;
  } else {
    h.palette_count = 0;
  }
  return true;
}

// Names the layout of the file's pixels for ImageInfo; decode_rows works from the masks instead.
// Masks that match no known layout are reported as a 32-bit format, with or without alpha.
Format format_of(const Header& h) {
  if (h.bpp <= 8) return Format::P8;
  if (h.bpp == 24) return Format::R8G8B8;
  const std::uint32_t r = h.masks[0], g = h.masks[1], b = h.masks[2], a = h.masks[3];
  if (h.bpp == 16) {
    if (r == 0xF800 && g == 0x07E0 && b == 0x001F && !a) return Format::R5G6B5;
    if (r == 0x7C00 && g == 0x03E0 && b == 0x001F) return a == 0x8000 ? Format::A1R5G5B5 : Format::X1R5G5B5;
    if (r == 0x0F00 && g == 0x00F0 && b == 0x000F) return a == 0xF000 ? Format::A4R4G4B4 : Format::X4R4G4B4;
    return a ? Format::A8R8G8B8 : Format::X8R8G8B8;
  }
  // Plain 32-bit files leave the masks at zero, so they must be settled before the mask
  // comparisons below.
  if (h.compression == kRgb) return Format::X8R8G8B8;
  if (r == 0x000000FF && g == 0x0000FF00 && b == 0x00FF0000) return a ? Format::A8B8G8R8 : Format::X8B8G8R8;
  return a ? Format::A8R8G8B8 : Format::X8R8G8B8;
}

// Returns an opaque pixel from a blue, green, red entry. An index past the stored palette gives
// opaque black instead of reading into the pixel data.
std::uint32_t palette_colour(const std::uint8_t* pal, const Header& h, std::uint32_t index) {
  if (index >= h.palette_count) return 0xFF000000u;
  const std::uint8_t* e = pal + std::size_t(index) * h.palette_entry;
  return 0xFF000000u | (std::uint32_t(e[2]) << 16) | (std::uint32_t(e[1]) << 8) | e[0];
}

// Output row for the file's row r (file rows run bottom-up unless top_down).
std::uint32_t* out_row(Image& image, const Header& h, std::int64_t r) {
  // With height 10, file row 0 of a bottom-up image lands in output row 9.
  const std::int64_t y = h.top_down ? r : h.height - 1 - r;
  return image.pixels.data() + std::size_t(y) * std::size_t(h.width);
}

// Expects that read_bmp has checked the pixel range against the file size and allocated the
// output; nothing is bounds-checked here except palette indices.
void decode_rows(const std::uint8_t* d, const Header& h, std::size_t stride, Image& image) {
  const std::uint8_t* pal = d + h.palette_offset;
  const MaskChannel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
  // In this case the little-endian word already has the output's channel order, so only the top
  // byte has to be forced to 255.
  const bool plain32 = h.bpp == 32 && (h.compression == kRgb || (h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 &&
                                                                  h.masks[2] == 0xFF && h.masks[3] == 0));
  const int w = static_cast<int>(h.width);
  for (std::int64_t r = 0; r < h.height; ++r) {
    const std::uint8_t* src = d + h.off_bits + std::size_t(r) * stride;
    std::uint32_t* out = out_row(image, h, r);
    switch (h.bpp) {
      case 1:
      case 4:
      case 8: {
        const int per_byte = 8 / h.bpp;
        const std::uint32_t mask = (1u << h.bpp) - 1;
        for (int x = 0; x < w; ++x) {
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 gives shift 8 - 4 * 1 =
          // 4 and x = 1 gives 0; at 1 bit, x = 0 gives 7.
          const int shift = 8 - h.bpp * (x % per_byte + 1);
          out[x] = palette_colour(pal, h, (src[x / per_byte] >> shift) & mask);
        }
        break;
      }
      case 24:
        for (int x = 0; x < w; ++x) {
          const std::uint8_t* p = src + 3 * x;
          out[x] = 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
        }
        break;
      case 16:
      case 32:
        for (int x = 0; x < w; ++x) {
          if (plain32) {
            out[x] = le32(src + 4 * x) | 0xFF000000u;
            continue;
          }
          const std::uint32_t v = h.bpp == 16 ? le16(src + 2 * x) : le32(src + 4 * x);
          out[x] = (alpha.get(v, 255) << 24) | (red.get(v, 0) << 16) | (green.get(v, 0) << 8) | blue.get(v, 0);
        }
        break;
      default:
        break;
    }
  }
}

// RLE8 / RLE4: pixels not reached by the codes stay opaque black. Codes that
// run past a row are cut at the row's end; codes past the data fail.
bool decode_rle(const std::uint8_t* d, std::size_t size, const Header& h, Image& image, std::string* error) {
  const std::uint8_t* pal = d + h.palette_offset;
  // Moves and early line ends skip pixels without writing them, so the background has to be in
  // place first.
  std::fill(image.pixels.begin(), image.pixels.end(), 0xFF000000u);
  const bool four = h.compression == kRle4;
  std::size_t p = h.off_bits;
  std::int64_t x = 0, y = 0;
  // Advances x even when nothing is drawn. The bounds test matters after a move code, which can
  // set x or y beyond the image.
  auto put = [&](std::uint32_t index) {
    if (x < h.width && y < h.height) out_row(image, h, y)[x] = palette_colour(pal, h, index);
    ++x;
  };
  // Running out of data between codes ends the image quietly, without an end-of-bitmap code; only
  // a code whose own bytes are missing is an error.
  while (y < h.height && p + 2 <= size) {
    const unsigned n = d[p], c = d[p + 1];
    p += 2;
    if (n > 0) {
      // An RLE4 run alternates the two nibbles, high one first: n = 3 with c = 0x12 draws 1, 2, 1.
      for (unsigned i = 0; i < n && x < h.width; ++i) put(four ? ((i & 1) ? (c & 15) : (c >> 4)) : c);
      continue;
    }
    if (c == 0) {  // end of line
      x = 0;
      ++y;
    } else if (c == 1) {  // end of bitmap
      break;
    } else if (c == 2) {  // move
      if (p + 2 > size) return fail(error, "truncated BMP RLE data");
      x += d[p];
      y += d[p + 1];
      p += 2;
    } else {  // c literal pixels, padded to a 16-bit boundary
      // Five RLE4 literals take (5 + 1) / 2 = 3 bytes, padded to 4. The padded size is used both
      // for the length check and for stepping over the data.
      std::size_t bytes = four ? (c + 1) / 2 : c;
      bytes += bytes & 1;
      // Compared as a subtraction, which cannot wrap because the loop condition and the step of 2
      // keep p at or below size.
      if (bytes > size - p) return fail(error, "truncated BMP RLE data");
      for (unsigned i = 0; i < c && x < h.width; ++i) {
        const std::uint8_t b = d[p + (four ? i / 2 : i)];
        put(four ? ((i & 1) ? (b & 15) : (b >> 4)) : b);
      }
      p += bytes;
    }
  }
  return true;
}

}  // namespace

// Can run on only the start of a file: checks use total, the full file size, and without an image
// it returns after filling info.
bool read_bmp(const std::uint8_t* data, std::size_t avail, std::uint64_t total, ImageInfo& info, Image* image,
              const DecodeOptions& options, std::string* error) {
  Header h;
  if (!parse_header(data, avail, h, error)) return false;
  if (!size_allowed(h.width, h.height, options, error)) return false;
  // Rows are padded to 4 bytes. Three 24-bit pixels give (72 + 31) / 32 * 4 = 12 bytes of stride,
  // but only 9 bytes of data in last_row.
  const std::size_t stride = ((std::size_t(h.width) * h.bpp + 31) / 32) * 4;
  const std::size_t last_row = (std::size_t(h.width) * h.bpp + 7) / 8;
  // The lower bound also keeps the palette subtraction below from wrapping around.
  if (h.off_bits < h.palette_offset || h.off_bits >= total) return fail(error, "bad BMP pixel offset");
  // RLE data has no size that could be computed beforehand, so decode_rle checks its length as it
  // goes.
  if (h.compression == kRgb || h.compression == kBitFields || h.compression == kAlphaBitFields) {
    // The last row may come without its padding.
    const std::uint64_t need = std::uint64_t(h.off_bits) + std::uint64_t(stride) * std::uint64_t(h.height - 1) + last_row;
    if (need > total) return fail(error, "truncated BMP pixel data");
  }
  const std::size_t palette_bytes = std::size_t(h.palette_count) * h.palette_entry;
  if (h.palette_offset + palette_bytes > h.off_bits) {
    // Some writers announce more colours than they store: keep those present.
    h.palette_count = std::uint32_t((h.off_bits - h.palette_offset) / h.palette_entry);
  }

  // Written only after the header checks have passed, so a rejected header leaves the caller's
  // info unchanged.
  info = ImageInfo();
  info.width = static_cast<int>(h.width);
  info.height = static_cast<int>(h.height);
  info.format = format_of(h);
  info.file_format = FileFormat::Bmp;
  info.has_alpha = h.bpp > 8 && h.compression != kRgb && h.masks[3] != 0;
  if (!image) return true;
  // Decoding reads from the buffer itself, so from here on the whole file must be in memory.
  if (total > avail) return fail(error, "truncated BMP data");

  image->info = info;
  if (!allocate_pixels(*image, error)) return false;
  if (h.compression == kRle8 || h.compression == kRle4) {
    // A failed RLE decode may have drawn part of the picture, so the image is reset.
    if (!decode_rle(data, avail, h, *image, error)) {
      *image = Image();
      return false;
    }
    return true;
  }
  decode_rows(data, h, stride, *image);
  return true;
}

}  // namespace platform::imageio::detail
