#include "platform/folders/removetree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/userfile/userfile.h"

namespace platform::folders {
namespace {

// Deeper trees than this are not walked: every level holds a descriptor.
constexpr int kMaxDepth = 512;

std::error_code errno_code(int e) { return platform::userfile::error_code(e); }

bool note(std::error_code& ec, int err) {
  if (!ec) ec = errno_code(err);
  return false;
}

bool remove_at(int dirfd, const char* name, int depth, std::error_code& ec);

// Removes every entry of the folder open as fd (taken over and closed).
// Keeps going after a failure and reports the first one.
bool remove_entries(int fd, int depth, std::error_code& ec) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int err = errno;
    ::close(fd);
    return note(ec, err);
  }
  // The names first: removing while reading may skip entries.
  std::vector<std::string> names;
  ::rewinddir(dir);
  while (dirent* e = ::readdir(dir)) {
    const char* n = e->d_name;
    if ((n[0] == '.' && n[1] == 0) || (n[0] == '.' && n[1] == '.' && n[2] == 0)) continue;
    names.emplace_back(n);
  }
  bool ok = true;
  for (const std::string& n : names)
    if (!remove_at(::dirfd(dir), n.c_str(), depth + 1, ec)) ok = false;
  ::closedir(dir);  // closes fd
  return ok;
}

// Removes `name` inside the folder open as dirfd.
bool remove_at(int dirfd, const char* name, int depth, std::error_code& ec) {
  struct stat st;
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return note(ec, errno);
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirfd, name, 0) == 0 || note(ec, errno);
  if (depth >= kMaxDepth) return note(ec, ELOOP);
  // O_NOFOLLOW: a name swapped for a link since fstatat fails here.
  const int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return note(ec, errno);
  const bool emptied = remove_entries(fd, depth, ec);
  if (::unlinkat(dirfd, name, AT_REMOVEDIR) != 0) return note(ec, errno);
  return emptied;
}

}  // namespace

bool remove_tree_nofollow(const std::string& path, std::error_code& ec) {
  ec.clear();
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::string::size_type slash = p.find_last_of('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return note(ec, EINVAL);
  const int pfd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (pfd < 0) return note(ec, errno);
  const bool ok = remove_at(pfd, name.c_str(), 0, ec);
  ::close(pfd);
  return ok && !ec;
}

bool remove_contents_nofollow(int folder_fd, std::error_code& ec) {
  ec.clear();
  // A descriptor of our own for the walk: the caller's stays open.
  const int fd = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return note(ec, errno);
  return remove_entries(fd, 0, ec) && !ec;
}

}  // namespace platform::folders
