/*
 * Checks the fitting and singular value routines against data whose answers are known in closed
 * form or worked by hand. Matrix supplies the row-pointer storage that the decomposition works in.
 * utl_svdcmp comes first and overwrites its input with U, filling w and V; utl_svbksb then solves
 * from those three, so the order of the calls is fixed. Bad input is expected to show as a null
 * pointer, NaN results or a logged warning, depending on the routine.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "capture.h"
#include "utils.h"

using ::testing::HasSubstr;
using varrow_test::Capture_log;

namespace {

// A matrix of rows pointers for the routines of the module.
struct Matrix {
  Matrix(gint64 rows, gint64 cols) : m((double **)utl_alloc_2(rows, cols, sizeof(double))) {}
  // The first row sets the column count of the allocation, so the list needs at least one row and
  // no later row may be longer.
  Matrix(std::initializer_list<std::vector<double>> rows)
      : Matrix((gint64)rows.size(), (gint64)rows.begin()->size()) {
    gint64 i = 0;
    for (const auto &r : rows) {
      for (gsize j = 0; j < r.size(); ++j) m[i][j] = r[j];
      ++i;
    }
  }
  // Frees what the constructor allocated; the tests pass on only the raw pointer m, so each block
  // keeps one owner.
  ~Matrix() { utl_free_void_2((void **)m); }
  double **m;
};

}  // namespace

TEST(LinearFit, RecoversAKnownLine) {
  const double x[] = {0, 1, 2, 5}, y[] = {2, 5, 8, 17};
  double *p = utl_linear_fit(x, y, 4);
  // The data lie on y = 2 + 3x, for example 2 + 3 * 5 = 17; p[0] is the intercept and p[1] the
  // slope.
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(p[0], 2, 1e-12);
  EXPECT_NEAR(p[1], 3, 1e-12);
  g_free(p);
  // One point does not determine a line, so the result is null, as it is for a missing array.
  EXPECT_EQ(utl_linear_fit(x, y, 1), nullptr);
  EXPECT_EQ(utl_linear_fit(NULL, y, 4), nullptr);
}

TEST(Fit, StraightLineWithAndWithoutErrors) {
  // Worked by hand: mean x 1.5, Sxx = 5, Sxy = 9.8, residuals +-0.04 and
  // +-0.12.
  const double x[] = {0, 1, 2, 3}, y[] = {1.1, 2.9, 5.1, 6.9}, sig[] = {0.1, 0.1, 0.1, 0.1};
  double a, b, siga, sigb, chi2, q;
  utl_fit(x, y, 4, NULL, 0, &a, &b, &siga, &sigb, &chi2, &q);
  // Mean y is 4, so b = 9.8 / 5 = 1.96 and a = 4 - 1.96 * 1.5 = 1.06.
  EXPECT_NEAR(a, 1.06, 1e-12);
  EXPECT_NEAR(b, 1.96, 1e-12);
  EXPECT_NEAR(chi2, 0.032, 1e-12);
  EXPECT_EQ(q, 1);
  // Unweighted errors are scaled by the scatter sqrt(chi2 / 2); Stt = 5.
  EXPECT_NEAR(sigb, std::sqrt(1. / 5) * std::sqrt(0.016), 1e-12);
  // The sum of x is 6, hence 36 over n * Stt = 4 * 5 = 20.
  EXPECT_NEAR(siga, std::sqrt((1 + 36. / 20) / 4) * std::sqrt(0.016), 1e-12);

  double aw, bw, sigaw, sigbw, chi2w, qw;
  utl_fit(x, y, 4, sig, 1, &aw, &bw, &sigaw, &sigbw, &chi2w, &qw);
  EXPECT_NEAR(aw, a, 1e-12);
  EXPECT_NEAR(bw, b, 1e-12);
  // Errors of 0.1 give each square a weight of 100, so 0.032 becomes 3.2; half of it, 1.6, is the
  // argument of Q below.
  EXPECT_NEAR(chi2w, 3.2, 1e-10);
  EXPECT_NEAR(sigbw, 0.1 / std::sqrt(5.), 1e-12);
  EXPECT_NEAR(qw, std::exp(-1.6), 1e-10);  // Q(1, x) = exp(-x)

  ::testing::internal::CaptureStderr();
  // Weighting without errors breaks the requirement: a message goes to standard error and the
  // earlier finite results are overwritten with NaN.
  utl_fit(x, y, 4, NULL, 1, &a, &b, &siga, &sigb, &chi2, &q);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("(!mwt || sig)"));
  EXPECT_TRUE(std::isnan(a) && std::isnan(b) && std::isnan(q));
}

TEST(PolyFit, ExactPolynomialsAndTooFewPoints) {
  const double x[] = {-2, -1, 0, 1, 2, 3};
  double y[6];
  for (int i = 0; i < 6; ++i) y[i] = 3 - 2 * x[i] + 0.5 * x[i] * x[i];
  double *p = utl_poly_fit(x, y, 6, 2);
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(p[0], 3, 1e-12);
  EXPECT_NEAR(p[1], -2, 1e-12);
  EXPECT_NEAR(p[2], 0.5, 1e-12);
  EXPECT_NEAR(utl_poly_r_squared(x, y, 6, p, 2), 1, 1e-15);
  g_free(p);

  // A quadratic fitted with a quartic: the higher terms vanish.
  p = utl_poly_fit(x, y, 6, 4);
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(p[2], 0.5, 1e-10);
  EXPECT_NEAR(p[3], 0, 1e-10);
  EXPECT_NEAR(p[4], 0, 1e-10);
  g_free(p);

  // The least-squares line through a parabola.
  const double xs[] = {-1, 0, 1}, ys[] = {1, 0, 1};
  p = utl_poly_fit(xs, ys, 3, 1);
  // By symmetry the slope is zero and the intercept is the mean of 1, 0 and 1.
  EXPECT_NEAR(p[0], 2. / 3, 1e-12);
  EXPECT_NEAR(p[1], 0, 1e-12);
  g_free(p);

  // Degree 3 has four coefficients, more than three points can fix.
  EXPECT_EQ(utl_poly_fit(x, y, 3, 3), nullptr);
  EXPECT_EQ(utl_poly_fit(x, y, 3, -1), nullptr);
}

TEST(Svd, DecompositionReconstructsTheMatrix) {
  const std::vector<std::vector<double>> a0 = {
      {4, 1, -2}, {1, 3, 0.5}, {-2, 0.5, 5}, {0, 1, 1}, {2, -1, 3}};
  // The decomposition overwrites a with U, so a0 stays behind as the reference.
  Matrix a{a0[0], a0[1], a0[2], a0[3], a0[4]};
  Matrix v(3, 3);
  double w[3];
  utl_svdcmp(a.m, 5, 3, w, v.m);
  for (double s : w) EXPECT_GE(s, 0);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      // v holds V itself, not its transpose, which is why j selects its row.
      for (int k = 0; k < 3; ++k) sum += a.m[i][k] * w[k] * v.m[j][k];
      EXPECT_NEAR(sum, a0[i][j], 1e-12) << i << "," << j;
    }
  // U has orthonormal columns, V is orthogonal.
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) {
      double uu = 0, vv = 0;
      for (int i = 0; i < 5; ++i) uu += a.m[i][p] * a.m[i][q];
      for (int i = 0; i < 3; ++i) vv += v.m[i][p] * v.m[i][q];
      EXPECT_NEAR(uu, p == q, 1e-12);
      EXPECT_NEAR(vv, p == q, 1e-12);
    }
}

TEST(Svd, BackSubstitutionSolvesAndSkipsZeroSingularValues) {
  // A x = b for x = (1, -1, 2).
  Matrix a{{2, 1, 1}, {1, 3, 2}, {1, 0, 0}};
  const double b[] = {3, 2, 1};
  Matrix v(3, 3);
  double w[3], x[3];
  utl_svdcmp(a.m, 3, 3, w, v.m);
  utl_svbksb(a.m, w, v.m, 3, 3, b, x);
  EXPECT_NEAR(x[0], 1, 1e-12);
  EXPECT_NEAR(x[1], -1, 1e-12);
  EXPECT_NEAR(x[2], 2, 1e-12);

  // A rank-one matrix: with its zero singular values dropped the result is
  // the least-squares solution of least norm.
  Matrix r{{1, 1}, {1, 1}};
  Matrix vr(2, 2);
  double wr[2], xr[2];
  const double br[] = {2, 2};
  utl_svdcmp(r.m, 2, 2, wr, vr.m);
  // The exact singular values are 2 and 0, but rounding may leave the second one tiny, and
  // dividing by it would swamp the solution. Of all x with x0 + x1 = 2, (1, 1) has the least norm.
  for (double &s : wr)
    if (s < 1e-12) s = 0;
  utl_svbksb(r.m, wr, vr.m, 2, 2, br, xr);
  EXPECT_NEAR(xr[0], 1, 1e-12);
  EXPECT_NEAR(xr[1], 1, 1e-12);
}

TEST(Svd, NoConvergenceIsLoggedAsAWarning) {
  Matrix a{{1, NAN}, {2, 3}};
  Matrix v(2, 2);
  double w[2];
  Capture_log log;
  utl_svdcmp(a.m, 2, 2, w, v.m);
  EXPECT_THAT(log.text(), HasSubstr("warning: no convergence in 30 svdcmp iterations\n"));
}

TEST(Svd, GeneralLinearFitWithWeights) {
  // y = 1 + 2x with one point far off but with a huge error: it barely
  // counts.
  const double x[] = {0, 1, 2, 3, 4}, y[] = {1, 3, 5, 7, 100}, sig[] = {1, 1, 1, 1, 1e6};
  Matrix u(5, 2), v(2, 2);
  double a[2], w[2], chisq;
  utl_svdfit(x, y, sig, 5, a, 2, u.m, v.m, w, &chisq, poly_basis_funcs);
  EXPECT_NEAR(a[0], 1, 1e-6);
  EXPECT_NEAR(a[1], 2, 1e-6);
  // At the true line the far point is off by 91, and (91 / 1e6)^2 is about 8.3e-9, just inside the
  // bound.
  EXPECT_NEAR(chisq, 0, 1e-8);
}

TEST(Pythag, NoOverflowOrUnderflow) {
  EXPECT_DOUBLE_EQ(utl_pythag(3, -4), 5);
  // Squaring 1e300 directly would overflow to infinity, and squaring 3e-300 would underflow to
  // zero.
  EXPECT_DOUBLE_EQ(utl_pythag(1e300, 1e300), std::sqrt(2.) * 1e300);
  EXPECT_DOUBLE_EQ(utl_pythag(3e-300, 4e-300), 5e-300);
  EXPECT_EQ(utl_pythag(0, 0), 0);
}

namespace {
double line(double x, gpointer data) { return *(double *)data * x; }
}  // namespace

TEST(RSquared, PerfectModelIsOneAndNothingIsNaN) {
  const double x[] = {1, 2, 3}, y[] = {2, 4, 6};
  double k = 2;
  EXPECT_EQ(utl_r_squared(x, y, 3, line, &k), 1);
  // The constant model at the mean explains nothing.
  k = 0;
  const double yc[] = {-1, 0, 1}, xc[] = {-1, 0, 1};
  // The model predicts 0, the mean of yc, so the residual and total sums are both 2 and 1 - 2 / 2
  // = 0.
  EXPECT_EQ(utl_r_squared(xc, yc, 3, line, &k), 0);
  EXPECT_TRUE(std::isnan(utl_r_squared(x, y, 0, line, &k)));
  EXPECT_TRUE(std::isnan(utl_r_squared(x, NULL, 3, line, &k)));
}
