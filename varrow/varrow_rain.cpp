#include "varrow_rain.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "bsn_cell.h"
#include "bsn_cell_props.h"
#include "bsn_column.h"
#include "bsn_cube_query.h"
#include "bsn_cube_river.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "varrow_sequence.h"

namespace {

constexpr const char *kDomain = "bbl";
// A column takes at most this much more than its water depth (m).
constexpr double kFillTolerance = 1e-5;
// Raining stops when less than this much of the period remains (days).
constexpr double kMinRemaining = 0.001;
// Intervals shorter than this get no external sediment (years).
constexpr double kMinInterval = 1e-6;
// Windows that miss the interval by more than this are reported (years).
constexpr double kCoverTolerance = 1e-5;

gboolean is_cube_sized(const Bsn_cube *cube, const Utl_grid *g) {
  return g && utl_grid_n_x(g) == bsn_cube_n_x(cube) && utl_grid_n_y(g) == bsn_cube_n_y(cube);
}

// The cell of the grid at (i, j) counted from its lower bounds.
Bsn_cell *cell_at(const Bsn_cell_grid *g, gint64 i, gint64 j) {
  return bsn_cell_grid_val(g, utl_grid_low_x(g) + i, utl_grid_low_y(g) + j);
}

// The mouth for the current sea level, and whether raining may go on there.
Utl_ind_2 find_mouth(const Bsn_cube *cube, Bsn_river *river) {
  bsn_cube_find_river_mouth(cube, river);
  return bsn_river_mouth(river);
}

gboolean is_wet(const Bsn_cube *cube, Utl_ind_2 m) {
  return bsn_cube_is_in_domain(cube, m.i, m.j) && bsn_cube_water_depth(cube, m.i, m.j) > 0;
}

// Deposits rate x dt (m) of the work cell on every column, never more than
// the water depth; the sediment deposited per unit area (kg/m^2 of grains).
double deposit_rates(Bsn_cube *cube, const Utl_dbl_grid *rates, double dt, Bsn_cell *work) {
  double mass = 0;
  const gint32 n_x = bsn_cube_n_x(cube), n_y = bsn_cube_n_y(cube);
  const gint64 low_x = utl_grid_low_x(rates), low_y = utl_grid_low_y(rates);
  for (gint32 i = 0; i < n_x; ++i)
    for (gint32 j = 0; j < n_y; ++j) {
      double t = dt * utl_dbl_grid_val(rates, low_x + i, low_y + j);
      const double w = bsn_cube_water_depth(cube, i, j);
      if (t >= w) t = w;
      if (!(t > 0)) continue;
      bsn_cell_resize(work, t);
      bsn_column_add_cell(bsn_cube_col_ij(cube, i, j), work);
      mass += bsn_cell_sediment_mass(work);
    }
  return mass;
}

}  // namespace

// ---- The tide -------------------------------------------------------------------------

double get_tidal_level(double t, double range, double period) {
  return range * std::sin(2. * G_PI * (t - period / 4.) / period);
}

double get_tidal_time(gboolean falling, double z, double range, double period) {
  const double t = period / 4. + std::asin(z / range) * period / (2. * G_PI);
  return falling ? period - t : t;
}

double get_tidal_time_step(double t0, double range, double period, double dz) {
  utl_check_requirement(t0 >= 0);
  utl_check_requirement(t0 <= period);
  const double z0 = get_tidal_level(t0, range, period);
  const gboolean falling = t0 > period / 2.;
  double change = falling ? -dz : dz;
  // A tide that turns before it has moved by dz: the time until it is back
  // at z0, on its other side.
  gboolean turned = FALSE;
  if (std::fabs(z0 + change) > range) {
    change = 0;
    turned = TRUE;
  }
  double t1 = get_tidal_time(falling != turned, z0 + change, range, period);
  if (t1 < t0) t1 += period;
  if (!(t1 > t0)) {
    utl_debug_value_dbl(period);
    utl_debug_value_dbl(range);
    utl_debug_value_dbl(t1);
    utl_debug_value_dbl(t0);
    utl_check_requirement(t1 > t0);
  }
  return t1 - t0;
}

// ---- Raining ----------------------------------------------------------------------------

Bsn_cell_grid *construct_deposit_array_3(Bsn_cube *cube, Bsn_cell_grid *deposit, Bsn_river *river,
                                         double f) {
  const Bsn_cell_grid *susp = bsn_cube_in_suspension(cube, river);
  if (!utl_check_requirement(susp) || !utl_check_requirement(is_cube_sized(cube, deposit)))
    return deposit;
  const Utl_ind_2 m = bsn_river_mouth(river);
  if (!utl_check_requirement(bsn_cube_is_in_domain(cube, m.i, m.j))) return deposit;
  f = std::clamp(f, 0., 1.);
  const double age = bsn_cube_age(cube);
  const gint32 n_x = bsn_cube_n_x(cube), n_y = bsn_cube_n_y(cube);
  for (gint32 i = 0; i < n_x; ++i)
    for (gint32 j = 0; j < n_y; ++j) {
      Bsn_cell *s = bsn_cell_grid_val(susp, (gint64)i - m.i, (gint64)j - m.j);
      Bsn_cell *out = cell_at(deposit, i, j);
      const double held = bsn_cell_size(s);
      double t = f * held;
      const double w = bsn_cube_water_depth(cube, i, j);
      // What does not fit stays in suspension; the cut never takes more
      // than the share itself.
      if (t > 0 && t > w - kFillTolerance) t = std::min(t, std::max(w, 0.) + kFillTolerance);
      bsn_cell_copy(out, s);
      bsn_cell_resize(out, t);
      bsn_cell_set_age(out, age);
      bsn_cell_resize(s, held - t);
    }
  return deposit;
}

Bsn_cube *rain_3(Bsn_cube *cube, const Bsn_cell_grid *deposit) {
  if (!utl_check_requirement(is_cube_sized(cube, deposit))) return cube;
  const gint32 n = bsn_cube_size(cube), n_y = bsn_cube_n_y(cube);
  for (gint32 id = 0; id < n; ++id)
    bsn_column_add_cell(bsn_cube_col(cube, id), cell_at(deposit, id / n_y, id % n_y));
  return cube;
}

gint rain_sediment_3(Bsn_cube *cube, gint algorithm, Bsn_river *river) {
  Utl_owned<Bsn_cell_grid, bsn_cell_grid_destroy> deposit(
      bsn_cell_grid_new_env(bsn_cube_n_x(cube), bsn_cube_n_y(cube)));
  return rain_sediment_3(cube, algorithm, river, deposit.get());
}

gint rain_sediment_3(Bsn_cube *cube, gint, Bsn_river *river, Bsn_cell_grid *deposit) {
  if (!utl_check_requirement(cube) || !utl_check_requirement(river)) return 0;
  if (!utl_check_requirement(is_cube_sized(cube, deposit))) return 0;
  const Bsn_cell_grid *susp = bsn_cube_in_suspension(cube, river);
  if (!susp) return 0;
  Utl_ind_2 m = find_mouth(cube, river);
  if (!bsn_cube_is_in_domain(cube, m.i, m.j) || bsn_cube_water_depth(cube, m.i, m.j) < 0) return 0;

  const double dz = bsn_cube_z_res(cube);
  const double sea_level = bsn_cube_sea_level(cube);
  const double range = bsn_cube_tidal_range(cube);
  const double period = bsn_cube_time_step_in_days(cube);
  double remaining = period;
  double elapsed = 0;
  while (remaining > kMinRemaining) {
    if (!is_wet(cube, m)) break;
    // The share of the suspension over the mouth that fits into its water.
    const double w = bsn_cube_water_depth(cube, m.i, m.j);
    const double held = bsn_cell_size(bsn_cell_grid_val(susp, 0, 0));
    const double f_fill = held <= w + kFillTolerance ? 1. : (w + kFillTolerance) / held;
    double f = f_fill;
    if (range > 0) {
      // A tidal step that does not advance (at high water exactly, or not a
      // number) is no limit: the loop must always move on.
      double tau = get_tidal_time_step(elapsed, range, period, dz);
      if (!(tau > 0) || !std::isfinite(tau)) tau = remaining;
      if (tau < remaining * f) f = tau / remaining;
    }
    // A share too small to shorten what remains would never end the loop.
    if (!(remaining * (1. - f) < remaining)) f = f_fill;
    if (!(remaining * (1. - f) < remaining)) break;

    construct_deposit_array_3(cube, deposit, river, f);
    rain_3(cube, deposit);
    bsn_cell_grid_clear(deposit);

    remaining *= 1. - f;
    elapsed = period - remaining;
    bsn_cube_set_sea_level(cube, sea_level + get_tidal_level(elapsed, range, period));
    m = find_mouth(cube, river);
  }
  bsn_cube_set_sea_level(cube, sea_level);
  // The mouth of the sea level the cube is left with.
  find_mouth(cube, river);
  return 0;
}

// ---- An external source -------------------------------------------------------------------

double add_sediment_from_external_source(Bsn_cube *cube, const Utl_sequence *sequence, double t0,
                                         double t1) {
  if (!utl_check_requirement(cube) || !utl_check_requirement(sequence)) return 0;
  if (!utl_check_requirement(sequence->len > 0)) return 0;
  if (!utl_check_requirement(t0 <= t1)) return 0;
  for (gpointer g : sequence->data)
    if (!utl_check_requirement_text(is_cube_sized(cube, static_cast<const Utl_grid *>(g)),
                                    "every grid of the sequence has the cube's size"))
      return 0;

  const double dt = t1 - t0;
  if (dt <= kMinInterval) return 0;
  Utl_owned<Bsn_cell, bsn_cell_destroy> work(bsn_cell_new_env());
  bsn_cell_set_equal_fraction(work.get());
  bsn_cell_set_age(work.get(), bsn_cube_age(cube));

  double mass = 0;
  const auto grid = [sequence](gint64 k) {
    return static_cast<const Utl_dbl_grid *>(sequence->data[k]);
  };
  if (sequence->len == 1) {
    mass = deposit_rates(cube, grid(0), dt, work.get());
  } else {
    double covered = 0;
    for (gint64 k = 0; k < sequence->len; ++k) {
      const double s_k = sequence->t[k];
      const double s_k1 = k + 1 < sequence->len ? sequence->t[k + 1] : G_MAXDOUBLE;
      if (!(t0 < s_k1)) continue;
      const double overlap = varrow_interval_overlap(t0, t1, s_k, s_k1);
      if (!(overlap > 0)) continue;
      mass += deposit_rates(cube, grid(k), overlap, work.get());
      covered += overlap;
    }
    if (std::fabs(covered - dt) > kCoverTolerance) {
      g_log(kDomain, G_LOG_LEVEL_WARNING,
            "The current time interval is not completely contained within the sequence.");
      g_log(kDomain, G_LOG_LEVEL_WARNING, "Start of this time interval: %f", t0);
      g_log(kDomain, G_LOG_LEVEL_WARNING, "End of this time interval: %f", t1);
      g_log(kDomain, G_LOG_LEVEL_WARNING, "Total time: %f", covered);
    }
  }
  return mass * bsn_cube_x_res(cube) * bsn_cube_y_res(cube);
}
