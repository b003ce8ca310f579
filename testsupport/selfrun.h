// One test of the running test program run again in a process of its own,
// with some environment variables changed: for what a program takes from
// its environment once, as it starts (the desktop's language...).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "testsupport/deadlines.h"

namespace lftest {

// True inside such a process. The tests written only for it skip anywhere
// else.
bool in_self_run();

struct SelfRun {
  bool finished = false;  // it ended by itself within the time
  int exit_code = -1;
  std::string out;        // what it wrote to its standard output
};

// Runs the tests the gtest filter names in a new process of this program,
// with the variables given set (an empty value removes the variable), and
// waits for it.
SelfRun run_self(const std::string& gtest_filter, const std::vector<std::pair<std::string, std::string>>& env,
                 int timeout_ms = kProgramWaitMs);

// The values of the lines "<key>=<value>" that a self run wrote under that
// key, in order.
std::vector<std::string> self_run_values(const std::string& out, const std::string& key);

}  // namespace lftest
