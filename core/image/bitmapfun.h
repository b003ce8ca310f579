// Pictures for display: loading any image file into a QImage, scaling with a
// kept aspect ratio, zoomed and panned drawing, mirroring, and the preview
// bitmaps of the editor's image browsers.
#pragma once

#include <cstdint>
#include <string>

#include "core/image/imgfun.h"

class QColor;
class QImage;
class QPainter;
class QRect;

class bitmapfun {
 public:
  // The picture of an image file; a null image when the file cannot be opened
  // (after the message "无法打开 " + path) or decoded (silently).
  static QImage load_any_file_to_ipic(const std::string& path);

  // dst becomes a w x h picture of src, pixels dropped or repeated, never
  // blended; with keep_aspect letterboxed on the window colour unless the
  // ratios agree within 0.001. 0 for an empty src or size.
  static int scale_bitmap(const QImage& src, QImage& dst, int w, int h, int keep_aspect);

  // Draws the bitmap zoomed around the area's centre moved by the offset,
  // filling the rest of the area with the background.
  static void draw_bitmap(QPainter& painter, const QRect& area, int offset_x, int offset_y, float zoom,
                          const QImage& bitmap, const QColor& background);

  // Mirror the pixels in place, left to right or top to bottom.
  static void flip_bitmap_hor(QImage& bitmap);
  static void flip_bitmap_ver(QImage& bitmap);

  // The preview picture of an image file at w x h (0: the picture's own size;
  // see the source for the rules of each kind). 1 on success.
  static int load_any_file_to_bitmap(const std::string& path, QImage& out, int w, int h, int keep_aspect,
                                     IMG_CHANNEL channel, std::uint32_t background);

  // Animated texture files are read by the render layer, which installs the
  // reader when the library loads: it gives the file of an animation's first
  // frame and answers false when the animation cannot be read. Without one an
  // animated texture has no preview.
  using AtxFirstFrameReader = bool (*)(const std::string& atx_path, std::string& first_frame);
  static void set_atx_first_frame_reader(AtxFirstFrameReader reader);
};
