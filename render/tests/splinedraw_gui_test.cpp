// Curves and camera paths on a real device: the eye curve and its key
// markers are drawn, depth-tested without writing depth; the target curve
// is not drawn.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/spline/campath.h"
#include "core/spline/spline.h"
#include "platform/gfx/d3dxmath.h"
#include "platform/gfx/device.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/tests/pixeldevice.h"
#include "testsupport/testsupport.h"

using namespace gfx;

namespace {

using pixeldevice::kBlack;
using pixeldevice::kSize;

// World (x, 64 - y) is the centre of pixel (x, y).
class SplineDrawTest : public pixeldevice::PixelDeviceTest {
 protected:
  // Keys along pixel row `row` from x 8 to 56.
  static std::vector<VEC> row_keys(int row) {
    const float y = static_cast<float>(kSize - row);
    return {VEC(8, y, 0), VEC(32, y, 0), VEC(56, y, 0)};
  }

};

}  // namespace

TEST_F(SplineDrawTest, PathDrawsTheEyeCurveAndItsKeysOnly) {
  CCamPath path;
  path.resize(3);
  path.eyepos.keys = row_keys(20);
  path.targetpos.keys = row_keys(44);
  path.upvec.keys = row_keys(50);
  path.eyepos.set_spline_color(0xFF00FF00u);
  path.eyepos.set_key_color(0xFFFF0000u);
  path.targetpos.set_spline_color(0xFF0000FFu);
  path.render(&core, nullptr);
  const auto px = pixels();
  EXPECT_EQ(at(px, 20, 20), 0xFF00FF00u);  // on the curve between keys
  EXPECT_EQ(at(px, 44, 20), 0xFF00FF00u);
  EXPECT_EQ(at(px, 32, 20), 0xFFFF0000u);  // a 4-pixel key marker over it
  EXPECT_EQ(at(px, 31, 19), 0xFFFF0000u);
  for (int x = 10; x < 54; ++x) {
    EXPECT_EQ(at(px, x, 44), kBlack) << x;  // no target curve
    EXPECT_EQ(at(px, x, 50), kBlack) << x;
  }
}

TEST_F(SplineDrawTest, CurveIsHiddenBehindNearerDepthAndWritesNone) {
  // Depth nearer than the curve everywhere.
  dev->clear(0, nullptr, CLEAR_ZBUFFER, kBlack, 0.2f, 0);
  CSpline3d s;
  s.keys = row_keys(30);
  for (VEC& k : s.keys) k.z = 5;  // depth 0.75 in the -10 ... 10 box
  s.set_modified();
  s.render_spline(&core, nullptr);
  auto px = pixels();
  EXPECT_EQ(at(px, 20, 30), kBlack);

  // With the depth cleared far away it shows, and leaves depth alone: a
  // second curve farther behind still shows through it.
  dev->clear(0, nullptr, CLEAR_ZBUFFER, kBlack, 1.0f, 0);
  s.render_spline(&core, nullptr);
  CSpline3d behind;
  behind.keys = row_keys(30);
  for (VEC& k : behind.keys) k.z = 8;
  behind.set_spline_color(0xFF0000FFu);
  behind.render_spline(&core, nullptr);
  px = pixels();
  EXPECT_EQ(at(px, 20, 30), 0xFF0000FFu);
  EXPECT_EQ(boxes.count(), 0u);
}
