// The pixel layouts of the texture formats, and their conversion to and
// from 32-bit colour (0xAARRGGBB). Every texture class converts through
// these, so a format reads and writes the same values whichever texture
// holds it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gfx/types.h"

namespace gfx {

// Facts of a texture format: bytes per pixel (0 for DXT), bytes per 4x4
// block (DXT only), and whether textures of it can be made.
struct TexFormatInfo {
  std::uint32_t bytes_per_pixel = 0;
  std::uint32_t block_bytes = 0;
  bool creatable = false;
};
TexFormatInfo tex_format_info(Format f);

// Pixels of a format to 0xAARRGGBB and back. Components of fewer bits are
// widened to the nearest 8-bit value and narrowed to the nearest value of
// their bits; signed (bump) components map 0 to 128; missing colour
// components read as 255 (alpha) or as the luminance. `count` pixels,
// packed without gaps; false for a format that has no pixel layout here
// (DXT included: use the block helpers of platform/imageio).
bool pixels_to_argb(Format f, const std::uint8_t* src, std::size_t count, std::uint32_t* out);
bool pixels_from_argb(Format f, const std::uint32_t* src, std::size_t count, std::uint8_t* out);

}  // namespace gfx
