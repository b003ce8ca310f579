// Keyboard input for the 3D views: the processor base the editor's key
// handler derives from, the filter that hands key messages to the world's
// processor while a 3D view has the focus, and the modifier-key queries.
//
// Keys are passed as the classic virtual-key codes ('A'..'Z' 65..90, digits
// 48..57, arrows 37..40, Home 36, End 35, Delete 46, numeric-pad plus 107 and
// minus 109, the plus/equals key 187, minus 189, comma 188, period 190, the
// back-quote key 192, F1..F12 112..123).
#pragma once

#include "outside/lf3d/inputproc.h"
#include "outside/lf3d/movectrl.h"

class CBaseWorld;
class QEvent;
class QKeyEvent;
class QObject;
class QWidget;

class CRInputProcessor : public IInputProcessor {
 public:
  // The embedded window is the one the processor serves when it is not the
  // editor's views (a preview window); null for the views.
  explicit CRInputProcessor(QWidget* embedded_wnd = nullptr);
  ~CRInputProcessor() override;
  CRInputProcessor(const CRInputProcessor&) = delete;
  CRInputProcessor& operator=(const CRInputProcessor&) = delete;

  // Nothing handled by the base.
  int on_key_down(int vk) override;
  int on_key_up(int vk) override;
  int on_sys_key_down(int vk) override;

  QWidget* get_embedded_wnd() const { return m_embedded; }

  CMoveCtrl move_ctrl;  // the walk controller

 private:
  QWidget* m_embedded;
};

// The walk direction (CMoveCtrl::LfMoveDir) of a walk key: Up and W forward,
// Down and S backward, A and D sideways, Left and Right turn, Home and Q up,
// End and E down; -1 for other keys.
int walk_dir_of_key(int vk);
// The virtual-key code of a Qt key event: the physical key, so a sign typed
// with Shift on the main keyboard (underscore, less, greater...) gives the
// code of the key that carries it; 0 for keys without one.
int vk_from_key_event(const QKeyEvent* e);
// Whether a widget is a 3D view (or lies inside one): the render windows of
// the views, and any widget marked with the property "lf_3d_view".
bool is_3d_view_widget(const QWidget* w);
// Offers a message to the world's input processor: key presses and releases
// while the focus is in a 3D view (or in the processor's embedded window).
// Alt with a key goes to on_sys_key_down. Nonzero when the processor used
// the key (the message is then consumed). Auto-repeated releases are not
// passed on, so a held walk key keeps walking.
int remaped_pretranslate_msg(CBaseWorld* world, QEvent* msg);
// Whether Control / Shift is held: with the key being handed to a
// processor, as that key was typed; otherwise now.
int is_control_down();
int is_shift_down();
