#include "editor/shell/filecmd/safesave.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/log/log.h"
#include "editor/shell/filecmd/heldboxes.h"
#include "outside/lf3d/world.h"
#include "platform/clock/clock.h"
#include "platform/folders/besidename.h"
#include "platform/ui/ui.h"
#include "platform/userfile/userfile.h"
#include "render/core/core.h"
#include "render/saveopt/saveopt.h"

const char* const kSceneSideExts[2] = {".ini", ".script"};

namespace {

namespace fs = std::filesystem;

// The three files of a scene, in the order they are replaced.
enum Part { kScene = 0, kIni = 1, kScript = 2, kParts = 3 };
const char* const kSideExt[kParts] = {nullptr, ".ini", ".script"};
// Parts that a later replace may still have to undo keep a backup.
constexpr int kBackedUpParts = 2;
// Numbers tried before giving up on a free temporary name.
constexpr int kNameTries = 64;
// The longest ending a save gives the names of its files after the scene's
// stem: "-temp-", ten digits and "-old.script".
constexpr std::size_t kLongestEnding = 6 + 10 + 11;

// The stem of the names a save to target makes beside it, without its
// folder: the target's own stem, shortened where it leaves no room for the
// longest ending (the same for every save of that scene, so that a later
// save knows the leftovers of one that was killed).
std::string save_stem(const std::string& target) {
  return platform::folders::name_beside(filefun::get_pure_filename(target, 0), "", kLongestEnding);
}

SafeSaveFaultHook& fault_hook() {
  static SafeSaveFaultHook hook;
  return hook;
}

SafeSaveNumberSource& number_source() {
  static SafeSaveNumberSource source;
  return source;
}

std::uint32_t default_number() {
  static std::mutex mutex;
  static std::mt19937 gen = [] {
    std::seed_seq seq{static_cast<std::uint32_t>(std::random_device{}()), platform::clock::tick_count(),
                      static_cast<std::uint32_t>(::getpid())};
    return std::mt19937(seq);
  }();
  std::lock_guard<std::mutex> lock(mutex);
  return static_cast<std::uint32_t>(gen()) ^ platform::clock::tick_count();
}

// The fault the test hook injects into a step, 0 for none.
int injected(SafeSaveStep step, const std::string& path) {
  const SafeSaveFaultHook& hook = fault_hook();
  return hook ? hook(step, path) : 0;
}

bool exists_entry(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// 0 or the errno of the failure.
int remove_file(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
  return errno;
}

int flush_file(const std::string& path, bool folder) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : O_NOFOLLOW));
  if (fd < 0) return errno;
  int err = 0;
  if (::fsync(fd) != 0) err = errno;
  ::close(fd);
  return err;
}

// The mode a new file gets from open(2) with 0666: the process's umask
// taken off.
mode_t default_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The new file takes the permissions (and, where allowed, the owner) of the
// file it replaces, so that replacing a file does not change who may read
// it; with nothing to replace, the mode any new file gets.
void adopt_mode(const std::string& file, const std::string& replaced) {
  struct stat now {};
  if (::lstat(file.c_str(), &now) != 0 || !S_ISREG(now.st_mode)) return;
  struct stat old {};
  if (::stat(replaced.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
    if ((now.st_mode & 07777) != default_file_mode()) ::chmod(file.c_str(), default_file_mode());
    return;
  }
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    if (::lchown(file.c_str(), old.st_uid, old.st_gid) != 0) {
      // Not allowed to give it away: the file stays ours.
    }
  }
  ::chmod(file.c_str(), old.st_mode & 07777);
}

// Keeps the file at path under the name backup: a hard link where the file
// system has them, else a copy. 0 or the errno of the failure.
int keep_backup(const std::string& path, const std::string& backup) {
  if (::link(path.c_str(), backup.c_str()) == 0) return 0;
  const int err = errno;
  if (err != EPERM && err != EXDEV && err != ENOTSUP && err != EOPNOTSUPP && err != EMLINK && err != ENOSYS)
    return err;
  std::error_code ec;
  if (fs::is_symlink(fs::path(path), ec))
    fs::copy_symlink(path, backup, ec);
  else
    fs::copy_file(path, backup, fs::copy_options::none, ec);
  if (ec) {
    remove_file(backup);
    return ec.value() ? ec.value() : EIO;
  }
  return flush_file(backup, false);
}

// Why the file at path must not be replaced, as an errno; 0 when it may be
// (also when it is not there). A write-protected file is refused even
// where the process could replace it anyway (the superuser, or any user
// of a writable folder): its mode bits say that it is not to be changed.
int write_protection(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  if ((st.st_mode & 0222) == 0) return EACCES;
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) return EACCES;
  return 0;
}

// A file opened to hold an advisory lock on it, never through a symbolic
// link; -1 when it cannot be opened.
int open_for_lock(int dir, const std::string& name) {
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::openat(dir, name.c_str(), O_RDONLY | flags);
  if (fd < 0 && errno == EACCES) fd = ::openat(dir, name.c_str(), O_WRONLY | flags);
  return fd;
}

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The files a save has made hold an advisory lock (flock) for as long as
// the save runs, so that a later save in the folder can tell the leftovers
// of a save that was killed (no lock) from the files of one that still runs.
class SaveLocks {
 public:
  SaveLocks() = default;
  SaveLocks(const SaveLocks&) = delete;
  SaveLocks& operator=(const SaveLocks&) = delete;
  ~SaveLocks() { release(); }
  void keep(int fd) { m_fds.push_back(fd); }
  // Closes the files: a file removed while one of them held it gives its
  // room on the disk back only then.
  void release() {
    for (int fd : m_fds) ::close(fd);
    m_fds.clear();
  }
  // Locks the file at path when that can be done without waiting: another
  // save may be looking at it for a moment, or hold the same old file.
  void lock(const std::string& path) {
    const int fd = open_for_lock(AT_FDCWD, path);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
      keep(fd);
    else
      ::close(fd);
  }

 private:
  std::vector<int> m_fds;
};

// The key "<stem>-temp-<n>" of a file that a save of the scene with that
// stem makes (its temporary scene and side files, and the backups of the old
// ones): the key followed by ".lfd", ".ini", ".script", "-old.lfd",
// "-old.ini" or "-old.script", <n> written as the save writes it. "" for
// any other name.
std::string save_file_key(const std::string& name, const std::string& stem) {
  const std::string head = stem + "-temp-";
  if (name.size() <= head.size() || name.compare(0, head.size(), head) != 0) return {};
  std::size_t end = head.size();
  while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
  const std::size_t digits = end - head.size();
  if (digits == 0 || digits > 10 || (digits > 1 && name[head.size()] == '0')) return {};
  static const char* const kEnds[] = {".lfd", ".ini", ".script", "-old.lfd", "-old.ini", "-old.script"};
  for (const char* e : kEnds)
    if (name.compare(end, std::string::npos, e) == 0) return name.substr(0, end);
  return {};
}

// Removes from folder the files of the saves of the scene with that stem
// that no longer run: a save's files go together, and only when every one
// of them is a regular file that could be locked (a save that runs holds its
// locks), none is the file keep, and none changed while they were looked at.
// Symbolic links, folders and names of any other form are never touched.
// The save's temporary scene goes last, so a save killed while it cleans
// leaves a group that the next one finds again. The number of files removed.
int remove_stale_saves(const std::string& folder, const std::string& stem, const std::string& own_key,
                       const std::string& keep) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  std::map<std::string, std::vector<std::string>> groups;
  if (const int listing = ::fcntl(dir, F_DUPFD_CLOEXEC, 0); listing >= 0) {
    if (DIR* d = ::fdopendir(listing)) {
      while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        const std::string key = save_file_key(name, stem);
        if (!key.empty() && key != own_key) groups[key].push_back(name);
      }
      ::closedir(d);
    } else {
      ::close(listing);
    }
  }
  // The file keep, when it lies in this folder: its name there.
  std::string keep_name;
  if (!keep.empty()) {
    const std::string file = filefun::follow_links(keep);
    std::string keep_folder = filefun::get_file_path(file);
    if (keep_folder.empty()) keep_folder = "./";
    struct stat here {}, there {};
    if (::fstat(dir, &here) == 0 && ::stat(keep_folder.c_str(), &there) == 0 && same_inode(here, there))
      keep_name = filefun::get_pure_filename(file, 1);
  }

  int removed = 0;
  for (auto& [key, names] : groups) {
    if (std::find(names.begin(), names.end(), keep_name) != names.end()) continue;
    // The temporary scene last.
    std::stable_partition(names.begin(), names.end(), [&key = key](const std::string& n) { return n != key + ".lfd"; });
    struct Held {
      std::string name;
      struct stat st;
    };
    std::vector<Held> held;
    std::vector<int> fds;
    bool stale = true;
    for (const std::string& name : names) {
      struct stat st {};
      if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;
        stale = false;
        break;
      }
      if (!S_ISREG(st.st_mode)) {
        stale = false;
        break;
      }
      const int fd = open_for_lock(dir, name);
      if (fd < 0) {
        stale = false;
        break;
      }
      fds.push_back(fd);
      struct stat now {};
      if (::fstat(fd, &now) != 0 || !same_inode(now, st) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        stale = false;
        break;
      }
      held.push_back({name, st});
    }
    if (stale) {
      for (const Held& h : held) {
        struct stat now {};
        if (::fstatat(dir, h.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_inode(now, h.st) &&
            ::unlinkat(dir, h.name.c_str(), 0) == 0)
          ++removed;
      }
    }
    for (int fd : fds) ::close(fd);
  }
  ::close(dir);
  return removed;
}

// The log lines of one save and the message box of a failure. Both name
// the scene as the user knows it (the name saved to, or what the caller
// calls the scene) and every file of the save by the name it is written for,
// never by a temporary one; so do the lines that the world and the layers
// below it log while the save runs. The box says first the world's own
// report of why it could not write the scene (or a line of that form for a
// failure of the save's own steps), then the save's failure lines.
class Report {
 public:
  Report(CBaseWorld* world, const std::string& asked, std::string shown, QWidget* parent, std::string heading)
      : m_log(world && world->core ? world->core->log : nullptr),
        m_names(m_log),
        m_name(filefun::get_pure_filename(asked, 1)),
        m_shown(shown.empty() ? asked : std::move(shown)),
        m_parent(parent),
        m_heading(std::move(heading)) {}

  // In the log and in the box, `from` (a temporary name of this save) reads `to`.
  void name_as(const std::string& from, const std::string& to) { m_names.name(from, to); }

  void line(log_level level, const char* msg, const std::string& detail) {
    if (level == log_error && m_world_reason.empty()) say_scene_failed(detail);
    if (m_log) m_log->add_log(level, msg, m_name.c_str(), detail.empty() ? nullptr : detail.c_str());
    if (level == log_error) m_box.push_back(msg + m_shown + for_box(detail));
  }

  // The newest log entry now, from which on the world's report is looked for.
  void mark_world() { m_world_mark = newest_id(); }
  // The world's report of why it could not write the scene: the newest
  // error line logged since mark_world (the world logs its reason last).
  void take_world_reason() {
    if (!m_log) return;
    const auto& logs = m_log->get_logs();
    for (auto it = logs.rbegin(); it != logs.rend() && (*it)->get_id() > m_world_mark; ++it) {
      if ((*it)->get_level() != log_error) continue;
      std::string text = (*it)->get_text();
      text.erase(0, text.find_first_not_of(' '));  // the indentation of log sections
      m_world_reason = for_box(text);
      return;
    }
  }

  // A save that fails before or after the world writes (a folder that takes
  // no new file, a flush, a rename) begins as one that fails while the world
  // writes: the scene that was not saved and the system's reason, in the log
  // and first in the box.
  void say_scene_failed(const std::string& detail) {
    const std::string text = "场景文件保存失败: " + m_shown + ", 写入文件失败" + detail + "!";
    if (m_log) m_log->add_log(log_error, text.c_str());
    m_world_reason = for_box(text);
  }

  // Logs the failure and shows the box. Returns 0.
  int fail(const char* msg, const std::string& detail) {
    line(log_error, msg, detail);
    return show();
  }

  // What a failed save lets go of before its box shows (the box waits for
  // the user, and a full disk should not stay full that long).
  void before_box(std::function<void()> fn) { m_before_box = std::move(fn); }

  // Shows the box of a failed save. Returns 0.
  int show() {
    if (m_before_box) m_before_box();
    std::string text = m_heading;
    if (!m_world_reason.empty()) text += (text.empty() ? "" : "\n") + m_world_reason;
    for (const std::string& s : m_box) {
      if (!text.empty()) text += '\n';
      text += s;
    }
    platform::ui::message_box(text, "LFD-Studio", platform::ui::Buttons::Ok, platform::ui::Icon::Error, m_parent);
    return 0;
  }

  CBaseLog* log() const { return m_log; }
  const std::string& shown() const { return m_shown; }

 private:
  int newest_id() const { return m_log && !m_log->get_logs().empty() ? m_log->get_logs().back()->get_id() : -1; }

  std::string for_box(std::string text) const { return m_names.apply(std::move(text)); }

  CBaseLog* m_log;
  CLogNames m_names;
  std::string m_name;   // the scene's file name, in the log
  std::string m_shown;  // the scene as the user knows it, in the box
  QWidget* m_parent;
  std::string m_heading;  // the caller's words the box begins with
  int m_world_mark = -1;
  std::string m_world_reason;
  std::vector<std::string> m_box;
  std::function<void()> m_before_box;
};

// " (<what>: <why>)" for a log line.
std::string reason(const std::string& what, int err) { return filefun::failure_note(what, err); }
// The same for a file, named without its folder.
std::string because(const std::string& path, int err) { return reason(filefun::get_pure_filename(path, 1), err); }

}  // namespace

SafeSaveFaultHook set_safe_save_fault_hook(SafeSaveFaultHook hook) {
  SafeSaveFaultHook old = std::move(fault_hook());
  fault_hook() = std::move(hook);
  return old;
}

SafeSaveNumberSource set_safe_save_number_source(SafeSaveNumberSource source) {
  SafeSaveNumberSource old = std::move(number_source());
  number_source() = std::move(source);
  return old;
}

std::string safe_save_temp_name(const std::string& target, std::uint32_t n) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", static_cast<int>(n & 0x7fffffffu));
  return filefun::get_file_path(target) + save_stem(target) + "-temp-" + number + ".lfd";
}

std::string SafeSaveTarget(const std::string& path) { return filefun::follow_links(filefun::normalize_path(path)); }

std::string SceneTextureFolder(const std::string& path) {
  const std::string target = SafeSaveTarget(path);
  return appinfo::get_lfd_texture_path(target.empty() ? path : target);
}

int SafeSaveProject(CBaseWorld* world, const std::string& target_in, CSaveOpt* opt, QWidget* parent,
                    const std::string& scene_name, int* error, const std::string& heading) {
  // The system's reason of a failure, handed out however the save ends.
  struct ErrorOut {
    int* out;
    int value = 0;
    ~ErrorOut() {
      if (out) *out = value;
    }
  } failure{error};
  const std::string asked = filefun::normalize_path(target_in);
  Report report(world, asked, scene_name, parent, heading);
  if (!world) return 0;
  if (filefun::get_pure_filename(asked, 1).empty()) return report.fail("Save Failed! ", reason(asked, EINVAL));
  // A scene reached through a symbolic link is saved into the file the link
  // points to, the link stays; its temporary, side and backup files are made
  // beside that file, where the renames can replace it.
  const std::string target = SafeSaveTarget(asked);
  if (target.empty()) return report.fail("Save Failed! ", because(asked, ELOOP));

  std::string folder = filefun::get_file_path(target);
  if (folder.empty()) folder = "./";

  // The files of the scene, their temporary names and their backup names.
  std::string dst[kParts], tmp[kParts], bak[kParts];
  dst[kScene] = target;
  for (int p = kIni; p < kParts; ++p) dst[p] = filefun::get_rename_ext_file(target, kSideExt[p]);

  // ---- what must not be replaced: a scene name that is no file, a scene
  // named like one of its own side files, a write-protected file.
  {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return report.fail("Save Failed! ", because(target, S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  }
  for (int p = kIni; p < kParts; ++p)
    if (dst[p] == dst[kScene]) return report.fail("Save Failed! ", because(target, EINVAL));
  // A scene whose name leaves no room for a side file's extension cannot
  // have that side file: nothing is written.
  for (int p = 0; p < kParts; ++p) {
    const std::string name = filefun::get_pure_filename(dst[p], 1);
    if (!platform::folders::name_fits(name)) {
      failure.value = ENAMETOOLONG;
      return report.fail("Save Failed! ", " (" + name + ": 文件名超过系统允许的 " +
                                              std::to_string(platform::folders::kMaxNameBytes) + " 字节)");
    }
  }
  // A side file of the scene's name that is no file (a folder, a named pipe,
  // a device) is not replaced: said in the reader's words.
  for (int p = kIni; p < kParts; ++p) {
    const int err = platform::userfile::check(dst[p]);
    if (platform::userfile::is_not_a_file(err)) {
      failure.value = err;
      return report.fail("Save Failed! ",
                         " (" + filefun::get_pure_filename(dst[p], 1) + ": " + platform::userfile::reason(err) + ")");
    }
  }
  for (int p = 0; p < kParts; ++p)
    if (const int err = write_protection(dst[p])) return report.fail("Save Failed! ", because(dst[p], err));

  // ---- a temporary name of our own: created exclusively, its side-file and
  // backup names free as well.
  SaveLocks locks;
  // A failed save has removed its files by the time its box shows; the
  // room they took is free once nothing holds them open.
  report.before_box([&locks, opt] {
    locks.release();
    if (opt) opt->placer.remove_created();
  });
  bool reserved = false;
  int reserve_err = EEXIST;
  for (int attempt = 0; attempt < kNameTries && !reserved; ++attempt) {
    const std::uint32_t n = number_source() ? number_source()() : default_number();
    tmp[kScene] = safe_save_temp_name(target, n);
    const std::string bak_stem = filefun::get_rename_ext_file(tmp[kScene], "-old");
    bak[kScene] = bak_stem + ".lfd";
    for (int p = kIni; p < kParts; ++p) {
      tmp[p] = filefun::get_rename_ext_file(tmp[kScene], kSideExt[p]);
      bak[p] = bak_stem + kSideExt[p];
    }
    bool taken = false;
    for (int p = 0; p < kParts; ++p) taken = taken || (p != kScene && exists_entry(tmp[p])) || exists_entry(bak[p]);
    if (taken) continue;
    if (const int err = injected(SafeSaveStep::reserve, tmp[kScene])) {
      reserve_err = err;
      break;
    }
    // Private while it is written; it takes the old scene's mode before it
    // replaces it.
    const int fd = ::open(tmp[kScene].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      // Locked at once; a save cleaning the folder that took the new file
      // for a leftover in between has it, or has removed it: the next
      // number. Where the file system has no such locks the save goes on
      // without (and no save there removes leftovers).
      struct stat mine {}, named {};
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        continue;
      }
      if (::fstat(fd, &mine) != 0 || ::lstat(tmp[kScene].c_str(), &named) != 0 || !same_inode(mine, named)) {
        ::close(fd);
        continue;
      }
      locks.keep(fd);
      reserved = true;
    } else if (errno != EEXIST) {
      reserve_err = errno;
      break;
    }
  }
  // The log and the box name the files of this save by the names they are
  // written for.
  report.name_as(tmp[kScene], report.shown());
  for (int p = 0; p < kParts; ++p)
    report.name_as(filefun::get_pure_filename(tmp[p], 1), filefun::get_pure_filename(dst[p], 1));
  if (!reserved) {
    failure.value = reserve_err;
    return report.fail("Save Failed! Err = Temp File Err. ", because(tmp[kScene], reserve_err));
  }

  auto remove_temps = [&] {
    for (int p = 0; p < kParts; ++p) remove_file(tmp[p]);
  };

  // ---- the leftovers of this scene's saves that were killed.
  {
    const std::string own_key = filefun::get_pure_filename(tmp[kScene], 0);
    if (const int removed = remove_stale_saves(folder, save_stem(target), own_key, world->get_project_filename()))
      report.line(log_info, "Removed the leftovers of unfinished saves of ",
                  " (" + std::to_string(removed) + " files)");
  }

  // ---- the world writes the scene and its side files under the temporary name.
  if (const int err = injected(SafeSaveStep::write, tmp[kScene])) {
    remove_temps();
    failure.value = err;
    return report.fail("Save Failed! ", because(tmp[kScene], err));
  }
  // The world counts the scene as saved once its temporary file is written;
  // until that file is in place a failure has to take that back.
  const int had_changes = world->is_project_need_save();
  auto keep_changes = [&] {
    if (had_changes) world->set_modified();
  };
  report.mark_world();
  HeldBoxes held(report.log());
  // The world is told which file its temporary one stands for (the texture
  // folder, its messages, whether the open scene is saved now go by it).
  CSaveOpt defaults;
  CSaveOpt* const given = opt ? opt : &defaults;
  const std::string was_for = given->saved_for;
  given->saved_for = target;
  const int written = world->save_project(tmp[kScene], given);
  given->saved_for = was_for;
  held.release();
  if (!written) {
    report.take_world_reason();
    failure.value = world->get_save_error();
    remove_temps();
    keep_changes();
    return report.fail("Save Failed! ", {});
  }
  held.show_held();
  for (int p = 0; p < kParts; ++p) {
    struct stat st {};
    if (::lstat(tmp[p].c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      remove_temps();
      keep_changes();
      return report.fail("Save Failed! ", because(tmp[p], ENOENT));
    }
    if (p != kScene) locks.lock(tmp[p]);
  }

  // ---- on disk before anything is replaced.
  for (int p = 0; p < kParts; ++p) {
    adopt_mode(tmp[p], dst[p]);
    int err = injected(SafeSaveStep::flush, tmp[p]);
    if (!err) err = flush_file(tmp[p], false);
    if (err) {
      remove_temps();
      keep_changes();
      failure.value = err;
      return report.fail("Save Failed! Err = Flush Err. ", because(tmp[p], err));
    }
  }

  // ---- the old files that a later failure may have to put back.
  bool had_old[kParts] = {false, false, false};
  bool backed_up[kParts] = {false, false, false};
  auto remove_backups = [&] {
    for (int p = 0; p < kParts; ++p)
      if (backed_up[p]) remove_file(bak[p]);
  };
  for (int p = 0; p < kParts; ++p) {
    had_old[p] = exists_entry(dst[p]);
    if (p >= kBackedUpParts || !had_old[p]) continue;
    int err = injected(SafeSaveStep::backup, dst[p]);
    if (!err) err = keep_backup(dst[p], bak[p]);
    if (err) {
      remove_backups();
      remove_temps();
      keep_changes();
      failure.value = err;
      return report.fail("Save Failed! Err = Backup Err. ", because(dst[p], err));
    }
    backed_up[p] = true;
    locks.lock(bak[p]);
  }

  // ---- the new files move in, the scene first.
  const SafeSaveStep replace_step[kParts] = {SafeSaveStep::replace_scene, SafeSaveStep::replace_ini,
                                             SafeSaveStep::replace_script};
  for (int p = 0; p < kParts; ++p) {
    int err = injected(replace_step[p], dst[p]);
    if (!err && ::rename(tmp[p].c_str(), dst[p].c_str()) != 0) err = errno;
    if (!err) continue;

    // Undo the replaces made so far, the last first.
    failure.value = err;
    report.line(log_error, "Save Failed! Err = Rename Err. ", because(dst[p], err));
    for (int q = p - 1; q >= 0; --q) {
      int back = injected(SafeSaveStep::restore, dst[q]);
      if (!back) {
        if (had_old[q])
          back = ::rename(bak[q].c_str(), dst[q].c_str()) == 0 ? 0 : errno;
        else
          back = remove_file(dst[q]);
      }
      if (!back) {
        backed_up[q] = false;  // the backup is the file again
        continue;
      }
      if (had_old[q]) {
        // The old file stays under its backup name: say where.
        backed_up[q] = false;
        report.line(log_error, "Save Failed! Err = Restore Err. ",
                    because(dst[q], back) + ", the old file is kept as " + bak[q]);
      } else {
        report.line(log_error, "Save Failed! Err = Restore Err. ", because(dst[q], back));
      }
    }
    remove_backups();
    remove_temps();
    flush_file(folder, true);
    keep_changes();
    return report.show();
  }

  // ---- the backups go at once (a save killed from here on leaves nothing
  // behind), then the renames themselves on disk.
  remove_backups();
  int err = injected(SafeSaveStep::sync_folder, folder);
  if (!err) err = flush_file(folder, true);
  if (err) report.line(log_warning, "Save OK, folder not flushed: ", reason(folder, err));

  report.line(log_info, "Save OK, ", {});
  return 1;
}
