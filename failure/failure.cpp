/*
 * Finds the factor of safety of a slide along the base of a whole cube by the method of slices.
 * fail_get_cube_fos turns each column into a slice and hands a NULL-terminated list of the inner
 * ones to rtsafe_fos, which searches for the F where factor_of_safety gives zero. The strength
 * mobilised depends on F itself, hence a root search and not one division. Negative results are
 * codes, not factors: -2 for a cube without sediment, -1 for bad arguments or no root found.
 */
#include "failure.h"

#include <cmath>
#include <vector>

#include "bsn_cell_props.h"
#include "bsn_constants.h"
#include "bsn_cube_query.h"
#include "bsn_cube_wide.h"
#include "utl_error.h"

namespace {

constexpr int kMaxIterations = 1000;

// The earthquake of a whole-cube slide acts at pi/64 from the vertical.
constexpr double kCosPi64 = 0.9987954562051724;
constexpr double kSinPi64 = 0.049067674327418015;
constexpr double kCubeGravity = 9.81;  // the whole-cube weight is taken at standard gravity
constexpr double kCubeFosLow = 0.005;
constexpr double kCubeFosHigh = 200.;
constexpr double kCubeFosTolerance = 0.01;

}  // namespace

void factor_of_safety(gconstpointer data, double F, double *f, double *df) {
  const auto *slices = static_cast<Fail_slice *const *>(data);
  const double g = bsn_gravity();
  double resisting = 0.;
  double resisting_slope = 0.;
  double driving = 0.;
  gboolean any = FALSE;
  for (Fail_slice *const *s = slices; s && *s; ++s) {
    any = TRUE;
    const Fail_slice &sl = **s;
    // The vertical part of the quake lightens the slice: with quake_v a tenth of g, w_v is 0.9 of
    // the weight.
    const double w_v = sl.weight * (1. - sl.quake_v / g);
    const double q_h = (sl.quake_h / g) * sl.weight;
    const double alpha = sl.base_angle;
    const double tan_phi = std::tan(sl.friction_angle);
    // Q_h sin(alpha) is subtracted from stresses as a force (see the header).
    const double n = sl.width *
                     (sl.cohesion + (w_v / sl.width - sl.pore_pressure - q_h * std::sin(alpha)) *
                                        tan_phi) /
                     std::cos(alpha);
    const double m = tan_phi * std::tan(alpha);
    resisting += n / (1. + m / F);
    // Derivative of n / (1 + m / F), that is of n * F / (F + m), with respect to F; it must change
    // together with the line above.
    resisting_slope += n * m / ((F + m) * (F + m));
    driving += w_v * std::sin(alpha) + q_h * std::cos(alpha);
  }
  // NaN marks an empty list, which rtsafe_fos turns into -1.
  if (f) *f = any ? resisting / driving - F : NAN;
  if (df) *df = any ? resisting_slope / driving - 1. : NAN;
}

double rtsafe_fos(Fail_root_func fn, gconstpointer data, double x1, double x2, double xacc) {
  double fl = 0., fh = 0., df = 0.;
  fn(data, x1, &fl, &df);
  fn(data, x2, &fh, &df);
  // A NaN end brackets nothing.
  if (std::isnan(fl) || std::isnan(fh)) return -1.;
  if ((fl > 0. && fh > 0.) || (fl < 0. && fh < 0.)) return -1.;
  if (fl == 0.) return x1;
  if (fh == 0.) return x2;

  double xl = x1, xh = x2;
  // Keeps f negative at xl and positive at xh, so xl may be the larger number: if f is positive at
  // 0.005 and negative at 200, xl starts at 200.
  if (fl > 0.) std::swap(xl, xh);
  double rts = 0.5 * (x1 + x2);
  double dxold = std::fabs(x2 - x1);
  double dx = dxold;
  double f = 0.;
  fn(data, rts, &f, &df);
  for (int j = 0; j < kMaxIterations; ++j) {
    if (std::isnan(f) || std::isnan(df)) return -1.;
    // Bisects when the Newton step would leave the bracket or exceeds half of dxold. A zero df
    // makes the first product f * f, so the division below is not reached with it.
    if (((rts - xh) * df - f) * ((rts - xl) * df - f) >= 0. ||
        std::fabs(2. * f) > std::fabs(dxold * df)) {
      dxold = dx;
      dx = 0.5 * (xh - xl);
      rts = xl + dx;
      // The step is too small to change rts, so no closer value can be represented.
      if (xl == rts) return rts;
    } else {
      dxold = dx;
      dx = f / df;
      const double before = rts;
      rts -= dx;
      if (before == rts) return rts;
    }
    if (std::fabs(dx) < xacc) return rts;
    fn(data, rts, &f, &df);
    if (f < 0.)
      xl = rts;
    else
      xh = rts;
  }
  return -1.;
}

double fail_get_cube_fos(const Bsn_cube *cube, const Fail_const *consts) {
  utl_check_requirement_or_return_text(cube != NULL, "cube", -1.);
  utl_check_requirement_or_return_text(consts != NULL, "consts", -1.);
  const gint32 n = bsn_cube_size(cube);
  double total = 0.;
  for (gint32 k = 0; k < n; ++k) total += bsn_column_thickness(bsn_cube_col(cube, k));
  if (total <= 0.) return -2.;

  const double dy = bsn_cube_y_res(cube);
  const double a = bsn_cube_quake(cube);
  std::vector<Fail_slice> slices(static_cast<size_t>(n));
  for (gint32 k = 0; k < n; ++k) {
    const Bsn_column *col = bsn_cube_col(cube, k);
    Fail_slice &s = slices[static_cast<size_t>(k)];
    const double t = bsn_column_thickness(col);
    // The base slope runs to the next column, and for the last column from the one before; a
    // single column has neither and gets angle 0.
    const gint32 next = k + 1 < n ? k + 1 : k;
    const gint32 from = k + 1 < n ? k : k - 1;
    s.height = t;
    s.cohesion = consts->cohesion;
    s.friction_angle = consts->friction_angle;
    s.base_angle = from >= 0 ? std::fabs(std::atan((bsn_column_base_height(bsn_cube_col(cube, next)) -
                                                    bsn_column_base_height(bsn_cube_col(cube, from))) /
                                                   dy))
                             : 0.;
    s.quake_v = a * kCosPi64;
    s.quake_h = a * kSinPi64;
    s.width = dy;
    s.weight = t > 0. ? t * dy * (bsn_column_top_rho(col, t) - consts->rho_w) * kCubeGravity : 0.;
    const Bsn_cell *bottom = bsn_column_nth_cell(col, 0);
    const double u =
        bottom && t > 0. ? bsn_cell_excess_pressure(bottom, bsn_column_water_pressure(col)) : 0.;
    // Capped at the weight per unit width, so pore pressure alone cannot make the effective stress
    // negative.
    s.pore_pressure = std::min(u, s.weight / dy);
  }
  // The two end columns bound the slide and carry no slice.
  std::vector<Fail_slice *> list;
  // Five columns give slices 1 to 3; fewer than three give an empty list and so -1. The pointers
  // stay valid because slices is not resized.
  for (gint32 k = 1; k + 1 < n; ++k) list.push_back(&slices[static_cast<size_t>(k)]);
  list.push_back(NULL);
  return rtsafe_fos(factor_of_safety, list.data(), kCubeFosLow, kCubeFosHigh, kCubeFosTolerance);
}
