// Translation of the shadow state to fixed-function GL.
//
// Every render state belongs to one group (the table below). Setting a state
// re-applies its group at once when the group stands alone (blend factors,
// depth function, stencil...), or marks it for the next draw when it depends
// on the vertex format, the viewport or other groups (lighting, projection,
// points, clip planes). Texture-stage combiners are applied at once; texture
// coordinates, texture matrices and sampler parameters at the next draw.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/gfx/devimpl.h"
#include "platform/gfx/states.h"

namespace gfx {

namespace {

// What has to be sent to GL together when one render state changes. GL often takes several states
// in one call, so a group stands for the call rather than for the state. The groups up to
// PointSprite make their GL calls in apply_render_state(); those whose names start with Draw only
// set a dirty bit there and are worked out in flush().
enum class Group : std::uint8_t {
  None,
  DepthTest,
  DepthWrite,
  DepthFunc,
  Fill,
  Shade,
  LinePattern,
  AlphaTestEnable,
  AlphaFunc,
  BlendEnable,
  BlendFunc,
  BlendOp,
  Cull,
  Dither,
  Fog,
  FogColor,
  FogParams,
  StencilEnable,
  StencilFunc,
  StencilOps,
  StencilWriteMask,
  TextureFactor,
  ColorWrite,
  Multisample,
  EdgeAntialias,
  Ambient,
  LocalViewer,
  Normalize,
  PointSprite,
  // draw-time groups
  DrawLighting,
  DrawProjection,
  DrawPoints,
  DrawClipPlanes,
};

// Maps the number of a render state to its group. A state that is not listed stays Group::None:
// its value sits in the shadow copy and no GL call follows. A new state therefore needs a line
// here as well as a case in apply_render_state().
struct GroupTable {
  std::array<Group, render_state_count> g{};
  GroupTable() {
    g.fill(Group::None);
    g[RS_ZENABLE] = Group::DepthTest;
    g[RS_ZWRITEENABLE] = Group::DepthWrite;
    g[RS_ZFUNC] = Group::DepthFunc;
    g[RS_FILLMODE] = Group::Fill;
    g[RS_SHADEMODE] = Group::Shade;
    g[RS_LINEPATTERN] = Group::LinePattern;
    g[RS_ALPHATESTENABLE] = Group::AlphaTestEnable;
    g[RS_ALPHAREF] = g[RS_ALPHAFUNC] = Group::AlphaFunc;
    g[RS_ALPHABLENDENABLE] = Group::BlendEnable;
    g[RS_SRCBLEND] = g[RS_DESTBLEND] = Group::BlendFunc;
    g[RS_BLENDOP] = Group::BlendOp;
    g[RS_CULLMODE] = Group::Cull;
    g[RS_DITHERENABLE] = Group::Dither;
    g[RS_FOGENABLE] = g[RS_FOGTABLEMODE] = g[RS_FOGVERTEXMODE] = Group::Fog;
    g[RS_FOGCOLOR] = Group::FogColor;
    g[RS_FOGSTART] = g[RS_FOGEND] = g[RS_FOGDENSITY] = Group::FogParams;
    g[RS_STENCILENABLE] = Group::StencilEnable;
    g[RS_STENCILFUNC] = g[RS_STENCILREF] = g[RS_STENCILMASK] = Group::StencilFunc;
    g[RS_STENCILFAIL] = g[RS_STENCILZFAIL] = g[RS_STENCILPASS] = Group::StencilOps;
    g[RS_STENCILWRITEMASK] = Group::StencilWriteMask;
    g[RS_TEXTUREFACTOR] = Group::TextureFactor;
    g[RS_COLORWRITEENABLE] = Group::ColorWrite;
    g[RS_MULTISAMPLEANTIALIAS] = Group::Multisample;
    g[RS_EDGEANTIALIAS] = Group::EdgeAntialias;
    g[RS_AMBIENT] = Group::Ambient;
    g[RS_LOCALVIEWER] = Group::LocalViewer;
    g[RS_NORMALIZENORMALS] = Group::Normalize;
    g[RS_POINTSPRITEENABLE] = Group::PointSprite;
    g[RS_LIGHTING] = g[RS_COLORVERTEX] = g[RS_SPECULARENABLE] = Group::DrawLighting;
    g[RS_DIFFUSEMATERIALSOURCE] = g[RS_SPECULARMATERIALSOURCE] = Group::DrawLighting;
    g[RS_AMBIENTMATERIALSOURCE] = g[RS_EMISSIVEMATERIALSOURCE] = Group::DrawLighting;
    g[RS_ZBIAS] = Group::DrawProjection;
    g[RS_POINTSIZE] = g[RS_POINTSIZE_MIN] = g[RS_POINTSIZE_MAX] = Group::DrawPoints;
    g[RS_POINTSCALEENABLE] = g[RS_POINTSCALE_A] = g[RS_POINTSCALE_B] = g[RS_POINTSCALE_C] = Group::DrawPoints;
    g[RS_CLIPPLANEENABLE] = Group::DrawClipPlanes;
  }
};
// Filled by its constructor during static initialisation, so no initialiser of a static object in
// another source file may reach apply_render_state().
const GroupTable kGroups;

// The state's value is the index, so the order of the entries is part of the mapping: 2 gives
// GL_LESS, 4 gives GL_LEQUAL. Zero and values above 8 let everything pass.
GLenum gl_compare(std::uint32_t v) {
  static const GLenum t[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return v < 9 ? t[v] : GL_ALWAYS;
}

// Indexed by the state's value: 5 gives GL_SRC_ALPHA, 6 its inverse. Zero and values past the
// table give GL_ONE. A setting that names both factors at once is taken apart in the BlendFunc
// group before it gets here; this function sees one factor at a time.
GLenum gl_blend(std::uint32_t v) {
  static const GLenum t[] = {GL_ONE,
                             GL_ZERO,
                             GL_ONE,
                             GL_SRC_COLOR,
                             GL_ONE_MINUS_SRC_COLOR,
                             GL_SRC_ALPHA,
                             GL_ONE_MINUS_SRC_ALPHA,
                             GL_DST_ALPHA,
                             GL_ONE_MINUS_DST_ALPHA,
                             GL_DST_COLOR,
                             GL_ONE_MINUS_DST_COLOR,
                             GL_SRC_ALPHA_SATURATE,
                             GL_SRC_ALPHA,
                             GL_ONE_MINUS_SRC_ALPHA};
  return v < 14 ? t[v] : GL_ONE;
}

// Indexed by the state's value. Entries 4 and 5 stop at the ends of the stencil range, while 7 and
// 8 wrap around; the two pairs must not be swapped. Zero and unknown values leave the stencil
// buffer as it is.
GLenum gl_stencil_op(std::uint32_t v) {
  static const GLenum t[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return v < 9 ? t[v] : GL_KEEP;
}

// Indexed by the state's value, with 0 and unknown values falling back to plain addition. GL_MIN
// and GL_MAX ignore the blend factors.
GLenum gl_blend_equation(std::uint32_t v) {
  static const GLenum t[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
  return v < 6 ? t[v] : GL_FUNC_ADD;
}

void enable(GLenum cap, bool on) {
  if (on)
    glEnable(cap);
  else
    glDisable(cap);
}

// ---- texture combiners
struct Source {
  // The defaults read the running result unchanged, which on unit 0 is the vertex colour.
  GLenum src = GL_PREVIOUS;
  GLenum operand = GL_SRC_COLOR;
};

// One half, colour or alpha, of a unit's combiner setup. apply_combiner() sends all three sources
// whatever the mode, so the ones a mode does not read must still hold values GL accepts for that
// half.
struct Combine {
  GLenum mode = GL_REPLACE;
  Source s[3];
  // Multiplies the combined result. GL accepts 1, 2 and 4 only.
  GLfloat scale = 1.0f;
};

// Splits a stage argument into what is read (the bits under TA_SELECTMASK) and how (the flag
// bits). TA_TEXTURE with TA_COMPLEMENT becomes GL_TEXTURE with GL_ONE_MINUS_SRC_COLOR; adding
// TA_ALPHAREPLICATE turns the operand into GL_ONE_MINUS_SRC_ALPHA.
Source source_of(std::uint32_t arg, bool alpha) {
  Source s;
  switch (arg & TA_SELECTMASK) {
    case TA_DIFFUSE: s.src = GL_PRIMARY_COLOR; break;
    case TA_TEXTURE: s.src = GL_TEXTURE; break;
    // GL has one constant colour per unit: it holds the stage's own
    // constant when the stage reads it, else the texture factor.
    case TA_TFACTOR:
    case TA_CONSTANT: s.src = GL_CONSTANT; break;
    // GL's combiners cannot read the specular colour or a temporary register:
    // the nearest meaning is the diffuse colour and the running result.
    case TA_SPECULAR: s.src = GL_PRIMARY_COLOR; break;
    case TA_CURRENT:
    case TA_TEMP:
    default: s.src = GL_PREVIOUS; break;
  }
  // The alpha half of a GL combiner takes alpha operands only; a colour operand there is a GL
  // error. That is why `alpha` forces the same branch as the replicate flag.
  const bool comp = (arg & TA_COMPLEMENT) != 0;
  if (alpha || (arg & TA_ALPHAREPLICATE))
    s.operand = comp ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
  else
    s.operand = comp ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
  return s;
}

// Reads the alpha of the same source and keeps an inversion that was already asked for: one minus
// colour becomes one minus alpha, not plain alpha.
Source as_alpha(Source s) {
  s.operand = (s.operand == GL_ONE_MINUS_SRC_COLOR || s.operand == GL_ONE_MINUS_SRC_ALPHA) ? GL_ONE_MINUS_SRC_ALPHA
                                                                                            : GL_SRC_ALPHA;
  return s;
}

// Flips the inversion instead of setting it, so an argument that was already complemented comes
// back plain: 1 - (1 - x) = x. The default case is GL_ONE_MINUS_SRC_ALPHA turning into
// GL_SRC_ALPHA.
Source complemented(Source s) {
  switch (s.operand) {
    case GL_SRC_COLOR: s.operand = GL_ONE_MINUS_SRC_COLOR; break;
    case GL_ONE_MINUS_SRC_COLOR: s.operand = GL_SRC_COLOR; break;
    case GL_SRC_ALPHA: s.operand = GL_ONE_MINUS_SRC_ALPHA; break;
    default: s.operand = GL_SRC_ALPHA; break;
  }
  return s;
}

Source fixed(GLenum src, GLenum operand) { return Source{src, operand}; }

// Turns one stage operation into GL's combiner mode and argument order. Arguments 1 and 2 usually
// become GL's sources 0 and 1; argument 0 matters only to TOP_MULTIPLYADD and TOP_LERP. `combine3`
// tells whether the multiply-and-add mode exists; without it the operations that need it take a
// simpler form.
Combine combine_for(std::uint32_t op, std::uint32_t a0, std::uint32_t a1, std::uint32_t a2, bool alpha, bool combine3) {
  const Source s0 = source_of(a0, alpha), s1 = source_of(a1, alpha), s2 = source_of(a2, alpha);
  const GLenum alpha_op = GL_SRC_ALPHA, inv_alpha = GL_ONE_MINUS_SRC_ALPHA;
  const Source pass = fixed(GL_PREVIOUS, alpha ? GLenum(GL_SRC_ALPHA) : GLenum(GL_SRC_COLOR));
  Combine c;
  // Unused slots get the running result, with an operand that fits the half being built.
  c.s[0] = c.s[1] = c.s[2] = pass;
  auto two = [&](GLenum mode, GLfloat scale = 1.0f) {
    c.mode = mode;
    c.s[0] = s1;
    c.s[1] = s2;
    c.scale = scale;
  };
  // GL computes source0 * source2 + source1 * (1 - source2), so the factor has to go into the
  // third slot. With a1 = 0.8, a2 = 0.4 and a factor of 0.25 the result is 0.2 + 0.3 = 0.5.
  auto lerp = [&](Source factor) {  // a1 * f + a2 * (1 - f)
    c.mode = GL_INTERPOLATE;
    c.s[0] = s1;
    c.s[1] = s2;
    c.s[2] = factor;
  };
  // GL_MODULATE_ADD_ATI computes source0 * source2 + source1: the term to add sits in the middle
  // slot, between the two factors. Without that mode only the product is kept and the added term
  // is dropped.
  auto mad = [&](Source x, Source y, Source add) {  // x * y + add
    if (combine3) {
      c.mode = GL_MODULATE_ADD_ATI;
      c.s[0] = x;
      c.s[1] = add;
      c.s[2] = y;
    } else {
      c.mode = GL_MODULATE;
      c.s[0] = x;
      c.s[1] = y;
    }
  };
  switch (op) {
    case TOP_SELECTARG1: c.mode = GL_REPLACE; c.s[0] = s1; break;
    case TOP_SELECTARG2: c.mode = GL_REPLACE; c.s[0] = s2; break;
    case TOP_MODULATE: two(GL_MODULATE); break;
    case TOP_MODULATE2X: two(GL_MODULATE, 2.0f); break;
    case TOP_MODULATE4X: two(GL_MODULATE, 4.0f); break;
    case TOP_PREMODULATE: two(GL_MODULATE); break;
    case TOP_ADD: two(GL_ADD); break;
    case TOP_ADDSIGNED: two(GL_ADD_SIGNED); break;
    case TOP_ADDSIGNED2X: two(GL_ADD_SIGNED, 2.0f); break;
    case TOP_SUBTRACT: two(GL_SUBTRACT); break;
    // Written as a2 * (1 - a1) + a1 to fit mad(). Two inputs of 0.5 give 0.75; the plain GL_ADD
    // used without combine3 gives 1.0 for them.
    case TOP_ADDSMOOTH:  // a1 + a2 * (1 - a1)
      if (combine3)
        mad(s2, complemented(s1), s1);
      else
        two(GL_ADD);
      break;
    case TOP_BLENDDIFFUSEALPHA: lerp(fixed(GL_PRIMARY_COLOR, alpha_op)); break;
    case TOP_BLENDTEXTUREALPHA: lerp(fixed(GL_TEXTURE, alpha_op)); break;
    case TOP_BLENDFACTORALPHA: lerp(fixed(GL_CONSTANT, alpha_op)); break;
    case TOP_BLENDCURRENTALPHA: lerp(fixed(GL_PREVIOUS, alpha_op)); break;
    // Argument 1 is taken as already multiplied by the texture's alpha, so it is added whole. The
    // form without combine3 weighs it by that alpha once more: with a1 = 0.4, a2 = 0.6 and alpha
    // 0.5 the first form gives 0.7, the second 0.5.
    case TOP_BLENDTEXTUREALPHAPM:  // a1 + a2 * (1 - texture alpha)
      if (combine3)
        mad(s2, fixed(GL_TEXTURE, inv_alpha), s1);
      else
        lerp(fixed(GL_TEXTURE, alpha_op));
      break;
    // In these four operations argument 1 appears twice, once as colour and once as alpha, one of
    // them as a factor for argument 2 and the other as the term to add.
    case TOP_MODULATEALPHA_ADDCOLOR: mad(as_alpha(s1), s2, s1); break;
    case TOP_MODULATECOLOR_ADDALPHA: mad(s1, s2, as_alpha(s1)); break;
    case TOP_MODULATEINVALPHA_ADDCOLOR: mad(complemented(as_alpha(s1)), s2, s1); break;
    case TOP_MODULATEINVCOLOR_ADDALPHA: mad(complemented(s1), s2, as_alpha(s1)); break;
    // GL_DOT3_RGBA is a mode for the colour half only, and it writes the dot product to alpha too.
    // The alpha half still needs a mode that GL accepts there.
    case TOP_DOTPRODUCT3:
      if (alpha)
        two(GL_MODULATE);  // the colour result replaces alpha anyway
      else
        two(GL_DOT3_RGBA);
      break;
    case TOP_MULTIPLYADD: mad(s1, s2, s0); break;
    case TOP_LERP:  // a0 * a1 + (1 - a0) * a2
      c.mode = GL_INTERPOLATE;
      c.s[0] = s1;
      c.s[1] = s2;
      c.s[2] = s0;
      break;
    case TOP_DISABLE:
    case TOP_BUMPENVMAP:
    case TOP_BUMPENVMAPLUMINANCE:
    default:
      // Pass the running result on (bump mapping has no fixed-function GL form).
      c.mode = GL_REPLACE;
      c.s[0] = pass;
      break;
  }
  return c;
}

// Tells whether the operation would really sample the texture, counting only the arguments it
// reads: TOP_SELECTARG1 with the texture in argument 2 does not. The two texture-alpha blends read
// it whatever their arguments are. apply_combiner() uses the answer for stages that have no
// texture set.
bool reads_texture(std::uint32_t op, std::uint32_t a0, std::uint32_t a1, std::uint32_t a2) {
  auto tex = [](std::uint32_t a) { return (a & TA_SELECTMASK) == TA_TEXTURE; };
  switch (op) {
    case TOP_DISABLE: return false;
    case TOP_SELECTARG1: return tex(a1);
    case TOP_SELECTARG2: return tex(a2);
    case TOP_BLENDTEXTUREALPHA:
    case TOP_BLENDTEXTUREALPHAPM: return true;
    case TOP_MULTIPLYADD:
    case TOP_LERP: return tex(a0) || tex(a1) || tex(a2);
    default: return tex(a1) || tex(a2);
  }
}

// Where GL_MIRROR_CLAMP_TO_EDGE is missing, mirrored repeat stands in: the two agree for
// coordinates from -1 to 1 and differ outside. Unknown modes repeat.
GLint gl_address(std::uint32_t v, bool mirror_clamp) {
  switch (v) {
    case TADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case TADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case TADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case TADDRESS_MIRRORONCE: return mirror_clamp ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
    case TADDRESS_WRAP:
    default: return GL_REPEAT;
  }
}

// A column-major GL matrix.
using GLMat = std::array<GLfloat, 16>;

// A row-vector matrix is, in memory, the column-major form of its transpose:
// exactly what GL's column-vector convention needs.
GLMat gl_from(const Matrix& m) {
  // The elements are copied in memory order, with no swapping of indices. A translation in the
  // bottom row, m[3][0] to m[3][2], lands in elements 12 to 14, where GL expects it.
  GLMat r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[std::size_t(i * 4 + j)] = m.m[i][j];
  return r;
}

// (column-major) a * b.
GLMat gl_mul(const GLMat& a, const GLMat& b) {
  // On a column vector the product applies b first and a second, so chains are read from right to
  // left. Element (row, col) is at index col * 4 + row.
  GLMat r{};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[std::size_t(k * 4 + row)] * b[std::size_t(col * 4 + k)];
      r[std::size_t(col * 4 + row)] = s;
    }
  return r;
}

// For matrices written out as on paper, with the translation in the last column. Unlike gl_from()
// this one does swap the indices: rows[0][3] goes to element 12.
GLMat gl_rows(const float rows[4][4]) {
  GLMat r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) r[std::size_t(col * 4 + row)] = rows[row][col];
  return r;
}

}  // namespace

// ------------------------------------------------------------ helpers
void Device::Impl::select_unit(unsigned unit) {
  // glTexEnv, glBindTexture, glTexGen and the texture matrix act on the active unit, so code that
  // touches them calls this first. Code that changes the active unit in another way must update
  // active_unit or set it to 0xFFFFFFFF, or the next call here may be skipped wrongly.
  if (active_unit != unit) {
    gl.ActiveTexture(GL_TEXTURE0 + unit);
    active_unit = unit;
  }
}

// GL keeps a second active unit for the texture-coordinate arrays; selecting one does not move the
// other.
void Device::Impl::select_client_unit(unsigned unit) {
  if (active_client_unit != unit) {
    gl.ClientActiveTexture(GL_TEXTURE0 + unit);
    active_client_unit = unit;
  }
}

// The result depends on the current target's depth format, so a change of target reaches GL only
// after DIRTY_PROJECTION is set and flush_transforms() runs again. With a bias of 16 the offset is
// 16/65536, about 0.00024, on a 16-bit buffer and 16/1048576, about 0.000015, on the others.
float Device::Impl::depth_bias_step() const {
  // One step of depth bias moves depth by a few units of the buffer's
  // resolution: 16-bit buffers are coarse, 24-bit ones fine.
  const FormatInfo fi = format_info(target ? target->depth_format : FMT_UNKNOWN);
  return fi.depth_bits > 0 && fi.depth_bits <= 16 ? 1.0f / 65536.0f : 1.0f / 1048576.0f;
}

// ------------------------------------------------------------ all at once
void Device::Impl::apply_all() {
  // Brings a context in an unknown state to a known one, then replays the shadow copy over it. The
  // context must be current. Fixed settings come first, then the states applied at once; what
  // depends on the next draw is only marked.
  bind_target();
  // Stages past the number of GL units stay in the shadow state: selecting a unit GL does not have
  // is an error.
  const unsigned units_n = unsigned(std::min<GLint>(GLint(max_texture_stages), gl.max_texture_units));
  // Forget what was bound, so that the next selection or bind goes to GL even if the number is the
  // same as before.
  active_unit = active_client_unit = 0xFFFFFFFFu;
  bound_array = bound_element = 0xFFFFFFFFu;

  // Uploaded rows follow each other without padding. With GL's default of 4, a row of five 3-byte
  // pixels would be read as 16 bytes instead of 15.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glDisable(GL_SCISSOR_TEST);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  // Keeps the lit specular colour out of the texture combiners and adds it after them, so a dark
  // texture does not dim a highlight.
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_COLOR_SUM);
  // Flat shading takes its colour from the first vertex of a primitive, while GL's default is the
  // last one. The function pointer is null where the implementation lacks the call.
  if (gl.ProvokingVertex) gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  // Sprite texture coordinates start at the top row, which is row 0 here.
  gl.PointParameterf(GL_POINT_SPRITE_COORD_ORIGIN, GLfloat(GL_LOWER_LEFT));
  for (int i = 0; i < 8 && i < gl.max_lights; ++i) glDisable(GLenum(GL_LIGHT0 + i));
  for (int i = 0; i < gl.max_clip_planes; ++i) glDisable(GLenum(GL_CLIP_PLANE0 + i));

  // Eye planes are fixed in eye space when given: give them under identity.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // With these planes GL_EYE_LINEAR yields the eye-space x, y and z themselves as s, t and r.
  static const GLfloat planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (unsigned u = 0; u < units_n; ++u) {
    select_unit(u);
    // Without GL_COMBINE the unit ignores everything apply_combiner() sets.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexGenfv(GL_S, GL_EYE_PLANE, planes[0]);
    glTexGenfv(GL_T, GL_EYE_PLANE, planes[1]);
    glTexGenfv(GL_R, GL_EYE_PLANE, planes[2]);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    select_client_unit(u);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // The tracking records exactly what the calls above left in GL. If one of them changes, its
    // field must change too, or flush_units() and flush_stage() will skip a call that is needed.
    units[u] = UnitTrack{};
    units[u].enabled_target = 0;
    units[u].bound = 0;
    units[u].gen = 0;
    units[u].identity_matrix = true;
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_SECONDARY_COLOR_ARRAY);

  // States that share a group send it several times over, which is harmless because each pass
  // reads the whole group from the shadow copy. The draw-time groups only set their bits here.
  for (std::uint32_t s = 0; s < render_state_count; ++s) apply_render_state(s);
  for (unsigned st = 0; st < units_n; ++st) {
    apply_combiner(st, false);
    apply_combiner(st, true);
  }
  apply_viewport();
  // Neither -1 nor 0xFFFFFFFF is meant to match a real draw, so the next flush() takes both the
  // vertex kind and the format as new. enabled_stages needs no value from here: flush_units()
  // counts it afresh on each draw.
  dirty = DIRTY_ALL;
  stage_dirty.fill(SDIRTY_ALL);
  last_rhw = -1;
  last_fvf = 0xFFFFFFFFu;
  enabled_stages = 0;
}

// ------------------------------------------------------------ render states
void Device::Impl::apply_render_state(std::uint32_t state) {
  // The new value must already be in `rs`: the function takes only the number of the state and
  // reads the value, and those of the rest of its group, from there. It needs a current context,
  // except for the groups that only mark a dirty bit.
  if (state >= render_state_count) return;
  const std::uint32_t v = rs[state];
  switch (kGroups.g[state]) {
    case Group::None: break;
    case Group::DepthTest: enable(GL_DEPTH_TEST, v != ZB_FALSE); break;
    case Group::DepthWrite: glDepthMask(v ? GL_TRUE : GL_FALSE); break;
    case Group::DepthFunc: glDepthFunc(gl_compare(v)); break;
    case Group::Fill:
      glPolygonMode(GL_FRONT_AND_BACK, v == FILL_POINT ? GL_POINT : v == FILL_WIREFRAME ? GL_LINE : GL_FILL);
      break;
    case Group::Shade: glShadeModel(v == SHADE_FLAT ? GL_FLAT : GL_SMOOTH); break;
    case Group::LinePattern: {
      // The low half is the repeat count, the high half the 16-bit pattern: 0xF0F00002 stretches
      // the pattern 0xF0F0 by 2. A repeat of 0 means solid lines. GL limits the factor to 256.
      const std::uint32_t repeat = v & 0xFFFF, pattern = v >> 16;
      if (repeat == 0) {
        glDisable(GL_LINE_STIPPLE);
      } else {
        glLineStipple(GLint(std::min<std::uint32_t>(repeat, 256)), GLushort(pattern));
        glEnable(GL_LINE_STIPPLE);
      }
      break;
    }
    case Group::AlphaTestEnable: enable(GL_ALPHA_TEST, v != 0); break;
    case Group::AlphaFunc: {
      // Alpha is compared as a byte: move the reference a quarter step so
      // that alpha on the 1/255 grid compares the way bytes do, whether the
      // implementation compares floats or rounds the reference to 8 bits.
      const std::uint32_t func = rs[RS_ALPHAFUNC];
      float ref = float(rs[RS_ALPHAREF] & 0xFF) / 255.0f;
      const float nudge = 0.25f / 255.0f;
      // With a reference of 128, "greater or equal" compares against 127.75/255: 128 passes and
      // 127 fails. "Greater" uses 128.25/255, so 128 fails and 129 passes. The equality tests keep
      // the exact reference, since a shift would make them miss it.
      if (func == CMP_LESS || func == CMP_GREATEREQUAL) ref -= nudge;
      if (func == CMP_LESSEQUAL || func == CMP_GREATER) ref += nudge;
      glAlphaFunc(gl_compare(func), ref);
      break;
    }
    case Group::BlendEnable: enable(GL_BLEND, v != 0); break;
    case Group::BlendFunc: {
      // The two combined settings are recognised in the source factor only, and they override
      // whatever destination factor is set.
      std::uint32_t src = rs[RS_SRCBLEND], dst = rs[RS_DESTBLEND];
      if (src == BLEND_BOTHSRCALPHA) {
        src = BLEND_SRCALPHA;
        dst = BLEND_INVSRCALPHA;
      } else if (src == BLEND_BOTHINVSRCALPHA) {
        src = BLEND_INVSRCALPHA;
        dst = BLEND_SRCALPHA;
      }
      glBlendFunc(gl_blend(src), gl_blend(dst));
      break;
    }
    case Group::BlendOp: gl.BlendEquation(gl_blend_equation(v)); break;
    case Group::Cull:
      // Targets are stored top row first, so a triangle that turns clockwise
      // on screen turns counter-clockwise in GL's window coordinates. GL's
      // front is set to the winding that stays and GL's back is culled: GL
      // counts a face without area (two corners in one point, as at a
      // sphere's poles) as a back face whatever the front is, so such a face
      // goes with either winding. Culling GL's front instead would keep it,
      // and a mirrored model in wireframe or points would show those faces
      // on its far side.
      glFrontFace(v == CULL_CW ? GL_CW : GL_CCW);
      // With CULL_CW a triangle that is clockwise on screen is counter-clockwise for GL; the front
      // is GL_CW, so it counts as a back face and goes. A mode other than these two draws both
      // sides.
      enable(GL_CULL_FACE, v == CULL_CW || v == CULL_CCW);
      glCullFace(GL_BACK);
      break;
    case Group::Dither: enable(GL_DITHER, v != 0); break;
    case Group::Fog: {
      // Pixel (table) fog wins over vertex fog; with neither mode the fog
      // factor would come from the vertices' specular alpha, which fixed
      // function GL cannot read: no fog then.
      const std::uint32_t mode = rs[RS_FOGTABLEMODE] != FOG_NONE ? rs[RS_FOGTABLEMODE] : rs[RS_FOGVERTEXMODE];
      const bool on = rs[RS_FOGENABLE] && mode != FOG_NONE;
      if (on) glFogi(GL_FOG_MODE, mode == FOG_EXP ? GL_EXP : mode == FOG_EXP2 ? GL_EXP2 : GL_LINEAR);
      enable(GL_FOG, on);
      break;
    }
    case Group::FogColor: {
      const ColorValue c = color_value(v);
      const GLfloat f[4] = {c.r, c.g, c.b, c.a};
      glFogfv(GL_FOG_COLOR, f);
      break;
    }
    case Group::FogParams:
      // `rs` holds 32-bit words, so float parameters pass through bits_float() on their way to GL.
      glFogf(GL_FOG_START, bits_float(rs[RS_FOGSTART]));
      glFogf(GL_FOG_END, bits_float(rs[RS_FOGEND]));
      glFogf(GL_FOG_DENSITY, bits_float(rs[RS_FOGDENSITY]));
      break;
    case Group::StencilEnable: enable(GL_STENCIL_TEST, v != 0); break;
    case Group::StencilFunc:
      glStencilFunc(gl_compare(rs[RS_STENCILFUNC]), GLint(rs[RS_STENCILREF]), rs[RS_STENCILMASK]);
      break;
    case Group::StencilOps:
      glStencilOp(gl_stencil_op(rs[RS_STENCILFAIL]), gl_stencil_op(rs[RS_STENCILZFAIL]),
                  gl_stencil_op(rs[RS_STENCILPASS]));
      break;
    case Group::StencilWriteMask: glStencilMask(v); break;
    case Group::TextureFactor: {
      const unsigned n = unsigned(std::min<GLint>(GLint(max_texture_stages), gl.max_texture_units));
      // Each unit is visited because its one constant colour may hold the texture factor;
      // apply_unit_color() gives units that read their own constant that constant again.
      for (unsigned u = 0; u < n; ++u) apply_unit_color(u);
      break;
    }
    case Group::ColorWrite:
      glColorMask((v & COLORWRITE_RED) ? GL_TRUE : GL_FALSE, (v & COLORWRITE_GREEN) ? GL_TRUE : GL_FALSE,
                  (v & COLORWRITE_BLUE) ? GL_TRUE : GL_FALSE, (v & COLORWRITE_ALPHA) ? GL_TRUE : GL_FALSE);
      break;
    case Group::Multisample: enable(GL_MULTISAMPLE, v != 0); break;
    case Group::EdgeAntialias: enable(GL_LINE_SMOOTH, v != 0); break;
    case Group::Ambient: {
      const ColorValue c = color_value(v);
      const GLfloat f[4] = {c.r, c.g, c.b, c.a};
      glLightModelfv(GL_LIGHT_MODEL_AMBIENT, f);
      break;
    }
    case Group::LocalViewer: glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, v ? GL_TRUE : GL_FALSE); break;
    case Group::Normalize: enable(GL_NORMALIZE, v != 0); break;
    case Group::PointSprite: {
      enable(GL_POINT_SPRITE, v != 0);
      const unsigned n = unsigned(std::min<GLint>(GLint(max_texture_stages), gl.max_texture_units));
      // Coordinate replacement is a setting of each unit. It is set on all usable units, not just
      // the enabled ones, because more stages may be enabled before the next draw.
      for (unsigned u = 0; u < n; ++u) {
        select_unit(u);
        glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, v ? GL_TRUE : GL_FALSE);
      }
      break;
    }
    // Nothing goes to GL here. flush() reads `rs` again, so several changes between two draws cost
    // one update.
    case Group::DrawLighting: dirty |= DIRTY_LIGHTING; break;
    case Group::DrawProjection: dirty |= DIRTY_PROJECTION; break;
    case Group::DrawPoints: dirty |= DIRTY_POINTS; break;
    case Group::DrawClipPlanes: dirty |= DIRTY_CLIPPLANES; break;
  }
}

// ------------------------------------------------------------ stage states
void Device::Impl::apply_stage_state(std::uint32_t stage, std::uint32_t type, std::uint32_t old_value) {
  // As with render states, the new value must already be in `tss`; `old_value` serves only the
  // comparison for TSS_COLOROP. `stage` indexes the arrays unchecked, so it must be below
  // max_texture_stages.
  switch (type) {
    case TSS_COLOROP:
      apply_combiner(stage, false);
      // The run of enabled stages ends at the first colour operation that is TOP_DISABLE, so only
      // a change to or from that value can alter its length. Going from TOP_MODULATE to TOP_ADD
      // cannot.
      if ((old_value == TOP_DISABLE) != (tss[stage][type] == TOP_DISABLE)) dirty |= DIRTY_UNITS;
      break;
    case TSS_COLORARG0:
    case TSS_COLORARG1:
    case TSS_COLORARG2: apply_combiner(stage, false); break;
    case TSS_ALPHAOP:
    case TSS_ALPHAARG0:
    case TSS_ALPHAARG1:
    case TSS_ALPHAARG2: apply_combiner(stage, true); break;
    case TSS_CONSTANT: apply_unit_color(stage); break;
    // The texture matrix is marked too: how flush_stage() pads the coordinates depends on the
    // chosen set's size and on whether the coordinates are generated.
    case TSS_TEXCOORDINDEX: stage_dirty[stage] |= SDIRTY_TEXCOORD | SDIRTY_TEXMATRIX; break;
    case TSS_TEXTURETRANSFORMFLAGS: stage_dirty[stage] |= SDIRTY_TEXMATRIX; break;
    // GL keeps these in the texture object and not in the unit, so they wait for the draw, when
    // flush_units() has bound the texture they belong to.
    case TSS_ADDRESSU:
    case TSS_ADDRESSV:
    case TSS_ADDRESSW:
    case TSS_BORDERCOLOR:
    case TSS_MAGFILTER:
    case TSS_MINFILTER:
    case TSS_MIPFILTER:
    case TSS_MIPMAPLODBIAS:
    case TSS_MAXMIPLEVEL:
    case TSS_MAXANISOTROPY: stage_dirty[stage] |= SDIRTY_SAMPLER; break;
    default: break;  // bump-mapping parameters and the result register are kept only
  }
}

void Device::Impl::apply_combiner(unsigned stage, bool alpha) {
  // Sends one half of the stage's combiner. The result depends on textures[stage] as well as on
  // the stage states, so setting or clearing a texture calls for both halves to be applied again.
  if (GLint(stage) >= gl.max_texture_units) return;
  const auto& t = tss[stage];
  const std::uint32_t op = alpha ? t[TSS_ALPHAOP] : t[TSS_COLOROP];
  const std::uint32_t a0 = alpha ? t[TSS_ALPHAARG0] : t[TSS_COLORARG0];
  const std::uint32_t a1 = alpha ? t[TSS_ALPHAARG1] : t[TSS_COLORARG1];
  const std::uint32_t a2 = alpha ? t[TSS_ALPHAARG2] : t[TSS_COLORARG2];
  // A stage without a texture whose operation reads the texture passes the
  // running result on: untextured drawing with the default stage states
  // shows the vertex colour and keeps the vertex alpha.
  const bool pass = !textures[stage] && reads_texture(op, a0, a1, a2);
  // Passing TOP_DISABLE gives the pass-through form. For a stage that modulates an absent texture
  // with the diffuse colour, unit 0 then hands on the vertex colour.
  const Combine c = combine_for(pass ? std::uint32_t(TOP_DISABLE) : op, a0, a1, a2, alpha, gl.combine3);
  static const GLenum src_rgb[3] = {GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB};
  static const GLenum op_rgb[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
  static const GLenum src_a[3] = {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA};
  static const GLenum op_a[3] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA};
  select_unit(stage);
  glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB, GLint(c.mode));
  for (int i = 0; i < 3; ++i) {
    glTexEnvi(GL_TEXTURE_ENV, alpha ? src_a[i] : src_rgb[i], GLint(c.s[i].src));
    glTexEnvi(GL_TEXTURE_ENV, alpha ? op_a[i] : op_rgb[i], GLint(c.s[i].operand));
  }
  // Sent each time, because an earlier TOP_MODULATE4X may have left 4 in the unit.
  glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, c.scale);
  // Whether the stage reads its own constant may have changed.
  apply_unit_color(stage);
}

void Device::Impl::apply_unit_color(unsigned stage) {
  if (GLint(stage) >= gl.max_texture_units || stage >= max_texture_stages) return;
  const auto& t = tss[stage];
  auto constant = [](std::uint32_t a) { return (a & TA_SELECTMASK) == TA_CONSTANT; };
  // A stage that reads both its constant and the texture factor gets its
  // constant for both: GL keeps one colour per unit.
  const bool own = constant(t[TSS_COLORARG0]) || constant(t[TSS_COLORARG1]) || constant(t[TSS_COLORARG2]) ||
                   constant(t[TSS_ALPHAARG0]) || constant(t[TSS_ALPHAARG1]) || constant(t[TSS_ALPHAARG2]);
  // If any one of the six arguments reads TA_CONSTANT, TSS_CONSTANT fills the unit's colour;
  // otherwise RS_TEXTUREFACTOR does. A change of argument can therefore switch the colour, which
  // is why apply_combiner() ends by calling this.
  const ColorValue c = color_value(own ? t[TSS_CONSTANT] : rs[RS_TEXTUREFACTOR]);
  const GLfloat f[4] = {c.r, c.g, c.b, c.a};
  select_unit(stage);
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, f);
}

void Device::Impl::apply_viewport() {
  // Rows count from the top: the viewport's y is the window y as it is.
  glViewport(GLint(viewport.x), GLint(viewport.y), GLsizei(viewport.width), GLsizei(viewport.height));
  // flush_transforms() stretches depth to GL's -1..1, and GL maps that range to min_z..max_z here.
  glDepthRange(viewport.min_z, viewport.max_z);
  // The projection holds a half-pixel shift made from the viewport's size and, for pre-transformed
  // vertices, its origin. Scaled points use its height.
  dirty |= DIRTY_PROJECTION | DIRTY_POINTS;
}

// ------------------------------------------------------------ draw time
void Device::Impl::flush(const FvfLayout& layout) {
  const int rhw = layout.rhw ? 1 : 0;
  // Switching between pre-transformed and ordinary vertices changes what these groups produce even
  // if no state was set. last_rhw has to be stored before flush_clip_planes(), which reads it.
  if (rhw != last_rhw) {
    dirty |= DIRTY_MODELVIEW | DIRTY_PROJECTION | DIRTY_LIGHTING | DIRTY_POINTS | DIRTY_CLIPPLANES;
    for (auto& s : stage_dirty) s |= SDIRTY_TEXCOORD | SDIRTY_TEXMATRIX;
    last_rhw = rhw;
  }
  // The vertex format decides which vertex colours exist for the material and how many components
  // each texture coordinate has.
  if (fvf != last_fvf) {
    dirty |= DIRTY_LIGHTING;
    for (auto& s : stage_dirty) s |= SDIRTY_TEXCOORD | SDIRTY_TEXMATRIX;
    last_fvf = fvf;
  }
  flush_units();
  if (dirty & DIRTY_LIGHTS) flush_lights();
  if (dirty & DIRTY_CLIPPLANES) flush_clip_planes();
  if (dirty & (DIRTY_MODELVIEW | DIRTY_PROJECTION)) flush_transforms(layout.rhw);
  if (dirty & DIRTY_LIGHTING) flush_lighting(layout, layout.rhw);
  if (dirty & DIRTY_POINTS) flush_points(layout.rhw);
  // Stages past the enabled run keep their bits, so changes made to them meanwhile are applied
  // once they are switched on.
  for (unsigned s = 0; s < enabled_stages; ++s)
    if (stage_dirty[s]) flush_stage(s, layout);
  dirty = 0;
}

// Counts the stages in use, then turns units on and off and binds textures to match. The run stops
// at the first disabled stage even if later ones are set up: with stage 1 disabled, stage 2 is off
// too. apply_all() has to run before this, since it replaces the "unknown" mark in enabled_target,
// which is not a value glDisable() accepts.
void Device::Impl::flush_units() {
  const unsigned units_n = unsigned(std::min<GLint>(GLint(max_texture_stages), gl.max_texture_units));
  unsigned n = 0;
  while (n < units_n && tss[n][TSS_COLOROP] != TOP_DISABLE) ++n;
  enabled_stages = n;
  for (unsigned u = 0; u < units_n; ++u) {
    GLenum want_target = 0;
    GLuint want_name = 0;
    if (u < n) {
      // A unit with texturing off skips its combiner altogether. A stage without a texture may
      // still combine colours, so it gets the white texture to keep its unit working.
      BaseTexture* t = textures[u];
      want_target = t ? GLenum(t->gl_target()) : GLenum(GL_TEXTURE_2D);
      want_name = t ? GLuint(t->gl_name()) : white_texture;
    }
    UnitTrack& ut = units[u];
    if (ut.enabled_target != want_target) {
      select_unit(u);
      if (ut.enabled_target != 0) glDisable(ut.enabled_target);
      if (want_target) glEnable(want_target);
      ut.enabled_target = want_target;
      // Each target of a unit has its own binding, so the name recorded for the old target says
      // nothing about the new one.
      ut.bound = 0xFFFFFFFFu;
    }
    if (want_target && ut.bound != want_name) {
      select_unit(u);
      glBindTexture(want_target, want_name);
      ut.bound = want_name;
      // The sampler settings belong to the texture, and another stage may have left different ones
      // in it. They are compared with this stage's states before the draw.
      stage_dirty[u] |= SDIRTY_SAMPLER;
    }
  }
}

void Device::Impl::flush_lights() {
  // GL transforms a light's position and spot direction by the modelview matrix in force when they
  // are set. The lights are in world space, so the view matrix alone is loaded, without the world
  // matrix. For the same reason a change of view must mark DIRTY_LIGHTS.
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(gl_from(view).data());
  const int max_gl = std::min(8, gl.max_lights);
  int used = 0;
  // Enabled lights are packed into GL's slots in order of index: lights 2, 5 and 9 become
  // GL_LIGHT0, 1 and 2. Once the slots are full, those with higher indices are left out.
  for (const auto& [index, slot] : lights) {
    if (!slot.enabled || used >= max_gl) continue;
    const Light& l = slot.light;
    const GLenum id = GLenum(GL_LIGHT0 + used);
    const GLfloat amb[4] = {l.ambient.r, l.ambient.g, l.ambient.b, l.ambient.a};
    const GLfloat dif[4] = {l.diffuse.r, l.diffuse.g, l.diffuse.b, l.diffuse.a};
    const GLfloat spe[4] = {l.specular.r, l.specular.g, l.specular.b, l.specular.a};
    glLightfv(id, GL_AMBIENT, amb);
    glLightfv(id, GL_DIFFUSE, dif);
    glLightfv(id, GL_SPECULAR, spe);
    if (l.type == LIGHT_DIRECTIONAL) {
      // GL wants the direction towards the light.
      const GLfloat pos[4] = {-l.direction.x, -l.direction.y, -l.direction.z, 0.0f};
      glLightfv(id, GL_POSITION, pos);
      // A cutoff of 180 means no cone. It must be set because a spot light may have used this slot
      // before.
      glLightf(id, GL_SPOT_CUTOFF, 180.0f);
    } else {
      const GLfloat pos[4] = {l.position.x, l.position.y, l.position.z, 1.0f};
      glLightfv(id, GL_POSITION, pos);
      float a0 = l.attenuation0, a1 = l.attenuation1, a2 = l.attenuation2;
      // With all three factors at zero GL would divide by zero; a constant factor of 1 means no
      // attenuation.
      if (a0 == 0 && a1 == 0 && a2 == 0) a0 = 1;
      glLightf(id, GL_CONSTANT_ATTENUATION, a0);
      glLightf(id, GL_LINEAR_ATTENUATION, a1);
      glLightf(id, GL_QUADRATIC_ATTENUATION, a2);
      if (l.type == LIGHT_SPOT) {
        const GLfloat dir[3] = {l.direction.x, l.direction.y, l.direction.z};
        glLightfv(id, GL_SPOT_DIRECTION, dir);
        // phi is the full cone angle in radians, while GL wants half of it in degrees: 1.5708
        // gives 0.7854 * 57.29578 = 45. Apart from the special value 180, GL accepts 0 to 90 only.
        const float outer = std::clamp(l.phi * 0.5f * 57.29578f, 0.0f, 90.0f);
        glLightf(id, GL_SPOT_CUTOFF, outer);
        glLightf(id, GL_SPOT_EXPONENT, std::clamp(l.falloff, 0.0f, 128.0f));
      } else {
        glLightf(id, GL_SPOT_CUTOFF, 180.0f);
      }
    }
    glEnable(id);
    ++used;
  }
  // Switches off the slots that an earlier, longer set of lights may have left on.
  for (int i = used; i < max_gl; ++i) glDisable(GLenum(GL_LIGHT0 + i));
  // The world matrix is missing from the modelview now; flush() checks this bit afterwards and
  // loads the full product.
  dirty |= DIRTY_MODELVIEW;
}

void Device::Impl::flush_clip_planes() {
  // Pre-transformed vertices are not cut by user planes, so their mask is zero and the loop below
  // disables all planes. Otherwise bit i stands for plane i: a mask of 5 enables planes 0 and 2.
  const std::uint32_t mask = last_rhw == 1 ? 0 : rs[RS_CLIPPLANEENABLE];
  const int n = std::min<int>(int(clip_planes.size()), gl.max_clip_planes);
  if (mask) {
    // Planes are given in world space.
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(gl_from(view).data());
    // The view matrix just loaded has to give way to world * view, which flush_transforms()
    // restores after this.
    dirty |= DIRTY_MODELVIEW;
  }
  for (int i = 0; i < n; ++i) {
    if (mask & (1u << i)) {
      const auto& p = clip_planes[std::size_t(i)];
      const GLdouble eq[4] = {p[0], p[1], p[2], p[3]};
      glClipPlane(GLenum(GL_CLIP_PLANE0 + i), eq);
      glEnable(GLenum(GL_CLIP_PLANE0 + i));
    } else {
      glDisable(GLenum(GL_CLIP_PLANE0 + i));
    }
  }
}

void Device::Impl::flush_transforms(bool rhw) {
  // An empty viewport counts as one pixel to avoid dividing by zero.
  const float w = viewport.width ? float(viewport.width) : 1.0f;
  const float h = viewport.height ? float(viewport.height) : 1.0f;
  // The bias is limited to 16 steps. The matrices below subtract twice the offset because GL's
  // depth runs over 2 units, from -1 to 1, where the classic range is 1.
  const float bias = float(std::min<std::uint32_t>(rs[RS_ZBIAS], 16)) * depth_bias_step();
  // Pre-transformed vertices are not clipped in depth: a depth bias must not
  // push geometry at z = 0 out of view.
  if (gl.version >= 32) enable(GL_DEPTH_CLAMP, rhw);
  glMatrixMode(GL_PROJECTION);
  if (rhw) {
    // Pixel coordinates of the target, with pixel centres on whole numbers,
    // to clip space of the viewport; z is depth, 1/rhw is w.
    const float rows[4][4] = {
        {2.0f / w, 0, 0, (0.5f - float(viewport.x)) * 2.0f / w - 1.0f},
        {0, 2.0f / h, 0, (0.5f - float(viewport.y)) * 2.0f / h - 1.0f},
        {0, 0, 2.0f, -1.0f - 2.0f * bias},
        {0, 0, 0, 1.0f},
    };
    // In a viewport 640 wide at x = 0, pixel 0 maps to 0.5 * 2 / 640 - 1 = -0.9984375, which GL
    // turns into window position 0.5, the centre of the first pixel.
    glLoadMatrixf(gl_rows(rows).data());
  } else {
    // Clip space as the classic pipeline has it (y up, z from 0 to w) to
    // GL's: y turned over (rows count from the top), z stretched to -w..w,
    // moved half a pixel so pixel centres fall where they did, and pulled
    // forward by the depth bias.
    const float rows[4][4] = {
        {1, 0, 0, 1.0f / w},
        {0, -1, 0, 1.0f / h},
        {0, 0, 2, -1.0f - 2.0f * bias},
        {0, 0, 0, 1},
    };
    // The correction acts on clip space, so it stands to the left of the projection. The shift is
    // multiplied by w and survives the perspective division: at a width of 800, 1/800 of GL's
    // 2-unit range is half a pixel.
    glLoadMatrixf(gl_mul(gl_rows(rows), gl_from(projection)).data());
  }
  // World and view stay out of the projection matrix because GL does lighting, fog and user
  // clipping in eye space. `world * view` is in row-vector order, world first. The matrix mode is
  // left at GL_MODELVIEW.
  glMatrixMode(GL_MODELVIEW);
  if (rhw)
    glLoadIdentity();
  else
    glLoadMatrixf(gl_from(world * view).data());
}

void Device::Impl::flush_lighting(const FvfLayout& layout, bool rhw) {
  const bool lit = !rhw && rs[RS_LIGHTING] != 0;
  // While colour tracking is on, the current colour overwrites the tracked material property, so
  // it must be off before the material is sent below.
  glDisable(GL_COLOR_MATERIAL);
  const bool specular_on = rs[RS_SPECULARENABLE] != 0;
  // Without lighting, the vertex's second colour is added after texturing only if this is on. It
  // stays off when the layout has no such colour, since GL would then add whatever secondary
  // colour was current. With lighting on, GL adds the lit specular by itself.
  enable(GL_COLOR_SUM, !lit && specular_on && layout.specular >= 0);
  if (!lit) {
    glDisable(GL_LIGHTING);
    return;
  }
  glEnable(GL_LIGHTING);
  const Material& m = material;
  const GLfloat amb[4] = {m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a};
  const GLfloat dif[4] = {m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a};
  // GL has no switch for specular lighting, so a black specular material stands for "off".
  const GLfloat spe[4] = {specular_on ? m.specular.r : 0.0f, specular_on ? m.specular.g : 0.0f,
                          specular_on ? m.specular.b : 0.0f, specular_on ? m.specular.a : 0.0f};
  const GLfloat emi[4] = {m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, amb);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, dif);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, spe);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emi);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.power, 0.0f, 128.0f));

  // A material colour follows the vertex colour when asked and when the
  // vertex has it. GL can feed one set of colours from the vertex's first
  // colour; the second (specular) colour cannot drive a material here.
  const bool cv = rs[RS_COLORVERTEX] != 0 && layout.diffuse >= 0;
  auto from_vertex = [&](std::uint32_t state) { return cv && rs[state] == MCS_COLOR1; };
  const bool d = from_vertex(RS_DIFFUSEMATERIALSOURCE), a = from_vertex(RS_AMBIENTMATERIALSOURCE);
  const bool e = from_vertex(RS_EMISSIVEMATERIALSOURCE), s = specular_on && from_vertex(RS_SPECULARMATERIALSOURCE);
  // GL tracks the vertex colour into one property, or into ambient and diffuse together. When more
  // ask for it, the first match in this order wins: if diffuse and emissive both do, only diffuse
  // follows the vertex and emission keeps the material's value.
  GLenum mode = 0;
  if (a && d)
    mode = GL_AMBIENT_AND_DIFFUSE;
  else if (d)
    mode = GL_DIFFUSE;
  else if (a)
    mode = GL_AMBIENT;
  else if (e)
    mode = GL_EMISSION;
  else if (s)
    mode = GL_SPECULAR;
  if (mode) {
    // The mode is chosen before tracking is switched on; the other way round the current colour
    // would first overwrite the property of the previous mode.
    glColorMaterial(GL_FRONT_AND_BACK, mode);
    glEnable(GL_COLOR_MATERIAL);
  }
}

void Device::Impl::flush_points(bool rhw) {
  // GL divides the size by the square root of a + b * d + c * d * d, where d is the distance from
  // the eye, and then applies the minimum and maximum. The factors 1, 0, 0 switch this off for
  // unscaled and pre-transformed points.
  const float size = bits_float(rs[RS_POINTSIZE]);
  const float min_size = std::max(0.0f, bits_float(rs[RS_POINTSIZE_MIN]));
  const float max_size = std::min(bits_float(rs[RS_POINTSIZE_MAX]), gl.max_point_size);
  const bool scale = rs[RS_POINTSCALEENABLE] != 0 && !rhw;
  GLfloat att[3] = {1, 0, 0};
  float eff = size;
  if (scale) {
    // Scaled points are sized relative to the viewport's height.
    att[0] = bits_float(rs[RS_POINTSCALE_A]);
    att[1] = bits_float(rs[RS_POINTSCALE_B]);
    att[2] = bits_float(rs[RS_POINTSCALE_C]);
    // A size of 0.05 in a viewport 600 high gives 30 pixels before the distance is taken into
    // account. The limits are left to GL here, since they apply after the attenuation.
    eff = size * float(viewport.height);
  } else {
    // std::clamp needs its lower bound not to exceed the upper one, so a minimum above the maximum
    // wins.
    eff = std::clamp(size, min_size, std::max(min_size, max_size));
  }
  // Written as a negation so that a NaN also ends up as 1. GL rejects sizes of zero or less.
  if (!(eff >= 1.0f)) eff = 1.0f;
  glPointSize(std::min(eff, gl.max_point_size));
  gl.PointParameterfv(GL_POINT_DISTANCE_ATTENUATION, att);
  gl.PointParameterf(GL_POINT_SIZE_MIN, min_size);
  gl.PointParameterf(GL_POINT_SIZE_MAX, std::max(min_size, max_size));
}

void Device::Impl::flush_stage(unsigned s, const FvfLayout& layout) {
  // Takes the stage's marks and clears them. It runs after flush_units(), which has bound the
  // texture that the sampler step needs.
  const std::uint8_t what = stage_dirty[s];
  stage_dirty[s] = 0;
  const std::uint32_t tci = tss[s][TSS_TEXCOORDINDEX];
  // The high half of the state picks the generation mode, the low half the coordinate set:
  // 0x00020001 means mode 2 and set 1. Pre-transformed vertices have no eye-space position or
  // normal to generate from, so they use their own coordinates.
  const int gen = layout.rhw ? 0 : int((tci >> 16) & 0xFFFF);
  UnitTrack& ut = units[s];
  if ((what & SDIRTY_TEXCOORD) && ut.gen != gen) {
    select_unit(s);
    // Modes above 3 have no translation and fall back to the vertex's coordinates.
    if (gen == 0 || gen > 3) {
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
      glDisable(GL_TEXTURE_GEN_R);
    } else {
      const GLint mode = gen == 1 ? GL_NORMAL_MAP : gen == 2 ? GL_EYE_LINEAR : GL_REFLECTION_MAP;
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
      glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
      glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, mode);
      glEnable(GL_TEXTURE_GEN_S);
      glEnable(GL_TEXTURE_GEN_T);
      glEnable(GL_TEXTURE_GEN_R);
    }
    ut.gen = gen;
  }
  if (what & SDIRTY_TEXMATRIX) {
    const std::uint32_t flags = tss[s][TSS_TEXTURETRANSFORMFLAGS];
    const std::uint32_t count = flags & 0xFF;
    const bool projected = (flags & TTFF_PROJECTED) != 0;
    if (count == TTFF_DISABLE || count > 4) {
      if (!ut.identity_matrix) {
        select_unit(s);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        ut.identity_matrix = true;
      }
    } else {
      // GL pads coordinates as (s, t, 0, 1); the classic pipeline puts the
      // 1 right after the last coordinate it has, multiplies by the matrix
      // and takes `count` outputs, the last one dividing when projected.
      const std::uint32_t set = tci & 0xFFFF;
      // Generated coordinates have three components. A set that the vertex lacks counts as two.
      unsigned dim = gen ? 3 : (set < layout.tex_count ? layout.tex_dim[set] : 2);
      // For two coordinates GL delivers (s, t, 0, 1) and this turns it into (s, t, 1, 0), so a
      // translation in the matrix's third row takes effect. One coordinate becomes (s, 1, 0, 0);
      // three or four pass unchanged.
      float in[4][4] = {};  // rows: classic input from GL's padded vector
      in[0][0] = 1;
      if (dim == 1) {
        in[1][3] = 1;
      } else if (dim == 2) {
        in[1][1] = 1;
        in[2][3] = 1;
      } else {
        in[1][1] = 1;
        in[2][2] = 1;
        in[3][3] = 1;
      }
      // Projected with a count of 3, outputs 0 and 1 become s and t and output 2 becomes q, which
      // GL divides by. Without projection the first `count` outputs, at most three, are kept and
      // row q stays empty for now.
      float out[4][4] = {};  // rows: GL's (s, t, r, q) from the outputs
      float one_q = 0;       // q taken as GL's own constant 1
      if (!projected) {
        for (std::uint32_t i = 0; i < count && i < 3; ++i) out[i][i] = 1;
        one_q = 1;
      } else {
        for (std::uint32_t i = 0; i + 1 < count && i < 3; ++i) out[i][i] = 1;
        out[3][count - 1] = 1;
      }
      // Read from right to left: pad the input, apply the stage's matrix, pick the outputs. With
      // 0.25 in m[2][0] and two coordinates, the padded 1 meets it and s becomes s + 0.25.
      GLMat m = gl_mul(gl_mul(gl_rows(out), gl_from(tex_matrix[s])), gl_rows(in));
      // Element 15 is where q feeds into q. The row is zero until this point, so q comes through
      // unchanged and no division distorts the result.
      if (one_q != 0) m[15] += 1.0f;  // q = 1 from GL's padding (dim < 4)
      select_unit(s);
      glMatrixMode(GL_TEXTURE);
      glLoadMatrixf(m.data());
      glMatrixMode(GL_MODELVIEW);
      ut.identity_matrix = false;
    }
  }
  if ((what & SDIRTY_SAMPLER) && textures[s]) apply_sampler(s, textures[s]);
}

void Device::Impl::apply_sampler(unsigned s, BaseTexture* tex) {
  const auto& t = tss[s];
  // Works out the settings the stage asks for and sends those that differ from what the texture
  // has. The texture must already be bound on unit s, because glTexParameter acts on the bound
  // one.
  const std::uint32_t levels = std::max<std::uint32_t>(1, tex->level_count());
  const bool mag_linear = t[TSS_MAGFILTER] >= TEXF_LINEAR;
  const bool min_linear = t[TSS_MINFILTER] >= TEXF_LINEAR;
  // A texture with one level has nothing to mix between, so the mip filter is dropped.
  const std::uint32_t mip = levels > 1 ? t[TSS_MIPFILTER] : TEXF_NONE;
  BaseTexture::SamplerParams want;
  want.mag_filter = mag_linear ? GL_LINEAR : GL_NEAREST;
  // In GL's names the first word is the filter within a level and the last the one between levels:
  // a linear minifying filter with TEXF_POINT gives GL_LINEAR_MIPMAP_NEAREST.
  if (mip == TEXF_NONE)
    want.min_filter = min_linear ? GL_LINEAR : GL_NEAREST;
  else if (mip == TEXF_POINT)
    want.min_filter = min_linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  else
    want.min_filter = min_linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  want.wrap_s = gl_address(t[TSS_ADDRESSU], gl.mirror_clamp);
  want.wrap_t = gl_address(t[TSS_ADDRESSV], gl.mirror_clamp);
  want.wrap_r = gl_address(t[TSS_ADDRESSW], gl.mirror_clamp);
  want.border = t[TSS_BORDERCOLOR];
  want.lod_bias = bits_float(t[TSS_MIPMAPLODBIAS]);
  const bool aniso = t[TSS_MINFILTER] == TEXF_ANISOTROPIC || t[TSS_MAGFILTER] == TEXF_ANISOTROPIC;
  want.anisotropy = aniso ? std::clamp(float(t[TSS_MAXANISOTROPY]), 1.0f, gl.max_anisotropy) : 1.0f;
  // TSS_MAXMIPLEVEL names the most detailed level that may be used, so it becomes GL's base level.
  // With 4 levels a value of 6 is cut to 3; a base above the last level would leave the texture
  // incomplete.
  want.base_level = int(std::min<std::uint32_t>(t[TSS_MAXMIPLEVEL], levels - 1));
  want.max_level = int(levels - 1);
  want.known = true;

  // The record is kept with the texture, like the settings in GL, so it stays right when the
  // texture moves to another unit. It is a reference: the assignment at the end updates the
  // texture itself.
  BaseTexture::SamplerParams& have = tex->applied_sampler;
  const GLenum target = GLenum(tex->gl_target());
  select_unit(s);
  const bool all = !have.known;
  if (all || have.min_filter != want.min_filter) glTexParameteri(target, GL_TEXTURE_MIN_FILTER, want.min_filter);
  if (all || have.mag_filter != want.mag_filter) glTexParameteri(target, GL_TEXTURE_MAG_FILTER, want.mag_filter);
  if (all || have.wrap_s != want.wrap_s) glTexParameteri(target, GL_TEXTURE_WRAP_S, want.wrap_s);
  if (all || have.wrap_t != want.wrap_t) glTexParameteri(target, GL_TEXTURE_WRAP_T, want.wrap_t);
  if (all || have.wrap_r != want.wrap_r) glTexParameteri(target, GL_TEXTURE_WRAP_R, want.wrap_r);
  if (all || have.border != want.border) {
    const ColorValue c = color_value(want.border);
    const GLfloat f[4] = {c.r, c.g, c.b, c.a};
    glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, f);
  }
  if (all || have.lod_bias != want.lod_bias) glTexParameterf(target, GL_TEXTURE_LOD_BIAS, want.lod_bias);
  // Without the extension the parameter name is an error for GL.
  if (gl.anisotropic && (all || have.anisotropy != want.anisotropy))
    glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, want.anisotropy);
  if (all || have.max_level != want.max_level) glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, want.max_level);
  if (all || have.base_level != want.base_level) glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, want.base_level);
  have = want;
}

}  // namespace gfx
