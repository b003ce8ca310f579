// JPEG reading and writing through libjpeg-turbo.
//
// libjpeg reports fatal errors through an exit routine that must not return.
// Ours longjmps back to the setjmp in run_decode / run_encode. Those two
// functions are written in C style on purpose: no object with a destructor
// lives in their frames, and everything they hand back goes through a job
// record owned by their caller, so the jump never skips a C++ destructor.
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/imageio/decodejob.h"
#include "platform/imageio/readers.h"

namespace platform::imageio::detail {
namespace {

struct JpegError {
  jpeg_error_mgr mgr;  // first, so the library's pointer to it is a pointer to us
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};
static_assert(sizeof(JpegError::message) == sizeof(DecodeJob::message), "a library message fits the job's");

void error_exit(j_common_ptr cinfo) {
  JpegError* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings (corrupt but decodable data) are not printed; the picture is kept.
void no_output(j_common_ptr) {}

jpeg_error_mgr* use_error(JpegError& err) {
  jpeg_error_mgr* mgr = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = error_exit;
  err.mgr.output_message = no_output;
  err.message[0] = 0;
  return mgr;
}

// ---- decoding ----

Format format_of(const jpeg_decompress_struct& cinfo) {
  if (cinfo.jpeg_color_space == JCS_GRAYSCALE) return Format::L8;
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) return Format::X8R8G8B8;
  return Format::R8G8B8;
}

// CMYK rows (as the library gives them) to BGRA in place. Adobe's files store
// the inks inverted.
void cmyk_to_bgra(std::uint8_t* p, std::size_t count, bool inverted) {
  for (std::size_t i = 0; i < count; ++i, p += 4) {
    unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    p[0] = std::uint8_t(y * k / 255);
    p[1] = std::uint8_t(m * k / 255);
    p[2] = std::uint8_t(c * k / 255);
    p[3] = 255;
  }
}

bool run_decode(DecodeJob* job) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = use_error(err);
  if (setjmp(err.jump)) {
    std::memcpy(job->message, err.message, sizeof job->message);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  if (job->file)
    jpeg_stdio_src(&cinfo, job->file);
  else
    jpeg_mem_src(&cinfo, job->data, static_cast<unsigned long>(job->size));
  jpeg_read_header(&cinfo, TRUE);

  job->info.width = static_cast<int>(cinfo.image_width);
  job->info.height = static_cast<int>(cinfo.image_height);
  job->info.format = format_of(cinfo);
  job->info.file_format = FileFormat::Jpeg;
  if (!job->image) {
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  // The largest reduction the library does in its inverse DCT (1/8, 1/4,
  // 1/2) that still covers the picture fitted into the caller's box.
  if (job->options.fit_width > 0 && job->options.fit_height > 0 && cinfo.image_width > 0 && cinfo.image_height > 0) {
    const double s = std::min(double(job->options.fit_width) / cinfo.image_width, double(job->options.fit_height) / cinfo.image_height);
    const double need_w = std::ceil(cinfo.image_width * s), need_h = std::ceil(cinfo.image_height * s);
    for (unsigned denom = 8; denom > 1; denom /= 2) {
      const unsigned w = (cinfo.image_width + denom - 1) / denom, h = (cinfo.image_height + denom - 1) / denom;
      if (w >= need_w && h >= need_h) {
        cinfo.scale_num = 1;
        cinfo.scale_denom = denom;
        break;
      }
    }
  }
  jpeg_calc_output_dimensions(&cinfo);
  const JDIMENSION out_w = cinfo.output_width, out_h = cinfo.output_height;
  std::uint64_t count = std::uint64_t(cinfo.image_width) * cinfo.image_height;
  if (count > job->options.max_pixels) {
    job->failure = "image too large";
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 4 || cinfo.output_width != out_w || cinfo.output_height != out_h) {
    job->failure = "unexpected output layout";
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  job->info.width = static_cast<int>(out_w);
  job->info.height = static_cast<int>(out_h);
  count = std::uint64_t(out_w) * out_h;
  if (!make_pixels(job->image, static_cast<std::size_t>(count))) {
    job->failure = "out of memory";
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  std::uint8_t* base = reinterpret_cast<std::uint8_t*>(job->image->pixels.data());
  const std::size_t pitch = std::size_t(cinfo.output_width) * 4;
  JSAMPROW rows[16];
  while (cinfo.output_scanline < cinfo.output_height) {
    JDIMENSION first = cinfo.output_scanline;
    JDIMENSION n = cinfo.output_height - first;
    if (n > 16) n = 16;
    for (JDIMENSION i = 0; i < n; ++i) rows[i] = base + (first + i) * pitch;
    if (jpeg_read_scanlines(&cinfo, rows, n) == 0) {
      // Only a suspending source stops early; clear what was not decoded.
      std::memset(base + first * pitch, 0, (cinfo.output_height - first) * pitch);
      break;
    }
  }
  if (cmyk) cmyk_to_bgra(base, static_cast<std::size_t>(count), cinfo.saw_Adobe_marker != 0);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// ---- encoding ----

// Destination manager that appends to a vector owned by the caller.
struct VectorDestination {
  jpeg_destination_mgr mgr;  // first, as for JpegError
  std::vector<std::uint8_t>* out;
  std::size_t used;  // bytes of *out that hold data
};

bool grow_buffer(std::vector<std::uint8_t>* out, std::size_t size) noexcept {
  try {
    out->resize(size);
    return true;
  } catch (...) {
    return false;
  }
}

void dest_init(j_compress_ptr cinfo) {
  VectorDestination* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
  if (!grow_buffer(d->out, 64 * 1024)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  d->used = 0;
  d->mgr.next_output_byte = d->out->data();
  d->mgr.free_in_buffer = d->out->size();
}

boolean dest_empty(j_compress_ptr cinfo) {
  VectorDestination* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
  // The library calls this only when the whole buffer is full.
  d->used = d->out->size();
  if (!grow_buffer(d->out, d->used * 2)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  d->mgr.next_output_byte = d->out->data() + d->used;
  d->mgr.free_in_buffer = d->out->size() - d->used;
  return TRUE;
}

void dest_term(j_compress_ptr cinfo) {
  VectorDestination* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
  d->used = d->out->size() - d->mgr.free_in_buffer;
}

struct EncodeJob {
  const std::uint8_t* samples = nullptr;
  int width = 0, height = 0, components = 0, quality = 0;
  VectorDestination dest{};
  char message[JMSG_LENGTH_MAX] = {};
};

bool run_encode(EncodeJob* job) {
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = use_error(err);
  if (setjmp(err.jump)) {
    std::memcpy(job->message, err.message, sizeof job->message);
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  job->dest.mgr.init_destination = dest_init;
  job->dest.mgr.empty_output_buffer = dest_empty;
  job->dest.mgr.term_destination = dest_term;
  cinfo.dest = &job->dest.mgr;
  cinfo.image_width = static_cast<JDIMENSION>(job->width);
  cinfo.image_height = static_cast<JDIMENSION>(job->height);
  cinfo.input_components = job->components;
  cinfo.in_color_space = job->components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, job->quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t pitch = std::size_t(job->width) * job->components;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(job->samples + cinfo.next_scanline * pitch);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

bool read_jpeg(const std::uint8_t* data, std::size_t size, ImageInfo& info, Image* image,
               const DecodeOptions& options, std::string* error) {
  return decode_memory(run_decode, "JPEG error", data, size, info, image, options, error);
}

bool read_jpeg_info_file(std::FILE* file, ImageInfo& info, std::string* error) {
  return decode_file_info(run_decode, "JPEG error", file, info, error);
}

}  // namespace platform::imageio::detail

namespace platform::imageio {

bool encode_jpeg(const std::uint8_t* samples, int width, int height, int components, int quality,
                 std::vector<std::uint8_t>& out, std::string* error) {
  out.clear();
  if (!samples || width <= 0 || height <= 0 || width > 65500 || height > 65500 ||
      (components != 1 && components != 3)) {
    if (error) *error = "invalid image for JPEG";
    return false;
  }
  detail::EncodeJob job;
  job.samples = samples;
  job.width = width;
  job.height = height;
  job.components = components;
  job.quality = quality < 1 ? 1 : (quality > 100 ? 100 : quality);
  job.dest.out = &out;
  if (!detail::run_encode(&job)) {
    out.clear();
    if (error) *error = job.message[0] ? job.message : "JPEG error";
    return false;
  }
  out.resize(job.dest.used);
  return true;
}

}  // namespace platform::imageio
