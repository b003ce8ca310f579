// Thumbnails of a folder of JPEG files as the thumbnail list's loader makes
// them (read, decode on the CPU reduced in the decoder where the thumbnail
// allows it, scale to fit 128 x 128) against libjpeg-turbo decoding the
// same files from disk at full size. Prints "ratio:" (loader time over
// bare decoding time).
#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <QImage>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/recorder.h"
#include "outside/lfui/imagelist.h"
#include "platform/imageio/imageio.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 16, kWidth = 1024, kHeight = 768, kThumb = 128;

// Sixteen generated JPEG files in a folder named after the process id, so runs at the same time do
// not share files. The destructor removes the folder and ignores any error.
struct Folder {
  fs::path dir;
  std::vector<std::string> files;
  Folder() {
    dir = fs::temp_directory_path() / ("lf_thumbload_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<std::uint8_t> rgb(std::size_t(kWidth) * kHeight * 3);
    for (int f = 0; f < kFiles; ++f) {
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          std::uint8_t* p = &rgb[(std::size_t(y) * kWidth + x) * 3];
          // 128 plus or minus 100 gives 28 to 228, and green gives 38 to 218, so neither cast
          // wraps. The file number shifts the phase, which makes each picture different. Blue
          // changes from pixel to pixel, so the decoders get fine detail as well as smooth slopes.
          p[0] = std::uint8_t(128 + 100 * std::sin(x * 0.01 + f));
          p[1] = std::uint8_t(128 + 90 * std::cos(y * 0.013 - f));
          p[2] = std::uint8_t((x ^ y) & 0xFF);
        }
      std::vector<std::uint8_t> jpeg;
      platform::imageio::encode_jpeg(rgb.data(), kWidth, kHeight, 3, 90, jpeg);
      const std::string path = (dir / ("img" + std::to_string(f) + ".jpg")).string();
      // The temporary stream closes at the end of this statement, so the file is complete before
      // its path is listed.
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), long(jpeg.size()));
      files.push_back(path);
    }
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Built on the first call and removed at normal exit. main calls it before the benchmarks run,
// which keeps the encoding out of the timings.
const Folder& folder() {
  static const Folder f;
  return f;
}

// Reads the file into memory and decodes it at full size. The caller passes the same buffer each
// time, so after the first file of this size no new allocation is needed.
void bare_decode_file(const std::string& path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  // The library reads straight from this memory without copying it, so bytes must live until
  // decompression has finished.
  jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  // Has to come after jpeg_read_header, which sets the default output format, and before
  // jpeg_start_decompress, which fixes it. Four bytes per pixel make a row of 1024 pixels 4096
  // bytes.
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  const std::size_t pitch = std::size_t(cinfo.output_width) * 4;
  out.resize(pitch * cinfo.output_height);
  // The library advances output_scanline with each row it delivers, so the same counter ends the
  // loop and places the next row.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.data() + std::size_t(cinfo.output_scanline) * pitch;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

// One iteration covers the whole folder, as in BM_LibjpegDecode, so the two times compare
// directly.
void BM_ThumbLoader(benchmark::State& s) {
  for (auto _ : s)
    for (const std::string& f : folder().files) {
      QImage thumb = CImageListCtrl::load_thumbnail(f, kThumb, kThumb);
      benchmark::DoNotOptimize(thumb.constBits());
    }
}

void BM_LibjpegDecode(benchmark::State& s) {
  std::vector<std::uint8_t> buf;
  for (auto _ : s)
    for (const std::string& f : folder().files) {
      bare_decode_file(f, buf);
      benchmark::DoNotOptimize(buf.data());
    }
}

// main looks both results up by function name, so a renamed benchmark needs the same change there.
BENCHMARK(BM_LibjpegDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbLoader)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  folder();
  lfbench::TimeRecorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  std::printf("ratio: %.3f (thumbnail loader / libjpeg-turbo decoding, %d files of %d x %d)\n",
              recorder.ratio("BM_ThumbLoader", "BM_LibjpegDecode"), kFiles, kWidth, kHeight);
  benchmark::Shutdown();
  return 0;
}
