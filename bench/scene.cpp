// Scene files of the world engine against the pak layer alone, on the same
// file: a scene of 10,000 models, each with a mesh of its own (a box of 24
// vertices and 12 faces) and its material, some with events and trigger
// data, plus cameras, groups and functions.
//   open_project (read, check, build the scene)  vs  CPakFile::open of the file (eager)
//   save_project (scene to nodes to file)        vs  CPakFile::save_as of the same tree
// The ratios are the world's time over the pak layer's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/recorder.h"
#include "core/pak/pakfile.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"

namespace {

constexpr int kModels = 10000;

std::string temp_path(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/lf_bench_scene_" + std::to_string(::getpid()) + "_" + name;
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
  ~Files() {
    std::remove(scene.c_str());
    for (const char* ext : {".ini", ".script"}) std::remove((scene.substr(0, scene.size() - 4) + ext).c_str());
  }
};

Files& files() {
  static Files f;
  return f;
}

void BM_WorldOpen(benchmark::State& state) {
  CBaseWorld w;
  for (auto _ : state) {
    if (!w.open_project(files().scene)) std::abort();
    benchmark::DoNotOptimize(w.model_scene.models.data());
  }
}

void BM_PakOpen(benchmark::State& state) {
  for (auto _ : state) {
    CPakFile pak;
    if (!pak.open(files().scene, 1)) std::abort();
    benchmark::DoNotOptimize(pak.get_root());
  }
}

void BM_WorldSave(benchmark::State& state) {
  CBaseWorld w;
  if (!w.open_project(files().scene)) std::abort();
  const std::string out = temp_path("world_out.lfd");
  for (auto _ : state)
    if (!w.save_project(out, nullptr)) std::abort();
  std::remove(out.c_str());
  for (const char* ext : {".ini", ".script"}) std::remove((out.substr(0, out.size() - 4) + ext).c_str());
}

void BM_PakSave(benchmark::State& state) {
  CPakFile pak;
  if (!pak.open(files().scene, 1)) std::abort();
  const std::string out = temp_path("pak_out.lfd");
  for (auto _ : state)
    if (!pak.save_as(out)) std::abort();
  std::remove(out.c_str());
}

BENCHMARK(BM_WorldOpen)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PakOpen)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WorldSave)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PakSave)->Unit(benchmark::kMillisecond)->MinTime(1.0);

using Recorder = lfbench::TimeRecorder;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  files();
  Recorder rec;
  benchmark::RunSpecifiedBenchmarks(&rec);
  auto t = [&](const char* name) { return rec.time(name); };
  std::printf("scene: %d models, %.1f MB\n", kModels, files().bytes / 1048576.0);
  if (t("BM_PakOpen") > 0 && t("BM_WorldOpen") > 0)
    std::printf("ratio: %.2f  (open_project time / pak eager open time of the same file)\n",
                t("BM_WorldOpen") / t("BM_PakOpen"));
  if (t("BM_PakSave") > 0 && t("BM_WorldSave") > 0)
    std::printf("ratio: %.2f  (save_project time / pak save_as time of the same tree)\n",
                t("BM_WorldSave") / t("BM_PakSave"));
  benchmark::Shutdown();
  return 0;
}
