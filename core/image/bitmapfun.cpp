/*
 * Turns image files into QImages and fits or paints them for display. load_any_file_to_bitmap()
 * picks a route by file type: BMP and JPEG go through load_any_file_to_ipic() and scale_bitmap(),
 * TGA, PNG and DDS through a CDibitmap, and an animated texture through the installed reader and
 * then back into the same function for its first frame. draw_bitmap() works apart from loading and
 * paints a picture already in memory. The shared state is the reader pointer, which has to be set
 * before animated textures can give a preview.
 */
#include "core/image/bitmapfun.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/image/dibitmap.h"
#include "core/image/stretch.h"
#include "core/wnd/wnd.h"
#include "platform/imageio/imageio.h"
#include "platform/ui/ui.h"

namespace {

// A float rectangle's value to pixels: plus one half, truncated toward zero.
int to_pixel(float v) { return int(v + 0.5f); }

// Copies row by row, as scan lines belong to the QImage. Without alpha the top byte is forced to
// 255, which Format_RGB32 expects; 0x00102030 becomes 0xFF102030. A null result means that the
// QImage could not be made.
QImage to_qimage(const platform::imageio::Image& image) {
  QImage out(image.width(), image.height(),
             image.info.has_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (out.isNull()) return out;
  const std::size_t w = std::size_t(image.width());
  for (int y = 0; y < image.height(); ++y) {
    const std::uint32_t* src = image.pixels.data() + std::size_t(y) * w;
    auto* dst = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
    for (std::size_t x = 0; x < w; ++x) dst[x] = image.info.has_alpha ? src[x] : (src[x] | 0xFF000000u);
  }
  return out;
}

// Null until a reader is installed; load_any_file_to_bitmap() checks it before each call.
bitmapfun::AtxFirstFrameReader g_atx_reader = nullptr;

// "ATX动画贴图" in white on black at the top-left corner (12-pixel 宋体).
void draw_atx_caption(QImage& image) {
  // A QPainter cannot paint on a null image.
  if (image.isNull()) return;
  QFont font;
  CSuperDC::create_font(font_songti, 12, font);
  QPainter painter(&image);
  painter.setFont(font);
  const QString caption = QString::fromUtf8("ATX动画贴图");
  // Measured with the font set just above, so the black box fits the caption as it will be drawn.
  const QRect box = painter.fontMetrics().boundingRect(QRect(0, 0, image.width(), image.height()),
                                                       Qt::AlignLeft | Qt::AlignTop, caption);
  painter.fillRect(box, Qt::black);
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, caption);
}

}  // namespace

void bitmapfun::set_atx_first_frame_reader(AtxFirstFrameReader reader) { g_atx_reader = reader; }

// Reading and decoding are separate steps so that only a file that cannot be read brings up a
// message; bad contents just give a null image.
QImage bitmapfun::load_any_file_to_ipic(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (!platform::imageio::read_whole_file(path, bytes)) {
    platform::ui::message_box("无法打开 " + path);
    return QImage();
  }
  platform::imageio::Image image;
  if (!platform::imageio::decode(bytes.data(), bytes.size(), image) || image.pixels.empty()) return QImage();
  return to_qimage(image);
}

int bitmapfun::scale_bitmap(const QImage& src, QImage& dst, int w, int h, int keep_aspect) {
  dst = QImage();
  if (src.isNull() || w <= 0 || h <= 0) return 0;
  // Both formats hold 32 bits per pixel, which lets the rows be handed on as uint32 values below;
  // alpha is kept when the source has it.
  const QImage source = src.convertToFormat(src.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  dst = QImage(w, h, source.format());
  if (dst.isNull() || source.isNull()) return 0;
  imgstretch::Area area{0, 0, w, h};
  if (keep_aspect) {
    const float r = float(source.width()) / float(source.height()), t = float(w) / float(h);
    // The tolerance absorbs small rounding in the sizes: 1000x1000 into 2000x1999 gives 1 against
    // 1.0005 and counts as the same shape.
    area = imgstretch::letterbox(dst, source.width(), source.height(), std::fabs(r - t) < 0.001f,
                                 imgstretch::window_colour());
  }
  // The row step is given in pixels, hence the byte count divided by 4.
  imgstretch::stretch(reinterpret_cast<const std::uint32_t*>(source.constBits()), source.width(), source.height(),
                      std::size_t(source.bytesPerLine() / 4), false, dst, area, false);
  return 1;
}

// Places the whole zoomed picture first, then compares its four edges with the area's. An edge
// inside the area gets a strip of background outside it, an edge beyond the area is clipped. A
// null bitmap has zero size, so the strips meet at the centre and the area ends up all background.
void bitmapfun::draw_bitmap(QPainter& painter, const QRect& area, int offset_x, int offset_y, float zoom,
                            const QImage& bitmap, const QColor& background) {
  // Edges with the right and bottom one past the last pixel.
  const int al = area.x(), at = area.y(), ar = area.x() + area.width(), ab = area.y() + area.height();
  const int cx = offset_x + (al + ar) / 2, cy = offset_y + (at + ab) / 2;
  const float zw = zoom * float(bitmap.width()), zh = zoom * float(bitmap.height());
  const int pl = to_pixel(float(cx) - zw / 2), pt = to_pixel(float(cy) - zh / 2);
  const int pr = to_pixel(float(cx) + zw / 2), pb = to_pixel(float(cy) + zh / 2);
  auto fill = [&](int l, int t, int r, int b) {
    if (r > l && b > t) painter.fillRect(QRect(l, t, r - l, b - t), background);
  };
  int dl = pl, dt = pt, dr = pr, db = pb;  // the picture clipped to the area
  if (pl > al) {
    fill(al, at, std::min(pl, ar), ab);
    // The picture lies wholly to the right, and the strip just painted has covered the whole area.
    // The three returns below are the same case for the other sides.
    if (pl >= ar) return;
  } else {
    dl = al;
  }
  if (pt > at) {
    fill(al, at, ar, std::min(pt, ab));
    if (pt >= ab) return;
  } else {
    dt = at;
  }
  if (pr < ar) {
    fill(std::max(pr, al), at, ar, ab);
    if (pr <= al) return;
  } else {
    dr = ar;
  }
  if (pb < ab) {
    fill(al, std::max(pb, at), ar, ab);
    if (pb <= at) return;
  } else {
    db = ab;
  }
  const int pw = pr - pl, ph = pb - pt;
  if (pw <= 0 || ph <= 0 || bitmap.isNull()) return;
  // The clipped part back in bitmap pixels, in proportion to the whole picture.
  const double sx = double(bitmap.width()) / pw, sy = double(bitmap.height()) / ph;
  // For example, a 50 pixel wide bitmap at zoom 2 in an area from 0 to 100 with offset 30 spans 30
  // to 130. It is clipped to 30..100, sx is 50 / 100 = 0.5, and the source runs from 0 to 35.
  const QRectF source((dl - pl) * sx, (dt - pt) * sy, (dr - dl) * sx, (db - dt) * sy);
  if (source.width() <= 0 || source.height() <= 0) return;
  painter.save();
  // Without smoothing, enlarged pixels keep hard edges; save() and restore() keep the hint from
  // leaking into the caller's painter.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRectF(dl, dt, dr - dl, db - dt), bitmap, source);
  painter.restore();
}

// The first flag of mirror() swaps left and right, the second top and bottom.
void bitmapfun::flip_bitmap_hor(QImage& bitmap) { bitmap.mirror(true, false); }

void bitmapfun::flip_bitmap_ver(QImage& bitmap) { bitmap.mirror(false, true); }

int bitmapfun::load_any_file_to_bitmap(const std::string& path, QImage& out, int w, int h, int keep_aspect,
                                       IMG_CHANNEL channel, std::uint32_t background) {
  out = QImage();
  std::error_code ec;
  // A missing file or a folder ends here, before load_any_file_to_ipic() could show its message.
  // The error_code form reports failures without throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return 0;
  switch (imgfun::get_img_file_type(path)) {
    case IMG_FILE_BMP:
    case IMG_FILE_JPG: {
      // An alpha preview is refused for these two types, and out stays null.
      if (channel == IMG_CHANNEL_ALPHA) return 0;
      const QImage picture = load_any_file_to_ipic(path);
      if (picture.isNull()) return 0;
      // A zero side is replaced on its own: a 200x100 picture asked for at 50x0 becomes 50x100.
      scale_bitmap(picture, out, w ? w : picture.width(), h ? h : picture.height(), keep_aspect);
      return 1;
    }
    case IMG_FILE_TGA:
    case IMG_FILE_PNG:
    case IMG_FILE_DDS: {
      CDibitmap dib;
      if (!dib.create_from_file_by_d3d(path, channel, background)) return 0;
      // Here one zero side is enough to use the picture's own size for both.
      const bool own = w == 0 || h == 0;
      // The last argument flips, because create_from_file_by_d3d() stores the top row first while
      // the scaler reads bottom row first by default.
      return dib.create_scaled_bitmap_from_me(out, own ? dib.width() : w, own ? dib.height() : h, keep_aspect, 1);
    }
    case IMG_FILE_ATX: {
      // An animated texture shows its first frame with a caption. A first
      // frame that is itself an animated texture is not followed, so files
      // naming each other cannot recurse without end. No message boxes: the
      // image browsers load previews on a worker thread.
      std::string first;
      if (!g_atx_reader || !g_atx_reader(path, first)) return 0;
      if (imgfun::get_img_file_type(first) == IMG_FILE_ATX) return 0;
      const int result = load_any_file_to_bitmap(first, out, w, h, keep_aspect, channel, background);
      // Drawn after scaling, so the caption keeps its size whatever the preview's. Text needs the
      // application object for its fonts, so without one the frame is returned bare.
      if (result && qGuiApp) draw_atx_caption(out);
      return result;
    }
    default:
      return 0;
  }
}
