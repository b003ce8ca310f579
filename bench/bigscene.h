// The large scene of the editor's benchmarks: models in rows of 100, each a
// box with a mesh and a material of its own whose diffuse texture is one of
// four shared pictures (JPEG files beside the scene), built with the world
// library as a scene exporter would build it.
#pragma once

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/photo.h"
#include "editor/shell/app/app.h"
#include "editor/shell/splash/logo.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "platform/imageio/imageio.h"
#include "platform/ui/ui.h"
#include "render/material/material.h"

namespace lfbench {

// Every event the editor's operation left behind is handled: the panels'
// refresh it queued, the widgets' paints.
inline void settle_editor() {
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// Ends the benchmark `program` when a step it depends on failed.
inline void must_succeed(bool ok, const char* program, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s: %s failed\n", program, what);
  std::exit(1);
}

// A folder of the benchmark's own under the temporary folder, the editor's
// settings and data in it; gone with the object.
class BenchHome {
 public:
  explicit BenchHome(const char* program)
      : m_path(std::filesystem::temp_directory_path() /
               (std::string("lf_bench_") + program + "_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(m_path);
    setenv("XDG_CONFIG_HOME", (m_path / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (m_path / "data").c_str(), 1);
  }
  ~BenchHome() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  BenchHome(const BenchHome&) = delete;
  BenchHome& operator=(const BenchHome&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// The editor started as a user starts it, with no scene, its splash gone
// and no view drawn by the world; then `run`. Closing a changed scene asks
// whether to save it: no.
inline void with_editor(const char* program, const std::function<void()>& run) {
  platform::ui::set_message_box_handler(
      [](const platform::ui::MessageBoxRequest&) { return platform::ui::Answer::No; });
  CLFApp app;
  must_succeed(app.InitInstance({}), program, "starting the editor");
  while (!app.GetSplash()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  app.GetSplash()->hide();
  settle_editor();
  g_world->shown_views.clear();
  run();
  app.ExitInstance();
}

// The four pictures in `folder` (made when missing); their paths.
inline std::vector<std::string> big_scene_pictures(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::vector<std::string> pictures;
  for (int i = 0; i < 4; ++i) {
    const std::string p = (folder / ("picture" + std::to_string(i) + ".jpg")).string();
    if (!std::filesystem::exists(p)) {
      const auto bytes = photo_jpeg(i, 256, 256);
      platform::imageio::write_file_replacing(p, bytes.data(), bytes.size());
    }
    pictures.push_back(p);
  }
  return pictures;
}

// One model of the scene: the i-th box, its material naming picture i % 4.
inline CMyComPtr<IModel> big_scene_model(CBaseWorld& w, int i, const std::vector<std::string>& pictures) {
  auto m = IModel::create_empty(&w, "model" + std::to_string(i));
  m->set_wts(MAT::get_pan_matrix(float(i % 100) * 10.0f, 0.0f, float(i / 100) * 10.0f));
  auto mesh = IMesh::create_from_sys_mesh(w.core, meshgen::make_box(2.0f, 3.0f, 2.0f), nullptr);
  auto mtl = IMaterial::create_empty(w.core);
  CMyComPtr<ITexture> dif = mtl->get_dif_texture();
  dif->create_tex_file(pictures[std::size_t(i) % pictures.size()].c_str(), nullptr, CTexFileCreateOpt(), 0);
  dif->set_map_channel_in_origin_data(0);
  dif->enable_texture(1);
  mesh->set_mtl(mtl.get());
  m->set_main_mesh(mesh);
  return m;
}

// Appends `count` models to the world's model scene: the bare loop that
// builds the scene by hand.
inline void build_big_scene(CBaseWorld& w, int count, const std::vector<std::string>& pictures) {
  w.model_scene.models.reserve(w.model_scene.models.size() + std::size_t(count));
  for (int i = 0; i < count; ++i) w.model_scene.models.push_back(big_scene_model(w, i, pictures));
}

// Writes the scene of `count` models as `path`, its pictures in the scene's
// texture folder; false when it could not be written.
inline bool write_big_scene(const std::string& path, int count) {
  const std::filesystem::path p(path);
  const auto pictures = big_scene_pictures(p.parent_path() / (p.stem().string() + "_textures"));
  CBaseWorld w;
  build_big_scene(w, count, pictures);
  return w.save_project(path, nullptr) == 1;
}

}  // namespace lfbench
