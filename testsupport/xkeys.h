// Keys pressed on the X server the test runs on, as a user's keyboard
// presses them (the server's key state changes, not only the toolkit's
// idea of it). Needs the xcb platform and the X test extension's library.
#pragma once

#include <string>

namespace lftest {

class HeldKey {
 public:
  // Presses the key that carries the X key symbol (XK_Alt_L...).
  explicit HeldKey(unsigned long keysym);
  // Releases it.
  ~HeldKey();
  HeldKey(const HeldKey&) = delete;
  HeldKey& operator=(const HeldKey&) = delete;

  // False (with the reason) when no key can be pressed here.
  static bool available(std::string* why = nullptr);
  bool pressed() const { return keycode_ != 0; }

 private:
  unsigned keycode_ = 0;
};

}  // namespace lftest
