// A stand-in for an outside program that tests start: it writes how many
// arguments it got and each of them, one a line, into the file named by
// LF_ARG_RECORD_FILE (written whole, then renamed into place, so a reader
// never sees half of it). Without the variable it writes nothing.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* target = std::getenv("LF_ARG_RECORD_FILE");
  if (!target || !*target) return 1;
  const std::string tmp = std::string(target) + ".part";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return 1;
  std::fprintf(f, "%d\n", argc - 1);
  for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  if (std::fclose(f) != 0) return 1;
  return std::rename(tmp.c_str(), target) == 0 ? 0 : 1;
}
