// Fuzz target for the reader of a library's needs that the plug-in runs on
// the exporter it is about to load: any bytes, as the file. Every name it
// gives comes out of the file's own bytes and holds no NUL.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "maxplug/plugin/libdeps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = ::memfd_create("libdeps_read", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
  if (size && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  std::vector<std::string> names;
  if (!read_needed_libraries(path, names)) return 0;
  for (const std::string& n : names)
    if (n.size() >= size || n.find('\0') != std::string::npos) __builtin_trap();  // out of the file, up to a NUL
  return 0;
}
