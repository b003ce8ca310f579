#include "editor/shell/filecmd/safesave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

#include "core/file/filefun.h"
#include "core/log/log.h"
#include "outside/lf3d/world.h"
#include "platform/clock/clock.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/saveopt/saveopt.h"

namespace {

namespace fs = std::filesystem;

// The three files of a scene, in the order they are replaced.
enum Part { kScene = 0, kIni = 1, kScript = 2, kParts = 3 };
const char* const kSideExt[kParts] = {nullptr, ".ini", ".script"};
// Parts that a later replace may still have to undo keep a backup.
constexpr int kBackedUpParts = 2;
// Numbers tried before giving up on a free temporary name.
constexpr int kNameTries = 64;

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

std::string errno_text(int err) { return std::strerror(err); }

// The log lines of one save and the message box of a failure.
class Report {
 public:
  Report(CBaseWorld* world, std::string name, QWidget* parent)
      : m_log(world && world->core ? world->core->log : nullptr), m_name(std::move(name)), m_parent(parent) {
    if (m_log && !m_log->get_logs().empty()) m_mark = m_log->get_logs().back()->get_id();
  }

  void line(log_level level, const char* msg, const std::string& detail) {
    const std::string text = msg + m_name + detail;
    if (m_log)
      m_log->add_log(level, msg, m_name.c_str(), detail.empty() ? nullptr : detail.c_str());
    else if (level == log_error)
      m_own_errors.push_back(text);
  }

  // Logs the failure and shows the error lines of this save. Returns 0.
  int fail(const char* msg, const std::string& detail) {
    line(log_error, msg, detail);
    return show();
  }

  // Shows the error lines logged during this save (the world's reasons come
  // before ours) in one box. Returns 0.
  int show() {
    std::string text;
    auto append = [&text](const std::string& s) {
      if (!text.empty()) text += '\n';
      text += s;
    };
    if (m_log) {
      for (const CLogItem* item : m_log->get_logs())
        if (item->get_id() > m_mark && item->get_level() == log_error) append(item->get_text());
    } else {
      for (const std::string& s : m_own_errors) append(s);
    }
    platform::ui::message_box(text, "LFD-Studio", platform::ui::Buttons::Ok, platform::ui::Icon::Error, m_parent);
    return 0;
  }

 private:
  CBaseLog* m_log;
  std::string m_name;
  QWidget* m_parent;
  int m_mark = -1;
  std::vector<std::string> m_own_errors;
};

// " (<what>: <why>)" for a log line.
std::string reason(const std::string& what, int err) { return " (" + what + ": " + errno_text(err) + ")"; }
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
  return filefun::get_rename_ext_file(target, std::string("-temp-") + number + ".lfd");
}

int SafeSaveProject(CBaseWorld* world, const std::string& target_in, CSaveOpt* opt, QWidget* parent) {
  const std::string target = filefun::normalize_path(target_in);
  Report report(world, filefun::get_pure_filename(target, 1), parent);
  if (!world) return 0;
  if (filefun::get_pure_filename(target, 1).empty()) return report.fail("Save Failed! ", reason(target, EINVAL));

  std::string folder = filefun::get_file_path(target);
  if (folder.empty()) folder = "./";

  // The files of the scene, their temporary names and their backup names.
  std::string dst[kParts], tmp[kParts], bak[kParts];
  dst[kScene] = target;
  for (int p = kIni; p < kParts; ++p) dst[p] = filefun::get_rename_ext_file(target, kSideExt[p]);

  // ---- a temporary name of our own: created exclusively, its side-file and
  // backup names free as well.
  bool reserved = false;
  int reserve_err = EEXIST;
  for (int attempt = 0; attempt < kNameTries && !reserved; ++attempt) {
    const std::uint32_t n = number_source() ? number_source()() : default_number();
    tmp[kScene] = safe_save_temp_name(target, n);
    const std::string bak_stem = filefun::get_rename_ext_file(tmp[kScene], "-old");
    bak[kScene] = bak_stem + filefun::get_file_ext(target, 1);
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
      ::close(fd);
      reserved = true;
    } else if (errno != EEXIST) {
      reserve_err = errno;
      break;
    }
  }
  if (!reserved) return report.fail("Save Failed! Err = Temp File Err. ", because(tmp[kScene], reserve_err));

  auto remove_temps = [&] {
    for (int p = 0; p < kParts; ++p) remove_file(tmp[p]);
  };

  // ---- the world writes the scene and its side files under the temporary name.
  if (const int err = injected(SafeSaveStep::write, tmp[kScene])) {
    remove_temps();
    return report.fail("Save Failed! ", because(tmp[kScene], err));
  }
  // The world counts the scene as saved once its temporary file is written;
  // until that file is in place a failure has to take that back.
  const int had_changes = world->is_project_need_save();
  auto keep_changes = [&] {
    if (had_changes) world->set_modified();
  };
  if (!world->save_project(tmp[kScene], opt)) {
    remove_temps();
    keep_changes();
    return report.fail("Save Failed! ", {});
  }
  for (int p = 0; p < kParts; ++p) {
    struct stat st {};
    if (::lstat(tmp[p].c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      remove_temps();
      keep_changes();
      return report.fail("Save Failed! ", because(tmp[p], ENOENT));
    }
  }

  // ---- on disk before anything is replaced.
  for (int p = 0; p < kParts; ++p) {
    adopt_mode(tmp[p], dst[p]);
    int err = injected(SafeSaveStep::flush, tmp[p]);
    if (!err) err = flush_file(tmp[p], false);
    if (err) {
      remove_temps();
      keep_changes();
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
      return report.fail("Save Failed! Err = Backup Err. ", because(dst[p], err));
    }
    backed_up[p] = true;
  }

  // ---- the new files move in, the scene first.
  const SafeSaveStep replace_step[kParts] = {SafeSaveStep::replace_scene, SafeSaveStep::replace_ini,
                                             SafeSaveStep::replace_script};
  for (int p = 0; p < kParts; ++p) {
    int err = injected(replace_step[p], dst[p]);
    if (!err && ::rename(tmp[p].c_str(), dst[p].c_str()) != 0) err = errno;
    if (!err) continue;

    // Undo the replaces made so far, the last first.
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

  // ---- the renames themselves on disk.
  int err = injected(SafeSaveStep::sync_folder, folder);
  if (!err) err = flush_file(folder, true);
  if (err) report.line(log_warning, "Save OK, folder not flushed: ", reason(folder, err));
  remove_backups();

  report.line(log_info, "Save OK, ", {});
  return 1;
}
