/*
 * Finds the size of the video memory in three independent ways: two driver extensions, which need
 * a current GL context, and the kernel's files, which need none. Each converts its answer to bytes
 * and returns -1 when it has none, so a caller can try them in turn.
 */
#include "tools/gpuprobe/glxquery.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <GL/glxext.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#ifndef GLX_RENDERER_VIDEO_MEMORY_MESA
#define GLX_RENDERER_VIDEO_MEMORY_MESA 0x8187
#endif
#ifndef GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX
#define GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX 0x9047
#endif

namespace gpuprobe {

namespace {

bool has_word(const char* list, const char* word) {
  if (!list) return false;
  const std::size_t n = std::strlen(word);
  // Only whole words count: "GL_foo" inside "GL_foo_bar" is followed by '_', not a space or the
  // end, so the search goes on one character further.
  for (const char* p = std::strstr(list, word); p; p = std::strstr(p + 1, word)) {
    const bool starts = p == list || p[-1] == ' ';
    const bool ends = p[n] == ' ' || p[n] == '\0';
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace

std::int64_t glx_video_memory() {
  Display* dpy = glXGetCurrentDisplay();
  GLXContext ctx = glXGetCurrentContext();
  if (!dpy || !ctx) return -1;
  int screen = 0;
  if (glXQueryContext(dpy, ctx, GLX_SCREEN, &screen) != Success) screen = 0;
  if (!has_word(glXQueryExtensionsString(dpy, screen), "GLX_MESA_query_renderer")) return -1;
  // A non-null pointer does not prove support, since GLX may return one for an unknown name; the
  // extension test above has to come first.
  auto query = reinterpret_cast<PFNGLXQUERYCURRENTRENDERERINTEGERMESAPROC>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXQueryCurrentRendererIntegerMESA")));
  if (!query) return -1;
  unsigned int mb[1] = {0};
  if (!query(GLX_RENDERER_VIDEO_MEMORY_MESA, mb) || mb[0] == 0) return -1;
  // Widened before multiplying: 8192 MB is 8589934592 bytes, more than 32 bits hold.
  return static_cast<std::int64_t>(mb[0]) * 1024 * 1024;
}

std::int64_t nvx_video_memory() {
  // Core profiles have no single extension string; the compatibility
  // contexts this program makes do.
  const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!has_word(ext, "GL_NVX_gpu_memory_info")) return -1;
  GLint kb = 0;
  glGetIntegerv(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, &kb);
  // An error left over from an earlier GL call also ends here as -1.
  if (glGetError() != GL_NO_ERROR || kb <= 0) return -1;
  return static_cast<std::int64_t>(kb) * 1024;
}

std::int64_t sysfs_video_memory(const std::string& drm_folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::int64_t best = -1;
  // A folder that cannot be opened gives no entries, and an error midway ends the loop with the
  // best size so far.
  for (fs::directory_iterator it(drm_folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // card0, card1...; not the connectors (card0-HDMI-A-1).
    if (name.rfind("card", 0) != 0 || name.find('-') != std::string::npos) continue;
    std::ifstream f(it->path() / "device" / "mem_info_vram_total");
    long long bytes = 0;
    if (f >> bytes && bytes > best) best = bytes;
  }
  return best > 0 ? best : -1;
}

}  // namespace gpuprobe
