// PNG reading through libpng.
//
// libpng's error handler must not return; ours longjmps back to the setjmp in
// run_decode, a C-style function with no destructible objects in its frame.
// The read callback and the pixel allocation live outside that frame.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "platform/imageio/decodejob.h"
#include "platform/imageio/readers.h"

namespace platform::imageio::detail {
namespace {

// A memory source is read through a callback that keeps its place here.
struct PngJob : DecodeJob {
  // Bytes already handed to libpng. It never passes size, because read_memory checks the remainder
  // before advancing, so size - offset cannot wrap.
  std::size_t offset = 0;
};

// Copies the text into the job first, since it may live in a frame that the jump discards. strncpy
// adds no terminator when the text fills the buffer, so the last byte is set by hand.
void on_error(png_structp png, png_const_charp text) {
  PngJob* job = static_cast<PngJob*>(png_get_error_ptr(png));
  if (job && text) {
    std::strncpy(job->message, text, sizeof job->message - 1);
    job->message[sizeof job->message - 1] = 0;
  }
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// libpng expects the full length or an error, so a short source ends the decode here.
void read_memory(png_structp png, png_bytep out, png_size_t length) {
  PngJob* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (length > job->size - job->offset) png_error(png, "truncated data");
  std::memcpy(out, job->data + job->offset, length);
  job->offset += length;
}

// Reports the layout stored in the file, so it must run before png_read_update_info, after which
// the getters describe the converted rows. Bit depth is not looked at: 16-bit RGB is reported as
// R8G8B8 too.
void describe(png_structp png, png_infop info_ptr, ImageInfo& info) {
  const int type = png_get_color_type(png, info_ptr);
  const bool trns = png_get_valid(png, info_ptr, PNG_INFO_tRNS) != 0;
  info.width = static_cast<int>(png_get_image_width(png, info_ptr));
  info.height = static_cast<int>(png_get_image_height(png, info_ptr));
  info.file_format = FileFormat::Png;
  switch (type) {
    case PNG_COLOR_TYPE_GRAY:
      info.format = trns ? Format::A8L8 : Format::L8;
      info.has_alpha = trns;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      info.format = Format::A8L8;
      info.has_alpha = true;
      break;
    case PNG_COLOR_TYPE_PALETTE:
      info.format = trns ? Format::A8R8G8B8 : Format::P8;
      info.has_alpha = trns;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      info.format = Format::A8R8G8B8;
      info.has_alpha = true;
      break;
    default:
      info.format = trns ? Format::A8R8G8B8 : Format::R8G8B8;
      info.has_alpha = trns;
      break;
  }
}

// A job without an image stops after the header. Failures detected here set job->failure, while
// those raised by libpng leave their text in job->message.
bool run_decode(PngJob* job) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, on_error, on_warning);
  if (!png) {
    job->failure = "out of memory";
    return false;
  }
  png_infop info_ptr = png_create_info_struct(png);
  if (!info_ptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    job->failure = "out of memory";
    return false;
  }
  // Must be armed before the first read. png and info_ptr keep their values from here to any jump,
  // so they are still defined when control comes back and the structs are freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info_ptr, nullptr);
    return false;
  }
  if (job->file)
    png_init_io(png, job->file);
  else
    png_set_read_fn(png, job, read_memory);
  // Turns recoverable errors in the file into warnings, which on_warning drops, so decoding goes
  // on.
  png_set_benign_errors(png, 1);
  png_read_info(png, info_ptr);
  describe(png, info_ptr, job->info);
  if (!job->image) {
    png_destroy_read_struct(&png, &info_ptr, nullptr);
    return true;
  }
  const png_uint_32 width = png_get_image_width(png, info_ptr);
  const png_uint_32 height = png_get_image_height(png, info_ptr);
  // The product needs 64 bits: 70000 x 70000 is 4,900,000,000, which does not fit in 32.
  const std::uint64_t count = std::uint64_t(width) * height;
  if (width > png_uint_32(kMaxDimension) || height > png_uint_32(kMaxDimension) || count > job->options.max_pixels) {
    job->failure = "image too large";
    png_destroy_read_struct(&png, &info_ptr, nullptr);
    return false;
  }
  const int type = png_get_color_type(png, info_ptr);
  const int depth = png_get_bit_depth(png, info_ptr);
  // These steps bring every colour type to four bytes per pixel in the order B, G, R, A.
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info_ptr, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // only where no alpha came from the file
  // Gives 7 for an Adam7 image and 1 for a plain one; it has to be requested before
  // png_read_update_info.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info_ptr);
  // png_read_row writes rowbytes for each row, while the buffer has room for width * 4.
  if (png_get_rowbytes(png, info_ptr) != std::size_t(width) * 4) {
    job->failure = "unexpected output layout";
    png_destroy_read_struct(&png, &info_ptr, nullptr);
    return false;
  }
  if (!make_pixels(job->image, static_cast<std::size_t>(count))) {
    job->failure = "out of memory";
    png_destroy_read_struct(&png, &info_ptr, nullptr);
    return false;
  }
  png_bytep base = reinterpret_cast<png_bytep>(job->image->pixels.data());
  // Each pass runs over the same buffer, since libpng merges its pixels into those left by the
  // earlier passes.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, base + std::size_t(y) * width * 4, nullptr);
  png_destroy_read_struct(&png, &info_ptr, nullptr);
  return true;
}

}  // namespace

bool read_png(const std::uint8_t* data, std::size_t size, ImageInfo& info, Image* image,
              const DecodeOptions& options, std::string* error) {
  return decode_memory(run_decode, "PNG error", data, size, info, image, options, error);
}

bool read_png_info_file(std::FILE* file, ImageInfo& info, std::string* error) {
  return decode_file_info(run_decode, "PNG error", file, info, error);
}

}  // namespace platform::imageio::detail
