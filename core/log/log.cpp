/*
 * Turns each message into one finished line, held in a fixed pool of 256 slots, and reports it to
 * the display hooks. add_log takes a slot from allocate_log, fills it and calls the hook last, so
 * a display gets the complete entry. Sections and name scopes act by changing the log's depth and
 * its pointer to the innermost name scope, so the log must outlive both.
 */
#include "core/log/log.h"

#include <algorithm>

const char* CLogItem::get_level_name(log_level level) {
  switch (static_cast<int>(level)) {
    case log_info: return "信息";
    case log_warning: return "警告";
    case log_error: return "错误";
    default: return "";
  }
}

CBaseLog::CBaseLog() : m_items(capacity) {}

CBaseLog::~CBaseLog() = default;

void CBaseLog::ui_on_log_new(CLogItem*) {}
void CBaseLog::ui_on_log_remove(CLogItem*) {}
void CBaseLog::ui_on_clear_all_logs() {}

CLogItem* CBaseLog::allocate_log() {
  const std::size_t count = m_logs.size();
  if (count >= static_cast<std::size_t>(capacity)) {
    CLogItem* oldest = m_logs.front();
    if (m_ui_enabled) ui_on_log_remove(oldest);
    // Reused in place: the node moves from the front to the back.
    m_logs.splice(m_logs.end(), m_logs, m_logs.begin());
    return oldest;
  }
  // The entries in use always occupy the first count slots of the store
  // (clear_all drops them all at once), so slot count is free.
  CLogItem* item = &m_items[count];
  m_logs.push_back(item);
  return item;
}

int CBaseLog::add_log(log_level level, const char* msg, const char* text, const char* data) {
  CLogItem* item = allocate_log();
  item->id = m_next_id++;
  item->level = level;
  item->text.clear();
  for (int i = 0; i < m_tab_depth; ++i) item->text += "    ";
  if (msg) item->text += msg;
  if (text) item->text += text;
  if (data) item->text += data;
  // Names are put in after the line is joined, so one that spans msg and text is still found, and
  // before the hook, so the display gets the final text.
  if (m_names) item->text = m_names->apply(std::move(item->text));
  if (m_ui_enabled) ui_on_log_new(item);
  return item->id;
}

std::string CBaseLog::get_last_log_msg() const {
  return m_logs.empty() ? std::string() : m_logs.back()->text;
}

void CBaseLog::clear_all() {
  ui_on_clear_all_logs();
  m_logs.clear();
}

CLogItem* CBaseLog::find_log_from_id(int id) {
  if (m_logs.empty()) return nullptr;
  // Ids rise from front to back, so the two ends bound the search: after 300 entries the log holds
  // 44 to 299, and id 43 is refused here.
  if (id < m_logs.front()->id || id > m_logs.back()->id) return nullptr;
  for (auto it = m_logs.rbegin(); it != m_logs.rend(); ++it)
    if ((*it)->id == id) return *it;
  return nullptr;
}

CLogTab::CLogTab(CBaseLog* log, const char* msg, const char* text) : m_log(log) {
  if (msg) m_name = msg;
  if (text) m_name += text;
  if (!m_log) {
    m_ended = 1;
    return;
  }
  m_log->add_log(log_info, m_name.c_str());
  ++m_log->m_tab_depth;
}

CLogTab::~CLogTab() {
  if (!m_ended) end();
}

void CLogTab::end(const char*, const char*) {
  // A section closes once: a second end must not take away the indentation
  // of the section around it.
  if (m_ended) return;
  m_ended = 1;
  // reset_tab may have zeroed the depth while this section was open; the count then reaches -1 and
  // is put back to 0.
  if (--m_log->m_tab_depth < 0) m_log->m_tab_depth = 0;
}

CLogNames::CLogNames(CBaseLog* log) : m_log(log) {
  if (!m_log) return;
  m_outer = m_log->m_names;
  m_log->m_names = this;
}

CLogNames::~CLogNames() {
  if (m_log && m_log->m_names == this) m_log->m_names = m_outer;
}

void CLogNames::name(const std::string& from, const std::string& to) {
  if (from.empty() || from == to) return;
  for (auto& [f, t] : m_names)
    if (f == from) {
      t = to;
      return;
    }
  m_names.emplace_back(from, to);
  std::stable_sort(m_names.begin(), m_names.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

std::string CLogNames::apply(std::string text) const {
  // The search resumes behind the inserted text, or a replacement containing its own name would
  // never finish: with "a" reading "aa", "ba" becomes "baa" and the loop stops.
  for (const auto& [from, to] : m_names)
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  return m_outer ? m_outer->apply(std::move(text)) : text;
}
