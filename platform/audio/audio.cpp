#include "platform/audio/audio.h"

extern "C" {
#include <alsa/asoundlib.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/media/codeclibcalls.h"

#include "platform/media/fileinput.h"
#include "platform/userfile/userfile.h"

#include <mutex>
#include <utility>
#include <vector>

namespace platform::audio {

namespace {

std::string av_error_text(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// The sound device through ALSA, 16-bit interleaved.
class AlsaOutput : public Output {
 public:
  ~AlsaOutput() override { close(false); }
  std::string open(int rate, int channels) override {
    int r = snd_pcm_open(&m_pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
    if (r < 0) {
      m_pcm = nullptr;
      return std::string("没有可用的声音设备 (") + snd_strerror(r) + ")";
    }
    // Half a second of buffer keeps a stop quick and the sound unbroken.
    r = snd_pcm_set_params(m_pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(channels),
                           unsigned(rate), 1, 500000);
    if (r < 0) {
      close(false);
      return std::string("声音设备不接受这个声音的格式 (") + snd_strerror(r) + ")";
    }
    m_channels = channels;
    return "";
  }
  bool write(const std::int16_t* samples, std::size_t frames) override {
    while (frames > 0 && m_pcm) {
      snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, samples, frames);
      if (n < 0) n = snd_pcm_recover(m_pcm, int(n), 1);
      if (n < 0) return false;
      frames -= std::size_t(n);
      samples += std::size_t(n) * std::size_t(m_channels);
    }
    return m_pcm != nullptr;
  }
  void close(bool drain) override {
    if (!m_pcm) return;
    if (drain)
      snd_pcm_drain(m_pcm);
    else
      snd_pcm_drop(m_pcm);
    snd_pcm_close(m_pcm);
    m_pcm = nullptr;
  }

 private:
  snd_pcm_t* m_pcm = nullptr;
  int m_channels = 1;
};

std::mutex g_factory_mutex;
OutputFactory g_factory;

}  // namespace

OutputFactory set_output_factory(OutputFactory factory) {
  std::lock_guard<std::mutex> lock(g_factory_mutex);
  OutputFactory old = std::move(g_factory);
  g_factory = std::move(factory);
  return old;
}

std::unique_ptr<Output> make_output() {
  OutputFactory f;
  {
    std::lock_guard<std::mutex> lock(g_factory_mutex);
    f = g_factory;
  }
  if (f) return f();
  return std::make_unique<AlsaOutput>();
}

// ---------------------------------------------------------------- player

struct Player::Impl {
  media::FileInput input;
  AVFormatContext* fmt = nullptr;  // the input's
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  int rate = 0;
  int channels = 0;
  bool loop = false;
  std::unique_ptr<Output> out;

  ~Impl() {
    // Without the libraries loaded nothing of theirs can have been made.
    if (!codeclibs::loaded()) return;
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    avcodec_free_context(&codec);
    input.close();
    fmt = nullptr;
  }

  // Converts a decoded frame and writes it; false when the output failed.
  bool play_frame(const std::atomic<bool>& stop) {
    const int max_out = swr_get_out_samples(swr, frame->nb_samples);
    if (max_out <= 0) return true;
    std::vector<std::int16_t> buf(std::size_t(max_out) * std::size_t(channels));
    std::uint8_t* dst = reinterpret_cast<std::uint8_t*>(buf.data());
    const int got = swr_convert(swr, &dst, max_out, const_cast<const std::uint8_t**>(frame->extended_data),
                                frame->nb_samples);
    if (got <= 0) return true;
    // Written in pieces of about a twentieth of a second, so that a stop is
    // seen between them.
    const std::size_t piece = std::size_t(rate / 20 > 0 ? rate / 20 : 1);
    for (std::size_t at = 0; at < std::size_t(got) && !stop; at += piece) {
      const std::size_t n = std::min(piece, std::size_t(got) - at);
      if (!out->write(buf.data() + at * std::size_t(channels), n)) return false;
    }
    return true;
  }
};

namespace {

// How far a file got towards being played.
enum class Opened { Ok, Unreadable, NotSound, Damaged, NoCodecs };

std::string damaged(const std::string& detail) { return "声音文件已损坏, 无法播放 (" + detail + ")"; }

// Opens the file's sound with its decoder and sample converter, as a player
// needs them; no device. `why` gets the reason, in the words a box shows,
// when it is not Ok.
Opened open_sound(Player::Impl& d, const std::string& path, std::string& why) {
  // The file is looked at before the libraries: a named pipe or a folder is
  // refused whether they can be loaded or not.
  userfile::File file(path);
  if (!file.is_open()) {
    why = file.why();
    return Opened::Unreadable;
  }
  if (!codeclibs::available()) {
    why = "无法加载解码库, 不能播放声音";
    return Opened::NoCodecs;
  }
  // The libraries chat about every recoverable flaw of a file on stderr;
  // only real errors are worth showing, unless someone asked for more.
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_ERROR);
  });
  // Only the named file, read through the one reader: a name is never
  // taken as a URL, and the libraries never open a file themselves.
  int error = 0;
  switch (d.input.open(std::move(file), path, error)) {
    case media::FileInput::Result::Ok:
      break;
    case media::FileInput::Result::Unreadable:
      why = userfile::reason(error);
      return Opened::Unreadable;
    case media::FileInput::Result::NotKnown:
      why = "不是本程序能播放的声音文件";
      return Opened::NotSound;
  }
  d.fmt = d.input.context();
  int r = avformat_find_stream_info(d.fmt, nullptr);
  if (r < 0) {
    why = damaged(av_error_text(r));
    return Opened::Damaged;
  }
  d.stream = av_find_best_stream(d.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (d.stream < 0) {
    why = "不是本程序能播放的声音文件";
    return Opened::NotSound;
  }
  const AVCodecParameters* par = d.fmt->streams[d.stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) {
    why = std::string("不是本程序能播放的声音文件 (没有 ") + avcodec_get_name(par->codec_id) + " 格式的解码器)";
    return Opened::NotSound;
  }
  d.codec = avcodec_alloc_context3(codec);
  if (!d.codec || avcodec_parameters_to_context(d.codec, par) < 0 || avcodec_open2(d.codec, codec, nullptr) < 0) {
    why = damaged("解码器无法打开");
    return Opened::Damaged;
  }
  d.rate = d.codec->sample_rate;
  d.channels = d.codec->ch_layout.nb_channels;
  if (d.rate <= 0 || d.rate > 384000 || d.channels <= 0 || d.channels > 8) {
    why = damaged("采样率或声道数无法使用");
    return Opened::Damaged;
  }
  // Two channels at most for the device: more are mixed down.
  AVChannelLayout out_layout;
  av_channel_layout_default(&out_layout, d.channels > 2 ? 2 : d.channels);
  d.channels = out_layout.nb_channels;
  r = swr_alloc_set_opts2(&d.swr, &out_layout, AV_SAMPLE_FMT_S16, d.rate, &d.codec->ch_layout, d.codec->sample_fmt,
                          d.rate, 0, nullptr);
  av_channel_layout_uninit(&out_layout);
  if (r < 0 || swr_init(d.swr) < 0) {
    why = damaged("声音采样无法转换");
    return Opened::Damaged;
  }
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  if (!d.packet || !d.frame) {
    why = "内存不足, 无法播放声音";
    return Opened::Damaged;
  }
  return Opened::Ok;
}

}  // namespace

std::unique_ptr<Player> Player::start(const std::string& path, bool loop, std::string& error) {
  error.clear();
  auto d = std::make_unique<Impl>();
  d->loop = loop;
  std::string why;
  if (open_sound(*d, path, why) != Opened::Ok) {
    error = why;
    return nullptr;
  }

  d->out = make_output();
  if (!d->out) {
    error = "没有可用的声音设备";
    return nullptr;
  }
  why = d->out->open(d->rate, d->channels);
  if (!why.empty()) {
    error = why;
    return nullptr;
  }
  std::unique_ptr<Player> p(new Player(std::move(d)));
  p->m_thread = std::thread([raw = p.get()] { raw->run(); });
  return p;
}

SoundFile check_sound_file(const std::string& path, std::string* detail) {
  std::string why;
  auto answer = [&](SoundFile kind) {
    if (detail) *detail = why;
    return kind;
  };
  Player::Impl d;
  switch (open_sound(d, path, why)) {
    case Opened::Ok: break;
    case Opened::Unreadable: return answer(SoundFile::Unreadable);
    case Opened::NotSound: return answer(SoundFile::NotSound);
    case Opened::Damaged: return answer(SoundFile::Damaged);
    case Opened::NoCodecs: return answer(SoundFile::NoCodecs);
  }
  // The first samples decoded as a player decodes them: a file whose
  // headers read well but whose sound does not is refused here, not found
  // silent when it should play.
  for (;;) {
    const int r = av_read_frame(d.fmt, d.packet);
    if (r < 0) {
      avcodec_send_packet(d.codec, nullptr);
      if (avcodec_receive_frame(d.codec, d.frame) == 0 && d.frame->nb_samples > 0) return answer(SoundFile::Playable);
      why = damaged(r == AVERROR_EOF ? std::string("文件中没有声音采样") : av_error_text(r));
      return answer(SoundFile::Damaged);
    }
    if (d.packet->stream_index == d.stream) {
      const int sent = avcodec_send_packet(d.codec, d.packet);
      av_packet_unref(d.packet);
      if (sent < 0 && sent != AVERROR(EAGAIN)) {
        why = damaged(av_error_text(sent));
        return answer(SoundFile::Damaged);
      }
      const int got = avcodec_receive_frame(d.codec, d.frame);
      if (got == 0 && d.frame->nb_samples > 0) return answer(SoundFile::Playable);
      if (got < 0 && got != AVERROR(EAGAIN)) {
        why = damaged(av_error_text(got));
        return answer(SoundFile::Damaged);
      }
    } else {
      av_packet_unref(d.packet);
    }
  }
}

double sound_seconds(const std::string& path) {
  // The sound is opened as a player opens it, through the reader that
  // never waits on a named pipe or a device.
  Player::Impl d;
  std::string why;
  if (open_sound(d, path, why) != Opened::Ok) return -1.0;
  if (d.fmt->duration != AV_NOPTS_VALUE && d.fmt->duration > 0) return double(d.fmt->duration) / AV_TIME_BASE;
  const AVStream* st = d.fmt->streams[d.stream];
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) return double(st->duration) * av_q2d(st->time_base);
  return -1.0;
}

Player::Player(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Player::~Player() { stop(); }

void Player::stop() {
  m_stop = true;
  if (m_thread.joinable()) {
    if (m_impl && m_impl->out) m_impl->out->interrupt();
    m_thread.join();
  }
  m_done = true;
}

void Player::run() {
  Impl& d = *m_impl;
  bool ok = true;
  while (ok && !m_stop) {
    const int r = av_read_frame(d.fmt, d.packet);
    if (r < 0) {
      // The end of the file: what the decoder holds comes out first.
      avcodec_send_packet(d.codec, nullptr);
      while (ok && !m_stop && avcodec_receive_frame(d.codec, d.frame) == 0) ok = d.play_frame(m_stop);
      if (!d.loop || m_stop || !ok) break;
      avcodec_flush_buffers(d.codec);
      if (av_seek_frame(d.fmt, d.stream, 0, AVSEEK_FLAG_BACKWARD) < 0) break;
      continue;
    }
    if (d.packet->stream_index == d.stream && avcodec_send_packet(d.codec, d.packet) == 0)
      while (ok && !m_stop && avcodec_receive_frame(d.codec, d.frame) == 0) ok = d.play_frame(m_stop);
    av_packet_unref(d.packet);
  }
  d.out->close(!m_stop && ok);
  m_done = true;
}

}  // namespace platform::audio
