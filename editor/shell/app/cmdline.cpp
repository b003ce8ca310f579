/*
 * Sorts the arguments into flags and scene paths and acts on each in turn through two callbacks,
 * which a caller may replace or empty. ParseCommandLine asks IsFlag, strips the leading sign and
 * hands the rest to ParseParam. Order matters: the flag clears the name of the scene open at that
 * moment, so a scene named after it keeps its own.
 */
#include "editor/shell/app/cmdline.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/file/filefun.h"
#include "editor/shell/app/app.h"
#include "editor/shell/world/world.h"

namespace {

bool equals_no_case(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && b[i] == '\0';
}

}  // namespace

CMyCmdLineInfo::CMyCmdLineInfo() {
  open_scene = [](const std::string& path) { OpenSceneFile(path); };
  clear_project_name = []() {
    if (g_world) g_world->set_project_filename("");
  };
}

void CMyCmdLineInfo::ParseParam(const std::string& param, bool flag, bool) {
  if (flag) {
    if (equals_no_case(param, "OPEN_FROM_MAX_EXPORT") && clear_project_name) clear_project_name();
    return;
  }
  if (param.empty()) return;
  // A relative path names a file in the folder the editor was started in;
  // the scene is remembered (recent list, title) by its full path.
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(param, ec).lexically_normal();
  // When absolute() fails, full is empty, so the argument is passed on as typed.
  if (open_scene) open_scene(filefun::convert_to_long_file_name(ec ? param : full.string()));
}

bool CMyCmdLineInfo::IsFlag(const std::string& arg) {
  if (arg.empty()) return false;
  if (arg[0] == '-') return true;
  if (arg[0] != '/' || arg.size() < 2) return false;
  // "/scenes/a" has a second slash and is a path; "/x" goes on to the disk test, where an error
  // also counts as not existing.
  if (arg.find('/', 1) != std::string::npos) return false;
  std::error_code ec;
  return !std::filesystem::exists(arg, ec);
}

void CMyCmdLineInfo::ParseCommandLine(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool last = i + 1 == args.size();
    if (IsFlag(a))
      ParseParam(a.substr(1), true, last);
    else
      ParseParam(a, false, last);
  }
}
