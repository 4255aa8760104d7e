// The part of a run interval that one grid of a sequence covers.
#include <gtest/gtest.h>

#include <cfloat>

#include "varrow_sequence.h"

TEST(Sequence, OverlapOfAnIntervalWithTheWindowOfOneGrid) {
  struct Case {
    double t0, t1, s_k, s_k1, overlap;
  } cases[] = {
      {0, 100, 0, 1000, 100},        // the window holds the interval
      {900, 1100, 0, 1000, 100},     // the window ends inside the interval
      {900, 1100, 1000, DBL_MAX, 100},  // ... and the next one starts inside it
      {0, 100, 20, 50, 30},          // the interval holds the window
      {0, 100, 500, 1000, -400},     // a window after the interval: not above 0
      {1100, 1200, 0, 1000, -100},   // a window before it: not above 0
      {0, 10, 0, DBL_MAX, 10},       // the last grid is in force for ever
  };
  for (const Case &c : cases)
    EXPECT_DOUBLE_EQ(varrow_interval_overlap(c.t0, c.t1, c.s_k, c.s_k1), c.overlap)
        << c.t0 << " -> " << c.t1 << " in [" << c.s_k << ", " << c.s_k1 << ")";
}
