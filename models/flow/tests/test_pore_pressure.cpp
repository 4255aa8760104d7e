// The one-dimensional implicit step of excess pore pressure.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "flow_pore_pressure.h"

namespace {

using Column = std::vector<double>;

// One step; the column after it.
Column step(Column psi, const Column &k, const Column &s, double dz, double dt, double top,
            gboolean *ok = nullptr) {
  const gboolean r = solve_excess_pore_pressure(psi.data(), k.data(), s.data(),
                                                static_cast<gint>(psi.size()), dz, dt, top);
  if (ok) *ok = r;
  return psi;
}

TEST(PorePressure, ASmallColumnAgainstItsHandSolution) {
  // Nodes 1 and 2 solved for, k = S = dz = dt = 1, top 0:
  //   base: -3 a + 2 b = -1 (the mirror doubles the upward coupling)
  //   top:   a - 3 b = -1
  // gives a = 5/7, b = 4/7.
  gboolean ok = FALSE;
  const Column psi = step({9, 1, 1, 3}, Column(4, 1.), Column(4, 1.), 1, 1, 0, &ok);
  EXPECT_TRUE(ok);
  EXPECT_NEAR(psi[1], 5. / 7., 1e-15);
  EXPECT_NEAR(psi[2], 4. / 7., 1e-15);
  EXPECT_EQ(psi[0], psi[2]);
  EXPECT_EQ(psi[3], 0.);
}

TEST(PorePressure, UniformPressureAtTheTopValueStays) {
  const Column conductivities[] = {Column(6, 1.), {1, 2, 4, 8, 16, 32}, {3, 0.1, 3, 0.1, 3, 0.1}};
  for (const Column &k : conductivities) {
    const Column psi = step(Column(6, 7.5), k, {1, 2, 1, 2, 1, 2}, 0.5, 100, 7.5);
    for (double p : psi) EXPECT_NEAR(p, 7.5, 1e-12);
  }
}

TEST(PorePressure, WithoutConductivityOnlyTheBoundariesChange) {
  const Column psi = step({0, 4, 3, 2, 1}, Column(5, 0.), Column(5, 2.), 1, 2, -1);
  EXPECT_EQ(psi, (Column{3, 4, 3, 2, -1}));
}

TEST(PorePressure, ALongStepDrainsTheColumnToTheTopValue) {
  // The implicit step is stable for any step length.
  const Column psi = step(Column(20, 1e6), Column(20, 1e-3), Column(20, 1e-4), 1, 1e12, 0);
  for (double p : psi) EXPECT_NEAR(p, 0., 1e-3);
  for (size_t q = 1; q + 1 < psi.size(); ++q) EXPECT_GE(psi[q], psi[q + 1]) << q;
}

TEST(PorePressure, PressureDiffusesTowardsTheDrainedTop) {
  // A loaded column drains through its top; the base, which lets no water
  // through, keeps the most.  Nothing rises above where it started.
  Column psi(12, 100.);
  psi.back() = 0;
  for (int n = 0; n < 5; ++n) psi = step(psi, Column(12, 2.), Column(12, 1.), 1, 0.25, 0);
  for (size_t q = 1; q + 1 < psi.size(); ++q) {
    EXPECT_GT(psi[q], psi[q + 1]) << q;
    EXPECT_LT(psi[q], 100.) << q;
  }
  EXPECT_EQ(psi[0], psi[2]);
}

TEST(PorePressure, AColumnThatCannotBeSolvedKeepsItsPressures) {
  // k = S = 0: every pivot is zero.
  gboolean ok = TRUE;
  const Column before{5, 4, 3, 2, 1};
  EXPECT_EQ(step(before, Column(5, 0.), Column(5, 0.), 1, 1, 0, &ok), before);
  EXPECT_FALSE(ok);
  // Too few nodes to solve for two.
  testing::internal::CaptureStderr();
  EXPECT_EQ(step({1, 2, 3}, Column(3, 1.), Column(3, 1.), 1, 1, 0, &ok), (Column{1, 2, 3}));
  EXPECT_FALSE(ok);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("requirement failed : (n >= 4)"),
            std::string::npos);
}

TEST(PorePressureSystem, EachLinkConductsWithTheMeanOfItsTwoNodes) {
  // k = 1, 2, 4, 8, 16 at dz = 2: node 2 couples with (2 + 4) / 2 / dz^2
  // below and (4 + 8) / 2 / dz^2 above.
  const Column psi{0, 1, 2, 3, 4}, k{1, 2, 4, 8, 16}, s{1, 1, 1, 1, 1};
  double l[3], d[3], u[3], r[3];
  build_pore_pressure_system(psi.data(), k.data(), s.data(), 3, l, d, u, r, 2, 0.5, 10, 1);
  EXPECT_DOUBLE_EQ(l[1], 3. / 4);
  EXPECT_DOUBLE_EQ(u[1], 6. / 4);
  EXPECT_DOUBLE_EQ(d[1], -9. / 4 - 1 / 0.5);
  EXPECT_DOUBLE_EQ(r[1], -2 / 0.5);
  // The base row folds the mirror node in; the top row moves the top value
  // (10, through a link of (8 + 16) / 2) to the right side.
  EXPECT_DOUBLE_EQ(l[0], 0.);
  EXPECT_DOUBLE_EQ(u[0], 2. * 3 / 4);
  EXPECT_DOUBLE_EQ(d[0], -6. / 4 - 1 / 0.5);
  EXPECT_DOUBLE_EQ(u[2], 0.);
  EXPECT_DOUBLE_EQ(r[2], -3 / 0.5 - 12. / 4 * 10);
}

TEST(PorePressureSystem, AnyPositiveConductivityGivesNonNegativeCouplings) {
  // A sharp layer: central differences of k would couple node 2 negatively
  // to node 3 (0.1 - (0.1 - 1) / 4 ... and 0.1 + (0.1 - 1) / 4 < 0).
  const Column psi(6, 1.), k{1, 1, 0.1, 0.1, 100, 100}, s(6, 1.);
  double l[4], d[4], u[4], r[4];
  build_pore_pressure_system(psi.data(), k.data(), s.data(), 4, l, d, u, r, 1, 1, 0, 1);
  for (int q = 0; q < 4; ++q) {
    EXPECT_GE(l[q], 0.) << q;
    EXPECT_GE(u[q], 0.) << q;
    EXPECT_LT(d[q], 0.) << q;
  }
}

TEST(PorePressureSystem, EveryWeightOfTheNewLevelKeepsASteadyColumn) {
  // psi = z with k = 1 + z has d/dz (k dpsi/dz) = 1, which the link means
  // see exactly, so with S = 1 and dt = 1 the new level rises by 1.
  Column z(6), k(6), s(6, 1.);
  for (size_t q = 0; q < 6; ++q) z[q] = 0.5 * q, k[q] = 1 + z[q];
  for (double theta : {0., 0.5, 1.}) {
    SCOPED_TRACE(theta);
    double l[4], d[4], u[4], r[4];
    build_pore_pressure_system(z.data(), k.data(), s.data(), 4, l, d, u, r, 0.5, 1, 0, theta);
    // Rows of inner nodes 2 and 3: the system holds for psi_new = z + 1.
    for (int row = 1; row <= 2; ++row) {
      const double lhs =
          l[row] * (z[row] + 1) + d[row] * (z[row + 1] + 1) + u[row] * (z[row + 2] + 1);
      EXPECT_NEAR(lhs, r[row], 1e-12) << row;
    }
  }
}

}  // namespace
