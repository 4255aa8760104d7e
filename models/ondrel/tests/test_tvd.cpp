// The flux terms of the turbidity current on cases worked by hand.
#include <gtest/gtest.h>

#include <string>

#include "ondrel_tvd.h"
#include "varrow_test.h"

namespace {

// Sums of a few products of short decimals: a few ulps.
constexpr double kTol = 1e-12;

struct Tvd_case {
  const char *what;
  double u, f, f_r, f_l, f_rr;
  double expected;
};

// The limiter phi and both upwind directions, through tvd (which has no
// small-value fallback, so phi shows whole).
TEST(Tvd, LimitedUpwindFaceValue) {
  const Tvd_case cases[] = {
      {"no gradient behind", 1, 2, 4, 2, 9, 2},
      {"r = 2: phi = 1", 1, 2, 4, 1, 9, 2.5},
      {"r = 1/2: phi = r", 1, 2, 2.5, 1, 9, 2.25},
      {"r < 0: phi = 0", 1, 2, 1, 1, 9, 2},
      {"u = 0 counts as downstream", 0, 2, 4, 1, 9, 2.5},
      {"against the flow, r = 1/2", -1, 2, 3, 0, 5, 2.5},
      {"against the flow, no gradient", -1, 2, 3, 0, 3, 3},
      {"against the flow, r = -1", -1, 4, 3, 0, 4, 3},
      {"small values keep the correction", 1, 1e-9, 3e-9, 0, 0, 1.5e-9},
  };
  for (const Tvd_case &c : cases)
    EXPECT_NEAR(tvd(c.u, c.f, c.f_r, c.f_l, c.f_rr), c.expected, kTol) << c.what;
}

struct Face_case {
  const char *what;
  double u;  // face velocity
  double ll, l, r, rr;
  double right, left;  // tvdright(u, ll, l, r, rr) and tvdleft(u, ll, l, r, rr)
};

// tvdright(u, f_l, f, f_r, f_rr) is the face between f and f_r,
// tvdleft(u, f_ll, f_l, f, f_r) the one between f_l and f: with the same four
// values both name the face between the middle two.
TEST(Tvd, FaceValueFallsBackToTheRawUpwindValue) {
  const Face_case cases[] = {
      {"second order", 1, 1, 2, 4, 5, 2.5, 2.5},
      {"upwind value zero", 1, -1, 0, 4, 5, 0, 0},
      {"upwind value negative", 1, -3, -1, 4, 5, -1, -1},
      {"upwind value at the threshold", 1, -1, 1e-7, 4, 5, 1e-7, 1e-7},
      {"against the flow, upwind value zero", -1, 1, 2, 0, 5, 0, 0},
      {"against the flow, second order", -2, 1, 2, 3, 5, 2.5, 2.5},
      {"velocity at the threshold", 1e-7, 1, 2, 4, 5, 0, 0},
      {"velocity below the threshold", -5e-8, 1, 2, 4, 5, 0, 0},
  };
  for (const Face_case &c : cases) {
    EXPECT_NEAR(tvdright(c.u, c.ll, c.l, c.r, c.rr), c.right, kTol) << c.what;
    EXPECT_NEAR(tvdleft(c.u, c.ll, c.l, c.r, c.rr), c.left, kTol) << c.what;
  }
}

TEST(Tvd, Minmod) {
  EXPECT_EQ(minmod2(1, -2), 0);
  EXPECT_EQ(minmod2(-3, 2), 0);
  EXPECT_EQ(minmod2(3, 2), 2);
  EXPECT_EQ(minmod2(-1, -2), -1);
  EXPECT_EQ(minmod2(0, 5), 0);
  // A tie of magnitudes takes a.
  EXPECT_EQ(minmod2(2, 2), 2);
}

// Only the terms that a case switches on, so that each one is seen alone.
TEST(Dudt, HandCases) {
  // No flow, no sediment: only the viscous term, subtracted:
  // -mu (u_r - 2u + u_l) / dx^2 = -0.01 * 3 / 100.
  EXPECT_NEAR(dudt(0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0.3, 10, 0.004, 0.01), -3e-4, kTol);

  // Uniform velocity (no advection, no viscous term) over a thickening,
  // denser flow: gravity 16.1865 S c_m, pressure 8.09325 / h_m (h_r^2 c_r -
  // h_l^2 c_l) / dx and drag c_drag u^2 / h_m.
  const double gravity = 16.1865 * 0.01 * 0.015;
  const double pressure = 8.09325 / 1.5 * (4 * 0.02 - 1 * 0.01) / 100;
  const double drag = 0.004 / 1.5;
  EXPECT_NEAR(dudt(1, 1, 1, 1, 1, 1, 2, 1.5, 0.01, 0.02, 0.015, 0.01, 100, 0.004, 1e-6),
              gravity - pressure - drag, kTol);

  // A mean height below 1e-7: the thin-flow pressure form, no drag.
  const double thin = 16.1865 * ((2e-8 - 0) * 0.02 + 0.5 * 1e-8 * (0.04 - 0));
  EXPECT_NEAR(dudt(1, 1, 1, 1, 1, 0, 2e-8, 1e-8, 0, 0.04, 0.02, 0, 1, 0.004, 0), -thin, kTol);

  // Advection with the limited faces: u_e = 2 + 0.5 * 1 * phi(1) = 2.5,
  // u_w = 1 + 0.5 * 0.5 * phi(2) = 1.25, so -u (u_e - u_w) / dx = -0.25.
  EXPECT_NEAR(dudt(2, 1, 3, 0.5, 4, 0, 0, 0, 0, 0, 0, 0, 10, 0.004, 0), -0.25, kTol);

  // A negative velocity takes both faces first order: u_e = u_r = -2 and
  // u_w = u = -1, so -u (u_e - u_w) / dx = -1.
  EXPECT_NEAR(dudt(-1, -0.5, -2, 0, -3, 0, 0, 0, 0, 0, 0, 0, 1, 0.004, 0), -1, kTol);
}

TEST(Dudt, NegativeConcentrationIsReportedAndComputed) {
  varrow_test::Capture_log log(ONDREL_LOG_DOMAIN);
  const double a = dudt(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.5, 0.1, 1, 0, 0);
  EXPECT_EQ(log.text(), "warning: error ...negative C in dudt; cm=-0.500000\n");
  EXPECT_NEAR(a, 16.1865 * 0.1 * -0.5, kTol);
}

TEST(Dfdt, HandCases) {
  // A linear field: F_w = 2 + 0.5 * 1 * phi(1) = 2.5, F_e = 3.5;
  // (1 * 10 * 2.5 - 2 * 30 * 3.5) / 5 / 20 + 0.1.
  EXPECT_NEAR(dfdt(1, 2, 10, 30, 2, 4, 1, 5, 3, 5, 0.1), -1.75, kTol);
  // Still water through both faces: the source alone.
  EXPECT_NEAR(dfdt(1e-7, -1e-8, 10, 30, 2, 4, 1, 5, 3, 5, 0.25), 0.25, kTol);
  // A constant field with equal widths and velocities: the source alone.
  EXPECT_NEAR(dfdt(1.5, 1.5, 7, 7, 3, 3, 3, 3, 3, 100, -0.5), -0.5, kTol);
  // An empty upstream node feeds nothing whatever its neighbours: F_w = 0,
  // F_e = f = 3 first order (f - f_l = 3 > 0, r = 1/3: 3 + 0.5 * 3 / 3).
  EXPECT_NEAR(dfdt(1, 1, 1, 1, 0, 4, 5, 4, 3, 1, 0), -(3 + 0.5 * 3 * (1. / 3)), kTol);
}

TEST(TvdHelpers, TimeSplitsIntoDaysHoursMinutesSeconds) {
  int d = -1, h = -1, m = -1;
  double s = -1;
  getTime(90061.5, &d, &h, &m, &s);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(m, 1);
  EXPECT_DOUBLE_EQ(s, 1.5);
  getTime(59.25, &d, &h, &m, &s);
  EXPECT_EQ(d + h + m, 0);
  EXPECT_DOUBLE_EQ(s, 59.25);
}

TEST(TvdHelpers, OutputDataWritesTheSnapshot) {
  const double a[] = {1, 2};
  const double b[] = {3, 4};
  varrow_test::Capture_log debug(ONDREL_LOG_DOMAIN);
  testing::internal::CaptureStdout();
  const std::string file = varrow_test::printed(
      [&](FILE *fp) { outputData(fp, 3661.25, 2, a, b, a, b, a, b, 150.5, 0.75, 1); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(debug.text(),
            "other:  0: 1: 1:1.25\nother: xhead = 150.500000\tuhead = 0.750000\theadnode = 1\n");
  EXPECT_EQ(file,
            " 0: 1: 1: 1.2\n"
            "0\t1.000000\t3.000000\t1.000000\t3.000000\t1.000000\t3.000000\t\n"
            "1\t2.000000\n"
            "xhead = 150.500000\tuhead = 0.750000\n"
            "#\n");
}

TEST(TvdHelpers, Interpolate2ResamplesAndZeroesBeyondTheProfile) {
  const double x[] = {0, 10, 30};
  const double y[] = {0, -10, -20};
  double x_new[5], y_new[5];
  interpolate2(x, y, 3, 8, x_new, y_new, 5);
  const double want_x[] = {0, 8, 16, 24, 32};
  const double want_y[] = {0, -8, -13, -17, 0};
  for (int k = 0; k < 5; ++k) {
    EXPECT_DOUBLE_EQ(x_new[k], want_x[k]) << k;
    EXPECT_NEAR(y_new[k], want_y[k], kTol) << k;
  }
}

TEST(TvdHelpers, TestProfile) {
  double x[ONDREL_BATHYC_LEN], z[ONDREL_BATHYC_LEN];
  ASSERT_EQ(bathyC(x, z), 48);
  EXPECT_EQ(x[0], 0);
  EXPECT_EQ(x[47], 300 * 47);
  EXPECT_EQ(z[0], -3);
  for (int i = 1; i < 48; ++i) EXPECT_LT(z[i], z[i - 1]);
}

}  // namespace
