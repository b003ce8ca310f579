// CLight: one light of the device's fixed lighting, made by its kind and
// handed to the device in one of its slots.
#pragma once

#include <cstdint>

#include "core/math/vec.h"
#include "platform/gfx/types.h"

class CDevice;

class CLight {
 public:
  // A point light at pos: constant attenuation `attenuation` (1 gives the
  // full colours at any distance), reaching `range` units; the colours are
  // packed 0xAARRGGBB.
  static CLight create_point_light(const VEC& pos, float attenuation, float range, std::uint32_t ambient,
                                   std::uint32_t diffuse, std::uint32_t specular);

  // Sets the light into the device's slot `index` and switches the slot on.
  // 1 when the device took it; 0 without a device.
  int apply(CDevice* device, int index) const;

  const gfx::Light& get_light() const { return m_light; }

 private:
  gfx::Light m_light;
};
