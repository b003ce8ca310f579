/*
 * Opens the codec libraries on the first call of functions() or available(), looks up each listed
 * function by name and keeps that one result, good or bad.
 */
#include "platform/media/codeclibs.h"

#include <dlfcn.h>

#include <atomic>

namespace platform::codeclibs {

namespace {

#define LF_STR2(x) #x
// The extra step expands the version macro before # quotes it: a major of 59 gives "59", not the
// macro's name.
#define LF_STR(x) LF_STR2(x)

// The libraries by the major versions we were built against, dependencies
// first. RTLD_GLOBAL: test helpers find further functions among them.
const char* const kLibraries[] = {
    "libavutil.so." LF_STR(LIBAVUTIL_VERSION_MAJOR),         "libswresample.so." LF_STR(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." LF_STR(LIBSWSCALE_VERSION_MAJOR),       "libavcodec.so." LF_STR(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." LF_STR(LIBAVFORMAT_VERSION_MAJOR),
};

std::atomic<bool> g_loaded{false};

struct Loaded {
  Functions f;
  bool ok = false;
};

Loaded load() {
  Loaded l;
  for (const char* lib : kLibraries)
    if (!dlopen(lib, RTLD_NOW | RTLD_GLOBAL)) return l;
  // Filled apart from `l`, so one missing symbol leaves every returned pointer null.
  Functions f;
  bool all = true;
#define LF_CODEC_FIND(name)                                                  \
  f.p_##name = reinterpret_cast<decltype(&::name)>(dlsym(RTLD_DEFAULT, #name)); \
  all = all && f.p_##name;
  LF_CODEC_FUNCTIONS(LF_CODEC_FIND)
#undef LF_CODEC_FIND
  if (all) {
    l.f = f;
    l.ok = true;
    g_loaded = true;
  }
  return l;
}

const Loaded& state() {
  // Threads racing here wait for one load; a failed one is not tried again.
  static const Loaded l = load();
  return l;
}

}  // namespace

const Functions& functions() { return state().f; }
bool available() { return state().ok; }
bool loaded() { return g_loaded; }

}  // namespace platform::codeclibs
