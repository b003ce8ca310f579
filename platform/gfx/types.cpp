/*
 * Out-of-line helpers of the graphics layer: the matrix product, conversion between packed ARGB
 * words and float colours, and a lookup of facts per format. They keep no state between calls.
 */
#include "platform/gfx/types.h"

namespace gfx {

// With row vectors, v * (a * b) applies `a` first and `b` second, so the operand order matters.
Matrix operator*(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

// Dividing by 255 maps 0xff to exactly 1.0 and 0x80 to about 0.502; `color_byte` turns these back
// into the same bytes.
ColorValue color_value(std::uint32_t argb) {
  return ColorValue{float((argb >> 16) & 0xff) / 255.0f, float((argb >> 8) & 0xff) / 255.0f,
                    float(argb & 0xff) / 255.0f, float(argb >> 24) / 255.0f};
}

std::uint8_t color_byte(float f) {
  // The negated test also catches NaN, which fails every comparison and must not reach the integer
  // cast.
  if (!(f > 0.0f)) return 0;
  if (f >= 1.0f) return 255;
  // Adding a half makes the truncating cast round: 0.5 gives 127.5 + 0.5 = 128.
  return static_cast<std::uint8_t>(f * 255.0f + 0.5f);
}

std::uint32_t color_argb(const ColorValue& c) {
  // Resolves to the four-integer overload, so this is not recursion.
  return color_argb(color_byte(c.a), color_byte(c.r), color_byte(c.g), color_byte(c.b));
}

FormatInfo format_info(Format f) {
  FormatInfo i;
  switch (f) {
    case FMT_A8R8G8B8: i.bits = 32; i.has_alpha = true; break;
    case FMT_X8R8G8B8: i.bits = 32; break;
    case FMT_R8G8B8: i.bits = 24; break;
    case FMT_R5G6B5: case FMT_X1R5G5B5: case FMT_X4R4G4B4: i.bits = 16; break;
    case FMT_A1R5G5B5: case FMT_A4R4G4B4: case FMT_A8R3G3B2: case FMT_A8L8: case FMT_A8P8: i.bits = 16; i.has_alpha = true; break;
    case FMT_V8U8: case FMT_L6V5U5: i.bits = 16; break;
    case FMT_R3G3B2: case FMT_L8: case FMT_P8: i.bits = 8; break;
    case FMT_A8: case FMT_A4L4: i.bits = 8; i.has_alpha = true; break;
    case FMT_A2B10G10R10: case FMT_A2W10V10U10: i.bits = 32; i.has_alpha = true; break;
    case FMT_G16R16: case FMT_X8L8V8U8: case FMT_Q8W8V8U8: case FMT_V16U16: case FMT_W11V11U10: i.bits = 32; break;
    case FMT_UYVY: case FMT_YUY2: i.bits = 16; break;
    // `bits` stays 0 for block-compressed formats, so callers computing sizes must test
    // `compressed` first.
    case FMT_DXT1: i.compressed = true; i.has_alpha = true; break;
    case FMT_DXT2: case FMT_DXT3: case FMT_DXT4: case FMT_DXT5: i.compressed = true; i.has_alpha = true; break;
    case FMT_D16_LOCKABLE: case FMT_D16: i.bits = 16; i.depth_bits = 16; i.is_depth = true; break;
    case FMT_D15S1: i.bits = 16; i.depth_bits = 15; i.stencil_bits = 1; i.is_depth = true; break;
    case FMT_D32: i.bits = 32; i.depth_bits = 32; i.is_depth = true; break;
    case FMT_D24S8: i.bits = 32; i.depth_bits = 24; i.stencil_bits = 8; i.is_depth = true; break;
    case FMT_D24X8: i.bits = 32; i.depth_bits = 24; i.is_depth = true; break;
    case FMT_D24X4S4: i.bits = 32; i.depth_bits = 24; i.stencil_bits = 4; i.is_depth = true; break;
    case FMT_INDEX16: i.bits = 16; break;
    case FMT_INDEX32: i.bits = 32; break;
    // Unlisted values, FMT_VERTEXDATA among them, return the all-zero defaults.
    default: break;
  }
  return i;
}

}  // namespace gfx
