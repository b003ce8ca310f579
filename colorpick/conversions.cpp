// Colour space conversions between 0x00BBGGRR colours and the HSV and HLS
// models. Everything is single-precision float, evaluated step by step (the
// library is built without contraction into fused multiply-adds), so the
// bytes come out the same wherever the picker runs.
#include <cmath>

#include "colorpick/colorpick.h"

namespace {

// Floats become bytes by truncation; values outside 0..1 saturate and NaN
// reads as 0, so 1.2 stays white instead of wrapping round to a dark byte.
int to_byte(float f) {
  // Negated on purpose: NaN fails every comparison, so testing f <= 0 would let it through to the
  // integer cast, which is undefined for NaN.
  if (!(f > 0.0f)) return 0;
  const float v = f * 255.0f;
  if (v >= 255.0f) return 255;
  return static_cast<int>(v);
}

}  // namespace

float c_colorpick::min_of_three(float a, float b, float c) {
  float m = a;
  if (b < m) m = b;
  if (c < m) m = c;
  return m;
}

float c_colorpick::max_of_three(float a, float b, float c) {
  float m = a;
  if (b > m) m = b;
  if (c > m) m = c;
  return m;
}

int c_colorpick::clamp_int(int* v, int low, int high) {
  if (*v > high)
    *v = high;
  else if (*v < low)
    *v = low;
  return *v;
}

float c_colorpick::clamp_float(float* v, float low, float high) {
  // NaN fails both tests, so it stays in *v and is returned unchanged.
  if (*v > high)
    *v = high;
  else if (*v < low)
    *v = low;
  return *v;
}

float c_colorpick::luminance(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

COLORREF c_colorpick::pack(float r, float g, float b) { return RGB(to_byte(r), to_byte(g), to_byte(b)); }

void c_colorpick::rgb_to_hsv_components(float r, float g, float b, float* h, float* s, float* v) {
  const float mn = min_of_three(r, g, b);
  const float mx = max_of_three(r, g, b);
  const float d = mx - mn;
  *v = mx;
  // Greys, black included, must leave here: below, d and mx are divisors, and both are zero for
  // black.
  if (mx == mn) {
    *h = kUndefinedHue;
    *s = 0.0f;
    return;
  }
  float x;
  float k;
  // The smallest component picks a third of the colour circle, and k is that third's centre in
  // steps of 60 degrees. Pure green has r smallest, x = 1 and d = 1, so (3 - 1) * 60 = 120. Pure
  // red takes the second branch with x = -1 and gives 360, not 0; hsv_components folds that back
  // to 0.
  if (r == mn) {
    x = g - b;
    k = 3.0f;
  } else if (g == mn) {
    x = b - r;
    k = 5.0f;
  } else {
    x = r - g;
    k = 1.0f;
  }
  float hue = (k - x / d) * 60.0f;
  *s = d / mx;
  if (hue < 0.0f) hue = hue + 360.0f;
  *h = hue;
}

void c_colorpick::hsv_components(float h, float s, float v, float* r, float* g, float* b) {
  // This has to come before the fmod, which would turn the grey marker 16384 into an ordinary hue
  // of 184 degrees.
  if (h == kUndefinedHue || !std::isfinite(h)) {
    *r = *g = *b = v;
    return;
  }
  // The picker never passes hues outside 0..360, other callers may: bring
  // the hue round into [0, 360) so every hue gives a colour.
  h = std::fmod(h, 360.0f);
  // fmod keeps the sign of its argument, so -30 is still -30 here and becomes 330. A tiny negative
  // hue can round up to exactly 360, which gives i = 6 and the default case.
  if (h < 0.0f) h = h + 360.0f;
  const float hp = h / 60.0f;
  const int i = static_cast<int>(std::floor(hp));
  float f = hp - static_cast<float>(i);
  // In even sextants the middle component n rises with the hue, in odd ones it falls. Hue 30 with
  // s = v = 1 gives i = 0, f = 0.5 and n = 0.5, packed as 255, 127, 0.
  if (i % 2 == 0) f = 1.0f - f;
  const float m = v * (1.0f - s);
  const float n = v * (1.0f - s * f);
  switch (i) {
    case 1: *r = n, *g = v, *b = m; break;
    case 2: *r = m, *g = v, *b = n; break;
    case 3: *r = m, *g = n, *b = v; break;
    case 4: *r = n, *g = m, *b = v; break;
    case 5: *r = v, *g = m, *b = n; break;
    default: *r = v, *g = n, *b = m; break;  // 0 and 6
  }
}

void c_colorpick::rgb_to_hls_components(float r, float g, float b, float* h, float* l, float* s) {
  const float mn = min_of_three(r, g, b);
  const float mx = max_of_three(r, g, b);
  const float d = mx - mn;
  *l = (mx + mn) / 2.0f;
  if (mx == mn) {
    *h = kUndefinedHue;
    *s = 0.0f;
    return;
  }
  *s = *l <= 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
  const float k = 1.0f / 6.0f;
  // Each term is the component's distance from the maximum in sixths of a turn plus one half; the
  // halves cancel in the differences below.
  const float dr = ((mx - r) * k + d / 2.0f) / d;
  const float dg = ((mx - g) * k + d / 2.0f) / d;
  const float db = ((mx - b) * k + d / 2.0f) / d;
  float hue;
  if (r == mx)
    hue = db - dg;
  else if (g == mx)
    hue = 1.0f / 3.0f + dr - db;
  else
    hue = 2.0f / 3.0f + dg - dr;
  // Reds leaning to blue come out negative: (1, 0, 0.5) gives -1/12, which wraps to 11/12, or 330
  // degrees.
  if (hue < 0.0f) hue = hue + 1.0f;
  if (hue > 1.0f) hue = hue - 1.0f;
  *h = hue * 360.0f;
}

float c_colorpick::hls_value(float p, float q, float hue) {
  // One fold each way is enough because hls_components shifts a hue of 0..360 by at most 120.
  if (hue > 360.0f) hue = hue - 360.0f;
  if (hue < 0.0f) hue = hue + 360.0f;
  if (hue < 60.0f) return p + (q - p) * hue / 60.0f;
  if (hue < 180.0f) return q;
  if (hue < 240.0f) return p + (q - p) * (240.0f - hue) / 60.0f;
  return p;
}

void c_colorpick::hls_components(float h, float l, float s, float* r, float* g, float* b) {
  // m2 is the highest channel value and m1 the lowest, mirrored about l: l = 0.5 and s = 1 give 1
  // and 0.
  const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
  const float m1 = 2.0f * l - m2;
  if (h == kUndefinedHue) {
    *r = *g = *b = l;
    return;
  }
  *r = hls_value(m1, m2, h + 120.0f);
  *g = hls_value(m1, m2, h);
  *b = hls_value(m1, m2, h - 120.0f);
}

void c_colorpick::rgb_to_hsv(COLORREF c, float* h, float* s, float* v) {
  rgb_to_hsv_components(float(GetRValue(c)) / 255.0f, float(GetGValue(c)) / 255.0f, float(GetBValue(c)) / 255.0f,
                        h, s, v);
}

COLORREF c_colorpick::hsv_to_rgb(float h, float s, float v) {
  float r, g, b;
  hsv_components(h, s, v, &r, &g, &b);
  return pack(r, g, b);
}

void c_colorpick::rgb_to_hls(COLORREF c, float* h, float* l, float* s) {
  rgb_to_hls_components(float(GetRValue(c)) / 255.0f, float(GetGValue(c)) / 255.0f, float(GetBValue(c)) / 255.0f,
                        h, l, s);
}

COLORREF c_colorpick::hls_to_rgb(float h, float l, float s) {
  float r, g, b;
  hls_components(h, l, s, &r, &g, &b);
  return pack(r, g, b);
}
