// Whole runs of the varrow program of this build, each in a process of
// its own (a run fixes the process-wide 2-D/3-D mode and the environment
// sediment):
//
//   BM_Section/steps:N  a 2-D section of 1,000 columns of 100 m (1 km wide,
//       cells of 0.5 m) under one river of two seasonal records, a dry and
//       a wet year in turn, whose hypopycnal plume holds the suspended load
//       and whose bottom boundary layer rains it onto the columns, with
//       compaction at every step and a falling and rising sea level, for N
//       yearly steps: N = 1,000 and 3,000, and 10,000 as well when run_bench
//       is given --long or the environment has VARROW_BENCH_LONG=1.  The
//       columns grow by tens of cells over the run, and with them the cost
//       of a step.
//   BM_Example2d, BM_Example3d  the two examples of the source tree
//       (examples/basin.init in 2-D mode, examples/3d/basin.init in 3-D).
//
// The section runs three times at each length, each example once.  "Time"
// is the mean wall-clock seconds of a run ("CPU" is the benchmark's own,
// nil: the run is a child), "best_s" the fastest run's, "cpu_s" the last
// run's CPU seconds, "ms_per_step" the mean milliseconds of a step in the
// fastest run, "vs_1000" the fastest run over the fastest of 1,000 steps
// in the same invocation (3 and 10 for a cost linear in the steps): the
// fastest of a few runs is the figure least disturbed by the other work
// of a shared machine.  The figures are those of one core:
// pin the benchmark in a Release build, e.g.
//     taskset -c 2 build-release/bench/run_bench [--long]
// The section's inputs and every run's output go to a temporary directory
// that is removed after.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 1000;

bool write(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out.flush());
}

std::string make_temp_dir() {
  char *dir = g_dir_make_tmp("varrow-bench-XXXXXX", NULL);
  const std::string path = dir ? dir : "";
  g_free(dir);
  return path;
}

void remove_tree(const std::string &dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (ec) fprintf(stderr, "cannot remove %s: %s\n", dir.c_str(), ec.message().c_str());
}

// The input files of the section in directory in, for a run of the given
// years: a shelf that dips from 5 m above sea level to 20 m below within
// its first 2 km, then on to 200 m at its far end, 100 km out.  FALSE when a
// file cannot be written.
bool write_section(const std::string &in, int years) {
  const double length = 100.0 * kColumns;
  bool ok = write(in + "/basin.init",
                  "--- 'global' ---\n"
                  "margin name: bench\n"
                  "vertical resolution: 0.5\n"
                  "x resolution: 1000\n"
                  "y resolution: 100\n"
                  "bathymetry file: bathymetry.csv\n"
                  "sediment file: sediment.kvf\n"
                  "--- 'epoch' ---\n"
                  "active: 0 -> " +
                      std::to_string(years) +
                      "y\n"
                      "time step: 1y\n"
                      "process file: processes.kvf\n");
  ok = ok && write(in + "/bathymetry.csv",
                   "0, 5\n2000, -20\n" + std::to_string(length) + ", -200\n");
  ok = ok && write(in + "/sediment.kvf",
                   "--- 'Sand' ---\n"
                   "grain size: 200\ngrain density: 2625\nsaturated density: 1850\n"
                   "minimum void ratio: 0.30\nplastic index: 0.1\ndiffusion coefficient: 0.25\n"
                   "removal rate: 50\nconsolidation coefficient: 100000\n"
                   "compaction coefficient: 0.0000000368\n"
                   "--- 'Silt' ---\n"
                   "grain size: 40\ngrain density: 2550\nsaturated density: 1750\n"
                   "minimum void ratio: 0.15\nplastic index: 0.3\ndiffusion coefficient: 0.5\n"
                   "removal rate: 9\nconsolidation coefficient: 1000\n"
                   "compaction coefficient: 0.00000007\n"
                   "--- 'Clay' ---\n"
                   "grain size: 1\ngrain density: 2450\nsaturated density: 1650\n"
                   "minimum void ratio: 0.05\nplastic index: 0.5\ndiffusion coefficient: 1.0\n"
                   "removal rate: 2.4\nconsolidation coefficient: 10\n"
                   "compaction coefficient: 0.000000368\n");
  // Two records of a year each, taken in turn: the steps stay a year long
  // and a step's river differs from the one before.
  ok = ok && write(in + "/river.kvf",
                   "[ 'Dry year' ]\n"
                   "duration: 1y\nbedload: 50\nsuspended load concentration: 0.005, 0.01\n"
                   "velocity: 1.5\nwidth: 100\ndepth: 2\n"
                   "[ 'Wet year' ]\n"
                   "duration: 1y\nbedload: 200\nsuspended load concentration: 0.015, 0.025\n"
                   "velocity: 2\nwidth: 150\ndepth: 3\n");
  // Years, metres: 10 m down over the first 3,000 years, back up by the
  // 10,000th; the shorter runs follow the start of the same curve.
  ok = ok && write(in + "/sea_level.csv", "0, 0\n3000, -10\n10000, 0\n");
  const std::string common = "active: yes\nlogging: no\nrepeat interval: always\n";
  ok = ok && write(in + "/processes.kvf",
                   "--- 'sea level' ---\n" + common +
                       "sea level file: sea_level.csv\n"
                       "--- 'river' ---\n" +
                       common +
                       "river values: season\nriver file: river.kvf\nriver name: Main\n"
                       "--- 'plume' ---\n" +
                       common +
                       "Hyperpycnal plume model: inflow\n"
                       "Hypopycnal plume model: hypopycnal plume\n"
                       "--- 'hypopycnal plume' ---\n" +
                       common +
                       "background ocean concentration: 0\nmaximum plume width: 0.8\n"
                       "number of grid nodes in cross-shore: 1\n"
                       "number of grid nodes in river mouth: 5\n"
                       "--- 'bbl' ---\n" +
                       common +
                       "algorithm: none\nexternal sediment source file: none\n"
                       "--- 'compaction' ---\n" +
                       common);
  return ok;
}

// CPU seconds (user and system) of the child processes reaped so far.
double children_cpu_seconds() {
  struct rusage usage = {};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const struct timeval &t) {
    return (double)t.tv_sec + 1e-6 * (double)t.tv_usec;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the program with the given arguments, its standard output thrown
// away; TRUE when it ended with status 0.  On failure, the reason (with
// the program's standard error) in *why.
bool run_program(const std::vector<std::string> &args, std::string *why) {
  std::vector<std::string> words = {VARROW_PROGRAM};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  char *err = NULL;
  int status = 0;
  GError *error = NULL;
  const bool ok = g_spawn_sync(NULL, argv.data(), NULL, G_SPAWN_STDOUT_TO_DEV_NULL, NULL, NULL,
                               NULL, &err, &status, &error) &&
                  g_spawn_check_wait_status(status, &error);
  if (!ok) *why = std::string(error ? error->message : "failed") + ": " + (err ? err : "");
  g_clear_error(&error);
  g_free(err);
  return ok;
}

// Times one run of the program per iteration, in a fresh working
// directory work: the wall-clock seconds as the iteration's time, and the
// last run's CPU seconds as the counter "cpu_s".  Returns the fastest
// run's wall-clock seconds (also the counter "best_s"); 0 after a failure,
// which skips the benchmark.
double time_runs(benchmark::State &state, const std::string &work,
                 const std::vector<std::string> &args) {
  double best = 0;
  for (auto _ : state) {
    remove_tree(work);
    std::string why;
    const double cpu = children_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    if (!run_program(args, &why)) {
      state.SkipWithError(why.c_str());
      return 0;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    state.counters["cpu_s"] = children_cpu_seconds() - cpu;
    if (best == 0 || seconds < best) best = seconds;
  }
  state.counters["best_s"] = best;
  return best;
}

// Seconds of the fastest section run of each length, for the ratio.
std::map<int, double> &section_seconds() {
  static std::map<int, double> seconds;
  return seconds;
}

void BM_Section(benchmark::State &state) {
  const int steps = (int)state.range(0);
  const std::string in = make_temp_dir();
  if (in.empty() || !write_section(in, steps)) {
    state.SkipWithError("cannot write the inputs");
    if (!in.empty()) remove_tree(in);
    return;
  }
  const std::string work = in + "/work";
  const double seconds = time_runs(
      state, work, {"-2", "-i", "basin.init", "-I", in, "-d", work, "--no-signals"});
  remove_tree(in);
  if (seconds <= 0) return;
  section_seconds()[steps] = seconds;
  state.counters["ms_per_step"] = 1000.0 * seconds / steps;
  const auto base = section_seconds().find(1000);
  if (steps != 1000 && base != section_seconds().end())
    state.counters["vs_1000"] = seconds / base->second;
}

// One of the examples of the source tree, its initialization file in
// examples/<dir>, with the program's mode flags.
void run_example(benchmark::State &state, const char *dir, std::vector<std::string> args) {
  const std::string tmp = make_temp_dir();
  if (tmp.empty()) {
    state.SkipWithError("cannot make a working directory");
    return;
  }
  const std::string work = tmp + "/work";
  const std::string in = std::string(VARROW_SOURCE_DIR) + "/" + dir;
  for (const char *w : {"-i", "basin.init", "-I", in.c_str(), "-d", work.c_str(), "--no-signals"})
    args.emplace_back(w);
  time_runs(state, work, args);
  remove_tree(tmp);
}

void BM_Example2d(benchmark::State &state) { run_example(state, "examples", {"-2"}); }
void BM_Example3d(benchmark::State &state) { run_example(state, "examples/3d", {}); }

// --long (taken out of the arguments) or VARROW_BENCH_LONG set to anything
// but "" or "0".
bool long_asked(int *argc, char **argv) {
  const char *env = getenv("VARROW_BENCH_LONG");
  bool asked = env && *env && strcmp(env, "0") != 0;
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (strcmp(argv[i], "--long") == 0)
      asked = true;
    else
      argv[kept++] = argv[i];
  }
  *argc = kept;
  argv[kept] = nullptr;
  return asked;
}

}  // namespace

int main(int argc, char **argv) {
  const bool long_run = long_asked(&argc, argv);
  auto *section = benchmark::RegisterBenchmark("BM_Section", BM_Section);
  section->ArgName("steps")->Arg(1000)->Arg(3000);
  if (long_run) section->Arg(10000);
  section->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("BM_Example2d", BM_Example2d)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("BM_Example3d", BM_Example3d)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
