// What the renderers of meshes and models are asked to do: what to show,
// the fill mode, the frame's timer and an optional matrix, plus two values
// passed through to the renderer untouched.
#pragma once

#include <cstdint>

#include "render/items/mycom.h"

class CTimer;
struct MAT;

// Bits of what a renderer shows; their meaning is the renderer's.
using SHOW_FLAG = std::uint32_t;
// Fill modes, the values of a material's "FILL_MODE".
using FILL_MODE = std::uint32_t;

class CRenderOption {
 public:
  CRenderOption() = default;
  CRenderOption(SHOW_FLAG show, FILL_MODE fill, const CTimer* timer, const MAT* matrix)
      : show_flag(show), fill_mode(fill), timer(timer), matrix(matrix) {}

  SHOW_FLAG show_flag = 3;
  FILL_MODE fill_mode = 3;  // solid
  const CTimer* timer = nullptr;
  const MAT* matrix = nullptr;
  std::int32_t param = -1;
  // A reference is held while the option holds the object; copies hold
  // their own, and assigning takes the new one before letting the old go.
  CMyComPtr<IMyCom> obj;
};
