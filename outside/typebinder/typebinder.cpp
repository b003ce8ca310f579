// typebinder: tells the desktop that ".lfd" files are Lumenfield scenes.
//
// It writes a shared-mime-info package for the type "application/x-lumenfield-scene"
// (glob "*.lfd") into a private temporary folder and hands it to xdg-mime for
// the current user. Without xdg-mime it does nothing. It never fails loudly:
// the editor starts it at every start and relies on nothing it does, so the
// exit status only says whether a registration was made (0) or skipped (1);
// a registration that fails is said on the standard error, with the folder
// and the system's reason.
//
// Arguments: none are needed; "--dry-run" prints the command it would run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/userfile/userfile.h"
#include "platform/folders/heldfolder.h"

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
  std::string temp_folder = tmp && *tmp ? tmp : "/tmp";
  while (temp_folder.size() > 1 && temp_folder.back() == '/') temp_folder.pop_back();
  // Said on the standard error: nobody waits for this program, and the
  // package is its own, so the temporary folder is what the user can act on.
  auto refuse = [&](int err) {
    std::fprintf(stderr, "typebinder: the .lfd scene type was not registered: %s: %s\n", temp_folder.c_str(),
                 platform::userfile::error_text(err).c_str());
    return 1;
  };
  // A run killed meanwhile left its folder: it goes now, unless a copy of
  // ours that still runs holds it. xdg-mime reads the package from ours,
  // and holds it with us while it runs.
  const platform::folders::FolderPattern pattern{"typebinder-", false};
  platform::folders::remove_abandoned_folders(temp_folder, pattern);
  platform::folders::HeldFolder held = platform::folders::HeldFolder::make(temp_folder, pattern, true);
  if (!held.held()) return refuse(errno);
  const std::string dir = held.path();
  // xdg-mime names the package after the file: vendor prefix, then the name.
  const std::string file = dir + "/lumenfield-scene.xml";
  // Only a whole package is handed on: a cut one would register nothing
  // sensible for the user.
  int err = 0;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    err = errno;
  } else {
    const char* p = kPackage;
    std::size_t left = sizeof kPackage - 1;
    while (left > 0 && !err) {
      const ssize_t n = ::write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        err = n < 0 ? errno : EIO;
        break;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && !err && errno != EINTR) err = errno;
  }
  if (err) {
    held.remove();
    return refuse(err);
  }
  const std::vector<std::string> args = {"install", "--mode", "user", file};
  int rc = 0;
  if (dry_run) {
    std::printf("%s", xdg_mime.c_str());
    for (const auto& a : args) std::printf(" %s", a.c_str());
    std::printf("\n");
  } else {
    rc = run(xdg_mime, args);
    if (rc != 0)
      std::fprintf(stderr, "typebinder: the .lfd scene type was not registered: %s install failed (%d)\n",
                   xdg_mime.c_str(), rc);
  }
  held.remove();
  return rc == 0 ? 0 : 1;
}
