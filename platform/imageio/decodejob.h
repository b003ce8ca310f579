// What the JPEG and PNG readers share: both drive a C library whose error
// handler longjmps out of the decoding function, so that function keeps no
// object with a destructor in its frame and hands everything back through a
// job record its caller owns. The record, the entry points that fill it from
// memory or from an open file, and the turning of its outcome into the
// reader's result are the same for both libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/imageio/imageio.h"

namespace platform::imageio::detail {

struct DecodeJob {
  const std::uint8_t* data = nullptr;  // the source in memory, unless `file` is set
  std::size_t size = 0;
  std::FILE* file = nullptr;
  Image* image = nullptr;  // null: header only
  DecodeOptions options;
  ImageInfo info;
  const char* failure = nullptr;  // our own reason, when not the library's
  char message[200] = {};         // the library's reason
};

// Sizes the pixel store without letting an allocation failure escape: the
// caller may be a frame a longjmp runs through.
inline bool make_pixels(Image* image, std::size_t count) noexcept {
  try {
    image->pixels.resize(count);
    return true;
  } catch (...) {
    return false;
  }
}

// The reader's result for a finished job; `library` names the library's
// failure when it left no text of its own.
inline bool finish_decode(const DecodeJob& job, bool ok, ImageInfo& info, Image* image, std::string* error,
                          const char* library) {
  if (!ok) {
    if (image) *image = Image();
    if (error) *error = job.failure ? job.failure : (job.message[0] ? job.message : library);
    return false;
  }
  info = job.info;
  if (image) image->info = job.info;
  return true;
}

// Runs `run` over a source in memory. Job is DecodeJob or a record built on it.
template <class Job>
bool decode_memory(bool (*run)(Job*), const char* library, const std::uint8_t* data, std::size_t size,
                   ImageInfo& info, Image* image, const DecodeOptions& options, std::string* error) {
  Job job;
  job.data = data;
  job.size = size;
  job.image = image;
  job.options = options;
  const bool ok = run(&job);
  return finish_decode(job, ok, info, image, error, library);
}

// Runs `run` for the header only, reading straight from an open file.
template <class Job>
bool decode_file_info(bool (*run)(Job*), const char* library, std::FILE* file, ImageInfo& info,
                      std::string* error) {
  Job job;
  job.file = file;
  const bool ok = run(&job);
  return finish_decode(job, ok, info, nullptr, error, library);
}

}  // namespace platform::imageio::detail
