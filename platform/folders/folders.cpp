/*
 * Works out where the program keeps its files, from the environment, the password database and
 * /proc, and makes or removes folders there. The folder getters end a non-empty path with a slash,
 * so names can be appended directly. The private work folder is shared state: its answer is cached
 * under a mutex and checked again at each call. Settings fall back to it when no home folder is
 * known.
 */
#include "platform/folders/folders.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/userfile/userfile.h"
#include "platform/folders/heldfolder.h"

namespace platform::folders {
namespace {

// An unset, empty or relative value gives an empty string, so callers treat all three as not set.
std::string env_absolute(const char* name) {
  const char* v = std::getenv(name);
  if (!v || v[0] != '/') return {};
  return v;
}

std::string parent_folder(const std::string& file) {
  std::string::size_type slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  return file.substr(0, slash + 1);
}

// readlink does not report a cut result, so one that fills the buffer is read again with twice the
// room: 256 bytes, then 512.
std::string read_link(const char* link) {
  std::vector<char> buf(256);
  for (;;) {
    ssize_t n = ::readlink(link, buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

std::string home_folder() {
  std::string home = env_absolute("HOME");
  if (!home.empty()) return home;
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

// Makes every missing folder of `path` with the given mode.
void make_folders(const std::string& path, mode_t mode) {
  // Starts past the root slash: "/a/b/" makes "/a", then "/a/b". Folders already there are passed
  // over; another error ends the walk.
  std::string::size_type pos = 1;
  while (pos < path.size()) {
    std::string::size_type slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return;
    pos = slash + 1;
  }
}

// True when `folder` is a real folder (not a link to one) owned by us with no
// access for anybody else; an owned folder with looser bits is tightened.
bool trusted_private(const std::string& folder) {
  // Without the trailing slash, or O_NOFOLLOW would follow a final link.
  std::string p = without_slash(folder);
  // Checks and fchmod work on this one descriptor, so they concern the same folder even if its
  // name is replaced meanwhile.
  int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
  // 0755 & 077 leaves 055, so such a folder is tightened; 0700 leaves 0.
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return ok;
}

// Held through the whole of private_work_folder, so it guards the fresh folder below too.
std::mutex g_private_mutex;
std::string g_private_temp;    // the temporary folder the cached answer belongs to
std::string g_private_folder;  // the cached answer
// A fresh folder made because the usual name could not be trusted: this
// process's alone, held while it runs, removed by a later run once it ends.
HeldFolder g_fresh_private;

std::string private_name() { return "lumenfield-" + std::to_string(::geteuid()); }
FolderPattern fresh_private_pattern() { return {private_name() + "-", false}; }

}  // namespace

std::string with_slash(std::string path) {
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path;
}

std::string without_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string module_folder() {
  static const std::string folder = parent_folder(read_link("/proc/self/exe"));
  return folder;
}

// Code inside a shared library gets that library's folder; an unknown address or a relative name
// falls back to the program's.
std::string module_folder_of(const void* address) {
  Dl_info info{};
  if (address && ::dladdr(address, &info) != 0 && info.dli_fname && info.dli_fname[0] == '/')
    return parent_folder(info.dli_fname);
  return module_folder();
}

std::string config_home() {
  std::string xdg = env_absolute("XDG_CONFIG_HOME");
  if (!xdg.empty()) return with_slash(xdg);
  std::string home = home_folder();
  if (!home.empty()) return with_slash(home) + ".config/";
  // No home at all: settings live with the private working files.
  std::string priv = private_work_folder();
  return priv.empty() ? std::string() : priv + "config/";
}

std::string windows_folder_name() { return config_home() + "lumenfield/"; }

// The path is returned even when making it failed, so a caller learns of that only at its first
// use.
std::string windows_folder() {
  std::string folder = windows_folder_name();
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) make_folders(folder, 0700);
  return folder;
}

// Climbs from the file's folder, putting each missing one in front so that parents come first: for
// "/a/b/c/f" with only "/a" present, the result is "/a/b", "/a/b/c". Makes nothing itself.
std::vector<std::string> folders_to_make(const std::string& file) {
  std::vector<std::string> missing;
  std::string folder = file.substr(0, file.find_last_of('/') + 1);
  struct stat st {};
  while ((folder = without_slash(folder)).size() > 1 && ::stat(folder.c_str(), &st) != 0 && errno == ENOENT) {
    missing.insert(missing.begin(), folder);
    folder = folder.substr(0, folder.find_last_of('/') + 1);
  }
  return missing;
}

// Deepest first, because rmdir removes only empty folders; when one still holds something, its
// parents do too, so the loop ends there.
void remove_made_folders(const std::vector<std::string>& made) {
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    if (::rmdir(it->c_str()) != 0) break;
}

std::string temp_folder() {
  std::string tmp = env_absolute("TMPDIR");
  return tmp.empty() ? std::string("/tmp/") : with_slash(tmp);
}

// Finds the reason by trying: climbs to the nearest existing folder and writes `bytes` bytes to a
// throwaway file there. An empty result means the trial succeeded.
std::string write_failure_reason(const std::string& folder_in, std::uintmax_t bytes) {
  std::string folder = without_slash(folder_in);
  struct stat st {};
  while (!folder.empty() && ::stat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT) return userfile::error_text(errno);
    const std::size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos || slash == 0 ? std::string("/") : folder.substr(0, slash);
  }
  if (folder.empty()) return userfile::error_text(ENOENT);
  if (!S_ISDIR(st.st_mode)) return userfile::error_text(ENOTDIR);
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    // A file system without nameless files: a named one, gone at once.
    std::string templ = folder + (folder == "/" ? "" : "/") + ".lfprobe-XXXXXX";
    fd = ::mkstemp(templ.data());
    if (fd >= 0) ::unlink(templ.c_str());
  }
  if (fd < 0) return userfile::error_text(errno);
  const std::vector<char> block(65536, ' ');
  int err = 0;
  // 100000 bytes go as 65536 and then 34464. A short write counts for what it wrote, and a write
  // of nothing becomes EIO, so the loop cannot spin.
  for (std::uintmax_t done = 0; done < bytes && !err;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(block.size(), bytes - done));
    const ssize_t w = ::write(fd, block.data(), n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) err = w < 0 ? errno : EIO;
    else done += static_cast<std::uintmax_t>(w);
  }
  ::close(fd);
  return err ? userfile::error_text(err) : std::string();
}

std::string private_work_folder() {
  const std::string base = temp_folder();
  std::lock_guard<std::mutex> lock(g_private_mutex);
  // The cached folder may have been removed or replaced, or TMPDIR changed, since the last call,
  // so both are tested again.
  if (g_private_temp == base && !g_private_folder.empty() && trusted_private(g_private_folder))
    return g_private_folder;

  std::string folder = base + private_name() + "/";
  // An existing name is let through here only because trusted_private decides on it next.
  if (::mkdir(without_slash(folder).c_str(), 0700) != 0 && errno != EEXIST) folder.clear();
  if (!folder.empty() && !trusted_private(folder)) folder.clear();
  if (folder.empty()) {
    // The usual name is taken by someone else (or is a link): a fresh folder.
    if (!(g_fresh_private.held() && g_fresh_private.path().rfind(base, 0) == 0 &&
          trusted_private(g_fresh_private.path())))
      g_fresh_private = HeldFolder::make(base, fresh_private_pattern());
    if (g_fresh_private.held()) folder = g_fresh_private.path() + "/";
  }
  g_private_temp = base;
  // An empty answer is stored too, but the test above demands a non-empty one, so the next call
  // tries afresh.
  g_private_folder = folder;
  return folder;
}

// For user 1000 the pattern's text is "lumenfield-1000-", which the usual folder,
// "lumenfield-1000", does not contain.
int remove_abandoned_private_folders() {
  return remove_abandoned_folders(temp_folder(), fresh_private_pattern());
}

}  // namespace platform::folders
