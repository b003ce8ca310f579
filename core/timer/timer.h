// Frame timer: the owner of a render loop calls record() once per frame;
// animation and frame-rate displays read the last frame time, an average over
// about half a second and the total time recorded. All times in ms.
#pragma once

#include <cstdint>
#include <functional>

class CTimer {
 public:
  // A monotonic counter and its counts per second; tests pass a fake.
  using counter_fn = std::function<std::int64_t()>;

  // The steady clock of the machine, counted in nanoseconds.
  CTimer();
  // A counter of the caller's; frequency counts per second (above 0).
  CTimer(counter_fn counter, std::int64_t frequency);
  virtual ~CTimer();
  CTimer(const CTimer&) = default;
  CTimer& operator=(const CTimer&) = default;

  // Sum of all frame times.
  virtual double get_elapse_time() const { return m_elapsed; }
  // The last frame time (as_time nonzero) or its frame rate (as_time 0);
  // 0 while disabled, before a frame time was measured, and for a rate of a
  // frame time that is not above 0.
  virtual double get_rapid_info(int as_time) const;
  // The same for the average frame time of the last completed window.
  virtual double get_average_info(int as_time) const;
  virtual int is_deltime_valid() const { return m_delta_valid; }
  // Ends a frame: the first call after construction or re-enabling only
  // starts the clock; every later one measures the time since the last.
  virtual void record();

  // Takes ms as the last frame time and adds it to the total, whatever the
  // state of the timer.
  void record_by_input_time(double ms);

  // Disabling forgets the running frame, so that the next record after
  // re-enabling starts afresh.
  void enable(int on);
  int is_enable() const { return m_enabled; }

 private:
  static double info(double ms, int as_time);

  counter_fn m_counter;
  std::int64_t m_frequency = 1;
  bool m_started = false;          // last count holds a counter value
  std::int64_t m_last_count = 0;
  int m_enabled = 1;
  int m_delta_valid = 0;
  std::int64_t m_window_start = 0;
  int m_window_frames = 0;
  double m_rapid = 0;
  double m_average = 0;
  double m_elapsed = 0;
};
