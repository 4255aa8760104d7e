// The two decisions of a debris-flow step that the step takes without a
// division where the quotient lies clear of the decision: which bathymetry
// point lies under a node, and in which regime the plug's velocity falls
// against the mean velocity.  Private to the model and its tests; each
// answer is that of the quotient itself.
#ifndef DEBRIX_INTERNAL_H
#define DEBRIX_INTERNAL_H

#include <glib.h>

#include <cmath>

// A quotient within this fraction of its operands of a decision's edge is
// taken by division: far above the few roundings that a product carries.
constexpr double kDebrixClear = 1e-12;

// The bathymetry point under position x: the integer part of its distance
// in spacings dx from the first point x0, -1 before the profile (or for
// NaN) and L beyond it.  inverse_dx is 1 / dx; the product stands for the
// quotient unless it lies within kDebrixClear of a whole number.
inline gint debrix_bathymetry_index(double x, double x0, double dx, double inverse_dx, gint L) {
  const double w = x - x0;
  double q = std::trunc(w * inverse_dx);
  const double rest = w * inverse_dx - q;
  if (!(std::fabs(rest) > kDebrixClear * (std::fabs(q) + 1.) &&
        std::fabs(rest) < 1. - kDebrixClear * (std::fabs(q) + 1.)))
    q = std::trunc(w / dx);
  if (!(q >= 0.)) return -1;
  if (q >= L) return L;
  return static_cast<gint>(q);
}

// How the ratio u / u_plug of a node's new velocities compares with 2/3
// and with 1: at most 2/3 (the plug more than half again as fast as the
// mean flow), at least 1 (the plug no faster), or between.  A ratio clear
// of both is placed by the signs of u - (2/3) u_plug and u - u_plug.
enum class Debrix_plug { too_fast, too_slow, within };

inline Debrix_plug debrix_plug_regime(double u, double u_plug) {
  const double below_low = u - 2. / 3. * u_plug, below_one = u - u_plug;
  const double clear = kDebrixClear * (std::fabs(u) + std::fabs(u_plug));
  bool at_most_low, at_least_one;
  if (u_plug != 0. && std::fabs(below_low) > clear && std::fabs(below_one) > clear) {
    at_most_low = u_plug > 0. ? below_low < 0. : below_low > 0.;
    at_least_one = u_plug > 0. ? below_one > 0. : below_one < 0.;
  } else {
    const double ratio = u / u_plug;
    at_most_low = ratio <= 2. / 3.;
    at_least_one = ratio >= 1.;
  }
  if (at_most_low) return Debrix_plug::too_fast;
  return at_least_one ? Debrix_plug::too_slow : Debrix_plug::within;
}

#endif
