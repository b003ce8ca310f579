// The members of filefun that reach the system's folders and start programs.
#include "core/file/filefun.h"

#include <unistd.h>

#include <climits>
#include <string>

#include "platform/folders/folders.h"
#include "platform/process/process.h"
#include "platform/ui/ui.h"

std::string filefun::get_windows_path() { return platform::folders::windows_folder(); }

std::string filefun::get_module_filename() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string filefun::get_module_path() {
  // lfcore's own folder: the installation folder of every program that links it.
  static const char anchor = 0;
  return platform::folders::module_folder_of(&anchor);
}

void filefun::shell_open_file(const std::string& file, const std::string& params, int /*show*/) {
  // With a parameter text the file is a program to start on it; the text is
  // its one argument, never split or seen by a shell.
  if (!params.empty()) {
    platform::process::start_detached(normalize_path(file), {params});
    return;
  }
  platform::process::open_with_desktop(normalize_path(file));
}

int filefun::delete_self_path(const std::string& sweeper_program, const std::string& folder) {
  if (!path_exist(folder)) return 1;
  if (!file_exist(sweeper_program)) {
    platform::ui::message_box(sweeper_program + ", not exist");
    return 0;
  }
  // Started where it is installed, with the folder as its one argument.
  return platform::process::start_detached(normalize_path(sweeper_program), {normalize_path(folder)}) ? 1 : 0;
}
