// Drawing helpers shared by the bitmap classes: nearest-pixel stretching
// (rows and columns dropped or repeated, never blended) and the letterbox
// that keeps a picture's aspect ratio inside a target.
#pragma once

#include <cstddef>
#include <cstdint>

class QImage;

namespace imgstretch {

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

// The colour of window backgrounds (the palette's base colour; white without
// a GUI application), opaque.
std::uint32_t window_colour();

// Fits a src_w x src_h picture into the target of out's size, filling the
// bands around it with `band`: b rows above and b + 1 below, or x columns left
// and x + 1 right. `equal` tells the ratios count as equal (no bands).
Area letterbox(QImage& out, int src_w, int src_h, bool equal, std::uint32_t band);

// Draws src (rows `stride` values apart; row 0 at the top, or at the bottom
// when bottom_up) into the area of the 32-bit image `out`, each target pixel
// taking the source pixel under its centre. Pixels are made opaque when
// `opaque` is set.
void stretch(const std::uint32_t* src, int src_w, int src_h, std::size_t stride, bool bottom_up, QImage& out,
             const Area& area, bool opaque);

}  // namespace imgstretch
