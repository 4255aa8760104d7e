// Compaction of a grown section: 1,000 columns of 0.5 m cells that a
// river's plume has filled for a number of years, a layer a year (thinner
// and finer away from the mouth) on the two thirds of the section nearest
// the mouth in wet years and on the first third in dry years, compacted
// every year as the run of bench_run.cpp compacts its section.  Each iteration lays down the next
// year's layer, passes through as much memory as the plume of a step
// would, and times one compaction of the whole section, 100 years in all:
//
//   BM_CompactSection/years:N/memory:0  every cell worked out (compact_cube)
//   BM_CompactSection/years:N/memory:1  with an exact memory of the runs
//       before (compact_cube_since): the cells of memory:0, to the bit
//   BM_CompactSection/years:N/memory:2  with a memory of COMPACT_TOLERANCE,
//       as the compaction process runs
//
// The time is the CPU time of the compacting thread alone, which other
// work on the machine disturbs less than the wall clock.  "cells" is the
// mean number of cells of a column, "worked_out" the share of the cells
// whose thickness the timed runs worked out.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench_sediment.h"
#include "bsn.h"
#include "compact.h"

namespace {

double thread_seconds() {
  struct timespec t = {};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

constexpr gint64 kColumns = 1000;
constexpr double kCellHeight = 0.5;  // m
// A year's layer at the mouth (m) and its decay along the section.
constexpr double kLayerAtMouth = 0.015, kLayerDecay = 4.;
// The bytes the other processes of a step pass through between two
// compactions (the plume's grids), which push the section out of the
// caches as in a run.
constexpr size_t kOtherWork = 64 << 20;
// The share of the section beyond the reach of a wet year's plume.
constexpr double kBare = 1. / 3;

// The layer of one year on the columns within the plume's reach: sand at
// the mouth giving way to silt and then clay, the layers of wet and dry
// years taking turns.
class Section {
 public:
  Section() : cube_(bsn_cube_new(1, kColumns)), layer_(bsn_cell_new_env()) {
    bsn_cube_set_z_res(cube_, kCellHeight);
  }
  ~Section() {
    bsn_cell_destroy(layer_);
    bsn_cube_destroy(cube_);
  }
  Section(const Section &) = delete;
  Section &operator=(const Section &) = delete;

  Bsn_cube *cube() { return cube_; }

  void lay_down_year() {
    ++year_;
    // A wet year's plume reaches further than a dry year's.
    const bool wet = year_ % 2;
    const double reach = wet ? 1 - kBare : (1 - kBare) / 2;
    const gint64 n_types = bsn_sediment_env_n_types();
    for (gint64 id = 0; id < kColumns; ++id) {
      const double x = static_cast<double>(id) / kColumns;
      if (x >= reach) break;
      const double sand = std::exp(-12 * x), clay = (1 - sand) * x / (1 - kBare);
      std::fill(layer_->f.begin(), layer_->f.end(), 0.);
      layer_->f[0] = sand;
      layer_->f[n_types / 2] = 1 - sand - clay;
      layer_->f[n_types - 1] += clay;
      layer_->t = layer_->t_0 = (wet ? 1.5 : 0.5) * kLayerAtMouth * std::exp(-kLayerDecay * x);
      layer_->age = year_;
      bsn_column_add_cell(bsn_cube_col(cube_, id), layer_);
    }
  }

  double mean_cells() const {
    gint64 cells = 0;
    for (gint64 id = 0; id < kColumns; ++id) cells += bsn_column_len(bsn_cube_col(cube_, id));
    return static_cast<double>(cells) / kColumns;
  }

 private:
  Bsn_cube *cube_;
  Bsn_cell *layer_;
  int year_ = 0;
};

void BM_CompactSection(benchmark::State &state) {
  bench_ensure_sediment();
  const int years = static_cast<int>(state.range(0));
  const bool with_memory = state.range(1) != 0;
  Section section;
  Compact_memory *memory = compact_memory_new(state.range(1) == 2 ? COMPACT_TOLERANCE : 0);
  Compact_stats stats;
  for (int y = 0; y < years; ++y) {
    section.lay_down_year();
    compact_cube_since(section.cube(), memory, &stats);
  }
  if (!with_memory) memory = compact_memory_destroy(memory);
  gint64 computed = 0, cells = 0;
  std::vector<char> other(kOtherWork);
  for (auto _ : state) {
    section.lay_down_year();
    std::fill(other.begin(), other.end(), static_cast<char>(cells));
    benchmark::ClobberMemory();
    const double start = thread_seconds();
    compact_cube_since(section.cube(), memory, &stats);
    state.SetIterationTime(thread_seconds() - start);
    computed += stats.computed;
    cells += stats.computed + stats.passed;
  }
  state.counters["cells"] = section.mean_cells();
  state.counters["worked_out"] = cells ? static_cast<double>(computed) / cells : 0;
  compact_memory_destroy(memory);
}
BENCHMARK(BM_CompactSection)
    ->ArgNames({"years", "memory"})
    ->ArgsProduct({{1000, 3000}, {0, 1, 2}})
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
