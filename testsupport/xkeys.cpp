/*
 * Gives tests the X server's side of input and windows: it fakes keys, motion and buttons through
 * the XTest library, and asks the server about focus, sizes, titles and the clipboard. The
 * functions go through Qt's own connection, got from x_display(), and report failure or an empty
 * answer when Qt does not run on X. Requests that change something end in XSync, so the server has
 * handled them on return, though the program may still have their events to read. Only
 * clipboard_text() opens a second connection.
 */
#include "testsupport/xkeys.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include "testsupport/testsupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <poll.h>

#include <initializer_list>
#include <vector>

namespace lftest {

namespace {

using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);
using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
using FakeButton = int (*)(Display*, unsigned int, int, unsigned long);

Display* x_display() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

// A function of the X test extension's library; null without it.
void* xtest_symbol(const char* name) {
  // Loaded once and never closed, so function pointers taken from it stay valid; a failed load is
  // not tried again.
  static void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  return lib ? dlsym(lib, name) : nullptr;
}

FakeKey fake_key() { return reinterpret_cast<FakeKey>(xtest_symbol("XTestFakeKeyEvent")); }

void send(unsigned keycode, bool down) {
  Display* d = x_display();
  if (!d || !keycode || !fake_key()) return;
  fake_key()(d, keycode, down ? 1 : 0, 0);
  XSync(d, False);
}

}  // namespace

bool HeldKey::available(std::string* why) {
  std::string reason;
  if (!x_display())
    reason = "not on an X display";
  else if (!fake_key())
    reason = "no X test extension library (libXtst.so.6)";
  if (why) *why = reason;
  return reason.empty();
}

bool server_repeats_keys(bool* repeats) {
  Display* d = x_display();
  if (!d) return false;
  XKeyboardState state{};
  XGetKeyboardControl(d, &state);
  *repeats = state.global_auto_repeat != AutoRepeatModeOff;
  return true;
}

HeldKey::HeldKey(unsigned long keysym) {
  Display* d = x_display();
  if (!d || !fake_key()) return;
  // XKeysymToKeycode gives 0 when no key carries the symbol; pressed() is then false and send()
  // does nothing. A keycode names a key, not a shift level: XK_A and XK_a give the same one, so a
  // capital needs Shift held as well.
  keycode_ = XKeysymToKeycode(d, KeySym(keysym));
  send(keycode_, true);
}

// The release looks up the display again, so a HeldKey has to end before the QGuiApplication does,
// or the key stays down on the server.
HeldKey::~HeldKey() { send(keycode_, false); }

bool move_pointer(unsigned long window, int x, int y) {
  Display* d = x_display();
  auto motion = reinterpret_cast<FakeMotion>(xtest_symbol("XTestFakeMotionEvent"));
  if (!d || !motion || !window) return false;
  const Window root = DefaultRootWindow(d);
  int rx = 0, ry = 0;
  Window child = None;
  // The fake motion takes root coordinates: with the window's top left at (100, 50), pixel (10, 5)
  // becomes (110, 55). The call fails for a window on another screen than the default one.
  if (!XTranslateCoordinates(d, Window(window), root, x, y, &rx, &ry, &child)) return false;
  motion(d, DefaultScreen(d), rx, ry, 0);
  XSync(d, False);
  return true;
}

bool pointer_position(unsigned long window, int* x, int* y) {
  Display* d = x_display();
  if (!d || !window) return false;
  Window root = None, child = None;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(d, Window(window), &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
  if (x) *x = wx;
  if (y) *y = wy;
  return true;
}

namespace {

// Sends the button's events (true a press, false a release) as one batch:
// queued here and flushed together, so the server stamps them with times
// that follow one another closely. Nothing else of the test's runs between.
bool send_buttons(unsigned button, std::initializer_list<bool> downs) {
  Display* d = x_display();
  auto fake = reinterpret_cast<FakeButton>(xtest_symbol("XTestFakeButtonEvent"));
  if (!d || !fake) return false;
  for (bool down : downs) fake(d, button, down ? 1 : 0, 0);
  XSync(d, False);
  return true;
}

}  // namespace

bool press_pointer(unsigned button) { return send_buttons(button, {true}); }
bool release_pointer(unsigned button) { return send_buttons(button, {false}); }
bool click_pointer(unsigned button) { return send_buttons(button, {true, false}); }
bool double_click_pointer(unsigned button) { return send_buttons(button, {true, false, true, false}); }

bool resize_window(unsigned long window, int width, int height) {
  Display* d = x_display();
  // X sizes are unsigned and may not be zero; a negative one would turn into a huge number in the
  // cast below.
  if (!d || !window || width <= 0 || height <= 0) return false;
  XResizeWindow(d, Window(window), static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(d, False);
  return true;
}

bool move_window(unsigned long window, int x, int y) {
  Display* d = x_display();
  if (!d || !window) return false;
  XMoveWindow(d, Window(window), x, y);
  XSync(d, False);
  return true;
}

namespace {

// The window's title as the toolkit sets it (UTF-8); false without one.
bool window_title(Display* d, Window w, std::string& title) {
  const Atom name = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) != Success)
    return false;
  // A missing property is no error for the call, which then succeeds with type None, so the type
  // and format decide.
  const bool found = data && type == utf8 && format == 8;
  if (found) title.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  return found;
}

}  // namespace

FocusWindow focus_window() {
  FocusWindow out;
  Display* d = x_display();
  if (!d) return out;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  const Window root = DefaultRootWindow(d);
  // PointerRoot (1) and None (0) are no windows.
  if (focus == None || focus == PointerRoot || focus == root) return out;
  // The focus may lie on a child of the program's window: up to the one
  // with a title.
  for (Window w = focus; w && w != root;) {
    // The climb stops at the first titled window, so a window manager's frame, which lies above
    // the program's window, is reached only when that window has no title.
    if (window_title(d, w, out.title)) {
      out.id = w;
      return out;
    }
    Window parent = None, r = None, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &r, &parent, &children, &n)) break;
    if (children) XFree(children);
    w = parent;
  }
  out.title.clear();
  return out;
}

bool wait_for_server_size(QWidget* w) {
  Display* d = x_display();
  if (!d || !w) return false;
  QWidget* top = w->window();
  // The event loop runs during the wait, so the top-level widget must not be destroyed before it
  // ends.
  return wait_until([d, top]() {
    // winId() would create a native window that is not there yet; this check keeps the question
    // from changing the widget.
    if (!top->isVisible() || !top->testAttribute(Qt::WA_WState_Created)) return false;
    Window root = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(d, Window(top->winId()), &root, &x, &y, &width, &height, &border, &depth)) return false;
    // Qt's sizes are in logical pixels, the server's in device pixels: at a ratio of 1.5 a width
    // of 200 must match 300.
    const qreal ratio = top->devicePixelRatioF();
    return int(width) == qRound(top->width() * ratio) && int(height) == qRound(top->height() * ratio);
  });
}

bool server_width(unsigned long window, int* width, int* min_width) {
  Display* d = x_display();
  if (!d || !window) return false;
  XSync(d, False);
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, Window(window), &a)) return false;
  if (width) *width = a.width;
  if (min_width) {
    *min_width = 0;
    XSizeHints hints;
    long supplied = 0;
    // The hints are filled only when the call succeeds, and min_width counts only with PMinSize
    // set, hence the order of the tests.
    if (XGetWMNormalHints(d, Window(window), &hints, &supplied) && (hints.flags & PMinSize)) *min_width = hints.min_width;
  }
  return true;
}

unsigned long shown_window(const std::string& title) {
  Display* d = x_display();
  if (!d) return 0;
  // Top-level windows stand on the root, or one level lower in the frame
  // a window manager puts around them.
  std::vector<Window> candidates;
  Window r = None, parent = None, *children = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &r, &parent, &children, &n) && children) {
    for (unsigned i = 0; i < n; ++i) {
      candidates.push_back(children[i]);
      Window* inner = nullptr;
      unsigned m = 0;
      if (XQueryTree(d, children[i], &r, &parent, &inner, &m) && inner) {
        candidates.insert(candidates.end(), inner, inner + m);
        XFree(inner);
      }
    }
    XFree(children);
  }
  // XQueryTree lists siblings from the bottom of the stack up, so of several windows with the
  // title the lowest is returned. IsViewable also needs the ancestors mapped, which passes over a
  // window in a hidden frame.
  for (Window w : candidates) {
    XWindowAttributes a;
    std::string t;
    if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && window_title(d, w, t) && t == title)
      return w;
  }
  return 0;
}

std::string clipboard_text() {
  Display* qt = x_display();
  Display* d = XOpenDisplay(qt ? XDisplayString(qt) : nullptr);
  if (!d) return {};
  // Never mapped: this window is only the requestor, on whose property the clipboard's holder
  // leaves the text.
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom property = XInternAtom(d, "LFTEST_CLIPBOARD", False);
  std::string text;
  if (XGetSelectionOwner(d, clipboard) != None) {
    XConvertSelection(d, clipboard, utf8, property, w, CurrentTime);
    XEvent e;
    // wait_until() runs Qt's event loop meanwhile, so this program can also answer when it holds
    // the clipboard itself.
    const bool answered = wait_until([&]() {
      // When no event is there, this check also flushes the queued requests, which sends the
      // conversion out; the poll then sleeps at most 10 ms instead of spinning.
      if (XCheckTypedWindowEvent(d, w, SelectionNotify, &e)) return true;
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      ::poll(&p, 1, 10);
      return false;
    });
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The event is filled only when an answer came, so that is tested first. Property None means
    // the holder refused. A text sent in pieces comes with type INCR, not UTF8_STRING, and gives
    // "".
    if (answered && e.xselection.property != None &&
        XGetWindowProperty(d, w, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data && type == utf8 && format == 8)
      text.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
  }
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return text;
}

long window_pid(unsigned long window) {
  Display* d = x_display();
  if (!d || !window) return 0;
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // One item is asked for; a window without the property gives type None and so 0.
  if (XGetWindowProperty(d, Window(window), pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) != Success)
    return 0;
  // Format 32 comes as longs, whatever their size.
  const long pid = data && type == XA_CARDINAL && format == 32 && count == 1 ? *reinterpret_cast<long*>(data) : 0;
  if (data) XFree(data);
  return pid;
}

}  // namespace lftest
