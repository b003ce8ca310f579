// CUvAddressCombo: how a texture is addressed outside 0..1, by the values
// the graphics layer uses for its address modes.
#pragma once

#include "outside/lfui/iconcombo.h"

class CUvAddressCombo : public CIntCombo {
  Q_OBJECT

 public:
  explicit CUvAddressCombo(QWidget* parent = nullptr) : CIntCombo(parent) {}

  // Replaces the entries by "Wrap" 1, "Mirror" 2, "Clamp" 3, "Border" 4,
  // "MirrorOnce" 5, in this order; nothing selected.
  void init_combo();
};
