// The simulation state: its record, its set-up from a command line and its
// runs through the epochs.  The set-up fixes the process-wide mode, the
// environment sediment, the interrupt handler and the current directory, so
// every run of it happens in a child process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bsn.h"
#include "capture.h"
#include "child.h"
#include "varrow_state.h"
#include "varrow_test.h"

using ::testing::HasSubstr;
using ::testing::Not;
using varrow_test::read_file;

namespace {

// A state set up from words (after the program name); the summaries the
// runs print go to the file out.
Varrow_state *initialize(std::vector<std::string> words, const char *out = "/dev/null") {
  if (!freopen(out, "w", stdout)) return nullptr;
  words.insert(words.begin(), "varrow");
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return varrow_initialize((int)words.size(), argv.data());
}

std::vector<std::string> fixture(const char *mode, const char *init, const std::string &run) {
  return {mode, "-i", init, "-I", VARROW_TEST_DATA, "-d", run, "--no-signals"};
}

std::string str(const char *s) { return s ? s : "<null>"; }

bool interrupt_handler_installed() {
  struct sigaction action;
  sigaction(SIGINT, NULL, &action);
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

// The sediment of a basin, kg: the grains of its columns and of what its
// rivers hold in suspension.
double sediment_of(const Bsn_cube *cube) {
  return bsn_cube_sediment_mass(cube) + bsn_cube_sediment_mass_in_suspension(cube);
}

// The warnings among the lines a Capture_log collected.
std::string warnings_of(const std::string &log) {
  std::string warnings;
  for (size_t at = 0, end; at < log.size(); at = end + 1) {
    end = std::min(log.find('\n', at), log.size());
    if (log.compare(at, 8, "warning:") == 0) warnings += log.substr(at, end + 1 - at);
  }
  return warnings;
}

// Where an example test runs its bundled example.  The test command runs
// each example once per build (the fixtures of varrow/tests/CMakeLists.txt):
// ctest names in VARROW_EXAMPLE_RUNS the folder of those runs, and this run
// goes there, into the working directory <name>, its summaries in
// <name>.out and the messages of its default log domain in <name>.err, for
// the program's tests to read.  Run by hand, the test runs in own_dir.
struct Example_run {
  std::string dir, out, err;
};

Example_run example_run(const std::string &name, const std::string &own_dir) {
  const char *shared = g_getenv("VARROW_EXAMPLE_RUNS");
  const std::string base = shared ? shared : own_dir;
  const std::string at = base + "/" + name;
  const std::string clear = "rm -rf '" + at + "' '" + at + ".out' '" + at + ".err'";
  EXPECT_EQ(system(clear.c_str()), 0) << clear;
  EXPECT_EQ(g_mkdir_with_parents(base.c_str(), 0755), 0) << base;
  return {at, at + ".out", at + ".err"};
}

}  // namespace

class State : public varrow_test::TempDir {};

TEST_F(State, ANewStateHoldsNothingYet) {
  Varrow_state *s = varrow_new();
  EXPECT_EQ(varrow_is_2d(s), 1);
  EXPECT_EQ(varrow_init_file(s), nullptr);
  EXPECT_EQ(varrow_input_dir(s), nullptr);
  EXPECT_TRUE(s->thickness.empty());
  EXPECT_EQ(s->p, nullptr);
  EXPECT_EQ(s->q, nullptr);

  varrow_set_input_dir(s, NULL);
  varrow_set_working_dir(s, "runs");
  varrow_set_description(s, NULL);
  EXPECT_EQ(str(varrow_input_dir(s)), ".");
  EXPECT_EQ(str(varrow_working_dir(s)), "runs");
  EXPECT_EQ(str(varrow_description(s)), "");
  varrow_set_init_file(s, "basin.init");
  ::testing::internal::CaptureStderr();
  varrow_set_init_file(s, NULL);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr(" : requirement failed : (file)\n"));
  EXPECT_EQ(str(varrow_init_file(s)), "basin.init");

  // Without a cube or epochs the queries report the missing parts.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(varrow_get_nx(s), 0);
  EXPECT_EQ(varrow_get_end_time(s), G_MAXDOUBLE);
  EXPECT_EQ(varrow_run_until(s, 10), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("requirement failed : (state->p)"));
  EXPECT_THAT(err, HasSubstr("requirement failed : (state->q)"));

  varrow_finalize(s);
  varrow_destroy(s);
  varrow_finalize(NULL);
  EXPECT_EQ(varrow_destroy(NULL), nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(varrow_get_current_time(NULL), 0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("requirement failed : (state)"));
}

TEST_F(State, TheSetUpBuildsTheWholeRun) {
  const std::string run = dir_ + "/run";
  varrow_test::in_child([&] {
    Varrow_state *s = initialize(fixture("-2", "basin_2d.init", run));
    EXPECT_EQ(varrow_is_2d(s), 1) << ("is_2d");
    EXPECT_TRUE(bsn_mode_is_2d()) << ("2-D mode");
    EXPECT_EQ(str(varrow_init_file(s)), std::string("basin_2d.init")) << ("init file");
    EXPECT_EQ(str(varrow_input_dir(s)), std::string(VARROW_TEST_DATA)) << ("input dir");
    EXPECT_EQ(str(varrow_working_dir(s)), run) << ("working dir");
    EXPECT_EQ(str(varrow_description(s)), std::string("")) << ("description");
    EXPECT_TRUE((g_file_test((run + "/varrow.info").c_str(), G_FILE_TEST_EXISTS))) << ("info file");
    EXPECT_EQ(bsn_sediment_env_n_types(), 2) << ("grain types of the environment sediment");
    EXPECT_TRUE(!interrupt_handler_installed()) << ("no interrupt handler");

    EXPECT_EQ(varrow_get_start_time(s), 0.0) << ("start");
    EXPECT_EQ(varrow_get_end_time(s), 5.0) << ("end");
    EXPECT_EQ(varrow_get_current_time(s), 0.0) << ("age");
    EXPECT_EQ(varrow_get_time_step(s), 1.0) << ("time step");
    EXPECT_EQ(varrow_get_nx(s), 1) << ("n_x");
    EXPECT_EQ(varrow_get_ny(s), 5) << ("n_y");
    EXPECT_TRUE(varrow_get_nz(s) > 0 && varrow_get_nz(s) == (gint)bsn_cube_n_rows(s->p)) << ("n_z");
    EXPECT_EQ(varrow_get_xres(s), 1000.0) << ("x res");
    EXPECT_EQ(varrow_get_yres(s), 100.0) << ("y res");
    EXPECT_EQ(varrow_get_zres(s), 0.5) << ("z res");
    EXPECT_EQ(s->thickness.size(), (size_t)5) << ("snapshot size");

    // One call runs a whole epoch.
    varrow_run_time_step(s);
    EXPECT_EQ(varrow_get_current_time(s), 3.0) << ("age after the first epoch");
    EXPECT_EQ(varrow_get_time_step(s), 0.5) << ("time step of the second epoch");
    varrow_run_time_step(s);
    EXPECT_EQ(varrow_get_current_time(s), 5.0) << ("age after the second epoch");
    EXPECT_EQ(varrow_get_time_step(s), 0.0) << ("time step after the last epoch");

    varrow_finalize(s);
    EXPECT_TRUE(s->p == nullptr && s->q == nullptr) << ("cube and epochs gone");
    EXPECT_TRUE(!bsn_sediment_env_is_set()) << ("environment sediment unset");
    EXPECT_EQ(str(varrow_init_file(s)), std::string("basin_2d.init")) << ("strings stay");
    varrow_destroy(s);
  });
}

// The run's generator is seeded from the initialization file's "seed for
// random number generator" before any process makes a generator from it
// (this run's only process draws nothing), with a fixed seed without the
// label; a value that is no 32-bit whole number is refused, naming it.
TEST_F(State, TheRunsSeedComesFromTheInitializationFile) {
  varrow_test::write_file("idle.kvf", "--- 'new process' ---\nactive: yes\nlogging: no\n"
                                      "repeat interval: always\n");
  const auto init_file = [](const std::string &seed) {
    varrow_test::write_file(
        "seed.init", "--- 'global' ---\nmargin name: seeded\nvertical resolution: 0.5\n"
                     "x resolution: 1000\ny resolution: 100\nbathymetry file: " +
                         varrow_test::data_path("bathy_2d.csv") + "\nsediment file: " +
                         varrow_test::data_path("sediment.kvf") + "\n" + seed +
                         "--- 'epoch' ---\nactive: 0 -> 1y\ntime step: 1y\n"
                         "process file: idle.kvf\n");
  };
  const std::vector<std::string> words = {"-2", "-i", "seed.init", "-I", dir_, "-d", "run",
                                          "--no-signals"};
  const struct {
    const char *line;
    guint32 seed;
  } seeds[] = {
      {"", UTL_RAND_RUN_SEED},
      {"seed for random number generator: 7\n", 7},
      {"Seed for random number generator: 4294967295\n", 4294967295u},
  };
  for (const auto &k : seeds) {
    init_file(k.line);
    varrow_test::in_child([&] {
      Varrow_state *s = initialize(words);
      GRand *expected = g_rand_new_with_seed(k.seed);
      for (int n = 0; n < 3; ++n)
        EXPECT_EQ(g_rand_int(utl_rand_run()), g_rand_int(expected)) << k.line;
      g_rand_free(expected);
      varrow_destroy(s);
    });
  }
  for (const char *bad : {"-3", "7.5", "4294967296", "seven"}) {
    init_file(std::string("seed for random number generator: ") + bad + "\n");
    VARROW_EXPECT_ERROR_EXIT(initialize(words),
                             std::string("seed.init: global: seed for random number generator must "
                                         "be a whole number from 0 to 4294967295 \\(found ") +
                                 bad + "\\)");
  }
}

TEST_F(State, TheModeFollowsTheOptions) {
  const struct {
    const char *mode;
    const char *init;
    int is_2d;
    int n_x, n_y;
  } cases[] = {
      {"-3", "basin_3d.init", 0, 2, 3},
      {"--verbosity=0", "basin_3d.init", 0, 2, 3},  // no mode option: 3-D
      {"--2-dim", "basin_2d.init", 1, 1, 5},
  };
  const std::string run = dir_ + "/run";
  for (const auto &k : cases) {
    SCOPED_TRACE(k.mode);
    varrow_test::in_child([&] {
      Varrow_state *s = initialize(fixture(k.mode, k.init, run));
      EXPECT_EQ(varrow_is_2d(s), k.is_2d) << ("is_2d");
      EXPECT_EQ((int)bsn_mode_is_2d(), k.is_2d) << ("2-D mode");
      EXPECT_EQ((int)bsn_mode_is_3d(), 1 - k.is_2d) << ("3-D mode");
      EXPECT_EQ(varrow_get_nx(s), k.n_x) << ("n_x");
      EXPECT_EQ(varrow_get_ny(s), k.n_y) << ("n_y");
      varrow_destroy(s);
    });
  }
}

TEST_F(State, RunsUntilATimeAcrossEpochs) {
  const std::string run = dir_ + "/run";
  varrow_test::in_child([&] {
    std::vector<std::string> words = fixture("-2", "basin_2d.init", run);
    words.push_back("--verbosity=3");  // warnings shown
    Varrow_state *s = initialize(words);
    varrow_run_until(s, 2);
    EXPECT_EQ(varrow_get_current_time(s), 2.0) << ("age");
    varrow_run_until(s, 4);
    EXPECT_EQ(varrow_get_current_time(s), 4.0) << ("age in the second epoch");
    EXPECT_EQ(varrow_get_time_step(s), 0.5) << ("time step");

    // A target behind the age runs nothing.
    g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);
    const int saved = dup(2);
    if (!freopen("stderr.txt", "w", stderr)) {
        ADD_FAILURE() << ("stderr");
        return;
      }
    varrow_run_until(s, 1);
    fflush(stderr);
    dup2(saved, 2);
    EXPECT_EQ(varrow_test::read_file("stderr.txt"), std::string("Warning: End time less than start time.  Exiting without doing "
                     "anything. (1.000000<4.000000)\n")) << ("warning");
    EXPECT_EQ(varrow_get_current_time(s), 4.0) << ("age unchanged");

    // A target equal to the age runs nothing but refreshes the snapshot.
    std::vector<double> sand = {1.5, 0.5};
    bsn_column_add_vec(bsn_cube_col(s->p, 3), sand.data());
    double *t = varrow_run_until(s, 4);
    EXPECT_TRUE(t == s->thickness.data()) << ("the state's snapshot is returned");
    EXPECT_EQ(s->thickness[3], 2.0) << ("thickness of column 3");
    EXPECT_EQ(s->thickness[2], 0.0) << ("thickness of column 2");
    EXPECT_EQ(varrow_get_current_time(s), 4.0) << ("age");
    varrow_destroy(s);
  });
}

TEST_F(State, RunConsumesTheEpochs) {
  const std::string run = dir_ + "/run";
  varrow_test::in_child([&] {
    Varrow_state *s = initialize(fixture("-2", "basin_2d.init", run));
    varrow_run(s);
    EXPECT_EQ(varrow_get_current_time(s), 5.0) << ("age");
    EXPECT_EQ(bsn_epoch_queue_length(s->q), 0) << ("epochs left");
    varrow_destroy(s);
  });
}

TEST_F(State, TheInterruptHandlerIsInstalledUnlessSwitchedOff) {
  const std::string run = dir_ + "/run";
  varrow_test::in_child([&] {
    Varrow_state *s = initialize({"-2", "-i", "basin_2d.init", "-I", VARROW_TEST_DATA, "-d", run});
    EXPECT_TRUE(interrupt_handler_installed()) << ("interrupt handler");
    varrow_destroy(s);
  });
}

TEST_F(State, TheSetUpOfACommandStringBuildsNoCube) {
  const std::string command = std::string("varrow  -i basin_2d.init -I ") + VARROW_TEST_DATA +
                              " -d " + dir_ + "/run -m described";
  const std::string run = dir_ + "/run";
  varrow_test::in_child([&] {
    Varrow_options *o = varrow_setup(command.c_str());
    EXPECT_EQ(o->init_file.value_or("<none>"), std::string("basin_2d.init")) << ("init file");
    EXPECT_EQ(o->input_dir.value_or("<none>"), std::string(VARROW_TEST_DATA)) << ("input dir");
    char *cwd = g_get_current_dir();
    EXPECT_EQ(std::string(cwd), run) << ("current directory");
    g_free(cwd);
    EXPECT_TRUE(!bsn_mode_is_2d() && !bsn_mode_is_3d()) << ("mode left unset");
    EXPECT_TRUE(!bsn_sediment_env_is_set()) << ("no environment sediment");
    EXPECT_TRUE(interrupt_handler_installed()) << ("interrupt handler");
    Utl_project *p = utl_load_project("varrow.info");
    char *options = utl_project_get_info_val(p, "COMMAND-LINE OPTIONS");
    EXPECT_EQ(std::string(options), command.substr(command.find("-i"))) << ("options");
    g_free(options);
    utl_destroy_project(p);
    varrow_options_destroy(o);
  });
}

// The bundled example: a whole run writes its property files and a
// checkpoint into the working directory, and the checkpoint reads back to
// the basin the run ended with.  Under the test command this is the
// example's one run of its build: the program's tests read its summaries.
TEST_F(State, TheExampleWritesItsPropertiesAndACheckpointThatReadsBack) {
  const Example_run at = example_run("2d", dir_);
  const std::string &run = at.dir;
  varrow_test::in_child([&] {
    // Every domain through the utility logger, as the program has it.
    g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);
    g_log_set_default_handler(utl_logger, NULL);
    setenv("BSN_TRACK_MASS", "1", 1);
    Varrow_state *s =
        initialize({"-2", "-i", "basin.init", "-I", std::string(VARROW_SOURCE_DIR) + "/examples",
                    "-d", run, "--no-signals"},
                   at.out.c_str());
    const double start = sediment_of(s->p);
    std::string warnings;
    {
      varrow_test::Capture_log log;
      varrow_run_until(s, varrow_get_end_time(s));
      warnings = warnings_of(log.text());
      varrow_test::write_file(at.err, log.text());
    }
    EXPECT_EQ(varrow_get_current_time(s), 1000.0) << ("the run ended");
    EXPECT_THAT(warnings, Not(HasSubstr("mass balance error"))) << "every tracked run balanced";
    for (const char *ext : {"grain", "bulk", "age"}) {
      const std::string text = read_file(run + "/shelf2d0001." + ext);
      EXPECT_TRUE((text.rfind("--- header ---\n", 0) == 0)) << (ext);
    }
    EXPECT_TRUE((!g_file_test((run + "/shelf2d0002.bulk").c_str(), G_FILE_TEST_EXISTS))) << ("one set, at the end");

    // What the example shows: the flood season's hyperpycnal flow (the
    // "inflow" row) in the first century and failures of the delta front
    // that run out as debris flows in the second, each leaving its facies
    // in the basin; every cut is laid down again.  The summary's rows are
    // kilograms of sediment: they add up to the change of the basin's
    // sediment, and compaction and pore-pressure flow, which move water
    // alone, show none.
    double added = 0, lost = 0;
    struct Row {
      double added = 0, lost = 0;
    } inflow, failure, debris, water;
    for (GList *e = s->q->epochs; e; e = e->next)
      for (GList *l = bsn_epoch_proc_queue((Bsn_epoch *)e->data)->links; l; l = l->next)
        for (GList *o = ((Bsn_process_link *)l->data)->obj; o; o = o->next) {
          const Bsn_process *p = (const Bsn_process *)o->data;
          Row *row = p->name == "inflow"                              ? &inflow
                     : p->name == "failure"                           ? &failure
                     : p->name == "debris flow"                       ? &debris
                     : p->name == "compaction" || p->name == "flow" ? &water
                                                                      : nullptr;
          if (row) {
            row->added += p->stats.total_added;
            row->lost += p->stats.total_lost;
          }
          added += p->stats.total_added;
          lost += p->stats.total_lost;
          EXPECT_FALSE(bsn_process_error(p)) << p->name;
        }
    EXPECT_GT(inflow.added, 0) << "the flood plunged";
    EXPECT_GT(failure.lost, 0) << "the front failed";
    EXPECT_NEAR(debris.added - debris.lost, failure.lost - failure.added, 1e-9 * failure.lost)
        << "the debris flows laid down what failed";
    EXPECT_TRUE(water.added == 0 && water.lost == 0) << "water is not sediment";
    // Cell operations keep the grains to rounding; what thickness-weighted
    // mixing of cells of unlike compaction and make-up shifts stays some
    // orders below this.
    EXPECT_NEAR(sediment_of(s->p) - start, added - lost, 1e-6 * added)
        << "the rows add up to the change of the basin's sediment";
    double hyperpycnal = 0, debris_flow = 0;
    for (gint64 id = 0; id < bsn_cube_size(s->p); ++id) {
      const Bsn_column *col = bsn_cube_col(s->p, id);
      for (gint64 k = 0; k < bsn_column_len(col); ++k) {
        const Bsn_cell *c = bsn_column_nth_cell(col, k);
        if (bsn_cell_facies(c) & BSN_FACIES_TURBIDITY_CURRENT) hyperpycnal += bsn_cell_size(c);
        if (bsn_cell_facies(c) & BSN_FACIES_DEBRIS_FLOW) debris_flow += bsn_cell_size(c);
      }
    }
    EXPECT_GT(hyperpycnal, 0) << "the hyperpycnal deposit";
    EXPECT_GT(debris_flow, 0) << "the debris-flow deposits";

    FILE *fp = fopen((run + "/shelf2d0001.cpr").c_str(), "rb");
    if (!fp) {
        ADD_FAILURE() << ("no checkpoint");
        return;
      }
    GError *error = NULL;
    Bsn_cube *back = bsn_cube_read(fp, &error);
    fclose(fp);
    if (!back) {
        ADD_FAILURE() << (error ? error->message : "unreadable checkpoint");
        return;
      }
    const Bsn_cube *end = s->p;
    EXPECT_EQ(bsn_cube_n_x(back), bsn_cube_n_x(end)) << ("n_x");
    EXPECT_EQ(bsn_cube_n_y(back), bsn_cube_n_y(end)) << ("n_y");
    EXPECT_EQ(bsn_cube_age(back), bsn_cube_age(end)) << ("age");
    for (gint64 id = 0; id < bsn_cube_size(end); ++id) {
      const Bsn_column *a = bsn_cube_col(end, id), *b = bsn_cube_col(back, id);
      EXPECT_EQ(bsn_column_len(b), bsn_column_len(a)) << ("cells");
      EXPECT_EQ(bsn_column_base_height(b), bsn_column_base_height(a)) << ("base");
      EXPECT_NEAR(bsn_column_mass(b), bsn_column_mass(a), 1e-9 * bsn_column_mass(a)) << ("mass");
    }
    bsn_cube_destroy(back);
    varrow_destroy(s);
  }, "^$");  // a valid run at verbosity 0 writes nothing on standard error
}

// The bundled 3-D example: its river swings about its hinge over the run,
// and what the basin holds at the end is the bed load the river supplied,
// 125 kg/s on average over 200 years (50 and 200 kg/s half a year each),
// and the suspended load its plume took, 20.25 kg/s on average (0.015
// kg/m^3 of 300 m^3/s and 0.04 of 900), less what the processes reported
// lost.  Under the test command this run is the first of the two that
// Program.TwoRunsOfTheSameInputsWriteTheSameFiles compares.
TEST_F(State, The3dExampleRiverWandersAndItsDepositIsItsSupplyLessWhatWasLost) {
  const Example_run at = example_run("3d-one", dir_);
  varrow_test::in_child([&] {
    setenv("BSN_TRACK_MASS", "1", 1);
    Varrow_state *s =
        initialize({"-3", "-i", "basin.init", "-I", std::string(VARROW_SOURCE_DIR) + "/examples/3d",
                    "-d", at.dir, "--no-signals"},
                   at.out.c_str());
    std::vector<double> angles;
    std::string warnings;
    {
      varrow_test::Capture_log log;
      for (double t = 5; t <= varrow_get_end_time(s); t += 5) {
        varrow_run_until(s, t);
        // Blanks inside unquoted values are dropped: "Main river" is read
        // as "Mainriver".
        angles.push_back(bsn_river_angle(bsn_cube_river_by_name(s->p, "Mainriver")));
      }
      warnings = warnings_of(log.text());
      varrow_test::write_file(at.err, log.text());
    }
    EXPECT_EQ(varrow_get_current_time(s), 200.0) << "the run ended";
    EXPECT_THAT(warnings, Not(HasSubstr("mass balance error"))) << "every tracked run balanced";
    const auto [lo, hi] = std::minmax_element(angles.begin(), angles.end());
    EXPECT_GT(*hi - *lo, 20 * G_PI / 180) << "the river changes direction";
    EXPECT_GE(*lo, 45 * G_PI / 180 - 1e-12) << "limits";
    EXPECT_LE(*hi, 135 * G_PI / 180 + 1e-12) << "limits";

    double supplied = 0, plumed = 0, added = 0, lost = 0;
    for (GList *e = s->q->epochs; e; e = e->next)
      for (GList *l = bsn_epoch_proc_queue((Bsn_epoch *)e->data)->links; l; l = l->next)
        for (GList *o = ((Bsn_process_link *)l->data)->obj; o; o = o->next) {
          const Bsn_process *p = (const Bsn_process *)o->data;
          if (p->name == "bedload dumping") supplied += p->stats.total_added;
          if (p->name == "hypopycnal plume") plumed += p->stats.total_added;
          added += p->stats.total_added;
          lost += p->stats.total_lost;
        }
    const double bed_load = 125. * 200 * 31536000;
    const double suspended_load = 20.25 * 200 * 31536000;
    EXPECT_NEAR(supplied, bed_load, 1e-9 * bed_load) << "bed load supplied";
    EXPECT_NEAR(plumed, suspended_load, 1e-9 * suspended_load) << "suspended load supplied";
    EXPECT_NEAR(added, bed_load + suspended_load, 1e-9 * bed_load) << "nothing else added";
    EXPECT_TRUE(lost > 0 && lost < bed_load) << "some lost";
    const double held = sediment_of(s->p);
    EXPECT_NEAR(held, bed_load + suspended_load - lost, 1e-6 * bed_load) << "the deposit";
    varrow_destroy(s);
  });
}
