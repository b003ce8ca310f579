/*
 * Measures rendered pictures pixel by pixel, so that a test can judge them by a share, a place or
 * a count instead of exact equality. The three functions are independent, keep no state and read
 * colours through QImage::pixel, whatever the image's format.
 */
#include "testsupport/pictures.h"

#include <algorithm>
#include <cstdlib>

namespace lftest {

double share_alike(const QImage& a, const QImage& b, int tolerance) {
  // Two null pictures have equal sizes; without the null test the division below would be 0 / 0.
  if (a.size() != b.size() || a.isNull()) return 0.0;
  long alike = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      alike += std::abs(qRed(p) - qRed(q)) <= tolerance && std::abs(qGreen(p) - qGreen(q)) <= tolerance &&
               std::abs(qBlue(p) - qBlue(q)) <= tolerance;
    }
  return double(alike) / (double(a.width()) * a.height());
}

ColourPatch find_colour(const QImage& img, const std::function<bool(QRgb)>& is) {
  ColourPatch out;
  int left = img.width(), top = img.height(), right = -1, bottom = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      if (!is(img.pixel(x, y))) continue;
      ++out.count;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  if (out.count) out.centre = QPoint((left + right) / 2, (top + bottom) / 2);
  return out;
}

int columns_sky_below_ground(const QImage& img, const std::function<bool(QRgb)>& sky,
                             const std::function<bool(QRgb)>& ground, int slack) {
  int columns = 0;
  for (int x = 0; x < img.width(); ++x) {
    int highest_ground = img.height(), lowest_sky = -1;
    for (int y = 0; y < img.height(); ++y) {
      const QRgb p = img.pixel(x, y);
      if (ground(p)) highest_ground = std::min(highest_ground, y);
      if (sky(p)) lowest_sky = y;
    }
    // With ground from row 10 and a slack of 2, sky at row 12 does not count, at row 13 it does.
    // Without ground highest_ground stays at the height, so the column does not count.
    columns += lowest_sky > highest_ground + slack;
  }
  return columns;
}

}  // namespace lftest
