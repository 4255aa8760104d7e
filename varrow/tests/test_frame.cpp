// The processes that set the frame of every step: constants, earthquake,
// tide and sea level.  Each test runs in a child process (mode,
// environment sediment and the process-wide constants), with mass
// tracking on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bsn.h"
#include "capture.h"
#include "child.h"
#include "runner_test.h"
#include "utils.h"
#include "varrow_error.h"
#include "varrow_runners.h"

using runner_test::Instance;
using runner_test::Labels;
using varrow_test::Capture_log;
using varrow_test::write_file;

namespace {

// Drives each process through an Instance: label lists go in at construction, error() and
// message() tell how the init went, and run_at() runs it on a small cube at a given age. Results
// are then read back from the cube, from the process-wide getters and from the captured log, whose
// text is often compared in full. The order of runs matters, because a first run only sets the
// starting point: the earthquake draws nothing, the tide fixes its period and the sea-level curve
// takes its time 0. The fixture adds nothing to TempDir, whose dir_ holds the series files.
class Frame : public varrow_test::TempDir {};

// Gravity is text, so that a test can pass a number, a FILE= series or a malformed value. The
// mantle density has to stay last, because a test removes it with pop_back().
Labels constants(const std::string &gravity) {
  return {{"acceleration due to gravity", gravity},
          {"density of sea water", "1025"},
          {"density of fresh water", "999"},
          {"ocean salinity", "34"},
          {"density of quartz", "2640"},
          {"density of mantle", "3310"}};
}

Labels quake(const char *mean, const char *variance, const char *seed) {
  return {{"mean acceleration of 100 year quake", mean},
          {"variance of 100 year quake", variance},
          {"seed for random number generator", seed}};
}

// The accelerations that an earthquake instance draws at ages 0, 100, ...
std::vector<double> quakes(const Labels &labels, int n) {
  // A fresh instance for every call makes entry 0 of the result a first run, and restarts the
  // random sequence from the seed.
  Instance q("earthquake", labels);
  Bsn_cube *cube = runner_test::basin(1, 2, 1, 1, 1);
  std::vector<double> a;
  for (int k = 0; k < n; ++k) {
    // Steps of 100 years match the span of the 100-year law, so each run after the first draws
    // from that law itself.
    q.run_at(cube, 100. * k);
    a.push_back(bsn_cube_quake(cube));
  }
  bsn_cube_destroy(cube);
  return a;
}

}  // namespace

TEST_F(Frame, ConstantsFollowTheirTimeSeriesAndHoldPastTheirEnd) {
  const std::string series = dir_ + "/gravity.csv";
  // Halfway between the two points, at 5 years, gravity is 9.0 + 5/10 * 1.0 = 9.5.
  write_file(series, "0, 9.0\n10, 10.0\n");
  varrow_test::in_child([&] {
    runner_test::child_setup(true);
    Instance k("constants", constants("FILE=" + series));
    // The return leaves only the lambda; a failed init is reported with its message instead of
    // being run.
    if (k.error()) {
        ADD_FAILURE() << (k.message());
        return;
      }
    Bsn_cube *cube = runner_test::basin(1, 3, 1000, 100, 0.5);
    {
      Capture_log log("constants");
      EXPECT_TRUE((k.run_at(cube, 5))) << ("mass balance");
      // The whole text is compared, so wording, spacing and order all count. Salinity is set by
      // the run but has no line here.
      EXPECT_EQ(log.text(), std::string("message: time                 : 5.000000\n"
                       "message: gravity              : 9.500000\n"
                       "message: density of sea water : 1025.000000\n"
                       "message: density of water     : 999.000000\n"
                       "message: density of quartz    : 2640.000000\n"
                       "message: density of mantle    : 3310.000000\n")) << ("log of a run");
    }
    // Every run stores the values twice, in the cube and process-wide, and the two copies must
    // agree.
    const Bsn_constants set = bsn_cube_constants(cube);
    EXPECT_EQ(set.gravity, 9.5) << ("cube's gravity");
    EXPECT_EQ(set.salinity, 34.0) << ("cube's salinity");
    EXPECT_EQ(set.rho_mantle, 3310.0) << ("cube's mantle density");
    EXPECT_EQ(bsn_gravity(), 9.5) << ("process-wide gravity");
    EXPECT_EQ(bsn_rho_sea_water(), 1025.0) << ("process-wide sea water");
    EXPECT_EQ(bsn_rho_fresh_water(), 999.0) << ("process-wide fresh water");
    EXPECT_EQ(bsn_sea_salinity(), 34.0) << ("process-wide salinity");
    EXPECT_EQ(bsn_rho_quartz(), 2640.0) << ("process-wide quartz");

    // Past the end of its series gravity keeps its value, with a warning.
    Capture_log log("constants");
    // At 20 years the series, which ends at 10, has no value. What stays is the 9.5 of the last
    // run, not the 10.0 at the end of the file.
    k.run_at(cube, 20);
    EXPECT_EQ(bsn_gravity(), 9.5) << ("gravity past the series");
    EXPECT_EQ(bsn_cube_constants(cube).gravity, 9.5) << ("cube's gravity past the series");
    EXPECT_TRUE(log.text().find("warning: acceleration due to gravity has no value at 20.000000 "
                              "years; it stays 9.500000.\n") != std::string::npos) << ("warning past the series");
    bsn_cube_destroy(cube);
  });
}

TEST_F(Frame, ConstantsNeedEverySixValue) {
  varrow_test::in_child([&] {
    runner_test::child_setup(true);
    Labels labels = constants("9.81");
    // Drops the density of mantle, the last entry of the list.
    labels.pop_back();
    Instance k("constants", labels);
    EXPECT_EQ(k.message(), std::string("Label not found: density of mantle")) << ("missing label");
    Instance bad("constants", constants("GAUSS=1,2"));
    EXPECT_TRUE(g_error_matches(bad.error(), VARROW_ERROR, VARROW_ERROR_BAD_PARAM)) << bad.message();
    // rfind() with position 0 returns 0 only if the message starts with this text; what the parser
    // says after it is left open.
    EXPECT_EQ(bad.message().rfind("acceleration due to gravity: GAUSS=1,2 m/s^2: ", 0), 0u)
        << "unknown input-value key: " << bad.message();
  });
}

TEST_F(Frame, TheFirstQuakeIsZeroAndLaterOnesTheLargestOfTheirStep) {
  varrow_test::in_child([&] {
    runner_test::child_setup(true);
    // Without variance every draw is exp(mean): the largest of any number.
    const std::vector<double> fixed = quakes(quake("0.5", "0", "7"), 3);
    EXPECT_EQ(fixed[0], 0.0) << ("first run");
    EXPECT_NEAR(fixed[1], std::exp(0.5), 1e-12) << ("exp(0.5) after 100 years");
    EXPECT_NEAR(fixed[2], std::exp(0.5), 1e-12) << ("exp(0.5) after 200 years");

    Instance q("earthquake", quake("0.5", "0", "7"));
    Bsn_cube *cube = runner_test::basin(1, 2, 1, 1, 1);
    q.run_at(cube, 0);
    // The capture starts after the run at age 0, so the expected text covers the second run alone.
    Capture_log log("earthquake");
    EXPECT_TRUE((q.run_at(cube, 100))) << ("mass balance");
    EXPECT_EQ(log.text(), std::string("message: time         : 100.000000\n"
                     "message: time step    : 100.000000\n"
                     "message: acceleration : 1.64872\n")) << ("log");
    // The step since the last run is now 0 years, which gives no quake, and the 1.64872 of the run
    // before is overwritten.
    q.run_at(cube, 100);
    EXPECT_EQ(bsn_cube_quake(cube), 0.0) << ("a second run at the same age");
    bsn_cube_destroy(cube);
  });
}

TEST_F(Frame, AStepShorterThanACenturyDrawsTheLargestOfAFractionOfAQuake) {
  // Steps of 10 years draw from the 100-year law to the power 0.1, whose
  // median exp(0.5 Phi^-1(2^-10)) = 0.2125380 for mean 0 and variance 0.5:
  // half of 20000 steps lie below it, give or take 0.0035.  Redrawing the
  // lowest 5.9% of the law would put 0.469 of them there.
  varrow_test::in_child([&] {
    runner_test::child_setup(true);
    Instance q("earthquake", quake("0", "0.5", "42"));
    Bsn_cube *cube = runner_test::basin(1, 2, 1, 1, 1);
    // The share below the median has a standard deviation of 0.5 / sqrt(20000) = 0.0035. The
    // tolerance of 0.014 is four of these, while a share of 0.469 would miss by 0.031.
    constexpr int kSteps = 20000;
    int below = 0;
    // Kept out of the count: the first run gives 0, which would always lie below the median.
    q.run_at(cube, 0);
    for (int k = 1; k <= kSteps; ++k) {
      q.run_at(cube, 10. * k);
      below += bsn_cube_quake(cube) < 0.2125380;
    }
    EXPECT_NEAR(double(below) / kSteps, 0.5, 0.014);
    bsn_cube_destroy(cube);
  });
}

TEST_F(Frame, QuakesRepeatWithASeedAndDifferWithout) {
  varrow_test::in_child([&] {
    runner_test::child_setup(true);
    const std::vector<double> a = quakes(quake("0.2", "0.6", "42"), 6);
    const std::vector<double> b = quakes(quake("0.2", "0.6", "42"), 6);
    const std::vector<double> r1 = quakes(quake("0.2", "0.6", "0"), 6);
    const std::vector<double> r2 = quakes(quake("0.2", "0.6", "0"), 6);
    EXPECT_EQ(runner_test::str(a), runner_test::str(b)) << ("seed 42 twice");
    // The comparison starts at a[1], because a[0] is the zero of the first run.
    EXPECT_TRUE(a[1] > 0 && a[1] != a[2]) << ("draws vary from step to step");
    EXPECT_TRUE(r1 != r2) << ("seed 0 twice");
  });
}

TEST_F(Frame, QuakeChecksFailTogether) {
  varrow_test::in_child([&] {
    Instance q("earthquake", quake("-1", "-0.5", "1"));
    EXPECT_TRUE((g_error_matches(q.error(), VARROW_ERROR, VARROW_ERROR_BAD_PARAM))) << ("error code 0");
    // Both values are out of range, and the init joins the two messages with a newline in the
    // order of the labels instead of stopping at the first.
    EXPECT_EQ(q.message(),
              "mean acceleration of 100 year quake: -1: Magnitude of average earthquake positive\n"
              "variance of 100 year quake: -0.5: Variance of average earthquake positive")
        << "both checks";
    Instance word("earthquake", quake("strong", "0.5", "1"));
    EXPECT_EQ(word.message(), "mean acceleration of 100 year quake: strong: must be a number")
        << "a mean that is no number";
  });
}

TEST_F(Frame, TheTidalPeriodIsTheFirstTimeStep) {
  varrow_test::in_child([&] {
    runner_test::child_setup(true);
    Bsn_cube *cube = runner_test::basin(1, 2, 1, 1, 1);
    // The key-value syntax drops the blanks of "time step" unless quoted.
    for (const char *period : {"Time Step", "TIMESTEP", "12.4"}) {
      // Opened before the instance is built, because the resetting message comes from the init and
      // not from a run.
      Capture_log said;
      Instance t("tide", {{"tidal range", "1.5"}, {"tidal period", period}});
      if (t.error()) {
        ADD_FAILURE() << (t.message());
        return;
      }
      // A number is accepted but not used: the init says so and falls back to the time step, so
      // all three spellings end with the same period.
      const bool number = std::string(period) == "12.4";
      EXPECT_EQ(said.text(), std::string(number ? "message: The tidal period must be set to 'time step'.  "
                                "Resetting.\n"
                              : "")) << (period);
      // The first run takes its period from this step: 1 year, or 365 days. Had the second run
      // read the step again, 0.1 year would give 36.5 days.
      bsn_cube_set_time_step(cube, 1);
      EXPECT_TRUE((t.run_at(cube, 0))) << ("mass balance");
      // A river that shortens the step later does not change the period.
      bsn_cube_set_time_step(cube, 0.1);
      Capture_log log("tide");
      t.run_at(cube, 1);
      EXPECT_EQ(bsn_cube_tidal_period(cube), 365.0) << ("period in days");
      EXPECT_EQ(bsn_cube_tidal_range(cube), 1.5) << ("range");
      EXPECT_EQ(log.text(), std::string("message: time         : 1.000000\n"
                       "message: tidal range  : 1.500000\n"
                       "message: tidal period : 365.000000\n")) << ("log");
    }
    bsn_cube_destroy(cube);
  });
}

TEST_F(Frame, TideRefusesAPeriodThatIsNoNumberAndANegativeRange) {
  varrow_test::in_child([&] {
    // Unlike the number 12.4, which is only reset, a word other than the time step fails the init.
    Instance word("tide", {{"tidal range", "1"}, {"tidal period", "daily"}});
    EXPECT_EQ(word.message(), "tidal period: daily: must be 'time step'")
        << "period that is no number";
    Instance negative("tide", {{"tidal range", "-2"}, {"tidal period", "time step"}});
    EXPECT_EQ(negative.message(), "tidal range: -2 m: Tidal range positive") << "negative range";
    Instance missing("tide", {{"tidal range", "1"}});
    EXPECT_EQ(missing.message(), std::string("Label not found: tidal period")) << ("missing period");
  });
}

TEST_F(Frame, TheSeaLevelCurveCountsFromTheFirstRunAndHoldsPastItsEnd) {
  // The relative path names the same directory as dir_ + "/input" below, so this relies on the
  // test running inside dir_.
  ASSERT_EQ(g_mkdir_with_parents("input", 0755), 0);
  // The level falls 10 m in 1000 years, or 0.01 m a year.
  write_file("input/sea.csv", "0, 0\n1000, -10\n");
  varrow_test::in_child([&] {
    runner_test::child_setup(true);
    // The file is taken inside the input directory.
    Instance s("sea level", {{"sea level file", "sea.csv"}}, dir_ + "/input");
    if (s.error()) {
        ADD_FAILURE() << (s.message());
        return;
      }
    Bsn_cube *cube = runner_test::basin(1, 3, 1000, 100, 0.5, {5, -5, -20});
    // A level that the curve does not have at its start, so that the 0 read after the first run
    // must come from the process.
    bsn_cube_set_sea_level(cube, 3);
    EXPECT_TRUE((s.run_at(cube, 5000))) << ("mass balance");
    EXPECT_EQ(bsn_cube_sea_level(cube), 0.0) << ("the curve's time 0 at the first run");
    {
      Capture_log log("sea level");
      s.run_at(cube, 5100);
      // Age 5100 is 100 years after the first run at 5000, hence -100 * 0.01 = -1 m. The log still
      // prints the age itself.
      EXPECT_NEAR(bsn_cube_sea_level(cube), -1, 1e-12) << ("100 years on");
      EXPECT_EQ(log.text(), std::string("message: time      : 5100.000000\n"
                       "message: sea level : -1.000000\n")) << ("log");
    }
    // 6000 - 5000 = 1000 years is the last point of the curve, so the runs at 6100 and 6200 are
    // the first ones past its end.
    s.run_at(cube, 6000);
    for (double age : {6100., 6200.}) {
      // A new capture for each age shows that the warning is repeated at every step, not given
      // once.
      Capture_log log("sea level");
      s.run_at(cube, age);
      EXPECT_EQ(bsn_cube_sea_level(cube), -10.0) << ("held past the end");
      EXPECT_EQ((log.text().rfind("warning: The current time is out of range of the sea level curve.\n"
                            "warning: Sea level will be held constant.\n",
                            0)), (size_t)0) << ("warnings at every step");
    }
    bsn_cube_destroy(cube);
  });
}

// A curve that cannot be read fails the init with the reader's error,
// which names the file, for the run to end with it before its first step.
TEST_F(Frame, AnUnreadableSeaLevelCurveFailsTheInitWithTheReadersError) {
  // The third time, 50, goes back behind 100, which the reader refuses.
  write_file("sea.csv", "0, 0\n100, 1\n50, 2\n");
  const struct {
    std::string file;
    std::string message;
  } cases[] = {
      {dir_ + "/sea.csv", dir_ + "/sea.csv: The time data must be monotonically increasing.\n"},
      {"missing.csv", "missing.csv"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.file);
    Instance s("sea level", {{"sea level file", k.file}});
    ASSERT_NE(s.error(), nullptr);
    // Only a part of the message is compared, since for the missing file just its name is expected
    // and the rest of the wording is left open.
    EXPECT_THAT(s.message(), ::testing::HasSubstr(k.message));
  }
}
