// The shelf storm model: its zones, the erosion rate, the moveable grains,
// the depth histogram and whole steps that keep their balance.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "bsn.h"
#include "profile_test.h"
#include "sediment_test.h"
#include "squall.h"

using profile_test::kg;
using profile_test::Layer;
using profile_test::make_profile;
using profile_test::stack_layers;
using profile_test::tops_of;

namespace {

class Squall : public sediment_test::EnvSediment {};

void set_waves(Bsn_cube *cube, double height, double period, double length) {
  bsn_cube_set_wave_height(cube, height);
  bsn_cube_set_wave_period(cube, period);
  bsn_cube_set_wave_length(cube, length);
}

}  // namespace

// Wave base 25 m (H = 2 m), land height 5 m, columns 100 m apart.
TEST_F(Squall, ZonesFromTheSeaToTheLand) {
  struct Case {
    const char *what;
    std::vector<double> tops;
    gint32 wave_base, shore, land_edge;
  } cases[] = {
      {"cliff", {10, 5, -10, -25, -40, -60}, 3, 1, 1},
      {"everything deep", {-30, -40, -50}, 0, 0, 0},
      {"no land", {-1, -5, -10, -30}, 2, 0, 0},
      {"low land to column 1", {1, 1, 1, -10, -30}, 3, 2, 0},
      // 1500 m of land ends the erosion: column 2 is 1500 m from the shore.
      {"wide land", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -10, -30}, 18, 17, 2},
  };
  for (const Case &c : cases) {
    Bsn_cube *cube = make_profile(c.tops, 100, 5, {1});
    Squall_zones *z = get_zone_boundaries(cube, 25, 5);
    EXPECT_EQ(z->wave_base, c.wave_base) << c.what;
    EXPECT_EQ(z->shore, c.shore) << c.what;
    EXPECT_EQ(z->land_edge, c.land_edge) << c.what;
    g_free(z);
    bsn_cube_destroy(cube);
  }
}

// H = 2 m, T = 8 s at 10 m: u = 2 pi / (8 sinh(2 pi 10 / 50)), the largest
// grain moved pi u^3 (1030 / (0.21 9.81 1620))^2 / 8, about 4.3 mm.
TEST_F(Squall, MovesTheGrainsBelowTheThreshold) {
  const double u = 2 * G_PI / (8 * sinh(2 * G_PI * 10 / 50));
  const double r = 1030 / (0.21 * 9.81 * 1620);
  const double d_t = G_PI * u * u * u * r * r / 8;
  ASSERT_NEAR(d_t, 4.3e-3, 1e-4);
  Bsn_sediment *s = bsn_sediment_new();
  for (double um : {200., d_t * 1e6 * 0.99, d_t * 1e6 * 1.01, 1e4}) {
    Bsn_type t = sediment_test::default_types()[0];
    t.grain_size = um;
    bsn_sediment_add_type(s, &t);
  }
  double *f = get_moveable_grains(s, NULL, 10, 2, 8);
  EXPECT_EQ(std::vector<double>(f, f + 4), (std::vector<double>{1, 1, 0, 0}));
  for (auto [h, height, period] : {std::tuple{0., 2., 8.}, {10., 0., 8.}, {10., 2., 0.}}) {
    get_moveable_grains(s, f, h, height, period);
    EXPECT_EQ(std::vector<double>(f, f + 4), (std::vector<double>(4, 0.))) << h << height << period;
  }
  g_free(f);
  bsn_sediment_destroy(s);
}

// Column j between depths 10 and 15 at 12 m covers 11 m to 13.5 m: all of
// bins 11 and 12 and half of bin 13.  The end columns cover nothing.
TEST(SquallHistogram, SharesDepthRangesByCover) {
  const double d[] = {10, 12, 15};
  Utl_hist_bin **h = make_depth_histogram(d, 3, 20, 1.);
  for (gint32 b = 0; b < 20; ++b) {
    const double expected = b == 11 || b == 12 ? 1. : b == 13 ? 0.5 : 0.;
    ASSERT_EQ(h[b]->count, expected > 0 ? 1 : 0) << b;
    if (expected > 0) {
      EXPECT_NEAR(h[b]->entries[0].weight, expected, 1e-12) << b;
      EXPECT_EQ(h[b]->entries[0].column, 1);
    }
    EXPECT_DOUBLE_EQ(h[b]->lower_edge, b);
    EXPECT_DOUBLE_EQ(h[b]->upper_edge, b + 1);
  }
  EXPECT_EQ(h[20], nullptr);
  utl_destroy_histogram(h);

  // A range inside one bin, one that ends on an edge, one beyond the bins.
  const double e[] = {2.2, 2.4, 2.6, 3.4, 30};
  h = make_depth_histogram(e, 5, 10, 1.);
  EXPECT_EQ(h[2]->count, 2);  // columns 1 and 2: 2.3-2.5 and 2.5-3.0 (not into bin 3)
  EXPECT_NEAR(h[2]->entries[0].weight, 0.2, 1e-12);
  EXPECT_NEAR(h[2]->entries[1].weight, 0.5, 1e-12);
  EXPECT_EQ(h[3]->count, 0);
  for (gint32 b = 4; b < 10; ++b) EXPECT_EQ(h[b]->count, 0) << b;  // column 3 reaches 16.7 m
  utl_destroy_histogram(h);
}

// H = 2 m: the wave base is 25 m; the column 10 m deep erodes
// 0.02 x 25 x ((10 - 25) / -30)^3 = 0.0625 m per unit of dt, the column at
// the wave base nothing, the cliff 5 m above the sea 0.5 m of which the
// waves move no grain.  With bins of 50 m every interior column falls in
// bin 0, which gets no deposit: all that is taken up is lost.
TEST_F(Squall, ErodesTheShelfAboveTheWaveBase) {
  Bsn_cube *cube = make_profile({10, 5, -10, -25, -40, -60}, 100, 50, {.2, .2, .2, .2, .2}, 50);
  set_waves(cube, 2, 8, 100);
  Bsn_cell *lost = bsn_cell_new_env();
  Bsn_cell *added = bsn_cell_new_env();
  EXPECT_TRUE(squall(cube, 1, lost, added));
  const std::vector<double> tops = tops_of(cube);
  EXPECT_NEAR(tops[1], 5, 1e-12);
  EXPECT_NEAR(tops[2], -10.0625, 1e-12);
  EXPECT_NEAR(tops[3], -25, 1e-12);
  EXPECT_NEAR(bsn_cell_size(lost), 0.0625, 1e-12);
  EXPECT_TRUE(bsn_cell_is_empty(added));
  bsn_cell_destroy(lost);
  bsn_cell_destroy(added);
  bsn_cube_destroy(cube);
}

// A long shelf: the eroded shallows feed the deeper columns, and the cube
// changes by exactly what the step reports; a column shallower than its
// landward neighbour gets nothing.
TEST_F(Squall, SpreadsByDepthAndReportsWhatItDiscards) {
  std::vector<double> tops = {3, 1, -1, -2, -4, -6, -8, -10, -12, -14, -16,
                              -18, -20, -15, -24, -28, -32, -36, -40};
  Bsn_cube *cube = make_profile(tops, 100, 50, {.2, .2, .2, .2, .2}, 1);
  set_waves(cube, 2, 8, 100);
  Bsn_cell *lost = bsn_cell_new_env();
  Bsn_cell *added = bsn_cell_new_env();
  const double before = bsn_cube_mass(cube);
  squall(cube, 0.5, lost, added);
  EXPECT_NEAR(bsn_cube_mass(cube) - before, kg(cube, added) - kg(cube, lost), 1e-9 * before);
  const std::vector<double> after = tops_of(cube);
  EXPECT_LT(after[3], tops[3]);            // eroded
  EXPECT_GT(after[16], tops[16]);          // below the wave base: deposit only
  // The bump at 15 m behind 20 m only erodes: 0.02 x 25 x (10 / 30)^3 x 0.5.
  EXPECT_NEAR(after[13], tops[13] - 0.25 / 27, 1e-12);
  EXPECT_DOUBLE_EQ(after[0], tops[0]);     // column 0 gets nothing
  bsn_cell_destroy(lost);
  bsn_cell_destroy(added);
  bsn_cube_destroy(cube);
}

// A step weighs only the cells it alters, before and after: on the long
// shelf with columns that alternate between fresh mud and sandier mud
// compacted to 0.9, over compacted sand, the step weighs the basin's
// change of sediment mass, weighed whole, to rounding; mixing cells of
// different compaction makes that differ from what lost and added account
// for by far more.
TEST_F(Squall, AStepWeighsWhatItChanges) {
  const std::vector<double> tops = {3,   1,   -1,  -2,  -4,  -6,  -8,  -10, -12, -14,
                                    -16, -18, -20, -15, -24, -28, -32, -36, -40};
  Bsn_cube *cube = make_profile(tops, 100, 0, {1}, 1);
  for (gint64 id = 0; id < bsn_cube_size(cube); ++id) {
    const Layer mud = id % 2 ? Layer{{0, 0, 0.3, 0.3, 0.4}, 0.05, 1} : Layer{{0.5, 0, 0.5}, 0.05, 0.9};
    stack_layers(cube, id, {{{1}, 5, 0.9}, mud});
  }
  set_waves(cube, 2, 8, 100);
  Bsn_cell *lost = bsn_cell_new_env();
  Bsn_cell *added = bsn_cell_new_env();
  const double before = bsn_cube_sediment_mass(cube);
  double change = 0;
  squall(cube, 0.5, lost, added, &change);
  const double area = bsn_cube_x_res(cube) * bsn_cube_y_res(cube);
  const double whole = bsn_cube_sediment_mass(cube) - before;
  EXPECT_NEAR(change * area, whole, 1e-12 * before);
  const double ledger = (bsn_cell_sediment_mass(added) - bsn_cell_sediment_mass(lost)) * area;
  EXPECT_GT(fabs(whole - ledger), 1e-6 * before);
  bsn_cell_destroy(lost);
  bsn_cell_destroy(added);
  bsn_cube_destroy(cube);
}

// No depth bins (the last column is shallower than a cell), or no waves:
// nothing happens.
TEST_F(Squall, LeavesTheBedWithoutBinsOrWaves) {
  struct Case {
    const char *what;
    std::vector<double> tops;
    double height;
  } cases[] = {{"no bins", {2, -0.2, -0.5, -0.8}, 1}, {"no waves", {2, -1, -3, -6, -9}, 0}};
  for (const Case &c : cases) {
    Bsn_cube *cube = make_profile(c.tops, 100, 5, {.2, .2, .2, .2, .2}, 1);
    set_waves(cube, c.height, 8, 100);
    Bsn_cell *lost = bsn_cell_new_env();
    squall(cube, 1, lost);
    EXPECT_TRUE(bsn_cell_is_empty(lost)) << c.what;
    const std::vector<double> after = tops_of(cube);
    for (size_t j = 0; j < c.tops.size(); ++j) EXPECT_NEAR(after[j], c.tops[j], 1e-12) << c.what;
    bsn_cell_destroy(lost);
    bsn_cube_destroy(cube);
  }
}
