/*
 * Holds the texture load settings and moves them to and from a pak node. Loading resets the object
 * to its defaults and then lays the stored values over them, so a partly filled node still gives a
 * complete strategy. Saving writes the same keys back, plus a readable name for each format that
 * loading does not read. The format accessors share one slot array indexed by texture kind, and
 * the user kind has no slot in it.
 */
#include "render/texture/texstrategy.h"

#include <cstdio>

#include "core/pak/pakfile.h"
#include "platform/ui/ui.h"
#include "render/saveopt/saveopt.h"

// Sets every field. The constructor depends on that, because the members have no initializers of
// their own.
void CTexStrategy::set_default() {
  width = 0;
  height = 0;
  auto_size_factor = 0;
  mipcount = 0;
  use_max_clamp = 0;
  use_min_clamp = 0;
  // The limits get values even though both clamps are off, so switching a clamp on alone already
  // has a limit to work with.
  max_clamp_value = 1024;
  min_clamp_value = 8;
  formats[TEX_TYPE_COLOR] = gfx::FMT_A8R8G8B8;
  formats[TEX_TYPE_COLOR_ALPHA] = gfx::FMT_A8R8G8B8;
  formats[TEX_TYPE_BUMP] = gfx::FMT_V8U8;
  formats[TEX_TYPE_EXTRA] = gfx::FMT_A8R8G8B8;
}

gfx::Format CTexStrategy::get_format(TEX_TYPE type, gfx::Format user) const {
  // Must come before the range test: the user kind lies outside the slots and would otherwise
  // raise the message and get the color format.
  if (type == TEX_TYPE_USER) return user;
  if (type >= 0 && type < format_slots) return formats[type];
  platform::ui::message_box("get_format() err");
  return formats[TEX_TYPE_COLOR];
}

void CTexStrategy::set_format(TEX_TYPE type, gfx::Format format) {
  if (type == TEX_TYPE_USER) return;
  if (type >= 0 && type < format_slots) {
    formats[type] = format;
    return;
  }
  // Reached for a kind such as 10, which is neither the user kind nor a slot index; no slot has
  // been changed.
  platform::ui::message_box("set_format() err");
}

int CTexStrategy::is_same(const CTexStrategy* o) const {
  // A null strategy counts as different.
  if (!o) return 0;
  if (width != o->width || height != o->height || mipcount != o->mipcount) return 0;
  for (int i = 0; i < format_slots; ++i)
    if (formats[i] != o->formats[i]) return 0;
  // The limits count even while their switches are off: with both clamps off, maximums of 1024 and
  // 2048 still make two strategies differ.
  if (use_max_clamp != o->use_max_clamp || use_min_clamp != o->use_min_clamp ||
      max_clamp_value != o->max_clamp_value || min_clamp_value != o->min_clamp_value)
    return 0;
  // The factor only counts while no size is set.
  if (width == 0 && height == 0 && auto_size_factor != o->auto_size_factor) return 0;
  // Two strategies of 512 x 0 with factors 1 and 2 get here as equal, since one side set is enough
  // to leave the factor out.
  return 1;
}

int CTexStrategy::load_strategy_from_node(gfx::Device*, CPakNode* node) {
  // Tested before the reset, so a null node or one of another type leaves the current settings
  // untouched.
  if (!node || !node->is_type("LF_TYPE", "TexStrategy")) return 0;
  set_default();
  node->find_data("size_width", NODE_INT, &width, 0);
  node->find_data("size_height", NODE_INT, &height, 0);
  node->find_data("mipmap", NODE_INT, &mipcount, 0);
  node->find_data("auto_size_factor", NODE_INT, &auto_size_factor, 0);
  node->find_data("use_max_clamp", NODE_INT, &use_max_clamp, 0);
  node->find_data("use_min_clamp", NODE_INT, &use_min_clamp, 0);
  node->find_data("max_clamp_value", NODE_INT, &max_clamp_value, 0);
  node->find_data("min_clamp_value", NODE_INT, &min_clamp_value, 0);
  for (int i = 0; i < format_slots; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "tex_fmt%d", i);
    // Starts from the slot's default, so a missing key puts the same format back.
    std::int32_t f = std::int32_t(formats[i]);
    node->find_data(key, NODE_INT, &f, 0);
    formats[i] = static_cast<gfx::Format>(std::uint32_t(f));
  }
  return 1;
}

void CTexStrategy::save_stragegy_to_node(CPakNode* parent, const char* name, const CSaveOpt* opt) {
  if (!parent) return;
  CPakNode* dir = parent->create_dir_node(name);
  if (!dir) return;
  dir->create_data_node("LF_TYPE", NODE_STR32, "TexStrategy");
  dir->create_data_node("size_width", NODE_INT, &width);
  dir->create_data_node("size_height", NODE_INT, &height);
  dir->create_data_node("mipmap", NODE_INT, &mipcount);
  dir->create_data_node("use_max_clamp", NODE_INT, &use_max_clamp);
  dir->create_data_node("use_min_clamp", NODE_INT, &use_min_clamp);
  dir->create_data_node("max_clamp_value", NODE_INT, &max_clamp_value);
  dir->create_data_node("min_clamp_value", NODE_INT, &min_clamp_value);
  // DDS files written by the save already hold the reduced size.
  const int factor = opt && opt->convert_to_dds ? 0 : auto_size_factor;
  // With a factor of 2 and conversion on, 0 is stored, so the reduction is not asked for again
  // when the strategy is loaded.
  dir->create_data_node("auto_size_factor", NODE_INT, &factor);
  for (int i = 0; i < format_slots; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "tex_fmt%d", i);
    const std::int32_t f = std::int32_t(formats[i]);
    dir->create_data_node(key, NODE_INT, &f);
    std::snprintf(key, sizeof key, "tex_fmt_name%d", i);
    // The temporary string lives until the call ends, so its pointer stays valid for the call.
    dir->create_data_node(key, NODE_STR32, get_fmt_name(formats[i]).c_str());
  }
  // Changes the value only when converting to DDS; otherwise factor already equals it.
  if (opt && !opt->keep_objects) auto_size_factor = factor;
}

std::string CTexStrategy::get_fmt_name(gfx::Format f) {
  switch (f) {
    case gfx::FMT_UNKNOWN: return "Unknown";
    case gfx::FMT_R8G8B8: return "R8G8B8";
    case gfx::FMT_A8R8G8B8: return "A8R8G8B8";
    case gfx::FMT_X8R8G8B8: return "X8R8G8B8";
    case gfx::FMT_R5G6B5: return "R5G6B5";
    case gfx::FMT_X1R5G5B5: return "X1R5G5B5";
    case gfx::FMT_A1R5G5B5: return "A1R5G5B5";
    case gfx::FMT_A4R4G4B4: return "A4R4G4B4";
    case gfx::FMT_R3G3B2: return "R3G3B2";
    case gfx::FMT_A8: return "A8";
    case gfx::FMT_A8R3G3B2: return "A8R3G3B2";
    case gfx::FMT_X4R4G4B4: return "X4R4G4B4";
    case gfx::FMT_A2B10G10R10: return "A2B10G10R10";
    case gfx::FMT_G16R16: return "G16R16";
    case gfx::FMT_A8P8: return "A8P8";
    case gfx::FMT_P8: return "P8";
    case gfx::FMT_L8: return "L8";
    case gfx::FMT_A8L8: return "A8L8";
    case gfx::FMT_A4L4: return "A4L4";
    case gfx::FMT_V8U8: return "V8U8";
    case gfx::FMT_L6V5U5: return "L6V5U5";
    case gfx::FMT_X8L8V8U8: return "X8L8V8U8";
    case gfx::FMT_Q8W8V8U8: return "Q8W8V8U8";
    case gfx::FMT_V16U16: return "V16U16";
    case gfx::FMT_W11V11U10: return "W11V11U10";
    case gfx::FMT_A2W10V10U10: return "A2W10V10U10";
    case gfx::FMT_UYVY: return "UYVY";
    case gfx::FMT_YUY2: return "YUY2";
    case gfx::FMT_DXT1: return "DXT1";
    case gfx::FMT_DXT2: return "DXT2";
    case gfx::FMT_DXT3: return "DXT3";
    case gfx::FMT_DXT4: return "DXT4";
    case gfx::FMT_DXT5: return "DXT5";
    case gfx::FMT_D16_LOCKABLE: return "D16_LOCKABLE";
    case gfx::FMT_D32: return "D32";
    case gfx::FMT_D15S1: return "D15S1";
    case gfx::FMT_D24S8: return "D24S8";
    case gfx::FMT_D24X8: return "D24X8";
    case gfx::FMT_D24X4S4: return "D24X4S4";
    case gfx::FMT_D16: return "D16";
    case gfx::FMT_VERTEXDATA: return "VERTEXDATA";
    case gfx::FMT_INDEX16: return "INDEX16";
    case gfx::FMT_INDEX32: return "INDEX32";
  }
  // A slot loaded with an unlisted number is saved with this text, while the number beside it is
  // kept as it was.
  return "fmt unknown";
}
