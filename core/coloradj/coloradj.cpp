/*
 * Builds the 256-entry lookup table that turns a set of colour parameters into per-byte results,
 * and stores and restores those parameters in pak nodes. cal_match_tab first fills the helper
 * curves it needs, then runs _calc_color once for each input value and channel and packs the four
 * results into one entry. Only this step uses floating point and powers; pixels are later adjusted
 * by reading the finished table, so it must be rebuilt after a parameter changes.
 */
#include "core/coloradj/coloradj.h"

#include <cmath>

#include "core/pak/pakfile.h"

namespace {

// Truncation toward zero into the int range: parameters far outside their
// usual 0..256 give saturated values instead of undefined conversions.
int trunc_int(double v) {
  // NaN compares false with both limits below, so without this test it would reach the cast, which
  // is undefined for it.
  if (std::isnan(v)) return 0;
  if (v >= 1e9) return 1000000000;
  if (v <= -1e9) return -1000000000;
  return int(v);
}

// Zero and negative exponents end at the lower bound as well, so the caller can divide by the
// result.
float usable_exponent(float e) {
  if (std::isnan(e)) return COLOR_ADJ_DATA::kDefaultGammaCoe;
  if (e < COLOR_ADJ_DATA::kMinGammaCoe) return COLOR_ADJ_DATA::kMinGammaCoe;
  if (e > COLOR_ADJ_DATA::kMaxGammaCoe) return COLOR_ADJ_DATA::kMaxGammaCoe;
  return e;
}

}  // namespace

void COLOR_ADJ_DATA::reset_default() {
  float4_set_all(gamma, 128.0f);
  float4_set_all(scale, 128.0f);
  float4_set_all(brightness, 128.0f);
  float4_set_all(contrast, 128.0f);
  gamma_coe = kDefaultGammaCoe;
}

int COLOR_ADJ_DATA::is_same(const COLOR_ADJ_DATA& o) const {
  return gamma == o.gamma && scale == o.scale && brightness == o.brightness && contrast == o.contrast &&
                 gamma_coe == o.gamma_coe
             ? 1
             : 0;
}

// Compares the parameters, not their outcome: a changed gamma_coe counts as an effect even while
// gamma is 128 and the table stays the identity.
int COLOR_ADJ_DATA::have_effect() const { return is_same(COLOR_ADJ_DATA()) ? 0 : 1; }

void COLOR_ADJ_DATA::save_col_adj_data_to_node(CPakNode* parent, const char* name) const {
  if (!parent) return;
  CPakNode* dir = parent->create_dir_node(name);
  if (!dir) return;
  dir->create_data_node("LF_TYPE", NODE_STR32, "COLOR_ADJ_DATA");
  dir->create_data_node("gamma", NODE_FLOAT4, &gamma);
  dir->create_data_node("scale", NODE_FLOAT4, &scale);
  dir->create_data_node("brightness", NODE_FLOAT4, &brightness);
  dir->create_data_node("contrast", NODE_FLOAT4, &contrast);
  dir->create_data_node("gamma_coe", NODE_FLOAT, &gamma_coe);
}

int COLOR_ADJ_DATA::load_col_adj_data_from_node(CPakNode* node) {
  // Tested before the reset, so a node of the wrong type leaves the current values untouched.
  if (!node || !node->is_type("LF_TYPE", "COLOR_ADJ_DATA")) return 0;
  reset_default();
  node->find_data("gamma", NODE_FLOAT4, &gamma, 0);
  node->find_data("scale", NODE_FLOAT4, &scale, 0);
  node->find_data("brightness", NODE_FLOAT4, &brightness, 0);
  node->find_data("contrast", NODE_FLOAT4, &contrast, 0);
  node->find_data("gamma_coe", NODE_FLOAT, &gamma_coe, 0);
  return 1;
}

void ColorMatchTab::reset_default() {
  // The multiplication repeats i in all four bytes: 0x80 becomes 0x80808080.
  for (std::uint32_t i = 0; i < 256; ++i) entry[i] = i * 0x01010101u;
}

// The steps run in a fixed order and only the end result is clamped. With i = 200 and contrast
// 192, c is 0.5 and x becomes 488 * 0.5 + 200 * 0.5 = 344; brightness 28 then gives 244, where an
// earlier clamp would have given 155. The curves are read at i, not at x, so gamma 256 drops the
// result of the steps before it.
int CColorAdjFun::_calc_color(int i, float gamma, float scale, float brightness, float contrast, const Tables& t) {
  // Scale: a factor of 1.1 for every 8 above 128.
  int x = trunc_int(std::pow(1.1, double((scale - 128.0f) / 8.0f)) * i);
  // Contrast: toward 5i - 512 (up) or toward 128 (down).
  const float c = (contrast - 128.0f) / 128.0f;
  if (c >= 0)
    x = trunc_int(float(t.contrast_up[i]) * c + (1.0f - c) * float(x));
  else
    x = trunc_int(float(t.contrast_down[i]) * -c + (1.0f + c) * float(x));
  // Brightness: an offset.
  x = trunc_int(double(brightness - 128.0f) + x);
  // Gamma: toward the curve with exponent 1/e (up) or e (down).
  const float g = (gamma - 128.0f) / 128.0f;
  if (g >= 0)
    x = trunc_int(float(t.gamma_up[i]) * g + (1.0f - g) * float(x));
  else
    x = trunc_int(float(t.gamma_down[i]) * -g + (1.0f + g) * float(x));
  return x < 0 ? 0 : (x > 255 ? 255 : x);
}

void CColorAdjFun::cal_match_tab(const COLOR_ADJ_DATA& data, ColorMatchTab& table) {
  Tables t = {};
  // One channel off 128 is enough to fill the curves. Otherwise they stay zero, which does no harm
  // because their weight is then 0.
  if (!float4_is_all(data.contrast, 128.0f))
    for (int i = 0; i < 256; ++i) {
      t.contrast_up[i] = 5 * i - 512;
      t.contrast_down[i] = 128;
    }
  if (!float4_is_all(data.gamma, 128.0f)) {
    const float e = usable_exponent(data.gamma_coe);
    const float inverse = 1.0f / e;
    for (int i = 0; i < 256; ++i) {
      const float v = float(i) / 255.0f;
      // For the default exponent 3 and i = 128, the upper curve gives 202 and the lower one 32; 0
      // and 255 stay fixed on both.
      t.gamma_up[i] = trunc_int(255.0f * std::pow(v, inverse));
      t.gamma_down[i] = trunc_int(255.0f * std::pow(v, e));
    }
  }
  for (int i = 0; i < 256; ++i) {
    std::uint32_t e = 0;
    for (int k = 0; k < 4; ++k) {
      const int v = _calc_color(i, float4_get(data.gamma, k), float4_get(data.scale, k),
                                float4_get(data.brightness, k), float4_get(data.contrast, k), t);
      // The clamp in _calc_color keeps v within one byte, so no channel spills into its neighbour.
      e |= std::uint32_t(v) << (24 - 8 * k);
    }
    table.entry[i] = e;
  }
}
