/*
 * Answers whether the left Alt key is held, on X by matching two server replies: the keyboard
 * mapping, which gives the key codes carrying that symbol, and the keymap, which has one bit for
 * each key. The codes are kept between calls under a mutex; the keymap is asked for anew at each
 * query. Without usable codes the Qt modifier state answers instead.
 */
#include "platform/ui/keystate.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform::ui {

#if QT_CONFIG(xcb)
namespace {

constexpr xcb_keysym_t kAltL = 0xffe9;  // XK_Alt_L

xcb_connection_t* x_connection() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// The key codes whose unshifted symbol is the left Alt key's, read once per
// connection (the keys themselves do not move when a layout is switched).
std::vector<xcb_keycode_t> left_alt_keycodes(xcb_connection_t* c) {
  static std::mutex mutex;
  static xcb_connection_t* known = nullptr;
  static std::vector<xcb_keycode_t> codes;
  std::lock_guard<std::mutex> lock(mutex);
  if (known == c) return codes;
  codes.clear();
  const xcb_setup_t* setup = xcb_get_setup(c);
  if (!setup || setup->max_keycode < setup->min_keycode) return codes;
  const int first = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
      c, xcb_get_keyboard_mapping(c, xcb_keycode_t(first), std::uint8_t(count)), nullptr);
  if (!reply) return codes;
  const int per = reply->keysyms_per_keycode;
  const int total = xcb_get_keyboard_mapping_keysyms_length(reply);
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  // Row k holds the symbols of key code first + k, the unshifted one foremost: with first 8 and
  // per 7, key code 64 is row 56 and starts at syms[392]. A row not wholly in the reply is not
  // read.
  for (int k = 0; per > 0 && k < count && (k + 1) * per <= total; ++k)
    if (syms[k * per] == kAltL) codes.push_back(xcb_keycode_t(first + k));
  std::free(reply);
  // Noted only after a reply, so a failed read is tried again at the next call.
  known = c;
  return codes;
}

}  // namespace

bool can_tell_left_alt() {
  xcb_connection_t* c = x_connection();
  return c && !xcb_connection_has_error(c) && !left_alt_keycodes(c).empty();
}

bool is_left_alt_down() {
  xcb_connection_t* c = x_connection();
  if (c && !xcb_connection_has_error(c)) {
    const std::vector<xcb_keycode_t> codes = left_alt_keycodes(c);
    if (!codes.empty()) {
      xcb_query_keymap_reply_t* keys = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
      if (keys) {
        bool down = false;
        // Eight key codes to a byte: code 64 is bit 0 of byte 8.
        for (xcb_keycode_t k : codes) down = down || (keys->keys[k / 8] & (1u << (k % 8))) != 0;
        std::free(keys);
        return down;
      }
    }
  }
  return (QGuiApplication::keyboardModifiers() & Qt::AltModifier) != 0;
}

#else

bool can_tell_left_alt() { return false; }

bool is_left_alt_down() { return (QGuiApplication::keyboardModifiers() & Qt::AltModifier) != 0; }

#endif

}  // namespace platform::ui
