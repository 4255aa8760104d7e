// The subsidence process: base heights moved by the rates of a sequence of
// grids, each in force from its time to the next one's.  Expected moves are
// worked by hand from the rates and the overlap of each run interval with
// each grid's window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bsn.h"
#include "capture.h"
#include "child.h"
#include "runner_test.h"
#include "utils.h"
#include "varrow_runners.h"

using runner_test::Instance;
using varrow_test::Capture_log;
using varrow_test::write_file;

namespace {

class Subsidence : public varrow_test::TempDir {};

// A text sequence of profiles over y = 0 .. 200 m, one record per (time,
// rate at y = 0, rate at y = 200).
std::string profiles(const std::vector<std::vector<double>> &records) {
  std::string text;
  for (const auto &r : records)
    text += "[ time: " + std::to_string(r[0]) + " ]\n0, " + std::to_string(r[1]) + "\n200, " +
            std::to_string(r[2]) + "\n";
  return text;
}

// A binary sequence in host order: n_y, n_x, then each record's time and
// its n_x by n_y rates row after row.
std::string binary_sequence(gint32 n_x, gint32 n_y,
                            const std::vector<std::pair<double, std::vector<double>>> &records) {
  std::string b;
  auto put = [&b](const void *p, size_t n) { b.append(static_cast<const char *>(p), n); };
  put(&n_y, 4);
  put(&n_x, 4);
  for (const auto &r : records) {
    put(&r.first, 8);
    put(r.second.data(), 8 * r.second.size());
  }
  return b;
}

}  // namespace

TEST_F(Subsidence, RatesAreIntegratedOverEachRunInterval) {
  const struct {
    const char *what;
    std::vector<std::vector<double>> records;  // time, rate at y 0, rate at y 200 (m/yr)
    std::vector<double> ages;                  // the runs
    std::vector<double> moved;                 // base change of the three columns (m)
    bool warns;
    double last_step = 0;  // the step of the last run; every other is the gap to the next
  } cases[] = {
      // Four yearly steps of a queue: every step subsides, the first and
      // the last included.
      {"four steps", {{0, -0.001, -0.003}}, {0, 25, 50, 75}, {-0.1, -0.2, -0.3}, false, 25},
      // One grid: 100 years at -0.001, -0.002 and -0.003 m/yr.
      {"one grid", {{0, -0.001, -0.003}}, {0, 100}, {-0.1, -0.2, -0.3}, false},
      {"one grid, twice", {{0, -0.001, -0.001}}, {0, 100, 200}, {-0.2, -0.2, -0.2}, false},
      // The rate is taken at t0 = 0: the first record's.
      {"two records, first century",
       {{0, -0.001, -0.001}, {1000, -0.003, -0.003}},
       {0, 100},
       {-0.1, -0.1, -0.1},
       false},
      // 100 years at -0.001 + 0.9 (-0.002) = -0.0028, then 100 at -0.003.
      {"across a record",
       {{0, -0.001, -0.001}, {1000, -0.003, -0.003}},
       {900, 1100},
       {-0.58, -0.58, -0.58},
       false},
      // Nothing covers 0 to 100 years.
      {"before the first record",
       {{500, -0.001, -0.001}, {1000, -0.003, -0.003}},
       {0, 100},
       {0, 0, 0},
       true},
      // 900 years of the first window at its rate at 100 years (-0.0001),
      // 900 of the second at its rate where it opens, 1000 years (-0.001),
      // not extrapolated back to 100 years (+0.0008).
      {"a window that opens inside the interval",
       {{0, 0, 0}, {1000, -0.001, -0.001}, {2000, -0.003, -0.003}},
       {100, 1900},
       {-0.99, -0.99, -0.99},
       false},
      {"a second run at the same age",
       {{0, -0.001, -0.001}},
       {0, 100, 100},
       {-0.1, -0.1, -0.1},
       false},
  };
  for (const auto &k : cases) {
    write_file("rates.txt", profiles(k.records));
    varrow_test::in_child([&] {
      runner_test::child_setup(true);
      Instance s("subsidence", {{"subsidence file", "rates.txt"}}, dir_);
      if (s.error()) {
        ADD_FAILURE() << (s.message());
        return;
      }
      const std::vector<double> base = {10, -5, -20};
      Bsn_cube *cube = runner_test::basin(1, 3, 1000, 100, 0.5, base);
      std::string log_text;
      for (size_t r = 0; r < k.ages.size(); ++r) {
        const double age = k.ages[r];
        bsn_cube_set_time_step(cube, r + 1 < k.ages.size() ? k.ages[r + 1] - age : k.last_step);
        Capture_log log("subsidence");
        EXPECT_TRUE((s.run_at(cube, age))) << ("mass balance");
        log_text += log.text();
      }
      std::vector<double> moved = runner_test::bases(cube);
      double total = 0;
      for (size_t id = 0; id < moved.size(); ++id) {
        moved[id] -= base[id];
        if (k.ages.size() == 2) total += moved[id];
      }
      EXPECT_TRUE((runner_test::near(moved, k.moved, 1e-9))) << ((std::string(k.what) + ": " + runner_test::str(moved)).c_str());
      // The logged total is the true one on every road.
      if (k.ages.size() == 2) {
        char line[128];
        g_snprintf(line, sizeof line, "message: Total subsidence (m): %f\n", total);
        EXPECT_TRUE(log_text.find(line) != std::string::npos) << ((std::string(k.what) + ": total").c_str());
      }
      const bool warned = log_text.find("not completely contained  within") != std::string::npos;
      EXPECT_EQ(warned, k.warns) << (k.what);
      bsn_cube_destroy(cube);
    });
  }
}

TEST_F(Subsidence, AnUncoveredIntervalLogsItsFourWarnings) {
  write_file("rates.txt", profiles({{500, -0.001, -0.001}}) + profiles({{1000, 0, 0}}));
  varrow_test::in_child([&] {
    runner_test::child_setup(true);
    Instance s("subsidence", {{"subsidence file", dir_ + "/rates.txt"}});
    Bsn_cube *cube = runner_test::basin(1, 3, 1000, 100, 0.5);
    s.run_at(cube, 0);
    Capture_log log("subsidence");
    s.run_at(cube, 100);
    EXPECT_EQ(log.text(), std::string("message: subsidence time step (years): 100.000000\n"
                     "warning: The current time interval is not completely contained  within the "
                     "subsidence curve.\n"
                     "warning: Start of this time interval: 0.000000\n"
                     "warning: End of this time interval: 100.000000\n"
                     "warning: Total time: 0.000000\n"
                     "message: Time: 100.000000\n"
                     "message: Total subsidence (m): 0.000000\n")) << ("log");
    bsn_cube_destroy(cube);
  });
}

TEST_F(Subsidence, A3dSequenceMovesEachColumnByItsOwnRate) {
  // Rate of column (i, j): -(1 + 10 i + j) 1e-4 m/yr.
  std::vector<double> rates;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) rates.push_back(-(1 + 10 * i + j) * 1e-4);
  write_file("rates.bin", binary_sequence(2, 3, {{0, rates}}));
  write_file("small.bin", binary_sequence(2, 2, {{0, {0, 0, 0, 0}}}));
  varrow_test::in_child([&] {
    runner_test::child_setup(false);
    Instance s("subsidence", {{"subsidence file", "rates.bin"}}, dir_);
    Bsn_cube *cube = runner_test::basin(2, 3, 1000, 1000, 1);
    s.run_at(cube, 0);
    EXPECT_TRUE((s.run_at(cube, 10))) << ("mass balance");
    std::vector<double> expected;
    for (double r : rates) expected.push_back(10 * r);
    EXPECT_TRUE((runner_test::near(runner_test::bases(cube), expected, 1e-12))) << (runner_test::str(runner_test::bases(cube)).c_str());
    bsn_cube_destroy(cube);
  });
  // A grid of another size than the basin's ends the run at its first step.
  VARROW_EXPECT_ERROR_EXIT(
      {
        runner_test::child_setup(false);
        Instance s("subsidence", {{"subsidence file", "small.bin"}}, dir_);
        Bsn_cube *cube = runner_test::basin(2, 3, 1000, 1000, 1);
        s.run_at(cube, 0);
      },
      "Error: subsidence: .*small.bin: record 0 \\(time 0\\) is 2 by 2 columns, the basin 2 by 3");
}

TEST_F(Subsidence, AnUnreadableSequenceEndsTheRunAndAMissingOneTheInit) {
  write_file("rates.txt", profiles({{100, 0, 0}, {50, 0, 0}}));
  VARROW_EXPECT_ERROR_EXIT(
      {
        runner_test::child_setup(true);
        Instance s("subsidence", {{"subsidence file", "rates.txt"}}, dir_);
        Bsn_cube *cube = runner_test::basin(1, 3, 1000, 100, 0.5);
        s.run_at(cube, 0);
      },
      "Error: subsidence: .*rates.txt");
  varrow_test::in_child([&] {
    Instance s("subsidence", {{"subsidence file", "none.txt"}}, dir_);
    EXPECT_EQ(s.message(), "subsidence file: " + dir_ + "/none.txt: No such file or directory")
        << ("missing file");
    Instance unnamed("subsidence", {});
    EXPECT_EQ(unnamed.message(), std::string("Label not found: subsidence file")) << ("missing label");
  });
}

TEST_F(Subsidence, TectonicsInterpolateBetweenRecordsAndHoldOutside) {
  varrow_test::in_child([&] {
    Utl_sequence *s = utl_create_sequence();
    s->free_item = [](gpointer g) { utl_grid_destroy(static_cast<Utl_grid *>(g), TRUE); };
    for (double t : {0., 100.}) {
      Utl_grid *g = utl_grid_malloc(1, 2, sizeof(double));
      utl_dbl_grid_set_val(g, 0, 0, t == 0 ? 1 : 3);
      utl_dbl_grid_set_val(g, 0, 1, t == 0 ? -1 : -5);
      utl_add_to_sequence(s, g, t);
    }
    double out[2];
    get_tectonics(s, 25, 2, out);
    EXPECT_EQ(out[0], 1.5) << ("a quarter of the way, first column");
    EXPECT_EQ(out[1], -2.0) << ("a quarter of the way, second column");
    Capture_log log("subsidence");
    get_tectonics(s, 150, 2, out);
    EXPECT_EQ(out[1], -5.0) << ("after the table");
    get_tectonics(s, -1, 2, out);
    EXPECT_EQ(out[1], -1.0) << ("before the table");
    EXPECT_EQ(log.text(), std::string("warning: current time is outside of bounds in subsidence file\n"
                     "warning: using the rates from the last subsidence record\n"
                     "warning: current time is outside of bounds in subsidence file\n"
                     "warning: using the rates from the first subsidence record\n")) << ("warnings");
    utl_destroy_sequence(s, TRUE);
  });
}
