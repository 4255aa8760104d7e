// The wave-driven mud model: the orbital velocity by hand, settling where
// the water carries nothing, no drift on a flat bed, erosion only of young
// bed under strong waves, and the drift of a two-column profile followed
// step by step.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "bsn.h"
#include "capture.h"
#include "mud.h"
#include "profile_test.h"
#include "sediment_test.h"

using profile_test::amount_of;
using profile_test::make_profile;

namespace {

// Two grain types that drift at full and at half the rate.
class Muds : public sediment_test::EnvSediment {
 protected:
  std::vector<Bsn_type> types() const override {
    auto t = sediment_test::default_types();
    t[0].diff_coef = 1.;
    t[1].diff_coef = .5;
    return {t[0], t[1]};
  }

  // n_y cells of the amounts {a0, a1} from column `from` on, empty before.
  static Bsn_cell **supply(gint64 n_y, gint64 from, double a0, double a1) {
    Bsn_cell **cells = bsn_cell_list_new(n_y, 2);
    const double a[] = {a0, a1};
    for (gint64 c = from; c < n_y; ++c) bsn_cell_add_amount(cells[c], a);
    return cells;
  }

  static double thickness(const Bsn_cube *cube, gint64 id) {
    return bsn_column_thickness(bsn_cube_col(cube, id));
  }
};

// H = 1 m, T = 8 s: the model's own wave length, 5 * 9.81 (0.3193525 * 8 /
// pi)^2 = 32.44 m.
const double kWave[] = {1., 8., 0.};

}  // namespace

TEST(MudsVelocity, ShallowAndDeepWaterByHand) {
  const double L = 5 * 9.81 * pow(0.31935253978810063 * 8 / G_PI, 2);
  EXPECT_NEAR(L, 32.44, 0.005);
  // Shallow water (h < L / 20 = 1.62 m): b = min(H, h / 2).
  EXPECT_NEAR(get_orbital_velocity(1., 1., 8., L), 0.5 / 2 * sqrt(9.81), 1e-12);
  EXPECT_NEAR(get_orbital_velocity(1., 1., 8., L), 0.783, 5e-4);
  EXPECT_NEAR(get_orbital_velocity(1.6, .2, 8., L), .1 * sqrt(9.81 / 1.6), 1e-12);
  // Deeper: pi b / (T sinh(2 pi h / L)).
  EXPECT_NEAR(get_orbital_velocity(10., 2., 8., L), 0.231, 5e-4);
  for (double h : {0.5, 0.2, 0., -1.}) EXPECT_EQ(get_orbital_velocity(h, 1., 8., L), 0.) << h;
}

TEST(MudsSuspension, FlagsAmountsThatDisagreeWithTheThickness) {
  const double a[] = {0.5, 0.5};
  EXPECT_FALSE(test_in_suspension(a, 2, 1.));
  EXPECT_FALSE(test_in_suspension(a, 2, 1.0009));
  EXPECT_FALSE(test_in_suspension(a, 2, 0.001));  // too thin to judge
  varrow_test::Capture_log log(MUD_LOG_DOMAIN);
  EXPECT_TRUE(test_in_suspension(a, 2, 1.01));
  const std::string err = log.text();
  EXPECT_NE(err.find("total = 1.000000 ("), std::string::npos) << err;
  EXPECT_NE(err.find("thickness = 1.010000 ("), std::string::npos) << err;
}

// Over 0.5 m of water or less the waves carry nothing: every column keeps
// what it was given, and nothing drifts.
TEST_F(Muds, EverythingSettlesWhereTheWaterCarriesNothing) {
  Bsn_cube *cube = make_profile({-0.2, -0.3, -0.4, -0.5}, 10., 1., {1.});
  Bsn_cell **cells = supply(4, 0, 0.3, 0.1);
  const double before = bsn_cube_mass(cube);
  EXPECT_EQ(muddy(cube, cells, kWave, 86400.), 0);
  for (gint64 c = 0; c < 4; ++c) {
    EXPECT_NEAR(thickness(cube, c), 1.4, 1e-12) << c;
    EXPECT_NEAR(amount_of(cube, c, 1), 0.1, 1e-12) << c;
  }
  EXPECT_NEAR(bsn_cube_mass(cube), before + 4 * bsn_cell_mass(cells[0]) * 10., 1e-9 * before);
  bsn_cell_list_destroy(cells);
  bsn_cube_destroy(cube);
}

// A flat bed gives no drift: after the first exchange the load settles in
// place, whatever the waves stirred up or dropped.
TEST_F(Muds, NothingDriftsOnAFlatBed) {
  for (double supplied : {0.001, 0.5}) {
    Bsn_cube *cube = make_profile({-1, -1, -1}, 10., 1., {1.});
    Bsn_cell **cells = supply(3, 0, supplied, supplied);
    muddy(cube, cells, kWave, 86400.);
    for (gint64 c = 0; c < 3; ++c) EXPECT_NEAR(thickness(cube, c), 1 + 2 * supplied, 1e-12);
    bsn_cell_list_destroy(cells);
    bsn_cube_destroy(cube);
  }
}

// Strong waves (0.78 m/s over 1 m of water) stir up the bed only where its
// top is younger than 200 years; weak ones (H = 0.1 m over 1.6 m: 0.12 m/s)
// never.  On a slope what they stir up drifts seaward.
TEST_F(Muds, StirsUpOnlyYoungBedUnderStrongWaves) {
  struct Case {
    const char *what;
    double age;  // of the cube; the bed was deposited at 0
    double depth;
    double height;
    bool eroded;
  } cases[] = {
      {"young bed, strong waves", 100., 1., 1., true},
      {"old bed, strong waves", 1000., 1., 1., false},
      {"young bed, weak waves", 100., 1.6, 0.1, false},
  };
  for (const Case &k : cases) {
    // 0.0012 of slope: s = 0.1.
    Bsn_cube *cube = make_profile({-k.depth, -k.depth - 0.12, -k.depth - 0.24}, 100., 1., {1.});
    bsn_cube_set_age(cube, k.age);
    Bsn_cell **cells = supply(3, 0, 0., 0.);
    const double wave[] = {k.height, 8., 0.};
    muddy(cube, cells, wave, 86400.);
    if (k.eroded)
      EXPECT_LT(thickness(cube, 0), 1. - 1e-3) << k.what;
    else
      for (gint64 c = 0; c < 3; ++c) EXPECT_EQ(thickness(cube, c), 1.) << k.what << c;
    bsn_cell_list_destroy(cells);
    bsn_cube_destroy(cube);
  }
}

// Two columns, 1 m and 1.12 m deep, 100 m apart (s = 0.1), old bed (never
// stirred up), 0.005 m supplied at the coast in equal parts, below the
// capacity of 0.0096 m.  The fast type moves whole in each step; the slow
// one halves in the seaward sweep and halves again in the coast column's
// second drift, so the coast column keeps a quarter of its slow load per
// step: 0.0025 / 4, / 16, / 64.  It still counts while it holds that load,
// above 1 % of the supply (5e-5 m), so the drift takes three steps and the
// coast column keeps 0.0025 / 64.  The last column passes on a full share
// of its fast and half of its slow load per step:
//   after step 1: {0.0025, 0.001875}
//   after step 2: {0, 0.0009375 + 0.0003125 + 0.00015625}
//   after step 3: {0, 0.000703125 + 0.000078125 + 0.0000390625}
// and the rest left the profile.
TEST_F(Muds, ALoadedColumnThatReceivesNothingStillDrifts) {
  Bsn_cube *cube = make_profile({-1., -1.12}, 100., 1., {1.});
  bsn_cube_set_age(cube, 1000.);
  Bsn_cell **cells = supply(2, 0, 0., 0.);
  const double a[] = {0.0025, 0.0025};
  bsn_cell_add_amount(cells[0], a);
  muddy(cube, cells, kWave, 1e9);
  EXPECT_NEAR(amount_of(cube, 0, 1), 0.0025 / 64, 1e-12);
  EXPECT_NEAR(amount_of(cube, 0, 0), 1., 1e-12);  // the bed alone
  EXPECT_NEAR(amount_of(cube, 1, 1), 0.000703125 + 0.000078125 + 0.0000390625, 1e-12);
  EXPECT_NEAR(amount_of(cube, 1, 0), 1., 1e-12);
  bsn_cell_list_destroy(cells);
  bsn_cube_destroy(cube);
}

// A duration shorter than the first step still runs one whole step.
TEST_F(Muds, AShortDurationRunsOneWholeStep) {
  Bsn_cube *cube = make_profile({-1., -1.12}, 100., 1., {1.});
  bsn_cube_set_age(cube, 1000.);
  Bsn_cell **cells = supply(2, 1, 0., 0.);
  const double a[] = {0.0025, 0.0025};
  bsn_cell_add_amount(cells[0], a);
  muddy(cube, cells, kWave, 1.);
  EXPECT_NEAR(amount_of(cube, 0, 1), 0.0025 / 4, 1e-12);
  EXPECT_NEAR(amount_of(cube, 1, 0), 1. + 0.0025, 1e-12);
  EXPECT_NEAR(amount_of(cube, 1, 1), 0.0025 * 3 / 4, 1e-12);
  bsn_cell_list_destroy(cells);
  bsn_cube_destroy(cube);
}

// On a long gentle slope the mud spreads seaward and nothing reaches the
// end: the cube gains exactly what was supplied.
TEST_F(Muds, MudSpreadsSeawardAndKeepsItsMass) {
  std::vector<double> tops;
  for (int c = 0; c < 200; ++c) tops.push_back(-2. - 0.0006 * 50 * c);
  Bsn_cube *cube = make_profile(tops, 50., 1., {1.});
  bsn_cube_set_age(cube, 1000.);
  Bsn_cell **cells = supply(200, 0, 0., 0.);
  const double a[] = {0.02, 0.02};
  bsn_cell_add_amount(cells[0], a);
  const double before = bsn_cube_mass(cube) + bsn_cell_mass(cells[0]) * 50.;
  muddy(cube, cells, kWave, 86400.);
  EXPECT_NEAR(bsn_cube_mass(cube), before, 1e-9 * before);
  // Over capacity (0.015 m at 2 m) the coast column drops the rest of the
  // 0.04 m; the two types drift off as two packets, the fast one at most a
  // column per step of about 1000 s (w = 0.05 m/s at the coast).
  EXPECT_LT(thickness(cube, 0), 1.04 - 1e-3);
  EXPECT_GT(thickness(cube, 30), 1. + 1e-5);
  EXPECT_GT(thickness(cube, 60), 1. + 1e-5);
  for (gint64 c = 90; c < 200; ++c) EXPECT_EQ(thickness(cube, c), 1.) << c;
  bsn_cell_list_destroy(cells);
  bsn_cube_destroy(cube);
}
