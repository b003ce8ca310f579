// Colour adjustment of textures and bitmaps: per channel gamma, scale,
// brightness and contrast, turned once into a lookup table of 256 entries
// and applied to each pixel with four table reads.
#pragma once

#include <cstdint>

#include "core/math/vec.h"

class CPakNode;

// Component k of a float4 (0 x .. 3 w).
inline float float4_get(const float4& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : k == 2 ? v.z : v.w; }
inline void float4_set_all(float4& v, float f) { v = float4(f, f, f, f); }
// All four components equal f.
inline bool float4_is_all(const float4& v, float f) { return v.x == f && v.y == f && v.z == f && v.w == f; }

// The parameters. Component 0 of each float4 belongs to bits 24..31 of a
// 32-bit colour (alpha), 1 to bits 16..23 (red), 2 to 8..15 (green), 3 to
// 0..7 (blue). 128 is neutral for every parameter.
struct COLOR_ADJ_DATA {
  float4 gamma;
  float4 scale;
  float4 brightness;
  float4 contrast;
  float gamma_coe;  // the gamma exponent

  // Exponents are kept within these bounds when the table is built, so every
  // power stays finite; a value that is not a number counts as the default.
  static constexpr float kMinGammaCoe = 0.01f;
  static constexpr float kMaxGammaCoe = 100.0f;
  static constexpr float kDefaultGammaCoe = 3.0f;

  COLOR_ADJ_DATA() { reset_default(); }
  void reset_default();
  // 1 when every parameter is equal.
  int is_same(const COLOR_ADJ_DATA& other) const;
  // 1 when the data differs from the defaults.
  int have_effect() const;

  // A directory node `name` under parent (a second node of the name is
  // refused by the pak file) with "LF_TYPE" = "COLOR_ADJ_DATA", then "gamma",
  // "scale", "brightness", "contrast" (float4 each) and "gamma_coe" (float).
  void save_col_adj_data_to_node(CPakNode* parent, const char* name) const;
  // 0 for a node of another type; else the defaults, then every key present; 1.
  int load_col_adj_data_from_node(CPakNode* node);
};

// Entry i holds in byte k the result for the input value i of byte k.
struct ColorMatchTab {
  std::uint32_t entry[256];
  ColorMatchTab() { reset_default(); }
  void reset_default();  // identity
};

class CColorAdjFun {
 public:
  static void cal_match_tab(const COLOR_ADJ_DATA& data, ColorMatchTab& table);
  // Each of the four bytes through the table.
  static std::uint32_t adjust_argb(const ColorMatchTab& table, std::uint32_t color) {
    return (table.entry[color >> 24] & 0xFF000000u) | (table.entry[(color >> 16) & 255] & 0x00FF0000u) |
           (table.entry[(color >> 8) & 255] & 0x0000FF00u) | (table.entry[color & 255] & 0x000000FFu);
  }
  // The three low bytes through the table; the top byte becomes 0.
  static std::uint32_t adjust_colorref(const ColorMatchTab& table, std::uint32_t color) {
    return (table.entry[(color >> 16) & 255] & 0x00FF0000u) | (table.entry[(color >> 8) & 255] & 0x0000FF00u) |
           (table.entry[color & 255] & 0x000000FFu);
  }

 protected:
  struct Tables {
    int contrast_up[256];
    int contrast_down[256];
    int gamma_up[256];
    int gamma_down[256];
  };
  // One channel's result for the input i (0..255).
  static int _calc_color(int i, float gamma, float scale, float brightness, float contrast, const Tables& t);
};
