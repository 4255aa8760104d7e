// The centre line of the plume and the distance of every node to it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "plume_test.h"

namespace {

using plume_test::Plume_case;
using plume_test::stderr_of;

// The steps of `plume` up to the sizing, with the Kelvin-wave flag forced
// after the set-up (so that a current toward +y may make a deflected jet).
void size(Plume_case &p, gint32 kwf) {
  plumeset(&p.inputs, &p.grid, &p.options);
  plumejump(&p.river);
  p.options.kwf = kwf;
  ASSERT_EQ(plumecheck(&p.inputs, &p.grid, &p.options), 0);
  ASSERT_EQ(plumearray(&p.grid, &p.inputs, &p.options), 0);
}

// What every centre line holds to: the mouth first, grid nodes, no repeats
// (but where a Kelvin wave is laid onto the coastal current at x = coast),
// the distance along it summed from its steps, the velocity of the jet.
void expect_sound_centre_line(const Plume_case &p, double coast = NAN) {
  const Plume_grid &g = p.grid;
  ASSERT_GT(g.lc, 1);
  EXPECT_EQ(g.pcent[0][0], 0);
  EXPECT_EQ(g.pcent[0][1], 0);
  EXPECT_EQ(g.pcent[0][2], 0);
  EXPECT_EQ(g.pcent[0][3], p.river.u0);
  for (gint k = 1; k < g.lc; ++k) {
    const double *a = g.pcent[k - 1], *b = g.pcent[k];
    ASSERT_EQ(std::remainder(b[0], g.dx), 0) << k;
    ASSERT_EQ(std::remainder(b[1], g.dy), 0) << k;
    ASSERT_TRUE(a[0] != b[0] || a[1] != b[1] || a[0] == coast) << k;
    ASSERT_NEAR(b[2] - a[2], std::hypot(b[0] - a[0], b[1] - a[1]), 1e-9) << k;
    const double s = b[2], u0 = p.river.u0, b0 = p.river.b0;
    ASSERT_DOUBLE_EQ(b[3], s < 5.17605 * b0 ? u0 : u0 * std::sqrt(b0 / (0.193197469759 * s)));
    ASSERT_LE(b[1], g.ymax) << k;
    ASSERT_GE(b[1], g.ymin) << k;
  }
}

TEST(PlumeCent, AStraightPlumeRunsAlongItsAxis) {
  Plume_case p;
  ASSERT_EQ(p.run(), 0);
  const Plume_grid &g = p.grid;
  ASSERT_EQ(g.lc, g.lx);
  for (gint i = 0; i < g.lx; ++i) {
    EXPECT_EQ(g.pcent[i][0], g.xval[i]);
    EXPECT_EQ(g.pcent[i][1], 0);
    EXPECT_EQ(g.pcent[i][2], g.xval[i]);
  }
  // Plug flow for 5.176 river widths (543.5 m), then u0 sqrt(b0 / (0.1932 s)).
  EXPECT_EQ(g.pcent[36][3], 1);                   // 540 m
  EXPECT_NEAR(g.pcent[70][3], 0.71944779, 1e-8);  // 1050 m
  expect_sound_centre_line(p);

  // Distance to the axis.
  for (gint i = 0; i < g.lx; ++i)
    for (gint j = 0; j < g.ly; ++j) {
      const double *d = g.pdist[i][j];
      ASSERT_EQ(d[0], i);
      ASSERT_EQ(d[1], g.zy);
      ASSERT_EQ(d[2], g.xval[i]);
      ASSERT_EQ(d[3], std::fabs(g.yval[j]));
      ASSERT_EQ(d[4], g.pcent[i][3]);
    }
}

TEST(PlumeCent, ACurrentDeflectsTheJetEitherWay) {
  Plume_case plus, minus;
  plus.ocean.vo = 0.5;
  minus.ocean.vo = -0.5;
  for (Plume_case *p : {&plus, &minus}) {
    p->options.strt = 0;
    size(*p, 0);
    ASSERT_EQ(plumecent(&p->inputs, &p->grid, &p->options), 0);
    plumedist(&p->grid, &p->options);
    expect_sound_centre_line(*p);
  }
  // The same grid, the same line mirrored in y = 0 (up to where it leaves
  // the grid, whose nodes run from -2580 to 2595 m).
  ASSERT_EQ(plus.grid.ly, minus.grid.ly);
  ASSERT_EQ(plus.grid.ymin, minus.grid.ymin);
  const gint lc = std::min(plus.grid.lc, minus.grid.lc);
  ASSERT_GT(lc, 200);
  for (gint k = 0; k < lc; ++k) {
    EXPECT_EQ(plus.grid.pcent[k][0], minus.grid.pcent[k][0]) << k;
    EXPECT_EQ(plus.grid.pcent[k][1], -minus.grid.pcent[k][1]) << k;
    EXPECT_EQ(plus.grid.pcent[k][2], minus.grid.pcent[k][2]) << k;
  }
  // The jet is carried downstream: far along it lies well to the side.
  const double *end = plus.grid.pcent[plus.grid.lc - 1];
  EXPECT_GT(end[1], 2 * end[0]);
  EXPECT_GT(end[1], 2000);

  // Every node on the line is at distance 0 from it; every node's nearest
  // point is no farther than the one the brute search finds plus a node.
  const Plume_grid &g = plus.grid;
  for (gint k = 0; k < g.lc; ++k) {
    const gint i = (gint)std::lround(g.pcent[k][0] / g.dx);
    const gint j = (gint)std::lround((g.pcent[k][1] - g.ymin) / g.dy);
    if (i >= g.lx) continue;
    EXPECT_EQ(g.pdist[i][j][3], 0) << k;
    EXPECT_EQ(g.pdist[i][j][0], i) << k;
  }
  for (gint i = 0; i < g.lx; i += 37)
    for (gint j = 0; j < g.ly; j += 29) {
      double best = G_MAXDOUBLE;
      for (gint k = 0; k < g.lc; ++k)
        best = std::min(best, std::hypot(g.xval[i] - g.pcent[k][0], g.yval[j] - g.pcent[k][1]));
      EXPECT_LE(g.pdist[i][j][3], best + std::hypot(g.dx, g.dy)) << i << " " << j;
    }
}

TEST(PlumeCent, AKelvinWaveFollowsTheCoastAtTheCoastalCurrentWidth) {
  Plume_case p;
  p.make_slow_kelvin_wave();
  ASSERT_EQ(p.run(), 0);
  expect_sound_centre_line(p, 420);
  // ccw = cc u0 sqrt(b0 / (1.932 D)) / f = 424.2 m with D = (u0 + vo) / 2f
  // = 1817 m: the coastal current runs 420 m (28 nodes) off the coast and
  // leaves the grid at its alongshore end.
  const Plume_grid &g = p.grid;
  const double *end = g.pcent[g.lc - 1];
  EXPECT_EQ(end[0], 420);
  EXPECT_GT(end[1], g.ymax - 2 * g.dy);
  gint on_coast = 0;
  for (gint k = 0; k < g.lc; ++k) on_coast += g.pcent[k][0] == 420;
  EXPECT_GT(on_coast, 100);
  double far = 0;
  for (gint k = 0; k < g.lc; ++k) far = std::max(far, g.pcent[k][0]);
  EXPECT_GT(far, 420);  // it bulged out before turning
}

TEST(PlumeCent, FailuresLeaveTheirLines) {
  {
    // A Kelvin wave whose grid stops (3 km) long before the turning
    // distance 2 D = 13.6 km: turned by the angle of its far end, the line
    // never gets out to the coastal-current width.
    Plume_case p;
    p.ocean.vo = 0.5;
    p.options.strt = 0;
    gint result = 0;
    EXPECT_EQ(stderr_of([&] { result = p.run(); }),
              "\n\n PlumeCent ERROR: program aborted \n"
              "    Plume was over-rotated and never reached ccw \n");
    EXPECT_EQ(result, -1);
  }
  {
    // 6045 raw points fall on more than five grid nodes.
    Plume_case p;
    p.ocean.vo = -0.5;
    p.options.strt = 0;
    size(p, 0);
    p.grid.lpc = 5;
    gint result = 0;
    const std::string err = stderr_of([&] { result = plumecent(&p.inputs, &p.grid, &p.options); });
    EXPECT_EQ(result, 1);
    const std::string head =
        "PlumeCENT Error (a): pct array is too small. \n"
        "   lp > lpc \n"
        "   increase lpc in PlumeArray\n"
        "   lpc = 5 \n"
        "   lp  > 6 \n"
        "   ii  = ";
    EXPECT_EQ(err.substr(0, head.size()), head);
    EXPECT_NE(err.find(" \n   ll  = 6045 \n"), std::string::npos) << err;
  }
  {
    // A current of 2e-4 m/s against a 1 m/s river: steps of 1e-10 m.
    Plume_case p;
    p.ocean.vo = -2e-4;
    p.options.strt = 0;
    gint result = 0;
    const std::string err = stderr_of([&] { result = p.run(); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(err.rfind("PlumeCent ERROR: the centerline needs too many points \n", 0), 0u) << err;
  }
}

}  // namespace
