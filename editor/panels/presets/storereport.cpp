/*
 * Turns the outcome of a store into what the user sees: boxes are held back from construction on,
 * a failure is logged and shown as one box, and a success shows what was held.
 */
#include "editor/panels/presets/storereport.h"

#include <utility>

#include "core/file/filefun.h"
#include "core/log/log.h"
#include "platform/ui/ui.h"

CLibStoreReport::CLibStoreReport(CBaseLog* log, QWidget* owner, std::string file, std::string failed)
    : m_log(log), m_owner(owner), m_file(std::move(file)), m_failed(std::move(failed)), m_held(log) {}

std::string CLibStoreReport::fail(const std::string& reason) {
  // Released before the box below, so that this one is not held back too; the held ones are not
  // shown on failure.
  m_held.release();
  const std::string head = m_file + ", " + m_failed + ", 原有文件未改变。";
  if (m_log) m_log->add_log(log_error, head.c_str(), reason.empty() ? nullptr : " ", reason.c_str());
  platform::ui::message_box(reason.empty() ? head : head + "\n" + reason, {}, platform::ui::Buttons::Ok,
                            platform::ui::Icon::Error, m_owner);
  return {};
}

std::string CLibStoreReport::fail_copy(const appinfo::WritePlace& place) {
  return fail("无法从安装目录复制到用户数据目录" + filefun::failure_note(place.copy, place.err));
}

void CLibStoreReport::succeeded() {
  m_held.release();
  m_held.show_held();
}
