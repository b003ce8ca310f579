/*
 * Turns a vertex format code into byte offsets by walking the fields in their fixed memory order
 * with a running offset, which ends as the stride. A rejected code returns before the layout is
 * touched, so fvf_vertex_size gets 0 for it. For example, 0x112 gives position at 0, normal at 12,
 * one two-float coordinate set at 24 and stride 32.
 */
#include "platform/gfx/fvf.h"

namespace gfx {

FvfLayout decode_fvf(std::uint32_t fvf) {
  FvfLayout l;
  const unsigned tex_count = (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
  // The layout holds eight sets at most; with eight, the shift below would reach 32, hence its own
  // guard.
  if ((fvf & FVF_RESERVED) != 0 || tex_count > 8) return l;
  // Size bits of coordinate sets that do not exist must be clear.
  if (tex_count < 8 && (fvf >> (16 + tex_count * 2)) != 0) return l;

  std::uint32_t off = 0;
  const std::uint32_t pos = fvf & FVF_POSITION_MASK;
  if (pos != 0) {
    l.has_position = true;
    l.position = 0;
    if (pos == FVF_XYZRHW) {
      l.rhw = true;
      off = 16;
    } else {
      off = 12;
      if (pos >= FVF_XYZB1) {
        l.blend_weights = (pos - FVF_XYZRHW) / 2;  // XYZB1 (0x6) has one weight
        off += 4 * l.blend_weights;
      }
    }
  } else if (fvf & FVF_LASTBETA_UBYTE4) {
    return l;  // index bytes need blend weights
  }
  if (fvf & FVF_NORMAL) {
    l.normal = int(off);
    off += 12;
  }
  if (fvf & FVF_PSIZE) {
    l.psize = int(off);
    off += 4;
  }
  if (fvf & FVF_DIFFUSE) {
    l.diffuse = int(off);
    off += 4;
  }
  if (fvf & FVF_SPECULAR) {
    l.specular = int(off);
    off += 4;
  }
  l.tex_count = tex_count;
  for (unsigned i = 0; i < tex_count; ++i) {
    static const unsigned dims[4] = {2, 3, 4, 1};
    l.tex_dim[i] = dims[(fvf >> (16 + i * 2)) & 3];
    l.tex[i] = int(off);
    off += 4 * l.tex_dim[i];
  }
  l.stride = off;
  l.valid = true;
  return l;
}

std::uint32_t fvf_vertex_size(std::uint32_t fvf) { return decode_fvf(fvf).stride; }

}  // namespace gfx
