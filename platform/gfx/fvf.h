// Flexible vertex formats: the bit code that says which fields a vertex has,
// decoded to its size and the offset of every field.
#pragma once

#include <cstdint>

namespace gfx {

enum : std::uint32_t {
  FVF_XYZ = 0x002,
  FVF_XYZRHW = 0x004,
  FVF_XYZB1 = 0x006,
  FVF_XYZB2 = 0x008,
  FVF_XYZB3 = 0x00a,
  FVF_XYZB4 = 0x00c,
  FVF_XYZB5 = 0x00e,
  FVF_POSITION_MASK = 0x00e,
  FVF_NORMAL = 0x010,
  FVF_PSIZE = 0x020,
  FVF_DIFFUSE = 0x040,
  FVF_SPECULAR = 0x080,
  FVF_TEXCOUNT_MASK = 0xf00,
  FVF_TEXCOUNT_SHIFT = 8,
  FVF_TEX0 = 0x000,
  FVF_TEX1 = 0x100,
  FVF_TEX2 = 0x200,
  FVF_TEX3 = 0x300,
  FVF_TEX4 = 0x400,
  FVF_TEX5 = 0x500,
  FVF_TEX6 = 0x600,
  FVF_TEX7 = 0x700,
  FVF_TEX8 = 0x800,
  FVF_LASTBETA_UBYTE4 = 0x1000,
  FVF_RESERVED = 0xE001,
};

// The size code of texture-coordinate set `index` (two bits from bit 16):
// 0 two floats (the default), 1 three, 2 four, 3 one.
constexpr std::uint32_t fvf_texcoord_size1(unsigned index) { return 3u << (index * 2 + 16); }
constexpr std::uint32_t fvf_texcoord_size2(unsigned) { return 0u; }
constexpr std::uint32_t fvf_texcoord_size3(unsigned index) { return 1u << (index * 2 + 16); }
constexpr std::uint32_t fvf_texcoord_size4(unsigned index) { return 2u << (index * 2 + 16); }

struct FvfLayout {
  bool valid = false;       // known bits only, at most eight coordinate sets
  std::uint32_t stride = 0;  // bytes per vertex
  bool has_position = false;
  bool rhw = false;          // pre-transformed: x, y in pixels, z, 1/w
  unsigned blend_weights = 0;
  int position = -1;         // byte offsets, -1 when the field is absent
  int normal = -1;
  int psize = -1;
  int diffuse = -1;
  int specular = -1;
  unsigned tex_count = 0;
  int tex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  unsigned tex_dim[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // floats per set, 1 to 4
};

FvfLayout decode_fvf(std::uint32_t fvf);

// Bytes per vertex, 0 for an invalid code.
std::uint32_t fvf_vertex_size(std::uint32_t fvf);

}  // namespace gfx
