// The core object every engine object is built or called with, the base of
// objects whose graphics resources die with a device reset, and the message
// for failed graphics calls.
#pragma once

#include <list>
#include <string>

#include "core/log/log.h"
#include "core/log/status.h"

class CDevice;
class CLocalObj;
class CTexFileMan;

// The context of one world: the log and status sinks in use, the device in
// use, the registry of device-dependent objects and the texture file manager.
// Its members are read and written directly by the code that uses it.
class gCore {
 public:
  gCore();
  virtual ~gCore();
  // Each core owns its registry and its texture manager.
  gCore(const gCore&) = delete;
  gCore& operator=(const gCore&) = delete;

  CBaseLog def_log;        // used until an owner installs another log
  CBaseStatus def_status;  // used until an owner installs another sink
  CDevice* device = nullptr;  // not owned; set by the owner once the device exists
  // Device-dependent objects in registration order (not owned).
  std::list<CLocalObj*>* local_objs = nullptr;
  CBaseLog* log = nullptr;        // the log in use
  CBaseStatus* status = nullptr;  // the status sink in use
  // The texture file manager of this core: made and deleted with the core
  // once the texture file manager exists; null until then.
  CTexFileMan* tex_man = nullptr;
};

// Base of every object holding graphics resources that a device reset
// destroys. It is entered in its core's registry when built and leaves it
// when destroyed; the device calls the two hooks around a reset, first to
// last in registration order.
class CLocalObj {
 public:
  explicit CLocalObj(gCore* core);
  virtual ~CLocalObj();
  // A copy shares the core but is not registered: no reset reaches it.
  CLocalObj(const CLocalObj& other);
  // Assignment takes the other's core; a registered object moves its
  // registration along, so the registry never keeps a stale entry.
  CLocalObj& operator=(const CLocalObj& other);

  // Rebuilds the resources on the device in use (after a reset).
  virtual void v_on_restore_local_objects() {}
  // Releases the resources (before a reset).
  virtual void v_on_delete_local_objects() = 0;

  bool is_registered() const { return registered_; }

  gCore* core = nullptr;

 private:
  friend class gCore;
  void enrol();
  void leave();
  bool registered_ = false;
};

// The symbolic name of a graphics result ("D3DERR_INVALIDCALL").
std::string get_err_string(long hr);

// A failed result (negative) shows one box with OK: text, a blank line and
// "ErrCode = " with the result's name. Other results show nothing.
void MsgErr(long hr, const char* text);
void CheckResult(long hr, const char* text);
