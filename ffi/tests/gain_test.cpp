#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "corvane_ffi.h"

namespace {

TEST(Gain, DbToLinear) {
  struct Case { float db, linear, tolerance; };
  const Case cases[] = {{-60.0f, 0.0f, 0.0f},     {-1000.0f, 0.0f, 0.0f},
                        {-59.9f, 0.00101158f, 1e-7f}, {0.0f, 1.0f, 0.0f},
                        {-6.0f, 0.501187f, 1e-6f},  {6.0f, 1.995262f, 1e-5f}};
  for (const auto& c : cases) EXPECT_NEAR(gain_db_to_linear(c.db), c.linear, c.tolerance) << c.db;
}

TEST(Gain, LinearToDb) {
  EXPECT_EQ(gain_linear_to_db(0.0f), -60.0f);
  EXPECT_EQ(gain_linear_to_db(-0.0f), -60.0f);
  EXPECT_EQ(gain_linear_to_db(1.0f), 0.0f);
  EXPECT_NEAR(gain_linear_to_db(0.5f), -6.0206f, 1e-4f);
  EXPECT_NEAR(gain_linear_to_db(0.0001f), -80.0f, 1e-4f);  // no floor
  EXPECT_TRUE(std::isnan(gain_linear_to_db(-1.0f)));
}

TEST(Gain, DbToMeter) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(gain_db_to_meter(-70.0f), 0.0f);
  EXPECT_EQ(gain_db_to_meter(-30.0f), 0.5f);
  EXPECT_EQ(gain_db_to_meter(3.0f), 1.0f);
  EXPECT_TRUE(std::isnan(gain_db_to_meter(nan)));
}

TEST(Gain, ClipFade) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case { double t, s, e, i, o, gain; };
  const Case cases[] = {
      // 10..20 s with 2 s fades.
      {9.9, 10, 20, 12, 18, 0.0}, {10, 10, 20, 12, 18, 0.0}, {11, 10, 20, 12, 18, 0.5},
      {15, 10, 20, 12, 18, 1.0},  {19, 10, 20, 12, 18, 0.5}, {20, 10, 20, 12, 18, 0.0},
      {20.1, 10, 20, 12, 18, 0.0},
      // A 2 s clip whose 2 s fades overlap: the lower ramp wins.
      {11, 10, 12, 12, 10, 0.5}, {10.5, 10, 12, 12, 10, 0.25}, {11.5, 10, 12, 12, 10, 0.25},
      // No fades: the ends give 1.
      {10, 10, 20, 10, 20, 1.0}, {20, 10, 20, 10, 20, 1.0},
      // NaN anywhere in the comparisons with the clip gives 0.
      {nan, 10, 20, 12, 18, 0.0}, {15, nan, 20, 12, 18, 0.0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(gain_clip_fade(c.t, c.s, c.e, c.i, c.o), c.gain)
        << "t=" << c.t << " s=" << c.s << " e=" << c.e << " i=" << c.i << " o=" << c.o;
  // A NaN fade-out side yields the fade-in side, as fmin does.
  EXPECT_DOUBLE_EQ(gain_clip_fade(11, 10, 20, 12, nan), 0.5);
}

}  // namespace
