// TGA reading: colour-mapped (1, 9), true-colour (2, 10) and grey (3, 11)
// images, raw or run-length encoded, in every corner order.
#include <algorithm>

#include "platform/imageio/readers.h"

namespace platform::imageio::detail {
namespace {

// The fixed 18-byte header, decoded. The values can be relied on only after parse has returned
// true.
struct Header {
  std::size_t id_length = 0;
  int map_type = 0;
  int type = 0;
  // map_first is the pixel index that the first stored map entry stands for; entries below it are
  // not in the file.
  std::uint32_t map_first = 0, map_length = 0;
  int map_bits = 0;
  int width = 0, height = 0;
  int bpp = 0;
  int alpha_bits = 0;
  bool right_to_left = false;
  bool top_down = false;

  // The run-length types are the raw ones plus 8, so 10 & 7 gives 2.
  int base_type() const { return type & 7; }  // 1, 2 or 3
  bool rle() const { return type >= 9; }
  // Rounds up to whole bytes: a 15-bit pixel takes (15 + 7) / 8 = 2.
  std::size_t pixel_bytes() const { return std::size_t(bpp + 7) / 8; }
  std::size_t map_bytes() const { return std::size_t(map_length) * std::size_t((map_bits + 7) / 8); }
  // A map is skipped even when the image type does not use it. With a 10-byte id and 256 entries
  // of 24 bits, pixels start at 18 + 10 + 768 = 796.
  std::size_t data_offset() const { return 18 + id_length + (map_type ? map_bytes() : 0); }
};

// Looks at the 18 header bytes only; whether the map and pixels are present is for the callers to
// check. h is partly filled even when the result is false.
bool parse(const std::uint8_t* d, std::size_t avail, Header& h) {
  if (avail < 18) return false;
  h.id_length = d[0];
  h.map_type = d[1];
  h.type = d[2];
  h.map_first = le16(d + 3);
  h.map_length = le16(d + 5);
  h.map_bits = d[7];
  h.width = le16(d + 12);
  h.height = le16(d + 14);
  h.bpp = d[16];
  h.alpha_bits = d[17] & 15;
  h.right_to_left = (d[17] & 0x10) != 0;
  h.top_down = (d[17] & 0x20) != 0;
  if (h.map_type > 1 || (d[17] & 0xC0)) return false;
  if (h.width == 0 || h.height == 0) return false;
  const bool map_ok = h.map_bits == 15 || h.map_bits == 16 || h.map_bits == 24 || h.map_bits == 32;
  switch (h.type) {
    case 1:
    case 9:
      return h.map_type == 1 && map_ok && h.map_length > 0 && (h.bpp == 8 || h.bpp == 16);
    case 2:
    case 10:
      // An unused map must still have a valid entry size, because data_offset uses it to step over
      // the map.
      return (h.bpp == 15 || h.bpp == 16 || h.bpp == 24 || h.bpp == 32) && (h.map_type == 0 || map_ok);
    case 3:
    case 11:
      return (h.bpp == 8 || h.bpp == 16) && (h.map_type == 0 || map_ok);
    default:
      return false;
  }
}

// Widens five bits to eight by repeating the top bits below, so 31 becomes 255 and 16 becomes 128
// + 4 = 132. Without use_alpha the pixel is opaque.
std::uint32_t from16(std::uint32_t v, bool use_alpha) {
  const std::uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
  const std::uint32_t a = use_alpha ? ((v & 0x8000) ? 255 : 0) : 255;
  return (a << 24) | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
}

// One colour-map entry or true-colour value of `bits` bits at p.
std::uint32_t colour_at(const std::uint8_t* p, int bits, bool use_alpha) {
  // Multi-byte colours are stored blue first. The default case is 32 bits, the only other depth
  // that parse lets through.
  switch (bits) {
    case 15:
    case 16:
      return from16(le16(p), bits == 16 && use_alpha);
    case 24:
      return 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    default: {
      const std::uint32_t v = le32(p);
      return use_alpha ? v : (v | 0xFF000000u);
    }
  }
}

// Keeps a reference to the header, which must outlive it. map is non-null whenever the base type
// is 1, because parse demands map_type 1 there.
struct Converter {
  const Header& h;
  const std::uint8_t* map;  // colour map entries, or null
  bool use_alpha;

  std::uint32_t operator()(const std::uint8_t* p) const {
    switch (h.base_type()) {
      case 1: {
        const std::uint32_t index = h.bpp == 8 ? p[0] : le16(p);
        // An index outside the map gives opaque black. The first test keeps the subtraction from
        // wrapping: with map_first 16 and 16 entries, 40 fails as 24 >= 16.
        if (index < h.map_first || index - h.map_first >= h.map_length) return 0xFF000000u;
        const std::size_t entry = std::size_t((h.map_bits + 7) / 8);
        return colour_at(map + (index - h.map_first) * entry, h.map_bits, use_alpha);
      }
      case 2:
        return colour_at(p, h.bpp, use_alpha);
      default: {
        const std::uint32_t g = p[0];
        const std::uint32_t a = (h.bpp == 16 && use_alpha) ? p[1] : 255;
        return (a << 24) | (g << 16) | (g << 8) | g;
      }
    }
  }
};

// read_tga hands the resulting has_alpha to Converter, so a 32-bit image with no attribute bits is
// decoded as opaque whatever its fourth bytes hold.
void describe(const Header& h, ImageInfo& info) {
  info = ImageInfo();
  info.width = h.width;
  info.height = h.height;
  info.file_format = FileFormat::Tga;
  // The descriptor's attribute bits say whether the alpha values mean anything.
  const bool alpha = h.alpha_bits > 0;
  switch (h.base_type()) {
    case 1:
      info.has_alpha = alpha && (h.map_bits == 32 || h.map_bits == 16);
      info.format = info.has_alpha ? Format::A8R8G8B8 : Format::P8;
      break;
    case 2:
      if (h.bpp == 24) {
        info.format = Format::R8G8B8;
      } else if (h.bpp == 32) {
        info.has_alpha = alpha;
        info.format = alpha ? Format::A8R8G8B8 : Format::X8R8G8B8;
      } else {
        info.has_alpha = alpha && h.bpp == 16;
        info.format = info.has_alpha ? Format::A1R5G5B5 : Format::X1R5G5B5;
      }
      break;
    default:
      info.has_alpha = alpha && h.bpp == 16;
      info.format = info.has_alpha ? Format::A8L8 : Format::L8;
      break;
  }
}

}  // namespace

// Sizes are compared with total, not avail, as only the start may be at hand. Raw pixels must fit
// completely; the length of run-length data is unknown, so one byte after the header and map is
// enough.
bool looks_like_tga(const std::uint8_t* data, std::size_t avail, std::uint64_t total) {
  Header h;
  if (!parse(data, avail, h)) return false;
  if (h.data_offset() > total) return false;
  if (!h.rle()) return std::uint64_t(h.data_offset()) + std::uint64_t(h.width) * h.height * h.pixel_bytes() <= total;
  return h.data_offset() < total;
}

// An info query returns before any pixel is read, so it needs just the header in avail. Once
// pixels have been allocated, a failure resets *image.
bool read_tga(const std::uint8_t* data, std::size_t avail, std::uint64_t total, ImageInfo& info, Image* image,
              const DecodeOptions& options, std::string* error) {
  Header h;
  if (!parse(data, avail, h)) return fail(error, "not a supported TGA file");
  if (!size_allowed(h.width, h.height, options, error)) return false;
  const std::size_t offset = h.data_offset();
  const std::size_t bytes = h.pixel_bytes();
  const std::uint64_t count = std::uint64_t(h.width) * std::uint64_t(h.height);
  // The colour map lies before offset, so this check and the one for total > avail let Converter
  // index the map without further tests.
  if (offset > total) return fail(error, "truncated TGA header");
  if (!h.rle() && offset + count * bytes > total) return fail(error, "truncated TGA pixel data");
  describe(h, info);
  if (!image) return true;
  if (total > avail) return fail(error, "truncated TGA data");

  image->info = info;
  if (!allocate_pixels(*image, error)) return false;
  const Converter convert{h, h.map_type ? data + 18 + h.id_length : nullptr, info.has_alpha};
  std::uint32_t* out = image->pixels.data();
  const std::size_t n = static_cast<std::size_t>(count);
  // Pixels in file order first; the corner order is applied afterwards.
  if (!h.rle()) {
    const std::uint8_t* p = data + offset;
    for (std::size_t i = 0; i < n; ++i, p += bytes) out[i] = convert(p);
  } else {
    std::size_t i = 0, p = offset;
    // i counts pixels over the whole image, so a packet may cross the end of a row.
    while (i < n) {
      if (p >= avail) {
        *image = Image();
        return fail(error, "truncated TGA RLE data");
      }
      const unsigned head = data[p++];
      // The low seven bits hold the length minus one. A head of 0x83 repeats one pixel 4 times;
      // 0x03 is followed by 4 separate pixels.
      const std::size_t run = (head & 127) + 1;
      // A last packet longer than the image is clipped instead of writing past the buffer.
      const std::size_t take = std::min(run, n - i);
      if (head & 128) {
        if (bytes > avail - p) {
          *image = Image();
          return fail(error, "truncated TGA RLE data");
        }
        const std::uint32_t v = convert(data + p);
        p += bytes;
        std::fill(out + i, out + i + take, v);
      } else {
        // The whole packet must be present, even when only part of it is used.
        if (run * bytes > avail - p) {
          *image = Image();
          return fail(error, "truncated TGA RLE data");
        }
        for (std::size_t k = 0; k < take; ++k) out[i + k] = convert(data + p + k * bytes);
        p += run * bytes;
      }
      i += take;
    }
  }
  const std::size_t w = std::size_t(h.width), hh = std::size_t(h.height);
  if (h.right_to_left)
    for (std::size_t y = 0; y < hh; ++y) std::reverse(out + y * w, out + (y + 1) * w);
  // Rows are stored bottom-up unless the flag is set. With 5 rows, 0 and 4 then 1 and 3 change
  // places, and the middle one stays.
  if (!h.top_down)
    for (std::size_t y = 0; y < hh / 2; ++y) std::swap_ranges(out + y * w, out + (y + 1) * w, out + (hh - 1 - y) * w);
  return true;
}

}  // namespace platform::imageio::detail
