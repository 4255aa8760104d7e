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
constexpr double kCubeGravity = BSN_EARTH_GRAVITY;  // the whole-cube weight, at fixed gravity
constexpr double kCubeFosLow = 0.005;
constexpr double kCubeFosHigh = 200.;
constexpr double kCubeFosTolerance = 0.01;

}  // namespace

namespace {

Fail_quake_share quake_share(const Fail_slice &sl, double g) {
  return {1. - sl.quake_v / g, sl.quake_h / g};
}

// The terms of one slice and its D, tan_phi being the tangent of its
// friction angle and quake the shares of its earthquake.
Fail_slice_terms slice_terms(const Fail_slice &sl, double tan_phi, const Fail_quake_share &quake,
                             double *driving) {
  const double w_v = sl.weight * quake.vertical;
  const double q_h = quake.horizontal * sl.weight;
  const double alpha = sl.base_angle;
  // Normal force from the slice's vertical balance: the horizontal
  // earthquake force has no part in it.
  const double n =
      sl.width * (sl.cohesion + (w_v / sl.width - sl.pore_pressure) * tan_phi) / std::cos(alpha);
  const double m = tan_phi * std::tan(alpha);
  *driving = w_v * std::sin(alpha) + q_h * std::cos(alpha);
  return {n, m, n * m};
}

// Adds a slice's share of the sums of f(F) and f'(F) at F: N / (1 + m / F)
// to *resisting, N m / (F + m)^2 to *slope.
inline void add_terms(const Fail_slice_terms &t, double F, double *resisting, double *slope) {
  *resisting += t.resisting / (1. + t.m / F);
  *slope += t.resisting_m / ((F + t.m) * (F + t.m));
}

// The surface of a root search: its slices' terms and the sum of D.
struct Terms_call {
  const Fail_slice_terms *terms;
  gint32 count;
  double driving;
};

void terms_function(double F, double *f, double *df, gpointer data) {
  const auto *c = static_cast<const Terms_call *>(data);
  double resisting = 0., slope = 0.;
  for (gint32 k = 0; k < c->count; ++k) add_terms(c->terms[k], F, &resisting, &slope);
  *f = c->count > 0 ? resisting / c->driving - F : NAN;
  *df = c->count > 0 ? slope / c->driving - 1. : NAN;
}

}  // namespace

void factor_of_safety(gconstpointer data, double F, double *f, double *df) {
  const auto *slices = static_cast<Fail_slice *const *>(data);
  const double g = bsn_gravity();
  double resisting = 0., slope = 0., driving = 0.;
  bool any = false;
  for (Fail_slice *const *s = slices; s && *s; ++s) {
    any = true;
    double d;
    add_terms(slice_terms(**s, std::tan((*s)->friction_angle), quake_share(**s, g), &d), F,
              &resisting, &slope);
    driving += d;
  }
  if (f) *f = any ? resisting / driving - F : NAN;
  if (df) *df = any ? slope / driving - 1. : NAN;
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

double found_or_none(double root, Utl_root_status status) {
  return status == UTL_ROOT_FOUND && !std::isnan(root) ? root : -1.;
}

}  // namespace

double rtsafe_fos(Fail_root_func fn, gconstpointer data, double x1, double x2, double xacc) {
  Root_call call = {fn, data};
  Utl_root_status status;
  const double root =
      utl_rtsafe_bounded(call_root_func, &call, x1, x2, xacc, kMaxIterations, &status);
  return found_or_none(root, status);
}

gint32 fail_slice_terms(Fail_slice *const *slices, Fail_slice_terms *terms, double *driving) {
  const double g = bsn_gravity();
  gint32 count = 0;
  *driving = 0.;
  for (Fail_slice *const *s = slices; s && *s; ++s) {
    double d;
    terms[count++] = slice_terms(**s, std::tan((*s)->friction_angle), quake_share(**s, g), &d);
    *driving += d;
  }
  return count;
}

Fail_quake_share fail_quake_share(const Fail_slice *slice) {
  return quake_share(*slice, bsn_gravity());
}

Fail_slice_terms fail_slice_terms_with(const Fail_slice *slice, double tan_phi,
                                       const Fail_quake_share *quake, double *driving) {
  return slice_terms(*slice, tan_phi, *quake, driving);
}

double fail_terms_fos(const Fail_slice_terms *terms, gint32 count, double driving, double low,
                      double high, double xacc) {
  Terms_call call = {terms, count, driving};
  Utl_root_status status;
  const double root =
      utl_rtsafe_bounded(terms_function, &call, low, high, xacc, kMaxIterations, &status);
  if (found_or_none(root, status) >= 0.) return root;
  // No root: a surface whose resisting force is gone lies below the
  // bracket while it is driven downslope.
  double f_low, f_high, df;
  terms_function(low, &f_low, &df, &call);
  terms_function(high, &f_high, &df, &call);
  if (f_low < 0. && f_high < 0. && count > 0 && driving > 0.) return low;
  return -1.;
}

double fail_slices_fos(Fail_slice *const *slices, double low, double high, double xacc) {
  gint32 count = 0;
  for (Fail_slice *const *s = slices; s && *s; ++s) ++count;
  std::vector<Fail_slice_terms> terms(static_cast<size_t>(count));
  double driving;
  fail_slice_terms(slices, terms.data(), &driving);
  return fail_terms_fos(terms.data(), count, driving, low, high, xacc);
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
