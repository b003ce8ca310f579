// Which gizmo axis the pointer picks, and the pixel size in the world.
#include "editor/shell/tools/axispick.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each candidate holds its distance from the pointer in pixels, its length on screen and the bit
// returned for it. The rows pin both limits: a distance of 11 hits and 12 misses, and lengths
// decide only while distances differ by less than 6. With 4 and 8 the shorter axis wins (30
// against 50), with 4 and 10 the nearer. Uniform scaling returns 1 + 2 + 4 = 7 once one axis is
// hit.
TEST(AxisPick, ChoosesByDistanceAndScreenLength) {
  struct Case {
    const char* what;
    AxisCandidate x, y, z;
    bool uniform;
    int want;
  };
  const Case cases[] = {
      {"close together: the shorter wins", {4, 50, 1}, {8, 30, 2}, {40, 58, 4}, false, 2},
      {"exactly 6 apart goes by distance", {4, 50, 1}, {10, 30, 2}, {40, 58, 4}, false, 1},
      {"far apart: the nearer wins", {4, 50, 1}, {11, 30, 2}, {40, 58, 4}, false, 1},
      {"exactly 6 apart, reversed", {10, 30, 1}, {4, 50, 2}, {40, 58, 4}, false, 2},
      {"11 px is a hit", {11, 58, 1}, {20, 58, 2}, {30, 58, 4}, false, 1},
      {"12 px is not", {12, 58, 1}, {20, 58, 2}, {30, 58, 4}, false, 0},
      {"uniform scaling takes all axes", {40, 58, 1}, {40, 58, 2}, {3, 58, 4}, true, 7},
      {"uniform scaling still needs a hit", {40, 58, 1}, {40, 58, 2}, {13, 58, 4}, true, 0},
      {"Z last in order still moves ahead", {30, 58, 1}, {20, 58, 2}, {2, 58, 4}, false, 4},
  };
  for (const Case& c : cases) {
    const AxisCandidate all[3] = {c.x, c.y, c.z};
    EXPECT_EQ(PickAxis(all, c.uniform), c.want) << c.what;
  }
}

TEST(AxisPick, PixelFactorStaysFiniteForACollapsedView) {
  // Eye 10 away, fov 90 degrees, 600 px high: 1/60 of a unit per pixel.
  EXPECT_NEAR(PixelFactor(10.0f, 3.14159265f / 2, 600), 0.0166667f, 1e-6f);
  for (int h : {0, -5}) {
    // The expected 10 is 10 * tan(45 degrees) / 1, as for a view one pixel high.
    const float f = PixelFactor(10.0f, 3.14159265f / 2, h);
    EXPECT_TRUE(std::isfinite(f)) << h;
    EXPECT_NEAR(f, 10.0f, 1e-4f) << h;
  }
}

}  // namespace
