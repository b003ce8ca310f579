// A photo-like picture for the benchmarks that load pictures: smooth shapes
// with some grain, different for every seed, as 24-bit RGB rows or as a
// JPEG file's bytes.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/imageio/imageio.h"

namespace lfbench {

inline std::vector<std::uint8_t> photo_rgb(int seed, int w, int h) {
  std::vector<std::uint8_t> rgb(std::size_t(w) * std::size_t(h) * 3);
  std::mt19937 rng{std::uint32_t(seed)};
  std::uniform_int_distribution<int> grain(-6, 6);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
      const double fx = x / double(w), fy = y / double(h);
      const double v[3] = {128 + 100 * std::sin(fx * 7 + fy * 3 + seed), 128 + 90 * std::cos(fy * 9 - fx * 2),
                           128 + 80 * std::sin((fx + fy) * 5 + seed * 0.1)};
      for (int k = 0; k < 3; ++k) {
        const int c = int(v[k]) + grain(rng);
        p[k] = std::uint8_t(c < 0 ? 0 : (c > 255 ? 255 : c));
      }
    }
  return rgb;
}

inline std::vector<std::uint8_t> photo_jpeg(int seed, int w, int h) {
  const std::vector<std::uint8_t> rgb = photo_rgb(seed, w, h);
  std::vector<std::uint8_t> out;
  platform::imageio::encode_jpeg(rgb.data(), w, h, 3, 90, out);
  return out;
}

}  // namespace lfbench
