// Fuzzes the PSD reader with every channel choice.
#include <cstddef>
#include <cstdint>

#include "core/image/psdfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reader refuses sizes the data cannot hold before it allocates, so
  // no size limit is needed here.
  for (int channel = 0; channel < 3; ++channel) {
    CPsdFile psd;
    if (psd.LoadPsdFromMemory(data, size, IMG_CHANNEL(channel), 0x336699)) {
      volatile std::uint8_t sink = 0;
      for (std::uint8_t b : psd.GetPixels()) sink = sink + b;
    }
  }
  return 0;
}
