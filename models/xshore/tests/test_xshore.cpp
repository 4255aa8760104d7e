// The cross-shore transport model: the closure depth, the zones, the Bruun
// profile, breaking and near-bed velocity, the moves at the ends of the
// shelf, and whole storms that keep their mass balance.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "bsn.h"
#include "bsn_cell_props.h"
#include "profile_test.h"
#include "sediment_test.h"
#include "utl_mem.h"
#include "xshore.h"

using profile_test::amount_of;
using profile_test::kg;
using profile_test::Layer;
using profile_test::make_profile;
using profile_test::stack_layers;
using profile_test::tops_of;

namespace {

class Xshore : public sediment_test::EnvSediment {};

// Sand only, the coarse and the fine.
class XshoreSand : public sediment_test::EnvSediment {
 protected:
  std::vector<Bsn_type> types() const override {
    std::vector<Bsn_type> t = sediment_test::default_types();
    t.resize(2);
    return t;
  }
};

// A deep-water wave of height H and period 0.245 (H / 0.00195)^0.4 s.
Bsn_wave wave_of(double h) {
  const double t = 0.245 * pow(h / 0.00195, 0.4);
  const double w = 2 * G_PI / t;
  return {h, w * w / 9.81, w};
}

// A storm of that wave, lasting `days`.
Bsn_ocean_storm *storm_of(double h, double days) {
  Bsn_ocean_storm *s = bsn_ocean_storm_new();
  const Bsn_wave wave = wave_of(h);
  bsn_ocean_storm_set_wave(s, &wave);
  bsn_ocean_storm_set_val(s, h);
  bsn_ocean_storm_set_duration(s, days);
  return s;
}

// Frees what a storm's result holds.
void release(Xshore_info &info) {
  bsn_cell_destroy(info.added);
  bsn_cell_destroy(info.lost);
  g_free(info.dt);
}

std::vector<gint32> indices(const gint32 *ind) {
  std::vector<gint32> out;
  for (; ind && *ind >= 0; ++ind) out.push_back(*ind);
  return out;
}

// A shelf from 1 m above the sea to 150 m of water, 100 m apart.
const std::vector<double> kShelf = {1,   -0.2, -0.5, -1,  -2,   -3,   -4,  -5,
                                    -7,  -10,  -20,  -40, -70,  -100, -120, -150};

// A gentler coast for small storms: 6 columns from 0.2 to 1 m deep.
const std::vector<double> kGentle = {1,   -0.2, -0.3, -0.4, -0.5, -0.7, -1,   -1.5, -2,  -3,
                                     -5,  -7,   -10,  -20,  -40,  -70,  -100, -120, -150};

}  // namespace

// H = 1 m, T = 8 s: He = 1.25, h_c = 2.85 - 6.85 * 1.5625 / (9.81 * 64).
TEST(XshoreWave, ClosureDepthOfAOneMetreStorm) {
  const double w = 2 * G_PI / 8;
  const Bsn_wave wave{1, w * w / 9.81, w};
  EXPECT_NEAR(get_h_c(&wave), 2.85 - 6.85 * 1.5625 / (9.81 * 64), 1e-12);
  EXPECT_NEAR(get_h_c(&wave), 2.833, 5e-4);
}

// The breaking depth is where the shoaled height is 0.78 of the depth, to
// within the 0.1 m of the search: H(h)/h - 0.78 changes sign across it.
TEST(XshoreWave, BreaksAtTheBreakerIndex) {
  for (double h : {0.5, 1., 2., 4.}) {
    const double t = 0.245 * pow(h / 0.00195, 0.4);
    const double w = 2 * G_PI / t;
    const Bsn_wave wave{h, w * w / 9.81, w};
    const double hb = get_breaking_wave_depth(&wave);
    ASSERT_FALSE(isnan(hb)) << h;
    auto ratio = [&](double d) {
      Bsn_wave here;
      bsn_gravity_wave_new(&wave, &here, d);
      return bsn_wave_height(&here) / d - 0.78;
    };
    EXPECT_GT(ratio(hb - 0.1), 0) << h;
    EXPECT_LT(ratio(hb + 0.1), 0) << h;
  }
}

TEST(XshoreWave, NearBedVelocityPeaksAtBreaking) {
  const double ub = 0.3 * sqrt(9.81 * 2);
  EXPECT_NEAR(get_near_bed_velocity(NULL, 2, 2), ub, 1e-12);
  EXPECT_NEAR(get_near_bed_velocity(NULL, 4, 2), ub * pow(2, -0.75), 1e-12);
  EXPECT_NEAR(get_near_bed_velocity(NULL, 1, 2), ub / 2, 1e-12);
}

TEST(XshoreBruun, ProfileIsDefinedBetweenItsEnds) {
  const double y[] = {0, 100, 200, 400};
  double *h = get_bruun_profile(y, 4, 0.1, 0.6, 100, 300);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(isnan(h[0]));
  EXPECT_DOUBLE_EQ(h[1], 0);
  EXPECT_NEAR(h[2], 0.1 * pow(100, 0.6), 1e-12);
  EXPECT_TRUE(isnan(h[3]));
  g_free(h);
  EXPECT_EQ(get_bruun_profile(y, 4, 0.1, 0.6, 300, 300), nullptr);
  EXPECT_EQ(get_bruun_profile(y, 4, 0.1, 0.6, 500, 600), nullptr);
}

// Depths 0.2 ... 70 m form the shelf (region 0), 100 m and deeper region 1;
// a closure depth of 2.833 m bounds the Bruun zone at the 2 m column.
TEST_F(Xshore, ZonesFollowTheWaterDepth) {
  Bsn_cube *p = make_profile(kShelf, 100, 5, {.2, .2, .2, .2, .2});
  gint32 **ind = NULL;
  Bsn_cube **regions = get_shelf_zones(p, &ind, 100);
  EXPECT_EQ(indices(ind[0]), (std::vector<gint32>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(indices(ind[1]), (std::vector<gint32>{13, 14, 15}));
  ASSERT_NE(regions[0], nullptr);
  ASSERT_NE(regions[1], nullptr);
  EXPECT_EQ(regions[2], nullptr);
  for (int k = 0; k < 2; ++k) {
    bsn_cube_free(regions[k], FALSE);
    g_free(ind[k]);
  }
  g_free(regions);
  g_free(ind);

  Bsn_cube **bruun = get_shelf_zones(p, NULL, 2.833);
  ASSERT_NE(bruun[0], nullptr);
  EXPECT_EQ(bsn_cube_n_y(bruun[0]), 4);  // 0.2, 0.5, 1 and 2 m
  // y_0 = 100 - 100, y_b = 400, h_b = 2: a = 2 / 400^0.6.
  EXPECT_NEAR(get_bruun_a(bruun[0], 0.6), 2 / pow(400, 0.6), 1e-12);
  for (int k = 0; k < 2; ++k) bsn_cube_free(bruun[k], FALSE);
  g_free(bruun);

  // A shelf that starts 0.1 m deep or deeper at the coast has no Bruun zone.
  Bsn_cube *deep = make_profile({-0.2, -0.5, -1, -2, -3}, 100, 5, {1});
  Bsn_cube **none = get_shelf_zones(deep, NULL, 2.833);
  EXPECT_EQ(none[0], nullptr);
  bsn_cube_free(none[1], FALSE);
  g_free(none);
  bsn_cube_destroy(deep);
  bsn_cube_destroy(p);
}

// Moves of one step of given fluxes (m/day of the first grain type across
// the boundary after each column) on four columns 1 m deep with 1 m of
// erodible bed, unless z says otherwise.
struct Move_case {
  const char *what;
  std::vector<double> flux;
  std::vector<double> erodible;
  std::vector<double> change;  // of each column's thickness, m
  double added;                // m
  double lost;                 // m
};

TEST_F(Xshore, MovesKeepWhatTheEndsReceive) {
  const Move_case cases[] = {
      // Column 0 keeps what it got from column 1.
      {"landward at the coast", {-0.1, 0, 0, 0}, {1, 1, 1, 1}, {0.1, -0.1, 0, 0}, 0, 0},
      // The limit of column 1 bounds a move out of column 2; column 0 keeps
      // pace with column 1.
      {"limit of column i", {0, -0.5, 0, 0}, {1, 0.2, 5, 1}, {0.2, 0.2, -0.2, 0}, 0.2, 0},
      // Column 0 receives a copy of column 1's receipt; 0.1 m leaves.
      {"seaward throughout", {0.1, 0.1, 0.1, 0.1}, {1, 1, 1, 1}, {0, 0, 0, 0}, 0.1, 0.1},
      // The limit of column 1 bounds a move out of column 2.
      {"limit of column i", {0, -0.5, 0, 0}, {1, 0.2, 5, 1}, {0.2, 0.2, -0.2, 0}, 0.2, 0},
  };
  for (const Move_case &c : cases) {
    Bsn_cube *p = make_profile({-1, -1, -1, -1}, 100, 5, {1});
    auto **flux = reinterpret_cast<double **>(utl_alloc_2(4, 5, sizeof(double)));
    std::vector<double> z(4);
    for (int i = 0; i < 4; ++i) {
      flux[i][0] = c.flux[i];
      z[i] = 1 + c.erodible[i];
    }
    Bsn_cell *added = bsn_cell_new_env();
    Bsn_cell *lost = bsn_cell_new_env();
    GError *error = NULL;
    EXPECT_TRUE(move_sediment(p, flux, z.data(), 1, NULL, lost, added, NULL, &error)) << c.what;
    EXPECT_EQ(error, nullptr);
    const std::vector<double> tops = tops_of(p);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(tops[i] + 1, c.change[i], 1e-12) << c.what << " " << i;
    EXPECT_NEAR(bsn_cell_size(added), c.added, 1e-12) << c.what;
    EXPECT_NEAR(bsn_cell_size(lost), c.lost, 1e-12) << c.what;
    if (c.change[0] > 0) {
      EXPECT_EQ(bsn_column_top_cell(bsn_cube_col(p, 0))->facies, 64) << c.what;
    }
    bsn_cell_destroy(added);
    bsn_cell_destroy(lost);
    utl_free_void_2(reinterpret_cast<void **>(flux));
    bsn_cube_destroy(p);
  }
}

TEST_F(Xshore, MoreThanTenMetresInOneStepIsAnError) {
  Bsn_cube *p = make_profile({-1, -1, -1, -1}, 100, 5, {1});
  auto **flux = reinterpret_cast<double **>(utl_alloc_2(4, 5, sizeof(double)));
  flux[1][0] = 10.5;
  const double z[] = {2, 2, 2, 2};
  Bsn_cell *added = bsn_cell_new_env();
  Bsn_cell *lost = bsn_cell_new_env();
  GError *error = NULL;
  EXPECT_FALSE(move_sediment(p, flux, z, 1, NULL, lost, added, NULL, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, XSHORE_ERROR, XSHORE_ERROR_TOO_THICK));
  g_error_free(error);
  bsn_cell_destroy(added);
  bsn_cell_destroy(lost);
  utl_free_void_2(reinterpret_cast<void **>(flux));
  bsn_cube_destroy(p);

  // A storm splits its steps to stay under the limit, but a grain that
  // does not settle has an infinite rate that no split brings under it.
  bsn_sediment_env()->l[2]->w_s = 0;
  Bsn_cube *shelf = make_profile(kGentle, 100, 5, {.2, .2, .2, .2, .2});
  Bsn_cell *along = bsn_cell_new_env();
  Bsn_ocean_storm *s = storm_of(1, 1);
  error = NULL;
  Xshore_info info = xshore(shelf, along, s, 0.1, &error);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, XSHORE_ERROR, XSHORE_ERROR_TOO_THICK)) << error->message;
  g_error_free(error);
  release(info);
  bsn_ocean_storm_destroy(s);
  bsn_cell_destroy(along);
  bsn_cube_destroy(shelf);
}

// A storm long enough that its clay would move 25 m in one step, on the
// shelf with the storm's erosion limit: the step is taken as 3 sub-steps of
// a third, each on the bed the last one left, which is what the same storm
// cut by hand into 3 storms of a third moves; the profile keeps its mass.
TEST_F(Xshore, AStepThatWouldMoveMoreThanTenMetresIsTakenInSubSteps) {
  const Bsn_wave storm = wave_of(2);
  const Bsn_wave *wave = &storm;
  Bsn_cube *once = make_profile(kGentle, 100, 20, {.2, .2, .2, .2, .2});
  Bsn_cube *by_hand = make_profile(kGentle, 100, 20, {.2, .2, .2, .2, .2});
  const gint32 n_y = bsn_cube_n_y(once);
  GError *error = NULL;
  double **flux = get_sediment_flux(once, wave, 0, NULL, NULL, &error);
  ASSERT_NE(flux, nullptr);
  double rate = 0;
  for (gint32 i = 0; i < n_y; ++i)
    for (gint32 j = 0; j < 5; ++j) rate = std::max(rate, fabs(flux[i][j]));
  utl_free_void_2(reinterpret_cast<void **>(flux));
  ASSERT_GT(rate, 0);
  const double days = 25 / rate;
  g_autofree double *z = get_max_erosion_profile(once, wave);

  const double before = bsn_cube_mass(once);
  Bsn_cell *added[2] = {bsn_cell_new_env(), bsn_cell_new_env()};
  Bsn_cell *lost[2] = {bsn_cell_new_env(), bsn_cell_new_env()};
  EXPECT_TRUE(diffuse_cols(once, wave, z, NULL, added[0], 0, days, days, NULL, lost[0], &error));
  EXPECT_EQ(error, nullptr) << (error ? error->message : "");
  g_clear_error(&error);
  for (int k = 0; k < 3; ++k)
    EXPECT_TRUE(
        diffuse_cols(by_hand, wave, z, NULL, added[1], 0, days, days / 3, NULL, lost[1], &error));
  EXPECT_EQ(error, nullptr);

  EXPECT_NEAR(bsn_cube_mass(once) - before, kg(once, added[0]) - kg(once, lost[0]), 1e-9 * before);
  bool moved = false;
  for (gint32 i = 0; i < n_y; ++i) {
    moved = moved || fabs(bsn_cube_top_height(once, 0, i) - kGentle[i]) > 1e-6;
    for (gint32 j = 0; j < 5; ++j)
      EXPECT_NEAR(amount_of(once, i, j), amount_of(by_hand, i, j), 1e-12) << i << " " << j;
  }
  EXPECT_TRUE(moved);
  EXPECT_NEAR(kg(once, added[0]), kg(once, added[1]), 1e-9 * kg(once, added[1]));
  EXPECT_NEAR(kg(once, lost[0]), kg(once, lost[1]), 1e-9 * kg(once, lost[1]) + 1e-12);
  for (Bsn_cell *c : {added[0], added[1], lost[0], lost[1]}) bsn_cell_destroy(c);
  bsn_cube_destroy(once);
  bsn_cube_destroy(by_hand);
}

// A move takes its slab off the column as one cell.  Fresh clay (0.05 m) on
// sand compacted to 0.99 of its thickness (0.2 m) weighs a little less
// mixed than apart, since cells mix their fractions by thickness: moving
// the top 0.1 m (0.05 m of each) changes the basin's mass by
// (A_sand - A_clay) (0.025 - 0.025 / 0.99) kg/m^2 times the columns' 100 m^2,
// A = (rho_grain - rho_w) / (1 + e): some -0.05 kg/m^2.  That is no sediment
// lost, and the move goes on.
TEST_F(Xshore, AMoveThatMixesCellsOfDifferentCompactionGoesOn) {
  Bsn_cube *p = make_profile({-1, -1, -1, -1}, 100, 0, {1}, 0.05);
  Bsn_column *source = bsn_cube_col(p, 1);
  bsn_column_set_base_height(source, -1.25);
  Bsn_cell *sand = cell({1}, 0.2, 0.2 / 0.99);
  Bsn_cell *clay = cell({0, 0, 0, 0, 1}, 0.05);
  bsn_column_add_cell(source, sand);
  bsn_column_add_cell(source, clay);
  const double before = bsn_cube_mass(p);

  auto **flux = reinterpret_cast<double **>(utl_alloc_2(4, 5, sizeof(double)));
  flux[0][0] = -0.05;
  flux[0][4] = -0.05;
  const double z[] = {10, 10, 10, 10};
  Bsn_cell *added = bsn_cell_new_env();
  Bsn_cell *lost = bsn_cell_new_env();
  GError *error = NULL;
  EXPECT_TRUE(move_sediment(p, flux, z, 1, NULL, lost, added, NULL, &error));
  EXPECT_EQ(error, nullptr) << (error ? error->message : "");
  g_clear_error(&error);

  const double rho_w = bsn_rho_sea_water();
  auto a = [rho_w](double rho_grain, double rho_sat) {
    return (rho_grain - rho_w) / (1 + (rho_grain - rho_sat) / (rho_sat - rho_w));
  };
  const double mixing = (a(2625, 1850) - a(2450, 1650)) * (0.025 - 0.025 / 0.99);
  EXPECT_GT(fabs(mixing), 0.01);
  EXPECT_NEAR(bsn_cube_mass(p) - before, 100 * mixing, 1e-9);
  EXPECT_NEAR(amount_of(p, 0, 0), 0.05, 1e-12) << "sand moved";
  EXPECT_NEAR(amount_of(p, 0, 4), 0.05, 1e-12) << "clay moved";
  EXPECT_NEAR(bsn_column_thickness(source), 0.15, 1e-12) << "left";
  EXPECT_TRUE(bsn_cell_is_empty(added) && bsn_cell_is_empty(lost));
  bsn_cell_destroy(sand);
  bsn_cell_destroy(clay);
  bsn_cell_destroy(added);
  bsn_cell_destroy(lost);
  utl_free_void_2(reinterpret_cast<void **>(flux));
  bsn_cube_destroy(p);
}

// Every move weighs only the cells it alters, before and after: the slab
// it takes off and the top it lays sediment on.  Over moves that cut inside
// a cell, on a cell's base, across cells, through a whole column, and that
// lay onto a part-filled bin, a full one and an empty column, those
// weighings add up to the change of the basin's sediment mass (weighed
// whole) to rounding, although mixing cells of different compaction
// changes the mass by far more than rounding.
TEST_F(Xshore, MovesWeighWhatTheyChange) {
  // Sand compacted to 0.95, fresh clay, silt compacted to 0.98: 0.35 m.
  const std::vector<Layer> column = {{{1}, 0.2, 0.95}, {{0, 0, 0, 0, 1}, 0.05, 1},
                                     {{0, 0, 1}, 0.1, 0.98}};
  const std::vector<Layer> part_bin = {{{0.5, 0.5}, 0.3, 0.97}};
  const std::vector<Layer> full_bin = {{{0, 1}, 0.5, 0.9}, {{0, 0, 0, 1}, 1, 0.99}};
  struct Case {
    const char *what;
    std::vector<double> coast;  // m of each type across the first boundary, landward
    std::vector<Layer> target;  // column 0
    std::vector<double> sea;    // m of each type leaving at the seaward end
    bool mixes;                 // mixing changes the mass
  } cases[] = {
      {"inside the top cell", {0, 0, 0.04}, part_bin, {}, true},
      {"on a cell's base", {0, 0, 0.1}, part_bin, {}, true},
      {"across cells, the rest put back", {0, 0, 0.05, 0, 0.07}, column, {}, true},
      // The cut leaves 5e-13 m of the silt, which is dropped: the rest goes
      // back onto the clay beneath.
      {"a sliver left of the cut cell", {0, 0, 0.05, 0, 0.05 - 5e-13}, column, {}, true},
      {"through the whole column", {0.3, 0, 0.2, 0, 0.1}, full_bin, {}, true},
      // One whole cell onto an empty column mixes nothing.
      {"onto an empty column", {0, 0, 0.1}, {}, {}, false},
      {"out at the sea", {}, part_bin, {0, 0, 0.1, 0, 0.02}, true},
  };
  for (const Case &c : cases) {
    Bsn_cube *p = make_profile({-1, -1, -1, -1}, 100, 0, {1}, 0.5);
    stack_layers(p, 0, c.target);
    for (gint64 id = 1; id < 4; ++id) stack_layers(p, id, column);
    auto **flux = reinterpret_cast<double **>(utl_alloc_2(4, 5, sizeof(double)));
    for (size_t j = 0; j < c.coast.size(); ++j) flux[0][j] = -c.coast[j];
    for (size_t j = 0; j < c.sea.size(); ++j) flux[3][j] = c.sea[j];
    const double z[] = {10, 10, 10, 10};
    Bsn_cell *added = bsn_cell_new_env();
    Bsn_cell *lost = bsn_cell_new_env();
    const double before = bsn_cube_sediment_mass(p);
    double change = 0;
    GError *error = NULL;
    EXPECT_TRUE(move_sediment(p, flux, z, 1, NULL, lost, added, &change, &error)) << c.what;
    EXPECT_EQ(error, nullptr) << c.what << ": " << (error ? error->message : "");
    g_clear_error(&error);
    const double whole = bsn_cube_sediment_mass(p) - before;
    EXPECT_NEAR(change, whole, 1e-12 * before) << c.what;
    double moved = 0;
    for (gint64 id = 0; id < 4; ++id) moved += fabs(tops_of(p)[static_cast<size_t>(id)] + 1);
    EXPECT_GT(moved, 0.01) << c.what;
    const double ledger = (bsn_cell_sediment_mass(added) - bsn_cell_sediment_mass(lost)) * 100;
    if (c.mixes) {
      EXPECT_GT(fabs(whole - ledger), 1e-6 * before) << c.what;
    } else {
      EXPECT_NEAR(whole, ledger, 1e-12 * before) << c.what;
    }
    bsn_cell_destroy(added);
    bsn_cell_destroy(lost);
    utl_free_void_2(reinterpret_cast<void **>(flux));
    bsn_cube_destroy(p);
  }
}

// Whole storms: the profile's change is what the model says it added and
// lost, the deep shelf (region 1) and the land are untouched.
TEST_F(XshoreSand, StormKeepsItsMassBalanceAndLeavesTheDeepShelf) {
  struct Case {
    double h, days, u;
  } cases[] = {{0.5, 2.5, 0.}, {0.5, 1, 0.1}, {0.8, 1, -0.05}, {0.3, 0.5, 0.4}};
  for (const Case &c : cases) {
    Bsn_cube *p = make_profile(kGentle, 100, 5, {.5, .5});
    Bsn_cell *along = bsn_cell_new_env();
    Bsn_ocean_storm *s = storm_of(c.h, c.days);
    const double before = bsn_cube_mass(p);
    const double sediment = bsn_cube_sediment_mass(p);
    GError *error = NULL;
    Xshore_info info = xshore(p, along, s, c.u, &error);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    ASSERT_NE(info.added, nullptr) << c.h;
    EXPECT_NEAR(bsn_cube_mass(p) - before, kg(p, info.added) - kg(p, info.lost), 1e-9 * before);
    EXPECT_GT(fabs(tops_of(p)[3] + 1), 1e-9) << "the shelf moved";
    EXPECT_NEAR(info.mass_before, sediment, 1e-12 * sediment);
    EXPECT_NEAR(info.mass_after, bsn_cube_sediment_mass(p), 1e-12 * sediment);
    const std::vector<double> tops = tops_of(p);
    for (int j : {0, 16, 17, 18}) EXPECT_DOUBLE_EQ(tops[j], kGentle[j]) << j;
    EXPECT_EQ(info.n_zones, 2);
    EXPECT_EQ(info.inner_shelf_depth, 100);
    EXPECT_EQ(info.bruun_m, 0.6);
    EXPECT_GT(info.dt[0], 0);
    EXPECT_LE(info.dt[0], c.days);
    release(info);
    bsn_ocean_storm_destroy(s);
    bsn_cell_destroy(along);
    bsn_cube_destroy(p);
  }
}

// A storm on a shelf of mud over compacted sand, the mud fresh on every
// other column, so that the moves mix cells of different compaction: the
// masses the storm reports, summed from what every move weighed, are the
// profile's weighed whole, to rounding.
TEST_F(Xshore, AStormWeighsWhatItsMovesChange) {
  Bsn_cube *p = make_profile(kGentle, 100, 0, {1}, 0.5);
  for (gint64 id = 0; id < bsn_cube_size(p); ++id)
    stack_layers(p, id, {{{0.5, 0.5}, 3, 0.9}, {{0, 0, 0.3, 0.3, 0.4}, 0.3, id % 2 ? 0.97 : 1}});
  Bsn_cell *along = bsn_cell_new_env();
  Bsn_ocean_storm *s = storm_of(1, 1);
  const double before = bsn_cube_sediment_mass(p);
  GError *error = NULL;
  Xshore_info info = xshore(p, along, s, 0.1, &error);
  EXPECT_EQ(error, nullptr) << (error ? error->message : "");
  ASSERT_NE(info.added, nullptr);
  const double after = bsn_cube_sediment_mass(p);
  EXPECT_NEAR(info.mass_before, before, 1e-12 * before);
  EXPECT_NEAR(info.mass_after, after, 1e-12 * before);
  const double ledger =
      (bsn_cell_sediment_mass(info.added) - bsn_cell_sediment_mass(info.lost)) * 100;
  EXPECT_GT(fabs(after - before - ledger), 1e3 * 1e-12 * before) << "the moves mix";
  release(info);
  bsn_ocean_storm_destroy(s);
  bsn_cell_destroy(along);
  bsn_cube_destroy(p);
}

// A shelf that ends inside the Bruun zone has no column beyond it to scale
// the zone's flux to: it is not reshaped and nothing is read past the end.
TEST_F(XshoreSand, BruunZoneReachingTheEndOfTheShelf) {
  Bsn_cube *p = make_profile({1, -0.2, -0.5, -1, -2, -3}, 100, 5, {.5, .5});
  Bsn_cell *along = bsn_cell_new_env();
  Bsn_ocean_storm *s = storm_of(3, 1);
  const double before = bsn_cube_mass(p);
  GError *error = NULL;
  Xshore_info info = xshore(p, along, s, 0.1, &error);
  EXPECT_EQ(error, nullptr);
  ASSERT_NE(info.added, nullptr);
  EXPECT_EQ(info.n_zones, 1);
  EXPECT_NEAR(bsn_cube_mass(p) - before, kg(p, info.added) - kg(p, info.lost), 1e-9 * before);
  release(info);
  bsn_ocean_storm_destroy(s);
  bsn_cell_destroy(along);
  bsn_cube_destroy(p);
}

// Nothing moves on a flat profile (no Bruun zone), for a Bruun zone of 3
// columns, or for grains coarser than any storm can move.
TEST_F(Xshore, NothingMovesWithoutAZoneOrMovableGrains) {
  struct Case {
    const char *what;
    std::vector<double> tops;
    bool coarse;
    bool runs;
  } cases[] = {
      {"flat", {-1, -1, -1, -1, -1}, false, false},
      {"three-column zone", {1, -0.5, -1, -2, -10, -20}, false, false},
      {"coarse", kShelf, true, true},
  };
  for (const Case &c : cases) {
    std::vector<double> f = {.2, .2, .2, .2, .2};
    Bsn_cube *p = make_profile(c.tops, 100, 5, c.coarse ? std::vector<double>{1} : f);
    if (c.coarse) bsn_sediment_env()->l[0]->grain_size = 1e5;  // 10 cm
    Bsn_cell *along = bsn_cell_new_env();
    Bsn_ocean_storm *s = storm_of(2, 1);
    GError *error = NULL;
    Xshore_info info = xshore(p, along, s, 0.2, &error);
    EXPECT_EQ(info.added != nullptr, c.runs) << c.what;
    const std::vector<double> tops = tops_of(p);
    for (size_t j = 0; j < tops.size(); ++j) EXPECT_NEAR(tops[j], c.tops[j], 1e-12) << c.what << j;
    if (info.added) {
      EXPECT_TRUE(bsn_cell_is_empty(info.added));
    }
    release(info);
    bsn_ocean_storm_destroy(s);
    bsn_cell_destroy(along);
    bsn_cube_destroy(p);
  }
}
