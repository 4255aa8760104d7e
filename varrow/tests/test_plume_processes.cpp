// The "plume" and "hypopycnal plume" processes: their labels, the walk over
// the river mouths, and the plume's deposit in the rivers' suspension with
// the masses they report, checked by the mass tracker.
//
// Every test sets the mode and the environment sediment, so it runs in a
// child process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bsn.h"
#include "capture.h"
#include "child.h"
#include "runner_test.h"
#include "varrow_error.h"
#include "varrow_runners.h"
#include "varrow_test.h"

namespace {

constexpr double day = 1. / 365;  // years

// Sand (bed load), silt (9 per day, 1750 kg/m^3) and clay (2.4 per day,
// 1650 kg/m^3).
void install_sediment() {
  Bsn_sediment *s = bsn_sediment_new();
  struct {
    double size, rho_grain, rho_sat, lambda;
  } types[] = {{200, 2625, 1850, 50}, {40, 2550, 1750, 9}, {1, 2450, 1650, 2.4}};
  for (const auto &k : types) {
    Bsn_type t;
    t.grain_size = k.size;
    t.rho_grain = k.rho_grain;
    t.rho_sat = k.rho_sat;
    t.void_min = 0.1;
    t.diff_coef = 0.5;
    t.lambda = k.lambda;
    t.w_s = k.lambda * 1.74 * 7.5;
    bsn_sediment_add_type(s, &t);
  }
  bsn_sediment_set_env(s);
  bsn_sediment_destroy(s);
}

// A river of the given suspended concentrations (silt, clay), kg/m^3.
struct River_setup {
  double silt = 0.5, clay = 1.0;
  double velocity = 1, width = 105, depth = 2;  // 210 m^3/s
  double angle = G_PI / 2;
};

Bsn_hydro *hydro_of(const River_setup &r) {
  Bsn_hydro *h = bsn_hydro_new(2);
  bsn_hydro_set_velocity(h, r.velocity);
  bsn_hydro_set_width(h, r.width);
  bsn_hydro_set_depth(h, r.depth);
  bsn_hydro_set_nth_concentration(h, 0, r.silt);
  bsn_hydro_set_nth_concentration(h, 1, r.clay);
  return h;
}

// A basin of n_x by n_y columns of 100 m (x_res in 2-D) with a time step of
// one day, in the given mode; its floor lies at -depth under a sea at 0.
struct World {
  Bsn_cube *cube;
  explicit World(Varrow_mode mode, gint n_x = 10, gint n_y = 20, double x_res = 100,
                 double depth = 0) {
    bsn_mode_set(mode);
    install_sediment();
    cube = runner_test::basin(n_x, n_y, x_res, 100, 0.1,
                              std::vector<double>((size_t)(n_x * n_y), -depth));
    bsn_cube_set_sea_level(cube, 0);
    bsn_cube_set_time_step(cube, day);
  }
  ~World() {
    bsn_cube_destroy(cube);
    bsn_sediment_unset_env();
  }
  // A new trunk (the cube's) with a fresh suspended-sediment grid.
  Bsn_river *add_river(const River_setup &setup, const char *name = "Main") {
    Bsn_river *r = bsn_river_new(name);
    Bsn_hydro *h = hydro_of(setup);
    bsn_river_set_hydro(r, h);
    bsn_hydro_destroy(h);
    bsn_river_set_angle(r, setup.angle);
    Bsn_river *own = bsn_cube_add_trunk(cube, r);
    bsn_river_destroy(r);
    return own;
  }
  double suspended() const { return bsn_cube_sediment_mass_in_suspension(cube); }
};

// Labels by name, so that a test may change one; Instance takes them as a
// list.
using Labels = std::map<std::string, std::string>;

const Labels hypo_labels = {
    {"background ocean concentration", "0"},
    {"velocity of coastal current", "0"},
    {"maximum plume width", "1.2"},
    {"number of grid nodes in cross-shore", "1"},
    {"number of grid nodes in river mouth", "7"},
};
const Labels plume_labels = {{"Hyperpycnal plume model", "inflow"},
                             {"Hypopycnal plume model", "hypopycnal plume"}};

runner_test::Labels list(const Labels &labels) { return {labels.begin(), labels.end()}; }

// A "plume" parent with its "hypopycnal plume" child (and, when asked, an
// "inflow" child), rows of the program's process table.
struct Family {
  runner_test::Instance plume_instance, hypo_instance;
  std::unique_ptr<runner_test::Instance> inflow_instance;
  Bsn_process *plume, *hypo, *inflow = nullptr;

  explicit Family(const Labels &hypo_set = hypo_labels, bool with_inflow = false)
      : plume_instance("plume", list(plume_labels)),
        hypo_instance("hypopycnal plume", list(hypo_set)),
        plume(plume_instance.p()),
        hypo(hypo_instance.p()) {
    bsn_process_append_child(plume, hypo);
    if (with_inflow) {
      inflow_instance = std::make_unique<runner_test::Instance>("inflow", runner_test::Labels{});
      inflow = inflow_instance->p();
      bsn_process_append_child(plume, inflow);
    }
  }
  // One step: FALSE when the mass tracker (when on) found an error.
  gboolean step(Bsn_cube *cube) { return plume_instance.run(cube); }
};

// How many lines of a captured log hold exactly text after their level word.
int count(const varrow_test::Capture_log &log, const std::string &text) {
  int n = 0;
  for (const std::string &line : varrow_test::lines_of(log.text())) {
    const size_t colon = line.find(": ");
    n += colon != std::string::npos && line.substr(colon + 2) == text;
  }
  return n;
}

// The supply of a river over one day, kg.
double supply(const River_setup &r) {
  return (r.silt + r.clay) * r.velocity * r.width * r.depth * 86400;
}

// a within a relative rel of b; a failure shows both.
::testing::AssertionResult near(double a, double b, double rel) {
  if (std::fabs(a - b) <= rel * std::fabs(b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " is not within a relative " << rel << " of " << b;
}

// What f writes on standard error (a death test's child cannot take it
// with gtest's capture, which the death test holds).
template <typename F>
std::string stderr_of(F f) {
  varrow_test::Live_stderr err;
  f();
  fflush(stderr);
  return err.text();
}

class PlumeProcesses : public varrow_test::TempDir {};

TEST_F(PlumeProcesses, LabelsAreReadAndCheckedAtInit) {
  varrow_test::in_child([] {
    bsn_mode_set(VARROW_MODE_3D);
    GError *error = NULL;

    Labels missing = hypo_labels;
    missing.erase("velocity of coastal current");
    {
      runner_test::Instance p("hypopycnal plume", list(missing));
      EXPECT_TRUE(p.message().find("Label not found: velocity of coastal current") !=
                  std::string::npos)
          << "a missing label in 3-D";
    }
    {
      Labels word = hypo_labels;
      word["number of grid nodes in river mouth"] = "seven";
      runner_test::Instance p("hypopycnal plume", list(word));
      EXPECT_TRUE(p.message().find("number of grid nodes in river mouth: seven: ") == 0)
          << "a word for a number names the label and the value";
    }

    Labels bad = hypo_labels;
    bad["background ocean concentration"] = "-1";
    bad["maximum plume width"] = "0";
    bad["number of grid nodes in cross-shore"] = "0";
    bad["number of grid nodes in river mouth"] = "4";
    Utl_symbol_table *t = utl_symbol_table_new();
    for (const auto &[label, value] : bad) utl_symbol_table_insert(t, label.c_str(), value.c_str());
    Bsn_process *p = runner_test::bare("hypopycnal plume");
    EXPECT_EQ(init_plume_hypo(p, t, &error), FALSE) << "init with bad values";
    ASSERT_TRUE(error && error->domain == VARROW_ERROR && error->code == 0) << "one varrow error";
    EXPECT_EQ(
        std::string(error->message),
        "background ocean concentration: -1 kg/m^3: Ocean concentration positive\n"
        "maximum plume width: 0 km: Plume width positive\n"
        "number of grid nodes in cross-shore: 0: Plume ndx positive integer\n"
        "number of grid nodes in river mouth: 4: must be odd and from 3 to 21");
    g_clear_error(&error);
    g_set_error_literal(&error, VARROW_ERROR, 3, "earlier");
    EXPECT_EQ(init_plume_hypo(p, t, &error), FALSE) << "init with an error already set";
    EXPECT_EQ(std::string(error->message), std::string("earlier")) << "the earlier error stays";
    g_clear_error(&error);
    utl_symbol_table_destroy(t);
    bsn_process_destroy(p);

    // The parent: both names are required, and a missing one is a failure.
    t = utl_symbol_table_new();
    utl_symbol_table_insert(t, "Hypopycnal plume model", "hypopycnal plume");
    p = runner_test::bare("plume");
    EXPECT_EQ(init_plume(p, t, &error), FALSE) << "init_plume without its hyperpycnal model";
    EXPECT_TRUE(error && strstr(error->message, "Label not found: Hyperpycnal plume model"))
        << "the missing label";
    g_clear_error(&error);
    bsn_process_destroy(p);
    utl_symbol_table_insert(t, "Hyperpycnal plume model", "ondrel");
    p = runner_test::bare("plume");
    EXPECT_EQ(init_plume(p, t, &error), TRUE) << "init_plume with both";
    auto *data = static_cast<Plume_data *>(bsn_process_user_data(p));
    EXPECT_EQ(data->hyper_name, std::string("ondrel")) << "the hyperpycnal model";
    EXPECT_EQ(data->hypo_name, std::string("hypopycnal plume")) << "the hypopycnal model";
    utl_symbol_table_destroy(t);
    bsn_process_destroy(p);
  });
}

TEST_F(PlumeProcesses, ASectionNeedsNoCurrent) {
  varrow_test::in_child([] {
    bsn_mode_set(VARROW_MODE_2D);
    Labels section = hypo_labels;
    section.erase("velocity of coastal current");
    runner_test::Instance p("hypopycnal plume", list(section));
    EXPECT_TRUE(p.error() == NULL) << "init in 2-D without a current";
  });
}

TEST_F(PlumeProcesses, ThePlumeGoesIntoTheRiversSuspension) {
  varrow_test::in_child([] {
    setenv("BSN_TRACK_MASS", "1", 1);
    World w(VARROW_MODE_3D);
    const River_setup setup;
    Bsn_river *river = w.add_river(setup);
    Family f;
    const double columns_before = bsn_cube_sediment_mass(w.cube);
    EXPECT_TRUE(f.step(w.cube)) << "the mass tracker agrees";
    // One day of 210 m^3/s at 1.5 kg/m^3, all of it on the grid: the plume
    // points up the j axis and lies inside the 20 by 40 cells.
    EXPECT_TRUE(near(f.hypo->stats.total_added, supply(setup), 1e-12)) << "added: the supply";
    EXPECT_NEAR(f.hypo->stats.total_lost, 0, 1e-5 * supply(setup)) << "lost: nothing";
    EXPECT_TRUE(near(w.suspended(), supply(setup), 1e-5)) << "in suspension";
    EXPECT_EQ(f.plume->stats.total_added, 0.0) << "the parent adds nothing itself";
    EXPECT_EQ(f.plume->stats.total_lost, 0.0) << "the parent loses nothing itself";
    EXPECT_EQ(bsn_cube_sediment_mass(w.cube), columns_before) << "the columns are left alone";

    // The deposit: plume cells offshore of the mouth, none behind it.
    Bsn_cell_grid *susp = bsn_cube_in_suspension(w.cube, river);
    double behind = 0, facies = 0;
    for (gint i = -10; i < 10; ++i)
      for (gint j = -20; j < 20; ++j) {
        const Bsn_cell *cell = bsn_cell_grid_val(susp, i, j);
        if (j < -1) behind += bsn_cell_size(cell);
        if (bsn_cell_size(cell) > 0) facies += cell->facies == 0x02 ? 0 : 1;
      }
    EXPECT_EQ(behind, 0.0) << "nothing behind the mouth";
    EXPECT_EQ(facies, 0.0) << "every plume cell marked as plume deposit";
    const Bsn_cell *near_mouth = bsn_cell_grid_val(susp, 0, 1);
    EXPECT_TRUE(bsn_cell_size(near_mouth) > 0) << "a deposit off the mouth";
    EXPECT_EQ(bsn_cell_nth_fraction(near_mouth, 0), 0.0) << "no bed load in suspension";
  });
}

TEST_F(PlumeProcesses, ASectionKeepsThePlumeInTheMouthsRow) {
  varrow_test::in_child([] {
    setenv("BSN_TRACK_MASS", "1", 1);
    World w(VARROW_MODE_2D, 1, 40, 1000);
    River_setup setup;
    setup.angle = 0;  // a section faces +y whatever the river's angle
    Bsn_river *river = w.add_river(setup);
    Labels section = hypo_labels;
    section.erase("velocity of coastal current");
    section["maximum plume width"] = "0.8";
    Family f(section);
    EXPECT_TRUE(f.step(w.cube)) << "the mass tracker agrees";
    EXPECT_TRUE(near(w.suspended(), supply(setup), 1e-5)) << "the whole supply in suspension";
    Bsn_cell_grid *susp = bsn_cube_in_suspension(w.cube, river);
    double other_row = 0, mouth_row = 0;
    for (gint j = -40; j < 40; ++j) {
      other_row += bsn_cell_sediment_mass(bsn_cell_grid_val(susp, -1, j));
      mouth_row += bsn_cell_sediment_mass(bsn_cell_grid_val(susp, 0, j));
    }
    EXPECT_EQ(other_row, 0.0) << "nothing beside the section";
    EXPECT_TRUE(near(mouth_row * 1000 * 100, supply(setup), 1e-5)) << "all over the section";
  });
}

TEST_F(PlumeProcesses, ThePlumeIsCentredOnTheMouthAndBendsWithTheCurrent) {
  // A river along the axes and a diagonal of a basin of 100-m cells, the
  // current 0 or 0.2 m/s either way.  A positive current flows a quarter
  // turn from the river's direction toward +y from +x: toward -x for a
  // river along +y.  `side` is where the deposit's centroid lies across the
  // river: on its axis, or toward the current.
  struct Case {
    const char *river;
    double angle;
    const char *current;
    int side;
  } cases[] = {
      {"+y", G_PI / 2, "0", 0},     {"+x", 0, "0", 0},        {"-x", G_PI, "0", 0},
      {"-y", -G_PI / 2, "0", 0},    {"+x+y", G_PI / 4, "0", 0},
      {"+y", G_PI / 2, "0.2", 1},   {"+y", G_PI / 2, "-0.2", -1},
      {"+x", 0, "0.2", 1},          {"-y", -G_PI / 2, "-0.2", -1},
      {"+x+y", G_PI / 4, "0.2", 1}, {"+x+y", G_PI / 4, "-0.2", -1},
  };
  for (const Case &k : cases) {
    const std::string what = std::string(k.river) + " in " + k.current;
    varrow_test::in_child([&k, &what] {
      setenv("BSN_TRACK_MASS", "1", 1);
      World w(VARROW_MODE_3D, 40, 40);
      River_setup slow;  // turns within the grid
      slow.velocity = 0.3;
      slow.angle = k.angle;
      Bsn_river *river = w.add_river(slow);
      Labels set = hypo_labels;
      set["velocity of coastal current"] = k.current;
      set["maximum plume width"] = "4";
      Family f(set);
      EXPECT_TRUE(f.step(w.cube)) << what << ": the mass tracker agrees";

      // The suspension is indexed from the mouth's column; cells are 100 m
      // both ways, so offsets are in cells.
      Bsn_cell_grid *susp = bsn_cube_in_suspension(w.cube, river);
      double mass = 0, along = 0, across = 0, behind = 0;
      for (gint i = -40; i < 40; ++i)
        for (gint j = -40; j < 40; ++j) {
          const double m = bsn_cell_mass(bsn_cell_grid_val(susp, i, j));
          const double a = std::cos(k.angle) * i + std::sin(k.angle) * j;
          mass += m;
          along += m * a;
          across += m * (std::cos(k.angle) * j - std::sin(k.angle) * i);
          if (a < -1e-9) behind += m;
        }
      along /= mass;
      across /= mass;
      if (k.side == 0) {
        // A still sea: the deposit mirrors itself cell by cell in the
        // river's axis, so its centroid is off the axis only by the rounding
        // of the sums over 6400 cells, some 1e-12 of a cell.  A centre
        // misplaced by the mapping would show as half a cell or more.
        EXPECT_NEAR(across, 0, 1e-9) << what << ": on the river's axis";
        EXPECT_EQ(behind, 0) << what << ": nothing behind the mouth";
        EXPECT_GT(along, 10) << what << ": out along the river";
      } else {
        EXPECT_GT(across * k.side, 5) << what << ": toward where the current flows";
      }
    });
  }
}

TEST_F(PlumeProcesses, ASectionRainsAllThePlumeLaysOverIt) {
  // A section of 40 columns whose mouth is its first column, under 40 m of
  // water: every cell of the plume over the section lies over a column.  A
  // plume narrower than the section's row, and one that spreads over seven
  // rows of its width.
  struct Case {
    double x_res;
    const char *width;
  } cases[] = {{1000, "0.8"}, {200, "1.2"}};
  for (const Case &k : cases) {
    varrow_test::in_child([&k] {
      setenv("BSN_TRACK_MASS", "1", 1);
      World w(VARROW_MODE_2D, 1, 40, k.x_res, 40);
      const River_setup setup;
      Bsn_river *river = w.add_river(setup);
      Labels section = hypo_labels;
      section.erase("velocity of coastal current");
      section["maximum plume width"] = k.width;
      Family f(section);
      runner_test::Instance bbl("bbl",
                                {{"algorithm", "none"}, {"external sediment source file", "none"}});
      const double columns = bsn_cube_sediment_mass(w.cube);

      EXPECT_TRUE(f.step(w.cube)) << k.x_res << ": the mass tracker agrees with the plume";
      const double deposit = w.suspended();
      EXPECT_TRUE(near(deposit, supply(setup), 1e-9)) << k.x_res << ": the whole supply";
      double beside = 0;
      for (gint j = -40; j < 40; ++j)
        beside += bsn_cell_sediment_mass(bsn_cell_grid_val(bsn_cube_in_suspension(w.cube, river), -1, j));
      EXPECT_EQ(beside, 0.0) << k.x_res << ": nothing in the row beside the section";

      EXPECT_TRUE(bbl.run(w.cube)) << k.x_res << ": the mass tracker agrees with the rain";
      EXPECT_TRUE(near(bsn_cube_sediment_mass(w.cube) - columns, deposit, 1e-9)) << k.x_res << ": rained";
      EXPECT_NEAR(bbl.p()->stats.total_lost, 0, 1e-9 * deposit) << k.x_res << ": lost";
    });
  }
}

TEST_F(PlumeProcesses, EveryLeafRiverGetsItsPlume) {
  varrow_test::in_child([] {
    setenv("BSN_TRACK_MASS", "1", 1);
    World w(VARROW_MODE_3D);
    River_setup a, b;
    b.clay = 2;
    w.add_river(a, "A");
    w.add_river(b, "B");
    Family f;
    EXPECT_TRUE(f.step(w.cube)) << "the mass tracker agrees";
    EXPECT_EQ(f.hypo->run_count, 2) << "two plumes";
    EXPECT_TRUE(near(f.hypo->stats.total_added, supply(a) + supply(b), 1e-12)) << "both supplies";
    EXPECT_TRUE(near(w.suspended(), supply(a) + supply(b), 1e-5)) << "both in suspension";
  });
}

TEST_F(PlumeProcesses, ChildrenAreFoundWhateverTheirNamesCaseAndBlanks) {
  varrow_test::in_child([] {
    World w(VARROW_MODE_3D);
    w.add_river(River_setup());
    // An unquoted value loses its blanks in a process file.
    for (const char *name : {"hypopycnalplume", "Hypopycnal Plume", "HYPOPYCNAL PLUME"}) {
      Labels names = plume_labels;
      names["Hypopycnal plume model"] = name;
      runner_test::Instance plume("plume", list(names));
      runner_test::Instance hypo("hypopycnal plume", list(hypo_labels));
      bsn_process_append_child(plume.p(), hypo.p());
      plume.run(w.cube);
      EXPECT_EQ(hypo.p()->run_count, 1) << name;
    }
  });
}

TEST_F(PlumeProcesses, DenseRiversGoToTheHyperpycnalChild) {
  varrow_test::in_child([] {
    World w(VARROW_MODE_3D);
    River_setup dense;  // 1000 + 45.5 kg/m^3 is above 1.01 * 1030
    dense.silt = 20;
    dense.clay = 25.5;
    w.add_river(dense);
    {
      Family f;  // "inflow" is named but there is none
      f.step(w.cube);
      EXPECT_EQ(f.hypo->run_count, 1) << "the hypopycnal child takes every river";
    }
    {
      Family f(hypo_labels, true);
      f.step(w.cube);
      EXPECT_EQ(f.hypo->run_count, 0) << "no hypopycnal plume for a dense river";
      EXPECT_EQ(f.inflow->run_count, 1) << "the hyperpycnal child runs";
      EXPECT_TRUE(bsn_process_use(f.hypo, plume_hydro_data_quark()) == NULL) << "the loan returned";
    }
  });
}

TEST_F(PlumeProcesses, AnUnchangedRiverReusesItsPlumeForTheNewStep) {
  varrow_test::in_child([] {
    setenv("BSN_TRACK_MASS", "1", 1);
    World w(VARROW_MODE_3D);
    River_setup setup;
    Bsn_river *river = w.add_river(setup);
    Family f;
    varrow_test::Capture_log model;  // the model's sizing logs "Increased grid size!"
    const char *sized = "Increased grid size!";

    EXPECT_TRUE(f.step(w.cube)) << "first step";
    EXPECT_EQ(count(model, sized), 1) << "the first plume is computed";
    // The same river over a step twice as long: the saved rates, twice.
    bsn_cube_set_time_step(w.cube, 2 * day);
    const double before = w.suspended();
    EXPECT_TRUE(f.step(w.cube)) << "second step";
    EXPECT_EQ(count(model, sized), 1) << "the second reuses it";
    EXPECT_TRUE(near(w.suspended() - before, 2 * supply(setup), 1e-5)) << "two days of supply";
    EXPECT_TRUE(near(f.hypo->stats.total_added, 3 * supply(setup), 1e-12)) << "added over both";

    // Any change of the river makes a new plume, a small one too.
    Bsn_hydro *h = bsn_river_hydro(river);
    bsn_hydro_set_velocity(h, 1.05);
    bsn_river_set_hydro(river, h);
    bsn_hydro_destroy(h);
    EXPECT_TRUE(f.step(w.cube)) << "third step";
    EXPECT_EQ(count(model, sized), 2) << "a 5 per cent faster river is a new plume";
  });
}

// Sets the river's record to that of a setup and its angle.
void set_river(Bsn_river *river, const River_setup &r) {
  Bsn_hydro *h = hydro_of(r);
  bsn_river_set_hydro(river, h);
  bsn_hydro_destroy(h);
  bsn_river_set_angle(river, r.angle);
}

// Every cell of a suspended-sediment grid: thickness, fractions, facies.
std::vector<double> cells_of(const Bsn_cell_grid *g) {
  std::vector<double> v;
  for (gint64 i = utl_grid_low_x(g); i < utl_grid_low_x(g) + utl_grid_n_x(g); ++i)
    for (gint64 j = utl_grid_low_y(g); j < utl_grid_low_y(g) + utl_grid_n_y(g); ++j) {
      const Bsn_cell *c = bsn_cell_grid_val(g, i, j);
      v.push_back(bsn_cell_size(c));
      for (gint64 k = 0; k < bsn_cell_n_types(c); ++k) v.push_back(bsn_cell_nth_fraction(c, k));
      v.push_back(c->facies);
    }
  return v;
}

TEST_F(PlumeProcesses, AKeptPlumeLaysWhatAFreshOneLays) {
  // Two rivers in turn, over steps of one and two days, in 3-D turned into
  // new directions as well: one instance runs every step and keeps its
  // plumes, a fresh instance, which has none, runs each step again on the
  // same river.  The deposits and the masses reported are the same to the
  // bit: a kept plume is the very numbers that computing it gives, and its
  // turn into a new direction the turn a fresh plume takes.
  for (Varrow_mode mode : {VARROW_MODE_3D, VARROW_MODE_2D}) {
    varrow_test::in_child([mode] {
      setenv("BSN_TRACK_MASS", "1", 1);
      const bool section = mode == VARROW_MODE_2D;
      World w(mode, section ? 1 : 20, 40, section ? 1000 : 100);
      River_setup dry, wet;
      wet.silt = 1.5;
      wet.clay = 2.5;
      wet.velocity = 1.4;
      wet.width = 140;
      wet.depth = 3;
      const struct {
        const River_setup *river;
        double angle, days;
      } steps[] = {{&dry, G_PI / 2, 1}, {&wet, G_PI / 2, 2}, {&dry, 1.0, 2},
                   {&wet, 2.5, 1},      {&dry, 1.0, 1},      {&wet, -0.5, 2}};
      Bsn_river *river = w.add_river(dry);
      Labels set = hypo_labels;
      if (section) set.erase("velocity of coastal current");
      set["maximum plume width"] = "0.8";
      Family kept(set);
      varrow_test::Capture_log model;
      Bsn_cell_grid *susp = bsn_cube_in_suspension(w.cube, river);
      // The fresh instances' masses summed as the kept one sums its own.
      double added = 0, lost = 0;
      for (const auto &s : steps) {
        River_setup r = *s.river;
        r.angle = s.angle;
        set_river(river, r);
        bsn_cube_set_time_step(w.cube, s.days * day);
        bsn_cell_grid_clear(susp);
        EXPECT_TRUE(kept.step(w.cube)) << "the mass tracker agrees";
        const std::vector<double> from_kept = cells_of(susp);
        bsn_cell_grid_clear(susp);
        Family fresh(set);
        EXPECT_TRUE(fresh.step(w.cube)) << "the mass tracker agrees";
        EXPECT_EQ(from_kept, cells_of(susp)) << s.angle << " " << s.days;
        added += fresh.hypo->stats.total_added;
        lost += fresh.hypo->stats.total_lost;
        EXPECT_EQ(kept.hypo->stats.total_added, added);
        EXPECT_EQ(kept.hypo->stats.total_lost, lost);
        EXPECT_GT(w.suspended(), 0.5 * s.days * supply(*s.river)) << "a plume laid";
      }
      // Two plumes for the instance that keeps them, one a step for the
      // fresh ones.
      EXPECT_EQ(count(model, "Increased grid size!"), 2 + 6);
    });
  }
}

TEST_F(PlumeProcesses, AnyChangeOfTheRiverIsANewPlume) {
  // Each input of the river changed alone makes a new plume, however
  // small the change; the first river again takes its kept plume.  The
  // plumes of the last 16 distinct rivers are kept: after 16 others the
  // first is computed anew, the last is still kept.
  varrow_test::in_child([] {
    setenv("BSN_TRACK_MASS", "1", 1);
    World w(VARROW_MODE_3D);
    const River_setup first;
    Bsn_river *river = w.add_river(first);
    Family f;
    varrow_test::Capture_log model;
    const auto plumes = [&] { return count(model, "Increased grid size!"); };
    const auto step_with = [&](const River_setup &r) {
      set_river(river, r);
      EXPECT_TRUE(f.step(w.cube)) << "the mass tracker agrees";
    };
    step_with(first);
    EXPECT_EQ(plumes(), 1);

    struct Change {
      const char *what;
      double River_setup::*field;
      double value;
    } changes[] = {
        {"silt", &River_setup::silt, 0.5000001}, {"clay", &River_setup::clay, 1.1},
        {"velocity", &River_setup::velocity, 1.01}, {"width", &River_setup::width, 106},
        {"depth", &River_setup::depth, 2.02},
    };
    int expected = 1;
    for (const Change &c : changes) {
      River_setup r = first;
      r.*c.field = c.value;
      step_with(r);
      EXPECT_EQ(plumes(), ++expected) << c.what << ": a new plume";
      step_with(first);
      EXPECT_EQ(plumes(), expected) << c.what << ": the first river's plume is kept";
    }

    River_setup other = first;
    for (int k = 1; k <= 16; ++k) {
      other.velocity = 1 + 0.0001 * k;
      step_with(other);
    }
    EXPECT_EQ(plumes(), expected + 16);
    step_with(other);
    EXPECT_EQ(plumes(), expected + 16) << "the last river's plume is kept";
    step_with(first);
    EXPECT_EQ(plumes(), expected + 17) << "the first river's plume made room";
  });
}

TEST_F(PlumeProcesses, ANewCurrentIsANewPlume) {
  varrow_test::in_child([] {
    setenv("BSN_TRACK_MASS", "1", 1);
    World w(VARROW_MODE_3D, 20, 40);
    River_setup slow;  // turns within the grid
    slow.velocity = 0.3;
    w.add_river(slow);
    Labels set = hypo_labels;
    set["velocity of coastal current"] = "UNIFORM=0.2,0.3";
    set["maximum plume width"] = "4";
    Family f(set);
    varrow_test::Capture_log model;
    for (int step = 1; step <= 2; ++step) EXPECT_TRUE(f.step(w.cube)) << "the mass tracker agrees";
    EXPECT_EQ(count(model, "Increased grid size!"), 2) << "a plume for every current";
    EXPECT_EQ(count(model, "Subroutine PLUME returned an error."), 0) << "both plumes made";
    EXPECT_TRUE(near(w.suspended(), 2 * supply(slow), 1e-5)) << "both in suspension";
  });
}

TEST_F(PlumeProcesses, AFailedPlumeLosesItsSupplyAndIsNeverReused) {
  varrow_test::in_child([] {
    setenv("BSN_TRACK_MASS", "1", 1);
    World w(VARROW_MODE_3D);
    River_setup fast;  // 1.5e6 m^3/s: out of the model's range
    fast.velocity = 3;
    fast.width = 10000;
    fast.depth = 50;
    w.add_river(fast);
    Family f;
    varrow_test::Capture_log warnings;
    for (int step = 1; step <= 2; ++step) {
      gboolean balanced = FALSE;
      const std::string err = stderr_of([&] { balanced = f.step(w.cube); });
      EXPECT_TRUE(balanced) << "the mass tracker agrees";
      EXPECT_TRUE(err.find("The river discharge is out of range") != std::string::npos)
          << "the model ran and refused the river";
      EXPECT_EQ(count(warnings, "Subroutine PLUME returned an error."), step) << "the warning";
    }
    EXPECT_EQ(w.suspended(), 0.0) << "nothing in suspension";
    EXPECT_TRUE(near(f.hypo->stats.total_added, 2 * supply(fast), 1e-12)) << "added: the supply";
    EXPECT_TRUE(near(f.hypo->stats.total_lost, 2 * supply(fast), 1e-12)) << "lost: all of it";
  });
}

TEST_F(PlumeProcesses, AThinGrainIsLostAndTheOthersPlumed) {
  varrow_test::in_child([] {
    setenv("BSN_TRACK_MASS", "1", 1);
    World w(VARROW_MODE_3D);
    River_setup setup;
    setup.silt = 0.0005;
    w.add_river(setup);
    Family f;
    EXPECT_TRUE(f.step(w.cube)) << "the mass tracker agrees";
    const double silt = 0.0005 * 210 * 86400, clay = 1.0 * 210 * 86400;
    EXPECT_TRUE(near(f.hypo->stats.total_added, silt + clay, 1e-12)) << "added: both grains";
    EXPECT_TRUE(near(f.hypo->stats.total_lost, silt, 1e-3)) << "lost: the silt";
    EXPECT_TRUE(near(w.suspended(), clay, 1e-5)) << "in suspension: the clay";
  });
}

TEST_F(PlumeProcesses, ACurrentIsAtLeastFiveCentimetresASecond) {
  varrow_test::in_child([] {
    struct Case {
      const char *current, *logged;
    } cases[] = {
        {"0.01", "0.050000"}, {"-0.01", "-0.050000"}, {"0", "0.000000"}, {"0.2", "0.200000"}};
    World w(VARROW_MODE_3D, 20, 40);
    River_setup setup;
    setup.velocity = 0.3;  // a slow river turns within the grid
    w.add_river(setup);
    for (const Case &k : cases) {
      Labels set = hypo_labels;
      set["velocity of coastal current"] = k.current;
      set["maximum plume width"] = "4";
      Family f(set);
      varrow_test::Capture_log log("hypopycnal plume");
      stderr_of([&] { f.step(w.cube); });
      EXPECT_EQ(count(log, std::string("current velocity (m/s): ") + k.logged), 1) << k.current;
    }
  });
}

}  // namespace

