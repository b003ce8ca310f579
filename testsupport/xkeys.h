// Keys pressed and the pointer moved on the X server the test runs on, as a
// user's keyboard and mouse do (the server's key state changes, not only the toolkit's
// idea of it), and the window they go to. Needs the xcb platform and the X
// test extension's library.
#pragma once

#include <string>

class QWidget;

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

// Types the key of the X key symbol as a hand does: let go once the program
// saw its press (or the shortcut check that may take it first), and over
// once it saw the release, so that a key that comes late on a busy machine
// does not act after what the caller does next. False when the press or
// the release did not come in time.
bool type_key(unsigned long keysym);
// The same with a modifier (XK_Control_L...) held meanwhile.
bool type_keys(unsigned long modifier, unsigned long keysym);

// Asks the X server whether it repeats a key that stays down (its
// auto-repeat): true with the answer in *repeats, false when it cannot be
// asked. The tests' virtual displays repeat nothing, so a key whose release
// comes late on a busy machine still arrives once.
bool server_repeats_keys(bool* repeats);

// The pointer on the X server, moved and clicked as a user's mouse does:
// the window under it gets the motion and the button as from the device.
// Moves the pointer to the pixel (x, y) of the window (from its top left);
// false when it cannot be moved here.
bool move_pointer(unsigned long window, int x, int y);
// Where the pointer stands on the X server, in pixels of the window from
// its top left; false when it cannot be asked here.
bool pointer_position(unsigned long window, int* x, int* y);
// Presses and releases a button (1 the left one, 3 the right one) where
// the pointer is.
bool click_pointer(unsigned button = 1);
// Two clicks of the button where the pointer is, as a user's double click.
// All four button events reach the X server in one request batch, so their
// times lie a few milliseconds apart however busy the machine is: two
// clicks sent one by one, with the test's own work between them, may fall
// further apart than the double-click interval and count as two clicks.
bool double_click_pointer(unsigned button = 1);
// The same in two halves, for a drag: the button held down, then let go.
bool press_pointer(unsigned button = 1);
bool release_pointer(unsigned button = 1);

// Resizes a top-level window through the X server, as a window manager does
// when the user drags its border: the program learns of the new size from
// the server, as it would then. False when it cannot be asked here.
bool resize_window(unsigned long window, int width, int height);
// Moves a top-level window through the X server so that its top left stands
// at (x, y) of the screen, as a window manager does when the user drags it
// by its title.
bool move_window(unsigned long window, int x, int y);

// The top-level window that has the X keyboard focus (the one typed keys go
// to, of whichever program), with its title. Id 0 and no title while the
// focus is on no window of a program (none, the root, or the window under
// the pointer).
struct FocusWindow {
  unsigned long id = 0;
  std::string title;
};
FocusWindow focus_window();

// Waits until the widget's window stands on the X server at the size the
// toolkit gives it. The toolkit learns of each size the server takes from
// a notice that comes later, and may meanwhile go back to a size the
// window had a moment before (a dialog just shown, its default size for a
// while): what a test measures of the window's widgets then is not what
// the screen shows. False (after the usual state wait) when the two never
// agree, or the server cannot be asked.
bool wait_for_server_size(QWidget* w);

// The width the X server gives the top-level window (its inside, without
// a frame a window manager puts around it) and the least width its size
// hints ask the window manager to keep it to (WM_NORMAL_HINTS, as xprop
// shows them; 0 when they ask for none). False when the server cannot be
// asked.
bool server_width(unsigned long window, int* width, int* min_width);

// The shown top-level window with that title, of whichever program (another
// program's dialog a test looks at); 0 while there is none.
unsigned long shown_window(const std::string& title);

// The text another program holds on the X clipboard, as a program the
// user pastes into gets it; "" when nobody holds any (or the holder gave
// no answer within the usual state wait). Asked on a connection of its own
// for the clipboard as it is now: the toolkit asks with the last server
// time this process heard of, and a holder that took the clipboard after
// that (a copy key pressed since) rightly refuses so old a request. Texts
// too long for one transfer are not read.
std::string clipboard_text();

// The process that shows the window, as its program tells the desktop
// (the tools that end a program by its window go by it); 0 when it does
// not say.
long window_pid(unsigned long window);

}  // namespace lftest
