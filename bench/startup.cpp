// Start-up of LFD-Studio: the time from starting the program to its first
// drawn frame on the demo scene ("--lf-first-frame" ends it there), against
// starting a bare Qt program that opens one window with a GL context and
// draws one frame into it (this program itself, started with
// "--bare-gl-window"). Both are whole processes started the same way, in
// turn (bench/compare.h); the ratio is the editor's time over the bare
// window's, the median of the rounds. Needs a display.
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QWindow>

#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

int bare_gl_window(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QWindow window;
  window.setSurfaceType(QSurface::OpenGLSurface);
  window.resize(800, 600);
  window.show();
  QOpenGLContext context;
  if (!context.create()) return 1;
  while (!window.isExposed()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (!context.makeCurrent(&window)) return 1;
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  context.swapBuffers(&window);
  glFinish();
  return 0;
}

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

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--bare-gl-window") == 0) return bare_gl_window(argc, argv);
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
  std::vector<std::string> studio_args = {"--lf-first-frame"};
  if (fs::exists(scene)) studio_args.push_back(scene.string());
  // The programs' files and the scene's are read once before timing, so
  // neither side pays for the first read from disk.
  std::vector<char> buffer;
  for (const fs::path& f : {studio, scene, fs::path(self_path())})
    if (fs::exists(f)) lfbench::pread_whole(f.string(), buffer);

  const lfbench::Comparison c = lfbench::compare([&] { run_program(studio.string(), studio_args); },
                                                 [&] { run_program(self_path(), {"--bare-gl-window"}); }, 15);
  lfbench::print("start-up (process start to first drawn frame on the demo scene / bare Qt GL window)", c);
  std::printf("ratio: %.2f\n", c.ratio);
  if (dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return 0;
}
