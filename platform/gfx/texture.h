// Two-dimensional textures and depth surfaces of a device.
//
// A texture keeps a CPU copy of every level in its own format: `lock_rect`
// hands it out and `unlock_rect` converts the level to 32-bit colour and
// uploads it, so callers see the classic memory layout (rows top first,
// texels in the format's bit layout) whatever GL stores. A texture made with
// USAGE_RENDERTARGET has no CPU copy: it is a framebuffer the device can draw
// into (Device::set_render_target) and that can be read back.
//
// Both are reference counted: the count starts at 1 and the object deletes
// itself when `Release` brings it to 0. They must be released before their
// device is destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"

namespace gfx {

enum Pool : std::uint32_t { POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2, POOL_SCRATCH = 3 };

enum : std::uint32_t {
  USAGE_RENDERTARGET = 0x1,
  USAGE_DEPTHSTENCIL = 0x2,
  USAGE_WRITEONLY = 0x8,
  USAGE_POINTS = 0x40,  // buffers of point sprites
  USAGE_DYNAMIC = 0x200,
};

enum : std::uint32_t {
  LOCK_READONLY = 0x10,
  LOCK_NOSYSLOCK = 0x800,
  LOCK_NOOVERWRITE = 0x1000,
  LOCK_DISCARD = 0x2000,
};

struct LockedRect {
  int pitch = 0;           // bytes from one row to the next
  void* bits = nullptr;    // the first texel of the locked rectangle
};

class Texture : public BaseTexture {
 public:
  // Makes a texture of `levels` levels (0: the whole chain down to 1 x 1).
  // Formats: A8R8G8B8, X8R8G8B8, A4R4G4B4, X4R4G4B4, R5G6B5, X1R5G5B5,
  // A1R5G5B5, A8, L8, A8L8; render targets A8R8G8B8, X8R8G8B8, R5G6B5,
  // X1R5G5B5 and one level only. ERR_INVALIDCALL for a size of 0, above the
  // device's maximum or another format; ERR_OUTOFVIDEOMEMORY when GL cannot
  // make it.
  static long create(Device* device, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                     std::uint32_t usage, Format format, Pool pool, Texture** out);

  long AddRef();
  long Release();

  unsigned gl_name() const override;
  unsigned gl_target() const override;
  std::uint32_t level_count() const override;

  Device* device() const;
  Format format() const;
  std::uint32_t usage() const;
  Pool pool() const;
  std::uint32_t width(std::uint32_t level = 0) const;
  std::uint32_t height(std::uint32_t level = 0) const;
  bool is_render_target() const;

  // The CPU copy of a level, or of `rect` in it (null: all of it).
  // ERR_INVALIDCALL for render targets, a level already locked, a bad level
  // or a rectangle outside the level.
  long lock_rect(std::uint32_t level, LockedRect& out, const Rect* rect, std::uint32_t flags);
  // Uploads the level unless it was locked read-only.
  long unlock_rect(std::uint32_t level);

  // A rectangle of a render target as ARGB words, top row first.
  long read_back(const Rect& rect, std::vector<std::uint32_t>& argb);

  struct Impl;
  Impl* impl() const { return d_.get(); }

 private:
  Texture();
  ~Texture() override;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  std::unique_ptr<Impl> d_;
};

// A depth (and stencil) buffer that a render-target texture can be drawn with.
class DepthSurface {
 public:
  // Formats D24S8, D16, D16_LOCKABLE, D24X8, D32; `samples` 0 (multisampled
  // depth surfaces are not made here: ERR_INVALIDCALL).
  static long create(Device* device, std::uint32_t width, std::uint32_t height, Format format,
                     std::uint32_t samples, DepthSurface** out);

  long AddRef();
  long Release();

  Device* device() const;
  Format format() const;
  std::uint32_t width() const;
  std::uint32_t height() const;
  unsigned gl_renderbuffer() const;

 private:
  DepthSurface() = default;
  ~DepthSurface();
  DepthSurface(const DepthSurface&) = delete;
  DepthSurface& operator=(const DepthSurface&) = delete;

  Device* device_ = nullptr;
  Format format_ = FMT_UNKNOWN;
  std::uint32_t width_ = 0, height_ = 0;
  unsigned rb_ = 0;
  long refs_ = 1;
};

}  // namespace gfx
