// Fuzz target for the scene reader: any bytes, written to a scene file, are
// opened by a world with every part of the reader (models and their meshes,
// materials, texture names, cameras, UI pages, events). An accepted scene is
// saved again, and what was saved must open.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "outside/lf3d/world.h"
#include "platform/ui/ui.h"

namespace {

struct Setup {
  std::string folder;
  Setup() {
    // Boxes are answered at once and not shown.
    platform::ui::set_message_box_handler(
        [](const platform::ui::MessageBoxRequest&) { return platform::ui::Answer::Ok; });
    char tmpl[] = "/tmp/fuzz_scene_XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    folder = tmpl;
  }
};

bool write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  const std::string in = setup.folder + "/in.lfd";
  const std::string out = setup.folder + "/out.lfd";
  if (!write_file(in, data, size)) return 0;
  bool opened = false;
  {
    CBaseWorld world;
    opened = world.open_project(in) == 1;
    if (opened && world.save_project(out, nullptr) != 1) __builtin_trap();
  }
  if (opened) {
    CBaseWorld again;
    if (again.open_project(out) != 1) __builtin_trap();
  }
  return 0;
}
