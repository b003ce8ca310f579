// Drawing of the world in a view: the ground grid, the models with their
// materials and textures, the placed cameras, the selection boxes and the
// current tool's own drawing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "outside/lf3d/runtime.h"
#include "outside/lf3d/world.h"
#include "platform/gfx/device.h"
#include "platform/gfx/fvf.h"
#include "render/camera/matconv.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/font/d3dfont.h"
#include "render/rsman/rsman.h"
#include "render/rwnd/mousetool.h"
#include "render/simpdraw/simpdraw.h"
#include "render/texture/texture.h"

namespace {

std::uint32_t float_bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A grid on the ground plane (y = 0) around the scene, with lines a round
// step apart.
void draw_ground(gCore* core, const CBox& scene) {
  const CBaseWorld::GroundGrid grid = CBaseWorld::get_ground_grid(scene);
  const int n = grid.lines;
  const float step = grid.step, half = grid.half_side();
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

// A quad of pre-transformed vertices in the order top left, top right,
// bottom left, bottom right, of any shape and texture mapping (CUiRect
// keeps to the axes: its texture coordinates run along them).
void draw_quad(gfx::Device* dev, const VER_RHW_DIF_TEX (&v)[4]) {
  dev->set_fvf(gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE | gfx::FVF_TEX1);
  dev->draw_primitive_up(gfx::PT_TRIANGLESTRIP, 2, v, sizeof(VER_RHW_DIF_TEX));
}

}  // namespace

CBaseWorld::GroundGrid CBaseWorld::get_ground_grid(const CBox& scene) {
  const CBox box = scene.is_valid() ? scene : CBox(VEC(0.0f, 0.0f, 0.0f), 500.0f);
  float extent = std::max({std::fabs(box.min.x), std::fabs(box.max.x), std::fabs(box.min.z), std::fabs(box.max.z)});
  extent = std::max(extent * 1.2f, 10.0f);
  GroundGrid grid;
  grid.step = std::pow(10.0f, std::floor(std::log10(extent / 10.0f)));
  if (!(grid.step > 0.0f)) grid.step = 1.0f;
  // A scene without bounds (an infinite or undefined extent) gets the
  // widest grid.
  const float cells = extent / grid.step;
  grid.lines = cells >= 0.0f && cells < 199.0f ? static_cast<int>(cells) + 1 : 200;
  return grid;
}

void CBaseWorld::render_in_view(CVport* vp, int) {
  if (!vp || !device || !device->get_dev()) return;
  gfx::Device* dev = device->get_dev();
  apply_auto_camera(vp);
  // Running, the scene shows inside its interface page as designed.
  if ((world_state == WS_UI_EDIT || world_state == WS_RUN) && ui_scene.get_active_stage())
    draw_ui_design(vp);
  else
    draw_scene(vp);
  dev->set_transform(gfx::TS_WORLD, gfx::Matrix::identity());
  if (m_mt && vp->shows_editing_aids()) {
    CVport* const outer = m_view_in_render;
    m_view_in_render = vp;
    m_mt->v_on_render_in_3d(dev);
    m_view_in_render = outer;
  }
  draw_debug_text(vp);
}

void CBaseWorld::draw_ui_design(CVport* vp) {
  gfx::Device* dev = device->get_dev();
  CUiStage* page = ui_scene.get_active_stage();
  // The bands outside the work area are cleared in the outside colour by
  // the view itself; everything else lies inside the work area.
  const IRect a = vp->get_work_aera();
  if (a.is_empty()) return;
  draw_panel(dev, page->get_work_panel(), a);
  if (IPanel* area = page->get_3d_aera_panel()) {
    FRect f = area->get_frt();
    f.multiply_crect(a);
    IRect r = f.convert_to_crect();
    const gfx::Viewport& whole = vp->get_rect();
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, static_cast<int>(whole.width));
    r.bottom = std::min(r.bottom, static_cast<int>(whole.height));
    if (is_shown(area) && r.width() > 0 && r.height() > 0) {
      gfx::Viewport saved{};
      dev->get_viewport(saved);
      const gfx::Viewport inner{static_cast<std::uint32_t>(r.left), static_cast<std::uint32_t>(r.top),
                                static_cast<std::uint32_t>(r.width()), static_cast<std::uint32_t>(r.height()), 0.0f,
                                1.0f};
      dev->set_viewport(inner);
      dev->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, area->get_color(), 1.0f, 0);
      draw_scene(vp);
      dev->set_viewport(saved);
      dev->set_transform(gfx::TS_WORLD, gfx::Matrix::identity());
    }
    if (editing_aids(vp) & 2) simp_draw::draw_rect(core, r, 0xFF606060u, false, false, gfx::CMP_ALWAYS);
  }
  for (const auto& p : page->panels)
    if (is_shown(p)) {
      draw_panel(dev, p, a);
      draw_navi_arrow(dev, vp, p, a);
    }
  if (editing_aids(vp) & 1) {
    IVisItem* last = selection.get_last(0);
    for (IPanel* p : page->get_all_panels()) {
      if (!p->is_selected()) continue;
      FRect f = p->get_frt();
      f.multiply_crect(a);
      const IRect r = f.convert_to_crect();
      // Dark under bright, so the frame shows on a white panel too; the
      // last selected panel in yellow, the others in cyan.
      simp_draw::draw_rect(core, IRect(r.left + 1, r.top + 1, r.right + 1, r.bottom + 1), 0xFF000000u, false, false,
                           gfx::CMP_ALWAYS);
      simp_draw::draw_rect(core, r, p == last ? 0xFFFFFF00u : 0xFF00FFFFu, false, false, gfx::CMP_ALWAYS);
    }
  }
}

void CBaseWorld::draw_panel(gfx::Device* dev, IPanel* p, const IRect& work) {
  if (!p) return;
  CRsMan* rs = device->get_rs_man();
  FRect f = p->get_frt();
  f.multiply_crect(work);
  // Colour times texture; the tiling repeats the picture across the panel,
  // turned as the panel's orientation says. Opacity (transparency type 1)
  // replaces the texture's alpha and scales the colour's.
  const int type = p->transp_enabled ? p->transp_type : 0;
  std::uint32_t c = p->get_color();
  if (type == 1) {
    const std::uint32_t opacity = static_cast<std::uint32_t>(std::min(std::max(p->transp_alpha, 0), 255));
    c = (c & 0x00FFFFFFu) | ((((c >> 24) * opacity + 127) / 255) << 24);
  }
  // A button held down, a switch that is on: a quarter darker.
  if (run_time && run_time->looks_pressed(p)) {
    std::uint32_t dark = c & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) dark |= ((((c >> shift) & 0xFFu) * 3 / 4) << shift);
    c = dark;
  }
  const int o = p->get_uv_transf();
  const float tu = p->tile_u, tv = p->tile_v;
  auto corner = [&](float x, float y, float s, float t) {
    const VEC2 uv = IPanel::uv_of(o, s, t);
    return VER_RHW_DIF_TEX{x, y, 0.5f, 1.0f, c, uv.x * tu, uv.y * tv};
  };
  const VER_RHW_DIF_TEX quad[4] = {corner(f.left, f.top, 0, 0), corner(f.right, f.top, 1, 0),
                                   corner(f.left, f.bottom, 0, 1), corner(f.right, f.bottom, 1, 1)};
  ITexture* tex = p->get_tex();
  gfx::D3DTexture* t = tex && tex->can_render(0) ? tex->get_current_d3tex(&m_frame_timer) : nullptr;
  const int rs_level = rs ? rs->capture_rs() : 0;
  const int tss_level = rs ? rs->capture_tss() : 0;
  if (rs) {
    rs->set_rs(gfx::RS_ZENABLE, 0);
    rs->set_rs(gfx::RS_ZWRITEENABLE, 0);
    rs->set_rs(gfx::RS_LIGHTING, 0);
    rs->set_rs(gfx::RS_FOGENABLE, 0);
    rs->set_rs(gfx::RS_CULLMODE, gfx::CULL_NONE);
    rs->set_rs(gfx::RS_FILLMODE, gfx::FILL_SOLID);
    rs->set_rs(gfx::RS_ALPHABLENDENABLE, 1);
    // Type 3 blends by the panel's own factors; every other way by alpha.
    rs->set_rs(gfx::RS_SRCBLEND, static_cast<std::uint32_t>(type == 3 ? p->src_blend : 5));
    rs->set_rs(gfx::RS_DESTBLEND, static_cast<std::uint32_t>(type == 3 ? p->dst_blend : 6));
    // Type 2 keeps only the texels whose alpha reaches the edge clip value.
    rs->set_rs(gfx::RS_ALPHATESTENABLE, type == 2 ? 1 : 0);
    if (type == 2) {
      rs->set_rs(gfx::RS_ALPHAREF, static_cast<std::uint32_t>(std::min(std::max(p->alpha_ref, 0), 255)));
      rs->set_rs(gfx::RS_ALPHAFUNC, gfx::CMP_GREATEREQUAL);
    }
    if (t) {
      rs->tss_color(0, gfx::TOP_MODULATE, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
      if (type == 1)
        rs->tss_alpha(0, gfx::TOP_SELECTARG2, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
      else
        rs->tss_alpha(0, gfx::TOP_MODULATE, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
    } else {
      rs->tss_color(0, gfx::TOP_SELECTARG2, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
      rs->tss_alpha(0, gfx::TOP_SELECTARG2, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
    }
    const std::uint32_t stored = static_cast<std::uint32_t>(p->uv_address);
    const std::uint32_t address =
        stored >= gfx::TADDRESS_WRAP && stored <= gfx::TADDRESS_MIRRORONCE ? stored : std::uint32_t{gfx::TADDRESS_WRAP};
    rs->set_tss(0, gfx::TSS_ADDRESSU, address);
    rs->set_tss(0, gfx::TSS_ADDRESSV, address);
    rs->set_tss(0, gfx::TSS_TEXCOORDINDEX, 0);
    const TEX_FILTER_TYPE filter = tex ? tex->get_filter_type() : TEX_FILTER_LINEAR;
    rs->mipmap(0, filter >= TEX_FILTER_POINT && filter <= TEX_FILTER_MIPMAP ? filter : TEX_FILTER_LINEAR);
    rs->tss_color(1, gfx::TOP_DISABLE, gfx::TA_TEXTURE, gfx::TA_CURRENT);
  }
  dev->set_texture(0, t);
  draw_quad(dev, quad);
  dev->set_texture(0, nullptr);
  if (rs) {
    rs->restore_tss(tss_level);
    rs->restore_rs(rs_level);
  }
}

void CBaseWorld::draw_navi_arrow(gfx::Device* dev, CVport* vp, IPanel* p, const IRect& work) {
  if (!p || p->panel_type != PANEL_NAVIMAP) return;
  ITexture* tex = p->get_navi_tex();
  gfx::D3DTexture* t = tex && tex->can_render(0) ? tex->get_current_d3tex(&m_frame_timer) : nullptr;
  const float w = p->navi_right - p->navi_left, h = p->navi_top - p->navi_bottom;
  if (!t || w == 0.0f || h == 0.0f) return;
  // The map's left and right edges stand for world x, its top and bottom
  // for world z (the view from the top); the arrow stands where the view's
  // eye is and points where it looks.
  const CCamera& cam = vp->get_camera();
  const VEC eye = cam.get_eye_pos();
  const float s = (eye.x - p->navi_left) / w, tt = (p->navi_top - eye.z) / h;
  if (!(s >= 0.0f && s <= 1.0f && tt >= 0.0f && tt <= 1.0f)) return;
  FRect f = p->get_frt();
  f.multiply_crect(work);
  const float cx = f.left + s * (f.right - f.left), cy = f.top + tt * (f.bottom - f.top);
  // Looking straight down (the view from the top) the heading is where the
  // view's up points.
  VEC fwd = cam.get_forward_dir(true);
  if (fwd.x * fwd.x + fwd.z * fwd.z < 1e-6f) fwd = cam.get_up_vec(true);
  const float a = std::atan2(fwd.x, fwd.z);  // 0 up the map, positive clockwise
  const float ca = std::cos(a), sa = std::sin(a), half = 12.0f;
  auto corner = [&](float dx, float dy, float u, float v) {
    return VER_RHW_DIF_TEX{cx + dx * ca - dy * sa, cy + dx * sa + dy * ca, 0.5f, 1.0f, 0xFFFFFFFFu, u, v};
  };
  const VER_RHW_DIF_TEX quad[4] = {corner(-half, -half, 0, 0), corner(half, -half, 1, 0), corner(-half, half, 0, 1),
                                   corner(half, half, 1, 1)};
  CRsMan* rs = device->get_rs_man();
  const int rs_level = rs ? rs->capture_rs() : 0;
  const int tss_level = rs ? rs->capture_tss() : 0;
  if (rs) {
    rs->set_rs(gfx::RS_ZENABLE, 0);
    rs->set_rs(gfx::RS_ZWRITEENABLE, 0);
    rs->set_rs(gfx::RS_LIGHTING, 0);
    rs->set_rs(gfx::RS_FOGENABLE, 0);
    rs->set_rs(gfx::RS_CULLMODE, gfx::CULL_NONE);
    rs->set_rs(gfx::RS_ALPHABLENDENABLE, 1);
    rs->set_rs(gfx::RS_SRCBLEND, 5);
    rs->set_rs(gfx::RS_DESTBLEND, 6);
    rs->tss_color(0, gfx::TOP_MODULATE, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
    rs->tss_alpha(0, gfx::TOP_MODULATE, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
    rs->set_tss(0, gfx::TSS_ADDRESSU, gfx::TADDRESS_CLAMP);
    rs->set_tss(0, gfx::TSS_ADDRESSV, gfx::TADDRESS_CLAMP);
    rs->set_tss(0, gfx::TSS_TEXCOORDINDEX, 0);
    rs->mipmap(0, TEX_FILTER_LINEAR);
    rs->tss_color(1, gfx::TOP_DISABLE, gfx::TA_TEXTURE, gfx::TA_CURRENT);
  }
  dev->set_texture(0, t);
  draw_quad(dev, quad);
  dev->set_texture(0, nullptr);
  if (rs) {
    rs->restore_tss(tss_level);
    rs->restore_rs(rs_level);
  }
}

void CBaseWorld::draw_scene(CVport* vp) {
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
      // An automatic distance follows the scene as it stands now.
      float start = env_scene.fog_start, end = env_scene.fog_end;
      if (env_scene.auto_fog_start || env_scene.auto_fog_end) {
        float near_dist = 0.0f, far_dist = 0.0f;
        env_scene.calc_auto_fog_near_far(near_dist, far_dist);
        if (env_scene.auto_fog_start) start = near_dist;
        if (env_scene.auto_fog_end) end = far_dist;
        start = std::min(start, end);
      }
      rs->set_rs(gfx::RS_FOGENABLE, 1);
      rs->set_rs(gfx::RS_FOGCOLOR, env_scene.fog_color);
      rs->set_rs(gfx::RS_FOGTABLEMODE, 3);  // linear
      rs->set_rs(gfx::RS_FOGSTART, float_bits(start));
      rs->set_rs(gfx::RS_FOGEND, float_bits(end));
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
  // Highlights only show on materials with a specular power.
  sun.specular = {1.0f, 1.0f, 1.0f, 1.0f};
  dev->set_light(0, sun);
  dev->light_enable(0, true);

  const CBox scene = get_world_box_exclude(SCENE_CAM, SCENE_SKYBOX, SCENE_UI, 0);
  if (show_ground && (editing_aids(vp) & 2)) draw_ground(core, scene);

  draw_models(vp);
  draw_collide_overlay(vp);

  draw_sun(vp);

  if (editing_aids(vp) & 2) {
    const ICamObj* looking_through = vp->get_def_cam_obj();
    for (const auto& c : cam_scene.cams)
      if (c->is_visible() && c != looking_through)
        draw_camera_shape(core, c, c->is_selected() ? 0xFFFFFFFFu : 0xFF3070FFu);
  }
  if (editing_aids(vp) & 1) draw_selection_boxes(vp);
  if (rs) rs->restore_rs(level);
}

int CBaseWorld::is_sun_hidden_in_view(CVport* vp) {
  if (!vp) return 0;
  const CCamera& cam = vp->get_camera();
  const float h = env_scene.sun_height * 0.017453292f, d = env_scene.sun_dir * 0.017453292f;
  const VEC way(std::cos(h) * std::sin(d), std::sin(h), std::cos(h) * std::cos(d));
  // The sun is drawn at half the far distance, but stands beyond everything:
  // a model anywhere along the way hides it.
  const CRay ray(cam.get_eye_pos(), way);
  for (const auto& m : model_scene.models) {
    if (m->have_flag(MODEL_SKY_SPHERE) || !is_shown(m)) continue;
    CMyComPtr<IMesh> mesh = m->get_main_mesh();
    if (!mesh || !mesh->is_visible() || !mesh->get_sys_mesh()) continue;
    float t = 0.0f;
    if (m->ray_int(vp, ray, t, nullptr) && t >= 0.0f) return 1;
  }
  return 0;
}

void CBaseWorld::draw_sun(CVport* vp) {
  ISunObj* s = env_scene.get_sun_obj();
  if (!s) return;
  // Where the sun and flares are drawn at all; a model in front of the
  // sun hides both (they are drawn over the scene, without depth).
  VEC at;
  if (!ISunObj::get_sun_screen_pos(vp, env_scene.sun_height, env_scene.sun_dir, at)) return;
  if (is_sun_hidden_in_view(vp)) return;
  s->render_sun(this, vp, env_scene.sun_height, env_scene.sun_dir);
  s->render_flares(this, vp, env_scene.sun_height, env_scene.sun_dir, 1, nullptr);
  if (s->get_flicker()) note_animated_view(vp);
}

void CBaseWorld::note_animated_view(CVport* vp) {
  if (!QCoreApplication::instance()) return;
  if (std::find(m_anim_views.begin(), m_anim_views.end(), vp) == m_anim_views.end()) m_anim_views.push_back(vp);
  if (!m_anim_timer) {
    m_anim_timer = std::make_unique<QTimer>();
    // About 25 frames a second: the shimmer reads as a shimmer, and a view
    // that shows it costs the machine little.
    m_anim_timer->setInterval(40);
    QObject::connect(m_anim_timer.get(), &QTimer::timeout, [this]() { draw_animated_views(); });
  }
  if (!m_anim_timer->isActive()) m_anim_timer->start();
}

void CBaseWorld::draw_animated_views() {
  std::vector<CVport*> views;
  views.swap(m_anim_views);
  // Only views still shown are drawn (a preview's view may be gone); each
  // notes itself again while it still shows something that moves.
  for (CVport* v : views)
    if (std::find(shown_views.begin(), shown_views.end(), v) != shown_views.end()) v->update_view();
  if (m_anim_views.empty() && m_anim_timer) m_anim_timer->stop();
}

void CBaseWorld::draw_debug_text(CVport* vp) {
  if (vp == active_view || !active_view) m_render_timer.record();
  if (!vp->shows_editing_aids()) return;
  if (!font) return;
  const std::string text = get_debug_text(vp);
  if (text.empty()) return;
  const IRect area = vp->get_3d_aera();
  font->RenderText(static_cast<float>(area.left + 4), static_cast<float>(area.top + 4), 0xFFFFFF00u, text.c_str(), 0);
}

std::string CBaseWorld::get_debug_text(CVport* vp) {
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
  if (show_cam_coord && vp) {
    const VEC e = vp->get_camera().get_eye_pos();
    std::snprintf(line, sizeof line, "Eye: %.1f, %.1f, %.1f\n", e.x, e.y, e.z);
    text += line;
  }
  if (model_scene.vfc_info) text += model_figures_line();
  if (collide_scene.info_on) text += collide_info_line();
  return text;
}
