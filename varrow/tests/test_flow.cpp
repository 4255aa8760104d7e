// The "flow" process: its method label, the three methods on the columns,
// the step it measures, and the mass it leaves alone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bsn.h"
#include "capture.h"
#include "child.h"
#include "column_process_test.h"
#include "varrow_error.h"
#include "varrow_runners.h"

namespace {

using varrow_test::Capture_log;

class Flow : public column_process_test::Fixture {
 protected:
  // Fractions of the single type k.
  static std::vector<double> only(size_t k) {
    std::vector<double> f(k + 1, 0.);
    f[k] = 1;
    return f;
  }
  Bsn_process *flow(const char *method) { return process("flow", {{"method", method}}); }
  void run_at(Bsn_process *p, double age) {
    bsn_cube_set_age(cube_, age);
    bsn_process_run_now(p, cube_);
  }
};

TEST_F(Flow, TheMethodIsRequiredAndNamedInAnyCase) {
  for (const char *ok : {"EXPONENTIAL", "exponential", "Terzaghi", "darcy"}) {
    GError *error = NULL;
    process("flow", {{"method", ok}}, &error);
    EXPECT_EQ(error, nullptr) << ok;
    g_clear_error(&error);
  }
  GError *error = NULL;
  process("flow", {{"method", "laminar"}}, &error);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, VARROW_ERROR, VARROW_ERROR_BAD_ALGORITHM));
  EXPECT_STREQ(error->message,
               "Invalid fluid flow algorithm (exponential, darcy, or terzaghi): laminar");
  g_clear_error(&error);
  process("flow", {{"methods", "darcy"}}, &error);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, UTL_SYMBOL_TABLE_ERROR, UTL_SYMBOL_TABLE_ERROR_MISSING_LABEL));
  EXPECT_STREQ(error->message, "Label not found: method");
  // An error already set: nothing is done.
  EXPECT_FALSE(init_flow(flow("darcy"), NULL, &error));
  EXPECT_STREQ(error->message, "Label not found: method");
  g_clear_error(&error);
}

TEST_F(Flow, ExponentialDecayIsAFactorOfEachStep) {
  varrow_test::in_child([this] {
    cube(1, 1);
    bsn_cube_set_age(cube_, 50);
    deposit(0, 5, only(4), 1., 1000.);  // consolidation coefficient 10 years
    Bsn_process *p = flow("exponential");
    Capture_log log("FLOW");
    // The first run, at 50 years, measures its step from there: none.
    run_at(p, 50);
    EXPECT_EQ(log.text(), std::string("message: time : 50.000000\nmessage: dt (years) : 0.000000\n"
                     "message: method : EXPONENTIAL\n")) << ("log");
    EXPECT_EQ(pressures(0), std::vector<double>(5, 1000.)) << ("first run");
    run_at(p, 60);
    for (double q : pressures(0)) EXPECT_NEAR(q, 1000 * std::exp(-1.), 1e-9) << ("10 years");
    run_at(p, 60);
    run_at(p, 65);
    for (double q : pressures(0))
      EXPECT_NEAR(q, 1000 * std::exp(-1.5), 1e-9) << ("then 5 more years");
  });
}

TEST_F(Flow, ColumnsOfThreeCellsOrFewerKeepTheirPressures) {
  for (const char *method : {"exponential", "terzaghi", "darcy"}) {
    SCOPED_TRACE(method);
    cube(1, 2, 1000, 1000, -100);
    deposit(0, 3, only(4), 1., 5e6);
    deposit(1, 4, only(4), 1., 5e6);
    const std::vector<double> thin = pressures(0), moving = pressures(1);
    Bsn_process *p = flow(method);
    run_at(p, 0);
    run_at(p, 100);
    EXPECT_EQ(pressures(0), thin);
    EXPECT_NE(pressures(1), moving);
  }
}

// The default five grain types and one of grains that neither consolidate
// nor let water through (their void ratio is 0) nor compress.
class Inert_flow : public Flow {
 protected:
  std::vector<Bsn_type> types() const override {
    std::vector<Bsn_type> t = sediment_test::default_types();
    t.push_back(sediment_test::make_type(1, 2650, 2650, 0, .5, 1, 0, 0));
    return t;
  }
};

TEST_F(Inert_flow, ACellThatDoesNotConsolidateKeepsItsPressureUnderExponentialDecay) {
  cube(1, 2);
  deposit(0, 5, only(5), 1., 5e6);
  deposit(1, 5, only(4), 1., 5e6);
  Bsn_process *p = flow("exponential");
  run_at(p, 0);
  run_at(p, 100);
  EXPECT_EQ(pressures(0), std::vector<double>(5, 5e6));
  EXPECT_LT(pressures(1)[0], 5e6);
}

// The excess left, u / u_0, at the depth z = zeta H of a layer of
// thickness H drained at its top and closed at its base, a time factor T_v
// after a uniform excess was put on it:
//   u / u_0 = sum over m >= 0 of (2 / M) sin(M zeta) exp(-M^2 T_v),  M = (2 m + 1) pi / 2.
double excess_left(double t_v, double zeta) {
  double sum = 0;
  for (int m = 0; m < 100000; ++m) {
    const double big_m = (2 * m + 1) * G_PI / 2, decay = std::exp(-big_m * big_m * t_v);
    sum += 2 / big_m * std::sin(big_m * zeta) * decay;
    if (decay < 1e-18) break;
  }
  return sum;
}

TEST_F(Flow, TerzaghiDrainsTheColumnThroughTheSeaFloorAlone) {
  // The degree of consolidation 1 - u / u_0 at T_v = 0.2: 0.228 at the
  // closed base, 0.447 at mid-depth.
  EXPECT_NEAR(1 - excess_left(0.2, 1.), 0.228, 5e-4);
  EXPECT_NEAR(1 - excess_left(0.2, 0.5), 0.447, 5e-4);

  // Ten cells of 1 m laid down at once under 90 m of sea, each 1e5 Pa above
  // the sea's pressure; every cell keeps the excess left at the depth of
  // its base, whether the time passes in one step or in ten.
  const double h = 10, excess = 1e5;
  for (double t_v : {0.05, 0.2, 1.}) {
    for (int steps : {1, 10}) {
      SCOPED_TRACE(std::to_string(t_v) + " in " + std::to_string(steps));
      cube(1, 1, 1000, 1000, -100);
      deposit(0, 10, only(4), 1.);
      const double p_w = bsn_column_water_pressure(bsn_cube_col(cube_, 0));
      ASSERT_GT(p_w, 0);
      for (gint64 j = 0; j < 10; ++j) bsn_cube_col(cube_, 0)->cell[j]->pressure = p_w + excess;
      const double c_v = bsn_cell_cv(bsn_cube_col(cube_, 0)->cell[0]);  // m^2/s
      Bsn_process *p = flow("TERZAGHI");
      run_at(p, 0);
      EXPECT_EQ(pressures(0), std::vector<double>(10, p_w + excess));  // no step yet
      for (int k = 1; k <= steps; ++k) run_at(p, k * t_v * h * h / c_v / 3.1536e7 / steps);
      const std::vector<double> got = pressures(0);
      for (gint64 j = 0; j < 10; ++j) {
        // The series is summed to a relative 1e-3 in the code.
        const double expected = excess * excess_left(t_v, (h - j) / h);
        EXPECT_NEAR(got[j] - p_w, expected, 2e-3 * expected + 1e-9) << j;
      }
    }
  }
}

TEST_F(Flow, AColumnAtHydrostaticPressureKeepsIt) {
  for (const char *method : {"exponential", "terzaghi", "darcy"}) {
    SCOPED_TRACE(method);
    // Under 94 m of sea: column 0 at the sea's pressure, column 1 above it.
    cube(1, 2, 1000, 1000, -100);
    deposit(0, 6, only(4), 1.);
    deposit(1, 6, only(4), 1.);
    const double p_w = bsn_column_water_pressure(bsn_cube_col(cube_, 0));
    ASSERT_GT(p_w, 0);
    for (gint64 j = 0; j < 6; ++j) {
      bsn_cube_col(cube_, 0)->cell[j]->pressure = p_w;
      bsn_cube_col(cube_, 1)->cell[j]->pressure = p_w + 1e4;
    }
    Bsn_process *p = flow(method);
    for (double age : {0., 10., 1e3}) {
      run_at(p, age);
      // Darcy keeps at least 1e-5 Pa of excess.
      for (double q : pressures(0)) EXPECT_NEAR(q, p_w, 1e-5) << age;
      // The excess drains towards the sea's pressure, never below it.
      for (double q : pressures(1)) {
        EXPECT_GE(q, p_w) << age;
        EXPECT_LE(q, p_w + 1e4) << age;
      }
    }
    EXPECT_LT(pressures(1)[3], p_w + 1e4);
  }
  // The exponential decay of the excess alone: type 4 consolidates over 10 years.
  cube(1, 1, 1000, 1000, -100);
  deposit(0, 5, only(4), 1.);
  const double p_w = bsn_column_water_pressure(bsn_cube_col(cube_, 0));
  for (gint64 j = 0; j < 5; ++j) bsn_cube_col(cube_, 0)->cell[j]->pressure = p_w + 1e4;
  Bsn_process *p = flow("exponential");
  run_at(p, 0);
  run_at(p, 10);
  for (double q : pressures(0)) EXPECT_NEAR(q, p_w + 1e4 * std::exp(-1.), 1e-9 * p_w);
}

TEST_F(Flow, DarcyDiffusesTheExcessOverHydrostaticPressure) {
  cube(1, 2, 1000, 1000, -100);
  deposit(0, 8, only(4), 1.);
  deposit(1, 8, only(4), 1.);
  const double p_w = bsn_column_water_pressure(bsn_cube_col(cube_, 0));
  ASSERT_GT(p_w, 0);
  // Column 0 loaded above hydrostatic, column 1 below it in its lower half.
  for (gint64 i = 0; i < 8; ++i) {
    bsn_cube_col(cube_, 0)->cell[i]->pressure = p_w + 1e4;
    bsn_cube_col(cube_, 1)->cell[i]->pressure = i < 4 ? p_w - 50 : p_w + 20;
  }
  Bsn_process *p = flow("darcy");
  // No time passes at the first run: the excess is only floored at 1e-5 Pa.
  run_at(p, 10);
  for (double q : pressures(0)) EXPECT_DOUBLE_EQ(q, p_w + 1e4);
  std::vector<double> floored = pressures(1);
  for (gint64 i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(floored[i], i < 4 ? p_w + 1e-5 : p_w + 20) << i;

  // A year: the drained sea floor pulls the column down towards hydrostatic,
  // the base keeping the most.  The bottom cell mirrors the third across
  // the base, the second.
  run_at(p, 11);
  const std::vector<double> after = pressures(0);
  EXPECT_DOUBLE_EQ(after[7], p_w);
  EXPECT_EQ(after[0], after[2]);
  for (gint64 i = 1; i < 7; ++i) {
    EXPECT_GT(after[i], after[i + 1]) << i;
    EXPECT_LT(after[i], p_w + 1e4) << i;
  }
  // Ages later nothing is left above hydrostatic.
  run_at(p, 1e9);
  for (double q : pressures(0)) EXPECT_NEAR(q, p_w, 1e-6);
}

TEST_F(Inert_flow, ADarcyColumnWithoutSolutionIsNamedAndKeepsItsPressures) {
  varrow_test::in_child([this] {
    cube(1, 2, 1000, 1000, -100);
    deposit(0, 6, only(4), 1., 5e6);
    deposit(1, 6, only(5), 1., 5e6);  // no conductivity, no storage
    const std::vector<double> inert = pressures(1), moving = pressures(0);
    Bsn_process *p = flow("darcy");
    run_at(p, 0);
    Capture_log log("FLOW");
    run_at(p, 1);
    EXPECT_EQ(pressures(1), inert) << ("unsolved column");
    EXPECT_TRUE(pressures(0) != moving) << ("the other column");
    EXPECT_TRUE(log.text().find("warning: column 1: the pore pressure equation has no solution; "
                              "pressures left as they were\n") != std::string::npos) << (log.text().c_str());
  });
}

TEST_F(Flow, PressuresChangeAndMassDoesNot) {
  varrow_test::in_child([this] {
    setenv("BSN_TRACK_MASS", "1", 1);
    cube(2, 2, 1000, 1000, -50);
    for (gint64 id = 0; id < 4; ++id) deposit(id, 6 + id, {0.2, 0.2, 0.2, 0.2, 0.2}, 1., 2e6);
    const double mass = bsn_cube_mass(cube_);
    for (const char *method : {"exponential", "terzaghi", "darcy"}) {
      Bsn_process *p = flow(method);
      for (double age : {0., 5., 7.}) {
        bsn_cube_set_age(cube_, age);
        EXPECT_TRUE((bsn_process_run_now(p, cube_))) << (method);
        EXPECT_TRUE(!bsn_process_error(p)) << (method);
      }
      EXPECT_EQ(p->stats.total_added + p->stats.total_lost, 0.) << (method);
    }
    EXPECT_EQ(bsn_cube_mass(cube_), mass) << ("mass");
  });
}

TEST_F(Flow, ItsDataGoesToAStreamAndBack) {
  cube(1, 1);
  Bsn_process *a = flow("terzaghi");
  run_at(a, 0);
  run_at(a, 42);
  FILE *fp = tmpfile();
  ASSERT_TRUE(dump_flow_data(a, fp));
  rewind(fp);
  Bsn_process *b = flow("darcy");
  ASSERT_TRUE(load_flow_data(b, fp));
  EXPECT_FALSE(load_flow_data(b, fp));  // the stream has ended
  fclose(fp);
  EXPECT_EQ(varrow_test::printed([&](FILE *f) { dump_flow_data(a, f); }),
            varrow_test::printed([&](FILE *f) { dump_flow_data(b, f); }));
}

}  // namespace
