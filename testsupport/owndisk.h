// File systems of their own for tests of files that cannot be written, made
// in a mount namespace that nothing outside the test shares: a small disk
// that fills (a tmpfs in place of a folder) and a folder that is read-only
// (a read-only bind mount of itself), whoever runs the test; and files that
// not even the superuser may replace (the immutable flag).
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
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

// A folder that cannot be written to while this lives: a read-only bind
// mount in the thread's own mount namespace where it has one, else,
// for a user other than the superuser (whom permissions do not stop), the
// folder's write permission, given back at the end.
class UnwritableFolder {
 public:
  UnwritableFolder(const ThreadMounts& mounts, const std::filesystem::path& folder) : m_folder(folder) {
    if (mounts.ok() && make_read_only(folder)) {
      m_reason = "Read-only file system";
      m_mounted = true;
    } else if (::geteuid() != 0) {
      std::error_code ec;
      std::filesystem::permissions(folder, kWrite, std::filesystem::perm_options::remove, ec);
      if (!ec) m_reason = "Permission denied";
      m_chmod = !ec;
    }
  }
  ~UnwritableFolder() {
    if (m_mounted) unmount(m_folder);
    std::error_code ec;
    if (m_chmod)
      std::filesystem::permissions(m_folder, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
  }
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;

  // The system's words for a write there; "" when the folder could not be
  // made unwritable (the superuser without a mount namespace).
  const std::string& reason() const { return m_reason; }

 private:
  static constexpr std::filesystem::perms kWrite = std::filesystem::perms::owner_write |
                                                   std::filesystem::perms::group_write |
                                                   std::filesystem::perms::others_write;
  std::filesystem::path m_folder;
  std::string m_reason;
  bool m_mounted = false;
  bool m_chmod = false;
};

// A file that nobody, the superuser included, may change, replace or remove
// while this lives (its immutable flag, cleared at the end).
class ImmutableFile {
 public:
  explicit ImmutableFile(const std::filesystem::path& file) : m_file(file) { m_ok = set(true); }
  ~ImmutableFile() {
    if (m_ok) set(false);
  }
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;

  // False where the file system or the user's rights do not allow the flag.
  bool ok() const { return m_ok; }

 private:
  bool set(bool on) const {
    const int fd = ::open(m_file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

  std::filesystem::path m_file;
  bool m_ok = false;
};

}  // namespace owndisk
