// File systems of their own for the save tests, made in a mount namespace
// that nothing outside the test shares: a small disk that fills (a tmpfs in
// place of a folder) and a folder that is read-only (a read-only bind mount
// of itself), whoever runs the test.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace owndisk {

// In a mount namespace of the caller's own: its mounts stop reaching the
// namespace it came from, then the folder `at` becomes a file system of
// `bytes` bytes.
inline bool mount_small_disk(const std::filesystem::path& at, std::size_t bytes) {
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
}

// In a mount namespace of the caller's own: the folder, as it is, can no
// longer be written to (also by the superuser).
inline bool make_read_only(const std::filesystem::path& folder) {
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// Takes away what was mounted at `at` (the newest mount there).
inline bool unmount(const std::filesystem::path& at) { return ::umount2(at.c_str(), MNT_DETACH) == 0; }

// For its lifetime the calling thread has a mount namespace of its own (the
// process's other threads keep theirs, so a test with a window and a GL
// device can use it on its own thread); what is mounted in it goes with it.
// A thread the calling thread starts meanwhile (an editor list's loader)
// shares its file-system context and keeps it from leaving the namespace:
// a test that goes on using the folders afterwards unmounts them itself.
// Making one needs the right to mount (the superuser): ok() says whether
// this thread has one.
class ThreadMounts {
 public:
  ThreadMounts() {
    m_old = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
    m_cwd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_ok = m_old >= 0 && m_cwd >= 0 && ::unshare(CLONE_NEWNS) == 0;
  }
  ~ThreadMounts() {
    if (m_ok && ::setns(m_old, CLONE_NEWNS) == 0 && ::fchdir(m_cwd) != 0) {
      // The working folder is gone: the test's own folders are named in full.
    }
    if (m_old >= 0) ::close(m_old);
    if (m_cwd >= 0) ::close(m_cwd);
  }
  ThreadMounts(const ThreadMounts&) = delete;
  ThreadMounts& operator=(const ThreadMounts&) = delete;

  bool ok() const { return m_ok; }

 private:
  int m_old = -1;
  int m_cwd = -1;
  bool m_ok = false;
};

}  // namespace owndisk
