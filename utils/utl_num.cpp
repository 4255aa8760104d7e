#include "utl_num.h"

#include <float.h>

#include <cmath>
#include <cstdint>

namespace {

// |a-b| / r guarded against overflow and underflow.
double guarded_quotient(double d, double r, double diff) {
  if (r < 1 && r * DBL_MAX < d) return DBL_MAX;
  if (diff == 0) return 0;
  if (r > 1 && r * DBL_MIN > d) return 0;
  return d / r;
}

// Rounds to the nearest whole number, halves away from zero, in 64 bits so
// that large ages over short intervals do not overflow.
double round_half_away(double x) { return x > 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5); }

}  // namespace

gboolean utl_compare_dbl(double a, double b, double eps) {
  const double diff = a - b;
  const double d = std::fabs(diff);
  return guarded_quotient(d, std::fabs(a), diff) <= eps &&
         guarded_quotient(d, std::fabs(b), diff) <= eps;
}

double utl_safe_dbl_division(double a, double b) {
  if (b < 1 && b * DBL_MAX < a) return DBL_MAX;
  if (a == 0) return 0;
  if (b > 1 && b * DBL_MIN > a) return 0;
  return a / b;
}

double utl_nan(void) { return g_strtod("NAN", NULL); }

gboolean utl_isnan(double x) { return x != x; }

gboolean utl_is_even(int n) { return (n & 1) == 0; }

double utl_round(double x, double step) {
  if (utl_compare_dbl(x, 0, 1e-12)) return 0;
  return round_half_away(x / step) * step;
}

int utl_round_to_int(double x, int n) {
  if (utl_compare_dbl(x, 0, 1e-12)) return 0;
  const double whole = round_half_away(x / n);
  const double product = whole * n;
  if (!(product < 2147483647.5 && product > -2147483648.5))
    return product > 0 ? G_MAXINT : G_MININT;
  return (int)product;
}

double utl_reduce_angle(double a) { return a - 2. * G_PI * std::floor((a + G_PI) / (2. * G_PI)); }
