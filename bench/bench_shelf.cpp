// The shelf models on a profile of n columns: a day of one storm's
// cross-shore transport (its time steps and the shoaling at every column
// are the cost of the storms of a run) and one diffusion of the profile.
#include <benchmark/benchmark.h>
#include <math.h>

#include "bench_sediment.h"
#include "bsn.h"
#include "diffusion.h"
#include "xshore.h"

namespace {

// A shelf falling from 2 m above the sea by 0.7 m every 100 m, then
// steeper, with 5 m of evenly mixed sediment in every column.
Bsn_cube *shelf(gint64 n) {
  Bsn_cube *cube = bsn_cube_new(1, n);
  bsn_cube_set_y_res(cube, 100);
  bsn_cube_set_x_res(cube, 1000);
  Bsn_cell *c = bsn_cell_new_env();
  bsn_cell_set_equal_fraction(c);
  bsn_cell_resize(c, 5);
  for (gint64 j = 0; j < n; ++j) {
    Bsn_column *col = bsn_cube_col_ij(cube, 0, j);
    bsn_column_set_y_position(col, 100. * static_cast<double>(j));
    const double top = j < 20 ? 2 - 0.7 * static_cast<double>(j) : -12 - 2. * static_cast<double>(j - 20);
    bsn_column_set_base_height(col, top - 5);
    bsn_column_add_cell(col, c);
  }
  bsn_cell_destroy(c);
  bsn_cube_set_sea_level(cube, 0);
  return cube;
}

void BM_XshoreStorm(benchmark::State &state) {
  bench_ensure_sediment();
  Bsn_ocean_storm *storm = bsn_ocean_storm_new();
  const double h = 1.5, t = 0.245 * pow(h / 0.00195, 0.4), w = 2 * G_PI / t;
  const Bsn_wave wave{h, w * w / 9.81, w};
  bsn_ocean_storm_set_wave(storm, &wave);
  bsn_ocean_storm_set_duration(storm, 1);
  Bsn_cell *along = bsn_cell_new_env();
  for (auto _ : state) {
    state.PauseTiming();
    Bsn_cube *cube = shelf(state.range(0));
    state.ResumeTiming();
    GError *error = NULL;
    Xshore_info info = xshore(cube, along, storm, 0.075, &error);
    benchmark::DoNotOptimize(info.n_zones);
    g_clear_error(&error);
    bsn_cell_destroy(info.added);
    bsn_cell_destroy(info.lost);
    g_free(info.dt);
    state.PauseTiming();
    bsn_cube_destroy(cube);
    state.ResumeTiming();
  }
  bsn_cell_destroy(along);
  bsn_ocean_storm_destroy(storm);
}
BENCHMARK(BM_XshoreStorm)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_DiffuseProfile(benchmark::State &state) {
  bench_ensure_sediment();
  Bsn_cube *cube = shelf(state.range(0));
  for (auto _ : state) bsn_cell_array_free(diffuse_sediment(cube, 4, 1, 20, 10));
  bsn_cube_destroy(cube);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DiffuseProfile)->Arg(100)->Arg(1000);

}  // namespace
