/*
 * Holds two kinds of scene item that carry behaviour as data: an event, which pairs an action type
 * with a target and parameters, and a function, which is a named piece of script text. Nothing
 * here runs them; the code creates, copies, describes and stores them. New objects are handed out
 * in com pointers, and both loads clear the item's own fields before reading, so old contents do
 * not survive a refused node.
 */
#include "outside/lf3d/event.h"

#include "core/pak/pakfile.h"
#include "core/pakscan/pakscan.h"
#include "outside/lf3d/nodeio.h"

using namespace lf3dio;

// ---------------------------------------------------------------- IBaseEvent

CMyComPtr<IBaseEvent> IBaseEvent::create_event(int type, const CGuid& target, const std::string& param) {
  // The type is stored unchecked, and param_int is not among the arguments, so a caller that needs
  // it sets it afterwards.
  auto* e = new IBaseEvent();
  e->event_type = type;
  e->target = target;
  e->param = param;
  return make_com_ptr(e);
}

const char* IBaseEvent::get_event_type_name(int type) {
  // Each type below EVT_TYPE_COUNT needs a name here: a missing one would be a null pointer, which
  // get_desc cannot turn into a string.
  static const char* const names[EVT_TYPE_COUNT] = {"None",     "切换相机", "执行脚本", "播放音乐",
                                                    "停止音乐", "显示物体", "隐藏物体", "打开网址"};
  return type >= 0 && type < EVT_TYPE_COUNT ? names[type] : "";
}

IBaseEvent::IBaseEvent() {
  class_type = LF_CLASS_EVENT;
  set_name("Event");
}

// The fields are listed by hand, so a new one has to be added here and in the assignment, is_same,
// save and load.
IBaseEvent::IBaseEvent(const IBaseEvent& o)
    : ILfItem(o), event_type(o.event_type), target(o.target), param(o.param), param_int(o.param_int) {}

IBaseEvent& IBaseEvent::operator=(const IBaseEvent& o) {
  ILfItem::operator=(o);
  event_type = o.event_type;
  target = o.target;
  param = o.param;
  param_int = o.param_int;
  return *this;
}

IBaseEvent::~IBaseEvent() = default;

CMyComPtr<IBaseEvent> IBaseEvent::clone() const { return make_com_ptr(new IBaseEvent(*this)); }

// Type 1 with the parameter "cam2" gives "切换相机 cam2". The target and param_int do not show, so
// different events can share a description.
std::string IBaseEvent::get_desc() const {
  std::string d = get_event_type_name(event_type);
  if (!param.empty()) d += " " + param;
  return d;
}

// Compares only the event's own fields; two events with different item names can still be the
// same.
int IBaseEvent::is_same(const IBaseEvent& o) const {
  return event_type == o.event_type && target == o.target && param == o.param && param_int == o.param_int;
}

CPakNode* IBaseEvent::save_event_to_node(CPakNode* parent, const char* name) {
  CPakNode* dir = save_lfitem_to_node(parent, name);
  if (!dir) return nullptr;
  put_int(dir, "event_type", event_type);
  put_guid(dir, "target", target);
  put_text(dir, "param", param);
  put_int(dir, "param_int", param_int);
  return dir;
}

int IBaseEvent::load_event_from_node(CPakNode* node) {
  event_type = EVT_NONE;
  target.set_zero();
  param.clear();
  param_int = 0;
  CItemNodes item;
  CPakNode *type, *target_node, *param_node, *param_int_node;
  pakscan::Key keys[CItemNodes::kKeys + 4];
  item.keys(keys);
  keys[CItemNodes::kKeys + 0] = {"event_type", &type};
  keys[CItemNodes::kKeys + 1] = {"target", &target_node};
  keys[CItemNodes::kKeys + 2] = {"param", &param_node};
  keys[CItemNodes::kKeys + 3] = {"param_int", &param_int_node};
  // The node pointers are unset until this search fills them. The event's keys follow those of the
  // base item, so a new key raises both the array size and the count passed here.
  pakscan::find_children(node, keys, CItemNodes::kKeys + 4);
  if (!is_item_node(node, item, get_class_name()) || !load_lfitem_from_node(node, item)) return 0;
  if (!get_int(type, event_type) || !get_guid(target_node, target) || !get_text(node, param_node, "param", param) ||
      !get_int(param_int_node, param_int))
    return 0;
  return 1;
}

// ---------------------------------------------------------------- IFunc

CMyComPtr<IFunc> IFunc::create_func(const std::string& name) {
  auto* f = new IFunc();
  f->set_name(name.c_str());
  return make_com_ptr(f);
}

// "door" with type 0 gives "door_OnClick"; a type outside 0 to 4, such as 7, gives "door_OnFire".
std::string IFunc::get_fire_func_name(const std::string& obj_name, int fire_type) {
  static const char* const suffix[] = {"OnClick", "OnEnter", "OnLeave", "OnTrigEnter", "OnTrigLeave"};
  return obj_name + "_" + (fire_type >= 0 && fire_type <= 4 ? suffix[fire_type] : "OnFire");
}

IFunc::IFunc() { class_type = LF_CLASS_FUNCTION; }
IFunc::IFunc(const IFunc& o) : ILfItem(o), script(o.script) {}
IFunc::~IFunc() = default;

CMyComPtr<IFunc> IFunc::clone() const { return make_com_ptr(new IFunc(*this)); }

CPakNode* IFunc::save_func_to_node(CPakNode* parent, const char* name) {
  CPakNode* dir = save_lfitem_to_node(parent, name);
  if (!dir) return nullptr;
  put_item_long_name(dir, get_name());
  put_text(dir, "script", script);
  return dir;
}

// Looks its children up by key as it needs them, rather than gathering them first as the event
// does. The node's type is tested before the item is read from it.
int IFunc::load_func_from_node(CPakNode* node) {
  script.clear();
  if (!is_item_node(node, get_class_name()) || !load_lfitem_from_node(node)) return 0;
  if (!get_item_long_name(node, this) || !get_text(node, "script", script)) return 0;
  return 1;
}
