// CLight: a point light made from its position, reach and packed colours,
// handed to a device slot and switched on there.
#include <gtest/gtest.h>

#include "outside/lf3d/light.h"
#include "outside/lf3d/world.h"
#include "platform/gfx/device.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "testsupport/testsupport.h"

namespace {

TEST(Light, PointLightGoesIntoTheDeviceSlotSwitchedOn) {
  lftest::MessageBoxRecorder boxes;
  CBaseWorld w;
  // The device is created before the world gets it; a failed creation ends the test here, so
  // init_3d_envment never sees it.
  auto* dev = new CDevice(w.core);
  ASSERT_EQ(dev->create_windowed_device(nullptr, gfx::FMT_D24S8, 64, 48), 1);
  w.init_3d_envment(dev);
  // The three colours differ, so a mix-up between ambient, diffuse and specular would show below.
  const CLight l = CLight::create_point_light(VEC(-40, 50, -100), 1.0f, 1000.0f, 0xFF303030u, 0xFFFFFFFFu, 0xFF00FF00u);
  // With slot 2, an apply that ignored its index and wrote slot 0 would fail the read-back.
  ASSERT_EQ(l.apply(w.get_device(), 2), 1);
  gfx::Light got;
  bool on = false;
  ASSERT_GE(w.get_device()->get_dev()->get_light(2, got), 0);
  w.get_device()->get_dev()->get_light_enable(2, on);
  EXPECT_TRUE(on);
  EXPECT_EQ(got.type, gfx::LIGHT_POINT);
  EXPECT_EQ(got.position.x, -40.0f);
  EXPECT_EQ(got.position.z, -100.0f);
  EXPECT_EQ(got.range, 1000.0f);
  EXPECT_EQ(got.attenuation0, 1.0f);
  // Packed again, each colour must match its argument bit for bit, alpha included.
  EXPECT_EQ(gfx::color_argb(got.ambient), 0xFF303030u);
  EXPECT_EQ(gfx::color_argb(got.diffuse), 0xFFFFFFFFu);
  EXPECT_EQ(gfx::color_argb(got.specular), 0xFF00FF00u);
  // Without a device, apply reports 0 instead of 1.
  EXPECT_EQ(l.apply(nullptr, 0), 0);
}

}  // namespace
