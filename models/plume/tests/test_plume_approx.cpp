// The approximate analytic plume: its zones and similarity profiles, the
// analytic inventories, the finite-difference inventory and the deposits
// along the axis.  Reference values are the similarity forms written out
// here (with the C library's erf), not taken from the code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bsn_cell.h"
#include "bsn_cell_grid.h"
#include "bsn_hydro.h"
#include "bsn_sediment.h"
#include "plume_approx.h"
#include "plume_test.h"
#include "plume_util.h"
#include "utl_grid.h"
#include "utl_guard.h"

namespace {

using plume_test::stderr_of;
using testing::HasSubstr;

constexpr double P = 5.176;
constexpr double kSigma = 6.4872;  // eta = kSigma y' / x'
using Hydro = Utl_owned<Bsn_hydro, bsn_hydro_destroy>;
using Array = Utl_owned<double, g_free>;

// A river 100 m wide at 1 m/s, 2 m deep, for a day, carrying the given
// concentrations.
Bsn_hydro *river(std::vector<double> conc = {1.0}) {
  Bsn_hydro *h = bsn_hydro_new((gint)conc.size());
  bsn_hydro_set_velocity(h, 1);
  bsn_hydro_set_width(h, 100);
  bsn_hydro_set_depth(h, 2);
  for (size_t k = 0; k < conc.size(); ++k) bsn_hydro_set_nth_concentration(h, (gint)k, conc[k]);
  return h;
}

std::vector<double> range(double from, double step, gint n) {
  std::vector<double> x((size_t)n);
  for (gint i = 0; i < n; ++i) x[i] = from + step * i;
  return x;
}

// The lateral flux of sediment across the half plume, sum of u I dy' over
// the cross-section (both halves, as the deposit counts them).
double flux(double x, const double *row, gint n_y, double dy) {
  gint n = 0;
  const Array u(plume_u_bar_at_x(&n, x, dy));
  double f = 0;
  for (gint j = 0; j < std::min(n, n_y); ++j) f += (j == 0 ? 1 : 2) * dy * u.get()[j] * row[j];
  return f;
}
double width_integral(const double *row, gint n_y, double dy) {
  double w = 0;
  for (gint j = 0; j < n_y; ++j) w += (j == 0 ? 1 : 2) * dy * row[j];
  return w;
}

// The centre-line inventory beyond P:
// (P/x')^0.8 exp(-l x') exp(-0.9 (2 l / (3 sqrt P)) (x'^1.5 - P^1.5)).
double centre_line_far(double x, double l) {
  return std::pow(P / x, 0.8) * std::exp(-l * x) *
         std::exp(-0.9 * (2 * l / (3 * std::sqrt(P))) * (std::pow(x, 1.5) - std::pow(P, 1.5)));
}

// Without removal the inventory across the plume is (P/x')^0.8
// exp(-(1.2 eta)^2), whose integral over y' from 0.01 to y_max is
// (P/x')^0.8 x' / (1.2 kSigma) sqrt(pi)/2 [erf(1.2 kSigma y'/x')].
double width_integral_without_removal(double x, double y_max) {
  const double a = 1.2 * kSigma / x;
  return std::pow(P / x, 0.8) / a * std::sqrt(M_PI) / 2 * (std::erf(a * y_max) - std::erf(a * 0.01));
}

// Simpson's rule on 1000 intervals of [a, b].
template <class F>
double simpson(F f, double a, double b) {
  const int n = 1000;
  const double h = (b - a) / n;
  double s = f(a) + f(b);
  for (int i = 1; i < n; ++i) s += (i % 2 ? 4 : 2) * f(a + i * h);
  return s * h / 3;
}

// ---- Zones and variables ----

TEST(PlumeApprox, ZonesMeetAtTheEndOfPlugFlow) {
  EXPECT_DOUBLE_EQ(plume_plug_width(0), 0.5);
  EXPECT_NEAR(plume_plug_width(P), 0, 1e-15);  // the core closes at 0.5 / 0.0966 = P
  EXPECT_EQ(plume_plug_width(6), 0);
  EXPECT_EQ(plume_plug_width(-1), 0);
  // The shear layers grow at 0.25 - 0.5 / P, to meet the established edge.
  EXPECT_DOUBLE_EQ(plume_establishment_width(2), 0.5 + (0.25 - 0.5 / P) * 2);
  EXPECT_EQ(plume_establishment_width(6), 0);
  EXPECT_EQ(plume_established_width(5), 0);
  EXPECT_DOUBLE_EQ(plume_established_width(8), 2);
  // The outer edge is continuous at P: 0.5 + 0.1534 P = 0.25 P = 1.294.
  EXPECT_NEAR(plume_half_width(P - 1e-12), 1.294, 1e-12);
  EXPECT_DOUBLE_EQ(plume_half_width(P), 1.294);
  EXPECT_DOUBLE_EQ(plume_half_width(1), 0.5 + (0.25 - 0.5 / P));
  EXPECT_THAT(stderr_of([] { plume_half_width(-1); }), HasSubstr("requirement failed : (x >= 0)"));

  const Hydro h(river());
  EXPECT_DOUBLE_EQ(plume_non_dim_distance(h.get(), 250), 2.5);
  // 8.64 per day over the 100 s a river width takes to pass.
  EXPECT_DOUBLE_EQ(plume_non_dim_lambda(h.get(), 8.64), 0.01);
}

TEST(PlumeApprox, ProfilesFollowTheirSimilarityForms) {
  // Established, at x' = 20, y' = 1 (eta = 0.32436): u = sqrt(P/x')
  // exp(-eta^2), v = sqrt(P/x') / kSigma (eta exp(-eta^2) - sqrt(pi)/4
  // erf(eta)), k = sqrt(P/x') x' / (2 kSigma^2 4 sqrt(pi)) erf(eta) / eta.
  const double eta = kSigma / 20, root = std::sqrt(P / 20);
  const double k_scale = 1 / (2 * kSigma * kSigma);
  EXPECT_NEAR(plume_u_bar_established(20, 1), root * std::exp(-eta * eta), 1e-14);
  EXPECT_NEAR(plume_v_bar_established(20, 1),
              root / kSigma * (eta * std::exp(-eta * eta) - std::sqrt(M_PI) / 4 * std::erf(eta)),
              1e-14);
  EXPECT_NEAR(plume_k_bar_established(20, 1),
              root * k_scale * 20 / (4 * std::sqrt(M_PI)) * std::erf(eta) / eta, 1e-14);
  EXPECT_EQ(plume_k_bar_establishment(20, 1), plume_k_bar_established(20, 1));
  // On the centre line E(0) = 2 / sqrt(pi) and dk/dy' = 0.
  EXPECT_NEAR(plume_k_bar_established(20, 0),
              root * k_scale * 20 / (4 * std::sqrt(M_PI)) * 2 / std::sqrt(M_PI), 1e-14);
  EXPECT_EQ(plume_k_bar_dy_established(20, 0), 0);
  // Establishment, at x' = 2, y' = 0.45: u = exp(-z^2), z = kSigma / x'
  // (y' - (1 - x'/P) / 2) = 0.46448.
  const double z = kSigma / 2 * (0.45 - (1 - 2 / P) / 2);
  EXPECT_NEAR(plume_u_bar_establishment(2, 0.45), std::exp(-z * z), 1e-14);
  EXPECT_EQ(plume_u_bar_establishment(0, 0.45), 0);
  // The plug.
  EXPECT_EQ(plume_u_bar_plug(1, 0.1), 1);
  EXPECT_EQ(plume_v_bar_plug(1, 0.1), 0);
  EXPECT_EQ(plume_k_bar_plug(1, 0.1), 0);
  EXPECT_EQ(plume_k_bar_dy_plug(1, 0.1), 0);
  // The velocity is continuous at P, where z becomes eta.
  EXPECT_NEAR(plume_u_bar_establishment(P, 0.8), plume_u_bar_established(P, 0.8), 1e-14);

  // The established jet keeps its water: du/dx' + dv/dy' = 0; and dk/dy'
  // is the derivative of k, in both zones (centred differences, h = 1e-5).
  const double h = 1e-5;
  for (double x : {6.0, 20.0, 80.0})
    for (double y : {0.05, 0.5, 0.25 * x}) {
      const double du = (plume_u_bar_established(x + h, y) - plume_u_bar_established(x - h, y)) / (2 * h);
      const double dv = (plume_v_bar_established(x, y + h) - plume_v_bar_established(x, y - h)) / (2 * h);
      EXPECT_NEAR(du + dv, 0, 1e-8) << x << " " << y;
      const double dk = (plume_k_bar_established(x, y + h) - plume_k_bar_established(x, y - h)) / (2 * h);
      EXPECT_NEAR(plume_k_bar_dy_established(x, y), dk, 1e-8) << x << " " << y;
    }
  for (double y : {0.3, 0.6})
    EXPECT_NEAR(plume_k_bar_dy_establishment(2, y),
                (plume_k_bar_establishment(2, y + h) - plume_k_bar_establishment(2, y - h)) / (2 * h),
                1e-8);
}

TEST(PlumeApprox, CrossSectionsTakeTheValueOfTheirZone) {
  // At x' = 2 with dy = 0.01: 81 points to the edge 0.8068, the 31 up to
  // the core's edge 0.3068 in the plug.
  gint n = 0;
  const Array u(plume_u_bar_at_x(&n, 2, 0.01));
  ASSERT_EQ(n, 81);
  for (gint j = 0; j <= 30; ++j) EXPECT_EQ(u.get()[j], 1) << j;
  for (gint j = 31; j < 81; ++j) EXPECT_EQ(u.get()[j], plume_u_bar_establishment(2, j * 0.01)) << j;
  const Array k(plume_k_bar_at_x(&n, 2, 0.01));
  EXPECT_EQ(k.get()[10], 0);
  EXPECT_EQ(k.get()[50], plume_k_bar_establishment(2, 0.5));
  // Beyond P every point is established: 0.25 * 20 / 0.5 + 1 = 11 points.
  const Array v(plume_v_bar_at_x(&n, 20, 0.5));
  ASSERT_EQ(n, 11);
  for (gint j = 0; j < 11; ++j) EXPECT_EQ(v.get()[j], plume_v_bar_established(20, j * 0.5));
  const Array dk(plume_k_bar_dy_at_x(&n, 20, 0.5));
  EXPECT_EQ(dk.get()[3], plume_k_bar_dy_established(20, 1.5));

  EXPECT_EQ(plume_u_bar_at_x(&n, -1, 0.01), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(plume_u_bar_at_x(&n, 2, 0), nullptr);
}

// ---- Analytic inventories ----

TEST(PlumeApprox, TheCentreLineInventoryIsContinuousAtP) {
  const double l = 0.05;
  EXPECT_EQ(plume_centerline_inv_at(-1, l), 0);
  EXPECT_DOUBLE_EQ(plume_centerline_inv_at(2, l), std::exp(-0.1));
  EXPECT_DOUBLE_EQ(plume_centerline_inv_at(P, l), std::exp(-l * P));
  EXPECT_NEAR(plume_centerline_inv_at(P - 1e-9, l), std::exp(-l * P), 1e-9);
  EXPECT_NEAR(plume_centerline_inv_at(20, l), centre_line_far(20, l), 1e-15);
  EXPECT_EQ(plume_established_centerline_inv_at(20, l), plume_centerline_inv_at(20, l));
  // The across-plume form is the centre line's at eta = 0 and falls off
  // across it.
  EXPECT_DOUBLE_EQ(plume_established_inv_at(20, 0, l), plume_centerline_inv_at(20, l));
  EXPECT_LT(plume_established_inv_at(20, 1, l), plume_established_inv_at(20, 0.5, l));
  double xl[] = {20, l};
  EXPECT_EQ(plume_inv_nd_helper(2, xl), plume_established_inv_at(20, 6.4872 * 2 / 20, l));
  double lambda = l;
  EXPECT_EQ(plume_inv_far(20, &lambda), plume_centerline_inv_at(20, l));
  EXPECT_DOUBLE_EQ(plume_inv_near(3, &lambda), std::exp(-0.15));
  EXPECT_DOUBLE_EQ(plume_plug_inventroy_at(3, 0.1, l), std::exp(-0.15));
  EXPECT_DOUBLE_EQ(plume_establishment_inv_at(3, 0.6, l), std::exp(-0.15));
  EXPECT_DOUBLE_EQ(plume_establishment_centerline_inv_at(3, l), std::exp(-0.15));

  EXPECT_THAT(stderr_of([] { plume_centerline_inv_at(1, 0); }), HasSubstr("(l > 0)"));
}

TEST(PlumeApprox, InventoriesAtDistancesFromTheMouth) {
  const Hydro h(river());  // lambda 8.64 per day is lambda' = 0.01
  const double x[] = {100, 300, 600, 200};  // x' 1, 3, 6, 2
  const Array c(plume_centerline_inv(NULL, x, 4, h.get(), 8.64, 2));
  ASSERT_NE(c, nullptr);
  EXPECT_DOUBLE_EQ(c.get()[1], 2 * std::exp(-0.03));
  EXPECT_DOUBLE_EQ(c.get()[2], 2 * plume_centerline_inv_at(6, 0.01));
  // The near-field inventory stops at the first point beyond P.
  const double y[] = {0, 0, 0, 0};
  const Array near(plume_inv(NULL, x, y, 4, h.get(), 8.64, 2));
  EXPECT_EQ(std::vector<double>(near.get(), near.get() + 4),
            (std::vector<double>{2 * std::exp(-0.01), 2 * std::exp(-0.03), 0, 0}));
  EXPECT_EQ(plume_centerline_inv(NULL, x, 4, h.get(), 8.64, 0), nullptr);
  EXPECT_EQ(plume_inv(NULL, x, y, 4, NULL, 8.64, 1), nullptr);
  EXPECT_EQ(plume_centerline_inv_nd(NULL, x, 0, 0.01), nullptr);

  // Without removal the width integral has a closed form: 0.76420 at
  // x' = 20 to y' = 5.
  EXPECT_NEAR(plume_width_averaged_inv_at(20, 0, 5), width_integral_without_removal(20, 5),
              1e-3 * 0.7642);
  double ymax_l[] = {5, 0};
  EXPECT_EQ(plume_width_averaged_inventory_at_helper(20, ymax_l), plume_width_averaged_inv_at(20, 0, 5));
  const double far[] = {2000};
  const Array w(plume_width_averaged_inv(NULL, far, 1, h.get(), 8.64, 3, 500));
  EXPECT_DOUBLE_EQ(w.get()[0], 3 * plume_width_averaged_inv_at(20, 0.01, 5));
}

TEST(PlumeApprox, AnalyticDepositProfilesAreMeansOverTheirIntervals) {
  const double x[] = {0, 2, 4, 6, 10, 12};
  const Array c(plume_centerline_deposit_nd(NULL, x, 6, 0.1));
  ASSERT_NE(c, nullptr);
  EXPECT_NEAR(c.get()[0], (1 - std::exp(-0.2)) / 0.1 / 2, 1e-14);
  // [4, 6] spans P: exp(-l x') integrates in closed form up to P, the far
  // field by Simpson's rule.
  const auto far = [](double s) { return centre_line_far(s, 0.1); };
  const double spanning = ((std::exp(-0.4) - std::exp(-0.1 * P)) / 0.1 + simpson(far, P, 6)) / 2;
  EXPECT_NEAR(c.get()[2], spanning, 1e-3 * 0.586);
  EXPECT_NEAR(c.get()[4], simpson(far, 10, 12) / 2, 1e-3 * 0.0964);
  const Array twin(plume_inv_nd(NULL, x, 6, 0.1));
  for (gint j = 0; j < 5; ++j) EXPECT_EQ(twin.get()[j], c.get()[j]);

  // The width-averaged profile starts P downstream, on a copy of x.
  std::vector<double> xs = {14.824, 14.825};  // 20 - P, and a thousandth on
  const Array w(plume_width_averaged_deposit_nd(NULL, xs.data(), 2, 1e-9));
  EXPECT_EQ(xs, (std::vector<double>{14.824, 14.825}));
  // Both halves of the plume up to its edge 5 at x' = 20.
  EXPECT_NEAR(w.get()[0], 2 * width_integral_without_removal(20, 5), 2e-3 * 1.53);

  EXPECT_EQ(plume_centerline_deposit_nd(NULL, x, 1, 0.1), nullptr);
  EXPECT_EQ(plume_width_averaged_deposit_nd(NULL, x, 6, 0), nullptr);
  EXPECT_EQ(plume_width_averaged_deposit_nd_num(NULL, NULL, 6, 0.1), nullptr);
}

// ---- The finite-difference inventory ----

TEST(PlumeApprox, TheFiniteDifferenceInventoryConservesTheSediment) {
  // From the mouth to 125 river widths in steps of 0.125.
  const std::vector<double> x = range(0, 0.125, 1001);
  gint n_y = 0;
  double **inv = plume_i_bar(x.data(), 1001, &n_y, 0, 0.01);
  ASSERT_NE(inv, nullptr);
  EXPECT_EQ(n_y, 3126);  // 0.25 * 125 / 0.01 + 1
  // Row 0: the mouth's 51 points up to y' = 0.5.
  EXPECT_EQ(inv[0][50], 1);
  EXPECT_EQ(inv[0][51], 0);
  // Without removal the flux across the plume stays what the mouth
  // gives, 0.01 (1 + 2 * 50) = 1.01, within the scheme's error (a few per
  // cent, most of it gained in the zone of establishment and just past
  // it); in the established jet, where the outer edge matters, it stays
  // within 0.3 per cent (an edge that let sediment out would lose 0.5 per
  // cent by 125 river widths); the centre line keeps the river's water
  // within the plug.
  const double f_10 = flux(x[80], inv[80], n_y, 0.01);  // x' = 10
  for (gint i = 0; i < 1001; i += 5) {
    const double f = flux(x[i], inv[i], n_y, 0.01);
    EXPECT_NEAR(f, 1.01, 0.04) << x[i];
    if (x[i] >= 10) {
      EXPECT_NEAR(f, f_10, 0.003 * f_10) << x[i];
    }
    if (x[i] < P) {
      EXPECT_EQ(inv[i][0], 1) << x[i];
    }
  }
  free_dmatrix(inv);

  // With removal the flux falls, and what it loses is what settles,
  // lambda' times the inventory: flux + removed stays 1.01.
  for (double l : {0.01, 0.05, 0.5}) {
    inv = plume_i_bar(x.data(), 1001, &n_y, l, 0.01);
    ASSERT_NE(inv, nullptr);
    double removed = 0, last_flux = 1.01;
    for (gint i = 1; i < 1001; ++i) {
      const double w0 = width_integral(inv[i - 1], n_y, 0.01), w1 = width_integral(inv[i], n_y, 0.01);
      removed += l * (w0 + w1) / 2 * 0.125;
      const double f = flux(x[i], inv[i], n_y, 0.01);
      ASSERT_LT(f, last_flux) << l << " " << x[i];
      last_flux = f;
      ASSERT_NEAR(f + removed, 1.01, 0.03) << l << " " << x[i];
    }
    // The plug core carries the river's water unmixed: exp(-lambda' x').
    EXPECT_NEAR(inv[16][0], std::exp(-l * 2), 1e-15);
    free_dmatrix(inv);
  }
}

TEST(PlumeApprox, OneStepIsOneRowOfTheInventory) {
  const std::vector<double> x = range(4, 0.5, 6);  // 4 .. 6.5, across P
  gint n_y = 0;
  double **inv = plume_i_bar(x.data(), 6, &n_y, 0.02, 0.05);
  ASSERT_NE(inv, nullptr);
  std::vector<double> row(inv[0], inv[0] + n_y);
  gint len = (gint)(plume_half_width(4) / 0.05) + 1;
  for (gint i = 1; i < 6; ++i) {
    ASSERT_EQ(plume_i_bar_at_x(&len, row.data(), x[i], 0.5, 0.05, 0.02), row.data());
    for (gint j = 0; j < len; ++j) EXPECT_EQ(row[j], inv[i][j]) << i << " " << j;
    for (gint j = len; j < n_y; ++j) EXPECT_EQ(inv[i][j], 0) << i << " " << j;
  }
  free_dmatrix(inv);
  EXPECT_EQ(plume_i_bar_at_x(&len, row.data(), 7, 0, 0.05, 0.02), nullptr);

  // x' must increase.
  const double back[] = {1, 2, 2};
  EXPECT_EQ(plume_i_bar(back, 3, &n_y, 0.01, 0.01), nullptr);
  EXPECT_EQ(n_y, 0);
}

TEST(PlumeApprox, TheNumericalDepositIsTheInventoryAcrossThePlume) {
  const std::vector<double> x = range(0, 0.25, 81);  // to 20 river widths
  const Array d(plume_width_averaged_deposit_nd_num(NULL, x.data(), 81, 0.05));
  ASSERT_NE(d, nullptr);
  gint n_y = 0;
  double **inv = plume_i_bar(x.data(), 81, &n_y, 0.05, 0.01);
  for (gint j = 0; j < 80; ++j)
    EXPECT_NEAR(d.get()[j], width_integral(inv[j], n_y, 0.01), 1e-12) << j;
  free_dmatrix(inv);
  EXPECT_DOUBLE_EQ(d.get()[0], 1.01);
  EXPECT_EQ(plume_width_averaged_deposit_nd_num(NULL, x.data(), 1, 0.05), nullptr);
  EXPECT_EQ(plume_width_averaged_deposit_nd_num(NULL, x.data(), 81, 0), nullptr);
}

// ---- Deposits on a row of cells ----

// A sediment of bed load and two suspended grain types (4 and 16 per day,
// 1600 and 1800 kg/m^3), and a row of n cells 12.5 m apart from the mouth.
struct Row {
  Utl_owned<Bsn_sediment, bsn_sediment_destroy> sed{bsn_sediment_new()};
  Utl_owned<Bsn_cell_grid, bsn_cell_grid_destroy> grid;
  explicit Row(gint n, double lambda_1 = 4, double lambda_2 = 16) {
    const double lambda[] = {0, lambda_1, lambda_2}, rho[] = {1850, 1600, 1800};
    for (int i = 0; i < 3; ++i) {
      Bsn_type t;
      t.lambda = lambda[i];
      t.rho_sat = rho[i];
      t.grain_size = 1000. / (i + 1);
      bsn_sediment_add_type(sed.get(), &t);
    }
    grid.reset(bsn_cell_grid_new(1, n));
    bsn_cell_grid_init(grid.get(), 3);
    utl_grid_set_y_lin(grid.get(), 0, 12.5);
  }
  Bsn_cell *cell(gint j) const { return bsn_cell_grid_val(grid.get(), 0, j); }
  double thickness(gint j, gint type) const {
    return bsn_cell_size(cell(j)) * bsn_cell_fraction(cell(j), type);
  }
};

TEST(PlumeApprox, ARecordsPlumeDepositsWhatTheRiverSupplies) {
  // 10 km of cells: the plume of a river 100 m wide at 0.5 m/s settles
  // within them (lambda' of 0.037 and 0.093 for 16 and 40 per day).
  Row row(800, 16, 40);
  const Hydro h(river({1.0, 0.5}));
  bsn_hydro_set_velocity(h.get(), 0.5);
  bsn_hydro_set_duration(h.get(), 2);
  ASSERT_EQ(plume_width_averaged_deposit_num(row.grid.get(), h.get(), row.sed.get(), 1000),
            row.grid.get());
  // Mass per type: thickness * rho * 12.5 m * 1000 m, against the supply
  // q Cs T = 100 m^3/s * Cs * 2 days, within the scheme's few per cent.
  for (gint type = 1; type < 3; ++type) {
    const double rho = type == 1 ? 1600 : 1800;
    double mass = 0;
    for (gint j = 0; j < 800; ++j) mass += row.thickness(j, type) * rho * 12.5 * 1000;
    const double supply = 100 * (type == 1 ? 1.0 : 0.5) * 2 * 86400;
    EXPECT_NEAR(mass, supply, 0.04 * supply) << type;
  }
  // The first cell, at the mouth, holds duration lambda b0 Cs d0 I_0 /
  // (rho width) with I_0 = 1.01, the mouth's width integral.
  EXPECT_NEAR(row.thickness(0, 1), 2 * 16 * 100 * 1.0 * 2 * 1.01 / (1600 * 1000), 1e-12);
  EXPECT_EQ(row.thickness(0, 0), 0);           // no bed load
  EXPECT_EQ(bsn_cell_size(row.cell(799)), 0);  // the last cell gets nothing
}

TEST(PlumeApprox, RowsAndTypesThatGetNoDeposit) {
  const Hydro h(river({1.0, 0.5}));
  // A one-cell row.
  Row one(1);
  plume_width_averaged_deposit_num(one.grid.get(), h.get(), one.sed.get(), 1000);
  EXPECT_EQ(bsn_cell_size(one.cell(0)), 0);
  // A grain type without removal settles nowhere.
  Row still(20, 4, 0);
  plume_width_averaged_deposit_num(still.grid.get(), h.get(), still.sed.get(), 1000);
  EXPECT_GT(still.thickness(3, 1), 0);
  EXPECT_EQ(still.thickness(3, 2), 0);
  EXPECT_EQ(plume_width_averaged_deposit_num(NULL, h.get(), still.sed.get(), 1000), nullptr);
  EXPECT_EQ(plume_width_averaged_deposit_num(still.grid.get(), NULL, still.sed.get(), 1000),
            nullptr);
}

TEST(PlumeApprox, TheAnalyticDepositsCarryTheRemovalRate) {
  const Hydro h(river({1.0, 0.5}));
  // Under the centre line: duration lambda Cs d0 D_0 / rho, with D_0 the
  // mean of exp(-lambda' x') over the first 0.125 river widths.
  Row line(10);
  plume_centerline_deposit(line.grid.get(), h.get(), line.sed.get());
  const double l = 4 / 86400. * 100;
  const double mean = (1 - std::exp(-l * 0.125)) / (l * 0.125);
  EXPECT_NEAR(line.thickness(0, 1), 1 * 4 * 1.0 * 2 * mean / 1600, 1e-12);
  EXPECT_EQ(bsn_cell_size(line.cell(9)), 0);
  // Across the plume: the analytic inventory from P on, which widens
  // before it thins; nothing in the last cell.
  Row across(400);
  plume_width_averaged_deposit(across.grid.get(), h.get(), across.sed.get(), 1000);
  for (gint j = 0; j < 399; ++j) ASSERT_GT(across.thickness(j, 2), 0) << j;
  EXPECT_LT(across.thickness(398, 2), across.thickness(0, 2));
  EXPECT_EQ(bsn_cell_size(across.cell(399)), 0);
}

}  // namespace
