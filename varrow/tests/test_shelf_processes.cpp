// The diffusion, cross-shore, squall and erosion processes: their labels,
// what their runs do with the storm value, the storm list and the rivers,
// and, with the mass tracking on, that each reports what it changed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "bsn.h"
#include "profile_test.h"
#include "run_erosion.h"
#include "run_storm.h"
#include "run_xshore.h"
#include "sediment_test.h"
#include "capture.h"
#include "runner_test.h"
#include "squall.h"
#include "varrow_runners.h"
#include "varrow_test.h"

using profile_test::Layer;
using profile_test::make_profile;
using profile_test::stack_layers;
using profile_test::tops_of;
using ::testing::StartsWith;
using runner_test::Instance;
using runner_test::Labels;

namespace {

// Sand only, the coarse and the fine.
std::vector<Bsn_type> sand() {
  std::vector<Bsn_type> t = sediment_test::default_types();
  t.resize(2);
  return t;
}

class Shelf : public sediment_test::EnvSediment {
 protected:
  std::vector<Bsn_type> types() const override { return sand(); }
};

// A land that falls to a gentle shelf, columns 100 m apart, 1000 m wide.
const std::vector<double> kBasin = {5,   3,   1,   -0.2, -0.3, -0.4, -0.5, -0.7, -1,   -1.5,
                                    -2,  -3,  -5,  -7,   -10,  -20,  -40,  -70,  -100, -120};

Bsn_cube *basin() {
  Bsn_cube *cube = make_profile(kBasin, 100, 5, {.5, .5}, 1);
  bsn_cube_set_x_res(cube, 1000);
  bsn_cube_set_time_step(cube, 1);
  return cube;
}

// Installs the sediment of these types in a child process.
void install(const std::vector<Bsn_type> &types) {
  Bsn_sediment *s = sediment_test::make_sediment(types);
  bsn_sediment_set_env(s);
  bsn_sediment_destroy(s);
}

// An n_x by n_y grid of dx by dy columns, column (i, j) with its top at
// top(i, j) over 5 m of evenly mixed sediment; sea level 0.
template <class F>
Bsn_cube *grid(gint32 n_x, gint32 n_y, double dx, double dy, F top) {
  Bsn_cube *cube = bsn_cube_new(n_x, n_y);
  bsn_cube_set_x_res(cube, dx);
  bsn_cube_set_y_res(cube, dy);
  bsn_cube_set_time_step(cube, 1);
  Bsn_cell *c = bsn_cell_new_env();
  bsn_cell_set_equal_fraction(c);
  bsn_cell_resize(c, 5);
  for (gint32 i = 0; i < n_x; ++i)
    for (gint32 j = 0; j < n_y; ++j) {
      Bsn_column *col = bsn_cube_col_ij(cube, i, j);
      bsn_column_set_x_position(col, dx * i);
      bsn_column_set_y_position(col, dy * j);
      bsn_column_set_base_height(col, top(i, j) - 5);
      bsn_column_add_cell(col, c);
    }
  bsn_cell_destroy(c);
  bsn_cube_set_sea_level(cube, 0);
  return cube;
}

// A river from the head of the basin along it, with a record of a
// suspended concentration c_s.
Bsn_river *add_river(Bsn_cube *cube, double c_s = 0.5) {
  Bsn_river *r = bsn_river_new("Main river");
  bsn_river_set_hinge(r, 0, 0);
  bsn_river_set_angle_limit(r, -G_PI, G_PI);
  bsn_river_set_angle(r, G_PI / 2);
  Bsn_river *trunk = bsn_cube_add_trunk(cube, r);
  bsn_river_destroy(r);
  Bsn_hydro *h = bsn_hydro_new(bsn_sediment_env_n_types() - 1);
  bsn_hydro_set_velocity(h, 1);
  bsn_hydro_set_width(h, 50);
  bsn_hydro_set_depth(h, 2);
  bsn_hydro_set_bedload(h, 10);
  bsn_hydro_set_duration(h, 365);
  for (gint i = 0; i < bsn_hydro_size(h); ++i) bsn_hydro_set_nth_concentration(h, i, c_s);
  bsn_river_set_hydro(trunk, h);
  bsn_hydro_destroy(h);
  bsn_cube_find_river_mouth(cube, trunk);
  return trunk;
}

// Storms of a constant height every day for `days` days, on the cube.
void set_storms(Bsn_cube *cube, double height, double days) {
  struct Const {
    double h;
  } c{height};
  GSList *list = get_equivalent_storm(
      [](double *out, gpointer d) { *out = static_cast<Const *>(d)->h; }, &c, FALSE, days, 1, NULL);
  bsn_cube_set_storm_list(cube, list);
}

Labels diffusion_labels(const std::string &k = "100", const std::string &skin = "10") {
  return {{"diffusion constant", k}, {"diffusion 1% depth", skin}};
}
Labels xshore_labels(const std::string &type = "1", const std::string &u = "0.1") {
  return {{"Grain type of along shore sediment", type}, {"Cross shore current", u}};
}
Labels squall_labels(const std::string &step = "0.1y", const std::string &duration = "0.2y") {
  return {{"time step", step}, {"duration of squall", duration}};
}
Labels erosion_labels(const std::string &method = "slope", const std::string &reach = "1000",
                      const std::string &relief = "0") {
  return {{"method", method},
          {"reach of highest order stream", reach},
          {"relief of highest order stream", relief}};
}

// One run of a new instance of the process on the cube.
Bsn_process_info run_once(const char *name, const Labels &labels, Bsn_cube *cube) {
  Instance i(name, labels);
  return i.p()->run(i.p(), cube);
}

bool logged(const varrow_test::Capture_log &log, const std::string &line) {
  return log.text().find("message: " + line + "\n") != std::string::npos;
}

// The values of the logged lines that start with the label, in order.
std::vector<double> logged_values(const varrow_test::Capture_log &log, const std::string &label) {
  std::vector<double> out;
  for (const std::string &l : varrow_test::lines_of(log.text()))
    if (l.rfind("message: " + label, 0) == 0) out.push_back(std::stod(l.substr(l.rfind(':') + 1)));
  return out;
}

// What the run reported against the cube's change.
void expect_balanced(const Bsn_process_info &info, double before, double after, const char *what) {
  EXPECT_NEAR(after - before, info.mass_added - info.mass_lost, 1e-9 * before) << what;
}

}  // namespace

TEST_F(Shelf, InitsCheckTheirLabels) {
  struct Case {
    const char *name;
    Labels labels;
    std::string message;  // its start
  } cases[] = {
      {"diffusion", {{"diffusion constant", "1"}}, "Label not found: diffusion 1% depth"},
      {"diffusion", diffusion_labels("1", "0"),
       "diffusion 1% depth: 0 m: must be above 0 and at most 100000"},
      {"diffusion", diffusion_labels("abc", "5"), "diffusion constant: abc m^2/day: must be a number"},
      {"diffusion", diffusion_labels("1", "deep"), "diffusion 1% depth: deep m: must be a number"},
      {"diffusion", diffusion_labels("UNIFORM=1,2", "5"), "<no error>"},
      {"xshore", xshore_labels("2"),
       "Grain type of along shore sediment: 2: not a grain type of the sediment (0 to 1)"},
      {"xshore", xshore_labels("-1"), "Grain type of along shore sediment: -1: must be at least 0"},
      {"xshore", xshore_labels("sand"), "Grain type of along shore sediment: sand: "},
      {"xshore", {{"Cross shore current", "0.1"}},
       "Label not found: Grain type of along shore sediment"},
      {"xshore", {{"Grain type of along shore sediment", "0"}},
       "Label not found: Cross shore current"},
      {"xshore", xshore_labels("0", "fast"), "Cross shore current: fast m/s: must be a number"},
      {"xshore", xshore_labels("0", "NORMAL=0.1,0.01"), "<no error>"},
      {"squall", {{"duration of squall", "1y"}}, "Label not found: time step"},
      {"squall", squall_labels("1y", "0y"), "duration of squall: 0y: must be above 0"},
      {"squall", squall_labels("3", "1y"), "time step: 3: "},
      {"erosion", erosion_labels("flat"), "Invalid erosion algorithm (diffusion or slope): flat"},
      {"erosion", {{"reach of highest order stream", "1"}}, "Label not found: method"},
      {"erosion", erosion_labels("Diffusion", "-1", "-2"),
       "reach of highest order stream: -1 m: Stream reach positive\n"
       "relief of highest order stream: -2 m: Stream relief positive"},
      {"erosion", erosion_labels("slope", "far"),
       "reach of highest order stream: far m: must be a number"},
      {"erosion", erosion_labels("SLOPE", "0", "0"), "<no error>"},
  };
  for (const Case &c : cases) {
    Instance i(c.name, c.labels);
    EXPECT_THAT(i.message(), StartsWith(c.message)) << c.name;
  }
  Instance bad("erosion", erosion_labels("slope?"));
  ASSERT_NE(bad.error(), nullptr);
  EXPECT_EQ(bad.error()->code, 3);
}

// With no storms (storm value 0) diffusion moves nothing; with storms it
// smooths the shelf and reports what left the profile.
TEST_F(Shelf, DiffusionFollowsTheStormValue) {
  for (double s : {0., 1.}) {
    Bsn_cube *cube = basin();
    bsn_cube_set_storm(cube, s);
    const double before = bsn_cube_sediment_mass(cube);
    varrow_test::Capture_log log("diffusion");
    const Bsn_process_info info =
        run_once("diffusion", diffusion_labels(), cube);
    expect_balanced(info, before, bsn_cube_sediment_mass(cube), "diffusion");
    const std::vector<double> tops = tops_of(cube);
    if (s == 0) {
      for (size_t j = 0; j < tops.size(); ++j) EXPECT_NEAR(tops[j], kBasin[j], 1e-12) << j;
      EXPECT_TRUE(logged(log, "diffusion coeficient : 0.000000"));
    } else {
      EXPECT_NE(tops[10], kBasin[10]);
      EXPECT_TRUE(logged(log, "diffusion coeficient : 100.000000"));
      EXPECT_TRUE(logged(log, "time step (days)     : 365.000000"));
    }
    bsn_cube_destroy(cube);
  }
}

// A diffusion constant drawn from a normal distribution of mean 0, which
// the label allows, falls below 0 about every other step: such a draw
// diffuses nothing and says nothing.  A time series that holds no value at
// the cube's age ends the run with the label, the file and the age.
TEST_F(Shelf, ADrawBelowZeroDiffusesNothingAndASeriesWithoutAValueEndsTheRun) {
  Bsn_cube *cube = basin();
  Instance normal("diffusion", diffusion_labels("NORMAL=0,50"));
  int still = 0;
  {
    varrow_test::Capture_log log("diffusion");
    varrow_test::Live_stderr err;
    for (int k = 0; k < 20; ++k) {
      const std::vector<double> before = tops_of(cube);
      const double mass = bsn_cube_sediment_mass(cube);
      const Bsn_process_info info = normal.p()->run(normal.p(), cube);
      expect_balanced(info, mass, bsn_cube_sediment_mass(cube), "diffusion");
      still += tops_of(cube) == before;
    }
    EXPECT_EQ(err.text(), "") << "no requirement speaks of a draw";
  }
  EXPECT_GT(still, 0) << "draws below 0";
  EXPECT_LT(still, 20) << "draws above";

  varrow_test::Temp_dir dir;
  varrow_test::write_file(dir.path("k.csv"), "0, 1\n10, 2\n");
  Instance series("diffusion", diffusion_labels("FILE=" + dir.path("k.csv")));
  bsn_cube_set_age(cube, 500);
  VARROW_EXPECT_ERROR_EXIT(series.p()->run(series.p(), cube),
                           "Error: diffusion: diffusion constant: .*k.csv: has no value at 500 "
                           "years \\(its times run from 0 to 10 years\\)");
  bsn_cube_destroy(cube);
}

// u = 0.4 m/s: a 1 m storm runs with 0.2 m/s, a 3 m storm with 0.4 m/s; a
// storm of exactly 0.1 m does not run.
TEST_F(Shelf, CrossShoreCurrentScalesWithTheStorm) {
  Bsn_ocean_storm *s = bsn_ocean_storm_new();
  bsn_ocean_storm_set_val(s, 0.1);
  set_ocean_storm_wave(s);
  EXPECT_FALSE(is_worth_running(s));
  bsn_ocean_storm_set_val(s, 0.1000001);
  set_ocean_storm_wave(s);
  EXPECT_TRUE(is_worth_running(s));
  bsn_ocean_storm_destroy(s);

  Bsn_cube *cube = basin();
  struct Const {
    double h;
  };
  GSList *list = NULL;
  for (double h : {3., 1., 0.1}) {
    Bsn_ocean_storm *st = bsn_ocean_storm_new();
    bsn_ocean_storm_set_val(st, h);
    bsn_ocean_storm_set_duration(st, 0.01);
    set_ocean_storm_wave(st);
    list = g_slist_prepend(list, st);
  }
  bsn_cube_set_storm_list(cube, list);
  varrow_test::Capture_log log("xshore");
  const double before = bsn_cube_sediment_mass(cube);
  const double sea = bsn_cube_sea_level(cube);
  const Bsn_process_info info =
      run_once("xshore", xshore_labels("1", "0.4"), cube);
  expect_balanced(info, before, bsn_cube_sediment_mass(cube), "xshore");
  EXPECT_EQ(bsn_cube_sea_level(cube), sea);
  EXPECT_EQ(bsn_cube_age(cube), 0);
  std::vector<std::string> currents;
  for (const std::string &l : varrow_test::lines_of(log.text()))
    if (l.rfind("message: cross shore current (m/s)", 0) == 0) currents.push_back(l.substr(9));
  EXPECT_EQ(currents, (std::vector<std::string>{"cross shore current (m/s)       : 0.020000",
                                                "cross shore current (m/s)       : 0.200000",
                                                "cross shore current (m/s)       : 0.400000"}));
  // The 0.1 m storm did not run: its model values are 0.
  EXPECT_TRUE(logged(log, "closure depth (m)               : 0.000000"));
  bsn_cube_destroy(cube);
}

// The cells a storm deposits carry the storm's time as their age.
TEST_F(Shelf, CrossShoreDepositsAreDatedByTheirStorm) {
  Bsn_cube *cube = basin();
  Instance xshore("xshore", xshore_labels());
  xshore.run(cube);  // starts the clock at 0
  set_storms(cube, 0.5, 2);
  xshore.run_at(cube, 1);
  EXPECT_EQ(bsn_cube_age(cube), 1);
  double youngest = 1;
  for (gint64 id = 0; id < bsn_cube_size(cube); ++id) {
    const Bsn_cell *top = bsn_column_top_cell(bsn_cube_col(cube, id));
    if (top && top->facies == 64) youngest = std::min(youngest, top->age);
  }
  EXPECT_LT(youngest, 1);  // a storm that started at age 0
  bsn_cube_destroy(cube);
}

// Duration 1 year in steps of 0.3 years: 0.3, 0.3, 0.3 and 0.1.
TEST_F(Shelf, SquallRunsInSubSteps) {
  Bsn_cube *by_process = basin();
  Bsn_cube *by_hand = basin();
  for (Bsn_cube *c : {by_process, by_hand}) {
    bsn_cube_set_wave_height(c, 2);
    bsn_cube_set_wave_period(c, 8);
    bsn_cube_set_wave_length(c, 100);
  }
  const double before = bsn_cube_sediment_mass(by_process);
  const Bsn_process_info info = run_once("squall", squall_labels("0.3y", "1y"), by_process);
  expect_balanced(info, before, bsn_cube_sediment_mass(by_process), "squall");
  for (double dt : {0.3, 0.3, 0.3, 0.1}) squall(by_hand, dt);
  const std::vector<double> a = tops_of(by_process), b = tops_of(by_hand);
  for (size_t j = 0; j < a.size(); ++j) EXPECT_NEAR(a[j], b[j], 1e-12) << j;
  EXPECT_NE(a[8], kBasin[8]);
  bsn_cube_destroy(by_process);
  bsn_cube_destroy(by_hand);
}

// The balance each process logs is the cube's change of sediment mass less
// what it reported added, plus what it reported lost, the cross-shore
// process's per storm between the masses it logs before and after.  On a
// basin whose columns alternate between fresh fine sand and coarser sand
// compacted to 0.9, over compacted sand, mixing their cells makes the
// balance differ from 0.
TEST_F(Shelf, LoggedBalancesAreTheChangeBeyondWhatWasReported) {
  struct Case {
    const char *name;
    Labels labels;
    const char *balance;  // the label of the balance line
  } cases[] = {
      {"diffusion", diffusion_labels(), "mass balance (kg)    "},
      {"xshore", xshore_labels(), "mass balance (kg)               "},
      {"squall", squall_labels(), "mass balance (kg) "},
  };
  for (const Case &c : cases) {
    Bsn_cube *cube = make_profile(kBasin, 100, 0, {1}, 1);
    bsn_cube_set_x_res(cube, 1000);
    bsn_cube_set_time_step(cube, 1);
    for (gint64 id = 0; id < bsn_cube_size(cube); ++id) {
      const Layer top = id % 2 ? Layer{{0.2, 0.8}, 0.05, 1} : Layer{{0.8, 0.2}, 0.05, 0.9};
      stack_layers(cube, id, {{{.5, .5}, 5, 0.9}, top});
    }
    bsn_cube_set_storm(cube, 1);
    set_storms(cube, 0.5, 2);
    bsn_cube_set_wave_height(cube, 2);
    bsn_cube_set_wave_period(cube, 8);
    bsn_cube_set_wave_length(cube, 100);
    const double before = bsn_cube_sediment_mass(cube);
    varrow_test::Capture_log log(c.name);
    const Bsn_process_info info = run_once(c.name, c.labels, cube);
    const double after = bsn_cube_sediment_mass(cube);
    const std::vector<double> balances = logged_values(log, c.balance);
    ASSERT_FALSE(balances.empty()) << c.name;
    double logged = 0;
    for (double b : balances) logged += b;
    const double change = after - before - info.mass_added + info.mass_lost;
    EXPECT_NEAR(logged, change, 1e-12 * before + 1e-5) << c.name;
    EXPECT_GT(fabs(change), 1) << c.name << ": the cells mix";
    if (std::string(c.name) == "xshore") {
      const std::vector<double> m_0 = logged_values(log, "mass before (kg) ");
      const std::vector<double> m_1 = logged_values(log, "mass after (kg) ");
      ASSERT_EQ(m_0.size(), 2u);
      ASSERT_EQ(m_1.size(), 2u);
      EXPECT_NEAR(m_0[0], before, 1e-12 * before);
      EXPECT_NEAR(m_1[0], m_0[1], 1e-12 * before);
      EXPECT_NEAR(m_1[1], after, 1e-12 * before);
    }
    bsn_cube_destroy(cube);
  }
}

// SLOPE with relief 0 cuts every land column down to the last one: 5 and 3
// m down to 1 m; the river receives what left them.
TEST_F(Shelf, SlopeErosionHandsTheCutToTheRiver) {
  Bsn_cube *cube = basin();
  Bsn_river *river = add_river(cube);
  const double load = bsn_hydro_total_load(river->hydro.get());
  const double before = bsn_cube_sediment_mass(cube);
  const Bsn_process_info info =
      run_once("erosion", erosion_labels(), cube);
  const std::vector<double> tops = tops_of(cube);
  EXPECT_NEAR(tops[0], 1, 1e-12);
  EXPECT_NEAR(tops[1], 1, 1e-12);
  EXPECT_NEAR(tops[2], 1, 1e-12);
  expect_balanced(info, before, bsn_cube_sediment_mass(cube), "erosion");
  EXPECT_GT(info.mass_lost, 0);
  EXPECT_NEAR(bsn_hydro_total_load(river->hydro.get()) - load, info.mass_lost,
              1e-9 * info.mass_lost);
  bsn_cube_destroy(cube);
}

TEST_F(Shelf, SlopeErosionEdgeCases) {
  struct Case {
    const char *what;
    std::vector<double> tops;
    Labels labels;
    std::vector<double> expected;
  } cases[] = {
      // A reach of 0 makes the slope infinite: nothing is above the line.
      {"reach 0", {5, 3, 1, -1, -5}, erosion_labels("slope", "0", "10"), {5, 3, 1, -1, -5}},
      {"first column under water", {-1, -2, -5}, erosion_labels(), {-1, -2, -5}},
      // Relief 10 over 1000 m: the line rises 1 m per 100 m column.
      {"graded", {5, 3, 1, -1, -5}, erosion_labels("slope", "1000", "10"), {3, 2, 1, -1, -5}},
  };
  for (const Case &c : cases) {
    Bsn_cube *cube = make_profile(c.tops, 100, 5, {.5, .5});
    Bsn_river *river = add_river(cube);
    const double load = bsn_hydro_total_load(river->hydro.get());
    run_once("erosion", c.labels, cube);
    const std::vector<double> tops = tops_of(cube);
    for (size_t j = 0; j < tops.size(); ++j) EXPECT_NEAR(tops[j], c.expected[j], 1e-12) << c.what;
    if (c.tops == c.expected) {
      EXPECT_DOUBLE_EQ(bsn_hydro_total_load(river->hydro.get()), load) << c.what;
    }
    bsn_cube_destroy(cube);
  }
  // Without rivers nothing happens.
  Bsn_cube *cube = make_profile({5, 3, 1, -1}, 100, 5, {1});
  const Bsn_process_info info =
      run_once("erosion", erosion_labels(), cube);
  EXPECT_EQ(info.mass_lost, 0);
  EXPECT_NEAR(tops_of(cube)[0], 5, 1e-12);
  bsn_cube_destroy(cube);
}

// DIFFUSION diffuses the land of the river's profile with the river's
// coefficient: the river carries off the silt set aside as suspended load
// and brings the sand that fills the land in its place; a river without
// suspended sediment has no finite coefficient and is skipped.
TEST_F(Shelf, DiffusionErosionOfTheLand) {
  for (double c_s : {0.5, 0.}) {
    Bsn_cube *cube = basin();
    Bsn_river *river = add_river(cube, c_s);
    const double suspended = bsn_hydro_suspended_load(river->hydro.get());
    const double bed_load = bsn_hydro_bedload(river->hydro.get());
    const double before = bsn_cube_sediment_mass(cube);
    const Bsn_process_info info = run_once("erosion", erosion_labels("diffusion"), cube);
    expect_balanced(info, before, bsn_cube_sediment_mass(cube), "erosion");
    const std::vector<double> tops = tops_of(cube);
    if (c_s > 0) {
      EXPECT_LT(tops[0], kBasin[0]);
      EXPECT_GT(bsn_hydro_suspended_load(river->hydro.get()), suspended);
      EXPECT_LT(bsn_hydro_bedload(river->hydro.get()), bed_load);
    } else {
      for (size_t j = 0; j < tops.size(); ++j) EXPECT_NEAR(tops[j], kBasin[j], 1e-12) << j;
      EXPECT_EQ(info.mass_lost, 0);
    }
    for (size_t j = 3; j < tops.size(); ++j) EXPECT_NEAR(tops[j], kBasin[j], 1e-12) << "sea " << j;
    bsn_cube_destroy(cube);
  }
}

// Process-wide state: the 3-D mode and the mass tracking.

TEST(ShelfChild, CrossShoreLeavesA3dRunAlone) {
  sediment_test::in_child([] {
    bsn_mode_set(VARROW_MODE_3D);
    install(sand());
    Bsn_cube *cube = basin();
    set_storms(cube, 0.5, 2);
    const double before = bsn_cube_sediment_mass(cube);
    const Bsn_process_info info =
        run_once("xshore", xshore_labels(), cube);
    EXPECT_EQ(info.mass_added, 0);
    EXPECT_EQ(info.mass_lost, 0);
    EXPECT_EQ(bsn_cube_sediment_mass(cube), before);
    bsn_cube_destroy(cube);
  });
}

// In 3-D the diffusion process diffuses the whole grid.
TEST(ShelfChild, DiffusionOfA3dGrid) {
  sediment_test::in_child([] {
    bsn_mode_set(VARROW_MODE_3D);
    install(sand());
    Bsn_cube *cube = grid(3, 6, 100, 100, [](gint32 i, gint32 j) { return -2. - 3. * j - i; });
    const double before = bsn_cube_sediment_mass(cube);
    const double middle = bsn_cube_top_height(cube, 1, 3);
    const Bsn_process_info info = run_once("diffusion", diffusion_labels("10", "50"), cube);
    expect_balanced(info, before, bsn_cube_sediment_mass(cube), "diffusion");
    EXPECT_GT(info.mass_lost, 0);
    EXPECT_NE(bsn_cube_top_height(cube, 1, 3), middle);
    bsn_cube_destroy(cube);
  });
}

// In 3-D a river profile is spaced (1, (x res + y res) / 2), but what the
// river receives under SLOPE is the cut thickness over the columns' own
// area: the mass that left them.
TEST(ShelfChild, SlopeErosionIn3dHandsTheRiverWhatLeftTheColumns) {
  sediment_test::in_child([] {
    bsn_mode_set(VARROW_MODE_3D);
    install(sand());
    const double tops[] = {5, 3, 1, -1, -5};
    Bsn_cube *cube = grid(2, 5, 1000, 100, [&](gint32, gint32 j) { return tops[j]; });
    Bsn_river *river = add_river(cube);
    const double load = bsn_hydro_total_load(river->hydro.get());
    const double before = bsn_cube_sediment_mass(cube);
    const Bsn_process_info info =
        run_once("erosion", erosion_labels(), cube);
    // Columns (0, 0) and (0, 1) are cut down to 1 m: 6 m of sediment.
    EXPECT_NEAR(bsn_cube_top_height(cube, 0, 0), 1, 1e-12);
    EXPECT_NEAR(bsn_cube_top_height(cube, 0, 1), 1, 1e-12);
    EXPECT_NEAR(bsn_cube_top_height(cube, 1, 0), 5, 1e-12);
    expect_balanced(info, before, bsn_cube_sediment_mass(cube), "erosion");
    // Half sand, half the second type: their grains, kg per m^3 of deposit.
    const double sand = 2625. * (1850 - 1030) / (2625 - 1030);
    const double second = 2600. * (1800 - 1030) / (2600 - 1030);
    EXPECT_NEAR(info.mass_lost, 6. * 1000 * 100 * (sand + second) / 2, 1e-6 * info.mass_lost);
    EXPECT_NEAR(bsn_hydro_total_load(river->hydro.get()) - load, info.mass_lost,
                1e-9 * info.mass_lost);
    bsn_cube_destroy(cube);
  });
}

// With the mass tracking on, every process's reported masses explain the
// change of the basin's mass exactly.
class ShelfTracked : public varrow_test::TempDir {};

TEST_F(ShelfTracked, EveryProcessReportsWhatItChanged) {
  sediment_test::in_child([] {
    setenv("BSN_TRACK_MASS", "1", 1);
    install(sand());
    Bsn_cube *cube = basin();
    add_river(cube);
    bsn_cube_set_wave_height(cube, 2);
    bsn_cube_set_wave_period(cube, 8);
    bsn_cube_set_wave_length(cube, 100);

    Instance storms("storms", {{"wave height", "0.5"},
                               {"fraction of events to model", "1"},
                               {"average non-events?", "no"},
                               {"seed for random number generator", "42"}});
    std::vector<std::unique_ptr<Instance>> ps;
    ps.push_back(std::make_unique<Instance>("erosion", erosion_labels("diffusion")));
    ps.push_back(std::make_unique<Instance>("erosion", erosion_labels("slope", "1000", "1")));
    ps.push_back(std::make_unique<Instance>("diffusion", diffusion_labels()));
    ps.push_back(std::make_unique<Instance>("xshore", xshore_labels()));
    ps.push_back(std::make_unique<Instance>("squall", squall_labels()));
    // Two steps of 3 days: the second has the storms of the first.
    for (double age : {0., 3. / 365.}) {
      bsn_cube_set_time_step(cube, 3. / 365.);
      EXPECT_TRUE(storms.run_at(cube, age));
      for (const auto &i : ps) {
        EXPECT_TRUE(i->run(cube)) << i->p()->name;
        const Bsn_process_stats &st = i->p()->stats;
        EXPECT_NEAR(st.mass_after - st.mass_before, st.mass_added - st.mass_lost,
                    1e-9 * st.mass_before)
            << i->p()->name << " at " << age;
      }
    }
    EXPECT_EQ(g_slist_length(bsn_cube_storm_list(cube)), 3u);
    for (const auto &i : ps)
      EXPECT_GT(i->p()->stats.total_added + i->p()->stats.total_lost, 0)
          << i->p()->name << " moved nothing";
    bsn_cube_destroy(cube);
  });
}

// A storm of a month without a current (whose step would bound the time
// step) would move more than 10 m of clay in one step, which once ended the
// run: the model takes the step in shorter ones and the run goes on, the
// process reporting what it changed under the mass tracking.
TEST_F(ShelfTracked, CrossShoreStormTooLongForOneStepGoesOn) {
  sediment_test::in_child([] {
    setenv("BSN_TRACK_MASS", "1", 1);
    install(sediment_test::default_types());
    Bsn_cube *cube = make_profile(kBasin, 100, 5, {.2, .2, .2, .2, .2});
    Bsn_ocean_storm *month = bsn_ocean_storm_new();
    bsn_ocean_storm_set_val(month, 3);
    bsn_ocean_storm_set_duration(month, 30);
    set_ocean_storm_wave(month);
    bsn_cube_set_storm_list(cube, g_slist_prepend(NULL, month));
    Instance xshore("xshore", xshore_labels("1", "0"));
    EXPECT_TRUE(xshore.run(cube));
    const Bsn_process_stats &st = xshore.p()->stats;
    EXPECT_NEAR(st.mass_after - st.mass_before, st.mass_added - st.mass_lost,
                1e-9 * st.mass_before);
    EXPECT_GT(st.mass_added + st.mass_lost, 0);
    const std::vector<double> tops = tops_of(cube);
    bool moved = false;
    for (size_t j = 3; j < 12; ++j) moved = moved || fabs(tops[j] - kBasin[j]) > 1e-6;
    EXPECT_TRUE(moved);
    bsn_cube_destroy(cube);
  });
}

// With the mass tracking on, the river gains under DIFFUSION exactly what
// the columns lose, whether the land gains (the sand of its fill outweighs
// the silt set aside) or loses (much sand leaves at its seaward end), and
// in 3-D, where the profile's spacing is not the columns' own.
TEST_F(ShelfTracked, DiffusionErosionHandsTheRiverWhatLeftTheColumns) {
  struct Case {
    const char *what;
    bool is_3d;
    std::vector<double> tops;
    std::vector<double> f;
    double sign;  // of the columns' loss
  } cases[] = {
      {"the land gains", false, kBasin, {.5, .5}, -1},
      {"the land loses", false, {10, 9.9, 9.7, 5, 1, -2, -5, -10}, {.95, .05}, 1},
      {"3-D", true, {10, 9.9, 9.7, 5, 1, -2, -5, -10}, {.5, .5}, 0},
  };
  for (const Case &c : cases) {
    sediment_test::in_child([&c] {
      setenv("BSN_TRACK_MASS", "1", 1);
      bsn_mode_set(c.is_3d ? VARROW_MODE_3D : VARROW_MODE_2D);
      install(sand());
      Bsn_cube *cube = NULL;
      if (c.is_3d) {
        cube = grid(2, static_cast<gint32>(c.tops.size()), 1000, 100,
                    [&c](gint32, gint32 j) { return c.tops[static_cast<size_t>(j)]; });
      } else {
        cube = make_profile(c.tops, 100, 5, c.f, 1);
        bsn_cube_set_x_res(cube, 1000);
        bsn_cube_set_time_step(cube, 1);
      }
      Bsn_river *river = add_river(cube);
      const double load = bsn_hydro_total_load(river->hydro.get());
      Instance erosion("erosion", erosion_labels("diffusion"));
      EXPECT_TRUE(erosion.run(cube)) << c.what;
      const Bsn_process_stats &st = erosion.p()->stats;
      EXPECT_NEAR(st.mass_after - st.mass_before, st.mass_added - st.mass_lost,
                  1e-9 * st.mass_before)
          << c.what;
      const double loss = st.mass_lost - st.mass_added;
      EXPECT_GT(st.mass_lost, 0) << c.what;
      EXPECT_NEAR(bsn_hydro_total_load(river->hydro.get()) - load, loss, 1e-9 * st.mass_lost)
          << c.what;
      if (c.sign != 0) {
        EXPECT_GT(c.sign * loss, 0) << c.what;
      }
      bsn_cube_destroy(cube);
    });
  }
}
