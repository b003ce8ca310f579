#include "core/file/safedelete.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/userfile/userfile.h"

namespace lf::fs {
namespace {

// Deeper trees than this are not walked: every level holds a descriptor.
constexpr int kMaxDepth = 512;

std::error_code errno_code(int e) { return platform::userfile::error_code(e); }

// Removes `name` inside the folder open as dirfd. Keeps going after a failure
// and reports the first one.
bool remove_at(int dirfd, const char* name, int depth, std::error_code& ec) {
  struct stat st;
  if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (!ec) ec = errno_code(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (unlinkat(dirfd, name, 0) != 0) {
      if (!ec) ec = errno_code(errno);
      return false;
    }
    return true;
  }
  if (depth >= kMaxDepth) {
    if (!ec) ec = errno_code(ELOOP);
    return false;
  }
  // O_NOFOLLOW: if the name was swapped for a link since fstatat, this fails.
  int fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (!ec) ec = errno_code(errno);
    return false;
  }
  DIR* dir = fdopendir(fd);
  if (!dir) {
    if (!ec) ec = errno_code(errno);
    close(fd);
    return false;
  }
  // Collect the names first: removing while reading may skip entries.
  std::vector<std::string> names;
  errno = 0;
  while (dirent* e = readdir(dir)) {
    const char* n = e->d_name;
    if ((n[0] == '.' && n[1] == 0) || (n[0] == '.' && n[1] == '.' && n[2] == 0)) continue;
    names.emplace_back(n);
  }
  bool ok = true;
  for (const std::string& n : names)
    if (!remove_at(fd, n.c_str(), depth + 1, ec)) ok = false;
  closedir(dir);  // closes fd
  if (unlinkat(dirfd, name, AT_REMOVEDIR) != 0) {
    if (!ec) ec = errno_code(errno);
    return false;
  }
  return ok;
}

// Splits "/a/b/c" into "/a/b" and "c"; a path without '/' has the parent ".".
void split_last(const std::string& path, std::string& parent, std::string& name) {
  std::string::size_type pos = path.find_last_of('/');
  if (pos == std::string::npos) {
    parent = ".";
    name = path;
  } else {
    parent = pos == 0 ? "/" : path.substr(0, pos);
    name = path.substr(pos + 1);
  }
}

bool private_folder_of_ours(const std::string& folder) {
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool real_folder_exists(const std::string& folder) {
  struct stat st;
  return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool remove_tree_nofollow(const std::string& path, std::error_code& ec) {
  ec.clear();
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::string parent, name;
  split_last(p, parent, name);
  if (name.empty() || name == "." || name == "..") {
    ec = errno_code(EINVAL);
    return false;
  }
  int pfd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (pfd < 0) {
    ec = errno_code(errno);
    return false;
  }
  bool ok = remove_at(pfd, name.c_str(), 0, ec);
  close(pfd);
  return ok && !ec;
}

std::string real_folder(const std::string& path) {
  if (path.empty()) return {};
  char* r = realpath(path.c_str(), nullptr);
  if (!r) return {};
  std::string out(r);
  std::free(r);
  struct stat st;
  if (stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return out;
}

bool is_strictly_inside(const std::string& inner, const std::string& outer) {
  if (outer.empty() || inner.size() <= outer.size()) return false;
  if (inner.compare(0, outer.size(), outer) != 0) return false;
  if (outer == "/") return inner.size() > 1;
  return inner[outer.size()] == '/' && inner.size() > outer.size() + 1;
}

bool sweep_target_allowed(const std::string& path, const std::string& temp_folder,
                          std::string* resolved, std::string* why) {
  auto refuse = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.empty()) return refuse("empty path");
  if (p[0] != '/') return refuse("not an absolute path");
  if (p.find_first_of("*?") != std::string::npos) return refuse("wildcards are not accepted");
  // Rebuild the path from its parts, refusing "." and "..".
  std::string clean;
  std::string::size_type i = 0;
  while (i < p.size()) {
    std::string::size_type j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string part = p.substr(i, j - i);
    if (part == "." || part == "..") return refuse("\".\" and \"..\" are not accepted");
    if (!part.empty()) clean += "/" + part;
    i = j + 1;
  }
  if (clean.empty()) return refuse("a root is never deleted");
  if (!real_folder_exists(clean)) return refuse("not an existing folder (or a symbolic link)");

  std::string parent, name;
  split_last(clean, parent, name);
  std::string real_parent = real_folder(parent);
  if (real_parent.empty()) return refuse("the folder above cannot be resolved");
  std::string target = real_parent == "/" ? "/" + name : real_parent + "/" + name;

  std::string temp = real_folder(temp_folder);
  if (temp.empty()) return refuse("the temporary folder cannot be resolved");

  // Look for the working folder among the ancestors of the target.
  std::string ancestor = real_parent;
  while (ancestor.size() > 1) {
    std::string up, last;
    split_last(ancestor, up, last);
    if (last == kWorkFolderName && real_folder_exists(ancestor) && private_folder_of_ours(up) &&
        is_strictly_inside(up, temp)) {
      if (resolved) *resolved = target;
      return true;
    }
    ancestor = up;
  }
  return refuse("not inside the private working folder");
}

}  // namespace lf::fs
