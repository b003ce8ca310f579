// A second process of the test program, made with fork, for tests of what
// happens when another copy of a program runs at the same time, ends while
// it works, or is killed at a chosen moment. The child runs its work and
// then waits until the test kills it. Its work must not touch the display or
// any Qt object: the child shares the parent's connections.
#pragma once

#include <sys/types.h>

#include <functional>

namespace lftest {

class ForkedChild {
 public:
  // Starts the child on `work`. Work may end the child itself (raise a
  // signal); when it returns the child reports so and waits.
  explicit ForkedChild(const std::function<void()>& work);
  // Kills the child when it still runs and waits for its end.
  ~ForkedChild();
  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;

  pid_t pid() const { return m_pid; }
  // Waits until the child's work has returned (true), or the child ended
  // or stopped before that (false).
  bool work_done();
  // Waits until the child stops (SIGSTOP, true) or ends (false).
  bool stopped();
  // Waits for the child's end: the signal that ended it, 0 when it exited.
  int ended();
  // Kills the child (SIGKILL, also when it is stopped) and waits for its end.
  void kill();

 private:
  pid_t m_pid = -1;
  int m_done_fd = -1;  // the child writes a byte here when its work returned
  bool m_reaped = false;
  int m_signal = 0;
};

}  // namespace lftest
