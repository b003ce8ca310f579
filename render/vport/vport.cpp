/*
 * Draws a view through the shared device and shows it in its window. The window's client size
 * times the anti-aliasing scale gives the view's rectangle, which the area settings divide into
 * bars, borders and the 3D area. A frame runs from begin_render, which sizes the back buffer and
 * erases the areas, through the drawing to end_render, which adds the mouse tool's overlay and
 * presents; show_picture does the same with a finished image instead of a scene. The projections
 * work in unscaled client pixels, while the device viewports work in scaled ones.
 */
#include "render/vport/vport.h"

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QWindow>

#include <cmath>
#include <cstring>

#include "platform/gfx/device.h"
#include "platform/gfx/fvf.h"
#include "platform/gfx/texture.h"
#include "render/camera/matconv.h"
#include "render/device/device.h"
#include "render/rsman/rsman.h"
#include "render/rwnd/mousetool.h"
#include "render/rwnd/rwnd.h"
#include "render/simpdraw/simpdraw.h"

CBaseVport::CBaseVport() {
  m_vport = gfx::Viewport{0, 0, 0, 0, 0.0f, 1.0f};
}

CBaseVport::~CBaseVport() {
  // The window is told to drop this view, so that it does not keep a pointer to a destroyed
  // object.
  if (m_wnd) m_wnd->set_view(nullptr);
}

CCamera& CBaseVport::get_camera() { return m_camera; }
void CBaseVport::set_camera(const CCamera& cam) { m_camera = cam; }
CAeraCfg* CBaseVport::get_aera_cfg() { return &m_aera_cfg; }

gfx::Device* CBaseVport::get_dev() const { return m_device ? m_device->get_dev() : nullptr; }

void CBaseVport::init_3d_envment(CDevice* device, int aa_scale) {
  m_device = device;
  // A scale below 1 counts as 1. The areas are not recomputed here; they take the new scale at the
  // next update_aera_calculations.
  m_aa_scale = aa_scale < 1 ? 1 : aa_scale;
}

void CBaseVport::set_wnd(CRenderWindow* wnd) {
  m_wnd = wnd;
  if (m_wnd) update_aera_calculations();
}

ISize CBaseVport::get_client_size() const {
  if (!m_wnd) return ISize();
  const IRect r = m_wnd->get_client_rect();
  return ISize(r.width(), r.height());
}

bool CBaseVport::is_window_valid() const {
  // A minimized window counts as invalid whatever its size, so neither drawing nor presenting is
  // tried for it.
  if (!m_wnd || m_wnd->window()->isMinimized()) return false;
  const ISize s = get_client_size();
  return s.cx > 0 && s.cy > 0;
}

void CBaseVport::update_aera_calculations() {
  const ISize s = get_client_size();
  update_aera_for_client_size(s.cx, s.cy);
}

void CBaseVport::update_aera_for_client_size(int cx, int cy) {
  const int scale = m_aa_scale < 1 ? 1 : m_aa_scale;
  // A client area of 800x600 with scale 2 gives a view of 1600x1200. Sizes of 0 or less become 0,
  // which also keeps the unsigned casts below from wrapping.
  const int w = cx > 0 ? cx * scale : 0, h = cy > 0 ? cy * scale : 0;
  m_vport = gfx::Viewport{0, 0, std::uint32_t(w), std::uint32_t(h), 0.0f, 1.0f};
  // The old work area is kept for comparison, so the hook runs only when the rectangle really
  // changed, not at every resize or recalculation.
  const IRect work = m_work;
  get_aera_cfg()->recal_aera(IRect(0, 0, w, h), m_work, m_outside, m_3d, m_border);
  if (m_work != work) on_work_aera_moved();
}

void CBaseVport::on_work_aera_moved() {}

// ------------------------------------------------------------ the frame
bool CBaseVport::begin_render() {
  // On each false return no scene has been begun, so end_render must not follow; update_view shows
  // the pairing.
  if (!is_window_valid()) return false;
  gfx::Device* dev = get_dev();
  if (!dev) return false;
  // A view wider or taller than the shared back buffer (a window across two
  // screens) makes it grow: a larger rectangle could not be shown. A view
  // drawn into a texture of its own leaves the back buffer alone.
  if (!dev->get_render_target() && !m_device->fit_bbuf(int(m_vport.width), int(m_vport.height))) return false;
  m_showing_picture = false;
  dev->set_viewport(m_vport);
  dev->begin_scene();
  // The erasing is done per area because each has its own colour; it also resets depth and stencil
  // there where the device has them.
  erase_bg_outof_work_aera();
  erase_bg_of_work_aera();
  dev->set_transform(gfx::TS_WORLD, gfx::Matrix::identity());
  return true;
}

namespace {

int draw_tool_overlay(CBaseVport* view);
// Draws the picture (width x height pixels 0xAARRGGBB, rows `pitch` bytes
// apart, top first) over the view's whole rectangle, scaled to it, without
// depth; blended by its alpha or copied. 1 when drawn.
int draw_picture_over_view(CBaseVport* view, const std::uint8_t* argb, int pitch, int width, int height,
                           bool blend);

}  // namespace

void CBaseVport::end_render() {
  if (!is_window_valid()) return;
  if (gfx::Device* dev = get_dev()) {
    // The tool's 2D drawing goes over the picture before it is shown.
    draw_tool_overlay(this);
    dev->end_scene();
  }
  present_backbuffer();
}

namespace {

// The bytes of a picture nothing was drawn into: a longer one holds drawing.
int empty_picture_size() {
  // Measured once, with a painter opened and closed on it, so that the reference recording has the
  // same framing as a tool's recording that holds no drawing.
  static const int size = [] {
    QPicture empty;
    { QPainter p(&empty); }
    return int(empty.size());
  }();
  return size;
}

// Hands the window's current mouse tool a painter on a transparent image of
// the window's client size (v_on_render_in_dc) and blends what it drew over
// the view's rectangle. A tool that draws nothing costs no image and no
// texture. 1 when something was blended.
int draw_tool_overlay(CBaseVport* view) {
  CRenderWindow* wnd = view->get_wnd();
  CMouseTool* mt = wnd ? wnd->get_mt() : nullptr;
  if (!mt || !view->get_dev() || !view->get_device() || !view->get_device()->get_rs_man()) return 0;
  const ISize client = view->get_client_size();
  if (client.cx <= 0 || client.cy <= 0) return 0;
  // The tool draws into a recording first: only drawing makes an image.
  QPicture picture;
  {
    // The inner scope ends the painter before the recording's size is read; until then the
    // recording is not complete.
    QPainter p(&picture);
    const IRect rect = wnd->get_client_rect();
    mt->v_on_render_in_dc(&p, &rect);
  }
  if (int(picture.size()) <= empty_picture_size()) return 0;
  // The image has client size, not the scaled size of the view, so the tool draws in the window's
  // own pixels and the quad enlarges the result.
  QImage img(client.cx, client.cy, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    picture.play(&p);
  }
  // Blending multiplies the colour by alpha, so the colours must not be multiplied already. White
  // at alpha 128 is held as 128 in the premultiplied image and would add only about 64 instead of
  // 128.
  img = img.convertToFormat(QImage::Format_ARGB32);
  return draw_picture_over_view(view, img.constBits(), int(img.bytesPerLine()), client.cx, client.cy, true);
}

int draw_picture_over_view(CBaseVport* view, const std::uint8_t* argb, int pitch, int width, int height,
                           bool blend) {
  gfx::Device* dev = view->get_dev();
  CRsMan* rs = view->get_device() ? view->get_device()->get_rs_man() : nullptr;
  if (!dev || !rs || !argb || width <= 0 || height <= 0) return 0;
  const gfx::Viewport& rect_vp = view->get_rect();
  gfx::Texture* tex = nullptr;
  if (gfx::failed(gfx::Texture::create(dev, std::uint32_t(width), std::uint32_t(height), 1, 0, gfx::FMT_A8R8G8B8,
                                       gfx::POOL_MANAGED, &tex)))
    return 0;
  gfx::LockedRect lr;
  if (gfx::failed(tex->lock_rect(0, lr, nullptr, 0))) {
    tex->Release();
    return 0;
  }
  // Copied row by row because the texture's pitch may differ from the picture's.
  for (int y = 0; y < height; ++y)
    std::memcpy(static_cast<std::uint8_t*>(lr.bits) + std::ptrdiff_t(y) * lr.pitch, argb + std::ptrdiff_t(y) * pitch,
                std::size_t(width) * 4);
  tex->unlock_rect(0);

  // Everything changed below is remembered here and put back at the end, so this can run in the
  // middle of a scene without disturbing later drawing.
  const int rs_level = rs->capture_rs();
  const int tss_level = rs->capture_tss();
  gfx::BaseTexture* old_tex = dev->get_texture(0);
  const std::uint32_t old_fvf = dev->get_fvf();
  gfx::Viewport old_vp;
  dev->get_viewport(old_vp);
  dev->set_viewport(rect_vp);
  // Without depth test and depth writes the quad covers the scene whatever its depth, and leaves
  // the depth buffer as it was.
  rs->set_rs(gfx::RS_ZENABLE, 0);
  rs->set_rs(gfx::RS_ZWRITEENABLE, 0);
  rs->set_rs(gfx::RS_ALPHABLENDENABLE, blend ? 1 : 0);
  rs->set_rs(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
  rs->set_rs(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
  rs->set_rs(gfx::RS_ALPHATESTENABLE, 0);
  rs->set_rs(gfx::RS_FILLMODE, gfx::FILL_SOLID);
  rs->set_rs(gfx::RS_CULLMODE, gfx::CULL_NONE);
  rs->set_rs(gfx::RS_LIGHTING, 0);
  rs->set_rs(gfx::RS_FOGENABLE, 0);
  rs->set_rs(gfx::RS_STENCILENABLE, 0);
  // Colour and alpha come from the texture alone; the vertices' white diffuse plays no part.
  rs->tss_color(0, gfx::TOP_SELECTARG1, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
  rs->tss_alpha(0, gfx::TOP_SELECTARG1, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
  rs->mipmap(0, TEX_FILTER_POINT);
  rs->set_tss(0, gfx::TSS_TEXCOORDINDEX, 0);
  rs->set_tss(0, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_DISABLE);
  // Disabling stage 1 ends the texture cascade after stage 0, so a second texture left set by the
  // scene does not mix in.
  rs->set_tss(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
  rs->set_tss(1, gfx::TSS_ALPHAOP, gfx::TOP_DISABLE);
  dev->set_texture(0, tex);
  // XYZRHW vertices are already in screen pixels, so the world, view and projection transforms do
  // not apply.
  dev->set_fvf(gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE | gfx::FVF_TEX1);
  // Pixel edges, not centres: the image covers the rectangle texel for texel
  // (scaled up with the view's sampling).
  const float w = float(rect_vp.width) - 0.5f, h = float(rect_vp.height) - 0.5f;
  // Strip order: top left, top right, bottom left, bottom right. At a width of 800 the quad runs
  // from -0.5 to 799.5, so pixel 0 samples u = 0.5/800, the middle of the first texel when the
  // picture is 800 wide too. The corners count on a rectangle that starts at 0, 0.
  const VER_RHW_DIF_TEX quad[4] = {{-0.5f, -0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f},
                                   {w, -0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 0.0f},
                                   {-0.5f, h, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 1.0f},
                                   {w, h, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 1.0f}};
  dev->draw_primitive_up(gfx::PT_TRIANGLESTRIP, 2, quad, sizeof(VER_RHW_DIF_TEX));
  dev->set_texture(0, old_tex);
  // A format of 0 means none was set, so there is nothing to put back.
  if (old_fvf) dev->set_fvf(old_fvf);
  dev->set_viewport(old_vp);
  rs->restore_tss(tss_level);
  rs->restore_rs(rs_level);
  // Released only after stage 0 has its former texture back, so the device no longer draws with
  // this one.
  tex->Release();
  return 1;
}

}  // namespace

int CBaseVport::show_picture(const std::uint32_t* argb, int width, int height) {
  if (!argb || width <= 0 || height <= 0 || !is_window_valid()) return 0;
  gfx::Device* dev = get_dev();
  if (!dev || dev->is_lost() || m_vport.width == 0 || m_vport.height == 0) return 0;
  if (!dev->get_render_target() && !m_device->fit_bbuf(int(m_vport.width), int(m_vport.height))) return 0;
  dev->set_viewport(m_vport);
  dev->begin_scene();
  // Rows are taken as tightly packed, width * 4 bytes each; without blending the picture's alpha
  // is ignored and it replaces what was there.
  const int drawn = draw_picture_over_view(this, reinterpret_cast<const std::uint8_t*>(argb), width * 4, width,
                                           height, false);
  // The scene is ended even when nothing was drawn, to match begin_scene; the window then keeps
  // what it showed, as the next line returns before presenting.
  dev->end_scene();
  if (!drawn) return 0;
  present_backbuffer();
  // Set only once the picture has been presented; the next begin_render clears it.
  m_showing_picture = true;
  return 1;
}

void CBaseVport::present_backbuffer() {
  if (!is_window_valid()) return;
  gfx::Device* dev = get_dev();
  if (!dev || m_vport.width == 0 || m_vport.height == 0) return;
  // The source is the scaled view and the target the client area, so with scale 2 a 1600x1200 view
  // is shrunk into 800x600 while being shown.
  const gfx::Rect src{0, 0, long(m_vport.width), long(m_vport.height)};
  const IRect client = m_wnd->get_client_rect();
  const gfx::Rect dst{client.left, client.top, client.right, client.bottom};
  dev->present(&src, m_wnd->get_present_window(), &dst);
  // The window shows the view (or its picture) as it stands now.
  m_wnd->note_presented();
}

void CBaseVport::update_view() {
  if (begin_render()) end_render();
}

void CBaseVport::on_paint() { update_view(); }

void CBaseVport::clear_rects(const IRect* rects, int count, std::uint32_t color) {
  gfx::Device* dev = get_dev();
  if (!dev) return;
  // Depth and stencil are cleared only when the device has them, so the flags always name existing
  // buffers.
  std::uint32_t flags = gfx::CLEAR_TARGET;
  if (m_device->have_zbuf()) {
    flags |= gfx::CLEAR_ZBUFFER;
    if (m_device->get_stencil_bitcount() > 0) flags |= gfx::CLEAR_STENCIL;
  }
  CCamera& cam = get_camera();
  // With this camera setting on, each rectangle goes through the camera's rhw matrix, the same one
  // set_3d_aera_as_vport uses, so erased areas and the 3D viewport stay aligned. Parts outside the
  // viewport are cut off, and rectangles wholly outside are skipped.
  const bool block = cam.get_ss_info().enabled != 0;
  const MAT rhw = block ? cam.get_rhw_matrix_when_aa(this) : MAT::get_identity();
  FRect whole;
  whole.set(0.0f, 0.0f, float(m_vport.width), float(m_vport.height));
  for (int i = 0; i < count; ++i) {
    IRect r = rects[i];
    if (r.is_empty()) continue;
    if (block) {
      FRect f;
      f = r;
      f.transf_frect(&rhw);
      if (!f.intsect_with_rect(whole)) continue;
      r = f.convert_to_crect();
      if (r.is_empty()) continue;
    }
    const gfx::Rect g{r.left, r.top, r.right, r.bottom};
    // Depth 1 is the far end of the viewport's range, so whatever is drawn next passes in front of
    // it.
    dev->clear(1, &g, flags, color, 1.0f, 0);
  }
}

// Without bars both rectangles are empty and clear_rects skips them.
void CBaseVport::erase_bg_outof_work_aera() { clear_rects(m_outside, 2, get_aera_cfg()->get_color_outof_workaera()); }

void CBaseVport::erase_bg_of_work_aera() {
  clear_rects(m_border, 4, 0xFF000000u);
  clear_rects(&m_3d, 1, 0xFF808080u);
}

// ------------------------------------------------------------ projections
gfx::ProjViewport CBaseVport::get_screen_proj_vport() {
  // Dividing by the scale turns view pixels back into client pixels: a 3D area 1600 wide at scale
  // 2 becomes 800, which matches mouse positions in the window.
  const float s = float(m_aa_scale < 1 ? 1 : m_aa_scale);
  CCamera& cam = get_camera();
  gfx::ProjViewport vp;
  vp.x = float(m_3d.left) / s;
  vp.y = float(m_3d.top) / s;
  vp.width = float(m_3d.width()) / s;
  vp.height = float(m_3d.height()) / s;
  // The depth range is the near to far plane rather than 0 to 1; both projection functions below
  // test z against these limits.
  vp.min_z = cam.get_near_plane();
  vp.max_z = cam.get_far_plane();
  return vp;
}

// Writes the position even when it returns 0. The result 1 means that z lies between the planes
// and x and y are finite; x and y may still fall outside the 3D area.
int CBaseVport::proj_3dpos_to_screen(const VEC& pos, VEC& out, const MAT& world) {
  CCamera& cam = get_camera();
  const gfx::ProjViewport vp = get_screen_proj_vport();
  MAT proj;
  cam.get_proj_matrix(this, &proj);
  out = from_gfx(gfx::vec3_project(to_gfx(pos), vp, to_gfx(proj), to_gfx(cam.get_view_matrix()), to_gfx(world)));
  // A point in the camera's plane has no screen position (the comparison
  // below is false for NaN).
  return out.z >= vp.min_z && out.z <= vp.max_z && std::isfinite(out.x) && std::isfinite(out.y) ? 1 : 0;
}

VEC CBaseVport::proj_screen_pos_to_3d(const VEC& screen, const MAT& world) {
  CCamera& cam = get_camera();
  const gfx::ProjViewport vp = get_screen_proj_vport();
  // Written so that NaN is refused too. The origin returned here looks like a real point, so a
  // caller that needs to know must check z against the planes beforehand.
  if (!(screen.z >= vp.min_z && screen.z <= vp.max_z)) return VEC(0.0f, 0.0f, 0.0f);
  MAT proj;
  cam.get_proj_matrix(this, &proj);
  return from_gfx(
      gfx::vec3_unproject(to_gfx(screen), vp, to_gfx(proj), to_gfx(cam.get_view_matrix()), to_gfx(world)));
}

int CBaseVport::set_3d_aera_as_vport(gfx::Viewport& saved) {
  gfx::Device* dev = get_dev();
  if (!dev) return 0;
  // Negative values become 0 before the unsigned casts; a left edge of -5 would otherwise turn
  // into 4294967291.
  gfx::Viewport vp{std::uint32_t(m_3d.left < 0 ? 0 : m_3d.left), std::uint32_t(m_3d.top < 0 ? 0 : m_3d.top),
                   std::uint32_t(m_3d.width() < 0 ? 0 : m_3d.width()),
                   std::uint32_t(m_3d.height() < 0 ? 0 : m_3d.height()), 0.0f, 1.0f};
  CCamera& cam = get_camera();
  if (cam.get_ss_info().enabled) {
    const MAT rhw = cam.get_rhw_matrix_when_aa(this);
    FRect f;
    f = m_3d;
    f.transf_frect(&rhw);
    FRect whole;
    whole.set(0.0f, 0.0f, float(m_vport.width), float(m_vport.height));
    // Nothing of the 3D area falls into the viewport, so 0 tells the caller that there is nothing
    // to draw here.
    if (!f.intsect_with_rect(whole)) return 0;
    const IRect r = f.convert_to_crect();
    vp.x = std::uint32_t(r.left < 0 ? 0 : r.left);
    vp.y = std::uint32_t(r.top < 0 ? 0 : r.top);
    vp.width = std::uint32_t(r.width() < 0 ? 0 : r.width());
    vp.height = std::uint32_t(r.height() < 0 ? 0 : r.height());
  }
  // Saved only past the early returns: after a result of 0 the caller must not rely on `saved`,
  // and restore_vport belongs only after a 1.
  dev->get_viewport(saved);
  return gfx::succeeded(dev->set_viewport(vp)) ? 1 : 0;
}

void CBaseVport::restore_vport(const gfx::Viewport* vp) {
  gfx::Device* dev = get_dev();
  if (dev && vp) dev->set_viewport(*vp);
}
