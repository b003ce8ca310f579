// Floating values turned into integers, defined for every value.
//
// A plain cast of a value that does not fit the integer type (an infinity, a
// huge number from a damaged file) is undefined behaviour, and NaN fits no
// type at all. These conversions give the nearest end of the type's range
// instead, and 0 for NaN. Values that fit convert exactly as a cast does.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

// Toward zero, as static_cast<I> does for values that fit.
template <class I>
constexpr I saturate_cast(double v) {
  static_assert(std::is_integral_v<I> && !std::is_same_v<I, bool>, "an integer type");
  // One beyond each end: every value strictly between them truncates to a
  // value of the type. Both are exact doubles for every integer type up to
  // 64 bits (for 64-bit types the sums round to the powers of two the
  // ends border on, which still bound the range from outside).
  constexpr double below = static_cast<double>(std::numeric_limits<I>::min()) - 1.0;
  constexpr double above = static_cast<double>(std::numeric_limits<I>::max()) + 1.0;
  if (v > below && v < above) return static_cast<I>(v);
  if (v != v) return 0;  // NaN
  return v <= below ? std::numeric_limits<I>::min() : std::numeric_limits<I>::max();
}

// Nearest, halves away from zero (as std::lround), held within the type.
template <class I>
I saturate_round(double v) {
  return saturate_cast<I>(std::round(v));
}
