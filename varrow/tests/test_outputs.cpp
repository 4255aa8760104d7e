// The output processes: property files of the data dump, records of the
// measuring station and checkpoints, their names, their contents as far as
// these processes decide them, and what happens when a file cannot be
// written.  Each test runs in a child process with mass tracking on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include <memory>
#include <string>
#include <vector>

#include "bsn.h"
#include "capture.h"
#include "child.h"
#include "runner_test.h"
#include "utils.h"
#include "varrow_error.h"
#include "varrow_processes.h"
#include "varrow_runners.h"
#include "varrow_state.h"

using runner_test::Instance;
using runner_test::Labels;
using varrow_test::Capture_log;
using varrow_test::read_file;
using varrow_test::write_file;

namespace {

// An empty fixture over a temporary directory. The tests name their files by relative paths and
// reuse names such as "out" and "cps", some as a folder and some with a folder blocking a file, so
// each test relies on starting in a directory that holds nothing from another.
class Outputs : public varrow_test::TempDir {};

// Builds the labels of a data dump. The defaults are the values every dump accepts, so a case
// spells out only the label it is about; the two resolutions come before the two limits, vertical
// first in both pairs.
Labels dump(const char *dir, const char *property, const char *v_res = "full",
            const char *h_res = "full", const char *v_limits = "tight",
            const char *h_limits = "tight") {
  return {{"output directory", dir},        {"vertical resolution", v_res},
          {"horizontal resolution", h_res}, {"vertical limits", v_limits},
          {"horizontal limits", h_limits},  {"property", property}};
}

// Builds the labels of a measuring station. The positions stay one string, because splitting it
// and judging the numbers is part of what the tests check.
Labels station(const char *parameter, const char *positions, const char *file,
               const char *wrt_mouth = "no") {
  return {{"parameter to measure", parameter},
          {"position wrt river mouth", wrt_mouth},
          {"position of station", positions},
          {"filename", file}};
}

// True for a directory as well as a file, and it follows symbolic links: a link to /dev/full
// counts as existing for as long as the link itself is there.
bool exists(const std::string &path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

// A cross-section of five 100 m columns, the shore between the first two,
// with a metre of sediment on the second.
Bsn_cube *section() {
  // One row of columns, 1000 m by 100 m, in cells 0.5 m high. The list gives the base heights, so
  // only the first column stands above a sea level of 0.
  Bsn_cube *cube = runner_test::basin(1, 5, 1000, 100, 0.5, {5, -5, -20, -30, -40});
  bsn_cube_set_sea_level(cube, 0);
  // Raises the floor of column 1 from -5 to -4 m. The other columns stay bare, and the water
  // depths expected of the stations count on that.
  bsn_cube_col_deposit_equal_amounts(cube, 1, 1.0);
  return cube;
}

// What a station file holds after its text header.
struct Station_file {
  // The text up to and including the data mark, so its size is also the offset at which the binary
  // part begins.
  std::string header;
  // Numbers in one record, not bytes. It stays 0 when the file has no data mark or ends before the
  // count.
  gint32 record_len = 0;
  // Each record is the age, then a pair of coordinates per station with y second, then one
  // measurement per station: 3 n + 1 doubles for n stations.
  std::vector<std::vector<double>> records;
};

// Splits a station file at its data mark, reads the four-byte record length and then cuts the rest
// into records. A file without the mark gives an empty result, so callers check the number of
// records before they index into them.
Station_file read_station(const std::string &path) {
  Station_file f;
  const std::string text = read_file(path);
  const std::string mark = "--- data ---\n";
  const size_t at = text.find(mark);
  if (at == std::string::npos) return f;
  f.header = text.substr(0, at + mark.size());
  const char *data = text.data() + at + mark.size();
  const size_t bytes = text.size() - at - mark.size();
  if (bytes < 4) return f;
  // Copied rather than cast, since the binary part starts wherever the text header happens to end
  // and need not be aligned.
  memcpy(&f.record_len, data, 4);
  const size_t rec = 8 * (size_t)f.record_len;
  // The test of rec keeps a record length of 0 from looping forever. A last record that is cut
  // short is dropped without notice, so a test that cares about leftover bytes has to compare the
  // file size as well.
  for (size_t off = 4; rec > 0 && off + rec <= bytes; off += rec) {
    std::vector<double> r((size_t)f.record_len);
    memcpy(r.data(), data + off, rec);
    f.records.push_back(r);
  }
  return f;
}

}  // namespace

// ---- Data dump -------------------------------------------------------------------------

TEST_F(Outputs, ADumpWritesOneNumberedFilePerProperty) {
  varrow_test::in_child([&] {
    runner_test::child_setup(true);
    // Mixed case in the property list and in the resolution checks that both are read without
    // regard to case. Density goes to files ending in .bulk, age to files ending in .age.
    Instance d("data dump", dump("out/props", "density,AGE", "FULL", "2.5"));
    // ADD_FAILURE only records the failure, so the return is what keeps a process that failed its
    // init from being run.
    if (d.error()) {
        ADD_FAILURE() << (d.message());
        return;
      }
    EXPECT_TRUE((g_file_test("out/props", G_FILE_TEST_IS_DIR))) << ("directory made at init");
    Bsn_cube *cube = section();
    {
      // The inner block limits the capture to the first dump; the second run below is not part of
      // the text compared.
      Capture_log log("data dump");
      EXPECT_TRUE((d.run_at(cube, 3))) << ("mass balance");
      // The log opens with "warning" at position 0, so a search from 1 finds the warning that
      // starts the second property. Cutting there leaves the lines of the density file alone, and
      // those of the age file are not compared.
      EXPECT_EQ((log.text().substr(0, log.text().find("warning", 1))), std::string("warning: property file attributes are not being used.\n"
                       "message: time                           : 3.000000\n"
                       "message: filename                       : out/props/basin0001.bulk\n"
                       "message: vertical resolution (0=full)   : -1.000000\n"
                       "message: horizontal resolution (0=full) : 2.500000\n")) << ("log of the first property");
    }
    // The second run of the same instance must move both properties on to number 0002.
    d.run_at(cube, 4);
    for (const char *f : {"out/props/basin0001.bulk", "out/props/basin0001.age",
                          "out/props/basin0002.bulk", "out/props/basin0002.age"})
      EXPECT_TRUE((read_file(f).rfind("--- header ---\n", 0) == 0)) << (f);
    // The header carries the property in lower case although the label asked for AGE.
    EXPECT_TRUE(read_file("out/props/basin0002.age").find("Property: age\n") != std::string::npos) << ("the property of the file");
    EXPECT_TRUE(!exists("out/props/basin0003.bulk")) << ("two dumps, two sets");
    bsn_cube_destroy(cube);
  });
}

TEST_F(Outputs, ADumpRefusesBadFramesAndProperties) {
  write_file("a_file", "");
  // Each message is only the beginning of what is expected, so the first case holds the full rule
  // for limits and later ones stop after "must be". The rows cover a single number, a reversed
  // pair, words, three numbers, values that are not finite, unknown properties, a folder below a
  // regular file and a label left out.
  const struct {
    Labels labels;
    const char *message;
  } cases[] = {
      {dump("d", "density", "full", "full", "0"),
       "vertical limits: 0: must be \"tight\" or two numbers \"lower,upper\" with the lower below "
       "the upper"},
      {dump("d", "density", "full", "full", "tight", "10,5"), "horizontal limits: 10,5: must be"},
      {dump("d", "density", "full", "full", "a,b"), "vertical limits: a,b: must be"},
      {dump("d", "density", "full", "full", "1,2,3"), "vertical limits: 1,2,3: must be"},
      {dump("d", "density", "coarse"),
       "vertical resolution: coarse: must be \"full\" or a number at least 0"},
      {dump("d", "density", "full", "-1"), "horizontal resolution: -1: must be"},
      {dump("d", "density", "full", "nan"), "horizontal resolution: nan: must be"},
      {dump("d", "density", "full", "full", "-inf,0"), "vertical limits: -inf,0: must be"},
      {dump("d", "density,colour"), "property: colour: not a cell property"},
      {dump("d", "fraction"), "property: fraction: not a cell property"},
      {dump("a_file/d", "density"), "output directory: a_file/d: Not a directory"},
      {{{"output directory", "d"}}, "Label not found: vertical resolution"},
  };
  // Every case gets a child of its own, so nothing an instance sets up can reach the next one.
  // Only the init is exercised; no cube is built.
  for (const auto &k : cases) {
    varrow_test::in_child([&] {
      Instance d("data dump", k.labels);
      // rfind from position 0 can match only at the start: it returns 0 for a message that begins
      // as expected and npos otherwise.
      EXPECT_EQ((d.message().rfind(k.message, 0)), (size_t)0) << ((d.message() + " / " + k.message).c_str());
    });
  }
  // The counterpart to the refusals: a negative lower limit and "Tight" with a capital are both
  // accepted, so the checks above do not pass merely because every frame is refused.
  varrow_test::in_child([&] {
    Instance d("data dump", dump("d", "density", "full", "full", "-10,0", "Tight"));
    EXPECT_TRUE(d.error() == NULL) << (d.message().c_str());
  });
}

TEST_F(Outputs, TheDumpChoiceOfTheInterruptMenuWritesTheNextSetAtOnce) {
  // The interval is at-end, so a file that appears while the queue is still stepping can only come
  // from the signal.
  write_file("p.kvf",
             "--- 'data dump' ---\nactive: yes\nlogging: no\nrepeat interval: at-end\n"
             "output directory: out\nvertical resolution: full\nhorizontal resolution: full\n"
             "vertical limits: tight\nhorizontal limits: tight\nproperty: age\n");
  varrow_test::in_child([&] {
    runner_test::child_setup(true);
    GError *error = NULL;
    // The process comes from a parameter file and a queue here, not from an Instance, because it
    // is the queue's stepping that has to notice the signal.
    Bsn_process_queue q =
        bsn_process_queue_init("p.kvf", ".", my_proc_defs, my_proc_family, NULL, &error);
    if (!q) {
        ADD_FAILURE() << (error->message);
        return;
      }
    Bsn_cube *cube = section();
    bsn_cube_set_time_step(cube, 1);
    bsn_process_queue_run_until(q, cube, 1);
    EXPECT_TRUE(!exists("out/basin0001.age")) << ("an at-end dump does not run in the steps");
    // Raised between two calls, the signal is acted on by the next run_until. It is raised again
    // for the third year, whose set must take number 0002 rather than write over the first.
    bsn_signal_set(BSN_SIG_DUMP);
    bsn_process_queue_run_until(q, cube, 2);
    EXPECT_TRUE(exists("out/basin0001.age")) << ("the dump choice");
    bsn_signal_set(BSN_SIG_DUMP);
    bsn_process_queue_run_until(q, cube, 3);
    EXPECT_TRUE(exists("out/basin0002.age")) << ("the next set");
    bsn_process_queue_destroy(q);
    bsn_cube_destroy(cube);
  });
}

TEST_F(Outputs, APropertyFileThatCannotBeOpenedEndsTheRun) {
  // A directory under the file's name makes opening it for writing fail whatever the user's
  // permissions. The dump still tries number 0001, so a name already on disk before the run does
  // not move the numbering on.
  ASSERT_EQ(g_mkdir_with_parents("out/basin0001.age", 0755), 0);
  // Density comes first in the list, so its file is complete by the time age fails. The expected
  // text stops after the path and leaves the system's reason open.
  VARROW_EXPECT_ERROR_EXIT(
      {
        runner_test::child_setup(true);
        Instance d("data dump", dump("out", "density,age"));
        Bsn_cube *cube = section();
        d.run_at(cube, 0);
      },
      "Error: data dump: out/basin0001.age: ");
  // The file written before stays whole.
  EXPECT_THAT(read_file("out/basin0001.bulk"), ::testing::StartsWith("--- header ---\n"));
}

// ---- Measuring station ---------------------------------------------------------------

TEST_F(Outputs, StationsAreEveryColumnOrTheListedPositions) {
  varrow_test::in_child([&] {
    runner_test::child_setup(true);
    Bsn_cube *cube = section();
    // Water depths: -5, 4 (a metre of sediment on -5), 20, 30, 40.
    const struct {
      // The label as the user writes it; it also becomes part of the file name, which keeps the
      // series of the cases apart.
      const char *positions;
      const char *wrt_mouth;
      // Distances from the edge of the basin even when the label counts from the mouth: with the
      // mouth at 100 m, "0,150" is recorded as 100 and 250. The position asked for is recorded,
      // not that of the column it falls in.
      std::vector<double> y;      // of the stations, m
      // A position belongs to the column whose 100 m stretch contains it: 150 m reads column 1
      // with 4 m of water, 250 m column 2 with 20 m. The dry first column gives a negative depth.
      std::vector<double> depth;  // their water depths, m
    } cases[] = {
        {"ALL", "no", {0, 100, 200, 300, 400}, {-5, 4, 20, 30, 40}},
        {"150,420", "no", {150, 420}, {4, 40}},
        // The mouth lies at the second column, y = 100 m.
        {"0,150", "yes", {100, 250}, {4, 20}},
    };
    Bsn_river *river = bsn_river_new("main");
    bsn_cube_add_trunk(cube, river);
    bsn_river_destroy(river);
    // The mouth is set on the river borrowed from the cube, as the local one is already destroyed.
    // Row 0, column 1 puts it at y = 100 m, where the third case expects its origin.
    bsn_river_set_mouth(bsn_cube_borrow_nth_river(cube, 0), 0, 1);
    for (const auto &k : cases) {
      // A file of its own for each: one file is one series of a run.
      const std::string file = std::string("st/") + k.positions + k.wrt_mouth;
      // "Depth" is written with a capital, so the measurement too must be found without regard to
      // case.
      Instance s("measuring station", station("Depth", k.positions, file.c_str(), k.wrt_mouth));
      if (s.error()) {
        ADD_FAILURE() << (s.message());
        return;
      }
      EXPECT_TRUE((s.run_at(cube, 2) && s.run_at(cube, 3))) << ("mass balance");
      const Station_file f = read_station(file);
      const size_t n = k.y.size();
      EXPECT_TRUE(f.header.find("Number of tripods: " + std::to_string(n) + "\n") != std::string::npos) << ((std::string(k.positions) + ": station count").c_str());
      // With two stations this is 7 and with all five columns 16.
      EXPECT_EQ(f.record_len, (gint32)(3 * n + 1)) << (k.positions);
      // The number of records is settled before the second one is indexed below.
      if (f.records.size() != 2) {
        ADD_FAILURE() << (std::string(k.positions) + ": two records");
        return;
      }
      EXPECT_EQ(f.records[1][0], 3.0) << ("age of the second record");
      for (size_t s_k = 0; s_k < n; ++s_k) {
        // For station 1 of 2 the y is entry 1 + 2 + 1 = 4 and the depth entry 1 + 4 + 1 = 6, the
        // last of the seven. Positions must match exactly, while depths are computed from the
        // sediment and get a tolerance.
        EXPECT_EQ(f.records[1][1 + 2 * s_k + 1], k.y[s_k]) << (k.positions);
        EXPECT_NEAR(f.records[1][1 + 2 * n + s_k], k.depth[s_k], 1e-9) << (k.positions);
      }
    }
    bsn_cube_destroy(cube);
  });
}

TEST_F(Outputs, In3dAStationIsAPairOfNumbers) {
  varrow_test::in_child([&] {
    // The flag is false only here, where the basin has two rows; the tests on one-row sections
    // pass true.
    runner_test::child_setup(false);
    // The heights run row by row, three columns to a row, so column (1, 2) is entry 1 * 3 + 2 = 5,
    // a base of -13 m.
    Bsn_cube *cube = runner_test::basin(2, 3, 1000, 1000, 1, {-1, -2, -3, -11, -12, -13});
    // Two pairs, the second with a space before it. On 1000 m columns 1500,2500 falls in column
    // (1, 2), and the stations keep the order of the label rather than that of the columns.
    Instance s("measuring station", station("basement", "1500,2500, 0,0", "b.station"));
    if (s.error()) {
        ADD_FAILURE() << (s.message());
        return;
      }
    s.run_at(cube, 0);
    const Station_file f = read_station("b.station");
    if (f.records.size() != 1) {
        ADD_FAILURE() << ("one record");
        return;
      }
    EXPECT_EQ(f.record_len, 7) << ("two stations");
    // Entry 5 is the first measurement: one age and two pairs of coordinates come before it.
    EXPECT_EQ(f.records[0][5], -13.0) << ("column (1, 2)");
    EXPECT_EQ(f.records[0][6], -1.0) << ("column (0, 0)");
    // A lone number is refused at init already, without a cube being run.
    Instance odd("measuring station", station("basement", "1500", "b.station"));
    EXPECT_EQ((odd.message().rfind("position of station: 1500: a 3-D basin takes every station as a pair",
                             0)), (size_t)0) << (odd.message().c_str());
    bsn_cube_destroy(cube);
  });
}

TEST_F(Outputs, AStationRefusesUnknownMeasurementsPositionsAndPlaces) {
  write_file("a_file", "");
  varrow_test::in_child([&] {
    runner_test::child_setup(true);
    // These four are refused by the init, one wrong label at a time, with the label and the value
    // named in the message.
    Instance unknown("measuring station", station("height", "all", "s"));
    EXPECT_EQ(unknown.message(), std::string("parameter to measure: height: not a sea-floor measurement")) << ("unknown measurement");
    Instance word("measuring station", station("depth", "10,here", "s"));
    EXPECT_EQ(word.message(),
              "position of station: 10,here: must be \"all\" or numbers separated by commas");
    Instance flag("measuring station", station("depth", "all", "s", "2"));
    EXPECT_EQ(flag.message(), "position wrt river mouth: 2: must be yes or no");
    // The folder of the station file would lie where a regular file stands, so the init cannot
    // provide it.
    Instance place("measuring station", station("depth", "all", "a_file/s"));
    EXPECT_EQ(place.message(), "filename: a_file/s: a_file: Not a directory");
  });
  // Whether a position lies inside the basin is found only when a cube is at hand, so the init
  // passes and the run ends. Five columns of 100 m reach to 500 m; the sound station at 100 m does
  // not save the record.
  VARROW_EXPECT_ERROR_EXIT(
      {
        runner_test::child_setup(true);
        Instance s("measuring station", station("depth", "100,600", "s"));
        Bsn_cube *cube = section();
        s.run_at(cube, 0);
      },
      "Error: measuring station: position of station: the station at 600 m lies outside the "
      "basin");
  // The section has no river, which likewise shows only at the run: there is no mouth to count the
  // 0 from.
  VARROW_EXPECT_ERROR_EXIT(
      {
        runner_test::child_setup(true);
        Instance s("measuring station", station("depth", "0", "s", "yes"));
        Bsn_cube *cube = section();
        s.run_at(cube, 0);
      },
      "Error: measuring station: s: the stations are counted from a river mouth but the basin "
      "has no river");
}

// ---- Checkpoints -------------------------------------------------------------------------

TEST_F(Outputs, CheckpointsAreNumberedAndReadBackToTheSameCube) {
  // Made beforehand because a checkpoint process, unlike a data dump, does not create its folder.
  ASSERT_EQ(g_mkdir("cps", 0755), 0);
  varrow_test::in_child([&] {
    runner_test::child_setup(true);
    Instance k("cpr", {{"output directory", "cps"}});
    if (k.error()) {
        ADD_FAILURE() << (k.message());
        return;
      }
    Bsn_cube *cube = section();
    // Neither 2.2 m here nor 0.7 m below is a whole number of 0.5 m cells, so the images have to
    // carry partly filled cells too.
    bsn_cube_col_deposit_equal_amounts(cube, 3, 2.2);
    EXPECT_TRUE((k.run_at(cube, 1))) << ("mass balance");
    // Changing the cube between the two runs makes the checkpoints differ. The second is the one
    // read back, and it must match the cube as it stands after this deposit.
    bsn_cube_col_deposit_equal_amounts(cube, 4, 0.7);
    k.run_at(cube, 2);
    EXPECT_TRUE(exists("cps/basin0001.cpr") && exists("cps/basin0002.cpr")) << ("names");
    EXPECT_TRUE(!exists("cps/basin0003.cpr")) << ("two checkpoints");

    FILE *fp = fopen("cps/basin0002.cpr", "rb");
    GError *error = NULL;
    Bsn_cube *back = bsn_cube_read(fp, &error);
    fclose(fp);
    if (!back) {
        ADD_FAILURE() << (error ? error->message : "no cube");
        return;
      }
    EXPECT_EQ(bsn_cube_n_x(back), 1) << ("n_x");
    EXPECT_EQ(bsn_cube_n_y(back), 5) << ("n_y");
    EXPECT_EQ(bsn_cube_age(back), 2.0) << ("age");
    // The number of cells and the base must come back exactly. The mass gets a relative tolerance,
    // which is zero for the empty columns 0 and 2, so those must come back with no mass at all.
    for (gint64 id = 0; id < 5; ++id) {
      const Bsn_column *a = bsn_cube_col(cube, id), *b = bsn_cube_col(back, id);
      EXPECT_EQ(bsn_column_len(b), bsn_column_len(a)) << ("cells of a column");
      EXPECT_EQ(bsn_column_base_height(b), bsn_column_base_height(a)) << ("base of a column");
      EXPECT_NEAR(bsn_column_mass(b), bsn_column_mass(a), 1e-9 * bsn_column_mass(a)) << ("mass of a column");
    }
    // Keeps the comparison below from passing on two cubes that both lost their sediment.
    EXPECT_GT(bsn_cube_mass(back), 0.) << ("mass of the cube");
    EXPECT_NEAR(bsn_cube_mass(back), bsn_cube_mass(cube), 1e-9 * bsn_cube_mass(cube)) << ("mass of the cube");
    bsn_cube_destroy(back);
    bsn_cube_destroy(cube);
  });
}

TEST_F(Outputs, ACheckpointDirectoryMustExistAndItsFilesOpen) {
  write_file("a_file", "");
  varrow_test::in_child([&] {
    // A folder that is not there is an error at init, and the last check makes sure the process
    // did not create it on the way.
    Instance missing("cpr", {{"output directory", "nowhere"}});
    EXPECT_EQ(missing.message(), std::string("nowhere: No such file or directory")) << ("missing");
    Instance file("cpr", {{"output directory", "a_file"}});
    EXPECT_EQ(file.message(), std::string("a_file: Not a directory")) << ("a file");
    EXPECT_TRUE(!exists("nowhere")) << ("nothing made");
  });
  // Blocks only the second checkpoint. The first run must succeed and its file must outlast the
  // failed one.
  ASSERT_EQ(g_mkdir_with_parents("cps/basin0002.cpr", 0755), 0);
  VARROW_EXPECT_ERROR_EXIT(
      {
        runner_test::child_setup(true);
        Instance k("cpr", {{"output directory", "cps"}});
        Bsn_cube *cube = section();
        k.run_at(cube, 0);
        k.run_at(cube, 1);
      },
      "Error: cpr: cps/basin0002.cpr: ");
  EXPECT_GT(read_file("cps/basin0001.cpr").size(), 0u);
}

// ---- Writers that cannot write -----------------------------------------------------------

namespace {

// One fault of an output writer: the instance, what goes wrong between its
// init and its run (in the child), the cube it runs on, and what the run's
// end must say.
struct Writer_fault {
  // Names the case in the trace of a failure; it plays no part in the run.
  const char *what;
  const char *process;
  Labels labels;
  // Must succeed when it is not empty: run_into gives up with another status if the shell reports
  // an error.
  const char *fault;                  // a shell command run after the init, or ""
  // Applied after the age is set and just before the faulty run, so it may also overwrite the age.
  // A plain function pointer is enough because the lambdas capture nothing.
  void (*spoil)(Bsn_cube *) = NULL;   // what the basin holds, or nothing
  const char *regex = "";             // of standard error; the run ends with status 1
  const char *left_out = "";          // a file that must not be left behind, or ""
  // Used where the point is that a record already in the file survives the refusal of the next.
  bool runs_first = false;            // a sound run before the fault
};

// Runs the instance of the fault once on the section: it must end the
// program with status 1.
void run_into(const Writer_fault &k) {
  // Statuses 2 and 3 mark a failed init and a failed shell command. They differ from the expected
  // 1, so a broken setup cannot pass for the error under test. If the run comes back, the function
  // returns and the expected exit does not happen.
  runner_test::child_setup(true);
  Instance w(k.process, k.labels);
  if (w.error()) {
    fprintf(stderr, "init: %s\n", w.message().c_str());
    exit(2);
  }
  if (*k.fault && system(k.fault) != 0) exit(3);
  Bsn_cube *cube = section();
  if (k.runs_first) w.run_at(cube, 0);
  // The age is set here, and the process is started by run instead of run_at, which takes an age
  // of its own; a nan age put in by spoil would otherwise be replaced.
  bsn_cube_set_age(cube, 1);
  if (k.spoil) k.spoil(cube);
  w.run(cube);
}

// The first two numbers are the sediment added and the sediment lost, in kg, as the expected
// messages show. One function spoils the first and the other the second.
Bsn_process_info reports_nan(Bsn_process *, Bsn_cube *) { return {NAN, 0, 0}; }
Bsn_process_info reports_inf(Bsn_process *, Bsn_cube *) { return {1, INFINITY, 0}; }

// Runs a process whose run reports the masses of run, with or without mass
// tracking.
void run_reporting(Bsn_process_run_func run, bool tracked) {
  runner_test::child_setup(true);
  // The setup switches tracking on, so the untracked variant has to take the variable away again
  // afterwards.
  if (!tracked) unsetenv("BSN_TRACK_MASS");
  Bsn_process *p = bsn_process_create("mass maker", NULL, run, NULL);
  // Both flags are set by hand since this process is made directly, with no init function and no
  // parameter file to set them.
  p->active = 1;
  p->is_set = 1;
  Bsn_cube *cube = section();
  bsn_process_run_now(p, cube);
}

}  // namespace

// A writer that cannot write, or is handed what its file cannot hold, ends
// the run with status 1, the process and the file named, and leaves no
// empty or half-written file; a process whose masses are not numbers ends
// it before they are booked.  A full disk is /dev/full behind the file's
// name.
TEST_F(Outputs, AWriterThatCannotWriteEndsTheRunNamingTheFile) {
  ASSERT_EQ(g_mkdir("cps", 0755), 0);
  ASSERT_EQ(g_mkdir("full", 0755), 0);
  // Opening the link works and writing through it fails for lack of space. That is a different
  // path from a removed folder, where the open itself fails.
  ASSERT_EQ(symlink("/dev/full", "full/basin0001.bulk"), 0);
  ASSERT_EQ(symlink("/dev/full", "full/basin0001.cpr"), 0);
  ASSERT_EQ(symlink("/dev/full", "full.station"), 0);
  // The cases run in this order in one directory, so removing "cps" must not hurt a later case,
  // and the later ones use "full" and the working directory. The texts are regular expressions: a
  // dot stands where the message has a plus sign, quote or bracket, so "1e.300" matches 1e+300. At
  // 0.5 m a row, 1e300 m is 2e300 rows.
  const Writer_fault cases[] = {
      // Property files.
      {"a dump folder removed", "data dump", dump("gone", "density"), "rm -r gone", NULL,
       "Error: data dump: gone/basin0001.bulk: No such file or directory"},
      {"a dump on a full disk", "data dump", dump("full", "density"), "", NULL,
       "Error: data dump: full/basin0001.bulk: could not write the property file: No space",
       "full/basin0001.bulk"},
      {"a dump of a base at 1e300 m", "data dump", dump("far", "density"), "",
       [](Bsn_cube *c) { bsn_column_set_base_height(bsn_cube_col(c, 2), 1e300); },
       "Error: data dump: far/basin0001.bulk: the basin from -75 m to 1e.300 m is 2e.300 rows "
       "of 0.5 m: more than a property file holds",
       "far/basin0001.bulk"},
      {"a dump of a base at nan", "data dump", dump("nan", "density"), "",
       [](Bsn_cube *c) { bsn_column_set_base_height(bsn_cube_col(c, 2), NAN); },
       "Error: data dump: nan/basin0001.bulk: column 2 has a base of nan m", "nan/basin0001.bulk"},
      {"a dump of a sea level at nan", "data dump", dump("sea", "density"), "",
       [](Bsn_cube *c) { bsn_cube_set_sea_level(c, NAN); },
       "Error: data dump: sea/basin0001.bulk: the sea level of the header is nan",
       "sea/basin0001.bulk"},
      // Station files.
      {"a station folder removed", "measuring station", station("depth", "all", "st/s"),
       "rm -r st", NULL, "Error: measuring station: st/s: No such file or directory"},
      {"a station on a full disk", "measuring station", station("depth", "all", "full.station"),
       "", NULL,
       "Error: measuring station: full.station: could not write the measuring-station record: "
       "No space"},
      {"a station of an infinite base", "measuring station", station("basement", "all", "inf.st"),
       "", [](Bsn_cube *c) { bsn_column_set_base_height(bsn_cube_col(c, 2), INFINITY); },
       "Error: measuring station: inf.st: the basement at station 2 .0, 200. m is inf: a "
       "measuring-station record holds a number or the no-data value nan",
       "", true},
      {"a station at an age of nan", "measuring station", station("depth", "all", "age.st"), "",
       [](Bsn_cube *c) { bsn_cube_set_age(c, NAN); }, "the basin's age is nan years"},
      // Checkpoints.
      {"a checkpoint folder removed", "cpr", {{"output directory", "cps"}}, "rm -r cps", NULL,
       "Error: cpr: cps/basin0001.cpr: No such file or directory"},
      {"a checkpoint on a full disk", "cpr", {{"output directory", "full"}}, "", NULL,
       "Error: cpr: full/basin0001.cpr: .*Could not write a .* image: No space",
       "full/basin0001.cpr"},
      {"a checkpoint of a base at nan", "cpr", {{"output directory", "."}}, "",
       [](Bsn_cube *c) { bsn_column_set_base_height(bsn_cube_col(c, 2), NAN); },
       "Error: cpr: ./basin0001.cpr: Cube .basin.: column 2: the base height is nan: a cube "
       "image holds finite numbers only",
       "basin0001.cpr"},
  };
  for (const Writer_fault &k : cases) {
    SCOPED_TRACE(k.what);
    VARROW_EXPECT_ERROR_EXIT(run_into(k), k.regex);
    // For the links to /dev/full this asks that the link be removed, since exists follows it to a
    // device that is still there.
    if (*k.left_out) {
      EXPECT_FALSE(exists(k.left_out)) << k.left_out;
    }
  }
  // The record written before the refused one stays whole.
  const Station_file kept = read_station("inf.st");
  EXPECT_EQ(kept.records.size(), 1u);
  // Header, four bytes of record length and one record of 3 * 5 + 1 = 16 doubles, 128 bytes. The
  // size is compared because read_station would pass over a fragment of a second record.
  EXPECT_EQ(read_file("inf.st").size(), kept.header.size() + 4 + 8 * (3 * 5 + 1));
  // The masses are checked whether or not tracking is on, so both ways must end with the same
  // message.
  for (bool tracked : {true, false}) {
    SCOPED_TRACE(tracked ? "tracked" : "not tracked");
    VARROW_EXPECT_ERROR_EXIT(run_reporting(reports_nan, tracked),
                             "Error: mass maker: the run reported nan kg of sediment added and 0 "
                             "kg lost: a process reports finite masses");
    VARROW_EXPECT_ERROR_EXIT(run_reporting(reports_inf, tracked),
                             "Error: mass maker: the run reported 1 kg of sediment added and inf "
                             "kg lost");
  }
}

// ---- One run ------------------------------------------------------------------------------

// Two instances into one directory, and two stations on one file: no file
// is written twice, whatever path names the directory, and a station file
// is one series.
TEST_F(Outputs, InstancesThatShareAPlaceNeverWriteAFileTwice) {
  varrow_test::in_child([&] {
    runner_test::child_setup(true);
    Bsn_cube *cube = section();
    Instance ages("data dump", dump("out", "age"));
    // The same folder under another spelling; the two instances must still see each other's files.
    Instance both("data dump", dump("./out/", "age,density"));
    ages.run_at(cube, 1);  // 0001.age
    both.run_at(cube, 1);  // 0002: 0001.age is taken
    ages.run_at(cube, 2);  // 0003
    for (const char *f : {"out/basin0001.age", "out/basin0002.age", "out/basin0002.bulk",
                          "out/basin0003.age"})
      EXPECT_TRUE(exists(f)) << f;
    // A set keeps one number for all its properties: with 0001.age taken, the density file skips
    // 0001 as well, though that name was free. The third set has only an age file.
    for (const char *f : {"out/basin0001.bulk", "out/basin0003.bulk", "out/basin0004.age"})
      EXPECT_FALSE(exists(f)) << f;

    // Two instances may share a file if they would write the same header, however the path is
    // spelled. The third measures something else at other places, so its init is refused and the
    // message shows both headers.
    Instance first("measuring station", station("depth", "all", "st"));
    Instance again("measuring station", station("depth", "all", "./st"));
    Instance other("measuring station", station("elevation", "0,100", "st"));
    EXPECT_EQ(again.message(), "<no error>");
    EXPECT_EQ(other.message(),
              "filename: st: a station of this run writes this file with another header (Property: depth, "
              "stations: every column, origin: GRID), which this one would not write (Property: "
              "elevation, stations: 2, origin: GRID): give it a file of its own");
    // The two instances take turns, and the records must land in the order of the runs instead of
    // one instance starting the file afresh.
    first.run_at(cube, 1);
    again.run_at(cube, 2);
    first.run_at(cube, 3);
    const Station_file f = read_station("st");
    ASSERT_EQ(f.records.size(), 3u);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(f.records[k][0], 1. + (double)k) << "age of " << k;
    // The file begins with the header mark, so the search starts at 1 to find only a second one.
    EXPECT_EQ(read_file("st").find("--- header ---", 1), std::string::npos) << "one header";
    bsn_cube_destroy(cube);
  });
}

// A run of two epochs, each ending with a checkpoint and a dump into the
// working directory while a station records every step: the second epoch's
// files follow the first's, and the station file holds the whole run.
TEST_F(Outputs, TheOutputsOfTwoEpochsFollowEachOther) {
  // Both epochs read this one process file, so each has a checkpoint, a dump and a station with
  // the same labels. That is what puts the numbering and the station file to the test.
  write_file("out.kvf",
             "--- 'cpr' ---\nactive: yes\nlogging: no\nrepeat interval: at-end\n"
             "output directory: .\n"
             "--- 'data dump' ---\nactive: yes\nlogging: no\nrepeat interval: at-end\n"
             "output directory: .\nvertical resolution: full\nhorizontal resolution: full\n"
             "vertical limits: tight\nhorizontal limits: tight\nproperty: age\n"
             "--- 'measuring station' ---\nactive: yes\nlogging: no\nrepeat interval: always\n"
             "parameter to measure: depth\nposition wrt river mouth: no\n"
             "position of station: all\nfilename: depth.station\n");
  // The margin name becomes the start of the file names, hence two0001 here where the other tests
  // have basin0001. Each epoch covers two steps of one year.
  write_file("two.init", "--- 'global' ---\nmargin name: two\nvertical resolution: 0.5\n"
                         "x resolution: 1000\ny resolution: 100\n"
                         "bathymetry file: " + varrow_test::data_path("bathy_2d.csv") + "\n"
                         "sediment file: " + varrow_test::data_path("sediment.kvf") + "\n"
                         "--- 'epoch' ---\nactive: 0 -> 2y\ntime step: 1y\nprocess file: out.kvf\n"
                         "--- 'epoch' ---\nactive: 2y -> 4y\ntime step: 1y\n"
                         "process file: out.kvf\n");
  varrow_test::in_child([&] {
    // Mass tracking is switched on by hand because this test starts the whole program instead of
    // calling the usual setup.
    setenv("BSN_TRACK_MASS", "1", 1);
    const std::string input = dir_;
    // Nine arguments before the closing NULL, which the count passed to varrow_initialize leaves
    // out; a change to the list has to change that 9 too.
    const char *argv[] = {"varrow", "-2", "--no-signals", "-i", "two.init", "-I",
                          input.c_str(), "-d", "run", NULL};
    Varrow_state *state = varrow_initialize(9, const_cast<char **>(argv));
    varrow_run(state);
    // The run's working directory is the current one now.
    for (const auto &[file, age] : {std::pair{"two0001.cpr", 2.}, {"two0002.cpr", 4.}}) {
      FILE *fp = fopen(file, "rb");
      if (!fp) {
        ADD_FAILURE() << file;
        continue;
      }
      GError *error = NULL;
      Bsn_cube *back = bsn_cube_read(fp, &error);
      fclose(fp);
      // The at-end checkpoints hold the cube as each epoch leaves it, at 2 and at 4 years.
      EXPECT_TRUE(back && bsn_cube_age(back) == age) << file;
      bsn_cube_destroy(back);
      g_clear_error(&error);
    }
    EXPECT_TRUE(exists("two0001.age") && exists("two0002.age"));
    // At-end means one set per epoch; a third would show that a process also ran during the steps.
    EXPECT_FALSE(exists("two0003.cpr") || exists("two0003.age"));
    varrow_finalize(state);
    varrow_destroy(state);
    const Station_file f = read_station("depth.station");
    // Four steps give four records at ages 0, 1, 2 and 3. A station records before its step has
    // moved the age on, so there is none at 4, although the last checkpoint is of that age.
    ASSERT_EQ(f.records.size(), 4u);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(f.records[k][0], (double)k) << "age of " << k;
    EXPECT_EQ(read_file("depth.station").find("--- header ---", 1), std::string::npos);
  });
}

// ---- User data as a byte stream ----------------------------------------------------------

TEST_F(Outputs, UserDataRoundTripsThroughAByteStream) {
  // The checkpoint case needs this folder at its init; the two input files serve the sea level and
  // subsidence cases.
  ASSERT_EQ(g_mkdir("cps", 0755), 0);
  write_file("sea.csv", "0, 0\n100, -1\n");
  write_file("rates.txt", "[ time: 0 ]\n0, -0.001\n400, -0.002\n[ time: 50 ]\n0, 0\n400, 0\n");
  varrow_test::in_child([&] {
    runner_test::child_setup(true);
    typedef gboolean (*Dump)(const Bsn_process *, FILE *);
    typedef gboolean (*Load)(Bsn_process *, FILE *);
    // Pairs each process with the functions that write and read its user data. The labels avoid
    // the defaults where they can, as with a resolution of 3 and limits of -5,5, so that a value
    // lost on the way would show in the bytes.
    const struct {
      const char *name;
      Labels labels;
      Dump dump;
      Load load;
    } cases[] = {
        {"sea level", {{"sea level file", "sea.csv"}}, dump_sea_level_data, load_sea_level_data},
        {"subsidence",
         {{"subsidence file", "rates.txt"}},
         dump_subsidence_data,
         load_subsidence_data},
        {"data dump", dump("out", "age,density", "FULL", "3", "-5,5"), dump_data_dump_data,
         load_data_dump_data},
        {"measuring station", station("depth", "100,250", "s", "yes"), dump_measuring_station_data,
         load_measuring_station_data},
        {"cpr", {{"output directory", "cps"}}, dump_cpr_data, load_cpr_data},
        {"river",
         {{"river values", "season"},
          {"river file", varrow_test::data_path("river.kvf")},
          {"river name", "Main"}},
         dump_river_data,
         load_river_data},
    };
    // The measuring station is the one process not run before its data is dumped: its label counts
    // from a river mouth, the section has no river, and a run would end the program.
    for (const auto &k : cases) {
      // The cube outlives the instance, as in a run: a river takes its
      // trunk out of the cube.
      std::unique_ptr<Bsn_cube, Bsn_cube *(*)(Bsn_cube *)> cube(section(), bsn_cube_destroy);
      Instance a(k.name, k.labels, dir_);
      if (a.error()) {
        ADD_FAILURE() << (a.message());
        return;
      }
      // After a run, so that what the first run sets up is in the stream.
      if (std::string(k.name) != "measuring station") a.run_at(cube.get(), 10);
      // Returns the dumped data as a string. The buffer and length of open_memstream are settled
      // only once the stream is flushed or closed, so the string is built after fclose, and the
      // buffer is then the caller's to free.
      const auto bytes = [&](const Bsn_process *p) {
        char *buf = NULL;
        size_t len = 0;
        FILE *fp = open_memstream(&buf, &len);
        const gboolean ok = k.dump(p, fp);
        fclose(fp);
        std::string s = ok ? std::string(buf, len) : "<failed>";
        free(buf);
        return s;
      };
      const std::string first = bytes(a.p());
      // A process of the same kind that has seen no labels, so whatever it dumps later must have
      // come out of the stream.
      Bsn_process *b = runner_test::bare(k.name);
      write_file("stream", first);
      FILE *fp = fopen("stream", "rb");
      EXPECT_TRUE((k.load(b, fp))) << (k.name);
      fclose(fp);
      // Dumping again and comparing the bytes covers every value the dump writes, without the test
      // having to know the layout of the data.
      EXPECT_EQ(bytes(b), first) << (k.name);
      // A stream cut short is refused.
      write_file("stream", first.substr(0, first.size() - 1));
      // One byte short is the tightest cut: the last value is incomplete and everything before it
      // still reads. The load goes into b, which already holds data from the full stream.
      fp = fopen("stream", "rb");
      EXPECT_TRUE((!k.load(b, fp))) << (k.name);
      fclose(fp);
      bsn_process_destroy(b);
    }
  });
}
