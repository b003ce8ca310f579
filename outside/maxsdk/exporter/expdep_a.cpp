// A library a test exporter needs, which needs lfexpdep_b in turn: its word
// wraps b's, and its unloading prints "lfexpdep_a unloaded".
#include <cstdio>
#include <string>

extern "C" const char* lfexpdep_b_word();

extern "C" __attribute__((visibility("default"))) const char* lfexpdep_a_word() {
  static const std::string word = std::string("a(") + lfexpdep_b_word() + ")";
  return word.c_str();
}

__attribute__((destructor)) static void on_unload() {
  std::printf("lfexpdep_a\tunloaded\n");
  std::fflush(stdout);
}
