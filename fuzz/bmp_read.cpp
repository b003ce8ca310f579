// Fuzzes the BMP reader: info and full decode of arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "platform/imageio/imageio.h"
#include "platform/imageio/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::imageio::DecodeOptions options;
  options.max_pixels = 1u << 22;  // keeps each run quick; larger sizes take the same paths
  options.keep_compressed = true;
  platform::imageio::ImageInfo info;
  platform::imageio::Image image;
  platform::imageio::detail::read_bmp(data, size, size, info, nullptr, options, nullptr);
  // An info query that saw only the start of a larger file.
  platform::imageio::detail::read_bmp(data, size / 2, size, info, nullptr, options, nullptr);
  if (platform::imageio::detail::read_bmp(data, size, size, info, &image, options, nullptr)) {
    volatile std::uint32_t sink = 0;
    for (std::uint32_t p : image.pixels) sink = sink + p;
  }
  return 0;
}
