// Fuzzes the TGA reader: info and full decode of arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "imagereader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_image_reader(platform::imageio::detail::read_tga, data, size);
}
