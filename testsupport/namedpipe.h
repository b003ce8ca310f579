// A named pipe (FIFO) where a test gives the program a file, with a guard
// that keeps the test from hanging when the program waits on it: opened for
// reading, a pipe blocks until somebody opens it for writing. Once the
// deadline has passed the guard does so, again and again until the pipe
// goes, so every reader that waits gets an end of file; the test then fails
// on waited() instead of blocking ctest. A program that refuses the pipe
// without waiting never meets the guard. The deadline is that of a whole
// program run: a reader that only looks at the pipe holds it open for a few
// microseconds, and the guard's tries are far apart, so a test that runs
// long without waiting on the pipe is not taken for one that waited.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "testsupport/deadlines.h"

namespace lftest {

class NamedPipe {
 public:
  // Makes the pipe at `path` (its folder must exist); fails the test when
  // it cannot. The guard steps in after `deadline_ms`.
  explicit NamedPipe(const std::filesystem::path& path, int deadline_ms = kProgramWaitMs);
  // Stops the guard and removes the pipe.
  ~NamedPipe();
  NamedPipe(const NamedPipe&) = delete;
  NamedPipe& operator=(const NamedPipe&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::string str() const { return m_path.string(); }
  // True when somebody waited on the pipe until the guard let it go.
  bool waited() const { return m_released; }

 private:
  void guard(int deadline_ms);

  std::filesystem::path m_path;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  std::atomic<bool> m_released{false};
  std::thread m_thread;
};

}  // namespace lftest
