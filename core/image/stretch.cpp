/*
 * Draws a source picture into a 32-bit image in two steps. The letterbox paints the bands and
 * returns the area left for the picture, and the stretch fills that area by picking the nearest
 * source pixels. Both write rows directly as 32-bit values, so the target must use such a format.
 */
#include "core/image/stretch.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>

namespace imgstretch {

std::uint32_t window_colour() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return QGuiApplication::palette().color(QPalette::Base).rgb() | 0xFF000000u;
  return 0xFFFFFFFFu;
}

Area letterbox(QImage& out, int src_w, int src_h, bool equal, std::uint32_t band) {
  const int width = out.width(), height = out.height();
  Area a{0, 0, width, height};
  if (equal || src_w <= 0 || src_h <= 0) return a;
  const float r = float(src_w) / float(src_h), t = float(width) / float(height);
  if (r > t) {
    // An 800 x 400 picture in a 400 x 401 target has r = 2, so m = 200 and b = 100. The rows left
    // below number 101, which is why the lower band is one row deeper: it takes the odd row that
    // the halving drops.
    const int m = int(float(width) / r);
    const int b = (height - m) / 2;
    for (int y = 0; y < height; ++y)
      if (y < b || (y >= b + m && y < b + m + b + 1)) {
        auto* row = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        std::fill(row, row + width, band);
      }
    a.y = b;
    a.height = m;
  } else if (r < t) {
    const int n = int(r * float(height));
    const int x = (width - n) / 2;
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
      for (int c = 0; c < width; ++c)
        if (c < x || (c >= x + n && c < x + n + x + 1)) row[c] = band;
    }
    a.x = x;
    a.width = n;
  }
  return a;
}

void stretch(const std::uint32_t* src, int src_w, int src_h, std::size_t stride, bool bottom_up, QImage& out,
             const Area& area, bool opaque) {
  if (!src || src_w <= 0 || src_h <= 0 || area.width <= 0 || area.height <= 0) return;
  const std::uint32_t set = opaque ? 0xFF000000u : 0u;
  for (int y = 0; y < area.height; ++y) {
    const int ty = area.y + y;
    if (ty < 0 || ty >= out.height()) continue;
    // Works with pixel centres, (y + 0.5) * src_h / height, in whole numbers. Shrinking 4 rows to
    // 2 picks rows 1 and 3; enlarging 2 to 4 picks 0, 0, 1, 1. The result stays below src_h, and
    // 64 bits keep the product from overflowing.
    const int sy_top = int((std::int64_t(2 * y + 1) * src_h) / (std::int64_t(2) * area.height));
    const int sy = bottom_up ? src_h - 1 - sy_top : sy_top;
    const std::uint32_t* s = src + std::size_t(sy) * stride;
    auto* row = reinterpret_cast<std::uint32_t*>(out.scanLine(ty));
    for (int x = 0; x < area.width; ++x) {
      const int tx = area.x + x;
      if (tx < 0 || tx >= out.width()) continue;
      const int sx = int((std::int64_t(2 * x + 1) * src_w) / (std::int64_t(2) * area.width));
      row[tx] = s[sx] | set;
    }
  }
}

}  // namespace imgstretch
