/*
 * Sorts image paths into kinds by their extension and answers questions about alpha and loader
 * support from that kind. The kind comes from the name alone, so a missing or wrongly named file
 * is still classified. In the alpha check only a DDS path leads to reading the file: its format is
 * fetched and then judged by the format test. Nothing is kept between calls.
 */
#include "core/image/imgfun.h"

namespace {

// The extension of the file name's last part, lower-cased, with its dot.
std::string lower_extension(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a folder: in "a.b/c" the dot is at 1 and the name
  // starts at 4, so the result is empty.
  if (dot == std::string::npos || dot < start) return {};
  std::string ext = path.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext;
}

}  // namespace

IMG_FILE_TYPE imgfun::get_img_file_type(const std::string& path) {
  const std::string ext = lower_extension(path);
  if (ext == ".bmp") return IMG_FILE_BMP;
  if (ext == ".jpg" || ext == ".jpeg") return IMG_FILE_JPG;
  if (ext == ".tga") return IMG_FILE_TGA;
  if (ext == ".png") return IMG_FILE_PNG;
  if (ext == ".dds") return IMG_FILE_DDS;
  if (ext == ".psd") return IMG_FILE_PSD;
  if (ext == ".atx") return IMG_FILE_ATX;
  return IMG_FILE_UNKNOWN;
}

int imgfun::does_file_have_alpha_channel(const std::string& path) {
  switch (get_img_file_type(path)) {
    case IMG_FILE_TGA:
    case IMG_FILE_PNG:
    case IMG_FILE_PSD:
    case IMG_FILE_ATX:
      return 1;
    case IMG_FILE_DDS: {
      platform::imageio::ImageInfo info;
      // The && order matters: info.format is looked at only after the read succeeded, and a DDS
      // file that cannot be read counts as having no alpha.
      return get_d3d_supported_img_file_info(path, info) && does_fmt_have_alpha(info.format) ? 1 : 0;
    }
    default:
      return 0;
  }
}

int imgfun::does_d3d_support_such_tex_file(const std::string& path) {
  const IMG_FILE_TYPE t = get_img_file_type(path);
  // The range test relies on the enum order BMP to DDS (1 to 5). PSD (6) falls outside it, and ATX
  // (7) is let in by name.
  return (t >= IMG_FILE_BMP && t <= IMG_FILE_DDS) || t == IMG_FILE_ATX ? 1 : 0;
}

int imgfun::does_fmt_have_alpha(platform::imageio::Format format) {
  using F = platform::imageio::Format;
  switch (format) {
    case F::A8R8G8B8:
    case F::A1R5G5B5:
    case F::A4R4G4B4:
    case F::A8:
    case F::A2B10G10R10:
    case F::DXT1:
    case F::DXT2:
    case F::DXT3:
    case F::DXT4:
    case F::DXT5:
    case F::YUY2:
    case F::UYVY:
      return 1;
    default:
      return 0;
  }
}

int imgfun::get_d3d_supported_img_file_info(const std::string& path, platform::imageio::ImageInfo& info) {
  return platform::imageio::read_info_file(path, info) ? 1 : 0;
}
