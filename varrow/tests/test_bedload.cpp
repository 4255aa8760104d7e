// The "bedload dumping" process: its labels, the dump sector and segment,
// the retained share along the delta-plain path, the seaward share in the
// suspended-sediment grid, and the masses reported for what was placed and
// what could not be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "bsn.h"
#include "capture.h"
#include "child.h"
#include "coast_test.h"
#include "utils.h"
#include "varrow_error.h"
#include "varrow_runners.h"

namespace {

using column_process_test::Labels;
using varrow_test::Capture_log;

constexpr double kDeg = G_PI / 180;
// The grains in a cubic metre of fresh deposit of the bed-load grain type
// of the fixture's sediment, kg/m^3.
constexpr double kRhoDry = basin_test::kSandGrains;
constexpr double kYear = 31536000;

Labels labels(const char *retention, const char *distance = "3000") {
  return {{"distance to dump bedload", distance},
          {"ratio of flood plain to bedload rate", "0"},
          {"fraction of bedload retained in the delta plain", retention},
          {"river name", coast_test::kRiver}};
}

// ---- Labels --------------------------------------------------------------------------

class Bedload : public coast_test::Coast {
 protected:
  std::string init_error(const Labels &l) { return Coast::init_error("bedload dumping", l); }

  // Sediment (kg of grains) on the columns and in suspension.
  double column_mass() const { return bsn_cube_sediment_mass(cube_); }
  double suspended_mass() const { return bsn_cube_sediment_mass_in_suspension(cube_); }
  // Thickness added on column (i, j).
  double thickness(gint i, gint j) const {
    return bsn_column_thickness(bsn_cube_col_ij(cube_, i, j));
  }
};

TEST_F(Bedload, EveryCheckRunsAndTheFailuresComeTogether) {
  const struct {
    const char *distance, *ratio, *retention, *message;
  } cases[] = {
      {"3000", "0", ".5", "<no error>"},
      {"0", "-1", "2",
       "distance to dump bedload: 0 m: Dump length positive\n"
       "ratio of flood plain to bedload rate: -1: Bedload ratio positive\n"
       "fraction of bedload retained in the delta plain: 2: Bedload retention less than one"},
      {"-5", "2", "-.5",
       "distance to dump bedload: -5 m: Dump length positive\n"
       "fraction of bedload retained in the delta plain: -.5: Bedload retention positive"},
      {"1", "0", "1", "<no error>"},
      {"1", "0", "0", "<no error>"},
  };
  for (const auto &k : cases) {
    Labels l = labels(k.retention, k.distance);
    l[1].second = k.ratio;
    EXPECT_EQ(init_error(l), k.message) << k.distance << " " << k.ratio << " " << k.retention;
  }
  EXPECT_EQ(init_error({{"river name", "x"}}),
            "Label not found: distance to dump bedload\n"
            "Label not found: ratio of flood plain to bedload rate\n"
            "Label not found: fraction of bedload retained in the delta plain");
  Labels junk = labels("1");
  junk[0].second = "far";
  EXPECT_EQ(init_error(junk), "distance to dump bedload: far m: must be a number");
}

// ---- The dump area -------------------------------------------------------------------

// Points 500 m from a mouth position at the centre of its cell, on a circle
// swept in steps of a hundredth of a degree: the sector holds 28 degrees of
// it, 2799 or 2800 of the steps (its ends are open), wherever it points,
// across +-180 degrees too.
TEST(BedloadDomain, TheSectorIsTwentyEightDegreesWideWhereverItPoints) {
  for (double facing : {90., 0., -45., 180., -180., 175., -170.}) {
    Bed_load_domain d = {1000, facing * kDeg, .5, .5, 100, 100};
    int inside = 0;
    for (int k = 0; k < 36000; ++k) {
      const double t = k * .01 * kDeg;
      inside += bed_load_2d_domain(.5 + 5 * std::cos(t), .5 + 5 * std::sin(t), &d);
    }
    EXPECT_GE(inside, 2799) << facing;
    EXPECT_LE(inside, 2800) << facing;
  }
}

TEST(BedloadDomain, PointsInAndOutOfTheSectorAndTheSegment) {
  // Facing along +j from (0.5, 0.5) cells of 100 m, 1000 m out.
  Bed_load_domain d = {1000, 90 * kDeg, .5, .5, 100, 100};
  const struct {
    double a, b;
    gboolean in;
  } sector[] = {
      {.5, 5.5, TRUE},    // straight ahead
      {.5, 10.49, TRUE},  // just short of 1000 m
      {.5, 10.5, FALSE},  // at 1000 m
      {.5 - 5 * std::sin(13.9 * kDeg), .5 + 5 * std::cos(13.9 * kDeg), TRUE},
      {.5 + 5 * std::sin(14.1 * kDeg), .5 + 5 * std::cos(14.1 * kDeg), FALSE},
      {.5, -4.5, FALSE},  // behind
      {.5, .5, FALSE},    // the mouth itself: 0 deg
  };
  for (const auto &k : sector)
    EXPECT_EQ(bed_load_2d_domain(k.a, k.b, &d), k.in) << k.a << " " << k.b;

  // Facing back across +-180 degrees: both sides of the back direction.
  d.angle = G_PI - 1e-12;
  EXPECT_TRUE(bed_load_2d_domain(.5 - 5 * std::cos(10 * kDeg), .5 + 5 * std::sin(10 * kDeg), &d));
  EXPECT_TRUE(bed_load_2d_domain(.5 - 5 * std::cos(10 * kDeg), .5 - 5 * std::sin(10 * kDeg), &d));
  EXPECT_FALSE(bed_load_2d_domain(.5 - 5 * std::cos(20 * kDeg), .5 - 5 * std::sin(20 * kDeg), &d));

  // The section: the single row (a > 0) from the mouth position to the dump
  // distance along j.
  Bed_load_domain s = {500, 0, 0, 2, 1000, 100};
  const struct {
    double a, b;
    gboolean in;
  } segment[] = {{.5, 2, TRUE},    {.5, 7, TRUE},   {.5, 7.01, FALSE},
                 {.5, 1.9, FALSE}, {-.5, 3, FALSE}, {0, 3, FALSE}};
  for (const auto &k : segment)
    EXPECT_EQ(bed_load_1d_domain(k.a, k.b, &s), k.in) << k.a << " " << k.b;
}

// ---- Runs -------------------------------------------------------------------------------

// 5 by 10 columns of 1 km, land in the first four columns; the river runs
// from (2, 0) along j and meets the sea at (2, 4).  100 kg/s for a year is
// 3.1536e9 kg of sediment, 2.3368e6 m^3 of fresh deposit.
class Dump : public Bedload {
 protected:
  void SetUp() override {
    Bedload::SetUp();
    coast(5, 10, 4);
  }
  double input() const { return 100 * kYear; }
  double volume() const { return input() / kRhoDry; }
  // Runs the instance under mass tracking; FALSE when the tracker found a
  // mass-balance fault or the basin's change (columns and suspension) is not
  // what was reported added less what was reported lost, to rounding.
  bool run(Bsn_process *p) {
    setenv("BSN_TRACK_MASS", "1", 1);
    if (!bsn_process_run_now(p, cube_)) return false;
    const Bsn_process_stats &s = p->stats;
    return std::fabs(s.mass_after - s.mass_before - (s.mass_added - s.mass_lost)) <=
           1e-9 * std::max(s.mass_added, 1.);
  }
  // a within a relative 1e-9 of b; a failure shows both.
  static ::testing::AssertionResult near(double a, double b) {
    if (std::fabs(a - b) <= 1e-9 * std::fabs(b)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " is not within a relative 1e-9 of " << b;
  }
  // The thickness held by every node of the river's suspended-sediment
  // grid that holds any, by its indices from the mouth.
  static std::map<std::pair<gint, gint>, double> suspended(const Bsn_cube *cube,
                                                           const Bsn_river *r) {
    std::map<std::pair<gint, gint>, double> nodes;
    const Bsn_cell_grid *g = bsn_cube_in_suspension(cube, r);
    for (gint i = utl_grid_low_x(g); i <= utl_grid_top_x(g); ++i)
      for (gint j = utl_grid_low_y(g); j <= utl_grid_top_y(g); ++j)
        if (const double h = bsn_cell_size(bsn_cell_grid_val(g, i, j)); h > 0) nodes[{i, j}] = h;
    return nodes;
  }
};

TEST_F(Dump, ARetentionOfOnePutsEverythingOnThePlainPath) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    Bsn_process *p = process("bedload dumping", labels("1"));
    trunk(100, 2, 0, 90 * kDeg);
    EXPECT_TRUE(run(p)) << "mass balance";
    // Three columns take the path's share: the hinge column and the next
    // two, not the last land column before the mouth.
    const double t = volume() / (3 * 1000. * 1000.);
    for (gint j = 0; j < 3; ++j)
      EXPECT_TRUE(near(thickness(2, j), t)) << ("column " + std::to_string(j)).c_str();
    EXPECT_EQ(thickness(2, 3), 0.) << "last land column";
    EXPECT_EQ(thickness(1, 0), 0.) << "beside the path";
    EXPECT_EQ(suspended_mass(), 0.) << "nothing at sea";
    EXPECT_TRUE(near(column_mass(), input())) << "the plain gains the bed load";
    EXPECT_EQ(p->stats.mass_added, input()) << "added";
    EXPECT_EQ(p->stats.mass_lost, 0.) << "lost";
  });
}

// The dump area by hand: the mouth position is where the river's line, x =
// 2500 m, leaves the mouth cell (2, 4), at y = 5000 m, that is (0.5, 1) in
// cell units from the mouth cell; the sector faces +j, 3 cells long and
// tan(14 deg) = 0.2493 of its length wide on either side.  It crosses the
// node rows j = 1, 2, 3 of column 0; it passes the cell edges i = 0 and i =
// 1, half a cell aside, only beyond 0.5 / tan(14 deg) = 2.005 cells out,
// in row 3 (nearer than sqrt(3^2 - 0.5^2) = 2.96 cells): five nodes of 1 km^2,
// each holding a fifth of the volume, the same at every run.
TEST_F(Dump, ARetentionOfZeroPutsEverythingInTheSectorAtSea) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    for (int k = 0; k < 2; ++k) {
      coast(5, 10, 4);
      Bsn_process *p = process("bedload dumping", labels("0"));
      Bsn_river *r = trunk(100, 2, 0, 90 * kDeg);
      EXPECT_TRUE(run(p)) << "mass balance";
      EXPECT_EQ(column_mass(), 0.) << "nothing on the columns";
      EXPECT_TRUE(near(suspended_mass(), input())) << "the suspension holds the bed load";
      EXPECT_EQ(p->stats.mass_lost, 0.) << "lost";
      const auto nodes = suspended(cube_, r);
      std::vector<std::pair<gint, gint>> at;
      for (const auto &[node, h] : nodes) {
        at.push_back(node);
        EXPECT_TRUE(near(h, volume() / (5 * 1000. * 1000.))) << node.first << " " << node.second;
      }
      EXPECT_EQ(at, (std::vector<std::pair<gint, gint>>{{-1, 3}, {0, 1}, {0, 2}, {0, 3}, {1, 3}}));
      instances_.clear();
    }
  });
}

TEST_F(Dump, AShareThePlainCannotTakeGoesToSea) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    // The hinge next to the sea: the mouth is the path's second column.
    for (gint hinge_j : {3, 5}) {
      coast(5, 10, 4);
      Bsn_process *p = process("bedload dumping", labels(".5"));
      trunk(100, 2, hinge_j, 90 * kDeg);
      EXPECT_TRUE(run(p)) << "mass balance";
      EXPECT_EQ(column_mass(), 0.) << "no plain";
      EXPECT_TRUE(near(suspended_mass(), input())) << "all at sea";
      EXPECT_EQ(p->stats.mass_lost, 0.) << "lost";
      instances_.clear();
    }
  });
}

// What cannot be placed at all is reported lost: without a suspended grid
// the seaward share, with a dump area beyond every node of the dump grid (a
// millimetre from a mouth position on the mouth cell's far edge, facing
// out of it) all of it, and in 3-D a river whose line does not leave its
// mouth cell.
TEST_F(Dump, WhatCannotBePlacedIsReportedLost) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    Bsn_process *p = process("bedload dumping", labels(".25"));
    Bsn_river *r = trunk(100, 2, 0, 90 * kDeg);
    bsn_river_detach_susp_grid(r);
    EXPECT_TRUE(run(p)) << "mass balance, no grid";
    EXPECT_TRUE(near(column_mass(), .25 * input())) << "the plain's share";
    EXPECT_TRUE(near(p->stats.mass_lost, .75 * input())) << "the sea's share lost";
    instances_.clear();

    coast(5, 10, 4);
    p = process("bedload dumping", labels("0", "0.001"));
    trunk(100, 3, 0, 90 * kDeg);
    EXPECT_TRUE(run(p)) << "mass balance, no area";
    EXPECT_EQ(suspended_mass(), 0.) << "no node";
    EXPECT_TRUE(near(p->stats.mass_lost, input())) << "all lost";
  });
}

TEST_F(Dump, ARiverWithoutBedLoadDumpsNothing) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    Bsn_process *p = process("bedload dumping", labels(".5"));
    trunk(0, 2, 0, 90 * kDeg);
    EXPECT_TRUE(run(p)) << "mass balance";
    EXPECT_EQ(p->stats.mass_added, 0.) << "added";
    EXPECT_EQ(p->stats.mass_lost, 0.) << "lost";
    EXPECT_EQ(column_mass() + suspended_mass(), 0.) << "nothing placed";
  });
}

// A section of 20 columns of 100 m, land in the first five: the river
// from column 0 meets the sea at column 5.  The plain's half goes on
// columns 0 to 3, the sea's half on the nodes 0 to 4 beyond the mouth
// (500 m), in the section's single row.
TEST_F(Dump, ASectionDumpsAlongItsRow) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_2D);
    coast(1, 20, 5, 1000, 100);
    Bsn_process *p = process("bedload dumping", labels(".5", "500"));
    Bsn_river *r = trunk(100, 0, 0, 90 * kDeg);
    EXPECT_EQ(bsn_river_mouth(r).j, 5) << "mouth";
    EXPECT_TRUE(run(p)) << "mass balance";
    const double area = 1000. * 100.;
    for (gint j = 0; j < 5; ++j)
      EXPECT_TRUE(near(thickness(0, j), j < 4 ? .5 * volume() / (4 * area) : 0.))
          << ("column " + std::to_string(j)).c_str();
    const auto nodes = suspended(cube_, r);
    EXPECT_EQ(nodes.size(), 5u) << "nodes";
    for (gint j = 0; j < 5; ++j) {
      const auto k = nodes.find({0, j});
      ASSERT_TRUE(k != nodes.end()) << ("node " + std::to_string(j)).c_str();
      EXPECT_TRUE(near(k->second, .5 * volume() / (5 * area)))
          << ("node " + std::to_string(j)).c_str();
    }
    EXPECT_TRUE(near(column_mass() + suspended_mass(), input())) << "all placed";
    EXPECT_EQ(p->stats.mass_lost, 0.) << "lost";
  });
}

TEST_F(Dump, EveryRunLogsItsMasses) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    Bsn_process *p = process("bedload dumping", labels("1"));
    trunk(100, 2, 0, 90 * kDeg);
    Capture_log log("bedload dumping");
    run_bedload(p, cube_);
    EXPECT_EQ(log.text(), std::string("other: set non-zero elements to 1\n"
                                      "other: set cell's facies, age, type\n"
                                      "other: deposit sediment\n"
                                      "other: mass balance\n"
                                      "message: bedload input (kg): 3.1536e+09\n"
                                      "message: bedload added (kg): 3.1536e+09\n"
                                      "message: mass added to delta plain (kg): 3.1536e+09\n"
                                      "message: mass added to ocean (kg): 0\n"))
        << "log";
  });
}

}  // namespace
