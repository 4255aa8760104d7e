// Bed-load dumping and avulsion: every step of a run samples the dump area
// in front of the river mouth with 100000 random points and spreads the
// bed load over the plain and the suspended-sediment grid; avulsion steps
// every branch of the river and finds its mouth again.
#include <benchmark/benchmark.h>

#include "avulsion.h"
#include "bench_sediment.h"
#include "bsn.h"
#include "varrow_processes.h"
#include "varrow_runners.h"

namespace {

// An n by n basin of 100 m columns, land in the first tenth of the columns
// along j, a shelf beyond; a river of 100 kg/s of bed load from the middle
// of the first column, split into `splits` + 1 leaves.
struct Coast {
  Bsn_cube *cube = nullptr;
  Bsn_river *river = nullptr;

  Coast(gint32 n, int splits) {
    bench_ensure_sediment();
    bsn_mode_set(VARROW_MODE_3D);
    cube = bsn_cube_new(n, n);
    for (gint32 i = 0; i < n; ++i)
      for (gint32 j = 0; j < n; ++j)
        bsn_column_set_base_height(bsn_cube_col_ij(cube, i, j), j < n / 10 ? 1. : -1. - j);
    bsn_cube_set_x_res(cube, 100);
    bsn_cube_set_y_res(cube, 100);
    bsn_cube_set_sea_level(cube, 0);
    bsn_cube_set_time_step(cube, 1);
    Bsn_river *r = bsn_river_new("river");
    Bsn_hydro *h = bsn_hydro_new((gint)bsn_sediment_env_n_types() - 1);
    bsn_hydro_set_bedload(h, 100);
    bsn_river_set_hydro(r, h);
    bsn_hydro_destroy(h);
    river = bsn_cube_add_trunk(cube, r);
    bsn_river_destroy(r);
    bsn_river_set_angle_limit(river, G_PI / 4, 3 * G_PI / 4);
    bsn_river_set_hinge(river, n / 2, 0);
    bsn_river_set_angle(river, G_PI / 2);
    bsn_cube_find_river_mouth(cube, river);
    bsn_river_set_avulsion_data(river, avulsion_new(g_rand_new_with_seed(1), 0.1));
    for (int k = 0; k < splits; ++k) {
      bsn_cube_split_river(cube, "river");
      bsn_river_impart_avulsion_data(river);
    }
  }
  ~Coast() { bsn_cube_destroy(cube); }
};

void BM_BedloadDumping(benchmark::State &state) {
  Coast coast((gint32)state.range(0), 0);
  Bsn_process *p =
      bsn_process_create("bedload dumping", init_bedload, run_bedload, destroy_bedload);
  Utl_symbol_table *t = utl_symbol_table_new();
  utl_symbol_table_insert(t, "distance to dump bedload", "2000");
  utl_symbol_table_insert(t, "ratio of flood plain to bedload rate", "0");
  utl_symbol_table_insert(t, "fraction of bedload retained in the delta plain", "0.3");
  utl_symbol_table_insert(t, "river name", "river");
  bsn_process_init(p, t, NULL);
  utl_symbol_table_destroy(t);
  g_log_set_handler(
      "bedload dumping", G_LOG_LEVEL_MASK,
      [](const char *, GLogLevelFlags, const char *, gpointer) {}, NULL);
  for (auto _ : state) benchmark::DoNotOptimize(run_bedload(p, coast.cube));
  bsn_process_destroy(p);
}
// A dump distance of 2 km over 100 m columns: a 42 by 42 dump grid.
BENCHMARK(BM_BedloadDumping)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_AvulseRiver(benchmark::State &state) {
  Coast coast((gint32)state.range(0), (int)state.range(1));
  for (auto _ : state) bsn_cube_avulse_river(coast.cube, coast.river);
  state.SetItemsProcessed(state.iterations() * bsn_river_n_branches(coast.river));
}
BENCHMARK(BM_AvulseRiver)->Args({100, 0})->Args({100, 15})->Unit(benchmark::kMicrosecond);

}  // namespace
