// Time as the system measures it: a steady clock that never jumps with the
// wall clock, in milliseconds and in high-resolution seconds, and a fake
// clock that tests set and advance by hand.
#pragma once

#include <cstdint>

namespace platform::clock {

// Milliseconds of the steady clock (since an arbitrary start, usually boot).
std::uint64_t now_ms();

// The same in 32 bits, wrapping after about 49.7 days: the classic tick
// count. Compare tick counts by unsigned difference, never by '<'.
std::uint32_t tick_count();

// High-resolution seconds of the steady clock (for measuring intervals).
double seconds();

// Waits `ms` milliseconds. Under a fake clock it returns at once and moves
// the fake clock on by `ms` instead.
void sleep_ms(std::uint32_t ms);

// While it lives, every function above reads this clock instead of the real
// one. Fake clocks nest: the innermost wins, and the previous one comes back
// when it goes.
class FakeClock {
 public:
  explicit FakeClock(std::uint64_t start_ms = 1000);
  ~FakeClock();
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void set_ms(std::uint64_t ms);
  void advance_ms(std::uint64_t ms);
  void advance_ns(std::uint64_t ns);
  // From now on every reading of the clock moves it on by `ns` after it is
  // read, as time passes while a program works (0: it stands still).
  void advance_on_read_ns(std::uint64_t ns);

 private:
  bool had_previous_;
  std::uint64_t previous_ns_;
  std::uint64_t previous_step_ns_;
};

}  // namespace platform::clock
