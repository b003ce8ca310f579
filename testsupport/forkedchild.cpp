/*
 * Runs a function in a forked copy of the process and lets the parent wait for its stages. A byte
 * through a pipe tells that the work returned; waitpid tells of stops and of the end. A child can
 * be reaped only once, so stopped() and ended() share m_reaped and m_signal, and kill() sends
 * nothing once the pid may belong to another process.
 */
#include "testsupport/forkedchild.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace lftest {

ForkedChild::ForkedChild(const std::function<void()>& work) {
  int done[2];
  if (::pipe(done) != 0) return;
  m_pid = ::fork();
  if (m_pid == 0) {
    ::close(done[0]);
    work();
    const char byte = 1;
    if (::write(done[1], &byte, 1) != 1) ::_exit(2);
    // Until the test kills it.
    for (;;) ::pause();
  }
  ::close(done[1]);
  // The parent's write end is closed by now, so a child that ends without its byte makes
  // work_done() read 0 instead of blocking.
  m_done_fd = done[0];
  if (m_pid < 0) {
    ::close(m_done_fd);
    m_done_fd = -1;
  }
}

ForkedChild::~ForkedChild() {
  if (m_pid > 0 && !m_reaped) kill();
  if (m_done_fd >= 0) ::close(m_done_fd);
}

bool ForkedChild::work_done() {
  if (m_done_fd < 0) return false;
  char byte = 0;
  ssize_t n;
  while ((n = ::read(m_done_fd, &byte, 1)) < 0 && errno == EINTR) {
  }
  // A stopped child keeps its end of the pipe open: only an end or the
  // byte returns here.
  return n == 1;
}

bool ForkedChild::stopped() {
  if (m_pid <= 0 || m_reaped) return false;
  int status = 0;
  while (::waitpid(m_pid, &status, WUNTRACED) < 0)
    if (errno != EINTR) return false;
  if (WIFSTOPPED(status)) return true;
  m_reaped = true;
  m_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return false;
}

int ForkedChild::ended() {
  if (m_pid <= 0) return -1;
  if (m_reaped) return m_signal;
  int status = 0;
  for (;;) {
    if (::waitpid(m_pid, &status, 0) < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
  }
  m_reaped = true;
  m_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return m_signal;
}

void ForkedChild::kill() {
  if (m_pid <= 0 || m_reaped) return;
  ::kill(m_pid, SIGKILL);
  ended();
}

}  // namespace lftest
