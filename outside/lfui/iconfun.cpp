#include "outside/lfui/iconfun.h"

#include <initializer_list>

#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QString>

namespace iconfun {

namespace {

// The first file of that number under the roots; "" when there is none.
// Without the SVG image plug-in an SVG picture would draw nothing: it is
// skipped so a PNG of the same number can serve.
QString find_picture(int id, std::initializer_list<const char*> roots) {
  if (id <= 0) return QString();
  static const bool svg = QImageReader::supportedImageFormats().contains("svg");
  const QString n = QString::number(id);
  for (const char* root : roots) {
    for (const char* ext : {".svg", ".png"}) {
      if (!svg && ext[1] == 's') continue;
      const QString path = QString::fromLatin1(root) + n + QString::fromLatin1(ext);
      if (QFile::exists(path)) return path;
    }
  }
  return QString();
}

}  // namespace

QIcon load_icon(const void* /*module*/, int id) { return load_icon(id); }

QIcon load_icon(int id) {
  const QString path = find_picture(id, {":/icons/", "lficons:"});
  return path.isEmpty() ? QIcon() : QIcon(path);
}

void destroy_icon(QIcon& icon) { icon = QIcon(); }

QImage load_bitmap(int id) {
  const QString path = find_picture(id, {":/bitmaps/", "lfbitmaps:"});
  return path.isEmpty() ? QImage() : QImage(path);
}

QList<QIcon> load_image_list(int bitmap_id, int image_width) {
  QList<QIcon> icons;
  QImage strip = load_bitmap(bitmap_id);
  if (strip.isNull() || image_width <= 0) return icons;
  strip = strip.convertToFormat(QImage::Format_ARGB32);
  for (int x = 0; x + image_width <= strip.width(); x += image_width) {
    QImage img = strip.copy(x, 0, image_width, strip.height());
    for (int y = 0; y < img.height(); ++y)
      for (int i = 0; i < img.width(); ++i)
        if ((img.pixel(i, y) & 0xFFFFFF) == 0xFF00FF) img.setPixel(i, y, 0);
    icons.push_back(QIcon(QPixmap::fromImage(img)));
  }
  return icons;
}

}  // namespace iconfun
