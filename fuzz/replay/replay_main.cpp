// Replays stored inputs through a fuzz target's harness without libFuzzer:
// every file named on the command line, and every file in every folder named
// there, is handed to LLVMFuzzerTestOneInput once, in name order. A harness
// that finds a fault traps or trips a sanitizer, which fails the run; a
// folder that holds no input fails it too, so a corpus that went missing is
// noticed. Linked with each harness source into its own small program.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

bool read_file(const fs::path& path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s file-or-folder...\n", argv[0]);
    return 2;
  }
  std::size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    const fs::path arg = argv[i];
    std::vector<fs::path> inputs;
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      for (const fs::directory_entry& e : fs::directory_iterator(arg, ec))
        if (e.is_regular_file()) inputs.push_back(e.path());
      std::sort(inputs.begin(), inputs.end());
      if (inputs.empty()) {
        std::fprintf(stderr, "%s: no inputs\n", arg.c_str());
        return 1;
      }
    } else {
      inputs.push_back(arg);
    }
    for (const fs::path& p : inputs) {
      std::vector<std::uint8_t> bytes;
      if (!read_file(p, bytes)) {
        std::fprintf(stderr, "%s: cannot be read\n", p.c_str());
        return 1;
      }
      std::fprintf(stderr, "replaying %s (%zu bytes)\n", p.c_str(), bytes.size());
      // An empty vector has no data pointer; libFuzzer never passes null.
      static const std::uint8_t none = 0;
      LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
      ++replayed;
    }
  }
  std::fprintf(stderr, "%zu inputs replayed\n", replayed);
  return 0;
}
