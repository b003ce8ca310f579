// The program that records its arguments (testsupport/argrecorder.cpp), for
// tests that start an outside program: while an ArgRecording lives, every
// start of it writes its arguments into the recording's file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lftest {

std::string arg_recorder_path();

class ArgRecording {
 public:
  explicit ArgRecording(const std::filesystem::path& file);
  ~ArgRecording();
  ArgRecording(const ArgRecording&) = delete;
  ArgRecording& operator=(const ArgRecording&) = delete;
  // The arguments of the next start, waited for (the Qt event loop runs
  // meanwhile); empty, with `started` false, when the program did not run.
  // The record is used up.
  std::vector<std::string> next(bool* started = nullptr);

 private:
  std::filesystem::path file_;
  std::string old_;
  bool had_old_ = false;
};

}  // namespace lftest
