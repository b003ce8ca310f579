/*
 * Keeps a picture as packed 32-bit pixels together with a size header and a flag for the row
 * order. The create functions clear the old picture and then set all three, and an empty pixel
 * buffer is what the scaling and saving code takes as "no picture". Saving consults the flag to
 * put rows in the right order, whereas create_scaled_bitmap_from_me() leaves that choice to its
 * caller through flip. JPEG output passes through convert_to_24bit_buf() to RGBToJpegFile(), which
 * also serves callers that have no CDibitmap; BMP output goes to the encoder directly.
 */
#include "core/image/dibitmap.h"

#include <QImage>

#include "core/file/filefun.h"
#include "core/image/stretch.h"
#include "platform/imageio/imageio.h"
#include "platform/ui/ui.h"
#include "core/coloradj/coloradj.h"

namespace {

const char kUnsupportedMessage[] = "不支持该图片格式，无法保存!";

}  // namespace

void CDibitmap::clear() {
  pixels_.clear();
  info_ = DibInfo();
  top_down_ = false;
}

// Starts from a default header so that no field of an earlier picture survives. A 2x3 picture gets
// size_image 2 * 3 * 4 = 24.
int CDibitmap::fill_BITMAPINFO_32(int width, int height, DibInfo& info) {
  info = DibInfo();
  info.width = width;
  info.height = height;
  info.size_image = std::uint32_t(width) * std::uint32_t(height) * 4;
  return 1;
}

// A null image gives 0 and leaves info as it was.
int CDibitmap::fill_BITMAPINFO_32_from_qimage(const QImage& image, DibInfo& info) {
  if (image.isNull()) return 0;
  return fill_BITMAPINFO_32(image.width(), image.height(), info);
}

int CDibitmap::create_from_qimage(const QImage& image) {
  clear();
  if (!fill_BITMAPINFO_32_from_qimage(image, info_)) return 0;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  if (argb.isNull()) {
    // The header was already filled in above, so it has to be reset along with the pixels.
    clear();
    return 0;
  }
  const int w = argb.width(), h = argb.height();
  pixels_.resize(std::size_t(w) * std::size_t(h));
  // Bottom row first, like a bottom-up bitmap.
  for (int y = 0; y < h; ++y) {
    const auto* src = reinterpret_cast<const std::uint32_t*>(argb.constScanLine(h - 1 - y));
    std::copy(src, src + w, pixels_.begin() + std::ptrdiff_t(y) * w);
  }
  top_down_ = false;
  return 1;
}

// Accepts only the plain texture kind that has pixels. Anything else that decodes is dropped
// again, so a false result does not hand the caller a picture of the wrong kind.
bool CDibitmap::_load_a8r8g8b8_surface_from_file(const std::string& path, platform::imageio::Image& image) {
  if (!platform::imageio::decode_file(path, image)) return false;
  if (image.info.kind != platform::imageio::ResourceKind::Texture || image.pixels.empty()) {
    image = platform::imageio::Image();
    return false;
  }
  return true;
}

// Returns 0 and leaves out untouched for an empty image or an unknown channel. RGB copies the
// pixel with its alpha; the other two channels leave the top byte 0.
int CDibitmap::_fill_32bit_dib_from_a8r8g8b8_surface(const platform::imageio::Image& image, IMG_CHANNEL channel,
                                                       std::uint32_t background, platform::imageio::PixelVector& out) {
  if (image.pixels.empty()) return 0;
  if (channel != IMG_CHANNEL_RGB && channel != IMG_CHANNEL_ALPHA && channel != IMG_CHANNEL_BLEND) return 0;
  out.resize(image.pixels.size());
  // The background has red in its lowest byte, while the pixels have blue there, so the components
  // are taken apart before mixing.
  const std::uint32_t br = background & 255, bg = (background >> 8) & 255, bb = (background >> 16) & 255;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint32_t p = image.pixels[i];
    const std::uint32_t a = p >> 24;
    switch (channel) {
      case IMG_CHANNEL_RGB:
        out[i] = p;
        break;
      case IMG_CHANNEL_ALPHA:
        // The alpha value is repeated in red, green and blue: 0x80 becomes the grey 0x00808080.
        out[i] = (a << 16) | (a << 8) | a;
        break;
      default: {
        // Weighted mean with integer division: background red 255 under a pixel with red 0 and
        // alpha 128 gives 255 * 127 / 255 = 127. Alpha 0 gives the pure background, alpha 255 the
        // pure pixel.
        const std::uint32_t r = (br * (255 - a) + ((p >> 16) & 255) * a) / 255;
        const std::uint32_t g = (bg * (255 - a) + ((p >> 8) & 255) * a) / 255;
        const std::uint32_t b = (bb * (255 - a) + (p & 255) * a) / 255;
        out[i] = (r << 16) | (g << 8) | b;
        break;
      }
    }
  }
  return int(out.size());
}

int CDibitmap::create_from_file_rgb_by_d3d(const std::string& path) {
  clear();
  platform::imageio::Image image;
  if (!_load_a8r8g8b8_surface_from_file(path, image)) return 0;
  fill_BITMAPINFO_32(image.width(), image.height(), info_);
  // Takes over the decoded buffer as it is, alpha bytes included.
  pixels_ = std::move(image.pixels);
  top_down_ = true;
  return 1;
}

// Looks at the file's information first, so a file without alpha is answered without decoding its
// pixels.
int CDibitmap::create_from_file_alpha_by_d3d(const std::string& path) {
  clear();
  platform::imageio::ImageInfo file_info;
  if (!platform::imageio::read_info_file(path, file_info)) return 0;
  if (!file_info.has_alpha) {
    fill_BITMAPINFO_32(file_info.width, file_info.height, info_);
    pixels_.assign(std::size_t(file_info.width) * std::size_t(file_info.height), 0);
    top_down_ = true;
    // This 0 comes with a valid black picture, unlike the other failures here, which leave the
    // bitmap empty; is_valid() tells the two apart.
    return 0;
  }
  platform::imageio::Image image;
  if (!_load_a8r8g8b8_surface_from_file(path, image)) return 0;
  fill_BITMAPINFO_32(image.width(), image.height(), info_);
  _fill_32bit_dib_from_a8r8g8b8_surface(image, IMG_CHANNEL_ALPHA, 0, pixels_);
  top_down_ = true;
  return 1;
}

// The result of the chosen loader is passed on unchanged, including the 0 for a file without
// alpha. A channel outside the three cases gives 0 and an empty bitmap.
int CDibitmap::create_from_file_by_d3d(const std::string& path, IMG_CHANNEL channel, std::uint32_t background) {
  clear();
  switch (channel) {
    case IMG_CHANNEL_RGB:
      return create_from_file_rgb_by_d3d(path);
    case IMG_CHANNEL_ALPHA:
      return create_from_file_alpha_by_d3d(path);
    case IMG_CHANNEL_BLEND: {
      // Without alpha there is nothing to mix with the background, so the plain route gives the
      // picture directly.
      if (!imgfun::does_file_have_alpha_channel(path)) return create_from_file_rgb_by_d3d(path);
      platform::imageio::Image image;
      if (!_load_a8r8g8b8_surface_from_file(path, image)) return 0;
      fill_BITMAPINFO_32(image.width(), image.height(), info_);
      _fill_32bit_dib_from_a8r8g8b8_surface(image, IMG_CHANNEL_BLEND, background, pixels_);
      top_down_ = true;
      return 1;
    }
  }
  return 0;
}

// Overwrites the pixels already held; it neither sets a size nor creates a picture in an empty
// bitmap.
void CDibitmap::fill_solid_color(std::uint32_t color) { std::fill(pixels_.begin(), pixels_.end(), color); }

// The table is worked out once from the settings and then applied to each pixel, which replaces
// the old values in place.
void CDibitmap::adjust_color(const COLOR_ADJ_DATA& data) {
  ColorMatchTab table;
  CColorAdjFun::cal_match_tab(data, table);
  for (std::uint32_t& p : pixels_) p = CColorAdjFun::adjust_argb(table, p);
}

// The row order flag is not consulted: pass flip 1 for a picture loaded from a file and 0 for one
// made from a QImage, or the result is upside down. The bitmap itself is not changed.
int CDibitmap::create_scaled_bitmap_from_me(QImage& out, int width, int height, int keep_aspect, int flip) const {
  out = QImage();
  if (pixels_.empty() || width <= 0 || height <= 0) return 0;
  out = QImage(width, height, QImage::Format_RGB32);
  if (out.isNull()) return 0;
  const int iw = info_.width, ih = info_.height;
  const float r = float(iw) / float(ih), t = float(width) / float(height);
  // The ratios must be exactly equal to count as the same shape, with no tolerance as in
  // bitmapfun::scale_bitmap().
  const imgstretch::Area area = keep_aspect ? imgstretch::letterbox(out, iw, ih, r == t, imgstretch::window_colour())
                                            : imgstretch::Area{0, 0, width, height};
  // Stored rows read as a bottom-up bitmap unless flipped.
  imgstretch::stretch(pixels_.data(), iw, ih, std::size_t(iw), !flip, out, area, true);
  return 1;
}

// An empty bitmap gives 0 and an empty buffer, which save_to_jpg_file() relies on to stop before
// writing.
int CDibitmap::convert_to_24bit_buf(std::vector<std::uint8_t>& out, int bmp_order) const {
  out.clear();
  if (pixels_.empty()) return 0;
  const std::size_t w = std::size_t(info_.width), h = std::size_t(info_.height);
  // Rows follow each other without padding: a width of 5 takes 15 bytes, not 16.
  out.resize(w * h * 3);
  std::uint8_t* d = out.data();
  for (std::size_t r = 0; r < h; ++r) {
    // Output row r counts from the bottom for bmp_order, from the top otherwise.
    const bool from_bottom = bmp_order != 0;
    const bool stored_from_top = top_down_;
    // Rows keep their place when the stored and wanted orders agree and are reversed otherwise.
    // For a top-down picture of 3 rows with bmp_order set, output row 0 comes from stored row 2.
    const std::size_t stored = from_bottom == !stored_from_top ? r : h - 1 - r;
    const std::uint32_t* s = pixels_.data() + stored * w;
    for (std::size_t x = 0; x < w; ++x, d += 3) {
      const std::uint32_t p = s[x];
      const std::uint8_t red = std::uint8_t(p >> 16), green = std::uint8_t(p >> 8), blue = std::uint8_t(p);
      d[0] = bmp_order ? blue : red;
      d[1] = green;
      d[2] = bmp_order ? red : blue;
    }
  }
  return 1;
}

// The type is found from the path alone, before the pixels are looked at, so an unsupported type
// brings the message even for an empty bitmap.
int CDibitmap::save_to_img_file(const std::string& path) const {
  switch (imgfun::get_img_file_type(path)) {
    case IMG_FILE_BMP:
      return save_to_bmp_file(path);
    case IMG_FILE_JPG:
      return save_to_jpg_file(path, 1, 95);
    default:
      platform::ui::message_box(kUnsupportedMessage);
      return 0;
  }
}

int CDibitmap::save_to_jpg_file(const std::string& path, int color, int quality) const {
  std::vector<std::uint8_t> rgb;
  // Order 0 gives top row first and red, green, blue, the layout RGBToJpegFile() requires.
  if (!convert_to_24bit_buf(rgb, 0)) return 0;
  return RGBToJpegFile(path, rgb.data(), unsigned(info_.width), unsigned(info_.height), color, quality);
}

int CDibitmap::save_to_bmp_file(const std::string& path) const {
  platform::ui::WaitCursor wait;
  if (pixels_.empty()) return 0;
  // The encoder is told the row order, so the pixels need not be rearranged first.
  const std::vector<std::uint8_t> file = platform::imageio::encode_bmp24(
      pixels_.data(), info_.width, info_.height, std::size_t(info_.width), top_down_);
  if (file.empty() || !platform::imageio::write_file_replacing(path, file.data(), file.size())) {
    platform::ui::message_box("Can't open " + path + " to write!\n" +
                              filefun::error_text(platform::imageio::last_write_error()));
    return 0;
  }
  return 1;
}

// The data must hold width * height * 3 bytes even for grey output, as the reduction to one byte
// per pixel happens here. Any nonzero color means colour.
int RGBToJpegFile(const std::string& path, const unsigned char* data, unsigned width, unsigned height, int color,
                  int quality) {
  if (!data || width == 0 || height == 0) return 0;
  // Declared outside the branch because samples may point into it until encoding is done.
  std::vector<std::uint8_t> grey;
  const unsigned char* samples = data;
  if (color == 0) {
    grey.resize(std::size_t(width) * height);
    for (std::size_t i = 0; i < grey.size(); ++i) {
      const unsigned char* p = data + 3 * i;
      // Weighted brightness, with the fraction cut off: pure red 255 gives 0.299 * 255 = 76.245,
      // stored as 76.
      grey[i] = std::uint8_t(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
    }
    samples = grey.data();
  }
  std::vector<std::uint8_t> jpeg;
  std::string error;
  // The JPEG is built in memory first, so an encoding failure returns before the target file is
  // touched.
  if (!platform::imageio::encode_jpeg(samples, int(width), int(height), color == 0 ? 1 : 3, quality, jpeg, &error)) {
    platform::ui::message_box(error, "JPEG Fatal Error", platform::ui::Buttons::Ok, platform::ui::Icon::Error);
    return 0;
  }
  if (!platform::imageio::write_file_replacing(path, jpeg.data(), jpeg.size())) {
    // The box says why after the path; the caller still finds the reason in
    // last_write_error(), which the box does not touch.
    platform::ui::message_box("JpegFile :\nCan't open " + path + "\n" +
                              filefun::error_text(platform::imageio::last_write_error()));
    return 0;
  }
  return 1;
}
