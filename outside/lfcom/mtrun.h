// CMtRun: the mouse tool of a running scene (the player's view, the editor's
// preview). Drags, the middle button and the wheel move the view's camera as
// lfcom's camera control does; a click (no drag) and the pointer's moves go
// to the world's run time (outside/lf3d/runtime.h), which fires the events of
// the panel or model under the pointer. A click never selects anything, and
// a quick second click (a double click) is a click of its own. After every
// camera move the run's distance triggers are measured. The left button
// going down and up also tells the run time, which shows a button panel
// pressed while it is held on it.
#pragma once

#include "outside/lfcom/camcontrol.h"

class CMtRun : public CCamControl {
 public:
  static const char* const s_name;  // "MtRun"
  CMtRun(CBaseWorld* world, CBaseVport* view);

  long v_on_lbutton_dbclick(unsigned flags, IPoint pt) override;
  long v_on_lbutton_down(unsigned flags, IPoint pt) override;
  long v_on_lbutton_up(unsigned flags, IPoint pt) override;
  long v_on_mouse_move(unsigned flags, IPoint pt) override;
  long v_on_mouse_wheel(unsigned flags, short delta, IPoint pt) override;
};
