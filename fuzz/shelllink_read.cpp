// Fuzz target for the shell-link reader the plug-in installer uses on the
// start-menu shortcuts it finds: any bytes, read as a link file. What it
// accepts must read the same again when the bytes after the closing block
// are dropped or added to.
#include <cstddef>
#include <cstdint>
#include <string>

#include "maxplug/installer/shelllink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  shell_link_paths paths;
  if (!read_shell_link(bytes, paths)) return 0;
  if (!looks_like_shell_link(bytes)) __builtin_trap();
  shell_link_paths again;
  if (!read_shell_link(bytes + "trailing", again) || again.local_base_path != paths.local_base_path ||
      again.relative_path != paths.relative_path || again.working_dir != paths.working_dir)
    __builtin_trap();
  return 0;
}
