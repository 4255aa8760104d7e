/*
 * Checks scalar helpers on doubles, mostly at the edges of their range: tolerant comparison,
 * guarded division, parity, rounding to a multiple and angle reduction.
 */
#include <float.h>
#include <gtest/gtest.h>

#include <cmath>

#include "utils.h"

TEST(CompareDbl, RelativeWithinEpsAgainstBothMagnitudes) {
  // The tolerance is relative: 1 and 1 + 1e-13 agree within 1e-12, but 1e-300 differs from 0 by
  // its whole magnitude. Infinities and NaN are equal to nothing, themselves included.
  struct Case {
    double a, b;
    bool equal;
  } cases[] = {
      {1, 1 + 1e-13, true},  {0, 1e-300, false},  {0, 0, true},       {1, 1 + 1e-11, false},
      {-5, -5, true},        {1e300, 1e300, true}, {DBL_MAX, -DBL_MAX, false},
      {INFINITY, INFINITY, false},                 {NAN, NAN, false},  {NAN, 1, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ((bool)utl_compare_dbl(c.a, c.b, 1e-12), c.equal) << c.a << " vs " << c.b;
}

TEST(SafeDivision, GuardsOverflowAndUnderflow) {
  EXPECT_EQ(utl_safe_dbl_division(1, 0), DBL_MAX);
  EXPECT_EQ(utl_safe_dbl_division(0, 0), 0);
  // The quotient 1e-310 is below DBL_MIN and becomes 0.
  EXPECT_EQ(utl_safe_dbl_division(1e-300, 1e10), 0);
  EXPECT_DOUBLE_EQ(utl_safe_dbl_division(6, 3), 2);
}

TEST(Num, NanParityRoundingAndAngles) {
  EXPECT_TRUE(utl_isnan(utl_nan()));
  EXPECT_FALSE(utl_isnan(1.));
  EXPECT_TRUE(utl_is_even(-4));
  EXPECT_FALSE(utl_is_even(3));
  EXPECT_TRUE(utl_is_even(0));

  // Halves go away from zero. For a step of 5, 7 / 5 = 1.4 rounds to 1, giving 5.
  EXPECT_EQ(utl_round(2.5, 1), 3);
  EXPECT_EQ(utl_round(-2.5, 1), -3);
  EXPECT_EQ(utl_round(7, 5), 5);
  EXPECT_EQ(utl_round(0, 5), 0);
  EXPECT_EQ(utl_round_to_int(7.5, 5), 10);
  EXPECT_EQ(utl_round_to_int(-7.5, 5), -10);
  EXPECT_EQ(utl_round_to_int(0, 5), 0);

  // An age of ten million years over a tenth of a year would overflow a
  // 32-bit quotient.
  EXPECT_DOUBLE_EQ(utl_round(1e7, 0.1), 1e7);
  EXPECT_DOUBLE_EQ(utl_round(-3e9, 1), -3e9);

  const double pi = G_PI;
  // The reduced range is half open: pi itself maps to -pi.
  EXPECT_EQ(utl_reduce_angle(pi), -pi);
  EXPECT_DOUBLE_EQ(utl_reduce_angle(7), 7 - 6.283185307179586);
  EXPECT_DOUBLE_EQ(utl_reduce_angle(-pi), -pi);
  EXPECT_TRUE(std::isnan(utl_reduce_angle(NAN)));
}
