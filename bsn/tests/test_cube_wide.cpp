// Deposits, erosion and searches over every column of a cube at once.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bsn.h"
#include "cube_map.h"
#include "sediment_test.h"
#include "varrow_test.h"

using sediment_test::EnvSediment;

namespace {

// Builds small cubes with known sediment and checks the calls that work on many columns at once.
// Most of the layouts come from a single row of sand columns, so the expected thicknesses, heights
// and masses can be worked out by hand. The tests deposit, erode or search through the cube call,
// then read single columns back to see that each one got its own amount. Later cases cover angles
// between columns, the printed summary and rivers traced to their mouths.
class CubeWide : public EnvSediment {
 protected:
  // A row of n columns at y = 10 j on base heights base[j], each holding
  // thick[j] metres of the first grain type.
  static Bsn_cube *row(std::vector<double> base, std::vector<double> thick) {
    // The length of base sets the number of columns; thick is indexed alongside it and must be at
    // least as long.
    const int n = (int)base.size();
    Bsn_cube *c = bsn_cube_new(1, n);
    bsn_cube_set_y_res(c, 10);
    for (int j = 0; j < n; j++) {
      c->col[0][j]->y = 10. * j;
      c->col[0][j]->z = base[j];
      // A thickness of 0 leaves the column without a cell, so a test can start from bare base.
      if (thick[j] > 0) {
        Bsn_cell *sand = cell({1, 0, 0, 0, 0}, thick[j]);
        bsn_column_add_cell(c->col[0][j], sand);
        // The cell is destroyed straight after it is added, so the column must not depend on the
        // caller's cell.
        bsn_cell_destroy(sand);
      }
    }
    return c;
  }
  static std::vector<gint64> ids(gint64 *v) {
    std::vector<gint64> out;
    // The id array ends at its first negative entry. It is freed here, so the pointer passed in is
    // dead after the call.
    for (gint64 *p = v; *p >= 0; ++p) out.push_back(*p);
    g_free(v);
    return out;
  }
};

TEST_F(CubeWide, DomainTestsAndColumnSearches) {
  Bsn_cube *c = row({0, -5, -10}, {2, 2, 2});  // tops 2, -3, -8
  EXPECT_TRUE(bsn_cube_is_1d(c));
  EXPECT_FALSE(bsn_cube_is_1d(NULL));
  EXPECT_TRUE(bsn_cube_is_in_domain_id(c, 2));
  EXPECT_FALSE(bsn_cube_is_in_domain_id(c, 3));
  EXPECT_FALSE(bsn_cube_is_in_domain_id(c, -1));
  EXPECT_TRUE(bsn_cube_is_in_domain_pos(c, 1e9, 20));  // x is not looked at in one row
  EXPECT_FALSE(bsn_cube_is_in_domain_pos(c, 0, 20.001));

  // Both searches are strict: column 1 has its top at exactly -3 and appears in neither result.
  EXPECT_EQ(ids(bsn_cube_find_column_above(c, -3)), (std::vector<gint64>{0}));
  EXPECT_EQ(ids(bsn_cube_find_column_below(c, -3)), (std::vector<gint64>{2}));
  // Finding nothing still gives an array with its end mark, which ids() has to read, and not NULL.
  EXPECT_EQ(ids(bsn_cube_find_column_above(c, 100)), (std::vector<gint64>{}));
  EXPECT_EQ(bsn_cube_count_above(c, -9), 3);
  // Tops 2 and -3 lie above -4, so two columns of 1 by 10 count.
  EXPECT_DOUBLE_EQ(bsn_cube_area_above(c, -4), 2 * 1 * 10.);
  bsn_cube_destroy(c);

  Bsn_cube *g = bsn_cube_new(2, 3);  // positions x = i, y = j
  EXPECT_TRUE(bsn_cube_is_in_domain_pos(g, 1, 2));
  EXPECT_FALSE(bsn_cube_is_in_domain_pos(g, 1.5, 2));
  bsn_cube_destroy(g);
}

TEST_F(CubeWide, DepositAndErodePerColumnConserveMass) {
  Bsn_cube *c = row({0, 0, 0}, {2, 2, 2});
  const double before = bsn_cube_mass(c);
  Bsn_cell *mud = cell({0, 0, 0, 0, 1}, 1);
  // One signed amount per column: below 0 erodes, 0 leaves the column alone, above 0 deposits. The
  // cell supplies the mixture only, since 1.5 m goes down from a cell of 1 m.
  const double dz[] = {-0.5, 0, 1.5};
  bsn_cube_deposit_cell(c, dz, mud);
  EXPECT_NEAR(bsn_column_thickness(c->col[0][0]), 1.5, 1e-12);
  EXPECT_NEAR(bsn_column_thickness(c->col[0][1]), 2, 1e-12);
  EXPECT_NEAR(bsn_column_thickness(c->col[0][2]), 3.5, 1e-12);
  EXPECT_NEAR(bsn_cell_size(mud), 1, 1e-12);  // the caller's cell is untouched

  // What went in and out, by mass: 0.5 m of sand off, 1.5 m of mud on.
  Bsn_cell *sand = cell({1, 0, 0, 0, 0}, 0.5);
  Bsn_cell *more_mud = cell({0, 0, 0, 0, 1}, 1.5);
  // Cell masses are per unit of area, so the change is scaled by the area of one column, x_res
  // times y_res.
  EXPECT_NEAR(bsn_cube_mass(c),
              before + (bsn_cell_mass(more_mud) - bsn_cell_mass(sand)) * c->x_res * c->y_res,
              1e-9 * before);

  // Negative erosion deposits nothing: the column given -1 stays at 2. The third goes from 3.5 to
  // 3.25.
  const double erode[] = {1.5, -1, 0.25};
  bsn_cube_erode(c, erode);
  EXPECT_NEAR(bsn_column_thickness(c->col[0][0]), 0, 1e-12);
  EXPECT_NEAR(bsn_column_thickness(c->col[0][1]), 2, 1e-12);
  EXPECT_NEAR(bsn_column_thickness(c->col[0][2]), 3.25, 1e-12);

  // One cell per column, in order, with NULL meaning no deposit there. The third column gains the
  // 1 m of mud: 3.25 + 1 = 4.25.
  Bsn_cell *cells[] = {sand, NULL, mud};
  bsn_cube_deposit(c, cells);
  EXPECT_NEAR(bsn_column_thickness(c->col[0][0]), 0.5, 1e-12);
  EXPECT_NEAR(bsn_column_thickness(c->col[0][2]), 4.25, 1e-12);

  // The whole cube mixed into one cell holds every column's sediment.
  Bsn_cell *all = bsn_cube_to_cell(c, NULL);
  EXPECT_NEAR(bsn_cell_size(all), 0.5 + 2 + 4.25, 1e-9);
  EXPECT_NEAR(bsn_column_thickness(c->col[0][1]), 2, 1e-12);
  bsn_cell_destroy(all);

  for (Bsn_cell *x : {mud, sand, more_mud}) bsn_cell_destroy(x);
  bsn_cube_destroy(c);
}

TEST_F(CubeWide, EqualAmountsAndErosionBelowTheBase) {
  Bsn_cube *c = row({0, 0}, {2, 0});
  // The amount is split evenly over the five grain types, 0.2 each. Column 1 starts empty, so its
  // cell 0 is the new deposit.
  bsn_cube_col_deposit_equal_amounts(c, 1, 1);
  Bsn_cell *top = bsn_column_nth_cell(c->col[0][1], 0);
  for (int k = 0; k < 5; k++) EXPECT_NEAR(bsn_cell_fraction(top, k), 0.2, 1e-12);
  EXPECT_NEAR(bsn_column_thickness(c->col[0][1]), 1, 1e-12);

  bsn_cube_col_deposit_equal_amounts(c, 0, -3);  // 1 m more than the column holds
  EXPECT_NEAR(bsn_column_thickness(c->col[0][0]), 0, 1e-12);
  // Removing 3 m from a 2 m column takes the sediment first and then lowers the base from 0 to -1.
  EXPECT_NEAR(bsn_column_base_height(c->col[0][0]), -1, 1e-12);
  bsn_cube_col_deposit_equal_amounts(c, 1, 0);
  EXPECT_NEAR(bsn_column_thickness(c->col[0][1]), 1, 1e-12);
  bsn_cube_destroy(c);
}

TEST_F(CubeWide, AngleRiversAndSummary) {
  Bsn_cube *c = bsn_cube_new(2, 3);
  bsn_cube_set_x_res(c, 2);
  bsn_cube_set_y_res(c, 1);
  EXPECT_DOUBLE_EQ(bsn_cube_get_angle(c, {0, 0}, {0, 2}), M_PI / 2);
  // The angle is taken from distances and not from indices: one column over in x is 2, one in y is
  // 1.
  EXPECT_DOUBLE_EQ(bsn_cube_get_angle(c, {0, 0}, {1, 1}), std::atan2(1, 2));

  int n = 0;
  bsn_cube_foreach_river(c, [](gpointer, gpointer d) { ++*(int *)d; }, &n);
  EXPECT_EQ(n, 0);

  bsn_cube_set_name(c, "delta");
  const std::string text = varrow_test::printed([&](FILE *fp) { bsn_cube_fprint(fp, c); });
  EXPECT_EQ(text,
            "[Cube Info]\n"
            "Name          = delta\n"
            "x resolution  = 2.000000\n"
            "y resolution  = 1.000000\n"
            "z resolution  = 1.000000\n"
            "No. x-columns = 2\n"
            "No. y-columns = 3\n"
            "Max elevation = 0.000000\n"
            "Min elevation = 0.000000\n"
            "Start         = 0.000000\n"
            "End           = 2.000000\n");
  EXPECT_EQ(bsn_cube_fprint(stdout, NULL), 0);
  bsn_cube_destroy(c);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cube_count_above(NULL, 0), 0);
  EXPECT_EQ(bsn_cube_deposit_cell(NULL, NULL, NULL), nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("requirement failed : (c)"),
            std::string::npos);
}

TEST_F(CubeWide, EveryRiverFindsItsMouth) {
  Bsn_cube *c = cube_map::make({"#####", "#####", "#####", "#~...", "....."}, 100, 100);
  for (double angle : {0., M_PI / 4}) {
    Bsn_river *r = bsn_river_new("r");
    bsn_river_set_hinge(r, 0, 1);
    bsn_river_set_angle(r, angle);
    // The cube is left holding its own trunk, for r is destroyed just below and the mouths are
    // found later.
    bsn_cube_add_trunk(c, r);
    bsn_river_destroy(r);
  }
  bsn_cube_find_all_river_mouths(c);
  // The newest trunk comes first.
  std::vector<std::pair<int, int>> mouths;
  bsn_cube_foreach_river(
      c,
      [](gpointer river, gpointer out) {
        const Utl_ind_2 m = bsn_river_mouth((Bsn_river *)river);
        ((std::vector<std::pair<int, int>> *)out)->push_back({m.i, m.j});
      },
      &mouths);
  // Both rivers start at (0, 1). The one at 45 degrees moves equally in i and j and ends at (3,
  // 4); the one at angle 0 keeps j = 1 and ends at (3, 1).
  EXPECT_EQ(mouths, (std::vector<std::pair<int, int>>{{3, 4}, {3, 1}}));
  bsn_cube_destroy(c);
}

}  // namespace
