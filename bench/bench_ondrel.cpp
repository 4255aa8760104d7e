// One flood day of the ondrel turbidity current (3 s steps, 57,601 of them
// with the drain) on a 300-node profile with 4 grain types in suspension: on
// its own bathymetry record, and on a two-dimensional basin through the cube
// callbacks.  The run's per-step line and its summaries go to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "bench_sediment.h"
#include "bsn.h"
#include "ondrel_io.h"
#include "ondrel_varrow_interface.h"
#include "utl_guard.h"

namespace {

constexpr int kNodes = 300;
constexpr double kDx = 100.;

// Standard output and error sent to /dev/null while it lives.
class Quiet {
 public:
  Quiet() {
    fflush(stdout);
    fflush(stderr);
    out_ = dup(STDOUT_FILENO);
    err_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(null);
  }
  ~Quiet() {
    fflush(stdout);
    fflush(stderr);
    dup2(out_, STDOUT_FILENO);
    dup2(err_, STDERR_FILENO);
    close(out_);
    close(err_);
  }

 private:
  int out_, err_;
};

void ignore_log(const char *, GLogLevelFlags, const char *, gpointer) {}

// The constants of the basin's "ondrel" process and four grain classes,
// sand to clay, with a bed of equal shares.
Ondrel_param four_grains() {
  Ondrel_param p;
  p.n_grains = 4;
  p.dt = 3.;
  p.e_a = 0.00153;
  p.e_b = 0.0204;
  p.sua = 1.;
  p.sub = 0.002;
  p.c_drag = 0.004;
  p.rho_river_water = 1000.;
  p.rho_sea_water = 1028.;
  p.mu_water = 1.3e-6;
  p.lambda = {16.8 / 86400, 9. / 86400, 3.2 / 86400, 2.4 / 86400};
  p.flow_fraction = {0.25, 0.25, 0.25, 0.25};
  p.bulk_density = {1800., 1750., 1700., 1650.};
  p.grain_density = {2600., 2550., 2500., 2450.};
  p.phe_bottom = {0.25, 0.25, 0.25, 0.25};
  return p;
}

using Const = Utl_owned<Ondrel_const, ondrel_destroy_constant_data>;

// A canyon falling from 20 m to 620 m below sea level over 30 km, 500 m
// wide.
void BM_OndrelFloodDay(benchmark::State &state) {
  g_log_set_default_handler(ignore_log, NULL);
  double x[] = {0., kNodes * kDx}, z[] = {-20., -620.}, w[] = {500., 500.};
  double *table[] = {x, z, w};
  std::unique_ptr<Ondrel_bathy_data> bed(ondrel_set_bathy_data(table, 2, 4, kDx));
  const Ondrel_param p = four_grains();
  std::unique_ptr<Ondrel_sediment_data> s(ondrel_set_sediment_data(&p));
  Ondrel_flood_data f;
  f.duration = 86400.;
  f.velocity = 2.;
  f.depth = 5.;
  f.width = 500.;
  f.rho_flow = 45.;
  f.fraction = {0.22, 0.22, 0.22, 0.34};
  f.n_grains = 4;

  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Ondrel_bathy_data> b(ondrel_copy_bathy_data(NULL, bed.get()));
    Const c(ondrel_set_constant_data(&p, b.get()));
    state.ResumeTiming();
    int n = 0, len = 0;
    Utl_owned_rows d;
    {
      Quiet quiet;
      d.reset(ondrel_wrapper(b.get(), &f, s.get(), c.get(), &n, &len));
    }
    benchmark::DoNotOptimize(d.get());
  }
  state.counters["node_steps"] =
      benchmark::Counter(57601. * kNodes, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OndrelFloodDay)->Unit(benchmark::kMillisecond);

// The same flood entering a 2-D basin of 301 columns 100 m apart (a
// 300-node profile) of the default sediment: the bed load and four
// suspended grain types.  The flood runs its whole course: in the drain
// the pool its deposit dams at the mouth runs back towards it and forth
// again.
void BM_OndrelFloodDayOnTheBasin(benchmark::State &state) {
  g_log_set_default_handler(ignore_log, NULL);
  bench_ensure_sediment();

  // The bed callbacks are the cube's: bsn_ondrel installs them.
  const Ondrel_param p = four_grains();
  Const c(ondrel_set_constant_data(&p, NULL));
  Bsn_hydro *flood = bsn_hydro_new(4);
  bsn_hydro_set_velocity(flood, 2.);
  bsn_hydro_set_width(flood, 500.);
  bsn_hydro_set_depth(flood, 5.);
  bsn_hydro_set_duration(flood, 1.);
  for (int k = 0; k < 4; ++k) bsn_hydro_set_nth_concentration(flood, k, 11.25);

  for (auto _ : state) {
    state.PauseTiming();
    Bsn_cube *cube = bsn_cube_new(1, kNodes + 1);
    bsn_cube_set_x_res(cube, 1000.);
    bsn_cube_set_y_res(cube, kDx);
    bsn_cube_set_dz(cube, 1.);
    for (int j = 0; j <= kNodes; ++j) {
      Bsn_column *col = bsn_cube_col_ij(cube, 0, j);
      bsn_column_set_y_position(col, j * kDx);
      bsn_column_set_base_height(col, -20. - 2. * j);
    }
    state.ResumeTiming();
    {
      Quiet quiet;
      bsn_ondrel(cube, flood, 0, c.get(), kDx);
    }
    state.PauseTiming();
    bsn_cube_destroy(cube);
    state.ResumeTiming();
  }
  bsn_hydro_destroy(flood);
  state.counters["node_steps"] =
      benchmark::Counter(57601. * kNodes, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OndrelFloodDayOnTheBasin)->Unit(benchmark::kMillisecond);

}  // namespace
