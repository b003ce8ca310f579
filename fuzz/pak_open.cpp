// Fuzz target for the pak file reader: any bytes are opened lazily and
// eagerly; an accepted tree is walked and every node read in every way, then
// written again with save_as, which must open to a tree of the same shape.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/pak/pakfile.h"
#include "platform/ui/ui.h"

namespace {

// Lives as a static in the harness, so one folder serves every input of the process and goes at
// exit. rmdir removes only an empty folder, so a further file written there needs its own unlink
// here.
struct Setup {
  std::string folder;
  Setup() {
    // Boxes are answered at once and not shown.
    platform::ui::set_message_box_handler(
        [](const platform::ui::MessageBoxRequest&) { return platform::ui::Answer::Ok; });
    // mkdtemp fills in the X characters in place, so the template must be a writable array.
    char tmpl[] = "/tmp/fuzz_pak_XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    folder = tmpl;
  }
  ~Setup() {
    ::unlink((folder + "/out.tpk").c_str());
    ::rmdir(folder.c_str());
  }
};

// Keeps its own stack of nodes instead of calling itself, so a deeply nested tree costs heap and
// not call stack. The root counts too: a root with two leaves gives 3.
std::size_t walk(CPakFile& pak) {
  std::size_t count = 0;
  std::vector<CPakNode*> pending;
  if (pak.get_root()) pending.push_back(pak.get_root());
  unsigned char value[260];
  while (!pending.empty()) {
    CPakNode* n = pending.back();
    pending.pop_back();
    ++count;
    const std::string name = n->get_name();
    const int type = n->get_node_type();
    n->get_data(type, value);
    std::string text;
    n->get_text(type, text);
    if (type == NODE_BUF) {
      std::vector<std::uint8_t> b8;
      std::vector<std::uint16_t> b16;
      std::vector<float> bf;
      std::vector<VEC> bv;
      std::vector<VEC2> b2;
      std::vector<CFace> bface;
      std::vector<CGuid> bg;
      // The stored length need not divide by an element's size; only the byte reading has a size
      // that can be checked against get_length.
      n->get_buffer(&b8);
      n->get_buffer(&b16);
      n->get_buffer(&bf);
      n->get_buffer(&bv);
      n->get_buffer(&b2);
      n->get_buffer(&bface);
      n->get_buffer(&bg);
      if (b8.size() != n->get_length()) __builtin_trap();
    }
    if (type == NODE_DIR) {
      n->is_type("LF_TYPE", "CCamera");
      std::string s;
      n->get_str_node("script", s);
      for (CPakNode* c : n->get_children()) {
        n->find(c->get_name().c_str());
        pending.push_back(c);
      }
    }
  }
  pak.find_node_from_id(12345);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  // The reader takes a path, so the bytes go to a memory file named through /proc. Opening that
  // name starts at offset 0 whatever was written, and fd must stay open until both readers are
  // done.
  const int fd = ::memfd_create("pak", 0);
  if (fd < 0) return 0;
  std::size_t at = 0;
  while (at < size) {
    const ssize_t w = ::write(fd, data + at, size - at);
    if (w <= 0) break;
    at += static_cast<std::size_t>(w);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  std::size_t lazy_count = 0;
  bool lazy_ok = false;
  {
    CPakFile pak;
    lazy_ok = pak.open(path, 0) == 1;
    if (!lazy_ok && pak.get_root()) __builtin_trap();  // a refused file leaves no tree
    if (lazy_ok) lazy_count = walk(pak);
  }
  {
    CPakFile pak;
    const bool eager_ok = pak.open(path, 1) == 1;
    if (eager_ok != lazy_ok) __builtin_trap();
    if (eager_ok) {
      if (walk(pak) != lazy_count) __builtin_trap();
      const std::string out = setup.folder + "/out.tpk";
      if (pak.save_as(out) != 1) __builtin_trap();
      CPakFile again;
      if (again.open(out, 0) != 1) __builtin_trap();
      // Only the number of nodes is compared, not their names or values.
      if (walk(again) != lazy_count) __builtin_trap();
    }
  }
  ::close(fd);
  return 0;
}
