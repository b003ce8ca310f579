// Times a system against its baseline alternately in one process and prints
// the median ratio with its spread. Alternating rounds expose both sides to the
// same machine state (caches, frequency, other load), so a disturbance shifts
// one round's ratio instead of one side's whole figure.
#pragma once

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace lfbench {

struct Comparison {
  double system_ms = 0;    // median time of one call of the system
  double baseline_ms = 0;  // median time of one call of the baseline
  double ratio = 0;        // median of the rounds' ratios
  double ratio_low = 0;    // lowest and highest round ratio
  double ratio_high = 0;
  int rounds = 0;
  int calls_per_round = 0;
};

// What a round's time is. Wall time suits work that waits (files, other
// processes); the processor time of this process suits work that only
// computes, and leaves out the time the system gives to other programs on a
// loaded machine.
enum class Clock { wall, process_cpu };

namespace detail {

inline double now_ms(Clock clock = Clock::wall) {
  if (clock == Clock::process_cpu) {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
  }
  using steady = std::chrono::steady_clock;
  return std::chrono::duration<double, std::milli>(steady::now().time_since_epoch()).count();
}

inline double time_calls(const std::function<void()>& fn, int calls, Clock clock = Clock::wall) {
  const double start = now_ms(clock);
  for (int i = 0; i < calls; ++i) fn();
  return (now_ms(clock) - start) / calls;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The rounds' times of both sides and their ratios, summed up as one
// comparison.
struct Rounds {
  std::vector<double> sys, base, ratios;
  void add(double s, double b) {
    sys.push_back(s);
    base.push_back(b);
    ratios.push_back(b > 0 ? s / b : 0);
  }
  Comparison summary(int calls_per_round) const {
    Comparison c;
    c.system_ms = median(sys);
    c.baseline_ms = median(base);
    c.ratio = median(ratios);
    c.ratio_low = *std::min_element(ratios.begin(), ratios.end());
    c.ratio_high = *std::max_element(ratios.begin(), ratios.end());
    c.rounds = static_cast<int>(ratios.size());
    c.calls_per_round = calls_per_round;
    return c;
  }
};

}  // namespace detail

// Calls system and baseline in turn for `rounds` rounds after two warm-up
// calls each: a second call often still grows the heap or fills caches the
// first one left cold, and that must not land in a timed round. Short calls are batched so that every timed stretch lasts at
// least min_round_ms; both sides get the same batch size.
inline Comparison compare(const std::function<void()>& system, const std::function<void()>& baseline,
                          int rounds = 15, double min_round_ms = 20.0, Clock clock = Clock::wall) {
  detail::time_calls(system, 1, clock);
  detail::time_calls(baseline, 1, clock);
  const double sys_first = detail::time_calls(system, 1, clock);
  const double first = std::min(sys_first, detail::time_calls(baseline, 1, clock));
  int calls = 1;
  if (first > 0 && first < min_round_ms) calls = static_cast<int>(min_round_ms / first) + 1;
  detail::Rounds timed;
  for (int r = 0; r < rounds; ++r) {
    // Strictly in turn, so that every timed batch starts with the caches as
    // the other side left them. (Swapping the order in every other round
    // would let each side follow itself in every other round: one side warm
    // and the other cold in each round, and round ratios in two camps.)
    const double s = detail::time_calls(system, calls, clock);
    timed.add(s, detail::time_calls(baseline, calls, clock));
  }
  return timed.summary(calls);
}

// As compare, for calls that each need a state made first (a scene opened
// before it is closed, a move made before it is undone): before every call
// of a side its prepare runs, untimed. One call a round on each side, after
// one warm-up call each.
inline Comparison compare_prepared(const std::function<void()>& prepare_system, const std::function<void()>& system,
                                   const std::function<void()>& prepare_baseline,
                                   const std::function<void()>& baseline, int rounds, Clock clock = Clock::wall) {
  auto once = [clock](const std::function<void()>& prepare, const std::function<void()>& fn) {
    prepare();
    return detail::time_calls(fn, 1, clock);
  };
  once(prepare_system, system);
  once(prepare_baseline, baseline);
  detail::Rounds timed;
  for (int r = 0; r < rounds; ++r) {
    const double s = once(prepare_system, system);
    timed.add(s, once(prepare_baseline, baseline));
  }
  return timed.summary(1);
}

// One line per comparison, "ratio:" first so scripts can pick it up.
inline void print(const std::string& name, const Comparison& c) {
  std::printf("%s ratio: %.2f (rounds %d x %d calls, round ratios %.2f..%.2f; system %.3f ms, baseline %.3f ms)\n",
              name.c_str(), c.ratio, c.rounds, c.calls_per_round, c.ratio_low, c.ratio_high, c.system_ms,
              c.baseline_ms);
  std::fflush(stdout);
}

// How much one measure grew from the smaller size to the larger, the system's
// and its baseline's (named `baseline`): work linear in the size grows as its
// baseline does.
inline void print_growth(const std::string& name, const std::string& sizes, const Comparison& small,
                         const Comparison& large, const std::string& baseline) {
  std::printf("%s growth %s: %.1fx (%s: %.1fx)\n", name.c_str(), sizes.c_str(),
              small.system_ms > 0 ? large.system_ms / small.system_ms : 0.0, baseline.c_str(),
              small.baseline_ms > 0 ? large.baseline_ms / small.baseline_ms : 0.0);
}

// The raw-read baseline: the whole file with pread into one reused buffer.
// Returns the number of bytes read, or -1 when the file cannot be read.
inline long long pread_whole(const std::string& path, std::vector<char>& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 0) {
    ::close(fd);
    return -1;
  }
  if (buffer.size() < static_cast<std::size_t>(size)) buffer.resize(static_cast<std::size_t>(size));
  long long done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, buffer.data() + done, static_cast<std::size_t>(size - done), done);
    if (n <= 0) break;
    done += n;
  }
  ::close(fd);
  return done == size ? done : -1;
}

}  // namespace lfbench
