// The Bingham debris-flow model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bsn_constants.h"
#include "capture.h"
#include "debrix.h"
#include "utl_guard.h"

namespace {

constexpr char kProblem[] = "message: there was a problem running the debris flow.\n";
const char *const kConfig =
    "yield strength (Pa): 100\nkinematic viscosity: 0.083\nartificial viscosity: 0.5\n"
    "time step (s): 0.02\nmaximum run time (min): 240";

using Vec = Utl_owned<Pos_vec, destroyPosVec>;

// n points from x0 every dx, with y = f(x).
template <class F>
Vec line(int n, double x0, double dx, F f) {
  Vec v(createPosVec(n));
  for (int i = 0; i < n; ++i) {
    v->x[i] = x0 + i * dx;
    v->y[i] = f(v->x[i]);
  }
  return v;
}

Vec flat_flow(int n, double x0, double dx, double h) {
  return line(n, x0, dx, [h](double) { return h; });
}

// The example configuration with a flow density.
Debrix_const config(double density) { return {100., 0.083, 0.5, density, 0.02, 240.}; }

// The positions of the points of a deposit that lie inside the flow (not
// -99), first and last; -1 when there are none.
std::pair<int, int> inside(const std::vector<double> &d) {
  int first = -1, last = -1;
  for (int i = 0; i < static_cast<int>(d.size()); ++i)
    if (d[i] != -99.) {
      if (first < 0) first = i;
      last = i;
    }
  return {first, last};
}

}  // namespace

TEST(Debrix, AFlowThatTakesNoStepLeavesZeroInsideItsSpan) {
  // 101 bathymetry points every 10 m on a slope of 0.05; the flow from 200
  // to 300 m.
  Vec bathy = line(101, 0., 10., [](double x) { return 10. + 0.05 * x; });
  struct Case {
    const char *what;
    Vec flow;
    double max_time;
  };
  Case cases[] = {
      {"no run time", flat_flow(11, 200., 10., 2.), 0.},
      {"front at the end of the profile", flat_flow(11, 900., 10., 2.), 240.},
      {"front beyond the end of the profile", flat_flow(11, 950., 10., 2.), 240.},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    Debrix_const k = config(1800.);
    k.max_time = c.max_time;
    std::vector<double> deposit(101, 7.);
    ASSERT_EQ(debrix(bathy.get(), c.flow.get(), &k, deposit.data()), deposit.data());
    const double x0 = c.flow->x[0], x1 = c.flow->x[c.flow->size - 1];
    for (int i = 0; i < 101; ++i) {
      const double x = bathy->x[i];
      EXPECT_EQ(deposit[i], x >= x0 && x <= x1 ? 0. : -99.) << "at x = " << x;
    }
  }
}

TEST(Debrix, TheClockStopsAfterTheRunTimeInStepsOfTheTimeStep) {
  // A two-node flow as dense as sea water, without yield strength or
  // viscosity, keeps its start velocity of 9.95e-5 m/s: the front's travel
  // counts the steps.  240 minutes in steps of 0.02 s are 720,000 steps
  // (one more or less for the rounding of the clock's sum).
  const double rho = bsn_rho_sea_water();
  const Debrix_const k = {0., 0., 0.5, rho, 0.02, 240.};
  const double step = 0.02 * 9.95e-5;
  const double front = 2. + 720000 * step;
  // A fine bathymetry window around the front's expected end.
  const double dx = 1e-7;
  const int n = 1001;
  const double start = front - 500 * dx;
  Vec bathy = line(n, start, dx, [](double) { return 50.; });
  Vec flow = flat_flow(2, 1., 1., 2.);
  std::vector<double> deposit(n);
  ASSERT_NE(debrix(bathy.get(), flow.get(), &k, deposit.data()), nullptr);
  const auto [first, last] = inside(deposit);
  ASSERT_EQ(first, 0);
  ASSERT_GT(last, 0);
  ASSERT_LT(last, n - 1);
  const double reached = bathy->x[last];
  EXPECT_GE(reached, front - 1.5 * step);
  EXPECT_LE(reached, front + 1.5 * step);
}

TEST(Debrix, AFlowRunsDownAUniformSlopeAndKeepsItsMass) {
  // A slope of 1:10 for 5 km; a flow 4 m thick over 200 m near the top.
  Vec bathy = line(501, 0., 10., [](double x) { return 10. + 0.1 * x; });
  Vec flow = flat_flow(21, 200., 10., 4.);
  Debrix_const k = config(1800.);
  k.max_time = 30.;
  std::vector<double> deposit(501);
  ASSERT_NE(debrix(bathy.get(), flow.get(), &k, deposit.data()), nullptr);
  const auto [first, last] = inside(deposit);
  ASSERT_GE(first, 0);
  // The whole flow moved downslope: its rear passed the old front.
  EXPECT_GT(bathy->x[first], 400.);
  EXPECT_LT(last, 500);
  // Every element keeps its area (4 m x 10 m each, 800 m^2 in all).  The
  // deposit follows the node thicknesses, which are zero at both ends: it
  // holds the area less half of each end element (2 x 20 m^2), up to the
  // sampling at the 10 m bathymetry points (here within 1 %).
  double sum = 0.;
  for (int i = first; i < last; ++i) sum += 0.5 * (deposit[i] + deposit[i + 1]) * 10.;
  for (double d : deposit) EXPECT_TRUE(d == -99. || d >= 0.);
  EXPECT_NEAR(sum, 800. - 40., 8.);
}

TEST(Debrix, AFailedRunFillsTheDepositWithMinusOne) {
  Vec bathy = line(101, 0., 1., [](double x) { return x < 10. ? 10. + x : 30. - x; });
  struct Case {
    const char *what;
    Vec flow;
    Debrix_const k;
  };
  Debrix_const slide = config(1800.);
  slide.yield_strength = 0.;
  slide.viscosity = 0.;
  Debrix_const no_step = config(1800.);
  no_step.dt = 0.;
  Case cases[] = {
      // The rear on a steep slope, the front on a rising one: the rear
      // overtakes the front.
      {"nodes overtaking", flat_flow(2, 9., 1.5, 1.), slide},
      {"a single node", flat_flow(1, 9., 1., 1.), config(1800.)},
      {"a time step of 0", flat_flow(5, 9., 1., 1.), no_step},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> deposit(101, 7.);
    varrow_test::Capture_log log;
    EXPECT_EQ(debrix(bathy.get(), c.flow.get(), &c.k, deposit.data()), nullptr);
    EXPECT_TRUE(std::all_of(deposit.begin(), deposit.end(), [](double d) { return d == -1.; }));
    EXPECT_EQ(log.text(), kProblem);
  }
}

TEST(Debrix, TheConfigTextIsReturnedForConfigInAnyCase) {
  for (const char *name : {"config", "CONFIG", "CoNfIg"}) {
    char *text = get_config_text(name);
    ASSERT_NE(text, nullptr) << name;
    EXPECT_STREQ(text, kConfig);
    g_free(text);
  }
  for (const char *name : {"configs", "conf", "", "debrix"})
    EXPECT_EQ(get_config_text(name), nullptr);
  EXPECT_EQ(get_config_text(NULL), nullptr);
  EXPECT_EQ(_DEFAULT_DEBRIX_CONFIG[5], nullptr);
}
