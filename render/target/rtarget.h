// A texture a scene can be rendered into, with an optional depth surface of
// its own. begin_render redirects the device into it (saving the device's
// target, depth surface and viewport) and end_render puts them back. The
// resources live in the default pool: a device reset releases them and
// makes them again.
#pragma once

#include <cstdint>

#include "platform/gfx/texture.h"
#include "platform/gfx/types.h"
#include "render/core/core.h"

class CRenderTarget : public CLocalObj {
 public:
  // Makes a target of the size and formats. A size that is not a power of
  // two is reported ("必须是2的n次方") and tried all the same. Null when the
  // texture or the depth surface cannot be made. The caller deletes it.
  static CRenderTarget* create(gCore* core, int width, int height, gfx::Format format, bool with_depth,
                               gfx::Format depth_format);

  // A copy shares the texture and depth surface (one more reference each);
  // like every copy of a device-dependent object it is not reset by the device.
  CRenderTarget(const CRenderTarget& other);
  CRenderTarget& operator=(const CRenderTarget& other);
  ~CRenderTarget() override;

  void v_on_restore_local_objects() override { init(); }
  void v_on_delete_local_objects() override;

  // Redirects drawing into the target, begins a scene and clears it
  // (colour; depth too when it has its own depth surface). The two flags
  // have no effect. False, with nothing changed, while the target has no
  // texture (its restore after a reset failed) or already renders.
  bool begin_render(bool unused1, bool unused2, std::uint32_t clear_color);
  // Ends the scene and puts the device's target, depth surface and viewport
  // back; nothing after a failed or missing begin_render.
  void end_render();

  int get_width() const { return m_width; }
  int get_height() const { return m_height; }
  gfx::Format get_format() const { return m_format; }
  bool has_own_depth() const { return m_with_depth; }
  gfx::Texture* get_texture() const { return m_texture; }
  gfx::DepthSurface* get_depth_surface() const { return m_depth; }
  const gfx::Viewport& get_viewport() const { return m_viewport; }
  bool is_rendering() const { return m_rendering; }

 private:
  explicit CRenderTarget(gCore* core);
  // (Re)makes the texture and the depth surface; false (with a message) on failure.
  bool init();
  gfx::Device* device() const;
  void release_saved();

  int m_width = 0;
  int m_height = 0;
  gfx::Format m_format = gfx::FMT_UNKNOWN;
  bool m_with_depth = false;
  gfx::Format m_depth_format = gfx::FMT_UNKNOWN;
  gfx::Texture* m_texture = nullptr;
  gfx::DepthSurface* m_depth = nullptr;
  gfx::Viewport m_viewport;
  gfx::Texture* m_saved_target = nullptr;  // null: the back buffer
  gfx::DepthSurface* m_saved_depth = nullptr;
  gfx::Viewport m_saved_viewport;
  bool m_rendering = false;
};
