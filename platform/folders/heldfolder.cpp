#include "platform/folders/heldfolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/folders/removetree.h"

namespace platform::folders {
namespace {

// mkdtemp's part of a name.
constexpr std::size_t kUniqueChars = 6;

// A few names are tried: a run clearing leftovers may take a fresh folder
// before its maker holds it (it then removes it, and the maker takes another).
constexpr int kAttempts = 8;

std::string without_trailing_slash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the name `name` in the folder open as dirfd (not followed when it
// is a link) is the folder open as fd.
bool names_folder(int dirfd, const char* name, int fd) {
  struct stat by_name, by_fd;
  return ::fstatat(dirfd, name, &by_name, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &by_fd) == 0 &&
         S_ISDIR(by_name.st_mode) && same_file(by_name, by_fd);
}

// Whether `path` (not followed when it is a link) is the folder open as fd.
bool same_folder(const std::string& path, int fd) {
  struct stat by_path, by_fd;
  return ::lstat(path.c_str(), &by_path) == 0 && ::fstat(fd, &by_fd) == 0 && S_ISDIR(by_path.st_mode) &&
         same_file(by_path, by_fd);
}

// Takes the lock without waiting: 1 taken, 0 somebody holds it, -1 the file
// system keeps no locks.
int try_lock(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? 0 : -1;
  }
}

// Removes the folder open as fd, which `name` in the folder open as dirfd
// names: its contents, then the folder itself while the name still names it.
bool remove_named_folder(int dirfd, const char* name, int fd) {
  std::error_code ec;
  const bool emptied = remove_contents_nofollow(fd, ec);
  return names_folder(dirfd, name, fd) && ::unlinkat(dirfd, name, AT_REMOVEDIR) == 0 && emptied;
}

}  // namespace

bool FolderPattern::matches(const std::string& name) const {
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  std::size_t i = prefix.size();
  if (process_id) {
    const std::size_t digits = i;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
    if (i == digits || i >= name.size() || name[i] != '-') return false;
    ++i;
  }
  if (name.size() - i != kUniqueChars) return false;
  for (; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

HeldFolder::HeldFolder(std::string path, int fd) : m_path(std::move(path)), m_fd(fd), m_owner(::getpid()) {}

HeldFolder::~HeldFolder() { let_go(); }

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)), m_owner(other.m_owner) {
  other.m_path.clear();
}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  if (this != &other) {
    let_go();
    m_path = std::move(other.m_path);
    other.m_path.clear();
    m_fd = std::exchange(other.m_fd, -1);
    m_owner = other.m_owner;
  }
  return *this;
}

void HeldFolder::let_go() {
  // Closed, never unlocked: a child made with fork shares the lock, and an
  // unlock would take it from both.
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_path.clear();
}

HeldFolder HeldFolder::make(const std::string& parent, const FolderPattern& pattern, bool shared_with_programs) {
  const std::string base = without_trailing_slash(parent);
  if (base.empty()) {
    errno = ENOENT;
    return {};
  }
  std::string stem = (base == "/" ? std::string() : base) + "/" + pattern.prefix;
  if (pattern.process_id) stem += std::to_string(static_cast<long>(::getpid())) + "-";
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = stem + "XXXXXX";
    if (!::mkdtemp(name.data())) return {};
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      ::rmdir(name.c_str());
      continue;
    }
    // Without locks on this file system nobody can take the folder for a
    // leftover either: it is kept unlocked.
    if (try_lock(fd) == 0 || !same_folder(name, fd)) {
      ::close(fd);
      continue;
    }
    if (shared_with_programs) ::fcntl(fd, F_SETFD, 0);
    return HeldFolder(std::move(name), fd);
  }
  errno = EEXIST;
  return {};
}

bool HeldFolder::still_there() const { return m_fd >= 0 && same_folder(m_path, m_fd); }

bool HeldFolder::take_again() {
  if (m_fd < 0 || m_owner != ::getpid()) return false;
  if (still_there()) return true;
  const int fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || try_lock(fd) == 0 || !same_folder(m_path, fd)) {
    ::close(fd);
    return false;
  }
  // Shared with the programs we start as the one it replaces was.
  const int flags = ::fcntl(m_fd, F_GETFD);
  if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, 0);
  ::close(m_fd);
  m_fd = fd;
  return true;
}

bool HeldFolder::remove() {
  bool removed = false;
  if (m_fd >= 0 && m_owner == ::getpid()) {
    const std::size_t slash = m_path.find_last_of('/');
    const std::string parent = slash == 0 ? std::string("/") : m_path.substr(0, slash);
    const int dirfd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
      const std::string name = m_path.substr(slash + 1);
      removed = names_folder(dirfd, name.c_str(), m_fd) && remove_named_folder(dirfd, name.c_str(), m_fd);
      ::close(dirfd);
    }
  }
  let_go();
  return removed;
}

int remove_abandoned_folders(const std::string& parent, const FolderPattern& pattern) {
  const std::string base = without_trailing_slash(parent);
  if (base.empty()) return 0;
  const int dirfd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return 0;
  std::vector<std::string> names;
  if (const int listfd = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0); listfd >= 0) {
    if (DIR* dir = ::fdopendir(listfd)) {
      while (const dirent* e = ::readdir(dir))
        if (pattern.matches(e->d_name)) names.emplace_back(e->d_name);
      ::closedir(dir);
    } else {
      ::close(listfd);
    }
  }
  const uid_t me = ::geteuid();
  int removed = 0;
  for (const std::string& name : names) {
    struct stat st;
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me)
      continue;
    const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened;
    // A running run's folder (this one's too) refuses the lock.
    if (::fstat(fd, &opened) == 0 && same_file(opened, st) && opened.st_uid == me && try_lock(fd) == 1 &&
        remove_named_folder(dirfd, name.c_str(), fd))
      ++removed;
    ::close(fd);
  }
  ::close(dirfd);
  return removed;
}

}  // namespace platform::folders
