// How a texture file is built: the kind of texture it is, the size and mip
// chain wanted, the size limits and the colour adjustment.
#pragma once

#include <cstdint>

#include "core/math/irect.h"
#include "platform/gfx/types.h"
#include "core/coloradj/coloradj.h"

class CPakNode;

// The kind of a texture; the format of kinds 0 to 3 comes from the load
// strategy of the texture file manager, kind 99 uses the user format.
enum TEX_TYPE : std::int32_t {
  TEX_TYPE_COLOR = 0,        // colour texture
  TEX_TYPE_COLOR_ALPHA = 1,  // colour with alpha (a transparent material's diffuse texture)
  TEX_TYPE_BUMP = 2,         // bump map
  TEX_TYPE_EXTRA = 3,        // a fourth kind with a format of its own
  TEX_TYPE_USER = 99,        // the options' user format, as it is
};

class CTexFileCreateOpt {
 public:
  CTexFileCreateOpt() { reset_default(); }
  // Type 0, user format 0, size 0 x 0, full mip chain, factor 0, clamps
  // off with max 2048 and min 8, colour adjustment off and neutral.
  void reset_default();

  // 1 when building with `other` gives a different texture: type, user
  // format, desired size, mip count, auto size factor, either clamp switch or
  // value, or the effective colour adjustment (enabled with an effect; both
  // effective and not the same) differ.
  int does_need_rebuild_if_changed(const CTexFileCreateOpt& other) const;

  // A directory `name` under parent (a second node of the name is refused by
  // the pak file): "LF_TYPE" = "TexFileCreateOpt", "tex_type", "user_fmt",
  // "size", "mipcount", "auto_size_factor", "use_max_clamp", "use_min_clamp",
  // "max_clamp_value", "min_clamp_value", "enable_col_adj", and
  // "color_adj_data" when colour adjustment is on.
  void save_create_opt_to_node(CPakNode* parent, const char* name) const;
  // 0 for a node of another type; else the defaults, then every key present; 1.
  int load_create_opt_from_node(CPakNode* node);

  TEX_TYPE get_desired_tex_type() const { return tex_type; }
  void set_desired_tex_type(TEX_TYPE t) { tex_type = t; }
  gfx::Format get_desired_user_format() const { return user_fmt; }
  void set_desired_user_format(gfx::Format f) { user_fmt = f; }
  ISize get_desired_size() const { return size; }
  void set_desired_size(ISize s) { size = s; }
  int get_desired_mipcount() const { return mipcount; }
  void set_desired_mipcount(int n) { mipcount = n; }
  int get_auto_size_factor() const { return auto_size_factor; }
  void set_auto_size_factor(int f) { auto_size_factor = f; }
  int is_use_max_clamp() const { return use_max_clamp; }
  void set_use_max_clamp(int on) { use_max_clamp = on; }
  int is_use_min_clamp() const { return use_min_clamp; }
  void set_use_min_clamp(int on) { use_min_clamp = on; }
  int get_max_clamp_value() const { return max_clamp_value; }
  void set_max_clamp_value(int v) { max_clamp_value = v; }
  int get_min_clamp_value() const { return min_clamp_value; }
  void set_min_clamp_value(int v) { min_clamp_value = v; }
  int is_enable_color_adj() const { return enable_col_adj; }
  void set_enable_color_adj(int on) { enable_col_adj = on; }
  const COLOR_ADJ_DATA& get_color_adj() const { return color_adj; }
  void set_color_adj(const COLOR_ADJ_DATA& d) { color_adj = d; }
  // Colour adjustment on and with an effect.
  bool has_effective_color_adj() const { return enable_col_adj != 0 && color_adj.have_effect() != 0; }

  TEX_TYPE tex_type;
  gfx::Format user_fmt;
  ISize size;
  int mipcount;
  int auto_size_factor;
  int use_max_clamp;
  int use_min_clamp;
  int max_clamp_value;
  int min_clamp_value;
  int enable_col_adj;
  COLOR_ADJ_DATA color_adj;
};
