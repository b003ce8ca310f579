#include "editor/panels/model/listimages.h"

#include <QImage>
#include <QPixmap>

QList<QIcon> ModelListImages() {
  QList<QIcon> icons;
  QImage strip(QStringLiteral(":/bitmaps/135.svg"));
  if (strip.isNull()) return icons;
  strip = strip.convertToFormat(QImage::Format_ARGB32);
  for (int x = 0; x + 16 <= strip.width(); x += 16) {
    QImage img = strip.copy(x, 0, 16, strip.height());
    for (int y = 0; y < img.height(); ++y)
      for (int i = 0; i < img.width(); ++i)
        if ((img.pixel(i, y) & 0xFFFFFF) == 0xFF00FF) img.setPixel(i, y, 0);
    icons.push_back(QIcon(QPixmap::fromImage(img)));
  }
  return icons;
}
