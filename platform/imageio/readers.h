// The per-format readers behind imageio.h. Each takes the bytes at hand
// (`avail`) and the size of the whole source (`total`, equal to avail for a
// decode; larger for an info query that read only the start of a file), fills
// `info`, and with a non-null `image` decodes the pixels too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/imageio/imageio.h"

namespace platform::imageio::detail {

inline bool fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}
inline bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

inline std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

// One colour channel given by a bit mask (BMP bit fields, DDS pixel formats),
// widened to 8 bits.
struct MaskChannel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;  // width of the span from the lowest to the highest set bit
  explicit MaskChannel(std::uint32_t m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1u)) ++shift;
    std::uint32_t v = m >> shift;
    while (v) {
      ++bits;
      v >>= 1;
    }
  }
  // The channel of v as 0..255; `missing` when the mask is empty.
  std::uint32_t get(std::uint32_t v, std::uint32_t missing) const {
    if (!mask) return missing;
    const std::uint32_t x = (v & mask) >> shift;
    if (bits >= 8) return x >> (bits - 8);
    const std::uint32_t top = (1u << bits) - 1;
    return (x * 255 + top / 2) / top;
  }
};

// Checks a size against the dimension and pixel limits.
bool size_allowed(std::int64_t width, std::int64_t height, const DecodeOptions& options, std::string* error);
// Sizes image->pixels for the image (width x height), catching allocation failure.
bool allocate_pixels(Image& image, std::string* error);

bool read_bmp(const std::uint8_t* data, std::size_t avail, std::uint64_t total, ImageInfo& info, Image* image,
              const DecodeOptions& options, std::string* error);
bool read_tga(const std::uint8_t* data, std::size_t avail, std::uint64_t total, ImageInfo& info, Image* image,
              const DecodeOptions& options, std::string* error);
bool read_dds(const std::uint8_t* data, std::size_t avail, std::uint64_t total, ImageInfo& info, Image* image,
              const DecodeOptions& options, std::string* error);
// A plausible TGA header (the format has no signature) for a source of
// `total` bytes whose first `avail` are at hand.
bool looks_like_tga(const std::uint8_t* data, std::size_t avail, std::uint64_t total);
// detect_format for a source of which only the start may be at hand.
FileFormat detect_format(const std::uint8_t* data, std::size_t avail, std::uint64_t total);

// JPEG and PNG read from memory, or (info only) straight from an open file.
bool read_jpeg(const std::uint8_t* data, std::size_t size, ImageInfo& info, Image* image,
               const DecodeOptions& options, std::string* error);
bool read_jpeg_info_file(std::FILE* file, ImageInfo& info, std::string* error);
bool read_png(const std::uint8_t* data, std::size_t size, ImageInfo& info, Image* image,
              const DecodeOptions& options, std::string* error);
bool read_png_info_file(std::FILE* file, ImageInfo& info, std::string* error);

}  // namespace platform::imageio::detail
