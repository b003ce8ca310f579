/*
 * Finds installed releases of the modelling program. The quick search walks the folders under the
 * search roots for each release's shortcut, follows it to the program, and fills in the folder
 * only when the version record inside the program confirms the release. Folders kept in the
 * configuration pass the same check when they are read back. The walk runs on the caller's thread
 * and handles Qt events as it goes, so other code can ask it to stop through the state that
 * max_search() shares.
 */
#include "maxplug/installer/maxfinder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/file/filefun.h"
#include "maxplug/fileversion.h"
#include "maxplug/installer/shelllink.h"
#include "maxplug/lfxmaxcfg.h"
#include "platform/folders/folders.h"
#include "platform/ini/ini.h"
#include "platform/ui/ui.h"

namespace {

std::vector<std::string> g_roots;  // empty: the default roots

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names pass through
// unharmed.
std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// readdir gives names in no fixed order; sorting them makes the search find the same first match
// on every run. A folder that cannot be opened counts as empty, so the search goes on past it.
std::vector<std::string> sorted_entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Does nothing without a Qt application, so the search also works outside the dialog.
void handle_pending_events() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

namespace fs = std::filesystem;

// A shell-link file is small; anything much larger is no link.
constexpr std::uintmax_t kMaxLinkBytes = 1 << 20;

// The size is asked first, so a huge file that merely has a link's name is never loaded. A missing
// path or a folder fails at that step too.
bool read_small_file(const std::string& path, std::string& bytes) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size > kMaxLinkBytes) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A path that may be spelt in other letter cases on the disk: the disk's
// spelling when there is one, else the path as it stands.
std::string on_disk(const fs::path& p) {
  const std::string lexical = p.lexically_normal().string();
  const std::string real = filefun::find_real_path(lexical);
  return real.empty() ? lexical : real;
}

// The compatibility prefix holding `folder`: the nearest folder above it
// (or itself) with a "drive_c" folder in it; "" outside of one.
fs::path prefix_of(const fs::path& folder) {
  std::error_code ec;
  for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
    if (fs::is_directory(p / "drive_c", ec)) return p;
    // The parent of "/" is "/" itself; without this break the loop would not end.
    if (p == p.parent_path()) break;
  }
  return {};
}

// A Windows path ("C:\\Program Files\\...") as a path of this machine,
// through the drives of the compatibility prefix: its "dosdevices" entry for
// the drive, else "drive_c" for C:. "" for anything else (no prefix, another
// drive, a network path).
std::string windows_to_local(const std::string& win, const fs::path& prefix) {
  if (prefix.empty() || win.size() < 2 || win[1] != ':' || !std::isalpha(static_cast<unsigned char>(win[0])))
    return {};
  const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(win[0])));
  std::error_code ec;
  fs::path root;
  const fs::path device = prefix / "dosdevices" / std::string{drive, ':'};
  // The drive entry may be a symbolic link, so it is resolved to the real folder. If that fails
  // root stays empty, and drive C can still fall back to drive_c below.
  if (fs::exists(device, ec)) root = fs::canonical(device, ec);
  if (root.empty() && drive == 'c') root = prefix / "drive_c";
  if (root.empty()) return {};
  fs::path out = root;
  const std::string rest = filefun::normalize_path(win.substr(2));
  std::size_t at = 0;
  // Appends the parts one by one and skips empty ones: "/Program Files/x" adds "Program Files",
  // then "x". Appending the text whole would not do, since a leading slash makes the path operator
  // drop root. The last part sets at beyond the end, which stops the loop.
  while (at <= rest.size()) {
    const std::size_t slash = std::min(rest.find('/', at), rest.size());
    if (slash > at) out /= rest.substr(at, slash - at);
    at = slash + 1;
  }
  return on_disk(out);
}

bool exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

// Where a shell-link file leads: its local path, else its path relative to
// the link's own folder, else its working folder with the target's name,
// the first of them that exists; when none does, the first there is.
std::string resolve_link_file(const std::string& link, const shell_link_paths& paths) {
  const fs::path folder = fs::path(link).parent_path();
  const fs::path prefix = prefix_of(folder);
  std::vector<std::string> candidates;
  // This may add an empty string when the drive has no local folder; both loops at the end pass
  // over it.
  if (!paths.local_base_path.empty()) candidates.push_back(windows_to_local(paths.local_base_path, prefix));
  if (!paths.relative_path.empty())
    candidates.push_back(on_disk(folder / filefun::normalize_path(paths.relative_path)));
  const std::string named = !paths.relative_path.empty() ? paths.relative_path : paths.local_base_path;
  if (!paths.working_dir.empty() && !named.empty()) {
    const std::string dir = windows_to_local(paths.working_dir, prefix);
    if (!dir.empty()) candidates.push_back(on_disk(fs::path(dir) / filefun::get_pure_filename(named, 1)));
  }
  for (const std::string& c : candidates)
    if (exists(c)) return c;
  for (const std::string& c : candidates)
    if (!c.empty()) return c;
  return {};
}

}  // namespace

// The upper 16 bits of the file version's first word are the major number: 0x00060000 gives 6.
// Zero means that no version could be read.
int get_max_version(const std::string& exe) {
  maxplug::FixedVersion v;
  if (!maxplug::read_fixed_version(exe, v)) return 0;
  return static_cast<int>(v.file_ms >> 16);
}

// Returns the major version found, or 0 if this is no program folder. The cheap tests for names
// come first, because reading the version may scan far into the program file. Callers still have
// to compare the result with the release they want.
int check_max_folder(const std::string& folder) {
  if (folder.empty()) return 0;
  const std::string f = platform::folders::with_slash(folder);
  if (!filefun::path_exist(f) || !filefun::path_exist(f + "stdplugs/")) return 0;
  if (!filefun::file_exist(f + "3dsmax.exe") || !filefun::file_exist(f + "3dsmax.ini")) return 0;
  return get_max_version(f + "3dsmax.exe");
}

// Release n goes to slot n - kFirstMax, so the array must list the strings in release order and
// cover the whole range. A saved folder that no longer holds its release comes back empty.
void read_max_paths(std::string& max5, std::string& max6, std::string& max7, std::string& max8) {
  std::string* out[] = {&max5, &max6, &max7, &max8};
  for (int n = maxplug::kFirstMax; n <= maxplug::kLastMax; ++n) {
    const std::string key = "max" + std::to_string(n) + "_path";
    std::string folder = platform::ini::get_string(maxplug::kCfgFile, maxplug::kCfgSection, key);
    *out[n - maxplug::kFirstMax] = check_max_folder(folder) == n ? folder : std::string();
  }
}

// Takes a symbolic link or a shell-link file and returns the path it leads to, which need not
// exist; an empty string means that it leads nowhere known.
std::string resolve_shortcut(const std::string& link) {
  struct stat st;
  if (lstat(link.c_str(), &st) != 0) return {};
  std::string file = link;
  if (S_ISLNK(st.st_mode)) {
    // Some file systems report a link size of 0, hence the 256. The extra byte shows a cut-off
    // result: for a size of 20 the buffer holds 21, and a readlink that fills all 21 may have lost
    // the rest.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
    const ssize_t n = readlink(link.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return {};
    target.resize(static_cast<std::size_t>(n));
    // A relative link target counts from the folder that holds the link, not from the working
    // folder.
    if (target[0] != '/') target = filefun::get_file_path(link) + target;
    // A symbolic link to the program itself leads there; one to a
    // shell-link file leads where that file does.
    if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return target;
    std::string bytes;
    if (!read_small_file(target, bytes) || !looks_like_shell_link(bytes)) return target;
    // From here the shell-link file stands in for the symbolic link, so its relative path is taken
    // from its own folder.
    file = target;
  } else if (!S_ISREG(st.st_mode)) {
    return {};
  }
  std::string bytes;
  shell_link_paths paths;
  if (!read_small_file(file, bytes) || !read_shell_link(bytes, paths)) return {};
  return resolve_link_file(file, paths);
}

max_search_state& max_search() {
  static max_search_state state;
  return state;
}

// By default the search starts one level above the home folder, so a HOME of /home/user searches
// /home/. A HOME made only of slashes has nothing above it and gives "/"; one that is unset or not
// absolute gives "/home/".
std::vector<std::string> max_search_roots() {
  if (!g_roots.empty()) return g_roots;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return {"/home/"};
  const std::string h = home;
  if (h.find_first_not_of('/') == std::string::npos) return {"/"};
  return {filefun::get_up_level_path(h)};
}

void set_max_search_roots(const std::vector<std::string>& roots) { g_roots = roots; }

// Finishes each level of folders before going deeper, so the match nearest to the roots wins.
// Names are compared without regard to ASCII case, and the match may be of any file type. Returns
// 0 both when nothing is found and when the search was stopped.
int find_file_breadth_first(const std::vector<std::string>& roots, const std::string& name, std::string& found) {
  platform::ui::WaitCursor wait;
  const std::string wanted = ascii_lower(name);
  struct Folder {
    std::string path;
    dev_t device;
  };
  std::vector<Folder> level;
  for (const std::string& r : roots) {
    struct stat st;
    if (stat(r.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      level.push_back({platform::folders::with_slash(r), st.st_dev});
  }
  max_search_state& state = max_search();
  while (!level.empty()) {
    std::vector<Folder> next;
    for (const Folder& f : level) {
      if (state.status) state.status->setText(QString::fromStdString(f.path));
      for (const std::string& entry : sorted_entries(f.path)) {
        // Done for every entry, so that a stop request takes effect even in the middle of a large
        // folder.
        handle_pending_events();
        if (state.stop_requested) return 0;
        const std::string path = f.path + entry;
        if (ascii_lower(entry) == wanted) {
          found = path;
          return 1;
        }
        // lstat does not follow symbolic links, so linked folders are not entered and cannot lead
        // the walk in circles. The device test keeps it on the file system of its root, out of
        // other mounts.
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == f.device)
          next.push_back({path + "/", f.device});
      }
    }
    level.swap(next);
  }
  return 0;
}

void quick_search_max_folders(QLineEdit* max5, QLineEdit* max6, QLineEdit* max7, QLineEdit* max8) {
  max_search_state& state = max_search();
  state.running = true;
  // Cleared once before the loop and not for each release: after a stop, the searches for the
  // remaining releases also end at their first entry.
  state.stop_requested = false;
  QLineEdit* edits[] = {max5, max6, max7, max8};
  const std::vector<std::string> roots = max_search_roots();
  for (int n = maxplug::kFirstMax; n <= maxplug::kLastMax; ++n) {
    std::string link;
    if (!find_file_breadth_first(roots, "3ds max " + std::to_string(n) + ".lnk", link)) continue;
    const std::string target = resolve_shortcut(link);
    if (target.empty()) continue;
    const std::string folder = filefun::get_file_path(target);
    QLineEdit* edit = edits[n - maxplug::kFirstMax];
    // A shortcut's name proves nothing, so one called "3ds max 6.lnk" fills the field only if the
    // program it leads to reports version 6. Otherwise the field keeps its text.
    if (check_max_folder(folder) == n && edit) edit->setText(QString::fromStdString(folder));
  }
  state.running = false;
}
