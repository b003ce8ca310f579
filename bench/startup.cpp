// Start-up of LFD-Studio: the time from starting the program to its first
// drawn frame on the demo scene ("--lf-first-frame" ends it there), against
// starting a bare Qt program that opens one window with a GL context and
// draws one frame into it (bench_startup_bare beside this program, which
// links nothing but Qt's GUI module and GL). Both are whole processes started
// the same way, in turn (bench/compare.h); the ratio is the editor's time over
// the bare window's, the median of the rounds. Needs a display.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/compare.h"
#include "platform/process/process.h"

namespace fs = std::filesystem;

namespace {

std::string self_path() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).string();
}

// The installation folder beside the benchmarks' folder (build/bin).
fs::path bin_dir() { return fs::path(self_path()).parent_path().parent_path() / "bin"; }

// One whole run of a program; any failure ends the benchmark, since a
// failed start would be timed as a fast one.
void run_program(const std::string& program, const std::vector<std::string>& args) {
  const platform::process::Result r = platform::process::run(program, args, 120000);
  if (!r.started || !r.exited || r.exit_code != 0) {
    std::fprintf(stderr, "failed: %s\n", program.c_str());
    std::exit(1);
  }
}

}  // namespace

int main() {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "no display (run it under scripts/with-xvfb.sh)\n");
    return 1;
  }

  // The editor keeps its profile and working files away from the user's.
  char dir_template[] = "/tmp/lf_bench_startup_XXXXXX";
  const char* dir = ::mkdtemp(dir_template);
  if (dir) {
    setenv("XDG_CONFIG_HOME", (std::string(dir) + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (std::string(dir) + "/data").c_str(), 1);
    setenv("TMPDIR", dir, 1);
  }

  const fs::path studio = bin_dir() / "lfd-studio";
  const fs::path scene = bin_dir() / "demo.lfd";
  const fs::path bare = fs::path(self_path()).parent_path() / "bench_startup_bare";
  std::vector<std::string> studio_args = {"--lf-first-frame"};
  if (fs::exists(scene)) studio_args.push_back(scene.string());
  // The programs' files and the scene's are read once before timing, so
  // neither side pays for the first read from disk.
  std::vector<char> buffer;
  for (const fs::path& f : {studio, scene, bare})
    if (fs::exists(f)) lfbench::pread_whole(f.string(), buffer);

  const lfbench::Comparison c = lfbench::compare([&] { run_program(studio.string(), studio_args); },
                                                 [&] { run_program(bare.string(), {}); }, 15);
  lfbench::print("start-up (process start to first drawn frame on the demo scene / bare Qt GL window)", c);
  std::printf("ratio: %.2f\n", c.ratio);
  if (dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return 0;
}
