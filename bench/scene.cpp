// Scene files of the world engine against the pak layer alone, on the same
// file: a scene of 10,000 models, each with a mesh of its own (a box of 24
// vertices and 12 faces) and its material, some with events and trigger
// data, plus cameras, groups and functions.
//   open_project (read, check, build the scene)  vs  CPakFile::open of the file (eager)
//   save_project (scene to nodes to file)        vs  CPakFile::save_as of the same tree
// Each ratio is the world's time over the pak layer's: the median of rounds
// that time the two alternately in this one process (bench/compare.h).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "core/pak/pakfile.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"

namespace {

constexpr int kModels = 10000;

std::string temp_path(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/lf_bench_scene_" + std::to_string(::getpid()) + "_" + name;
}

// The scene file and its side files.
void remove_scene(const std::string& path) {
  std::remove(path.c_str());
  for (const char* ext : {".ini", ".script"}) std::remove((path.substr(0, path.size() - 4) + ext).c_str());
}

void build_scene(CBaseWorld& w) {
  w.model_scene.models.reserve(kModels);
  for (int i = 0; i < kModels; ++i) {
    auto m = IModel::create_empty(&w, "model" + std::to_string(i));
    MAT t = MAT::get_pan_matrix(static_cast<float>(i % 100) * 10.0f, 0.0f, static_cast<float>(i / 100) * 10.0f);
    m->set_wts(t);
    m->set_main_mesh(IMesh::create_from_sys_mesh(w.core, meshgen::make_box(1.0f, 1.5f, 1.0f), nullptr));
    if (i % 10 == 0) m->set_event1(IBaseEvent::create_event(EVT_SHOW_OBJ, CGuid::s_gen_new(), ""));
    if (i % 25 == 0) {
      m->dist_trigger = 1;
      m->trigger_objs = {CGuid::s_gen_new(), CGuid::s_gen_new()};
    }
    w.model_scene.models.push_back(m);
  }
  for (int i = 0; i < 20; ++i) {
    auto c = make_com_ptr(new ICamObj(&w));
    c->set_name(("Camera" + std::to_string(i + 1)).c_str());
    w.cam_scene.cams.push_back(c);
  }
  for (int g = 0; g < 50; ++g) {
    std::vector<CGuid> members;
    for (int i = g; i < kModels; i += 50 * 20) members.push_back(w.model_scene.models[i]->get_id());
    w.groups.push_back(IGroupItem::create_group(&w, "group" + std::to_string(g), members));
  }
  for (int f = 0; f < 50; ++f) {
    auto fn = IFunc::create_func("model" + std::to_string(f) + "_OnClick");
    fn->set_script("show(\"model" + std::to_string(f + 1) + "\")");
    w.config_scene.add_function(fn, 1, nullptr);
  }
}

struct Files {
  std::string scene = temp_path("scene.lfd");
  std::size_t bytes = 0;
  Files() {
    CBaseWorld w;
    build_scene(w);
    if (!w.save_project(scene, nullptr)) std::abort();
    std::FILE* f = std::fopen(scene.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    bytes = static_cast<std::size_t>(std::ftell(f));
    std::fclose(f);
  }
  ~Files() { remove_scene(scene); }
};

Files& files() {
  static Files f;
  return f;
}

// A "Vm...:" line of /proc/self/status in bytes; -1 when it cannot be read.
long long status_bytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0) return std::atoll(line.c_str() + n) * 1024;
  return -1;
}

// The memory an eager open of the file takes at its peak, over the file's
// size: the resident set's high-water mark reset just before the open, less
// the resident set before it. Every page the open touches counts (the file
// image, the node store, the tables used while reading, the heap), and none
// kept from an earlier file helps, because those are given back first.
void print_open_memory(const std::string& path, std::size_t file_bytes) {
  CPakFile::release_spare_memory();
  std::ofstream("/proc/self/clear_refs") << "5";  // the high-water mark starts again from here
  const long long before = status_bytes("VmRSS:");
  std::size_t nodes = 0, dirs = 0;
  {
    CPakFile pak;
    if (!pak.open(path, 1)) std::abort();
    std::vector<CPakNode*> pending{pak.get_root()};
    while (!pending.empty()) {
      CPakNode* n = pending.back();
      pending.pop_back();
      ++nodes;
      dirs += n->get_node_type() == NODE_DIR;
      for (CPakNode* c : n->get_children()) pending.push_back(c);
    }
  }
  const long long peak = status_bytes("VmHWM:");
  if (before < 0 || peak < 0) {
    std::printf("peak memory of the opened tree: not measured (no /proc/self/status)\n");
    return;
  }
  std::printf("nodes: %zu (%zu directories), %zu bytes a node in the store\n", nodes, dirs, sizeof(CPakNode));
  std::printf("peak memory of the opened tree / file size (aim <= 1.5): %.2f (%.1f MB over %.1f MB, resident set high-water mark)\n",
              static_cast<double>(peak - before) / static_cast<double>(file_bytes), (peak - before) / 1048576.0,
              file_bytes / 1048576.0);
}

}  // namespace

int main() {
  Files& f = files();
  // Read once before timing, so that neither side pays for the first read
  // from the disk.
  std::vector<char> buffer;
  if (lfbench::pread_whole(f.scene, buffer) < 0) return 1;
  std::printf("scene: %d models, %.1f MB\n", kModels, f.bytes / 1048576.0);
  print_open_memory(f.scene, f.bytes);

  // Rounds of a few hundred milliseconds on a shared machine: enough of them
  // that a few disturbed ones leave the median alone.
  constexpr int kRounds = 31;
  {
    CBaseWorld w;
    // The second open is the first to build a scene while another is still
    // held (the old one goes only once the new one is read): it grows the
    // heap, thousands of page faults, which no later open pays. Open twice
    // before timing, so the first timed round is not that one.
    if (!w.open_project(f.scene)) std::abort();
    const auto c = lfbench::compare(
        [&] {
          if (!w.open_project(f.scene)) std::abort();
        },
        [&] {
          CPakFile pak;
          if (!pak.open(f.scene, 1)) std::abort();
        },
        kRounds);
    lfbench::print("open_project / pak eager open of the same file", c);
  }
  {
    CBaseWorld w;
    if (!w.open_project(f.scene)) std::abort();
    CPakFile pak;
    if (!pak.open(f.scene, 1)) std::abort();
    const std::string world_out = temp_path("world_out.lfd");
    const std::string pak_out = temp_path("pak_out.lfd");
    const auto c = lfbench::compare(
        [&] {
          if (!w.save_project(world_out, nullptr)) std::abort();
        },
        [&] {
          if (!pak.save_as(pak_out)) std::abort();
        },
        kRounds);
    lfbench::print("save_project / pak save_as of the same tree", c);
    remove_scene(world_out);
    std::remove(pak_out.c_str());
  }
  return 0;
}
