// The collision octree on closed bumpy surfaces of about 10k, 100k and 1M
// triangles against Embree's single-ray query (rtcIntersect1, nearest hit) on
// the same triangles and rays. Embree runs single-threaded so that build
// times compare like with like.
//
// Everything a query needs (meshes, rays, trees, Embree scenes) is made
// before any timing. Each comparison then times one batch of all rays through
// the octree and through Embree alternately (lfbench::compare), after both
// have run a while untimed, and prints the median ratio with the spread of
// the rounds: nearest hit, every hit (Embree asked again from just beyond
// each hit) and the build. Before timing, the two must agree on every ray's
// nearest hit (distance and face); disagreements are printed.
// Without Embree the baseline is testing every triangle on a few rays.
//
// The last line, "ratio:", is the worst nearest-hit ratio over the sizes
// (lower is better; 1 means as fast as Embree).
//
// Rounds are timed in processor time (the queries only compute), so that a
// loaded machine's other programs do not land in one side's round.
//
// bench_octree [--only octree|embree] [faces ...]: the sizes given instead
// of the three; with --only, after the set-up just that side's nearest-hit
// batch, kProfileCalls times, so that a profiler (perf stat) sees one side.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/compare.h"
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
// Many rounds, each long enough that a brief disturbance from the rest of
// the machine is a small part of it; the median ignores the rounds a longer
// one spoils.
constexpr int kRounds = 31;
constexpr double kRoundMs = 50.0;
// Both sides run this long before timing, so that the first rounds do not
// pay for faulting in and caching what the later ones find ready.
constexpr double kWarmUpMs = 300.0;

constexpr int kProfileCalls = 200;

// Results are added up here so that no query can be optimised away.
volatile std::size_t g_sink = 0;

// Calls each of a and b, in turn, until both have run for kWarmUpMs.
template <class A, class B>
void warm_up(A&& a, B&& b) {
  using clock = std::chrono::steady_clock;
  double spent_a = 0, spent_b = 0;
  while (spent_a < kWarmUpMs || spent_b < kWarmUpMs) {
    auto t = clock::now();
    a();
    spent_a += std::chrono::duration<double, std::milli>(clock::now() - t).count();
    t = clock::now();
    b();
    spent_b += std::chrono::duration<double, std::milli>(clock::now() - t).count();
  }
}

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

std::size_t octree_nearest(const COctree& t, const std::vector<CRayForBox>& rays) {
  std::size_t hits = 0;
  for (const CRayForBox& r : rays) {
    OCTREE_INT_ITEM h;
    hits += t.RayTestNearest(r, 0.0f, 1e30f, h);
  }
  return hits;
}

std::size_t octree_all_hits(const COctree& t, const std::vector<CRayForBox>& rays, std::vector<OCTREE_INT_ITEM>& hits) {
  std::size_t total = 0;
  for (const CRayForBox& r : rays) {
    hits.clear();
    t.RayTest(r, 0.0f, 1e30f, hits);
    total += hits.size();
  }
  return total;
}

#ifdef LF_HAVE_EMBREE
RTCDevice embree_device() {
  static RTCDevice dev = rtcNewDevice("threads=1");
  return dev;
}

RTCScene embree_scene(const CRawMesh& m) {
  RTCDevice dev = embree_device();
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

// The nearest hit beyond `from`; its triangle goes to *face when asked.
bool embree_nearest(RTCScene scene, const CRay& r, float from, float& dist, unsigned* face = nullptr) {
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
  dist = rh.ray.tfar;
  if (face) *face = rh.hit.primID;
  return rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
}

// Every hit along the ray: the nearest, then again from just beyond it.
int embree_all_hits(RTCScene scene, const CRay& r) {
  int n = 0;
  float from = 0.0f, d;
  while (embree_nearest(scene, r, from, d)) {
    ++n;
    from = std::nextafter(d, 1e30f);
  }
  return n;
}
#else
// Every triangle, keeping the nearest hit.
bool brute_nearest(const CRawMesh& m, const CRay& r) {
  float best = 1e30f;
  bool found = false;
  for (const CFace& fc : m.faces) {
    float u, v, d;
    if (intersect_tri(m.positions[fc.idx[0]], m.positions[fc.idx[1]], m.positions[fc.idx[2]], r.origin, r.direction,
                      &u, &v, &d) &&
        d < best) {
      best = d;
      found = true;
    }
  }
  return found;
}
#endif

void run_size(int n, const std::string& only, double& worst) {
  const CRawMesh mesh = make_surface(n);
  const std::vector<CRay> rays = make_rays(kRays);
  const std::vector<CRayForBox> box_rays(rays.begin(), rays.end());
  COctree tree;
  tree.build_from_vbib(mesh, kMinFaces, kMaxDepth, 0, 1.0f, nullptr);
  const int faces = static_cast<int>(mesh.faces.size());
  OCTREE_DESC desc;
  tree.get_root()->GetDesc(&desc);
  std::printf("%d faces: octree %d nodes, depth %d, %.2f leaf entries per face\n", faces, desc.node_count,
              desc.max_depth, double(desc.total_leaf_faces) / double(faces));
  const std::string name = std::to_string(faces) + " faces";
  std::vector<OCTREE_INT_ITEM> hits;
  hits.reserve(64);

#ifdef LF_HAVE_EMBREE
  RTCScene scene = embree_scene(mesh);
  // The two must agree on what the rays hit.
  int agree = 0, found = 0;
  for (const CRay& r : rays) {
    OCTREE_INT_ITEM h;
    const bool a = tree.RayTestNearest(CRayForBox(r), 0, 1e30f, h);
    float d;
    unsigned face = 0;
    const bool b = embree_nearest(scene, r, 0.0f, d, &face);
    found += a;
    agree += (a == b) && (!a || (h.face == face && std::fabs(h.dist - d) <= 1e-4f * std::max(1.0f, d)));
  }
  std::printf("  agreement with Embree: %d of %d rays (%d hits; same face and distance)%s\n", agree, kRays, found,
              agree == kRays ? "" : "  DISAGREEMENT");

  const auto octree_side = [&] { g_sink = g_sink + octree_nearest(tree, box_rays); };
  const auto embree_side = [&] {
    std::size_t h = 0;
    float d;
    for (const CRay& r : rays) h += embree_nearest(scene, r, 0, d);
    g_sink = g_sink + h;
  };
  if (!only.empty()) {
    const double start = lfbench::detail::now_ms(lfbench::Clock::process_cpu);
    for (int i = 0; i < kProfileCalls; ++i) {
      if (only == "embree")
        embree_side();
      else
        octree_side();
    }
    std::printf("%s nearest, %s only: %.3f ms per batch of %d rays\n", name.c_str(), only == "embree" ? "Embree" : "octree",
                (lfbench::detail::now_ms(lfbench::Clock::process_cpu) - start) / kProfileCalls, kRays);
    rtcReleaseScene(scene);
    return;
  }
  warm_up(octree_side, embree_side);
  const lfbench::Comparison near =
      lfbench::compare(octree_side, embree_side, kRounds, kRoundMs, lfbench::Clock::process_cpu);
  lfbench::print(name + " octree nearest / Embree", near);
  worst = std::max(worst, near.ratio);

  const auto octree_all = [&] { g_sink = g_sink + octree_all_hits(tree, box_rays, hits); };
  const auto embree_all = [&] {
    std::size_t h = 0;
    for (const CRay& r : rays) h += static_cast<std::size_t>(embree_all_hits(scene, r));
    g_sink = g_sink + h;
  };
  warm_up(octree_all, embree_all);
  lfbench::print(name + " octree all hits / Embree repeated nearest",
                 lfbench::compare(octree_all, embree_all, kRounds, kRoundMs, lfbench::Clock::process_cpu));

  lfbench::print(name + " octree build / Embree build", lfbench::compare(
                                                            [&] {
                                                              COctree t;
                                                              t.build_from_vbib(mesh, kMinFaces, kMaxDepth, 0, 1.0f,
                                                                                nullptr);
                                                              g_sink = g_sink + (t.get_root() != nullptr);
                                                            },
                                                            [&] { rtcReleaseScene(embree_scene(mesh)); }, 7,
                                                            20.0, lfbench::Clock::process_cpu));
  rtcReleaseScene(scene);
#else
  // Testing every triangle is slow: a few rays, the same on both sides.
  const std::vector<CRay> few(rays.begin(), rays.begin() + 64);
  const std::vector<CRayForBox> few_box(few.begin(), few.end());
  (void)only;
  const lfbench::Comparison near = lfbench::compare([&] { g_sink = g_sink + octree_nearest(tree, few_box); },
                                                    [&] {
                                                      std::size_t h = 0;
                                                      for (const CRay& r : few) h += brute_nearest(mesh, r);
                                                      g_sink = g_sink + h;
                                                    },
                                                    15, 20.0, lfbench::Clock::process_cpu);
  lfbench::print(name + " octree nearest / every triangle", near);
  worst = std::max(worst, near.ratio);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--only" && i + 1 < argc)
      only = argv[++i];
    else if (std::atoi(a.c_str()) > 0)
      sizes.push_back(std::atoi(a.c_str()));
    else {
      std::fprintf(stderr, "usage: %s [--only octree|embree] [faces ...]\n", argv[0]);
      return 2;
    }
  }
  if (only != "" && only != "octree" && only != "embree") {
    std::fprintf(stderr, "--only takes octree or embree\n");
    return 2;
  }
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  double worst = 0;
  for (int n : sizes) run_size(n, only, worst);
  if (!only.empty()) return 0;
#ifdef LF_HAVE_EMBREE
  std::printf("ratio: %.2f  (worst octree nearest-hit time / Embree rtcIntersect1 time over the sizes)\n", worst);
#else
  std::printf("ratio: %.2f  (worst octree nearest-hit time / every-triangle time over the sizes)\n", worst);
#endif
  return 0;
}
