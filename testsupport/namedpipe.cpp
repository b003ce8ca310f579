#include "testsupport/namedpipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <gtest/gtest.h>

namespace lftest {

NamedPipe::NamedPipe(const std::filesystem::path& path, int deadline_ms) : m_path(path) {
  if (::mkfifo(path.c_str(), 0600) != 0) {
    ADD_FAILURE() << "cannot make the named pipe " << path << ": errno " << errno;
    return;
  }
  m_thread = std::thread([this, deadline_ms] { guard(deadline_ms); });
}

NamedPipe::~NamedPipe() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
  std::error_code ec;
  std::filesystem::remove(m_path, ec);
}

void NamedPipe::guard(int deadline_ms) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_wake.wait_for(lock, std::chrono::milliseconds(deadline_ms), [this] { return m_stop; })) return;
  // Past the deadline: whoever waits in an open for reading is let go with
  // an end of file. A writer's open without waiting succeeds only while a
  // reader has the pipe open, so nobody is there while it fails.
  while (!m_stop) {
    lock.unlock();
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      m_released = true;
      ::close(fd);
    }
    lock.lock();
    m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stop; });
  }
}

}  // namespace lftest
