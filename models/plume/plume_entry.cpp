#include "plume_entry.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "utl_dbl_grid.h"
#include "utl_error.h"
#include "utl_num.h"
#include "utl_num_special.h"
#include "utl_units.h"

namespace {

constexpr double min_conc = 0.001;  // kg/m^3

// The environment of the basin's plumes.
constexpr gint32 basin_latitude = 49;
constexpr gint32 profile_latitude = 45;
constexpr double basin_cc = 0.9, profile_cc = 0.5;
constexpr double river_tracer = 1.0, ocean_tracer = 32.1;

// The fixed texts of the mapping's sanity reports carry the lines of the
// sites they stand for.
constexpr int out3_negative_mass_line = 177;
constexpr int out2_no_mass_line = 151;
constexpr int out2_mass_in_line = 154;
constexpr int out2_mass_out_line = 161;

// The sea of the basin's plumes, and the grid's alongshore extent and
// nodes from the environment.
Plume_ocean set_up(const Plume_enviro *enviro, double vo, double cc, Plume_grid *grid) {
  Plume_ocean ocean{};
  ocean.cw = enviro->ocean_conc;
  ocean.vo = vo;
  ocean.cc = cc;
  ocean.so = river_tracer;
  ocean.sw = ocean_tracer;
  grid->ymax = enviro->width / 2;
  grid->ymin = -enviro->width / 2;
  grid->ndy = enviro->ndy;
  grid->ndx = enviro->ndx;
  return ocean;
}

// The basin's plume of river on grid, its length capped by the extent of
// frame's y coordinates.  FALSE when the model fails.
bool run_basin_plume(const Plume_enviro *enviro, Plume_river *river, gint n_grains,
                     Plume_sediment *sedload, const Utl_dbl_grid *frame, Plume_grid *grid,
                     Plume_ocean *ocean, Plume_inputs *inputs) {
  *ocean = set_up(enviro, enviro->current_velocity, basin_cc, grid);
  const double *y = utl_grid_y_start(frame);
  grid->max_len = y[utl_grid_n_y(frame) - 1] - y[0];

  Plume_options options{};
  options.kwf = 1;
  options.strt = std::fabs(enviro->current_velocity) < 1e-5 ? 1 : 0;
  options.o2 = 1;

  *inputs = Plume_inputs{river, sedload, ocean, n_grains, basin_latitude};
  return plume(inputs, grid, &options) != -1;
}

// The edge k (0 .. len) of the bins of samples x[0 .. len-1], len >= 2:
// the midpoints between neighbours, the outer edges half a spacing out.
double bin_edge(const double *x, gint len, gint k) {
  if (k == 0) return x[0] - (x[1] - x[0]) / 2.;
  if (k == len) return x[len - 1] + (x[len - 1] - x[len - 2]) / 2.;
  return (x[k - 1] + x[k]) / 2.;
}

// The weights of output bins xb[0 .. len_bin-1] over the samples
// axis->source (len of them), both increasing, each read as a bin between
// the edges above: the samples an output bin meets, each weighted by the
// length of the output bin it covers (a part outside the samples counting
// as 0), the sum to be divided by the output bin's width, so that the
// binning averages.  A bin within one sample's bin, or reaching past the
// samples' ends from the first or last one alone, takes that value whole
// (width 0 marks it); one beyond them takes nothing.  Fewer than two
// samples or bins: nothing anywhere.  These are the averaging rebinning's
// of the utility library (utl_rebin_dbl_array_bad_val), term for term.
void set_bin_axis(Plume_bin_axis *axis, gint len, const double *xb, gint len_bin) {
  axis->first.assign((size_t)len_bin, 0);
  axis->count.assign((size_t)len_bin, 0);
  axis->offset.assign((size_t)len_bin, 0);
  axis->width.assign((size_t)len_bin, 0.);
  axis->weight.clear();
  if (len < 2 || len_bin < 2) return;
  const double *x = axis->source.data();
  axis->edges.resize((size_t)len + 1);
  double *e = axis->edges.data();
  for (gint k = 0; k <= len; ++k) e[k] = bin_edge(x, len, k);

  gint upper = 0;
  for (gint i = 0; i < len_bin; ++i) {
    const double lo = bin_edge(xb, len_bin, i), hi = bin_edge(xb, len_bin, i + 1);
    // The sample bin that holds lo (the first when lo lies below them all),
    // then the first edge above hi.
    gint j = upper;
    while (j <= len && !(e[j] > lo)) ++j;
    const gint lower = std::max(j - 1, 0);
    j = lower;
    while (j <= len && !(e[j] > hi)) ++j;
    const bool none_above = j > len;
    upper = none_above ? len : j;

    axis->offset[i] = (gint32)axis->weight.size();
    if (lo > e[upper] || lower >= len) {
      if (none_above) break;  // above the samples: so are the bins after it
    } else if (hi < e[lower]) {
      // below the samples
    } else if (upper - lower == 1) {
      axis->first[i] = lower;
      axis->count[i] = 1;
      axis->weight.push_back(1);
    } else {
      axis->first[i] = lower;
      axis->count[i] = upper - lower;
      axis->width[i] = hi - lo;
      axis->weight.push_back(e[lower + 1] - std::max(lo, e[lower]));
      for (j = lower + 1; j < upper - 1; ++j) axis->weight.push_back(e[j + 1] - e[j]);
      axis->weight.push_back(std::min(hi, e[upper]) - e[upper - 1]);
    }
  }
}

// Output bin k of an axis over the samples value(first[k]) ..: the first
// and the last sample weighted, then those between, over the bin's width;
// a bin of a single sample takes its value.  The order of the utility's
// rebinning, so that the sums round alike.
template <typename Value>
double bin_value(const Plume_bin_axis &axis, gint k, Value value) {
  const gint first = axis.first[k], n = axis.count[k];
  if (n == 1) return value(first);
  const double *w = axis.weight.data() + axis.offset[k];
  double sum = value(first) * w[0] + value(first + n - 1) * w[n - 1];
  for (gint a = 1; a < n - 1; ++a) sum += value(first + a) * w[a];
  return sum / axis.width[k];
}

// The first and the last output bin that take a sample; first > last
// when none does.
void bins_in_use(const Plume_bin_axis &axis, gint *first, gint *last) {
  const gint n = (gint)axis.count.size();
  *first = 0;
  while (*first < n && axis.count[*first] == 0) ++*first;
  *last = n - 1;
  while (*last >= *first && axis.count[*last] == 0) --*last;
}

// The deposit of the plume on grid, turned a quarter (offshore along the
// columns, the plume's +y toward the rows' negative side), binned in one
// pass onto the cells of frame and each grain of more than 0.001 kg/m^3
// scaled so that its mass per day, sum * rho * cell area, is the supply
// q * Cs * 86400: into map, unturned.  Output cell (p, q) averages the
// plume's nodes over the cell, along the columns and then along the rows,
// each node weighted by the share of the cell its bin covers.
void map_deposit(const Plume_inputs *inputs, Plume_grid *grid, const Utl_dbl_grid *frame,
                 Plume_map *map) {
  const Plume_river *river = inputs->river;
  const gint ly = grid->ly, lx = grid->lx, n_grains = inputs->n_grains;
  Plume_bin_axis &rows = grid->bin_rows, &cols = grid->bin_cols;
  rows.source.resize((size_t)ly);
  for (gint r = 0; r < ly; ++r) rows.source[r] = -grid->yval[ly - 1 - r];
  cols.source.assign(grid->xval, grid->xval + lx);
  set_bin_axis(&rows, ly, utl_grid_x_start(frame), (gint)utl_grid_n_x(frame));
  set_bin_axis(&cols, lx, utl_grid_y_start(frame), (gint)utl_grid_n_y(frame));

  gint p0, p1, q0, q1;
  bins_in_use(rows, &p0, &p1);
  bins_in_use(cols, &q0, &q1);
  map->n_grains = n_grains;
  map->box = p0 <= p1 && q0 <= q1 ? Plume_box{p0, q0, p1 - p0 + 1, q1 - q0 + 1} : Plume_box{};
  map->mapped.assign((size_t)n_grains, 0);
  map->values.assign((size_t)(n_grains * map->box.n_cells()), 0.);
  const Plume_box box = map->box;
  const double *x = utl_grid_x_start(frame), *y = utl_grid_y_start(frame);
  // The rows of the plume's nodes that the output rows take.
  const gint r_lo = box.n_cells() > 0 ? rows.first[p0] : 0;
  const gint r_hi = box.n_cells() > 0 ? rows.first[p1] + rows.count[p1] - 1 : -1;
  rows.values.resize((size_t)ly);

  for (gint g = 0; g < n_grains; ++g) {
    const double cs = river->conc[g];
    if (!(cs > min_conc)) continue;
    map->mapped[g] = 1;
    if (box.n_cells() == 0) continue;
    // Column q of the output: every row of the plume's nodes binned along
    // the columns onto q, then that column binned along the rows, as the
    // two passes of the utility's grid rebinning do, but a column at a time
    // and from the nodes under it alone.  The sums of a column's values
    // run over the rows together, each in the order of its own sum.
    double *column = rows.values.data();
    for (gint q = q0; q <= q1; ++q) {
      const gint i0 = cols.first[q], n_i = cols.count[q];
      if (n_i == 0) continue;
      if (n_i == 1) {
        for (gint r = r_lo; r <= r_hi; ++r) column[r] = grid->deps[i0][ly - 1 - r][g];
      } else {
        const double *w = cols.weight.data() + cols.offset[q];
        double *const *first = grid->deps[i0], *const *last = grid->deps[i0 + n_i - 1];
        for (gint r = r_lo; r <= r_hi; ++r)
          column[r] = first[ly - 1 - r][g] * w[0] + last[ly - 1 - r][g] * w[n_i - 1];
        for (gint a = 1; a < n_i - 1; ++a) {
          double *const *node = grid->deps[i0 + a];
          for (gint r = r_lo; r <= r_hi; ++r) column[r] += node[ly - 1 - r][g] * w[a];
        }
        for (gint r = r_lo; r <= r_hi; ++r) column[r] /= cols.width[q];
      }
      double *out = map->grain(g) + (q - q0);
      for (gint p = p0; p <= p1; ++p, out += box.n_j)
        if (rows.count[p] > 0) *out = bin_value(rows, p, [&](gint r) { return column[r]; });
    }

    double *v = map->grain(g);
    double total = 0;
    for (gint64 k = 0; k < box.n_cells(); ++k) total += v[k];
    const double mass = total * inputs->sedload[g].rho * (x[1] - x[0]) * (y[1] - y[0]);
    const double supply = river->q * cs * UTL_SECONDS_PER_DAY;
    if (mass > 0 && !utl_compare_dbl(mass, supply, 1e-5)) {
      const double scale = supply / mass;
      for (gint64 k = 0; k < box.n_cells(); ++k) v[k] *= scale;
    } else if (mass < 0) {
      utl_unreachable_reached("plumeout3", out3_negative_mass_line);
    }
  }
}

}  // namespace

gint plume3d(Plume_enviro *enviro, Plume_river *river, gint n_grains, Plume_sediment *sedload,
             Utl_dbl_grid **grids, Plume_grid *grid) {
  Plume_ocean ocean;
  Plume_inputs inputs;
  if (!run_basin_plume(enviro, river, n_grains, sedload, grids[0], grid, &ocean, &inputs))
    return 0;
  plumeout3(&inputs, grid, grids);
  return 1;
}

gint plume3d_map(Plume_enviro *enviro, Plume_river *river, gint n_grains, Plume_sediment *sedload,
                 const Utl_dbl_grid *frame, Plume_grid *grid, Plume_map *map) {
  Plume_ocean ocean;
  Plume_inputs inputs;
  if (!run_basin_plume(enviro, river, n_grains, sedload, frame, grid, &ocean, &inputs)) return 0;
  map_deposit(&inputs, grid, frame, map);
  return 1;
}

gint plume2d(Plume_enviro *enviro, Plume_river *river, gint n_grains, Plume_sediment *sedload,
             double **out, gint n_out, Plume_grid *grid, double dx_out) {
  Plume_ocean ocean = set_up(enviro, 0, profile_cc, grid);  // a fjord has no current
  grid->max_len = n_out * dx_out;

  Plume_options options{};
  options.fjrd = 1;
  options.strt = 1;
  options.o2 = 1;

  Plume_inputs inputs{river, sedload, &ocean, n_grains, profile_latitude};
  if (plume(&inputs, grid, &options) == -1) return 0;
  plumeout2(&inputs, grid, out, n_out, n_grains, dx_out, enviro->width);
  return 1;
}

void plume_map_turn(const Plume_map *map, double rma_dir, Utl_dbl_grid **grids,
                    Plume_box *turned) {
  const Plume_box box = map->box;
  Plume_box reach{};
  if (box.n_cells() > 0) {
    const double angle = utl_reduce_angle(rma_dir) - G_PI / 2;
    const gint64 n_x = utl_grid_n_x(grids[0]), n_y = utl_grid_n_y(grids[0]);
    if (angle == 0) {
      // Along +y: the map is the deposit.
      for (gint g = 0; g < map->n_grains; ++g) {
        if (!map->mapped[g]) continue;
        const double *v = map->grain(g);
        double *d = utl_dbl_grid_data_start(grids[g]);
        for (gint a = 0; a < box.n_i; ++a)
          for (gint b = 0; b < box.n_j; ++b, ++v) d[(box.i0 + a) * n_y + box.j0 + b] += *v;
      }
      reach = box;
    } else {
      // Each value to the cell nearest its centre turned by angle about the
      // middle cell, as the utility's grid rotation turns a grid (its
      // indices, like the rotation's, absolute): the same cells in the same
      // order, so that every sum comes out the same.
      const gint64 low_x = utl_grid_low_x(grids[0]), low_y = utl_grid_low_y(grids[0]);
      const gint64 i_0 = n_x / 2, j_0 = n_y / 2;
      gint64 lo_i = G_MAXINT64, hi_i = -1, lo_j = G_MAXINT64, hi_j = -1;
      for (gint a = 0; a < box.n_i; ++a)
        for (gint b = 0; b < box.n_j; ++b) {
          const gint64 k = (gint64)a * box.n_j + b;
          bool any = false;
          for (gint g = 0; g < map->n_grains && !any; ++g)
            any = map->mapped[g] && std::fabs(map->grain(g)[k]) > 1e-12;
          if (!any) continue;
          const double di = (double)(low_x + box.i0 + a - i_0);
          const double dj = (double)(low_y + box.j0 + b - j_0);
          const double r = std::sqrt(di * di + dj * dj);
          const double t = std::atan2(dj, di) + angle;
          const gint64 ti = i_0 + (gint64)std::round(r * std::cos(t)) - low_x;
          const gint64 tj = j_0 + (gint64)std::round(r * std::sin(t)) - low_y;
          if (ti < 0 || ti >= n_x || tj < 0 || tj >= n_y) continue;  // off the grid: lost
          for (gint g = 0; g < map->n_grains; ++g) {
            if (!map->mapped[g]) continue;
            const double v = map->grain(g)[k];
            if (std::fabs(v) <= 1e-12) continue;
            utl_dbl_grid_data_start(grids[g])[ti * n_y + tj] += v;
          }
          lo_i = std::min(lo_i, ti);
          hi_i = std::max(hi_i, ti);
          lo_j = std::min(lo_j, tj);
          hi_j = std::max(hi_j, tj);
        }
      if (hi_i >= 0)
        reach = Plume_box{(gint32)lo_i, (gint32)lo_j, (gint32)(hi_i - lo_i + 1),
                          (gint32)(hi_j - lo_j + 1)};
    }
  }
  if (turned) *turned = reach;
}

gint plumeout3(Plume_inputs *inputs, Plume_grid *grid, Utl_dbl_grid **grids) {
  const Plume_river *river = inputs->river;
  Plume_map *map = &grid->map;
  map_deposit(inputs, grid, grids[0], map);
  for (gint g = 0; g < inputs->n_grains; ++g)
    if (map->mapped[g]) utl_dbl_grid_set(grids[g], 0);
  plume_map_turn(map, river->rma_dir, grids, NULL);

  // The grids of the grains the plume does not take keep what they held,
  // turned like the others.
  const double angle = utl_reduce_angle(river->rma_dir) - G_PI / 2;
  const gint i0 = utl_grid_n_x(grids[0]) / 2, j0 = utl_grid_n_y(grids[0]) / 2;
  for (gint g = 0; g < inputs->n_grains; ++g)
    if (!map->mapped[g]) utl_dbl_grid_rotate(grids[g], angle, i0, j0, NULL);
  return 0;
}

gint plumeout2(Plume_inputs *inputs, Plume_grid *grid, double **out, gint n_out, gint,
               double dx_out, double width) {
  const Plume_river *river = inputs->river;
  std::vector<double> avg(grid->lx), x_out(n_out), profile(n_out);
  for (gint m = 0; m < n_out; ++m) x_out[m] = m * dx_out;

  for (gint g = 0; g < inputs->n_grains; ++g) {
    for (gint i = 0; i < grid->lx; ++i) {
      double sum = 0;
      for (gint j = 0; j < grid->ly; ++j) sum += grid->deps[i][j][g];
      avg[i] = sum / grid->ly;
    }
    interpolate_bad_val(grid->xval, avg.data(), grid->lx, x_out.data(), profile.data(), n_out, 0);

    double sum = 0;
    for (double v : profile) sum += v;
    const double total = sum * inputs->sedload[g].rho * dx_out * width;
    if (total > 0)
      for (gint m = 0; m < n_out; ++m) out[m][g] = profile[m];
    else
      utl_unreachable_reached("plumeout2", out2_no_mass_line);

    utl_debug_print_dbl(PLUME_LOG_DOMAIN, "mass_in", river->q * river->conc[g] * UTL_SECONDS_PER_DAY,
                        "plumeout2", out2_mass_in_line);
    utl_debug_print_dbl(PLUME_LOG_DOMAIN, "mass_out", total, "plumeout2", out2_mass_out_line);
  }
  return 0;
}

void plume_data_init(Plume_grid *grid) {
  if (grid) grid->free_arrays();
}

void destroy_plume_data(Plume_grid *grid) { delete grid; }
