// Image files without a graphics device: BMP, JPEG, PNG, TGA and DDS decoded
// to 32-bit BGRA with their size, source format and alpha information, plus
// the writers the system needs (24-bit BMP, JPEG) and a file replacement that
// never leaves a half-written target behind.
//
// Pixels are 32-bit values 0xAARRGGBB (blue in the lowest byte, so the bytes
// in memory run B, G, R, A), rows top first with no padding. Sources without
// alpha decode with alpha 0xFF.
//
// Every reader checks sizes against the bytes actually present; damaged input
// gives false and an error text, never a crash or a read outside the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::imageio {

// Direct3D format codes (their numbering, so texture code can report and
// compare them with stored values).
enum class Format : std::uint32_t {
  Unknown = 0,
  R8G8B8 = 20,
  A8R8G8B8 = 21,
  X8R8G8B8 = 22,
  R5G6B5 = 23,
  X1R5G5B5 = 24,
  A1R5G5B5 = 25,
  A4R4G4B4 = 26,
  R3G3B2 = 27,
  A8 = 28,
  A8R3G3B2 = 29,
  X4R4G4B4 = 30,
  A2B10G10R10 = 31,
  A8B8G8R8 = 32,
  X8B8G8R8 = 33,
  G16R16 = 34,
  A2R10G10B10 = 35,
  A8P8 = 40,
  P8 = 41,
  L8 = 50,
  A8L8 = 51,
  A4L4 = 52,
  UYVY = 0x59565955,  // 'U','Y','V','Y'
  YUY2 = 0x32595559,  // 'Y','U','Y','2'
  DXT1 = 0x31545844,  // 'D','X','T','1'
  DXT2 = 0x32545844,
  DXT3 = 0x33545844,
  DXT4 = 0x34545844,
  DXT5 = 0x35545844,
};

// File kinds, numbered like the image-file-format codes the texture code reports.
enum class FileFormat : int { Unknown = -1, Bmp = 0, Jpeg = 1, Tga = 2, Png = 3, Dds = 4 };

// What a file holds, numbered like the Direct3D resource types.
enum class ResourceKind : int { Texture = 3, Volume = 4, Cube = 5 };

struct ImageInfo {
  int width = 0;
  int height = 0;
  int depth = 1;       // slices of a volume texture, else 1
  int mip_levels = 1;  // levels stored in the file
  Format format = Format::Unknown;
  ResourceKind kind = ResourceKind::Texture;
  FileFormat file_format = FileFormat::Unknown;
  bool has_alpha = false;  // the source carries an alpha channel
};

// An allocator whose resize leaves new elements uninitialised: decoders write
// every pixel anyway, and zero-filling a large picture first costs a full
// extra pass over its memory.
template <class T>
struct UninitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitAllocator<U>;
  };
  UninitAllocator() = default;
  template <class U>
  UninitAllocator(const UninitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Pixels 0xAARRGGBB. A std::vector; resize() does not clear new pixels.
using PixelVector = std::vector<std::uint32_t, UninitAllocator<std::uint32_t>>;

struct Image {
  ImageInfo info;
  // width x height values 0xAARRGGBB, top row first (empty when only the
  // compressed blocks were asked for).
  PixelVector pixels;
  // DXT files: the top level's blocks as stored (for direct S3TC upload),
  // when DecodeOptions::keep_compressed asked for them.
  std::vector<std::uint8_t> compressed;

  int width() const { return info.width; }
  int height() const { return info.height; }
};

// Larger images are refused before any pixel memory is taken.
constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t(1) << 28;
constexpr int kMaxDimension = 65535;

struct DecodeOptions {
  bool keep_compressed = false;  // DXT: fill Image::compressed
  bool decode_pixels = true;     // false (with keep_compressed) skips the BGRA decode of DXT
  std::uint64_t max_pixels = kDefaultMaxPixels;
  // JPEG: the picture will be shown fitted into fit_width x fit_height with
  // its aspect kept, so the decoder may reduce it (to 1/2, 1/4 or 1/8) as
  // long as it still covers that fitted size; the image's size is then the
  // reduced one. 0 (and every other kind) decodes at full size.
  int fit_width = 0;
  int fit_height = 0;
};

// The kind of data by its first bytes (TGA, which has no signature, by a
// plausible header). Unknown when nothing fits.
FileFormat detect_format(const void* data, std::size_t size);

// Size, format and alpha without decoding the pixels.
bool read_info(const void* data, std::size_t size, ImageInfo& info, std::string* error = nullptr);
bool read_info_file(const std::string& path, ImageInfo& info, std::string* error = nullptr);

// Full decode. On failure the image is left empty. An image decoded into
// again reuses its pixel memory.
bool decode(const void* data, std::size_t size, Image& image, const DecodeOptions& options = {},
            std::string* error = nullptr);
bool decode_file(const std::string& path, Image& image, const DecodeOptions& options = {},
                 std::string* error = nullptr);

// Whole file into memory; false (and an error text) when it cannot be read.
// Files are opened through the one reader (platform/userfile): a named pipe,
// a folder or a device is refused at once, the reader's words in the error.
bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& out, std::string* error = nullptr);

// DXT1..DXT5 blocks of a width x height image to 0xAARRGGBB pixels (top row
// first, `out` holds width x height values). DXT2 and DXT4 colours are
// un-premultiplied. False for another format or too few bytes.
bool decompress_dxt(Format format, const std::uint8_t* blocks, std::size_t size, int width, int height,
                    std::uint32_t* out);
// Bytes of one level of blocks (0 for a format that is not DXT).
std::size_t dxt_level_size(Format format, int width, int height);

// ---- writing ----

// A 24-bit BMP file: 14-byte file header, 40-byte information header, rows
// bottom-up, blue-green-red, each row padded with zeros to a multiple of 4.
// `pixels` holds `height` rows of 0xAARRGGBB values `stride` values apart;
// `top_down` tells whether the first of them is the top row.
std::vector<std::uint8_t> encode_bmp24(const std::uint32_t* pixels, int width, int height, std::size_t stride,
                                       bool top_down);

// A baseline JPEG from `components` bytes per pixel (3: red, green, blue; 1:
// grey), rows top first, at quality 1..100. On a library error `error` gets
// the library's message.
bool encode_jpeg(const std::uint8_t* samples, int width, int height, int components, int quality,
                 std::vector<std::uint8_t>& out, std::string* error = nullptr);

// Writes the bytes to a new file beside `path` and renames it over `path`
// only when everything was written and flushed, so a failure leaves any old
// file as it was. The new file gets the usual permissions (0666 less umask).
bool write_file_replacing(const std::string& path, const void* data, std::size_t size,
                          std::string* error = nullptr);
// The system's reason (an errno) why this thread's last write_file_replacing
// failed; 0 after one that succeeded. Callers a few layers up read it after
// the message boxes in between, which may change errno; they clear it first
// when what they call may fail before it writes anything.
int last_write_error();
void clear_last_write_error();

}  // namespace platform::imageio
