// A 32-bit bitmap held in memory: filled from a QImage or from any image file
// the image loader reads, scaled into a QImage for display, colour-adjusted,
// and saved as a 24-bit BMP or a JPEG file. RGBToJpegFile writes packed RGB
// rows as a JPEG file; render-target saving uses it too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/image/imgfun.h"

class QImage;
struct COLOR_ADJ_DATA;

// The information header of a 32-bit device-independent bitmap.
struct DibInfo {
  std::uint32_t size = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;  // positive
  std::uint16_t planes = 1;
  std::uint16_t bit_count = 32;
  std::uint32_t compression = 0;
  std::uint32_t size_image = 0;  // width x height x 4
  std::int32_t x_pels_per_meter = 0;
  std::int32_t y_pels_per_meter = 0;
  std::uint32_t clr_used = 0;
  std::uint32_t clr_important = 0;
};

class CDibitmap {
 public:
  CDibitmap() = default;
  CDibitmap(const CDibitmap&) = default;
  CDibitmap& operator=(const CDibitmap&) = default;
  virtual ~CDibitmap() = default;

  // The number of pixels (0: empty).
  int is_valid() const { return int(pixels_.size()); }
  void clear();

  // From a QImage: rows kept bottom row first, as a bottom-up bitmap. 0 for a
  // null image.
  int create_from_qimage(const QImage& image);
  // From an image file (top row first). BLEND uses `background` (red in the
  // lowest byte) when the file has alpha, else loads like RGB.
  int create_from_file_by_d3d(const std::string& path, IMG_CHANNEL channel, std::uint32_t background);
  int create_from_file_rgb_by_d3d(const std::string& path);
  // The alpha as grey; a file without alpha becomes all black at its size and gives 0.
  int create_from_file_alpha_by_d3d(const std::string& path);

  // A plain 2D image decoded to A8R8G8B8; false otherwise.
  static bool _load_a8r8g8b8_surface_from_file(const std::string& path, platform::imageio::Image& image);
  // Fills `out` from the image by the channel; returns the number of pixels.
  static int _fill_32bit_dib_from_a8r8g8b8_surface(const platform::imageio::Image& image, IMG_CHANNEL channel,
                                                    std::uint32_t background, platform::imageio::PixelVector& out);
  static int fill_BITMAPINFO_32(int width, int height, DibInfo& info);
  static int fill_BITMAPINFO_32_from_qimage(const QImage& image, DibInfo& info);

  void fill_solid_color(std::uint32_t color);
  void adjust_color(const COLOR_ADJ_DATA& data);
  void clone_from(const CDibitmap& other) { *this = other; }

  // Draws the bitmap into `out` (made w x h, 32-bit) without blending rows
  // or columns; with keep_aspect letterboxed on the window colour; with flip
  // upside down (so that a top-row-first image shows upright).
  int create_scaled_bitmap_from_me(QImage& out, int width, int height, int keep_aspect, int flip) const;

  // BMP or JPEG (quality 95) by the file's extension; other kinds are refused with a message.
  int save_to_img_file(const std::string& path) const;
  // color 1: colour, 0: grey.
  int save_to_jpg_file(const std::string& path, int color, int quality) const;
  int save_to_bmp_file(const std::string& path) const;
  // width x height x 3 bytes: with bmp_order nonzero the bottom row first and
  // each pixel blue, green, red; with 0 the top row first and red, green, blue.
  int convert_to_24bit_buf(std::vector<std::uint8_t>& out, int bmp_order) const;

  const platform::imageio::PixelVector& pixels() const { return pixels_; }
  platform::imageio::PixelVector& pixels() { return pixels_; }
  const DibInfo& info() const { return info_; }
  int width() const { return info_.width; }
  int height() const { return info_.height; }
  // Whether the stored rows run top first (file images) or bottom first (QImage).
  bool is_top_down() const { return top_down_; }

 private:
  platform::imageio::PixelVector pixels_;  // 0xAARRGGBB, rows without padding
  DibInfo info_;
  bool top_down_ = false;
};

// Writes `width` x `height` pixels of red, green, blue bytes (top row first)
// as a JPEG file: colour (color 1) or grey (color 0), quality 1..100. The file
// is written whole or not at all. 1 on success.
int RGBToJpegFile(const std::string& path, const unsigned char* data, unsigned width, unsigned height, int color,
                  int quality);
