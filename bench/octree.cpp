// The collision octree on closed bumpy surfaces of about 10k, 100k and 1M
// triangles: build time and ray queries per second, against testing every
// triangle (brute force) and against Embree's single-ray query
// (rtcIntersect1, nearest hit) on the same triangles and rays. Embree is
// built single-threaded so the build times compare like with like.
//
// Prints per size the ratios octree nearest-hit time / Embree time, octree
// all-hits time / Embree all-hits time (rtcIntersect1 again from just beyond
// each hit), brute force / octree, octree build / Embree build, and finally
// "ratio:" for the largest mesh's nearest-hit query against Embree (lower is
// better; 1 means as fast as Embree).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "render/octree/octree.h"
#include "render/rawmesh/rawmesh.h"

#ifdef LF_HAVE_EMBREE
#include <embree3/rtcore.h>
#endif

namespace {

// Tree limits: leaves of at most 16 faces unless deeper than 12 levels.
constexpr int kMinFaces = 16;
constexpr int kMaxDepth = 12;
constexpr int kRays = 4096;

// A sphere of radius about 10 with bumps, tessellated into about n faces.
CRawMesh make_surface(int n) {
  const int rings = std::max(4, static_cast<int>(std::sqrt(n / 4.0)));
  const int segs = std::max(4, n / (2 * rings));
  CRawMesh m;
  for (int r = 0; r <= rings; ++r) {
    const float th = static_cast<float>(M_PI) * r / rings;
    for (int s = 0; s < segs; ++s) {
      const float ph = 2.0f * static_cast<float>(M_PI) * s / segs;
      const float rad = 10.0f + 0.6f * std::sin(5 * th) * std::cos(7 * ph) + 0.2f * std::sin(23 * th + 11 * ph);
      m.positions.emplace_back(rad * std::sin(th) * std::cos(ph), rad * std::cos(th), rad * std::sin(th) * std::sin(ph));
    }
  }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segs; ++s) {
      const std::uint32_t a = r * segs + s, b = r * segs + (s + 1) % segs, c = a + segs, d = b + segs;
      if (r > 0) m.faces.emplace_back(a, b, c);
      if (r < rings - 1) m.faces.emplace_back(b, d, c);
    }
  m.face_flags.assign(m.faces.size(), 0);
  return m;
}

// Rays from a shell around the surface towards random points inside it;
// most meet the surface twice, some graze it or miss.
std::vector<CRay> make_rays(int count) {
  std::mt19937 rng(42);
  std::normal_distribution<float> g(0, 1);
  std::uniform_real_distribution<float> u(0, 1);
  std::vector<CRay> rays;
  for (int i = 0; i < count; ++i) {
    VEC o(g(rng), g(rng), g(rng));
    o = o.get_normalize() * 25.0f;
    VEC t(g(rng), g(rng), g(rng));
    t = t.get_normalize() * (11.0f * std::cbrt(u(rng)));
    rays.emplace_back(o, (t - o).get_normalize());
  }
  return rays;
}

struct Fixture {
  CRawMesh mesh;
  std::vector<CRay> rays;
  std::unique_ptr<COctree> tree;
#ifdef LF_HAVE_EMBREE
  RTCDevice device = nullptr;
  RTCScene scene = nullptr;
#endif
};

std::map<int, std::unique_ptr<Fixture>> g_fixtures;

Fixture& fixture(int n) {
  auto& f = g_fixtures[n];
  if (!f) {
    f = std::make_unique<Fixture>();
    f->mesh = make_surface(n);
    f->rays = make_rays(kRays);
  }
  return *f;
}

COctree& tree(Fixture& f) {
  if (!f.tree) {
    f.tree = std::make_unique<COctree>();
    f.tree->build_from_vbib(f.mesh, kMinFaces, kMaxDepth, 0, 1.0f, nullptr);
  }
  return *f.tree;
}

// ---------------------------------------------------------------- octree

void BM_OctreeBuild(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    COctree t;
    t.build_from_vbib(f.mesh, kMinFaces, kMaxDepth, 0, 1.0f, nullptr);
    benchmark::DoNotOptimize(t.get_root());
  }
  state.counters["faces"] = static_cast<double>(f.mesh.faces.size());
}

void BM_OctreeNearest(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  COctree& t = tree(f);
  std::vector<CRayForBox> rays(f.rays.begin(), f.rays.end());
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    OCTREE_INT_ITEM h;
    hits += t.RayTestNearest(rays[i], 0.0f, 1e30f, h);
    if (++i == rays.size()) i = 0;
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}

void BM_OctreeAllHits(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  COctree& t = tree(f);
  std::vector<CRayForBox> rays(f.rays.begin(), f.rays.end());
  std::vector<OCTREE_INT_ITEM> hits;
  hits.reserve(64);
  std::size_t i = 0, total = 0;
  for (auto _ : state) {
    hits.clear();
    t.RayTest(rays[i], 0.0f, 1e30f, hits);
    total += hits.size();
    if (++i == rays.size()) i = 0;
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations());
}

// Every triangle, keeping the nearest hit.
void BM_BruteForceNearest(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  const CRawMesh& m = f.mesh;
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    const CRay& r = f.rays[i];
    float best = 1e30f;
    bool found = false;
    for (const CFace& fc : m.faces) {
      float u, v, d;
      if (intersect_tri(m.positions[fc.idx[0]], m.positions[fc.idx[1]], m.positions[fc.idx[2]], r.origin,
                        r.direction, &u, &v, &d) &&
          d < best) {
        best = d;
        found = true;
      }
    }
    hits += found;
    if (++i == f.rays.size()) i = 0;
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}

// ---------------------------------------------------------------- Embree

#ifdef LF_HAVE_EMBREE
RTCScene embree_scene(RTCDevice dev, const CRawMesh& m) {
  RTCScene scene = rtcNewScene(dev);
  RTCGeometry geom = rtcNewGeometry(dev, RTC_GEOMETRY_TYPE_TRIANGLE);
  auto* vb = static_cast<float*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                         3 * sizeof(float), m.positions.size()));
  for (std::size_t i = 0; i < m.positions.size(); ++i) {
    vb[3 * i] = m.positions[i].x;
    vb[3 * i + 1] = m.positions[i].y;
    vb[3 * i + 2] = m.positions[i].z;
  }
  auto* ib = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                            3 * sizeof(unsigned), m.faces.size()));
  for (std::size_t i = 0; i < m.faces.size(); ++i)
    for (int k = 0; k < 3; ++k) ib[3 * i + k] = m.faces[i].idx[k];
  rtcCommitGeometry(geom);
  rtcAttachGeometry(scene, geom);
  rtcReleaseGeometry(geom);
  rtcCommitScene(scene);
  return scene;
}

RTCDevice embree_device() {
  static RTCDevice dev = rtcNewDevice("threads=1");
  return dev;
}

void BM_EmbreeBuild(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    RTCScene s = embree_scene(embree_device(), f.mesh);
    rtcReleaseScene(s);
  }
}

bool embree_nearest(RTCScene scene, const CRay& r, float& dist, unsigned& face) {
  RTCIntersectContext ctx;
  rtcInitIntersectContext(&ctx);
  RTCRayHit rh;
  rh.ray.org_x = r.origin.x;
  rh.ray.org_y = r.origin.y;
  rh.ray.org_z = r.origin.z;
  rh.ray.dir_x = r.direction.x;
  rh.ray.dir_y = r.direction.y;
  rh.ray.dir_z = r.direction.z;
  rh.ray.tnear = 0.0f;
  rh.ray.tfar = 1e30f;
  rh.ray.mask = 0xFFFFFFFFu;
  rh.ray.flags = 0;
  rh.ray.time = 0;
  rh.ray.id = 0;
  rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
  rtcIntersect1(scene, &ctx, &rh);
  dist = rh.ray.tfar;
  face = rh.hit.primID;
  return rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
}

// Every hit along the ray: the nearest, then again from just beyond it.
int embree_all_hits(RTCScene scene, const CRay& r) {
  int n = 0;
  float from = 0.0f;
  for (;;) {
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRayHit rh;
    rh.ray.org_x = r.origin.x;
    rh.ray.org_y = r.origin.y;
    rh.ray.org_z = r.origin.z;
    rh.ray.dir_x = r.direction.x;
    rh.ray.dir_y = r.direction.y;
    rh.ray.dir_z = r.direction.z;
    rh.ray.tnear = from;
    rh.ray.tfar = 1e30f;
    rh.ray.mask = 0xFFFFFFFFu;
    rh.ray.flags = 0;
    rh.ray.time = 0;
    rh.ray.id = 0;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &ctx, &rh);
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return n;
    ++n;
    from = std::nextafter(rh.ray.tfar, 1e30f);
  }
}

void BM_EmbreeAllHits(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  if (!f.scene) f.scene = embree_scene(embree_device(), f.mesh);
  std::size_t i = 0, total = 0;
  for (auto _ : state) {
    total += static_cast<std::size_t>(embree_all_hits(f.scene, f.rays[i]));
    if (++i == f.rays.size()) i = 0;
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations());
}

void BM_EmbreeNearest(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  if (!f.scene) f.scene = embree_scene(embree_device(), f.mesh);
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    float d;
    unsigned face;
    hits += embree_nearest(f.scene, f.rays[i], d, face);
    if (++i == f.rays.size()) i = 0;
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}
#endif

const int kSizes[] = {10000, 100000, 1000000};

void sizes(benchmark::internal::Benchmark* b) {
  for (int n : kSizes) b->Arg(n);
}

BENCHMARK(BM_OctreeBuild)->Apply(sizes)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_OctreeNearest)->Apply(sizes)->Unit(benchmark::kNanosecond)->MinTime(0.5);
BENCHMARK(BM_OctreeAllHits)->Apply(sizes)->Unit(benchmark::kNanosecond)->MinTime(0.5);
BENCHMARK(BM_BruteForceNearest)->Apply(sizes)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
#ifdef LF_HAVE_EMBREE
BENCHMARK(BM_EmbreeBuild)->Apply(sizes)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_EmbreeNearest)->Apply(sizes)->Unit(benchmark::kNanosecond)->MinTime(0.5);
BENCHMARK(BM_EmbreeAllHits)->Apply(sizes)->Unit(benchmark::kNanosecond)->MinTime(0.5);
#endif

class Recorder : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;  // "BM_x/n" -> real time per iteration in ns
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      double t = r.GetAdjustedRealTime();
      switch (r.time_unit) {
        case benchmark::kMillisecond: t *= 1e6; break;
        case benchmark::kMicrosecond: t *= 1e3; break;
        case benchmark::kSecond: t *= 1e9; break;
        default: break;
      }
      ns[r.benchmark_name()] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double get(const std::string& name, int n) const {
    auto it = ns.find(name + "/" + std::to_string(n));
    if (it == ns.end()) it = ns.find(name + "/" + std::to_string(n) + "/min_time:0.500");
    return it == ns.end() ? 0.0 : it->second;
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Recorder rec;
  benchmark::RunSpecifiedBenchmarks(&rec);

  double last_ratio = 0;
  for (int n : kSizes) {
    const double near = rec.get("BM_OctreeNearest", n), all = rec.get("BM_OctreeAllHits", n);
    const double brute = rec.get("BM_BruteForceNearest", n), build = rec.get("BM_OctreeBuild", n);
    if (near <= 0) continue;
    Fixture& f = fixture(n);
    OCTREE_DESC desc;
    tree(f).get_root()->GetDesc(&desc);
    std::printf("%d faces: octree %d nodes, depth %d, %.2f leaf entries per face; build %.1f ms; "
                "%.2f M nearest / %.2f M all-hit queries per second\n",
                static_cast<int>(f.mesh.faces.size()), desc.node_count, desc.max_depth,
                double(desc.total_leaf_faces) / double(f.mesh.faces.size()), build / 1e6, 1e3 / near, 1e3 / all);
    if (brute > 0) std::printf("  brute force / octree nearest: %.0f\n", brute / near);
#ifdef LF_HAVE_EMBREE
    const double emb = rec.get("BM_EmbreeNearest", n), emb_build = rec.get("BM_EmbreeBuild", n);
    const double emb_all = rec.get("BM_EmbreeAllHits", n);
    if (emb > 0) {
      // The two must agree on what the rays hit.
      if (!f.scene) f.scene = embree_scene(embree_device(), f.mesh);
      int agree = 0, hits = 0;
      for (const CRay& r : f.rays) {
        OCTREE_INT_ITEM h;
        const bool a = tree(f).RayTestNearest(CRayForBox(r), 0, 1e30f, h);
        float d;
        unsigned face;
        const bool b = embree_nearest(f.scene, r, d, face);
        hits += a;
        agree += (a == b) && (!a || std::fabs(h.dist - d) <= 1e-4f * std::max(1.0f, d));
      }
      std::printf("  agreement with Embree: %d of %d rays (%d hits)\n", agree, static_cast<int>(f.rays.size()), hits);
      std::printf("  octree nearest / Embree: %.2f\n", near / emb);
      if (emb_all > 0) std::printf("  octree all hits / Embree all hits (repeated nearest): %.2f\n", all / emb_all);
      if (emb_build > 0) std::printf("  octree build / Embree build: %.2f\n", build / emb_build);
      last_ratio = near / emb;
    }
#else
    last_ratio = brute / near;
#endif
  }
#ifdef LF_HAVE_EMBREE
  std::printf("ratio: %.2f  (octree nearest-hit query time / Embree rtcIntersect1 time, largest mesh)\n", last_ratio);
#else
  std::printf("ratio: %.2f  (brute force / octree nearest-hit query time, largest mesh)\n", last_ratio);
#endif
  for (auto& [n, f] : g_fixtures) {
#ifdef LF_HAVE_EMBREE
    if (f->scene) rtcReleaseScene(f->scene);
#endif
    (void)n;
  }
  benchmark::Shutdown();
  return 0;
}
