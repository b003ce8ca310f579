// The editor's keyboard handler for the 3D views: walk keys for the walk
// controller and single keys for view, camera, selection and display
// operations of the world. The world owns it; keys reach it through lfcom's
// key filter only while a 3D view has the focus.
#pragma once

#include <set>

#include "outside/lfcom/inputproc.h"

class CEInputProcessor : public CRInputProcessor {
 public:
  CEInputProcessor() : CRInputProcessor(nullptr) {}

  int on_key_down(int vk) override;
  int on_key_up(int vk) override;
  int on_sys_key_down(int vk) override;

  // The frame command a key runs (pressed with Control or Shift or not), 0
  // for keys that run none.
  static int command_of_key(int vk, bool control, bool shift);

  // The walk direction of a key (CMoveCtrl::LfMoveDir), -1 for other keys.
  static int walk_dir(int vk);

  // Ends every walk: the walk controller and the held keys. The releases of
  // held keys no longer reach the processor once a view loses the focus or
  // the application turns inactive, so the walk would go on by itself.
  void release_all();

 private:
  // Walk keys held down. A held key repeats its key-down; the walk
  // controller counts presses, so only the first press of a key reaches it
  // and one release ends the walk again.
  std::set<int> m_held;
};
