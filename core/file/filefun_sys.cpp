// The members of filefun that reach the system's folders and start programs.
#include "core/file/filefun.h"

#include <dlfcn.h>
#include <spawn.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

extern char** environ;

namespace {

// Interim stand-ins until platform::folders and platform::process are on main.
std::string interim_module_folder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&interim_module_folder), &info) && info.dli_fname) {
    char* r = realpath(info.dli_fname, nullptr);
    if (r) {
      std::string s(r);
      free(r);
      return filefun::get_file_path(s);
    }
  }
  return {};
}

bool interim_start(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

}  // namespace

std::string filefun::get_windows_path() {
  const char* x = getenv("XDG_CONFIG_HOME");
  std::string base = x && *x == '/' ? std::string(x) : std::string(getenv("HOME") ? getenv("HOME") : "") + "/.config";
  return join(base, "lumenfield/");
}

std::string filefun::get_module_filename() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string filefun::get_module_path() { return interim_module_folder(); }

void filefun::shell_open_file(const std::string& file, const std::string& /*params*/, int /*show*/) {
  interim_start("/usr/bin/xdg-open", {normalize_path(file)});
}

int filefun::delete_self_path(const std::string& sweeper_program, const std::string& folder) {
  if (!path_exist(folder)) return 1;
  if (!file_exist(sweeper_program)) {
    platform::ui::message_box(sweeper_program + ", not exist");
    return 0;
  }
  return interim_start(normalize_path(sweeper_program), {normalize_path(folder)}) ? 1 : 0;
}
