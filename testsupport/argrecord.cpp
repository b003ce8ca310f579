/*
 * Points LF_ARG_RECORD_FILE at a test's file and puts back the earlier value, or its absence, at
 * the end. next() waits for the file, reads a count and that many lines, then removes it so that a
 * later start is told apart from this one.
 */
#include "testsupport/argrecord.h"

#include <cstdlib>
#include <sstream>

#include "testsupport/testsupport.h"

namespace lftest {

namespace {
constexpr const char* kVariable = "LF_ARG_RECORD_FILE";
}

std::string arg_recorder_path() { return LF_ARG_RECORDER; }

ArgRecording::ArgRecording(const std::filesystem::path& file) : file_(file) {
  if (const char* v = std::getenv(kVariable)) {
    had_old_ = true;
    old_ = v;
  }
  ::setenv(kVariable, file_.c_str(), 1);
}

ArgRecording::~ArgRecording() {
  if (had_old_)
    ::setenv(kVariable, old_.c_str(), 1);
  else
    ::unsetenv(kVariable);
}

std::vector<std::string> ArgRecording::next(bool* started) {
  const bool ran = wait_until(
      [this] {
        std::error_code e;
        return std::filesystem::exists(file_, e);
      });
  if (started) *started = ran;
  std::vector<std::string> args;
  if (!ran) return args;
  std::istringstream in(TempDir::read(file_));
  std::error_code ec;
  std::filesystem::remove(file_, ec);
  std::string line;
  std::getline(in, line);
  // The count keeps empty arguments: a record of "2", "-o" and "" gives two strings, and "0" gives
  // an empty list with `started` true.
  const int n = std::atoi(line.c_str());
  for (int i = 0; i < n && std::getline(in, line); ++i) args.push_back(line);
  return args;
}

}  // namespace lftest
