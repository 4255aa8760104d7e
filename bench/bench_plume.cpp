// The hypopycnal plume of one river mouth mapped onto a basin's grids: the
// cost of one plume per river and step.  A river 100 m wide and 2 m deep at
// 1.5 m/s carries a silt and a clay; the plume is straight (a section, or a
// still sea) or turned by a coastal current of 0.1 m/s; and the turn of a
// kept plume into a new direction.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "plume_entry.h"
#include "utl_dbl_grid.h"
#include "utl_guard.h"

namespace {

void free_grid(Utl_dbl_grid *g) { utl_grid_destroy(g, TRUE); }

// args: columns along x, columns along y, cell size (m), current (cm/s),
// plume width (m).
void BM_Plume3d(benchmark::State &state) {
  const gint n_x = (gint)state.range(0), n_y = (gint)state.range(1);
  const double dx = (double)state.range(2), dy = 100;
  const double current = (double)state.range(3) / 100, width = (double)state.range(4);
  std::vector<Utl_owned<Utl_dbl_grid, free_grid>> own;
  std::vector<Utl_dbl_grid *> grids;
  for (int g = 0; g < 2; ++g) {
    own.emplace_back(utl_grid_malloc(2 * n_x, 2 * n_y, sizeof(double)));
    // Laid out as the basin lays them: the mouth at the centre of cell
    // (n_x, n_y), coordinate (0, 0).
    utl_grid_set_x_lin(own.back().get(), -n_x * dx, dx);
    utl_grid_set_y_lin(own.back().get(), -n_y * dy, dy);
    grids.push_back(own.back().get());
  }
  std::vector<Plume_sediment> sed{{9. / 86400, 1750, 40, 0.5}, {2.4 / 86400, 1650, 1, 1}};
  Plume_grid *grid = new Plume_grid();
  plume_data_init(grid);
  gint nodes = 0;
  for (auto _ : state) {
    double conc[2] = {0.5, 1.0};
    Plume_river river{conc, 300, 1.5, G_PI / 2, 100, 2, 0};
    Plume_enviro env{current, 0, width, 1, 5};
    if (!plume3d(&env, &river, 2, sed.data(), grids.data(), grid)) {
      state.SkipWithError("the plume failed");
      break;
    }
    nodes = grid->lx * grid->ly;
  }
  destroy_plume_data(grid);
  state.counters["plume nodes"] = nodes;
}
// A section of 100 columns of 100 m (1 km wide), a 3-D basin of 100 by 100
// cells of 500 m with and without a current.
BENCHMARK(BM_Plume3d)
    ->Args({1, 100, 1000, 0, 800})
    ->Args({100, 100, 500, 0, 10000})
    ->Args({100, 100, 500, 10, 10000})
    ->Unit(benchmark::kMillisecond);

// A kept plume turned into a new direction, as a basin whose river swings
// turns it every step: the grids cleared where the last turn reached, the
// map turned into them.  args: columns along x and y (cells of 500 m),
// current (cm/s).
void BM_PlumeTurn(benchmark::State &state) {
  const gint n_x = (gint)state.range(0), n_y = (gint)state.range(1);
  const double cell = 500, current = (double)state.range(2) / 100;
  std::vector<Utl_owned<Utl_dbl_grid, free_grid>> own;
  std::vector<Utl_dbl_grid *> grids;
  for (int g = 0; g < 2; ++g) {
    own.emplace_back(utl_grid_malloc(2 * n_x, 2 * n_y, sizeof(double)));
    utl_grid_set_x_lin(own.back().get(), -n_x * cell, cell);
    utl_grid_set_y_lin(own.back().get(), -n_y * cell, cell);
    utl_dbl_grid_set(own.back().get(), 0);
    grids.push_back(own.back().get());
  }
  std::vector<Plume_sediment> sed{{9. / 86400, 1750, 40, 0.5}, {2.4 / 86400, 1650, 1, 1}};
  const Utl_owned<Plume_grid, destroy_plume_data> grid(new Plume_grid());
  double conc[2] = {0.5, 1.0};
  Plume_river river{conc, 300, 1.5, G_PI / 2, 100, 2, 0};
  Plume_enviro env{current, 0, 10000, 1, 5};
  Plume_map map;
  if (!plume3d_map(&env, &river, 2, sed.data(), grids[0], grid.get(), &map)) {
    state.SkipWithError("the plume failed");
    return;
  }
  Plume_box reach;
  double rma_dir = 0.3;
  for (auto _ : state) {
    for (Utl_dbl_grid *g : grids) {
      double *v = utl_dbl_grid_data_start(g);
      for (gint i = reach.i0; i < reach.i0 + reach.n_i; ++i)
        std::fill_n(v + (gsize)i * 2 * n_y + reach.j0, reach.n_j, 0.);
    }
    rma_dir += 0.1;
    plume_map_turn(&map, rma_dir, grids.data(), &reach);
    benchmark::DoNotOptimize(grids[0]);
  }
  state.counters["map cells"] = (double)map.box.n_cells();
}
BENCHMARK(BM_PlumeTurn)->Args({100, 100, 0})->Args({100, 100, 10})->Unit(benchmark::kMicrosecond);

}  // namespace
