// The program varrow itself, run as a child process on the fixtures of
// data/: its exit statuses, what it prints and the files it writes.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "utils.h"
#include "varrow_test.h"
#include "varrow_version.h"

using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using varrow_test::data_path;
using varrow_test::read_file;
using varrow_test::write_file;

namespace {

struct Outcome {
  int status;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// Runs the program with args in the current directory, standard input
// reading input through a pipe; with address_space, the program may map no
// more than that many bytes; with track_mass, the process queue checks
// every run's mass balance.
Outcome run_varrow(const std::vector<std::string> &args, const std::string &input = "",
                   rlim_t address_space = 0, bool track_mass = false) {
  int in[2];
  if (pipe(in) != 0) return {-1, "", "pipe"};
  const pid_t pid = fork();
  if (pid == 0) {
    if (address_space) {
      const struct rlimit limit = {address_space, address_space};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (track_mass) setenv("BSN_TRACK_MASS", "1", 1);
    dup2(in[0], 0);
    close(in[0]);
    close(in[1]);
    const int out = open(".varrow.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(".varrow.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(VARROW_PROGRAM));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(VARROW_PROGRAM, argv.data());
    _exit(127);
  }
  close(in[0]);
  // The program may end without reading what it is given.
  void (*old)(int) = signal(SIGPIPE, SIG_IGN);
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
  }
  close(in[1]);
  signal(SIGPIPE, old);
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = read_file(".varrow.out");
  r.err = read_file(".varrow.err");
  return r;
}

std::string data_dir() { return VARROW_TEST_DATA; }

// The command line of a run of a fixture into the working directory "run".
std::vector<std::string> fixture(const char *mode, const char *init,
                                 std::vector<std::string> more = {}) {
  std::vector<std::string> args = {mode, "-i", init, "-I", data_dir(), "-d", "run"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

int count(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string info_val(const std::string &info_file, const char *key) {
  Utl_project *p = utl_load_project(info_file.c_str());
  if (!p) return "<no file>";
  char *v = utl_project_get_info_val(p, key);
  std::string s = v ? v : "<none>";
  g_free(v);
  utl_destroy_project(p);
  return s;
}

const char *kSummaryHeader = "              Name | Mass Added | Mass Removed | Time\n";

// The masses added and removed (kg) of a process's row in the summary of
// the given epoch (0 the first); NaN when there is no such row.
std::pair<double, double> summary_row(const std::string &out, int epoch, const std::string &name) {
  size_t at = out.find(kSummaryHeader);
  for (int k = 0; k < epoch && at != std::string::npos; ++k) at = out.find(kSummaryHeader, at + 1);
  if (at == std::string::npos) return {NAN, NAN};
  const size_t end = out.find(kSummaryHeader, at + 1);
  for (const std::string &line :
       varrow_test::lines_of(out.substr(at, end == std::string::npos ? end : end - at))) {
    gchar **f = g_strsplit(line.c_str(), "|", -1);
    const bool match = g_strv_length(f) == 4 && g_strstrip(f[0]) == name;
    std::pair<double, double> row{NAN, NAN};
    if (match) row = {g_ascii_strtod(f[1], NULL), g_ascii_strtod(f[2], NULL)};
    g_strfreev(f);
    if (match) return row;
  }
  return {NAN, NAN};
}
const char *kExit = "Exiting program.  \n";

}  // namespace

class Program : public varrow_test::TempDir {};

TEST_F(Program, RunsEveryEpochIn2dAnd3d) {
  for (const char *k : {"2d", "3d"}) {
    SCOPED_TRACE(k);
    const std::string init = std::string("basin_") + k + ".init";
    const Outcome r = run_varrow(fixture(k[0] == '2' ? "-2" : "--3-dim", init.c_str()));
    ASSERT_EQ(r.status, 0) << r.err;
    // One summary per epoch, each a row for all 30 processes in run order.
    EXPECT_EQ(count(r.out, kSummaryHeader), 2);
    EXPECT_THAT(r.out, StartsWith(std::string(kSummaryHeader) + "         constants |"));
    EXPECT_EQ(count(r.out, "\n"), 2 * 31);
    EXPECT_THAT(r.out, EndsWith("             slump |          0 |            0 | 00:00:00:00\n"));
    EXPECT_EQ(r.err, "") << "a valid run says nothing on standard error";
  }
}

namespace {

// A run of a bundled example with mass tracking on: its working directory
// and what it printed.
struct Example {
  std::string dir;
  Outcome printed;
};
constexpr int kNoExitStatus = -1;  // a run through the library, not the program

// The test command runs each bundled example once per build (the fixtures
// of varrow/tests/CMakeLists.txt): ctest names their folder in
// VARROW_EXAMPLE_RUNS, where the run `shared` left its working directory
// <shared> and what it printed in <shared>.out and <shared>.err.  "2d" and
// "3d-one" ran through the library, in the State tests that inspect the
// basin they end with (what they keep as standard error is their log, and
// they have no exit status); "3d-two" ran in the program, its exit status
// in 3d-two.status.  Run by hand, the test runs the program itself into
// its directory `own`.
Example example(const char *shared, const char *mode, const std::string &input_dir,
                const char *own) {
  const char *runs = g_getenv("VARROW_EXAMPLE_RUNS");
  if (!runs)
    return {own, run_varrow({mode, "-i", "basin.init", "-I", input_dir, "-d", own}, "", 0, true)};
  const std::string at = std::string(runs) + "/" + shared;
  EXPECT_TRUE(g_file_test(at.c_str(), G_FILE_TEST_IS_DIR)) << "no run of the example in " << at;
  Example e{at, {kNoExitStatus, read_file(at + ".out"), read_file(at + ".err")}};
  const std::string status = read_file(at + ".status");
  if (!status.empty()) e.printed.status = atoi(status.c_str());
  return e;
}

}  // namespace

// The bundled examples (with storms reworking the shelf in the 2-D one)
// run to their end, every run keeping its mass balance.  The 2-D one shows
// a flood plunging as a hyperpycnal flow in its first century and failures
// of its delta front running out as debris flows in the second: the rows
// of those processes in the run summaries are not zero.
TEST_F(Program, TheBundledExamplesRunToTheirEnd) {
  const struct {
    const char *mode, *input_dir, *shared;
  } examples[] = {{"-2", "/examples", "2d"}, {"-3", "/examples/3d", "3d-two"}};
  for (const auto &k : examples) {
    const Outcome r =
        example(k.shared, k.mode, std::string(VARROW_SOURCE_DIR) + k.input_dir, "run").printed;
    // A run through the library has no exit status: its two summaries show
    // that it reached its end.
    if (r.status != kNoExitStatus) {
      EXPECT_EQ(r.status, 0) << k.mode << r.err;
    }
    EXPECT_EQ(count(r.out, kSummaryHeader), 2) << k.mode;
    // At verbosity 0 the summaries are all a valid run prints; standard
    // error stays empty (the library's run is checked for it where it runs).
    EXPECT_EQ(count(r.out, "\n"), 2 * 31) << k.mode << r.out;
    if (r.status != kNoExitStatus) {
      EXPECT_EQ(r.err, "") << k.mode;
    }
    EXPECT_THAT(r.err, Not(HasSubstr("mass balance error"))) << k.mode;
    if (k.mode == std::string("-2")) {
      EXPECT_GT(summary_row(r.out, 0, "inflow").first, 0) << "the hyperpycnal flow";
      EXPECT_GT(summary_row(r.out, 1, "failure").second, 0) << "the failures";
      EXPECT_GT(summary_row(r.out, 1, "debris flow").first, 0) << "the debris flows";
    }
  }
}

// Every draw of a run comes from seeded generators: two runs of the 3-D
// example (a random walk of its river, bed load dumped in front of the
// moving mouth) write the same checkpoint, property and mass-balance files,
// byte for byte.  Under the test command the first ran through the library
// in five-year steps and the second in the program, so a caller's steps
// change nothing either.  The information file holds the command line, the
// logs the time they were opened.
TEST_F(Program, TwoRunsOfTheSameInputsWriteTheSameFiles) {
  const std::string dir = std::string(VARROW_SOURCE_DIR) + "/examples/3d";
  const Example one = example("3d-one", "-3", dir, "one");
  const Example two = example("3d-two", "-3", dir, "two");
  for (const Outcome *r : {&one.printed, &two.printed}) {
    if (r->status != kNoExitStatus) {
      ASSERT_EQ(r->status, 0) << r->err;
    }
  }
  std::vector<std::string> compared;
  GDir *listing = g_dir_open(one.dir.c_str(), 0, NULL);
  ASSERT_NE(listing, nullptr) << one.dir;
  while (const char *name = g_dir_read_name(listing)) {
    const std::string file = name;
    if (file == "varrow.info" || g_str_has_suffix(name, ".log")) continue;
    compared.push_back(file);
    EXPECT_TRUE(read_file(one.dir + "/" + file) == read_file(two.dir + "/" + file))
        << file << " differs";
  }
  g_dir_close(listing);
  std::sort(compared.begin(), compared.end());
  EXPECT_EQ(compared,
            (std::vector<std::string>{"basin3d0001.age", "basin3d0001.bulk", "basin3d0001.cpr",
                                      "basin3d0001.grain", "mass_balance.txt"}));
}

TEST_F(Program, WritesTheInformationFileAndTheLogsOfLoggingProcesses) {
  const Outcome r = run_varrow(fixture("-2", "basin_2d.init", {"--msg", "a first try"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string info = "run/varrow.info";
  EXPECT_EQ(info_val(info, "RUN DESCRIPTION"), "a first try");
  EXPECT_EQ(info_val(info, "VERSION"), VARROW_VERSION);
  EXPECT_EQ(info_val(info, "PROGRAM"), VARROW_PROGRAM);
  EXPECT_EQ(info_val(info, "COMMAND-LINE OPTIONS"),
            "-2 -i basin_2d.init -I " + data_dir() + " -d run --msg a first try");
  EXPECT_EQ(info_val(info, "RUN DIRECTORY"), dir_ + "/run");

  // The second epoch logs "river" and "measuring station" (blanks made "_").
  for (const char *log : {"run/river.log", "run/measuring_station.log"}) {
    const auto lines = varrow_test::lines_of(read_file(log));
    ASSERT_GE(lines.size(), 2u) << log;
    EXPECT_THAT(lines[0], StartsWith("# Creation data : "));
    EXPECT_THAT(lines[1], StartsWith("# Log code      : "));
  }
  EXPECT_FALSE(g_file_test("run/data_dump.log", G_FILE_TEST_EXISTS));
  EXPECT_FALSE(g_file_test("run/new_process.log", G_FILE_TEST_EXISTS));
}

TEST_F(Program, WithoutADescriptionNoQuestionIsAsked) {
  const Outcome r = run_varrow(fixture("-2", "basin_2d.init"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(info_val("run/varrow.info", "RUN DESCRIPTION"), "");
  EXPECT_THAT(r.err, Not(HasSubstr("RUN DESCRIPTION")));
}

TEST_F(Program, AsksForTheWorkingDirectoryAndTheInitializationFile) {
  ASSERT_EQ(g_mkdir("answered", 0755), 0);
  const std::string init = data_path("basin_2d.init");
  const Outcome r = run_varrow({"-2", "-d", "never", "-I", data_dir()}, "answered\n" + init + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("---\n--- This is varrow " VARROW_VERSION "\n"));
  EXPECT_THAT(r.err, HasSubstr("Set the working directory [" + dir_ +
                               "] : Specify an initialization file [basin.init] : \n"));
  EXPECT_THAT(r.err, HasSubstr("Working directory        : answered\n"
                               "Initialization file      : " + init + "\n"));
  EXPECT_TRUE(g_file_test("answered/varrow.info", G_FILE_TEST_EXISTS));
  EXPECT_FALSE(g_file_test("never", G_FILE_TEST_EXISTS));
}

// The program named alone asks for both and runs, in 3-D mode, with the
// input files in the working directory; nothing speaks of the empty
// command line.
TEST_F(Program, WithoutArgumentsItAsksAndRuns) {
  ASSERT_EQ(g_mkdir("answered", 0755), 0);
  for (const char *f : {"basin_3d.init", "bathy_3d.csv", "sediment.kvf", "quiet.kvf", "logging.kvf",
                        "river.kvf"})
    ASSERT_EQ(symlink(data_path(f).c_str(), (std::string("answered/") + f).c_str()), 0) << f;
  const Outcome r = run_varrow({}, "answered\nbasin_3d.init\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.out, kSummaryHeader), 2);
  EXPECT_THAT(r.err, Not(HasSubstr("requirement"))) << r.err;
}

TEST_F(Program, EveryOptionIsAccepted) {
  const Outcome r = run_varrow(fixture(
      "-2", "basin_2d.init",
      {"-o", "ignored.out", "-a", "river", "--active-proc=plume", "-p", "-r", "-s", "-w",
       "--no-signals", "-V", "-l", "3", "-S", "--bio-k=1", "--bio-r=0.5", "--bio-depth=0.2"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.out, kSummaryHeader), 2);
  EXPECT_FALSE(g_file_test("run/ignored.out", G_FILE_TEST_EXISTS));
}

TEST_F(Program, TheVerbosityChoosesTheMessagesShown) {
  const Outcome quiet = run_varrow(fixture("-2", "basin_2d.init"));
  EXPECT_EQ(quiet.err, "");
  // The end of a valid run is a debug message.
  const Outcome debug = run_varrow(fixture("-2", "basin_2d.init", {"--verbosity=6"}));
  ASSERT_EQ(debug.status, 0) << debug.err;
  EXPECT_THAT(debug.err, EndsWith(kExit));
  const Outcome info = run_varrow(fixture("-2", "basin_2d.init", {"--verbosity=5"}));
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_THAT(info.err, HasSubstr("Creating project directory...\n"
                                  "Printing info file...\n"
                                  "Scanning init file...\n"
                                  "Creating varrow cube...\n"
                                  "Creating varrow epoch queue...\n"
                                  "Varrow is set up.\n"));
  // Above verbosity 2 the queue shows which process runs.
  EXPECT_THAT(info.err, HasSubstr("Running process: river"));
}

TEST_F(Program, VersionPrintsAndEndsWithStatusZero) {
  for (const auto &args : {std::vector<std::string>{"--version"},
                           std::vector<std::string>{"-2", "-3", "-v"}}) {
    const Outcome r = run_varrow(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, StartsWith("varrow (64-bit) " VARROW_VERSION "\n"));
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Program, StartUpErrorsEndWithStatusOne) {
  write_file("a_file", "");
  const std::string data = data_dir();
  const struct {
    const char *what;
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {"both modes", {"-2", "-3", "-i", "x.init"},
       "Error: Error 6: varrow-error-quark: Error parsing varrow initialization arguments: "
       "Mode must be either 2D or 3D\n"},
      {"unknown option", {"-2", "--no-such-option"},
       "Error parsing varrow initialization arguments: "},
      {"missing initialization file", {"-2", "-i", "missing.init", "-I", data},
       "Error: Error 4: g-file-error-quark: Error setting up project directory: " + data +
           "/missing.init: "},
      {"initialization file that is a directory", {"-2", "-i", ".", "-I", data},
       "Error setting up project directory: " + data + "/.: "},
      {"working directory that cannot be made",
       {"-2", "-i", "basin_2d.init", "-I", data, "-d", "a_file/run"},
       "Error setting up project directory: a_file/run: "},
      {"missing input directory", {"-2", "-i", "basin_2d.init", "-I", "no_such_dir"},
       "Error setting up project directory: no_such_dir: "},
      {"missing bathymetry", fixture("-2", "no_bathymetry.init"),
       "no_bathymetry.init: Error reading initialization file: "},
      {"process file lacking a label", fixture("-2", "bad_process.init"),
       "Error 0: utl-symbol-table-error-quark: bad_process.init: Error reading epoch file: " +
           data + "/no_interval.kvf: Process scan error (river): Label not found: repeat "
                  "interval\n"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    const Outcome r = run_varrow(k.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, AllOf(HasSubstr(k.text), EndsWith(kExit)));
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Program, AnUnreadableInitializationFileIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  write_file("locked.init", "");
  ASSERT_EQ(chmod("locked.init", 0), 0);
  const Outcome r = run_varrow({"-2", "-i", "locked.init", "-I", dir_});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("Error setting up project directory: " + dir_ + "/locked.init: "));
}

TEST_F(Program, AnAbsoluteInitializationFileIsNotJoinedToTheInputDirectory) {
  // The initialization file lies outside the input directory, which holds
  // the files it names.
  ASSERT_EQ(g_mkdir("elsewhere", 0755), 0);
  write_file("elsewhere/mine.init", read_file(data_path("basin_2d.init")));
  const Outcome r = run_varrow({"-2", "-i", dir_ + "/elsewhere/mine.init", "-I", data_dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.out, kSummaryHeader), 2);
}

TEST_F(Program, EpochsThatLeaveTimeUncoveredEndWithStatusOneBeforeTheFirstStep) {
  const struct {
    const char *init;
    const char *text;
  } cases[] = {
      {"late_start.init",
       "Error: late_start.init: No epoch holds the time 0 years: the epochs must follow one "
       "another from time 0 to the end of the run (4 years) (before the epoch 2 -> 4)\n"},
      {"gap.init",
       "Error: gap.init: No epoch holds the time 2 years: the epochs must follow one another "
       "from time 0 to the end of the run (4 years) (between the epoch 0 -> 2 and the epoch "
       "3 -> 4)\n"},
      {"no_epoch.init", "Error: no_epoch.init: The initialization file holds no epoch\n"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.init);
    const Outcome r = run_varrow(fixture("-2", k.init));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, AllOf(HasSubstr(k.text), EndsWith(kExit)));
  }
}

TEST_F(Program, ASyntaxErrorInTheInitializationFileEndsWithStatus255) {
  const Outcome r = run_varrow(fixture("-2", "syntax_error.init"));
  EXPECT_EQ(r.status, 255);
  EXPECT_THAT(r.err, AllOf(HasSubstr("syntax_error.init:3: error: "), EndsWith(kExit)));
}

namespace {

// One change to a file of the fixture basin: `from` replaced by `to` (its
// first occurrence), or `to` appended when `from` is empty.
struct Edit {
  const char *file;
  std::string from;
  std::string to;
};

// The fixture basin of data/ (every file there), copied into "in".
void copy_basin() {
  ASSERT_EQ(g_mkdir("in", 0755), 0);
  GDir *dir = g_dir_open(VARROW_TEST_DATA, 0, NULL);
  ASSERT_NE(dir, nullptr);
  while (const char *f = g_dir_read_name(dir))
    write_file(std::string("in/") + f, read_file(data_path(f)));
  g_dir_close(dir);
}

bool apply(const Edit &e) {
  const std::string path = std::string("in/") + e.file;
  std::string text = read_file(path);
  if (e.from.empty()) {
    text += e.to;
  } else {
    const size_t at = text.find(e.from);
    if (at == std::string::npos) return false;
    text.replace(at, e.from.size(), e.to);
  }
  write_file(path, text);
  return true;
}

}  // namespace

// Every input of a run is checked before its first step: a defect of one
// file is an error naming the file, the place and the value, with status 1
// and no step run; what may be intended (an unknown label, a label given
// twice, a group of notes, overlapping epochs) is one warning, and the run
// goes on.
TEST_F(Program, EveryInputIsCheckedBeforeTheFirstStep) {
  const std::string in = dir_ + "/in/";
  const struct {
    const char *what;
    const char *mode;
    const char *init;
    Edit edit;
    int status;
    std::vector<std::string> texts;
  } cases[] = {
      // Times.
      {"a time step of nan", "-2", "basin_2d.init", {"basin_2d.init", "1y\n", "nan\n"}, 1,
       {"basin_2d.init: epoch 0 -> 3y: time step: A time step must be a finite number of years "
        "(found nan)"}},
      {"a tiny time step", "-2", "basin_2d.init", {"basin_2d.init", "1y\n", "1e-300\n"}, 1,
       {"basin_2d.init: epoch 0 -> 3y: 3 years at a time step of 1e-300 (1e-300 years) are "
        "3e+300 steps, more than 1e+09"}},
      {"an epoch ending at inf", "-2", "basin_2d.init", {"basin_2d.init", "3y -> 5y", "3y -> inf"},
       1, {"basin_2d.init: epoch 3y -> inf: active: Times must be finite numbers of years"}},
      {"an epoch ending at 1e300", "-2", "basin_2d.init",
       {"basin_2d.init", "3y -> 5y", "3y -> 1e300"}, 1,
       {"basin_2d.init: epoch 3y -> 1e300: ", "steps, more than 1e+09"}},
      {"a time step in an unknown unit", "-2", "basin_2d.init", {"basin_2d.init", "1y\n", "10 q\n"},
       1, {"basin_2d.init: epoch 0 -> 3y: time step: Invalid unit: q"}},
      {"a repeat interval in an unknown unit", "-2", "basin_2d.init",
       {"quiet.kvf", "always", "10 q"}, 1,
       {in + "quiet.kvf: Process scan error (river): repeat interval: Invalid unit: q"}},
      // Numbers of the bathymetry.
      {"a word in the bathymetry", "-2", "basin_2d.init", {"bathy_2d.csv", "-5", "deep"}, 1,
       {in + "bathy_2d.csv:3: Not a number: 'deep'"}},
      {"a header row in a 3-D bathymetry", "-3", "basin_3d.init",
       {"bathy_3d.csv", "-10, -20, -30", "x, y, z\n-10, -20, -30"}, 1,
       {in + "bathy_3d.csv:2: Not a number: 'x'"}},
      {"a short row in a 3-D bathymetry", "-3", "basin_3d.init",
       {"bathy_3d.csv", "-11, -21, -31", "-11, -21"}, 1,
       {in + "bathy_3d.csv:3: 2 values where the first row has 3"}},
      {"a profile run in 3-D mode", "-3", "basin_2d.init", {"bathy_2d.csv", "", ""}, 1,
       {in + "bathy_2d.csv: varrow-3d bathymetry needs more than 2 columns (a profile is run in "
             "2-D mode: -2)"}},
      // Resolutions.
      {"a y resolution of too many columns", "-2", "basin_2d.init",
       {"basin_2d.init", "y resolution (m):         100", "y resolution (m): 1e-6"}, 1,
       {in + "bathy_2d.csv: 500000000 columns from 0 m to 500 m at a y resolution of 1e-06 m: "
             "more than "}},
      {"a y resolution of no column", "-2", "basin_2d.init",
       {"basin_2d.init", "y resolution (m):         100", "y resolution (m): 1000"}, 1,
       {in + "bathy_2d.csv: Insufficient range in position data: 0 m to 500 m holds no column "
             "at a y resolution of 1000 m."}},
      {"a y resolution with a word after it", "-2", "basin_2d.init",
       {"basin_2d.init", "y resolution (m):         100", "y resolution (m): 100 km"}, 1,
       {"basin_2d.init: global: y resolution must be a number of metres above 0 and at most "
        "100000 (found 100km)"}},
      {"an x resolution of 1e300", "-2", "basin_2d.init",
       {"basin_2d.init", "x resolution (m):         1000", "x resolution (m): 1e300"}, 1,
       {"basin_2d.init: global: x resolution must be a number of metres above 0 and at most "
        "100000 (found 1e300)"}},
      {"a cell height of a micrometre", "-3", "basin_3d.init",
       {"basin_3d.init", "vertical resolution (m):  0.5", "vertical resolution (m): 1e-6"}, 1,
       {"basin_3d.init: global: vertical resolution must be a number of metres within 0.0001 "
        "and 1000 (found 1e-6)"}},
      // The margin name names the output files.
      {"no margin name", "-2", "basin_2d.init",
       {"basin_2d.init", "margin name:              fixture2d\n", ""}, 1,
       {in + "basin_2d.init: global: no margin name given (the output files are named after "
             "it)"}},
      {"a margin name of a folder", "-2", "basin_2d.init",
       {"basin_2d.init", "fixture2d", "sub/dir"}, 1,
       {in + "basin_2d.init: global: margin name 'sub/dir' cannot name the output files: it "
             "holds a '/'"}},
      // Elevations and sea levels.
      {"a bathymetry point at 1e300 m", "-2", "basin_2d.init", {"bathy_2d.csv", "-5", "1e300"}, 1,
       {in + "bathy_2d.csv:3: elevation 1e300 m is out of range: it must lie within -100000 m "
             "and 100000 m"}},
      {"a 3-D bathymetry point at -1e6 m", "-3", "basin_3d.init",
       {"bathy_3d.csv", "-21", "-1e6"}, 1,
       {in + "bathy_3d.csv:3: elevation -1e6 m is out of range"}},
      {"a sea level at 1e300 m", "-2", "basin_2d.init",
       {"quiet.kvf", "",
        "--- 'sea level' ---\nactive: yes\nlogging: no\nrepeat interval: always\n"
        "sea level file: high_sea.csv\n"},
       1,
       {"quiet.kvf: Process scan error (sea level): sea level file: " + in +
        "high_sea.csv:3: sea level 1e300 m is out of range: it must lie within -100000 m and "
        "100000 m"}},
      // Grain types.
      {"a negative grain size", "-2", "basin_2d.init", {"sediment.kvf", "200", "-200"}, 1,
       {in + "sediment.kvf: group 'Sand': grain size: Must lie above 0 and at most 4.096e+06 "
             "microns (found -200)"}},
      {"a grain size of 1e300 microns", "-2", "basin_2d.init", {"sediment.kvf", "200", "1e300"},
       1,
       {in + "sediment.kvf: group 'Sand': grain size: Must lie above 0 and at most 4.096e+06 "
             "microns (found 1e300)"}},
      {"a saturated sediment lighter than sea water", "-2", "basin_2d.init",
       {"sediment.kvf", "1850", "1000"}, 1,
       {in + "sediment.kvf: group 'Sand': saturated density: Must lie above the density of sea "
             "water (1030 kg/m^3) and not above the grain density (2625 kg/m^3) (found 1000)"}},
      {"a missing grain density", "-2", "basin_2d.init",
       {"sediment.kvf", "grain density (kg/m^3):             2450\n", ""}, 1,
       {in + "sediment.kvf: group 'Clay': grain density: Label not found"}},
      {"a grain density that is not a number", "-2", "basin_2d.init",
       {"sediment.kvf", "2625", "heavy"}, 1,
       {in + "sediment.kvf: group 'Sand': grain density: Not a number: 'heavy'"}},
      // River records: the file, the record, the label and the value, before
      // any process starts.
      {"a river record flowing backwards", "-2", "basin_2d.init",
       {"river.kvf", "velocity (m/s):                        1.0", "velocity (m/s): -1"}, 1,
       {"quiet.kvf: group 'river': " + in +
        "river.kvf (Record 1):FAILED: River velocity > 0 (Velocity: -1)"}},
      {"a river record of 1e-300 years", "-2", "basin_2d.init",
       {"river.kvf", "1y", "1e-300y"}, 1,
       {"quiet.kvf: group 'river': " + in +
        "river.kvf (Record 1): Duration: 3.65e-298 days: the epoch 0 -> 3 (3 years) at a time "
        "step of 1e-300 years are 3e+300 steps, more than 1e+09"}},
      // Process files that run nothing.
      {"an empty process file", "-2", "basin_2d.init",
       {"quiet.kvf", read_file(data_path("quiet.kvf")), ""}, 1,
       {in + "quiet.kvf: The process file holds no group of a process"}},
      {"a process file of machine code", "-2", "basin_2d.init",
       {"quiet.kvf", "--- 'river' ---", std::string("\x7f" "ELF\x02\x01\x01\0\0", 9)}, 1,
       {in + "quiet.kvf:1: Not a process file: a byte 0x7f that no text holds"}},
      // Process parameters.
      {"a process parameter out of its range", "-2", "basin_2d.init",
       {"quiet.kvf", "",
        "--- 'bioturbation' ---\nactive: yes\nlogging: no\nrepeat interval: always\n"
        "bioturbation model: diffusion\ndiffusion coefficient: 10\n"
        "depth of bioturbation: -1\n"},
       1,
       {in + "quiet.kvf: Process scan error (bioturbation): depth of bioturbation: -1 m: must be "
             "at least 0"}},
      // Process files of the second epoch: what they name is read and
      // checked before the first step of the first.
      {"a time series of the second epoch out of range", "-2", "basin_2d.init",
       {"logging.kvf", "",
        "--- 'constants' ---\nactive: yes\nlogging: no\nrepeat interval: always\n"
        "acceleration due to gravity: FILE=heavy_gravity.csv\ndensity of sea water: 1030\n"
        "density of fresh water: 1000\nocean salinity: 35\ndensity of quartz: 2650\n"
        "density of mantle: 3300\n"},
       1,
       {in + "logging.kvf: Process scan error (constants): acceleration due to gravity: "
             "FILE=heavy_gravity.csv m/s^2: every value of " + in + "heavy_gravity.csv must be "
             "from 1 to 30"}},
      {"a sea-level curve of the second epoch out of range", "-2", "basin_2d.init",
       {"logging.kvf", "",
        "--- 'sea level' ---\nactive: yes\nlogging: no\nrepeat interval: always\n"
        "sea level file: high_sea.csv\n"},
       1,
       {in + "logging.kvf: Process scan error (sea level): sea level file: " + in +
        "high_sea.csv:3: sea level 1e300 m is out of range"}},
      {"a river record of the second epoch that flows backwards", "-2", "basin_2d.init",
       {"logging.kvf", "river.kvf", "late_bad_river.kvf"}, 1,
       {in + "logging.kvf: group 'river': " + in +
        "late_bad_river.kvf (Record 13):FAILED: River velocity > 0 (Velocity: -1.0)"}},
      {"a sediment source of the second epoch short of the section", "-2", "basin_2d.init",
       {"logging.kvf", "",
        "--- 'bbl' ---\nactive: yes\nlogging: no\nrepeat interval: always\n"
        "algorithm: none\nexternal sediment source file: short_source.txt\n"},
       1,
       {in + "logging.kvf: Process scan error (bbl): external sediment source file: " + in +
        "short_source.txt (record 1): Insufficient range in position data: the record runs "
        "from 0 m to 200 m"}},
      {"an avulsion hinge of the second epoch outside the basin", "-3", "basin_3d.init",
       {"logging.kvf", "",
        "--- 'avulsion' ---\nactive: yes\nlogging: no\nrepeat interval: always\n"
        "river name: Fixture river\nstandard deviation: 5\nminimum angle: 45\n"
        "maximum angle: 135\nfraction of sediment remaining in plane: 1\n"
        "river can branch?: no\nseed for random number generator: 1\nhinge point: 5,0\n"},
       1,
       {in + "logging.kvf: Process scan error (avulsion): hinge point: 5,0: the cell lies "
             "outside the basin of 2 by 3 columns"}},
      {"logging that is neither yes nor no", "-2", "basin_2d.init",
       {"quiet.kvf", "logging:          no", "logging: 2"}, 1,
       {in + "quiet.kvf: Process scan error (river): logging: 2: must be yes or no"}},
      // Process files and output folders: each named only by the second
      // epoch's process file, and refused before the first step.
      {"a subsidence file that does not cover the basin", "-2", "basin_2d.init",
       {"logging.kvf", "",
        "--- 'subsidence' ---\nactive: yes\nlogging: no\nrepeat interval: always\n"
        "subsidence file: short_rates.txt\n"},
       1,
       {in + "logging.kvf: Process scan error (subsidence): subsidence file: ",
        "short_rates.txt (record 1): Insufficient range in position data: the record runs from 0 "
        "m to 200 m"}},
      {"a station outside the basin", "-2", "basin_2d.init",
       {"logging.kvf", "position of station:      all", "position of station: 100,600"}, 1,
       {in + "logging.kvf: Process scan error (measuring station): position of station: the "
             "station at 600 m lies outside the basin"}},
      {"a station file that cannot be made", "-2", "basin_2d.init",
       {"logging.kvf", "filename:                 depth.station",
        "filename: " + in + "bathy_2d.csv/depth.station"},
       1,
       {in + "logging.kvf: Process scan error (measuring station): filename: " + in +
        "bathy_2d.csv/depth.station: "}},
      {"a dump folder that cannot be made", "-2", "basin_2d.init",
       {"logging.kvf", "output directory:         dumps",
        "output directory: " + in + "bathy_2d.csv/dumps"},
       1,
       {in + "logging.kvf: Process scan error (data dump): output directory: " + in +
        "bathy_2d.csv/dumps: Not a directory"}},
      {"a checkpoint folder that does not exist", "-2", "basin_2d.init",
       {"logging.kvf", "",
        "--- 'cpr' ---\nactive: yes\nlogging: no\nrepeat interval: at-end\n"
        "output directory: checkpoints\n"},
       1, {in + "logging.kvf: Process scan error (cpr): checkpoints: No such file or directory"}},
      {"a diffusion constant of nan", "-2", "basin_2d.init",
       {"logging.kvf", "",
        "--- 'diffusion' ---\nactive: yes\nlogging: no\nrepeat interval: always\n"
        "diffusion constant: nan\ndiffusion 1% depth: 20\n"},
       1,
       {in + "logging.kvf: Process scan error (diffusion): diffusion constant: nan m^2/day: must "
             "be a finite number"}},
      // Output.
      {"an information file that cannot be made", "-2", "basin_2d.init",
       {"quiet.kvf", "", ""}, 1,
       {"utl_fopen: could not open file: ./varrow.info: File is a directory"}},
      {"a data-dump folder that cannot be made", "-2", "basin_2d.init",
       {"logging.kvf", "dumps", "varrow.info/dumps"}, 1,
       {"logging.kvf: Process scan error (data dump): output directory: varrow.info/dumps: Not "
        "a directory"}},
      // What may be intended: one warning each, and the run goes on.
      {"an unknown label", "-2", "basin_2d.init",
       {"basin_2d.init", "margin name:", "colour: blue\nmargin name:"}, 0,
       {"Warning: " + in + "basin_2d.init:3: group 'global': unknown label 'colour' (not read)"}},
      {"a label given twice", "-2", "basin_2d.init",
       {"basin_2d.init", "time step:                1y\n",
        "time step:                1y\ntime step: 1y\n"},
       0,
       {"Warning: " + in +
        "basin_2d.init:12: group 'epoch': label 'time step' given twice (the later value is "
        "read)"}},
      {"an unknown label of a process group", "-2", "basin_2d.init",
       {"quiet.kvf", "",
        "--- 'bioturbation' ---\nactive: yes\nlogging: no\nrepeat interval: always\n"
        "bioturbation model: diffusion\ndiffusion coefficient: 10\n"
        "depth of bioturbation: 0.1\ncolour: blue\n"},
       0,
       {"Warning: " + in + "quiet.kvf:19: group 'bioturbation': unknown label 'colour' (not read)"}},
      {"a process-group label given twice", "-2", "basin_2d.init",
       {"quiet.kvf", "",
        "--- 'bioturbation' ---\nactive: yes\nlogging: no\nrepeat interval: always\n"
        "bioturbation model: diffusion\ndiffusion coefficient: 10\n"
        "depth of bioturbation: 0.1\ndepth of bioturbation: 0.2\n"},
       0,
       {"Warning: " + in + "quiet.kvf:19: group 'bioturbation': label 'depth of bioturbation' "
        "given twice (the later value is read)"}},
      {"a process-file group that names no process", "-2", "basin_2d.init",
       {"quiet.kvf", "", "--- 'notes' ---\nauthor: me\n"}, 0,
       {"Warning: " + in + "quiet.kvf: group 'notes' names no process (not read)"}},
      {"an unknown label of a grain type", "-2", "basin_2d.init",
       {"sediment.kvf", "0.1\n", "0.1\ncolour: yellow\n"}, 0,
       {"Warning: " + in + "sediment.kvf:7: group 'Sand': unknown label 'colour' (not read)"}},
      {"a grain-type label given twice", "-2", "basin_2d.init",
       {"sediment.kvf", "50\n", "50\nremoval rate: 50\n"}, 0,
       {"Warning: " + in +
        "sediment.kvf:9: group 'Sand': label 'removal rate' given twice (the later value is "
        "read)"}},
      {"a grain-type name given twice", "-2", "basin_2d.init",
       {"sediment.kvf", "'Sand'", "'Clay'"}, 0,
       {"Warning: " + in + "sediment.kvf:11: group 'Clay' given twice (each group is a grain "
                           "type)"}},
      {"an unknown label of a river record", "-2", "basin_2d.init",
       {"river.kvf", "2.0\n", "2.0\ncolour: brown\n"}, 0,
       {"Warning: " + in + "river.kvf:9: group 'Year': unknown label 'colour' (not read)"}},
      {"a river-record label given twice", "-2", "basin_2d.init",
       {"river.kvf", "50.0\n", "50.0\nwidth: 50\n"}, 0,
       {"Warning: " + in +
        "river.kvf:8: group 'Year': label 'width' given twice (the later value is read)"}},
      {"overlapping epochs", "-2", "basin_2d.init", {"basin_2d.init", "3y -> 5y", "2y -> 5y"}, 0,
       {"Warning: basin_2d.init: The epochs 0 -> 3 and 2 -> 5 overlap: from 2 to 3 years the "
        "first holds the time"}},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    copy_basin();
    ASSERT_TRUE(apply(k.edit));
    if (std::string(k.what) == "an information file that cannot be made") {
      ASSERT_EQ(g_mkdir_with_parents("run/varrow.info", 0755), 0);
    }
    const Outcome r = run_varrow({k.mode, "-i", k.init, "-I", in, "-d", "run", "-l", "3"});
    EXPECT_EQ(r.status, k.status) << r.err;
    for (const std::string &t : k.texts) EXPECT_THAT(r.err, HasSubstr(t));
    if (k.status == 0) {
      // One warning, and every epoch ran.
      EXPECT_EQ(count(r.err, "Warning: "), 1) << r.err;
      EXPECT_EQ(count(r.out, kSummaryHeader), 2);
    } else {
      // No step ran.
      EXPECT_EQ(r.out, "");
      EXPECT_THAT(r.err, Not(HasSubstr("Running process: ")));
    }
    ASSERT_EQ(system("rm -rf in run"), 0);
  }
}

// Storage the machine will not give is an error of the run (status 1), not
// an uncaught exception: a basin of a million columns, in a program that may
// map only 1 GB.  (The sanitizers map far more than that of their own.)
TEST_F(Program, StorageThatCannotBeHadEndsTheRunWithStatusOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
#else
  copy_basin();
  ASSERT_TRUE(apply({"basin_2d.init", "y resolution (m):         100",
                     "y resolution (m): 0.0005"}));
  const Outcome r = run_varrow({"-2", "-i", "basin_2d.init", "-I", dir_ + "/in", "-d", "run"},
                               "", (rlim_t)1 << 30);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, AnyOf(HasSubstr("Error: Out of memory: the run needs more storage than the "
                                     "machine can give"),
                           HasSubstr("allocate")));
  EXPECT_EQ(r.out, "");
#endif
}
