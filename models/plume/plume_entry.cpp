#include "plume_entry.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "utl_dbl_grid.h"
#include "utl_error.h"
#include "utl_num.h"
#include "utl_num_special.h"

namespace {

constexpr double seconds_per_day = 86400;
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

}  // namespace

gint plume3d(Plume_enviro *enviro, Plume_river *river, gint n_grains, Plume_sediment *sedload,
             Utl_dbl_grid **grids, Plume_grid *grid) {
  Plume_ocean ocean = set_up(enviro, enviro->current_velocity, basin_cc, grid);
  const double *y = utl_grid_y_start(grids[0]);
  grid->max_len = y[utl_grid_n_y(grids[0]) - 1] - y[0];

  Plume_options options{};
  options.kwf = 1;
  options.strt = std::fabs(enviro->current_velocity) < 1e-5 ? 1 : 0;
  options.o2 = 1;

  Plume_inputs inputs{river, sedload, &ocean, n_grains, basin_latitude};
  if (plume(&inputs, grid, &options) == -1) return 0;
  plumeout3(&inputs, grid, grids);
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

gint plumeout3(Plume_inputs *inputs, Plume_grid *grid, Utl_dbl_grid **grids) {
  const Plume_river *river = inputs->river;
  const double angle = utl_reduce_angle(river->rma_dir);
  const gint i0 = utl_grid_n_x(grids[0]) / 2, j0 = utl_grid_n_y(grids[0]) / 2;

  // The plume grid turned a quarter: offshore (the plume's x) along the
  // columns, the plume's y along the rows the other way round, row
  // coordinate -y.  A plain transposition would mirror the plume and put
  // its +y side, where a positive current flows, on the wrong hand of the
  // river.
  const gint ly = grid->ly;
  Utl_dbl_grid *work = grid->transposed;
  if (!work || utl_grid_n_x(work) != ly || utl_grid_n_y(work) != grid->lx) {
    utl_grid_destroy(work, TRUE);
    work = grid->transposed = utl_grid_malloc(ly, grid->lx, sizeof(double));
  }
  double *row_coord = utl_grid_x_start(work);
  for (gint j = 0; j < ly; ++j) row_coord[ly - 1 - j] = -grid->yval[j];
  std::copy_n(grid->xval, grid->lx, utl_grid_y_start(work));
  double **w = utl_dbl_grid_data(work);

  for (gint g = 0; g < inputs->n_grains; ++g) {
    const double cs = river->conc[g];
    if (!(cs > min_conc)) continue;
    for (gint i = 0; i < grid->lx; ++i)
      for (gint j = 0; j < ly; ++j) w[ly - 1 - j][i] = grid->deps[i][j][g];
    Utl_dbl_grid *out = grids[g];
    utl_dbl_grid_rebin_bad_val(work, out, 0);

    const double *x = utl_grid_x_start(out), *y = utl_grid_y_start(out);
    const double mass =
        utl_dbl_grid_sum(out) * inputs->sedload[g].rho * (x[1] - x[0]) * (y[1] - y[0]);
    const double supply = river->q * cs * seconds_per_day;
    if (mass > 0 && !utl_compare_dbl(mass, supply, 1e-5))
      utl_dbl_grid_scalar_mult(out, supply / mass);
    else if (mass < 0)
      utl_unreachable_reached("plumeout3", out3_negative_mass_line);
  }

  for (gint g = 0; g < inputs->n_grains; ++g)
    utl_dbl_grid_rotate(grids[g], angle - G_PI / 2, i0, j0, NULL);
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

    utl_debug_print_dbl("mass_in", river->q * river->conc[g] * seconds_per_day, "plumeout2",
                        out2_mass_in_line);
    utl_debug_print_dbl("mass_out", total, "plumeout2", out2_mass_out_line);
  }
  return 0;
}

void plume_data_init(Plume_grid *grid) {
  if (grid) grid->free_arrays();
}

void destroy_plume_data(Plume_grid *grid) { delete grid; }
