// The vocabulary of the graphics layer: formats, render-state and
// texture-stage-state numbers and their values, present parameters, caps and
// the small value records the device takes. Numbers keep the classic
// Direct3D 8 values because stored files, tables and the render core's own
// constants rely on them; the names are ours.
#pragma once

#include <cstdint>
#include <cstring>

class QWindow;

namespace gfx {

// ---------------------------------------------------------------- formats
constexpr std::uint32_t make_fourcc(char a, char b, char c, char d) {
  return std::uint32_t(std::uint8_t(a)) | (std::uint32_t(std::uint8_t(b)) << 8) |
         (std::uint32_t(std::uint8_t(c)) << 16) | (std::uint32_t(std::uint8_t(d)) << 24);
}

enum Format : std::uint32_t {
  FMT_UNKNOWN = 0,
  FMT_R8G8B8 = 20,
  FMT_A8R8G8B8 = 21,
  FMT_X8R8G8B8 = 22,
  FMT_R5G6B5 = 23,
  FMT_X1R5G5B5 = 24,
  FMT_A1R5G5B5 = 25,
  FMT_A4R4G4B4 = 26,
  FMT_R3G3B2 = 27,
  FMT_A8 = 28,
  FMT_A8R3G3B2 = 29,
  FMT_X4R4G4B4 = 30,
  FMT_A2B10G10R10 = 31,
  FMT_G16R16 = 34,
  FMT_A8P8 = 40,
  FMT_P8 = 41,
  FMT_L8 = 50,
  FMT_A8L8 = 51,
  FMT_A4L4 = 52,
  FMT_V8U8 = 60,
  FMT_L6V5U5 = 61,
  FMT_X8L8V8U8 = 62,
  FMT_Q8W8V8U8 = 63,
  FMT_V16U16 = 64,
  FMT_W11V11U10 = 65,
  FMT_A2W10V10U10 = 67,
  FMT_UYVY = make_fourcc('U', 'Y', 'V', 'Y'),
  FMT_YUY2 = make_fourcc('Y', 'U', 'Y', '2'),
  FMT_DXT1 = make_fourcc('D', 'X', 'T', '1'),
  FMT_DXT2 = make_fourcc('D', 'X', 'T', '2'),
  FMT_DXT3 = make_fourcc('D', 'X', 'T', '3'),
  FMT_DXT4 = make_fourcc('D', 'X', 'T', '4'),
  FMT_DXT5 = make_fourcc('D', 'X', 'T', '5'),
  FMT_D16_LOCKABLE = 70,
  FMT_D32 = 71,
  FMT_D15S1 = 73,
  FMT_D24S8 = 75,
  FMT_D24X8 = 77,
  FMT_D24X4S4 = 79,
  FMT_D16 = 80,
  FMT_VERTEXDATA = 100,
  FMT_INDEX16 = 101,
  FMT_INDEX32 = 102,
};

enum DeviceType : std::uint32_t { DEVTYPE_HAL = 1, DEVTYPE_REF = 2, DEVTYPE_SW = 3 };

// Behaviour flags of device creation. The vertex-processing choice is recorded
// only: OpenGL does the vertex work the same way whatever is asked.
enum : std::uint32_t {
  CREATE_FPU_PRESERVE = 0x02,
  CREATE_MULTITHREADED = 0x04,
  CREATE_PUREDEVICE = 0x10,
  CREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
  CREATE_HARDWARE_VERTEXPROCESSING = 0x40,
  CREATE_MIXED_VERTEXPROCESSING = 0x80,
};

enum SwapEffect : std::uint32_t { SWAPEFFECT_DISCARD = 1, SWAPEFFECT_FLIP = 2, SWAPEFFECT_COPY = 3, SWAPEFFECT_COPY_VSYNC = 4 };

// Multisample types are sample counts: 0 none, 2 to 16.
enum : std::uint32_t { MULTISAMPLE_NONE = 0, MULTISAMPLE_MAX = 16 };

enum : std::uint32_t { PRESENT_INTERVAL_DEFAULT = 0, PRESENT_INTERVAL_ONE = 1, PRESENT_INTERVAL_IMMEDIATE = 0x80000000u };

// ----------------------------------------------------------- render states
enum RenderState : std::uint32_t {
  RS_ZENABLE = 7,
  RS_FILLMODE = 8,
  RS_SHADEMODE = 9,
  RS_LINEPATTERN = 10,
  RS_ZWRITEENABLE = 14,
  RS_ALPHATESTENABLE = 15,
  RS_LASTPIXEL = 16,
  RS_SRCBLEND = 19,
  RS_DESTBLEND = 20,
  RS_CULLMODE = 22,
  RS_ZFUNC = 23,
  RS_ALPHAREF = 24,
  RS_ALPHAFUNC = 25,
  RS_DITHERENABLE = 26,
  RS_ALPHABLENDENABLE = 27,
  RS_FOGENABLE = 28,
  RS_SPECULARENABLE = 29,
  RS_ZVISIBLE = 30,
  RS_FOGCOLOR = 34,
  RS_FOGTABLEMODE = 35,
  RS_FOGSTART = 36,
  RS_FOGEND = 37,
  RS_FOGDENSITY = 38,
  RS_EDGEANTIALIAS = 40,
  RS_ZBIAS = 47,
  RS_RANGEFOGENABLE = 48,
  RS_STENCILENABLE = 52,
  RS_STENCILFAIL = 53,
  RS_STENCILZFAIL = 54,
  RS_STENCILPASS = 55,
  RS_STENCILFUNC = 56,
  RS_STENCILREF = 57,
  RS_STENCILMASK = 58,
  RS_STENCILWRITEMASK = 59,
  RS_TEXTUREFACTOR = 60,
  RS_WRAP0 = 128,
  RS_WRAP1 = 129,
  RS_WRAP2 = 130,
  RS_WRAP3 = 131,
  RS_WRAP4 = 132,
  RS_WRAP5 = 133,
  RS_WRAP6 = 134,
  RS_WRAP7 = 135,
  RS_CLIPPING = 136,
  RS_LIGHTING = 137,
  RS_AMBIENT = 139,
  RS_FOGVERTEXMODE = 140,
  RS_COLORVERTEX = 141,
  RS_LOCALVIEWER = 142,
  RS_NORMALIZENORMALS = 143,
  RS_DIFFUSEMATERIALSOURCE = 145,
  RS_SPECULARMATERIALSOURCE = 146,
  RS_AMBIENTMATERIALSOURCE = 147,
  RS_EMISSIVEMATERIALSOURCE = 148,
  RS_VERTEXBLEND = 151,
  RS_CLIPPLANEENABLE = 152,
  RS_SOFTWAREVERTEXPROCESSING = 153,
  RS_POINTSIZE = 154,
  RS_POINTSIZE_MIN = 155,
  RS_POINTSPRITEENABLE = 156,
  RS_POINTSCALEENABLE = 157,
  RS_POINTSCALE_A = 158,
  RS_POINTSCALE_B = 159,
  RS_POINTSCALE_C = 160,
  RS_MULTISAMPLEANTIALIAS = 161,
  RS_MULTISAMPLEMASK = 162,
  RS_PATCHEDGESTYLE = 163,
  RS_PATCHSEGMENTS = 164,
  RS_DEBUGMONITORTOKEN = 165,
  RS_POINTSIZE_MAX = 166,
  RS_INDEXEDVERTEXBLENDENABLE = 167,
  RS_COLORWRITEENABLE = 168,
  RS_TWEENFACTOR = 170,
  RS_BLENDOP = 171,
  RS_POSITIONORDER = 172,
  RS_NORMALORDER = 173,
};
// Render-state numbers run from 0 to 173; not every number names a state.
constexpr std::uint32_t render_state_count = 174;

// ------------------------------------------------------ texture-stage states
enum TextureStageState : std::uint32_t {
  TSS_COLOROP = 1,
  TSS_COLORARG1 = 2,
  TSS_COLORARG2 = 3,
  TSS_ALPHAOP = 4,
  TSS_ALPHAARG1 = 5,
  TSS_ALPHAARG2 = 6,
  TSS_BUMPENVMAT00 = 7,
  TSS_BUMPENVMAT01 = 8,
  TSS_BUMPENVMAT10 = 9,
  TSS_BUMPENVMAT11 = 10,
  TSS_TEXCOORDINDEX = 11,
  TSS_ADDRESSU = 13,
  TSS_ADDRESSV = 14,
  TSS_BORDERCOLOR = 15,
  TSS_MAGFILTER = 16,
  TSS_MINFILTER = 17,
  TSS_MIPFILTER = 18,
  TSS_MIPMAPLODBIAS = 19,
  TSS_MAXMIPLEVEL = 20,
  TSS_MAXANISOTROPY = 21,
  TSS_BUMPENVLSCALE = 22,
  TSS_BUMPENVLOFFSET = 23,
  TSS_TEXTURETRANSFORMFLAGS = 24,
  TSS_ADDRESSW = 25,
  TSS_COLORARG0 = 26,
  TSS_ALPHAARG0 = 27,
  TSS_RESULTARG = 28,
  // A constant colour of the stage's own (0xAARRGGBB), read by the argument
  // TA_CONSTANT, so that stages can blend by factors of their own where the
  // one texture factor serves the whole draw. The later device generation's
  // number; 29 to 31 name no state.
  TSS_CONSTANT = 32,
};
// Stage-state numbers run from 1 to 32 (0, 12 and 29 to 31 name no state).
constexpr std::uint32_t stage_state_count = 33;
constexpr std::uint32_t max_texture_stages = 8;

// ------------------------------------------------------------ state values
enum : std::uint32_t { ZB_FALSE = 0, ZB_TRUE = 1, ZB_USEW = 2 };
enum : std::uint32_t { FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3 };
enum : std::uint32_t { SHADE_FLAT = 1, SHADE_GOURAUD = 2, SHADE_PHONG = 3 };
enum : std::uint32_t {
  BLEND_ZERO = 1,
  BLEND_ONE = 2,
  BLEND_SRCCOLOR = 3,
  BLEND_INVSRCCOLOR = 4,
  BLEND_SRCALPHA = 5,
  BLEND_INVSRCALPHA = 6,
  BLEND_DESTALPHA = 7,
  BLEND_INVDESTALPHA = 8,
  BLEND_DESTCOLOR = 9,
  BLEND_INVDESTCOLOR = 10,
  BLEND_SRCALPHASAT = 11,
  BLEND_BOTHSRCALPHA = 12,
  BLEND_BOTHINVSRCALPHA = 13,
};
enum : std::uint32_t { BLENDOP_ADD = 1, BLENDOP_SUBTRACT = 2, BLENDOP_REVSUBTRACT = 3, BLENDOP_MIN = 4, BLENDOP_MAX = 5 };
// Culling names the winding (as seen on screen, y down) that is removed.
enum : std::uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum : std::uint32_t {
  CMP_NEVER = 1,
  CMP_LESS = 2,
  CMP_EQUAL = 3,
  CMP_LESSEQUAL = 4,
  CMP_GREATER = 5,
  CMP_NOTEQUAL = 6,
  CMP_GREATEREQUAL = 7,
  CMP_ALWAYS = 8,
};
enum : std::uint32_t { FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3 };
enum : std::uint32_t {
  STENCILOP_KEEP = 1,
  STENCILOP_ZERO = 2,
  STENCILOP_REPLACE = 3,
  STENCILOP_INCRSAT = 4,
  STENCILOP_DECRSAT = 5,
  STENCILOP_INVERT = 6,
  STENCILOP_INCR = 7,
  STENCILOP_DECR = 8,
};
enum : std::uint32_t { MCS_MATERIAL = 0, MCS_COLOR1 = 1, MCS_COLOR2 = 2 };
enum : std::uint32_t { COLORWRITE_RED = 1, COLORWRITE_GREEN = 2, COLORWRITE_BLUE = 4, COLORWRITE_ALPHA = 8 };
enum : std::uint32_t { WRAPCOORD_U = 1, WRAPCOORD_V = 2, WRAPCOORD_W = 4 };

// Texture operations of a stage.
enum : std::uint32_t {
  TOP_DISABLE = 1,
  TOP_SELECTARG1 = 2,
  TOP_SELECTARG2 = 3,
  TOP_MODULATE = 4,
  TOP_MODULATE2X = 5,
  TOP_MODULATE4X = 6,
  TOP_ADD = 7,
  TOP_ADDSIGNED = 8,
  TOP_ADDSIGNED2X = 9,
  TOP_SUBTRACT = 10,
  TOP_ADDSMOOTH = 11,
  TOP_BLENDDIFFUSEALPHA = 12,
  TOP_BLENDTEXTUREALPHA = 13,
  TOP_BLENDFACTORALPHA = 14,
  TOP_BLENDTEXTUREALPHAPM = 15,
  TOP_BLENDCURRENTALPHA = 16,
  TOP_PREMODULATE = 17,
  TOP_MODULATEALPHA_ADDCOLOR = 18,
  TOP_MODULATECOLOR_ADDALPHA = 19,
  TOP_MODULATEINVALPHA_ADDCOLOR = 20,
  TOP_MODULATEINVCOLOR_ADDALPHA = 21,
  TOP_BUMPENVMAP = 22,
  TOP_BUMPENVMAPLUMINANCE = 23,
  TOP_DOTPRODUCT3 = 24,
  TOP_MULTIPLYADD = 25,
  TOP_LERP = 26,
};
// Texture arguments: a selector in the low bits and two modifier bits.
enum : std::uint32_t {
  TA_SELECTMASK = 0x0f,
  TA_DIFFUSE = 0,
  TA_CURRENT = 1,
  TA_TEXTURE = 2,
  TA_TFACTOR = 3,
  TA_SPECULAR = 4,
  TA_TEMP = 5,
  TA_CONSTANT = 6,  // the stage's TSS_CONSTANT
  TA_COMPLEMENT = 0x10,
  TA_ALPHAREPLICATE = 0x20,
};
enum : std::uint32_t {
  TEXF_NONE = 0,
  TEXF_POINT = 1,
  TEXF_LINEAR = 2,
  TEXF_ANISOTROPIC = 3,
  TEXF_FLATCUBIC = 4,
  TEXF_GAUSSIANCUBIC = 5,
};
enum : std::uint32_t { TADDRESS_WRAP = 1, TADDRESS_MIRROR = 2, TADDRESS_CLAMP = 3, TADDRESS_BORDER = 4, TADDRESS_MIRRORONCE = 5 };
// Texture-coordinate index: the coordinate set in the low word, a generation
// mode in the high word.
enum : std::uint32_t {
  TSS_TCI_PASSTHRU = 0x00000,
  TSS_TCI_CAMERASPACENORMAL = 0x10000,
  TSS_TCI_CAMERASPACEPOSITION = 0x20000,
  TSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000,
};
enum : std::uint32_t { TTFF_DISABLE = 0, TTFF_COUNT1 = 1, TTFF_COUNT2 = 2, TTFF_COUNT3 = 3, TTFF_COUNT4 = 4, TTFF_PROJECTED = 256 };

// ------------------------------------------------------ transforms, drawing
enum TransformState : std::uint32_t {
  TS_VIEW = 2,
  TS_PROJECTION = 3,
  TS_TEXTURE0 = 16,
  TS_TEXTURE1 = 17,
  TS_TEXTURE2 = 18,
  TS_TEXTURE3 = 19,
  TS_TEXTURE4 = 20,
  TS_TEXTURE5 = 21,
  TS_TEXTURE6 = 22,
  TS_TEXTURE7 = 23,
  TS_WORLD = 256,
};

enum PrimitiveType : std::uint32_t {
  PT_POINTLIST = 1,
  PT_LINELIST = 2,
  PT_LINESTRIP = 3,
  PT_TRIANGLELIST = 4,
  PT_TRIANGLESTRIP = 5,
  PT_TRIANGLEFAN = 6,
};

enum : std::uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };

enum LightType : std::uint32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };

// -------------------------------------------------------------- records
struct DisplayMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t refresh_rate = 0;
  Format format = FMT_UNKNOWN;
};

struct PresentParameters {
  std::uint32_t back_buffer_width = 0;
  std::uint32_t back_buffer_height = 0;
  Format back_buffer_format = FMT_UNKNOWN;
  std::uint32_t back_buffer_count = 0;
  std::uint32_t multisample_type = MULTISAMPLE_NONE;
  std::uint32_t swap_effect = 0;
  QWindow* device_window = nullptr;
  int windowed = 0;
  int enable_auto_depth_stencil = 0;
  Format auto_depth_stencil_format = FMT_UNKNOWN;
  std::uint32_t flags = 0;
  std::uint32_t fullscreen_refresh_rate = 0;
  std::uint32_t fullscreen_presentation_interval = 0;
};

// What the device can do; read after creation and after every reset.
struct Caps {
  DeviceType device_type = DEVTYPE_HAL;
  std::uint32_t adapter_ordinal = 0;
  std::uint32_t max_texture_width = 0;
  std::uint32_t max_texture_height = 0;
  std::uint32_t max_texture_aspect_ratio = 0;
  std::uint32_t max_anisotropy = 1;
  std::uint32_t max_texture_blend_stages = 0;
  std::uint32_t max_simultaneous_textures = 0;
  std::uint32_t max_active_lights = 0;
  std::uint32_t max_user_clip_planes = 0;
  std::uint32_t max_primitive_count = 0;
  std::uint32_t max_vertex_index = 0;
  float max_point_size = 1.0f;
  bool texture_pow2_only = false;
  bool texture_square_only = false;
  bool dxt_compression = false;        // DXT1 to DXT5 textures can be made
  std::uint32_t multisample_types = 0; // bit n set: n samples supported (2..16)
  std::uint32_t max_multisample = 0;   // largest supported count, 0 when none
};

struct Viewport {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float min_z = 0.0f;
  float max_z = 1.0f;
};

// A rectangle in pixels, top-left origin, right and bottom exclusive.
struct Rect {
  long x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// A 4x4 matrix row by row, for row vectors (v' = v * M): the classic layout,
// so a matrix of the math library can be copied in element for element.
struct Matrix {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  static Matrix identity() { return Matrix{}; }
  bool operator==(const Matrix& o) const { return std::memcmp(m, o.m, sizeof m) == 0; }
  bool operator!=(const Matrix& o) const { return !(*this == o); }
};
Matrix operator*(const Matrix& a, const Matrix& b);

struct Vector3 {
  float x = 0, y = 0, z = 0;
};

struct ColorValue {
  float r = 0, g = 0, b = 0, a = 0;
};

struct Material {
  ColorValue diffuse, ambient, specular, emissive;
  float power = 0;
};

struct Light {
  LightType type = LIGHT_DIRECTIONAL;
  ColorValue diffuse{1, 1, 1, 0};
  ColorValue specular;
  ColorValue ambient;
  Vector3 position;
  Vector3 direction{0, 0, 1};
  float range = 0;
  float falloff = 0;
  float attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
  float theta = 0, phi = 0;
};

// ------------------------------------------------------------ helpers
// Colours are 32-bit ARGB words (bytes B, G, R, A in memory).
constexpr std::uint32_t color_argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return ((a & 0xff) << 24) | ((r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff);
}
ColorValue color_value(std::uint32_t argb);
// A float component as a byte: 255 from 1.0 up, 0 from 0.0 down (and for
// NaN), otherwise rounded to nearest.
std::uint8_t color_byte(float f);
// The packed 0xAARRGGBB of a colour, each component by color_byte.
std::uint32_t color_argb(const ColorValue& c);

// Float states travel as the bits of the float.
inline std::uint32_t float_bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
inline float bits_float(std::uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// Facts about formats: bits per pixel (0 for block-compressed and unknown
// formats), depth and stencil bits, whether it is a depth format.
struct FormatInfo {
  std::uint32_t bits = 0;
  std::uint32_t depth_bits = 0;
  std::uint32_t stencil_bits = 0;
  bool is_depth = false;
  bool has_alpha = false;
  bool compressed = false;
};
FormatInfo format_info(Format f);

}  // namespace gfx
