// The approximate analytic plume of the plume-from-file tool: one year of
// daily river records, each adding its width-averaged deposit to a row of
// 1000 cells 12.5 m apart (12.5 km) under a basin 1 km wide.  The river,
// 100 m wide and 2 m deep, swings between 0.5 and 2 m/s over the year; its
// four suspended grain types are those of the default sediment.  The
// inventory spans about 3000 points across the plume at the row's end.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench_sediment.h"
#include "plume_approx.h"
#include "utl_guard.h"

namespace {

void BM_PlumeFromFileYear(benchmark::State &state) {
  bench_ensure_sediment();
  const gint n_cells = (gint)state.range(0);
  const gint n_types = bsn_sediment_env_n_types();
  Utl_owned<Bsn_cell_grid, bsn_cell_grid_destroy> row(bsn_cell_grid_new(1, n_cells));
  bsn_cell_grid_init(row.get(), n_types);
  utl_grid_set_y_lin(row.get(), 0, 12.5);
  Utl_owned<Bsn_hydro, bsn_hydro_destroy> river(bsn_hydro_new(n_types - 1));
  bsn_hydro_set_width(river.get(), 100);
  bsn_hydro_set_depth(river.get(), 2);
  for (gint k = 0; k < n_types - 1; ++k) bsn_hydro_set_nth_concentration(river.get(), k, 0.5);
  for (auto _ : state) {
    bsn_cell_grid_clear(row.get());
    for (gint day = 0; day < 365; ++day) {
      bsn_hydro_set_velocity(river.get(), 1.25 + 0.75 * std::sin(2 * G_PI * day / 365.));
      plume_width_averaged_deposit_num(row.get(), river.get(), NULL, 1000);
    }
    benchmark::DoNotOptimize(bsn_cell_size(bsn_cell_grid_val(row.get(), 0, 0)));
  }
  state.counters["records"] = 365;
}
BENCHMARK(BM_PlumeFromFileYear)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
