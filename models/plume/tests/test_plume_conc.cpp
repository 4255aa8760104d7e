// Concentration and deposition under the plume, and the scaling of the
// deposit to the river's supply.
#include <gtest/gtest.h>

#include <cmath>

#include "plume_test.h"

namespace {

using plume_test::Plume_case;

// The steps of `plume` but the mass scaling.
void run_unscaled(Plume_case &p) {
  plumeset(&p.inputs, &p.grid, &p.options);
  plumejump(&p.river);
  p.options.strt = 1;
  ASSERT_EQ(plumecheck(&p.inputs, &p.grid, &p.options), 0);
  ASSERT_EQ(plumearray(&p.grid, &p.inputs, &p.options), 0);
  ASSERT_EQ(plumecent(&p.inputs, &p.grid, &p.options), 0);
  plumedist(&p.grid, &p.options);
  plumeconc(&p.inputs, &p.grid, &p.options);
}

TEST(PlumeConc, NodesOfThePlugZoneAndOfTheEstablishedJet) {
  Plume_case p;
  run_unscaled(p);
  const Plume_grid &g = p.grid;
  const gint y0 = g.zy;
  // At the mouth the river itself: c = Cs, u = u0, and it drops
  // d0 86400 u0 Cs (exp(l lambda / u0) - 1) / (l rho) with l = 15 m:
  // 2 * 86400 * 0.5 * expm1(15 * 9 / 86400) / (15 * 1750) m/day.
  EXPECT_EQ(g.ccnc[0][y0][0], 0.5);
  EXPECT_EQ(g.ncnc[0][y0][0], 0.5);
  EXPECT_EQ(g.ualb[0][y0], 1);
  EXPECT_NEAR(g.deps[0][y0][0], 5.1468771e-3, 1e-10);
  // 1050 m out on the axis: a = sqrt(105 / (0.1932 * 1050)) = 0.71945,
  // c = a Cs, u = a u0, the mean velocity M = (u0 + u_c + 3u) / 5 and the
  // settled concentration c exp(-s lambda / M).
  EXPECT_NEAR(g.ccnc[70][y0][0], 0.35972389, 1e-8);
  EXPECT_NEAR(g.ualb[70][y0], 0.71944779, 1e-8);
  EXPECT_NEAR(g.ncnc[70][y0][0], 0.31240778, 1e-8);
  EXPECT_NEAR(g.deps[70][y0][0], 3.2168291e-3, 1e-10);
  // The plug core, 52.5 m wide at the mouth, narrows by s / 10.35; beyond
  // its edge the concentration falls off.
  // 150 m out it is 38 m wide.
  EXPECT_EQ(g.ccnc[10][y0 + 2][0], 0.5);  // 30 m off the axis
  EXPECT_LT(g.ccnc[10][y0 + 3][0], 0.5);  // 45 m
  EXPECT_GT(g.ccnc[10][y0 + 3][0], 0.25);
}

TEST(PlumeConc, AStraightPlumeIsSymmetric) {
  Plume_case p;
  ASSERT_EQ(p.run(), 0);
  const Plume_grid &g = p.grid;
  for (gint i = 0; i < g.lx; ++i)
    for (gint k = 1; g.zy - k >= 0; ++k)
      for (gint gr = 0; gr < 2; ++gr) {
        ASSERT_EQ(g.deps[i][g.zy + k][gr], g.deps[i][g.zy - k][gr]) << i << " " << k;
        ASSERT_EQ(g.ncnc[i][g.zy + k][gr], g.ncnc[i][g.zy - k][gr]) << i << " " << k;
      }
}

TEST(PlumeMass, EachDepositHoldsOneDayOfTheRiversSupply) {
  struct Case {
    const char *what;
    double vo, u0, q, max_len;
  } cases[] = {
      {"straight", 0, 1, 210, 3000},
      {"deflected", -0.5, 1, 210, 3000},
      {"Kelvin wave", 0.1, 0.3, 63, 6000},
  };
  for (const Case &c : cases) {
    Plume_case p;
    p.ocean.vo = c.vo;
    p.river.u0 = c.u0;
    p.river.q = c.q;
    p.grid.max_len = c.max_len;
    p.options.strt = 0;
    ASSERT_EQ(p.run(), 0) << c.what;
    for (gint g = 0; g < 2; ++g) {
      const double supply = c.q * p.conc[g] * 86400;  // kg/day
      EXPECT_NEAR(p.deposit_mass(g), supply, 1e-9 * supply) << c.what << " grain " << g;
    }
  }
}

TEST(PlumeMass, GrainsOfLessThanAGramPerCubicMetreGetNothing) {
  Plume_case p;
  p.conc = {0.001, 0.0011};
  p.rewire();
  ASSERT_EQ(p.run(), 0);
  double c0 = 0, d0 = 0;
  for (gint i = 0; i < p.grid.lx; ++i)
    for (gint j = 0; j < p.grid.ly; ++j) {
      c0 += p.grid.ccnc[i][j][0];
      d0 += p.grid.deps[i][j][0];
    }
  EXPECT_EQ(c0, 0);
  EXPECT_EQ(d0, 0);
  EXPECT_GT(p.grid.ccnc[0][p.grid.zy][1], 0);
  EXPECT_NEAR(p.deposit_mass(1), 210 * 0.0011 * 86400, 1e-9 * 210 * 0.0011 * 86400);
}

TEST(PlumeConc, TheWallsOfAFjordReflectThePlume) {
  Plume_case open, fjord;
  fjord.options.fjrd = 1;
  for (Plume_case *p : {&open, &fjord}) {
    p->grid.ymin = -225;
    p->grid.ymax = 225;
    run_unscaled(*p);
  }
  // 1050 m out the walls, 450 m apart, give back erfc(B W / 2) of the
  // plume: v = E a^2 2 Cs / (B W) with B = 1 / (0.1541 x).
  EXPECT_NEAR(fjord.grid.ccnc[70][fjord.grid.zy][0], 0.36890360, 1e-8);
  EXPECT_NEAR(fjord.grid.ualb[70][fjord.grid.zy], 0.73780721, 1e-8);
  EXPECT_NEAR(open.grid.ccnc[70][open.grid.zy][0], 0.35972389, 1e-8);
  EXPECT_EQ(fjord.grid.ccnc[0][fjord.grid.zy][0], open.grid.ccnc[0][open.grid.zy][0]);
}

TEST(PlumeConc, TheTracerRunsFromRiverToSeaWater) {
  Plume_case p;
  p.options.o1 = 1;
  ASSERT_EQ(p.run(), 0);
  const Plume_grid &g = p.grid;
  EXPECT_DOUBLE_EQ(g.sln[0][g.zy], 1.0);         // river water at the mouth
  const double corner = g.ccnc[g.lx - 1][0][0];  // toward sea water far off
  EXPECT_NEAR(g.sln[g.lx - 1][0], 1 + 31.1 * (1 - corner / 0.5), 1e-9);
  EXPECT_LT(corner, 0.1);
  EXPECT_NEAR(g.sln[70][g.zy], 1 + 31.1 * (1 - 0.71944779), 1e-6);

  // A sea as turbid as the river: no tracer contrast, the sea's value.
  Plume_case q;
  q.options.o1 = 1;
  q.ocean.cw = 0.5;
  testing::internal::CaptureStderr();
  ASSERT_EQ(q.run(), 0);
  testing::internal::GetCapturedStderr();
  for (gint i = 0; i < q.grid.lx; ++i)
    for (gint j = 0; j < q.grid.ly; ++j) ASSERT_EQ(q.grid.sln[i][j], 32.1) << i << " " << j;
}

}  // namespace
