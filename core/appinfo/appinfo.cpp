#include "core/appinfo/appinfo.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "core/file/filefun.h"
#include "core/file/safedelete.h"
#include "platform/clock/clock.h"
#include "platform/folders/besidename.h"
#include "platform/folders/folders.h"
#include "platform/folders/processfolder.h"
#include "platform/ini/ini.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

std::mutex g_install_mutex;
std::string g_install_override;

std::string with_slash(std::string p) {
  p = filefun::normalize_path(p);
  if (!p.empty() && p.back() != '/') p += '/';
  return p;
}

// Cuts UTF-8 text to at most max bytes without splitting a character.
std::string cut_utf8(const std::string& s, std::size_t max) {
  if (s.size() <= max) return s;
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// An existing folder is read-only when the file system refuses us or no
// write permission is set on it: root passes every access check, yet an
// installed tree made read-only is not to be changed by the editor either.
bool folder_read_only(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(folder.c_str(), W_OK) != 0;
}

std::string data_home() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return with_slash(xdg) + "lumenfield/";
  const char* home = std::getenv("HOME");
  return with_slash(home && home[0] == '/' ? std::string(home) : std::string("/tmp")) + ".local/share/lumenfield/";
}

std::mutex g_seed_mutex;
appinfo::copy_failure_hook g_copy_failure_hook;

// The name a copy is made under beside its place: ".~lf-seed-<process>-<name>".
constexpr char kStagePrefix[] = ".~lf-seed-";

std::string stage_name(const std::string& parent, const std::string& name) {
  return parent + kStagePrefix + std::to_string(::getpid()) + "-" + name;
}

// Copies that a process which is gone left half-made in `parent` (it was
// ended while copying): they are never renamed in, so they only take room.
void remove_abandoned_stages(const std::string& parent) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kStagePrefix, 0) != 0) continue;
    const char* digits = name.c_str() + sizeof(kStagePrefix) - 1;
    char* after = nullptr;
    const long pid = std::strtol(digits, &after, 10);
    if (after == digits || *after != '-' || pid <= 0) continue;
    // Another editor still copying keeps its own.
    if (pid != ::getpid() && !(::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) continue;
    std::error_code rec;
    lf::fs::remove_tree_nofollow(it->path().string(), rec);
  }
}

// Makes the folders of `folder` that are missing; `made` receives them,
// outermost first. 0, or the errno of the one that could not be made.
int make_folders(const std::string& folder, std::vector<std::string>& made) {
  std::vector<std::string> missing;
  std::string p = folder;
  while (!p.empty() && p.back() == '/') p.pop_back();
  struct stat st {};
  while (!p.empty() && ::lstat(p.c_str(), &st) != 0) {
    if (errno != ENOENT) return errno;
    missing.push_back(p);
    p = p.substr(0, p.find_last_of('/'));
  }
  if (!p.empty() && !S_ISDIR(st.st_mode)) return ENOTDIR;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0755) != 0 && errno != EEXIST) return errno;
    made.push_back(*it);
  }
  return 0;
}

// Copies the installation's `source` to `bare` in the data home, whole or
// not at all. 0 on success, else the system's reason (an errno).
int seed(const std::string& source, const std::string& bare) {
  const std::string parent = bare.substr(0, bare.find_last_of('/') + 1);
  std::vector<std::string> made;
  int err = make_folders(parent, made);
  if (!err) {
    remove_abandoned_stages(parent);
    // A copy that cannot fit is not begun: it would fill the user's disk up
    // to the last byte before it fails, each time it is tried.
    struct statvfs vfs {};
    if (::statvfs(parent.c_str(), &vfs) == 0 &&
        filefun::tree_bytes(source) > static_cast<std::uintmax_t>(vfs.f_bavail) * vfs.f_frsize)
      err = ENOSPC;
  }
  std::error_code ec;
  if (!err && !filefun::copy_tree_as_new(source, bare, stage_name(parent, bare.substr(parent.size())), ec)) {
    // Another editor made it meanwhile: that copy is as good.
    if (ec == std::errc::file_exists) return 0;
    err = ec.value() ? ec.value() : EIO;
  }
  if (!err) return 0;
  // The folders made for the copy go with it (each only while empty).
  for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
  return err;
}

// The parts of an installation that the editor writes, relative to it (a
// folder ends with '/'); everything else of it is only read.
const char* const kWritableParts[] = {"SysDataE/preset.ini", "SysDataE/matlib/", "SysDataE/skybox/",
                                      "SysDataE/uidesign/",  "SysDataE/sun/",    "Userdata/"};

std::string bare_of(std::string p) {
  while (!p.empty() && p.back() == '/') p.pop_back();
  return p;
}

// The writable part that `path` names or lies in, below `base` (the
// installation or the data home): the part, and what follows its name
// without a '/' in `path` ("", or "/" and more). false when it lies in none.
bool part_of(const std::string& path, const std::string& base, std::string& part, std::string& rest) {
  if (path.compare(0, base.size(), base) != 0) return false;
  const std::string inside = path.substr(base.size());
  for (const char* p : kWritableParts) {
    const std::string bare = bare_of(p);
    const bool folder = bare.size() != std::char_traits<char>::length(p);
    if (inside.compare(0, bare.size(), bare) != 0) continue;
    if (inside.size() > bare.size() && !(folder && inside[bare.size()] == '/')) continue;
    part = p;
    rest = inside.substr(bare.size());
    return true;
  }
  return false;
}

// The data home's copy of the installation's part `rel` (a file, or a folder
// ending in '/'), made when it does not exist yet, whole or not at all;
// symbolic links are copied as links, never followed. `bare` receives the
// copy's place without a trailing '/'. 0 when the copy is there now (or the
// installation has none: its writer makes it, in its folder), else the
// system's reason. What processes that have ended left half-made beside it
// is removed, also when the copy is already there.
int ensure_copy(const std::string& install, const std::string& root, const std::string& rel, std::string& bare) {
  bare = bare_of(root + rel);
  const std::string source = bare_of(install + rel);
  const std::string parent = bare.substr(0, bare.find_last_of('/') + 1);
  std::lock_guard<std::mutex> lock(g_seed_mutex);
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(bare, ec))) {
    remove_abandoned_stages(parent);
    return 0;
  }
  if (!fs::exists(fs::symlink_status(source, ec))) {
    // Nothing to copy: the writer makes it, in its folder.
    std::vector<std::string> made;
    make_folders(parent, made);
    return 0;
  }
  return seed(source, bare);
}

// Tells the hook (or the standard error) of a copy that could not be made.
void report_copy_failure(const std::string& bare, int err) {
  appinfo::copy_failure_hook hook;
  {
    std::lock_guard<std::mutex> lock(g_seed_mutex);
    hook = g_copy_failure_hook;
  }
  const std::string why = filefun::error_text(err);
  if (hook)
    hook(bare, why);
  else
    std::fprintf(stderr, "lfcore: %s: %s\n", bare.c_str(), why.c_str());
}

// The place of `path` while the installation is only read: in the data
// home when `path` lies in a writable part (its copy made when missing;
// `err` the failure, `copy` the copy's place, `installed` the same place in
// the installation), else `path` itself.
std::string place_in_data_home(const std::string& path, std::string& copy, int& err, std::string* installed) {
  err = 0;
  const std::string install = appinfo::get_install_path();
  const std::string root = appinfo::get_writable_data_path();
  const std::string p = filefun::normalize_path(path);
  std::string part, rest;
  if (root == install || (!part_of(p, install, part, rest) && !part_of(p, root, part, rest))) return p;
  err = ensure_copy(install, root, part, copy);
  if (installed) *installed = bare_of(install + part) + rest;
  return bare_of(root + part) + rest;
}

// The writable copy of a file or folder of the installation (relative path
// `rel`, a folder ending in '/'). Outside the installation it is copied
// from the installation's own when it does not exist yet. A copy that
// cannot be made is reported to the hook, and the installation's own is
// given instead (read-only, but whole); the next call tries again.
std::string writable(const std::string& rel) {
  return appinfo::get_place_to_read(appinfo::get_install_path() + rel);
}

}  // namespace

appinfo::WritePlace appinfo::get_place_to_write(const std::string& path) {
  WritePlace w;
  w.place = place_in_data_home(path, w.copy, w.err, nullptr);
  if (!w.err) w.copy.clear();
  return w;
}

std::string appinfo::get_place_to_read(const std::string& path) {
  std::string copy, installed;
  int err = 0;
  const std::string place = place_in_data_home(path, copy, err, &installed);
  if (!err) return place;
  report_copy_failure(copy, err);
  return installed;
}

appinfo::copy_failure_hook appinfo::set_copy_failure_hook(copy_failure_hook hook) {
  std::lock_guard<std::mutex> lock(g_seed_mutex);
  std::swap(hook, g_copy_failure_hook);
  return hook;
}

std::string appinfo::get_writable_data_path() {
  const std::string install = get_install_path();
  return folder_read_only(install) ? data_home() : install;
}

std::string appinfo::get_install_path() {
  {
    std::lock_guard<std::mutex> lock(g_install_mutex);
    if (!g_install_override.empty()) return g_install_override;
  }
  return filefun::get_module_path();
}

std::string appinfo::set_install_path(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_install_mutex);
  std::string old = g_install_override;
  g_install_override = folder.empty() ? std::string() : with_slash(folder);
  return old;
}

std::string appinfo::get_edit_time_path() { return get_install_path() + "SysDataE/"; }
std::string appinfo::get_preset_ini() { return writable("SysDataE/preset.ini"); }
std::string appinfo::get_edit_time_model_path() { return get_install_path() + "SysDataE/models/"; }
std::string appinfo::get_edit_time_matlib_path() { return writable("SysDataE/matlib/"); }
std::string appinfo::get_edit_time_skybox_path() { return writable("SysDataE/skybox/"); }
std::string appinfo::get_edit_time_ui_path() { return writable("SysDataE/uidesign/"); }
std::string appinfo::get_edit_time_sun_path() { return writable("SysDataE/sun/"); }
std::string appinfo::get_icon_path() { return get_install_path() + "SysDataE/Icons/"; }
std::string appinfo::get_runtime_data_path() { return get_install_path() + "SysDataR/"; }
std::string appinfo::get_help_path() { return get_install_path() + "help/"; }
std::string appinfo::get_sweeper_program() { return get_install_path() + "sweeper"; }

std::string appinfo::get_user_data_path() {
  std::string p = writable("Userdata/");
  return filefun::ensure_path(p) ? p : std::string();
}

std::string appinfo::get_user_matlib_path(std::string* why) {
  std::string p;
  if (why) {
    // A writer's: never the installation's own, which is only read.
    const WritePlace w = get_place_to_write(get_install_path() + "Userdata/matlib/");
    if (w.err) {
      *why = w.copy + ": " + filefun::error_text(w.err);
      return {};
    }
    p = w.place;
  } else {
    p = writable("Userdata/") + "matlib/";
  }
  if (filefun::ensure_path(p)) return p;
  if (why) {
    // Made once more for the system's reason, which the folder helpers keep to themselves.
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    *why = p + ": " + (ec ? ec.message() : filefun::error_text(ENOTDIR));
  }
  return {};
}

namespace {

// The shared working folder that holds every process's own one.
std::string lfd_work_folder() {
  const std::string priv = platform::folders::private_work_folder();
  return priv.empty() ? std::string() : priv + lf::fs::kWorkFolderName + "/";
}

}  // namespace

std::string appinfo::get_lfd_temp_path() {
  const std::string work = lfd_work_folder();
  return work.empty() ? std::string() : platform::folders::process_folder(work);
}

void appinfo::remove_lfd_temp_path() {
  const std::string work = lfd_work_folder();
  if (!work.empty()) platform::folders::remove_process_folder(work);
}

void appinfo::remove_abandoned_lfd_temp_paths() {
  platform::folders::remove_abandoned_private_folders();
  const std::string work = lfd_work_folder();
  if (!work.empty()) platform::folders::remove_abandoned_process_folders(work);
}

std::string appinfo::get_lfd_texture_path(const std::string& scene) {
  const std::string stem = filefun::get_rename_ext_file(filefun::convert_to_long_file_name(scene), "");
  return platform::folders::path_beside(stem, "_textures") + "/";
}

int appinfo::delete_project_if_in_lfd_temp_path(const std::string& sweeper_program, const std::string& project) {
  if (project.empty()) return 0;
  const std::string temp = lf::fs::real_folder(get_lfd_temp_path());
  std::string folder = lf::fs::real_folder(filefun::get_file_path(project));
  if (temp.empty() || folder.empty()) return 0;
  // Only a strict sub-folder goes, never the working folder itself.
  if (!lf::fs::is_strictly_inside(folder, temp)) return 0;
  for (;;) {
    std::string up = folder.substr(0, folder.find_last_of('/'));
    if (up == temp) break;
    folder = up;
  }
  filefun::delete_self_path(sweeper_program, folder + "/");
  return 1;
}

const char* GetCpuType() {
  static std::string buffer;
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  std::string name = platform::registry::processor_name();
  buffer = name.empty() ? std::string("未知Cpu") : cut_utf8(name, 63);
  return buffer.c_str();
}

const char* GetCpuMainFrequency() {
  static char buffer[64];
  double mhz = 0;
#if defined(__x86_64__) || defined(__i386__)
  const double t0 = platform::clock::seconds();
  const unsigned long long c0 = __rdtsc();
  platform::clock::sleep_ms(100);
  const unsigned long long c1 = __rdtsc();
  const double elapsed = platform::clock::seconds() - t0;
  if (elapsed > 0) mhz = static_cast<double>(c1 - c0) / elapsed / 1e6;
#else
  platform::clock::sleep_ms(100);
#endif
  const long long tenths = static_cast<long long>(mhz * 10.0 + 0.5);
  std::snprintf(buffer, sizeof buffer, "%lld.%lld MHz", tenths / 10, tenths % 10);
  return buffer;
}

std::int64_t get_total_video_mem_in_bytes() {
  constexpr std::int64_t kDefault = 32000000;
  platform::ini::Document doc;
  if (!doc.load(platform::ini::resolve_path("gpuprobe.ini"))) return kDefault;
  std::optional<std::string> v = doc.get("video_card", "total_mem");
  if (!v || v->empty()) return kDefault;
  // The leading integer, as the classic reader took it.
  const char* p = v->data();
  const char* end = p + v->size();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p < end && *p == '+') ++p;
  std::int64_t n = 0;
  if (std::from_chars(p, end, n).ec != std::errc()) return 0;
  // The first probe wrote the size as a 32-bit "%d": sizes of 2 GB and more
  // came out negative. They are the same bytes read as unsigned.
  if (n < 0 && n >= INT32_MIN) n += std::int64_t(1) << 32;
  return n;
}

void invoke_gpuprobe_info_app() {
  const std::string folder = appinfo::get_install_path();
  const std::string probe = folder + "gpuprobe.dll";
  if (!filefun::file_exist(probe)) return;
  platform::process::start_detached(probe, {}, folder);
}
