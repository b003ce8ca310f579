// The run every image reader fuzz target makes: an info query on the whole
// input, one that saw only the start of a larger file, and a full decode
// whose pixels are all read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/imageio/imageio.h"
#include "platform/imageio/readers.h"

using ImageReader = bool (*)(const std::uint8_t* data, std::size_t avail, std::uint64_t total,
                             platform::imageio::ImageInfo& info, platform::imageio::Image* image,
                             const platform::imageio::DecodeOptions& options, std::string* error);

inline int fuzz_image_reader(ImageReader read, const std::uint8_t* data, std::size_t size) {
  platform::imageio::DecodeOptions options;
  // Keeps each run quick (a picture of at most 256 KiB: a bigger one costs
  // the sanitizer a mapping of its own each time); larger sizes take the
  // same paths.
  options.max_pixels = 1u << 16;
  options.keep_compressed = true;
  platform::imageio::ImageInfo info;
  platform::imageio::Image image;
  read(data, size, size, info, nullptr, options, nullptr);
  read(data, size / 2, size, info, nullptr, options, nullptr);
  if (read(data, size, size, info, &image, options, nullptr)) {
    volatile std::uint32_t sink = 0;
    for (std::uint32_t p : image.pixels) sink = sink + p;
  }
  return 0;
}
