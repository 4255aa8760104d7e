// One step of the isostasy process on a basin of 200 by 200 columns under
// water: the flexure of a plate under the step's new sediment, with the
// water that the deepening basin draws in, on the 40 by 40 coarse grid.
#include <benchmark/benchmark.h>

#include "bench_sediment.h"
#include "bsn.h"
#include "varrow_runners.h"

namespace {

void drop_message(const char *, GLogLevelFlags, const char *, gpointer) {}

void BM_IsostasyStep(benchmark::State &state) {
  bench_ensure_sediment();
  bsn_mode_set(VARROW_MODE_3D);
  g_log_set_handler("isostasy", (GLogLevelFlags)G_LOG_LEVEL_MASK, drop_message, NULL);
  const gint n = static_cast<gint>(state.range(0));
  Bsn_cube *cube = bsn_cube_new(n, n);
  bsn_cube_set_x_res(cube, 1000);
  bsn_cube_set_y_res(cube, 1000);
  Bsn_cell *cell = bsn_cell_new_env();
  bsn_cell_set_equal_fraction(cell);
  bsn_cell_resize(cell, 1.);
  for (gint64 id = 0; id < bsn_cube_size(cube); ++id) {
    Bsn_column *col = bsn_cube_col(cube, id);
    bsn_column_set_base_height(col, -100);
    for (int k = 0; k < 5; ++k) bsn_column_add_cell(col, cell);
  }

  Bsn_process *p = bsn_process_create("isostasy", init_isostasy, run_isostasy, destroy_isostasy);
  Utl_symbol_table *t = utl_symbol_table_new();
  utl_symbol_table_insert(t, "effective elastic thickness", "25000");
  utl_symbol_table_insert(t, "Youngs modulus", "7e10");
  utl_symbol_table_insert(t, "relaxation time", "0");
  GError *error = NULL;
  bsn_process_init(p, t, &error);
  utl_symbol_table_destroy(t);
  bsn_process_run_now(p, cube);  // the reference load

  double age = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Every column gains a little sediment over the step.
    bsn_cell_resize(cell, 0.05 + 0.1 * (static_cast<int>(age) % 3));
    for (gint64 id = 0; id < bsn_cube_size(cube); ++id)
      bsn_column_add_cell(bsn_cube_col(cube, id), cell);
    bsn_cube_set_age(cube, age += 1);
    state.ResumeTiming();
    run_isostasy(p, cube);
  }
  benchmark::DoNotOptimize(bsn_cube_base_height(cube, n / 2, n / 2));
  bsn_process_destroy(p);
  bsn_cell_destroy(cell);
  bsn_cube_destroy(cube);
  g_clear_error(&error);
}
BENCHMARK(BM_IsostasyStep)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
