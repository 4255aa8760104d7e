// Slope failure and debris flows: the failure line of a cross-section, the
// examination of the section for its weakest trial surface (every surface
// of lengths 5 to 99 from the river mouth seaward), and the debris-flow
// model's time steps, 720,000 of which make its default run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_sediment.h"
#include "bsn.h"
#include "debrix.h"
#include "getsurface.h"

namespace {

// A slope of n columns 100 m apart falling 5 m a column from 10 m above
// the sea (the river mouth at column 3), covered by 20 m of sediment.
Bsn_cube *slope(gint32 n) {
  Bsn_cube *cube = bsn_cube_new(1, n);
  bsn_cube_set_y_res(cube, 100.);
  bsn_cube_set_sea_level(cube, 0.);
  Bsn_cell *cell = bsn_cell_new_env();
  bsn_cell_set_equal_fraction(cell);
  bsn_cell_resize(cell, 20.);
  cell->t_0 = 20.;
  for (gint32 j = 0; j < n; ++j) {
    Bsn_column *col = bsn_cube_col_ij(cube, 0, j);
    bsn_column_set_y_position(col, 100. * j);
    bsn_column_set_base_height(col, -10. - 5. * j);
    bsn_column_add_cell(col, cell);
  }
  bsn_cell_destroy(cell);
  return cube;
}

// A shelf and slope of n columns 100 m apart: a concave sea floor from 10 m
// above the sea to 120 m below it, roughened by a metre, over 20 m of
// sediment, as the cross-section of a river-fed shelf looks after some
// centuries.
Bsn_cube *shelf(gint32 n) {
  Bsn_cube *cube = slope(n);
  for (gint32 j = 0; j < n; ++j) {
    const double x = static_cast<double>(j) / (n - 1);
    const double top = 10. - 130. * x * x + std::sin(1.7 * j);
    bsn_column_set_base_height(bsn_cube_col_ij(cube, 0, j), top - 20.);
  }
  return cube;
}

// The shelf's columns rebuilt as 20 m of sediment in cells of 0.5 m, each
// a mixture of the grain types of its own.
Bsn_cube *layered_shelf(gint32 n) {
  Bsn_cube *cube = shelf(n);
  const gint64 types = bsn_sediment_env_n_types();
  Bsn_cell *cell = bsn_cell_new_env();
  std::vector<double> f(static_cast<size_t>(types));
  for (gint32 j = 0; j < n; ++j) {
    Bsn_column *col = bsn_cube_col_ij(cube, 0, j);
    const double base = bsn_column_base_height(col);
    bsn_column_clear(col);
    bsn_column_set_base_height(col, base);
    bsn_column_set_z_res(col, 0.5);
    for (gint32 k = 0; k < 40; ++k) {
      double sum = 0.;
      for (gint64 t = 0; t < types; ++t) sum += f[t] = 1. + std::sin(0.7 * k + 1.3 * t + j);
      for (double &x : f) x /= sum;
      bsn_cell_set_fraction(cell, f.data());
      bsn_cell_resize(cell, 0.5);
      cell->t_0 = 0.6;
      bsn_column_add_cell(col, cell);
    }
  }
  bsn_cell_destroy(cell);
  return cube;
}

// A failure run's rebuilding of every column record, on the layered shelf:
// the nodes' strengths and loads from the failure line up.
void BM_FailureRecords(benchmark::State &state) {
  bench_ensure_sediment();
  Bsn_cube *cube = layered_shelf(static_cast<gint32>(state.range(0)));
  const Fail_const consts = {0., 0., 0., 9.81, 1030.};
  Fail_profile *p = fail_init_fail_profile(cube, &consts);
  for (auto _ : state) {
    fail_reinit_fail_profile(p, cube, &consts);
    benchmark::DoNotOptimize(p->cols[0]->len);
  }
  fail_destroy_failure_profile(p);
  bsn_cube_destroy(cube);
}
BENCHMARK(BM_FailureRecords)->Arg(100)->Unit(benchmark::kMicrosecond);

// The failure line of a section: the deepest valid trial circle under
// every column, which every failure run takes afresh.
void BM_FailureLine(benchmark::State &state) {
  bench_ensure_sediment();
  Bsn_cube *cube = shelf(static_cast<gint32>(state.range(0)));
  for (auto _ : state) {
    double *line = fail_get_failure_line(cube);
    benchmark::DoNotOptimize(line[0]);
    g_free(line);
  }
  bsn_cube_destroy(cube);
}
BENCHMARK(BM_FailureLine)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

// A failure run's first pass: rebuild every column, then try every surface.
void BM_FailureExamination(benchmark::State &state) {
  bench_ensure_sediment();
  Bsn_cube *cube = slope(static_cast<gint32>(state.range(0)));
  const Fail_const consts = {0., 0., 0., 9.81, 1030.};
  Fail_profile *p = fail_init_fail_profile(cube, &consts);
  for (auto _ : state) {
    fail_reinit_fail_profile(p, cube, &consts);
    fail_update_fail_profile(p);
    fail_examine_fail_profile(p);
    benchmark::DoNotOptimize(p->fos_min);
  }
  fail_destroy_failure_profile(p);
  bsn_cube_destroy(cube);
}
BENCHMARK(BM_FailureExamination)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond);

// The same on the shelf, whose circles are those of a run.
void BM_FailureExaminationShelf(benchmark::State &state) {
  bench_ensure_sediment();
  Bsn_cube *cube = shelf(static_cast<gint32>(state.range(0)));
  const Fail_const consts = {0., 0., 0., 9.81, 1030.};
  Fail_profile *p = fail_init_fail_profile(cube, &consts);
  for (auto _ : state) {
    fail_reinit_fail_profile(p, cube, &consts);
    fail_update_fail_profile(p);
    fail_examine_fail_profile(p);
    benchmark::DoNotOptimize(p->fos_min);
  }
  fail_destroy_failure_profile(p);
  bsn_cube_destroy(cube);
}
BENCHMARK(BM_FailureExaminationShelf)->Arg(100)->Unit(benchmark::kMillisecond);

// A pass from the cache: nothing changed, so no surface is recomputed.
void BM_FailureCachedPass(benchmark::State &state) {
  bench_ensure_sediment();
  Bsn_cube *cube = slope(static_cast<gint32>(state.range(0)));
  const Fail_const consts = {0., 0., 0., 9.81, 1030.};
  Fail_profile *p = fail_init_fail_profile(cube, &consts);
  fail_update_fail_profile(p);
  fail_examine_fail_profile(p);
  for (auto _ : state) {
    fail_update_fail_profile(p);
    fail_examine_fail_profile(p);
    benchmark::DoNotOptimize(p->fos_min);
  }
  fail_destroy_failure_profile(p);
  bsn_cube_destroy(cube);
}
BENCHMARK(BM_FailureCachedPass)->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond);

// 6,000 steps (two minutes of flow) of a flow of n nodes on a 50 km slope
// of 1:100, which its front does not reach; the three nodes of a failure of
// five columns are the common flow of a delta front.
void BM_DebrixSteps(benchmark::State &state) {
  const gint n = static_cast<gint>(state.range(0));
  const gint L = 5001;
  Pos_vec *bathymetry = createPosVec(L);
  for (gint i = 0; i < L; ++i) {
    bathymetry->x[i] = 10. * i;
    bathymetry->y[i] = 10. + 0.01 * bathymetry->x[i];
  }
  Pos_vec *flow = createPosVec(n);
  for (gint i = 0; i < n; ++i) {
    flow->x[i] = 1000. + 2000. * i / (n - 1);
    flow->y[i] = 5.;
  }
  const Debrix_const consts = {100., 0.001, 0.5, 1800., 0.02, 2.};
  std::vector<double> deposit(L);
  for (auto _ : state) benchmark::DoNotOptimize(debrix(bathymetry, flow, &consts, deposit.data()));
  state.SetItemsProcessed(state.iterations() * 6000 * n);
  destroyPosVec(flow);
  destroyPosVec(bathymetry);
}
BENCHMARK(BM_DebrixSteps)->Arg(3)->Arg(5)->Arg(8)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
