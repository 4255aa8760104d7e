// The "avulsion" process: its labels and hinge checks, the limits narrowed
// by the edges of the basin, the walk of the river from the middle of its
// limits, splitting while the land per branch is large, the random streams
// of new branches and of later epochs, and the 2-D share of sediment.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "avulsion.h"
#include "bsn.h"
#include "capture.h"
#include "child.h"
#include "coast_test.h"
#include "cube_map.h"
#include "utils.h"
#include "varrow_error.h"
#include "varrow_params.h"
#include "varrow_runners.h"

namespace {

using column_process_test::Labels;
using varrow_test::Capture_log;

constexpr double kDeg = 0.0174532925199433;

Labels labels(const char *std_dev = "10", const char *lo = "45", const char *hi = "135",
              const char *branch = "no", const char *seed = "7") {
  return {{"river name", coast_test::kRiver},
          {"standard deviation", std_dev},
          {"minimum angle", lo},
          {"maximum angle", hi},
          {"fraction of sediment remaining in plane", "1"},
          {"river can branch?", branch},
          {"seed for random number generator", seed},
          {"hinge point", "5,0"}};
}

Labels with(Labels l, const char *label, const char *value) {
  for (auto &kv : l)
    if (kv.first == label) {
      kv.second = value;
      return l;
    }
  l.emplace_back(label, value);
  return l;
}

Labels without(Labels l, const char *label) {
  std::erase_if(l, [&](const auto &kv) { return kv.first == label; });
  return l;
}

guint32 first_of_seed(guint32 seed) {
  GRand *g = g_rand_new_with_seed(seed);
  const guint32 n = g_rand_int(g);
  g_rand_free(g);
  return n;
}

class Avulsion : public coast_test::Coast {
 protected:
  // 10 by 10 columns of 1 km, land in the first three columns: 30 km^2.
  void SetUp() override {
    Coast::SetUp();
    coast(10, 10, 3);
  }
  std::string init_error(const Labels &l) { return Coast::init_error("avulsion", l); }
};

TEST(AvulsionBoundary, EdgeWordsInAnyCase) {
  const struct {
    const char *text;
    gint32 code;
  } cases[] = {{"NORTH", 1}, {"south", 2}, {"East", 3},     {"wEsT", 4},
               {"up", 0},    {"", 0},      {"NORTHWEST", 0}};
  for (const auto &c : cases) EXPECT_EQ(boundary_from_string(c.text), c.code) << c.text;
  EXPECT_EQ(boundary_from_string(NULL), 0);
}

TEST_F(Avulsion, LabelsAndTheHingeAreChecked) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    EXPECT_EQ(init_error(labels()), std::string("<no error>")) << "complete";
    EXPECT_EQ(init_error(without(without(labels(), "standard deviation"), "river name")),
              std::string("Label not found: river name\nLabel not found: standard deviation"))
        << "required";
    EXPECT_EQ(init_error(without(labels(), "hinge point")),
              std::string("Label not found: hinge point"))
        << "3-D needs a hinge";
    const struct {
      const char *hinge, *message;
    } hinges[] = {
        {"3", "hinge point: 3: Need i and j index for hinge point"},
        {"-1,2", "hinge point: -1,2: Hinge index positive integer"},
        {"-1,-2",
         "hinge point: -1,-2: Hinge index positive integer\n"
         "hinge point: -1,-2: Hinge index positive integer"},
        {"a,2", "hinge point: a,2: Hinge index positive integer"},
        {"3,4,9", "<no error>"},
    };
    for (const auto &h : hinges)
      EXPECT_EQ(init_error(with(labels(), "hinge point", h.hinge)), std::string(h.message))
          << h.hinge;
    EXPECT_EQ(init_error(with(labels(), "seed for random number generator", "x")),
              "seed for random number generator: x: must be a whole number")
        << "seed";
  });
}

TEST_F(Avulsion, ASectionNeedsNoHinge) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_2D);
    EXPECT_EQ(init_error(without(labels(), "hinge point")), std::string("<no error>")) << "2-D";
  });
}

// A hinge outside the basin fails the init when the run's basin is known
// (before the first step), and the first run otherwise.
TEST_F(Avulsion, AHingeOutsideTheBasinFailsTheInitOrTheFirstRun) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    varrow_set_basin(cube_);
    EXPECT_EQ(init_error(with(labels(), "hinge point", "10,2")),
              "hinge point: 10,2: the cell lies outside the basin of 10 by 10 columns");
    EXPECT_EQ(init_error(with(labels(), "hinge point", "9,9")), "<no error>");
  });
  const auto run = [this] {
    bsn_mode_set(VARROW_MODE_3D);
    Bsn_process *p = process("avulsion", with(labels(), "hinge point", "10,2"));
    trunk();
    run_avulsion(p, cube_);
  };
  VARROW_EXPECT_ERROR_EXIT(run(), "hinge point: 10, 2: .*10 by 10");
}

// ---- The limits --------------------------------------------------------------------------

// The first shore cell along each edge of small maps, and the angle to it
// from the hinge: north scans row 0, south row n_x - 1, east column 0 and
// west column n_y - 1, each from its start.
TEST_F(Avulsion, EachEdgeNarrowsTheLimitByItsFirstShoreCell) {
  const std::vector<std::string> shelf = {"##...", "##...", "##...", "##...", "###.."};
  const std::vector<std::string> corner = {"#####", "#####", "#####", ".....", "....."};
  const struct {
    const char *what;
    const std::vector<std::string> &map;
    Utl_ind_2 hinge;
    gint32 boundary;
    double angle;  // by hand: atan2(dj, di) to the shore cell
  } cases[] = {
      {"north: (0, 1)", shelf, {2, 0}, BOUNDARY_NORTH, std::atan2(1, -2)},
      {"south: (4, 2)", shelf, {2, 0}, BOUNDARY_SOUTH, std::atan2(2, 2)},
      {"east: (2, 0)", corner, {0, 2}, BOUNDARY_EAST, std::atan2(-2, 2)},
      {"west: (2, 4)", corner, {0, 2}, BOUNDARY_WEST, std::atan2(2, 2)},
  };
  for (const auto &k : cases) {
    Bsn_cube *c = cube_map::make(k.map);
    EXPECT_NEAR(constrain_angle(c, k.hinge, k.boundary), k.angle, 1e-12) << k.what;
    bsn_cube_destroy(c);
  }

  // The shelf's south edge raises the lower limit, its north edge lowers
  // the upper one; an edge that is land all along (east) gives none.
  Bsn_cube *c = cube_map::make(shelf);
  double out[2];
  const double wide[2] = {0, G_PI};
  const gint32 both[2] = {BOUNDARY_SOUTH, BOUNDARY_NORTH};
  constrain_river_to_domain(c, {2, 0}, wide, both, out);
  EXPECT_NEAR(out[0], std::atan2(2, 2), 1e-12);
  EXPECT_NEAR(out[1], std::atan2(1, -2), 1e-12);
  // Limits inside the shore cells' angles stay.
  const double narrow[2] = {60 * kDeg, 120 * kDeg};
  constrain_river_to_domain(c, {2, 0}, narrow, both, out);
  EXPECT_EQ(out[0], narrow[0]);
  EXPECT_EQ(out[1], narrow[1]);
  const gint32 none[2] = {BOUNDARY_EAST, BOUNDARY_NONE};
  EXPECT_TRUE(std::isnan(constrain_angle(c, {2, 0}, BOUNDARY_EAST)));
  constrain_river_to_domain(c, {2, 0}, wide, none, out);
  EXPECT_EQ(out[0], wide[0]);
  EXPECT_EQ(out[1], wide[1]);
  bsn_cube_destroy(c);
}

// A river on the south edge pointing north, its sector of 100 to 260
// degrees across the back direction: the west shore cell at atan2(2, -1) =
// 116.57 degrees raises the lower limit, the east one at atan2(-2, -1) =
// -116.57 degrees, that is 243.43, lowers the upper one; min stays <= max.
TEST_F(Avulsion, LimitsAcrossTheBackDirectionStayInOrder) {
  Bsn_cube *c = cube_map::make({".....", ".....", ".....", "#####", "#####"});
  const double limits[2] = {100 * kDeg, 260 * kDeg};
  const gint32 sides[2] = {BOUNDARY_WEST, BOUNDARY_EAST};
  double out[2];
  constrain_river_to_domain(c, {4, 2}, limits, sides, out);
  EXPECT_NEAR(out[0], std::atan2(2, -1), 1e-12);
  EXPECT_NEAR(out[1], std::atan2(-2, -1) + 2 * G_PI, 1e-12);
  bsn_cube_destroy(c);
}

// ---- Runs ---------------------------------------------------------------------------------

TEST_F(Avulsion, TheFirstRunPutsTheRiverInTheMiddleOfItsLimits) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    setenv("BSN_TRACK_MASS", "1", 1);
    Bsn_process *p = process("avulsion", labels("0", "45", "135"));
    Bsn_river *r = trunk(10);
    const double mass = bsn_cube_mass(cube_);
    EXPECT_TRUE(bsn_process_run_now(p, cube_)) << "mass balance";
    EXPECT_EQ(bsn_river_angle(r), 90 * kDeg) << "angle";
    EXPECT_EQ(bsn_river_min_angle(r), 45 * kDeg) << "min, no boundaries";
    EXPECT_EQ(bsn_river_max_angle(r), 135 * kDeg) << "max";
    EXPECT_EQ(bsn_river_hinge(r).i, 5) << "hinge i";
    EXPECT_EQ(bsn_river_hinge(r).j, 0) << "hinge j";
    EXPECT_EQ(bsn_river_mouth(r).i, 5) << "mouth i";
    EXPECT_EQ(bsn_river_mouth(r).j, 3) << "mouth j";
    EXPECT_EQ(bsn_river_bedload(r), 10.) << "3-D keeps the sediment";
    EXPECT_EQ(bsn_cube_mass(cube_), mass) << "no mass moves";
    // The trunk holds no generator between runs.
    EXPECT_TRUE(bsn_river_avulsion_data(r) && !bsn_river_avulsion_data(r)->rand) << "loan ended";
  });
}

// Equal limits are a fixed angle: the river holds it, whatever its walk's
// spread, and nothing speaks of it.  Limits that cross end the run with
// the values: drawn so by their input values, or narrowed past each other
// by the edges' shores.
TEST_F(Avulsion, EqualLimitsHoldTheRiverAndCrossedOnesEndTheRun) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    EXPECT_EQ(init_error(labels("10", "60", "60")), "<no error>");
    Bsn_process *p = process("avulsion", labels("10", "60", "60"));
    Bsn_river *r = trunk();
    varrow_test::Live_stderr err;
    for (int k = 0; k < 20; ++k) {
      bsn_cube_set_age(cube_, k);
      run_avulsion(p, cube_);
      EXPECT_NEAR(bsn_river_angle(r), 60 * kDeg, 1e-12) << k;
    }
    EXPECT_EQ(err.text(), "");
  });
  const auto drawn = [this] {
    bsn_mode_set(VARROW_MODE_3D);
    Bsn_process *p = process("avulsion", labels("10", "UNIFORM=100,120", "90"));
    trunk();
    run_avulsion(p, cube_);
  };
  VARROW_EXPECT_ERROR_EXIT(
      drawn(), "avulsion: minimum angle: 1[01][0-9][.0-9]* degrees: above the maximum angle "
               "\\(90 degrees\\) at 0 years");
  // From the hinge (5, 0) the north edge's first shore cell (0, 2) lies at
  // 158 degrees, the south edge's (9, 2) at 27: swapped, they cross.
  const auto narrowed = [this] {
    bsn_mode_set(VARROW_MODE_3D);
    Labels l = with(labels("0", "0", "180"), "left boundary for delta plain", "south");
    Bsn_process *p = process("avulsion", with(l, "right boundary for delta plain", "north"));
    trunk();
    run_avulsion(p, cube_);
  };
  VARROW_EXPECT_ERROR_EXIT(narrowed(),
                           "avulsion: minimum angle, maximum angle: 0, 180 degrees: the "
                           "boundaries of the delta plain narrow them to 158.199, 26.5651 degrees");
}

// The basin's own edges as the plain's boundaries: from the hinge (5, 0) the
// first shore cells of the north and south rows are (0, 2) and (9, 2).
TEST_F(Avulsion, TheBoundariesNarrowTheRiversLimitsEveryRun) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    Labels l = with(labels("0", "0", "180"), "left boundary for delta plain", "north");
    Bsn_process *p = process("avulsion", with(l, "right boundary for delta plain", "SOUTH"));
    Bsn_river *r = trunk();
    run_avulsion(p, cube_);
    const double lo = std::atan2(2, 4), hi = std::atan2(2, -5);
    EXPECT_NEAR(bsn_river_min_angle(r), lo, 1e-12) << "south raises the minimum";
    EXPECT_NEAR(bsn_river_max_angle(r), hi, 1e-12) << "north lowers the maximum";
    EXPECT_NEAR(bsn_river_angle(r), (lo + hi) / 2, 1e-12) << "the middle";
  });
}

TEST_F(Avulsion, TheRiverWandersInsideItsLimitsAndTheSameSeedRepeatsIt) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    std::vector<double> walks[2];
    for (auto &walk : walks) {
      coast(10, 10, 3);
      utl_rand_normal_reset();
      Bsn_process *p = process("avulsion", labels("10", "45", "135", "no", "1945"));
      Bsn_river *r = trunk();
      for (int k = 0; k < 200; ++k) {
        bsn_cube_set_age(cube_, k);
        run_avulsion(p, cube_);
        const double a = bsn_river_angle(r);
        if (!(a >= 45 * kDeg && a <= 135 * kDeg))
          ADD_FAILURE() << "outside: " + std::to_string(a / kDeg);
        Utl_ind_2 hinge = bsn_river_hinge(r);
        Utl_ind_2 *m = bsn_find_river_mouth(cube_, &hinge, a);
        if (m->i != bsn_river_mouth(r).i || m->j != bsn_river_mouth(r).j) ADD_FAILURE() << "mouth";
        g_free(m);
        walk.push_back(a);
      }
      instances_.clear();
    }
    EXPECT_EQ(walks[0], walks[1]) << "same seed, same walk";
    double lo = G_PI, hi = -G_PI;
    for (double a : walks[0]) lo = std::min(lo, a), hi = std::max(hi, a);
    EXPECT_TRUE(hi - lo > 20 * kDeg) << "the river changes direction";
  });
}

// 30 land columns of 1 km^2 each: with one branch 3e7 m^2 per branch, so
// the river splits once, to three branches of exactly 1e7 m^2 each, and
// no further.  50 columns split twice, to five branches.
TEST_F(Avulsion, TheRiverSplitsWhileTheLandPerBranchExceedsTenSquareKilometres) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    const struct {
      gint land;
      gint branches;
    } cases[] = {{3, 3}, {5, 5}, {1, 1}};
    for (const auto &k : cases) {
      coast(10, 10, k.land);
      Bsn_process *p = process("avulsion", labels("10", "45", "135", "yes"));
      Bsn_river *r = trunk();
      run_avulsion(p, cube_);
      EXPECT_EQ(bsn_river_n_branches(r), k.branches) << "branches";
      run_avulsion(p, cube_);
      EXPECT_EQ(bsn_river_n_branches(r), k.branches) << "no more on the second run";
      instances_.clear();
    }
  });
}

// The first run lends the instance's generator and spread before it
// splits: the new branches are seeded by its first two numbers, left first,
// carry half its spread, start from the river's hinge and lie inside its
// limits.
TEST_F(Avulsion, NewBranchesAreSeededFromTheInstancesStream) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    coast(10, 10, 3);
    Bsn_process *p = process("avulsion", labels("0", "45", "135", "yes", "77"));
    Bsn_river *r = trunk();
    run_avulsion(p, cube_);
    GRand *g = g_rand_new_with_seed(77);
    const guint32 left = g_rand_int(g), right = g_rand_int(g);
    g_rand_free(g);
    const Avulsion_data *l = bsn_river_avulsion_data(bsn_river_left(r));
    const Avulsion_data *rd = bsn_river_avulsion_data(bsn_river_right(r));
    if (!l || !rd) {
      ADD_FAILURE() << "no data on the new branches";
      return;
    }
    EXPECT_EQ(g_rand_int(l->rand), first_of_seed(left)) << "left seed";
    EXPECT_EQ(g_rand_int(rd->rand), first_of_seed(right)) << "right seed";
    for (Bsn_river *b : {bsn_river_left(r), bsn_river_right(r)}) {
      EXPECT_EQ(bsn_river_hinge(b).i, 5) << "branch hinge";
      EXPECT_TRUE(bsn_river_angle(b) >= 45 * kDeg && bsn_river_angle(b) <= 135 * kDeg)
          << "branch inside the limits";
    }
    instances_.clear();

    coast(10, 10, 3);
    p = process("avulsion", labels("12", "45", "135", "yes", "77"));
    r = trunk();
    run_avulsion(p, cube_);
    EXPECT_EQ(bsn_river_avulsion_data(bsn_river_left(r))->std_dev, 6 * kDeg) << "half the spread";
    EXPECT_EQ(bsn_river_avulsion_data(r)->std_dev, 12 * kDeg) << "the trunk's spread";
  });
}

// Two epochs: the later instance gives the trunk fresh data, the earlier
// one's goes with what it owned, and the instances go in either order (the
// sanitizer build sees a double free or a leak).
TEST_F(Avulsion, ALaterEpochTakesTheRiverOverAndNothingIsFreedTwice) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    for (bool earlier_goes_first : {true, false}) {
      coast(10, 10, 5);
      Bsn_river *r = trunk();
      auto first = std::make_unique<runner_test::Instance>("avulsion",
                                                           labels("10", "45", "135", "yes", "3"));
      auto second =
          std::make_unique<runner_test::Instance>("avulsion", labels("5", "60", "120", "yes", "4"));
      run_avulsion(first->p(), cube_);
      if (earlier_goes_first) first.reset();
      run_avulsion(second->p(), cube_);
      EXPECT_EQ(bsn_river_avulsion_data(r)->std_dev, 5 * kDeg) << "fresh data";
      EXPECT_EQ(bsn_river_min_angle(r), 60 * kDeg) << "the later limits";
      run_avulsion(second->p(), cube_);
      EXPECT_EQ(bsn_river_n_branches(r), 5) << "branches kept";
      first.reset();
      second.reset();
      cube_ = bsn_cube_destroy(cube_);
    }
  });
}

TEST_F(Avulsion, ASectionKeepsItsShareOfTheSediment) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_2D);
    coast(1, 20, 5);
    Bsn_process *p = process("avulsion", with(labels("0", "80", "100"),
                                              "fraction of sediment remaining in plane", ".25"));
    Bsn_river *r = trunk(100);
    run_avulsion(p, cube_);
    EXPECT_EQ(bsn_river_bedload(r), 25.) << "bed load";
    EXPECT_EQ(bsn_river_mouth(r).j, 5) << "mouth along the section";
  });
}

TEST_F(Avulsion, EveryRunLogsTheRiversState) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    Bsn_process *p = process("avulsion", labels("0", "45", "135"));
    trunk();
    bsn_cube_set_age(cube_, 12.5);
    Capture_log log("avulsion");
    run_avulsion(p, cube_);
    EXPECT_EQ(log.text(), std::string("message: time         : 12.500000\n"
                                      "message: river name   : Main river\n"
                                      "message: minimum angle: 0.785398\n"
                                      "message: maximum angle: 2.356194\n"
                                      "message: angle        : 90.000000\n"
                                      "message: position (x) : 5\n"
                                      "message: position (y) : 3\n"
                                      "message: fraction     : 1.000000\n"
                                      "message: no. branches : 1\n"))
        << "log";
  });
}

TEST_F(Avulsion, ARiverTheBasinDoesNotHaveIsLeftAlone) {
  EXPECT_EXIT(
      {
        bsn_mode_set(VARROW_MODE_3D);
        Bsn_process *p = process("avulsion", with(labels(), "river name", "Other river"));
        Bsn_river *r = trunk();
        run_avulsion(p, cube_);
        _exit(bsn_river_avulsion_data(r) || bsn_river_angle(r) != 0 ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "should not be reached");
}

}  // namespace
