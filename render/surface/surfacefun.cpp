/*
 * Reads a rectangle of the render target back into a system-memory surface and turns such surfaces
 * into picture files. A save runs in stages: copy the target, bring the copy to 32 bits at the
 * wanted size, pack its rows into a plain pixel array, then encode and write. Each stage hands the
 * next a counted surface handle, and a null handle or a 0 ends the chain. No state is kept between
 * calls.
 */
#include "render/surface/surfacefun.h"

#include <cstring>
#include <vector>

#include "core/file/filefun.h"
#include "core/image/dibitmap.h"
#include "core/image/imgfun.h"
#include "platform/imageio/imageio.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"

namespace {

// Only four zeros stand for the whole area. Another rectangle without area, such as (5, 5, 5, 5),
// is taken literally and then fails when a surface of width 0 is asked for.
bool is_zero(const IRect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// These two differ only in the top byte, which the JPEG writer drops, so both can be read as the
// same 32-bit words.
bool is_32bit(gfx::Format f) { return f == gfx::FMT_A8R8G8B8 || f == gfx::FMT_X8R8G8B8; }

gfx::Rect to_gfx(const IRect& r) { return gfx::Rect{r.left, r.top, r.right, r.bottom}; }

// The pixels of a 32-bit surface's area as 0xAARRGGBB words, top row first.
// 0 when the surface is not 32-bit (with the message for `kind`), or when it
// cannot be locked (with the device's message).
int read_sur32(const exportable_sur32& sur32, const char* kind, std::vector<std::uint32_t>& out, int& width,
               int& height) {
  if (!sur32.sur) return 0;
  gfx::SurfaceDesc desc;
  sur32.sur->get_desc(desc);
  if (!is_32bit(desc.format)) {
    platform::ui::message_box(std::string("surface format is NOT 32bit, can't save as ") + kind + "!");
    return 0;
  }
  // An empty rectangle is what convert_to_exportable_sur32 leaves after making a new surface,
  // which is then written whole.
  const IRect area = sur32.rect.is_empty() ? IRect(0, 0, int(desc.width), int(desc.height)) : sur32.rect;
  const gfx::Rect lock_area = to_gfx(area);
  gfx::LockedRect locked;
  const long hr = sur32.sur->lock_rect(locked, &lock_area, gfx::LOCK_READONLY | gfx::LOCK_NOSYSLOCK);
  if (hr < 0 || !locked.bits) {
    // A lock that reports success but yields no pixels gets an error code of its own, so the
    // message never carries a success code.
    MsgErr(hr < 0 ? hr : gfx::ERR_INVALIDCALL, "err lockrect");
    return 0;
  }
  width = area.width();
  height = area.height();
  out.resize(std::size_t(width) * std::size_t(height));
  const auto* bits = static_cast<const std::uint8_t*>(locked.bits);
  // Rows lie pitch bytes apart, which can be more than width * 4, so they are copied one by one
  // into a packed array. The bits already point at the area's first pixel, so left and top are not
  // added again.
  for (int y = 0; y < height; ++y)
    std::memcpy(&out[std::size_t(y) * std::size_t(width)], bits + std::size_t(y) * std::size_t(locked.pitch),
                std::size_t(width) * 4);
  sur32.sur->unlock_rect();
  return 1;
}

}  // namespace

long surfacefun::create_image_surface(gfx::Device* device, int width, int height, gfx::Format format,
                                      SurfacePtr& out) {
  // Cleared first, so that every failure below leaves the caller with a null handle.
  out = nullptr;
  // Must come before the casts to unsigned, where a width of -1 would turn into 4294967295.
  if (width <= 0 || height <= 0) return gfx::ERR_INVALIDCALL;
  gfx::D3DTexture* texture = nullptr;
  long hr = gfx::D3DTexture::create(device, std::uint32_t(width), std::uint32_t(height), 1, 0, format,
                                    gfx::POOL_SYSTEMMEM, &texture);
  // A null texture with a success code also becomes an error, so callers need only test the result
  // for being negative.
  if (hr < 0 || !texture) return hr < 0 ? hr : gfx::ERR_OUTOFVIDEOMEMORY;
  gfx::D3DSurface* surface = nullptr;
  hr = texture->get_surface_level(0, &surface);
  texture->Release();  // the surface holds the texture
  if (hr < 0 || !surface) return hr < 0 ? hr : gfx::ERR_INVALIDCALL;
  out.attach(surface);
  return gfx::OK;
}

SurfacePtr surfacefun::create_sur_and_copy_from_render_target(gfx::Device* device, const IRect& rect_in) {
  if (!device) {
    MsgErr(gfx::ERR_INVALIDCALL, "Err GetRenderTarget()");
    return nullptr;
  }
  gfx::Texture* target = device->get_render_target();  // null: the back buffer
  const int target_w = int(target ? target->width() : device->back_buffer_width());
  const int target_h = int(target ? target->height() : device->back_buffer_height());
  const gfx::Format format = target ? target->format() : device->present_parameters().back_buffer_format;
  // From here on the rectangle is explicit; its size becomes the copy's size, and a width or
  // height of 0 is refused by create_image_surface.
  const IRect rect = is_zero(rect_in) ? IRect(0, 0, target_w, target_h) : rect_in;

  SurfacePtr copy;
  if (create_image_surface(device, rect.width(), rect.height(), format, copy) < 0) {
    platform::ui::message_box("Err create Clone surface");
    return nullptr;
  }
  // The rectangle must lie inside the target, as a rectangle copy demands.
  std::vector<std::uint32_t> argb;
  // Stays a failure unless the rectangle passes the bounds test: one reaching to 801 in a target
  // 800 wide is never read and ends in the message below.
  long hr = gfx::ERR_INVALIDCALL;
  if (rect.left >= 0 && rect.top >= 0 && rect.right <= target_w && rect.bottom <= target_h)
    hr = target ? target->read_back(to_gfx(rect), argb) : device->read_back_buffer(to_gfx(rect), argb);
  // The pixel count is checked before the write because write_level_argb gets a bare pointer and
  // no length; a short array would be read past its end.
  if (hr < 0 || argb.size() != std::size_t(rect.width()) * std::size_t(rect.height()) ||
      !copy->get_container()->write_level_argb(0, argb.data())) {
    platform::ui::message_box("err Clone surface");
    return nullptr;
  }
  return copy;
}

exportable_sur32 surfacefun::convert_to_exportable_sur32(gfx::Device* device, const SurfacePtr& surface,
                                                        const IRect& rect_in, const ISize& size_in) {
  exportable_sur32 out;
  if (!surface) return out;
  gfx::SurfaceDesc desc;
  surface->get_desc(desc);
  const IRect rect = is_zero(rect_in) ? IRect(0, 0, int(desc.width), int(desc.height)) : rect_in;
  // Both sides must be 0 to mean the rectangle's own size. A size of 0 x 100 is passed on and
  // refused by create_image_surface.
  const ISize size = size_in.cx == 0 && size_in.cy == 0 ? ISize(rect.width(), rect.height()) : size_in;

  // Nothing is copied here: the result shares the caller's surface, and the rectangle has to go
  // along to mark the part to write.
  if (is_32bit(desc.format) && size.cx == rect.width() && size.cy == rect.height()) {
    out.sur = surface;
    out.rect = rect;
    return out;
  }
  SurfacePtr converted;
  long hr = create_image_surface(device, size.cx, size.cy, gfx::FMT_A8R8G8B8, converted);
  if (hr < 0) {
    CheckResult(hr, "Err Create Image Surface!");
    return out;
  }
  // The rectangle is cut out and stretched over the whole new surface. Its coordinates mean
  // nothing there, so out.rect stays empty: (100, 50, 300, 150) at 400 x 200 gives a 400 x 200
  // surface that is written in full.
  const gfx::Rect from = to_gfx(rect);
  hr = gfx::load_surface_from_surface(converted.get(), nullptr, surface.get(), &from, gfx::FILTER_DEFAULT);
  if (hr < 0) {
    MsgErr(hr, "Err LoadSurfaceFromSurface");
    return out;
  }
  out.sur = converted;
  return out;
}

int surfacefun::save_surface_to_file(gfx::Device* device, const SurfacePtr& surface, const IRect& rect,
                                     const ISize& size, const std::string& file) {
  // The type is settled before any conversion, so an unsupported name costs no surface work.
  const IMG_FILE_TYPE type = imgfun::get_img_file_type(file);
  if (type != IMG_FILE_JPG && type != IMG_FILE_BMP) {
    platform::ui::message_box("不支持导出该格式：" + filefun::get_pure_filename(file, 1));
    return 0;
  }
  const exportable_sur32 sur32 = convert_to_exportable_sur32(device, surface, rect, size);
  if (!sur32.is_valid()) return 0;
  return type == IMG_FILE_JPG ? save_sur32_to_jpg(sur32, file) : save_sur32_to_bmp(sur32, file);
}

int surfacefun::save_render_target_to_file(gfx::Device* device, const IRect& rect, const ISize& size,
                                           const std::string& file) {
  const SurfacePtr copy = create_sur_and_copy_from_render_target(device, rect);
  if (!copy) return 0;
  // The copy already holds just the rectangle, so an IRect() is passed on. Applying (100, 100,
  // 300, 200) again to the resulting 200 x 100 copy would point outside it.
  return save_surface_to_file(device, copy, IRect(), size, file);
}

SurfacePtr surfacefun::scal_sur_with_same_fmt(gfx::Device* device, const SurfacePtr& surface, int width,
                                               int height) {
  if (!surface) return nullptr;
  gfx::SurfaceDesc desc;
  surface->get_desc(desc);
  SurfacePtr scaled;
  long hr = create_image_surface(device, width, height, desc.format, scaled);
  if (hr < 0) {
    CheckResult(hr, "Err Create Image Surface!");
    return nullptr;
  }
  // Both rectangles are null, so the whole source is stretched over the whole destination; the
  // aspect ratio is not kept unless width and height keep it.
  hr = gfx::load_surface_from_surface(scaled.get(), nullptr, surface.get(), nullptr, gfx::FILTER_DEFAULT);
  if (hr < 0) {
    MsgErr(hr, "Err LoadSurfaceFromSurface");
    return nullptr;
  }
  return scaled;
}

int surfacefun::save_sur32_to_bmp(const exportable_sur32& sur32, const std::string& file) {
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  if (!read_sur32(sur32, "bitmap", pixels, width, height)) return 0;
  const std::vector<std::uint8_t> bytes =
      platform::imageio::encode_bmp24(pixels.data(), width, height, std::size_t(width), true);
  // An empty encoder result is treated like a failed write and gives the same message.
  if (bytes.empty() || !platform::imageio::write_file_replacing(filefun::normalize_path(file), bytes.data(),
                                                                bytes.size())) {
    platform::ui::message_box("Can't open " + file + " to write!");
    return 0;
  }
  return 1;
}

int surfacefun::save_sur32_to_jpg(const exportable_sur32& sur32, const std::string& file) {
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  if (!read_sur32(sur32, "jpg", pixels, width, height)) return 0;
  std::vector<unsigned char> rgb(pixels.size() * 3);
  // Each cast keeps the low byte of the shifted word: 0xFF102030 becomes 0x10, 0x20, 0x30, and the
  // top byte is lost.
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    rgb[i * 3] = static_cast<unsigned char>(pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<unsigned char>(pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<unsigned char>(pixels[i]);
  }
  if (!RGBToJpegFile(filefun::normalize_path(file), rgb.data(), unsigned(width), unsigned(height), 1, 98)) {
    platform::ui::message_box("Save jpeg Error!");
    return 0;
  }
  return 1;
}
