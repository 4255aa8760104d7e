// The plume model's allocators, decimal writer and rounding rule.
#include <gtest/gtest.h>

#include <string>

#include "plume_util.h"

namespace {

// A fraction of exactly a half is dropped, so 2.5 gives 2 and 7.5 gives 7. Negative values are
// only cut toward zero: -2.6 gives -2, not -3.
TEST(PlumeRounded, TruncatesAndAddsOneAboveAHalf) {
  struct Case {
    double v, expected;
  } cases[] = {{2.5, 2}, {2.6, 3}, {2.4, 2},    {-2.6, -2}, {-2.4, -2},           {-0.5, 0},
               {0, 0},   {7.5, 7}, {14.29, 14}, {3.0, 3},   {1e6 + 0.75, 1e6 + 1}};
  for (const Case &c : cases) EXPECT_EQ(plume_rounded(c.v), c.expected) << c.v;
}

TEST(PlumeItoa, WritesTheDigitsAndReturnsTheLength) {
  // The longest text here, "-2147483648", takes 11 characters and the terminator, so 16 bytes are
  // enough.
  char text[16];
  struct Case {
    // G_MININT32 is the edge case, because its magnitude does not fit in a gint and plain negation
    // would overflow.
    gint value;
    const char *expected;
  } cases[] = {{0, "0"}, {7, "7"}, {-45, "-45"}, {123456, "123456"}, {G_MININT32, "-2147483648"}};
  for (const Case &c : cases) {
    EXPECT_EQ(itoa(c.value, text), (gint)std::string(c.expected).size());
    EXPECT_STREQ(text, c.expected);
  }
}

TEST(PlumeArrays, DoubleArraysAreZeroedSingleBlocks) {
  double **m = new_dmatrix(3, 4);
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(m[i][j], 0);
      // Rows must lie end to end: m[2][3] is element 2 * 4 + 3 = 11, the last of 12.
      EXPECT_EQ(&m[i][j], &m[0][0] + i * 4 + j);
    }
  free_dmatrix(m);

  double ***t = new_d3tensor(2, 3, 5);
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(t[i][j][k], 0);
        // The last element, t[1][2][4], sits at (1 * 3 + 2) * 5 + 4 = 29 of 30.
        EXPECT_EQ(&t[i][j][k], &t[0][0][0] + (i * 3 + j) * 5 + k);
      }
  free_d3tensor(t);
  free_dmatrix(NULL);
  free_d3tensor(NULL);
}

TEST(PlumeArrays, CountsBelowOneAreRefused) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(new_dmatrix(0, 4), nullptr);
  EXPECT_EQ(new_dmatrix(2, -1), nullptr);
  EXPECT_EQ(new_d3tensor(2, 0, 1), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("requirement failed : (n_rows > 0)"), std::string::npos) << err;
  EXPECT_NE(err.find("requirement failed : (n_cols > 0)"), std::string::npos) << err;
  EXPECT_NE(err.find("requirement failed : (nj > 0)"), std::string::npos) << err;
}

TEST(PlumeArrays, OffsetIndexedFloatArraysSpanTheirBounds) {
  // Both bounds are inclusive, so this is 6 rows of 4 columns.
  float **m = matrix(-2, 3, 1, 4);
  ASSERT_NE(m, nullptr);
  for (long i = -2; i <= 3; ++i)
    for (long j = 1; j <= 4; ++j) {
      EXPECT_EQ(m[i][j], 0.f);
      // Each element gets a nonzero value after its zero check, so a later element sharing its
      // storage would fail that check.
      m[i][j] = (float)(10 * i + j);
    }
  EXPECT_EQ(m[3][4], 34.f);
  EXPECT_EQ(&m[-1][1], &m[-2][1] + 4);
  free_matrix(m, -2, 3, 1, 4);

  float ***t = f3tensor(1, 2, 0, 2, -1, 1);
  ASSERT_NE(t, nullptr);
  for (long i = 1; i <= 2; ++i)
    for (long j = 0; j <= 2; ++j)
      for (long k = -1; k <= 1; ++k) {
        EXPECT_EQ(t[i][j][k], 0.f);
        t[i][j][k] = 1;
      }
  // One step in the first index skips 3 rows of 3 floats.
  EXPECT_EQ(&t[2][0][-1], &t[1][0][-1] + 9);
  free_f3tensor(t, 1, 2, 0, 2, -1, 1);
  free_matrix(NULL, 0, 1, 0, 1);
}

TEST(PlumeArrays, FloatArraysReportBoundsWithoutSpan) {
  testing::internal::CaptureStderr();
  // Equal bounds make nrh - nrl zero, which is reported, yet the array must still be usable and
  // freed.
  float **one_row = matrix(2, 2, 0, 3);
  float **none = matrix(3, 2, 0, 3);
  float ***flat = f3tensor(0, 1, 0, 1, 5, 5);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(one_row, nullptr);  // one row is still an array
  EXPECT_EQ(none, nullptr);
  EXPECT_NE(flat, nullptr);
  EXPECT_NE(err.find("requirement failed : (nrh - nrl > 0)"), std::string::npos) << err;
  EXPECT_NE(err.find("requirement failed : (ndh - ndl > 0)"), std::string::npos) << err;
  free_matrix(one_row, 2, 2, 0, 3);
  free_f3tensor(flat, 0, 1, 0, 1, 5, 5);
}

TEST(PlumeArraysDeathTest, AFailedAllocationIsAnError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer refuses the allocation itself";
#endif
  // The statement runs in a child process, whose stderr must match the pattern. The shift by 40
  // needs a 64-bit long.
  EXPECT_DEATH(matrix(0, 1L << 40, 0, 1L << 30), "allocation failure 1 in matrix\\(\\)");
}

}  // namespace
