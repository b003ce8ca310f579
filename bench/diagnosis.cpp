// The scene diagnosis (CBaseWorld::get_world_info) against the least any
// diagnosis has to do, on the same scene: 10,000 models, each with a mesh
// of its own (boxes, and ten spheres of 24,000 faces), whose materials name
// 300 texture files: 240 JPEG pictures (some of sides that are not powers of
// two) and 60 BMP pictures of one size, 20 of them copies of others.
//   get_world_info  vs  one pass over every model's mesh counting faces and
//                       vertices, plus a raw read of every texture file
// The ratio is the diagnosis's time over the baseline's: the median of
// rounds that time the two alternately in this one process
// (bench/compare.h). No graphics device: the textures stay unloaded and the
// diagnosis works out what each would take.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "bench/photo.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfmdl/mesh.h"
#include "platform/imageio/imageio.h"
#include "render/core/core.h"
#include "render/material/material.h"
#include "render/texture/texman.h"
#include "render/texture/texture.h"

namespace fs = std::filesystem;
namespace io = platform::imageio;

namespace {

constexpr int kModels = 10000;
constexpr int kJpegs = 240;
constexpr int kBmps = 60;
constexpr int kBmpCopies = 20;  // of the BMPs, copies of earlier ones


std::vector<std::uint8_t> make_bmp(int seed) {
  std::vector<std::uint32_t> px(128 * 128);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | std::uint32_t(seed * 2654435761u + i * 40503u);
  return io::encode_bmp24(px.data(), 128, 128, 128, true);
}

struct Scene {
  fs::path root = fs::temp_directory_path() / ("lf_bench_diagnosis_" + std::to_string(::getpid()));
  std::vector<std::string> pictures;
  CBaseWorld world;

  Scene() {
    fs::create_directories(root);
    for (int i = 0; i < kJpegs; ++i) {
      const bool odd = i % 10 == 0;  // 300 x 200: not a power of two
      const auto bytes = lfbench::photo_jpeg(i, odd ? 300 : 256, odd ? 200 : 256);
      add_picture("p" + std::to_string(i) + ".jpg", bytes);
    }
    for (int i = 0; i < kBmps; ++i) {
      const int seed = i < kBmps - kBmpCopies ? i : i - (kBmps - kBmpCopies);
      add_picture("b" + std::to_string(i) + ".bmp", make_bmp(seed));
    }
    // Nothing is built while the scene is made: without a device the builds
    // would only fail.
    world.core->tex_man->set_defer_loading(true);
    world.model_scene.models.reserve(kModels);
    for (int i = 0; i < kModels; ++i) {
      const MeshPtr shape = i % 1000 == 999 ? meshgen::make_sphere(1.0f, 120, 100) : meshgen::make_box(1.0f, 1.5f, 1.0f);
      auto mesh = IMesh::create_from_sys_mesh(world.core, shape, nullptr);
      name_texture(mesh, WTM_DIFFUSE, pictures[std::size_t(i) % pictures.size()]);
      if (i % 7 == 0) name_texture(mesh, WTM_LIGHTMAP, pictures[std::size_t(i) * 7 % pictures.size()]);
      auto m = IModel::create_empty(&world, "model" + std::to_string(i));
      m->set_main_mesh(mesh);
      world.model_scene.models.push_back(m);
    }
  }
  ~Scene() {
    world.model_scene.models.clear();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void add_picture(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string p = (root / name).string();
    if (!io::write_file_replacing(p, bytes.data(), bytes.size())) std::abort();
    pictures.push_back(p);
  }
  static void name_texture(IMesh* mesh, WHICH_TEX_OF_MATERIAL slot, const std::string& file) {
    ITexture* t = mesh->get_mtl()->get_tex_from_index(slot);
    t->enable_texture(1);
    t->create_tex_file(file.c_str(), nullptr, CTexFileCreateOpt(), 0);
  }
};

}  // namespace

int main() {
  Scene scene;
  std::vector<char> buffer;
  // Read once before timing, so both sides find the files in the page cache.
  for (const std::string& p : scene.pictures)
    if (lfbench::pread_whole(p, buffer) < 0) return 1;
  const std::string text = scene.world.get_world_info();
  std::printf("scene: %d models, %zu texture files; diagnosis text %zu bytes\n", kModels, scene.pictures.size(),
              text.size());

  long long sink = 0;
  const auto c = lfbench::compare(
      [&] { sink += static_cast<long long>(scene.world.get_world_info().size()); },
      [&] {
        long long faces = 0, vertices = 0;
        for (const auto& m : scene.world.model_scene.models)
          if (const CMyComPtr<IMesh> mesh = m->get_main_mesh()) {
            faces += mesh->get_face_count();
            vertices += mesh->get_vertex_count();
          }
        for (const std::string& p : scene.pictures) sink += lfbench::pread_whole(p, buffer);
        sink += faces + vertices;
      },
      31);
  lfbench::print("get_world_info / mesh pass and raw read of every texture file", c);
  std::printf("ratio: %.2f\n", c.ratio);
  return sink == 0;
}
