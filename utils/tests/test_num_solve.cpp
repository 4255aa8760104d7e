#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "capture.h"
#include "utils.h"

using ::testing::HasSubstr;
using varrow_test::Capture_log;

TEST(Tridiag, SolvesADiagonallyDominantSystem) {
  // The implicit diffusion rows of four nodes with no flux at the ends,
  // right-hand side made from the solution u = (1, 2, 3, 4).
  const double a[] = {0, -1, -1, -1}, b[] = {2, 3, 3, 2}, c[] = {-1, -1, -1, 0};
  const double r[] = {2 * 1 - 2, -1 + 3 * 2 - 3, -2 + 3 * 3 - 4, -3 + 2 * 4};
  double u[4];
  EXPECT_EQ(tridiag(a, b, c, r, u, 4), u);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(u[i], i + 1, 1e-14);

  double one[1];
  const double b1[] = {4}, r1[] = {2};
  EXPECT_EQ(tridiag(a, b1, c, r1, one, 1), one);
  EXPECT_EQ(one[0], 0.5);

  // With the caller's scratch, solved in place of the right-hand side.
  double rhs[4], work[8];
  std::copy(r, r + 4, rhs);
  EXPECT_EQ(utl_tridiag_with_work(a, b, c, rhs, rhs, 4, work), rhs);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(rhs[i], i + 1, 1e-14);
}

TEST(Tridiag, ZeroPivotLeavesTheSolutionAlone) {
  const double a[] = {0, 1, 1}, c[] = {1, 1, 0}, r[] = {1, 1, 1};
  double u[3] = {7, 7, 7};
  const double b0[] = {0, 2, 2};
  EXPECT_EQ(tridiag(a, b0, c, r, u, 3), nullptr);
  // The second pivot is 1 - 1 * 1/1 = 0.
  const double b1[] = {1, 1, 2};
  EXPECT_EQ(tridiag(a, b1, c, r, u, 3), nullptr);
  EXPECT_EQ(std::vector<double>(u, u + 3), (std::vector<double>{7, 7, 7}));
  EXPECT_EQ(tridiag(a, b1, c, r, u, 0), nullptr);
}

TEST(Tridiag, ComplexSystems) {
  // (1+i) u0 + u1 = r0, i u0 + 2 u1 = r1 for u = (1 - i, 2i).
  using C = std::complex<double>;
  const C u0(1, -1), u1(0, 2);
  const C r0 = C(1, 1) * u0 + u1, r1 = C(0, 1) * u0 + 2. * u1;
  const Utl_complex a[] = {{0, 0}, {0, 1}}, b[] = {{1, 1}, {2, 0}}, c[] = {{1, 0}, {0, 0}};
  const Utl_complex r[] = {{r0.real(), r0.imag()}, {r1.real(), r1.imag()}};
  Utl_complex u[2];
  ASSERT_EQ(c_tridiag(a, b, c, r, u, 2), u);
  EXPECT_NEAR(u[0].re, 1, 1e-14);
  EXPECT_NEAR(u[0].im, -1, 1e-14);
  EXPECT_NEAR(u[1].re, 0, 1e-14);
  EXPECT_NEAR(u[1].im, 2, 1e-14);

  Utl_complex keep[2] = {{5, 5}, {5, 5}};
  const Utl_complex zero_b[] = {{0, 0}, {2, 0}};
  EXPECT_EQ(c_tridiag(a, zero_b, c, r, keep, 2), nullptr);
  EXPECT_EQ(keep[0].re, 5);
}

namespace {

void x2_minus_2(double x, double *f, double *df, gpointer) {
  *f = x * x - 2;
  *df = 2 * x;
}

double x2_minus_2_value(double x, gpointer) { return x * x - 2; }

double shifted(double x, gpointer data) { return x - *(double *)data; }

}  // namespace

TEST(Rtsafe, FindsBracketedRootsOnly) {
  EXPECT_NEAR(rtsafe(x2_minus_2, NULL, 0, 2, 1e-12), 1.4142135623730951, 1e-12);
  EXPECT_NEAR(rtsafe(x2_minus_2, NULL, 2, 0, 1e-12), 1.4142135623730951, 1e-12);
  // A root exactly at an end point is that end point.
  auto half = [](double x, double *f, double *df, gpointer) {
    *f = x - 0.5;
    *df = 1;
  };
  EXPECT_EQ(rtsafe(half, NULL, 0.5, 5, 1e-6), 0.5);
  EXPECT_EQ(rtsafe(half, NULL, -5, 0.5, 1e-6), 0.5);
  {
    Capture_log log;
    EXPECT_TRUE(std::isnan(rtsafe(x2_minus_2, NULL, 2, 3, 1e-6)));
    EXPECT_EQ(log.text(), "warning: Root must be bracketed in rtsafe\n");
  }
}

TEST(Rtsafe, GivesUpAfterAHundredSteps) {
  // A derivative that is not a number sends every Newton step astray.
  auto broken = [](double x, double *f, double *df, gpointer) {
    *f = x - 1;
    *df = NAN;
  };
  Capture_log log;
  EXPECT_TRUE(std::isnan(rtsafe(broken, NULL, 0, 3, 1e-6)));
  EXPECT_EQ(log.text(), "warning: Maximum number of iterations exceeded in rtsafe\n");
}

TEST(Bisection, HalvesTowardsTheRoot) {
  EXPECT_NEAR(utl_bisection(x2_minus_2_value, NULL, 0, 2, 1e-11), std::sqrt(2.), 1e-11);
  EXPECT_NEAR(utl_bisection(x2_minus_2_value, NULL, 2, 0, 1e-11), std::sqrt(2.), 1e-11);
  // Forty halvings of a bracket of 2 leave a step of 1.8e-12: a tolerance
  // of 1e-12 is out of reach.
  EXPECT_TRUE(std::isnan(utl_bisection(x2_minus_2_value, NULL, 0, 2, 1e-12)));
  EXPECT_TRUE(std::isnan(utl_bisection(x2_minus_2_value, NULL, 2, 3, 1e-12)));
  // A root exactly at an end point is that end point.
  double at = 0.5;
  EXPECT_EQ(utl_bisection(shifted, &at, 0.5, 3, 1e-6), 0.5);
  EXPECT_EQ(utl_bisection(shifted, &at, -1, 0.5, 1e-6), 0.5);
  // The midpoint of [0, 1] is the root: found at once.
  EXPECT_EQ(utl_bisection(shifted, &at, 0, 1, 1e-9), 0.5);
  // Forty halvings cannot reach a tolerance of 0.
  at = 1. / 3;
  EXPECT_TRUE(std::isnan(utl_bisection(shifted, &at, 0, 1, 0)));
  EXPECT_TRUE(std::isnan(utl_bisection(shifted, &at, NAN, 1, 1e-6)));
}

namespace {

// Number of out-of-order pairs.
double inversions(double *x, int n) {
  double k = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) k += x[i] > x[j];
  return k;
}

}  // namespace

TEST(Anneal, DescendsToTheTarget) {
  std::vector<double> x = {5, 3, 9, 1, 7, 2, 8};
  EXPECT_EQ(anneal(x.data(), 7, inversions, 0), x.data());
  EXPECT_TRUE(std::is_sorted(x.begin(), x.end()));

  double one[] = {1};
  ::testing::internal::CaptureStderr();
  anneal(one, 1, inversions, 0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("(n >= 2)"));
}

TEST(Nrerror, PrintsAndExits) {
  EXPECT_EXIT(nrerror("no convergence"), ::testing::ExitedWithCode(255),
              "^no convergence\nExiting program.  \n$");
}

TEST(Lu, SolvesWithPivoting) {
  // A zero in the corner forces a row interchange.
  double r0[] = {0, 2, 1}, r1[] = {1, 1, 1}, r2[] = {4, -1, 3};
  double *a[] = {r0, r1, r2};
  gint64 indx[3];
  double d;
  ludcmp(a, 3, indx, &d);
  EXPECT_TRUE(d == 1 || d == -1);
  double b[] = {2 * 2 + 3, 1 + 2 + 3, 4 - 2 + 9};  // x = (1, 2, 3)
  lubksb(a, 3, indx, b);
  EXPECT_NEAR(b[0], 1, 1e-13);
  EXPECT_NEAR(b[1], 2, 1e-13);
  EXPECT_NEAR(b[2], 3, 1e-13);
  for (gint64 i : indx) EXPECT_TRUE(i >= 1 && i <= 3);

  // The determinant is d times the product of the diagonal: here -1 * ...
  // = det = 0*(3+1) - 2*(3-4) + 1*(-1-4) = -3.
  EXPECT_NEAR(d * a[0][0] * a[1][1] * a[2][2], -3, 1e-13);

  // Leading zeros of b are skipped without harm.
  double s0[] = {2, 0}, s1[] = {0, 4};
  double *diag[] = {s0, s1};
  ludcmp(diag, 2, indx, &d);
  double bz[] = {0, 8};
  lubksb(diag, 2, indx, bz);
  EXPECT_EQ(bz[0], 0);
  EXPECT_EQ(bz[1], 2);
}

TEST(Lu, SingularRowEndsTheProgram) {
  double r0[] = {1, 2}, r1[] = {0, 0};
  double *a[] = {r0, r1};
  gint64 indx[2];
  double d;
  EXPECT_EXIT(ludcmp(a, 2, indx, &d), ::testing::ExitedWithCode(255),
              "^Singular matrix in routine ludcmp\nExiting program.  \n$");
}

namespace {

// The transform of four1 by its definition: sum_k z_k exp(2 pi i isign j k / n).
std::vector<std::complex<double>> dft(const std::vector<std::complex<double>> &z, int isign) {
  const size_t n = z.size();
  std::vector<std::complex<double>> out(n);
  for (size_t j = 0; j < n; ++j)
    for (size_t k = 0; k < n; ++k)
      out[j] += z[k] * std::polar(1., isign * 2 * M_PI * double(j * k % n) / double(n));
  return out;
}

std::vector<double> interleave(const std::vector<std::complex<double>> &z) {
  std::vector<double> d;
  for (auto c : z) {
    d.push_back(c.real());
    d.push_back(c.imag());
  }
  return d;
}

}  // namespace

TEST(Fft, ComplexTransformMatchesItsDefinitionAndInverts) {
  std::vector<std::complex<double>> z;
  for (int k = 0; k < 16; ++k) z.emplace_back(std::sin(0.7 * k) + k % 3, std::cos(1.3 * k));
  std::vector<double> data = interleave(z);
  const std::vector<double> original = data;

  four1(data.data(), 16, 1);
  const std::vector<double> expected = interleave(dft(z, 1));
  for (size_t i = 0; i < data.size(); ++i) EXPECT_NEAR(data[i], expected[i], 1e-12) << i;

  four1(data.data(), 16, -1);
  for (size_t i = 0; i < data.size(); ++i) EXPECT_NEAR(data[i], 16 * original[i], 1e-12) << i;

  // A length that is not a power of two changes nothing.
  ::testing::internal::CaptureStderr();
  four1(data.data(), 6, 1);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("is_power_of_two(nn)"));
  for (size_t i = 0; i < data.size(); ++i) EXPECT_NEAR(data[i], 16 * original[i], 1e-12);
}

TEST(Fft, TwoRealTransformsAtOnce) {
  const int n = 8;
  std::vector<double> d1(n), d2(n);
  for (int k = 0; k < n; ++k) {
    d1[k] = k * k - 3;
    d2[k] = std::sin(k);
  }
  std::vector<double> f1(2 * n), f2(2 * n);
  twofft(d1.data(), d2.data(), f1.data(), f2.data(), n);
  std::vector<std::complex<double>> z1(d1.begin(), d1.end()), z2(d2.begin(), d2.end());
  const std::vector<double> e1 = interleave(dft(z1, 1)), e2 = interleave(dft(z2, 1));
  for (int i = 0; i < 2 * n; ++i) {
    EXPECT_NEAR(f1[i], e1[i], 1e-12) << i;
    EXPECT_NEAR(f2[i], e2[i], 1e-12) << i;
  }
}

TEST(Fft, RealTransformPacksAndInverts) {
  const int n = 16;
  std::vector<double> x(n);
  for (int k = 0; k < n; ++k) x[k] = std::exp(-0.2 * k) + (k % 4 == 1);
  std::vector<double> data = x;
  realft(data.data(), n, 1);
  // Elements 1 and 2 hold the zero and the Nyquist frequency, then the
  // positive frequencies 1 .. n/2 - 1.
  const std::vector<std::complex<double>> full = dft({x.begin(), x.end()}, 1);
  EXPECT_NEAR(data[0], full[0].real(), 1e-12);
  EXPECT_NEAR(data[1], full[n / 2].real(), 1e-12);
  for (int j = 1; j < n / 2; ++j) {
    EXPECT_NEAR(data[2 * j], full[j].real(), 1e-12) << j;
    EXPECT_NEAR(data[2 * j + 1], full[j].imag(), 1e-12) << j;
  }
  realft(data.data(), n, -1);
  for (int k = 0; k < n; ++k) EXPECT_NEAR(data[k], x[k] * n / 2, 1e-12) << k;

  double two[] = {3, 1};
  realft(two, 2, 1);
  EXPECT_EQ(two[0], 4);
  EXPECT_EQ(two[1], 2);
}

TEST(Vector, ElementsFromTheLowerBound) {
  double *v = utl_vector(1, 5);
  ASSERT_NE(v, nullptr);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(v[k], 0);
  v[4] = 3;  // element 5
  free_vector(v, 1, 5);
  EXPECT_EQ(utl_vector(3, 2), nullptr);
  free_vector(NULL, 0, 0);
}

TEST(Complex, Arithmetic) {
  const Utl_complex a = c_complex(1, 2), b = c_complex(3, -4);
  auto eq = [](Utl_complex z, double re, double im) {
    EXPECT_DOUBLE_EQ(z.re, re);
    EXPECT_DOUBLE_EQ(z.im, im);
  };
  eq(c_add(a, b), 4, -2);
  eq(c_sub(a, b), -2, 6);
  eq(c_mul(a, b), 11, 2);
  eq(c_conj(a), 1, -2);
  eq(c_rcmul(2, a), 2, 4);
  eq(c_div(c_complex(1, 0), c_complex(0, 1)), 0, -1);
  eq(c_div(c_mul(a, b), b), 1, 2);  // both branches of Smith's method
  eq(c_div(c_mul(b, a), a), 3, -4);
  EXPECT_EQ(c_abs(c_complex(3, 4)), 5);
  EXPECT_EQ(c_abs(c_complex(0, -2)), 2);
  EXPECT_DOUBLE_EQ(c_abs(c_complex(1e300, 1e300)), std::sqrt(2.) * 1e300);

  eq(c_sqrt(c_complex(-4, 0)), 0, 2);
  eq(c_sqrt(c_complex(0, 0)), 0, 0);
  eq(c_sqrt(c_complex(4, 0)), 2, 0);
  for (Utl_complex z : {c_complex(3, 4), c_complex(-3, 4), c_complex(-3, -4), c_complex(0.5, -7)}) {
    const std::complex<double> ref = std::sqrt(std::complex<double>(z.re, z.im));
    const Utl_complex s = c_sqrt(z);
    EXPECT_NEAR(s.re, ref.real(), 1e-14) << z.re << " " << z.im;
    EXPECT_NEAR(s.im, ref.imag(), 1e-14) << z.re << " " << z.im;
  }
}
