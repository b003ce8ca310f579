// Texture loading through the texture file manager against bare decoding,
// and the check for changed texture files against bare status queries.
//
// 1. 200 JPEG files of 320 x 240 are named by 200 enabled handles, so the
//    manager builds 200 textures (decode, resample to 256 x 256, full mip
//    chain, A8R8G8B8, upload) and releases them; the baseline decodes the
//    same 200 files with platform/imageio and nothing else.
//    The same 200 textures once more as a scene open builds them: the
//    handles are made while the manager defers loading, and
//    load_deferred_tex_files builds them in one batch (the pixel work on
//    worker threads, the uploads on this thread).
// 2. find_updated_tex_files over 5,000 texture files that have not changed,
//    against one stat() per file.
//
// Both pairs run alternately in one process (bench/compare.h) and print
// their median ratio with its spread; "ratio:" is the build's. Needs a
// display for the graphics device: run under xvfb-run.
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "bench/photo.h"
#include "platform/gfx/device.h"
#include "platform/imageio/imageio.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/texture/texman.h"
#include "render/texture/texture.h"

namespace fs = std::filesystem;
namespace io = platform::imageio;

namespace {

constexpr int kTextures = 200;
constexpr int kScanFiles = 5000;

struct Env {
  gCore core;
  std::unique_ptr<CDevice> device;
  fs::path root;
  std::vector<std::string> pictures;
  std::vector<std::string> scan_files;
  std::vector<CMyComPtr<ITexture>> scan_handles;
};


void make_files(Env& env) {
  env.root = fs::temp_directory_path() / ("lf_bench_texload_" + std::to_string(::getpid()));
  fs::create_directories(env.root / "pics");
  fs::create_directories(env.root / "scan");
  for (int i = 0; i < kTextures; ++i) {
    const auto bytes = lfbench::photo_jpeg(i, 320, 240);
    const std::string p = (env.root / "pics" / ("p" + std::to_string(i) + ".jpg")).string();
    io::write_file_replacing(p, bytes.data(), bytes.size());
    env.pictures.push_back(p);
  }
  const std::string tiny = "x";
  for (int i = 0; i < kScanFiles; ++i) {
    const std::string p = (env.root / "scan" / ("s" + std::to_string(i) + ".jpg")).string();
    io::write_file_replacing(p, tiny.data(), tiny.size());
    env.scan_files.push_back(p);
  }
}

// One round of each side. The files were read once before timing, so
// both sides find them in the page cache.
void build_through_manager(Env& env) {
  std::vector<CMyComPtr<ITexture>> handles;
  handles.reserve(kTextures);
  for (const std::string& p : env.pictures) {
    CMyComPtr<ITexture> t = ITexture::create_empty(&env.core, 1);
    t->create_tex_file(p.c_str(), nullptr, CTexFileCreateOpt(), 0);
    handles.push_back(t);
  }
  if (!handles.back()->can_render(0)) {
    std::fprintf(stderr, "texture not built\n");
    std::exit(1);
  }
  handles.clear();  // every file released
}

void build_deferred_batch(Env& env) {
  std::vector<CMyComPtr<ITexture>> handles;
  handles.reserve(kTextures);
  env.core.tex_man->set_defer_loading(true);
  for (const std::string& p : env.pictures) {
    CMyComPtr<ITexture> t = ITexture::create_empty(&env.core, 1);
    t->create_tex_file(p.c_str(), nullptr, CTexFileCreateOpt(), 0);
    handles.push_back(t);
  }
  if (env.core.tex_man->load_deferred_tex_files() != kTextures || !handles.back()->can_render(0)) {
    std::fprintf(stderr, "textures not built\n");
    std::exit(1);
  }
  handles.clear();
}

void bare_decode(Env& env) {
  for (const std::string& p : env.pictures) {
    io::Image img;
    if (!io::decode_file(p, img)) {
      std::fprintf(stderr, "decode failed: %s\n", p.c_str());
      std::exit(1);
    }
  }
}

void find_updated(Env& env) {
  std::list<CTexUpdateItem> items;
  env.core.tex_man->find_updated_tex_files(items);
  if (!items.empty()) {
    std::fprintf(stderr, "files reported as changed\n");
    std::exit(1);
  }
}

void bare_stat(Env& env) {
  std::int64_t total = 0;
  for (const std::string& p : env.scan_files) {
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) total += st.st_size;
  }
  if (total != kScanFiles) {
    std::fprintf(stderr, "scan files missing\n");
    std::exit(1);
  }
}

void read_once(const std::vector<std::string>& files) {
  std::vector<char> buffer;
  for (const std::string& p : files)
    if (lfbench::pread_whole(p, buffer) < 0) {
      std::fprintf(stderr, "cannot read %s\n", p.c_str());
      std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  gfx::set_display_mode_override(gfx::DisplayMode{800, 600, 60, gfx::FMT_X8R8G8B8});
  Env env;
  env.device = std::make_unique<CDevice>(&env.core);
  if (!env.device->create_windowed_device(nullptr, gfx::FMT_D24S8, 64, 64)) {
    std::fprintf(stderr, "no graphics device (run under a display, e.g. xvfb-run)\n");
    return 1;
  }
  env.core.device = env.device.get();
  make_files(env);
  // The scanned files are named by disabled handles: nothing is built.
  for (const std::string& p : env.scan_files) {
    CMyComPtr<ITexture> t = ITexture::create_empty(&env.core, 0);
    t->create_tex_file(p.c_str(), nullptr, CTexFileCreateOpt(), 0);
    env.scan_handles.push_back(t);
  }
  read_once(env.pictures);
  read_once(env.scan_files);

  const lfbench::Comparison build =
      lfbench::compare([&] { build_through_manager(env); }, [&] { bare_decode(env); }, 15);
  lfbench::print("build (200 textures through the manager / bare decoding of the files)", build);
  const lfbench::Comparison batch =
      lfbench::compare([&] { build_deferred_batch(env); }, [&] { bare_decode(env); }, 15);
  lfbench::print("batch (200 textures by the deferred load / bare decoding of the files)", batch);
  const lfbench::Comparison scan = lfbench::compare([&] { find_updated(env); }, [&] { bare_stat(env); }, 15);
  lfbench::print("scan (find_updated_tex_files over 5000 files / one stat() per file)", scan);
  std::printf("ratio: %.2f\n", build.ratio);

  env.scan_handles.clear();
  env.core.device = nullptr;
  std::error_code ec;
  fs::remove_all(env.root, ec);
  return 0;
}
