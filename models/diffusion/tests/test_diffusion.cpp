// The diffusion model: hand-checked moves of small profiles, the sub-steps,
// land mode with its fill, the coefficients' decay and the grid version's
// invariants.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "bsn.h"
#include "diffusion.h"
#include "profile_test.h"
#include "sediment_test.h"

using profile_test::amount_of;
using profile_test::kg;
using profile_test::Layer;
using profile_test::make_profile;
using profile_test::stack_layers;
using profile_test::tops_of;
using sediment_test::make_type;

namespace {

// Two grain types that both diffuse fully: a bed load and a silt.
class Diffusion : public sediment_test::EnvSediment {
 protected:
  std::vector<Bsn_type> types() const override {
    return {make_type(200, 2625, 1850, .3, 1., 50, 1e5, 3.68e-8),
            make_type(10, 2500, 1700, .1, 1., 3.2, 100, 8e-8)};
  }
};

// The silt does not diffuse.
class DiffusionStillSilt : public Diffusion {
 protected:
  std::vector<Bsn_type> types() const override {
    std::vector<Bsn_type> t = Diffusion::types();
    t[1].diff_coef = 0.;
    return t;
  }
};

// Mass of the result cells that the model discarded and created, kg.
struct Ledger {
  double lost;
  double added;
};
Ledger ledger_of(const Bsn_cube *cube, Bsn_cell **r) {
  return {kg(cube, r[DIFFUSION_LOST_COAST]) + kg(cube, r[DIFFUSION_LOST_SEA]) +
              kg(cube, r[DIFFUSION_FINES]),
          kg(cube, r[DIFFUSION_FILLED]) + kg(cube, r[DIFFUSION_SUPPLIED])};
}

double area(const Bsn_cube *cube) { return bsn_cube_x_res(cube) * bsn_cube_y_res(cube); }

// Runs the profile version and checks that the cube's change is what the
// result cells account for, and what the model weighed of it.
Bsn_cell **diffuse_checked(Bsn_cube *cube, int flags, double k, double skin, double dt) {
  const double before = bsn_cube_mass(cube);
  const double sediment = bsn_cube_sediment_mass(cube);
  double change = 0;
  Bsn_cell **r = diffuse_sediment(cube, flags, k, skin, dt, &change);
  if (r) {
    const Ledger l = ledger_of(cube, r);
    EXPECT_NEAR(bsn_cube_mass(cube) - before, l.added - l.lost, 1e-9 * before);
  }
  EXPECT_NEAR(change * area(cube), bsn_cube_sediment_mass(cube) - sediment, 1e-12 * sediment);
  return r;
}

}  // namespace

// Depths 10, 11, 13, 16 m, 100 m apart, k = 10 m^2/day, one day, no decay:
// the slopes are 0.01, 0.02, 0.03 (the first and last taken from their
// neighbours: 0.02, 0.02, 0.03, 0.03), so the thicknesses moved across the
// boundaries are q = k dt slope / dy = 0.002, 0.002, 0.003 and 0.003 m out
// of the seaward end.  Column 0 keeps pace with column 1 (it receives a copy
// of column 1's 0.002 m), so only column 2 drops, by 0.003 - 0.002.
TEST_F(Diffusion, MovesDownSlopeByCoefficientAndSlope) {
  Bsn_cube *cube = make_profile({-10, -11, -13, -16}, 100, 5, {.5, .5});
  Bsn_cell **r = diffuse_checked(cube, 4, 10, 0, 1);
  ASSERT_NE(r, nullptr);
  const std::vector<double> tops = tops_of(cube);
  EXPECT_NEAR(tops[0], -10, 1e-12);
  EXPECT_NEAR(tops[1], -11, 1e-12);
  EXPECT_NEAR(tops[2], -13.001, 1e-12);
  EXPECT_NEAR(tops[3], -16, 1e-12);
  EXPECT_NEAR(bsn_cell_size(r[DIFFUSION_LOST_SEA]), 0.003, 1e-12);
  EXPECT_NEAR(bsn_cell_size(r[DIFFUSION_SUPPLIED]), 0.002, 1e-12);
  EXPECT_TRUE(bsn_cell_is_empty(r[DIFFUSION_LOST_COAST]));
  EXPECT_TRUE(bsn_cell_is_empty(r[DIFFUSION_FINES]));
  // Column 0's top is exactly what column 1 received, with the sea-floor
  // facies.
  const Bsn_cell *top0 = bsn_column_top_cell(bsn_cube_col(cube, 0));
  EXPECT_EQ(top0->facies, 16);
  bsn_cell_array_free(r);
  bsn_cube_destroy(cube);
}

// The mirror image: slopes -0.02, -0.02, -0.01, -0.01, so 0.002 m leaves
// at the coast and the last column keeps pace with the 0.001 m that column
// 2 received from it.
TEST_F(Diffusion, LosesAtTheCoastWhenTheSlopeRisesSeaward) {
  Bsn_cube *cube = make_profile({-16, -13, -11, -10}, 100, 5, {.5, .5});
  Bsn_cell **r = diffuse_checked(cube, 4, 10, 0, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_NEAR(bsn_cell_size(r[DIFFUSION_LOST_COAST]), 0.002, 1e-12);
  EXPECT_TRUE(bsn_cell_is_empty(r[DIFFUSION_LOST_SEA]));
  EXPECT_NEAR(bsn_cell_size(r[DIFFUSION_SUPPLIED]), 0.001, 1e-12);
  bsn_cell_array_free(r);
  bsn_cube_destroy(cube);
}

TEST_F(DiffusionStillSilt, GrainWithoutCoefficientNeverMoves) {
  Bsn_cube *cube = make_profile({-10, -11, -13, -16}, 100, 5, {.5, .5});
  Bsn_cell **r = diffuse_checked(cube, 4, 10, 0, 1);
  for (gint64 id = 0; id < 4; ++id) EXPECT_NEAR(amount_of(cube, id, 1), 2.5, 1e-12) << id;
  // Half of every thickness q is bed load: the seaward end loses 0.0015.
  EXPECT_NEAR(bsn_cell_size(r[DIFFUSION_LOST_SEA]), 0.0015, 1e-12);
  bsn_cell_array_free(r);
  bsn_cube_destroy(cube);
}

// k = 100 m^2/day, dy = 100 m, dt = 60 days: k dt / dy^2 = 0.6 > 0.5, so
// the step is split at 0.5 dy^2 / k = 50 days into 2 sub-steps of 30 days,
// which two calls of 30 days reproduce exactly.
TEST_F(Diffusion, SplitsAnUnstableStepIntoEqualSubSteps) {
  const std::vector<double> tops = {-2, -5, -6, -12, -13, -20};
  Bsn_cube *once = make_profile(tops, 100, 5, {.5, .5});
  Bsn_cube *twice = make_profile(tops, 100, 5, {.5, .5});
  bsn_cell_array_free(diffuse_checked(once, 4, 100, 0, 60));
  bsn_cell_array_free(diffuse_checked(twice, 4, 100, 0, 30));
  bsn_cell_array_free(diffuse_checked(twice, 4, 100, 0, 30));
  const std::vector<double> a = tops_of(once), b = tops_of(twice);
  for (size_t j = 0; j < tops.size(); ++j) EXPECT_NEAR(a[j], b[j], 1e-12) << j;

  // Land mode at a ratio of 0.4 takes one step, although its limit is
  // 0.25: the same 40 days in two calls give another profile.
  const std::vector<double> land = {20, 12, 9, 1, -3};
  Bsn_cube *one = make_profile(land, 100, 5, {1});
  Bsn_cube *two = make_profile(land, 100, 5, {1});
  bsn_cell_array_free(diffuse_checked(one, DIFFUSION_LAND, 100, 0, 40));
  bsn_cell_array_free(diffuse_checked(two, DIFFUSION_LAND, 100, 0, 20));
  bsn_cell_array_free(diffuse_checked(two, DIFFUSION_LAND, 100, 0, 20));
  EXPECT_GT(fabs(tops_of(one)[2] - tops_of(two)[2]), 1e-6);
  for (Bsn_cube *c : {once, twice, one, two}) bsn_cube_destroy(c);
}

// Coefficients: 0 on land without the land flag; k exp(s d) with skin, the
// full k with skin 0.  Column 0 stands 1 m above the sea: nothing crosses
// boundary 0, so column 0 only receives the copy of column 1's receipt.
TEST_F(Diffusion, CoefficientIsZeroOnLandAndDecaysWithDepth) {
  struct Case {
    double skin;
    double lost;  // m out of the seaward end: q_3 = K_3 dt slope / dy
  } cases[] = {
      {0, 10. * 0.03 / 100},
      // depth 16 m, skin 10 m: K = k 0.01^1.6
      {10, 10. * pow(0.01, 1.6) * 0.03 / 100},
  };
  for (const Case &c : cases) {
    Bsn_cube *cube = make_profile({1, -11, -13, -16}, 100, 5, {.5, .5});
    Bsn_cell **r = diffuse_checked(cube, 4, 10, c.skin, 1);
    EXPECT_NEAR(bsn_cell_size(r[DIFFUSION_LOST_SEA]), c.lost, 1e-15) << c.skin;
    EXPECT_NEAR(tops_of(cube)[0], 1 + bsn_cell_size(r[DIFFUSION_SUPPLIED]), 1e-12);
    bsn_cell_array_free(r);
    bsn_cube_destroy(cube);
  }
}

TEST_F(Diffusion, DeclinesFewerThanThreeColumns) {
  Bsn_cube *cube = make_profile({-1, -5}, 100, 5, {.5, .5});
  EXPECT_EQ(diffuse_sediment(cube, 4, 10, 0, 1), nullptr);
  EXPECT_NEAR(tops_of(cube)[0], -1, 1e-12);
  EXPECT_NEAR(tops_of(cube)[1], -5, 1e-12);
  // In land mode only the columns above the sea count.
  Bsn_cube *shore = make_profile({3, 1, -1, -2, -5}, 100, 5, {.5, .5});
  EXPECT_EQ(diffuse_sediment(shore, DIFFUSION_LAND, 10, 0, 1), nullptr);
  bsn_cube_destroy(cube);
  bsn_cube_destroy(shore);
}

TEST_F(Diffusion, FlatProfileMovesNothing) {
  Bsn_cube *cube = make_profile({-5, -5, -5, -5}, 100, 5, {.5, .5});
  Bsn_cell **r = diffuse_checked(cube, 4, 10, 0, 1);
  for (int i = 0; i < DIFFUSION_N_CELLS; ++i) EXPECT_TRUE(bsn_cell_is_empty(r[i])) << i;
  for (double t : tops_of(cube)) EXPECT_NEAR(t, -5, 1e-12);
  bsn_cell_array_free(r);
  bsn_cube_destroy(cube);
}

// Land tops 10, 8, 5, 1 m and a sea column at -2 m, dy = 100 m, k = 10,
// one day: slopes 0.03, 0.03, 0.04, 0.04 (ends from their neighbours), so
// q = 0.003, 0.003, 0.004 and 0.004 m out of column 3, the last land
// column.  Half of every move is silt, set aside.  With the fill flag every
// column is topped up to its explicit prediction: P = T at the ends,
// P_1 = 8 + 10 (5 - 16 + 10) / 1e4 = 7.999, P_2 = 5 + 10 (1 - 10 + 8) / 1e4
// = 4.999.
TEST_F(Diffusion, LandModeMovesBedLoadAndFillsToThePrediction) {
  Bsn_cube *cube = make_profile({10, 8, 5, 1, -2}, 100, 5, {.5, .5});
  Bsn_cell **r = diffuse_checked(cube, DIFFUSION_LAND | DIFFUSION_FILL, 10, 0, 1);
  ASSERT_NE(r, nullptr);
  const std::vector<double> tops = tops_of(cube);
  const double expected[] = {10, 7.999, 4.999, 1, -2};
  for (int j = 0; j < 5; ++j) EXPECT_NEAR(tops[j], expected[j], 1e-12) << j;
  EXPECT_NEAR(bsn_cell_size(r[DIFFUSION_FINES]), (0.003 + 0.003 + 0.004 + 0.004) / 2, 1e-12);
  EXPECT_NEAR(bsn_cell_size(r[DIFFUSION_LOST_SEA]), 0.002, 1e-12);
  EXPECT_NEAR(bsn_cell_fraction(r[DIFFUSION_LOST_SEA], 0), 1., 1e-12);
  // Fill: column 0 lost 0.003 and got a copy of 0.0015, column 1 lost 0.003
  // and got 0.0015, column 2 lost 0.004 and got 0.0015, column 3 lost
  // 0.004 and got 0.002.
  EXPECT_NEAR(bsn_cell_size(r[DIFFUSION_FILLED]), 0.0015 + 0.0005 + 0.0015 + 0.002, 1e-12);
  EXPECT_EQ(bsn_column_top_cell(bsn_cube_col(cube, 1))->facies, 32);
  // The sea column is not touched.
  EXPECT_NEAR(amount_of(cube, 4, 1), 2.5, 1e-12);
  bsn_cell_array_free(r);
  bsn_cube_destroy(cube);
}

// Land mode diffuses the first run of land wherever it starts: behind a
// lagoon, or with an island beyond it, the run 10, 8, 5, 1 m moves as the
// hand-checked profile above, its mass changes by what the result cells
// account for, and every column outside it keeps its sediment.
TEST_F(Diffusion, LandModeDiffusesTheFirstRunOfLandWhereverItStarts) {
  struct Case {
    const char *what;
    std::vector<double> tops;
    gint64 first;  // the run's first column
  } cases[] = {
      {"from the coast", {10, 8, 5, 1, -2}, 0},
      {"behind a lagoon", {-2, -1, 10, 8, 5, 1, -2, -5}, 2},
      {"an island beyond", {-3, 10, 8, 5, 1, -2, 3, 4, -5}, 1},
  };
  const double expected[] = {10, 7.999, 4.999, 1};
  for (const Case &c : cases) {
    Bsn_cube *cube = make_profile(c.tops, 100, 5, {.5, .5});
    const gint64 n = bsn_cube_n_y(cube);
    auto in_run = [&](gint64 id) { return id >= c.first && id < c.first + 4; };
    auto run_mass = [&] {
      double m = 0;
      for (gint64 id = c.first; id < c.first + 4; ++id)
        m += bsn_column_mass(bsn_cube_col(cube, id)) * bsn_cube_x_res(cube) * bsn_cube_y_res(cube);
      return m;
    };
    std::vector<double> column_mass;
    for (gint64 id = 0; id < n; ++id)
      column_mass.push_back(bsn_column_mass(bsn_cube_col(cube, id)));
    const double before = run_mass();
    Bsn_cell **r = diffuse_checked(cube, DIFFUSION_LAND | DIFFUSION_FILL, 10, 0, 1);
    ASSERT_NE(r, nullptr) << c.what;
    const Ledger l = ledger_of(cube, r);
    EXPECT_NEAR(run_mass() - before, l.added - l.lost, 1e-9 * before) << c.what;
    EXPECT_NEAR(bsn_cell_size(r[DIFFUSION_FINES]), 0.007, 1e-12) << c.what;
    const std::vector<double> tops = tops_of(cube);
    for (gint64 id = 0; id < n; ++id) {
      if (in_run(id)) {
        EXPECT_NEAR(tops[id], expected[id - c.first], 1e-12) << c.what << " " << id;
      } else {
        EXPECT_EQ(tops[id], c.tops[id]) << c.what << " " << id;
        EXPECT_EQ(bsn_column_mass(bsn_cube_col(cube, id)), column_mass[id]) << c.what << " " << id;
        EXPECT_EQ(amount_of(cube, id, 0), 2.5) << c.what << " " << id;
        EXPECT_EQ(amount_of(cube, id, 1), 2.5) << c.what << " " << id;
      }
    }
    bsn_cell_array_free(r);
    bsn_cube_destroy(cube);
  }
}

// Every move weighs only the cells it alters, before and after.  On a
// shelf whose columns alternate between fresh silty mud and sandier mud
// compacted to 0.9, thinner than a move, over compacted sand, the profile
// version (in sea mode, and in land mode with its fill) and the grid
// version weigh the basin's change of sediment mass, weighed whole, to
// rounding; mixing cells of different compaction makes it differ from
// what the result cells account for by far more.
TEST_F(Diffusion, MovesWeighWhatTheyChange) {
  struct Case {
    const char *what;
    gint32 n_x;
    std::vector<double> tops;
    int flags;
  } cases[] = {
      {"profile", 1, {-10, -11, -13, -16, -17}, 4},
      {"profile, land and fill", 1, {10, 8, 5, 1, -2}, DIFFUSION_LAND | DIFFUSION_FILL},
      {"grid", 3, {-10, -11, -13, -16, -17}, 4},
  };
  for (const Case &c : cases) {
    const auto n_y = static_cast<gint32>(c.tops.size());
    Bsn_cube *cube = bsn_cube_new(c.n_x, n_y);
    bsn_cube_set_x_res(cube, 100);
    bsn_cube_set_y_res(cube, 100);
    bsn_cube_set_z_res(cube, 0.5);
    for (gint32 i = 0; i < c.n_x; ++i)
      for (gint32 j = 0; j < n_y; ++j) {
        Bsn_column *col = bsn_cube_col_ij(cube, i, j);
        bsn_column_set_y_position(col, 100. * j);
        bsn_column_set_base_height(col, c.tops[static_cast<size_t>(j)] - 0.5 * i);
        const Layer mud = (i + j) % 2 ? Layer{{0.2, 0.8}, 0.05, 1} : Layer{{0.6, 0.4}, 0.05, 0.9};
        stack_layers(cube, bsn_cube_id(cube, i, j), {{{1}, 3, 0.9}, mud});
      }
    bsn_cube_set_sea_level(cube, 0);
    const double before = bsn_cube_sediment_mass(cube);
    double change = 0;
    Bsn_cell **r = c.n_x > 1 ? diffuse_sediment_2(cube, c.flags, 300, 100, 0, 10, &change)
                             : diffuse_sediment(cube, c.flags, 30, 0, 10, &change);
    ASSERT_NE(r, nullptr) << c.what;
    const double whole = bsn_cube_sediment_mass(cube) - before;
    EXPECT_NEAR(change * area(cube), whole, 1e-12 * before) << c.what;
    double ledger = 0;
    for (int k : {DIFFUSION_FILLED, DIFFUSION_SUPPLIED})
      ledger += bsn_cell_sediment_mass(r[k]) * area(cube);
    for (int k : {DIFFUSION_LOST_COAST, DIFFUSION_LOST_SEA, DIFFUSION_FINES})
      ledger -= bsn_cell_sediment_mass(r[k]) * area(cube);
    EXPECT_GT(fabs(whole - ledger), 1e-6 * before) << c.what;
    bsn_cell_array_free(r);
    bsn_cube_destroy(cube);
  }
}

// ---- The grid version -------------------------------------------------------------

TEST(DiffusionComponents, WeighCrossSlopeWithCosine) {
  struct Case {
    double angle, k_x, k_y;
  } cases[] = {{0, 3, 2}, {G_PI / 2, 2, 3}, {G_PI, 3, 2}, {G_PI / 4, 5 / sqrt(2), 5 / sqrt(2)}};
  for (const Case &c : cases) {
    Utl_dbl_grid *g[5];
    for (auto &x : g) x = utl_grid_malloc(1, 1, sizeof(double));
    utl_dbl_grid_set_val(g[0], 0, 0, c.angle);
    utl_dbl_grid_set_val(g[1], 0, 0, 2);  // k_long
    utl_dbl_grid_set_val(g[2], 0, 0, 3);  // k_cross
    get_diffusion_components(g[0], g[1], g[2], g[3], g[4]);
    EXPECT_NEAR(utl_dbl_grid_val(g[3], 0, 0), c.k_x, 1e-12) << c.angle;
    EXPECT_NEAR(utl_dbl_grid_val(g[4], 0, 0), c.k_y, 1e-12) << c.angle;
    for (auto &x : g) utl_grid_destroy(x, TRUE);
  }
}

// A 3 x 3 depth grid with 1 m at the centre and 0 around it, k 1, dt 1,
// dx 2, dy 1: the centre becomes 1 + (-2 / 4 - 2 / 1) = -1.5; the border
// stays.
TEST(DiffusionGrid, TakesOneExplicitStepOnTheInterior) {
  Utl_dbl_grid *z = utl_grid_malloc(3, 3, sizeof(double));
  Utl_dbl_grid *k = utl_grid_malloc(3, 3, sizeof(double));
  utl_dbl_grid_set(k, 1.);
  utl_dbl_grid_set_val(z, 1, 1, 1.);
  Utl_dbl_grid *out = diffuse_grid(z, k, k, 1, 2, 1);
  EXPECT_NEAR(utl_dbl_grid_val(out, 1, 1), -1.5, 1e-12);
  EXPECT_EQ(utl_dbl_grid_val(out, 0, 1), 0.);
  for (Utl_dbl_grid *g : {z, k, out}) utl_grid_destroy(g, TRUE);
}

// A 3 x 5 shelf deepening along y and across x: what the grid version
// changes in the cube is what its result cells account for, and a flat
// grid changes nothing.
TEST_F(Diffusion, GridVersionAccountsForWhatItDiscardsAndCreates) {
  struct Case {
    double slope_x;
    int flags;
  } cases[] = {{0, 4}, {0.5, 4}, {0.5, DIFFUSION_LAND}, {-0.3, 4}};
  for (const Case &c : cases) {
    Bsn_cube *cube = bsn_cube_new(3, 5);
    bsn_cube_set_x_res(cube, 100);
    bsn_cube_set_y_res(cube, 100);
    Bsn_cell *deposit = cell({.5, .5}, 5);
    for (gint32 i = 0; i < 3; ++i)
      for (gint32 j = 0; j < 5; ++j) {
        Bsn_column *col = bsn_cube_col_ij(cube, i, j);
        bsn_column_set_base_height(col, -10. - 2. * j - c.slope_x * i);
        bsn_column_add_cell(col, deposit);
      }
    bsn_cube_set_sea_level(cube, 0);
    const double before = bsn_cube_mass(cube);
    Bsn_cell **r = diffuse_sediment_2(cube, c.flags, 300, 100, 0, 10);
    ASSERT_NE(r, nullptr);
    const Ledger l = ledger_of(cube, r);
    EXPECT_NEAR(bsn_cube_mass(cube) - before, l.added - l.lost, 1e-9 * before) << c.slope_x;
    EXPECT_GT(l.lost, 0) << c.slope_x;
    bsn_cell_array_free(r);
    bsn_cell_destroy(deposit);
    bsn_cube_destroy(cube);
  }

  Bsn_cube *flat = bsn_cube_new(3, 4);
  Bsn_cell *deposit = cell({.5, .5}, 5);
  for (gint64 id = 0; id < 12; ++id) {
    bsn_column_set_base_height(bsn_cube_col(flat, id), -20);
    bsn_column_add_cell(bsn_cube_col(flat, id), deposit);
  }
  bsn_cube_set_sea_level(flat, 0);
  const double before = bsn_cube_mass(flat);
  Bsn_cell **r = diffuse_sediment_2(flat, 4, 300, 100, 0, 10);
  EXPECT_DOUBLE_EQ(bsn_cube_mass(flat), before);
  for (int i = 0; i < DIFFUSION_N_CELLS; ++i) EXPECT_TRUE(bsn_cell_is_empty(r[i])) << i;
  bsn_cell_array_free(r);
  bsn_cell_destroy(deposit);
  bsn_cube_destroy(flat);
}
