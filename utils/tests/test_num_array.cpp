#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "utils.h"

using ::testing::HasSubstr;

namespace {

using Vec = std::vector<double>;

// Takes over a new array of n doubles.
Vec take(double *p, gint64 n) {
  Vec v;
  if (p) v.assign(p, p + n);
  g_free(p);
  return v;
}

void expect_near(const Vec &got, const Vec &want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "element " << i;
}

}  // namespace

// ---- Rebinning by bin size ----

TEST(Rebin, KnownBins) {
  struct Case {
    double b;
    Vec want;
  } cases[] = {
      {2, {3, 7}},
      {3, {6, 4}},  // the last bin holds the one input bin left
      {0.5, {0.5, 0.5, 1, 1, 1.5, 1.5, 2, 2}},
      {0.25, {.25, .25, .25, .25, .5, .5, .5, .5, .75, .75, .75, .75, 1, 1, 1, 1}},
      {1.5, {2, 4, 4}},  // [0,1.5) [1.5,3) [3,4)
      {4, {10}},
      {8, {10}},
  };
  const Vec x = {1, 2, 3, 4};
  for (const Case &c : cases) {
    gint k = -1;
    double *out = utl_dbl_array_rebin(x.data(), 4, &k, c.b);
    const Vec got = take(out, k);
    EXPECT_EQ(k, (gint)c.want.size()) << "b = " << c.b;
    expect_near(got, c.want, 1e-14);
    EXPECT_EQ(utl_dbl_array_rebin_len(x.data(), 4, c.b), k);
  }
}

TEST(Rebin, RatiosAroundWholeNumbersKeepTheMassAndStayInside) {
  // Bin sizes whose ratio n / b lands on, just below or just above a whole
  // number, where the accumulated bin positions may reach the end of the
  // input by rounding.  The input is exactly n long, so the sanitizer build
  // catches any read past it.
  std::vector<double> sizes;
  for (int d = 2; d <= 60; ++d) sizes.push_back(1. / d);
  for (int k = 1; k <= 5; ++k)
    for (double eps : {-1e-9, -1e-15, 0., 1e-15, 1e-9}) sizes.push_back(k + k * eps);
  for (double b : {0.36666666666666664, 2.2, 3.3, 0.7, 1.1})
    sizes.push_back(b);

  for (gint64 n = 1; n <= 24; ++n) {
    Vec x(n);
    for (gint64 i = 0; i < n; ++i) x[i] = 1. + (double)((i * 7) % 5);
    const double total = std::accumulate(x.begin(), x.end(), 0.);
    for (double b : sizes) {
      gint k = -1;
      double *out = utl_dbl_array_rebin(x.data(), n, &k, b);
      ASSERT_NE(out, nullptr);
      const gint64 want_len = utl_compare_dbl(b, 1, 1e-12) ? n : (gint64)std::ceil((double)n / b);
      EXPECT_EQ(k, want_len) << "n = " << n << " b = " << b;
      EXPECT_EQ(utl_dbl_array_rebin_len(x.data(), n, b), k);
      const Vec v = take(out, k);
      EXPECT_NEAR(std::accumulate(v.begin(), v.end(), 0.), total, 1e-11 * total)
          << "n = " << n << " b = " << b;
      for (double e : v) EXPECT_GE(e, -1e-12);
    }
  }
}

TEST(Rebin, PositionReachingTheEndGivesAnEmptyLastBin) {
  // 1 / (1/49.) is just above 49: fifty bins, the accumulated positions
  // reach 1 after forty-nine of them.
  const double x[] = {2};
  gint k = 0;
  const Vec v = take(utl_dbl_array_rebin(x, 1, &k, 1. / 49), 50);
  ASSERT_EQ(k, 50);
  EXPECT_NEAR(v[0], 2. / 49, 1e-15);
  EXPECT_NEAR(v[49], 0, 1e-14);
  EXPECT_NEAR(std::accumulate(v.begin(), v.end(), 0.), 2, 1e-13);
}

TEST(Rebin, SizeOneCopiesAndMissingInput) {
  const double x[] = {1, 2, 3};
  gint k = 0;
  EXPECT_EQ(take(utl_dbl_array_rebin(x, 3, &k, 1 + 1e-13), 3), (Vec{1, 2, 3}));
  EXPECT_EQ(k, 3);
  EXPECT_EQ(utl_dbl_array_rebin_len(x, 3, 1 - 1e-13), 3);

  k = 7;
  EXPECT_EQ(utl_dbl_array_rebin(NULL, 10, &k, 1.0), nullptr);
  EXPECT_EQ(k, 10);
  k = 7;
  EXPECT_EQ(utl_dbl_array_rebin(NULL, 10, &k, 2.0), nullptr);
  EXPECT_EQ(k, 7);
  EXPECT_EQ(utl_dbl_array_rebin_len(NULL, 10, 2), 0);

  // Sizes that define no bins.
  for (double b : Vec{0., -1., utl_nan(), INFINITY}) {
    k = 7;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(utl_dbl_array_rebin(x, 3, &k, b), nullptr);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(k, 0);
    EXPECT_EQ(utl_dbl_array_rebin_len(x, 3, b), 0);
  }
}

TEST(Rebin, FormsReportTheWrongSide) {
  const double x[] = {1, 2, 3, 4};
  gint k = 0;
  ::testing::internal::CaptureStderr();
  g_free(utl_dbl_array_rebin_larger(x, 4, &k, 0.5));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("requirement failed : (bin_size >= 1.)"));
  EXPECT_EQ(k, 8);  // it still rebins
  ::testing::internal::CaptureStderr();
  g_free(utl_dbl_array_rebin_smaller(x, 4, &k, 2));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("requirement failed : (bin_size <= 1.)"));
  EXPECT_EQ(k, 2);
  ::testing::internal::CaptureStderr();
  g_free(utl_dbl_array_rebin(x, 4, &k, 2));
  g_free(utl_dbl_array_rebin(x, 4, &k, 0.5));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// ---- Rebinning onto another abscissa ----

TEST(RebinBadVal, BinsBesideInsideAndAcrossTheData) {
  // Input bins [-0.5,0.5) [0.5,1.5) [1.5,2.5) [2.5,3.5).
  const double x[] = {0, 1, 2, 3}, y[] = {10, 20, 30, 40};
  const double bad = -999;
  struct Case {
    Vec x_bin, want;
  } cases[] = {
      {{-10, -9}, {bad, bad}},               // wholly below
      {{10, 11, 12}, {bad, bad, bad}},       // wholly above
      {{0.9, 1.0, 1.1}, {20, 20, 20}},       // inside one input bin
      {{0.5, 2.5, 4.5}, {15, 35, bad}},      // two whole bins each; the last only touches the top
      // Edges 0, 2, 4: [0,2) = (10 * 0.5 + 20 + 30 * 0.5) / 2, [2,4) = (30 *
      // 0.5 + 40) / 2, the part above the data counting as zero.
      {{1, 3}, {20, 27.5}},
      // Edges -3, -1, 1: below, then (10 * 1 + 20 * 0.5) / 2.
      {{-2, 0}, {bad, 10}},
      // Edges 2.375, 3.125, 3.875: (30 * 0.125 + 40 * 0.625) / 0.75, then a
      // bin that meets only the last input bin takes its value although it
      // reaches beyond the data.
      {{2.75, 3.5}, {115. / 3, 40}},
  };
  for (const Case &c : cases) {
    Vec got(c.x_bin.size(), 12345.);
    utl_rebin_dbl_array_bad_val(x, y, 4, c.x_bin.data(), got.data(), (gint64)got.size(), bad);
    expect_near(got, c.want, 1e-12);
  }
}

TEST(RebinBadVal, UnequalSpacingIsWidthWeightedAndMassIsKept) {
  // Input edges -0.5, 0.5, 2, 4.
  const double x[] = {0, 1, 3}, y[] = {10, 20, 30};
  // Output edges -1, 1, 3: [-1,1) = (10*1 + 20*0.5) / 2 (the part below the
  // data counts as zero); [1,3) = (20*1 + 30*1) / 2.
  const double x_bin[] = {0, 2};
  double out[2];
  utl_rebin_dbl_array(x, y, 3, x_bin, out, 2);
  EXPECT_NEAR(out[0], 10, 1e-12);
  EXPECT_NEAR(out[1], 25, 1e-12);

  // Fine output bins tiling the input's extent [-0.5, 4) keep its integral.
  const int n = 18;
  Vec fine(n), got(n);
  for (int k = 0; k < n; ++k) fine[k] = -0.5 + 0.25 * (k + 0.5);
  utl_rebin_dbl_array(x, y, 3, fine.data(), got.data(), n);
  double integral = 0;
  for (double v : got) integral += v * 0.25;
  EXPECT_NEAR(integral, 10 * 1 + 20 * 1.5 + 30 * 2, 1e-12);
}

TEST(RebinBadVal, MissingArraysAndShortAbscissae) {
  const double x[] = {0, 1}, y[] = {1, 2}, x_bin[] = {0, 1};
  double out[2] = {5, 5};
  ::testing::internal::CaptureStderr();
  utl_rebin_dbl_array_bad_val(x, y, 2, x_bin, NULL, 2, 0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("(y_bin)"));
  ::testing::internal::CaptureStderr();
  utl_rebin_dbl_array_bad_val(x, NULL, 2, x_bin, out, 2, 0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("requirement failed : (y)"));
  EXPECT_EQ(out[0], 5);

  // One sample defines no bin edges: everything is bad.
  utl_rebin_dbl_array_bad_val(x, y, 1, x_bin, out, 2, -1);
  EXPECT_EQ(out[0], -1);
  EXPECT_EQ(out[1], -1);
  utl_rebin_dbl_array(x, y, 2, x_bin, out, 1);
  EXPECT_TRUE(std::isnan(out[0]));

  const double down[] = {1, 0};
  ::testing::internal::CaptureStderr();
  utl_rebin_dbl_array(x, y, 2, down, out, 2);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("requirement failed : (utl_dbl_array_is_monotonic_up(x_bin, len_bin))"));
}

// ---- Differences, gradient, running mean ----

TEST(Diff, OrdersOfSquares) {
  const Vec x = {0, 1, 4, 9, 16};
  struct Case {
    int n;
    Vec want;
  } cases[] = {
      {0, {0, 1, 4, 9, 16}},
      {1, {1, 3, 5, 7, 7}},
      {2, {2, 2, 2, 2, 2}},
      {3, {0, 0, 0, 0, 0}},
      {4, {0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    // A destination full of other values is overwritten throughout.
    Vec dest(5, 99.);
    EXPECT_EQ(utl_dbl_array_diff(dest.data(), x.data(), 5, c.n), dest.data());
    EXPECT_EQ(dest, c.want) << "n = " << c.n;
    EXPECT_EQ(take(utl_dbl_array_diff(NULL, x.data(), 5, c.n), 5), c.want);
    // In place.
    Vec same = x;
    utl_dbl_array_diff(same.data(), same.data(), 5, c.n);
    EXPECT_EQ(same, c.want) << "in place, n = " << c.n;
  }
  // Cubes: the third difference is 6 everywhere; the first starts at
  // x[k - 1] for n = 3.
  const Vec cubes = {0, 1, 8, 27, 64, 125};
  EXPECT_EQ(take(utl_dbl_array_diff(NULL, cubes.data(), 6, 3), 6), Vec(6, 6.));
}

TEST(Diff, EdgeCases) {
  const double x[] = {1, 2, 4};
  EXPECT_EQ(utl_dbl_array_diff(NULL, NULL, 3, 1), nullptr);
  EXPECT_EQ(utl_dbl_array_diff(NULL, x, 0, 1), nullptr);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(take(utl_dbl_array_diff(NULL, x, 3, -1), 3), (Vec{1, 2, 4}));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("(n >= 0)"));

  // Too short for the order: no difference exists.
  const Vec v = take(utl_dbl_array_diff(NULL, x, 3, 3), 3);
  for (double e : v) EXPECT_TRUE(std::isnan(e));
  EXPECT_EQ(take(utl_dbl_array_diff(NULL, x, 3, 2), 3), (Vec{1, 1, 1}));
}

TEST(Gradient, CentredWithOneSidedEnds) {
  const double y[] = {0, 1, 4};
  EXPECT_EQ(take(utl_dbl_array_gradient(y, 3, 1), 3), (Vec{1, 2, 3}));
  EXPECT_EQ(take(utl_dbl_array_gradient(y, 3, 0.5), 3), (Vec{2, 4, 6}));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(utl_dbl_array_gradient(y, 1, 1), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("(n > 1)"));
}

TEST(RunningMean, WindowsAndEnds) {
  struct Case {
    int left, right;
    Vec want;
  } cases[] = {
      {1, 1, {1. / 3, 2, 3, 4, 5. / 3}},
      {2, 0, {1. / 3, 2. / 3, 2, 3, 4}},
      {0, 2, {2, 3, 4, 4. / 3, 5. / 3}},
      {2, 2, {1. / 5, 2. / 5, 3, 4. / 5, 1}},
      {0, 0, {1, 2, 3, 4, 5}},
  };
  for (const Case &c : cases) {
    Vec x = {1, 2, 3, 4, 5};
    EXPECT_EQ(utl_dbl_array_running_mean(x.data(), 5, c.left, c.right), x.data());
    expect_near(x, c.want, 1e-15);
  }

  Vec x = {1, 2, 3};
  ::testing::internal::CaptureStderr();
  utl_dbl_array_running_mean(x.data(), 3, -1, 2);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("(n_left >= 0)"));
  EXPECT_EQ(x, (Vec{1, 2, 3}));
  // A window wider than the array: only the end divisions apply.
  ::testing::internal::CaptureStderr();
  utl_dbl_array_running_mean(x.data(), 3, 2, 2);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("(n_left + n_right + 1 <= len)"));
  expect_near(x, {0.2, 0.4, 0.6}, 1e-15);
}

// ---- Convolution and smoothing ----

namespace {

// out[j] = sum over lags k of r_k x[j - k], indices modulo n, with r in
// wrap-around order.
Vec circular_convolution(const Vec &x, const Vec &r, size_t n) {
  const long half = (long)(r.size() - 1) / 2;
  Vec out(n, 0.);
  for (size_t j = 0; j < n; ++j)
    for (long k = -half; k <= half; ++k) {
      const double rk = r[k >= 0 ? k : (long)r.size() + k];
      const long idx = (((long)j - k) % (long)n + (long)n) % (long)n;
      out[j] += rk * (idx < (long)x.size() ? x[idx] : 0.);
    }
  return out;
}

}  // namespace

TEST(Conv, MatchesTheDirectCircularConvolution) {
  const Vec x = {1, -2, 3, 0.5, 4};
  const Vec r = {0.5, 0.3, -0.2};  // lag 0, lag +1, lag -1
  double *ans = utl_dbl_array_conv(x.data(), 5, r.data(), 3);
  ASSERT_NE(ans, nullptr);
  const Vec got = take(ans, 16);  // N = 8, answer of 2N
  expect_near(Vec(got.begin(), got.begin() + 8), circular_convolution(x, r, 8), 1e-12);

  // A unit response gives x back; a shift by one lag moves it.
  const double one[] = {1};
  const Vec same = take(utl_dbl_array_conv(x.data(), 5, one, 1), 16);
  expect_near(Vec(same.begin(), same.begin() + 5), x, 1e-12);
  const double shift[] = {0, 1, 0};
  const Vec moved = take(utl_dbl_array_conv(x.data(), 5, shift, 3), 16);
  expect_near(Vec(moved.begin(), moved.begin() + 6), {0, 1, -2, 3, 0.5, 4}, 1e-12);

  EXPECT_EQ(utl_dbl_array_conv(x.data(), 2, r.data(), 3), nullptr);
  EXPECT_EQ(utl_dbl_array_conv(NULL, 5, r.data(), 3), nullptr);
  EXPECT_EQ(utl_dbl_array_conv(x.data(), 5, r.data(), 0), nullptr);
}

TEST(Conv, DeconvolutionUndoesConvolution) {
  const gint64 n = 8;
  Vec data = {1, 2, 0, -1, 3, 0.5, 0, 2};
  Vec resp(n, 0.);
  resp[0] = 1;
  resp[1] = 0.25;
  resp[2] = 0.25;  // lag -1 in a response of three
  Vec conv(2 * n), back(2 * n);
  Vec r1 = resp;
  convlv(data.data(), n, r1.data(), 3, 1, conv.data());
  expect_near(Vec(conv.begin(), conv.begin() + n), circular_convolution(data, {1, 0.25, 0.25}, n),
              1e-12);
  Vec r2 = resp;
  convlv(conv.data(), n, r2.data(), 3, -1, back.data());
  expect_near(Vec(back.begin(), back.begin() + n), data, 1e-12);
}

TEST(ConvDeathTest, BadSignAndZeroResponseEndTheProgram) {
  Vec data(8, 1.), resp(8, 0.), ans(16);
  resp[0] = 1;
  EXPECT_EXIT(convlv(data.data(), 8, resp.data(), 1, 0, ans.data()), ::testing::ExitedWithCode(255),
              "No meaning for isign in convlv\n");
  Vec zero(8, 0.);
  EXPECT_EXIT(convlv(data.data(), 8, zero.data(), 1, -1, ans.data()),
              ::testing::ExitedWithCode(255), "Deconvolving at response zero in convlv\n");
}

TEST(Savgol, KnownCoefficientsInWrapAroundOrder) {
  struct Case {
    int np, nl, nr, ld, m;
    Vec want;  // c[1..np]
  } cases[] = {
      // Quadratic smoothing over five points: (-3, 12, 17, 12, -3) / 35.
      {5, 2, 2, 0, 2, {17. / 35, 12. / 35, -3. / 35, -3. / 35, 12. / 35}},
      // First derivative over five points: offsets k weighted k / 10, the
      // weight of offset k stored at the slot of lag -k.
      {5, 2, 2, 1, 2, {0, -0.1, -0.2, 0.2, 0.1}},
      // A line through the point and two to its right, evaluated at the
      // point: 5/6, 1/3, -1/6 for offsets 0, 1, 2.
      {3, 0, 2, 0, 1, {5. / 6, -1. / 6, 1. / 3}},
      // Order 0: the plain mean, in an array longer than the window.
      {8, 2, 2, 0, 0, {0.2, 0.2, 0.2, 0, 0, 0, 0.2, 0.2}},
  };
  for (const Case &c : cases) {
    Vec got(c.np, 99.);
    savgol(got.data(), c.np, c.nl, c.nr, c.ld, c.m);
    expect_near(got, c.want, 1e-12);
  }

  Vec c(5, 9.);
  ::testing::internal::CaptureStderr();
  savgol(c.data(), 5, 2, 2, 3, 2);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("(ld <= m)"));
  EXPECT_EQ(c, Vec(5, 0.));
  // A window wider than the array stays inside it.
  ::testing::internal::CaptureStderr();
  savgol(c.data(), 3, 2, 2, 0, 0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("(np >= nl + nr + 1)"));
}

TEST(LowPassFilter, FivePointCircularMean) {
  const gint64 n = 16;
  Vec x(n);
  for (gint64 i = 0; i < n; ++i) x[i] = std::sin(0.7 * (double)i) + (i == 5 ? 3 : 0);
  const Vec got = take(utl_low_pass_filter(x.data(), n), 2 * n);
  for (gint64 i = 0; i < n; ++i) {
    double mean = 0;
    for (gint64 k = -2; k <= 2; ++k) mean += x[(i + k + n) % n] / 5;
    EXPECT_NEAR(got[i], mean, 1e-12) << i;
  }
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(utl_low_pass_filter(x.data(), 12), nullptr);
  EXPECT_EQ(utl_low_pass_filter(x.data(), 4), nullptr);
  ::testing::internal::GetCapturedStderr();
}

// ---- Diffusion ----

TEST(Diffuse, ExplicitSpike) {
  Vec x = {0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(utl_dbl_array_diffuse(x.data(), 7, 1, 0.25), x.data());
  expect_near(x, {0, 0, 0.25, 0.5, 0.25, 0, 0}, 1e-15);
  // At the ends nothing flows out.
  Vec end = {1, 0, 0};
  utl_dbl_array_diffuse_explicit(end.data(), 3, 0.25);
  expect_near(end, {0.75, 0.25, 0}, 1e-15);
  for (int step = 0; step < 50; ++step) utl_dbl_array_diffuse_explicit(x.data(), 7, 0.4);
  EXPECT_NEAR(std::accumulate(x.begin(), x.end(), 0.), 1, 1e-14);
  EXPECT_EQ(utl_dbl_array_diffuse_explicit(NULL, 3, 0.1), nullptr);
}

TEST(Diffuse, ImplicitSpikeSolvesTheBackwardStep) {
  const double a = 2.0;  // far beyond the explicit limit
  const Vec old = {0, 0, 0, 1, 0, 0, 0};
  Vec x = old;
  EXPECT_EQ(utl_dbl_array_diffuse(x.data(), 7, 0, a), x.data());
  EXPECT_NEAR(std::accumulate(x.begin(), x.end(), 0.), 1, 1e-14);
  for (int i = 0; i < 7; ++i) {
    EXPECT_GT(x[i], 0);
    EXPECT_NEAR(x[i], x[6 - i], 1e-14);
    const double left = i > 0 ? x[i - 1] - x[i] : 0, right = i < 6 ? x[i + 1] - x[i] : 0;
    EXPECT_NEAR(x[i] - a * (left + right), old[i], 1e-13) << i;
  }
}

TEST(Diffuse, ShortArraysBadMethodAndUnsolvableSystem) {
  Vec one = {3};
  utl_dbl_array_diffuse_implicit(one.data(), 1, 0.5);
  utl_dbl_array_diffuse_explicit(one.data(), 1, 0.5);
  EXPECT_EQ(one[0], 3);  // a lone cell has no neighbour to exchange with

  Vec x = {1, 2, 3};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(utl_dbl_array_diffuse(x.data(), 3, 2, 0.1), x.data());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(": should not be reached\n"));
  EXPECT_EQ(x, (Vec{1, 2, 3}));

  // alpha = -1 makes the first pivot zero: x stays as it was.
  utl_dbl_array_diffuse_implicit(x.data(), 3, -1);
  EXPECT_EQ(x, (Vec{1, 2, 3}));
}
