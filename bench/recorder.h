// Keeps each benchmark's time per iteration, under its name without the
// "/..." suffixes, so a program can print its ratios after the run.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace lfbench {

class TimeRecorder : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ms;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name = r.benchmark_name();
      if (!r.error_occurred) ms[name.substr(0, name.find('/'))] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // 0 for a benchmark that did not run (filtered out or failed).
  double time(const std::string& name) const {
    const auto it = ms.find(name);
    return it == ms.end() ? 0.0 : it->second;
  }

  // a's time over b's, or -1 when either is missing.
  double ratio(const std::string& a, const std::string& b) const {
    const double ta = time(a), tb = time(b);
    return ta > 0 && tb > 0 ? ta / tb : -1.0;
  }
};

}  // namespace lfbench
