#include "utl_num_special.h"

#include <float.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "utl_error.h"
#include "utl_num.h"

namespace {

constexpr int gamma_itmax = 100;
constexpr double gamma_eps = 1e-12;

// 0! .. 32!, each entry the one before times its index.  Made once, on
// first use (a function-local static is made exactly once, whichever thread
// comes first), and only read afterwards: safe from any thread.
const std::array<double, 33> &fact_table() {
  static const std::array<double, 33> table = [] {
    std::array<double, 33> t{1, 1, 2, 6, 24};
    for (int n = 5; n <= 32; ++n) t[n] = t[n - 1] * n;
    return t;
  }();
  return table;
}

// ln n! for 0 <= n <= 100 (entries 0 and 1 are 0), made once as above.
const std::array<double, 101> &fact_log_table() {
  static const std::array<double, 101> table = [] {
    std::array<double, 101> t{};
    for (int n = 2; n <= 100; ++n) t[n] = utl_gamma_log((double)n + 1.);
    return t;
  }();
  return table;
}

// The running sum of trapzd, one per thread.  The integrators keep their
// own sum per call, so that integrations on several threads, or one inside
// the integrand of another, do not disturb each other.
thread_local double trapezoid_sum = 0;

// Stage n of the extended trapezoidal rule on the running sum `sum`.
double trapezoid_stage(Utl_integrand f, double a, double b, gint64 n, gpointer data,
                       double &sum) {
  if (n <= 1) {
    sum = 0.5 * (b - a) * (f(a, data) + f(b, data));
    return sum;
  }
  gint64 tnm = 1;
  for (gint64 j = 2; j < n; ++j) tnm <<= 1;
  const double del = (b - a) / (double)tnm;
  double x = a + 0.5 * del;
  double s = 0;
  for (gint64 j = 0; j < tnm; ++j, x += del) s += f(x, data);
  sum = 0.5 * (sum + (b - a) * s / (double)tnm);
  return sum;
}

void log_error(const char *text) { g_log(NULL, G_LOG_LEVEL_ERROR, "%s", text); }

}  // namespace

double utl_log2(double x) { return std::log(x) / 0.6931471805599453; }

double utl_gamma_log(double x) {
  static const double cof[6] = {76.18009172947146,     -86.50532032941678,
                                24.01409824083091,     -1.231739572450155,
                                0.1208650973866179e-2, -0.5395239384953e-5};
  double y = x;
  double tmp = x + 5.5;
  tmp -= (x + 0.5) * std::log(tmp);
  double ser = 1.000000000190015;
  for (double c : cof) ser += c / ++y;
  return -tmp + std::log(2.5066282746310007 * ser / x);
}

double utl_gamma_p(double a, double x) {
  utl_check_requirement(x >= 0);
  utl_check_requirement(a >= 0);
  double gln;
  if (x < a + 1) {
    double gamser;
    utl_gamma_series(&gamser, &gln, a, x);
    return gamser;
  }
  double gammcf;
  utl_gamma_cf(&gammcf, &gln, a, x);
  return 1. - gammcf;
}

double utl_gamma_q(double a, double x) {
  utl_check_requirement(x >= 0);
  utl_check_requirement(a >= 0);
  double gln;
  if (x < a + 1) {
    double gamser;
    utl_gamma_series(&gamser, &gln, a, x);
    return 1. - gamser;
  }
  double gammcf;
  utl_gamma_cf(&gammcf, &gln, a, x);
  return gammcf;
}

void utl_gamma_series(double *gamser, double *gln, double a, double x) {
  if (a + 1 < x) g_log(NULL, G_LOG_LEVEL_WARNING, "This function should be used for x<a+1.");
  utl_check_requirement(x >= 0);
  *gln = utl_gamma_log(a);
  if (utl_compare_dbl(x, 0, 1e-12)) {
    *gamser = 0;
    return;
  }
  double ap = a;
  double del = 1. / a;
  double sum = del;
  for (int n = 1; n <= gamma_itmax; ++n) {
    ap += 1;
    del *= x / ap;
    sum += del;
    if (std::fabs(del) < std::fabs(sum) * gamma_eps) {
      *gamser = sum * std::exp(-x + a * std::log(x) - *gln);
      return;
    }
  }
  g_log(NULL, G_LOG_LEVEL_ERROR, "a too large, ITMAX too small in routine gamma_series: %f, %d.",
        a, gamma_itmax);
  *gamser = sum * std::exp(-x + a * std::log(x) - *gln);
}

double utl_gamma_cf(double *gammcf, double *gln, double a, double x) {
  if (x < a + 1) g_log(NULL, G_LOG_LEVEL_WARNING, "This function should be used for x>a+1.");
  *gln = utl_gamma_log(a);
  // The modified Lentz method.
  constexpr double fpmin = DBL_MIN;
  double b = x + 1 - a;
  double c = 1. / fpmin;
  double d = 1. / b;
  double h = d;
  int i;
  for (i = 1; i <= gamma_itmax; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < fpmin) d = fpmin;
    c = b + an / c;
    if (std::fabs(c) < fpmin) c = fpmin;
    d = 1. / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1.) < gamma_eps) break;
  }
  if (i > gamma_itmax)
    g_log(NULL, G_LOG_LEVEL_WARNING, "a (%f) too large, ITMAX (%d) too small in gamma_cf", a,
          gamma_itmax);
  *gammcf = std::exp(-x + a * std::log(x) - *gln) * h;
  return *gammcf;
}

double utl_factorial(gint64 n) {
  if (n < 0) return utl_nan();
  if (n > 32) return std::exp(utl_gamma_log((double)n + 1.));
  return fact_table()[(size_t)n];
}

double utl_factorial_log(gint64 n) {
  if (!utl_check_requirement(n >= 0)) return 0;
  if (n <= 1) return 0;
  if (n <= 100) return fact_log_table()[(size_t)n];
  return utl_gamma_log((double)n + 1.);
}

double utl_binomial_coef(gint64 n, gint64 k) {
  if (k < 0 || k > n) return 0;
  return std::floor(
      std::exp(utl_factorial_log(n) - utl_factorial_log(k) - utl_factorial_log(n - k)) + 0.5);
}

double utl_erf_inv(double y) {
  if (y == -1) return -INFINITY;
  if (y == 1) return INFINITY;
  if (!(std::fabs(y) <= 1)) return utl_nan();

  double x;
  if (std::fabs(y) <= 0.7) {
    const double z = y * y;
    x = y * (((-0.140543331 * z + 0.914624893) * z - 1.645349621) * z + 0.886226899) /
        ((((0.012229801 * z - 0.329097515) * z + 1.442710462) * z - 2.118377725) * z + 1);
  } else {
    const double z = std::sqrt(-std::log((1 - std::fabs(y)) / 2));
    x = (((1.641345311 * z + 3.429567803) * z - 1.624906493) * z - 1.970840454) /
        ((1.6370678 * z + 3.5438892) * z + 1);
    if (y < 0) x = -x;
  }
  // One Halley step; 1.128... is 2 / sqrt(pi).
  const double e = (std::erf(x) - y) / (1.1283791670955126 * std::exp(-x * x));
  return x - e / (1 + x * e);
}

void interpolate_bad_val(const double *x, const double *y, gint64 len, const double *x_new,
                         double *y_new, gint64 len_new, double bad_val) {
  if (!y_new || len_new < 1) return;
  for (gint64 i = 0; i < len_new; ++i) y_new[i] = bad_val;
  if (!x || !y || !x_new || len < 1) return;

  for (gint64 i = 0; i + 1 < len; ++i)
    if (!(x[i] < x[i + 1])) {
      log_error("x values must be monotonically increasing");
      utl_mark_unreachable();
      return;
    }

  if (len == 1) {
    for (gint64 k = 0; k < len_new; ++k)
      if (x_new[k] == x[0]) y_new[k] = y[0];
    return;
  }

  // The interval of the last point is the start of the search for the next,
  // so points in increasing order are found in one pass.
  gint64 i = 1;
  for (gint64 k = 0; k < len_new; ++k) {
    const double xk = x_new[k];
    if (!(xk >= x[0] && xk <= x[len - 1])) continue;
    if (xk < x[i - 1]) i = 1;
    while (xk > x[i]) ++i;
    y_new[k] = y[i - 1] + (y[i] - y[i - 1]) / (x[i] - x[i - 1]) * (xk - x[i - 1]);
  }
}

void interpolate(const double *x, const double *y, gint64 len, const double *x_new,
                 double *y_new, gint64 len_new) {
  interpolate_bad_val(x, y, len, x_new, y_new, len_new, utl_nan());
}

double poly_interpolate(const double *xa, const double *ya, gint64 n, double *dy, double x) {
  const bool have_xa = utl_check_requirement(xa);
  const bool have_ya = utl_check_requirement(ya);
  if (dy) *dy = utl_nan();
  if (!have_xa || !have_ya || n < 1) return utl_nan();

  std::vector<double> c(ya, ya + n);
  std::vector<double> d(ya, ya + n);
  gint64 s0 = 0;
  double dif = std::fabs(x - xa[0]);
  for (gint64 i = 1; i < n; ++i) {
    const double dift = std::fabs(x - xa[i]);
    if (dift < dif) {
      s0 = i;
      dif = dift;
    }
  }
  double y = ya[s0];
  double last = 0;
  gint64 s = s0 - 1;
  // Walks the tableau from the nearest point; s stays within the columns of
  // c and d that are left after each step.
  for (gint64 m = 1; m < n; ++m) {
    for (gint64 i = 0; i < n - m; ++i) {
      const double ho = xa[i] - x;
      const double hp = xa[i + m] - x;
      const double w = c[i + 1] - d[i];
      double den = ho - hp;
      if (den == 0) {
        log_error("Error in routine polint");
        return utl_nan();
      }
      den = w / den;
      d[i] = hp * den;
      c[i] = ho * den;
    }
    if (2 * s < n - m - 1) {
      last = c[s + 1];
    } else {
      last = d[s];
      --s;
    }
    y += last;
  }
  if (dy) *dy = last;
  return y;
}

void poly_basis_funcs(double *p, gint64 np, double x) {
  if (!p || np < 1) return;
  p[0] = 1;
  for (gint64 j = 1; j < np; ++j) p[j] = p[j - 1] * x;
}

double utl_poly_eval(const double *p, gint64 order, double x) {
  if (!utl_check_requirement(p)) return utl_nan();
  if (order < 1) return p[0];
  double v = p[order];
  for (gint64 j = order - 1; j >= 0; --j) v = v * x + p[j];
  return v;
}

double trapzd(Utl_integrand f, double a, double b, gint64 n, gpointer data) {
  return trapezoid_stage(f, a, b, n, data, trapezoid_sum);
}

double qtrap(Utl_integrand f, gpointer data, double a, double b) {
  double olds = -1e30;
  double sum = 0;
  for (gint64 j = 1; j <= 20; ++j) {
    const double s = trapezoid_stage(f, a, b, j, data, sum);
    // An integral that is exactly zero has converged too.
    if (std::fabs(s - olds) < 1e-5 * std::fabs(olds) || (s == 0 && olds == 0)) return s;
    olds = s;
  }
  log_error("Too many steps in routine qtrap");
  return 0;
}

double utl_integrate_with_data(Utl_integrand f, gpointer data, double a, double b) {
  constexpr int jmax = 20;
  constexpr int k = 5;
  double s[jmax];
  double h[jmax + 1];
  h[0] = 1;
  double sum = 0;
  for (int j = 0; j < jmax; ++j) {
    s[j] = trapezoid_stage(f, a, b, j + 1, data, sum);
    if (j + 1 >= k) {
      double dss;
      const double ss = poly_interpolate(&h[j + 1 - k], &s[j + 1 - k], k, &dss, 0.);
      if (std::fabs(dss) < 0.001 * std::fabs(ss) || (ss == 0 && dss == 0)) return ss;
    }
    h[j + 1] = 0.25 * h[j];
  }
  log_error("Too many steps in routine integrate");
  return 0;
}

double utl_integrate(Utl_integrand f, double a, double b) {
  return utl_integrate_with_data(f, NULL, a, b);
}

namespace {

// ---- The normal quantile of a logarithm ----

constexpr double kLogSqrt2Pi = 0.918938533204672741780329736406;  // ln sqrt(2 pi)
// Below this z the lower tail comes from its asymptotic series, whose
// first neglected term there is 2e-14 of the tail; std::erfc would
// underflow near z = -37.5.
constexpr double kSeriesBelow = -30;
constexpr int kMaxNewtonSteps = 60;

// ln phi(z), phi the standard normal density.
double log_density(double z) { return -0.5 * z * z - kLogSqrt2Pi; }

// ln Phi(z) for z <= 0.
double log_lower_tail(double z) {
  if (z > kSeriesBelow) return std::log(0.5 * std::erfc(-z / G_SQRT2));
  // Phi(z) = phi(z) / |z| (1 - r + 3 r^2 - 15 r^3 + 105 r^4 - 945 r^5 ...),
  // r = 1 / z^2.
  const double r = 1. / (z * z);
  const double series = 1. - r * (1. - 3. * r * (1. - 5. * r * (1. - 7. * r * (1. - 9. * r))));
  return log_density(z) - std::log(-z) + std::log(series);
}

// The z <= 0 with ln Phi(z) = log_p, for log_p <= ln 1/2.  ln Phi is
// increasing and concave (the normal law is log-concave), so Newton's
// steps from a start left of the root climb to it without overshooting.
// The start -sqrt(-2 log_p) lies left of it: there Phi(z) < phi(z) / |z| =
// p / (|z| sqrt(2 pi)) < p, as |z| >= sqrt(2 ln 2) > 1 / sqrt(2 pi).
double lower_quantile(double log_p) {
  double z = -std::sqrt(-2. * log_p);
  for (int k = 0; k < kMaxNewtonSteps; ++k) {
    const double g = log_lower_tail(z);
    // phi(z) / Phi(z), the slope of ln Phi.
    const double slope = std::exp(log_density(z) - g);
    const double step = (log_p - g) / slope;
    z += step;
    if (!(std::fabs(step) > 4. * DBL_EPSILON * std::max(1., std::fabs(z)))) break;
  }
  return z;
}

}  // namespace

double utl_normal_quantile_of_log(double log_p) {
  if (std::isnan(log_p) || log_p > 0) return std::numeric_limits<double>::quiet_NaN();
  if (log_p == 0) return std::numeric_limits<double>::infinity();
  if (std::isinf(log_p)) return -std::numeric_limits<double>::infinity();
  if (log_p <= -G_LN2) return lower_quantile(log_p);
  // The upper half by symmetry, from 1 - p = -expm1(ln p) without the
  // cancellation of 1 - p.
  return -lower_quantile(std::log(-std::expm1(log_p)));
}
