// GpuProbe: asks the GL driver (GLX_MESA_query_renderer, then
// GL_NVX_gpu_memory_info), else the kernel (sysfs), for the total video
// memory and writes it in bytes to "gpuprobe.ini" in the Windows folder:
// [video_card] total_mem=<bytes>. When nothing can be learned it writes
// nothing, so readers keep what they had (their default when the file was
// never written). No window; exit code 0, or 1 with a line on the standard
// error (the file and the system's reason) when the file cannot be written.
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/folders/folders.h"
#include "platform/ini/ini.h"
#include "platform/gfx/sanitizer_options.h"
#include "platform/userfile/userfile.h"
#include "tools/gpuprobe/glxquery.h"

namespace {

bool has_display() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

std::int64_t ask_gl(int argc, char** argv) {
  // A display that cannot be reached must not end the program: fall back to
  // the off-screen platform, which simply has no GL.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    const char* x = std::getenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", (x && *x) ? "xcb;offscreen" : "wayland;offscreen");
  }
  QGuiApplication app(argc, argv);
  QOpenGLContext ctx;
  if (!ctx.create()) return -1;
  QOffscreenSurface surface;
  surface.setFormat(ctx.format());
  surface.create();
  if (!surface.isValid() || !ctx.makeCurrent(&surface)) return -1;
  std::int64_t bytes = gpuprobe::glx_video_memory();
  if (bytes <= 0) bytes = gpuprobe::nvx_video_memory();
  ctx.doneCurrent();
  gfx::keep_gl_driver_loaded();
  return bytes;
}

}  // namespace

// Under the leak checker (sanitizer builds): Mesa's GL driver keeps small
// allocations for the life of the process; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\n"
         "leak:libgallium\n"
         "leak:libGLX_mesa.so\n"
         "leak:libLLVM\n";
}

int main(int argc, char** argv) {
  std::int64_t bytes = has_display() ? ask_gl(argc, argv) : -1;
  if (bytes <= 0) bytes = gpuprobe::sysfs_video_memory();
  if (bytes <= 0) return 0;
  // The file is replaced whole or stays as it was. Nobody waits for the
  // probe, so a file it cannot write is said on the standard error.
  int err = 0;
  if (!platform::ini::set_string("gpuprobe.ini", "video_card", "total_mem",
                                 platform::ini::format_int(static_cast<long long>(bytes)), &err)) {
    // Named without making the settings folder again: a failed first write
    // has taken it away.
    const std::string file = platform::folders::windows_folder_name() + "gpuprobe.ini";
    std::string why = platform::userfile::error_text(err);
    // A settings folder that could not be made hides the reason behind a
    // missing folder: the nearest folder that is there tells it.
    if (err == ENOENT) {
      const std::string real = platform::folders::write_failure_reason(platform::folders::windows_folder_name(), 64);
      if (!real.empty()) why = real;
    }
    std::fprintf(stderr, "gpuprobe: the video memory size was not recorded: %s: %s\n", file.c_str(), why.c_str());
    return 1;
  }
  return 0;
}
