// CCamControl: the camera-moving mouse tool, and the base of the editor's
// transform, measure and selection tools, which pass it every mouse input
// they do not use themselves.
//
// Modes (the first control mode):
//   100 (also given as 1): left drag orbits the view's camera about the
//       rotate centre (turns it about its eye when should_use_q3rotate,
//       pans an orthographic view);
//   101: left drag pans;  102: left drag moves the camera forward and back;
//   103: the same in every shown view.
// In every mode the middle button pans, the wheel moves forward and back
// (an orthographic view zooms), and a left click (no drag) picks the object
// under the point into the selection by the key flags. With a second mode,
// the right button drags forward and back; a right click without a drag
// pops the world's view menu.
// Each drag ends as one step of the world's view-angle history.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "core/math/vec.h"
#include "outside/lf3d/camobj.h"
#include "render/camera/camera.h"
#include "render/rwnd/mousetool.h"

class CBaseWorld;
class CVport;
class ICamObj;
class IVisItem;

class CCamControl : public CMouseTool {
 public:
  static const char* const s_name;  // "CamControl"
  enum { MODE_ORBIT = 100, MODE_PAN = 101, MODE_DOLLY = 102, MODE_DOLLY_ALL = 103 };

  CCamControl(CBaseWorld* world, CBaseVport* view, int ctrl_mode, int second_mode);
  ~CCamControl() override;

  long v_on_mouse_wheel(unsigned flags, short delta, IPoint pt) override;
  long v_on_lbutton_down(unsigned flags, IPoint pt) override;
  long v_on_lbutton_up(unsigned flags, IPoint pt) override;
  long v_on_rbutton_down(unsigned flags, IPoint pt) override;
  long v_on_rbutton_up(unsigned flags, IPoint pt) override;
  long v_on_mbutton_down(unsigned flags, IPoint pt) override;
  long v_on_mbutton_up(unsigned flags, IPoint pt) override;
  long v_on_mouse_move(unsigned flags, IPoint pt) override;
  void v_on_active_view_changed(CBaseVport* view) override;
  void v_on_world_sel_changed() override;
  void v_on_active_view_camobj_changed() override;
  void update_ui(int flags) override;

  int get_cam_ctrl_mode() const { return m_mode; }
  int get_second_mode() const { return m_second; }
  // The centre the camera orbits: an orbiting camera's reference object
  // (CBaseWorld::get_orbit_center), else the middle of the selection's box,
  // else of the scene, else a point in front of the camera.
  void recal_rotate_center();
  // Marks the centre out of date: for a caller that moves the selection on
  // every drag step, where nothing reads the centre until the next camera
  // move. Whatever reads it next computes it first.
  void invalidate_rotate_center() { m_center_stale = true; }
  const VEC& get_rotate_center() {
    if (m_center_stale) recal_rotate_center();
    return m_center;
  }
  // Walking look: the view's camera object wants turning about the eye.
  int should_use_q3rotate() const;
  CBaseWorld* get_world() const { return m_world; }

 protected:
  enum Drag { DRAG_NONE, DRAG_LEFT, DRAG_MIDDLE, DRAG_RIGHT };
  // The action of a drag with the button.
  int action_of(Drag d) const;
  void begin_drag(Drag d, IPoint pt);
  // Ends the drag and records it; repaint bits.
  long end_drag();
  long drag_to(IPoint pt);
  // The drag's camera move by a screen delta; repaint bits.
  long move_camera(CCamera& cam, float dx, float dy);
  CCamera& view_camera();
  ICamObj* view_cam_obj() const;

  // Camera moves by a screen delta (pixels).
  void orbit(CCamera& cam, float dx, float dy);
  void look_around(CCamera& cam, float dx, float dy);
  void pan(CCamera& cam, CBaseVport* view, float dx, float dy);
  void dolly(CCamera& cam, float amount);

  CBaseWorld* m_world;
  int m_mode;
  int m_second;
  VEC m_center{0.0f, 0.0f, 0.0f};
  bool m_center_stale = false;
  Drag m_drag = DRAG_NONE;
  IPoint m_press;
  IPoint m_last;
  bool m_moved = false;
  unsigned m_press_flags = 0;
  // The cameras the drag moves, as they were when it began.
  std::vector<std::pair<CMyComPtr<ICamObj>, CCamera>> m_before;
};

// A mouse tool that hands the picked object to a callback: a click picks the
// object under the point (null for none) and calls callback(owner, picked);
// a nonzero answer ends the tool (the world's proper tool returns) once the
// click has been handled, so the callback never deletes the running tool.
// Other input moves the camera like CCamControl. Callers that check for
// their own pick by the tool's name give it one.
class CMtPick : public CCamControl {
 public:
  using pick_callback = std::function<int(void* owner, IVisItem* picked)>;
  static const char* const s_name;  // "MtPick"
  CMtPick(CBaseWorld* world, CBaseVport* view, pick_callback cb, void* owner, const char* name = s_name);
  long v_on_lbutton_up(unsigned flags, IPoint pt) override;

 private:
  pick_callback m_cb;
  void* m_owner;
};

// The option dialog base of the family's tools.
class CMtProcDlg : public CMtDlg {
  Q_OBJECT
 public:
  explicit CMtProcDlg(QWidget* parent = nullptr);
  ~CMtProcDlg() override;
};
