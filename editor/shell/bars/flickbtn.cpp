/*
 * Swaps a button's icon on a repeating timer: StartFlash loads a countdown, and each tick spends
 * one until the timer stops.
 */
#include "editor/shell/bars/flickbtn.h"

CFlickBtn::CFlickBtn(QWidget* parent) : CButtonST(parent) {
  connect(&m_timer, &QTimer::timeout, this, &CFlickBtn::OnFlashTimer);
}

void CFlickBtn::SetFlashParams(int normal_icon, int flash_icon, int period_ms, int count) {
  m_normal = normal_icon;
  m_flash = flash_icon;
  m_period = period_ms;
  m_count = count;
}

void CFlickBtn::StartFlash() {
  if (m_count < 1) return;
  m_remaining = m_count;
  m_timer.start(m_period > 0 ? m_period : 1);
}

void CFlickBtn::OnFlashTimer() {
  if (m_remaining < 1) {
    m_timer.stop();
    return;
  }
  // Parity picks the icon: a count of 4 shows flash, normal, flash, normal.
  show_icon(m_remaining % 2 == 0 ? m_flash : m_normal);
  --m_remaining;
  if (m_remaining < 1) {
    show_icon(m_normal);
    m_timer.stop();
  }
}

void CFlickBtn::show_icon(int id) {
  m_shown = id;
  SetIcon(id, 0);
}
