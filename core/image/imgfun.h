// Classification of image files by their extension, and the alpha questions
// the texture and bitmap code asks about files and formats.
#pragma once

#include <string>

#include "platform/imageio/imageio.h"

// Image file kinds by extension (compared after lower-casing).
enum IMG_FILE_TYPE {
  IMG_FILE_UNKNOWN = 0,
  IMG_FILE_BMP = 1,  // ".bmp"
  IMG_FILE_JPG = 2,  // ".jpg", ".jpeg"
  IMG_FILE_TGA = 3,  // ".tga"
  IMG_FILE_PNG = 4,  // ".png"
  IMG_FILE_DDS = 5,  // ".dds"
  IMG_FILE_PSD = 6,  // ".psd"
  IMG_FILE_ATX = 7,  // ".atx", an animated texture
};

// What to take from an image file.
enum IMG_CHANNEL {
  IMG_CHANNEL_RGB = 0,    // the colour, with the alpha byte as loaded
  IMG_CHANNEL_ALPHA = 1,  // the alpha as grey (red = green = blue = alpha), alpha byte 0
  IMG_CHANNEL_BLEND = 2,  // the colour put over a background by the alpha, alpha byte 0
};

class imgfun {
 public:
  static IMG_FILE_TYPE get_img_file_type(const std::string& path);
  // By the extension, except for DDS files, whose format is read.
  static int does_file_have_alpha_channel(const std::string& path);
  // Whether the image loader reads the kind (BMP, JPEG, TGA, PNG, DDS, ATX).
  static int does_d3d_support_such_tex_file(const std::string& path);
  static int does_fmt_have_alpha(platform::imageio::Format format);
  // Size, format and alpha of a file the image loader reads; 0 when it cannot.
  static int get_d3d_supported_img_file_info(const std::string& path, platform::imageio::ImageInfo& info);
};
