#include "varrow_rain.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "bsn_cell.h"
#include "bsn_cell_props.h"
#include "bsn_column.h"
#include "bsn_cube_query.h"
#include "bsn_cube_river.h"
#include "bsn_shore.h"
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

// The mouth for the current sea level (the allocating search: used only
// where no ray can be traced).
Utl_ind_2 find_mouth(const Bsn_cube *cube, Bsn_river *river) {
  bsn_cube_find_river_mouth(cube, river);
  return bsn_river_mouth(river);
}

// Whether a cell may hold sediment (see rain_occupied_box).
bool holds(const Bsn_cell *c) { return c && (c->t != 0 || c->t_0 != 0 || c->facies != 0); }

// The river's line path traced for the cube's grid, kept in the work; NULL
// when the hinge lies outside the grid.
const Rain_ray *ray_of(Rain_work *work, const Bsn_cube *cube, const Bsn_river *river) {
  constexpr size_t kKeptRays = 8;
  const Utl_ind_2 hinge = bsn_river_hinge(river);
  const double angle = bsn_river_angle(river);
  const gint32 n_x = bsn_cube_n_x(cube), n_y = bsn_cube_n_y(cube);
  const double x_res = bsn_cube_x_res(cube), y_res = bsn_cube_y_res(cube);
  for (const Rain_ray &r : work->rays)
    if (r.hinge.i == hinge.i && r.hinge.j == hinge.j && r.angle == angle && r.n_x == n_x &&
        r.n_y == n_y && r.x_res == x_res && r.y_res == y_res)
      return r.cells.empty() ? nullptr : &r;
  if (work->rays.size() < kKeptRays) {
    work->rays.emplace_back();
    work->next_ray = work->rays.size() - 1;
  }
  Rain_ray &r = work->rays[work->next_ray];
  work->next_ray = (work->next_ray + 1) % kKeptRays;
  r = Rain_ray{hinge, angle, n_x, n_y, x_res, y_res, std::move(r.cells)};
  // A straight ray crosses at most n_x + n_y cells.
  r.cells.resize((size_t)n_x + (size_t)n_y + 1);
  gint64 n = bsn_cube_line_path_cells(cube, &hinge, angle, r.cells.data(), (gint64)r.cells.size());
  if (n > (gint64)r.cells.size()) {
    r.cells.resize((size_t)n);
    n = bsn_cube_line_path_cells(cube, &hinge, angle, r.cells.data(), n);
  }
  r.cells.resize((size_t)n);
  return r.cells.empty() ? nullptr : &r;
}

// The river's mouth at sea level z, from its ray, as bsn_cube_find_river_mouth
// would find it with the cube's sea level at z; set on the river.
Utl_ind_2 set_mouth(const Bsn_cube *cube, Bsn_river *river, const Rain_ray &ray, double z) {
  const std::vector<Utl_ind_2> &cells = ray.cells;
  // The cells of a ray lie in the grid of the cube it was made for.
  const auto col = [cube](const Utl_ind_2 &c) { return cube->col[c.i][c.j]; };
  size_t k = 0;
  if (!bsn_column_is_below(col(cells[0]), z))
    while (k + 1 < cells.size() && !bsn_column_is_mouth_deep(col(cells[k]), z)) ++k;
  bsn_river_set_mouth(river, cells[k].i, cells[k].j);
  return cells[k];
}

// One sub-step: the share f of the suspension over every column under the
// box (the grid lying with its cell (0, 0) over the mouth m), each column
// taking at most its water depth (depth(col)) plus the tolerance, as a
// cell of the suspended cell's make-up aged age; the suspended cells keep
// the rest.
template <class Depth>
void rain_share(Bsn_cube *cube, Bsn_cell_grid *susp, Utl_ind_2 m, Rain_box box, double f,
                double age, Depth depth, Bsn_cell *out) {
  f = std::clamp(f, 0., 1.);
  Bsn_cell ***rows = bsn_cell_grid_data(susp);
  const gint64 i0 = std::max<gint64>(0, box.i0 + m.i);
  const gint64 i1 = std::min<gint64>(bsn_cube_n_x(cube), box.i1 + m.i);
  const gint64 j0 = std::max<gint64>(0, box.j0 + m.j);
  const gint64 j1 = std::min<gint64>(bsn_cube_n_y(cube), box.j1 + m.j);
  for (gint64 i = i0; i < i1; ++i) {
    Bsn_cell **row = rows[i - m.i];
    for (gint64 j = j0; j < j1; ++j) {
      Bsn_cell *s = row[j - m.j];
      const double held = bsn_cell_size(s);
      double t = f * held;
      if (t > 0) {
        Bsn_column *col = bsn_cube_col_ij(cube, (gint32)i, (gint32)j);
        const double w = depth(col);
        // What does not fit stays in suspension; the cut never takes more
        // than the share itself.
        if (t > w - kFillTolerance) t = std::min(t, std::max(w, 0.) + kFillTolerance);
        bsn_cell_copy(out, s);
        bsn_cell_resize(out, t);
        bsn_cell_set_age(out, age);
        bsn_column_add_cell(col, out);
      }
      bsn_cell_resize(s, held - t);
    }
  }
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
    utl_debug_value_dbl(kDomain, period);
    utl_debug_value_dbl(kDomain, range);
    utl_debug_value_dbl(kDomain, t1);
    utl_debug_value_dbl(kDomain, t0);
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

Rain_box rain_occupied_box(const Bsn_cell_grid *g) {
  if (!g) return {};
  Bsn_cell ***rows = bsn_cell_grid_data(g);
  const gint64 lx = utl_grid_low_x(g), ly = utl_grid_low_y(g);
  const gint64 hx = lx + utl_grid_n_x(g), hy = ly + utl_grid_n_y(g);
  Rain_box b{hx, lx, hy, ly};
  for (gint64 i = lx; i < hx; ++i) {
    Bsn_cell **row = rows[i];
    gint64 j = ly;
    while (j < hy && !holds(row[j])) ++j;
    if (j == hy) continue;
    b.i0 = std::min(b.i0, i);
    b.i1 = i + 1;
    b.j0 = std::min(b.j0, j);
    // From the right, only as far as the box reaches already.
    gint64 k = hy - 1;
    while (k > j && k >= b.j1 && !holds(row[k])) --k;
    b.j1 = std::max(b.j1, k + 1);
  }
  return b.is_empty() ? Rain_box{} : b;
}

double rain_box_sediment_mass(const Bsn_cell_grid *g, Rain_box box) {
  if (!utl_check_requirement(g)) return 0;
  Bsn_cell ***rows = bsn_cell_grid_data(g);
  // In the grid's block order, as the whole grid is summed: the empty cells
  // outside the box add exactly nothing.
  double mass = 0.;
  for (gint64 i = box.i0; i < box.i1; ++i)
    for (gint64 j = box.j0; j < box.j1; ++j)
      if (const Bsn_cell *c = rows[i][j]) mass += bsn_cell_sediment_mass(c);
  return mass;
}

void rain_box_clear(Bsn_cell_grid *g, Rain_box box) {
  if (!utl_check_requirement(g)) return;
  Bsn_cell ***rows = bsn_cell_grid_data(g);
  for (gint64 i = box.i0; i < box.i1; ++i)
    for (gint64 j = box.j0; j < box.j1; ++j)
      if (Bsn_cell *c = rows[i][j]) bsn_cell_clear(c);
}

gint rain_sediment_3(Bsn_cube *cube, gint algorithm, Bsn_river *river) {
  Rain_work work;
  return rain_sediment_3(cube, algorithm, river, &work);
}

gint rain_sediment_3(Bsn_cube *cube, gint, Bsn_river *river, Rain_work *work) {
  if (!utl_check_requirement(work)) return 0;
  work->box = {};
  if (!utl_check_requirement(cube) || !utl_check_requirement(river)) return 0;
  Bsn_cell_grid *susp = bsn_cube_in_suspension(cube, river);
  if (!susp) return 0;
  work->box = rain_occupied_box(susp);
  const Rain_ray *ray = ray_of(work, cube, river);
  if (!ray) {
    // A hinge outside the grid: the search reports it, and the mouth, the
    // hinge, lies outside the grid.
    find_mouth(cube, river);
    return 0;
  }
  const double sea_level = bsn_cube_sea_level(cube);
  Utl_ind_2 m = set_mouth(cube, river, *ray, sea_level);
  if (!bsn_cube_is_in_domain(cube, m.i, m.j) || bsn_cube_water_depth(cube, m.i, m.j) < 0) return 0;
  if (!work->cell ||
      bsn_cell_n_types(work->cell.get()) != bsn_cell_n_types(bsn_cell_grid_val(susp, 0, 0)))
    work->cell.reset(bsn_cell_new(bsn_cell_n_types(bsn_cell_grid_val(susp, 0, 0))));

  const double dz = bsn_cube_z_res(cube);
  const double range = bsn_cube_tidal_range(cube);
  const double period = bsn_cube_time_step_in_days(cube);
  const double age = bsn_cube_age(cube);
  // The water depths of the first sub-step are the columns' own; from the
  // second on, those under the tide's sea level.
  double level = sea_level;
  bool tide_moved = false;
  const auto depth = [&level, &tide_moved](const Bsn_column *col) {
    return tide_moved ? level - bsn_column_top_height(col) : bsn_column_water_depth(col);
  };
  double remaining = period;
  double elapsed = 0;
  while (remaining > kMinRemaining) {
    if (!bsn_cube_is_in_domain(cube, m.i, m.j)) break;
    // The share of the suspension over the mouth that fits into its water.
    const double w = depth(bsn_cube_col_ij(cube, m.i, m.j));
    if (!(w > 0)) break;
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

    rain_share(cube, susp, m, work->box, f, age, depth, work->cell.get());

    remaining *= 1. - f;
    elapsed = period - remaining;
    level = sea_level + get_tidal_level(elapsed, range, period);
    tide_moved = true;
    m = set_mouth(cube, river, *ray, level);
  }
  // The sea level of the cube and of its columns never moved: the mouth of
  // that level.
  set_mouth(cube, river, *ray, sea_level);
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
