#include "plume_approx.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bsn_cell.h"
#include "bsn_sediment_props.h"
#include "plume_util.h"
#include "utl_error.h"
#include "utl_num.h"
#include "utl_num_solve.h"
#include "utl_num_special.h"
#include "utl_units.h"

namespace {

// The length of the zone of plug flow, in river widths, to the digits of
// this plume (the full model carries more).
constexpr double plug_length = 5.176;
constexpr double plug_rate = 0.09659969088098917;           // 0.5 / P: the core narrows
constexpr double establishment_rate = 0.1534003091190108;   // 0.25 - 0.5 / P: the shear layers grow
constexpr double established_rate = 0.25;                   // the established jet spreads
constexpr double eta_scale = 6.4872;                        // eta = 6.4872 y' / x'
constexpr double three_sqrt_p = 6.82524724826874;           // 3 sqrt(P)
constexpr double p_three_halves = 11.775826585679665;       // P^1.5
constexpr double sqrt_pi_over_4 = 0.44311346272638;
constexpr double inv_4_sqrt_pi = 0.14104739588693874;
constexpr double two_over_sqrt_pi = 1.12837916709551;
constexpr double sqrt_pi = 1.77245385090552;
constexpr double k_scale = 0.011881066577147678;     // eddy diffusivity
constexpr double k_dy_scale = 0.07707485509927242;   // its product with 6.4872
constexpr double sqrt_two = 1.4142135623730951;

// The lateral step of the finite-difference inventory and the lower limit
// of the analytic width integrals, in river widths.
constexpr double lateral_step = 0.01;

// Points y' = 0, dy, 2 dy ... that lie within a half width w; the small
// allowance keeps a point that w reaches exactly (0.5 / 0.01).
gint points_within(double w, double dy) {
  if (!(w >= 0)) return 0;
  return (gint)std::floor(w / dy + 1e-9) + 1;
}

// E(eta) = erf(eta) / eta and its derivative
// (2 eta exp(-eta^2) / sqrt(pi) - erf(eta)) / eta^2, whose two terms cancel
// near 0, where its series stands in.
double e_of_eta(double eta, double erf_eta) {
  return std::fabs(eta) < 1e-12 ? two_over_sqrt_pi : erf_eta / eta;
}
double e_prime_of_eta(double eta, double exp_eta, double erf_eta) {
  if (std::fabs(eta) < 1e-3) {
    const double e2 = eta * eta;
    return two_over_sqrt_pi * eta * (-2. / 3. + e2 * (2. / 5. - e2 / 7.));
  }
  return (2 * eta * exp_eta / sqrt_pi - erf_eta) / (eta * eta);
}

// The four profiles at one point.
struct Fields {
  double u = 0, v = 0, k = 0, k_dy = 0;
};

constexpr Fields plug_fields{1, 0, 0, 0};

// The diffusivity and its derivative, alike in both zones.
void diffusivity(double x, double y, double root, Fields *f) {
  const double eta = eta_scale * y / x;
  const double erf_eta = std::erf(eta), exp_eta = std::exp(-eta * eta);
  f->k = root * k_scale * x * inv_4_sqrt_pi * e_of_eta(eta, erf_eta);
  f->k_dy = root * k_dy_scale * inv_4_sqrt_pi * e_prime_of_eta(eta, exp_eta, erf_eta);
}

Fields establishment_fields(double x, double y) {
  Fields f;
  if (!(x > 0)) return f;  // the mouth itself
  const double z = eta_scale / x * (y - (1 - x / plug_length) / 2);
  const double exp_z = std::exp(-z * z);
  f.u = exp_z;
  f.v = exp_z * (z / eta_scale - plug_rate) + (1 - sqrt_two * std::erf(z)) * plug_rate;
  diffusivity(x, y, std::sqrt(plug_length / x), &f);
  return f;
}

Fields established_fields(double x, double y) {
  Fields f;
  if (!(x > 0)) return f;
  const double root = std::sqrt(plug_length / x);
  const double eta = eta_scale * y / x;
  const double exp_eta = std::exp(-eta * eta), erf_eta = std::erf(eta);
  f.u = root * exp_eta;
  f.v = root / eta_scale * (eta * exp_eta - sqrt_pi_over_4 * erf_eta);
  f.k = root * k_scale * x * inv_4_sqrt_pi * e_of_eta(eta, erf_eta);
  f.k_dy = root * k_dy_scale * inv_4_sqrt_pi * e_prime_of_eta(eta, exp_eta, erf_eta);
  return f;
}

// The profiles of the points of a cross-section at x'.
using Field_of = double Fields::*;
double *profile_at_x(gint *n_y, double x, double dy, Field_of field) {
  *n_y = 0;
  if (!(x >= 0) || !(dy > 0)) return NULL;
  const gint n = points_within(plume_half_width(x), dy);
  double *out = g_new0(double, n);
  const bool near = x <= plug_length;
  const gint plug = near ? points_within(plume_plug_width(x), dy) : 0;
  if (near) {
    utl_check_requirement_text(n >= plug, "y_max >= y_plug");
    utl_check_requirement_text(n >= points_within(plume_establishment_width(x), dy),
                               "y_max >= y_establishment");
  } else {
    utl_check_requirement_text(n >= points_within(plume_established_width(x), dy),
                               "y_max >= y_established");
  }
  for (gint j = 0; j < n; ++j) {
    const double y = j * dy;
    const Fields f = !near ? established_fields(x, y)
                     : j < plug ? plug_fields
                                : establishment_fields(x, y);
    out[j] = f.*field;
  }
  *n_y = n;
  return out;
}

// The removal term of the analytic far field: -0.9 (2 lambda' / 3 sqrt P)
// (x'^1.5 - P^1.5), the settling of the slowing, widening jet.
double far_settling(double x, double lambda) {
  return -0.9 * (2 * lambda / three_sqrt_p) * (std::pow(x, 1.5) - p_three_halves);
}

double centerline_far(double x, double lambda) {
  return std::pow(plug_length / x, 0.8) * std::exp(-lambda * x) *
         std::exp(far_settling(x, lambda));
}

double centerline(double x, double lambda) {
  if (x < 0) return 0;
  if (x < plug_length) return std::exp(-lambda * x);
  return centerline_far(x, lambda);
}

// The integral of the centre-line inventory over [a, b].
double centerline_integral(double a, double b, double lambda) {
  double sum = 0;
  const double lo = std::max(a, 0.), mid = std::min(b, plug_length);
  if (mid > lo) sum += (std::exp(-lambda * lo) - std::exp(-lambda * mid)) / lambda;
  const double far = std::max(a, plug_length);
  if (b > far) sum += utl_integrate_with_data(plume_inv_far, &lambda, far, b);
  return sum;
}

// ---- The finite-difference march ----

// Steps the half-plume inventory from one cross-section to the next.  It
// holds the profiles of the current cross-section, so that several grain
// classes step through one x' with one evaluation of them, and every work
// array, so that a step allocates nothing.
class Inventory_march {
 public:
  Inventory_march(gint capacity, double dy)
      : capacity_(capacity), dy_(dy), u_(capacity), drift_(capacity), k_(capacity),
        a_(capacity), b_(capacity), c_(capacity), r_(capacity), work_(2 * (size_t)capacity) {}

  // The cross-section at x' >= 0: its profiles and its number of points,
  // at most the capacity (FALSE when it would need more).
  gboolean set_x(double x) {
    x_ = x;
    near_ = x < plug_length;
    gint len = points_within(plume_half_width(x), dy_);
    const gboolean fits = len <= capacity_;
    len_ = std::min(len, capacity_);
    plug_ = near_ ? std::min(points_within(plume_plug_width(x), dy_), len_) : 0;
    for (gint j = 0; j < len_; ++j) {
      const double y = j * dy_;
      const Fields f = !near_ ? established_fields(x, y)
                       : j < plug_ ? plug_fields
                                   : establishment_fields(x, y);
      u_[j] = f.u;
      drift_[j] = f.v - f.k_dy;
      k_[j] = f.k;
    }
    return fits;
  }

  gint len() const { return len_; }

  // row: the inventory at x' - dx in its first prev_len values; on return
  // the inventory at x' in its first len() values.  FALSE, row unchanged,
  // when the solve fails.
  gboolean step(double *row, gint prev_len, double dx, double lambda) {
    const gint n = len_, m = plug_;
    const double core = std::exp(-lambda * x_);  // the unmixed core water
    const double dy2 = dy_ * dy_;
    if (m >= n) {
      std::fill_n(row, n, core);
      return TRUE;
    }
    for (gint j = m; j < n; ++j) {
      const double diff = k_[j] / dy2, adv = drift_[j] / (2 * dy_), adv_in = u_[j] / dx;
      a_[j] = -adv - diff;
      b_[j] = 2 * diff + adv_in + lambda;
      c_[j] = adv - diff;
      r_[j] = adv_in * (j < prev_len ? row[j] : 0);
    }
    // The inner boundary: the plug core's fixed value, or, from P on, the
    // centre line as a line of symmetry, whose coupling to its neighbour
    // is taken at the neighbour: (v_1 - k'_1) / dy - 2 k_1 / dy^2.
    if (m > 0) {
      r_[m] -= a_[m] * core;
    } else if (n > 1) {
      c_[0] = drift_[1] / dy_ - 2 * k_[1] / dy2;
    }
    a_[m] = 0;
    // The outer edge: no flux through it (a mirror point I_n = I_(n-2)).
    const gint last = n - 1;
    if (last > m) {
      a_[last] += c_[last];
    } else if (m > 0) {
      r_[last] -= c_[last] * core;
    } else {
      // A lone point on the centre line exchanges nothing sideways.
      b_[last] = u_[last] / dx + lambda;
    }
    c_[last] = 0;
    if (!utl_tridiag_with_work(a_.data() + m, b_.data() + m, c_.data() + m, r_.data() + m,
                               r_.data() + m, n - m, work_.data()))
      return FALSE;
    std::fill_n(row, m, core);
    std::copy(r_.begin() + m, r_.begin() + n, row + m);
    return TRUE;
  }

 private:
  gint capacity_;
  double dy_;
  double x_ = 0;
  bool near_ = true;
  gint len_ = 0, plug_ = 0;
  std::vector<double> u_, drift_, k_;  // u, v - dk/dy' and k of the cross-section
  std::vector<double> a_, b_, c_, r_, work_;
};

// Row 0: the river's water up to the outer edge at x'[0].
gint first_row(double *row, gint capacity, double x0, double dy) {
  const gint len = std::min(points_within(plume_half_width(x0), dy), capacity);
  std::fill_n(row, len, 1.);
  return len;
}

gboolean increasing(const double *x, gint n) {
  if (!(x[0] >= 0)) return FALSE;
  for (gint i = 1; i < n; ++i)
    if (!(x[i] > x[i - 1])) return FALSE;
  return TRUE;
}

// The width integrals 0.01 (I_0 + 2 sum I_k) of the finite-difference
// inventory at x'[0 .. n-2] for each of the removal rates, into
// out[l * (n - 1) + j].  FALSE when a solve fails.
gboolean width_integrals(const double *x, gint n, const double *lambda, gint n_lambda,
                         double *out) {
  const gint capacity = points_within(plume_half_width(x[n - 2]), lateral_step);
  Inventory_march march(capacity, lateral_step);
  std::vector<double> rows((size_t)n_lambda * (size_t)capacity, 0.);
  std::vector<gint> lens((size_t)n_lambda);
  auto integral = [](const double *row, gint len) {
    if (len < 1) return 0.;
    double s = 0;
    for (gint k = 1; k < len; ++k) s += row[k];
    return lateral_step * (row[0] + 2 * s);
  };
  for (gint l = 0; l < n_lambda; ++l) {
    double *row = rows.data() + (size_t)l * capacity;
    lens[l] = first_row(row, capacity, x[0], lateral_step);
    out[(size_t)l * (n - 1)] = integral(row, lens[l]);
  }
  for (gint j = 1; j < n - 1; ++j) {
    march.set_x(x[j]);
    for (gint l = 0; l < n_lambda; ++l) {
      double *row = rows.data() + (size_t)l * capacity;
      if (!march.step(row, lens[l], x[j] - x[j - 1], lambda[l])) return FALSE;
      lens[l] = march.len();
      out[(size_t)l * (n - 1) + j] = integral(row, lens[l]);
    }
  }
  return TRUE;
}

gboolean deposit_args_ok(const double *x, gint n, double lambda) {
  return x && n >= 2 && lambda > 0;
}

double *dest_or_new(double *dest, gint n) { return dest ? dest : g_new0(double, n); }

// The n - 1 interval values of a deposit profile for each of n_lambda
// removal rates, into out[l * (n - 1) + j]; FALSE when they cannot be had.
typedef gboolean (*Deposit_profiles)(const double *x, gint n, const double *lambda,
                                     gint n_lambda, double *out);

gboolean num_profiles(const double *x, gint n, const double *lambda, gint n_lambda, double *out) {
  return increasing(x, n) && width_integrals(x, n, lambda, n_lambda, out);
}

template <double *(*Nd)(double *, const double *, gint, double)>
gboolean each_profile(const double *x, gint n, const double *lambda, gint n_lambda, double *out) {
  for (gint l = 0; l < n_lambda; ++l)
    if (!Nd(out + (size_t)l * (n - 1), x, n, lambda[l])) return FALSE;
  return TRUE;
}

// Adds to the row of cells the deposit of every grain type of the record:
// duration lambda Cs d0 I_j / rho, times b0 / width across the plume.
Bsn_cell_grid *deposit_on_row(Bsn_cell_grid *grid, const Bsn_hydro *hydro,
                              const Bsn_sediment *sediment, double width, bool across,
                              Deposit_profiles profiles) {
  if (!grid || !hydro) return NULL;
  if (across && !utl_check_requirement(width > 0)) return grid;
  const gint n = utl_grid_n_y(grid);
  const gint64 n_types = bsn_sediment_n_types(sediment);
  const double b0 = bsn_hydro_width(hydro), u0 = bsn_hydro_velocity(hydro);
  if (n < 2 || n_types < 2 || utl_grid_n_x(grid) < 1 || !(b0 > 0) || !(u0 > 0)) return grid;

  const gint64 i0 = utl_grid_low_x(grid), j0 = utl_grid_low_y(grid);
  const double *y = utl_grid_y(grid);
  std::vector<double> x((size_t)n);
  for (gint j = 0; j < n; ++j) x[j] = plume_non_dim_distance(hydro, y[j0 + j]);

  // The grain types that settle, with the factor of their amounts.
  const double duration = bsn_hydro_duration(hydro), d0 = bsn_hydro_depth(hydro);
  std::vector<gint64> types;
  std::vector<double> lambdas, factors;
  for (gint64 i = 1; i < n_types; ++i) {
    const Bsn_type *type = bsn_sediment_type(sediment, i);
    const double cs = bsn_hydro_nth_concentration(hydro, (gint)i - 1);
    const double lambda = bsn_type_lambda(type), rho = bsn_type_rho_sat(type);
    if (!(cs > 0) || !(lambda > 0) || !(rho > 0)) continue;
    types.push_back(i);
    lambdas.push_back(plume_non_dim_lambda(hydro, lambda));
    factors.push_back(across ? duration * lambda * b0 * cs * d0 / (rho * width)
                             : duration * lambda * cs * d0 / rho);
  }
  if (types.empty()) return grid;
  const gint n_active = (gint)types.size();
  std::vector<double> values((size_t)n_active * (size_t)(n - 1));
  if (!profiles(x.data(), n, lambdas.data(), n_active, values.data())) return grid;

  std::vector<double> amounts((size_t)n_types);
  for (gint j = 0; j < n - 1; ++j) {
    Bsn_cell *cell = bsn_cell_grid_val(grid, i0, j0 + j);
    if (!utl_check_requirement(cell && bsn_cell_n_types(cell) == n_types)) continue;
    std::fill(amounts.begin(), amounts.end(), 0.);
    for (gint l = 0; l < n_active; ++l)
      amounts[types[l]] = factors[l] * values[(size_t)l * (n - 1) + j];
    bsn_cell_add_amount(cell, amounts.data());
  }
  return grid;
}

}  // namespace

// ---- Variables and zones ----

double plume_non_dim_distance(const Bsn_hydro *hydro, double x) {
  return x / bsn_hydro_width(hydro);
}

double plume_non_dim_lambda(const Bsn_hydro *hydro, double lambda) {
  return lambda / UTL_SECONDS_PER_DAY * bsn_hydro_width(hydro) / bsn_hydro_velocity(hydro);
}

double plume_plug_width(double x) {
  return x >= 0 && x <= plug_length ? 0.5 - plug_rate * x : 0;
}

double plume_establishment_width(double x) {
  return x >= 0 && x <= plug_length ? 0.5 + establishment_rate * x : 0;
}

double plume_established_width(double x) { return x >= plug_length ? established_rate * x : 0; }

double plume_half_width(double x) {
  utl_check_requirement(x >= 0);
  return x < plug_length ? 0.5 + establishment_rate * x : established_rate * x;
}

// ---- Profiles ----

double plume_u_bar_plug(double, double) { return plug_fields.u; }
double plume_u_bar_establishment(double x, double y) { return establishment_fields(x, y).u; }
double plume_u_bar_established(double x, double y) { return established_fields(x, y).u; }
double plume_v_bar_plug(double, double) { return plug_fields.v; }
double plume_v_bar_establishment(double x, double y) { return establishment_fields(x, y).v; }
double plume_v_bar_established(double x, double y) { return established_fields(x, y).v; }
double plume_k_bar_plug(double, double) { return plug_fields.k; }
double plume_k_bar_dy_plug(double, double) { return plug_fields.k_dy; }
double plume_k_bar_establishment(double x, double y) { return establishment_fields(x, y).k; }
double plume_k_bar_established(double x, double y) { return established_fields(x, y).k; }
double plume_k_bar_dy_establishment(double x, double y) {
  return establishment_fields(x, y).k_dy;
}
double plume_k_bar_dy_established(double x, double y) { return established_fields(x, y).k_dy; }

double *plume_u_bar_at_x(gint *n_y, double x, double dy) {
  return profile_at_x(n_y, x, dy, &Fields::u);
}
double *plume_v_bar_at_x(gint *n_y, double x, double dy) {
  return profile_at_x(n_y, x, dy, &Fields::v);
}
double *plume_k_bar_at_x(gint *n_y, double x, double dy) {
  return profile_at_x(n_y, x, dy, &Fields::k);
}
double *plume_k_bar_dy_at_x(gint *n_y, double x, double dy) {
  return profile_at_x(n_y, x, dy, &Fields::k_dy);
}

// ---- Analytic inventories ----

double plume_plug_inventroy_at(double x, double, double lambda) { return std::exp(-lambda * x); }
double plume_establishment_inv_at(double x, double, double lambda) {
  return std::exp(-lambda * x);
}
double plume_establishment_centerline_inv_at(double x, double lambda) {
  return std::exp(-lambda * x);
}
double plume_inv_near(double x, gpointer lambda) {
  return std::exp(-*static_cast<const double *>(lambda) * x);
}

double plume_established_centerline_inv_at(double x, double lambda) {
  return centerline_far(x, lambda);
}
double plume_inv_far(double x, gpointer lambda) {
  return centerline_far(x, *static_cast<const double *>(lambda));
}

double plume_established_inv_at(double x, double eta, double lambda) {
  return std::pow(plug_length / x, 0.8) * std::exp(-lambda * x) *
         std::exp(-(1.2 * eta) * (1.2 * eta)) *
         std::exp(std::exp((0.6 * eta) * (0.6 * eta)) * far_settling(x, lambda));
}

double plume_inv_nd_helper(double y, gpointer data) {
  const double *d = static_cast<const double *>(data);
  return plume_established_inv_at(d[0], eta_scale * y / d[0], d[1]);
}

double plume_centerline_inv_at(double x, double lambda) {
  utl_check_requirement_text(lambda > 0, "l > 0");
  return centerline(x, lambda);
}

double *plume_centerline_inv_nd(double *dest, const double *x, gint n, double lambda) {
  if (!x || n < 1) return NULL;
  utl_check_requirement_text(lambda > 0, "l > 0");
  dest = dest_or_new(dest, n);
  for (gint i = 0; i < n; ++i) dest[i] = centerline(x[i], lambda);
  return dest;
}

double *plume_centerline_inv(double *dest, const double *x, gint n, const Bsn_hydro *hydro,
                             double lambda, double scale) {
  if (!x || !hydro || n < 1 || !(scale > 0)) return NULL;
  const double l = plume_non_dim_lambda(hydro, lambda);
  utl_check_requirement_text(l > 0, "l > 0");
  dest = dest_or_new(dest, n);
  for (gint i = 0; i < n; ++i)
    dest[i] = scale * centerline(plume_non_dim_distance(hydro, x[i]), l);
  return dest;
}

double *plume_inv(double *dest, const double *x, const double *y, gint n, const Bsn_hydro *hydro,
                  double lambda, double scale) {
  if (!x || !y || !hydro || n < 1 || !(scale > 0)) return NULL;
  dest = dest_or_new(dest, n);
  std::fill_n(dest, n, 0.);
  const double l = plume_non_dim_lambda(hydro, lambda);
  for (gint i = 0; i < n; ++i) {
    const double xi = plume_non_dim_distance(hydro, x[i]);
    if (!(xi < plug_length)) break;
    dest[i] = scale * std::exp(-l * xi);
  }
  return dest;
}

double plume_width_averaged_inv_at(double x, double lambda, double y_max) {
  if (!(y_max > lateral_step)) return 0;
  double data[2] = {x, lambda};
  return utl_integrate_with_data(plume_inv_nd_helper, data, lateral_step, y_max);
}

double *plume_width_averaged_inv(double *dest, const double *x, gint n, const Bsn_hydro *hydro,
                                 double lambda, double scale, double y_max) {
  if (!x || !hydro || n < 1 || !(scale > 0)) return NULL;
  dest = dest_or_new(dest, n);
  const double l = plume_non_dim_lambda(hydro, lambda);
  const double top = plume_non_dim_distance(hydro, y_max);
  for (gint i = 0; i < n; ++i)
    dest[i] = scale * plume_width_averaged_inv_at(plume_non_dim_distance(hydro, x[i]), l, top);
  return dest;
}

double plume_width_averaged_inventory_at_helper(double x, gpointer data) {
  const double *d = static_cast<const double *>(data);
  return plume_width_averaged_inv_at(x, d[1], d[0]);
}

// ---- The finite-difference inventory ----

double **plume_i_bar(const double *x, gint n, gint *n_y, double lambda, double dy) {
  *n_y = 0;
  if (!x || n < 1 || !(lambda >= 0) || !(dy > 0) || !increasing(x, n)) return NULL;
  const gint width = points_within(plume_half_width(x[n - 1]), dy);
  double **inv = new_dmatrix(n, width);
  Inventory_march march(width, dy);
  gint len = first_row(inv[0], width, x[0], dy);
  for (gint i = 1; i < n; ++i) {
    if (!march.set_x(x[i])) utl_check_requirement_text(FALSE, "len <= (*n_y)");
    std::copy_n(inv[i - 1], len, inv[i]);
    if (!march.step(inv[i], len, x[i] - x[i - 1], lambda)) {
      free_dmatrix(inv);
      return NULL;
    }
    len = march.len();
  }
  *n_y = width;
  return inv;
}

double *plume_i_bar_at_x(gint *len, double *row, double x, double dx, double dy, double lambda) {
  if (!len || !row || !(x >= 0) || !(dx > 0) || !(dy > 0)) return NULL;
  Inventory_march march(points_within(plume_half_width(x), dy), dy);
  march.set_x(x);
  if (!march.step(row, *len, dx, lambda)) return NULL;
  *len = march.len();
  return row;
}

// ---- Deposits ----

double *plume_width_averaged_deposit_nd_num(double *dest, const double *x, gint n, double lambda) {
  if (!deposit_args_ok(x, n, lambda) || !increasing(x, n)) return NULL;
  std::vector<double> out((size_t)n - 1);
  if (!width_integrals(x, n, &lambda, 1, out.data())) return NULL;
  dest = dest_or_new(dest, n - 1);
  std::copy(out.begin(), out.end(), dest);
  return dest;
}

double *plume_width_averaged_deposit_nd(double *dest, const double *x, gint n, double lambda) {
  if (!deposit_args_ok(x, n, lambda)) return NULL;
  // The analytic inventory holds from the end of the zone of plug flow on.
  std::vector<double> xs(x, x + n);
  for (double &v : xs) v += plug_length;
  dest = dest_or_new(dest, n - 1);
  for (gint j = 0; j < n - 1; ++j) {
    double data[2] = {plume_half_width(xs[j + 1]), lambda};
    const double span = xs[j + 1] - xs[j];
    dest[j] = span > 0 ? 2 *
                             utl_integrate_with_data(plume_width_averaged_inventory_at_helper,
                                                     data, xs[j], xs[j + 1]) /
                             span
                       : 2 * plume_width_averaged_inventory_at_helper(xs[j], data);
  }
  return dest;
}

double *plume_centerline_deposit_nd(double *dest, const double *x, gint n, double lambda) {
  if (!deposit_args_ok(x, n, lambda)) return NULL;
  dest = dest_or_new(dest, n - 1);
  for (gint j = 0; j < n - 1; ++j) {
    const double span = x[j + 1] - x[j];
    dest[j] = span > 0 ? centerline_integral(x[j], x[j + 1], lambda) / span
                       : centerline(x[j], lambda);
  }
  return dest;
}

double *plume_inv_nd(double *dest, const double *x, gint n, double lambda) {
  return plume_centerline_deposit_nd(dest, x, n, lambda);
}

Bsn_cell_grid *plume_width_averaged_deposit_num(Bsn_cell_grid *grid, const Bsn_hydro *hydro,
                                                const Bsn_sediment *sediment, double width) {
  return deposit_on_row(grid, hydro, sediment, width, true, num_profiles);
}

Bsn_cell_grid *plume_width_averaged_deposit(Bsn_cell_grid *grid, const Bsn_hydro *hydro,
                                            const Bsn_sediment *sediment, double width) {
  return deposit_on_row(grid, hydro, sediment, width, true,
                        each_profile<plume_width_averaged_deposit_nd>);
}

Bsn_cell_grid *plume_centerline_deposit(Bsn_cell_grid *grid, const Bsn_hydro *hydro,
                                        const Bsn_sediment *sediment) {
  return deposit_on_row(grid, hydro, sediment, 1, false, each_profile<plume_centerline_deposit_nd>);
}
