// A whole run of varrow: a 2-D section of N columns of 100 m (1 km wide,
// cells of 0.1 m) under one river, whose hypopycnal plume puts the
// suspended load into suspension and whose bottom boundary layer rains it
// onto the columns, for 100 yearly steps.  The time per item is the cost of one column-step; run it
// for 100, 1,000 and 10,000 columns to see how the cost grows with the section:
//     build/bench/run_bench --benchmark_filter=BM_Run
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "varrow_state.h"

namespace {

void write(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The input files of a section of n columns: a shelf that dips from 5 m
// above sea level to 20 m below within its first 2 km, then on to 200 m at
// its far end.
std::string write_inputs(gint n) {
  char *dir = g_dir_make_tmp("varrow-bench-XXXXXX", NULL);
  const std::string in = dir;
  g_free(dir);
  const double length = 100.0 * n;
  write(in + "/basin.init",
        "--- 'global' ---\n"
        "margin name: bench\n"
        "vertical resolution: 0.1\n"
        "x resolution: 1000\n"
        "y resolution: 100\n"
        "bathymetry file: bathymetry.csv\n"
        "sediment file: sediment.kvf\n"
        "--- 'epoch' ---\n"
        "active: 0 -> 100y\n"
        "time step: 1y\n"
        "process file: processes.kvf\n");
  write(in + "/bathymetry.csv",
        "0, 5\n2000, -20\n" + std::to_string(std::max(length, 4000.)) + ", -200\n");
  write(in + "/sediment.kvf",
        "--- 'Sand' ---\n"
        "grain size: 200\ngrain density: 2625\nsaturated density: 1850\n"
        "minimum void ratio: 0.30\nplastic index: 0.1\ndiffusion coefficient: 0.25\n"
        "removal rate: 50\nconsolidation coefficient: 100000\n"
        "compaction coefficient: 0.0000000368\n"
        "--- 'Silt' ---\n"
        "grain size: 40\ngrain density: 2550\nsaturated density: 1750\n"
        "minimum void ratio: 0.15\nplastic index: 0.3\ndiffusion coefficient: 0.5\n"
        "removal rate: 9\nconsolidation coefficient: 1000\ncompaction coefficient: 0.00000007\n"
        "--- 'Clay' ---\n"
        "grain size: 1\ngrain density: 2450\nsaturated density: 1650\n"
        "minimum void ratio: 0.05\nplastic index: 0.5\ndiffusion coefficient: 1.0\n"
        "removal rate: 2.4\nconsolidation coefficient: 10\n"
        "compaction coefficient: 0.000000368\n");
  // A dry year and a wet one in turn: every step's river differs from the
  // last, so every step computes its plume.
  write(in + "/river.kvf",
        "[ 'Dry year' ]\n"
        "duration: 1y\nbedload: 50\nsuspended load concentration: 0.005, 0.01\n"
        "velocity: 1.5\nwidth: 100\ndepth: 2\n"
        "[ 'Wet year' ]\n"
        "duration: 1y\nbedload: 200\nsuspended load concentration: 0.015, 0.025\n"
        "velocity: 2\nwidth: 150\ndepth: 3\n");
  const char *common = "active: yes\nlogging: no\nrepeat interval: always\n";
  write(in + "/processes.kvf",
        std::string("--- 'river' ---\n") + common +
            "river values: season\nriver file: river.kvf\nriver name: Main\n"
            "--- 'plume' ---\n" +
            common +
            "Hyperpycnal plume model: inflow\nHypopycnal plume model: hypopycnal plume\n"
            "--- 'hypopycnal plume' ---\n" +
            common +
            "background ocean concentration: 0\nmaximum plume width: 0.8\n"
            "number of grid nodes in cross-shore: 1\nnumber of grid nodes in river mouth: 5\n"
            "--- 'bbl' ---\n" +
            common + "algorithm: none\nexternal sediment source file: none\n");
  return in;
}

void remove_tree(const std::string &dir) {
  const std::string cmd = "rm -rf '" + dir + "'";
  if (system(cmd.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", dir.c_str());
}

// One whole run; the summaries varrow prints go to /dev/null.
void run_once(const std::string &in, const std::string &work) {
  std::vector<std::string> words = {"varrow", "-2", "-i", "basin.init",  "-I",
                                    in,       "-d", work, "--no-signals"};
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  fflush(stdout);
  const int saved = dup(1);
  FILE *null = fopen("/dev/null", "w");
  dup2(fileno(null), 1);
  Varrow_state *state = varrow_initialize((int)words.size(), argv.data());
  varrow_run(state);
  varrow_destroy(state);
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  fclose(null);
}

void BM_Run(benchmark::State &state) {
  const gint n = (gint)state.range(0);
  const std::string in = write_inputs(n);
  char *cwd = g_get_current_dir();
  for (auto _ : state) {
    run_once(in, in + "/work");
    if (chdir(cwd) != 0) state.SkipWithError("cannot go back");
  }
  g_free(cwd);
  remove_tree(in);
  state.SetItemsProcessed(state.iterations() * n * 100);  // column-steps
}
BENCHMARK(BM_Run)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
