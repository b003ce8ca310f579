// The graphics layer's tables that need no GL: vertex formats, result names,
// default states.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "platform/gfx/fvf.h"
#include "platform/gfx/result.h"
#include "platform/gfx/states.h"
#include "platform/gfx/types.h"

using namespace gfx;

// A row's -1 marks an element the format lacks. The expected offsets fix one order: position with
// blend weights, normal, point size, diffuse, specular, texture coordinates. With a normal, both
// colours and two coordinate sets that gives 12, 24, 28, 32 and 40, and a stride of 48.
TEST(Fvf, DecodesSizesAndOffsets) {
  struct Case {
    std::uint32_t fvf;
    std::uint32_t stride;
    int normal, diffuse, specular, tex0, tex1;
    bool rhw;
  };
  // Sizes: position 12 (16 with rhw), normal 12, psize 4, colours 4 each,
  // texture coordinates 4 bytes per float.
  const Case cases[] = {
      {FVF_XYZ | FVF_DIFFUSE, 16, -1, 12, -1, -1, -1, false},
      {FVF_XYZRHW | FVF_DIFFUSE, 20, -1, 16, -1, -1, -1, true},
      {FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1, 28, -1, 16, -1, 20, -1, true},
      {FVF_XYZ | FVF_NORMAL | FVF_TEX1, 32, 12, -1, -1, 24, -1, false},
      {FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX2, 48, 12, 24, 28, 32, 40, false},
      {FVF_XYZ | FVF_TEX2 | fvf_texcoord_size3(0) | fvf_texcoord_size1(1), 12 + 12 + 4, -1, -1, -1, 12, 24, false},
      {FVF_XYZB3 | FVF_NORMAL, 12 + 12 + 12, 24, -1, -1, -1, -1, false},
      {FVF_XYZ | FVF_PSIZE | FVF_DIFFUSE, 20, -1, 16, -1, -1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fvf);
    const FvfLayout l = decode_fvf(c.fvf);
    // The checks below mean something only for a decoded layout, so a failure here leaves the
    // whole test, later rows included.
    ASSERT_TRUE(l.valid);
    EXPECT_EQ(l.stride, c.stride);
    // The size helper has to agree with the stride of the full decode.
    EXPECT_EQ(fvf_vertex_size(c.fvf), c.stride);
    EXPECT_EQ(l.normal, c.normal);
    EXPECT_EQ(l.diffuse, c.diffuse);
    EXPECT_EQ(l.specular, c.specular);
    EXPECT_EQ(l.tex[0], c.tex0);
    EXPECT_EQ(l.tex[1], c.tex1);
    EXPECT_EQ(l.rhw, c.rhw);
  }
}

TEST(Fvf, TexcoordDimensionsAndBlendWeights) {
  const FvfLayout l = decode_fvf(FVF_XYZ | FVF_TEX4 | fvf_texcoord_size1(0) | fvf_texcoord_size2(1) |
                                 fvf_texcoord_size3(2) | fvf_texcoord_size4(3));
  ASSERT_TRUE(l.valid);
  EXPECT_EQ(l.tex_count, 4u);
  EXPECT_EQ(l.tex_dim[0], 1u);
  EXPECT_EQ(l.tex_dim[1], 2u);
  EXPECT_EQ(l.tex_dim[2], 3u);
  EXPECT_EQ(l.tex_dim[3], 4u);
  // Set 3 follows sets of 1, 2 and 3 floats, so it starts at 12 + 24 = 36; its own 4 floats bring
  // the stride to 52.
  EXPECT_EQ(l.tex[3], 12 + 4 * (1 + 2 + 3));
  EXPECT_EQ(l.stride, 12u + 4u * 10u);

  const FvfLayout b = decode_fvf(FVF_XYZB4 | FVF_LASTBETA_UBYTE4 | FVF_NORMAL);
  ASSERT_TRUE(b.valid);
  // The last weight slot, flagged as packed indices, still counts here and still takes 4 bytes,
  // which is why the normal comes at 28.
  EXPECT_EQ(b.blend_weights, 4u);
  EXPECT_EQ(b.normal, 12 + 16);
}

TEST(Fvf, RefusesUnknownBits) {
  EXPECT_FALSE(decode_fvf(0x1).valid);                                   // reserved bit
  EXPECT_FALSE(decode_fvf(FVF_XYZ | 0x900).valid);                       // nine coordinate sets
  EXPECT_FALSE(decode_fvf(FVF_XYZ | FVF_TEX1 | fvf_texcoord_size3(1)).valid);  // size of a missing set
  EXPECT_FALSE(decode_fvf(FVF_LASTBETA_UBYTE4).valid);                   // indices without weights
  // A code that does not decode has size 0, not the size of the part that is known.
  EXPECT_EQ(fvf_vertex_size(0x1), 0u);
  // A missing position alone does not make a layout invalid; callers must look at has_position.
  EXPECT_TRUE(decode_fvf(FVF_DIFFUSE).valid);
  EXPECT_FALSE(decode_fvf(FVF_DIFFUSE).has_position);
}

TEST(Result, NamesAndSigns) {
  struct Case {
    long code;
    const char* name;
  };
  const Case cases[] = {
      {ERR_INVALIDCALL, "D3DERR_INVALIDCALL"},     {ERR_DEVICELOST, "D3DERR_DEVICELOST"},
      {ERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},   {ERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
      {ERR_OUTOFMEMORY, "E_OUTOFMEMORY"},          {ERR_FAIL, "E_FAIL"},
      {ERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"}, {ERR_INVALIDDATA, "D3DXERR_INVALIDDATA"},
      {OK, "D3D_OK"},
  };
  for (const Case& c : cases) EXPECT_STREQ(error_name(c.code), c.name);
  // The classic 32-bit codes, whether they arrive signed or unsigned.
  EXPECT_EQ(ERR_INVALIDCALL, -2005530516L);
  // With a 64-bit long this stays positive, 2289436780, while the constant is that number minus
  // 2^32. The lookup has to accept both forms.
  EXPECT_STREQ(error_name(long(0x8876086CL)), "D3DERR_INVALIDCALL");
  EXPECT_STREQ(error_name(-12345), "Unknown");
  EXPECT_STREQ(error_name(0x123456789L), "Unknown");
  EXPECT_TRUE(failed(ERR_INVALIDCALL));
  EXPECT_TRUE(succeeded(OK));
}

TEST(States, ClassicDefaults) {
  struct Case {
    std::uint32_t state, value;
  };
  // Float states are held as their bit patterns: 0x3F800000 is 1.0f and 0x42800000 is 64.0f. The
  // last two rows use bare state numbers and expect 0.
  const Case cases[] = {
      {RS_FILLMODE, 3},          {RS_SHADEMODE, 2},        {RS_ZWRITEENABLE, 1},    {RS_SRCBLEND, 2},
      {RS_DESTBLEND, 1},         {RS_CULLMODE, 3},         {RS_ZFUNC, 4},           {RS_ALPHAFUNC, 8},
      {RS_STENCILMASK, ~0u},     {RS_STENCILFUNC, 8},      {RS_TEXTUREFACTOR, ~0u}, {RS_LIGHTING, 1},
      {RS_COLORVERTEX, 1},       {RS_DIFFUSEMATERIALSOURCE, 1}, {RS_SPECULARMATERIALSOURCE, 2},
      {RS_FOGEND, 0x3F800000u},  {RS_POINTSIZE, 0x3F800000u}, {RS_POINTSIZE_MAX, 0x42800000u},
      {RS_COLORWRITEENABLE, 15}, {RS_BLENDOP, 1},          {RS_MULTISAMPLEMASK, ~0u}, {0, 0}, {61, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(default_render_state(c.state, true), c.value) << c.state;
  EXPECT_EQ(default_render_state(RS_ZENABLE, true), 1u);
  EXPECT_EQ(default_render_state(RS_ZENABLE, false), 0u);

  // Stage defaults depend on the stage: the colour operation is 4 on stage 0 but 1 on stage 1, and
  // the coordinate index of stage 3 is 3. Stage 8 answers 0.
  EXPECT_EQ(default_stage_state(0, TSS_COLOROP), 4u);
  EXPECT_EQ(default_stage_state(1, TSS_COLOROP), 1u);
  EXPECT_EQ(default_stage_state(0, TSS_ALPHAOP), 2u);
  EXPECT_EQ(default_stage_state(3, TSS_TEXCOORDINDEX), 3u);
  EXPECT_EQ(default_stage_state(2, TSS_COLORARG1), 2u);
  EXPECT_EQ(default_stage_state(2, TSS_MAGFILTER), 1u);
  EXPECT_EQ(default_stage_state(2, TSS_ADDRESSU), 1u);
  EXPECT_EQ(default_stage_state(8, TSS_COLOROP), 0u);
  EXPECT_TRUE(is_render_state(RS_WRAP7));
  EXPECT_FALSE(is_render_state(11));
  EXPECT_FALSE(is_stage_state(12));
  EXPECT_FALSE(is_stage_state(0));
}

// Only a few cells are set, so a default Matrix must start as identity: st.m[3][0] is s.m[3][3] *
// t.m[3][0] = 1 * 1. In the other order the translation is scaled too, 1 * 2 = 2.
TEST(Types, MatrixProductIsRowVectorOrder) {
  Matrix t;  // translation by (1, 2, 3)
  t.m[3][0] = 1;
  t.m[3][1] = 2;
  t.m[3][2] = 3;
  Matrix s;  // scale by 2
  s.m[0][0] = s.m[1][1] = s.m[2][2] = 2;
  // v * (t * s): translate first, then scale.
  const Matrix ts = t * s;
  EXPECT_FLOAT_EQ(ts.m[3][0], 2);
  EXPECT_FLOAT_EQ(ts.m[3][2], 6);
  const Matrix st = s * t;
  EXPECT_FLOAT_EQ(st.m[3][0], 1);
  EXPECT_FLOAT_EQ(st.m[0][0], 2);
}

TEST(Types, FormatFacts) {
  EXPECT_EQ(format_info(FMT_D24S8).stencil_bits, 8u);
  EXPECT_EQ(format_info(FMT_D16).stencil_bits, 0u);
  EXPECT_TRUE(format_info(FMT_D16).is_depth);
  EXPECT_FALSE(format_info(FMT_X8R8G8B8).has_alpha);
  EXPECT_TRUE(format_info(FMT_A8R8G8B8).has_alpha);
  EXPECT_TRUE(format_info(FMT_DXT5).compressed);
  // The four characters D, X, T, 1 with the first in the lowest byte.
  EXPECT_EQ(FMT_DXT1, 0x31545844u);
  const ColorValue c = color_value(0x80FF4000u);
  EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.g, 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.b, 0.0f);
}

TEST(Types, FloatColoursPackRoundedAndSaturated) {
  // Values are scaled by 255 and rounded to nearest: 0.5 gives 127.5 and so 128, 0.002 gives 0.51
  // and so 1. Out-of-range input is clamped, and NaN becomes 0.
  const std::pair<float, int> bytes[] = {{0.5f, 128}, {0.2f, 51},   {1.7f, 255}, {-0.1f, 0}, {0.002f, 1},
                                         {1.0f, 255}, {0.0f, 0},    {0.999f, 255}, {std::nanf(""), 0}};
  for (const auto& [f, want] : bytes) EXPECT_EQ(int(color_byte(f)), want) << f;
  // ColorValue lists red first, the packed word alpha first: 0.8 * 255 = 204 is the leading 0xCC.
  EXPECT_EQ(color_argb(ColorValue{1.0f, 0.5f, 0.2f, 0.8f}), 0xCCFF8033u);
  // Bytes back to floats and packed again give the same word.
  EXPECT_EQ(color_argb(color_value(0x80FF4001u)), 0x80FF4001u);
}
