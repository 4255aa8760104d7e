// Column queries, derived grids, river lookups, copies, sub-cubes and masses
// of small cubes, in one row (as a 2-D run makes them) and in a grid.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bsn.h"
#include "sediment_test.h"

using sediment_test::EnvSediment;

namespace {

// Checks cube queries against values small enough to work out by hand. The tests build a cube,
// often through the fixture's helpers, lay sediment on it where thickness matters, and compare the
// results with expected numbers. Column ids run row by row, id = i * n_y + j, and lists of ids end
// with -1. Bad arguments are tested through both the value returned and the condition printed on
// stderr, so those calls sit between a capture and its read. A test destroys the cubes it makes,
// since the fixture keeps no hold on them.
class CubeQuery : public EnvSediment {
 protected:
  // A cube of n_x by n_y columns at x = 10 i, y = 100 j on base heights
  // base(i, j), with sea level 0 copied into the columns.
  template <class Base>
  static Bsn_cube *cube(int n_x, int n_y, Base base) {
    // The caller owns the cube returned. Positions are written straight into the columns, and the
    // resolutions are set to the same spacings, 10 and 100; slopes and masses use these spacings,
    // so the two must agree.
    Bsn_cube *c = bsn_cube_new(n_x, n_y);
    for (int i = 0; i < n_x; i++)
      for (int j = 0; j < n_y; j++) {
        c->col[i][j]->x = 10. * i;
        c->col[i][j]->y = 100. * j;
        c->col[i][j]->z = base(i, j);
      }
    bsn_cube_set_x_res(c, 10);
    bsn_cube_set_y_res(c, 100);
    // Comes after the columns are filled in, and goes through the setter because writing
    // c->sea_level alone would leave the columns' own sea levels untouched.
    bsn_cube_set_sea_level(c, 0);
    return c;
  }

  // Deposits t metres of the first grain type on column (i, j).
  static void deposit(Bsn_cube *c, int i, int j, double t) {
    // The column does not take over the cell passed to it, so the cell is destroyed here after the
    // add.
    Bsn_cell *sand = cell({1}, t);
    bsn_column_add_cell(c->col[i][j], sand);
    bsn_cell_destroy(sand);
  }
};

// ---- Positions and indices -------------------------------------------------------

TEST_F(CubeQuery, PositionArrays) {
  Bsn_cube *c = cube(3, 4, [](int, int) { return 0.; });
  // Without a list of ids, the result has one x per row (3 values) and one y per column of a row
  // (4 values), not one per cube column.
  double *x = bsn_cube_x(c, NULL);
  double *y = bsn_cube_y(c, NULL);
  for (int i = 0; i < 3; i++) EXPECT_EQ(x[i], 10. * i);
  for (int j = 0; j < 4; j++) EXPECT_EQ(y[j], 100. * j);
  g_free(x);
  g_free(y);

  // With ids, there is one value per listed id. With n_y = 4, id 5 is (1, 1) at x = 10, y = 100,
  // and id 11 is (2, 3) at x = 20, y = 300.
  const gint64 ids[] = {5, 11, 0, -1};
  x = bsn_cube_x(c, ids);
  y = bsn_cube_y(c, ids);
  const double want_x[] = {10, 20, 0}, want_y[] = {100, 300, 0};
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(x[k], want_x[k]);
    EXPECT_EQ(y[k], want_y[k]);
  }
  g_free(x);
  g_free(y);
  // A list holding nothing but its terminator gives NULL rather than an empty array.
  const gint64 none[] = {-1};
  EXPECT_EQ(bsn_cube_x(c, none), nullptr);
  EXPECT_EQ(bsn_cube_x(NULL, NULL), nullptr);

  // Id 7 = 1 * 4 + 3 is column (1, 3).
  EXPECT_EQ(bsn_cube_col_x(c, 7), 10);
  EXPECT_EQ(bsn_cube_col_y(c, 7), 300);
  EXPECT_EQ(bsn_cube_col_x_ij(c, 2, 1), 20);
  EXPECT_EQ(bsn_cube_col_y_ij(c, 2, 1), 100);
  ::testing::internal::CaptureStderr();
  // Id 12 is the first past the 3 * 4 columns. Lookups by id and by (i, j) have separate range
  // checks, hence the two conditions looked for below; NaN marks the failure because 0 is a valid
  // position.
  EXPECT_TRUE(std::isnan(bsn_cube_col_x(c, 12)));
  EXPECT_TRUE(std::isnan(bsn_cube_col_y_ij(c, 3, 0)));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("(id < bsn_cube_size(s))"), std::string::npos);
  EXPECT_NE(err.find("(i < bsn_cube_n_x(s))"), std::string::npos);

  // 11 = 2 * 4 + 3, so the second argument is the number of columns in a row, n_y.
  const Utl_ind_2 sub = bsn_ind2sub(11, 4);
  EXPECT_EQ(sub.i, 2);
  EXPECT_EQ(sub.j, 3);
  bsn_cube_destroy(c);
}

TEST_F(CubeQuery, RowAndColumnIndexOfAPosition) {
  Bsn_cube *c = cube(10, 3, [](int, int) { return 0.; });
  // One value v is tried on both axes. It is divided by the spacing, rounded down and held within
  // the grid: 150 gives 15, cut to the last row 9, in x, but 1 in y. A value on a boundary belongs
  // to the higher index, as 10 in x and 200 in y show.
  struct Case {
    double v;
    gint32 x_index, y_index;
  } cases[] = {
      {-5, 0, 0}, {0, 0, 0},   {9.99, 0, 0}, {10, 1, 0},  {89.9, 8, 0},
      {90, 9, 0}, {150, 9, 1}, {199, 9, 1},  {200, 9, 2}, {1e9, 9, 2},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(bsn_column_x_index(c, k.v), k.x_index) << k.v;
    EXPECT_EQ(bsn_column_y_index(c, k.v), k.y_index) << k.v;
  }
  bsn_cube_destroy(c);

  // With no columns there is no position to measure from and no last index to hold to; the lookup
  // reports both failed checks and still returns 0.
  Bsn_cube *empty = bsn_cube_new(0, 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_column_x_index(empty, 3), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("(id < bsn_cube_size(s))"), std::string::npos);
  EXPECT_NE(err.find("(ind < bsn_cube_size(s))"), std::string::npos);
  bsn_cube_destroy(empty);
}

// ---- Values of a column ----------------------------------------------------------------

TEST_F(CubeQuery, ColumnValues) {
  // Bases are -10 and -9 in row 0, and 10 and 11 in row 1, so row 0 is under water and row 1 is
  // land.
  Bsn_cube *c = cube(2, 2, [](int i, int j) { return -10. + 20. * i + j; });
  deposit(c, 0, 1, 2.5);
  // Column (0, 1) has its base at -9 and 2.5 m of sediment, so its top is at -6.5, which is 6.5 m
  // below sea level 0.
  EXPECT_DOUBLE_EQ(bsn_cube_base_height(c, 0, 1), -9);
  EXPECT_DOUBLE_EQ(bsn_cube_thickness(c, 0, 1), 2.5);
  EXPECT_DOUBLE_EQ(bsn_cube_top_height(c, 0, 1), -6.5);
  EXPECT_DOUBLE_EQ(bsn_cube_elevation(c, 0, 1), -6.5);
  EXPECT_DOUBLE_EQ(bsn_cube_water_depth(c, 0, 1), 6.5);
  EXPECT_FALSE(bsn_cube_col_is_empty(c, 0, 1));
  EXPECT_TRUE(bsn_cube_col_is_empty(c, 0, 0));
  // (0, id) reads column id.
  EXPECT_DOUBLE_EQ(bsn_cube_elevation(c, 0, 3), 11);

  // Weight per unit area of one metre of sea water; the pressures and loads below are multiples of
  // it.
  const double rho_g = bsn_rho_sea_water() * bsn_gravity();
  EXPECT_DOUBLE_EQ(bsn_cube_water_pressure(c, 0, 1), 6.5 * rho_g);
  EXPECT_EQ(bsn_cube_water_pressure(c, 1, 0), 0);  // land
  // The load is the weight of the sediment plus that of the water above it. The next check makes
  // sure that the sediment part is not zero, which would leave the sum proving little.
  EXPECT_DOUBLE_EQ(bsn_cube_load(c, 0, 1), bsn_column_load_at(c->col[0][1], 0) + 6.5 * rho_g);
  EXPECT_GT(bsn_column_load_at(c->col[0][1], 0), 0);
  EXPECT_EQ(bsn_cube_load(c, 1, 1), 0);

  // Sea level reaches the columns only through the cube's setters; a
  // column changed on its own is reset by the next adjustment.
  c->col[1][1]->sea_level = 50;
  // The adjustment moves the cube's level from 0 to 1 and writes that level to the columns. Column
  // (1, 1) therefore ends at 1, not at 50 + 1.
  bsn_cube_adjust_sea_level(c, 1);
  EXPECT_EQ(c->sea_level, 1);
  for (Bsn_column *col : c->block) EXPECT_EQ(col->sea_level, 1);
  EXPECT_DOUBLE_EQ(bsn_cube_water_depth(c, 0, 1), 7.5);
  EXPECT_EQ(bsn_cube_set_sea_level(NULL, 1), nullptr);
  EXPECT_EQ(bsn_cube_adjust_sea_level(NULL, 1), nullptr);

  // Setting replaces the base height and adjusting adds to it: -3, then -3 - 2 = -5.
  EXPECT_EQ(bsn_cube_set_base_height(c, 1, 0, -3), c);
  EXPECT_EQ(c->col[1][0]->z, -3);
  EXPECT_EQ(bsn_cube_adjust_base_height(c, 1, 0, -2), c);
  EXPECT_EQ(c->col[1][0]->z, -5);

  ::testing::internal::CaptureStderr();
  // Unlike the position lookups, these return 0 and not NaN for a missing cube or an index outside
  // the grid, so only the report tells such a 0 from a real one.
  EXPECT_EQ(bsn_cube_water_depth(NULL, 0, 0), 0);
  EXPECT_EQ(bsn_cube_elevation(NULL, 0, 0), 0);
  EXPECT_EQ(bsn_cube_water_depth(c, 2, 0), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("requirement failed : (p)"), std::string::npos);
  EXPECT_NE(err.find("(i < bsn_cube_n_x(s))"), std::string::npos);
  bsn_cube_destroy(c);
}

// ---- Slopes ---------------------------------------------------------------------------

TEST_F(CubeQuery, SlopesUseForwardDifferencesAndBackwardAtTheEnd) {
  // Water depth 1 + i^2 + 2 j^2 at x = 10 i, y = 100 j.
  Bsn_cube *c = cube(3, 4, [](int i, int j) { return -(1. + i * i + 2. * j * j); });
  // Expected slopes are written as differences of depth over distance, so a positive slope means
  // that the water deepens with growing i or j. At (1, 2) the depth is 10, with 13 at (2, 2) and
  // 20 at (1, 3), giving 0.3 and 0.1.
  struct Case {
    int i, j;
    double x_slope, y_slope;
  } cases[] = {
      {0, 0, (2 - 1) / 10., (3 - 1) / 100.},     {1, 2, (13 - 10) / 10., (20 - 10) / 100.},
      {2, 1, (7 - 4) / 10., (13 - 7) / 100.},    // last row: backward in x
      {0, 3, (20 - 19) / 10., (19 - 9) / 100.},  // last column: backward in y
      {2, 3, (23 - 20) / 10., (23 - 13) / 100.},
  };
  for (const Case &k : cases) {
    const double sx = bsn_cube_x_slope(c, k.i, k.j), sy = bsn_cube_y_slope(c, k.i, k.j);
    EXPECT_NEAR(sx, k.x_slope, 1e-12) << k.i << ", " << k.j;
    EXPECT_NEAR(sy, k.y_slope, 1e-12) << k.i << ", " << k.j;
    // Size and direction come from the same two components. The direction is the angle from the x
    // axis in radians, with y first in atan2.
    EXPECT_NEAR(bsn_cube_slope(c, k.i, k.j), std::hypot(k.x_slope, k.y_slope), 1e-12);
    EXPECT_NEAR(bsn_cube_slope_dir(c, k.i, k.j), std::atan2(k.y_slope, k.x_slope), 1e-12);
    // Compared exactly, since the vector must hold the very numbers that the two slope functions
    // return.
    const Utl_pt_2 v = bsn_cube_slope_vector(c, k.i, k.j);
    EXPECT_EQ(v.x, sx);
    EXPECT_EQ(v.y, sy);
  }
  // Same difference as the checked version at (1, 2): (20 - 10) / 100.
  EXPECT_NEAR(bsn_cube_y_slope_fast(c, 1, 2), 0.1, 1e-12);

  ::testing::internal::CaptureStderr();
  // An index outside the grid gives NaN, while a NULL cube gives 0; callers cannot test for both
  // in the same way.
  EXPECT_TRUE(std::isnan(bsn_cube_x_slope(c, 3, 0)));
  EXPECT_TRUE(std::isnan(bsn_cube_y_slope(c, 0, -1)));
  EXPECT_EQ(bsn_cube_x_slope(NULL, 0, 0), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("(utl_is_in_domain(s->n_x, s->n_y, i, j))"), std::string::npos);
  EXPECT_NE(err.find("requirement failed : (s)"), std::string::npos);
  bsn_cube_destroy(c);
}

// A single row has no neighbour in x for either a forward or a backward difference, so the x slope
// is 0 rather than an error. Depth grows by 3 m per 100 m in y, which gives 0.03 in the last
// column too.
TEST_F(CubeQuery, OneRowHasNoXSlope) {
  Bsn_cube *c = cube(1, 5, [](int, int j) { return -3. * j; });
  for (int j = 0; j < 5; j++) {
    EXPECT_EQ(bsn_cube_x_slope(c, 0, j), 0);
    EXPECT_NEAR(bsn_cube_y_slope(c, 0, j), 0.03, 1e-12) << j;
  }
  bsn_cube_destroy(c);
  // A single column lacks neighbours in both directions, so its y slope is 0 as well.
  Bsn_cube *one = cube(1, 1, [](int, int) { return -1.; });
  EXPECT_EQ(bsn_cube_y_slope(one, 0, 0), 0);
  bsn_cube_destroy(one);
}

// ---- Grids -----------------------------------------------------------------------------

TEST_F(CubeQuery, GridsOfEveryColumnOrOfListedIds) {
  // Depths are 1, 2, 3 in row 0 and 4, 5, 6 in row 1. The deposit then lowers the depth at (1, 0)
  // from 4 to 3.5, which also gives thickness and load one value that is not zero.
  Bsn_cube *c = cube(2, 3, [](int i, int j) { return -1. - 3. * i - j; });
  deposit(c, 1, 0, 0.5);
  // The two arrays run in parallel: entry n of grids must be the grid form of entry n of fs, so a
  // new query has to be added at the same place in both.
  Bsn_cube_func fs[] = {bsn_cube_water_depth, bsn_cube_elevation, bsn_cube_thickness, bsn_cube_load,
                        bsn_cube_x_slope,     bsn_cube_y_slope,   bsn_cube_slope_dir};
  Utl_dbl_grid *(*grids[])(const Bsn_cube *, const gint64 *) = {
      bsn_cube_water_depth_grid, bsn_cube_elevation_grid, bsn_cube_thickness_grid,
      bsn_cube_load_grid,        bsn_cube_x_slope_grid,   bsn_cube_y_slope_grid,
      bsn_cube_slope_dir_grid};
  // With three columns to a row, ids 3 and 5 are (1, 0) and (1, 2).
  const gint64 ids[] = {3, 5, -1};
  for (size_t n = 0; n < G_N_ELEMENTS(fs); n++) {
    // The grid holds exactly what the single-column function returns at the same (i, j), hence the
    // exact comparison.
    Utl_dbl_grid *all = grids[n](c, NULL);
    ASSERT_EQ(utl_grid_n_x(all), 2);
    ASSERT_EQ(utl_grid_n_y(all), 3);
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 3; j++) EXPECT_EQ(utl_dbl_grid_val(all, i, j), fs[n](c, i, j)) << n;
    // Listed ids are taken at their own (i, j); the rest stays 0.
    Utl_dbl_grid *some = grids[n](c, ids);
    // Reads the grid's data as one run in id order, so k / 3 is the row and k % 3 the column.
    // Positions not listed must be 0, even where the query itself would give something else.
    for (int k = 0; k < 6; k++) {
      const double want = (k == 3 || k == 5) ? fs[n](c, k / 3, k % 3) : 0.;
      EXPECT_EQ(utl_dbl_grid_data_start(some)[k], want) << n << ": " << k;
    }
    utl_grid_destroy(all, TRUE);
    utl_grid_destroy(some, TRUE);
  }
  // The x slope of id 3 is that of (1, 0), not of (0, 3) outside the grid.
  Utl_dbl_grid *sx = bsn_cube_x_slope_grid(c, ids);
  // Depth 3.5 at (1, 0) is the last row, so the difference is taken backward from depth 1 at (0,
  // 0).
  EXPECT_NEAR(utl_dbl_grid_val(sx, 1, 0), (3.5 - 1) / 10., 1e-12);
  utl_grid_destroy(sx, TRUE);

  const gint64 only_3[] = {3, -1};
  Utl_dbl_grid *g = bsn_cube_water_depth_grid(c, only_3);
  for (int k = 0; k < 6; k++) EXPECT_EQ(utl_dbl_grid_data_start(g)[k], k == 3 ? 3.5 : 0.) << k;
  utl_grid_destroy(g, TRUE);

  // Id 6 is just past the six columns. It is reported and passed over, and the walk goes on to id
  // 1, which still gets its depth of 2.
  const gint64 outside[] = {6, 1, -1};
  ::testing::internal::CaptureStderr();
  g = bsn_cube_water_depth_grid(c, outside);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("(id < bsn_cube_size(s))"),
            std::string::npos);
  EXPECT_EQ(utl_dbl_grid_val(g, 0, 1), 2);
  utl_grid_destroy(g, TRUE);
  ::testing::internal::CaptureStderr();
  // The general form takes the query as a function argument and gives NULL for a NULL cube.
  EXPECT_EQ(bsn_cube_grid(NULL, bsn_cube_thickness, NULL), nullptr);
  ::testing::internal::GetCapturedStderr();
  bsn_cube_destroy(c);
}

// ---- Shore -----------------------------------------------------------------------------

TEST_F(CubeQuery, ShoreCellsAreLandNextToWater) {
  // Land (base 1) in columns 0 and 1, water (base -1) from column 2; row 1's
  // column 2 is land too.
  Bsn_cube *c = cube(3, 4, [](int i, int j) { return j < 2 || (i == 1 && j == 2) ? 1. : -1.; });
  // Only neighbours along a row or column count. Land at (1, 1) touches water at (0, 2) and (2, 2)
  // by its corners alone and is no shore, while (1, 2) has water on its sides.
  const gint32 want[3][4] = {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}};
  gint32 *mask = bsn_cube_shore_mask(c);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++) {
      EXPECT_EQ(is_shore_cell(c, i, j), want[i][j]) << i << ", " << j;
      // The mask is a flat array in id order, i * 4 + j, which the caller frees.
      EXPECT_EQ(mask[i * 4 + j], want[i][j]);
    }
  g_free(mask);
  gint64 *ids = bsn_cube_shore_ids(c);
  // The marked cells (0, 1), (1, 2) and (2, 1) as ids, in rising order and closed by -1.
  const gint64 want_ids[] = {1, 6, 9, -1};
  for (int k = 0; k < 4; k++) EXPECT_EQ(ids[k], want_ids[k]);
  g_free(ids);
  // Indices outside the grid are answered with false, so neighbours can be probed without a range
  // check first.
  EXPECT_FALSE(is_shore_cell(c, 3, 0));
  EXPECT_FALSE(is_shore_cell(c, 0, -1));

  // A top exactly at sea level is land, and water means strictly below.
  bsn_cube_set_sea_level(c, 1);
  // The land's top of 1 now equals the sea level. Column 1 must still be land for the list to
  // start with the same id.
  ids = bsn_cube_shore_ids(c);
  EXPECT_EQ(ids[0], 1);
  g_free(ids);
  bsn_cube_destroy(c);

  // No water, or no land: no shore.  Land at the edge with water only
  // beyond it is no shore either.
  for (double base : {5., -5.}) {
    Bsn_cube *flat = cube(2, 3, [base](int, int) { return base; });
    ids = bsn_cube_shore_ids(flat);
    // An empty result is a list with just the terminator, not NULL, so it can be walked and freed
    // like any other.
    EXPECT_EQ(ids[0], -1);
    g_free(ids);
    bsn_cube_destroy(flat);
  }
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(is_shore_cell(NULL, 0, 0));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("(s != NULL)"), std::string::npos);
}

// ---- Rivers ----------------------------------------------------------------------------

TEST_F(CubeQuery, RiverLookups) {
  Bsn_cube *c = cube(2, 2, [](int, int) { return -1.; });
  // Without rivers the lists are NULL, so a caller has to test the pointer before reading the
  // first entry.
  EXPECT_EQ(bsn_cube_all_trunks(c), nullptr);
  EXPECT_EQ(bsn_cube_all_branches(c), nullptr);
  EXPECT_EQ(bsn_cube_all_leaves(c), nullptr);
  EXPECT_EQ(bsn_cube_mass_in_suspension(c), 0);

  // Po is split, and then its left branch is split again, which makes five branches: the trunk,
  // two children and two grandchildren. Ebro stays a single branch.
  Bsn_river *po = bsn_river_new("Po");
  bsn_river_split(po);
  bsn_river_split(bsn_river_left(po));
  Bsn_river *ebro = bsn_river_new("Ebro");
  // The checks below use the pointers returned here, not po and ebro, which are destroyed next.
  // The cube's trunks must outlive the rivers they were added from.
  Bsn_river *t_po = bsn_cube_add_trunk(c, po);
  Bsn_river *t_ebro = bsn_cube_add_trunk(c, ebro);
  bsn_river_destroy(po);
  bsn_river_destroy(ebro);

  // Names match whatever their case; an unknown name gives NULL.
  EXPECT_EQ(bsn_cube_river_by_name(c, "PO"), t_po);
  EXPECT_EQ(bsn_cube_river_by_name(c, "ebro"), t_ebro);
  EXPECT_EQ(bsn_cube_river_by_name(c, "Rhone"), nullptr);
  // Ebro was added last and yet has id 0, so a river's id is not the order of adding and can be
  // relied on only while the set of trunks stays the same.
  EXPECT_EQ(bsn_cube_river_id(c, t_ebro), 0);
  EXPECT_EQ(bsn_cube_river_id(c, t_po), 1);
  // Branches carry the trunk's name but are never found by it.
  EXPECT_EQ(bsn_cube_river_id(c, bsn_river_left(t_po)), -1);

  EXPECT_EQ(bsn_cube_n_rivers(c), 2);
  EXPECT_EQ(bsn_cube_number_of_rivers(c), 2);
  // Five branches of Po and one of Ebro. The leaves are the four without children, and Ebro counts
  // as both trunk and leaf.
  EXPECT_EQ(bsn_cube_n_branches(c), 6);
  EXPECT_EQ(bsn_cube_n_leaves(c), 4);
  // The array ends with NULL and only the array is freed; the rivers in it still belong to the
  // cube.
  Bsn_river **trunks = bsn_cube_all_trunks(c);
  EXPECT_EQ(trunks[0], t_ebro);
  EXPECT_EQ(trunks[1], t_po);
  EXPECT_EQ(trunks[2], nullptr);
  g_free(trunks);
  trunks = bsn_cube_all_rivers(c);
  EXPECT_EQ(trunks[0], t_ebro);
  g_free(trunks);

  Bsn_river **branches = bsn_cube_all_branches(c);
  Bsn_river *l = bsn_river_left(t_po);
  // Trunks follow in id order, and within each the left side comes first, then the right, then the
  // branch itself. Children thus come before the branch they split from.
  Bsn_river *want[] = {
      t_ebro, bsn_river_left(l), bsn_river_right(l), l, bsn_river_right(t_po), t_po, NULL};
  for (int k = 0; k < 7; k++) EXPECT_EQ(branches[k], want[k]) << k;
  g_free(branches);
  Bsn_river **leaves = bsn_cube_all_leaves(c);
  // The same walk with the branches that have children, l and t_po, left out.
  Bsn_river *want_leaves[] = {t_ebro, bsn_river_left(l), bsn_river_right(l), bsn_river_right(t_po),
                              NULL};
  for (int k = 0; k < 5; k++) EXPECT_EQ(leaves[k], want_leaves[k]) << k;
  g_free(leaves);

  // Suspended sediment is counted in every branch's grid, per unit area,
  // saturated and as grains alone.
  Bsn_cell *sand = cell({1}, 1.);
  // The first mass includes the water in the pores and the second the grains alone, which is why
  // grains must come out smaller than m.
  const double m = bsn_cell_mass(sand), grains = bsn_cell_sediment_mass(sand);
  // Row -2 lies outside the cube's own rows: the suspension grid reaches beyond them, and sediment
  // there has to be counted too.
  bsn_cell_add(bsn_cell_grid_val(bsn_cube_in_suspension(c, t_ebro), -2, 1), sand);
  bsn_cell_add(bsn_cell_grid_val(bsn_cube_in_suspension(c, bsn_river_right(l)), 1, 1), sand);
  bsn_cell_destroy(sand);
  // Two cells of m per unit area, each over a column of 10 by 100.
  EXPECT_DOUBLE_EQ(bsn_cube_mass_in_suspension(c), 2 * m * 10 * 100);
  EXPECT_DOUBLE_EQ(bsn_cube_sediment_mass_in_suspension(c), 2 * grains * 10 * 100);
  EXPECT_LT(grains, m);
  EXPECT_EQ(bsn_cube_in_suspension(NULL, t_ebro), nullptr);
  EXPECT_EQ(bsn_cube_mass_in_suspension(NULL), 0);
  EXPECT_EQ(bsn_cube_sediment_mass_in_suspension(NULL), 0);
  bsn_cube_destroy(c);
}

// ---- Scalars ---------------------------------------------------------------------------

TEST_F(CubeQuery, CubeWideScalars) {
  Bsn_cube *c = bsn_cube_new(1, 1);
  // Fields are set directly so that the getters alone are under test.
  c->time_step = 2;
  c->age = 7;
  c->constants.rho_mantle = 3300;
  EXPECT_EQ(bsn_cube_time_step(c), 2);
  EXPECT_EQ(bsn_cube_time_step_in_years(c), 2);
  // A year counts 365 days with no leap days: 2 * 365 * 86400 = 63072000.
  EXPECT_EQ(bsn_cube_time_step_in_seconds(c), 63072000);
  EXPECT_EQ(bsn_cube_time_step_in_days(c), 730);
  EXPECT_EQ(bsn_cube_constants(c).rho_mantle, 3300);
  EXPECT_EQ(bsn_cube_age(c), 7);
  EXPECT_EQ(bsn_cube_age_in_years(c), 7);
  // The values from here to the quake are those a new cube starts with, as nothing above has set
  // them.
  EXPECT_EQ(bsn_cube_x_res(c), 1);
  EXPECT_EQ(bsn_cube_z_res(c), c->z_res);
  // The getters hand out the cube's own cells, not copies, so a change made through them changes
  // the cube.
  EXPECT_EQ(bsn_cube_to_add(c), c->to_add);
  EXPECT_EQ(bsn_cube_to_remove(c), c->to_remove);
  EXPECT_EQ(bsn_cube_wave_height(c), 1);
  EXPECT_EQ(bsn_cube_wave_period(c), 1);
  EXPECT_EQ(bsn_cube_wave_length(c), 1);
  EXPECT_EQ(bsn_cube_storm(c), 1);
  EXPECT_EQ(bsn_cube_quake(c), 0);
  // Setters return the cube, so that calls can be chained.
  EXPECT_EQ(bsn_cube_set_tidal_period(c, 0.5), c);
  EXPECT_EQ(bsn_cube_set_tidal_range(c, 2.5), c);
  EXPECT_EQ(bsn_cube_tidal_period(c), 0.5);
  EXPECT_EQ(bsn_cube_tidal_range(c), 2.5);
  bsn_cube_destroy(c);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cube_time_step(NULL), 0);
  EXPECT_EQ(bsn_cube_y_res(NULL), 0);
  EXPECT_EQ(bsn_cube_to_add(NULL), nullptr);
  // The constants come back by value, so a NULL cube yields a struct whose gravity is 0 rather
  // than a NULL pointer.
  EXPECT_EQ(bsn_cube_constants(NULL).gravity, 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("requirement failed : (s)"),
            std::string::npos);
  ::testing::internal::CaptureStderr();
  // These two accept NULL quietly, unlike the getters above; the empty capture is the point of the
  // check.
  EXPECT_EQ(bsn_cube_age(NULL), 0);
  EXPECT_EQ(bsn_cube_set_tidal_range(NULL, 1), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// ---- Copies and sub-cubes ----------------------------------------------------------------

TEST_F(CubeQuery, CopiesHaveFreshColumnsAndTheirOwnScratchData) {
  Bsn_cube *src = cube(2, 3, [](int, int) { return -5.; });
  deposit(src, 0, 0, 1);
  src->age = 3;
  GSList *storms = g_slist_append(NULL, bsn_ocean_storm_new());
  bsn_cube_set_storm_list(src, storms);

  // Scalars such as age and resolution are carried over, but the sediment is not: column (0, 0)
  // holds 1 m in the source and nothing in the duplicate.
  Bsn_cube *dup = bsn_cube_dup(src);
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup->age, 3);
  EXPECT_EQ(dup->x_res, 10);
  EXPECT_TRUE(bsn_column_is_empty(dup->col[0][0]));
  EXPECT_EQ(dup->col[1][2]->x, 1);  // fresh columns at (i, j)
  EXPECT_NE(dup->to_add, src->to_add);
  ASSERT_EQ(g_slist_length(dup->storm_list), 1u);
  // The storms themselves are duplicated, not just the list, or destroying both cubes would
  // release the same storm twice.
  EXPECT_NE(dup->storm_list->data, src->storm_list->data);

  // A 3 by 2 cube has as many columns as a 2 by 3 one, but both sides must match. The refused copy
  // leaves the destination as it was, with age 0.
  Bsn_cube *other = bsn_cube_new(3, 2);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cube_copy(other, src), other);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "(dest->n_x == src->n_x && dest->n_y == src->n_y)"),
            std::string::npos);
  EXPECT_EQ(other->age, 0);
  // Destroying the source leaves the copies whole.
  bsn_cube_destroy(src);
  // Reads the duplicate's cell after the source is gone, which would fail if the two cubes shared
  // it.
  EXPECT_TRUE(bsn_cell_is_empty(dup->to_add));
  bsn_cube_destroy(dup);
  bsn_cube_destroy(other);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cube_dup(NULL), nullptr);
  ::testing::internal::GetCapturedStderr();
}

TEST_F(CubeQuery, CopiesOfColumnsAboveAHeight) {
  // Each column reaches from -10 to -6 once its 4 m of sediment are in.
  Bsn_cube *src = cube(2, 3, [](int, int) { return -10.; });
  for (Bsn_column *col : src->block) {
    Bsn_cell *sand = cell({1}, 4.);
    bsn_column_add_cell(col, sand);
    bsn_cell_destroy(sand);
  }
  src->age = 9;
  // The three arrays go together by entry: column (1, 2) above -7.5 and column (0, 1) above -20.
  const gint64 i[] = {1, 0};
  const gint64 j[] = {2, 1};
  const double z[] = {-7.5, -20};
  Bsn_cube *c = bsn_cube_copy_cols(src, i, j, z, 2);
  ASSERT_NE(c, nullptr);
  // The picked columns form a single row in the order listed, whatever rows they came from.
  EXPECT_EQ(bsn_cube_n_x(c), 1);
  EXPECT_EQ(bsn_cube_n_y(c), 2);
  EXPECT_EQ(c->age, 9);
  // From -7.5 to the top at -6 leaves 1.5 m, and the cut becomes the copy's base. A height below
  // the source's base, such as -20, keeps the whole 4 m.
  EXPECT_DOUBLE_EQ(bsn_column_thickness(c->col[0][0]), 1.5);
  EXPECT_DOUBLE_EQ(bsn_column_base_height(c->col[0][0]), -7.5);
  EXPECT_DOUBLE_EQ(bsn_column_thickness(c->col[0][1]), 4);
  // Copies keep the position of their source column rather than their place in the new row; adding
  // or removing a sub-cube relies on this to find the column again.
  EXPECT_EQ(c->col[0][0]->x, 10);
  EXPECT_EQ(c->col[0][0]->y, 200);
  EXPECT_NE(c->col[0][1], src->col[0][1]);
  bsn_cube_destroy(c);

  // The same two columns given by position, so the thicknesses must repeat.
  const double x[] = {10, 0};
  const double y[] = {200, 100};
  c = bsn_cube_copy_line(src, x, y, z, 2);
  ASSERT_NE(c, nullptr);
  EXPECT_DOUBLE_EQ(bsn_column_thickness(c->col[0][0]), 1.5);
  EXPECT_EQ(c->col[0][0]->y, 200);
  EXPECT_DOUBLE_EQ(bsn_column_thickness(c->col[0][1]), 4);
  bsn_cube_destroy(c);

  // A position outside gives an empty column after its report.
  const double far[] = {1e6, 0};
  ::testing::internal::CaptureStderr();
  c = bsn_cube_copy_line(src, far, y, z, 2);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("(ind >= 0)"), std::string::npos);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(bsn_column_is_empty(c->col[0][0]));
  bsn_cube_destroy(c);

  ::testing::internal::CaptureStderr();
  // Both the missing array and the zero length are reported from this one call, so the checks do
  // not stop at the first failure.
  EXPECT_EQ(bsn_cube_copy_cols(src, i, NULL, z, 0), nullptr);
  EXPECT_EQ(bsn_cube_copy_line(NULL, x, y, z, 1), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("(y)"), std::string::npos);
  EXPECT_NE(err.find("(len > 0)"), std::string::npos);
  EXPECT_NE(err.find("(src)"), std::string::npos);
  bsn_cube_destroy(src);
}

TEST_F(CubeQuery, SubCubeOfSharedColumns) {
  Bsn_cube *src = cube(2, 3, [](int i, int j) { return -1. * (3 * i + j); });
  src->sea_level = 4;
  // With three columns to a row, id 4 is (1, 1) and id 1 is (0, 1); the list's order is kept, not
  // sorted.
  const gint64 ids[] = {4, 1, -1};
  Bsn_cube *c = bsn_cube_cols(src, ids);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(bsn_cube_n_x(c), 1);
  EXPECT_EQ(bsn_cube_n_y(c), 2);
  EXPECT_EQ(c->col[0][0], src->col[1][1]);
  EXPECT_EQ(c->col[0][1], src->col[0][1]);
  EXPECT_EQ(c->sea_level, 4);
  // The columns belong to src, so only the cube around them may go. Destroying c in full would
  // take away columns that src still uses and later destroys itself.
  bsn_cube_free(c, FALSE);

  c = bsn_cube_cols(src, NULL);
  ASSERT_EQ(bsn_cube_size(c), 6);
  // All columns end up in one row in id order. On the source side, k from 3 on runs past row 0
  // into row 1, which relies on the column pointers of all rows lying in one unbroken block.
  for (int k = 0; k < 6; k++) EXPECT_EQ(c->col[0][k], src->col[0][k]);
  bsn_cube_free(c, FALSE);

  // One id out of range makes the whole call fail, even though 2 is valid; the grid functions, by
  // contrast, skip such an id.
  const gint64 bad[] = {2, 6, -1};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cube_cols(src, bad), nullptr);
  EXPECT_EQ(bsn_cube_cols(NULL, NULL), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("(ind < bsn_cube_size(s))"), std::string::npos);
  EXPECT_NE(err.find("(src != NULL)"), std::string::npos);
  bsn_cube_destroy(src);
}

// Records warnings logged without a domain.
struct WarningLog {
  std::vector<std::string> messages;
  // Kept because GLib needs the id to remove the handler again.
  guint id;
  WarningLog() {
    // The handler is given this object's address, so the object must stay where it was built while
    // the handler is in place. Copying or moving it would send messages to the wrong log.
    id = g_log_set_handler(
        NULL, G_LOG_LEVEL_WARNING,
        [](const char *, GLogLevelFlags, const char *m, gpointer self) {
          static_cast<WarningLog *>(self)->messages.push_back(m);
        },
        this);
  }
  // Without the removal, a later warning would be written into a log that no longer exists.
  ~WarningLog() { g_log_remove_handler(NULL, id); }
};

TEST_F(CubeQuery, RiverMouthOfOneRow) {
  struct Case {
    // Base heights from left to right; the loop builds five columns, so five values are needed.
    std::vector<double> base;
    gint32 mouth;
    const char *warning;
  } cases[] = {
      {{2, 1, 0, -1, -2}, 3, NULL},
      {{2, 1, -1e-5, -1, -2}, 3, NULL},  // exactly 1e-5 m of water is dry
      {{2, -2e-5, 0, -1, -2}, 1, NULL},
      {{-1, 1, 0, -1, -2}, 0, "The river mouth is at the left boundary"},
      {{1, 1, 1, 1, 1}, 4, "The river mouth is at the right boundary"},
  };
  for (const Case &k : cases) {
    Bsn_cube *c = cube(1, 5, [&k](int, int j) { return k.base[static_cast<size_t>(j)]; });
    // A new log for every case, so that the count below covers this case alone.
    WarningLog log;
    // The mouth is the first column from the left with more than 1e-5 m of water. For bases 2, 1,
    // 0, -1, -2 that is column 3, since 0 is dry. Water in column 0 gives 0, and no water at all
    // gives the last column, 4, both with a warning.
    EXPECT_EQ(bsn_cube_river_mouth_1d(c), k.mouth);
    if (k.warning) {
      ASSERT_EQ(log.messages.size(), 1u);
      EXPECT_EQ(log.messages[0], k.warning);
    } else {
      EXPECT_TRUE(log.messages.empty());
    }
    bsn_cube_destroy(c);
  }
  WarningLog log;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cube_river_mouth_1d(NULL), -1);
  Bsn_cube *c = cube(2, 3, [](int, int j) { return j - 1.; });
  // The search is meant for one row; a cube with two is reported and gives 0, while a NULL cube
  // gives -1.
  EXPECT_EQ(bsn_cube_river_mouth_1d(c), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("(c->n_x == 1)"), std::string::npos);
  bsn_cube_destroy(c);
}

TEST_F(CubeQuery, SubCubesAreAddedAndRemovedByPosition) {
  // A cross-section, as in a 2-D run.
  Bsn_cube *basin = cube(1, 6, [](int, int) { return -10.; });
  for (int j = 0; j < 6; j++) deposit(basin, 0, j, 3);
  // Six columns of 3 m, 18 m in all, which is the measure for the mass left after the cut.
  const double mass = bsn_cube_mass(basin);

  // Take the top metre of columns 1 to 3 out, then put it back.
  const gint64 i[] = {0, 0, 0};
  const gint64 j[] = {1, 2, 3};
  // Tops are at -7, so a cut at -8 picks out one metre.
  const double z[] = {-8, -8, -8};
  Bsn_cube *line = bsn_cube_copy_cols(basin, i, j, z, 3);
  EXPECT_EQ(bsn_cube_remove(basin, line), basin);
  const double cut[] = {3, 2, 2, 2, 3, 3};
  for (int k = 0; k < 6; k++) EXPECT_NEAR(bsn_cube_thickness(basin, 0, k), cut[k], 1e-12) << k;
  // Three of the 18 metres are gone, so 15/18 of the mass remains. The tolerance is relative
  // because the mass is a large number.
  EXPECT_NEAR(bsn_cube_mass(basin), mass * 15. / 18., 1e-9 * mass);
  // The sub-cube still holds its sediment after the removal, so adding it restores the basin.
  EXPECT_EQ(bsn_cube_add(basin, line), basin);
  for (int k = 0; k < 6; k++) EXPECT_NEAR(bsn_cube_thickness(basin, 0, k), 3, 1e-12) << k;
  EXPECT_NEAR(bsn_cube_mass(basin), mass, 1e-9 * mass);

  // Columns of a sub-cube outside the basin are left out.
  line->col[0][0]->y = 1e6;
  bsn_cube_add(basin, line);
  // Columns 2 and 3 gain another metre, as adding does not empty the sub-cube. Column 1 stays at
  // 3, because its partner now lies far outside.
  const double added[] = {3, 3, 4, 4, 3, 3};
  for (int k = 0; k < 6; k++) EXPECT_NEAR(bsn_cube_thickness(basin, 0, k), added[k], 1e-12) << k;
  EXPECT_EQ(bsn_cube_add(basin, NULL), basin);
  EXPECT_EQ(bsn_cube_remove(basin, NULL), basin);
  bsn_cube_destroy(line);
  bsn_cube_destroy(basin);
}

TEST_F(CubeQuery, SubCubesOfAGrid) {
  Bsn_cube *basin = cube(3, 4, [](int, int) { return -10.; });
  // A 2 by 2 block over rows 1 and 2, columns 1 and 2, holding 1 m each.
  Bsn_cube *block = bsn_cube_new(2, 2);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) {
      // Positions tie block column (i, j) to basin column (i + 1, j + 1); the indices within the
      // block play no part in the match.
      block->col[i][j]->x = 10. * (i + 1);
      block->col[i][j]->y = 100. * (j + 1);
      // Half a metre above the basin's base. This makes no difference when the block is added, but
      // it sets the depth of the cut when it is removed.
      block->col[i][j]->z = -9.5;
      deposit(block, i, j, 1);
    }
  bsn_cube_add(basin, block);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++) {
      const bool inside = i >= 1 && j >= 1 && j <= 2;
      EXPECT_NEAR(bsn_cube_thickness(basin, i, j), inside ? 1 : 0, 1e-12) << i << ", " << j;
    }
  // Removal cuts down to the block's base, where the block reaches.
  bsn_cube_remove(basin, block);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++) {
      const bool inside = i >= 1 && j >= 1 && j <= 2;
      // The added metre reaches from -10 to -9. Cutting down to -9.5 leaves 0.5 m, so removal goes
      // by height and does not simply take back the 1 m that was added.
      EXPECT_NEAR(bsn_cube_thickness(basin, i, j), inside ? 0.5 : 0, 1e-12) << i << ", " << j;
    }
  bsn_cube_destroy(block);
  bsn_cube_destroy(basin);
}

// ---- Mass ------------------------------------------------------------------------------

TEST_F(CubeQuery, MassIsPerUnitAreaTimesTheColumnArea) {
  Bsn_cube *c = cube(2, 3, [](int, int) { return 0.; });
  // Replaces the spacings set by the helper, making each column's area 100 * 50 = 5000.
  bsn_cube_set_x_res(c, 100);
  bsn_cube_set_y_res(c, 50);
  Bsn_cell *sand = cell({1}, 1.);
  // 10 kg/m^2 in every column.
  bsn_cell_resize(sand, 10. / bsn_cell_mass(sand));
  for (Bsn_column *col : c->block) bsn_column_add_cell(col, sand);
  bsn_cell_destroy(sand);
  // 10 kg/m^2 * 5000 m^2 * 6 columns = 300000 kg.
  EXPECT_NEAR(bsn_cube_mass(c), 300000, 1e-6);
  double sediment = 0;
  for (Bsn_column *col : c->block) sediment += bsn_column_sediment_mass(col);
  EXPECT_DOUBLE_EQ(bsn_cube_sediment_mass(c), sediment * 5000);
  bsn_cube_destroy(c);
  EXPECT_EQ(bsn_cube_mass(NULL), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cube_sediment_mass(NULL), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("requirement failed : (p)"),
            std::string::npos);
}

}  // namespace
