// Scenes for the tests of the scene's events at run time (lf3d's run time,
// the player, the editor's preview): boxes of one colour, flying cameras,
// panels of the interface page, and the colours to find in a picture.
#pragma once

#include <QColor>

#include <cstdint>

#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"
#include "render/material/material.h"

namespace eventscene {

// A box of half size 30 at the point, of one colour whether lit or not.
inline IModel* add_box(CBaseWorld& w, const char* name, const VEC& at, float r = 1, float g = 1, float b = 1) {
  auto mesh = IMesh::create_from_sys_mesh(w.core, meshgen::make_box(30.0f, 30.0f, 30.0f), nullptr);
  gfx::Material& c = mesh->get_mtl()->get_color();
  c.diffuse = c.ambient = c.emissive = {r, g, b, 1.0f};
  auto m = IModel::create_empty(&w, name);
  m->set_main_mesh(mesh);
  m->set_wts(MAT::get_pan_matrix(at));
  w.model_scene.models.push_back(m);
  return m;
}

// A placed camera at eye looking at target (60 degrees), flying: nothing
// below it moves it.
inline ICamObj* add_camera(CBaseWorld& w, const char* name, const VEC& eye, const VEC& target) {
  CCamera c;
  c.set_view_params(eye, target, VEC(0, 1, 0));
  c.set_proj_params(60.0f, 1.0f, 20000.0f);
  auto cam = ICamObj::create_simple(&w, name, c);
  cam->walking = 0;
  w.cam_scene.cams.push_back(cam);
  return cam;
}

// A button of one colour on the active page, the last drawn.
inline IPanel* add_panel(CBaseWorld& w, const FRect& r, std::uint32_t colour, const char* name = "button") {
  auto p = IPanel::create_panel(&w, r, colour, nullptr);
  p->set_name(name);
  p->panel_type = PANEL_BUTTON;
  w.ui_scene.get_active_stage()->panels.push_back(p);
  return p;
}

inline CMyComPtr<IBaseEvent> event(int type, const CGuid& target = CGuid(), const std::string& param = {}) {
  return IBaseEvent::create_event(type, target, param);
}

constexpr std::uint32_t kGreen = 0xFF00C000u, kYellow = 0xFFE0E000u, kMagenta = 0xFFE000E0u;
inline bool red(QRgb p) { return qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) < 90; }
inline bool blue(QRgb p) { return qBlue(p) > 150 && qRed(p) < 90 && qGreen(p) < 110; }
inline bool green(QRgb p) { return qGreen(p) > 150 && qRed(p) < 90 && qBlue(p) < 90; }
inline bool yellow(QRgb p) { return qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) < 90; }
inline bool magenta(QRgb p) { return qRed(p) > 150 && qBlue(p) > 150 && qGreen(p) < 90; }

// A red box "ball" at the origin, which the initial camera "Camera1" sees
// from z -300, and a blue box "cube" far to the side, which "Camera2" sees;
// the 3D area white, the window 320 x 240 and titled "事件".
struct EventScene {
  CBaseWorld w;
  IModel* ball = nullptr;
  IModel* cube = nullptr;
  ICamObj* first = nullptr;
  ICamObj* second = nullptr;
  EventScene() {
    ball = add_box(w, "ball", VEC(0, 0, 0), 1, 0, 0);
    cube = add_box(w, "cube", VEC(2000, 0, 0), 0, 0, 1);
    first = add_camera(w, "Camera1", VEC(0, 0, -300), VEC(0, 0, 0));
    second = add_camera(w, "Camera2", VEC(2000, 0, -300), VEC(2000, 0, 0));
    w.run_cfg.init_cam = first->get_id();
    w.run_cfg.set_wnd_title("事件");
    w.run_cfg.width = 320;
    w.run_cfg.height = 240;
    w.ui_scene.get_active_stage()->get_3d_aera_panel()->panel_color = 0xFFFFFFFFu;
  }
};

}  // namespace eventscene
