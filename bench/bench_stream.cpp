// The run-length-encoded double stream in which property files and grids
// store their values: long runs (empty sea, uniform beds) and values that
// all differ.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <vector>

#include "utils.h"

namespace {

void write_stream(benchmark::State &state, const std::vector<double> &x) {
  FILE *fp = fopen("/dev/null", "wb");
  for (auto _ : state) benchmark::DoNotOptimize(utl_dbl_array_write(fp, x.data(), (gint)x.size()));
  fclose(fp);
  state.SetBytesProcessed(state.iterations() * (int64_t)(x.size() * sizeof(double)));
}

void BM_StreamRuns(benchmark::State &state) {
  std::vector<double> x((size_t)state.range(0));
  for (size_t k = 0; k < x.size(); ++k) x[k] = (double)(k / 64);
  write_stream(state, x);
}
BENCHMARK(BM_StreamRuns)->Arg(1 << 20);

void BM_StreamLiterals(benchmark::State &state) {
  std::vector<double> x((size_t)state.range(0));
  for (size_t k = 0; k < x.size(); ++k) x[k] = (double)k * 0.5;
  write_stream(state, x);
}
BENCHMARK(BM_StreamLiterals)->Arg(1 << 20);

}  // namespace
