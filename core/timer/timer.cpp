/*
 * Turns differences between counter readings into frame times in milliseconds. Each measured frame
 * passes through record_by_input_time(), which keeps the last time and the total, while record()
 * also counts it towards a window whose mean becomes the average. The getters only read these
 * results.
 */
#include "core/timer/timer.h"

#include <chrono>

namespace {
std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

CTimer::CTimer() : CTimer(steady_ns, 1000000000) {}

CTimer::CTimer(counter_fn counter, std::int64_t frequency) {
  if (counter && frequency > 0) {
    m_counter = std::move(counter);
    m_frequency = frequency;
  } else {
    // Counter and frequency are replaced together, since a frequency is only right for its own
    // counter.
    m_counter = steady_ns;
    m_frequency = 1000000000;
  }
}

CTimer::~CTimer() = default;

double CTimer::info(double ms, int as_time) {
  if (as_time) return ms;
  // A frame that took no measurable time has no meaningful rate.
  return ms > 0 ? 1000.0 / ms : 0.0;
}

double CTimer::get_rapid_info(int as_time) const {
  if (!m_enabled || !m_delta_valid) return 0;
  return info(m_rapid, as_time);
}

double CTimer::get_average_info(int as_time) const {
  if (!m_enabled || !m_delta_valid) return 0;
  return info(m_average, as_time);
}

void CTimer::record() {
  if (!m_enabled) return;
  const std::int64_t now = m_counter();
  // A separate flag, not a zero counter value, marks the first frame: a
  // counter may well read 0.
  if (!m_started) {
    m_started = true;
    m_last_count = now;
    m_window_start = now;
    m_window_frames = 0;
    return;
  }
  const std::int64_t delta = now - m_last_count;
  m_last_count = now;
  m_delta_valid = 1;
  // Converting to double before multiplying keeps fractions: 16500000 counts at 1000000000 per
  // second give 16.5 ms.
  record_by_input_time(static_cast<double>(delta) * 1000.0 / static_cast<double>(m_frequency));
  ++m_window_frames;
  const double window_ms =
      static_cast<double>(now - m_window_start) * 1000.0 / static_cast<double>(m_frequency);
  // With 16 ms frames, 31 make 496 ms and the window stays open; the 32nd makes 512, giving 512 /
  // 32 = 16.
  if (window_ms > 500.0) {
    m_average = window_ms / m_window_frames;
    m_window_start = now;
    m_window_frames = 0;
  }
}

void CTimer::record_by_input_time(double ms) {
  m_rapid = ms;
  m_elapsed += ms;
}

void CTimer::enable(int on) {
  const int state = on ? 1 : 0;
  if (state == m_enabled) return;
  m_enabled = state;
  if (!state) {
    m_started = false;
    m_last_count = 0;
    m_delta_valid = 0;
  }
}
