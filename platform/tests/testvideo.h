// Small video files made by the tests themselves with the codec library.
//
// The test programs link only lfcore, which loads the codec libraries when
// asked; their functions are found at run time among the libraries loaded,
// so no further linking is needed.
//
// Every picture is split at half height: the top half has top_colour(i),
// the bottom half bottom_colour(i), so both the order of the frames and the
// orientation of the pictures can be checked.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/media/codeclibs.h"

namespace testvideo {

struct Rgb {
  int r, g, b;
};

// Neighbouring frames differ by 16 in red (top) and blue (bottom).
inline Rgb top_colour(int i) { return {16 * (i % 16) + 8, 232 - 12 * (i % 16), 64}; }
inline Rgb bottom_colour(int i) { return {200 - 8 * (i % 16), 40, 16 * (i % 16) + 8}; }

enum class Kind {
  MjpegAvi,   // intra-only JPEG pictures, full-range YUV
  Mpeg4Mkv,   // predicted pictures, limited-range YUV, millisecond time base
  RawBgrAvi,  // uncompressed 24-bit pictures as old capture tools stored them
};

inline const char* kind_name(Kind k) {
  switch (k) {
    case Kind::MjpegAvi: return "MjpegAvi";
    case Kind::Mpeg4Mkv: return "Mpeg4Mkv";
    case Kind::RawBgrAvi: return "RawBgrAvi";
  }
  return "?";
}

inline const char* kind_extension(Kind k) { return k == Kind::Mpeg4Mkv ? ".mkv" : ".avi"; }

template <class F>
F resolve(const char* name) {
  if (!platform::codeclibs::available()) {
    std::fprintf(stderr, "testvideo: the codec libraries cannot be loaded\n");
    std::abort();
  }
  void* p = dlsym(RTLD_DEFAULT, name);
  if (!p) {
    std::fprintf(stderr, "testvideo: %s not found among the loaded libraries\n", name);
    std::abort();
  }
  return reinterpret_cast<F>(p);
}

#define TESTVIDEO_AV(fn) (::testvideo::resolve<decltype(&fn)>(#fn))

namespace detail {

inline int clamp255(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); }

// Standard-definition YCbCr of an RGB colour, full or limited range.
inline void to_ycbcr(Rgb c, bool full, int* y, int* cb, int* cr) {
  const double yf = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
  const double cbf = -0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b;
  const double crf = 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b;
  if (full) {
    *y = clamp255(yf);
    *cb = clamp255(128 + cbf);
    *cr = clamp255(128 + crf);
  } else {
    *y = clamp255(16 + yf * 219.0 / 255.0);
    *cb = clamp255(128 + cbf * 224.0 / 255.0);
    *cr = clamp255(128 + crf * 224.0 / 255.0);
  }
}

inline void fill_picture(AVFrame* f, int index) {
  const int w = f->width, h = f->height;
  if (f->format == AV_PIX_FMT_BGR24) {
    for (int y = 0; y < h; ++y) {
      const Rgb c = y < h / 2 ? top_colour(index) : bottom_colour(index);
      uint8_t* row = f->data[0] + y * f->linesize[0];
      for (int x = 0; x < w; ++x) {
        row[x * 3 + 0] = static_cast<uint8_t>(c.b);
        row[x * 3 + 1] = static_cast<uint8_t>(c.g);
        row[x * 3 + 2] = static_cast<uint8_t>(c.r);
      }
    }
    return;
  }
  const bool full = f->format == AV_PIX_FMT_YUVJ420P;
  int ty, tcb, tcr, by, bcb, bcr;
  to_ycbcr(top_colour(index), full, &ty, &tcb, &tcr);
  to_ycbcr(bottom_colour(index), full, &by, &bcb, &bcr);
  for (int y = 0; y < h; ++y)
    std::fill_n(f->data[0] + y * f->linesize[0], w, static_cast<uint8_t>(y < h / 2 ? ty : by));
  for (int y = 0; y < (h + 1) / 2; ++y) {
    const bool top = y * 2 < h / 2;
    std::fill_n(f->data[1] + y * f->linesize[1], (w + 1) / 2, static_cast<uint8_t>(top ? tcb : bcb));
    std::fill_n(f->data[2] + y * f->linesize[2], (w + 1) / 2, static_cast<uint8_t>(top ? tcr : bcr));
  }
}

}  // namespace detail

// Writes `frames` pictures of w x h at 25 frames per second. Returns "" or what failed.
inline std::string write(const std::filesystem::path& file, Kind kind, int frames = 16, int w = 64, int h = 48) {
  const char* container = kind == Kind::Mpeg4Mkv ? "matroska" : "avi";
  AVCodecID codec_id = kind == Kind::MjpegAvi   ? AV_CODEC_ID_MJPEG
                       : kind == Kind::Mpeg4Mkv ? AV_CODEC_ID_MPEG4
                                                : AV_CODEC_ID_RAWVIDEO;
  AVPixelFormat pix = kind == Kind::MjpegAvi   ? AV_PIX_FMT_YUVJ420P
                      : kind == Kind::Mpeg4Mkv ? AV_PIX_FMT_YUV420P
                                               : AV_PIX_FMT_BGR24;
  const std::string name = file.string();
  AVFormatContext* oc = nullptr;
  AVCodecContext* enc = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  auto cleanup = [&] {
    TESTVIDEO_AV(av_frame_free)(&frame);
    TESTVIDEO_AV(av_packet_free)(&pkt);
    TESTVIDEO_AV(avcodec_free_context)(&enc);
    if (oc) {
      if (oc->pb) TESTVIDEO_AV(avio_closep)(&oc->pb);
      TESTVIDEO_AV(avformat_free_context)(oc);
    }
  };
  auto fail = [&](const std::string& what) {
    cleanup();
    return what;
  };
  if (TESTVIDEO_AV(avformat_alloc_output_context2)(&oc, nullptr, container, name.c_str()) < 0 || !oc)
    return fail("no output context");
  const AVCodec* codec = TESTVIDEO_AV(avcodec_find_encoder)(codec_id);
  if (!codec) return fail("no encoder");
  AVStream* st = TESTVIDEO_AV(avformat_new_stream)(oc, nullptr);
  enc = TESTVIDEO_AV(avcodec_alloc_context3)(codec);
  if (!st || !enc) return fail("no stream");
  enc->width = w;
  enc->height = h;
  enc->time_base = AVRational{1, 25};
  enc->framerate = AVRational{25, 1};
  enc->pix_fmt = pix;
  enc->gop_size = 8;
  enc->max_b_frames = 0;
  enc->flags |= AV_CODEC_FLAG_QSCALE;
  enc->global_quality = FF_QP2LAMBDA * 2;
  enc->qmin = enc->qmax = 2;
  if (codec_id == AV_CODEC_ID_MJPEG) enc->color_range = AVCOL_RANGE_JPEG;
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (TESTVIDEO_AV(avcodec_open2)(enc, codec, nullptr) < 0) return fail("encoder does not open");
  if (TESTVIDEO_AV(avcodec_parameters_from_context)(st->codecpar, enc) < 0) return fail("parameters");
  st->time_base = enc->time_base;
  if (TESTVIDEO_AV(avio_open)(&oc->pb, name.c_str(), AVIO_FLAG_WRITE) < 0) return fail("file does not open");
  if (TESTVIDEO_AV(avformat_write_header)(oc, nullptr) < 0) return fail("header");
  frame = TESTVIDEO_AV(av_frame_alloc)();
  pkt = TESTVIDEO_AV(av_packet_alloc)();
  if (!frame || !pkt) return fail("out of memory");
  auto drain = [&]() -> bool {
    for (;;) {
      int r = TESTVIDEO_AV(avcodec_receive_packet)(enc, pkt);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      TESTVIDEO_AV(av_packet_rescale_ts)(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      if (TESTVIDEO_AV(av_interleaved_write_frame)(oc, pkt) < 0) return false;
    }
  };
  for (int i = 0; i < frames; ++i) {
    TESTVIDEO_AV(av_frame_unref)(frame);
    frame->format = pix;
    frame->width = w;
    frame->height = h;
    if (TESTVIDEO_AV(av_frame_get_buffer)(frame, 0) < 0) return fail("frame buffer");
    detail::fill_picture(frame, i);
    frame->pts = i;
    frame->quality = enc->global_quality;
    if (TESTVIDEO_AV(avcodec_send_frame)(enc, frame) < 0 || !drain()) return fail("encoding");
  }
  if (TESTVIDEO_AV(avcodec_send_frame)(enc, nullptr) < 0 || !drain()) return fail("flushing");
  if (TESTVIDEO_AV(av_write_trailer)(oc) < 0) return fail("trailer");
  cleanup();
  return {};
}

}  // namespace testvideo
