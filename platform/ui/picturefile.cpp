/*
 * Encodes a picture as PNG in memory first and only then hands the bytes to write_file_replacing,
 * so a null picture or failed encoding returns false before any file is written.
 */
#include "platform/ui/picturefile.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include "platform/imageio/imageio.h"

namespace platform::ui {

bool write_png_replacing(const QImage& picture, const std::string& path, std::string* why) {
  QByteArray png;
  QBuffer buffer(&png);
  if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) {
    if (why) *why = "the picture could not be made";
    return false;
  }
  return platform::imageio::write_file_replacing(path, png.constData(), static_cast<std::size_t>(png.size()), why);
}

}  // namespace platform::ui
