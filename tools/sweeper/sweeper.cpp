// sweeper PATH
// sweeper --check PATH
//
// Deletes the folder PATH (double quotes around it are trimmed) when it is
// an absolute path that resolves strictly inside the system's private
// working folder "~pmetdfl" under the temporary folder ($TMPDIR, else /tmp).
// Wildcards, relative paths, "." and "..", roots, plain files and symbolic
// links are refused. Each try comes after a 100 ms wait, up to 30 tries;
// symbolic links inside the folder are removed as links, never followed.
// With --check nothing is deleted: the exit code only tells whether PATH
// would be.
//
// Exit codes: 0 deleted (or allowed, with --check), 1 still there after the
// last try, 2 refused; both failures are said on the standard error with
// the folder and the reason.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>

#include "core/file/safedelete.h"

namespace {

constexpr int kTries = 30;
constexpr auto kWait = std::chrono::milliseconds(100);

std::string temp_folder() {
  const char* t = std::getenv("TMPDIR");
  if (t && t[0] == '/') return t;
  return "/tmp";
}

std::string trim_quotes(std::string s) {
  std::size_t a = 0;
  while (a < s.size() && s[a] == '"') ++a;
  std::size_t b = s.size();
  while (b > a && s[b - 1] == '"') --b;
  return s.substr(a, b - a);
}

bool gone(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  bool check_only = false;
  if (argc > 1 && std::strcmp(argv[1], "--check") == 0) {
    check_only = true;
    first = 2;
  }
  if (argc != first + 1) {
    std::fprintf(stderr, "usage: sweeper [--check] FOLDER\n");
    return 2;
  }
  const std::string path = trim_quotes(argv[first]);
  std::string resolved, why;
  if (!lf::fs::sweep_target_allowed(path, temp_folder(), &resolved, &why)) {
    if (!check_only) std::fprintf(stderr, "sweeper: %s: %s\n", path.c_str(), why.c_str());
    return 2;
  }
  if (check_only) return 0;

  std::error_code ec;
  for (int i = 0; i < kTries; ++i) {
    std::this_thread::sleep_for(kWait);
    // Checked again before every try: the tree may have changed meanwhile.
    if (!lf::fs::sweep_target_allowed(path, temp_folder(), &resolved, &why)) return gone(resolved) ? 0 : 2;
    ec.clear();
    if (lf::fs::remove_tree_nofollow(resolved, ec) || gone(resolved)) return 0;
  }
  std::fprintf(stderr, "sweeper: %s: %s\n", path.c_str(), ec ? ec.message().c_str() : "still there");
  return 1;
}
