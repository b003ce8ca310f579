// The scene at run time: what the scene's events do while the player or the
// editor's preview runs it. One run time serves both, so a scene behaves the
// same in either.
//
// While it lives the run time is the world's (CBaseWorld::run_time) and
// keeps the run's own state: the objects its events showed or hid, the
// camera the view took its look from, which object the pointer is over,
// how often each object was clicked and which distance triggers hold an
// object. The scene itself is left as it was saved: hiding a model never
// touches the model, a camera switch moves the view's own camera and never
// a placed one, and when the run ends nothing of it remains.
//
// What sets events off:
// - a click on a user panel of the interface page, else on a model in the
//   3D area: its click event; an object with a second-click event fires its
//   two click events in turn (first, second, first...);
// - the pointer coming onto such an object or leaving it: its enter and
//   leave events (a panel covers what lies below it);
// - the left button held on a button panel (type 10) shows it pressed; a
//   click on a switch panel (type 20) turns it on or off, and it shows
//   pressed while it is on;
// - a model with its distance trigger on: its trigger-enter event when one
//   of its trigger objects (the view's camera with the model's flag 16, and
//   the objects of its list) comes within the trigger radius of the
//   model's centre, its trigger-leave event when the last one goes beyond
//   it; measured when the run starts, on every frame of a walk and after
//   every camera move of the mouse;
// - the run configuration's start-up event, once, when the run starts.
//
// What the events do: switch the view to a camera, show or hide a model or
// a panel, play or stop a sound of the scene (platform::audio), open an
// address with the desktop's opener (platform::process; only "http://" and
// "https://" addresses, anything else is refused with a log line). Running
// a script function is the world engine's script language, which this
// system does not have: such an event does nothing.
#pragma once

#include <map>
#include <set>
#include <string>

#include "core/math/guid.h"
#include "core/math/irect.h"
#include "core/math/vec.h"
#include "outside/lf3d/event.h"

class CBaseWorld;
class CVport;
class ICamObj;
class IVisItem;

class CRunTime {
 public:
  // The run of the world in the view (the view the run shows). The world
  // holds it as its run time until it is destroyed.
  CRunTime(CBaseWorld* world, CVport* view);
  // Stops every sound that plays and leaves the world as it was.
  ~CRunTime();
  CRunTime(const CRunTime&) = delete;
  CRunTime& operator=(const CRunTime&) = delete;

  // The run begins: the view looks as the run configuration's initial
  // camera (when it names one), the start-up event fires and the distance
  // triggers take their first measure (an object already near enters at
  // once). Repaint bits (1: the picture changed).
  int start();

  // The pointer is at a client point of the view: the object it left gets
  // its leave event, the one it came onto its enter event.
  int on_pointer_move(const IPoint& pt);
  // A click at a client point of the view. A switch panel (type 20) turns
  // on or off with it.
  int on_click(const IPoint& pt);
  // The left button goes down at a client point (a button panel, type 10,
  // there is pressed) and comes up again (nothing is pressed any more).
  // Repaint bits.
  int on_press(const IPoint& pt);
  int on_release();
  // Whether a panel shows pressed: a button while the left button is held
  // on it, a switch while it is on. Drawn a quarter darker.
  int looks_pressed(const IVisItem* panel) const;
  // Measures every distance trigger and fires the events of those whose
  // state changed.
  int check_triggers();
  // Carries out one event (null does nothing).
  int fire(const IBaseEvent* e);

  // The object at a client point: the topmost shown user panel of the
  // active interface page, else the nearest shown model under the point in
  // the 3D area; null when none.
  IVisItem* item_at(const IPoint& pt);
  // Whether the object shows in the run: as the events made it, else as
  // the scene has it.
  int is_shown(const IVisItem* item) const;
  // The view takes the look and navigation of the camera (its own camera
  // object copies them), so walking moves the run's camera, never the
  // placed one.
  void look_through(const ICamObj* cam);

  CVport* get_view() const { return m_view; }

 private:
  int open_address(const std::string& address);
  int play_sound(const CGuid& music, bool stop);
  // A line of the world's log at level 4: the editor's preview shows it in
  // its info bar, the player on standard error.
  void report(const std::string& text) const;
  // Where a trigger object stands; false for one without a place (a panel,
  // an identifier the scene does not have).
  bool position_of(const CGuid& id, VEC& at) const;

  CBaseWorld* m_world;
  CVport* m_view;
  std::map<CGuid, int> m_shown;  // objects the events showed (1) or hid (0)
  std::map<CGuid, int> m_clicks;  // clicks on each object so far
  CGuid m_hover;                  // the object under the pointer
  std::set<CGuid> m_inside;       // models whose trigger holds an object
  std::set<CGuid> m_switched_on;  // switch panels turned on
  CGuid m_pressed;                // the button panel held down
  CGuid m_camera;                 // the placed camera the view looks as
};
