// Comparing pictures: two ways of drawing that must show the same thing,
// the screen or a program against a reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <functional>

#include <QImage>
#include <QPoint>

namespace lftest {

// How many pixels of two pictures (0xAARRGGBB, alpha ignored) differ by more
// than `tolerance` in some colour channel. Pictures of different sizes
// differ everywhere. Any vectors of 32-bit pixels will do.
template <class A, class B>
std::size_t pixels_apart(const A& a, const B& b, int tolerance) {
  if (a.size() != b.size()) return a.size() > b.size() ? a.size() : b.size();
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF)) > tolerance) {
        ++n;
        break;
      }
  return n;
}

// How many pixels of a picture are not `background` (alpha ignored).
template <class A>
std::size_t pixels_not(const A& a, std::uint32_t background) {
  std::size_t n = 0;
  for (std::uint32_t p : a) n += (p & 0xFFFFFFu) != (background & 0xFFFFFFu);
  return n;
}

// The share of pixels of a whose every colour channel lies within tolerance
// of b's; 0 for pictures of different sizes or none.
double share_alike(const QImage& a, const QImage& b, int tolerance);

// Where a picture shows something of one colour: how many pixels pass
// `is`, and the middle of the rectangle that holds them ((-1, -1) for none).
struct ColourPatch {
  long count = 0;
  QPoint centre{-1, -1};
};
ColourPatch find_colour(const QImage& img, const std::function<bool(QRgb)>& is);

// How many columns of a picture show a pixel that passes `sky` lower down
// than one that passes `ground`, by more than `slack` rows: an upright view
// of a wide ground shows the sky above it only, one turned over shows it
// below.
int columns_sky_below_ground(const QImage& img, const std::function<bool(QRgb)>& sky,
                             const std::function<bool(QRgb)>& ground, int slack = 2);

}  // namespace lftest
