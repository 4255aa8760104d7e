// The shelf models on a profile of n columns: a day of one storm's
// cross-shore transport (its time steps and the shoaling at every column
// are the cost of the storms of a run), one diffusion of the profile, and
// the diffusion and squall steps as their processes run them, weighing
// what they change, on a shelf that stands on 50 m of sediment in bins of
// 0.5 m, as a basin's shelf does late in a run.
#include <benchmark/benchmark.h>
#include <math.h>

#include "bench_sediment.h"
#include "bsn.h"
#include "diffusion.h"
#include "squall.h"
#include "xshore.h"

namespace {

// A shelf falling from 2 m above the sea by 0.7 m every 100 m, then
// steeper, with `fill` metres of evenly mixed sediment in every column,
// in bins of dz.
Bsn_cube *shelf(gint64 n, double fill = 5, double dz = 1) {
  Bsn_cube *cube = bsn_cube_new(1, n);
  bsn_cube_set_y_res(cube, 100);
  bsn_cube_set_x_res(cube, 1000);
  bsn_cube_set_z_res(cube, dz);
  Bsn_cell *c = bsn_cell_new_env();
  bsn_cell_set_equal_fraction(c);
  bsn_cell_resize(c, fill);
  for (gint64 j = 0; j < n; ++j) {
    Bsn_column *col = bsn_cube_col_ij(cube, 0, j);
    bsn_column_set_y_position(col, 100. * static_cast<double>(j));
    const double top = j < 20 ? 2 - 0.7 * static_cast<double>(j) : -12 - 2. * static_cast<double>(j - 20);
    bsn_column_set_base_height(col, top - fill);
    bsn_column_add_cell(col, c);
  }
  bsn_cell_destroy(c);
  bsn_cube_set_sea_level(cube, 0);
  return cube;
}

constexpr double kDeepFill = 50;
constexpr double kDeepBin = 0.5;

void storm(benchmark::State &state, double fill, double dz) {
  bench_ensure_sediment();
  Bsn_ocean_storm *storm = bsn_ocean_storm_new();
  const double h = 1.5, t = 0.245 * pow(h / 0.00195, 0.4), w = 2 * G_PI / t;
  const Bsn_wave wave{h, w * w / 9.81, w};
  bsn_ocean_storm_set_wave(storm, &wave);
  bsn_ocean_storm_set_duration(storm, 1);
  Bsn_cell *along = bsn_cell_new_env();
  for (auto _ : state) {
    state.PauseTiming();
    Bsn_cube *cube = shelf(state.range(0), fill, dz);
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

void BM_XshoreStorm(benchmark::State &state) { storm(state, 5, 1); }
BENCHMARK(BM_XshoreStorm)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_XshoreStormOnDeepFill(benchmark::State &state) { storm(state, kDeepFill, kDeepBin); }
BENCHMARK(BM_XshoreStormOnDeepFill)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_DiffuseProfile(benchmark::State &state) {
  bench_ensure_sediment();
  Bsn_cube *cube = shelf(state.range(0));
  for (auto _ : state) bsn_cell_array_free(diffuse_sediment(cube, 4, 1, 20, 10));
  bsn_cube_destroy(cube);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DiffuseProfile)->Arg(100)->Arg(1000);

// One run of the diffusion process on the profile: ten days at 1 m^2/day,
// its moves weighed.
void BM_ShelfDiffusion(benchmark::State &state) {
  bench_ensure_sediment();
  Bsn_cube *cube = shelf(state.range(0), kDeepFill, kDeepBin);
  for (auto _ : state) {
    double change = 0;
    bsn_cell_array_free(diffuse_sediment(cube, 4, 1, 20, 10, &change));
    benchmark::DoNotOptimize(change);
  }
  bsn_cube_destroy(cube);
}
BENCHMARK(BM_ShelfDiffusion)->Arg(100)->Unit(benchmark::kMicrosecond);

// One squall step of a tenth of a year under 2 m waves, its erosion and
// deposits weighed, on a fresh shelf each time.
void BM_ShelfSquall(benchmark::State &state) {
  bench_ensure_sediment();
  Bsn_cell *lost = bsn_cell_new_env();
  Bsn_cell *added = bsn_cell_new_env();
  for (auto _ : state) {
    state.PauseTiming();
    Bsn_cube *cube = shelf(state.range(0), kDeepFill, kDeepBin);
    bsn_cube_set_wave_height(cube, 2);
    bsn_cube_set_wave_period(cube, 8);
    bsn_cube_set_wave_length(cube, 100);
    state.ResumeTiming();
    double change = 0;
    squall(cube, 0.1, lost, added, &change);
    benchmark::DoNotOptimize(change);
    state.PauseTiming();
    bsn_cube_destroy(cube);
    state.ResumeTiming();
  }
  bsn_cell_destroy(lost);
  bsn_cell_destroy(added);
}
BENCHMARK(BM_ShelfSquall)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
