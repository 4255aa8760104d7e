/*
 * Checks the double-array helpers against small hand-worked inputs. For the binary writer, a
 * vector goes through write_stream, which captures the output and the returned count, and the
 * bytes are compared with what encode builds from the expected blocks. The other tests call the
 * helpers directly and check the result or the array changed in place, including what comes back
 * for empty, null and NaN input. Arrays the helpers allocate are released with g_free by the test
 * that asked for them.
 */
#include <float.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "utils.h"
#include "varrow_test.h"

namespace {

// Encodes what the writer should produce: blocks {byte count, copies, values}.
struct Block {
  // bytes covers the values alone, not the 8-byte header. A run stores its value once with copies
  // above 1; a literal block has copies 1.
  gint32 bytes, copies;
  std::vector<double> values;
};

std::string encode(const std::vector<Block> &blocks) {
  std::string s;
  for (const Block &b : blocks) {
    s.append((const char *)&b.bytes, 4);
    s.append((const char *)&b.copies, 4);
    s.append((const char *)b.values.data(), b.values.size() * 8);
  }
  return s;
}

std::string write_stream(const std::vector<double> &x, gint32 *bytes) {
  return varrow_test::printed(
      [&](FILE *fp) { *bytes = utl_dbl_array_write(fp, x.data(), (gint)x.size()); });
}

}  // namespace

TEST(DblArrayStream, RunsAndLiteralBlocksByteForByte) {
  const double nan = NAN;
  // Neighbours join a run when they compare equal. NaN differs from itself, so two NaNs form a
  // 16-byte literal, while -0.0 equals 0.0, so that pair is one run keeping the sign of its first
  // value.
  struct Case {
    std::vector<double> x;
    std::vector<Block> blocks;
  } cases[] = {
      {{1, 2, 3}, {{24, 1, {1, 2, 3}}}},
      {{5, 5, 5}, {{8, 3, {5}}}},
      {{1, 1, 2}, {{8, 2, {1}}, {8, 1, {2}}}},
      {{1, 2, 2, 3}, {{8, 1, {1}}, {8, 2, {2}}, {8, 1, {3}}}},
      {{4, 7, 9, 9}, {{16, 1, {4, 7}}, {8, 2, {9}}}},
      {{7}, {{8, 1, {7}}}},
      {{2, 2, nan}, {{8, 2, {2}}, {8, 1, {nan}}}},
      {{nan, nan}, {{16, 1, {nan, nan}}}},
      {{-0.0, 0.0, 1}, {{8, 2, {-0.0}}, {8, 1, {1}}}},
  };
  for (const Case &c : cases) {
    gint32 bytes = 0;
    std::string got = write_stream(c.x, &bytes);
    // Comparing strings compares bytes, so NaN can match here and -0.0 stays distinct from 0.0.
    EXPECT_EQ(got, encode(c.blocks)) << "first value " << c.x[0];
    EXPECT_EQ(bytes, (gint32)got.size());
  }
  gint32 bytes = 0;
  // Two blocks of 4 + 4 + 8 bytes make 32, so the returned count includes the headers.
  EXPECT_EQ(write_stream({1, 1, 2}, &bytes).size(), 32u);
  EXPECT_EQ(bytes, 32);
  EXPECT_EQ(write_stream({}, &bytes), "");
  EXPECT_EQ(bytes, 0);
}

TEST(DblArray, EmptyAndNullArrays) {
  double x[1] = {0};
  EXPECT_TRUE(std::isnan(utl_dbl_array_sum(x, 0)));
  EXPECT_TRUE(std::isnan(utl_dbl_array_abs_sum(x, 0)));
  EXPECT_TRUE(std::isnan(utl_dbl_array_mean(x, 0)));
  EXPECT_TRUE(std::isnan(utl_dbl_array_var(x, 0)));
  // With nothing to compare, the extremes keep their starting limits, and the index searches give
  // -1.
  EXPECT_EQ(utl_dbl_array_min(x, 0), DBL_MAX);
  EXPECT_EQ(utl_dbl_array_max(x, 0), -DBL_MAX);
  EXPECT_EQ(utl_dbl_array_abs_max(x, 0), -DBL_MAX);
  EXPECT_EQ(utl_dbl_array_min_ind(x, 0), -1);
  EXPECT_EQ(utl_dbl_array_max_ind(x, 0), -1);
  EXPECT_TRUE(utl_dbl_array_cmp_ge(x, x, 0));
  EXPECT_TRUE(utl_dbl_array_each_ge(x, 0, 1));
  EXPECT_TRUE(utl_dbl_array_each_le(x, 0, -1));
  EXPECT_TRUE(utl_dbl_array_is_monotonic_up(x, 0));
  EXPECT_TRUE(utl_dbl_array_is_monotonic_down(x, 0));
  EXPECT_EQ(utl_dbl_array_new(0), nullptr);
  EXPECT_EQ(utl_dbl_array_dup(NULL, 3), nullptr);
  EXPECT_TRUE(std::isnan(utl_dbl_array_sum(NULL, 3)));

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(utl_dbl_array_min(NULL, 3), DBL_MAX);
  EXPECT_TRUE(std::isnan(utl_dbl_array_var(NULL, 3)));
  EXPECT_EQ(utl_dbl_array_write(NULL, NULL, 3), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("requirement failed : (fp)\n"), std::string::npos);
  EXPECT_NE(err.find("requirement failed : (x)\n"), std::string::npos);
}

TEST(DblArray, ReductionsSkipNaNInExtremes) {
  double x[] = {3, NAN, -7, 2, -7};
  EXPECT_EQ(utl_dbl_array_min(x, 5), -7);
  // -7 occurs at 2 and 4; the first position wins.
  EXPECT_EQ(utl_dbl_array_min_ind(x, 5), 2);
  EXPECT_EQ(utl_dbl_array_max(x, 5), 3);
  EXPECT_EQ(utl_dbl_array_max_ind(x, 5), 0);
  EXPECT_EQ(utl_dbl_array_abs_max(x, 5), 7);
  double nans[] = {NAN, NAN};
  EXPECT_EQ(utl_dbl_array_min_ind(nans, 2), -1);

  double y[] = {1, 2, 3, 4};
  EXPECT_DOUBLE_EQ(utl_dbl_array_mean(y, 4), 2.5);
  // The squared deviations from 2.5 sum to 5, and the divisor is n: 5 / 4 = 1.25.
  EXPECT_DOUBLE_EQ(utl_dbl_array_var(y, 4), 1.25);
  double w[] = {0.5, 0.5, 0, 0};
  EXPECT_DOUBLE_EQ(utl_dbl_array_mean_weighted(y, 4, w), 1.5);
}

TEST(DblArray, InPlaceArithmeticAndNormalize) {
  double x[] = {1, -3};
  double y[] = {2, 4};
  // x goes from {1, -3} to {2, -6}, then {3, -5}; adding y gives {5, -1}, and multiplying by y
  // gives {10, -4}.
  utl_dbl_array_mult(x, 2, 2);
  utl_dbl_array_add_scalar(x, 2, 1);
  EXPECT_EQ(x[0], 3);
  EXPECT_EQ(x[1], -5);
  utl_dbl_array_add(x, y, 2);
  utl_dbl_array_mult_each(x, 2, y);
  EXPECT_EQ(x[0], 10);
  EXPECT_EQ(x[1], -4);
  utl_dbl_array_fabs(x, 2);
  EXPECT_EQ(x[1], 4);
  utl_dbl_array_foreach(x, 2, sqrt);
  EXPECT_EQ(x[1], 2);

  // A sum this close to zero leaves the array as it was instead of dividing by it.
  double tiny[] = {1e-13, 0};
  utl_dbl_array_normalize(tiny, 2);
  EXPECT_EQ(tiny[0], 1e-13);
  double n[] = {1, 3};
  utl_dbl_array_normalize(n, 2);
  EXPECT_EQ(n[0], 0.25);
  EXPECT_EQ(n[1], 0.75);
}

TEST(DblArray, TestsAndMonotonicity) {
  double x[] = {1, 2, 3};
  double y[] = {1, 2, NAN};
  EXPECT_FALSE(utl_dbl_array_cmp_ge(x, x, 3));
  EXPECT_FALSE(utl_dbl_array_cmp_ge(x, y, 3));
  EXPECT_TRUE(utl_dbl_array_cmp_ge(x, y, 2));
  // The NaN fails the test although the other values pass.
  EXPECT_FALSE(utl_dbl_array_each_ge(y, 3, 0));
  EXPECT_TRUE(utl_dbl_array_each_le(x, 3, 3));

  // Either direction counts but it must be strict, so the tie in {1, 1, 2} fails; a single element
  // passes.
  struct Case {
    std::vector<double> x;
    bool monotonic;
  } cases[] = {{{3, 2, 1}, true}, {{1, 2, 3}, true}, {{1, 1, 2}, false},
               {{1, 3, 2}, false}, {{4}, true}};
  for (const Case &c : cases)
    EXPECT_EQ((bool)utl_dbl_array_is_monotonic(c.x.data(), (gint64)c.x.size()), c.monotonic);

  double z[] = {1, 2, 3 + 1e-14};
  EXPECT_TRUE(utl_dbl_array_compare(x, z, 3, 1e-12));
  EXPECT_FALSE(utl_dbl_array_compare(x, y, 3, 1e-12));
  EXPECT_FALSE(utl_dbl_array_compare(x, NULL, 3, 1e-12));
}

TEST(DblArray, Sequences) {
  double *x = utl_linspace(0, 1, 5);
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(x[i], 0.25 * i);
  g_free(x);
  x = utl_linspace(1, 0, 3);
  EXPECT_EQ(x[0], 1);
  EXPECT_EQ(x[1], 0.5);
  EXPECT_EQ(x[2], 0);
  g_free(x);
  x = utl_logspace(0, 2, 3);
  EXPECT_DOUBLE_EQ(x[2], 100);
  g_free(x);

  // Three whole steps of 0.3 fit in 1, giving 0, 0.3 and 0.6. In a range of 0.2 none fits, so the
  // result is null and n becomes 0.
  int n = -1;
  x = utl_uniform_array(0, 1, 0.3, &n);
  ASSERT_EQ(n, 3);
  EXPECT_DOUBLE_EQ(x[2], 0.6);
  g_free(x);
  EXPECT_EQ(utl_uniform_array(0, 0.2, 0.3, &n), nullptr);
  EXPECT_EQ(n, 0);

  gint *ids = utl_id_array(2, 4, &n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(ids[0], 2);
  EXPECT_EQ(ids[2], 4);
  // A -1 ends the ids and is not counted in n.
  EXPECT_EQ(ids[3], -1);
  g_free(ids);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(utl_id_array(4, 2, &n), nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("(i_1 >= i_0)"), std::string::npos);
  EXPECT_EQ(n, 0);

  double a[4];
  utl_dbl_array_linspace(a, 4, 1, 0.1);
  // Exact equality holds for index times step plus start; adding 0.1 three times to 1 would round
  // differently.
  EXPECT_EQ(a[3], 3 * 0.1 + 1);
  utl_dbl_array_grid(a, 4, 1, 0.5);
  EXPECT_EQ(a[3], 2.5);
}

TEST(DblArray, CumulativeForwardAndBackward) {
  double x[] = {1, 4, NAN, 2};
  double *s = utl_dbl_array_cum_sum_dir(x, 2, TRUE);
  EXPECT_EQ(s[1], 5);
  g_free(s);
  // Backward results build up from the last element: 4 first, then (4 + 1) / 2 = 2.5.
  s = utl_dbl_array_cum_mean_dir(x, 2, FALSE);
  EXPECT_EQ(s[0], 2.5);
  EXPECT_EQ(s[1], 4);
  g_free(s);
  s = utl_dbl_array_cum_max_dir(x, 4, TRUE);
  EXPECT_EQ(s[3], 4);
  g_free(s);
  s = utl_dbl_array_cum_min_dir(x, 4, FALSE);
  // From the end the minimum is 2, stays 2 across the NaN, and reaches 1 at the front.
  EXPECT_EQ(s[0], 1);
  EXPECT_EQ(s[2], 2);
  g_free(s);
  EXPECT_EQ(utl_dbl_array_cum_sum_dir(x, 0, TRUE), nullptr);
}

TEST(DblArray, CopiesAndStrides) {
  double grid[] = {1, 2, 3, 4, 5, 6};
  // Starting at offset 1 with stride 2 picks 2, 4, 6. A null destination asks for a new array.
  double *col = utl_dbl_col_to_array(NULL, grid + 1, 3, 2);
  EXPECT_EQ(col[0], 2);
  EXPECT_EQ(col[2], 6);
  double *back = utl_dbl_array_to_col(NULL, col, 3, 2);
  EXPECT_EQ(back[4], 6);
  // Slots between the strided values are zero in the new array.
  EXPECT_EQ(back[1], 0);
  g_free(back);
  g_free(col);

  double v[] = {1, 2, 3, 4};
  // The result is {1, 1, 2, 3}; a plain front-to-back copy would spread the first 1 over the rest.
  utl_dbl_array_copy(v + 1, v, 3);  // overlapping
  EXPECT_EQ(v[3], 3);
  double *d = utl_dbl_array_new_set(3, 7);
  EXPECT_EQ(d[2], 7);
  g_free(d);

  char *buf = NULL;
  size_t len = 0;
  FILE *fp = open_memstream(&buf, &len);
  utl_dbl_array_fprint(fp, v, 2);
  utl_dbl_array_fprint(fp, v, 1);
  // buf is set only once the stream is flushed or closed, and it must be released with free.
  fclose(fp);
  EXPECT_STREQ(buf, "1.000000 1.000000\n1.000000\n");
  free(buf);
}
