// The "isostasy" process: its plate parameters, the flexure of a beam on a
// cross-section and of a plate under the change of load, the release over
// the relaxation time, and the bases kept clear of what is not a number.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bsn.h"
#include "capture.h"
#include "child.h"
#include "column_process_test.h"
#include "subside.h"
#include "utl_num_bessel.h"
#include "varrow_error.h"
#include "varrow_runners.h"

namespace {

using column_process_test::Labels;
using varrow_test::Capture_log;

constexpr double kMantleWeight = 3300 * 9.81;

Labels plate(const char *eet, const char *relaxation = "0", const char *youngs = "7e10") {
  return {{"effective elastic thickness", eet},
          {"Youngs modulus", youngs},
          {"relaxation time", relaxation}};
}

class Isostasy : public column_process_test::Fixture {
 protected:
  void run_at(Bsn_process *p, double age) {
    bsn_cube_set_age(cube_, age);
    bsn_process_run_now(p, cube_);
  }
  // The load added to column id by a new 2 m cell of bed load, less that of
  // the water it takes the place of, Pa.
  double load_on(gint64 id) {
    Utl_dbl_grid *before = bsn_cube_load_grid(cube_, NULL);
    deposit(id, 1, {1}, 2.);
    Utl_dbl_grid *after = bsn_cube_load_grid(cube_, NULL);
    const gint n_y = bsn_cube_n_y(cube_);
    const double d =
        utl_dbl_grid_val(after, id / n_y, id % n_y) - utl_dbl_grid_val(before, id / n_y, id % n_y);
    utl_grid_destroy(before, TRUE);
    utl_grid_destroy(after, TRUE);
    return d;
  }
  // Every base moved down by how much since `from`.
  std::vector<double> lowered(const std::vector<double> &from) const {
    std::vector<double> z = bases();
    for (size_t k = 0; k < z.size(); ++k) z[k] = from[k] - z[k];
    return z;
  }
};

TEST_F(Isostasy, ThePlateNeedsThicknessAndStiffness) {
  GError *error = NULL;
  process("isostasy", plate("0", "-1", "0"), &error);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, VARROW_ERROR, VARROW_ERROR_BAD_PARAM));
  EXPECT_STREQ(error->message,
               "effective elastic thickness: 0 m: must be above 0 and at most 1e+06\n"
               "Youngs modulus: 0 Pa: must be above 0 and at most 1e+12\n"
               "relaxation time: -1 years: must be from 0 to 1e+10");
  g_clear_error(&error);
  process("isostasy", plate("-5e3", "0", "7e10"), &error);
  EXPECT_STREQ(error ? error->message : "",
               "effective elastic thickness: -5e3 m: must be above 0 and at most 1e+06");
  g_clear_error(&error);
  process("isostasy", {{"Youngs modulus", "7e10"}}, &error);
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error->message,
               "Label not found: effective elastic thickness\nLabel not found: relaxation time");
  g_clear_error(&error);
  process("isostasy", plate("25e3", "0"), &error);
  EXPECT_EQ(error, nullptr);
}

// The deflection of an infinite beam on a foundation of the weight k
// (N/m^3) at the distance y from a line load v (N/m): with the flexure
// parameter alpha, v / (2 alpha k) e^-x (cos x + sin x), x = |y| / alpha.
double hetenyi(double v, double y, double alpha, double k = kMantleWeight) {
  const double x = std::fabs(y) / alpha;
  return v / (2 * alpha * k) * std::exp(-x) * (std::cos(x) + std::sin(x));
}

// A cross-section of 101 columns 1 km apart, on land: the flexure works on
// 21 nodes 5 km apart, node q standing on column 5 q.
class Section : public Isostasy {
 protected:
  void SetUp() override {
    Isostasy::SetUp();
    make();
  }
  void make() {
    cube(1, 101, 1000, 1000, 100);
    for (gint64 id = 0; id < 101; ++id) deposit(id, 3, {1});
  }
  // The beam's deflection at column 5 q under the line load of a pressure
  // dp on the 1 km of column 50 (node 10).
  static double beam(double dp, gint q, double alpha) {
    return hetenyi(dp * 1000, (q - 10) * 5000., alpha);
  }
};

TEST_F(Section, ALineLoadBendsTheSectionAsABeam) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_2D);
    setenv("BSN_TRACK_MASS", "1", 1);
    Bsn_process *p = process("isostasy", plate("5e3"));
    const std::vector<double> start = bases();
    // The first run takes its reference load and moves nothing.
    run_at(p, 0);
    EXPECT_EQ(bases(), start) << ("first run");
    const double dp = load_on(50);
    const double mass = bsn_cube_mass(cube_);
    run_at(p, 10);
    EXPECT_TRUE(!bsn_process_error(p)) << ("mass balance");
    const double alpha = get_flexure_parameter(1, 5e3, 7e10);
    const std::vector<double> down = lowered(start);
    for (gint q = 0; q <= 20; ++q) {
      const double expected = beam(dp, q, alpha);
      if (std::fabs(down[5 * q] - expected) > 1e-6 * beam(dp, 10, alpha))
        ADD_FAILURE() << ("node " + std::to_string(q) + ": " + std::to_string(down[5 * q]) + " for " +
               std::to_string(expected));
    }
    EXPECT_TRUE(down[50] > 0 && down[0] < 0) << ("down under the load, a forebulge at the end");
    // The cube unchanged since: nothing more moves.
    const std::vector<double> now = bases();
    run_at(p, 20);
    EXPECT_EQ(bases(), now) << ("unchanged cube");
    EXPECT_EQ(bsn_cube_mass(cube_), mass) << ("mass");
  });
}

TEST_F(Section, EveryColumnsLoadCountsOnceAndAtItsPlace) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_2D);
    // A stiff plate (alpha 58.9 km against nodes 5 km apart): a column's
    // load shared between the two nodes around it bends the beam as the
    // same load at the column, to a share (5 km / alpha)^2 / 4 of it.
    const double alpha = get_flexure_parameter(1, 25e3, 7e10);
    for (gint64 column : {50, 51, 52, 54}) {
      SCOPED_TRACE(column);
      make();
      Bsn_process *p = process("isostasy", plate("25e3"));
      const std::vector<double> start = bases();
      run_at(p, 0);
      const double v = load_on(column) * 1000;
      run_at(p, 10);
      const std::vector<double> down = lowered(start);
      const double peak = hetenyi(v, 0, alpha);
      for (gint64 at : {column, gint64{0}, gint64{100}})
        EXPECT_NEAR(down[at], hetenyi(v, (at - column) * 1000., alpha), 5e-3 * peak) << at;
    }
  });
}

// A cross-section under 500 m of sea, of 401 columns 200 m apart on a thin
// plate: 81 nodes 1 km apart, alpha some 6 km with the sea's water filling
// the trough.  New sediment, 2 m of it, lies on the columns listed.
class Sea_section : public Isostasy {
 protected:
  void make() {
    cube(1, 401, 200, 200, -500);
    for (gint64 id = 0; id < 401; ++id) deposit(id, 3, {1});
  }
  // Lays the new sediment on the columns of ids; its load on each (the
  // same on all), less the weight of the water it took the place of (the
  // cube's load holds the water's), Pa.
  double lay(const std::vector<gint64> &ids) {
    double net = 0;
    for (gint64 id : ids) net = load_on(id);
    return net;
  }
};

TEST_F(Sea_section, NewSedimentUnderTheSeaLowersTheBasementUnderIt) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_2D);
    const double eet = 1e3, youngs = 7e10;
    // The trough fills with sea water: the foundation weighs
    // (rho_m - rho_sea water) g.
    const double k = (3300 - bsn_rho_sea_water()) * 9.81;
    const double alpha = std::pow(4 * youngs * eet * eet * eet / 11.25 / k, 0.25);
    struct Case {
      const char *name;
      gint64 first, last;  // the columns laid on
    };
    const Case cases[] = {{"the whole section", 0, 400},
                          {"its last five columns", 396, 400},
                          {"its middle column", 200, 200}};
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      make();
      Bsn_process *p = process("isostasy", plate("1e3"));
      const std::vector<double> start = bases();
      run_at(p, 0);
      std::vector<gint64> ids;
      for (gint64 id = c.first; id <= c.last; ++id) ids.push_back(id);
      const double q = lay(ids);
      run_at(p, 10);
      const std::vector<double> down = lowered(start);
      for (gint64 id : ids) EXPECT_GT(down[id], 0) << id;
      // The passes stop within 1 % of the water's share.
      if (c.first == 0) {  // far from the ends: the local balance
        EXPECT_NEAR(down[200], q / k, 0.01 * q / k);
      } else if (c.first == 200) {
        const double w = hetenyi(q * 200, 0, alpha, k);
        EXPECT_NEAR(down[200], w, 0.01 * w);
      }
    }
  });
}

TEST_F(Isostasy, TheSeaBeyondTheEndOfASectionChangesWithTheSeaLevelAlone) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_2D);
    // Two columns 1 m apart: their own loads bend the beam next to nothing,
    // the sea beyond their end by rho_sea water / (2 rho_m) of its change
    // of depth over the end's sea floor (the load's edge half a metre
    // beyond the end, e^-x cos x = 1 to 1e-4).
    const double alpha = get_flexure_parameter(1, 5e3, 7e10);
    const double per_metre = bsn_rho_sea_water() / (2 * 3300.);
    struct Case {
      const char *name;
      double top, from, to;  // the end's sea floor and the sea level, m
      bool sediment;         // 2 m laid on both columns
      double beyond;         // the change of the sea's depth beyond the end, m
    };
    const Case cases[] = {
        {"a rising sea", -100, 0, 5, false, 5},
        {"a falling sea", -100, 0, -5, false, -5},
        {"a sea falling below the end's floor", -3, 0, -5, false, -3},
        {"sediment laid at the end", -100, 0, 0, true, 0},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      cube(1, 2, 1, 1, c.top - 1);
      for (gint64 id = 0; id < 2; ++id) deposit(id, 1, {1});
      bsn_cube_set_sea_level(cube_, c.from);
      Bsn_process *p = process("isostasy", plate("5e3"));
      const std::vector<double> start = bases();
      run_at(p, 0);
      double own = 0;  // the columns' own line load, N/m
      if (c.sediment)
        for (gint64 id = 0; id < 2; ++id) own += load_on(id);
      bsn_cube_set_sea_level(cube_, c.to);
      run_at(p, 10);
      const double expected = c.beyond * per_metre + hetenyi(own, 0, alpha);
      const double down = lowered(start)[1];
      EXPECT_NEAR(down, expected, 2e-3 * std::fabs(expected)) << down;
      if (c.sediment) {
        EXPECT_GT(down, 0);
      }
    }
  });
}

TEST_F(Section, TheRelaxationTimeReleasesTheDeflectionStepByStep) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_2D);
    Bsn_process *p = process("isostasy", plate("5e3", "10"));
    const std::vector<double> start = bases();
    run_at(p, 0);
    const double full = beam(load_on(50), 10, get_flexure_parameter(1, 5e3, 7e10));
    // 10 years of a relaxation time of 10 years: 1 - 1/e of it now ...
    run_at(p, 10);
    EXPECT_NEAR(lowered(start)[50], (1 - std::exp(-1.)) * full, 1e-6 * full) << ("step 1");
    // ... and 1 - 1/e of what is left 10 years later, the cube unchanged.
    run_at(p, 20);
    EXPECT_NEAR(lowered(start)[50], (1 - std::exp(-2.)) * full, 1e-6 * full) << ("step 2");
  });
}

TEST_F(Isostasy, APointLoadBendsTheBasinAsAPlate) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    // 11 by 11 columns 2 km apart: 3 by 3 nodes 10 km apart on columns 0,
    // 5 and 10; the load of the column under the middle node is all its.
    cube(11, 11, 2000, 2000, 100);
    for (gint64 id = 0; id < 121; ++id) deposit(id, 2, {1});
    Bsn_process *p = process("isostasy", plate("25e3"));
    const std::vector<double> start = bases();
    run_at(p, 0);
    const double f = load_on(5 * 11 + 5) * 2000 * 2000;
    run_at(p, 1);
    const double alpha = get_flexure_parameter(2, 25e3, 7e10);
    const double centre = f / (8 * alpha * alpha * kMantleWeight);
    const std::vector<double> down = lowered(start);
    EXPECT_NEAR(down[5 * 11 + 5], centre, 1e-9 * centre) << ("under the load");
    const double corner =
        -f / (2 * G_PI * alpha * alpha * kMantleWeight) * utl_kei_0(std::sqrt(2.) * 10e3 / alpha);
    EXPECT_NEAR(down[0], corner, 1e-9 * centre) << ("at a corner");
  });
}

TEST_F(Isostasy, ASmallBasinStillBendsAsAPlate) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    // 3 by 4 columns: at least 2 nodes along each axis, on the corner
    // columns.
    cube(3, 4, 1000, 1000, 100);
    for (gint64 id = 0; id < 12; ++id) deposit(id, 2, {1});
    Bsn_process *p = process("isostasy", plate("25e3"));
    const std::vector<double> start = bases();
    run_at(p, 0);
    const double f = load_on(0) * 1000 * 1000;
    run_at(p, 1);
    const double alpha = get_flexure_parameter(2, 25e3, 7e10);
    const double centre = f / (8 * alpha * alpha * kMantleWeight);
    EXPECT_NEAR(lowered(start)[0], centre, 1e-9 * centre) << ("a plate's deflection");
  });
}

TEST_F(Isostasy, WhatIsNotANumberNeverReachesTheBases) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    cube(6, 6, 1000, 1000, 100);
    for (gint64 id = 0; id < 36; ++id) deposit(id, 2, {1});
    // So thin a plate has no flexure parameter left in a double.
    Bsn_process *p = process("isostasy", plate("1e-200"));
    const std::vector<double> start = bases();
    run_at(p, 0);
    load_on(35);  // on a node of the 2 by 2 coarse grid
    Capture_log log("isostasy");
    run_at(p, 1);
    EXPECT_EQ(bases(), start) << ("bases");
    EXPECT_TRUE(log.text().find("warning: the deflection is not a finite number; the basement is "
                              "not moved by this pass\n") != std::string::npos) << (log.text().c_str());
  });
}

TEST_F(Isostasy, ADeflectionThatDoesNotSettleStopsAfterAHundredPasses) {
  varrow_test::in_child([this] {
    bsn_mode_set(VARROW_MODE_3D);
    // Under water, on a plate so thin against the 5 km node spacing that
    // each pass's deepening draws in more water than the last: a node's own
    // deflection w, spread over the columns around it and gathered back,
    // draws in 1030 g w over 3.4^2 columns of 1e6 m^2, which deflects it by
    // that over 8 alpha^2 3300 g: 2.9 w for the alpha of 394 m of a 50 m
    // plate.
    cube(11, 11, 1000, 1000, -100);
    for (gint64 id = 0; id < 121; ++id) deposit(id, 2, {1});
    Bsn_process *p = process("isostasy", plate("50"));
    run_at(p, 0);
    load_on(60);
    Capture_log log("isostasy");
    run_at(p, 1);
    EXPECT_TRUE(log.text().find("warning: the deflection did not settle within 100 passes; its "
                              "last value is kept\n") != std::string::npos) << ("warning");
    for (double z : bases()) EXPECT_TRUE(std::isfinite(z)) << ("finite bases");
    EXPECT_TRUE(log.text().find("message: time             : 1.000000\nmessage: Youngs modulus   : "
                              "70000000000.000000\nmessage: EET              : 50.000000\n") !=
                  std::string::npos) << (log.text().c_str());
  });
}

TEST_F(Isostasy, ItsDataGoesToAStreamAndBack) {
  cube(3, 5);
  Bsn_process *a = process("isostasy", plate("20e3", "7"));
  run_at(a, 3);
  Bsn_process *b = process("isostasy", plate("1e3"));
  const auto dump = [](Bsn_process *p) {
    return varrow_test::printed([p](FILE *f) { dump_isostasy_data(p, f); });
  };
  EXPECT_NE(dump(a), dump(b));
  FILE *fp = tmpfile();
  ASSERT_TRUE(dump_isostasy_data(a, fp));
  rewind(fp);
  ASSERT_TRUE(load_isostasy_data(b, fp));
  EXPECT_FALSE(load_isostasy_data(b, fp));
  fclose(fp);
  EXPECT_EQ(dump(a), dump(b));
}

}  // namespace
