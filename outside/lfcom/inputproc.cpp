#include "outside/lfcom/inputproc.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

#include "outside/lf3d/world.h"

CRInputProcessor::CRInputProcessor(QWidget* embedded_wnd) : m_embedded(embedded_wnd) {}
CRInputProcessor::~CRInputProcessor() = default;

int CRInputProcessor::on_key_down(int) { return 0; }
int CRInputProcessor::on_key_up(int) { return 0; }
int CRInputProcessor::on_sys_key_down(int) { return 0; }

namespace {

// The modifiers of the key message being handed to a processor: a key is
// taken with the modifiers it was typed with, not with those held by the
// time it is handled (nor with none, for a key sent by a program).
const QKeyEvent* g_current_key = nullptr;

struct CurrentKey {
  explicit CurrentKey(const QKeyEvent* e) : prev(g_current_key) { g_current_key = e; }
  ~CurrentKey() { g_current_key = prev; }
  const QKeyEvent* prev;
};

Qt::KeyboardModifiers current_modifiers() {
  // Outside a key handler: as of the input event being handled (a mouse
  // handler asks about Ctrl or Shift), not as the keys are this instant.
  return g_current_key ? g_current_key->modifiers() : QGuiApplication::keyboardModifiers();
}

}  // namespace

int walk_dir_of_key(int vk) {
  switch (vk) {
    case 38:
    case 'W': return CMoveCtrl::MOVE_FORWARD;
    case 40:
    case 'S': return CMoveCtrl::MOVE_BACKWARD;
    case 'A': return CMoveCtrl::MOVE_LEFT;
    case 'D': return CMoveCtrl::MOVE_RIGHT;
    case 37: return CMoveCtrl::TURN_LEFT;
    case 39: return CMoveCtrl::TURN_RIGHT;
    case 36:
    case 'Q': return CMoveCtrl::MOVE_UP;
    case 35:
    case 'E': return CMoveCtrl::MOVE_DOWN;
    default: return -1;
  }
}

namespace {

int unshifted_key(int k) {
  switch (k) {
    case Qt::Key_Exclam: return Qt::Key_1;
    case Qt::Key_At: return Qt::Key_2;
    case Qt::Key_NumberSign: return Qt::Key_3;
    case Qt::Key_Dollar: return Qt::Key_4;
    case Qt::Key_Percent: return Qt::Key_5;
    case Qt::Key_AsciiCircum: return Qt::Key_6;
    case Qt::Key_Ampersand: return Qt::Key_7;
    case Qt::Key_ParenLeft: return Qt::Key_9;
    case Qt::Key_ParenRight: return Qt::Key_0;
    case Qt::Key_Underscore: return Qt::Key_Minus;
    case Qt::Key_Less: return Qt::Key_Comma;
    case Qt::Key_Greater: return Qt::Key_Period;
    case Qt::Key_Question: return Qt::Key_Slash;
    case Qt::Key_Colon: return Qt::Key_Semicolon;
    case Qt::Key_QuoteDbl: return Qt::Key_Apostrophe;
    case Qt::Key_BraceLeft: return Qt::Key_BracketLeft;
    case Qt::Key_BraceRight: return Qt::Key_BracketRight;
    case Qt::Key_Bar: return Qt::Key_Backslash;
    default: return k;
  }
}

}  // namespace

int vk_from_key_event(const QKeyEvent* e) {
  if (!e) return 0;
  // A key code names the physical key, while Qt names the character typed:
  // with Shift held the main keyboard's keys report their shifted signs
  // (the common layout's), which go back to the key that carries them.
  const int k = unshifted_key(e->key());
  const bool keypad = (e->modifiers() & Qt::KeypadModifier) != 0;
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return keypad ? 96 + (k - Qt::Key_0) : '0' + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 112 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Asterisk: return keypad ? 106 : 56;
    case Qt::Key_Plus: return keypad ? 107 : 187;
    case Qt::Key_Equal: return 187;
    case Qt::Key_Minus: return keypad ? 109 : 189;
    case Qt::Key_Slash: return keypad ? 111 : 191;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Period: return keypad ? 110 : 190;
    case Qt::Key_Semicolon: return 186;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 192;
    case Qt::Key_BracketLeft: return 219;
    case Qt::Key_Backslash: return 220;
    case Qt::Key_BracketRight: return 221;
    case Qt::Key_Apostrophe: return 222;
    default: return 0;
  }
}

bool is_3d_view_widget(const QWidget* w) {
  for (; w; w = w->parentWidget()) {
    const QVariant mark = w->property("lf_3d_view");
    if ((mark.isValid() && mark.toBool()) || w->inherits("CRenderWindow")) return true;
    if (w->isWindow()) break;
  }
  return false;
}

int remaped_pretranslate_msg(CBaseWorld* world, QEvent* msg) {
  if (!world || !msg) return 0;
  if (msg->type() != QEvent::KeyPress && msg->type() != QEvent::KeyRelease) return 0;
  IInputProcessor* proc = world->get_input_processor();
  if (!proc) return 0;
  const QWidget* focus = QApplication::focusWidget();
  const auto* rp = dynamic_cast<CRInputProcessor*>(proc);
  const QWidget* embedded = rp ? rp->get_embedded_wnd() : nullptr;
  bool in_view = is_3d_view_widget(focus);
  if (!in_view && embedded)
    for (const QWidget* w = focus; w; w = w->parentWidget())
      if (w == embedded) in_view = true;
  if (!in_view) return 0;
  auto* ke = static_cast<QKeyEvent*>(msg);
  const int vk = vk_from_key_event(ke);
  if (!vk) return 0;
  const CurrentKey current(ke);
  if (msg->type() == QEvent::KeyRelease) {
    if (ke->isAutoRepeat()) return 1;  // the key is still held
    return proc->on_key_up(vk);
  }
  if (ke->modifiers() & Qt::AltModifier) return proc->on_sys_key_down(vk);
  return proc->on_key_down(vk);
}

int is_control_down() { return (current_modifiers() & Qt::ControlModifier) ? 1 : 0; }
int is_shift_down() { return (current_modifiers() & Qt::ShiftModifier) ? 1 : 0; }
