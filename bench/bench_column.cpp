// Deposition on a column: every step of a run adds a thin cell that the
// column spreads over its bins, so this is the innermost loop of a basin fill.
#include <benchmark/benchmark.h>

#include "bench_sediment.h"
#include "bsn.h"

namespace {

// Deposits n cells of 0.3 bin heights each: most deposits straddle a bin
// boundary.
void BM_ColumnDeposit(benchmark::State &state) {
  bench_ensure_sediment();
  const gint64 n = state.range(0);
  Bsn_cell *cell = bsn_cell_new_env();
  bsn_cell_set_equal_fraction(cell);
  bsn_cell_resize(cell, 0.3);
  for (auto _ : state) {
    Bsn_column *col = bsn_column_new(16);
    bsn_column_set_z_res(col, 1);
    for (gint64 k = 0; k < n; ++k) bsn_column_add_cell(col, cell);
    benchmark::DoNotOptimize(bsn_column_thickness(col));
    bsn_column_destroy(col);
  }
  bsn_cell_destroy(cell);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ColumnDeposit)->Arg(1000)->Arg(100000);
// One pass of 20000 deposits, for counting instructions reproducibly:
//   valgrind --tool=callgrind --toggle-collect='bsn_column_add_cell_real*'
//            build/bench/varrow_bench --benchmark_filter=BM_ColumnDeposit/20000
// With the scratch cell that deposition keeps (no allocation per call) a
// deposit of this cell takes about 570 instructions; it took about 900
// when each call made and freed a copy of the cell.
BENCHMARK(BM_ColumnDeposit)->Arg(20000)->Iterations(1);

// Erodes a thick column back down in thin slices.
void BM_ColumnRemoveTop(benchmark::State &state) {
  bench_ensure_sediment();
  const gint64 n = state.range(0);
  Bsn_cell *cell = bsn_cell_new_env();
  bsn_cell_set_equal_fraction(cell);
  bsn_cell_resize(cell, (double)n);
  for (auto _ : state) {
    state.PauseTiming();
    Bsn_column *col = bsn_column_new(16);
    bsn_column_set_z_res(col, 1);
    bsn_column_add_cell(col, cell);
    state.ResumeTiming();
    for (gint64 k = 0; k < n; ++k) bsn_column_remove_top(col, 0.7);
    benchmark::DoNotOptimize(bsn_column_thickness(col));
    state.PauseTiming();
    bsn_column_destroy(col);
    state.ResumeTiming();
  }
  bsn_cell_destroy(cell);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ColumnRemoveTop)->Arg(1000)->Arg(10000);

}  // namespace
