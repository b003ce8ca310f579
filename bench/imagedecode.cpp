// Image decoding through imageio against the bare libraries on the same
// bytes in memory: JPEG against libjpeg-turbo, PNG against libpng, a plain
// 32-bit DDS against copying its pixels, and DXT1 / DXT5 DDS against libpng
// decoding the same picture. Prints one ratio per pair (imageio time over
// baseline time) and "ratio:" for the worst of the JPEG, PNG and plain DDS pairs.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/photo.h"
#include "bench/recorder.h"
#include "platform/imageio/imageio.h"

namespace io = platform::imageio;

namespace {

// Every fixture and every bare-decode buffer is sized from these two constants. At four bytes a
// pixel, one picture is 1600 * 1200 * 4 = 7,680,000 bytes.
constexpr int kWidth = 1600, kHeight = 1200;


struct Data {
  std::vector<std::uint8_t> jpeg, png, dds_argb, dds_dxt1, dds_dxt5;
};

// Builds a DDS file in memory: the 4-byte magic, a 124-byte header, then the payload from byte
// 128. A null fourcc means uncompressed pixels, described by bits and the colour masks; otherwise
// the four characters name the block format and the masks stay zero. Size and caps are fixed, so
// the payload must be one kWidth by kHeight level.
std::vector<std::uint8_t> dds_file(std::uint32_t pf_flags, const char* fourcc, std::uint32_t bits,
                                   const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> d(128 + payload.size(), 0);
  // Offsets count from the start of the file, magic included. Values go out low byte first as DDS
  // requires, whatever the host order: put(8, 0x1007) stores 07 10 00 00.
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = std::uint8_t(v >> (8 * i));
  };
  std::memcpy(d.data(), "DDS ", 4);
  put(4, 124);
  put(8, 0x1007);
  put(12, kHeight);
  put(16, kWidth);
  put(76, 32);
  put(80, pf_flags);
  if (fourcc) std::memcpy(&d[84], fourcc, 4);
  put(88, bits);
  if (!fourcc) {
    put(92, 0xFF0000);
    put(96, 0xFF00);
    put(100, 0xFF);
    put(104, 0xFF000000u);
  }
  put(108, 0x1000);
  std::memcpy(d.data() + 128, payload.data(), payload.size());
  return d;
}

// Built once, on the first call, and shared by all benchmarks. Seeds are fixed, so each run
// decodes the same input.
const Data& data() {
  static const Data d = [] {
    Data out;
    const std::vector<std::uint8_t> rgb = lfbench::photo_rgb(7, kWidth, kHeight);
    io::encode_jpeg(rgb.data(), kWidth, kHeight, 3, 90, out.jpeg);
    png_image image;
    // libpng's simplified API requires the opaque pointer in png_image to be null before first
    // use.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer this call only reports the bytes needed in size. The second call writes
    // the file and sets size to what it used, hence the resize after it. A row stride of 0 means
    // tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
    out.png.resize(size);
    png_image_write_to_memory(&image, out.png.data(), &size, 0, rgb.data(), 0, nullptr);
    out.png.resize(size);
    std::vector<std::uint8_t> argb(std::size_t(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < std::size_t(kWidth) * kHeight; ++i) {
      // The masks in dds_file put blue in the lowest byte, so RGB 10, 20, 30 becomes the bytes 30,
      // 20, 10, 255.
      argb[4 * i] = rgb[3 * i + 2];
      argb[4 * i + 1] = rgb[3 * i + 1];
      argb[4 * i + 2] = rgb[3 * i];
      argb[4 * i + 3] = 255;
    }
    out.dds_argb = dds_file(0x41, nullptr, 32, argb);
    std::mt19937 rng(3);
    std::vector<std::uint8_t> blocks(io::dxt_level_size(io::Format::DXT5, kWidth, kHeight));
    // Any bit pattern is a decodable DXT block, so random bytes serve without a compressor.
    for (auto& b : blocks) b = std::uint8_t(rng());
    out.dds_dxt5 = dds_file(4, "DXT5", 0, blocks);
    // A DXT1 block takes 8 bytes against 16 for DXT5, so this keeps the first half of the same
    // random bytes.
    blocks.resize(io::dxt_level_size(io::Format::DXT1, kWidth, kHeight));
    out.dds_dxt1 = dds_file(4, "DXT1", 0, blocks);
    return out;
  }();
  return d;
}

// ---- bare library decodes into a buffer of BGRA rows ----

struct JpegErr {
  jpeg_error_mgr mgr;
};

void bare_jpeg(const std::vector<std::uint8_t>& bytes, std::uint8_t* out) {
  jpeg_decompress_struct cinfo;
  JpegErr err;
  // The error manager must be in place before jpeg_create_decompress, which may already report
  // through it. The standard handler ends the process on a fatal error, so no failure path
  // follows.
  cinfo.err = jpeg_std_error(&err.mgr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  // This has to come after jpeg_read_header, which sets the default output colour space, and
  // before jpeg_start_decompress, which fixes the output format.
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  const std::size_t pitch = std::size_t(cinfo.output_width) * 4;
  JSAMPROW rows[16];
  while (cinfo.output_scanline < cinfo.output_height) {
    // libjpeg may return fewer rows than asked for, so each pass works out its count and row
    // pointers afresh from output_scanline.
    JDIMENSION n = std::min<JDIMENSION>(16, cinfo.output_height - cinfo.output_scanline);
    for (JDIMENSION i = 0; i < n; ++i) rows[i] = out + (cinfo.output_scanline + i) * pitch;
    jpeg_read_scanlines(&cinfo, rows, n);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

struct PngReader {
  const std::uint8_t* p;
  std::size_t left;
};

void png_read_mem(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  // png_error does not return: it jumps back to the setjmp in bare_png, so the copy below never
  // runs past the input.
  if (n > r->left) png_error(png, "short");
  std::memcpy(out, r->p, n);
  r->p += n;
  r->left -= n;
}

void bare_png(const std::vector<std::uint8_t>& bytes, std::uint8_t* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  PngReader reader{bytes.data(), bytes.size()};
  png_set_read_fn(png, &reader, png_read_mem);
  png_read_info(png, info);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  // Makes the BGR and filler settings take effect in the row layout, so it must follow them and
  // precede the first row. Each row then fills w * 4 bytes.
  png_read_update_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, out + std::size_t(y) * w * 4, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

std::unique_ptr<std::uint8_t[]> bgra_buffer() {
  // Plain new[] leaves the bytes uninitialised; std::make_unique would clear all 7,680,000 of them
  // inside the timed loop.
  return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[std::size_t(kWidth) * kHeight * 4]);
}

// ---- benchmarks ----

void imageio_decode(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  for (auto _ : state) {
    // A fresh image each iteration keeps its allocation in the measured time, as bgra_buffer does
    // on the bare side.
    io::Image image;
    if (!io::decode(bytes.data(), bytes.size(), image)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.pixels.data());
  }
}

void BM_JpegImageio(benchmark::State& s) { imageio_decode(s, data().jpeg); }
void BM_JpegBare(benchmark::State& s) {
  for (auto _ : s) {
    auto buf = bgra_buffer();
    bare_jpeg(data().jpeg, buf.get());
    benchmark::DoNotOptimize(buf.get());
  }
}
void BM_PngImageio(benchmark::State& s) { imageio_decode(s, data().png); }
void BM_PngBare(benchmark::State& s) {
  for (auto _ : s) {
    auto buf = bgra_buffer();
    bare_png(data().png, buf.get());
    benchmark::DoNotOptimize(buf.get());
  }
}
void BM_DdsArgbImageio(benchmark::State& s) { imageio_decode(s, data().dds_argb); }
void BM_DdsArgbCopy(benchmark::State& s) {
  for (auto _ : s) {
    auto buf = bgra_buffer();
    std::memcpy(buf.get(), data().dds_argb.data() + 128, std::size_t(kWidth) * kHeight * 4);
    benchmark::DoNotOptimize(buf.get());
  }
}
void BM_DdsDxt1Imageio(benchmark::State& s) { imageio_decode(s, data().dds_dxt1); }
void BM_DdsDxt5Imageio(benchmark::State& s) { imageio_decode(s, data().dds_dxt5); }

// Both sides of a pair need the same unit, because the recorder divides the times as reported in
// that unit.
BENCHMARK(BM_JpegImageio)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngImageio)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdsArgbImageio)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdsArgbCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdsDxt1Imageio)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdsDxt5Imageio)->Unit(benchmark::kMillisecond);

using Recorder = lfbench::TimeRecorder;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Builds the fixtures now, so that the first benchmark does not pay for encoding them.
  data();
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  auto ratio = [&](const char* a, const char* b) { return recorder.ratio(a, b); };
  // These strings must match the registered function names; a missing or failed benchmark makes
  // its ratio -1.
  const double jpeg = ratio("BM_JpegImageio", "BM_JpegBare");
  const double png = ratio("BM_PngImageio", "BM_PngBare");
  const double dds = ratio("BM_DdsArgbImageio", "BM_DdsArgbCopy");
  std::printf("jpeg ratio: %.3f (imageio / libjpeg-turbo)\n", jpeg);
  std::printf("png ratio: %.3f (imageio / libpng)\n", png);
  std::printf("dds a8r8g8b8 ratio: %.3f (imageio / copying the pixels)\n", dds);
  std::printf("dds dxt1 ratio: %.3f (imageio DXT1 / libpng on the same picture)\n",
              ratio("BM_DdsDxt1Imageio", "BM_PngBare"));
  std::printf("dds dxt5 ratio: %.3f (imageio DXT5 / libpng on the same picture)\n",
              ratio("BM_DdsDxt5Imageio", "BM_PngBare"));
  // The DXT ratios stay out of this maximum. A pair left out by a filter counts as -1 and loses to
  // any measured one, so the line shows -1 only when none of the three pairs has a result.
  std::printf("ratio: %.3f\n", std::max(jpeg, std::max(png, dds)));
  benchmark::Shutdown();
  return 0;
}
