/*
 * Pure arithmetic without shared state. PickAxis ranks with AxisPickLess and then tests only the
 * winner's distance.
 */
#include "editor/shell/tools/axispick.h"

#include <cmath>
#include <utility>

bool AxisPickLess(const AxisCandidate& a, const AxisCandidate& b) {
  if (std::fabs(a.d - b.d) < 6.0f) return a.len < b.len;
  return a.d < b.d;
}

// Distances 0, 5, 10 with lengths 30, 20, 10 make each newcomer displace the first, so Z wins
// although X beats it directly.
int PickAxis(const AxisCandidate (&candidates)[3], bool uniform) {
  AxisCandidate order[3];
  int n = 0;
  for (const AxisCandidate& c : candidates) {
    if (n > 0 && AxisPickLess(c, order[0])) {
      for (int k = n; k > 0; --k) order[k] = order[k - 1];
      order[0] = c;
    } else {
      int k = n;
      order[k] = c;
      while (k > 0 && AxisPickLess(order[k], order[k - 1])) {
        std::swap(order[k], order[k - 1]);
        --k;
      }
    }
    ++n;
  }
  // An axis at 13 that beat one at 8 by length still gives 0.
  if (!(order[0].d < 12.0f)) return 0;
  return uniform ? 7 : order[0].bit;
}

float PixelFactor(float distance, float fov, int height) {
  const unsigned h = height < 1 ? 1u : static_cast<unsigned>(height);
  return distance * std::tan(fov * 0.5f) / static_cast<float>(h);
}
