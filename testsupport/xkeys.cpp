#include "testsupport/xkeys.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace lftest {

namespace {

using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);

Display* x_display() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

FakeKey fake_key() {
  static FakeKey fn = [] {
    void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    return lib ? reinterpret_cast<FakeKey>(dlsym(lib, "XTestFakeKeyEvent")) : nullptr;
  }();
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

HeldKey::HeldKey(unsigned long keysym) {
  Display* d = x_display();
  if (!d || !fake_key()) return;
  keycode_ = XKeysymToKeycode(d, KeySym(keysym));
  send(keycode_, true);
}

HeldKey::~HeldKey() { send(keycode_, false); }

}  // namespace lftest
