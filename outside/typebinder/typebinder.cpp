// typebinder: tells the desktop that ".lfd" files are Lumenfield scenes.
//
// It writes a shared-mime-info package for the type "application/x-lumenfield-scene"
// (glob "*.lfd") into a private temporary folder and hands it to xdg-mime for
// the current user. Without xdg-mime it does nothing. It never fails loudly:
// the editor starts it at every start and relies on nothing it does, so the
// exit status only says whether a registration was made (0) or skipped (1).
//
// Arguments: none are needed; "--dry-run" prints the command it would run.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char kPackage[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <mime-type type=\"application/x-lumenfield-scene\">\n"
    "    <comment>Lumenfield scene</comment>\n"
    "    <glob pattern=\"*.lfd\"/>\n"
    "  </mime-type>\n"
    "</mime-info>\n";

// The first executable file of that name in PATH; "" when there is none.
std::string find_in_path(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string all(path);
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string dir = all.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

int run(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  bool dry_run = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--dry-run") == 0) dry_run = true;

  const std::string xdg_mime = find_in_path("xdg-mime");
  if (xdg_mime.empty()) return 1;

  const char* tmp = std::getenv("TMPDIR");
  std::string dir_template = std::string(tmp && *tmp ? tmp : "/tmp") + "/typebinder-XXXXXX";
  std::vector<char> dir_buf(dir_template.begin(), dir_template.end());
  dir_buf.push_back('\0');
  if (!::mkdtemp(dir_buf.data())) return 1;
  const std::string dir(dir_buf.data());
  // xdg-mime names the package after the file: vendor prefix, then the name.
  const std::string file = dir + "/lumenfield-scene.xml";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << kPackage;
  }
  const std::vector<std::string> args = {"install", "--mode", "user", file};
  int rc = 0;
  if (dry_run) {
    std::printf("%s", xdg_mime.c_str());
    for (const auto& a : args) std::printf(" %s", a.c_str());
    std::printf("\n");
  } else {
    rc = run(xdg_mime, args);
  }
  std::remove(file.c_str());
  ::rmdir(dir.c_str());
  return rc == 0 ? 0 : 1;
}
