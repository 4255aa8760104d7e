// The bottom-boundary-layer process: the tide, the raining of suspended
// sediment onto the columns, the external source of sediment, and the
// masses the process reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "basin_test.h"
#include "bsn.h"
#include "capture.h"
#include "sediment_test.h"
#include "utils.h"
#include "varrow_error.h"
#include "varrow_params.h"
#include "varrow_rain.h"
#include "varrow_runners.h"
#include "varrow_test.h"

using basin_test::Labels;
using sediment_test::in_child;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using varrow_test::write_file;

namespace {

// The sediment in a cubic metre of suspended sediment of half silt, half
// clay, and of the external source's equal thirds of sand, silt and clay,
// kg/m^3 of grains.
constexpr double kSuspendedDensity = (basin_test::kSiltGrains + basin_test::kClayGrains) / 2;
constexpr double kSourceDensity =
    (basin_test::kSandGrains + basin_test::kSiltGrains + basin_test::kClayGrains) / 3;

Labels bbl(const char *algorithm = "none", const std::string &source = "none") {
  return {{"algorithm", algorithm}, {"external sediment source file", source}};
}

void destroy_grid(gpointer g) { utl_grid_destroy(static_cast<Utl_grid *>(g), TRUE); }

// A sequence of 1 by n_y grids of uniform deposition rates (m/yr).
Utl_sequence *rates(gint32 n_y, const std::vector<std::pair<double, double>> &time_rate) {
  Utl_sequence *s = utl_create_sequence();
  s->free_item = destroy_grid;
  for (const auto &[time, rate] : time_rate) {
    Utl_dbl_grid *g = utl_grid_malloc(1, n_y, sizeof(double));
    utl_dbl_grid_set(g, rate);
    utl_add_to_sequence(s, g, time);
  }
  return s;
}

}  // namespace

// ---- The tide ----------------------------------------------------------------------

TEST(Tide, LevelTimeAndStepAgainstHandValues) {
  // A range of 2 m over a period of 10 days: low water at 0 and 10, high
  // water at 5, mean sea level at 2.5 and 7.5.
  EXPECT_DOUBLE_EQ(get_tidal_level(0, 2, 10), -2);
  EXPECT_NEAR(get_tidal_level(2.5, 2, 10), 0, 1e-15);
  EXPECT_DOUBLE_EQ(get_tidal_level(5, 2, 10), 2);
  EXPECT_NEAR(get_tidal_level(7.5, 2, 10), 0, 1e-15);
  EXPECT_DOUBLE_EQ(get_tidal_level(10. / 6, 2, 10), -1);  // 2 sin(-pi/6)

  const struct {
    gboolean falling;
    double z, expected;
  } times[] = {
      {FALSE, 0, 2.5},
      {TRUE, 0, 7.5},
      {FALSE, -2, 0},
      {FALSE, 2, 5},
      // asin(1/2) = pi/6 is a twelfth of the period.
      {FALSE, 1, 2.5 + 10. / 12},
      {TRUE, 1, 7.5 - 10. / 12},
  };
  for (const auto &k : times)
    EXPECT_NEAR(get_tidal_time(k.falling, k.z, 2, 10), k.expected, 1e-12) << k.z << k.falling;

  const struct {
    const char *what;
    double t0, expected;
  } steps[] = {
      {"rising from low water to -1 m", 0, 2.5 - 10. / 12},
      {"falling from 2 sin(0.7 pi) by 1 m, to 2 sin(0.1 pi)", 6, 1},
      {"turning at high water before rising by 1 m", 4.5, 1},
      {"turning at low water: back at the level in the next period", 9, 2},
  };
  for (const auto &k : steps)
    EXPECT_NEAR(get_tidal_time_step(k.t0, 2, 10, 1), k.expected, 1e-12) << k.what;
}

TEST(Tide, AStepFromHighWaterExactlyIsZeroAndReported) {
  in_child([] { EXPECT_NEAR(get_tidal_time_step(5, 2, 10, 1), 0, 1e-12); },
           "requirement failed : \\(t1 > t0\\)");
}

// ---- Raining ----------------------------------------------------------------------

class Rain : public basin_test::Basin {
 protected:
  // A trunk river from the first column along j; its mouth is found.
  Bsn_river *add_river() {
    Bsn_river *r = bsn_river_new("Main");
    Bsn_river *trunk = bsn_cube_add_trunk(cube_, r);
    bsn_river_destroy(r);
    bsn_river_set_hinge(trunk, 0, 0);
    bsn_river_set_angle(trunk, G_PI / 2);
    bsn_cube_find_river_mouth(cube_, trunk);
    return trunk;
  }

  // Suspended silt and clay over the column dj beyond the mouth.
  void suspend(Bsn_river *river, gint64 dj, double t) {
    Bsn_cell *c = bsn_cell_grid_val(bsn_cube_in_suspension(cube_, river), 0, dj);
    bsn_cell_clear(c);
    bsn_cell_set_fraction(c, std::vector<double>{0, .5, .5}.data());
    bsn_cell_resize(c, t);
  }
  double held(Bsn_river *river, gint64 dj) const {
    return bsn_cell_size(bsn_cell_grid_val(bsn_cube_in_suspension(cube_, river), 0, dj));
  }
  double deposit(gint32 j) const { return bsn_cube_thickness(cube_, 0, j); }
  // Sediment (grains) in the columns and in suspension, kg.
  double basin_mass() const {
    return bsn_cube_sediment_mass(cube_) + bsn_cube_sediment_mass_in_suspension(cube_);
  }
};

TEST_F(Rain, TwoMetresOverOneMetreOfWaterRainAboutHalf) {
  // Land, then the mouth under 1 m of water: the first sub-step takes the
  // share 1.00001 / 2 of the 2 m over the mouth, which fills the mouth to
  // sea level; a dry mouth ends the raining.
  make_cube(1, 2, {1, -1});
  Bsn_river *river = add_river();
  ASSERT_TRUE(bsn_river_mouth_is(river, 0, 1));
  suspend(river, 0, 2);
  const double before = basin_mass();
  EXPECT_EQ(rain_sediment_3(cube_, 0, river), 0);
  EXPECT_NEAR(deposit(1), 1.00001, 1e-12);
  EXPECT_NEAR(held(river, 0), 0.99999, 1e-12);
  EXPECT_EQ(bsn_cube_sea_level(cube_), 0);
  EXPECT_NEAR(basin_mass(), before, 1e-9 * before);
}

TEST_F(Rain, ADepositIsCappedAtTheWaterDepth) {
  // The mouth under 5 m takes all of its metre at once; beside it 2 m over
  // 0.5 m of water leave 1.49999 m in suspension; land takes 1e-5 m, or
  // what is over it when that is less.
  make_cube(1, 4, {1, -5, -0.5, 2});
  Bsn_river *river = add_river();
  ASSERT_TRUE(bsn_river_mouth_is(river, 0, 1));
  suspend(river, -1, 0.5);
  suspend(river, 0, 1);
  suspend(river, 1, 2);
  suspend(river, 2, 4e-6);
  const double before = basin_mass();
  rain_sediment_3(cube_, 0, river);
  const double want[] = {1e-5, 1, 0.50001, 4e-6};
  const double left[] = {0.49999, 0, 1.49999, 0};
  for (gint32 j = 0; j < 4; ++j) {
    EXPECT_NEAR(deposit(j), want[j], 1e-12) << j;
    EXPECT_NEAR(held(river, j - 1), left[j], 1e-12) << j;
  }
  EXPECT_NEAR(basin_mass(), before, 1e-9 * before);
}

TEST_F(Rain, ADryMouthRainsNothing) {
  make_cube(1, 2, {1, 0.5});
  Bsn_river *river = add_river();
  suspend(river, 0, 1);
  rain_sediment_3(cube_, 0, river);
  EXPECT_EQ(deposit(0) + deposit(1), 0);
  EXPECT_EQ(held(river, 0), 1);
}

TEST_F(Rain, TheTideLimitsTheSubStepAndTheSeaLevelComesBack) {
  // Range 1 m, cell height 0.1 m: from low water the tide rises 0.1 m in
  // the share 1/4 + asin(-0.9) / (2 pi) = 0.0717831 of the period.  At the
  // next level, 0.9 m below mean sea level, the mouth (0.905 m deep) has run
  // dry.
  make_cube(1, 2, {1, -0.905}, 10, 0.1);
  bsn_cube_set_tidal_range(cube_, 1);
  Bsn_river *river = add_river();
  suspend(river, 0, 0.1);
  rain_sediment_3(cube_, 0, river);
  EXPECT_NEAR(deposit(1), 0.1 * 0.0717831466, 1e-11);
  EXPECT_NEAR(held(river, 0), 0.1 * (1 - 0.0717831466), 1e-11);
  EXPECT_EQ(bsn_cube_sea_level(cube_), 0);
  EXPECT_NEAR(bsn_column_water_depth(bsn_cube_col(cube_, 1)), 0.905 - deposit(1), 1e-12);
}

TEST_F(Rain, SubStepsGoOnWhileMoreThanAThousandthOfADayRemains) {
  // Deep water everywhere: every sub-step rains its share of what is left,
  // the shares multiplying to the time remaining over the period, so that at
  // most 0.001 / 365 of the suspension stays.  Without a tide one sub-step
  // rains it all.
  for (double range : {0., 1.5}) {
    SCOPED_TRACE(range);
    make_cube(1, 3, {3, -100, -100}, 10, 0.1);
    bsn_cube_set_tidal_range(cube_, range);
    bsn_cube_set_sea_level(cube_, 0.25);
    Bsn_river *river = add_river();
    suspend(river, 0, 0.5);
    suspend(river, 1, 0.2);
    const double before = basin_mass();
    rain_sediment_3(cube_, 0, river);
    EXPECT_EQ(bsn_cube_sea_level(cube_), 0.25);
    EXPECT_NEAR(basin_mass(), before, 1e-9 * before);
    EXPECT_LE(held(river, 0), 0.5 * 0.001 / 365 * (1 + 1e-9));
    EXPECT_NEAR(held(river, 1), held(river, 0) * 0.2 / 0.5, 1e-15);
    if (range == 0) {
      EXPECT_EQ(held(river, 0), 0);
    }
    bsn_cube_remove_river(cube_, river);
  }
}

TEST_F(Rain, ATidalStepThatDoesNotAdvanceGivesWayToTheRemainingTime) {
  // A range of 0.5 m and cell height of 1 m: the first sub-step rises from
  // low to high water, half the period; from high water exactly the tidal
  // step is 0, and the rest of the period rains in the next sub-step.
  in_child([this] {
    make_cube(1, 2, {1, -100});
    bsn_cube_set_tidal_range(cube_, 0.5);
    Bsn_river *river = add_river();
    suspend(river, 0, 1);
    rain_sediment_3(cube_, 0, river);
    EXPECT_NEAR(deposit(1), 1, 1e-12);
    EXPECT_EQ(held(river, 0), 0);
    EXPECT_EQ(bsn_cube_sea_level(cube_), 0);
  });
}

// Raining as its plain statement has it: every sub-step shares out the
// suspension over every column of the cube (construct_deposit_array_3,
// rain_3) and moves the cube's sea level with the tide, the mouth searched
// for afresh.
void rain_every_column(Bsn_cube *cube, Bsn_river *river) {
  const Bsn_cell_grid *susp = bsn_cube_in_suspension(cube, river);
  bsn_cube_find_river_mouth(cube, river);
  Utl_ind_2 m = bsn_river_mouth(river);
  if (!susp || !bsn_cube_is_in_domain(cube, m.i, m.j) || bsn_cube_water_depth(cube, m.i, m.j) < 0)
    return;
  Bsn_cell_grid *deposit = bsn_cell_grid_new_env(bsn_cube_n_x(cube), bsn_cube_n_y(cube));
  const double sea_level = bsn_cube_sea_level(cube), range = bsn_cube_tidal_range(cube);
  const double period = bsn_cube_time_step_in_days(cube);
  double remaining = period;
  while (remaining > 0.001 && bsn_cube_is_in_domain(cube, m.i, m.j) &&
         bsn_cube_water_depth(cube, m.i, m.j) > 0) {
    const double w = bsn_cube_water_depth(cube, m.i, m.j);
    const double held = bsn_cell_size(bsn_cell_grid_val(susp, 0, 0));
    double f = held <= w + 1e-5 ? 1. : (w + 1e-5) / held;
    if (range > 0) {
      const double tau =
          get_tidal_time_step(period - remaining, range, period, bsn_cube_z_res(cube));
      if (tau > 0 && tau < remaining * f) f = tau / remaining;
    }
    construct_deposit_array_3(cube, deposit, river, f);
    rain_3(cube, deposit);
    bsn_cell_grid_clear(deposit);
    remaining *= 1. - f;
    bsn_cube_set_sea_level(cube, sea_level + get_tidal_level(period - remaining, range, period));
    bsn_cube_find_river_mouth(cube, river);
    m = bsn_river_mouth(river);
  }
  bsn_cube_set_sea_level(cube, sea_level);
  bsn_cube_find_river_mouth(cube, river);
  bsn_cell_grid_destroy(deposit);
}

// Every field of every cell of the columns, then of the suspension, then
// the mouth and the sea levels, in one list.
std::vector<double> state_of(const Bsn_cube *cube, const Bsn_river *river) {
  std::vector<double> v;
  const auto cell = [&v](const Bsn_cell *c) {
    v.insert(v.end(), {c->t, c->t_0, c->age, c->pressure, (double)c->facies});
    v.insert(v.end(), c->f.begin(), c->f.end());
  };
  for (gint64 id = 0; id < bsn_cube_size(cube); ++id) {
    const Bsn_column *col = bsn_cube_col(cube, id);
    v.push_back((double)bsn_column_len(col));
    v.push_back(bsn_column_sea_level(col));
    for (gint64 k = 0; k < bsn_column_len(col); ++k) cell(bsn_column_nth_cell(col, k));
  }
  const Bsn_cell_grid *g = bsn_cube_in_suspension(cube, river);
  for (gint64 i = utl_grid_low_x(g); i < utl_grid_low_x(g) + utl_grid_n_x(g); ++i)
    for (gint64 j = utl_grid_low_y(g); j < utl_grid_low_y(g) + utl_grid_n_y(g); ++j)
      if (bsn_cell_size(bsn_cell_grid_val(g, i, j)) > 0) cell(bsn_cell_grid_val(g, i, j));
  const Utl_ind_2 m = bsn_river_mouth(river);
  v.insert(v.end(), {(double)m.i, (double)m.j, bsn_cube_sea_level(cube)});
  return v;
}

TEST_F(Rain, RainingUnderThePlumeAloneMatchesRainingEveryColumnBitForBit) {
  // A shelf of 12 by 10 columns that deepens from land at 1.2 m along i,
  // bumped, under a river from (0, 5) along i; cells of 0.1 m.  A tide of
  // 1.5 m moves the mouth, and a suspension thicker than the water over it
  // makes sub-steps without one.  The columns under the suspension and
  // nothing else are visited, the tide's sea level of a sub-step applied to
  // them alone: every cell of the columns and of the suspension comes out
  // as the plain algorithm makes it, to the last bit.  Through the process,
  // with its masses tracked, the balance holds and the process reports as
  // lost what the plain algorithm leaves in suspension.
  struct Plume {
    const char *what;
    gint64 i0, i1, j0, j1;  // from the mouth, a half-open box of the grid
    double top, decay;      // thickness at the mouth (m) and its fall per cell
  };
  const Plume plumes[] = {
      {"a plume in the middle", -1, 6, -3, 4, 2.5, 0.4},
      {"a plume over an edge of the basin and of the grid", -2, 12, 2, 10, 0.6, 0.2},
      {"nothing in suspension", 0, 0, 0, 0, 0, 0},
      {"the whole grid", -12, 12, -10, 10, 0.05, 0.1},
  };
  const auto build = [this](const Plume &k, double range) {
    std::vector<double> bases;
    for (gint32 i = 0; i < 12; ++i)
      for (gint32 j = 0; j < 10; ++j) bases.push_back(1.2 - 0.3 * i + 0.05 * ((7 * i + 3 * j) % 5));
    make_cube(12, 10, bases, 100, 0.1);
    bsn_cube_set_tidal_range(cube_, range);
    bsn_cube_set_age(cube_, 7);
    Bsn_river *r = bsn_river_new("Main");
    Bsn_river *river = bsn_cube_add_trunk(cube_, r);
    bsn_river_destroy(r);
    bsn_river_set_hinge(river, 0, 5);
    bsn_river_set_angle(river, 0);
    bsn_cube_find_river_mouth(cube_, river);
    Bsn_cell_grid *susp = bsn_cube_in_suspension(cube_, river);
    for (gint64 i = k.i0; i < k.i1; ++i)
      for (gint64 j = k.j0; j < k.j1; ++j) {
        Bsn_cell *c = bsn_cell_grid_val(susp, i, j);
        const double silt = 0.2 + 0.1 * (double)((i + 2 * j + 40) % 5);
        bsn_cell_set_fraction(c, std::vector<double>{0, silt, 1 - silt}.data());
        bsn_cell_resize(c, k.top * std::exp(-k.decay * std::hypot((double)i, (double)j)));
        bsn_cell_set_facies(c, BSN_FACIES_PLUME);
      }
    return river;
  };
  in_child([&] {
    setenv("BSN_TRACK_MASS", "1", 1);
    Rain_work work;  // one for all cases, as the process keeps it
    for (const Plume &k : plumes)
      for (double range : {0., 1.5}) {
        SCOPED_TRACE(std::string(k.what) + (range > 0 ? ", with a tide" : ""));
        Bsn_river *river = build(k, range);
        rain_every_column(cube_, river);
        const std::vector<double> want = state_of(cube_, river);
        const double left = bsn_cube_sediment_mass_in_suspension(cube_);
        const double gained = bsn_cube_sediment_mass(cube_);

        river = build(k, range);
        rain_sediment_3(cube_, 0, river, &work);
        EXPECT_EQ(state_of(cube_, river), want);

        river = build(k, range);
        const double suspended = bsn_cube_sediment_mass_in_suspension(cube_);
        GError *error = NULL;
        Bsn_process *p = instance("bbl", bbl(), &error);
        ASSERT_EQ(error, nullptr);
        ASSERT_TRUE(bsn_process_run_now(p, cube_));
        EXPECT_FALSE(bsn_process_error(p));
        EXPECT_EQ(p->stats.mass_lost, left);
        EXPECT_EQ(bsn_cube_sediment_mass(cube_), gained);
        EXPECT_NEAR(gained, suspended - left, 1e-9 * suspended);
        EXPECT_EQ(gained > 0, k.top > 0);
        EXPECT_EQ(bsn_cube_sediment_mass_in_suspension(cube_), 0);
        EXPECT_EQ(rain_occupied_box(bsn_cube_in_suspension(cube_, river)).is_empty(), true);
        destroy_last();
      }
  });
}

// ---- The external source -------------------------------------------------------------

TEST_F(Rain, OneGridDepositsItsRateOverTheIntervalUpToSeaLevel) {
  // 0.01 m/yr over 10 years: 0.1 m where the water is deeper, a fill to sea
  // level where it is shallower, nothing on land.
  make_cube(1, 4, {1, -0.05, -0.2, -5});
  Utl_sequence *s = rates(4, {{0, 0.01}});
  const double before = bsn_cube_sediment_mass(cube_);
  const double mass = add_sediment_from_external_source(cube_, s, 0, 10);
  const double want[] = {0, 0.05, 0.1, 0.1};
  for (gint32 j = 0; j < 4; ++j) EXPECT_NEAR(bsn_cube_thickness(cube_, 0, j), want[j], 1e-12) << j;
  EXPECT_NEAR(mass, 0.25 * kSourceDensity * 100, 1e-9 * mass);
  EXPECT_NEAR(bsn_cube_sediment_mass(cube_) - before, mass, 1e-9 * mass);
  EXPECT_EQ(add_sediment_from_external_source(cube_, s, 10, 10 + 5e-7), 0);
  utl_destroy_sequence(s, TRUE);
}

TEST_F(Rain, ASequenceDepositsEachGridForItsShareOfTheInterval) {
  // Grids from 0, 10 and 20 years of 0.001, 0.01 and 0.1 m/yr over deep
  // water.
  const struct {
    const char *what;
    double t0, t1, thickness;
    bool warned;
  } cases[] = {
      {"a window holds the interval", 12, 15, 3 * 0.01, false},
      {"the interval holds a window and meets the windows on either side", 5, 25,
       5 * 0.001 + 10 * 0.01 + 5 * 0.1, false},
      {"a window ends inside the interval and the next starts there", 8, 12, 2 * 0.001 + 2 * 0.01,
       false},
      {"the last window never ends", 100, 110, 10 * 0.1, false},
      {"an interval that starts before the sequence", -5, 5, 5 * 0.001, true},
  };
  Utl_sequence *s = rates(1, {{0, 0.001}, {10, 0.01}, {20, 0.1}});
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    make_cube(1, 1, {-100});
    varrow_test::Capture_log log("bbl");
    const double mass = add_sediment_from_external_source(cube_, s, k.t0, k.t1);
    EXPECT_NEAR(bsn_cube_thickness(cube_, 0, 0), k.thickness, 1e-12);
    EXPECT_NEAR(mass, k.thickness * kSourceDensity * 100, 1e-9 * mass);
    EXPECT_EQ(log.text(), !k.warned ? ""
                                    : "warning: The current time interval is not completely "
                                      "contained within the sequence.\n"
                                      "warning: Start of this time interval: -5.000000\n"
                                      "warning: End of this time interval: 5.000000\n"
                                      "warning: Total time: 5.000000\n");
  }
  utl_destroy_sequence(s, TRUE);
}

TEST_F(Rain, AGridOfAnotherSizeDepositsNothing) {
  make_cube(1, 3, {-10, -10, -10});
  Utl_sequence *s = rates(4, {{0, 0.01}});
  in_child([&] { EXPECT_EQ(add_sediment_from_external_source(cube_, s, 0, 10), 0); },
           "requirement failed : \\(every grid of the sequence has the cube's size\\)");
  utl_destroy_sequence(s, TRUE);
}

// ---- The process ----------------------------------------------------------------------

class Bbl : public Rain {};

TEST_F(Bbl, InitReadsTheAlgorithmAndTheSourceFile) {
  write_file("source.txt", "[ time: 0 ]\n0, 0.01\n10, 0.01\n");
  const struct {
    const char *algorithm;
    std::string source;
    GQuark domain;
    int code;
    std::string message;
  } cases[] = {
      {"none", "none", 0, 0, ""},
      {"NONE", "None", 0, 0, ""},
      {"Muds", "source.txt", 0, 0, ""},
      {"none", path("source.txt"), 0, 0, ""},
      {"mud", "none", VARROW_ERROR, 3, "Invalid bbl algorithm (muds or none): mud"},
      {"none", "missing.txt", G_FILE_ERROR, G_FILE_ERROR_NOENT,
       "external sediment source file: " + path("missing.txt") + ": "},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.algorithm + (" " + k.source));
    GError *error = NULL;
    // An absolute source is not joined to the input directory.
    instance("bbl", bbl(k.algorithm, k.source), &error,
             g_path_is_absolute(k.source.c_str()) ? "/no/such/directory" : NULL);
    if (!k.domain) {
      EXPECT_EQ(error, nullptr) << error->message;
    } else {
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->domain, k.domain);
      EXPECT_EQ(error->code, k.code);
      EXPECT_THAT(error->message, StartsWith(k.message));
    }
    g_clear_error(&error);
  }
  GError *error = NULL;
  instance("bbl", {{"algorithm", "none"}}, &error);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(std::string(error->message), "Label not found: external sediment source file");
  g_clear_error(&error);
}

TEST_F(Bbl, MudsIn3dIsWarnedAndRunsAsNone) {
  in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    varrow_test::Capture_log log("bbl");
    GError *error = NULL;
    instance("bbl", bbl("MUDS"), &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(log.text(), "warning: Varrow3D requires bbl algorithm to be 'NONE'.\n");
  });
}

TEST_F(Bbl, WithoutRiversItRainsNothingAndLosesNothing) {
  make_cube(1, 2, {1, -1});
  GError *error = NULL;
  Bsn_process *p = instance("bbl", bbl(), &error);
  ASSERT_EQ(error, nullptr);
  varrow_test::Capture_log log("bbl");
  const Bsn_process_info info = run_bbl(p, cube_);
  EXPECT_TRUE(info.mass_added == 0 && info.mass_lost == 0 && info.error == 0);
  EXPECT_EQ(bsn_cube_mass(cube_), 0);
  EXPECT_EQ(log.text(), "message: time : 0.000000\n");
}

TEST_F(Bbl, RainsEveryRiverAndLosesWhatStaysInSuspension) {
  // 1.49999 m of silt and clay stays over the column under 0.5 m of water:
  // the sediment of 1.49999 m x 100 m^2 leaves the basin.
  make_cube(1, 3, {1, -5, -0.5});
  Bsn_river *river = add_river();
  suspend(river, 0, 1);
  suspend(river, 1, 2);
  GError *error = NULL;
  Bsn_process *p = instance("bbl", bbl(), &error);
  ASSERT_EQ(error, nullptr);
  bsn_cube_set_age(cube_, 3);
  varrow_test::Capture_log log("bbl");
  const Bsn_process_info info = run_bbl(p, cube_);
  EXPECT_EQ(info.mass_added, 0);
  EXPECT_NEAR(info.mass_lost, 1.49999 * kSuspendedDensity * 100, 1e-6);
  EXPECT_EQ(info.error, 0);
  EXPECT_NEAR(deposit(1) + deposit(2), 1.50001, 1e-12);
  EXPECT_EQ(bsn_cube_sediment_mass_in_suspension(cube_), 0);
  EXPECT_EQ(log.text(),
            "other: Depositing sediment for river: Main\n"
            "message: time : 3.000000\n");
  // The deposits carry the age of the step.
  EXPECT_EQ(bsn_cell_age(bsn_column_nth_cell(bsn_cube_col(cube_, 1), 0)), 3);
}

TEST_F(Bbl, DepositsTheExternalSourceOverTheStepItRunsIn) {
  // 0.01 m/yr from a text profile over the four columns (y = 0 to 30 m):
  // the first run at age 0 with a step of 1 year delivers 0.01 m; a run
  // ten years later, with a step of half a year, delivers from the end of
  // the first step to the end of its own, 9.5 years or 0.095 m.
  write_file("source.txt", "[ time: 0 ]\n0, 0.01\n100, 0.01\n");
  in_child([this] {
    bsn_mode_set(VARROW_MODE_2D);
    make_cube(1, 4, {-1, -1, -1, -1});
    GError *error = NULL;
    Bsn_process *p = instance("bbl", bbl("none", "source.txt"), &error);
    ASSERT_EQ(error, nullptr);
    const struct {
      double age, step, thickness;
    } runs[] = {{0, 1, 0.01}, {10, 0.5, 0.105}};
    for (const auto &k : runs) {
      SCOPED_TRACE(k.age);
      bsn_cube_set_age(cube_, k.age);
      bsn_cube_set_time_step(cube_, k.step);
      const double before = bsn_cube_mass(cube_);
      ASSERT_TRUE(bsn_process_run_now(p, cube_));
      for (gint32 j = 0; j < 4; ++j)
        EXPECT_NEAR(bsn_cube_thickness(cube_, 0, j), k.thickness, 1e-12);
      EXPECT_NEAR(p->stats.total_added, 4 * k.thickness * kSourceDensity * 100, 1e-9);
      EXPECT_GT(bsn_cube_mass(cube_), before);
    }
  });
}

TEST_F(Bbl, EveryStepOfAQueueGetsItsShareOfTheExternalSource) {
  // 0.01 m/yr over four columns of 10 m by 10 m from age 0 to 3.5 with a
  // step of 1 year: four steps, the last of half a year, deliver 0.035 m,
  // 4 x 0.035 m x 100 m^2 of the source's sediment, with every tracked run
  // in balance.
  write_file("source.txt", "[ time: 0 ]\n0, 0.01\n100, 0.01\n");
  write_file("processes.kvf",
             "--- 'bbl' ---\nactive: yes\nlogging: no\nrepeat interval: always\n"
             "algorithm: none\nexternal sediment source file: source.txt\n");
  in_child([this] {
    setenv("BSN_TRACK_MASS", "1", 1);
    bsn_mode_set(VARROW_MODE_2D);
    make_cube(1, 4, {-1, -1, -1, -1});
    GError *error = NULL;
    Bsn_process_queue q =
        bsn_process_queue_init("processes.kvf", ".", my_proc_defs, my_proc_family, NULL, &error);
    ASSERT_NE(q, nullptr) << error->message;
    bsn_process_queue_run_until(q, cube_, 3.5);
    Bsn_process *p = bsn_process_queue_find_nth_obj(q, "bbl", 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(bsn_process_run_count(p), 4);
    for (gint32 j = 0; j < 4; ++j) EXPECT_NEAR(bsn_cube_thickness(cube_, 0, j), 0.035, 1e-12);
    EXPECT_NEAR(p->stats.total_added, 4 * 0.035 * 100 * kSourceDensity, 1e-6);
    EXPECT_FALSE(bsn_process_error(p));
    bsn_process_queue_destroy(q);
  });
}

// A source that cannot serve the basin fails the init when the run's basin
// is known (before the first step), and the first run otherwise.
TEST_F(Bbl, ASourceThatCannotServeTheBasinFailsTheInitOrTheFirstRun) {
  const struct {
    const char *what;
    bool is_2d;
    const char *file;
    std::string text;
    std::string why;
  } cases[] = {
      {"no time label", true, "source.txt", "[ age: 0 ]\n0, 0.01\n10, 0.01\n",
       "Time label not found for record 1"},
      {"too short a profile", true, "source.txt", "[ time: 0 ]\n0, 0.01\n2, 0.01\n",
       "Insufficient range"},
      // In 3-D the file must be a binary grid sequence of the cube's size.
      {"no grid", false, "source.bin", std::string(8, '\0'), "source.bin"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    write_file(k.file, k.text);
    if (k.is_2d)
      make_cube(1, 4, {-1, -1, -1, -1});
    else
      make_cube(2, 3);
    in_child([&] {
      bsn_mode_set(k.is_2d ? VARROW_MODE_2D : VARROW_MODE_3D);
      varrow_set_basin(cube_);
      GError *error = NULL;
      instance("bbl", bbl("none", k.file), &error);
      ASSERT_NE(error, nullptr);
      EXPECT_THAT(error->message, StartsWith("external sediment source file: "));
      EXPECT_THAT(error->message, HasSubstr(k.why));
      g_clear_error(&error);
    });
    GError *error = NULL;
    Bsn_process *p = instance("bbl", bbl("none", k.file), &error);
    ASSERT_EQ(error, nullptr);
    VARROW_EXPECT_ERROR_EXIT(
        {
          bsn_mode_set(k.is_2d ? VARROW_MODE_2D : VARROW_MODE_3D);
          bsn_process_run_now(p, cube_);
        },
        "Error: bbl: .*" + k.why);
  }
}

// The grids read at init against the run's basin are those the run
// deposits: the file may go after init.
TEST_F(Bbl, TheSourceReadAtInitIsKeptForTheRun) {
  write_file("source.txt", "[ time: 0 ]\n0, 0.01\n100, 0.01\n");
  in_child([this] {
    bsn_mode_set(VARROW_MODE_2D);
    make_cube(1, 4, {-1, -1, -1, -1});
    varrow_set_basin(cube_);
    GError *error = NULL;
    Bsn_process *p = instance("bbl", bbl("none", "source.txt"), &error);
    varrow_set_basin(NULL);
    ASSERT_EQ(error, nullptr) << error->message;
    ASSERT_EQ(unlink("source.txt"), 0);
    bsn_cube_set_time_step(cube_, 1);
    ASSERT_TRUE(bsn_process_run_now(p, cube_));
    for (gint32 j = 0; j < 4; ++j) EXPECT_NEAR(bsn_cube_thickness(cube_, 0, j), 0.01, 1e-12);
  });
}

TEST_F(Bbl, TheColumnsGainWhatLeavesSuspensionWithMassTracking) {
  // River, then what a plume would leave in suspension, then raining: the
  // tracked runs balance, and the columns gain exactly what suspension lost
  // less what the process reports lost.
  write_file("river.kvf",
             "[ 'Season' ]\nduration (y): 0.5y\nbedload (kg/s): 10\n"
             "suspended load concentration (kg/m^3): 1, 2\nvelocity (m/s): 1\nwidth (m): 10\n"
             "depth (m): 1\n");
  in_child([this] {
    setenv("BSN_TRACK_MASS", "1", 1);
    make_cube(1, 5, {2, -3, -0.5, -1, 1});
    bsn_cube_set_tidal_range(cube_, 0.8);
    GError *error = NULL;
    Bsn_process *river = instance(
        "river", {{"river values", "season"}, {"river file", "river.kvf"}, {"river name", "Main"}},
        &error);
    Bsn_process *rain = instance("bbl", bbl(), &error);
    ASSERT_EQ(error, nullptr);
    ASSERT_TRUE(bsn_process_run_now(river, cube_));
    EXPECT_EQ(bsn_cube_time_step(cube_), 0.5);
    Bsn_river *trunk = bsn_cube_river_by_name(cube_, "Main");
    ASSERT_NE(trunk, nullptr);
    bsn_river_set_angle(trunk, G_PI / 2);
    bsn_cube_find_river_mouth(cube_, trunk);
    suspend(trunk, 0, 2.5);
    suspend(trunk, 1, 3);
    suspend(trunk, 2, 0.5);
    suspend(trunk, 3, 0.2);
    const double columns = bsn_cube_sediment_mass(cube_);
    const double suspended = bsn_cube_sediment_mass_in_suspension(cube_);
    ASSERT_TRUE(bsn_process_run_now(rain, cube_));
    const double lost = rain->stats.mass_lost;
    EXPECT_GT(lost, 0);
    EXPECT_GT(bsn_cube_sediment_mass(cube_), columns);
    const double gained = bsn_cube_sediment_mass(cube_) - columns;
    EXPECT_NEAR(gained, suspended - lost, 1e-9 * (suspended - lost));
    EXPECT_FALSE(bsn_process_error(rain));
  });
}
