#include "outside/lfui/iconfun.h"

#include <QFile>
#include <QImageReader>
#include <QString>

namespace iconfun {

QIcon load_icon(const void* /*module*/, int id) { return load_icon(id); }

QIcon load_icon(int id) {
  if (id <= 0) return QIcon();
  // Without the SVG image plug-in an SVG icon would draw nothing: skip it
  // so a PNG of the same number can serve.
  static const bool svg = QImageReader::supportedImageFormats().contains("svg");
  const QString n = QString::number(id);
  for (const char* root : {":/icons/", "lficons:"}) {
    for (const char* ext : {".svg", ".png"}) {
      if (!svg && ext[1] == 's') continue;
      const QString path = QString::fromLatin1(root) + n + QString::fromLatin1(ext);
      if (QFile::exists(path)) return QIcon(path);
    }
  }
  return QIcon();
}

void destroy_icon(QIcon& icon) { icon = QIcon(); }

}  // namespace iconfun
