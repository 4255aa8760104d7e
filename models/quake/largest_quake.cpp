#include "largest_quake.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "utl_error.h"

namespace {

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

double quake_normal_quantile_of_log(double log_p) {
  if (std::isnan(log_p) || log_p > 0) return std::numeric_limits<double>::quiet_NaN();
  if (log_p == 0) return std::numeric_limits<double>::infinity();
  if (std::isinf(log_p)) return -std::numeric_limits<double>::infinity();
  if (log_p <= -G_LN2) return lower_quantile(log_p);
  // The upper half by symmetry, from 1 - p = -expm1(ln p) without the
  // cancellation of 1 - p.
  return -lower_quantile(std::log(-std::expm1(log_p)));
}

double quake_largest_log_normal(GRand *rand, double mu, double sigma, double n) {
  if (!utl_check_requirement(n > 0)) return 0;
  double u;
  do u = rand ? g_rand_double(rand) : g_random_double();
  while (u == 0);
  // ln Phi(z) = ln u / n: the quantile of u under F.
  const double z = quake_normal_quantile_of_log(std::log(u) / n);
  return sigma == 0 ? std::exp(mu) : std::exp(mu + sigma * z);
}
