/*
 * Every reading goes through one function that picks the steady clock or a process-wide fake one,
 * so milliseconds, ticks and seconds share a source. The fake is three atomics seen by all
 * threads. Fake clock objects save these values when made and restore them when destroyed, so they
 * must go in the reverse order of their making.
 */
#include "platform/clock/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform::clock {
namespace {

std::atomic<bool> g_fake{false};
std::atomic<std::uint64_t> g_fake_ns{0};
std::atomic<std::uint64_t> g_fake_step_ns{0};  // added by every reading

std::uint64_t now_ns() {
  // fetch_add returns the value before the step: at 1000 ms with a step of 5 ns, two readings give
  // 1000000000 and then 1000000005.
  if (g_fake.load(std::memory_order_acquire))
    return g_fake_ns.fetch_add(g_fake_step_ns.load(std::memory_order_acquire), std::memory_order_acq_rel);
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

std::uint64_t now_ms() { return now_ns() / 1000000u; }

std::uint32_t tick_count() { return static_cast<std::uint32_t>(now_ms()); }

double seconds() { return static_cast<double>(now_ns()) / 1e9; }

void sleep_ms(std::uint32_t ms) {
  if (g_fake.load(std::memory_order_acquire)) {
    g_fake_ns.fetch_add(static_cast<std::uint64_t>(ms) * 1000000u, std::memory_order_acq_rel);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

FakeClock::FakeClock(std::uint64_t start_ms)
    : had_previous_(g_fake.load(std::memory_order_acquire)),
      previous_ns_(g_fake_ns.load()),
      previous_step_ns_(g_fake_step_ns.load()) {
  // Time and step are stored before the flag, so a thread that sees the flag set also sees them.
  g_fake_ns.store(start_ms * 1000000u, std::memory_order_release);
  g_fake_step_ns.store(0, std::memory_order_release);
  g_fake.store(true, std::memory_order_release);
}

FakeClock::~FakeClock() {
  // An outer fake clock resumes at the time it had when this one was made.
  g_fake_step_ns.store(previous_step_ns_, std::memory_order_release);
  g_fake_ns.store(previous_ns_, std::memory_order_release);
  g_fake.store(had_previous_, std::memory_order_release);
}

void FakeClock::set_ms(std::uint64_t ms) { g_fake_ns.store(ms * 1000000u, std::memory_order_release); }

void FakeClock::advance_ms(std::uint64_t ms) { g_fake_ns.fetch_add(ms * 1000000u, std::memory_order_acq_rel); }

void FakeClock::advance_ns(std::uint64_t ns) { g_fake_ns.fetch_add(ns, std::memory_order_acq_rel); }

void FakeClock::advance_on_read_ns(std::uint64_t ns) { g_fake_step_ns.store(ns, std::memory_order_release); }

}  // namespace platform::clock
