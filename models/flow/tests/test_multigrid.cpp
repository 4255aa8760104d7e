// The multigrid consolidation solvers: fields they must keep, the limits of
// their equation, the sizes they refuse, and a layered column against its
// exact discrete solution and against the tridiagonal step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flow_multigrid.h"
#include "flow_pore_pressure.h"
#include "utl_num_solve.h"

namespace {

struct Grid2 {
  explicit Grid2(gint size, double v = 0) : n(size), g(new_grid_2d(size)) {
    fill([v](gint, gint) { return v; });
  }
  ~Grid2() { free_grid_2d(g); }
  Grid2(const Grid2 &) = delete;
  void fill(const std::function<double(gint, gint)> &f) {
    for (gint i = 0; i < n; ++i)
      for (gint j = 0; j < n; ++j) g[i][j] = f(i, j);
  }
  gint n;
  Flow_grid_2d g;
};

struct Grid3 {
  explicit Grid3(gint size, double v = 0) : n(size), g(new_grid_3d(size)) {
    fill([v](gint, gint, gint) { return v; });
  }
  ~Grid3() { free_grid_3d(g); }
  Grid3(const Grid3 &) = delete;
  void fill(const std::function<double(gint, gint, gint)> &f) {
    for (gint i = 0; i < n; ++i)
      for (gint j = 0; j < n; ++j)
        for (gint k = 0; k < n; ++k) g[i][j][k] = f(i, j, k);
  }
  gint n;
  Flow_grid_3d g;
};

TEST(Multigrid, AUniformFieldStaysUniform) {
  const gint n = 9;
  Grid2 psi(n, 3.5), kx(n), kz(n), s2(n);
  kx.fill([](gint i, gint j) { return 1. + i + 0.5 * j; });
  kz.fill([](gint, gint j) { return j % 2 ? 0.1 : 2.; });
  const std::vector<double> s(n, 0.);
  EXPECT_TRUE(solve_excess_pore_pressure_2d(psi.g, kx.g, kz.g, NULL, n, s.data(), 3, 2, 10));
  for (gint i = 0; i < n; ++i)
    for (gint j = 0; j < n; ++j) EXPECT_NEAR(psi.g[i][j], 3.5, 1e-12) << i << "," << j;

  Grid3 psi3(n, -2.), kh(n), kv(n);
  kh.fill([](gint i, gint j, gint k) { return 1. + i * j + k; });
  kv.fill([](gint, gint, gint k) { return k < 4 ? 0.5 : 5.; });
  EXPECT_TRUE(solve_excess_pore_pressure_3d(psi3.g, kh.g, kv.g, NULL, n, s2.g, 3, 2, 10));
  for (gint i = 0; i < n; ++i)
    for (gint j = 0; j < n; ++j)
      for (gint k = 0; k < n; ++k) EXPECT_NEAR(psi3.g[i][j][k], -2., 1e-12);

  std::vector<double> line(n, 8.), k1(n, 4.);
  EXPECT_TRUE(solve_excess_pore_pressure_mg(line.data(), k1.data(), n, 1, 10, 0));
  for (double p : line) EXPECT_NEAR(p, 8., 1e-12);
}

TEST(Multigrid, WithoutConductivityEachInnerNodeGainsItsSource) {
  // k = 0 leaves psi - psi_old = s at every inner node after a single pass.
  const gint n = 9, dt = 4;
  Grid2 psi(n), k0(n), f(n);
  psi.fill([](gint i, gint j) { return i - 2. * j; });
  std::vector<double> s(n);
  for (gint i = 0; i < n; ++i) s[i] = 10. * i;
  f.fill([&](gint i, gint j) { return -(s[i] + psi.g[i][j]) / dt; });
  EXPECT_TRUE(fmg_2d(psi.g, k0.g, k0.g, f.g, n, 8, 8, dt));
  for (gint i = 1; i < n - 1; ++i)
    for (gint j = 1; j < n - 1; ++j) EXPECT_NEAR(psi.g[i][j], i - 2. * j + 10. * i, 1e-9);

  Grid3 psi3(n), kk(n);
  Grid2 s3(n);
  psi3.fill([](gint i, gint j, gint k) { return i + j - k; });
  s3.fill([](gint i, gint j) { return 3. * i - j; });
  EXPECT_TRUE(solve_excess_pore_pressure_3d(psi3.g, kk.g, kk.g, NULL, n, s3.g, 1, 1, dt));
  for (gint i = 1; i < n - 1; ++i)
    for (gint j = 1; j < n - 1; ++j)
      for (gint k = 1; k < n - 1; ++k) EXPECT_NEAR(psi3.g[i][j][k], i + j - k + 3. * i - j, 1e-9);
}

TEST(Multigrid, TheTopFaceKeepsItsValuesAndTheSidesCopyTheirNeighbours) {
  const gint n = 17;
  Grid2 psi(n, 50.), k(n, 1.);
  psi.fill([](gint i, gint j) { return j == n - 1 ? 10. * i : 50.; });
  const std::vector<double> s(n, 5.);
  ASSERT_TRUE(solve_excess_pore_pressure_2d(psi.g, k.g, k.g, NULL, n, s.data(), 1, 1, 1));
  for (gint i = 1; i < n - 1; ++i) EXPECT_EQ(psi.g[i][n - 1], 10. * i) << i;
  // The side copies reach the top corners; the base copies its row above.
  for (gint j = 0; j < n; ++j) {
    EXPECT_EQ(psi.g[0][j], psi.g[1][j]) << j;
    EXPECT_EQ(psi.g[n - 1][j], psi.g[n - 2][j]) << j;
  }
  for (gint i = 1; i < n - 1; ++i) EXPECT_EQ(psi.g[i][0], psi.g[i][1]) << i;
}

TEST(Multigrid, SizesOtherThanTwoToTheLPlusOneAreRefused) {
  for (gint n : {0, 3, 4, 6, 10, 16}) {
    SCOPED_TRACE(n);
    const gint m = std::max(n, 1);
    Grid2 psi(m, 1.), k(m, 1.);
    Grid3 psi3(m, 1.), k3(m, 1.);
    std::vector<double> line(static_cast<size_t>(m), 1.), s(static_cast<size_t>(m), 7.);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(solve_excess_pore_pressure_2d(psi.g, k.g, k.g, NULL, n, s.data(), 1, 1, 1));
    EXPECT_FALSE(solve_excess_pore_pressure_3d(psi3.g, k3.g, k3.g, NULL, n, k.g, 1, 1, 1));
    EXPECT_FALSE(solve_excess_pore_pressure_mg(line.data(), s.data(), n, 1, 1, 7));
    EXPECT_FALSE(fmg_1d(line.data(), s.data(), s.data(), n, 1, 1));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("2^L + 1 nodes per axis with L >= 2 (n = " + std::to_string(n) + ")"),
              std::string::npos)
        << err;
    // Nothing changed.
    for (double p : line) EXPECT_EQ(p, 1.);
    EXPECT_EQ(psi.g[0][0], 1.);
    EXPECT_EQ(psi3.g[0][0][0], 1.);
  }
}

// The test column: a loaded column drained at its top, with a band of low
// conductivity that the step's drainage reaches.
constexpr gint kN = 33;
constexpr double kDz = 25, kDt = 2e4;
double layered_k(gint j) { return kN / 2 < j && j < 3 * kN / 4 ? 0.1 : 1.; }
double initial_psi(gint j) { return j == kN - 1 ? 10. : 80.; }

// The discrete equation of the multigrid solvers on one column, solved
// exactly: links k[j] to the node below, no flow through the base (psi[0]
// copies psi[1]), the top held.
std::vector<double> exact_column() {
  const double a = 1. / (kDz * kDz);
  const int m = kN - 2;  // nodes 1 .. kN - 2
  std::vector<double> l(m), d(m), u(m), r(m), x(m);
  for (int row = 0; row < m; ++row) {
    const gint j = row + 1;
    const double below = j == 1 ? 0. : layered_k(j) * a, above = layered_k(j + 1) * a;
    l[row] = below;
    u[row] = above;
    d[row] = -below - above - 1. / kDt;
    r[row] = -initial_psi(j) / kDt;
  }
  r[m - 1] -= u[m - 1] * initial_psi(kN - 1);
  EXPECT_NE(tridiag(l.data(), d.data(), u.data(), r.data(), x.data(), m), nullptr);
  std::vector<double> psi(kN);
  for (int row = 0; row < m; ++row) psi[row + 1] = x[row];
  psi[0] = psi[1];
  psi[kN - 1] = initial_psi(kN - 1);
  return psi;
}

TEST(Multigrid, ALayeredColumnAgreesWithTheOneDimensionalSolvers) {
  const std::vector<double> exact = exact_column();
  // The pressure range of the step, the scale of the tolerances.
  const double range = 80. - 10.;

  // 2-D and 3-D fields that do not vary horizontally: every column is the
  // one-dimensional problem, whatever the horizontal conductivity.
  Grid2 psi(kN), kx(kN, 3.), kz(kN);
  psi.fill([](gint, gint j) { return initial_psi(j); });
  kz.fill([](gint, gint j) { return layered_k(j); });
  const std::vector<double> s(kN, 0.);
  ASSERT_TRUE(solve_excess_pore_pressure_2d(psi.g, kx.g, kz.g, NULL, kN, s.data(), 40, kDz, kDt));
  Grid3 psi3(kN), kh(kN, 0.5), kv(kN);
  Grid2 s3(kN);
  psi3.fill([](gint, gint, gint k) { return initial_psi(k); });
  kv.fill([](gint, gint, gint k) { return layered_k(k); });
  ASSERT_TRUE(solve_excess_pore_pressure_3d(psi3.g, kh.g, kv.g, NULL, kN, s3.g, 40, kDz, kDt));
  std::vector<double> line(kN), k1(kN);
  for (gint j = 0; j < kN; ++j) line[j] = initial_psi(j), k1[j] = layered_k(j);
  ASSERT_TRUE(solve_excess_pore_pressure_mg(line.data(), k1.data(), kN, kDz, kDt, 0));

  // A driver step is one full-multigrid pass repeated (each pass rebuilds
  // the fine solution up from the coarsest level) and carries the error of
  // one V-cycle per level, with no convergence test: within several per
  // cent of the exact solution.
  for (gint j = 0; j < kN; ++j) {
    SCOPED_TRACE(j);
    for (gint i : {0, 7, kN - 1}) {
      EXPECT_NEAR(psi.g[i][j], exact[j], 0.08 * range);
      EXPECT_NEAR(psi3.g[i][5][j], exact[j], 0.08 * range);
    }
    EXPECT_NEAR(line[j], exact[j], 0.08 * range);
  }

  // Repeated V-cycles converge on the exact solution: the smoother, the
  // residual and the transfers belong to one discrete equation.
  Grid2 u(kN), f(kN);
  u.fill([](gint, gint j) { return initial_psi(j); });
  f.fill([](gint, gint j) { return -initial_psi(j) / kDt; });
  Grid3 u3(kN), f3(kN);
  u3.fill([](gint, gint, gint k) { return initial_psi(k); });
  f3.fill([](gint, gint, gint k) { return -initial_psi(k) / kDt; });
  for (int cycle = 0; cycle < 40; ++cycle) {
    ASSERT_TRUE(vcycle_2d(u.g, kx.g, kz.g, f.g, kN, 40 * (kN - 1), kDz * (kN - 1), kDt));
    ASSERT_TRUE(vcycle_3d(u3.g, kh.g, kv.g, f3.g, kN, 40 * (kN - 1), kDz * (kN - 1), kDt));
  }
  for (gint j = 0; j < kN; ++j) {
    EXPECT_NEAR(u.g[3][j], exact[j], 1e-6 * range) << j;
    EXPECT_NEAR(u3.g[3][9][j], exact[j], 1e-6 * range) << j;
  }

  // The tridiagonal step on the same column: the same physics, with its
  // no-flow base on a node instead of between two and each link conducting
  // with the mean of its two nodes.
  std::vector<double> tri(kN), k_node(kN), storage(kN, 1.);
  for (gint j = 0; j < kN; ++j) tri[j] = initial_psi(j), k_node[j] = layered_k(j);
  ASSERT_TRUE(
      solve_excess_pore_pressure(tri.data(), k_node.data(), storage.data(), kN, kDz, kDt, 10));
  for (gint j = 1; j < kN; ++j) EXPECT_NEAR(tri[j], exact[j], 0.03 * range) << j;
}

}  // namespace
