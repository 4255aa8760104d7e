// The flexural subsidence model: a plate and a beam under point, grid and
// half-plane loads, against their closed forms and published values of
// kei0.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "subside.h"
#include "utl_dbl_grid.h"
#include "utl_grid.h"
#include "utl_num_bessel.h"

namespace {

// A plate 25 km thick of 70 GPa on a mantle of 3300 kg/m^3 under 9.81 m/s^2:
// D = E h^3 / (12 (1 - 0.25^2)) = 7e10 * 25e3^3 / 11.25 = 9.7222e22 N m, so
// alpha = (D / 32373)^(1/4) = 41628.97 m for a plate and (4 D / 32373)^(1/4)
// = 58872.25 m for a beam.
constexpr double kH = 25e3, kE = 7e10, kWeight = 3300 * 9.81;
constexpr double kRigidity = kE * kH * kH * kH / 11.25;
const double kAlpha2 = std::pow(kRigidity / kWeight, 0.25);
const double kAlpha1 = std::pow(4 * kRigidity / kWeight, 0.25);

struct Grid {
  Grid(gint nx, gint ny, double dx, double dy)
      : g(utl_grid_malloc_uniform(nx, ny, sizeof(double), dx, dy)) {}
  ~Grid() { utl_grid_destroy(g, TRUE); }
  Grid(const Grid &) = delete;
  double &at(gint i, gint j) { return utl_dbl_grid_data(g)[i][j]; }
  Utl_dbl_grid *g;
};

TEST(Flexure, TheFlexureParameterOfABeamAndOfAPlate) {
  EXPECT_NEAR(get_flexure_parameter(2, kH, kE), kAlpha2, 1e-9 * kAlpha2);
  EXPECT_NEAR(get_flexure_parameter(1, kH, kE), kAlpha1, 1e-9 * kAlpha1);
  // alpha grows as h^(3/4).
  EXPECT_NEAR(get_flexure_parameter(2, 2 * kH, kE) / kAlpha2, std::pow(2., 0.75), 1e-12);
  // Any other dimension is reported and taken as a plate.
  testing::internal::CaptureStderr();
  EXPECT_EQ(get_flexure_parameter(3, kH, kE), get_flexure_parameter(2, kH, kE));
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "requirement failed : (n_dim == 1 || n_dim == 2)"),
            std::string::npos);
}

TEST(Flexure, APointLoadOnAPlate) {
  EXPECT_DOUBLE_EQ(utl_kei_0(0), -G_PI / 4);
  // Nodes every alpha / 2 around the load at (10, 10).
  Grid w(21, 21, kAlpha2 / 2, kAlpha2 / 2);
  const double f = 1e12;
  subside_point_load(w.g, 10, 10, f, kH, kE);
  EXPECT_NEAR(w.at(10, 10), f / (8 * kAlpha2 * kAlpha2 * kWeight), 1e-9 * w.at(10, 10));
  // At a distance alpha: -F / (2 pi alpha^2 rho_m g) kei0(1), with
  // kei0(1) = -0.4949946365 (Abramowitz and Stegun, table 9.12).
  const double at_alpha = f / (2 * G_PI * kAlpha2 * kAlpha2 * kWeight) * 0.4949946365;
  for (auto [i, j] : {std::pair{8, 10}, {12, 10}, {10, 8}, {10, 12}})
    EXPECT_NEAR(w.at(i, j), at_alpha, 1e-9 * at_alpha) << i << "," << j;
  // Symmetric about the load, and the forebulge rises beyond it (kei0 > 0
  // from r / alpha = 3.9).
  for (gint k = 0; k < 21; ++k)
    for (gint l = 0; l < 21; ++l) EXPECT_NEAR(w.at(k, l), w.at(20 - k, l), 1e-12 * w.at(10, 10));
  EXPECT_LT(w.at(10, 0), 0.);
}

TEST(Flexure, ALineLoadOnABeamFollowsItsClosedForm) {
  // The infinite beam on an elastic foundation: w = F / (2 alpha k)
  // e^-x (cos x + sin x), x = |y - y_0| / alpha.
  const gint n = 41;
  const double dy = kAlpha1 / 8, f = 5e9;
  Grid w(1, n, 1, dy);
  subside_point_load(w.g, 0, 20, f, kH, kE);
  const double w_0 = f / (2 * kAlpha1 * kWeight);
  for (gint l = 0; l < n; ++l) {
    const double x = std::fabs(l - 20.) * dy / kAlpha1;
    EXPECT_NEAR(w.at(0, l), w_0 * std::exp(-x) * (std::cos(x) + std::sin(x)), 1e-12 * w_0) << l;
    EXPECT_NEAR(w.at(0, l), w.at(0, 40 - l), 1e-12 * w_0);
  }
  // The forebulge begins at x = 3 pi / 4, between nodes 18 and 19 away.
  EXPECT_GT(w.at(0, 20 + 18), 0.);
  EXPECT_LT(w.at(0, 20 + 19), 0.);
  // The same from the positions alone; a small load is not skipped there.
  std::vector<double> z(n), y(n);
  for (gint l = 0; l < n; ++l) y[l] = l * dy;
  subside_point_load_1d(z.data(), y.data(), n, f, 20 * dy, kAlpha1);
  for (gint l = 0; l < n; ++l) EXPECT_NEAR(z[l], w.at(0, l), 1e-12 * w_0);
  z.assign(n, 0.);
  subside_point_load_1d(z.data(), y.data(), n, 1e-11, 0, kAlpha1);
  EXPECT_GT(z[0], 0.);
  // A beam ignores loads of 1e-10 or less.
  Grid quiet(1, n, 1, dy);
  subside_point_load(quiet.g, 0, 3, 1e-10, kH, kE);
  EXPECT_EQ(utl_dbl_grid_sum(quiet.g), 0.);
}

TEST(Flexure, AGridLoadIsTheSumOfItsPointLoads) {
  // Evenly spaced nodes (the response tabled by offset) and uneven ones.
  for (bool even : {true, false}) {
    SCOPED_TRACE(even);
    for (gint nx : {1, 6}) {
      SCOPED_TRACE(nx);
      Grid w(nx, 9, 20e3, 15e3), v(nx, 9, 20e3, 15e3), expected(nx, 9, 20e3, 15e3);
      if (!even) utl_grid_y(w.g)[8] = utl_grid_y(expected.g)[8] = 200e3;
      v.at(0, 2) = 3e11;
      v.at(nx - 1, 7) = -1e11;
      v.at(nx / 2, 4) = 1e-11;  // too small to count
      subside_grid_load(w.g, v.g, kH, kE);
      subside_point_load(expected.g, 0, 2, 3e11, kH, kE);
      subside_point_load(expected.g, nx - 1, 7, -1e11, kH, kE);
      EXPECT_TRUE(utl_dbl_grid_cmp(w.g, expected.g, 1e-12));
    }
  }
  // A zero load grid changes nothing.
  Grid w(4, 4, 1e3, 1e3), v(4, 4, 1e3, 1e3);
  w.at(1, 1) = 2.5;
  subside_grid_load(w.g, v.g, kH, kE);
  EXPECT_EQ(utl_dbl_grid_sum(w.g), 2.5);
}

TEST(Flexure, AHalfPlaneLoadBeyondTheEndOfASection) {
  const gint n = 12;
  const double dy = 5e3;
  Grid w(1, n, 1, dy);
  // 1e-5 Pa or less is nothing.
  subside_half_plane_load(w.g, 1e-5, kH, kE);
  subside_half_plane_load(w.g, -1e-5, kH, kE);
  EXPECT_EQ(utl_dbl_grid_sum(w.g), 0.);
  const double p = 1e6;
  subside_half_plane_load(w.g, p, kH, kE);
  const double x = dy / (2 * kAlpha1);
  EXPECT_NEAR(w.at(0, n - 1), p / (2 * kWeight) * std::exp(-x) * std::cos(x), 1e-12);
  // Falling away from the load.
  for (gint l = 1; l < n; ++l) EXPECT_LT(w.at(0, l - 1), w.at(0, l)) << l;

  // Only a cross-section has an end.
  Grid plate(2, n, dy, dy);
  testing::internal::CaptureStderr();
  subside_half_plane_load(plate.g, p, kH, kE);
  EXPECT_NE(
      testing::internal::GetCapturedStderr().find("requirement failed : (utl_grid_n_x(g) == 1)"),
      std::string::npos);
  EXPECT_EQ(utl_dbl_grid_sum(plate.g), 0.);
}

TEST(Flexure, ARowOfLoadsOnAParallelRow) {
  // Row 0 carries the loads, row 3 (dy = 3 dx away) feels them.
  const gint n = 7;
  const double dx = 10e3;
  Grid w(4, n, dx, dx), expected(4, n, dx, dx);
  std::vector<double> load(n, 0.);
  load[1] = 2e11;
  load[5] = 1e11;
  for (gint j = 0; j < n; ++j)
    if (load[j] != 0) subside_point_load(expected.g, 0, j, load[j], kH, kE);
  subside_parallel_row(utl_dbl_grid_data(w.g)[3], load.data(), n, NULL, dx, 3 * dx, kAlpha2);
  for (gint j = 0; j < n; ++j) EXPECT_NEAR(w.at(3, j), expected.at(3, j), 1e-12) << j;
}

TEST(Flexure, TheHelperLoadsTheNodeOfItsId) {
  Grid w(3, 5, 10e3, 10e3), expected(3, 5, 10e3, 10e3);
  Subside_point_load_data d{w.g, 4e11, kH, kE, 2 * 5 + 3};
  subside_helper(&d);
  subside_point_load(expected.g, 2, 3, 4e11, kH, kE);
  EXPECT_TRUE(utl_dbl_grid_cmp(w.g, expected.g, 1e-15));
}

TEST(Flexure, MisuseChangesNothing) {
  Grid w(2, 3, 1, 1), v(3, 2, 1, 1);
  v.at(1, 1) = 1e12;
  testing::internal::CaptureStderr();
  subside_grid_load(NULL, v.g, kH, kE);
  subside_grid_load(w.g, NULL, kH, kE);
  subside_grid_load(w.g, v.g, kH, kE);
  const std::string err = testing::internal::GetCapturedStderr();
  for (const char *what : {"(w)", "(v_0)", "(utl_grid_is_same_size(w, v_0))"})
    EXPECT_NE(err.find(what), std::string::npos) << what;
  EXPECT_EQ(utl_dbl_grid_sum(w.g), 0.);
}

}  // namespace
