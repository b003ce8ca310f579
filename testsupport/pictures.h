// Comparing pictures of the screen or of a program.
#pragma once

#include <QImage>

namespace lftest {

// The share of pixels of a whose every colour channel lies within tolerance
// of b's; 0 for pictures of different sizes or none.
double share_alike(const QImage& a, const QImage& b, int tolerance);

}  // namespace lftest
