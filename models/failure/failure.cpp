#include "failure.h"

#include <cmath>
#include <vector>

#include "bsn_cell_props.h"
#include "bsn_constants.h"
#include "bsn_cube_query.h"
#include "bsn_cube_wide.h"
#include "utl_error.h"
#include "utl_num_solve.h"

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

namespace {

// The sums of f(F): resisting (sum of N / (1 + m / F)), its slope in F and
// driving (sum of D); FALSE for an empty slice list.
bool slice_sums(Fail_slice *const *slices, double F, double *resisting, double *resisting_slope,
                double *driving) {
  const double g = bsn_gravity();
  *resisting = *resisting_slope = *driving = 0.;
  bool any = false;
  for (Fail_slice *const *s = slices; s && *s; ++s) {
    any = true;
    const Fail_slice &sl = **s;
    const double w_v = sl.weight * (1. - sl.quake_v / g);
    const double q_h = (sl.quake_h / g) * sl.weight;
    const double alpha = sl.base_angle;
    const double tan_phi = std::tan(sl.friction_angle);
    // Normal force from the slice's vertical balance: the horizontal
    // earthquake force has no part in it.
    const double n =
        sl.width * (sl.cohesion + (w_v / sl.width - sl.pore_pressure) * tan_phi) / std::cos(alpha);
    const double m = tan_phi * std::tan(alpha);
    *resisting += n / (1. + m / F);
    *resisting_slope += n * m / ((F + m) * (F + m));
    *driving += w_v * std::sin(alpha) + q_h * std::cos(alpha);
  }
  return any;
}

}  // namespace

void factor_of_safety(gconstpointer data, double F, double *f, double *df) {
  const auto *slices = static_cast<Fail_slice *const *>(data);
  double resisting, resisting_slope, driving;
  const bool any = slice_sums(slices, F, &resisting, &resisting_slope, &driving);
  if (f) *f = any ? resisting / driving - F : NAN;
  if (df) *df = any ? resisting_slope / driving - 1. : NAN;
}

namespace {

// A root function of this model, called as the utility library's solvers
// call theirs.
struct Root_call {
  Fail_root_func fn;
  gconstpointer data;
};

void call_root_func(double x, double *f, double *df, gpointer call) {
  const Root_call *c = static_cast<const Root_call *>(call);
  c->fn(c->data, x, f, df);
}

}  // namespace

double rtsafe_fos(Fail_root_func fn, gconstpointer data, double x1, double x2, double xacc) {
  Root_call call = {fn, data};
  Utl_root_status status;
  const double root =
      utl_rtsafe_bounded(call_root_func, &call, x1, x2, xacc, kMaxIterations, &status);
  return status == UTL_ROOT_FOUND && !std::isnan(root) ? root : -1.;
}

double fail_slices_fos(Fail_slice *const *slices, double low, double high, double xacc) {
  const double root = rtsafe_fos(factor_of_safety, slices, low, high, xacc);
  if (root >= 0.) return root;
  double f_low, f_high, resisting, slope, driving;
  factor_of_safety(slices, low, &f_low, NULL);
  factor_of_safety(slices, high, &f_high, NULL);
  if (f_low < 0. && f_high < 0. && slice_sums(slices, low, &resisting, &slope, &driving) &&
      driving > 0.)
    return low;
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
    const gint32 next = k + 1 < n ? k + 1 : k;
    const gint32 from = k + 1 < n ? k : k - 1;
    s.height = t;
    s.cohesion = consts->cohesion;
    s.friction_angle = consts->friction_angle;
    s.base_angle = from >= 0
                       ? std::fabs(std::atan((bsn_column_base_height(bsn_cube_col(cube, next)) -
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
    s.pore_pressure = std::min(u, s.weight / dy);
  }
  // The two end columns bound the slide and carry no slice.
  std::vector<Fail_slice *> list;
  for (gint32 k = 1; k + 1 < n; ++k) list.push_back(&slices[static_cast<size_t>(k)]);
  list.push_back(NULL);
  return fail_slices_fos(list.data(), kCubeFosLow, kCubeFosHigh, kCubeFosTolerance);
}
