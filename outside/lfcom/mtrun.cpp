/*
 * Combines the camera control's results with the run time's by OR, so bits from either reach the
 * caller. A click is reported on release, and only if the mouse did not drag.
 */
#include "outside/lfcom/mtrun.h"

#include "outside/lf3d/runtime.h"
#include "outside/lf3d/world.h"

const char* const CMtRun::s_name = "MtRun";

CMtRun::CMtRun(CBaseWorld* world, CBaseVport* view) : CCamControl(world, view, 1, 0) { set_name(s_name); }

long CMtRun::v_on_lbutton_dbclick(unsigned flags, IPoint pt) { return v_on_lbutton_down(flags, pt); }

long CMtRun::v_on_lbutton_down(unsigned flags, IPoint pt) {
  long r = CCamControl::v_on_lbutton_down(flags, pt);
  if (CRunTime* run = m_world ? m_world->run_time : nullptr) r |= run->on_press(pt);
  return r;
}

long CMtRun::v_on_lbutton_up(unsigned flags, IPoint pt) {
  CRunTime* run = m_world ? m_world->run_time : nullptr;
  // Told before the drag test, so a release that ends a drag also reaches the run time.
  const long released = run ? run->on_release() : 0;
  if (m_drag != DRAG_LEFT || m_moved || !run) return CCamControl::v_on_lbutton_up(flags, pt) | released;
  // The base handler, which would pick, is skipped for a click, so the drag must be ended here.
  end_drag();
  return run->on_click(pt) | released;
}

long CMtRun::v_on_mouse_move(unsigned flags, IPoint pt) {
  long r = CCamControl::v_on_mouse_move(flags, pt);
  if (CRunTime* run = m_world ? m_world->run_time : nullptr) {
    if (r) r |= run->check_triggers();
    r |= run->on_pointer_move(pt);
  }
  return r;
}

long CMtRun::v_on_mouse_wheel(unsigned flags, short delta, IPoint pt) {
  long r = CCamControl::v_on_mouse_wheel(flags, delta, pt);
  if (CRunTime* run = m_world ? m_world->run_time : nullptr) {
    if (r) r |= run->check_triggers();
    // Needed though the pointer stood still: a camera move can put something else under it.
    r |= run->on_pointer_move(pt);
  }
  return r;
}
