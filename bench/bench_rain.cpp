// Raining suspended sediment onto the sea floor: every step of a run rains
// every river's suspended-sediment grid onto the columns under it, in tidal
// sub-steps that each visit the columns under the plume's deposit.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench_sediment.h"
#include "bsn.h"
#include "varrow_rain.h"

namespace {

// An n by n basin under 1000 m of water with a river at the middle of its
// first row; its plume's deposit thins away from the mouth, over the whole
// grid (radius 0) or over the half disc of the radius (cells) seaward of
// the mouth, as a plume lays it.
void fill_suspension(Bsn_cube *cube, Bsn_river *river, gint32 radius) {
  Bsn_cell_grid *susp = bsn_cube_in_suspension(cube, river);
  const Utl_ind_2 m = bsn_river_mouth(river);
  for (gint32 i = 0; i < bsn_cube_n_x(cube); ++i)
    for (gint32 j = 0; j < bsn_cube_n_y(cube); ++j) {
      const double r = std::hypot(i - m.i, j - m.j);
      if (radius > 0 && r > radius) continue;
      Bsn_cell *c = bsn_cell_grid_val(susp, i - m.i, j - m.j);
      bsn_cell_set_equal_fraction(c);
      bsn_cell_resize(c, 0.01 * std::exp(-0.05 * r));
    }
}

// With the runner's work kept from step to step (own_work false) or made
// for every call (true).  Arguments: n, the tidal range (m), the plume's
// radius (cells, 0 for the whole grid).
void rain(benchmark::State &state, bool own_work) {
  bench_ensure_sediment();
  const gint32 n = (gint32)state.range(0);
  Bsn_cube *cube = bsn_cube_new(n, n);
  for (gint32 id = 0; id < n * n; ++id) bsn_column_set_base_height(bsn_cube_col(cube, id), -1000);
  bsn_cube_set_sea_level(cube, 0);
  bsn_cube_set_z_res(cube, 0.1);
  bsn_cube_set_time_step(cube, 1);
  bsn_cube_set_tidal_range(cube, (double)state.range(1));
  Bsn_river *r = bsn_river_new("river");
  Bsn_river *river = bsn_cube_add_trunk(cube, r);
  bsn_river_destroy(r);
  bsn_river_set_hinge(river, 0, n / 2);
  bsn_cube_find_river_mouth(cube, river);
  Rain_work work;
  for (auto _ : state) {
    state.PauseTiming();
    fill_suspension(cube, river, (gint32)state.range(2));
    state.ResumeTiming();
    if (own_work)
      rain_sediment_3(cube, 0, river);
    else
      rain_sediment_3(cube, 0, river, &work);
  }
  benchmark::DoNotOptimize(bsn_cube_mass(cube));
  bsn_cube_destroy(cube);
  state.SetItemsProcessed(state.iterations() * n * n);
}
void BM_RainSediment(benchmark::State &state) { rain(state, false); }
void BM_RainSedimentOwnGrid(benchmark::State &state) { rain(state, true); }
// Without a tide one sub-step rains all; a tidal range of 2 m over cells of
// 0.1 m takes some forty.  A plume of radius 12 covers 3% of the basin.
BENCHMARK(BM_RainSediment)
    ->Args({100, 0, 0})
    ->Args({100, 2, 0})
    ->Args({100, 0, 12})
    ->Args({100, 2, 12})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RainSedimentOwnGrid)->Args({100, 0, 0})->Unit(benchmark::kMillisecond);

}  // namespace
