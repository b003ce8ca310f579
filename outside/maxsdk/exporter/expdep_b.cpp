// A library a test exporter needs at the end of a chain: it says its word,
// and its unloading prints "lfexpdep_b unloaded".
#include <cstdio>

extern "C" __attribute__((visibility("default"))) const char* lfexpdep_b_word() { return "b"; }

__attribute__((destructor)) static void on_unload() {
  std::printf("lfexpdep_b\tunloaded\n");
  std::fflush(stdout);
}
