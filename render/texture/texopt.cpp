/*
 * Holds the build options of a texture file: their defaults, the test for whether a change calls
 * for a rebuild, and their storage in a pak directory. Saving writes a type mark followed by one
 * node per option. Loading checks that mark, falls back to the defaults and then lays the stored
 * values over them, so an older or partial directory still gives a complete set of options.
 */
#include "render/texture/texopt.h"

#include "core/pak/pakfile.h"
#include "core/pakscan/pakscan.h"

// The fields have no initialisers of their own, and both the constructor and the load rely on this
// method, so a new field has to be set here too.
void CTexFileCreateOpt::reset_default() {
  tex_type = TEX_TYPE_COLOR;
  user_fmt = gfx::FMT_UNKNOWN;
  size = ISize(0, 0);
  mipcount = 0;
  auto_size_factor = 0;
  use_max_clamp = 0;
  use_min_clamp = 0;
  max_clamp_value = 2048;
  min_clamp_value = 8;
  enable_col_adj = 0;
  color_adj.reset_default();
}

// Fields are compared as stored, even where a switch is off: maximum clamps of 2048 and 1024 give
// 1 though neither side uses its clamp.
int CTexFileCreateOpt::does_need_rebuild_if_changed(const CTexFileCreateOpt& o) const {
  if (tex_type != o.tex_type || user_fmt != o.user_fmt || size != o.size || mipcount != o.mipcount) return 1;
  // The factor and the clamps change the size of the texture built as well.
  if (auto_size_factor != o.auto_size_factor || use_max_clamp != o.use_max_clamp ||
      use_min_clamp != o.use_min_clamp || max_clamp_value != o.max_clamp_value ||
      min_clamp_value != o.min_clamp_value)
    return 1;
  // Only an adjustment with an effect counts. One switched off and one switched on but neutral are
  // both false here, so the pair gives 0 whatever their data holds.
  const bool mine = has_effective_color_adj(), theirs = o.has_effective_color_adj();
  if (mine != theirs) return 1;
  if (mine && !color_adj.is_same(o.color_adj)) return 1;
  return 0;
}

void CTexFileCreateOpt::save_create_opt_to_node(CPakNode* parent, const char* name) const {
  if (!parent) return;
  CPakNode* dir = parent->create_dir_node(name);
  if (!dir) return;
  const std::int32_t type = tex_type, fmt = std::int32_t(user_fmt);
  dir->create_data_node("LF_TYPE", NODE_STR32, "TexFileCreateOpt");
  dir->create_data_node("tex_type", NODE_INT, &type);
  dir->create_data_node("user_fmt", NODE_INT, &fmt);
  dir->create_data_node("size", NODE_CSIZE, &size);
  dir->create_data_node("mipcount", NODE_INT, &mipcount);
  dir->create_data_node("auto_size_factor", NODE_INT, &auto_size_factor);
  dir->create_data_node("use_max_clamp", NODE_INT, &use_max_clamp);
  dir->create_data_node("use_min_clamp", NODE_INT, &use_min_clamp);
  dir->create_data_node("max_clamp_value", NODE_INT, &max_clamp_value);
  dir->create_data_node("min_clamp_value", NODE_INT, &min_clamp_value);
  dir->create_data_node("enable_col_adj", NODE_INT, &enable_col_adj);
  // With the switch off the adjustment's values are not stored, and a later load gives the neutral
  // ones.
  if (enable_col_adj) color_adj.save_col_adj_data_to_node(dir, "color_adj_data");
}

int CTexFileCreateOpt::load_create_opt_from_node(CPakNode* node) {
  if (!node) return 0;
  CPakNode *type, *tex_type_node, *fmt_node, *size_node, *mip, *factor, *use_max, *use_min, *max_value, *min_value,
      *col_adj, *adj;
  pakscan::find_children(node, {{"LF_TYPE", &type},
                                {"tex_type", &tex_type_node},
                                {"user_fmt", &fmt_node},
                                {"size", &size_node},
                                {"mipcount", &mip},
                                {"auto_size_factor", &factor},
                                {"use_max_clamp", &use_max},
                                {"use_min_clamp", &use_min},
                                {"max_clamp_value", &max_value},
                                {"min_clamp_value", &min_value},
                                {"enable_col_adj", &col_adj},
                                {"color_adj_data", &adj}});
  // Tested before the reset, so a node of another type leaves the present options untouched.
  if (!pakscan::is_type(type, "TexFileCreateOpt")) return 0;
  reset_default();
  // A missing key leaves the value alone; one of another type is told
  // about by the pak layer and leaves it alone too.
  using pakscan::read;
  // The enums are read through plain integers that start at the defaults, so a missing key casts
  // back to the default.
  std::int32_t type_value = tex_type, fmt = std::int32_t(user_fmt);
  read(tex_type_node, NODE_INT, &type_value);
  read(fmt_node, NODE_INT, &fmt);
  tex_type = static_cast<TEX_TYPE>(type_value);
  user_fmt = static_cast<gfx::Format>(std::uint32_t(fmt));
  read(size_node, NODE_CSIZE, &size);
  read(mip, NODE_INT, &mipcount);
  read(factor, NODE_INT, &auto_size_factor);
  read(use_max, NODE_INT, &use_max_clamp);
  read(use_min, NODE_INT, &use_min_clamp);
  read(max_value, NODE_INT, &max_clamp_value);
  read(min_value, NODE_INT, &min_clamp_value);
  read(col_adj, NODE_INT, &enable_col_adj);
  if (adj) color_adj.load_col_adj_data_from_node(adj);
  return 1;
}
