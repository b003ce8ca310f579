// Start-up of LFD-Studio: the time from starting the program to its first
// drawn frame on the demo scene ("--lf-first-frame" ends it there), against
// starting a bare Qt program that opens one window with a GL context and
// draws one frame into it (this program itself, started with
// "--bare-gl-window"). Both are whole processes started the same way.
// The ratio is the editor's time over the bare window's. Needs a display.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QWindow>

#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "bench/recorder.h"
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

void run_program(benchmark::State& state, const std::string& program, const std::vector<std::string>& args) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display (run it under scripts/with-xvfb.sh)");
    return;
  }
  for (auto _ : state) {
    const platform::process::Result r = platform::process::run(program, args, 120000);
    if (!r.started || !r.exited || r.exit_code != 0) {
      state.SkipWithError(("failed: " + program).c_str());
      return;
    }
  }
}

void BM_StudioFirstFrame(benchmark::State& state) {
  const fs::path studio = bin_dir() / "lfd-studio";
  const fs::path scene = bin_dir() / "demo.lfd";
  std::vector<std::string> args = {"--lf-first-frame"};
  if (fs::exists(scene)) args.push_back(scene.string());
  run_program(state, studio.string(), args);
}

void BM_BareGlWindow(benchmark::State& state) { run_program(state, self_path(), {"--bare-gl-window"}); }

BENCHMARK(BM_StudioFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_BareGlWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

using Recorder = lfbench::TimeRecorder;

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--bare-gl-window") == 0) return bare_gl_window(argc, argv);

  // The editor keeps its profile and working files away from the user's.
  char dir_template[] = "/tmp/lf_bench_startup_XXXXXX";
  const char* dir = ::mkdtemp(dir_template);
  if (dir) {
    setenv("XDG_CONFIG_HOME", (std::string(dir) + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (std::string(dir) + "/data").c_str(), 1);
    setenv("TMPDIR", dir, 1);
  }

  benchmark::Initialize(&argc, argv);
  Recorder rec;
  benchmark::RunSpecifiedBenchmarks(&rec);
  const double studio = rec.time("BM_StudioFirstFrame");
  const double bare = rec.time("BM_BareGlWindow");
  if (studio > 0 && bare > 0)
    std::printf("ratio: %.2f  (process start to first drawn frame on the demo scene / bare Qt GL window)\n",
                studio / bare);
  benchmark::Shutdown();
  if (dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return 0;
}
