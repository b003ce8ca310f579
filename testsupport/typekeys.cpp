// Keys typed as a hand types them (xkeys.h), apart from xkeys.cpp: the X
// headers there name macros (KeyPress...) that the toolkit's events spell.
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

namespace lftest {

namespace {

// Notes a key of the X keyboard (its key symbol) anywhere in the program:
// its press (or the shortcut check that may take it first) and its release.
class KeySymSeen : public QObject {
 public:
  explicit KeySymSeen(unsigned long keysym) : m_keysym(keysym) { QCoreApplication::instance()->installEventFilter(this); }
  bool pressed = false, released = false;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    const QEvent::Type t = e->type();
    if ((t == QEvent::KeyPress || t == QEvent::ShortcutOverride || t == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(e)->nativeVirtualKey() == m_keysym)
      (t == QEvent::KeyRelease ? released : pressed) = true;
    return false;
  }

 private:
  unsigned long m_keysym;
};

}  // namespace

bool type_key(unsigned long keysym) {
  if (!QCoreApplication::instance()) return false;
  KeySymSeen seen(keysym);
  {
    const HeldKey typed(keysym);
    if (!typed.pressed() || !wait_until([&] { return seen.pressed; })) return false;
  }
  return wait_until([&] { return seen.released; });
}

bool type_keys(unsigned long modifier, unsigned long keysym) {
  const HeldKey held(modifier);
  return held.pressed() && type_key(keysym);
}

}  // namespace lftest
