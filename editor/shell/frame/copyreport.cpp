#include "editor/shell/frame/copyreport.h"

#include <QWidget>

#include "core/log/log.h"
#include "platform/ui/ui.h"

const char* const CCopyFailureReport::kHead =
    "以下内容无法从安装目录复制到用户数据目录, 暂时使用安装目录中的原有文件 (只读), 下次使用时再复制:";

CCopyFailureReport::CCopyFailureReport(QWidget* owner, CBaseLog* log) : QObject(owner), m_owner(owner), m_log(log) {
  m_previous = appinfo::set_copy_failure_hook(
      [this](const std::string& target, const std::string& why) { failed(target, why); });
}

CCopyFailureReport::~CCopyFailureReport() { appinfo::set_copy_failure_hook(std::move(m_previous)); }

void CCopyFailureReport::failed(const std::string& target, const std::string& why) {
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    first = m_pending.empty();
    m_pending.emplace_back(target, why);
  }
  // One box for what fails together: the first failure asks for it, the
  // others join the list before it is shown.
  if (first) platform::ui::post(this, [this]() { tell(); });
}

void CCopyFailureReport::tell() {
  std::vector<std::pair<std::string, std::string>> pending;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    pending.swap(m_pending);
  }
  std::string lines;
  for (const auto& failure : pending) {
    // Each place is said once for each reason, however often it is tried.
    if (!m_told.insert(failure).second) continue;
    const std::string line = failure.first + ": " + failure.second;
    if (m_log) m_log->add_log(log_error, "无法从安装目录复制: ", line.c_str());
    lines += "\n" + line;
  }
  if (lines.empty()) return;
  platform::ui::message_box(kHead + lines, {}, platform::ui::Buttons::Ok, platform::ui::Icon::Warning, m_owner);
}
