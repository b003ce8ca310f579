// The codec libraries (decoding, containers, resampling and scaling), loaded
// the first time something plays or decodes. Linked directly they and the
// hundred-odd libraries they need would be loaded and relocated at every
// program start, before main(), for programs that may never touch a sound
// or a video. Code that calls them includes "platform/media/codeclibcalls.h"
// after the libraries' own headers, which routes every call through here.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform::codeclibs {

// Every function of the libraries that our code calls.
#define LF_CODEC_FUNCTIONS(X)                                                                                 \
  X(av_channel_layout_default) X(av_channel_layout_uninit) X(av_dict_free) X(av_dict_set)                     \
  X(av_find_best_stream) X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) X(av_free) X(av_freep)          \
  X(av_get_pix_fmt_name) X(av_guess_frame_rate) X(av_log_get_level) X(av_log_set_level) X(av_malloc)          \
  X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(av_read_frame) X(av_seek_frame) X(av_strerror)    \
  X(avcodec_alloc_context3) X(avcodec_find_decoder) X(avcodec_flush_buffers) X(avcodec_free_context)          \
  X(avcodec_get_name) X(avcodec_open2) X(avcodec_parameters_to_context) X(avcodec_receive_frame)              \
  X(avcodec_send_packet) X(avformat_alloc_context) X(avformat_close_input) X(avformat_find_stream_info)        \
  X(avformat_open_input) X(avio_alloc_context) X(avio_context_free)                                            \
  X(avformat_seek_file) X(swr_alloc_set_opts2) X(swr_convert) X(swr_free) X(swr_get_out_samples) X(swr_init) \
  X(sws_freeContext) X(sws_getCachedContext) X(sws_getCoefficients) X(sws_scale) X(sws_setColorspaceDetails)

struct Functions {
#define LF_CODEC_POINTER(name) decltype(&::name) p_##name = nullptr;
  LF_CODEC_FUNCTIONS(LF_CODEC_POINTER)
#undef LF_CODEC_POINTER
};

// Loads the libraries (once, on any thread) and returns their functions.
// When a library or a function is missing every pointer stays null and
// available() answers false; callers check it before their first call.
const Functions& functions();
bool available();
// True once they were loaded; never loads them.
bool loaded();

}  // namespace platform::codeclibs
