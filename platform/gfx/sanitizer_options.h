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

extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
