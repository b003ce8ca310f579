#include "platform/media/player.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "platform/media/codeclibcalls.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/media/fileinput.h"
#include "platform/userfile/userfile.h"
#include "platform/ui/ui.h"

namespace platform::media {
namespace {

// Larger pictures are refused: no texture could hold them anyway.
constexpr int kMaxSide = 16384;
// The longest real wait before the clock is read again, so that a fake
// clock moved by hand is noticed without a busy loop.
constexpr std::int64_t kClockPollMs = 20;
// A frame later than this (ms) restarts the timing from now instead of
// rushing the following frames out to catch up.
constexpr std::int64_t kMaxLateMs = 500;
// Consecutive decoding failures after which the data is given up.
constexpr int kMaxBadPackets = 100;
// Frame interval assumed when the file gives no frame rate.
constexpr double kDefaultFrameRate = 25.0;

std::string av_error_text(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(code, buf, sizeof buf) < 0) return "error " + std::to_string(code);
  return buf;
}

// The full-range formats named after JPEG are the plain ones with the range
// given separately; the scaler wants the latter.
AVPixelFormat plain_format(int format, bool* full_range) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: *full_range = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: *full_range = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: *full_range = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: *full_range = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: *full_range = true; return AV_PIX_FMT_YUV411P;
    default: return static_cast<AVPixelFormat>(format);
  }
}

bool size_ok(int w, int h) { return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide; }

enum class Step { Frame, End, Fault };
enum class Wait { Due, Stopped, Seek };

}  // namespace

struct Player::Impl {
  ~Impl() { release(); }

  // ---- decoding state: the owner's while stopped, the streaming thread's while it runs
  std::string path;
  OpenFault open_fault = OpenFault::None;
  FileInput input;
  AVFormatContext* fmt = nullptr;  // the input's
  AVCodecContext* dec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* sws = nullptr;
  int stream = -1;
  AVRational time_base{0, 1};
  std::int64_t start_pts = AV_NOPTS_VALUE;
  bool frame_ready = false;  // `frame` holds a picture not delivered yet
  bool draining = false;     // the decoder was told the input ended
  bool at_end = false;       // the last pass ended without looping
  std::int64_t number = 0;   // pictures delivered since the start or the last seek
  bool decoded_in_pass = false;  // a picture decoded since the start or the last seek
  double skip_before = -1.0;     // pictures before this time (s) are decoded but not shown
  double last_time = -1.0;
  int width = 0, height = 0;
  double duration = 0.0, frame_rate = 0.0;
  // the converted picture
  std::uint8_t* bgra = nullptr;
  int bgra_w = 0, bgra_h = 0, bgra_stride = 0;
  // what the scaler was set up for
  AVPixelFormat sws_format = AV_PIX_FMT_NONE;
  int sws_w = 0, sws_h = 0, sws_space = -1;
  bool sws_full = false;

  // ---- shared with the streaming thread
  std::weak_ptr<Impl> self;
  mutable std::mutex mutex;
  std::condition_variable wake;
  bool stop_requested = false;
  double seek_request = -1.0;  // seconds to go to; negative: none
  std::string last_error;
  std::atomic<bool> running{false};
  std::atomic<bool> loop{false};
  std::atomic<bool> paced{true};
  std::atomic<std::uint64_t> waiting_until{0};
  // Changes at every play() and stop(); reports carry the value of their run
  // and are dropped when it no longer matches.
  std::atomic<std::uint64_t> run{0};
  std::thread thread;

  std::mutex sink_mutex;
  FrameSink sink;
  std::mutex handler_mutex;
  EndOfStreamHandler on_end;
  ErrorHandler on_error;

  void release() {
    // Without the libraries loaded nothing of theirs can have been made.
    if (codeclibs::loaded()) {
      sws_freeContext(sws);
      av_freep(&bgra);
      av_frame_free(&frame);
      av_packet_free(&packet);
      avcodec_free_context(&dec);
      input.close();
    }
    fmt = nullptr;
    sws = nullptr;
    bgra_w = bgra_h = bgra_stride = 0;
    sws_format = AV_PIX_FMT_NONE;
    sws_w = sws_h = 0;
    sws_space = -1;
    stream = -1;
    start_pts = AV_NOPTS_VALUE;
    frame_ready = draining = at_end = false;
    last_time = -1.0;
    number = 0;
    decoded_in_pass = false;
    skip_before = -1.0;
    width = height = 0;
    duration = frame_rate = 0.0;
    path.clear();
  }

  // The next decoded picture into `frame`.
  Step next_frame(std::string* error) {
    if (frame_ready) return Step::Frame;
    int bad = 0;
    for (;;) {
      int r = avcodec_receive_frame(dec, frame);
      if (r == 0) {
        frame_ready = true;
        decoded_in_pass = true;
        return Step::Frame;
      }
      if (r == AVERROR_EOF) return Step::End;
      if (r != AVERROR(EAGAIN) && ++bad > kMaxBadPackets) {
        *error = "the video data cannot be decoded: " + av_error_text(r);
        return Step::Fault;
      }
      if (draining) {
        if (r == AVERROR(EAGAIN)) return Step::End;
        continue;
      }
      r = av_read_frame(fmt, packet);
      if (r < 0) {
        // End of the file, or a damaged or cut-off file: what was read
        // plays to its end.
        draining = true;
        avcodec_send_packet(dec, nullptr);
        continue;
      }
      if (packet->stream_index != stream) {
        av_packet_unref(packet);
        continue;
      }
      r = avcodec_send_packet(dec, packet);
      av_packet_unref(packet);
      if (r < 0 && r != AVERROR(EAGAIN) && ++bad > kMaxBadPackets) {
        *error = "the video data cannot be decoded: " + av_error_text(r);
        return Step::Fault;
      }
    }
  }

  // Seconds since the start of the stream of the picture in `frame`.
  double frame_time() {
    std::int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    double t;
    if (ts == AV_NOPTS_VALUE) {
      t = last_time < 0 ? 0.0 : last_time + 1.0 / (frame_rate > 0 ? frame_rate : kDefaultFrameRate);
    } else {
      if (start_pts == AV_NOPTS_VALUE) start_pts = ts;
      t = static_cast<double>(ts - start_pts) * av_q2d(time_base);
    }
    if (!(t >= 0)) t = 0;
    last_time = t;
    return t;
  }

  // Goes to the key picture at or before `seconds`; the pictures from there
  // up to that time are decoded and dropped.
  bool seek_to(double seconds) {
    AVStream* st = fmt->streams[stream];
    const std::int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    const double tb = av_q2d(time_base);
    std::int64_t ts = start;
    if (seconds > 0 && tb > 0) ts += static_cast<std::int64_t>(std::llround(std::min(seconds, 1e9) / tb));
    int r = av_seek_frame(fmt, stream, ts, AVSEEK_FLAG_BACKWARD);
    if (r < 0) r = avformat_seek_file(fmt, stream, INT64_MIN, ts, ts, 0);
    if (r < 0 && seconds > 0) r = avformat_seek_file(fmt, stream, INT64_MIN, start, start, 0);
    if (r < 0) return false;
    skip_before = seconds > 0 ? seconds : -1.0;
    avcodec_flush_buffers(dec);
    av_frame_unref(frame);
    frame_ready = false;
    draining = false;
    at_end = false;
    last_time = -1.0;
    number = 0;
    decoded_in_pass = false;
    return true;
  }

  // Sets the scaler up for the picture in `frame`; false when it cannot be converted.
  bool prepare_converter() {
    const int w = frame->width, h = frame->height;
    if (!size_ok(w, h)) return false;
    bool full = frame->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat src = plain_format(frame->format, &full);
    const int space = frame->colorspace;
    if (sws && src == sws_format && w == sws_w && h == sws_h && full == sws_full && space == sws_space) return true;
    sws = sws_getCachedContext(sws, w, h, src, w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) {
      sws_format = AV_PIX_FMT_NONE;
      return false;
    }
    // Matrix from the stream (unspecified ones fall back to the standard-
    // definition matrix inside the scaler); the output is full-range RGB.
    const int* in_coefs = sws_getCoefficients(space == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : space);
    sws_setColorspaceDetails(sws, in_coefs, full ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                             1 << 16);
    sws_format = src;
    sws_w = w;
    sws_h = h;
    sws_full = full;
    sws_space = space;
    if (w != bgra_w || h != bgra_h) {
      av_freep(&bgra);
      const int stride = (w * 4 + 63) & ~63;
      bgra = static_cast<std::uint8_t*>(av_malloc(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h)));
      if (!bgra) {
        bgra_w = bgra_h = bgra_stride = 0;
        sws_format = AV_PIX_FMT_NONE;
        return false;
      }
      bgra_w = w;
      bgra_h = h;
      bgra_stride = stride;
    }
    return true;
  }

  // Converts `frame` and hands it to the sink; a picture that cannot be
  // converted is skipped.
  void deliver(double time) {
    if (prepare_converter()) {
      std::uint8_t* dst[4] = {bgra, nullptr, nullptr, nullptr};
      int dst_stride[4] = {bgra_stride, 0, 0, 0};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dst_stride);
      Frame f;
      f.pixels = bgra;
      f.width = bgra_w;
      f.height = bgra_h;
      f.stride = bgra_stride;
      f.time = time;
      f.number = number++;
      std::lock_guard<std::mutex> lock(sink_mutex);
      if (sink) sink(f);
    }
    av_frame_unref(frame);
    frame_ready = false;
  }

  // Waits until the clock reaches `due` (ms), a stop or a seek.
  Wait wait_for_time(std::int64_t due) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (stop_requested || seek_request >= 0) {
        waiting_until = 0;
        return stop_requested ? Wait::Stopped : Wait::Seek;
      }
      if (!paced) {
        waiting_until = 0;
        return Wait::Due;
      }
      const auto now = static_cast<std::int64_t>(clock::now_ms());
      if (now >= due) {
        waiting_until = 0;
        return Wait::Due;
      }
      waiting_until = static_cast<std::uint64_t>(due);
      wake.wait_for(lock, std::chrono::milliseconds(std::min(due - now, kClockPollMs)));
    }
  }

  void post_end(std::uint64_t gen, bool restarted) {
    ui::post_to_ui([weak = self, gen, restarted] {
      auto impl = weak.lock();
      if (!impl || impl->run != gen) return;
      EndOfStreamHandler handler;
      {
        std::lock_guard<std::mutex> lock(impl->handler_mutex);
        handler = impl->on_end;
      }
      if (handler) handler(restarted);
    });
  }

  void post_fault(std::uint64_t gen, const std::string& text) {
    ui::post_to_ui([weak = self, gen, text] {
      auto impl = weak.lock();
      if (!impl || impl->run != gen) return;
      ErrorHandler handler;
      {
        std::lock_guard<std::mutex> lock(impl->handler_mutex);
        handler = impl->on_error;
      }
      if (handler) handler(text);
    });
  }

  void stream_loop(std::uint64_t gen) {
    std::int64_t base_ms = 0;   // clock time at which stream time 0 is due
    std::int64_t last_due = 0;  // when the last frame was due
    bool timed = false;         // base_ms holds for the frames to come
    const double rate = frame_rate > 0 ? frame_rate : kDefaultFrameRate;
    const auto frame_ms = static_cast<std::int64_t>(std::llround(1000.0 / rate));
    bool ended = false;       // the stream ended without looping
    std::string fault_text;  // why playing broke off
    // play() holds the mutex until `thread` names this thread: stop() and
    // destruction called from the sink tell by it that they run here.
    { std::lock_guard<std::mutex> lock(mutex); }
    for (;;) {
      double target;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (stop_requested) break;
        target = seek_request;
        seek_request = -1.0;
      }
      if (target >= 0) {
        if (!seek_to(target)) {
          fault_text = path + ": cannot go to the position in the video";
          break;
        }
        timed = false;
      }
      std::string error;
      const Step step = next_frame(&error);
      if (step == Step::Fault) {
        fault_text = path + ": " + error;
        break;
      }
      if (step == Step::End) {
        if (!decoded_in_pass) {
          // Nothing decodes any more: looping would spin without a picture.
          fault_text = path + ": no picture could be decoded";
          break;
        }
        if (!loop) {
          at_end = true;
          ended = true;
          break;
        }
        post_end(gen, true);
        if (!seek_to(0)) {
          fault_text = path + ": cannot go back to the start of the video";
          break;
        }
        // The first picture of the next pass follows the last one by one frame interval.
        if (timed) base_ms = last_due + frame_ms;
        continue;
      }
      const double t = frame_time();
      if (skip_before >= 0) {
        if (t + 0.5 / rate < skip_before) {
          av_frame_unref(frame);
          frame_ready = false;
          continue;
        }
        skip_before = -1.0;
      }
      if (paced) {
        const auto t_ms = static_cast<std::int64_t>(std::llround(t * 1000.0));
        if (!timed) {
          base_ms = static_cast<std::int64_t>(clock::now_ms()) - t_ms;
          timed = true;
        }
        const std::int64_t due = base_ms + t_ms;
        const Wait w = wait_for_time(due);
        if (w == Wait::Stopped) break;
        if (w == Wait::Seek) continue;  // the picture is dropped with the seek
        const auto now = static_cast<std::int64_t>(clock::now_ms());
        if (now - due > kMaxLateMs) base_ms = now - t_ms;
        last_due = base_ms + t_ms;
      } else {
        timed = false;
      }
      deliver(t);
    }
    // The thread counts as ended before its last reports go out, so that a
    // handler calling play() starts a new one instead of finding this one.
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!fault_text.empty()) last_error = fault_text;
      waiting_until = 0;
      running = false;
    }
    if (ended) post_end(gen, false);
    if (!fault_text.empty()) post_fault(gen, fault_text);
  }
};

Player::Player() : impl_(std::make_shared<Impl>()) {
  impl_->self = impl_;
}

Player::~Player() {
  {
    std::lock_guard<std::mutex> lock(impl_->handler_mutex);
    impl_->on_end = nullptr;
    impl_->on_error = nullptr;
  }
  if (impl_->thread.joinable() && impl_->thread.get_id() == std::this_thread::get_id()) {
    // Destroyed from inside the frame sink: the thread cannot wait for
    // itself. It ends on its own and keeps the decoder alive until then.
    {
      std::lock_guard<std::mutex> lock(impl_->mutex);
      impl_->stop_requested = true;
    }
    ++impl_->run;
    impl_->thread.detach();
    return;
  }
  stop();
}

std::string Player::open(const std::string& path) {
  close();
  Impl& d = *impl_;
  OpenFault fault_kind = OpenFault::File;
  auto fail = [&](const std::string& why) {
    d.release();
    d.open_fault = fault_kind;
    return path + ": " + why;
  };
  if (path.empty()) {
    d.open_fault = OpenFault::File;
    return "no video file given";
  }
  if (!codeclibs::available()) return fail("the codec libraries cannot be loaded");
  // The libraries chat about every recoverable flaw of a file on stderr;
  // only real errors are worth showing, unless someone asked for more.
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_ERROR);
  });
  // Only the named file, read through the one reader: a name is never
  // taken as a URL, a named pipe is refused at once, and a container cannot
  // make us open any other file.
  int input_error = 0;
  switch (d.input.open(path, input_error)) {
    case FileInput::Result::Ok: break;
    case FileInput::Result::Unreadable: return fail(userfile::reason(input_error));
    case FileInput::Result::NotKnown: return fail("cannot open the video file: " + av_error_text(input_error));
  }
  d.fmt = d.input.context();
  int r = avformat_find_stream_info(d.fmt, nullptr);
  if (r < 0) return fail("cannot read the video file: " + av_error_text(r));
  fault_kind = OpenFault::Video;

  int best = av_find_best_stream(d.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (best >= 0 && (d.fmt->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
    // A cover picture is no video; take a real video stream when there is one.
    for (unsigned i = 0; i < d.fmt->nb_streams; ++i) {
      const AVStream* st = d.fmt->streams[i];
      if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        best = static_cast<int>(i);
        break;
      }
    }
  }
  if (best < 0) return fail("the file holds no video");
  d.stream = best;
  AVStream* st = d.fmt->streams[best];
  const AVCodecParameters* par = st->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return fail(std::string("no decoder for video format ") + avcodec_get_name(par->codec_id));
  if (par->width != 0 || par->height != 0) {
    if (!size_ok(par->width, par->height))
      return fail("picture size " + std::to_string(par->width) + " x " + std::to_string(par->height) +
                  " not supported");
  }
  d.dec = avcodec_alloc_context3(codec);
  if (!d.dec || avcodec_parameters_to_context(d.dec, par) < 0) return fail("cannot set up the decoder");
  d.dec->pkt_timebase = st->time_base;
  d.dec->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  r = avcodec_open2(d.dec, codec, nullptr);
  if (r < 0) return fail("cannot open the decoder: " + av_error_text(r));
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  if (!d.packet || !d.frame) return fail("out of memory");

  d.time_base = st->time_base;
  d.start_pts = st->start_time;
  const AVRational rate = av_guess_frame_rate(d.fmt, st, nullptr);
  if (rate.num > 0 && rate.den > 0) d.frame_rate = av_q2d(rate);
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
    d.duration = static_cast<double>(st->duration) * av_q2d(st->time_base);
  else if (d.fmt->duration != AV_NOPTS_VALUE && d.fmt->duration > 0)
    d.duration = static_cast<double>(d.fmt->duration) / AV_TIME_BASE;

  // The first picture proves the file plays; it is the first one delivered.
  std::string error;
  if (d.next_frame(&error) != Step::Frame)
    return fail(error.empty() ? "no picture could be decoded" : error);
  if (!d.prepare_converter()) {
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(d.frame->format));
    return fail("picture format " + std::string(name ? name : "unknown") + " of size " +
                std::to_string(d.frame->width) + " x " + std::to_string(d.frame->height) + " not supported");
  }
  d.width = d.frame->width;
  d.height = d.frame->height;
  d.path = path;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    d.last_error.clear();
    d.seek_request = -1.0;
  }
  return {};
}

OpenFault Player::open_fault() const { return impl_->open_fault; }

void Player::close() {
  stop();
  impl_->release();
  impl_->open_fault = OpenFault::None;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->last_error.clear();
  impl_->seek_request = -1.0;
}

bool Player::is_open() const { return impl_->fmt != nullptr; }
const std::string& Player::path() const { return impl_->path; }
int Player::width() const { return impl_->width; }
int Player::height() const { return impl_->height; }
double Player::duration() const { return impl_->duration; }
double Player::frame_rate() const { return impl_->frame_rate; }

void Player::set_frame_sink(FrameSink sink) {
  std::lock_guard<std::mutex> lock(impl_->sink_mutex);
  impl_->sink = std::move(sink);
}

void Player::set_end_of_stream_handler(EndOfStreamHandler handler) {
  std::lock_guard<std::mutex> lock(impl_->handler_mutex);
  impl_->on_end = std::move(handler);
}

void Player::set_error_handler(ErrorHandler handler) {
  std::lock_guard<std::mutex> lock(impl_->handler_mutex);
  impl_->on_error = std::move(handler);
}

void Player::set_loop(bool on) { impl_->loop = on; }
bool Player::loop() const { return impl_->loop; }

void Player::set_paced(bool on) {
  impl_->paced = on;
  impl_->wake.notify_all();
}
bool Player::paced() const { return impl_->paced; }

bool Player::play() {
  Impl& d = *impl_;
  if (!is_open()) return false;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    if (d.running && !d.stop_requested) return true;
  }
  if (d.thread.joinable()) d.thread.join();
  // The new thread is stored before it may deliver a frame (it first waits
  // for this lock). Otherwise a sink calling stop() or destroying the player
  // early could find `thread` still empty, take itself for another thread
  // and neither stop the stream nor leave the decoder to it. Nothing of the
  // player is touched once the lock is released: the sink may already have
  // destroyed it.
  std::lock_guard<std::mutex> lock(d.mutex);
  d.stop_requested = false;
  if (d.at_end && d.seek_request < 0) d.seek_request = 0.0;
  d.last_error.clear();
  const std::uint64_t gen = ++d.run;
  d.running = true;
  try {
    d.thread = std::thread([self = impl_, gen] { self->stream_loop(gen); });
  } catch (const std::system_error& e) {
    d.running = false;
    d.last_error = d.path + ": cannot start playing: " + e.what();
    return false;
  }
  return true;
}

void Player::stop() {
  Impl& d = *impl_;
  ++d.run;
  if (!d.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    d.stop_requested = true;
  }
  d.wake.notify_all();
  if (d.thread.get_id() == std::this_thread::get_id()) return;  // from the sink: the thread ends after it
  d.thread.join();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.stop_requested = false;
}

void Player::seek(double seconds) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->seek_request = seconds > 0 ? seconds : 0.0;  // NaN and negatives: the start
  }
  impl_->wake.notify_all();
}

void Player::seek_to_start() { seek(0.0); }

std::string Player::read_all_frames(const FrameSink& sink) {
  Impl& d = *impl_;
  if (!d.fmt) return "no video is open";
  if (d.running) return "the video is playing";
  // Just opened, the first picture waits in the decoder's output;
  // otherwise the reading starts over.
  if ((d.number > 0 || !d.frame_ready || d.skip_before >= 0) && !d.seek_to(0.0))
    return "the video cannot be read from its start";
  d.skip_before = -1.0;
  std::string error;
  for (;;) {
    const Step step = d.next_frame(&error);
    if (step == Step::Fault) break;
    if (step == Step::End) break;
    if (!d.prepare_converter()) {
      av_frame_unref(d.frame);
      d.frame_ready = false;
      continue;
    }
    const double t = d.frame_time();
    std::uint8_t* dst[4] = {d.bgra, nullptr, nullptr, nullptr};
    int dst_stride[4] = {d.bgra_stride, 0, 0, 0};
    sws_scale(d.sws, d.frame->data, d.frame->linesize, 0, d.frame->height, dst, dst_stride);
    Frame f;
    f.pixels = d.bgra;
    f.width = d.bgra_w;
    f.height = d.bgra_h;
    f.stride = d.bgra_stride;
    f.time = t;
    f.number = d.number++;
    if (sink) sink(f);
    av_frame_unref(d.frame);
    d.frame_ready = false;
  }
  // The next play() begins with the first picture.
  if (!d.seek_to(0.0) && error.empty()) error = "the video cannot go back to its start";
  return error;
}

bool Player::is_playing() const { return impl_->running; }

std::uint64_t Player::waiting_until_ms() const { return impl_->waiting_until; }

std::string Player::last_error() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->last_error;
}

}  // namespace platform::media
