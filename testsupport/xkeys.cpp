#include "testsupport/xkeys.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

namespace lftest {

namespace {

using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);
using FakeButton = int (*)(Display*, unsigned int, int, unsigned long);
using FakeMotion = int (*)(Display*, int, int, int, unsigned long);

Display* x_display() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

// A function of the X test extension's library; null without it.
void* xtest_function(const char* name) {
  static void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  return lib ? dlsym(lib, name) : nullptr;
}

FakeKey fake_key() {
  static FakeKey fn = reinterpret_cast<FakeKey>(xtest_function("XTestFakeKeyEvent"));
  return fn;
}

FakeButton fake_button() {
  static FakeButton fn = reinterpret_cast<FakeButton>(xtest_function("XTestFakeButtonEvent"));
  return fn;
}

FakeMotion fake_motion() {
  static FakeMotion fn = reinterpret_cast<FakeMotion>(xtest_function("XTestFakeMotionEvent"));
  return fn;
}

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

bool XPointer::available(std::string* why) {
  std::string reason;
  if (!x_display())
    reason = "not on an X display";
  else if (!fake_button() || !fake_motion())
    reason = "no X test extension library (libXtst.so.6)";
  if (why) *why = reason;
  return reason.empty();
}

void XPointer::move_to(int x, int y) {
  Display* d = x_display();
  if (!d || !fake_motion()) return;
  // Screen -1: the screen the pointer is on.
  fake_motion()(d, -1, x, y, 0);
  XSync(d, False);
}

namespace {

void send_button(int button, bool down) {
  Display* d = x_display();
  if (!d || !fake_button() || button < 1) return;
  fake_button()(d, unsigned(button), down ? 1 : 0, 0);
  XSync(d, False);
}

}  // namespace

void XPointer::press(int button) { send_button(button, true); }
void XPointer::release(int button) { send_button(button, false); }

void XPointer::click(int x, int y, int button) {
  move_to(x, y);
  press(button);
  release(button);
}

HeldKey::HeldKey(unsigned long keysym) {
  Display* d = x_display();
  if (!d || !fake_key()) return;
  keycode_ = XKeysymToKeycode(d, KeySym(keysym));
  send(keycode_, true);
}

HeldKey::~HeldKey() { send(keycode_, false); }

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

}  // namespace lftest
