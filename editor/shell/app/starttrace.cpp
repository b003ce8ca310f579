#include "editor/shell/app/starttrace.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double monotonic_ms(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The process's start on CLOCK_BOOTTIME, from field 22 of /proc/self/stat.
double boot_start_ms() {
  std::FILE* f = std::fopen("/proc/self/stat", "r");
  if (!f) return -1;
  char line[1024] = {};
  const std::size_t n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  line[n] = 0;
  // The command name in parentheses may hold spaces: count after its end.
  const char* p = std::strrchr(line, ')');
  if (!p) return -1;
  int field = 2;
  for (; *p && field < 22; ++p)
    if (*p == ' ') ++field;
  const long ticks = sysconf(_SC_CLK_TCK);
  return ticks > 0 ? double(std::strtoull(p, nullptr, 10)) * 1e3 / double(ticks) : -1;
}

struct Origin {
  bool on = false;
  clockid_t clock = CLOCK_MONOTONIC;
  double start_ms = 0;
};

Origin make_origin() {
  Origin o;
  const char* v = std::getenv("LF_STARTUP_TRACE");
  if (!v) return o;
  o.on = true;
  char* end = nullptr;
  const double ns = std::strtod(v, &end);
  if (end != v && ns > 0) {
    o.start_ms = ns / 1e6;
  } else {
    o.clock = CLOCK_BOOTTIME;
    o.start_ms = boot_start_ms();
  }
  return o;
}

}  // namespace

void start_trace(const char* label) {
  static const Origin origin = make_origin();
  if (!origin.on) return;
  // The main thread's processor time beside the wall time: on a loaded
  // machine the wall time mostly measures the wait for a processor.
  std::fprintf(stderr, "startup-trace %8.1f ms  cpu %7.1f ms  %s\n", monotonic_ms(origin.clock) - origin.start_ms,
               monotonic_ms(CLOCK_THREAD_CPUTIME_ID), label);
}
