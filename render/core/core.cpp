#include "render/core/core.h"

#include <algorithm>
#include <cstdio>

#include "platform/gfx/result.h"
#include "platform/ui/ui.h"
#include "render/texture/texman.h"  // texture file manager: owned by the core

// ------------------------------------------------------------ gCore
// The texture file manager is made right after the registry and deleted
// right after it (before the embedded log goes).
gCore::gCore() : local_objs(new std::list<CLocalObj*>), log(&def_log), status(&def_status) {
  tex_man = new CTexFileMan;
}

gCore::~gCore() {
  // Objects still registered are not ours to touch beyond noting that their
  // core is gone, so that their own destruction later does not reach it.
  for (CLocalObj* obj : *local_objs) obj->registered_ = false;
  delete local_objs;
  local_objs = nullptr;
  delete tex_man;  // texture file manager
  tex_man = nullptr;
}

// ------------------------------------------------------------ CLocalObj
CLocalObj::CLocalObj(gCore* c) : core(c) { enrol(); }

CLocalObj::~CLocalObj() { leave(); }

CLocalObj::CLocalObj(const CLocalObj& other) : core(other.core) {}

CLocalObj& CLocalObj::operator=(const CLocalObj& other) {
  if (this == &other || core == other.core) return *this;
  const bool was_registered = registered_;
  leave();
  core = other.core;
  if (was_registered) enrol();
  return *this;
}

void CLocalObj::enrol() {
  if (core && core->local_objs) {
    core->local_objs->push_back(this);
    registered_ = true;
  }
}

void CLocalObj::leave() {
  if (registered_ && core && core->local_objs) core->local_objs->remove(this);
  registered_ = false;
}

// ------------------------------------------------------------ messages
std::string get_err_string(long hr) { return gfx::error_name(hr); }

void MsgErr(long hr, const char* text) {
  if (hr >= 0) return;
  const std::string name = get_err_string(hr);
  const std::string msg = std::string(text ? text : "") + "\n\nErrCode = " + name;
  platform::ui::message_box(msg, {}, platform::ui::Buttons::Ok);
}

void CheckResult(long hr, const char* text) {
  if (hr < 0) MsgErr(hr, text);
}

CLogTab::CLogTab(gCore* core, const char* msg, const char* text)
    : CLogTab(core ? core->log : nullptr, msg, text) {}
