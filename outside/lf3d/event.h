// Events and script functions of a scene.
//
// An event (IBaseEvent) is what a click on a panel or model, a trigger or the
// start of a run sets off: one action with its target object and a text
// parameter. A script function (IFunc) is a named piece of script text kept
// in the scene's configuration scene; the objects fire the functions named
// after them (get_fire_func_name).
#pragma once

#include <string>

#include "core/math/guid.h"
#include "render/items/lfitem.h"
#include "render/items/mycom.h"

class CPakNode;

enum LF_EVENT_TYPE : int {
  EVT_NONE = 0,
  EVT_SWITCH_CAM = 1,   // target: a camera object
  EVT_RUN_FUNC = 2,     // param: the function name
  EVT_PLAY_MUSIC = 3,   // target: a music
  EVT_STOP_MUSIC = 4,   // target: a music
  EVT_SHOW_OBJ = 5,     // target: any visible item
  EVT_HIDE_OBJ = 6,     // target: any visible item
  EVT_OPEN_URL = 7,     // param: the address
  EVT_TYPE_COUNT = 8,
};

class IBaseEvent : public ILfItem {
 public:
  // A new event with the count of 1 held by the handle.
  static CMyComPtr<IBaseEvent> create_event(int type, const CGuid& target, const std::string& param);
  // "None", "切换相机" ... for the types above; "" for any other.
  static const char* get_event_type_name(int type);

  IBaseEvent();
  IBaseEvent(const IBaseEvent& o);
  IBaseEvent& operator=(const IBaseEvent& o);
  // A copy of its own (a new object; same identifier).
  CMyComPtr<IBaseEvent> clone() const;

  // The text a button shows for the event: the type name, then the parameter.
  std::string get_desc() const;
  int is_same(const IBaseEvent& o) const;

  // An item node "IEvent" with "event_type", "target", "param", "param_int".
  CPakNode* save_event_to_node(CPakNode* parent, const char* name);
  // 1 when read; 0 for a node of another type or a damaged key.
  int load_event_from_node(CPakNode* node);

  int event_type = EVT_NONE;
  CGuid target;
  std::string param;
  int param_int = 0;

 protected:
  ~IBaseEvent() override;
};

// Fire types of the script functions an object fires.
enum LF_FIRE_TYPE : int {
  FIRE_CLICK = 0,
  FIRE_ENTER = 1,
  FIRE_LEAVE = 2,
  FIRE_TRIGGER_ENTER = 3,
  FIRE_TRIGGER_LEAVE = 4,
};

class IFunc : public ILfItem {
 public:
  static CMyComPtr<IFunc> create_func(const std::string& name);
  // The name of the function an object fires: the object's name, "_" and
  // "OnClick", "OnEnter", "OnLeave", "OnTrigEnter" or "OnTrigLeave" for the
  // fire types 0 to 4 ("OnFire" for any other).
  static std::string get_fire_func_name(const std::string& obj_name, int fire_type);

  IFunc();
  IFunc(const IFunc& o);
  CMyComPtr<IFunc> clone() const;

  const std::string& get_script() const { return script; }
  void set_script(const std::string& s) { script = s; }

  CPakNode* save_func_to_node(CPakNode* parent, const char* name);
  int load_func_from_node(CPakNode* node);

  std::string script;

 protected:
  ~IFunc() override;
};
