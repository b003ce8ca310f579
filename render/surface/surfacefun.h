// Saving what a 3D view shows: a rectangle of the device's render target
// copied into a surface of its own, converted to 32-bit pixels at a
// requested size, and written as a 24-bit BMP or a JPEG file (quality 98).
//
// Surfaces are levels of textures in system memory (gfx::D3DSurface), held
// by counted handles. The render target is the device's current one: the
// back buffer, or the texture set with Device::set_render_target; both read
// back top row first, as the picture shows. Files are written beside the
// target and renamed over it only when complete, so a failed save leaves an
// old file as it was. Every failure shows a message box and gives 0 or null.
#pragma once

#include <string>

#include "core/math/irect.h"
#include "platform/gfx/d3dtexture.h"
#include "render/items/mycom.h"

using SurfacePtr = CMyComPtr<gfx::D3DSurface>;

// A surface ready for writing: 32-bit pixels (A8R8G8B8 or X8R8G8B8) and
// the area of it to write (empty: all of it).
struct exportable_sur32 {
  SurfacePtr sur;
  IRect rect;

  void reset() {
    sur = nullptr;
    rect = IRect();
  }
  int is_valid() const { return sur ? 1 : 0; }
};

class surfacefun {
 public:
  // Copies `rect` of the render target (all zeros: all of it) and saves the
  // copy at `size` (0 x 0: the rectangle's own size). 0 when the copy fails.
  static int save_render_target_to_file(gfx::Device* device, const IRect& rect, const ISize& size,
                                        const std::string& file);
  // A new surface in the render target's format holding `rect` of it (all
  // zeros: the whole target); null (with a message) on failure.
  static SurfacePtr create_sur_and_copy_from_render_target(gfx::Device* device, const IRect& rect);
  // By the file's type: JPEG or BMP, converted to 32 bits at `size` first;
  // any other type shows "不支持导出该格式：" with the pure file name. 1 on success.
  static int save_surface_to_file(gfx::Device* device, const SurfacePtr& surface, const IRect& rect,
                                  const ISize& size, const std::string& file);
  // The whole surface resampled to width x height in its own format; null
  // (with a message) on failure.
  static SurfacePtr scal_sur_with_same_fmt(gfx::Device* device, const SurfacePtr& surface, int width, int height);

 protected:
  // `rect` (all zeros: the whole surface) of the surface at `size` (0 x 0:
  // the rectangle's size) in 32 bits: the surface itself with the rectangle
  // when it is 32-bit and the sizes agree, else a new A8R8G8B8 surface
  // (scaled and converted) with an empty rectangle. Empty on failure.
  static exportable_sur32 convert_to_exportable_sur32(gfx::Device* device, const SurfacePtr& surface,
                                                      const IRect& rect, const ISize& size);
  // Write the surface's rectangle (empty: all of it). 1 on success.
  static int save_sur32_to_bmp(const exportable_sur32& sur32, const std::string& file);
  static int save_sur32_to_jpg(const exportable_sur32& sur32, const std::string& file);

  // A one-level surface in system memory; the result of the texture call.
  static long create_image_surface(gfx::Device* device, int width, int height, gfx::Format format,
                                   SurfacePtr& out);
};
