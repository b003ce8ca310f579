/*
 * Scoped progress on a sink: the constructor opens the display and sets its title, and end(),
 * called directly or by the destructor, closes it by asking for 0 steps.
 */
#include "core/log/status.h"

CBaseStatus::~CBaseStatus() = default;

void CBaseStatus::show_progress(int) {}
void CBaseStatus::set_pos(int) {}
void CBaseStatus::tick() {}
void CBaseStatus::msg(const char*, const char*) {}

CProgressBar::CProgressBar(CBaseStatus* status, int steps, const char* title) : m_status(status) {
  if (!m_status) {
    // Counts as ended from the start, so end() never reaches the null sink.
    m_ended = 1;
    return;
  }
  m_status->show_progress(steps);
  m_status->msg(title ? title : "", nullptr);
}

CProgressBar::~CProgressBar() {
  if (!m_ended) end();
}

void CProgressBar::tick() {
  if (m_status) m_status->tick();
}

void CProgressBar::set_pos(int position) {
  if (m_status) m_status->set_pos(position);
}

void CProgressBar::msg(const char* text) {
  if (m_status) m_status->msg(text, nullptr);
}

void CProgressBar::end() {
  if (m_ended) return;
  m_ended = 1;
  m_status->show_progress(0);
}
