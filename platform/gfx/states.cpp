/*
 * Answers what value each render state and texture-stage state starts with, and whether a number
 * names a state at all. The functions are plain switches that keep no data, so a result depends on
 * the arguments alone. The two default functions give 0 for numbers they don't know, and 0 is also
 * the true default of many states. A caller that must tell the two apart has to ask the matching
 * is_ function. A new state therefore needs its number accepted there and, if it does not start at
 * 0, a case in the default switch.
 */
#include "platform/gfx/states.h"

#include "platform/gfx/types.h"

namespace gfx {

// Each default comes back as one 32-bit word, whatever the state's kind: enums and flags as they
// are, fractional values through float_bits. Writing a plain 1 for a float state such as RS_FOGEND
// would store the integer 1 and not 1.0.
std::uint32_t default_render_state(std::uint32_t state, bool has_depth_buffer) {
  switch (state) {
    case RS_ZENABLE: return has_depth_buffer ? ZB_TRUE : ZB_FALSE;
    case RS_FILLMODE: return FILL_SOLID;
    case RS_SHADEMODE: return SHADE_GOURAUD;
    case RS_LINEPATTERN: return 0;
    case RS_ZWRITEENABLE: return 1;
    case RS_ALPHATESTENABLE: return 0;
    case RS_LASTPIXEL: return 1;
    // ONE and ZERO with BLENDOP_ADD further down make source * 1 + destination * 0, so turning on
    // blending alone changes nothing until the factors are set as well.
    case RS_SRCBLEND: return BLEND_ONE;
    case RS_DESTBLEND: return BLEND_ZERO;
    case RS_CULLMODE: return CULL_CCW;
    case RS_ZFUNC: return CMP_LESSEQUAL;
    case RS_ALPHAREF: return 0;
    case RS_ALPHAFUNC: return CMP_ALWAYS;
    case RS_DITHERENABLE: return 0;
    case RS_ALPHABLENDENABLE: return 0;
    case RS_FOGENABLE: return 0;
    case RS_SPECULARENABLE: return 0;
    case RS_ZVISIBLE: return 0;
    case RS_FOGCOLOR: return 0;
    case RS_FOGTABLEMODE: return FOG_NONE;
    case RS_FOGSTART: return float_bits(0.0f);
    case RS_FOGEND: return float_bits(1.0f);
    case RS_FOGDENSITY: return float_bits(1.0f);
    case RS_EDGEANTIALIAS: return 0;
    case RS_ZBIAS: return 0;
    case RS_RANGEFOGENABLE: return 0;
    case RS_STENCILENABLE: return 0;
    case RS_STENCILFAIL: return STENCILOP_KEEP;
    case RS_STENCILZFAIL: return STENCILOP_KEEP;
    case RS_STENCILPASS: return STENCILOP_KEEP;
    case RS_STENCILFUNC: return CMP_ALWAYS;
    case RS_STENCILREF: return 0;
    // All bits set, so neither stencil comparisons nor stencil writes lose a bit before the
    // program chooses a mask.
    case RS_STENCILMASK: return 0xFFFFFFFFu;
    case RS_STENCILWRITEMASK: return 0xFFFFFFFFu;
    case RS_TEXTUREFACTOR: return 0xFFFFFFFFu;
    case RS_CLIPPING: return 1;
    case RS_LIGHTING: return 1;
    case RS_AMBIENT: return 0;
    case RS_FOGVERTEXMODE: return FOG_NONE;
    case RS_COLORVERTEX: return 1;
    case RS_LOCALVIEWER: return 1;
    case RS_NORMALIZENORMALS: return 0;
    case RS_DIFFUSEMATERIALSOURCE: return MCS_COLOR1;
    case RS_SPECULARMATERIALSOURCE: return MCS_COLOR2;
    case RS_AMBIENTMATERIALSOURCE: return MCS_MATERIAL;
    case RS_EMISSIVEMATERIALSOURCE: return MCS_MATERIAL;
    case RS_VERTEXBLEND: return 0;
    case RS_CLIPPLANEENABLE: return 0;
    case RS_SOFTWAREVERTEXPROCESSING: return 0;
    case RS_POINTSIZE: return float_bits(1.0f);
    case RS_POINTSIZE_MIN: return float_bits(0.0f);
    case RS_POINTSPRITEENABLE: return 0;
    case RS_POINTSCALEENABLE: return 0;
    case RS_POINTSCALE_A: return float_bits(1.0f);
    case RS_POINTSCALE_B: return float_bits(0.0f);
    case RS_POINTSCALE_C: return float_bits(0.0f);
    case RS_MULTISAMPLEANTIALIAS: return 1;
    case RS_MULTISAMPLEMASK: return 0xFFFFFFFFu;
    case RS_PATCHEDGESTYLE: return 0;
    case RS_PATCHSEGMENTS: return float_bits(1.0f);
    case RS_DEBUGMONITORTOKEN: return 0;
    case RS_POINTSIZE_MAX: return float_bits(64.0f);
    case RS_INDEXEDVERTEXBLENDENABLE: return 0;
    // All four channels are writable at the start; leaving out a flag here would keep that channel
    // of the target unchanged by drawing.
    case RS_COLORWRITEENABLE: return COLORWRITE_RED | COLORWRITE_GREEN | COLORWRITE_BLUE | COLORWRITE_ALPHA;
    case RS_TWEENFACTOR: return float_bits(0.0f);
    case RS_BLENDOP: return BLENDOP_ADD;
    case RS_POSITIONORDER: return 3;  // cubic
    case RS_NORMALORDER: return 1;    // linear
    default: return 0;                // the wrap states and unused numbers
  }
}

// The named states must match the cases of default_render_state. A state listed only there would
// have a default and still be reported as unknown here.
bool is_render_state(std::uint32_t state) {
  switch (state) {
    case RS_ZENABLE: case RS_FILLMODE: case RS_SHADEMODE: case RS_LINEPATTERN: case RS_ZWRITEENABLE:
    case RS_ALPHATESTENABLE: case RS_LASTPIXEL: case RS_SRCBLEND: case RS_DESTBLEND: case RS_CULLMODE:
    case RS_ZFUNC: case RS_ALPHAREF: case RS_ALPHAFUNC: case RS_DITHERENABLE: case RS_ALPHABLENDENABLE:
    case RS_FOGENABLE: case RS_SPECULARENABLE: case RS_ZVISIBLE: case RS_FOGCOLOR: case RS_FOGTABLEMODE:
    case RS_FOGSTART: case RS_FOGEND: case RS_FOGDENSITY: case RS_EDGEANTIALIAS: case RS_ZBIAS:
    case RS_RANGEFOGENABLE: case RS_STENCILENABLE: case RS_STENCILFAIL: case RS_STENCILZFAIL:
    case RS_STENCILPASS: case RS_STENCILFUNC: case RS_STENCILREF: case RS_STENCILMASK:
    case RS_STENCILWRITEMASK: case RS_TEXTUREFACTOR: case RS_CLIPPING: case RS_LIGHTING: case RS_AMBIENT:
    case RS_FOGVERTEXMODE: case RS_COLORVERTEX: case RS_LOCALVIEWER: case RS_NORMALIZENORMALS:
    case RS_DIFFUSEMATERIALSOURCE: case RS_SPECULARMATERIALSOURCE: case RS_AMBIENTMATERIALSOURCE:
    case RS_EMISSIVEMATERIALSOURCE: case RS_VERTEXBLEND: case RS_CLIPPLANEENABLE:
    case RS_SOFTWAREVERTEXPROCESSING: case RS_POINTSIZE: case RS_POINTSIZE_MIN: case RS_POINTSPRITEENABLE:
    case RS_POINTSCALEENABLE: case RS_POINTSCALE_A: case RS_POINTSCALE_B: case RS_POINTSCALE_C:
    case RS_MULTISAMPLEANTIALIAS: case RS_MULTISAMPLEMASK: case RS_PATCHEDGESTYLE: case RS_PATCHSEGMENTS:
    case RS_DEBUGMONITORTOKEN: case RS_POINTSIZE_MAX: case RS_INDEXEDVERTEXBLENDENABLE:
    case RS_COLORWRITEENABLE: case RS_TWEENFACTOR: case RS_BLENDOP: case RS_POSITIONORDER: case RS_NORMALORDER:
      return true;
    default:
      // The wrap states are tested as one range, which relies on RS_WRAP0 to RS_WRAP7 being
      // consecutive numbers. They have no case of their own in default_render_state and get their
      // 0 from its default branch.
      return state >= RS_WRAP0 && state <= RS_WRAP7;
  }
}

// Only the colour operation, the alpha operation and the coordinate index depend on the stage; the
// other types start alike on each stage.
std::uint32_t default_stage_state(std::uint32_t stage, std::uint32_t type) {
  if (stage >= max_texture_stages) return 0;
  switch (type) {
    // Stage 0 multiplies its texture with the current colour and later stages are off, so a fresh
    // device textures with one stage. Stage 1 joins in only after its operation is changed from
    // TOP_DISABLE.
    case TSS_COLOROP: return stage == 0 ? TOP_MODULATE : TOP_DISABLE;
    case TSS_COLORARG1: return TA_TEXTURE;
    case TSS_COLORARG2: return TA_CURRENT;
    case TSS_ALPHAOP: return stage == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
    case TSS_ALPHAARG1: return TA_TEXTURE;
    case TSS_ALPHAARG2: return TA_CURRENT;
    case TSS_BUMPENVMAT00:
    case TSS_BUMPENVMAT01:
    case TSS_BUMPENVMAT10:
    case TSS_BUMPENVMAT11: return float_bits(0.0f);
    // Each stage starts with the coordinate set of its own number: stage 2 reads set 2.
    case TSS_TEXCOORDINDEX: return stage;
    case TSS_ADDRESSU:
    case TSS_ADDRESSV:
    case TSS_ADDRESSW: return TADDRESS_WRAP;
    case TSS_BORDERCOLOR: return 0;
    case TSS_MAGFILTER: return TEXF_POINT;
    case TSS_MINFILTER: return TEXF_POINT;
    case TSS_MIPFILTER: return TEXF_NONE;
    case TSS_MIPMAPLODBIAS: return float_bits(0.0f);
    case TSS_MAXMIPLEVEL: return 0;
    case TSS_MAXANISOTROPY: return 1;
    case TSS_BUMPENVLSCALE:
    case TSS_BUMPENVLOFFSET: return float_bits(0.0f);
    case TSS_TEXTURETRANSFORMFLAGS: return TTFF_DISABLE;
    case TSS_COLORARG0:
    case TSS_ALPHAARG0:
    case TSS_RESULTARG: return TA_CURRENT;
    default: return 0;
  }
}

bool is_stage_state(std::uint32_t type) {
  // Valid types run from 1 to stage_state_count - 1 with two gaps, 12 and 29 to 31. So 11, 13, 28
  // and 32 pass if they lie below the count, while 0, 12 and 30 are refused.
  return type >= 1 && type < stage_state_count && type != 12 && (type < 29 || type > 31);
}

}  // namespace gfx
