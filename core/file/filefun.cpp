/*
 * Path string handling, file tests and the copy, rename and delete operations built on them. Paths
 * are brought to '/' separators first, and most string functions work on the pieces that split
 * returns. Copies of single files are written under a temporary name in the target's folder and
 * renamed into place, so a reader of the target name does not meet half a file. Operations that
 * must not replace anything end in rename_noreplace, while batch copies ask through an overwrite
 * flag that the caller keeps between files. Failures travel as errno values or error codes until a
 * function with a user interface shows them.
 */
#include "core/file/filefun.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "core/file/safedelete.h"
#include "platform/ui/ui.h"
#include "platform/userfile/userfile.h"

namespace stdfs = std::filesystem;

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Changes ASCII letters only, independent of the locale, so the bytes of multi-byte characters
// pass through unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Joined in this order the pieces give the path back: dir keeps its closing '/' and ext its dot.
// "C:/a/b.tar.gz" splits into "C:", "/a/", "b.tar" and ".gz".
struct parts {
  std::string drive, dir, name, ext;
};

// The classic split, on a path whose separators are already '/'.
parts split(const std::string& p) {
  parts r;
  std::size_t pos = 0;
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'))) {
    r.drive = p.substr(0, 2);
    pos = 2;
  }
  std::size_t last = p.find_last_of('/');
  if (last != std::string::npos && last >= pos) {
    r.dir = p.substr(pos, last + 1 - pos);
    pos = last + 1;
  }
  std::string rest = p.substr(pos);
  std::size_t dot = rest.find_last_of('.');
  // "." and ".." are whole names. Other names with a leading dot are split like the rest:
  // ".profile" has an empty name and the extension ".profile".
  if (rest == "." || rest == ".." || dot == std::string::npos) {
    r.name = rest;
  } else {
    r.name = rest.substr(0, dot);
    r.ext = rest.substr(dot);
  }
  return r;
}

std::string trim_tail(std::string p) {
  while (!p.empty() && (p.back() == ' ' || is_sep(p.back()))) p.pop_back();
  return p;
}

// A path of nothing but separators becomes empty, so callers have to treat an empty result as the
// root.
std::string strip_seps(std::string p) {
  while (!p.empty() && is_sep(p.back())) p.pop_back();
  return p;
}

// Looks at the entry itself, so a link whose target is gone still counts as existing. That matters
// wherever a name must be free.
bool lexists(const std::string& p) {
  struct stat st;
  return !p.empty() && lstat(p.c_str(), &st) == 0;
}

// Appends the bytes of the file src to the open file out. 0, or why not:
// the errno of the read or write that failed, or the one reader's refusal
// (platform/userfile: a named pipe is refused, never waited on).
int copy_bytes(const std::string& src, int out) {
  platform::userfile::File in(src);
  if (!in.is_open()) return in.error();
  std::vector<char> buf(1 << 17);
  // The end is where a read returns nothing, not a size taken beforehand, and a short read moves
  // the offset only by what it delivered.
  for (std::uint64_t at = 0;;) {
    const long long n = in.read_at(at, buf.data(), buf.size());
    if (n < 0) return in.error();
    if (n == 0) return 0;
    if (const int err = filefun::write_all(out, buf.data(), static_cast<std::size_t>(n))) return err;
    at += static_cast<std::uint64_t>(n);
  }
}

// Copies src over target through a fresh file in target's folder that is
// then renamed over target: a link at target is replaced, never written
// through, and a failed copy leaves the old target as it was.
bool copy_replace(const std::string& src, const std::string& target, std::error_code& ec) {
  // ec must be clear on entry: the steps below test it to see whether an earlier one failed.
  std::string folder = filefun::get_file_path(target);
  // The temporary file has to be in the target's own folder, because rename cannot cross file
  // systems. A bare target name means the current folder.
  if (folder.empty()) folder = "./";
  std::string templ = folder + ".~lfcopy-XXXXXX";
  // mkstemp writes the chosen name over the X's, so it needs a writable buffer with its own
  // terminator.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  int fd = mkstemp(buf.data());
  if (fd < 0) {
    ec = platform::userfile::error_code(errno);
    return false;
  }
  const std::string tmp(buf.data());
  int err = copy_bytes(src, fd);
  // A failing close can be the first report of a lost write, so it counts unless an earlier error
  // is already held. EINTR is passed over because Linux has released the descriptor by then, and
  // closing again could hit a reused number.
  if (close(fd) != 0 && !err && errno != EINTR) err = errno;
  if (err) ec = platform::userfile::error_code(err);
  // mkstemp creates the file for its owner alone; the source's permissions are set before the
  // rename so the target appears with them.
  if (!ec) {
    stdfs::file_status st = stdfs::status(src, ec);
    if (!ec) stdfs::permissions(tmp, st.permissions(), ec);
  }
  if (!ec && std::rename(tmp.c_str(), target.c_str()) != 0) ec = platform::userfile::error_code(errno);
  if (ec) {
    std::error_code ignored;
    stdfs::remove(tmp, ignored);
    return false;
  }
  return true;
}

// Recreates the symbolic link src at target (replacing what is there).
bool copy_link_replace(const std::string& src, const std::string& target, std::error_code& ec) {
  // The link's text is copied as it stands, so a relative link counts from its new folder
  // afterwards.
  stdfs::path to = stdfs::read_symlink(src, ec);
  if (ec) return false;
  std::string folder = filefun::get_file_path(target);
  if (folder.empty()) folder = "./";
  std::random_device rd;
  // symlink refuses an existing name, so the link is made under a random name and renamed over the
  // target. Only a clash of that random name leads to another attempt.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string tmp = folder + ".~lflink-" + std::to_string(rd());
    if (symlink(to.c_str(), tmp.c_str()) != 0) {
      if (errno == EEXIST) continue;
      ec = platform::userfile::error_code(errno);
      return false;
    }
    if (std::rename(tmp.c_str(), target.c_str()) != 0) {
      ec = platform::userfile::error_code(errno);
      unlink(tmp.c_str());
      return false;
    }
    return true;
  }
  ec = std::make_error_code(std::errc::file_exists);
  return false;
}

// The batch answer for an existing target: true when it is to be replaced.
bool go_on_over_existing(const std::string& src, const std::string& target, file_overwrite_flag& flag) {
  // The two "all" answers are written back to flag, so the caller's later files in the same batch
  // are settled without a dialog. An answer outside the four buttons counts as no, for this file
  // only.
  switch (flag) {
    case fo_skip_all: return false;
    case fo_overwrite_all: return true;
    case fo_ask:
      switch (pop_file_overwrite_dlg(src.c_str(), target.c_str(), "文件替换确认")) {
        case fo_btn_yes: return true;
        case fo_btn_yes_all: flag = fo_overwrite_all; return true;
        case fo_btn_no: return false;
        case fo_btn_no_all: flag = fo_skip_all; return false;
      }
      return false;
  }
  return true;  // any other state goes on, as it always did
}

// Where the kernel and file system support it, the test for an existing target and the rename are
// a single step. ec is set on failure but not cleared on success, so callers pass it in clear.
bool rename_noreplace(const std::string& from, const std::string& to, std::error_code& ec) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // These two errors mean that the flag or the call is not supported, and lead to the fallback
  // below. Others, such as an existing target or a different file system, are the answer itself;
  // rename_file relies on seeing the latter.
  if (errno != EINVAL && errno != ENOSYS) {
    ec = platform::userfile::error_code(errno);
    return false;
  }
#endif
  // The file system cannot refuse by itself: look first.
  if (lexists(to)) {
    ec = std::make_error_code(std::errc::file_exists);
    return false;
  }
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    ec = platform::userfile::error_code(errno);
    return false;
  }
  return true;
}

std::int64_t ns_of(const struct statx_timestamp& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

// ---- path strings ----

std::string filefun::normalize_path(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// The result ends in '/' when the path has a folder. A bare name gives an empty string, which
// several callers replace with "./".
std::string filefun::get_file_path(const char* path) {
  if (!path) return {};
  parts s = split(normalize_path(path));
  return s.drive + s.dir;
}

std::string filefun::get_pure_filename(const std::string& path, int with_ext) {
  parts s = split(normalize_path(path));
  return with_ext ? s.name + s.ext : s.name;
}

std::string filefun::get_file_ext(const std::string& path, int with_dot) {
  parts s = split(normalize_path(path));
  if (s.ext.empty()) return {};
  return with_dot ? s.ext : s.ext.substr(1);
}

// new_ext brings its own dot: "a/b.jpg" with ".png" gives "a/b.png".
std::string filefun::get_rename_ext_file(const std::string& path, const std::string& new_ext) {
  parts s = split(normalize_path(path));
  return s.drive + s.dir + s.name + new_ext;
}

std::string filefun::get_drive(const std::string& path) {
  parts s = split(normalize_path(path));
  return s.drive + "/";
}

// The tail is trimmed first, since "a/b/" would otherwise return itself; this way it gives "a/".
std::string filefun::get_up_level_path(const std::string& path) {
  return get_file_path(trim_tail(path));
}

std::string filefun::get_last_path_name(const std::string& path) {
  return get_pure_filename(trim_tail(path), 1);
}

std::string filefun::as_folder(const std::string& path) {
  std::string f = normalize_path(path);
  if (!f.empty() && f.back() != '/') f += '/';
  return f;
}

// Leading separators of name are dropped so that it stays relative to folder: "a" and "/b" give
// "a/b". With an empty folder, name comes back exactly as given.
std::string filefun::join(const std::string& folder, const std::string& name) {
  std::string f = normalize_path(folder);
  if (f.empty()) return name;
  if (f.back() != '/') f += '/';
  std::size_t start = 0;
  while (start < name.size() && is_sep(name[start])) ++start;
  return f + normalize_path(name.substr(start));
}

std::string filefun::get_cur_dir() {
  std::error_code ec;
  stdfs::path p = stdfs::current_path(ec);
  if (ec) return {};
  std::string s = p.string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string filefun::convert_to_long_file_name(const std::string& path) {
  std::string p = normalize_path(path);
  std::string real = find_real_path(p);
  return real.empty() ? p : real;
}

std::string filefun::convert_to_short_file_name(const std::string& path) { return normalize_path(path); }

// Finds the spelling on disk for a path whose letter case may differ, walking it part by part:
// "/Data/A.TXT" gives "/data/a.txt" if that is what exists. The result is empty when some part has
// no match.
std::string filefun::find_real_path(const std::string& path) {
  std::string p = normalize_path(path);
  if (p.empty()) return {};
  if (lexists(p)) return p;
  const bool absolute = p[0] == '/';
  const bool trailing = p.back() == '/';
  std::string out = absolute ? "/" : "";
  std::size_t i = 0;
  while (i < p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string part = p.substr(i, j - i);
    i = j + 1;
    if (part.empty()) continue;
    std::string here = out.empty() ? std::string(".") : out;
    std::string candidate = out + part;
    // An exact match is taken at once and not reconsidered: if both "Data" and "data" exist,
    // "Data/x" is searched for in "Data" only.
    if (part == "." || part == ".." || lexists(candidate)) {
      out = candidate + "/";
      continue;
    }
    // Look for the one spelling on disk; the smallest name wins a tie.
    std::error_code ec;
    std::string best;
    for (stdfs::directory_iterator it(here, ec), end; !ec && it != end; it.increment(ec)) {
      std::string n = it->path().filename().string();
      if (iequals(n, part) && (best.empty() || n < best)) best = n;
    }
    if (best.empty()) return {};
    out += best + "/";
  }
  // Each part was added with a '/', so the last one goes unless the input ended in one; the size
  // test keeps the root.
  if (!trailing && out.size() > 1) out.pop_back();
  return out;
}

// ---- tests ----

int filefun::is_pure_filename(const char* path) {
  if (!path || !*path) return 0;
  // A leading dot decides before the path is split, so "./a.txt" counts as a pure name too, and
  // file_exist, which asks here first, gives 0 for it.
  if (path[0] == '.') return 1;
  parts s = split(normalize_path(path));
  return s.drive.empty() && s.dir.empty() ? 1 : 0;
}

// A plain comparison of the endings without regard to ASCII case. Without its dot, "jpg" would
// match "ajpg" as well, and an empty ext matches every path.
int filefun::is_file_type(const std::string& path, const std::string& ext) {
  if (ext.size() > path.size()) return 0;
  return iequals(path.substr(path.size() - ext.size()), ext) ? 1 : 0;
}

int filefun::is_end_with_slash(const std::string& path) { return !path.empty() && is_sep(path.back()) ? 1 : 0; }

// Links are followed, so one with a missing target gives 0. Anything that is not a folder gives 1,
// including pipes and devices.
int filefun::file_exist(const char* path) {
  if (!path || !*path || is_pure_filename(path)) return 0;
  struct stat st;
  if (stat(normalize_path(path).c_str(), &st) != 0) return 0;
  return S_ISDIR(st.st_mode) ? 0 : 1;
}

int filefun::path_exist(const std::string& path) {
  if (path.empty()) return 0;
  std::string p = strip_seps(normalize_path(path));
  if (p.empty()) p = "/";  // nothing but separators: the root
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

// Resolves links in the last part of the path only; folders on the way stay as written. The result
// need not exist: a broken link gives the name it points to. An empty result means that the chain
// was longer than 40 links, as in a loop.
std::string filefun::follow_links(const std::string& path) {
  std::string p = normalize_path(path);
  // As many links as the system itself follows in one path.
  for (int links = 0; links <= 40; ++links) {
    struct stat st {};
    if (p.empty() || ::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    // The extra byte lets a result shorter than the buffer prove that nothing was cut off. Some
    // links, such as those in /proc, report size 0 and start with 256 bytes.
    std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n;
    for (;;) {
      n = ::readlink(p.c_str(), buf.data(), buf.size());
      if (n < 0) return p;
      if (static_cast<std::size_t>(n) < buf.size()) break;
      buf.resize(buf.size() * 2);  // the link changed while it was read
    }
    const std::string to(buf.data(), static_cast<std::size_t>(n));
    if (to.empty()) return p;
    // A relative link counts from the folder that holds it: "/a/b" pointing to "c" continues with
    // "/a/c".
    p = to[0] == '/' ? to : get_file_path(p) + to;
  }
  return {};
}

int filefun::is_same_file(const std::string& a, const std::string& b) {
  if (!file_exist(a) || !file_exist(b)) return 0;
  struct stat sa, sb;
  if (stat(normalize_path(a).c_str(), &sa) != 0 || stat(normalize_path(b).c_str(), &sb) != 0) return 0;
  // Device and inode together identify the file, so hard links and paths through symbolic links
  // are recognised as the same.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino ? 1 : 0;
}

// Tests by really opening the file. An existing file keeps its content because nothing truncates
// it, but a missing one is created and stays behind empty.
int filefun::can_write_to_file(const std::string& path, int make_folder) {
  if (path.empty()) return 0;
  std::string p = normalize_path(path);
  if (make_folder && !ensure_path(get_file_path(p))) return 0;
  int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

int filefun::get_file_status(const std::string& path, file_status& status) {
  status = file_status{};
  std::string p = normalize_path(path);
  struct statx sx;
  if (p.empty() || statx(AT_FDCWD, p.c_str(), AT_STATX_SYNC_AS_STAT,
                         STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    // file_changed reads this -1 as "did not exist", so a status taken of a missing file is still
    // a valid starting point.
    status.size = -1;
    return 0;
  }
  status.size = static_cast<std::int64_t>(sx.stx_size);
  status.mtime = ns_of(sx.stx_mtime);
  status.atime = ns_of(sx.stx_atime);
  // This is the creation time, not the inode change time of stat, and 0 where the file system does
  // not record it.
  status.ctime = (sx.stx_mask & STATX_BTIME) ? ns_of(sx.stx_btime) : 0;
  if (S_ISDIR(sx.stx_mode)) status.attribute |= file_attr_directory;
  // Only the owner's write bit is examined, which does not tell whether this process may write.
  if (!(sx.stx_mode & S_IWUSR)) status.attribute |= file_attr_readonly;
  std::string name = get_last_path_name(p);
  if (!name.empty() && name[0] == '.') status.attribute |= file_attr_hidden;
  std::error_code ec;
  stdfs::path abs = stdfs::absolute(p, ec);
  status.full_name = ec ? p : abs.lexically_normal().string();
  return 1;
}

file_status_compare filefun::file_changed(const char* path, const file_status& old) {
  if (!path) return fs_unchanged;
  file_status now;
  // Missing both then and now is no change. Access time and attributes are left out of the
  // comparison, so merely reading a file does not report it as changed.
  if (!get_file_status(path, now)) return old.size == -1 ? fs_unchanged : fs_removed;
  if (old.size == -1) return fs_created;
  if (now.size == old.size && now.ctime == old.ctime && now.mtime == old.mtime) return fs_unchanged;
  return fs_changed;
}

// ---- operations ----

int filefun::copy_file_to_a_folder(const std::string& src_in, const std::string& folder,
                                   const std::string& new_name, file_overwrite_flag& flag, int report) {
  const std::string src = normalize_path(src_in);
  if (is_pure_filename(src) || !file_exist(src)) return 0;
  const std::string target = join(folder, new_name.empty() ? get_pure_filename(src, 1) : new_name);
  // Names that differ only in case are different files on this disk: only
  // the file's identity says it is the same file.
  if (target == src || is_same_file(src, target)) return 1;
  // A file that was skipped also returns 1, so success here does not mean that the content was
  // copied.
  if (lexists(target) && !go_on_over_existing(src, target, flag)) return 1;
  std::error_code ec;
  if (copy_replace(src, target, ec)) return 1;
  if (report)
    platform::ui::message_box("复制文件从：\n" + src + "\n到：\n" + target + "\n失败！", "",
                              platform::ui::Buttons::Ok);
  return 0;
}

int filefun::copy_file_as_new(const std::string& src_in, const std::string& target_in, std::error_code& ec) {
  ec.clear();
  const std::string src = normalize_path(src_in), target = normalize_path(target_in);
  if (!file_exist(src)) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return 0;
  }
  // An early look that saves copying for nothing; rename_noreplace at the end tests the target
  // again, as it may have appeared meanwhile.
  if (lexists(target)) {
    ec = std::make_error_code(std::errc::file_exists);
    return 0;
  }
  std::string folder = get_file_path(target);
  if (folder.empty()) folder = "./";
  std::string templ = folder + ".~lfcopy-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  const int fd = mkstemp(buf.data());
  if (fd < 0) {
    ec = platform::userfile::error_code(errno);
    return 0;
  }
  const std::string tmp(buf.data());
  // Copied here rather than by std::filesystem::copy_file, which reports a
  // write cut short (a full disk, a size limit) as an input/output error:
  // the caller tells the user the system's real reason.
  int err = copy_bytes(src, fd);
  struct stat st {};
  if (!err && ::stat(src.c_str(), &st) != 0) err = errno;
  // Set through the open descriptor, with set-user-ID, set-group-ID and sticky bits left behind.
  if (!err && fchmod(fd, st.st_mode & 0777 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) != 0) err = errno;
  // The data is forced to disk before the rename, so that after a crash the new name does not
  // stand for content that was never written.
  if (!err && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err && errno != EINTR) err = errno;
  if (err) ec = platform::userfile::error_code(err);
  if (!ec) rename_noreplace(tmp, target, ec);
  if (ec) {
    std::error_code ignored;
    stdfs::remove(tmp, ignored);
    return 0;
  }
  return 1;
}

namespace {

// Copies the entry `from` (not followed when it is a link) to the new name
// `to`; a folder with all it holds. 0, or the errno of the step that failed
// with `failed` naming the entry it copied.
int copy_entry_as_new(const std::string& from, const std::string& to, std::string& failed) {
  // Set on entry at every level, so when an inner call fails the name of the deepest entry reaches
  // the caller unchanged.
  failed = from;
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return errno;
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const stdfs::path link = stdfs::read_symlink(from, ec);
    if (ec) return ec.value();
    return ::symlink(link.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  const mode_t mode = st.st_mode & 0777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
  if (S_ISDIR(st.st_mode)) {
    // Open to the owner at first, whatever the source's mode, because the entries still have to be
    // created inside. The real mode follows once the folder is filled.
    if (::mkdir(to.c_str(), 0700) != 0) return errno;
    std::error_code ec;
    for (stdfs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // Stops at the first failure and leaves the partial copy in place; copy_tree_as_new removes
      // it.
      if (const int err = copy_entry_as_new(from + "/" + name, to + "/" + name, failed)) return err;
    }
    // The calls for the entries have overwritten the name, and the errors from here on concern the
    // folder itself.
    failed = from;
    if (ec) return ec.value();
    return ::chmod(to.c_str(), mode | S_IRWXU) == 0 ? 0 : errno;
  }
  // Sockets, pipes and devices are no files to copy.
  if (!S_ISREG(st.st_mode)) return 0;
  // O_EXCL refuses a name that already exists, links included, so nothing is written through one.
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int err = copy_bytes(from, fd);
  if (!err && ::fchmod(fd, mode | S_IRUSR | S_IWUSR) != 0) err = errno;
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err && errno != EINTR) err = errno;
  return err;
}

}  // namespace

// Builds the whole copy at stage and then gives it its final name in one rename. So stage must lie
// on the same file system as target, its parent must exist, and it should be outside src, where
// the walk could meet its own output.
int filefun::copy_tree_as_new(const std::string& src_in, const std::string& target_in, const std::string& stage_in,
                              std::error_code& ec, std::string* failed) {
  ec.clear();
  // A trailing '/' would make lstat follow a link to a folder; without it the link itself is
  // examined and copied.
  const std::string src = strip_seps(normalize_path(src_in));
  const std::string target = strip_seps(normalize_path(target_in));
  const std::string stage = strip_seps(normalize_path(stage_in));
  std::string failed_entry = src;
  if (failed) *failed = src;
  if (!lexists(src)) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return 0;
  }
  if (lexists(target)) {
    ec = std::make_error_code(std::errc::file_exists);
    return 0;
  }
  if (lexists(stage)) {
    ec = std::make_error_code(std::errc::file_exists);
    return 0;
  }
  if (const int err = copy_entry_as_new(src, stage, failed_entry)) ec = platform::userfile::error_code(err);
  if (!ec) rename_noreplace(stage, target, ec);
  // A stage that existed beforehand has already led to a return above, so what is removed here was
  // made by this call.
  if (ec && lexists(stage)) {
    std::error_code ignored;
    lf::fs::remove_tree_nofollow(stage, ignored);
  }
  if (ec && failed) *failed = failed_entry;
  return ec ? 0 : 1;
}

// Adds up regular files only; links count as nothing and are not followed. An error in the walk
// ends it and the sum so far is returned, so the result can be too low.
std::uintmax_t filefun::tree_bytes(const std::string& path) {
  std::error_code ec;
  const stdfs::file_status st = stdfs::symlink_status(path, ec);
  if (stdfs::is_regular_file(st)) {
    const std::uintmax_t n = stdfs::file_size(path, ec);
    return ec ? 0 : n;
  }
  std::uintmax_t n = 0;
  if (!stdfs::is_directory(st)) return n;
  for (stdfs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code per entry: a file that cannot be examined is skipped without ending
    // the loop, which tests ec.
    std::error_code fec;
    if (it->is_symlink(fec) || !it->is_regular_file(fec)) continue;
    const std::uintmax_t size = it->file_size(fec);
    if (!fec) n += size;
  }
  return n;
}

int filefun::rename_file_as_new(const std::string& from, const std::string& to, std::error_code& ec) {
  ec.clear();
  return rename_noreplace(normalize_path(from), normalize_path(to), ec) ? 1 : 0;
}

// Returns -1 when all moves succeeded, else the index of the one that failed, with its reason in
// err. Pairs with an empty source are skipped but keep their index. An existing target is replaced
// and undoing does not bring it back, so the targets should be free.
int filefun::rename_all_or_none(const std::vector<std::pair<std::string, std::string>>& moves, int& err) {
  err = 0;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (moves[i].first.empty()) continue;
    std::error_code ec;
    stdfs::rename(moves[i].first, moves[i].second, ec);
    if (!ec) continue;
    err = ec.value();
    // Undone last to first, because a later move may have taken a name an earlier one freed. After
    // a to b and c to a, a must go back to c before b can return to a. Errors while undoing are
    // ignored and err keeps the original reason.
    for (std::size_t j = i; j-- > 0;)
      if (!moves[j].first.empty()) stdfs::rename(moves[j].second, moves[j].first, ec);
    return static_cast<int>(i);
  }
  return -1;
}

int filefun::copy_folder(const std::string& src_in, const std::string& dst_in, file_overwrite_flag& flag) {
  std::string src = normalize_path(src_in);
  std::string dst = normalize_path(dst_in);
  if (!path_exist(src)) return 0;
  if (!is_end_with_slash(src)) src += '/';
  if (!is_end_with_slash(dst)) dst += '/';
  // A target inside the source would be copied into itself without end.
  std::string real_src = lf::fs::real_folder(src);
  std::error_code ec;
  // The target may not exist yet, so only its existing leading part is resolved through links
  // before it is compared with the source.
  stdfs::path dst_abs = stdfs::weakly_canonical(stdfs::absolute(dst, ec), ec);
  if (ec || real_src.empty()) return 0;
  std::string real_dst = strip_seps(dst_abs.string());
  if (real_dst.empty()) real_dst = "/";
  if (lf::fs::is_strictly_inside(real_dst, real_src)) return 0;
  if (!ensure_path(dst)) return 0;

  for (stdfs::directory_iterator it(src, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string from = src + name;
    std::error_code sec;
    stdfs::file_status st = it->symlink_status(sec);
    // An entry that cannot be examined is passed over, and the results of the copies below are not
    // collected either: 1 means that the folder was gone through, not that each entry arrived.
    if (sec) continue;
    if (stdfs::is_symlink(st)) {
      const std::string to = dst + name;
      if (lexists(to) && !go_on_over_existing(from, to, flag)) continue;
      std::error_code lec;
      copy_link_replace(from, to, lec);
    } else if (stdfs::is_directory(st)) {
      // The same flag goes down by reference, so an "all" answer given in a subfolder also holds
      // for the rest of the tree.
      copy_folder(from + "/", dst + name + "/", flag);
    } else if (stdfs::is_regular_file(st)) {
      copy_file_to_a_folder(from, dst, "", flag, 0);
    }
  }
  return 1;
}

int filefun::rename_file(const std::string& old_in, const std::string& new_in) {
  const std::string from = normalize_path(old_in), to = normalize_path(new_in);
  if (!file_exist(from)) {
    platform::ui::message_box(old_in + " : 源文件不存在!");
    return 0;
  }
  std::error_code ec;
  if (rename_noreplace(from, to, ec)) return 1;
  if (ec == std::errc::cross_device_link) {
    // Moving a file to another file system: copy, then remove the original.
    ec.clear();
    // copy_replace would overwrite an existing target, so the name is tested first; a taken name
    // leaves ec clear and gets its error in the branch below.
    if (!lexists(to) && copy_replace(from, to, ec)) {
      // If the original cannot be removed, the copy stays, the reason is shown and the result is
      // 0.
      stdfs::remove(from, ec);
      if (!ec) return 1;
    } else if (!ec) {
      ec = std::make_error_code(std::errc::file_exists);
    }
  }
  platform::ui::message_box(old_in + " : " + ec.message());
  return 0;
}

// Unlike rename_file there is no copy as a fallback: moving a folder to another file system shows
// the error and gives 0.
int filefun::rename_dir(const std::string& old_in, const std::string& new_in) {
  const std::string from = strip_seps(normalize_path(old_in)), to = strip_seps(normalize_path(new_in));
  if (!path_exist(from)) {
    platform::ui::message_box(old_in + " : 源目录不存在!");
    return 0;
  }
  std::error_code ec;
  if (rename_noreplace(from, to, ec)) return 1;
  platform::ui::message_box(old_in + " : " + ec.message());
  return 0;
}

// The checks run from the path's form to its real location, and the user is asked only after all
// of them have passed. An empty path counts as done and gives 1; a declined question gives 0
// without a message.
int filefun::delete_file_or_dir(const std::string& path, int with_ui) {
  if (path.empty()) return 1;
  std::string p = strip_seps(normalize_path(path));
  auto fail = [&](const std::string& why) {
    if (with_ui) platform::ui::message_box(path + " : " + why, "", platform::ui::Buttons::Ok,
                                           platform::ui::Icon::Error);
    return 0;
  };
  if (p.empty()) return fail("refused");  // a root
  std::string parent = get_file_path(p);
  std::string name = get_pure_filename(p, 1);
  if (name.empty() || name == "." || name == "..") return fail("refused");
  if (parent.empty()) parent = "./";
  // The folder above is resolved; the last part is never followed, so a
  // link is deleted as a link.
  std::string real_parent = lf::fs::real_folder(parent);
  if (real_parent.empty()) return fail(error_text(ENOENT));
  // Entries directly under the root are refused, also when the parent reaches the root through a
  // link, since the resolved folder is compared.
  if (real_parent == "/") return fail("refused");
  const std::string target = real_parent + "/" + name;
  // The home folder and every folder above it stay, whoever asks.
  std::vector<std::string> homes;
  // HOME can be changed or unset, so the home folder from the user database is protected as well.
  if (const char* home = std::getenv("HOME")) homes.emplace_back(home);
  if (const passwd* pw = getpwuid(geteuid())) homes.emplace_back(pw->pw_dir ? pw->pw_dir : "");
  for (const std::string& home : homes) {
    std::string real_home = lf::fs::real_folder(home);
    if (!real_home.empty() && (target == real_home || lf::fs::is_strictly_inside(real_home, target)))
      return fail("refused");
  }
  if (!lexists(target)) return fail(error_text(ENOENT));
  if (with_ui && platform::ui::message_box("确实要永久删除“" + path + "”吗?", "", platform::ui::Buttons::YesNo,
                                           platform::ui::Icon::Question) != platform::ui::Answer::Yes)
    return 0;
  std::error_code ec;
  if (!lf::fs::remove_tree_nofollow(target, ec)) return fail(ec.message());
  return 1;
}

// Whatever follows the last '/' is not created: "a/b/c" makes "a/b" and gives 0 if "c" is missing,
// while "a/b/c/" makes all three and gives 1.
int filefun::create_path(const std::string& path) {
  const std::string p = normalize_path(path);
  if (path_exist(p)) return 1;
  const std::string folder = get_file_path(p);
  if (!folder.empty()) {
    std::error_code ec;
    stdfs::create_directories(strip_seps(folder), ec);
    // An error does not matter if the folder is there after all, for example because another
    // process made it at the same moment.
    if (ec && !path_exist(folder)) return 0;
  }
  return path_exist(p);
}

int filefun::ensure_path(const std::string& folder) {
  // Without the closing '/' create_path would take the last part for a file name, so such input is
  // refused before anything is created.
  if (!is_end_with_slash(folder)) return 0;
  if (path_exist(folder)) return 1;
  return create_path(folder);
}

int filefun::find_exist_brother_img_filename(const std::string& path, std::string& found) {
  if (is_pure_filename(path)) return 0;
  std::string own = get_file_ext(path, 1);
  for (char& c : own) c = ascii_lower(c);
  // Both spellings count as one type, so "a.jpeg" does not find "a.jpg" as its brother.
  if (own == ".jpeg") own = ".jpg";
  // The order is the priority: with both "a.bmp" and "a.png" present, "a.tga" finds the bmp. found
  // is set only when the result is 1.
  static const char* const kOrder[] = {".jpg", ".bmp", ".tga", ".png", ".dds"};
  for (const char* ext : kOrder) {
    if (own == ext) continue;
    std::string real = find_real_path(get_rename_ext_file(path, ext));
    if (!real.empty() && file_exist(real)) {
      found = real;
      return 1;
    }
  }
  return 0;
}

// Returns 0 once all n bytes are written, else an errno value. write may accept fewer bytes than
// asked, so the loop goes on with the rest.
int filefun::write_all(int fd, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // No progress and no errno: reported as an error, since trying again could loop forever.
    if (w == 0) return EIO;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

std::string filefun::error_text(int err) { return platform::userfile::error_text(err); }

std::string filefun::failure_note(const std::string& what, int err) {
  // Empty for err 0, so a caller can append the note to a message without testing first.
  return err ? " (" + what + ": " + error_text(err) + ")" : std::string();
}

std::string filefun::copy_failure_text(const std::string& src, const std::string& dst, int err) {
  // An err of 0 is replaced by a general input/output error, because the text for 0 would not
  // describe a failure.
  return src + " -> " + dst + ": " + error_text(err ? err : EIO);
}
