#include "platform/folders/processfolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/folders/folders.h"

namespace platform::folders {
namespace {

namespace fs = std::filesystem;

// mkdtemp's part of a name.
constexpr std::size_t kUniqueChars = 6;

struct Owned {
  std::string path;  // without the trailing '/'
  int fd = -1;       // open on the folder, holding its lock
  pid_t owner = 0;   // a forked child inherits the entry, not the folder
};

std::mutex g_mutex;
std::map<std::string, Owned> g_owned;  // by parent folder (ending '/')

// "<digits>-" followed by mkdtemp's six letters or digits: the only names
// process_folder makes.
bool is_process_folder_name(const std::string& name) {
  std::size_t i = 0;
  while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
  if (i == 0 || i >= name.size() || name[i] != '-') return false;
  const std::string rest = name.substr(i + 1);
  if (rest.size() != kUniqueChars) return false;
  for (char c : rest)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// True when `path` (not followed when it is a link) is the folder open as fd.
bool same_folder(const std::string& path, int fd) {
  struct stat by_path, by_fd;
  return ::lstat(path.c_str(), &by_path) == 0 && ::fstat(fd, &by_fd) == 0 && S_ISDIR(by_path.st_mode) &&
         by_path.st_dev == by_fd.st_dev && by_path.st_ino == by_fd.st_ino;
}

int open_folder(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Takes the lock without waiting. 1 taken, 0 somebody holds it, -1 the file
// system keeps no locks.
int try_lock(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? 0 : -1;
  }
}

void remove_tree(const std::string& path) {
  std::error_code ec;
  // remove_all deletes a link itself, never what it points at.
  fs::remove_all(path, ec);
}

void make_parents(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
}

}  // namespace

std::string process_folder(const std::string& parent) {
  if (parent.empty()) return {};
  const std::string p = with_slash(parent);
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_owned.find(p);
  if (it != g_owned.end()) {
    if (it->second.owner == ::getpid() && same_folder(it->second.path, it->second.fd)) return it->second.path + "/";
    // Closed, never unlocked: in a forked child the lock is the parent's.
    ::close(it->second.fd);
    g_owned.erase(it);
  }
  make_parents(p);
  // A few tries: a process clearing abandoned folders may take a fresh one
  // before its lock is ours (it then removes it, and we take another name).
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string templ = p + std::to_string(static_cast<long>(::getpid())) + "-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return {};
    const std::string path(buf.data());
    const int fd = open_folder(path);
    if (fd < 0) {
      ::rmdir(path.c_str());
      continue;
    }
    // Without locks on this file system nobody can take the folder for
    // abandoned either: it is kept unlocked.
    if (try_lock(fd) == 0 || !same_folder(path, fd)) {
      ::close(fd);
      continue;
    }
    g_owned[p] = Owned{path, fd, ::getpid()};
    return path + "/";
  }
  return {};
}

std::string new_folder_in_process_folder(const std::string& parent, const std::string& prefix) {
  const std::string own = process_folder(parent);
  if (own.empty()) return {};
  std::string templ = own + prefix + "XXXXXX";
  if (!::mkdtemp(templ.data())) return {};
  return templ + "/";
}

void remove_process_folder(const std::string& parent) {
  if (parent.empty()) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_owned.find(with_slash(parent));
  if (it == g_owned.end()) return;
  // Removed while the lock is still held: nobody else starts on it meanwhile.
  if (it->second.owner == ::getpid() && same_folder(it->second.path, it->second.fd)) remove_tree(it->second.path);
  ::close(it->second.fd);
  g_owned.erase(it);
}

int remove_abandoned_process_folders(const std::string& parent) {
  if (parent.empty()) return 0;
  const std::string p = with_slash(parent);
  std::vector<std::string> candidates;
  std::error_code ec;
  for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (is_process_folder_name(name) && it->is_directory(ec) && !it->is_symlink(ec)) candidates.push_back(p + name);
  }
  int removed = 0;
  for (const std::string& path : candidates) {
    const int fd = open_folder(path);
    if (fd < 0) continue;
    // Our own folder, or another running process's, refuses the lock.
    if (try_lock(fd) == 1 && same_folder(path, fd)) {
      remove_tree(path);
      ++removed;
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace platform::folders
