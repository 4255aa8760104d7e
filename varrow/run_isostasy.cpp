// The "isostasy" process.
// Flexural isostasy of the basement: the column bases move with the flexure
// of an elastic plate under the change of the load of sediment and water
// since the previous run, released with a relaxation time.
//
// The flexure is computed on a grid coarsened five times along every axis
// with more than one column (along y only on a cross-section, which bends
// as a beam).  Each column's load is shared between the coarse nodes on
// either side of it, in proportion to its nearness to them, so that every
// column's load counts once and at its place; the nodes' deflections are
// carried back to the columns by linear interpolation.  The bases are
// lowered by the deflection and the load taken again, the water that the
// deeper basin holds weighing in, until the total deflection changes by no
// more than 1 % from one pass to the next (at most 100 passes).  Of the
// step's deflection and what earlier steps left, the share
// 1 - exp(-dt / relaxation time) is released now, the rest carried.
//
// A cross-section also carries the sea beyond its end, whose floor is
// taken at the top of the section's last column: a change of sea level
// changes the weight of the water over it, as a uniform load beyond the
// end.  Only the sea's level moves that water; sediment laid on the
// section, and the section's bases moving, change the section's own loads
// and nothing beyond it.
// Positive deflections are downward.  Bases move, mass does not.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "bsn_constants.h"
#include "bsn_cube_query.h"
#include "subside.h"
#include "utl_dbl_grid.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "varrow_error.h"
#include "varrow_params.h"
#include "varrow_runners.h"
#include "varrow_stream.h"

namespace {

constexpr const char *kDomain = "isostasy";
// One coarse node every five columns, at least two nodes on an axis of
// more than one column.
constexpr double kCoarsening = 0.2;
constexpr gint kLeastNodes = 2;
// The passes end when the total deflection changes by this share or less.
constexpr double kSettled = 0.01;
constexpr int kMostPasses = 100;
// Relaxation times below this release everything at once, years.
constexpr double kInstant = 1e-6;

constexpr const char *kEet = "effective elastic thickness";
constexpr const char *kYoungs = "Youngs modulus";
constexpr const char *kRelaxation = "relaxation time";

// The labels of an "isostasy" group.  A plate without thickness or
// stiffness has no flexure parameter; no lithosphere is 1000 km thick, and
// no rock stiffer than 1e12 Pa (diamond), and a relaxation longer than the
// age of the Earth (some 4.6e9 years) is none.
constexpr Varrow_label kLabels[] = {
    varrow_number(kEet, "m", varrow_above_to(0, 1e6)),
    varrow_number(kYoungs, "Pa", varrow_above_to(0, 1e12)),
    varrow_number(kRelaxation, "years", varrow_between(0, 1e10)),
};

void free_grid(Utl_dbl_grid *g) { utl_grid_destroy(g, TRUE); }
using Grid = Utl_owned<Utl_dbl_grid, free_grid>;

struct Isostasy_data {
  double relaxation_time = 0;  // years
  double eet = 0;              // effective elastic thickness, m
  double youngs_modulus = 0;   // Pa
  double last_time = 0;        // cube age at the previous run, years
  double last_sea_level = 0;   // m, at the previous run
  Grid remainder;              // deflection not yet released, m
  Grid last_load;              // the columns' loads, sediment and water, at the previous run, Pa
};

// The coarse nodes along one axis of n columns: their count, the distance
// between two of them in columns, and for every column the node below it
// and the share of its load that goes to the node above (linear weights,
// the transpose of the interpolation of the nodes' deflections onto the
// columns, utl_dbl_grid_expand).
struct Axis {
  gint nodes = 1;
  double step = 0;
  std::vector<gint> below;
  std::vector<double> upper;
};

Axis coarsen(gint n, double factor) {
  Axis a;
  a.nodes = std::max(static_cast<gint>(std::ceil(factor * n)), n > 1 ? kLeastNodes : 1);
  a.step = a.nodes > 1 ? static_cast<double>(n - 1) / (a.nodes - 1) : 0.;
  a.below.assign(static_cast<size_t>(n), 0);
  a.upper.assign(static_cast<size_t>(n), 0.);
  for (gint k = 0; k < n && a.nodes > 1; ++k) {
    const double at = k / a.step;  // the column's place among the nodes
    const gint q = std::min(static_cast<gint>(at), a.nodes - 2);
    a.below[k] = q;
    a.upper[k] = std::clamp(at - q, 0., 1.);
  }
  return a;
}

// The forces on the coarse nodes (N, or N/m on a section) of the change
// from the pressures before to those now (Pa) on the columns of the given
// area (m^2, or m on a section): the sum over the nodes is the sum over
// the columns.
void gather(Utl_dbl_grid *nodes, const Utl_dbl_grid *now, const Utl_dbl_grid *before,
            const Axis &ax, const Axis &ay, double area) {
  utl_dbl_grid_set(nodes, 0.);
  double **out = utl_dbl_grid_data(nodes);
  double **p = utl_dbl_grid_data(now), **p_0 = utl_dbl_grid_data(before);
  const gint n_x = utl_grid_n_x(now), n_y = utl_grid_n_y(now);
  for (gint i = 0; i < n_x; ++i) {
    const gint qi = ax.below[i];
    const double fi = ax.upper[i];
    for (gint j = 0; j < n_y; ++j) {
      const double f = (p[i][j] - p_0[i][j]) * area;
      if (f == 0.) continue;
      const gint qj = ay.below[j];
      const double fj = ay.upper[j];
      out[qi][qj] += (1. - fi) * (1. - fj) * f;
      if (fj > 0.) out[qi][qj + 1] += (1. - fi) * fj * f;
      if (fi > 0.) {
        out[qi + 1][qj] += fi * (1. - fj) * f;
        if (fj > 0.) out[qi + 1][qj + 1] += fi * fj * f;
      }
    }
  }
}

// The pressure of the sea beyond the end of a section (Pa) at the sea
// level z: the water over the top of the section's last column.
double sea_beyond(const Bsn_cube *cube, double z) {
  const Bsn_column *end = bsn_cube_col_ij(cube, 0, bsn_cube_n_y(cube) - 1);
  const double depth = z - bsn_column_top_height(end);
  return depth > 0. ? depth * bsn_rho_sea_water() * bsn_gravity() : 0.;
}

// The cube's load grid (bsn_cube_load_grid) into load, from the columns'
// own loads, which moving a base leaves as they are, and the weight of the
// water above each column as it now stands, Pa.
void fill_load(Utl_dbl_grid *load, const Utl_dbl_grid *columns, const Bsn_cube *cube) {
  double **out = utl_dbl_grid_data(load), **in = utl_dbl_grid_data(columns);
  for (gint i = 0; i < bsn_cube_n_x(cube); ++i)
    for (gint j = 0; j < bsn_cube_n_y(cube); ++j)
      out[i][j] = in[i][j] + bsn_column_water_pressure(bsn_cube_col_ij(cube, i, j));
}

bool is_finite(const Utl_dbl_grid *g) {
  const double *v = utl_dbl_grid_data_start(g);
  for (gint k = 0; k < utl_grid_n_el(g); ++k)
    if (!std::isfinite(v[k])) return false;
  return true;
}

}  // namespace

gboolean init_isostasy(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *d = varrow_user_data_new<Isostasy_data>(p);
  Varrow_params params(p, t, kLabels);
  if (!params.done(error)) return FALSE;
  d->eet = params.number(kEet);
  d->youngs_modulus = params.number(kYoungs);
  d->relaxation_time = params.number(kRelaxation);
  return TRUE;
}

void init_isostasy_data(Bsn_process *p, Bsn_cube *cube) {
  auto *d = varrow_user_data<Isostasy_data>(p);
  if (!d || !cube) return;
  d->remainder.reset(utl_grid_malloc(bsn_cube_n_x(cube), bsn_cube_n_y(cube), sizeof(double)));
  d->last_load.reset(bsn_cube_load_grid(cube, NULL));
  d->last_sea_level = bsn_cube_sea_level(cube);
  d->last_time = bsn_cube_age_in_years(cube);
}

Bsn_process_info run_isostasy(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info = {0, 0, 0};
  auto *d = varrow_user_data<Isostasy_data>(p);
  const gint n_x = bsn_cube_n_x(cube), n_y = bsn_cube_n_y(cube);
  if (!d || n_x < 1 || n_y < 1) return info;
  // The first run, or data read back for another basin: start afresh.
  const auto fits = [&](const Grid &g) {
    return g && utl_grid_n_x(g.get()) == n_x && utl_grid_n_y(g.get()) == n_y;
  };
  if (bsn_process_run_count(p) == 0 || !fits(d->last_load) || !fits(d->remainder))
    init_isostasy_data(p, cube);

  const bool section = bsn_mode_is_2d();
  const Axis ax = coarsen(n_x, section ? 1. : kCoarsening), ay = coarsen(n_y, kCoarsening);
  // A column's load is a pressure on its area, or on its width along the
  // section per metre across it.
  const double area = section ? bsn_cube_y_res(cube) : bsn_cube_x_res(cube) * bsn_cube_y_res(cube);

  const double age = bsn_cube_age_in_years(cube);
  const double dt = age - d->last_time;
  d->last_time = age;
  // The change of the weight of the sea beyond the end of a section.
  const double sea_level = bsn_cube_sea_level(cube);
  const double beyond = sea_beyond(cube, sea_level) - sea_beyond(cube, d->last_sea_level);
  d->last_sea_level = sea_level;

  g_log(kDomain, G_LOG_LEVEL_DEBUG, "Create a grid to hold the calculated deflections");
  Grid total(utl_grid_malloc(n_x, n_y, sizeof(double)));
  Grid defl(utl_grid_malloc(ax.nodes, ay.nodes, sizeof(double)));
  utl_grid_set_x_lin(defl.get(), 0., bsn_cube_x_res(cube) * ax.step);
  utl_grid_set_y_lin(defl.get(), 0., bsn_cube_y_res(cube) * ay.step);
  Grid forces(utl_grid_malloc(ax.nodes, ay.nodes, sizeof(double)));
  Grid prev_load(utl_grid_dup(d->last_load.get()));
  Grid load(utl_grid_malloc(n_x, n_y, sizeof(double)));
  Grid columns(utl_grid_malloc(n_x, n_y, sizeof(double)));
  for (gint i = 0; i < n_x; ++i)
    for (gint j = 0; j < n_y; ++j)
      utl_dbl_grid_set_val(columns.get(), i, j, bsn_column_load_at(bsn_cube_col_ij(cube, i, j), 0));

  g_log(kDomain, G_LOG_LEVEL_DEBUG, "Subside the basin");
  double prev_sum = 0, sum = 0;
  int pass = 0;
  for (bool settled = false; !settled;) {
    if (pass++ == kMostPasses) {
      g_log(kDomain, G_LOG_LEVEL_WARNING,
            "the deflection did not settle within %d passes; its last value is kept", kMostPasses);
      break;
    }
    g_log(kDomain, G_LOG_LEVEL_DEBUG, "Clear the deflection grid for each iteration");
    utl_dbl_grid_set(defl.get(), 0.);
    g_log(kDomain, G_LOG_LEVEL_DEBUG, "Get the new load grid");
    fill_load(load.get(), columns.get(), cube);

    g_log(kDomain, G_LOG_LEVEL_DEBUG, "Remesh the load grids");
    gather(forces.get(), load.get(), prev_load.get(), ax, ay, area);

    g_log(kDomain, G_LOG_LEVEL_DEBUG, "Calculate deflections");
    subside_grid_load(defl.get(), forces.get(), d->eet, d->youngs_modulus);
    // The sea beyond the end of the section changes with the sea level
    // alone, once in a run.
    if (section && pass == 1 && ax.nodes == 1 && ay.nodes >= 2)
      subside_half_plane_load(defl.get(), beyond, d->eet, d->youngs_modulus);

    g_log(kDomain, G_LOG_LEVEL_DEBUG, "Save the current load");
    std::swap(prev_load, load);

    g_log(kDomain, G_LOG_LEVEL_DEBUG, "Expand the grid to full resolution");
    Grid full(utl_dbl_grid_expand(defl.get(), n_x, n_y));
    if (!is_finite(full.get())) {
      g_log(kDomain, G_LOG_LEVEL_WARNING,
            "the deflection is not a finite number; the basement is not moved by this pass");
      break;
    }
    double **f = utl_dbl_grid_data(full.get());
    for (gint i = 0; i < n_x; ++i)
      for (gint j = 0; j < n_y; ++j) bsn_cube_adjust_base_height(cube, i, j, -f[i][j]);
    utl_dbl_grid_add(total.get(), full.get());

    // Each pass sees the load of the bases moved by the passes before.
    sum = utl_dbl_grid_sum(total.get());
    settled = sum == 0 || std::isnan(sum) || std::fabs((sum - prev_sum) / sum) <= kSettled;
    prev_sum = sum;
  }

  // Undo the passes and release a share of the step's deflection and of
  // what earlier steps left.
  const double h = d->relaxation_time < kInstant ? 0. : std::exp(-dt / d->relaxation_time);
  double **tot = utl_dbl_grid_data(total.get());
  double **rest = utl_dbl_grid_data(d->remainder.get());
  for (gint i = 0; i < n_x; ++i)
    for (gint j = 0; j < n_y; ++j) {
      const double owed = tot[i][j] + rest[i][j];
      bsn_cube_adjust_base_height(cube, i, j, tot[i][j] - (1. - h) * owed);
      rest[i][j] = h * owed;
    }

  fill_load(d->last_load.get(), columns.get(), cube);

  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time             : %f", age);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "Youngs modulus   : %f", d->youngs_modulus);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "EET              : %f", d->eet);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "sea level        : %f", bsn_cube_sea_level(cube));
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "total downward deflection : %f", sum);
  return info;
}

gboolean destroy_isostasy(Bsn_process *p) { return varrow_user_data_destroy<Isostasy_data>(p); }

// The five doubles of the record, then the remainder and the last load in
// the grid dump format (a grid not yet made as an empty one).
gboolean dump_isostasy_data(const Bsn_process *p, FILE *fp) {
  const auto *d = varrow_user_data<Isostasy_data>(p);
  if (!d) return FALSE;
  const double scalars[] = {d->relaxation_time, d->eet, d->youngs_modulus, d->last_time,
                            d->last_sea_level};
  if (!varrow_stream_put(fp, scalars, sizeof scalars)) return FALSE;
  for (const Grid *g : {&d->remainder, &d->last_load}) {
    Grid empty;
    if (!*g) empty.reset(utl_grid_malloc(0, 0, sizeof(double)));
    utl_grid_dump(fp, *g ? g->get() : empty.get());
  }
  return !ferror(fp);
}

gboolean load_isostasy_data(Bsn_process *p, FILE *fp) {
  double scalars[5];
  if (!varrow_stream_get(fp, scalars, sizeof scalars)) return FALSE;
  Grid remainder(utl_grid_load(fp));
  Grid last_load(remainder ? utl_grid_load(fp) : NULL);
  if (!last_load) return FALSE;
  auto *d = varrow_user_data<Isostasy_data>(p);
  if (!d) d = varrow_user_data_new<Isostasy_data>(p);
  if (!d) return FALSE;
  d->relaxation_time = scalars[0];
  d->eet = scalars[1];
  d->youngs_modulus = scalars[2];
  d->last_time = scalars[3];
  d->last_sea_level = scalars[4];
  // An empty grid stands for one not yet made.
  d->remainder.reset(utl_grid_n_el(remainder.get()) ? remainder.release() : NULL);
  d->last_load.reset(utl_grid_n_el(last_load.get()) ? last_load.release() : NULL);
  return TRUE;
}
