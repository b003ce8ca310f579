#include "core/log/busywork.h"

#include <QAbstractEventDispatcher>
#include <QObject>

#include <algorithm>

#include "core/log/status.h"
#include "platform/clock/clock.h"
#include "platform/ui/ui.h"

namespace {

// The innermost work running on this thread.
thread_local CBusyWork* g_innermost = nullptr;
// Scopes in which waiting for events is part of the work.
thread_local int g_waits_are_work = 0;

}  // namespace

CBusyWork::CBusyWork(CBaseStatus* status, int steps, const char* title)
    : m_status(status),
      m_steps(std::max(steps, 0)),
      m_title(title ? title : ""),
      m_start_ms(platform::clock::now_ms()),
      m_outer(g_innermost) {
  g_innermost = this;
  // A dialog or a menu the work opens runs an event loop, and whenever it
  // waits for the user the thread is not busy: the cursor goes and the
  // second starts again.
  if (!m_outer)
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) {
      m_waits = std::make_unique<QObject>();
      QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, m_waits.get(), [this]() {
        if (g_waits_are_work) return;
        m_cursor.reset();
        m_start_ms = platform::clock::now_ms();
      });
    }
}

CBusyWork::~CBusyWork() {
  m_waits.reset();
  m_bar.reset();
  m_cursor.reset();
  g_innermost = m_outer;
}

CBusyWork::WaitsAreWork::WaitsAreWork() { ++g_waits_are_work; }
CBusyWork::WaitsAreWork::~WaitsAreWork() { --g_waits_are_work; }

void CBusyWork::set_steps(int steps) {
  m_steps = std::max(steps, 0);
  if (m_bar) move_progress();
  check();
}

void CBusyWork::step(int n) {
  m_done += n;
  if (m_bar) move_progress();
  check();
}

void CBusyWork::poll() {
  if (g_innermost) check();
}

bool CBusyWork::is_busy_shown() {
  for (CBusyWork* w = g_innermost; w; w = w->m_outer)
    if (w->m_cursor) return true;
  return false;
}

void CBusyWork::check() {
  CBusyWork* outermost = g_innermost;
  if (!outermost) return;
  while (outermost->m_outer) outermost = outermost->m_outer;
  if (!outermost->m_cursor) {
    if (platform::clock::now_ms() - outermost->m_start_ms < kShowAfterMs) return;
    outermost->m_cursor = std::make_unique<platform::ui::WaitCursor>();
    if (auto shown = std::move(outermost->m_when_shown)) {
      outermost->m_when_shown = nullptr;
      shown();
    }
  }
  // The progress is the outermost counting work's; one that already shows
  // keeps it.
  CBusyWork* counting = nullptr;
  for (CBusyWork* w = g_innermost; w; w = w->m_outer) {
    if (w->m_bar) return;
    if (w->m_steps > 0 && w->m_status) counting = w;
  }
  if (counting) counting->show_progress();
}

void CBusyWork::show_progress() {
  m_bar = std::make_unique<CProgressBar>(m_status, kProgressRange, m_title.c_str());
  m_shown_pos = -1;
  move_progress();
}

void CBusyWork::move_progress() {
  const long long done = std::clamp<long long>(m_done, 0, m_steps);
  const int pos = m_steps > 0 ? static_cast<int>(done * kProgressRange / m_steps) : 0;
  if (pos == m_shown_pos) return;
  m_shown_pos = pos;
  m_bar->set_pos(pos);
}
