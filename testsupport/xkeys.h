// Keys pressed and the pointer moved and clicked on the X server the test
// runs on, as a user's keyboard and mouse do (the server's state changes and
// it delivers the events to the window under the pointer or with the focus,
// native windows such as the GL views included, which the toolkit's
// synthetic events never reach), and the window keys go to. Needs the xcb
// platform and the X test extension's library.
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

// The X server's pointer. Each call reaches the server before it returns;
// the program sees the events once its event loop has run (tests wait for
// what the event does).
class XPointer {
 public:
  enum Button { LEFT = 1, MIDDLE = 2, RIGHT = 3 };
  // False (with the reason) when the pointer cannot be driven here.
  static bool available(std::string* why = nullptr);
  // Moves the pointer to a point of the screen (global coordinates).
  static void move_to(int x, int y);
  static void press(int button);
  static void release(int button);
  // Moves there, then presses and releases the button.
  static void click(int x, int y, int button = LEFT);
};

// The top-level window that has the X keyboard focus (the one typed keys go
// to, of whichever program), with its title. Id 0 and no title while the
// focus is on no window of a program (none, the root, or the window under
// the pointer).
struct FocusWindow {
  unsigned long id = 0;
  std::string title;
};
FocusWindow focus_window();

}  // namespace lftest
