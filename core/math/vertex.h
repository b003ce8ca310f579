// The coloured vertex of thin world-space lines and points. It lives with the
// value types because the core's own curves cache their polylines in it;
// the render core draws it as it is.
#pragma once

#include <cstdint>

// Position and diffuse colour (vertex format 0x42).
struct VER_XYZ_DIF {
  float x, y, z;
  std::uint32_t diffuse;  // ARGB
};
