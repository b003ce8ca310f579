/*
 * Rebuilds the labels and their parallel values together.
 */
#include "outside/lfui/uvaddresscombo.h"

void CUvAddressCombo::init_combo() {
  clear_content();
  values.clear();
  add_value("Wrap", 1);
  add_value("Mirror", 2);
  add_value("Clamp", 3);
  add_value("Border", 4);
  add_value("MirrorOnce", 5);
  // Qt selects the first entry added to an empty combo.
  setCurrentIndex(-1);
}
