/*
 * Converts runs of pixels between the texture formats' packed layouts and 32-bit 0xAARRGGBB
 * colour, and reports how many bytes each format takes. Both converters switch on the format once
 * and then hand a small per-pixel lambda to a loop template, which steps through the packed bytes.
 * The lambdas share the helpers that widen, narrow and sign-shift components, so reading and
 * writing round the same way. A format's byte count, its reading case and its writing case
 * describe one layout and must be changed together. Nothing is stored between calls.
 */
#include "platform/gfx/texels.h"

#include <algorithm>
#include <cstring>

// 32-bit pixels are copied as they lie in memory: 0xAARRGGBB as B, G, R, A.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "texel bytes are little-endian");

namespace gfx {

namespace {

// Scales a component of `bits` bits to 0..255, with half of `top` added so that the division
// rounds to nearest. For 5 bits, 16 gives (16 * 255 + 15) / 31 = 132, and 31 gives exactly 255. A
// plain left shift would turn 31 into 248 and white would come out grey. v must not exceed `top`.
std::uint32_t expand(std::uint32_t v, int bits) {
  const std::uint32_t top = (1u << bits) - 1;
  return (v * 255 + top / 2) / top;
}
// The reverse of expand, also rounded to nearest: 132 in 5 bits gives (132 * 31 + 127) / 255 = 16,
// the value that expand turned into 132. v8 must be at most 255, or the result spills into the
// neighbouring bit field.
std::uint32_t shrink(std::uint32_t v8, int bits) {
  const std::uint32_t top = (1u << bits) - 1;
  return (v8 * top + 127) / 255;
}
// The weights add up to 256, so the shift by 8 is the exact divisor and greys survive unchanged:
// white gives (255 * 256 + 128) >> 8 = 255. Pure red gives (255 * 77 + 128) >> 8 = 77. Alpha is
// ignored.
std::uint32_t luminance(std::uint32_t argb) {
  const std::uint32_t r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  return (r * 77 + g * 150 + b * 29 + 128) >> 8;
}
// A signed component stored as a byte, shown with 0 at 128.
std::uint32_t signed_to_byte(int s) { return std::uint32_t(std::clamp(s + 128, 0, 255)); }
// Undoes signed_to_byte: 128 becomes 0, 0 becomes -128 and 255 becomes 127.
int byte_to_signed(std::uint32_t b) { return std::clamp(int(b) - 128, -128, 127); }

// Put together from single bytes, so p needs no alignment; packed pixel rows may start at any
// address.
std::uint32_t rd16(const std::uint8_t* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8); }
std::uint32_t rd32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
void wr16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
// Stores the lowest byte first, in the order rd32 reads them; p needs no alignment here either.
void wr32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// The loops over the pixels, one instance per format: the format is chosen
// once per call, not once per pixel.
template <std::uint32_t Bytes, typename Fn>
void read_all(const std::uint8_t* s, std::size_t count, std::uint32_t* out, Fn fn) {
  // s moves on by the packed size and out by one whole pixel. With a count of 0 neither pointer is
  // touched.
  for (std::size_t i = 0; i < count; ++i, s += Bytes) out[i] = fn(s);
}
template <std::uint32_t Bytes, typename Fn>
void write_all(const std::uint32_t* src, std::size_t count, std::uint8_t* d, Fn fn) {
  for (std::size_t i = 0; i < count; ++i, d += Bytes) fn(src[i], d);
}

}  // namespace

// Exactly one of the two sizes is set for a known format: bytes per pixel for plain layouts, bytes
// per block for DXT. Code that sizes a buffer must check which one is nonzero.
TexFormatInfo tex_format_info(Format f) {
  TexFormatInfo i;
  switch (f) {
    case FMT_A8R8G8B8: case FMT_X8R8G8B8: case FMT_A2B10G10R10: case FMT_G16R16: case FMT_X8L8V8U8:
    case FMT_Q8W8V8U8: case FMT_V16U16:
      i.bytes_per_pixel = 4;
      break;
    case FMT_R8G8B8: i.bytes_per_pixel = 3; break;
    case FMT_R5G6B5: case FMT_X1R5G5B5: case FMT_A1R5G5B5: case FMT_A4R4G4B4: case FMT_X4R4G4B4:
    case FMT_A8R3G3B2: case FMT_A8L8: case FMT_V8U8: case FMT_L6V5U5:
      i.bytes_per_pixel = 2;
      break;
    case FMT_R3G3B2: case FMT_A8: case FMT_L8: case FMT_A4L4: i.bytes_per_pixel = 1; break;
    // A block covers 16 pixels, so 8 bytes are half a byte per pixel. That is why DXT cannot be
    // given through bytes_per_pixel.
    case FMT_DXT1: i.block_bytes = 8; break;
    case FMT_DXT2: case FMT_DXT3: case FMT_DXT4: case FMT_DXT5: i.block_bytes = 16; break;
    // Leaves before creatable is set, so an unlisted format comes back with both sizes 0 and
    // creatable false.
    default: return i;
  }
  i.creatable = true;
  return i;
}

// s must hold count times the format's bytes per pixel, and out must have room for count words. An
// unsupported format returns false with out untouched.
bool pixels_to_argb(Format f, const std::uint8_t* s, std::size_t count, std::uint32_t* out) {
  switch (f) {
    case FMT_A8R8G8B8:
      // The guard matters for empty input: memcpy must not be given a null pointer even for 0
      // bytes, and an empty vector's data() may be null.
      if (count) std::memcpy(out, s, count * 4);
      return true;
    case FMT_X8R8G8B8:
      // The unused top byte may hold anything in the source, so alpha is forced to 255 instead of
      // being taken from it.
      read_all<4>(s, count, out, [](const std::uint8_t* p) { return rd32(p) | 0xFF000000u; });
      return true;
    case FMT_R8G8B8:
      read_all<3>(s, count, out, [](const std::uint8_t* p) {
        return 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
      });
      return true;
    case FMT_R5G6B5:
      read_all<2>(s, count, out, [](const std::uint8_t* q) {
        const std::uint32_t p = rd16(q);
        // Red sits in the top 5 bits, green in the middle 6 and blue in the low 5. The word 0xF800
        // has red 31 and the rest 0, and reads as 0xFFFF0000.
        return 0xFF000000u | (expand(p >> 11, 5) << 16) | (expand((p >> 5) & 63, 6) << 8) | expand(p & 31, 5);
      });
      return true;
    case FMT_X1R5G5B5: case FMT_A1R5G5B5: {
      const bool opaque = f == FMT_X1R5G5B5;
      read_all<2>(s, count, out, [opaque](const std::uint8_t* q) {
        const std::uint32_t p = rd16(q);
        // The || binds before the ?:, so the X format gives 255 whatever its top bit says, and the
        // A format gives 255 or 0 from that bit.
        const std::uint32_t a = opaque || (p & 0x8000) ? 255 : 0;
        return (a << 24) | (expand((p >> 10) & 31, 5) << 16) | (expand((p >> 5) & 31, 5) << 8) | expand(p & 31, 5);
      });
      return true;
    }
    case FMT_A4R4G4B4: case FMT_X4R4G4B4: {
      const bool opaque = f == FMT_X4R4G4B4;
      read_all<2>(s, count, out, [opaque](const std::uint8_t* q) {
        const std::uint32_t p = rd16(q);
        const std::uint32_t a = opaque ? 255 : expand(p >> 12, 4);
        return (a << 24) | (expand((p >> 8) & 15, 4) << 16) | (expand((p >> 4) & 15, 4) << 8) | expand(p & 15, 4);
      });
      return true;
    }
    case FMT_R3G3B2:
      read_all<1>(s, count, out, [](const std::uint8_t* q) {
        const std::uint32_t p = q[0];
        // Blue has only two bits and so four levels, 0, 85, 170 and 255, against eight levels for
        // red and green.
        return 0xFF000000u | (expand((p >> 5) & 7, 3) << 16) | (expand((p >> 2) & 7, 3) << 8) | expand(p & 3, 2);
      });
      return true;
    case FMT_A8R3G3B2:
      read_all<2>(s, count, out, [](const std::uint8_t* q) {
        const std::uint32_t p = rd16(q);
        return ((p >> 8) << 24) | (expand((p >> 5) & 7, 3) << 16) | (expand((p >> 2) & 7, 3) << 8) | expand(p & 3, 2);
      });
      return true;
    case FMT_A8:
      // Only alpha is carried; the colour reads as black, not white.
      read_all<1>(s, count, out, [](const std::uint8_t* p) { return std::uint32_t(p[0]) << 24; });
      return true;
    case FMT_L8:
      // Multiplying by 0x010101 copies the byte into red, green and blue: 0x80 becomes 0x808080.
      read_all<1>(s, count, out, [](const std::uint8_t* p) { return 0xFF000000u | (std::uint32_t(p[0]) * 0x010101u); });
      return true;
    case FMT_A8L8:
      read_all<2>(s, count, out,
                  [](const std::uint8_t* p) { return (std::uint32_t(p[1]) << 24) | (std::uint32_t(p[0]) * 0x010101u); });
      return true;
    case FMT_A4L4:
      read_all<1>(s, count, out,
                  [](const std::uint8_t* p) { return (expand(p[0] >> 4, 4) << 24) | (expand(p[0] & 15, 4) * 0x010101u); });
      return true;
    case FMT_V8U8:
      read_all<2>(s, count, out, [](const std::uint8_t* p) {
        // The std::int8_t cast makes the byte signed before it is shifted to 0 at 128: 0xFF is -1
        // and shows as 127, 0x00 shows as 128. Blue has no source here and is filled with 255.
        return 0xFF0000FFu | (signed_to_byte(std::int8_t(p[0])) << 16) | (signed_to_byte(std::int8_t(p[1])) << 8);
      });
      return true;
    case FMT_L6V5U5:
      read_all<2>(s, count, out, [](const std::uint8_t* q) {
        const std::uint32_t p = rd16(q);
        int u = int(p & 31), w = int((p >> 5) & 31);
        // Extends the 5-bit sign by hand: 15 stays 15, 16 becomes -16 and 31 becomes -1.
        if (u >= 16) u -= 32;
        if (w >= 16) w -= 32;
        // The step of 8 spreads -16..15 over -128..120, so the bytes run from 0 to 248 and never
        // reach 255. The upper 6 bits are unsigned and are widened like an ordinary colour
        // component.
        return 0xFF000000u | (signed_to_byte(u * 8) << 16) | (signed_to_byte(w * 8) << 8) | expand(p >> 10, 6);
      });
      return true;
    case FMT_X8L8V8U8:
      read_all<4>(s, count, out, [](const std::uint8_t* p) {
        return 0xFF000000u | (signed_to_byte(std::int8_t(p[0])) << 16) | (signed_to_byte(std::int8_t(p[1])) << 8) | p[2];
      });
      return true;
    case FMT_Q8W8V8U8:
      read_all<4>(s, count, out, [](const std::uint8_t* p) {
        return (signed_to_byte(std::int8_t(p[3])) << 24) | (signed_to_byte(std::int8_t(p[0])) << 16) |
               (signed_to_byte(std::int8_t(p[1])) << 8) | signed_to_byte(std::int8_t(p[2]));
      });
      return true;
    case FMT_V16U16:
      read_all<4>(s, count, out, [](const std::uint8_t* p) {
        // Each half is read as a signed 16-bit number and only its upper byte is kept: 0x4000 is
        // 16384, shifted to 64 and shown as 192.
        const int u = std::int16_t(rd16(p)), w = std::int16_t(rd16(p + 2));
        return 0xFF0000FFu | (signed_to_byte(u >> 8) << 16) | (signed_to_byte(w >> 8) << 8);
      });
      return true;
    case FMT_G16R16:
      read_all<4>(s, count, out,
                  [](const std::uint8_t* p) { return 0xFF0000FFu | ((rd16(p) >> 8) << 16) | ((rd16(p + 2) >> 8) << 8); });
      return true;
    case FMT_A2B10G10R10:
      read_all<4>(s, count, out, [](const std::uint8_t* q) {
        const std::uint32_t p = rd32(q);
        // Red is in the lowest ten bits here, the opposite of the other colour formats. Dropping
        // the two low bits of each component gives 8 bits; the 2-bit alpha is widened to 0, 85,
        // 170 or 255.
        return (expand(p >> 30, 2) << 24) | (((p & 0x3FF) >> 2) << 16) | ((((p >> 10) & 0x3FF) >> 2) << 8) |
               (((p >> 20) & 0x3FF) >> 2);
      });
      return true;
    default: return false;
  }
}

// The counterpart of pixels_to_argb, with the same fields in the same places. Components that a
// format lacks are dropped, and an unsupported format returns false with d untouched.
bool pixels_from_argb(Format f, const std::uint32_t* src, std::size_t count, std::uint8_t* d) {
  auto a_of = [](std::uint32_t c) { return c >> 24; };
  auto r_of = [](std::uint32_t c) { return (c >> 16) & 255; };
  auto g_of = [](std::uint32_t c) { return (c >> 8) & 255; };
  auto b_of = [](std::uint32_t c) { return c & 255; };
  switch (f) {
    case FMT_A8R8G8B8:
      if (count) std::memcpy(d, src, count * 4);
      return true;
    case FMT_X8R8G8B8:
      // The unused byte is written as 255, so the stored word reads as opaque even where it is
      // taken for an A8R8G8B8 pixel.
      write_all<4>(src, count, d, [](std::uint32_t c, std::uint8_t* p) { wr32(p, c | 0xFF000000u); });
      return true;
    case FMT_R8G8B8:
      write_all<3>(src, count, d, [=](std::uint32_t c, std::uint8_t* p) {
        p[0] = std::uint8_t(b_of(c)), p[1] = std::uint8_t(g_of(c)), p[2] = std::uint8_t(r_of(c));
      });
      return true;
    case FMT_R5G6B5:
      write_all<2>(src, count, d, [=](std::uint32_t c, std::uint8_t* p) {
        wr16(p, (shrink(r_of(c), 5) << 11) | (shrink(g_of(c), 6) << 5) | shrink(b_of(c), 5));
      });
      return true;
    case FMT_X1R5G5B5:
      write_all<2>(src, count, d, [=](std::uint32_t c, std::uint8_t* p) {
        wr16(p, 0x8000 | (shrink(r_of(c), 5) << 10) | (shrink(g_of(c), 5) << 5) | shrink(b_of(c), 5));
      });
      return true;
    case FMT_A1R5G5B5:
      write_all<2>(src, count, d, [=](std::uint32_t c, std::uint8_t* p) {
        // One bit of alpha is decided at the middle: 127 becomes clear and 128 becomes opaque.
        wr16(p, (a_of(c) >= 128 ? 0x8000 : 0) | (shrink(r_of(c), 5) << 10) | (shrink(g_of(c), 5) << 5) |
                    shrink(b_of(c), 5));
      });
      return true;
    case FMT_A4R4G4B4:
      write_all<2>(src, count, d, [=](std::uint32_t c, std::uint8_t* p) {
        wr16(p, (shrink(a_of(c), 4) << 12) | (shrink(r_of(c), 4) << 8) | (shrink(g_of(c), 4) << 4) |
                    shrink(b_of(c), 4));
      });
      return true;
    case FMT_X4R4G4B4:
      write_all<2>(src, count, d, [=](std::uint32_t c, std::uint8_t* p) {
        wr16(p, 0xF000 | (shrink(r_of(c), 4) << 8) | (shrink(g_of(c), 4) << 4) | shrink(b_of(c), 4));
      });
      return true;
    case FMT_R3G3B2:
      write_all<1>(src, count, d, [=](std::uint32_t c, std::uint8_t* p) {
        p[0] = std::uint8_t((shrink(r_of(c), 3) << 5) | (shrink(g_of(c), 3) << 2) | shrink(b_of(c), 2));
      });
      return true;
    case FMT_A8R3G3B2:
      write_all<2>(src, count, d, [=](std::uint32_t c, std::uint8_t* p) {
        wr16(p, (a_of(c) << 8) | (shrink(r_of(c), 3) << 5) | (shrink(g_of(c), 3) << 2) | shrink(b_of(c), 2));
      });
      return true;
    case FMT_A8:
      write_all<1>(src, count, d, [=](std::uint32_t c, std::uint8_t* p) { p[0] = std::uint8_t(a_of(c)); });
      return true;
    case FMT_L8:
      // A grey that was read from this format is written back as the same byte, because the
      // luminance weights add up to exactly 256.
      write_all<1>(src, count, d, [](std::uint32_t c, std::uint8_t* p) { p[0] = std::uint8_t(luminance(c)); });
      return true;
    case FMT_A8L8:
      write_all<2>(src, count, d, [=](std::uint32_t c, std::uint8_t* p) {
        p[0] = std::uint8_t(luminance(c)), p[1] = std::uint8_t(a_of(c));
      });
      return true;
    case FMT_A4L4:
      write_all<1>(src, count, d, [=](std::uint32_t c, std::uint8_t* p) {
        p[0] = std::uint8_t((shrink(a_of(c), 4) << 4) | shrink(luminance(c), 4));
      });
      return true;
    case FMT_V8U8:
      write_all<2>(src, count, d, [=](std::uint32_t c, std::uint8_t* p) {
        // The cast wraps a negative value to its two's complement byte, -1 to 0xFF, which the
        // reading case casts back through std::int8_t.
        p[0] = std::uint8_t(byte_to_signed(r_of(c))), p[1] = std::uint8_t(byte_to_signed(g_of(c)));
      });
      return true;
    case FMT_L6V5U5:
      write_all<2>(src, count, d, [=](std::uint32_t c, std::uint8_t* p) {
        const int sr = byte_to_signed(r_of(c)), sg = byte_to_signed(g_of(c));
        // Integer division cuts towards zero, so 4 is added with the value's own sign to round to
        // nearest. Red 248 is 120 signed and gives 124 / 8 = 15. Red 255 is 127 and gives 131 / 8
        // = 16, which the clamp brings back to 15, the largest 5-bit signed value.
        const int u = std::clamp((sr + (sr >= 0 ? 4 : -4)) / 8, -16, 15);
        const int w = std::clamp((sg + (sg >= 0 ? 4 : -4)) / 8, -16, 15);
        // Masking with 31 keeps the five two's complement bits, so -1 is stored as 31. Without it
        // the sign bits would overwrite the fields above.
        wr16(p, (shrink(b_of(c), 6) << 10) | (std::uint32_t(w & 31) << 5) | std::uint32_t(u & 31));
      });
      return true;
    case FMT_X8L8V8U8:
      write_all<4>(src, count, d, [=](std::uint32_t c, std::uint8_t* p) {
        p[0] = std::uint8_t(byte_to_signed(r_of(c))), p[1] = std::uint8_t(byte_to_signed(g_of(c)));
        p[2] = std::uint8_t(b_of(c)), p[3] = 0xFF;
      });
      return true;
    case FMT_Q8W8V8U8:
      write_all<4>(src, count, d, [=](std::uint32_t c, std::uint8_t* p) {
        p[0] = std::uint8_t(byte_to_signed(r_of(c))), p[1] = std::uint8_t(byte_to_signed(g_of(c)));
        p[2] = std::uint8_t(byte_to_signed(b_of(c))), p[3] = std::uint8_t(byte_to_signed(a_of(c)));
      });
      return true;
    case FMT_V16U16:
      write_all<4>(src, count, d, [=](std::uint32_t c, std::uint8_t* p) {
        // Multiplying by 256 puts the value into the upper byte, where the reading case takes it
        // from. The range -128..127 gives -32768..32512, which fits 16 bits.
        wr16(p, std::uint32_t(std::uint16_t(std::int16_t(byte_to_signed(r_of(c)) * 256))));
        wr16(p + 2, std::uint32_t(std::uint16_t(std::int16_t(byte_to_signed(g_of(c)) * 256))));
      });
      return true;
    case FMT_G16R16:
      write_all<4>(src, count, d, [=](std::uint32_t c, std::uint8_t* p) {
        // 257 repeats the byte in both halves, 0x80 to 0x8080, so 255 reaches the full 65535 and
        // the upper byte still reads back as the original.
        wr16(p, r_of(c) * 257), wr16(p + 2, g_of(c) * 257);
      });
      return true;
    case FMT_A2B10G10R10:
      write_all<4>(src, count, d, [=](std::uint32_t c, std::uint8_t* p) {
        // Ten bits hold an 8-bit value without loss: 128 becomes 514, and 514 >> 2 on reading is
        // 128 again. Alpha keeps only four levels.
        wr32(p, (shrink(a_of(c), 2) << 30) | (shrink(b_of(c), 10) << 20) | (shrink(g_of(c), 10) << 10) |
                    shrink(r_of(c), 10));
      });
      return true;
    default: return false;
  }
}

}  // namespace gfx
