/*
 * Checks special functions, interpolation, polynomials and numerical integration against closed
 * forms, the C library and values worked by hand. Reference values come from gamma_p_closed and
 * erf_root, which do not call the routines they check. The integration tests build on trapzd,
 * whose stages refine a running sum kept between calls, so stages must run in order from 1; nested
 * and concurrent integrations check that this state does not leak. Failures that end the program
 * are checked through VARROW_EXPECT_ERROR_EXIT, the others through NaN, logged warnings or
 * standard error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "capture.h"
#include "utils.h"

using ::testing::HasSubstr;
using varrow_test::Capture_log;

namespace {

// Relative difference.
double rel(double value, double ref) { return std::fabs(value - ref) / std::fabs(ref); }

// The regularised lower incomplete gamma function in closed form for the
// orders of the tests: P(1/2, x) = erf(sqrt x), P(5/2, x) = erf(sqrt x) -
// 2 sqrt(x / pi) exp(-x) (1 + 2x/3), and for a whole order a,
// 1 - exp(-x) (sum over k < a of x^k / k!).
double gamma_p_closed(double a, double x) {
  const double root = std::sqrt(x);
  // Exact comparison is enough here because the tests pass 0.5 and 2.5 as literals, which a double
  // holds exactly.
  if (a == 0.5) return std::erf(root);
  if (a == 2.5) return std::erf(root) - 2 * root / std::sqrt(M_PI) * std::exp(-x) * (1 + 2 * x / 3);
  // term runs through x^k / k!, each obtained from the one before. For a = 1 only k = 0 counts, so
  // the result is 1 - exp(-x).
  double term = 1, sum = 0;
  for (int k = 0; k < static_cast<int>(a); ++k) {
    sum += term;
    term *= x / (k + 1);
  }
  return 1 - std::exp(-x) * sum;
}

// The x with erf(x) = y, by Newton's method on the C library's erf.
double erf_root(double y) {
  // Needs y strictly between -1 and 1, as erf reaches neither. For positive y the curve is concave
  // and the start at 0 lies below the root, so the steps climb towards it without overshooting,
  // and sixty are ample for these cases.
  double x = 0;
  for (int i = 0; i < 60; ++i) x -= (std::erf(x) - y) / (2 / std::sqrt(M_PI) * std::exp(-x * x));
  return x;
}

}  // namespace

TEST(Log2, IsTheNaturalLogarithmOverLn2) {
  EXPECT_EQ(utl_log2(8), std::log(8.) / 0.6931471805599453);
  EXPECT_NEAR(utl_log2(0.125), -3, 1e-15);
  EXPECT_EQ(utl_log2(1), 0);
  EXPECT_TRUE(std::isnan(utl_log2(-1)));
}

TEST(Gamma, LogGammaFactorialsAndBinomials) {
  // Against the C library's log-gamma; Lanczos: 2e-10 absolute.
  EXPECT_NEAR(utl_gamma_log(101.5), std::lgamma(101.5), 1e-12 * std::lgamma(101.5));
  // Gamma(1/2) is the square root of pi.
  EXPECT_NEAR(utl_gamma_log(0.5), std::log(std::sqrt(M_PI)), 1e-10 * std::log(std::sqrt(M_PI)));

  EXPECT_EQ(utl_factorial(5), 120);
  EXPECT_EQ(utl_factorial(0), 1);
  EXPECT_EQ(utl_factorial(20), 2432902008176640000.);
  EXPECT_TRUE(std::isnan(utl_factorial(-1)));
  // 33! is Gamma(34), about 8.7e36, so only a relative bound makes sense.
  EXPECT_NEAR(utl_factorial(33), std::tgamma(34.), 1e-10 * std::tgamma(34.));
  EXPECT_EQ(utl_factorial(3), 6);  // below the fill mark after filling

  EXPECT_EQ(utl_factorial_log(1), 0);
  EXPECT_EQ(utl_factorial_log(0), 0);
  EXPECT_NEAR(utl_factorial_log(10), std::log(3628800.), 1e-12 * std::log(3628800.));
  // Every entry of the log-factorial table, against the C library's own
  // log-gamma; the Lanczos series is good to about 2e-10 relatively.
  for (gint64 n = 2; n <= 100; ++n)
    EXPECT_NEAR(utl_factorial_log(n), std::lgamma((double)n + 1.), 1e-9 * std::lgamma((double)n + 1.))
        << n;
  EXPECT_NEAR(utl_factorial_log(150), std::lgamma(151.), 1e-12 * std::lgamma(151.));
  ::testing::internal::CaptureStderr();
  // A negative argument gives 0 and a message here, whereas utl_factorial returns NaN.
  EXPECT_EQ(utl_factorial_log(-3), 0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("requirement failed : (n >= 0)"));

  EXPECT_EQ(utl_binomial_coef(5, 2), 10);
  // 30! has more significant bits than a double holds, yet the coefficient must come out as an
  // exact whole number.
  EXPECT_EQ(utl_binomial_coef(30, 15), 155117520);
  EXPECT_EQ(utl_binomial_coef(7, 0), 1);
  EXPECT_EQ(utl_binomial_coef(7, 7), 1);
  // Choosing more than n or fewer than 0 items gives 0, not an error.
  EXPECT_EQ(utl_binomial_coef(3, 5), 0);
  EXPECT_EQ(utl_binomial_coef(3, -1), 0);
}

TEST(Gamma, IncompleteGammaOnBothSidesOfTheSwitch) {
  // The series is meant for x < a + 1 and the continued fraction for x > a + 1. The first two
  // cases fall to the series (0.3 < 1.5 and 1 < 3.5), the last two to the fraction (5 > 3.5 and 12
  // > 11).
  struct Case {
    double a, x, p;
  } cases[] = {
      {0.5, 0.3, gamma_p_closed(0.5, 0.3)},
      {2.5, 1, gamma_p_closed(2.5, 1)},
      {2.5, 5, gamma_p_closed(2.5, 5)},
      {10, 12, gamma_p_closed(10, 12)},
  };
  for (const Case &c : cases) {
    EXPECT_NEAR(utl_gamma_p(c.a, c.x), c.p, 1e-9 * c.p) << c.a << " " << c.x;
    EXPECT_NEAR(utl_gamma_q(c.a, c.x), 1 - c.p, 1e-9 * (1 - c.p)) << c.a << " " << c.x;
  }
  // For a = 1 the switch lies at x = 2, so 1.9 and 2.1 straddle it.
  for (double x : {0.5, 1.9, 2.1, 6.})
    EXPECT_NEAR(utl_gamma_p(1, x), 1 - std::exp(-x), 1e-11) << x;
  EXPECT_EQ(utl_gamma_p(3, 0), 0);
  EXPECT_EQ(utl_gamma_q(3, 0), 1);
}

TEST(Gamma, SeriesAndFractionWarnOutsideTheirRange) {
  double value, gln;
  {
    Capture_log log;
    // x = 5 is beyond a + 1 = 2: the call warns but still converges to the right value. gln
    // receives log Gamma(1) = 0.
    utl_gamma_series(&value, &gln, 1, 5);
    EXPECT_EQ(log.text(), "warning: This function should be used for x<a+1.\n");
    EXPECT_NEAR(value, 1 - std::exp(-5.), 1e-11);
    EXPECT_NEAR(gln, 0, 1e-12);
  }
  {
    Capture_log log;
    const double q = utl_gamma_cf(&value, &gln, 3, 1);
    EXPECT_EQ(q, value);
    // Q(3, 1) = exp(-1) * (1 + 1 + 1/2) = 2.5 / e.
    EXPECT_NEAR(q, 2.5 / M_E, 1e-6);
    EXPECT_THAT(log.text(), ::testing::StartsWith("warning: This function should be used for x>a+1.\n"));
  }
  // With x equal to so large an a the terms shrink too slowly for 100 of them to suffice, and the
  // routine ends the program instead of returning a poor value.
  VARROW_EXPECT_ERROR_EXIT(utl_gamma_series(&value, &gln, 1e5, 1e5),
                           "^Error: a too large, ITMAX too small in routine gamma_series: "
                           "100000.000000, 100.\nExiting program.  \n$");
}

TEST(ErfInv, InvertsErfAcrossTheBranches) {
  struct Case {
    double y, x;
  } cases[] = {
      {0.1, erf_root(0.1)},   {0.5, erf_root(0.5)},     {0.7, erf_root(0.7)},
      {0.71, erf_root(0.71)}, {0.9, erf_root(0.9)},     {0.999, erf_root(0.999)},
      {-0.95, erf_root(-0.95)},
  };
  for (const Case &c : cases) EXPECT_NEAR(utl_erf_inv(c.y), c.x, 1e-9 * std::fabs(c.x)) << c.y;
  // Zero is checked apart from the table because a bound relative to x would be zero there.
  EXPECT_EQ(utl_erf_inv(0), 0);
  EXPECT_EQ(utl_erf_inv(1), INFINITY);
  EXPECT_EQ(utl_erf_inv(-1), -INFINITY);
  EXPECT_TRUE(std::isnan(utl_erf_inv(2)));
  EXPECT_TRUE(std::isnan(utl_erf_inv(NAN)));
}

TEST(Interpolate, MarksPointsOutsideTheData) {
  const double x[] = {0, 1, 2}, y[] = {0, 10, 20};
  const double x_new[] = {-1, 0, 0.5, 2, 3};
  double y_new[5];
  // Both end points belong to the range: 0 and 2 get values, while -1 and 3 become NaN.
  interpolate(x, y, 3, x_new, y_new, 5);
  EXPECT_TRUE(std::isnan(y_new[0]));
  EXPECT_EQ(y_new[1], 0);
  EXPECT_EQ(y_new[2], 5);
  EXPECT_EQ(y_new[3], 20);
  EXPECT_TRUE(std::isnan(y_new[4]));

  // New points in any order, and NaN points, with a bad value of -999.
  const double shuffled[] = {1.5, 0.25, NAN, 2, 1};
  // A numeric bad value also lets whole vectors be compared, since NaN never equals itself.
  interpolate_bad_val(x, y, 3, shuffled, y_new, 5, -999);
  EXPECT_EQ(std::vector<double>(y_new, y_new + 5), (std::vector<double>{15, 2.5, -999, 20, 10}));

  // Everything outside.
  const double far[] = {5, 6};
  interpolate_bad_val(x, y, 3, far, y_new, 2, -1);
  EXPECT_EQ(y_new[0], -1);
  EXPECT_EQ(y_new[1], -1);

  // A single data point matches only itself.
  const double x1[] = {1}, y1[] = {42}, at[] = {0, 1, 2};
  interpolate_bad_val(x1, y1, 1, at, y_new, 3, -7);
  EXPECT_EQ(std::vector<double>(y_new, y_new + 3), (std::vector<double>{-7, 42, -7}));
}

TEST(Interpolate, AbscissaeMustIncrease) {
  // A repeated abscissa counts as not increasing. The new point 1 lies in the valid interval from
  // 0 to 2, yet the call still ends the program.
  const double x[] = {0, 2, 2}, y[] = {0, 1, 2}, x_new[] = {1};
  double y_new[1];
  VARROW_EXPECT_ERROR_EXIT(interpolate(x, y, 3, x_new, y_new, 1),
                           "^Error: x values must be monotonically increasing\n");
}

TEST(PolyInterpolate, NevilleThroughThePoints) {
  const double xa[] = {0, 1, 2}, ya[] = {0, 1, 4};
  double dy;
  // The points lie on y = x^2, so 3 extrapolates to 9; the next call shows that the error estimate
  // may be left out by passing NULL.
  EXPECT_DOUBLE_EQ(poly_interpolate(xa, ya, 3, &dy, 3), 9);
  EXPECT_DOUBLE_EQ(poly_interpolate(xa, ya, 3, NULL, 0.5), 0.25);
  EXPECT_DOUBLE_EQ(poly_interpolate(xa, ya, 3, &dy, 1), 1);

  // A cubic through unevenly spaced points, evaluated at every position
  // relative to them.
  const double xc[] = {-1, 0.5, 2, 2.5, 4};
  double yc[5];
  auto cubic = [](double t) { return 2 - t + 0.5 * t * t * t; };
  for (int i = 0; i < 5; ++i) yc[i] = cubic(xc[i]);
  for (double t : {-2., -1., 0., 1.2, 2.2, 3.9, 5.}) {
    EXPECT_NEAR(poly_interpolate(xc, yc, 5, &dy, t), cubic(t), 1e-11) << t;
    EXPECT_NEAR(dy, 0, 1e-10) << t;  // the quartic term vanishes
  }

  // One point defines a constant, so the value at 7 is ya[0] = 0 with no error estimate to add.
  EXPECT_EQ(poly_interpolate(xa, ya, 1, &dy, 7), 0);
  EXPECT_EQ(dy, 0);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(std::isnan(poly_interpolate(NULL, ya, 3, &dy, 1)));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("requirement failed : (xa)"));

  // Equal abscissae would put a zero in a denominator of Neville's scheme.
  const double same[] = {1, 1};
  VARROW_EXPECT_ERROR_EXIT(poly_interpolate(same, ya, 2, &dy, 0), "^Error: Error in routine polint\n");
}

TEST(Polynomials, BasisAndHorner) {
  double p[4];
  poly_basis_funcs(p, 4, 3);
  EXPECT_EQ(std::vector<double>(p, p + 4), (std::vector<double>{1, 3, 9, 27}));
  const double c[] = {1, -2, 0, 0.5};
  // The second argument is the degree, not the number of coefficients: 1 - 2 * 2 + 0 * 4 + 0.5 *
  // 8. A degree of 0 or below yields just c[0].
  EXPECT_EQ(utl_poly_eval(c, 3, 2), 1 - 4 + 4);
  EXPECT_EQ(utl_poly_eval(c, 0, 2), 1);
  EXPECT_EQ(utl_poly_eval(c, -1, 2), 1);
}

namespace {

double square(double x, gpointer) { return x * x; }
double scaled_exp(double x, gpointer data) { return *(double *)data * std::exp(x); }
double zero(double, gpointer) { return 0; }
double not_a_number(double, gpointer) { return NAN; }

}  // namespace

TEST(Integrate, KnownIntegrals) {
  EXPECT_NEAR(utl_integrate(square, 0, 1), 1. / 3, 1e-3 / 3);
  double k = 2;
  EXPECT_NEAR(utl_integrate_with_data(scaled_exp, &k, 0, 1), 2 * (M_E - 1), 2e-3);
  EXPECT_NEAR(qtrap(scaled_exp, &k, 0, 1), 2 * (M_E - 1), 1e-4);
  // Swapping the limits changes the sign: the integral from -1 to 1 is 2/3.
  EXPECT_NEAR(utl_integrate(square, 1, -1), -2. / 3, 1e-3);

  // The first stage resets the running sum: an integration in between
  // changes nothing.
  const double first = utl_integrate(square, 0, 1);
  // These stages leave the running sum of another integrand behind, which the next integration
  // must discard.
  trapzd(scaled_exp, 0, 5, 1, &k);
  trapzd(scaled_exp, 0, 5, 2, &k);
  EXPECT_EQ(utl_integrate(square, 0, 1), first);

  // A zero integral, and an empty interval, have converged.
  EXPECT_EQ(utl_integrate(zero, 0, 1), 0);
  // The change between stages and the estimate are both 0, so a test for strictly less than a
  // fraction of the estimate would never pass.
  EXPECT_EQ(qtrap(zero, NULL, 0, 1), 0);
  EXPECT_EQ(utl_integrate(square, 2, 2), 0);
}

TEST(Integrate, TrapezoidStagesRefineTheRunningSum) {
  EXPECT_EQ(trapzd(square, 0, 2, 1, NULL), 4);    // (2/2)(0 + 4)
  EXPECT_EQ(trapzd(square, 0, 2, 2, NULL), 3);    // (4 + 2 * 1) / 2
  // The midpoints add 0.25 + 2.25 = 2.5, and (3 + 1 * 2.5) / 2 = 2.75. This holds only because
  // stages 1 and 2 ran just before.
  EXPECT_EQ(trapzd(square, 0, 2, 3, NULL), 2.75); // midpoints 0.5 and 1.5
}

// An integrand that integrates: g(x) = integral of t from 0 to x = x^2 / 2.
double inner_romberg(double x, gpointer) {
  // The outer rule evaluates its end points, so at x = 0 this integrates over an empty interval
  // and relies on that case converging.
  return utl_integrate([](double t, gpointer) { return t; }, 0, x);
}
double inner_trapezoid(double x, gpointer) {
  return qtrap([](double t, gpointer) { return t; }, NULL, 0, x);
}

TEST(Integrate, AnIntegrandMayItselfIntegrate) {
  // The integral of x^2 / 2 from 0 to 1 is 1/6; every trapezoid stage of a
  // polynomial of degree 2 is exact to rounding after extrapolation.
  EXPECT_NEAR(utl_integrate(inner_romberg, 0, 1), 1. / 6, 1e-12);
  // Without extrapolation the trapezoid rule keeps a visible error on x^2 / 2, hence the looser
  // bound of 4e-5 of the result.
  EXPECT_NEAR(qtrap(inner_trapezoid, NULL, 0, 1), 1. / 6, 1e-5 / 6 * 4);
}

TEST(Integrate, ThreadsIntegrateAtOnceWithTheResultsOfOne) {
  constexpr int kThreads = 8, kRounds = 200;
  std::vector<double> k(kThreads), alone(kThreads), trapezoid(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    // Each thread gets its own factor and upper limit, so a sum mixed with another thread's would
    // give a different result. The references are computed before any thread starts.
    k[t] = 1. + t;
    alone[t] = utl_integrate_with_data(scaled_exp, &k[t], 0, 1 + t);
    trapezoid[t] = qtrap(scaled_exp, &k[t], 0, 1 + t);
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        // Equality is exact on purpose: the same arithmetic on undisturbed state must repeat to
        // the last bit.
        if (utl_integrate_with_data(scaled_exp, &k[t], 0, 1 + t) != alone[t]) mismatches++;
        if (qtrap(scaled_exp, &k[t], 0, 1 + t) != trapezoid[t]) mismatches++;
        if (utl_factorial_log(40 + t) != std::lgamma(41. + t) &&
            rel(utl_factorial_log(40 + t), std::lgamma(41. + t)) > 1e-9)
          mismatches++;
      }
    });
  // Joining must come before mismatches is read and before the vectors captured by reference go
  // out of scope.
  for (std::thread &th : threads) th.join();
  EXPECT_EQ(mismatches, 0);
}

TEST(Integrate, NoConvergenceEndsTheProgram) {
  // Comparisons with NaN are false, so the convergence test cannot pass and the steps run out.
  VARROW_EXPECT_ERROR_EXIT(utl_integrate(not_a_number, 0, 1),
                           "^Error: Too many steps in routine integrate\n");
  VARROW_EXPECT_ERROR_EXIT(qtrap(not_a_number, NULL, 0, 1),
                           "^Error: Too many steps in routine qtrap\n");
}
