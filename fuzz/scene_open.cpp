// Fuzz target for the scene reader: any bytes, as a scene file, are opened by
// a world with every part of the reader (models and their meshes, materials,
// texture names, cameras, UI pages, events). An accepted scene is saved
// again, and what was saved must open.
//
// Kept quick so that runs go deep: the two worlds are made once and emptied
// after every input (a world is costly to build and is not what is tested),
// and the input and the saved scene live in one reused folder in memory
// (/dev/shm when there is one).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/log/log.h"
#include "outside/lf3d/world.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"

namespace {

// A world that can be emptied between inputs, as opening a scene does.
class FuzzWorld : public CBaseWorld {
 public:
  void empty() {
    clear_world();
    if (core && core->log) core->log->clear_all();
  }
};

struct Setup {
  std::string in, out, out_ini;
  FuzzWorld reader, checker;
  Setup() {
    // Boxes are answered at once and not shown.
    platform::ui::set_message_box_handler(
        [](const platform::ui::MessageBoxRequest&) { return platform::ui::Answer::Ok; });
    char shm[] = "/dev/shm/fuzz_scene_XXXXXX";
    char tmp[] = "/tmp/fuzz_scene_XXXXXX";
    const char* folder = ::mkdtemp(shm);
    if (!folder) folder = ::mkdtemp(tmp);
    if (!folder) std::abort();
    dir = folder;
    setup_dir() = dir;
    in = dir + "/in.lfd";
    out = dir + "/out.lfd";
    out_ini = dir + "/out.ini";
    // The worlds are never destroyed, but their folder goes at exit.
    std::atexit([] {
      for (const char* name : {"/in.lfd", "/in.ini", "/out.lfd", "/out.ini", "/out.script"})
        ::unlink((setup_dir() + name).c_str());
      ::rmdir(setup_dir().c_str());
    });
  }
  std::string dir;
  static std::string& setup_dir();
};

std::string& Setup::setup_dir() {
  static std::string d;
  return d;
}

bool write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t at = 0;
  while (at < size) {
    const ssize_t w = ::write(fd, data + at, size - at);
    if (w <= 0) break;
    at += static_cast<std::size_t>(w);
  }
  return ::close(fd) == 0 && at == size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made on first use and never destroyed, so that no world is torn down
  // after the libraries' own statics at exit.
  static Setup* setup = new Setup();
  if (!write_file(setup->in, data, size)) return 0;
  const bool opened = setup->reader.open_project(setup->in) == 1;
  if (opened) {
    if (setup->reader.save_project(setup->out, nullptr) != 1) __builtin_trap();
    // The view settings saved beside the scene are not the input: the check
    // reads the scene file alone.
    ::unlink(setup->out_ini.c_str());
    if (setup->checker.open_project(setup->out) != 1) __builtin_trap();
    setup->checker.empty();
  }
  setup->reader.empty();
  return 0;
}
