// Fuzzes the animated texture reader: the ini text, the frame keys and the
// timing built from them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "render/atx/atxfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Frame files are looked up in a folder that does not exist, so nothing
  // outside the input is read.
  CAtxFile atx;
  std::string error;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (atx.load_atx_from_bytes("/nonexistent-lf-fuzz/anim.atx", bytes, &error, 0)) {
    const CFrameTimeMan& t = atx.get_tman();
    if (t.get_frame_starts().size() != atx.get_child_files().size()) __builtin_trap();
    volatile int sink = 0;
    for (long long at : {0LL, 1LL, 999LL, -7LL, 123456789012LL, (long long)t.get_total_time()}) {
      const int frame = t.find_frame_index(at);
      if (frame < -1 || frame >= int(t.get_frame_starts().size())) __builtin_trap();
      sink = sink + frame;
    }
    const std::string folder = "/nonexistent-lf-fuzz/";
    for (const std::string& name : atx.get_child_files()) {
      if (name.compare(0, folder.size(), folder) != 0) __builtin_trap();
      const std::string rest = name.substr(folder.size());
      if (rest.find_first_of("/\\") != std::string::npos || rest == "." || rest == "..") __builtin_trap();
    }
  }
  return 0;
}
