// Video playback through the player, unpaced, against decoding and
// converting the same file with the bare codec libraries on one thread:
// open, decode every picture, convert each to BGRA. Prints "ratio:"
// (player time over bare time) for an intra-only and a predicted video.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/recorder.h"
#include "platform/media/player.h"
#include "platform/tests/testvideo.h"

namespace fs = std::filesystem;

namespace {

// kFrames is the length of the clips written, the count at which playback stops waiting, and the
// count run() demands.
constexpr int kFrames = 120, kWidth = 640, kHeight = 360;

// Writes one clip of each kind for both sides to decode. A failed write only prints its message
// here; the run shows up as failed later, when the picture count does not match.
struct Files {
  fs::path folder, mjpeg, mpeg4;
  Files() {
    folder = fs::temp_directory_path() / ("lf-bench-video-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    mjpeg = folder / "clip.avi";
    mpeg4 = folder / "clip.mkv";
    const std::string a = testvideo::write(mjpeg, testvideo::Kind::MjpegAvi, kFrames, kWidth, kHeight);
    const std::string b = testvideo::write(mpeg4, testvideo::Kind::Mpeg4Mkv, kFrames, kWidth, kHeight);
    if (!a.empty() || !b.empty()) std::fprintf(stderr, "video not made: %s %s\n", a.c_str(), b.c_str());
  }
  ~Files() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

// main makes the clips through this before any benchmark starts, so writing them is not timed.
Files& files() {
  static Files f;
  return f;
}

// Plays the file to its end and counts the pictures.
int play_through(const fs::path& file) {
  platform::media::Player p;
  // open returns an empty string on success. The -1 can never equal kFrames, so run() reports a
  // failed open as an error.
  if (!p.open(file.string()).empty()) return -1;
  std::mutex m;
  std::condition_variable cv;
  int frames = 0;
  std::uint64_t sum = 0;
  // The counter is raised under the mutex because the waiting code below reads it under the same
  // mutex. Adding up one byte of each picture makes the result depend on the delivered pixels.
  p.set_frame_sink([&](const platform::media::Frame& f) {
    sum += f.pixels[0];
    std::lock_guard<std::mutex> lock(m);
    ++frames;
    cv.notify_all();
  });
  p.set_paced(false);
  p.play();
  {
    std::unique_lock<std::mutex> lock(m);
    // Ends at the last expected picture or when playback is over, and after 60 seconds at the
    // latest. A clip that ends early returns a smaller count, which run() rejects.
    cv.wait_for(lock, std::chrono::seconds(60), [&] { return frames >= kFrames || !p.is_playing(); });
  }
  // The sink refers to the mutex, the condition variable and the counters. They are destroyed
  // before p, which was declared first, so playback has to be stopped while they still exist.
  p.stop();
  benchmark::DoNotOptimize(sum);
  return frames;
}

// The same work with the bare libraries, on the calling thread.
int decode_bare(const fs::path& file) {
  AVFormatContext* fmt = nullptr;
  const std::string name = file.string();
  if (TESTVIDEO_AV(avformat_open_input)(&fmt, name.c_str(), nullptr, nullptr) < 0) return -1;
  TESTVIDEO_AV(avformat_find_stream_info)(fmt, nullptr);
  const int s = TESTVIDEO_AV(av_find_best_stream)(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = TESTVIDEO_AV(avcodec_find_decoder)(fmt->streams[s]->codecpar->codec_id);
  AVCodecContext* dec = TESTVIDEO_AV(avcodec_alloc_context3)(codec);
  TESTVIDEO_AV(avcodec_parameters_to_context)(dec, fmt->streams[s]->codecpar);
  // hardware_concurrency may return 0 when the number is unknown, which becomes 1 here; 16 cores
  // become 4. The conversion in drain stays on the calling thread whatever the decoder uses.
  dec->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  TESTVIDEO_AV(avcodec_open2)(dec, codec, nullptr);
  AVPacket* pkt = TESTVIDEO_AV(av_packet_alloc)();
  AVFrame* frame = TESTVIDEO_AV(av_frame_alloc)();
  SwsContext* sws = nullptr;
  // Rounds the row up to a multiple of 64 bytes. 640 pixels need 2560 bytes, already a multiple,
  // so the stride stays 2560; 650 pixels would need 2600 and get 2624.
  const int stride = (kWidth * 4 + 63) & ~63;
  std::vector<std::uint8_t> bgra(std::size_t(stride) * kHeight);
  int frames = 0;
  // Takes every picture the decoder has ready. One packet may yield none or several, so this runs
  // after each packet read and once more after the flush.
  auto drain = [&] {
    while (TESTVIDEO_AV(avcodec_receive_frame)(dec, frame) == 0) {
      // Returns the same context while size and format stay the same, so the scaler is set up once
      // per clip rather than once per picture.
      sws = TESTVIDEO_AV(sws_getCachedContext)(sws, frame->width, frame->height, AVPixelFormat(frame->format),
                                               frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                               nullptr, nullptr);
      // BGRA is a packed format, so only the first of the four planes is used.
      std::uint8_t* dst[4] = {bgra.data(), nullptr, nullptr, nullptr};
      int dst_stride[4] = {stride, 0, 0, 0};
      TESTVIDEO_AV(sws_scale)(sws, frame->data, frame->linesize, 0, frame->height, dst, dst_stride);
      benchmark::DoNotOptimize(bgra.data());
      ++frames;
    }
  };
  while (TESTVIDEO_AV(av_read_frame)(fmt, pkt) >= 0) {
    // Packets of other streams are skipped but still released below, since each successful read
    // hands over a new reference.
    if (pkt->stream_index == s) TESTVIDEO_AV(avcodec_send_packet)(dec, pkt);
    TESTVIDEO_AV(av_packet_unref)(pkt);
    drain();
  }
  // A null packet tells the decoder that the input has ended, so it gives out the pictures it
  // still holds back. Without it the count could fall short of kFrames.
  TESTVIDEO_AV(avcodec_send_packet)(dec, nullptr);
  drain();
  TESTVIDEO_AV(sws_freeContext)(sws);
  TESTVIDEO_AV(av_frame_free)(&frame);
  TESTVIDEO_AV(av_packet_free)(&pkt);
  TESTVIDEO_AV(avcodec_free_context)(&dec);
  TESTVIDEO_AV(avformat_close_input)(&fmt);
  return frames;
}

// Times either side through the same loop. A wrong count marks the benchmark as failed, so a run
// that dropped pictures does not pass as a fast one; the loop must be left after SkipWithError.
void run(benchmark::State& state, int (*fn)(const fs::path&), const fs::path& file) {
  for (auto _ : state) {
    const int n = fn(file);
    if (n != kFrames) {
      state.SkipWithError("wrong number of pictures");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_MjpegPlayer(benchmark::State& s) { run(s, play_through, files().mjpeg); }
void BM_MjpegBare(benchmark::State& s) { run(s, decode_bare, files().mjpeg); }
void BM_Mpeg4Player(benchmark::State& s) { run(s, play_through, files().mpeg4); }
void BM_Mpeg4Bare(benchmark::State& s) { run(s, decode_bare, files().mpeg4); }

// Measured by wall clock, because work done on other threads would not appear in the calling
// thread's CPU time.
BENCHMARK(BM_MjpegPlayer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MjpegBare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mpeg4Player)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mpeg4Bare)->Unit(benchmark::kMillisecond)->UseRealTime();

using Recorder = lfbench::TimeRecorder;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  files();
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  auto ratio = [&](const char* a, const char* b) { return recorder.ratio(a, b); };
  const double mjpeg = ratio("BM_MjpegPlayer", "BM_MjpegBare");
  const double mpeg4 = ratio("BM_Mpeg4Player", "BM_Mpeg4Bare");
  std::printf("mjpeg ratio: %.3f (player / bare libraries)\n", mjpeg);
  std::printf("mpeg4 ratio: %.3f (player / bare libraries)\n", mpeg4);
  // The summary is the worse of the two: 1.10 and 1.25 print 1.250.
  std::printf("ratio: %.3f\n", std::max(mjpeg, mpeg4));
  benchmark::Shutdown();
  return 0;
}
