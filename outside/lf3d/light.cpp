/*
 * Builds a point light description from packed colours and installs it in a numbered device slot.
 */
#include "outside/lf3d/light.h"

#include "platform/gfx/device.h"
#include "platform/gfx/result.h"
#include "render/device/device.h"

CLight CLight::create_point_light(const VEC& pos, float attenuation, float range, std::uint32_t ambient,
                                  std::uint32_t diffuse, std::uint32_t specular) {
  CLight l;
  l.m_light.type = gfx::LIGHT_POINT;
  l.m_light.position = {pos.x, pos.y, pos.z};
  l.m_light.attenuation0 = attenuation;
  l.m_light.range = range;
  l.m_light.ambient = gfx::color_value(ambient);
  l.m_light.diffuse = gfx::color_value(diffuse);
  l.m_light.specular = gfx::color_value(specular);
  return l;
}

int CLight::apply(CDevice* device, int index) const {
  gfx::Device* dev = device ? device->get_dev() : nullptr;
  // A negative index is refused before the cast, which would turn -1 into 4294967295.
  if (!dev || index < 0) return 0;
  const auto slot = static_cast<std::uint32_t>(index);
  // The slot is enabled only after it has accepted the light, so a refused light does not switch
  // it on.
  if (!gfx::succeeded(dev->set_light(slot, m_light))) return 0;
  return gfx::succeeded(dev->light_enable(slot, true)) ? 1 : 0;
}
