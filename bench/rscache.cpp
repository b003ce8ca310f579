// The render-state cache against setting GL state every time.
//
// One frame: 480 objects drawn with the states their materials ask for (six
// materials, objects grouped by material as a scene draws them), a small
// triangle each, and every 40 objects an overlay drawn with states changed
// and put back, the way the line and text helpers do. The same sequence of
// state requests goes once through the cache (only changes reach the device)
// and once straight to the device (every request becomes GL calls).
//
// Needs a display (the GL context comes from the X server): run it under
// xvfb-run. Prints the requests per frame, the ones the cache kept from the
// device, and "ratio: X" = time per frame without the cache / with it.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/fvf.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/rsman/rsman.h"

using namespace gfx;

namespace {

constexpr int kObjects = 480;
constexpr int kRun = 8;           // objects in a row with the same material
constexpr int kOverlayEvery = 40;

struct MaterialStates {
  std::uint32_t zwrite, blend, src, dst, atest, aref, cull, fill, lit, lightmap;
  TEX_FILTER_TYPE filter;
};

const MaterialStates kMaterials[] = {
    {1, 0, BLEND_ONE, BLEND_ZERO, 0, 0, CULL_CCW, FILL_SOLID, 1, 0, TEX_FILTER_MIPMAP},
    {1, 0, BLEND_ONE, BLEND_ZERO, 0, 0, CULL_CCW, FILL_SOLID, 1, 1, TEX_FILTER_MIPMAP},
    {0, 1, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 0, 0, CULL_NONE, FILL_SOLID, 1, 0, TEX_FILTER_LINEAR},
    {1, 0, BLEND_ONE, BLEND_ZERO, 1, 128, CULL_NONE, FILL_SOLID, 1, 0, TEX_FILTER_MIPMAP},
    {1, 0, BLEND_ONE, BLEND_ZERO, 0, 0, CULL_CCW, FILL_SOLID, 0, 0, TEX_FILTER_POINT},
    {0, 1, BLEND_ONE, BLEND_ONE, 0, 0, CULL_CCW, FILL_SOLID, 0, 0, TEX_FILTER_LINEAR},
};

struct RhwVertex {
  float x, y, z, rhw;
  std::uint32_t color;
};

// The two ways of passing a state request on.
struct Cached {
  CRsMan* rs;
  std::uint32_t set_rs(std::uint32_t s, std::uint32_t v) { return rs->set_rs(s, v); }
  void set_tss(std::uint32_t st, std::uint32_t t, std::uint32_t v) { rs->set_tss(st, t, v); }
  void mipmap(std::uint32_t st, TEX_FILTER_TYPE f) { rs->mipmap(st, f); }
  int capture() { return rs->capture_rs(); }
  void restore(int level, const std::uint32_t*) { rs->restore_rs(level); }
};

struct Direct {
  Device* dev;
  std::uint32_t set_rs(std::uint32_t s, std::uint32_t v) {
    std::uint32_t old = 0;
    dev->get_render_state(s, old);
    dev->set_render_state(s, v);
    return old;
  }
  void set_tss(std::uint32_t st, std::uint32_t t, std::uint32_t v) { dev->set_texture_stage_state(st, t, v); }
  void mipmap(std::uint32_t st, TEX_FILTER_TYPE f) {
    const std::uint32_t mip = f == TEX_FILTER_MIPMAP ? TEXF_LINEAR : TEXF_NONE;
    const std::uint32_t filter = f == TEX_FILTER_POINT ? TEXF_POINT : TEXF_LINEAR;
    set_tss(st, TSS_MIPFILTER, mip);
    set_tss(st, TSS_MINFILTER, filter);
    set_tss(st, TSS_MAGFILTER, filter);
  }
  int capture() { return 1; }
  // Without a cache the overlay puts back the values it saved itself.
  void restore(int, const std::uint32_t* saved) {
    set_rs(RS_LIGHTING, saved[0]);
    set_rs(RS_ZFUNC, saved[1]);
    set_rs(RS_ALPHABLENDENABLE, saved[2]);
    set_rs(RS_SRCBLEND, saved[3]);
    set_rs(RS_DESTBLEND, saved[4]);
    set_rs(RS_ZBIAS, saved[5]);
  }
};

// Requests made in one frame, counted once.
int g_requests_per_frame = 0;

template <typename Path>
void frame(Path& p, Device* dev, int& requests) {
  requests = 0;
  auto rs = [&](std::uint32_t s, std::uint32_t v) {
    ++requests;
    return p.set_rs(s, v);
  };
  auto tss = [&](std::uint32_t st, std::uint32_t t, std::uint32_t v) {
    ++requests;
    p.set_tss(st, t, v);
  };
  const RhwVertex tri[3] = {{1, 1, 0.5f, 1, 0xFF808080}, {4, 1, 0.5f, 1, 0xFF808080}, {1, 4, 0.5f, 1, 0xFF808080}};
  dev->set_fvf(FVF_XYZRHW | FVF_DIFFUSE);
  for (int i = 0; i < kObjects; ++i) {
    const MaterialStates& m = kMaterials[(i / kRun) % 6];
    rs(RS_ZENABLE, 1);
    rs(RS_ZWRITEENABLE, m.zwrite);
    rs(RS_ZFUNC, CMP_LESSEQUAL);
    rs(RS_ALPHABLENDENABLE, m.blend);
    rs(RS_SRCBLEND, m.src);
    rs(RS_DESTBLEND, m.dst);
    rs(RS_ALPHATESTENABLE, m.atest);
    rs(RS_ALPHAREF, m.aref);
    rs(RS_ALPHAFUNC, CMP_GREATEREQUAL);
    rs(RS_CULLMODE, m.cull);
    rs(RS_FILLMODE, m.fill);
    rs(RS_LIGHTING, m.lit);
    rs(RS_SPECULARENABLE, 0);
    tss(0, TSS_COLOROP, TOP_MODULATE);
    tss(0, TSS_COLORARG1, TA_TEXTURE);
    tss(0, TSS_COLORARG2, TA_DIFFUSE);
    tss(0, TSS_ALPHAOP, TOP_SELECTARG2);
    tss(0, TSS_ALPHAARG2, TA_DIFFUSE);
    tss(0, TSS_TEXCOORDINDEX, 0);
    requests += 3;
    p.mipmap(0, m.filter);
    tss(1, TSS_COLOROP, m.lightmap ? TOP_MODULATE : TOP_DISABLE);
    tss(1, TSS_COLORARG1, TA_TEXTURE);
    tss(1, TSS_COLORARG2, TA_CURRENT);
    tss(1, TSS_TEXCOORDINDEX, 1);
    dev->draw_primitive_up(PT_TRIANGLELIST, 1, tri, sizeof(RhwVertex));

    if (i % kOverlayEvery == kOverlayEvery - 1) {
      // An overlay line: its own states, then the previous ones back.
      const int level = p.capture();
      std::uint32_t saved[6];
      saved[0] = rs(RS_LIGHTING, 0);
      saved[1] = rs(RS_ZFUNC, CMP_ALWAYS);
      saved[2] = rs(RS_ALPHABLENDENABLE, 1);
      saved[3] = rs(RS_SRCBLEND, BLEND_SRCALPHA);
      saved[4] = rs(RS_DESTBLEND, BLEND_INVSRCALPHA);
      saved[5] = rs(RS_ZBIAS, 8);
      dev->draw_primitive_up(PT_LINELIST, 1, tri, sizeof(RhwVertex));
      requests += 6;
      p.restore(level, saved);
    }
  }
}

struct Env {
  gCore core;
  std::unique_ptr<CDevice> device;
};
Env* g_env = nullptr;

std::uint64_t device_calls(Device* dev) { return dev->stats().render_state_calls + dev->stats().stage_state_calls; }

std::map<std::string, double> g_calls_per_frame;

void BM_StatesThroughCache(benchmark::State& state) {
  Device* dev = g_env->device->get_dev();
  Cached path{g_env->device->get_rs_man()};
  int requests = 0;
  frame(path, dev, requests);  // warm: the cache now holds the frame's states
  dev->reset_stats();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    frame(path, dev, requests);
    ++frames;
  }
  dev->make_current();
  glFinish();
  g_requests_per_frame = requests;
  g_calls_per_frame["cache"] = double(device_calls(dev)) / double(frames ? frames : 1);
  state.counters["device_calls_per_frame"] = g_calls_per_frame["cache"];
}

void BM_StatesStraightToDevice(benchmark::State& state) {
  Device* dev = g_env->device->get_dev();
  Direct path{dev};
  int requests = 0;
  dev->reset_stats();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    frame(path, dev, requests);
    ++frames;
  }
  dev->make_current();
  glFinish();
  g_calls_per_frame["direct"] = double(device_calls(dev)) / double(frames ? frames : 1);
  state.counters["device_calls_per_frame"] = g_calls_per_frame["direct"];
}

BENCHMARK(BM_StatesThroughCache)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_StatesStraightToDevice)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

class Recorder : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> us;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name = r.benchmark_name();
      us[name.substr(0, name.find('/'))] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Env env;
  env.device = std::make_unique<CDevice>(&env.core);
  if (!env.device->create_windowed_device(nullptr, FMT_D24S8, 256, 256)) {
    std::fprintf(stderr, "no graphics device (run under a display, e.g. xvfb-run)\n");
    return 1;
  }
  env.core.device = env.device.get();
  g_env = &env;
  Recorder rec;
  benchmark::RunSpecifiedBenchmarks(&rec);
  const double cached = rec.us.count("BM_StatesThroughCache") ? rec.us["BM_StatesThroughCache"] : 0;
  const double direct = rec.us.count("BM_StatesStraightToDevice") ? rec.us["BM_StatesStraightToDevice"] : 0;
  if (g_calls_per_frame.count("cache") && g_calls_per_frame.count("direct")) {
    std::printf("state requests per frame: %d; reaching the device: %.0f with the cache, %.0f without\n",
                g_requests_per_frame, g_calls_per_frame["cache"], g_calls_per_frame["direct"]);
    std::printf("redundant state calls avoided per frame: %.0f (%.1f%%)\n",
                g_calls_per_frame["direct"] - g_calls_per_frame["cache"],
                100.0 * (g_calls_per_frame["direct"] - g_calls_per_frame["cache"]) / g_calls_per_frame["direct"]);
  }
  if (cached > 0 && direct > 0)
    std::printf("ratio: %.2f  (frame time setting every state / frame time through the cache)\n", direct / cached);
  g_env = nullptr;
  benchmark::Shutdown();
  return 0;
}
