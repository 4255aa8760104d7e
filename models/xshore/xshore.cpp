#include "xshore.h"

#include <float.h>
#include <math.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

#include "bsn_cell_props.h"
#include "bsn_constants.h"
#include "bsn_cube_wide.h"
#include "bsn_sediment_props.h"
#include "utl_dbl_array.h"
#include "utl_error.h"
#include "utl_mem.h"
#include "utl_num_solve.h"
#include "utl_units.h"

G_DEFINE_QUARK(xshore-error-quark, xshore_error)

namespace {

constexpr double kEffectiveHeight = 1.25;
// The closure depth's second coefficient is 6.85, not the 68.5 of the
// textbook form: the model was calibrated with it.
constexpr double kClosureA = 2.28;
constexpr double kClosureB = 6.85;
constexpr double kBruunM = 0.6;
constexpr double kBreakerIndex = 0.78;
constexpr double kNearBedCoef = 0.3;
constexpr double kNearBedExp = -0.75;
constexpr double kShields = 0.21;
// Bailard's energetics constant 16 / (3 pi).
constexpr double kBailard = 1.6976527263135504;
constexpr double kEfficiency = 0.01 * 0.01;  // friction and suspension
constexpr double kDownSlope = 5;
constexpr double kShear = 0.004;
constexpr double kResistance = 400;
constexpr double kShallowBound = 0.1;
constexpr double kInnerShelf = 100;
constexpr double kShallowestMoved = 0.01;
constexpr double kMassTolerance = 0.01;
// A move conserves every grain type: what the cells it alters lose of a
// type is what it took, what a deposit adds is what was laid, to the
// rounding of their sums (this part of the cells' thickness) and the
// slivers thinner than an empty cell (1e-12 m) that taking off and laying
// down drop, a few of them at most.  A move that loses or makes sediment is
// off by far more.  Mass is no such measure: the cells' fractions mix by
// thickness, so cells compacted to different degrees weigh a little more or
// less mixed than apart, and no sediment is lost.
constexpr double kGrainRounding = 1e-12;
constexpr double kSlivers = 1e-11;  // m
// A cut cell left with more than this is certain to stay a cell, m: far
// above the rounding of the cut and the 1e-12 m of an empty cell.
constexpr double kCutMargin = 1e-9;
// The most of a grain type one step may move, m: an explicit step that
// moves more than this has outrun the bed its flux was computed on.
constexpr double kMaxMove = 10;
// A step is split into at most this many sub-steps to keep each under
// kMaxMove; a flux that needs more (over 1000 km of sediment a step, or an
// infinite rate) is a fault, which the move's check reports.
constexpr double kMaxSubSteps = 100000;
constexpr guint8 kFacies = 64;
constexpr double kSecondsPerDay = UTL_SECONDS_PER_DAY;

double rho_w() { return bsn_rho_sea_water(); }
double rho_s() { return bsn_rho_quartz(); }
double g() { return bsn_gravity(); }

gint32 n_types() { return bsn_sediment_env_n_types(); }

Bsn_column *col(const Bsn_cube *p, gint32 i) { return bsn_cube_col_ij(p, 0, i); }
double depth(const Bsn_cube *p, gint32 i) { return bsn_cube_water_depth(p, 0, i); }
double position(const Bsn_cube *p, gint32 i) { return bsn_column_y_position(col(p, i)); }

// Per grain type: size in metres and the stored settling velocity, m/day.
struct Grains {
  std::vector<double> size;
  std::vector<double> w_s;
  Grains() {
    double *d = bsn_sediment_property(NULL, bsn_type_grain_size_in_meters);
    double *w = bsn_sediment_property(NULL, bsn_type_settling_velocity);
    size.assign(d, d + n_types());
    w_s.assign(w, w + n_types());
    g_free(d);
    g_free(w);
  }
};

struct Zone_list_deleter {
  void operator()(Bsn_cube **z) const {
    for (Bsn_cube **c = z; c && (c - z) < 2; ++c) bsn_cube_free(*c, FALSE);
    g_free(z);
  }
};

void free_ind(gint32 **ind, gint32 n) {
  if (!ind) return;
  for (gint32 k = 0; k < n; ++k) g_free(ind[k]);
  g_free(ind);
}

double root_of_breaking(double h, gpointer data) {
  const auto *deep = static_cast<const Bsn_wave *>(data);
  Bsn_wave shoaled;
  bsn_gravity_wave_new(deep, &shoaled, h);
  return bsn_wave_height(&shoaled) / h - kBreakerIndex;
}

// (16 / 3 pi) rho_w e_f e_s / ((rho_s - rho_w) g): the energetics rate per
// u^3 / w.
double rate_factor() { return kBailard * rho_w() * kEfficiency / ((rho_s() - rho_w()) * g()); }

// Prints the watch lines of a failed mass balance and sets the error.
gboolean mass_balance_failed(GError **error, const char *what, double m_0, double m_1,
                             double m_added, double m_lost) {
  utl_debug_value_dbl(XSHORE_LOG_DOMAIN, m_0);
  utl_debug_value_dbl(XSHORE_LOG_DOMAIN, m_1);
  utl_debug_value_dbl(XSHORE_LOG_DOMAIN, m_added);
  utl_debug_value_dbl(XSHORE_LOG_DOMAIN, m_lost);
  g_set_error(error, XSHORE_ERROR, XSHORE_ERROR_MASS_BALANCE,
              "%s is off its mass balance by more than 1 %%: m_0 = %g, m_1 = %g, m_added = %g, "
              "m_lost = %g (kg)",
              what, m_0, m_1, m_added, m_lost);
  return FALSE;
}

gboolean off_balance(double m_0, double m_1, double m_added, double m_lost) {
  return fabs((m_0 + m_added - m_lost - m_1) / m_1) > kMassTolerance;
}

double area(const Bsn_cube *p) { return bsn_cube_x_res(p) * bsn_cube_y_res(p); }

// The sediment mass of the profile, kg, and into *part that of its columns
// ind (-1-terminated, increasing), in one pass over the columns.
double weigh(const Bsn_cube *profile, const gint32 *ind, double *part) {
  double whole = 0;
  *part = 0;
  for (gint32 j = 0; j < bsn_cube_n_y(profile); ++j) {
    const double m = bsn_column_sediment_mass(col(profile, j));
    whole += m;
    if (*ind == j) {
      *part += m;
      ++ind;
    }
  }
  *part *= area(profile);
  return whole * area(profile);
}

}  // namespace

// ---- Zones --------------------------------------------------------------------------

gint32 get_zone_indices(const Bsn_cube *profile, gint32 start, Bsn_cube_func f, double z_0,
                        double z_1, gint32 **ind_out) {
  const gint32 n = bsn_cube_n_y(profile);
  std::vector<gint32> ids;
  if (n > 0 && f(profile, 0, n - 1) > z_0) {
    gint32 j = std::max(start, 0);
    while (j < n && f(profile, 0, j) < z_0) ++j;
    for (; j < n && f(profile, 0, j) < z_1; ++j) ids.push_back(j);
    // Column j belongs to the zone even when it is already z_1 deep.
    if (ids.empty() && j < n) ids.push_back(j);
  }
  gint32 *out = g_new(gint32, ids.size() + 1);
  std::copy(ids.begin(), ids.end(), out);
  out[ids.size()] = -1;
  *ind_out = out;
  return static_cast<gint32>(ids.size());
}

Bsn_cube **get_zones(Bsn_cube *profile, const double *z, gint32 n, Bsn_cube_func f,
                     gint32 ***ind_out) {
  if (!utl_check_requirement_text(bsn_cube_is_1d(profile), "bsn_cube_is_1d(p)") ||
      !utl_check_requirement_text(n > 0, "n_zones > 0") || !utl_check_requirement(z) ||
      !utl_check_requirement_text(utl_dbl_array_is_monotonic(z, n + 1),
                                  "utl_dbl_array_is_monotonic(z, n_zones + 1)"))
    return NULL;
  Bsn_cube **zones = g_new0(Bsn_cube *, n + 1);
  gint32 **ind = g_new0(gint32 *, n);
  gint32 start = 0;
  for (gint32 k = 0; k < n; ++k) {
    const gint32 len = get_zone_indices(profile, start, f, z[k], z[k + 1], &ind[k]);
    start = len > 0 ? ind[k][len - 1] : 0;
    // A zone that would begin at the coast is missing.
    if (len > 0 && ind[k][0] >= 1) {
      std::vector<gint64> ids(ind[k], ind[k] + len);
      ids.push_back(-1);
      zones[k] = bsn_cube_cols(profile, ids.data());
    }
  }
  if (ind_out)
    *ind_out = ind;
  else
    free_ind(ind, n);
  return zones;
}

Bsn_cube **get_shelf_zones(Bsn_cube *profile, gint32 ***ind_out, double d) {
  const double z[3] = {kShallowBound, std::max(kShallowBound, d), DBL_MAX};
  return get_zones(profile, z, 2, bsn_cube_water_depth, ind_out);
}

// ---- The Bruun profile --------------------------------------------------------------

double get_bruun_y_0(const Bsn_cube *zone) {
  utl_check_requirement_or_return_text(zone != NULL, "p", NAN);
  return position(zone, 0) - bsn_cube_y_res(zone);
}

double get_bruun_y_b(const Bsn_cube *zone) {
  utl_check_requirement_or_return_text(zone != NULL, "p", NAN);
  return position(zone, bsn_cube_n_y(zone) - 1);
}

double get_bruun_a(const Bsn_cube *zone, double m) {
  utl_check_requirement_or_return_text(zone != NULL, "p", NAN);
  const double h_b = depth(zone, bsn_cube_n_y(zone) - 1);
  return h_b / pow(get_bruun_y_b(zone) - get_bruun_y_0(zone), m);
}

double get_bruun_depth(double y, double y_0, double a, double m) { return a * pow(fabs(y - y_0), m); }

double *get_bruun_profile(const double *y, gint32 len, double a, double m, double y_0, double y_b) {
  if (!utl_check_requirement(y) || !utl_check_requirement(len > 0) ||
      !utl_check_requirement(y_b > y_0))
    return NULL;
  double *h = g_new(double, len);
  gboolean any = FALSE;
  for (gint32 i = 0; i < len; ++i) {
    h[i] = y[i] >= y_0 && y[i] <= y_b ? get_bruun_depth(y[i], y_0, a, m) : NAN;
    any = any || !isnan(h[i]);
  }
  if (!any) g_clear_pointer(&h, g_free);
  return h;
}

void update_bruun_zone_data(Bruun_data *data) {
  if (!data || data->ind_len < 3) return;
  const gint32 first = data->ind[0];
  const gint32 last = data->ind[data->ind_len - 1];
  data->x_0 = position(data->p, first);
  data->x_b = position(data->p, last);
  data->h_b = depth(data->p, last);
  data->slope = bsn_cube_y_slope(data->p, 0, last);
}

// ---- Waves and velocities -----------------------------------------------------------

double get_breaking_wave_depth(const Bsn_wave *wave) {
  const double h = bsn_wave_height(wave);
  return utl_bisection(root_of_breaking, const_cast<Bsn_wave *>(wave), 0.5 * h, 2 * h, 0.1);
}

double get_near_bed_velocity(const Bsn_wave *, double h, double h_break) {
  const double u_b = kNearBedCoef * sqrt(g() * h_break);
  return h >= h_break ? u_b * pow(h / h_break, kNearBedExp) : u_b * h / h_break;
}

double near_bed_velocity_func(const Bsn_wave *wave, double h, double h_break) {
  return get_near_bed_velocity(wave, std::max(h, h_break), h_break);
}
double near_bed_velocity_func_mean(const Bsn_wave *wave, double h, double h_break) {
  return near_bed_velocity_func(wave, h, h_break);
}
double near_bed_velocity_func_komar(const Bsn_wave *wave, double h) {
  return bsn_wave_frequency(wave) * bsn_wave_height(wave) / (2 * sinh(bsn_wave_number(wave) * h));
}
double near_bed_velocity_func_stokes(const Bsn_wave *wave, double h) {
  const double r = bsn_wave_number(wave) * bsn_wave_height(wave) / (2 * sinh(bsn_wave_number(wave) * h));
  return bsn_wave_phase_velocity(wave) * r * r / 2;
}

double get_h_c(const Bsn_wave *wave) {
  const double he = kEffectiveHeight * bsn_wave_height(wave);
  const double t = bsn_wave_period(wave);
  return kClosureA * he - kClosureB * he * he / (g() * t * t);
}

double get_closure_depth(const Bsn_cube *, const Bsn_wave *wave) { return 3 * bsn_wave_break_depth(wave); }

// ---- Rate formulas ------------------------------------------------------------------

double get_grain_size_threshold(double u, double period) {
  const double r = rho_w() / (kShields * g() * (rho_s() - rho_w()));
  return pow(u, 4) * r * r / (u * period / G_PI);
}
double get_constant(const Bsn_wave *wave, double h, double w, double h_break) {
  return rate_factor() * pow(get_near_bed_velocity(wave, h, h_break), 3) / w;
}
double get_diffusion_constant(const Bsn_wave *wave, double h, double w, double h_break) {
  const double u = get_near_bed_velocity(wave, h, h_break);
  return u * u * get_constant(wave, h, w, h_break) / (kDownSlope * w);
}
double get_diffusion_flux(const Bsn_wave *wave, double h, double tan_beta, double w,
                          double h_break) {
  return get_diffusion_constant(wave, h, w, h_break) * tan_beta;
}
double get_advection_flux(const Bsn_wave *wave, double h, double u_c, double w, double h_break) {
  return get_constant(wave, h, w, h_break) * u_c;
}
double get_total_flux(const Bsn_wave *wave, double h, double tan_beta, double u_c, double w,
                      double h_break) {
  const double u = get_near_bed_velocity(wave, h, h_break);
  return get_constant(wave, h, w, h_break) * (u_c + tan_beta * u * u / (kDownSlope * w));
}
double get_total_flux_outer_shelf(const Bsn_wave *wave, double h, double tan_beta, double u_c,
                                  double w, double h_break) {
  return get_total_flux(wave, h, tan_beta, u_c, w, h_break);
}
double get_total_flux_bruun_zone(double x, double tan_beta, double x_0, double k_0) {
  utl_check_requirement(x >= 0);
  utl_check_requirement(x_0 > 0);
  utl_check_requirement(x <= x_0);
  utl_check_requirement(k_0 >= 0);
  return pow(x / x_0, 1 - kBruunM) * k_0 * tan_beta;
}
double get_erosion_depth(double u) {
  utl_check_requirement(u >= 0);
  return kShear * rho_w() * u * u / kResistance;
}

// ---- The transport ------------------------------------------------------------------

double *get_max_erosion_profile(const Bsn_cube *zone, const Bsn_wave *wave) {
  const gint32 n = bsn_cube_n_y(zone);
  double *z = g_new(double, std::max(n, 1));
  // The erosion limit takes the breaking depth of the library's wave, the
  // transport that of the bisection on the breaker index.
  const double h_break = bsn_wave_break_depth(wave);
  for (gint32 i = 0; i < n; ++i) {
    const double h = depth(zone, i);
    z[i] = h <= kShallowBound ? h : h + get_erosion_depth(get_near_bed_velocity(wave, h, h_break));
  }
  return z;
}

double get_time_step(const Bsn_cube *zone, const Bsn_wave *wave, const Bruun_data *data, double u) {
  const double h_break = get_breaking_wave_depth(wave);
  const double u_h = get_near_bed_velocity(wave, data->h_b, h_break);
  // The settling velocity of the finest type as stored, in m/day: this
  // estimate has always used it unconverted.
  const Grains grains;
  const double w = grains.w_s.back();
  const double k = u_h * u_h * (u_h * u_h * u_h * rate_factor() / w) / (kDownSlope * w) *
                   kSecondsPerDay;
  const double dy = bsn_cube_y_res(zone);
  double dt = 0.9 * dy * dy / (2 * k);
  if (dt * u * kSecondsPerDay > dy) dt = 0.9 * dy / (kSecondsPerDay * u);
  return dt;
}

namespace {

// The depths to which one deep-water wave was last shoaled, column by
// column, and whether it came out bad there.  The transport reads no more
// of a shoaled wave than that, and a column whose depth has not changed
// since (most of a zone between two sub-steps) need not be shoaled again.
struct Shoaling {
  std::vector<double> depth;  // m; NaN before the first
  std::vector<unsigned char> bad;
  explicit Shoaling(gint32 n_y)
      : depth(static_cast<size_t>(std::max(n_y, 0)), NAN),
        bad(static_cast<size_t>(std::max(n_y, 0)), 0) {}
};

// Whether the wave shoaled to depth h is bad, through the record of column
// i when there is one.
bool shoals_bad(const Bsn_wave *wave, double h, gint32 i, Shoaling *seen) {
  if (seen && seen->depth[static_cast<size_t>(i)] == h) return seen->bad[static_cast<size_t>(i)];
  Bsn_wave here;
  bsn_gravity_wave_new(wave, &here, h);
  const bool bad = bsn_wave_is_bad(&here);
  if (seen) {
    seen->depth[static_cast<size_t>(i)] = h;
    seen->bad[static_cast<size_t>(i)] = bad;
  }
  return bad;
}

// Fills flux (n_y rows of n types) for the zone, the wave breaking at
// h_break (get_breaking_wave_depth, which depends on the deep-water wave
// alone), with the record of where the wave was shoaled when there is one;
// FALSE with the error set when the wave cannot be shoaled to a column.
gboolean fill_flux(const Bsn_cube *zone, const Bsn_wave *wave, double h_break, double u_c,
                   const Bruun_data *data, const Bsn_cell *supply, const Grains &grains,
                   double **flux, GError **error, Shoaling *seen = NULL) {
  const gint32 n_y = bsn_cube_n_y(zone);
  const gint32 n = n_types();
  const double dy = bsn_cube_y_res(zone);
  const double period = bsn_wave_period(wave);
  const double rate = rate_factor();
  for (gint32 i = 0; i < n_y; ++i) std::fill(flux[i], flux[i] + n, 0.);

  for (gint32 i = 0; i < n_y; ++i) {
    const double h = i + 1 < n_y ? (depth(zone, i) + depth(zone, i + 1)) / 2 : depth(zone, i);
    if (h <= kShallowestMoved) continue;
    if (!utl_check_requirement_text(!shoals_bad(wave, h, i, seen), "!bsn_wave_is_bad(this_wave)")) {
      g_set_error(error, XSHORE_ERROR, XSHORE_ERROR_BAD_WAVE,
                  "The storm wave cannot be shoaled to %g m of water (column %d)", h, i);
      return FALSE;
    }
    // The near-bed velocity takes the depths alone.
    const double u_b = get_near_bed_velocity(NULL, h, h_break);
    const double d_t = get_grain_size_threshold(u_b, period);
    const double tan_beta = bsn_cube_y_slope(zone, 0, i);
    for (gint32 j = 0; j < n; ++j) {
      if (grains.size[j] > d_t) continue;
      const double w = grains.w_s[j] / kSecondsPerDay;
      const double q = rate * u_b * u_b * u_b / w;
      // Spread over dy and over the n grain types, as the model was
      // calibrated.
      flux[i][j] = q * (u_c + tan_beta * u_b * u_b / (kDownSlope * w)) * kSecondsPerDay / (dy * n);
    }
  }

  // The Bruun zone follows its equilibrium profile, scaled to the flux
  // just beyond it; without a column beyond it or a seaward slope at its
  // end there is nothing to scale to.
  if (data && data->ind && data->ind_len > 0) {
    const gint32 i_b = data->ind[data->ind_len - 1] - data->ind[0];
    const double tan_b = i_b >= 0 && i_b < n_y ? bsn_cube_y_slope(zone, 0, i_b) : 0.;
    if (i_b >= 0 && i_b + 1 < n_y && tan_b > 0) {
      const double y_0 = position(zone, 0) - dy;
      const double y_b = position(zone, i_b);
      for (gint32 j = 0; j < n; ++j) {
        const double k = flux[i_b + 1][j] / tan_b;
        for (gint32 i = 0; i <= i_b; ++i)
          flux[i][j] = k * pow((position(zone, i) - y_0) / (y_b - y_0), 1 - kBruunM) *
                       bsn_cube_y_slope(zone, 0, i);
      }
    }
  }

  if (supply)
    for (gint32 j = 0; j < n; ++j)
      flux[0][j] += bsn_cell_size(supply) * bsn_cell_fraction(supply, j);
  return TRUE;
}

// The working cells and tables of one zone's transport.
struct Mover {
  std::vector<Bsn_cell *> holding;
  Bsn_cell *taken;
  std::vector<double> e;
  // The thickness of each grain type in the cells a move alters, before
  // and after it.
  std::vector<double> before, after;
  // The zone's change of sediment mass so far, kg/m^2 of column summed
  // over its columns.
  double change = 0;

  explicit Mover(gint32 n_y)
      : holding(static_cast<std::size_t>(n_y)),
        taken(bsn_cell_new_env()),
        e(static_cast<std::size_t>(n_y)),
        before(static_cast<std::size_t>(n_types())),
        after(static_cast<std::size_t>(n_types())) {
    for (Bsn_cell *&c : holding) c = bsn_cell_new_env();
  }
  ~Mover() {
    for (Bsn_cell *c : holding) bsn_cell_destroy(c);
    bsn_cell_destroy(taken);
  }
  Mover(const Mover &) = delete;
  Mover &operator=(const Mover &) = delete;
};

// The lowest cell of column c that taking its top t off and laying
// sediment on top can alter.  The cut falls in the first cell, from the
// top, that the top t does not hold; what is left of it is the new top, and
// lay-downs mix into the top cell.  A cut cell left with less than
// kCutMargin may vanish (a sliver thinner than an empty cell is dropped)
// and leave the cell beneath as the top, so the reach goes on down to a
// cell that keeps more.  The cells beneath are left as they are, so that
// weighing the cells from here up before and after a move weighs the
// column's change.
gint64 reach(const Bsn_column *c, double t) {
  double above = 0;
  for (gint64 k = bsn_column_len(c) - 1; k > 0; --k) {
    above += bsn_column_nth_cell(c, k)->t;
    if (above > t + kCutMargin) return k;
  }
  return 0;
}

// The sediment mass of column c's cells from `from` to the top, kg/m^2;
// the thickness of each grain type in them into grains.  The environment's
// type table is fetched once for the cells.
double weigh_top(const Bsn_column *c, gint64 from, std::vector<double> &grains) {
  std::fill(grains.begin(), grains.end(), 0.);
  const Bsn_type_table *k = bsn_sediment_env_table();
  double mass = 0;
  for (gint64 i = from; i < bsn_column_len(c); ++i) {
    const Bsn_cell *cell = bsn_column_nth_cell(c, i);
    mass += k && cell->n == k->n ? bsn_cell_sediment_mass_with_table(k, cell)
                                 : bsn_cell_sediment_mass(cell);
    for (std::size_t j = 0; j < grains.size(); ++j) grains[j] += cell->f[j] * cell->t;
  }
  return mass;
}

// Whether the weighed cells of column `index` changed by `sign` times the
// grains of `moved` (-1 for what was taken, 1 for what was laid), type by
// type; FALSE with the error set when a type is off.
gboolean conserved(const Mover &m, const Bsn_cell *moved, double sign, gint32 index,
                   GError **error) {
  const std::size_t n = m.before.size();
  const double cells = std::accumulate(m.before.begin(), m.before.end(), 0.) +
                       std::accumulate(m.after.begin(), m.after.end(), 0.);
  const double tolerance = kGrainRounding * cells + kSlivers;
  for (std::size_t j = 0; j < n; ++j) {
    const double off = m.after[j] - m.before[j] - sign * moved->f[j] * moved->t;
    if (fabs(off) <= tolerance) continue;
    utl_debug_value_int(XSHORE_LOG_DOMAIN, index);
    utl_debug_value_int(XSHORE_LOG_DOMAIN, static_cast<gint32>(j));
    utl_debug_value_dbl(XSHORE_LOG_DOMAIN, m.before[j]);
    utl_debug_value_dbl(XSHORE_LOG_DOMAIN, m.after[j]);
    utl_debug_value_dbl(XSHORE_LOG_DOMAIN, moved->f[j] * moved->t);
    utl_debug_value_dbl(XSHORE_LOG_DOMAIN, off);
    g_set_error(error, XSHORE_ERROR, XSHORE_ERROR_MOVE_MASS,
                "A move at column %d does not conserve grain type %d (off by %g m)", index,
                static_cast<gint32>(j), off);
    return FALSE;
  }
  return TRUE;
}

// Takes t off the top of column `index` of the zone, amounts[j] of each
// grain type j, into m.taken, weighing what the column lost.
gboolean take(Bsn_cube *zone, gint32 index, double t, const double *amounts, Mover &m,
              GError **error) {
  Bsn_column *c = col(zone, index);
  const gint64 from = reach(c, t);
  const double m_0 = weigh_top(c, from, m.before);
  bsn_column_separate_top_amounts(c, t, amounts, m.taken);
  m.change += weigh_top(c, from, m.after) - m_0;
  return conserved(m, m.taken, -1, index, error);
}

// Lays the cell on top of column `index` of the zone, weighing what the
// column gained.
gboolean lay(Bsn_cube *zone, gint32 index, const Bsn_cell *cell, Mover &m, GError **error) {
  if (bsn_cell_is_empty(cell)) return TRUE;
  Bsn_column *c = col(zone, index);
  const gint64 from = reach(c, 0);
  const double m_0 = weigh_top(c, from, m.before);
  bsn_column_add_cell(c, cell);
  m.change += weigh_top(c, from, m.after) - m_0;
  return conserved(m, cell, 1, index, error);
}

// An end column that received nothing keeps pace with its neighbour: the
// copy enters the profile and is counted as added.
void keep_pace(Bsn_cell *end, const Bsn_cell *neighbour, Bsn_cell *added) {
  if (!bsn_cell_is_empty(end)) return;
  bsn_cell_copy(end, neighbour);
  bsn_cell_add(added, end);
}

gboolean move(Bsn_cube *zone, double **flux, const double *z, double dt, Bsn_cell *lost,
              Bsn_cell *added, Mover &m, GError **error) {
  const gint32 n_y = bsn_cube_n_y(zone);
  const gint32 n = n_types();
  double **du = flux;  // the thicknesses take the place of the flux
  for (gint32 i = 0; i < n_y; ++i)
    for (gint32 j = 0; j < n; ++j) {
      du[i][j] *= dt;
      if (fabs(du[i][j]) > kMaxMove) {
        utl_debug_value_int(XSHORE_LOG_DOMAIN, i);
        utl_debug_value_int(XSHORE_LOG_DOMAIN, n);
        utl_debug_value_int(XSHORE_LOG_DOMAIN, bsn_cube_n_y(zone));
        utl_debug_value_dbl(XSHORE_LOG_DOMAIN, du[i][j]);
        utl_debug_value_dbl(XSHORE_LOG_DOMAIN, bsn_cube_y_slope(zone, 0, i));
        g_set_error(error, XSHORE_ERROR, XSHORE_ERROR_TOO_THICK,
                    "More than %g m of sediment would move in one step (%g m at column %d)",
                    kMaxMove, du[i][j], i);
        return FALSE;
      }
    }

  for (gint32 i = 0; i < n_y; ++i) {
    m.e[i] = std::max(z[i] - depth(zone, i), 0.);
    bsn_cell_clear(m.holding[i]);
  }

  for (gint32 i = 0; i < n_y - 1; ++i) {
    const double s = std::accumulate(du[i], du[i] + n, 0.);
    utl_dbl_array_fabs(du[i], n);
    if (s == 0 || isnan(s)) continue;
    const gint32 source = s > 0 ? i : i + 1;
    const gint32 target = s > 0 ? i + 1 : i;
    // Column i's erosion limit bounds the move whichever way it goes.
    if (!take(zone, source, std::min(fabs(s), m.e[i]), du[i], m, error)) return FALSE;
    bsn_cell_add(m.holding[target], m.taken);
  }

  keep_pace(m.holding[0], m.holding[1], added);

  const gint32 last = n_y - 1;
  const double s = std::accumulate(du[last], du[last] + n, 0.);
  utl_dbl_array_fabs(du[last], n);
  if (s > 0) {
    if (!take(zone, last, std::min(s, m.e[last]), du[last], m, error)) return FALSE;
    bsn_cell_add(lost, m.taken);
  } else {
    keep_pace(m.holding[last], m.holding[last - 1], added);
  }

  for (gint32 i = 0; i < n_y; ++i) {
    bsn_cell_set_facies(m.holding[i], kFacies);
    bsn_cell_set_age(m.holding[i], bsn_cube_age_in_years(zone));
    if (!lay(zone, i, m.holding[i], m, error)) return FALSE;
  }
  return TRUE;
}

// The fastest rate of the flux table, m/day; NaN entries, which move
// nothing, are passed over.
double fastest(double *const *flux, gint32 n_y, gint32 n) {
  double rate = 0;
  for (gint32 i = 0; i < n_y; ++i)
    for (gint32 j = 0; j < n; ++j)
      if (fabs(flux[i][j]) > rate) rate = fabs(flux[i][j]);
  return rate;
}

// The fewest equal sub-steps of `length` days in each of which `rate`
// m/day moves no more than kMaxMove; 1 when no split up to kMaxSubSteps
// does, so that the move reports the fault.
gint64 sub_steps(double rate, double length) {
  if (!(rate * length > kMaxMove)) return 1;
  const double parts = ceil(rate * length / kMaxMove);
  if (!(parts <= kMaxSubSteps)) return 1;
  auto m = static_cast<gint64>(parts);
  // The sub-step's own product decides, as in the move's check.
  while (rate * (length / static_cast<double>(m)) > kMaxMove) ++m;
  return m;
}

double **new_table(gint32 n_y) {
  return reinterpret_cast<double **>(
      utl_alloc_2(static_cast<gsize>(std::max(n_y, 1)), static_cast<gsize>(n_types()), sizeof(double)));
}

}  // namespace

double **get_sediment_flux(const Bsn_cube *zone, const Bsn_wave *wave, double u_c,
                           const Bruun_data *data, const Bsn_cell *supply, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  const Grains grains;
  double **flux = new_table(bsn_cube_n_y(zone));
  if (!fill_flux(zone, wave, get_breaking_wave_depth(wave), u_c, data, supply, grains, flux, error))
    g_clear_pointer(&flux, [](double **f) { utl_free_void_2(reinterpret_cast<void **>(f)); });
  return flux;
}

gboolean move_sediment(Bsn_cube *zone, double **flux, const double *z, double dt,
                       const Bruun_data *, Bsn_cell *lost, Bsn_cell *added,
                       double *sediment_change, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  if (bsn_cube_n_y(zone) < 2) return TRUE;
  Mover m(bsn_cube_n_y(zone));
  const gboolean ok = move(zone, flux, z, dt, lost, added, m, error);
  if (sediment_change) *sediment_change += m.change * area(zone);
  return ok;
}

namespace {

// diffuse_cols for a zone whose sediment mass is m_0 kg; adds the zone's
// change of sediment mass, kg, to *change, weighed over the cells each move
// alters.
gboolean diffuse(Bsn_cube *zone, const Bsn_wave *wave, const double *z, Bruun_data *data,
                 Bsn_cell *added, double u, double dt, double t_total, const Bsn_cell *supply,
                 Bsn_cell *lost, double m_0, double *change, GError **error) {
  if (!utl_check_requirement_text(zone != NULL, "p") ||
      !utl_check_requirement_text(wave != NULL, "deep_wave") ||
      !utl_check_requirement_text(!bsn_wave_is_bad(wave), "!bsn_wave_is_bad(deep_wave)") ||
      !utl_check_requirement(dt > 0) || !utl_check_requirement(t_total > 0))
    return TRUE;
  const gint32 n_y = bsn_cube_n_y(zone);
  if (n_y < 2) return TRUE;

  const Grains grains;
  const double h_break = get_breaking_wave_depth(wave);
  double **flux = new_table(n_y);
  Mover m(n_y);
  Shoaling seen(n_y);
  const double step = std::min(dt, t_total);

  // Moves h days of the flux in the table, checks the balance and follows
  // the Bruun zone's end.  The zone's mass is its first mass and the
  // change its moves weighed.
  auto advance = [&](double h) -> gboolean {
    if (!move(zone, flux, z, h, lost, added, m, error)) return FALSE;
    const double m_1 = m_0 + m.change * area(zone);
    const double m_added = bsn_cell_sediment_mass(added) * area(zone);
    const double m_lost = bsn_cell_sediment_mass(lost) * area(zone);
    if (off_balance(m_0, m_1, m_added, m_lost)) {
      utl_debug_value_dbl(XSHORE_LOG_DOMAIN, bsn_cell_sediment_mass(added));
      utl_debug_value_dbl(XSHORE_LOG_DOMAIN, h);
      return mass_balance_failed(error, "A step of the cross-shore transport", m_0, m_1, m_added,
                                 m_lost);
    }
    update_bruun_zone_data(data);
    return TRUE;
  };

  // One step of `length` days.  The transport is a rate times a time: a
  // step whose rate would move more than kMaxMove of a grain type is taken
  // as the fewest equal sub-steps that each stay under it, the rate
  // re-evaluated on the bed each sub-step leaves, just as the same storm
  // cut into shorter storms would move it.  Should a later sub-step's rate
  // outgrow its length, what is left of the step is split again.
  auto one_step = [&](double length) -> gboolean {
    double left = length;
    gint64 parts = 0;
    double h = 0;
    for (;;) {
      if (!fill_flux(zone, wave, h_break, u, data, supply, grains, flux, error, &seen))
        return FALSE;
      const double rate = fastest(flux, n_y, n_types());
      if (parts == 0 || rate * h > kMaxMove) {
        parts = sub_steps(rate, left);
        h = left / static_cast<double>(parts);
      }
      if (!advance(h)) return FALSE;
      if (--parts == 0) return TRUE;
      left -= h;
    }
  };

  gboolean ok = TRUE;
  double t = step;
  for (; ok && t < t_total; t += step) ok = one_step(step);
  if (ok) ok = one_step(t_total - (t - step));
  utl_free_void_2(reinterpret_cast<void **>(flux));
  *change += m.change * area(zone);
  return ok;
}

}  // namespace

gboolean diffuse_cols(Bsn_cube *zone, const Bsn_wave *wave, const double *z, Bruun_data *data,
                      Bsn_cell *added, double u, double dt, double t_total, const Bsn_cell *supply,
                      Bsn_cell *lost, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  double change = 0;
  return diffuse(zone, wave, z, data, added, u, dt, t_total, supply, lost,
                 zone ? bsn_cube_sediment_mass(zone) : 0., &change, error);
}

// ---- One storm ----------------------------------------------------------------------

Xshore_info xshore(Bsn_cube *profile, const Bsn_cell *along_shore_cell,
                   const Bsn_ocean_storm *storm, double u, GError **error) {
  Xshore_info info;
  UTL_RETURN_IF_ERROR(error, info);
  if (!utl_check_requirement_text(profile && bsn_cube_is_1d(profile), "bsn_cube_is_1d(p)") ||
      !utl_check_requirement(along_shore_cell) || !utl_check_requirement(storm))
    return info;
  if (bsn_cube_n_y(profile) < 4) return info;

  Bsn_wave *wave = bsn_wave_new(bsn_ocean_storm_wave_height(storm),
                                bsn_ocean_storm_wave_number(storm), bsn_ocean_storm_wave_freq(storm));
  if (!wave || bsn_wave_is_bad(wave)) {
    bsn_wave_destroy(wave);
    return info;
  }
  std::unique_ptr<Bsn_wave, decltype(&bsn_wave_destroy)> wave_guard(wave, bsn_wave_destroy);

  g_debug("Is there a Bruun zone?");
  const double h_c = get_h_c(wave);
  gint32 **bruun_ind = NULL;
  std::unique_ptr<Bsn_cube *, Zone_list_deleter> bruun(get_shelf_zones(profile, &bruun_ind, h_c));
  std::unique_ptr<gint32 *, void (*)(gint32 **)> ind_guard(
      bruun_ind, [](gint32 **p) { free_ind(p, 2); });
  if (!bruun || !bruun.get()[0] || bsn_cube_n_y(bruun.get()[0]) < 4) return info;

  info.inner_shelf_depth = kInnerShelf;
  gint32 **region_ind = NULL;
  std::unique_ptr<Bsn_cube *, Zone_list_deleter> regions(
      get_shelf_zones(profile, &region_ind, kInnerShelf));
  std::unique_ptr<gint32 *, void (*)(gint32 **)> region_guard(
      region_ind, [](gint32 **p) { free_ind(p, 2); });
  info.n_zones = !regions ? 0 : !regions.get()[0] ? 0 : !regions.get()[1] ? 1 : 2;
  if (!utl_check_requirement(info.n_zones > 0)) return info;
  Bsn_cube *shelf = regions.get()[0];

  Bsn_cube *zone = bruun.get()[0];
  info.bruun_m = kBruunM;
  info.bruun_a = get_bruun_a(zone, kBruunM);
  info.bruun_y_0 = get_bruun_y_0(zone);
  info.bruun_y_b = get_bruun_y_b(zone);
  info.bruun_h_b = depth(zone, bsn_cube_n_y(zone) - 1);
  Bruun_data data{};
  data.u = u;
  data.wave = wave;
  data.p = profile;
  data.ind = bruun_ind[0];
  data.ind_len = bsn_cube_n_y(zone);
  update_bruun_zone_data(&data);

  g_autofree double *z = get_max_erosion_profile(shelf, wave);
  const double duration = bsn_ocean_storm_duration(storm);
  const double dt = std::min(get_time_step(shelf, wave, &data, u), duration);
  info.dt = g_new0(double, info.n_zones);
  info.dt[0] = dt;

  // The profile and its shelf are weighed once; the moves weigh what they
  // change.
  double m_shelf = 0;
  const double m_0 = weigh(profile, region_ind[0], &m_shelf);
  double change = 0;
  info.mass_before = m_0;
  info.added = bsn_cell_new_env();
  info.lost = bsn_cell_new_env();
  g_debug("Diffuse each region");
  if (utl_check_requirement_text(duration > 0, "t_total > 0") &&
      !diffuse(shelf, wave, z, &data, info.added, u, dt, duration, NULL, info.lost, m_shelf,
               &change, error))
    return info;

  const double m_1 = m_0 + change;
  const double m_added = bsn_cell_sediment_mass(info.added) * area(profile);
  const double m_lost = bsn_cell_sediment_mass(info.lost) * area(profile);
  info.mass_after = m_1;
  if (off_balance(m_0, m_1, m_added, m_lost))
    mass_balance_failed(error, "The storm's cross-shore transport", m_0, m_1, m_added, m_lost);
  g_debug("Done xshore");
  return info;
}

// ---- Operations that the model does not call ----------------------------------------

Bsn_cube **get_bruun_zones(Bsn_cube *profile, double width) {
  const gint32 n = bsn_cube_n_y(profile);
  const gint32 first = std::max(bsn_cube_river_mouth_1d(profile) - 1, 0);
  std::vector<gint64> near, far;
  for (gint32 j = first; j < n; ++j)
    (position(profile, j) - position(profile, first) <= width ? near : far).push_back(j);
  Bsn_cube **zones = g_new0(Bsn_cube *, 3);
  gint32 k = 0;
  for (std::vector<gint64> *ids : {&near, &far}) {
    if (ids->empty()) continue;
    ids->push_back(-1);
    zones[k++] = bsn_cube_cols(profile, ids->data());
  }
  return zones;
}

void add_suspended_sediment(Bsn_column **columns, const Bsn_cell *cell) {
  if (!utl_check_requirement(cell)) return;
  for (Bsn_column **c = columns; c && *c; ++c) bsn_column_add_cell(*c, cell);
}

namespace {

// Adds t of the fill's sediment to column i with the facies and the cube's
// age; returns t.
double fill_column(Bsn_cube *profile, gint32 i, const Bsn_cell *fill, double t, guint8 facies) {
  if (!(t > 0)) return 0;
  Bsn_cell *c = bsn_cell_dup(fill);
  bsn_cell_resize(c, t);
  bsn_cell_set_facies(c, facies);
  bsn_cell_set_age(c, bsn_cube_age_in_years(profile));
  bsn_column_add_cell(col(profile, i), c);
  bsn_cell_destroy(c);
  return t;
}

}  // namespace

Bsn_cell *fill_to_bruun(Bsn_cube *profile, const double *depths, Bsn_cell *fill_cell) {
  if (!utl_check_requirement_text(profile != NULL, "p") || !utl_check_requirement(fill_cell))
    return fill_cell;
  double total = 0;
  for (gint32 i = 0; i < bsn_cube_n_y(profile); ++i)
    if (!isnan(depths[i])) total += fill_column(profile, i, fill_cell, depth(profile, i) - depths[i], 128);
  return bsn_cell_resize(fill_cell, total);
}

void fill_to_bruun_profile(Bsn_cube *profile, Bsn_cell *fill_cell, Bsn_cell *total, double m) {
  const gint32 n = bsn_cube_n_y(profile);
  if (n < 3 || !fill_cell) return;
  const double h_last = depth(profile, n - 1);
  const double y_first = position(profile, 0);
  const double y_last = position(profile, n - 1);
  double filled = 0;
  for (gint32 i = 0; i < n; ++i) {
    const double target = h_last * pow((position(profile, i) - y_first) / (y_last - y_first), m);
    filled += fill_column(profile, i, fill_cell, depth(profile, i) - target, 1);
  }
  bsn_cell_resize(fill_cell, filled);
  if (total) bsn_cell_add(total, fill_cell);
}
