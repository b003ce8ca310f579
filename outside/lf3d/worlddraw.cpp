// Drawing of the world in a view: the ground grid, the models with their
// materials and textures, the placed cameras, the selection boxes and the
// current tool's own drawing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "outside/lf3d/world.h"
#include "platform/gfx/device.h"
#include "render/camera/matconv.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/font/d3dfont.h"
#include "render/rsman/rsman.h"
#include "render/rwnd/mousetool.h"
#include "render/simpdraw/simpdraw.h"

namespace {

std::uint32_t float_bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A grid on the ground plane (y = 0) around the scene, with lines a round
// step apart.
void draw_ground(gCore* core, const CBox& scene) {
  const CBox box = scene.is_valid() ? scene : CBox(VEC(0.0f, 0.0f, 0.0f), 500.0f);
  float extent = std::max({std::fabs(box.min.x), std::fabs(box.max.x), std::fabs(box.min.z), std::fabs(box.max.z)});
  extent = std::max(extent * 1.2f, 10.0f);
  float step = std::pow(10.0f, std::floor(std::log10(extent / 10.0f)));
  if (!(step > 0.0f)) step = 1.0f;
  const int n = std::min(static_cast<int>(extent / step) + 1, 200);
  const float half = static_cast<float>(n) * step;
  std::vector<VER_XYZ_DIF> v;
  v.reserve(static_cast<std::size_t>(8 * n + 4));
  for (int i = -n; i <= n; ++i) {
    const float p = static_cast<float>(i) * step;
    const std::uint32_t c = i == 0 ? 0xFF202020u : (i % 10 == 0 ? 0xFF505050u : 0xFF6A6A6Au);
    v.push_back({p, 0.0f, -half, c});
    v.push_back({p, 0.0f, half, c});
    v.push_back({-half, 0.0f, p, c});
    v.push_back({half, 0.0f, p, c});
  }
  simp_draw::draw_3d_multi_line(core, v, nullptr, nullptr, true, true, gfx::CMP_LESSEQUAL);
}

// A placed camera as a small pyramid pointing where it looks.
void draw_camera_shape(gCore* core, ICamObj* cam, std::uint32_t color) {
  const CBox b = cam->get_box();
  const float s = b.is_valid() ? b.get_x_len() : 10.0f;
  const VEC pts[5] = {VEC(0, 0, 0), VEC(-s, -s * 0.75f, s * 2), VEC(s, -s * 0.75f, s * 2), VEC(s, s * 0.75f, s * 2),
                      VEC(-s, s * 0.75f, s * 2)};
  std::vector<VER_XYZ_DIF> v;
  for (const VEC& p : pts) v.push_back({p.x, p.y, p.z, color});
  const std::vector<std::uint16_t> idx = {0, 1, 0, 2, 0, 3, 0, 4, 1, 2, 2, 3, 3, 4, 4, 1};
  const MAT w = cam->get_wts();
  simp_draw::draw_3d_multi_line(core, v, &idx, &w, true, true, gfx::CMP_LESSEQUAL);
}

}  // namespace

void CBaseWorld::render_in_view(CVport* vp, int) {
  if (!vp || !device || !device->get_dev()) return;
  gfx::Device* dev = device->get_dev();
  CRsMan* rs = device->get_rs_man();
  vp->get_camera().apply_transform(vp);
  if (ISkybox* sky = skybox_scene.get_sky_box()) sky->render(vp);

  const int level = rs ? rs->capture_rs() : 0;
  if (rs) {
    rs->set_rs(gfx::RS_ZENABLE, 1);
    rs->set_rs(gfx::RS_ZWRITEENABLE, 1);
    rs->set_rs(gfx::RS_ZFUNC, gfx::CMP_LESSEQUAL);
    rs->set_rs(gfx::RS_AMBIENT, 0xFF505050u);
    if (env_scene.fog_on) {
      rs->set_rs(gfx::RS_FOGENABLE, 1);
      rs->set_rs(gfx::RS_FOGCOLOR, env_scene.fog_color);
      rs->set_rs(gfx::RS_FOGTABLEMODE, 3);  // linear
      rs->set_rs(gfx::RS_FOGSTART, float_bits(env_scene.fog_start));
      rs->set_rs(gfx::RS_FOGEND, float_bits(env_scene.fog_end));
    } else {
      rs->set_rs(gfx::RS_FOGENABLE, 0);
    }
  }
  // The sun's light: from its height above the horizon and its direction.
  gfx::Light sun;
  sun.type = gfx::LIGHT_DIRECTIONAL;
  const float h = env_scene.sun_height * 0.017453292f, d = env_scene.sun_dir * 0.017453292f;
  sun.direction = {-std::cos(h) * std::sin(d), -std::sin(h), -std::cos(h) * std::cos(d)};
  sun.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  sun.ambient = {0.3f, 0.3f, 0.3f, 1.0f};
  dev->set_light(0, sun);
  dev->light_enable(0, true);

  const CBox scene = get_world_box_exclude(SCENE_CAM, SCENE_SKYBOX, SCENE_UI, 0);
  if (show_ground && (display_flags & 4)) draw_ground(core, scene);

  draw_models(vp);

  // The sun and its flares over the scene, where its height and direction put it.
  if (ISunObj* s = env_scene.get_sun_obj()) {
    s->render_sun(this, vp, env_scene.sun_height, env_scene.sun_dir);
    s->render_flares(this, vp, env_scene.sun_height, env_scene.sun_dir, 1, nullptr);
  }

  if (display_flags & 4) {
    const ICamObj* looking_through = vp->get_def_cam_obj();
    for (const auto& c : cam_scene.cams)
      if (c->is_visible() && c != looking_through)
        draw_camera_shape(core, c, c->is_selected() ? 0xFFFFFFFFu : 0xFF3070FFu);
  }
  if (display_flags & 2) {
    IVisItem* last = selection.get_last(0);
    for (IVisItem* i : selection.get_list())
      if (i->is_visible()) i->draw_selection_box(core, vp, i == last);
  }
  if (rs) rs->restore_rs(level);
  dev->set_transform(gfx::TS_WORLD, gfx::Matrix::identity());
  if (m_mt) m_mt->v_on_render_in_3d(dev);
  draw_debug_text(vp);
}

void CBaseWorld::draw_debug_text(CVport* vp) {
  if (vp == active_view || !active_view) m_render_timer.record();
  if (!font || !(show_fps || show_dev_info || show_cam_coord)) return;
  std::string text;
  char line[160];
  if (show_fps) {
    std::snprintf(line, sizeof line, "FPS: %.1f\n", m_render_timer.get_average_info(0));
    text += line;
  }
  if (show_dev_info && device) {
    std::snprintf(line, sizeof line, "%s, %s\n", device->get_device_type(), device->get_vp_mode());
    text += line;
  }
  if (show_cam_coord) {
    const VEC e = vp->get_camera().get_eye_pos();
    std::snprintf(line, sizeof line, "Eye: %.1f, %.1f, %.1f\n", e.x, e.y, e.z);
    text += line;
  }
  const IRect area = vp->get_3d_aera();
  font->RenderText(static_cast<float>(area.left + 4), static_cast<float>(area.top + 4), 0xFFFFFF00u, text.c_str(), 0);
}

void CBaseWorld::draw_models(CVport*) {
  const CRenderOption opt(3, static_cast<FILL_MODE>(fill_mode), &m_frame_timer, nullptr);
  for (const auto& m : model_scene.models)
    if (m->is_visible()) m->render(opt);
}
