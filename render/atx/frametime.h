// Frame timing of an animated texture: the duration of every frame, a time
// scale applied to all of them, and, once update_mid_data has run, the start
// of every frame within one cycle, so that the frame shown at any moment is
// found by a binary search.
#pragma once

#include <vector>

class CAtxPars;

class CFrameTimeMan {
 public:
  CFrameTimeMan() { clear_all(); }

  // No frames, total 0, time scale 1.
  void clear_all();

  // Durations in milliseconds, one per frame. Call update_mid_data after a change.
  std::vector<int>& get_frame_times() { return m_frame_times; }
  const std::vector<int>& get_frame_times() const { return m_frame_times; }
  float get_time_scale() const { return m_time_scale; }
  // Does not recompute the frame starts.
  void set_time_scale(float scale) { m_time_scale = scale; }

  // Length of one cycle and the start of every frame (valid after update_mid_data).
  int get_total_time() const { return m_total_time; }
  const std::vector<int>& get_frame_starts() const { return m_frame_starts; }

  // Frame i starts where the scaled durations of the frames before it end;
  // the cycle is the sum of them all. Each scaled duration is computed in
  // single precision and the running sum truncated toward zero. A negative
  // (or not finite) scaled duration counts as 0, so the starts never go
  // down, and the sum stops at the largest int.
  void update_mid_data();

  // The frame shown at time t (ms) of a cycle repeated without end: -1
  // without frame starts or with a total of 0; otherwise the last frame whose
  // start is at most t mod total, 0 when none is (a negative t).
  int find_frame_index(long long t) const;

  // 1 when there is one start per duration and the total is not 0.
  int is_mid_data_valid() const;

  // The frame a texture handle draws after `elapsed_ms` of its timer:
  // find_frame_index of offset + trunc(speed x trunc(elapsed)), with the
  // handle's offset and speed; the first frame when that gives -1. Computed
  // in 64 bits, so a timer that has run for weeks still finds its frame.
  int get_frame_to_draw(double elapsed_ms, const CAtxPars& pars) const;

 private:
  std::vector<int> m_frame_times;
  float m_time_scale = 1.0f;
  int m_total_time = 0;
  std::vector<int> m_frame_starts;
};
