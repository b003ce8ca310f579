// Writes the demo content into an installation folder (the first
// argument): the demo scene "demo.lfd" (textured models on a ground, two
// cameras, a sky box) with its textures in "demo_textures/", and the
// preview models "ball.lfd", "cube.lfd", "cylind.lfd" and "plane.lfd" in
// "SysDataE/models/", and the system material library in "SysDataE/matlib/".
// Everything is made here (library entries copy the demo's own textures).
// Exits 0 when every file was written.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "outside/lf3d/matlib.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"
#include "platform/imageio/imageio.h"
#include "render/buffers/buffers.h"
#include "render/material/material.h"
#include "render/maxmesh/maxmesh.h"
#include "render/saveopt/saveopt.h"
#include "render/texture/texture.h"

namespace fs = std::filesystem;

namespace {

bool save(const QImage& img, const fs::path& p) { return img.save(QString::fromStdString(p.string())); }

// The pictures of the demo, drawn here.
bool make_textures(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  bool ok = true;

  QImage grass(256, 256, QImage::Format_RGB32);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const int n = ((x * 7 + y * 13) ^ (x * y)) & 31;
      grass.setPixel(x, y, qRgb(40 + n, 110 + 2 * n, 30 + n / 2));
    }
  ok &= save(grass, dir / "grass.png");

  QImage brick(256, 256, QImage::Format_RGB32);
  brick.fill(QColor(200, 195, 185));
  {
    QPainter p(&brick);
    for (int row = 0; row < 8; ++row)
      for (int col = -1; col < 4; ++col) {
        const int x = col * 64 + (row % 2) * 32 + 2, y = row * 32 + 2;
        p.fillRect(x, y, 60, 28, QColor(150 + (row * 17 + col * 29) % 40, 60, 45));
      }
  }
  ok &= save(brick, dir / "brick.png");

  QImage marble(256, 256, QImage::Format_RGB32);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const double v = 0.5 + 0.5 * std::sin(x * 0.05 + 4.0 * std::sin(y * 0.03) + std::sin(x * 0.11 + y * 0.07));
      const int c = static_cast<int>(170 + 80 * v);
      marble.setPixel(x, y, qRgb(c, c, std::min(255, c + 10)));
    }
  ok &= save(marble, dir / "marble.png");

  QImage wood(256, 256, QImage::Format_RGB32);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const double r = std::sqrt((x - 128.0) * (x - 128.0) * 0.02 + (y - 300.0) * (y - 300.0) * 0.02);
      const int band = static_cast<int>(20 * (0.5 + 0.5 * std::sin(r * 2.0)));
      wood.setPixel(x, y, qRgb(140 + band, 90 + band / 2, 50));
    }
  ok &= save(wood, dir / "wood.png");

  // Sky box: the four sides a gradient from deep blue to the pale horizon,
  // the top deep blue, the bottom the colour of the ground.
  QImage side(256, 256, QImage::Format_RGB32);
  {
    QPainter p(&side);
    QLinearGradient g(0, 0, 0, 256);
    g.setColorAt(0.0, QColor(40, 90, 180));
    g.setColorAt(0.5, QColor(150, 190, 230));
    g.setColorAt(0.55, QColor(200, 215, 225));
    g.setColorAt(1.0, QColor(90, 110, 80));
    p.fillRect(side.rect(), g);
  }
  for (const char* face : {"sky_bk", "sky_fr", "sky_lf", "sky_rt"}) ok &= save(side, dir / (std::string(face) + ".png"));
  QImage up(256, 256, QImage::Format_RGB32);
  up.fill(QColor(40, 90, 180));
  ok &= save(up, dir / "sky_up.png");
  QImage down(256, 256, QImage::Format_RGB32);
  down.fill(QColor(90, 110, 80));
  ok &= save(down, dir / "sky_dn.png");
  return ok;
}

CMyComPtr<IMesh> textured(CBaseWorld& w, const MeshPtr& shape, const fs::path& texture, float r, float g, float b) {
  auto mesh = IMesh::create_from_sys_mesh(w.core, shape, nullptr);
  mesh->set_name("mesh");
  meshgen::give_origin_data(*mesh);
  gfx::Material& c = mesh->get_mtl()->get_color();
  c.diffuse = {r, g, b, 1.0f};
  c.ambient = {r, g, b, 1.0f};
  c.specular = {0.0f, 0.0f, 0.0f, 1.0f};
  c.emissive = {0.0f, 0.0f, 0.0f, 1.0f};
  if (!texture.empty()) {
    ITexture* t = mesh->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
    t->enable_texture(1);
    t->create_tex_file(texture.string().c_str(), nullptr, CTexFileCreateOpt(), 0);
  }
  return mesh;
}

IModel* add_model(CBaseWorld& w, const std::string& name, CMyComPtr<IMesh> mesh, const MAT& at) {
  auto m = IModel::create_empty(&w, name);
  m->set_main_mesh(mesh);
  m->set_wts(at);
  w.model_scene.models.push_back(m);
  return m;
}

bool make_demo_scene(const fs::path& bin) {
  const fs::path scene = bin / "demo.lfd";
  const fs::path tex = fs::path(appinfo::get_lfd_texture_path(scene.string()));
  if (!make_textures(tex)) return false;

  CBaseWorld w;
  add_model(w, "地面", textured(w, meshgen::make_plane(400.0f, 8.0f), tex / "grass.png", 1, 1, 1), MAT::get_identity());
  add_model(w, "房子", textured(w, meshgen::make_box(60.0f, 40.0f, 45.0f), tex / "brick.png", 1, 1, 1),
            MAT::get_pan_matrix(-120.0f, 40.0f, 80.0f));
  add_model(w, "塔", textured(w, meshgen::make_cylinder(20.0f, 160.0f, 24), tex / "marble.png", 1, 1, 1),
            MAT::get_pan_matrix(150.0f, 0.0f, 120.0f));
  add_model(w, "球", textured(w, meshgen::make_sphere(30.0f, 32, 16), tex / "marble.png", 0.9f, 0.8f, 0.6f),
            MAT::get_pan_matrix(20.0f, 30.0f, -60.0f));
  for (int i = 0; i < 3; ++i)
    add_model(w, "木箱" + std::to_string(i + 1),
              textured(w, meshgen::make_box(12.0f, 12.0f, 12.0f), tex / "wood.png", 1, 1, 1),
              MAT::get_rotation_axis(VEC(0, 1, 0), 0.4f * static_cast<float>(i)) *
                  MAT::get_pan_matrix(-20.0f + 30.0f * static_cast<float>(i), 12.0f, 60.0f));

  CCamera walk;
  walk.set_view_params(VEC(0.0f, 170.0f, -350.0f), VEC(0.0f, 60.0f, 0.0f), VEC(0.0f, 1.0f, 0.0f));
  walk.set_proj_params(60.0f, 1.0f, 20000.0f);
  auto cam1 = ICamObj::create_simple(&w, "Camera1", walk);
  cam1->set_cam_type(nullptr, CAM_WALK);
  w.cam_scene.cams.push_back(cam1);
  CCamera orbit;
  orbit.set_view_params(VEC(380.0f, 260.0f, 300.0f), VEC(0.0f, 30.0f, 0.0f), VEC(0.0f, 1.0f, 0.0f));
  orbit.set_proj_params(60.0f, 1.0f, 20000.0f);
  auto cam2 = ICamObj::create_simple(&w, "Camera2", orbit);
  cam2->set_cam_type(nullptr, CAM_ORBIT);
  cam2->ref_obj = w.model_scene.models[1]->get_id();
  w.cam_scene.cams.push_back(cam2);

  auto sky = ISkybox::create_empty(&w);
  const char* faces[ISkybox::FACE_COUNT] = {"sky_bk", "sky_fr", "sky_lf", "sky_rt", "sky_up", "sky_dn"};
  for (int f = 0; f < ISkybox::FACE_COUNT; ++f)
    sky->get_tex(f)->create_tex_file((tex / (std::string(faces[f]) + ".png")).string().c_str(), nullptr,
                                     CTexFileCreateOpt(), 0);
  w.skybox_scene.set_sky_box(sky);
  w.env_scene.sun_height = 50.0f;
  w.env_scene.sun_dir = 30.0f;
  w.run_cfg.set_wnd_title("LFD 演示");
  w.run_cfg.init_cam = cam1->get_id();

  // The views start as an editor would show the scene: the perspective view
  // framing it.
  w.layout.reset_def_cameras(w.get_world_box_exclude(SCENE_CAM, SCENE_SKYBOX, SCENE_UI, 0));
  w.set_active_view(w.layout.get(3));

  CSaveOpt opt;
  opt.tex_path = tex.string();
  return w.save_project(scene.string(), &opt) == 1;
}

// The material panel's preview camera stands at (0, 0, -180) looking at the
// origin with a 30-degree view: it sees about 48 units on each side there.
// Every preview shape is centred on the origin within about 38 units, and
// turned (through the model's matrix) so that the eye sees more than one
// flat face.
bool make_preview_model(const fs::path& dir, const char* file, const char* name, MeshPtr shape, const MAT& at) {
  CBaseWorld w;
  auto mesh = IMesh::create_from_sys_mesh(w.core, shape, nullptr);
  gfx::Material& c = mesh->get_mtl()->get_color();
  c.diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
  c.ambient = {0.5f, 0.5f, 0.5f, 1.0f};
  add_model(w, name, mesh, at);
  const fs::path path = dir / file;
  if (w.save_project(path.string(), nullptr) != 1) return false;
  // A preview model is the model file alone.
  std::error_code ec;
  fs::remove(fs::path(path).replace_extension(".ini"), ec);
  fs::remove(fs::path(path).replace_extension(".script"), ec);
  return true;
}

bool make_preview_models(const fs::path& models) {
  constexpr float kDeg = 0.017453292f;
  const MAT turn_cube = MAT::get_rotation_axis(VEC(0, 1, 0), 35.0f * kDeg) *
                        MAT::get_rotation_axis(VEC(1, 0, 0), -25.0f * kDeg);
  // The cylinder stands from y = 0 to its height: lowered by half of it,
  // then its top tipped towards the eye so the cap shows.
  const MAT turn_cylinder =
      MAT::get_pan_matrix(0.0f, -25.0f, 0.0f) * MAT::get_rotation_axis(VEC(1, 0, 0), -30.0f * kDeg);
  // The plane lies in y = 0 facing up: stood up facing the eye (-z), a
  // little turned so it is not quite square on.
  const MAT stand_plane = MAT::get_rotation_axis(VEC(1, 0, 0), -75.0f * kDeg) *
                          MAT::get_rotation_axis(VEC(0, 1, 0), 15.0f * kDeg);
  bool ok = make_preview_model(models, "ball.lfd", "ball", meshgen::make_sphere(36.0f, 32, 16), MAT::get_identity());
  ok &= make_preview_model(models, "cube.lfd", "cube", meshgen::make_box(23.0f, 23.0f, 23.0f), turn_cube);
  ok &= make_preview_model(models, "cylind.lfd", "cylinder", meshgen::make_cylinder(22.0f, 50.0f, 32), turn_cylinder);
  ok &= make_preview_model(models, "plane.lfd", "plane", meshgen::make_plane(30.0f, 1.0f), stand_plane);
  return ok;
}

// The preview of a library entry: a ball wrapped in the texture, lit from
// the upper left, on a dark ground, in the size the material panel stores.
bool save_preview(const fs::path& texture, const fs::path& jpg) {
  constexpr int kSize = 96;
  QImage tex(QString::fromStdString(texture.string()));
  if (tex.isNull()) return false;
  tex = tex.convertToFormat(QImage::Format_RGB32);
  QImage img(kSize, kSize, QImage::Format_RGB32);
  img.fill(QColor(48, 48, 56));
  const double r = kSize * 0.45, c = kSize / 2.0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const double nx = (x + 0.5 - c) / r, ny = (y + 0.5 - c) / r, d = nx * nx + ny * ny;
      if (d >= 1.0) continue;
      const double nz = std::sqrt(1.0 - d);
      // Spherical texture coordinates, and a diffuse light with some ambient.
      const double u = 0.5 + std::atan2(nx, nz) / 3.14159265 * 0.5, v = 0.5 + std::asin(ny) / 3.14159265;
      const QRgb t = tex.pixel(std::min(tex.width() - 1, int(u * tex.width())),
                               std::min(tex.height() - 1, int(v * tex.height())));
      const double light = 0.3 + 0.7 * std::max(0.0, (-0.5 * nx - 0.5 * ny + 0.7 * nz) / 1.0247);
      auto ch = [light](int v8) { return std::min(255, int(v8 * light)); };
      img.setPixel(x, y, qRgb(ch(qRed(t)), ch(qGreen(t)), ch(qBlue(t))));
    }
  std::vector<std::uint8_t> rgb;
  rgb.reserve(std::size_t(kSize) * kSize * 3);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const QRgb p = img.pixel(x, y);
      rgb.insert(rgb.end(), {std::uint8_t(qRed(p)), std::uint8_t(qGreen(p)), std::uint8_t(qBlue(p))});
    }
  std::vector<std::uint8_t> bytes;
  return platform::imageio::encode_jpeg(rgb.data(), kSize, kSize, 3, 90, bytes) &&
         platform::imageio::write_file_replacing(jpg.string(), bytes.data(), bytes.size());
}

// The system material library: one entry per demo texture, its material
// file with the texture copied beside it and its preview.
bool make_system_matlib(const fs::path& bin) {
  const fs::path lib = bin / "SysDataE" / "matlib";
  const fs::path tex = fs::path(appinfo::get_lfd_texture_path((bin / "demo.lfd").string()));
  std::error_code ec;
  fs::create_directories(lib, ec);
  CBaseWorld w;
  bool ok = true;
  const std::pair<const char*, const char*> entries[] = {
      {"Grass", "grass.png"}, {"Brick", "brick.png"}, {"Marble", "marble.png"}, {"Wood", "wood.png"}};
  for (const auto& [name, file] : entries) {
    auto mtl = IMaterial::create_empty(w.core);
    gfx::Material& c = mtl->get_color();
    c.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    c.ambient = {0.6f, 0.6f, 0.6f, 1.0f};
    ITexture* t = mtl->get_tex_from_index(WTM_DIFFUSE);
    t->enable_texture(1);
    t->create_tex_file((tex / file).string().c_str(), nullptr, CTexFileCreateOpt(), 0);
    ok &= matlib::save_mtl_to_mtl_file(mtl, (lib / (std::string(name) + ".material")).string()) == 1;
    ok &= save_preview(tex / file, lib / (std::string(name) + ".jpg"));
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lfdemo <installation folder>\n");
    return 2;
  }
  const fs::path bin = fs::absolute(argv[1]);
  std::error_code ec;
  fs::create_directories(bin / "SysDataE" / "models", ec);
  bool ok = make_demo_scene(bin);
  const fs::path models = bin / "SysDataE" / "models";
  ok &= make_preview_models(models);
  ok &= make_system_matlib(bin);
  if (!ok) {
    std::fprintf(stderr, "lfdemo: writing the demo content into %s failed\n", bin.string().c_str());
    return 1;
  }
  return 0;
}
