/*
 * Looks the box function up by symbol among the process's global symbols and keeps the pointer; a
 * failed lookup is not remembered, so the next message searches again.
 */
#include "maxplug/plugin/hostbox.h"

#include <dlfcn.h>

#include <cstdio>

#include "outside/maxsdk/maxsdk.h"

namespace {
using BoxFn = int (*)(const char*, const char*, int);
BoxFn g_box = nullptr;
}  // namespace

void host_message_box(const std::string& text, const std::string& caption, int icon) {
  if (!g_box) g_box = reinterpret_cast<BoxFn>(dlsym(RTLD_DEFAULT, MAXSDK_MESSAGE_BOX_SYMBOL));
  if (g_box) {
    g_box(text.c_str(), caption.c_str(), icon);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}
