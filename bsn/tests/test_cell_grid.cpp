#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bsn.h"
#include "sediment_test.h"

namespace {

using sediment_test::make_type;
using ::testing::HasSubstr;

std::string requirement(const char *text) {
  return std::string("requirement failed : (") + text + ")\n";
}

int count(const std::string &s, const std::string &what) {
  int n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// Grids over a sediment of one grain type of saturated density 2000 kg/m^3
// and a second, heavier one, so that masses are easy to check by hand.
class CellGrid : public sediment_test::EnvSediment {
 protected:
  std::vector<Bsn_type> types() const override {
    return {make_type(200, 2650, 2000, .3, .25, 50, 1e5, 3.68e-8),
            make_type(10, 2500, 1700, .1, .75, 3.2, 100, 8e-8)};
  }
};

// The suspended-sediment layout: 2 n_x by 2 n_y cells indexed from
// (-n_x, -n_y).
Bsn_cell_grid *river_grid(gint64 n_x, gint64 n_y) {
  Bsn_cell_grid *g = bsn_cell_grid_new_env(2 * n_x, 2 * n_y);
  utl_grid_reindex(g, -n_x, -n_y);
  return g;
}

TEST_F(CellGrid, MassCountsCellsAtNegativeIndices) {
  Bsn_cell_grid *g = river_grid(2, 3);
  EXPECT_EQ(bsn_cell_grid_mass(g), 0);

  Bsn_cell *sand = cell({1, 0}, 1);
  Bsn_cell ***data = bsn_cell_grid_data(g);
  // The corners of the index range, the mouth at (0, 0), and a cell twice.
  bsn_cell_add(data[-2][-3], sand);
  bsn_cell_add(data[1][2], sand);
  bsn_cell_add(bsn_cell_grid_val(g, 0, 0), sand);
  bsn_cell_add(bsn_cell_grid_val(g, -1, 1), sand);
  bsn_cell_add(bsn_cell_grid_val(g, -1, 1), sand);
  EXPECT_EQ(bsn_cell_grid_val(g, -2, -3), data[-2][-3]);
  EXPECT_EQ(bsn_cell_grid_val(g, -2, -3), *static_cast<Bsn_cell **>(utl_grid_data_start(g)));
  EXPECT_EQ(bsn_cell_grid_val(g, -1, 1)->t, 2);
  EXPECT_NEAR(bsn_cell_grid_mass(g), 5 * 2000., 1e-9);
  // The grains alone: 2650 kg/m^3 of grains at the porosity that makes the
  // saturated density 2000 in sea water of 1030.
  EXPECT_NEAR(bsn_cell_grid_sediment_mass(g), 5 * 2650. * (2000 - 1030) / (2650 - 1030), 1e-9);

  bsn_cell_grid_clear(g);
  EXPECT_EQ(bsn_cell_grid_mass(g), 0);
  EXPECT_TRUE(bsn_cell_is_clear(data[1][2]));
  bsn_cell_destroy(sand);
  EXPECT_EQ(bsn_cell_grid_destroy(g), nullptr);
}

TEST_F(CellGrid, AddMixesCellByCellAndRefusesOtherShapes) {
  Bsn_cell_grid *a = river_grid(1, 2);
  Bsn_cell_grid *b = bsn_cell_grid_new_env(2, 4);  // same shape, bounds (0, 0)
  Bsn_cell *sand = cell({1, 0}, 1);
  Bsn_cell *silt = cell({0, 1}, 3);
  silt->age = 4;
  bsn_cell_add(bsn_cell_grid_val(a, -1, -2), sand);
  bsn_cell_add(bsn_cell_grid_val(b, 0, 0), silt);
  bsn_cell_add(bsn_cell_grid_val(b, 1, 3), silt);

  // Cells are paired by their place in the block, not by their indices.
  EXPECT_EQ(bsn_cell_grid_add(a, b), a);
  const Bsn_cell *mixed = bsn_cell_grid_val(a, -1, -2);
  EXPECT_EQ(mixed->t, 4);
  EXPECT_NEAR(mixed->f[0], 0.25, 1e-15);
  EXPECT_NEAR(mixed->f[1], 0.75, 1e-15);
  EXPECT_NEAR(mixed->age, 3, 1e-15);
  EXPECT_EQ(bsn_cell_grid_val(a, 0, 1)->t, 3);
  EXPECT_EQ(bsn_cell_grid_val(b, 0, 0)->t, 3);

  // Adding a grid to itself doubles every cell and keeps its fractions.
  const std::vector<double> f = mixed->f;
  bsn_cell_grid_add(a, a);
  EXPECT_EQ(bsn_cell_grid_val(a, -1, -2)->t, 8);
  EXPECT_EQ(bsn_cell_grid_val(a, -1, -2)->f, f);
  const double mass = bsn_cell_grid_mass(a);

  Bsn_cell_grid *other = bsn_cell_grid_new_env(4, 2);
  bsn_cell_add(bsn_cell_grid_val(other, 0, 0), sand);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cell_grid_add(a, other), a);
  EXPECT_EQ(bsn_cell_grid_copy_data(a, other), a);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(requirement("utl_grid_is_compatible(g_1, g_2)")));
  EXPECT_THAT(err, HasSubstr(requirement("utl_grid_is_compatible(dest, src)")));
  EXPECT_EQ(bsn_cell_grid_mass(a), mass);
  EXPECT_NEAR(bsn_cell_grid_mass(other), 2000, 1e-9);

  // Copying makes every cell of dest equal to src's and leaves src alone.
  EXPECT_EQ(bsn_cell_grid_copy_data(b, a), b);
  EXPECT_EQ(bsn_cell_grid_mass(b), mass);
  EXPECT_TRUE(bsn_cell_is_same(bsn_cell_grid_val(b, 0, 0), bsn_cell_grid_val(a, -1, -2)));
  EXPECT_NE(bsn_cell_grid_val(b, 0, 0), bsn_cell_grid_val(a, -1, -2));

  bsn_cell_destroy(sand);
  bsn_cell_destroy(silt);
  for (Bsn_cell_grid *g : {a, b, other}) bsn_cell_grid_destroy(g);
}

TEST_F(CellGrid, GridsWithoutCellsReportEveryMissingOne) {
  Bsn_cell_grid *g = bsn_cell_grid_new(2, 3);
  EXPECT_EQ(bsn_cell_grid_val(g, 1, 2), nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cell_grid_init(g, 0), g);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(requirement("n_grains > 0")));
  EXPECT_EQ(bsn_cell_grid_val(g, 0, 0), nullptr);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cell_grid_clear(g), g);
  EXPECT_EQ(bsn_cell_grid_mass(g), 0);
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(err, requirement("c")), 12);

  // Filling again replaces cells without leaking the old ones.
  bsn_cell_grid_init(g, 2);
  bsn_cell_grid_init(g, 2);
  EXPECT_EQ(bsn_cell_n_types(bsn_cell_grid_val(g, 1, 2)), 2);
  bsn_cell_grid_free(g);
  EXPECT_EQ(bsn_cell_grid_val(g, 1, 2), nullptr);
  EXPECT_EQ(utl_grid_n_el(g), 6);
  bsn_cell_grid_init(g, 2);
  bsn_cell_grid_free_data(g);
  EXPECT_EQ(bsn_cell_grid_val(g, 0, 0), nullptr);
  bsn_cell_grid_destroy(g);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cell_grid_init(NULL, 2), nullptr);
  EXPECT_EQ(bsn_cell_grid_clear(NULL), nullptr);
  EXPECT_EQ(bsn_cell_grid_mass(NULL), 0);
  EXPECT_EQ(bsn_cell_grid_sediment_mass(NULL), 0);
  bsn_cell_grid_free_data(NULL);
  bsn_cell_grid_free(NULL);
  EXPECT_EQ(bsn_cell_grid_destroy(NULL), nullptr);
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(err, requirement("g")), 5);
}

TEST_F(CellGrid, GridWithoutElementsDoesNothing) {
  Bsn_cell_grid *empty = bsn_cell_grid_new_env(0, 5);
  ASSERT_NE(empty, nullptr);
  Bsn_cell_grid *same = bsn_cell_grid_new(0, 5);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cell_grid_clear(empty), empty);
  EXPECT_EQ(bsn_cell_grid_add(empty, same), empty);
  EXPECT_EQ(bsn_cell_grid_copy_data(empty, same), empty);
  EXPECT_EQ(bsn_cell_grid_mass(empty), 0);
  bsn_cell_grid_free(empty);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  bsn_cell_grid_destroy(empty);
  bsn_cell_grid_destroy(same);
  EXPECT_EQ(bsn_cell_grid_new(-1, 2), nullptr);
}

}  // namespace
