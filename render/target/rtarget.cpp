/*
 * Switches the device to a texture for the length of one scene and back again. The texture and
 * depth surface are owned through counted references, while the saved device state is held only
 * between begin_render and end_render, with m_rendering telling whether that span is open. On a
 * device reset the delete hook closes an open scene and drops everything, and the restore hook
 * runs init again from the size and formats kept in the object.
 */
#include "render/target/rtarget.h"

#include "core/math/vec.h"
#include "platform/ui/ui.h"
#include "render/device/device.h"

CRenderTarget::CRenderTarget(gCore* core) : CLocalObj(core) {}

CRenderTarget::CRenderTarget(const CRenderTarget& o)
    : CLocalObj(o),
      m_width(o.m_width),
      m_height(o.m_height),
      m_format(o.m_format),
      m_with_depth(o.m_with_depth),
      m_depth_format(o.m_depth_format),
      m_texture(o.m_texture),
      m_depth(o.m_depth),
      m_viewport(o.m_viewport) {
  // A frame in progress belongs to the original: the copy holds no saved state.
  if (m_texture) m_texture->AddRef();
  if (m_depth) m_depth->AddRef();
}

CRenderTarget& CRenderTarget::operator=(const CRenderTarget& o) {
  if (this == &o) return *this;
  // The new references are taken before the old ones go, so a texture shared by both objects never
  // drops to a count of zero in between.
  if (o.m_texture) o.m_texture->AddRef();
  if (o.m_depth) o.m_depth->AddRef();
  if (m_texture) m_texture->Release();
  if (m_depth) m_depth->Release();
  CLocalObj::operator=(o);
  m_width = o.m_width;
  m_height = o.m_height;
  m_format = o.m_format;
  m_with_depth = o.m_with_depth;
  m_depth_format = o.m_depth_format;
  m_texture = o.m_texture;
  m_depth = o.m_depth;
  m_viewport = o.m_viewport;
  return *this;
}

CRenderTarget::~CRenderTarget() {
  // Ending the scene comes first, so the device is switched back to its former target before the
  // texture loses this reference.
  if (m_rendering) end_render();
  release_saved();
  if (m_texture) m_texture->Release();
  if (m_depth) m_depth->Release();
}

gfx::Device* CRenderTarget::device() const { return core && core->device ? core->device->get_dev() : nullptr; }

CRenderTarget* CRenderTarget::create(gCore* core, int width, int height, gfx::Format format, bool with_depth,
                                     gfx::Format depth_format) {
  if (!IsPowerOf2(width) || !IsPowerOf2(height))
    platform::ui::message_box("必须是2的n次方", {}, platform::ui::Buttons::Ok);
  auto* t = new CRenderTarget(core);
  t->m_width = width;
  t->m_height = height;
  t->m_format = format;
  t->m_with_depth = with_depth;
  t->m_depth_format = depth_format;
  // When only the depth surface failed, the texture already exists; deleting the object releases
  // it.
  if (!t->init()) {
    delete t;
    return nullptr;
  }
  return t;
}

bool CRenderTarget::init() {
  if (m_texture) {
    m_texture->Release();
    m_texture = nullptr;
  }
  if (m_depth) {
    m_depth->Release();
    m_depth = nullptr;
  }
  // Negative sizes become 0, since a cast alone would turn -1 into 4294967295.
  m_viewport = gfx::Viewport{0, 0, std::uint32_t(m_width > 0 ? m_width : 0),
                             std::uint32_t(m_height > 0 ? m_height : 0), 0.0f, 1.0f};
  gfx::Device* dev = device();
  const std::uint32_t w = std::uint32_t(m_width > 0 ? m_width : 0), h = std::uint32_t(m_height > 0 ? m_height : 0);
  // A missing device is given an error code so that it takes the same reporting path as a failed
  // creation.
  const long hr = dev ? gfx::Texture::create(dev, w, h, 1, gfx::USAGE_RENDERTARGET, m_format, gfx::POOL_DEFAULT,
                                             &m_texture)
                      : gfx::ERR_INVALIDCALL;
  if (gfx::failed(hr)) {
    MsgErr(hr, "err Creater RenderTo Texture");
    return false;
  }
  if (!m_with_depth) return true;
  const long hz = gfx::DepthSurface::create(dev, w, h, m_depth_format, 0, &m_depth);
  if (gfx::failed(hz)) {
    MsgErr(hz, "err Create Render to Z buf");
    return false;
  }
  return true;
}

void CRenderTarget::v_on_delete_local_objects() {
  // Needs the saved state and the device, so it must run before anything is released. The pointers
  // are then nulled, which makes begin_render refuse until init has succeeded.
  if (m_rendering) end_render();
  release_saved();
  if (m_texture) {
    m_texture->Release();
    m_texture = nullptr;
  }
  if (m_depth) {
    m_depth->Release();
    m_depth = nullptr;
  }
}

void CRenderTarget::release_saved() {
  if (m_saved_target) m_saved_target->Release();
  if (m_saved_depth) m_saved_depth->Release();
  m_saved_target = nullptr;
  m_saved_depth = nullptr;
}

bool CRenderTarget::begin_render(bool, bool, std::uint32_t clear_color) {
  gfx::Device* dev = device();
  // Without a texture (a failed restore) there is nothing to draw into.
  if (!dev || !m_texture || m_rendering) return false;
  // A depth surface that could not be remade leaves the texture in place; drawing is then refused
  // rather than done without depth.
  if (m_with_depth && !m_depth) return false;
  release_saved();
  m_saved_target = dev->get_render_target();
  m_saved_depth = dev->get_depth_stencil_surface();
  // These references keep the former target and depth surface alive while the device is pointed
  // elsewhere.
  if (m_saved_target) m_saved_target->AddRef();
  if (m_saved_depth) m_saved_depth->AddRef();
  dev->get_viewport(m_saved_viewport);

  const long hr = dev->set_render_target(m_texture, m_depth);
  if (gfx::failed(hr)) {
    release_saved();
    return false;
  }
  // Set as soon as the device is redirected. Later failures of the viewport or the scene are only
  // reported, so end_render still has to restore the target.
  m_rendering = true;
  MsgErr(dev->set_viewport(m_viewport), "err set viewport");
  MsgErr(dev->begin_scene(), "err begin scene");
  std::uint32_t flags = gfx::CLEAR_TARGET;
  if (m_depth) flags |= gfx::CLEAR_ZBUFFER;
  dev->clear(0, nullptr, flags, clear_color, 1.0f, 0);
  return true;
}

void CRenderTarget::end_render() {
  if (!m_rendering) return;
  m_rendering = false;
  gfx::Device* dev = device();
  if (!dev) {
    release_saved();
    return;
  }
  MsgErr(dev->end_scene(), "err end scene");
  // The saved depth surface goes back only together with a saved texture; for the back buffer,
  // null is passed for both. The viewport follows the target, in the same order as in
  // begin_render.
  dev->set_render_target(m_saved_target, m_saved_target ? m_saved_depth : nullptr);
  dev->set_viewport(m_saved_viewport);
  release_saved();
}
