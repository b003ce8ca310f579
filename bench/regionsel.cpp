// The region selection test on a grid mesh of a million shared vertices
// (each used by up to six triangles) lying wholly inside the region under
// the contain rule, so every vertex is decided: the tool's walk, which
// projects each vertex once, against projecting every index of the faces.
// Prints "ratio:" walk time over the baseline's (lower is better).
#include <benchmark/benchmark.h>

#include <QPoint>
#include <QRegion>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/recorder.h"
#include "editor/shell/tools/select.h"
#include "render/vport/vport.h"

namespace {

constexpr int kSide = 1000;  // vertices per side: 1,000,000 in all

struct Grid {
  std::vector<VEC> vertices;
  std::vector<std::uint32_t> indices;
  CBaseVport view;
  QRegion region;
  RegionMeshData data;

  Grid() {
    vertices.reserve(std::size_t(kSide) * kSide);
    for (int z = 0; z < kSide; ++z)
      for (int x = 0; x < kSide; ++x) vertices.emplace_back(float(x), float(z), 0.0f);
    indices.reserve(std::size_t(kSide - 1) * (kSide - 1) * 6);
    for (int z = 0; z + 1 < kSide; ++z)
      for (int x = 0; x + 1 < kSide; ++x) {
        const std::uint32_t i = std::uint32_t(z * kSide + x);
        indices.insert(indices.end(), {i, i + kSide, i + 1, i + 1, i + kSide, i + kSide + 1});
      }
    // A camera looking at the grid from in front, the whole grid in view.
    view.update_aera_for_client_size(800, 800);
    CCamera& cam = view.get_camera();
    cam.set_view_params(VEC(500.0f, 500.0f, -1000.0f), VEC(500.0f, 500.0f, 0.0f), VEC(0.0f, 1.0f, 0.0f));
    cam.set_proj_params(90.0f, 1.0f, 10000.0f);
    region = QRegion(QRect(1, 1, 798, 798));
    data.vertices = reinterpret_cast<const std::uint8_t*>(vertices.data());
    data.stride = sizeof(VEC);
    data.vertex_count = int(vertices.size());
    data.indices = reinterpret_cast<const std::uint8_t*>(indices.data());
    data.index32 = true;
    data.face_count = int(indices.size() / 3);
  }
};

Grid& grid() {
  static Grid g;
  return g;
}

// Every index projected and tested as it comes, shared vertices again each time.
int every_index(Grid& g) {
  const MAT w = MAT::get_identity();
  for (std::uint32_t index : g.indices) {
    VEC out;
    if (!g.view.proj_3dpos_to_screen(g.vertices[index], out, w)) return 0;
    if (!g.region.contains(QPoint(round_half_away(out.x), round_half_away(out.y)))) return 0;
  }
  return 1;
}

void BM_RegionWalk(benchmark::State& state) {
  Grid& g = grid();
  for (auto _ : state) {
    const int in = region_holds_mesh(&g.view, MAT::get_identity(), g.region, g.data, SEL_RULE_CONTAIN);
    if (!in) state.SkipWithError("the grid should lie inside the region");
    benchmark::DoNotOptimize(in);
  }
}
BENCHMARK(BM_RegionWalk)->Unit(benchmark::kMillisecond);

void BM_EveryIndex(benchmark::State& state) {
  Grid& g = grid();
  for (auto _ : state) {
    const int in = every_index(g);
    if (!in) state.SkipWithError("the grid should lie inside the region");
    benchmark::DoNotOptimize(in);
  }
}
BENCHMARK(BM_EveryIndex)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  lfbench::TimeRecorder rec;
  benchmark::RunSpecifiedBenchmarks(&rec);
  std::printf("ratio: %.3f\n", rec.ratio("BM_RegionWalk", "BM_EveryIndex"));
  return 0;
}
