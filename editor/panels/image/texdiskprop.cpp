/*
 * Formats three read-only lines about an image: type, size on disk and pixel size. Each text comes
 * from a static function that needs no page, and refresh writes them into labels whose text can be
 * selected with the mouse.
 */
#include "editor/panels/image/texdiskprop.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cstdio>

#include "core/file/filefun.h"
#include "core/image/imgfun.h"
#include "platform/ui/plaintext.h"
#include "render/buffers/buffers.h"

CDlgTexDiskProp::CDlgTexDiskProp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("dlg_350"));
  auto label = [this](int id) {
    auto* l = platform::ui::plain_label(this);
    l->setObjectName(QStringLiteral("ctl_%1").arg(id));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
  };
  m_type = label(3189);
  m_file_size = label(3190);
  m_img_size = label(1038);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_type);
  layout->addWidget(m_file_size);
  layout->addWidget(m_img_size);
  layout->addStretch(1);
}

// Starts from the file's extension and adds a detail for two types only: the pixel format for DDS,
// left out when the file's info cannot be read, and a fixed note for animated textures.
std::string CDlgTexDiskProp::type_text(const std::string& file) {
  std::string text = "Img Type:  " + filefun::get_file_ext(file, 0);
  switch (imgfun::get_img_file_type(file)) {
    case IMG_FILE_DDS: {
      platform::imageio::ImageInfo info;
      if (imgfun::get_d3d_supported_img_file_info(file, info))
        text += " - " + d3fmt::get_fmt_name(static_cast<std::uint32_t>(info.format));
      break;
    }
    case IMG_FILE_ATX:
      text += "(动画贴图)";
      break;
    default:
      break;
  }
  return text;
}

std::string CDlgTexDiskProp::size_text(const std::string& file) {
  file_status st;
  // An empty name, a failed status query and a negative size all end in the same "Unknown" text.
  if (file.empty() || !filefun::get_file_status(file, st) || st.size < 0) return "File Size: Unknown";
  char buf[64];
  // Megabytes are decimal here: 1500000 bytes read "1.500 M".
  std::snprintf(buf, sizeof buf, "File Size: %.3f M", double(st.size) * 0.000001);
  return buf;
}

// Measures the decoded picture, not the file's header, so a failed load reads "Unknown".
std::string CDlgTexDiskProp::image_size_text(const QImage& picture) {
  if (picture.isNull()) return "Img Size: Unknown";
  char buf[64];
  std::snprintf(buf, sizeof buf, "Img Size: %d x %d", picture.width(), picture.height());
  return buf;
}

void CDlgTexDiskProp::refresh(const std::string& file, const QImage& picture) {
  m_type->setText(QString::fromStdString(type_text(file)));
  m_file_size->setText(QString::fromStdString(size_text(file)));
  m_img_size->setText(QString::fromStdString(image_size_text(picture)));
}
