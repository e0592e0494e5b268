/*
 * Pins down how saturating_cast and saturating_round turn floating-point values into integers. NaN
 * gives 0, and values beyond the target's range, infinities included, clamp to its minimum or
 * maximum. Values in range truncate toward zero in the cast and round half away from zero in the
 * round.
 */
#include "corvane/saturating.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using corvane::saturating_cast;
using corvane::saturating_round;

TEST(Saturating, CastTable) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(saturating_cast<std::uint64_t>(nan), 0u);
  EXPECT_EQ(saturating_cast<std::uint64_t>(-1.0), 0u);
  EXPECT_EQ(saturating_cast<std::uint64_t>(-inf), 0u);
  EXPECT_EQ(saturating_cast<std::uint64_t>(inf), UINT64_MAX);
  // The double nearest 2^64 is one above UINT64_MAX, so it must clamp rather than wrap.
  EXPECT_EQ(saturating_cast<std::uint64_t>(1.8446744073709552e19), UINT64_MAX);
  EXPECT_EQ(saturating_cast<std::uint64_t>(3.99), 3u);
  EXPECT_EQ(saturating_cast<std::int64_t>(-9.3e18), INT64_MIN);
  EXPECT_EQ(saturating_cast<std::int64_t>(9.3e18), INT64_MAX);
  EXPECT_EQ(saturating_cast<std::int64_t>(-2.7), -2);
  EXPECT_EQ(saturating_cast<std::int16_t>(40000.0), INT16_MAX);
  EXPECT_EQ(saturating_cast<std::int16_t>(-40000.0), INT16_MIN);
  EXPECT_EQ(saturating_cast<std::int16_t>(nan), 0);
  // 2^32 is one above UINT32_MAX and clamps.
  EXPECT_EQ(saturating_cast<std::uint32_t>(4294967296.0), UINT32_MAX);
  EXPECT_EQ(saturating_cast<std::uint32_t>(std::nanf("")), 0u);
  EXPECT_EQ(saturating_cast<std::uint16_t>(65535.9f), 65535);
  // Bounds compared in the float type itself, where they are exact.
  EXPECT_EQ(saturating_cast<std::int16_t>(32767.5f), INT16_MAX);
  // 32767.5f exceeds INT16_MAX yet clamps to it, while 32766.9f is in range and truncates to
  // 32766; the negative pair mirrors this.
  EXPECT_EQ(saturating_cast<std::int16_t>(32766.9f), 32766);
  EXPECT_EQ(saturating_cast<std::int16_t>(-32768.5f), INT16_MIN);
  EXPECT_EQ(saturating_cast<std::int16_t>(-32767.9f), -32767);
  EXPECT_EQ(saturating_cast<std::int16_t>(-std::numeric_limits<float>::infinity()), INT16_MIN);
  // A double holds the 32-bit bounds exactly. So 2147483647.5 clamps to INT32_MAX, -2147483648.9
  // clamps to INT32_MIN, and -2147483647.9 truncates toward zero.
  EXPECT_EQ(saturating_cast<std::int32_t>(2147483647.5), INT32_MAX);
  EXPECT_EQ(saturating_cast<std::int32_t>(-2147483648.9), INT32_MIN);
  EXPECT_EQ(saturating_cast<std::int32_t>(-2147483647.9), -2147483647);
  // Halves round away from zero, 2.5 to 3 and -2.5 to -3, not to the even neighbour.
  EXPECT_EQ(saturating_round<std::int64_t>(2.5), 3);
  EXPECT_EQ(saturating_round<std::int64_t>(-2.5), -3);
  EXPECT_EQ(saturating_round<std::uint64_t>(nan), 0u);
}
