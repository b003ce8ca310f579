// Float-to-integer conversions that hold every value within the type.
#include "core/math/saturate.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// In C++, casting NaN or a double beyond the range of int is undefined, so these inputs need a
// defined answer: the nearer end, or 0 for NaN.
TEST(Saturate, IntTruncatesTowardZeroAndStopsAtTheEnds) {
  const struct {
    double v;
    int want;
  } cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {2.9, 2},
      {-2.9, -2},
      {0.999999, 0},
      {2147483646.9, 2147483646},
      {2147483647.0, INT_MAX},
      {2147483647.999, INT_MAX},  // truncates to INT_MAX: still fits
      {2147483648.0, INT_MAX},
      {-2147483648.0, INT_MIN},
      {-2147483648.999, INT_MIN},  // truncates to INT_MIN: still fits
      {-2147483649.0, INT_MIN},
      {3e9, INT_MAX},
      {-3e9, INT_MIN},
      {1e300, INT_MAX},
      {-1e300, INT_MIN},
      {kInf, INT_MAX},
      {-kInf, INT_MIN},
      {kNaN, 0},
      {-kNaN, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(saturate_cast<int>(c.v), c.want) << c.v;
}

TEST(Saturate, OtherWidthsAndUnsignedTypes) {
  EXPECT_EQ(saturate_cast<std::uint8_t>(255.9), 255);
  EXPECT_EQ(saturate_cast<std::uint8_t>(256.0), 255);
  // Cut to 0 first, so it is in range; -1.0 is the first whole value that has to be held at 0.
  EXPECT_EQ(saturate_cast<std::uint8_t>(-0.9), 0);
  EXPECT_EQ(saturate_cast<std::uint8_t>(-1.0), 0);
  EXPECT_EQ(saturate_cast<std::uint8_t>(kNaN), 0);
  EXPECT_EQ(saturate_cast<std::int16_t>(-40000.0), -32768);
  EXPECT_EQ(saturate_cast<std::uint32_t>(4294967295.5), 4294967295u);
  EXPECT_EQ(saturate_cast<std::uint32_t>(4294967296.0), 4294967295u);
  EXPECT_EQ(saturate_cast<std::uint32_t>(-kInf), 0u);
  // 64-bit ends are not doubles; the largest doubles inside convert exactly.
  EXPECT_EQ(saturate_cast<long long>(9223372036854774784.0), 9223372036854774784LL);
  // This is 2^63. LLONG_MAX converted to double rounds up to the same number, so a test for v >
  // max would let it through to an undefined cast.
  EXPECT_EQ(saturate_cast<long long>(9223372036854775808.0), LLONG_MAX);
  EXPECT_EQ(saturate_cast<long long>(-9223372036854775808.0), LLONG_MIN);
  EXPECT_EQ(saturate_cast<long long>(-1e19), LLONG_MIN);
  EXPECT_EQ(saturate_cast<long long>(kInf), LLONG_MAX);
  EXPECT_EQ(saturate_cast<long long>(kNaN), 0);
  // 2^64 - 2048, the last double before 2^64, since doubles are 2048 apart there.
  EXPECT_EQ(saturate_cast<std::uint64_t>(18446744073709549568.0), 18446744073709549568ull);
  EXPECT_EQ(saturate_cast<std::uint64_t>(18446744073709551616.0), UINT64_MAX);
  EXPECT_EQ(saturate_cast<std::uint64_t>(-0.5), 0u);
  // Floats promote exactly.
  EXPECT_EQ(saturate_cast<int>(std::numeric_limits<float>::max()), INT_MAX);
  EXPECT_EQ(saturate_cast<int>(-std::numeric_limits<float>::infinity()), INT_MIN);
}

// Rounding comes before the range check: 2147483647.4 rounds to INT_MAX and fits, while
// 2147483647.5 rounds to 2147483648 and is held at INT_MAX.
TEST(Saturate, RoundGoesToNearestWithHalvesAwayFromZero) {
  const struct {
    double v;
    int want;
  } cases[] = {
      {0.49999999999999994, 0},  // v + 0.5 would round up to 1
      {0.5, 1},
      {-0.5, -1},
      {1.5, 2},
      {2.5, 3},
      {-2.5, -3},
      {2147483647.4, INT_MAX},
      {2147483647.5, INT_MAX},
      {-2147483648.5, INT_MIN},
      {kInf, INT_MAX},
      {-kInf, INT_MIN},
      {kNaN, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(saturate_round<int>(c.v), c.want) << c.v;
}

}  // namespace
