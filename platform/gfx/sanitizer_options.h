// The sanitizer runtime's options for a program that loads the GL driver
// (sanitizer builds; other builds never ask for them). Include this header in
// the one source file that holds main(): the runtime takes the hook from the
// executable, not from a library.
//
// intercept_tls_get_addr=0: the runtime keeps its own list of each thread's
// dynamic thread-local blocks, and guesses the C library's layout of a block
// from its address. A block that starts 16 bytes into a page is taken for the
// layout of C libraries older than 2.25, whose header it then reads; here that
// is the allocator's header of the block, so the leak check at exit scans a
// range with garbage bounds and its tracer dies ("Tracer caught signal 11",
// "LeakSanitizer has encountered a fatal error") after every test passed.
// Mesa's software driver gives the GL thread such a block: LLVM's one
// thread-local pointer, a 16-byte allocation that lands on that offset in
// about one run in twenty. Without the list nothing goes unchecked: those
// blocks are allocated by the C library's loader, and the leak check treats
// what the loader allocated (and what the thread's block table holds) as
// reachable and scans it.
#pragma once

#include <dlfcn.h>

extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace gfx {

// Mesa's GL libraries are unloaded when the last context and the
// application object go; a leak report made after that can no longer tell
// whose allocation it saw (the driver's frames show as an unknown module).
// Called while the driver is loaded, this keeps it for the life of the
// process, so that the leak checker names (and its suppressions skip) the
// driver's own. Loads nothing that is not loaded already.
inline void keep_gl_driver_loaded() {
  const char* libs[] = {"libGLX_mesa.so.0", "swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                        "libgallium_dri.so", "libLLVM-15.so.1", "libLLVM-14.so.1", "libglapi.so.0"};
  for (const char* lib : libs) dlopen(lib, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace gfx
