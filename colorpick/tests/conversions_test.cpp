// Conversions between 0x00BBGGRR colours and HSV / HLS: known colours in
// both directions, the undefined hue of grey, truncation to bytes, and hues
// and components outside their ranges.
#include <gtest/gtest.h>

#include "colorpick/colorpick.h"

namespace {

struct ToModel {
  COLORREF color;
  float h, s, v;     // HSV
  float hh, l, ss;   // HLS
};

TEST(ColorConversions, ColoursToHsvAndHls) {
  const ToModel cases[] = {
      {0x00808080, kUndefinedHue, 0.0f, 128.0f / 255.0f, kUndefinedHue, 128.0f / 255.0f, 0.0f},
      {0x00000000, kUndefinedHue, 0.0f, 0.0f, kUndefinedHue, 0.0f, 0.0f},
      {0x00FFFFFF, kUndefinedHue, 0.0f, 1.0f, kUndefinedHue, 1.0f, 0.0f},
      // Pure red is 360 in HSV but 0 in HLS; the top byte is not read.
      {0x000000FF, 360.0f, 1.0f, 1.0f, 0.0f, 0.5f, 1.0f},
      {0xFF0000FF, 360.0f, 1.0f, 1.0f, 0.0f, 0.5f, 1.0f},
      {0x00336699, 30.0f, 0.6666667f, 0.6f, 30.0f, 0.4f, 0.5f},
      {0x0000FF00, 120.0f, 1.0f, 1.0f, 120.0f, 0.5f, 1.0f},
      {0x00FF0000, 240.0f, 1.0f, 1.0f, 240.0f, 0.5f, 1.0f},
  };
  for (const ToModel& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.color);
    float h = -1, s = -1, v = -1;
    c_colorpick::rgb_to_hsv(c.color, &h, &s, &v);
    if (c.h == kUndefinedHue)
      EXPECT_EQ(h, kUndefinedHue);  // exactly: callers compare with ==
    else
      EXPECT_NEAR(h, c.h, 1e-3);
    EXPECT_NEAR(s, c.s, 1e-6);
    EXPECT_NEAR(v, c.v, 1e-6);

    float l = -1;
    c_colorpick::rgb_to_hls(c.color, &h, &l, &s);
    if (c.hh == kUndefinedHue)
      EXPECT_EQ(h, kUndefinedHue);
    else
      EXPECT_NEAR(h, c.hh, 1e-3);
    EXPECT_NEAR(l, c.l, 1e-6);
    EXPECT_NEAR(s, c.ss, 1e-6);
  }
}

struct FromModel {
  bool hls;
  float h, a, b;  // HSV: s, v; HLS: l, s
  COLORREF want;
};

TEST(ColorConversions, HsvAndHlsToColours) {
  const FromModel cases[] = {
      {false, 30.0f, 1.0f, 1.0f, 0x00007FFF},
      {false, 180.0f, 0.5f, 0.5f, 0x007F7F3F},
      {false, 360.0f, 1.0f, 1.0f, 0x000000FF},
      {false, 0.0f, 1.0f, 1.0f, 0x000000FF},
      // Grey: the saturation does not count, bytes are truncated.
      {false, kUndefinedHue, 0.7f, 0.5f, 0x007F7F7F},
      {false, kUndefinedHue, 0.0f, 0.999f, 0x00FEFEFE},
      {false, kUndefinedHue, 0.0f, 1.0f, 0x00FFFFFF},
      {true, 60.0f, 0.75f, 1.0f, 0x007FFFFF},
      {true, 300.0f, 0.5f, 0.5f, 0x00BF3FBF},
      {true, 120.0f, 0.5f, 1.0f, 0x0000FF00},
      {true, kUndefinedHue, 0.5f, 1.0f, 0x007F7F7F},
      // Hues outside 0..360 come round into it.
      {false, -30.0f, 1.0f, 1.0f, 0x007F00FF},
      {false, 420.0f, 1.0f, 1.0f, 0x0000FFFF},
      {false, 720.0f + 30.0f, 1.0f, 1.0f, 0x00007FFF},
      // Components past 1 saturate instead of wrapping round.
      {false, kUndefinedHue, 0.0f, 1.2f, 0x00FFFFFF},
      {false, kUndefinedHue, 0.0f, -0.5f, 0x00000000},
      {true, kUndefinedHue, 1.7f, 0.0f, 0x00FFFFFF},
  };
  for (const FromModel& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.hls ? "hls " : "hsv ") << c.h << " " << c.a << " " << c.b);
    const COLORREF got = c.hls ? c_colorpick::hls_to_rgb(c.h, c.a, c.b) : c_colorpick::hsv_to_rgb(c.h, c.a, c.b);
    EXPECT_EQ(got, c.want) << std::hex << got;
  }
}

}  // namespace
