// Drawing a large scene through the world against raw GL.
//
// The scene: 2,000 models on a grid, each a sphere of about 2,000 triangles
// (position, normal, one texture coordinate set; 16-bit indices) with a
// diffuse texture of its own file (64 small images shared round), lit by the
// sun. One frame clears an off-screen render target (a render-target texture
// with its depth surface) and then either
//   - system: the world draws its models through a view (render_in_view:
//     camera, states, materials, textures, the meshes), or
//   - baseline: the same triangles, each model's vertices and indices in GL
//     buffer objects made once, its world-view matrix, one texture bind and
//     one glDrawElements per model, with the same lighting and texturing
//     set up once per frame.
// Both end with glFinish, so a frame's time includes the GL work.
//
// Needs a display (the GL context comes from the X server): run it under
// xvfb-run or scripts/with-xvfb.sh. Prints "draw ratio: X" = world frame time
// over raw GL frame time (median of alternating rounds, with the spread).
#include <GL/gl.h>
#include <GL/glext.h>
#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"
#include "platform/gfx/device.h"
#include "platform/gfx/texture.h"
#include "render/camera/matconv.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/texture/texture.h"

namespace {

constexpr int kColumns = 50, kRows = 40;  // 2,000 models
constexpr int kSlices = 40, kStacks = 26;  // 2,080 triangles
constexpr int kImages = 64;
constexpr int kWidth = 800, kHeight = 600;
constexpr float kSpacing = 10.0f, kRadius = 4.0f;

struct GlBuffers {
  PFNGLGENBUFFERSPROC GenBuffers = nullptr;
  PFNGLBINDBUFFERPROC BindBuffer = nullptr;
  PFNGLBUFFERDATAPROC BufferData = nullptr;
  PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
  PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
  PFNGLCLIENTACTIVETEXTUREARBPROC ClientActiveTexture = nullptr;
  bool load(QOpenGLContext* ctx) {
    GenBuffers = reinterpret_cast<PFNGLGENBUFFERSPROC>(ctx->getProcAddress("glGenBuffers"));
    BindBuffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(ctx->getProcAddress("glBindBuffer"));
    BufferData = reinterpret_cast<PFNGLBUFFERDATAPROC>(ctx->getProcAddress("glBufferData"));
    DeleteBuffers = reinterpret_cast<PFNGLDELETEBUFFERSPROC>(ctx->getProcAddress("glDeleteBuffers"));
    ActiveTexture = reinterpret_cast<PFNGLACTIVETEXTUREPROC>(ctx->getProcAddress("glActiveTexture"));
    ClientActiveTexture =
        reinterpret_cast<PFNGLCLIENTACTIVETEXTUREARBPROC>(ctx->getProcAddress("glClientActiveTexture"));
    return GenBuffers && BindBuffer && BufferData && DeleteBuffers && ActiveTexture && ClientActiveTexture;
  }
};

// One model as the baseline draws it.
struct RawModel {
  GLuint vbo = 0, ibo = 0;
  GLsizei indices = 0;
  GLenum index_type = GL_UNSIGNED_SHORT;
  GLsizei stride = 0;
  GLuint texture = 0;
  MAT world;
};

class Scene {
 public:
  bool build(const std::string& image_dir) {
    auto* dev = new CDevice(w.core);
    if (dev->create_windowed_device(nullptr, gfx::FMT_D24S8, kWidth, kHeight) != 1) return false;
    w.init_3d_envment(dev);
    w.show_ground = 0;
    w.show_fps = w.show_dev_info = w.show_cam_coord = 0;
    device = dev->get_dev();
    if (gfx::failed(gfx::Texture::create(device, kWidth, kHeight, 1, gfx::USAGE_RENDERTARGET, gfx::FMT_X8R8G8B8,
                                         gfx::POOL_DEFAULT, &target)) ||
        gfx::failed(gfx::DepthSurface::create(device, kWidth, kHeight, gfx::FMT_D24S8, 0, &depth)))
      return false;

    std::vector<std::string> images;
    for (int i = 0; i < kImages; ++i) {
      QImage img(64, 64, QImage::Format_RGB32);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
          img.setPixel(x, y, qRgb((x * 4 + i * 37) & 0xFF, (y * 4 + i * 11) & 0xFF, ((x ^ y) * 4 + i * 5) & 0xFF));
      images.push_back(image_dir + "/tex" + std::to_string(i) + ".png");
      if (!img.save(QString::fromStdString(images.back()))) return false;
    }

    vp = w.layout.get(3);
    vp->update_aera_for_client_size(kWidth, kHeight);
    w.model_scene.models.reserve(kColumns * kRows);
    for (int i = 0; i < kColumns * kRows; ++i) {
      auto m = IModel::create_empty(&w, "sphere" + std::to_string(i));
      m->set_wts(MAT::get_pan_matrix(static_cast<float>(i % kColumns) * kSpacing, 0.0f,
                                     static_cast<float>(i / kColumns) * kSpacing));
      auto mesh = IMesh::create_from_sys_mesh(w.core, meshgen::make_sphere(kRadius, kSlices, kStacks), nullptr);
      ITexture* tex = mesh->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
      tex->enable_texture(1);
      tex->create_tex_file(images[static_cast<std::size_t>(i % kImages)].c_str(), nullptr, CTexFileCreateOpt(), 0);
      if (!tex->can_render(0)) return false;
      m->set_main_mesh(mesh);
      w.model_scene.models.push_back(m);
    }
    CCamera& cam = vp->get_camera();
    cam.set_ortho_project(0);
    const float cx = (kColumns - 1) * kSpacing * 0.5f, cz = (kRows - 1) * kSpacing * 0.5f;
    cam.set_view_params(VEC(cx, 260.0f, cz - 330.0f), VEC(cx, 0.0f, cz), VEC(0, 1, 0));
    cam.set_proj_params(60.0f, 1.0f, 2000.0f);
    return build_raw();
  }

  ~Scene() {
    if (device && device->make_current())
      for (RawModel& r : raw) {
        gl.DeleteBuffers(1, &r.vbo);
        gl.DeleteBuffers(1, &r.ibo);
      }
    if (device) device->set_render_target(nullptr, nullptr);
    if (target) target->Release();
    if (depth) depth->Release();
  }

  void begin_frame() {
    device->set_render_target(target, depth);
    device->set_viewport(gfx::Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f});
    device->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xFF404040u, 1.0f, 0);
  }

  void world_frame() {
    begin_frame();
    device->begin_scene();
    w.render_in_view(vp, 0);
    device->end_scene();
    device->make_current();
    glFinish();
  }

  // The same triangles straight through GL. The device's own bookkeeping
  // of GL state must not be disturbed, so everything is pushed and popped.
  void raw_frame() {
    begin_frame();  // binds the target, sets the viewport, clears
    device->make_current();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    glDisable(GL_COLOR_MATERIAL);
    const GLfloat ambient[4] = {0.31f, 0.31f, 0.31f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLoadMatrixf(&view.m[0][0]);
    glEnable(GL_LIGHT0);
    for (int l = 1; l < 8; ++l) glDisable(GLenum(GL_LIGHT0 + l));
    const GLfloat white[4] = {1, 1, 1, 1}, dim[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    const GLfloat to_sun[4] = {-sun_dir.x, -sun_dir.y, -sun_dir.z, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, to_sun);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_AMBIENT, dim);
    const gfx::Material& m = material;
    const GLfloat amb[4] = {m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a};
    const GLfloat dif[4] = {m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a};
    const GLfloat emi[4] = {m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, amb);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, dif);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emi);
    gl.ActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    gl.ActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.ClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);

    for (const RawModel& r : raw) {
      const MAT mv = r.world * view;
      glLoadMatrixf(&mv.m[0][0]);
      glBindTexture(GL_TEXTURE_2D, r.texture);
      gl.BindBuffer(GL_ARRAY_BUFFER, r.vbo);
      gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.ibo);
      glVertexPointer(3, GL_FLOAT, r.stride, nullptr);
      glNormalPointer(GL_FLOAT, r.stride, reinterpret_cast<const void*>(12));
      glTexCoordPointer(2, GL_FLOAT, r.stride, reinterpret_cast<const void*>(24));
      glDrawElements(GL_TRIANGLES, r.indices, r.index_type, nullptr);
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    glFinish();
  }

  // Pixels of the last frame, for telling that both frames show the scene.
  std::vector<std::uint32_t> pixels() {
    std::vector<std::uint32_t> px;
    target->read_back(gfx::Rect{0, 0, kWidth, kHeight}, px);
    return px;
  }

  std::size_t triangles = 0;

 private:
  // GL objects of the baseline, and the matrices and light the world's frame
  // left on the device.
  bool build_raw() {
    world_frame();  // textures made, transforms and lights set
    device->make_current();
    if (!gl.load(QOpenGLContext::currentContext())) return false;
    gfx::Matrix m;
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    device->get_transform(gfx::TS_VIEW, m);
    std::memcpy(&view.m[0][0], &m, sizeof view.m);
    gfx::Light sun;
    device->get_light(0, sun);
    sun_dir = VEC(sun.direction.x, sun.direction.y, sun.direction.z);
    for (const auto& model : w.model_scene.models) {
      IMesh* mesh = model->get_main_mesh();
      gfx::Mesh* sys = mesh->get_sys_mesh().get();
      material = mesh->get_mtl()->get_color();
      RawModel r;
      r.world = mesh->get_wts() * model->get_wts();
      r.stride = GLsizei(sys->get_num_bytes_per_vertex());
      r.indices = GLsizei(sys->get_num_faces() * 3);
      r.index_type = sys->is_32bit() ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
      r.texture = mesh->get_mtl()->get_tex_from_index(WTM_DIFFUSE)->get_current_d3tex(nullptr)->gl_name();
      gl.GenBuffers(1, &r.vbo);
      gl.BindBuffer(GL_ARRAY_BUFFER, r.vbo);
      gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(sys->get_num_vertices()) * r.stride, sys->vertex_bytes(),
                    GL_STATIC_DRAW);
      gl.GenBuffers(1, &r.ibo);
      gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.ibo);
      gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(r.indices) * (sys->is_32bit() ? 4 : 2), sys->index_bytes(),
                    GL_STATIC_DRAW);
      triangles += sys->get_num_faces();
      raw.push_back(r);
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return true;
  }

  CBaseWorld w;
  gfx::Device* device = nullptr;
  CVport* vp = nullptr;
  gfx::Texture* target = nullptr;
  gfx::DepthSurface* depth = nullptr;
  GlBuffers gl;
  std::vector<RawModel> raw;
  GLfloat projection[16] = {};
  MAT view;
  VEC sun_dir;
  gfx::Material material;
};

// The share of pixels two frames agree on (within a small tolerance per
// channel: the two paths may round lighting differently).
double agreement(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0.0;
  std::size_t same = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    bool close = true;
    for (int shift = 0; shift < 24; shift += 8) {
      const int x = int((a[i] >> shift) & 0xFF), y = int((b[i] >> shift) & 0xFF);
      if (std::abs(x - y) > 8) close = false;
    }
    same += close ? 1 : 0;
  }
  return double(same) / double(a.size());
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const std::string dir = std::filesystem::temp_directory_path().string() + "/lf_bench_draw_" +
                          std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  int status = 0;
  {
    Scene scene;
    if (!scene.build(dir)) {
      std::fprintf(stderr, "no graphics device or scene (run under a display, e.g. xvfb-run)\n");
      status = 1;
    } else {
      std::printf("GL renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
      std::printf("scene: %d models, %zu triangles, %dx%d off-screen target\n", kColumns * kRows, scene.triangles,
                  kWidth, kHeight);
      scene.world_frame();
      const auto world_px = scene.pixels();
      scene.raw_frame();
      const auto raw_px = scene.pixels();
      std::printf("pixels alike in both frames: %.1f%%\n", 100.0 * agreement(world_px, raw_px));
      // A frame lasts hundreds of milliseconds on a software rasteriser, so
      // each round is one frame a side; many rounds keep a few disturbed
      // ones from moving the median.
      const lfbench::Comparison c =
          lfbench::compare([&] { scene.world_frame(); }, [&] { scene.raw_frame(); }, 31);
      lfbench::print("draw", c);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return status;
}
