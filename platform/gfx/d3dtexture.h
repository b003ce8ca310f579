// The textures the render core builds from image files, and the
// image-file helpers that make and save them.
//
// Beside gfx::Texture (platform/gfx/texture.h: the few formats of fonts and
// render targets), a D3DTexture takes every texture format the stored load
// strategies may name, DXT1 to DXT5 included, and keeps each level's bytes.
//
// A `D3DTexture` has a Direct3D format, a size and a chain of levels. Every
// level keeps a CPU copy in its format's own memory layout (rows of whole
// pixels without padding, or rows of 4x4 blocks for DXT1 to DXT5); `lock_rect`
// hands out that copy and `unlock_rect` uploads the level to its GL texture.
// GL stores what it can natively (BGRA 8888, 565, 1555, 4444, 332,
// luminance, alpha, S3TC blocks when the implementation has them) and
// everything else as RGBA8, yet sizes and descriptions always report the
// Direct3D format and its byte sizes. Textures of the system-memory and
// scratch pools have no GL texture: they are CPU images that surface copies
// read from and write to.
//
// Textures, surfaces and levels are reference counted; the count starts at
// 1. A texture made for a device must not outlive the device's GL context:
// when the context goes first, the texture keeps its CPU copy and loses its
// GL object.
//
// The file helpers play the classic texture-from-file call: decode through
// platform/imageio, resample to the requested size, build the mip chain and
// convert to the requested format.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/result.h"
#include "platform/gfx/texels.h"  // formats' pixel layouts and their conversion
#include "platform/gfx/texture.h"  // pools, usages, lock flags, LockedRect
#include "platform/gfx/types.h"
#include "platform/imageio/imageio.h"

namespace gfx {

enum ResourceType : std::uint32_t { RTYPE_SURFACE = 1, RTYPE_TEXTURE = 3 };

// Resampling filters of the file and surface helpers (the classic numbers).
enum : std::uint32_t {
  FILTER_NONE = 1,
  FILTER_POINT = 2,
  FILTER_LINEAR = 3,
  FILTER_TRIANGLE = 4,
  FILTER_BOX = 5,
  FILTER_DITHER = 0x80000,
  FILTER_DEFAULT = 0xFFFFFFFFu,
};
// "Take it from the file" for sizes and level counts of the file helpers.
constexpr std::uint32_t DEFAULT_VALUE = 0xFFFFFFFFu;

// Image file kinds the save helpers write (the classic numbering).
enum ImageFileFormat : std::uint32_t { IFF_BMP = 0, IFF_JPG = 1, IFF_TGA = 2, IFF_PNG = 3, IFF_DDS = 4 };

struct SurfaceDesc {
  Format format = FMT_UNKNOWN;
  ResourceType type = RTYPE_SURFACE;
  std::uint32_t usage = 0;
  Pool pool = POOL_MANAGED;
  std::uint32_t size = 0;  // bytes of the level in its format
  std::uint32_t multisample = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Bytes of one level of a format (blocks for DXT); 0 for a format textures
// cannot have.
std::uint32_t level_size(Format f, std::uint32_t width, std::uint32_t height);
// Levels of a full chain down to 1 x 1.
std::uint32_t full_chain_levels(std::uint32_t width, std::uint32_t height);

class D3DTexture;

// A level's bytes. Built levels are written whole, so growing one does not
// clear it first (D3DTexture::create still starts its levels as zeros).
using LevelBytes = std::vector<std::uint8_t, platform::imageio::UninitAllocator<std::uint8_t>>;

// One level of a texture, as its own counted object.
class D3DSurface {
 public:
  long AddRef();
  long Release();
  long get_desc(SurfaceDesc& desc) const;
  long lock_rect(LockedRect& out, const Rect* rect, std::uint32_t flags);
  long unlock_rect();
  D3DTexture* get_container() const { return texture_; }
  std::uint32_t level() const { return level_; }

 private:
  friend class D3DTexture;
  D3DSurface(D3DTexture* texture, std::uint32_t level);
  ~D3DSurface();
  D3DSurface(const D3DSurface&) = delete;
  D3DSurface& operator=(const D3DSurface&) = delete;

  D3DTexture* texture_;  // holds a reference
  std::uint32_t level_;
  long ref_ = 1;
};

class D3DTexture final : public BaseTexture {
 public:
  // Makes a texture. `levels` 0 makes the full chain. Sizes above the
  // device's maximum, a format textures cannot have, a size that is not a
  // multiple of 4 for DXT formats... give ERR_INVALIDCALL; a device is needed
  // for the default and managed pools, may be null for the others. Pixels
  // start as zeros.
  static long create(Device* device, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                     std::uint32_t usage, Format format, Pool pool, D3DTexture** out);

  long AddRef();
  long Release();
  long get_ref_count() const { return ref_; }

  unsigned gl_name() const override { return name_; }
  unsigned gl_target() const override;
  std::uint32_t level_count() const override { return std::uint32_t(levels_.size()); }

  Format format() const { return format_; }
  Pool pool() const { return pool_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  Device* device() const { return device_; }
  // The format GL holds the texels in (for tests).
  unsigned gl_internal_format() const { return gl_internal_; }

  long get_level_desc(std::uint32_t level, SurfaceDesc& desc) const;
  long get_surface_level(std::uint32_t level, D3DSurface** out);
  // Bytes of a level and of all levels, in the texture's format.
  std::uint32_t get_level_size(std::uint32_t level) const;
  std::uint64_t get_total_size() const;

  // The CPU copy of a level; `rect` (null: the whole level) must lie inside
  // it and, for DXT formats, on block boundaries. One lock per level at a
  // time. Unlocking uploads the level unless it was locked read-only.
  long lock_rect(std::uint32_t level, LockedRect& out, const Rect* rect, std::uint32_t flags);
  long unlock_rect(std::uint32_t level);

  // A level as 0xAARRGGBB pixels, top row first (DXT blocks decompressed).
  bool read_level_argb(std::uint32_t level, std::vector<std::uint32_t>& out) const;
  // Replaces a level from 0xAARRGGBB pixels (compressed for DXT formats) and
  // uploads it. The pixels must be the level's size.
  bool write_level_argb(std::uint32_t level, const std::uint32_t* argb);
  // Replaces a level with bytes in the texture's format (a level_size block)
  // and uploads it.
  bool write_level_raw(std::uint32_t level, const std::uint8_t* data, std::size_t size);
  // A copy of a level's bytes.
  std::vector<std::uint8_t> level_bytes(std::uint32_t level) const {
    return std::vector<std::uint8_t>(levels_[level].bytes.begin(), levels_[level].bytes.end());
  }

 private:
  D3DTexture() = default;
  ~D3DTexture() override;
  D3DTexture(const D3DTexture&) = delete;
  D3DTexture& operator=(const D3DTexture&) = delete;

  struct Level {
    std::uint32_t width = 0, height = 0;
    LevelBytes bytes;
    bool locked = false;
    bool read_only = false;
  };
  bool has_gl() const { return name_ != 0; }
  void upload(std::uint32_t level);
  void upload_levels(std::uint32_t first, std::uint32_t count);
  void context_gone();
  friend struct TextureContextWatch;
  friend struct TextureAccess;

  long ref_ = 1;
  Device* device_ = nullptr;
  Format format_ = FMT_UNKNOWN;
  Pool pool_ = POOL_MANAGED;
  std::uint32_t usage_ = 0;
  std::uint32_t width_ = 0, height_ = 0;
  std::vector<Level> levels_;
  unsigned name_ = 0;
  unsigned gl_internal_ = 0;
  void* watch_ = nullptr;  // the connection to the context's destruction
};

// ---------------------------------------------------------------- file helpers
// 0xAARRGGBB levels: the CPU form the helpers build before conversion.
struct ArgbLevel {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // top row first
};

// Resamples a picture to width x height: FILTER_NONE / FILTER_POINT take the
// nearest pixel, FILTER_LINEAR blends the four nearest, FILTER_TRIANGLE and
// FILTER_BOX (and FILTER_DEFAULT) average the area each target pixel covers
// (a tent filter when enlarging). The dither bit is accepted and ignored.
void resample_argb(const std::uint32_t* src, std::uint32_t src_w, std::uint32_t src_h, std::uint32_t width,
                   std::uint32_t height, std::uint32_t filter, std::vector<std::uint32_t>& out);
// The next level of a chain: half the size (at least 1), each pixel the
// average of the 2 x 2 (or 2 x 1) pixels it covers.
void half_argb(const ArgbLevel& src, ArgbLevel& out);

// Decoded picture to a chain of `levels` levels (0: full chain) whose top is
// width x height.
void build_argb_chain(const platform::imageio::Image& image, std::uint32_t width, std::uint32_t height,
                      std::uint32_t levels, std::uint32_t filter, std::uint32_t mip_filter,
                      std::vector<ArgbLevel>& out);

// A texture from ARGB levels converted to `format` (FMT_UNKNOWN:
// A8R8G8B8). The chain's sizes must follow one another by halving.
long create_texture_from_argb_levels(Device* device, const std::vector<ArgbLevel>& levels, Format format,
                                     Pool pool, D3DTexture** out);

// A texture's levels made on the CPU in its format's own layout, before any
// GL call. The helpers below split the texture-from-file work in two: the
// pixel work (decoding, resampling, the chain, conversion) touches no device
// and may run on any thread; only the upload needs the device's thread.
struct TextureLevels {
  Format format = FMT_UNKNOWN;
  struct Level {
    std::uint32_t width = 0, height = 0;
    LevelBytes bytes;  // level_size(format, width, height) bytes
  };
  std::vector<Level> levels;  // top first, each half the size of the one above
};

// The largest side a texture of the device may have (16384 without a
// device or a stated limit). Reads the device's capabilities only.
std::uint32_t max_texture_side(const Device* device);

// The pixel work of create_texture_from_memory_ex, with the same arguments,
// checks and results (`out` keeps the memory it had, and is of no use after
// a failure), and the device's limit given as `max_side`. `work`
// (may be null) is the image decoded into, so that a caller building many
// textures reuses its memory.
long build_levels_from_memory(const void* data, std::size_t size, std::uint32_t width, std::uint32_t height,
                              std::uint32_t mip_levels, std::uint32_t usage, Format format, std::uint32_t filter,
                              std::uint32_t color_key, std::uint32_t max_side, platform::imageio::ImageInfo* info,
                              TextureLevels& out, platform::imageio::Image* work = nullptr);
// The pixel work of create_texture_from_argb_levels (`out` as above).
long build_levels_from_argb(const std::vector<ArgbLevel>& levels, Format format, std::uint32_t max_side,
                            TextureLevels& out);
// A texture that takes over the levels' bytes (no copy) and uploads them.
// `levels` is left empty.
long create_texture_from_levels(Device* device, TextureLevels&& levels, Pool pool, D3DTexture** out);
// A texture with a copy of the levels, which stay as they are: their memory
// can be built into again, and memory written before is cheaper to write
// than fresh pages.
long create_texture_from_levels(Device* device, const TextureLevels& levels, Pool pool, D3DTexture** out);

// The classic texture-from-file call on a file already in memory. width or
// height 0 or DEFAULT_VALUE take the picture's own size rounded up to a power
// of two; mip_levels 0 or DEFAULT_VALUE the full chain; FMT_UNKNOWN the
// file's format when textures can have it, else A8R8G8B8. A requested format
// that textures cannot have becomes A8R8G8B8 as well. A DXT file whose
// blocks fit the request is uploaded without decoding for the top level.
// `info` (may be null) receives the file's description. ERR_INVALIDDATA for
// a file that does not decode.
long create_texture_from_memory_ex(Device* device, const void* data, std::size_t size, std::uint32_t width,
                                   std::uint32_t height, std::uint32_t mip_levels, std::uint32_t usage,
                                   Format format, Pool pool, std::uint32_t filter, std::uint32_t mip_filter,
                                   std::uint32_t color_key, platform::imageio::ImageInfo* info, D3DTexture** out);
long create_texture_from_file_ex(Device* device, const std::string& path, std::uint32_t width,
                                 std::uint32_t height, std::uint32_t mip_levels, std::uint32_t usage,
                                 Format format, Pool pool, std::uint32_t filter, std::uint32_t mip_filter,
                                 std::uint32_t color_key, platform::imageio::ImageInfo* info, D3DTexture** out);

// Copies (and converts, and resamples when the sizes differ) a rectangle of
// one surface into a rectangle of another; null rectangles mean the whole
// surface.
long load_surface_from_surface(D3DSurface* dst, const Rect* dst_rect, D3DSurface* src, const Rect* src_rect,
                               std::uint32_t filter);

// Writes a texture to a file. DDS keeps the format and every level (a format
// a DDS file here cannot hold is written as A8R8G8B8); BMP (24-bit) and JPEG
// (quality 98) write the top level. Other kinds give ERR_INVALIDCALL;
// failures to write ERR_FAIL.
long save_texture_to_file(const std::string& path, ImageFileFormat kind, D3DTexture* texture);
// The DDS bytes save_texture_to_file writes.
bool encode_texture_dds(D3DTexture* texture, std::vector<std::uint8_t>& out, std::string* error = nullptr);

}  // namespace gfx
