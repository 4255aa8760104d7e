// The cube's record, mode, constructors, column lookup and rivers with their
// suspended-sediment grids.  The mode and the environment sediment are set
// once per process, so every test that sets them runs in a child process.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bsn.h"
#include "sediment_test.h"
#include "varrow_test.h"

using sediment_test::EnvSediment;
using sediment_test::in_child;

namespace {

// An empty name gives the fixture directory with its trailing slash, which the file tests pass as
// the prefix for relative names.
std::string cube_data(const std::string &name) { return varrow_test::data_path("cube/" + name); }

// The fixture supplies the environment sediment that cells are sized by: with it a cube's cells
// have 5 fractions. Tests that read their sediment from a file use plain TEST instead, because
// they need the environment unset at the start.
class CubeTest : public EnvSediment {};

// A fresh temporary directory for the files of one child process, removed
// with its files when the child is done.
struct ScratchDir {
  // Stays empty when the directory could not be made, which tells the destructor that there is
  // nothing to remove.
  std::string dir;
  ScratchDir() {
    // GLib replaces the X's with characters that make the name unique and returns a string the
    // caller must free; on failure it returns NULL.
    char *d = g_dir_make_tmp("varrow-cube-XXXXXX", NULL);
    dir = d ? d : "";
    g_free(d);
  }
  ~ScratchDir() {
    // Without this return a failed creation would go on to run the remove command with an empty
    // path.
    if (dir.empty()) return;
    const std::string cmd = "rm -rf '" + dir + "'";
    // A fatal assertion returns from the function it is in, which a destructor does not allow, so
    // the failure is recorded without one.
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
  }
  // Writes the file and returns its path.
  std::string write(const std::string &name, const std::string &text) const {
    const std::string path = dir + "/" + name;
    varrow_test::write_file(path, text);
    return path;
  }
};

// ---- Mode --------------------------------------------------------------------

TEST(CubeMode, IsSetOnceAndOnlyToAMode) {
  in_child([] {
    EXPECT_FALSE(bsn_mode_is_2d());
    EXPECT_FALSE(bsn_mode_is_3d());
    EXPECT_TRUE(bsn_mode_is(VARROW_MODE_NONE));
    // Neither NONE nor a number outside the enumeration uses up the single setting: the mode is
    // still open afterwards, and the 2-D setting below takes effect.
    bsn_mode_set(VARROW_MODE_NONE);
    bsn_mode_set(static_cast<Varrow_mode>(7));
    EXPECT_TRUE(bsn_mode_is(VARROW_MODE_NONE));
    EXPECT_FALSE(bsn_mode_is_2d());
    EXPECT_FALSE(bsn_mode_is_3d());
    bsn_mode_set(VARROW_MODE_2D);
    // Comes after a mode has been accepted, so it is ignored and the cube stays 2-D.
    bsn_mode_set(VARROW_MODE_3D);
    EXPECT_TRUE(bsn_mode_is_2d());
    EXPECT_FALSE(bsn_mode_is_3d());
    EXPECT_TRUE(bsn_mode_is(VARROW_MODE_2D));
  });
  // The mode cannot be taken back, so the opposite order needs a process of its own. It shows that
  // the first setting wins, rather than 2-D winning over 3-D.
  in_child([] {
    bsn_mode_set(VARROW_MODE_3D);
    bsn_mode_set(VARROW_MODE_2D);
    EXPECT_TRUE(bsn_mode_is_3d());
    EXPECT_FALSE(bsn_mode_is_2d());
  });
}

// ---- Construction ---------------------------------------------------------------

TEST_F(CubeTest, NewEmptyHasTheDefaults) {
  Bsn_cube *c = bsn_cube_new_empty(2, 3);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->name, "( null )");
  EXPECT_EQ(c->age, 0);
  EXPECT_EQ(c->time_step, 0);
  EXPECT_EQ(c->storm, 1);
  EXPECT_EQ(c->quake, 0);
  EXPECT_EQ(c->tidal_range, 0);
  EXPECT_EQ(c->tidal_period, 3.4028234663852886e38);
  EXPECT_EQ(c->wave_height, 1);
  EXPECT_EQ(c->wave_period, 1);
  EXPECT_EQ(c->wave_length, 1);
  EXPECT_EQ(c->x_res, 1);
  EXPECT_EQ(c->y_res, 1);
  EXPECT_EQ(c->sea_level, 0);
  EXPECT_EQ(c->storm_list, nullptr);
  EXPECT_EQ(c->river, nullptr);
  EXPECT_EQ(c->external_river, nullptr);
  EXPECT_EQ(bsn_cube_n_x(c), 2);
  EXPECT_EQ(bsn_cube_n_y(c), 3);
  EXPECT_EQ(bsn_cube_size(c), 6);
  // The two cells are checked for being separate objects because the cube owns both; one cell
  // shared between them would mix what is added with what is removed. The 5 fractions come from
  // the fixture's sediment.
  ASSERT_NE(c->to_add, nullptr);
  EXPECT_EQ(c->to_add->n, 5);
  EXPECT_TRUE(bsn_cell_is_empty(c->to_remove));
  EXPECT_NE(c->to_add, c->to_remove);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) {
      // An empty cube has its grid of column pointers but no columns in it, unlike the result of
      // bsn_cube_new. Code that starts from an empty cube must fill the pointers before reading
      // through them.
      EXPECT_EQ(c->col[i][j], nullptr);
      EXPECT_EQ(c->discharge[i][j], 0);
      EXPECT_EQ(c->bed_load_flux[i][j], 0);
    }
  // The name is handed out as a copy that the caller frees; the cube's own string is not affected.
  char *name = bsn_cube_name(c);
  EXPECT_STREQ(name, "( null )");
  g_free(name);
  // Destroy returns NULL, so a caller can assign the result back to its pointer and leave nothing
  // dangling.
  EXPECT_EQ(bsn_cube_destroy(c), nullptr);
}

// A count of zero is a valid cube of size 0 whose grids are NULL, and it must still be destroyed.
// A negative count, or a product too large for the size, gives no cube at all.
TEST_F(CubeTest, NewEmptyOfNoColumnsOrNegativeCounts) {
  Bsn_cube *c = bsn_cube_new_empty(0, 5);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(bsn_cube_size(c), 0);
  EXPECT_EQ(c->col, nullptr);
  EXPECT_TRUE(c->block.empty());
  EXPECT_EQ(c->discharge, nullptr);
  bsn_cube_destroy(c);

  c = bsn_cube_new(4, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(bsn_cube_size(c), 0);
  bsn_cube_destroy(c);

  EXPECT_EQ(bsn_cube_new_empty(-1, 5), nullptr);
  EXPECT_EQ(bsn_cube_new(5, -1), nullptr);
  // More columns than a 32-bit size can count.
  EXPECT_EQ(bsn_cube_new_empty(G_MAXINT32, 3), nullptr);
  // The NULL cube is accepted by destroy and by these readers, which answer with an empty value:
  // size 0 and no name.
  EXPECT_EQ(bsn_cube_destroy(NULL), nullptr);
  EXPECT_EQ(bsn_cube_n_x(NULL), 0);
  EXPECT_EQ(bsn_cube_size(NULL), 0);
  EXPECT_EQ(bsn_cube_name(NULL), nullptr);
}

// Ids run along j first: in this 3 by 4 cube column (2, 1) has id 2 * 4 + 1 = 9. The test reaches
// each column by row and index, through the first row, by id and by index pair, and expects the
// same pointer each time.
TEST_F(CubeTest, NewPlacesColumnsAtTheirIndices) {
  Bsn_cube *c = bsn_cube_new(3, 4);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++) {
      Bsn_column *col = c->col[i][j];
      // Fatal, because the checks that follow read through the pointer.
      ASSERT_NE(col, nullptr);
      // Positions start out as the bare indices; they become distances once a caller or the file
      // reader sets them.
      EXPECT_EQ(col->x, i);
      EXPECT_EQ(col->y, j);
      // Size is the room set aside and len the part in use, so a new column has space for 16 cells
      // or more and holds none.
      EXPECT_GE(col->size, 16);
      EXPECT_EQ(col->len, 0);
      // The rows are one block: col[0][id] is column id.
      EXPECT_EQ(c->col[0][i * 4 + j], col);
      EXPECT_EQ(bsn_cube_col(c, i * 4 + j), col);
      EXPECT_EQ(bsn_cube_col_ij(c, i, j), col);
    }
  bsn_cube_destroy(c);
}

// ---- Lookup ---------------------------------------------------------------------

TEST_F(CubeTest, ColumnLookupsOutsideTheGridAreReportedAndNull) {
  // i is checked against the number of rows, but j has no upper check of its own: what counts is
  // whether the id fits the cube. In this 2 by 3 cube (1, 3) gives id 1 * 3 + 3 = 6, one past the
  // last, and is reported, while (0, 4) is accepted further down. The last pair shows that a very
  // large i is caught by the row check.
  Bsn_cube *c = bsn_cube_new(2, 3);
  struct Case {
    gint64 i, j;
    const char *text;
  } cases[] = {
      {-1, 0, "(i >= 0)"},
      {0, -1, "(j >= 0)"},
      {2, 0, "(i < bsn_cube_n_x(s))"},
      {1, 3, "(bsn_cube_id(s, i, j) < bsn_cube_size(s))"},
      {0, 6, "(bsn_cube_id(s, i, j) < bsn_cube_size(s))"},
      {G_MAXINT32, G_MAXINT32, "(i < bsn_cube_n_x(s))"},
  };
  for (const Case &k : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(bsn_cube_col_ij(c, k.i, k.j), nullptr) << k.i << ", " << k.j;
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(k.text), std::string::npos) << k.text;
  }
  // 6 is the first id past the end. G_MAXINT64 cut down to 32 bits would become -1 and be reported
  // under the other requirement, so it also shows that the id is compared at full width.
  for (gint64 id : {gint64(-1), gint64(6), gint64(G_MAXINT64)}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(bsn_cube_col(c, id), nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(id < 0 ? "(ind >= 0)" : "(ind < bsn_cube_size(s))"), std::string::npos);
  }
  // (0, id) reads the column of id, as the value-exchange interfaces do.
  EXPECT_EQ(bsn_cube_col_ij(c, 0, 4), c->col[1][1]);
  // A NULL cube gives NULL from both lookups, so callers can pass on the result of a failed
  // construction.
  EXPECT_EQ(bsn_cube_col_ij(NULL, 0, 0), nullptr);
  EXPECT_EQ(bsn_cube_col(NULL, 0), nullptr);
  bsn_cube_destroy(c);
}

// Each column covers the stretch from its own position up to, but not including, that of the next.
// Positions before the first column or beyond the last give -1, and a position exactly on the last
// column still belongs to it.
TEST_F(CubeTest, ColumnOfAPositionInOneRow) {
  Bsn_cube *c = bsn_cube_new(1, 6);
  // The lookup goes by the columns' stored positions, so moving them from their indices to a 100 m
  // spacing is enough to change what is found.
  for (int j = 0; j < 6; j++) c->col[0][j]->y = 100. * j;
  EXPECT_EQ(bsn_cube_column_id(c, 0, 300), 3);
  // The largest double below 300 still falls in column 2, which pins the boundary exactly: no
  // tolerance is applied.
  EXPECT_EQ(bsn_cube_column_id(c, 0, std::nextafter(300., 0.)), 2);
  EXPECT_EQ(bsn_cube_column_id(c, 0, 0), 0);
  EXPECT_EQ(bsn_cube_column_id(c, 0, 99.9), 0);
  EXPECT_EQ(bsn_cube_column_id(c, 0, 500), 5);
  EXPECT_EQ(bsn_cube_column_id(c, 0, 500.0001), -1);
  EXPECT_EQ(bsn_cube_column_id(c, 0, -0.0001), -1);
  // NaN compares false with every number, so a range check has to be written to reject it rather
  // than let it fall through to an index.
  EXPECT_EQ(bsn_cube_column_id(c, 0, NAN), -1);
  // A one-row cube does not look at x.
  EXPECT_EQ(bsn_cube_column_id(c, -1e9, 250), 2);
  // The pointer form follows the same rule as the id form, with NULL in place of -1 for a position
  // outside.
  EXPECT_EQ(bsn_cube_col_pos(c, 12345, 250), c->col[0][2]);
  EXPECT_EQ(bsn_cube_col_pos(c, 0, 600), nullptr);
  bsn_cube_destroy(c);

  ::testing::internal::CaptureStderr();
  // Unlike the size readers, this lookup reports a NULL cube on standard error before it returns
  // -1.
  EXPECT_EQ(bsn_cube_column_id(NULL, 0, 0), -1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("(c)"), std::string::npos);
}

// With more than one row both coordinates count. The result is the id of the column at the low
// corner of the square that holds the point.
TEST_F(CubeTest, ColumnOfAPositionInAGrid) {
  Bsn_cube *c = bsn_cube_new(3, 4);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++) {
      c->col[i][j]->x = 10. * i;
      c->col[i][j]->y = 5. * j;
    }
  // (15, 12) lies in row 1, from 10 to 20, and in column 2, from 10 to 15, so its id is 1 * 4 + 2
  // = 6; (19.99, 14.99) is just inside the same square. (20, 15) is the far corner, which is
  // included and has id 2 * 4 + 3 = 11. Either coordinate outside, or a NaN, gives -1.
  struct Case {
    double x, y;
    gint64 id;
  } cases[] = {
      {0, 0, 0},   {9.9, 4.9, 0}, {10, 5, 5},    {20, 15, 11}, {15, 12, 6},
      {-1, 0, -1}, {21, 0, -1},   {0, 15.1, -1}, {NAN, 0, -1}, {19.99, 14.99, 6},
  };
  for (const Case &k : cases)
    EXPECT_EQ(bsn_cube_column_id(c, k.x, k.y), k.id) << k.x << ", " << k.y;
  bsn_cube_destroy(c);

  // A cube without columns has no first or last position to compare with, so the lookup must
  // answer before it reads a column.
  Bsn_cube *empty = bsn_cube_new(0, 3);
  EXPECT_EQ(bsn_cube_column_id(empty, 0, 0), -1);
  EXPECT_EQ(bsn_cube_col_pos(empty, 0, 0), nullptr);
  bsn_cube_destroy(empty);
}

// ---- Setters --------------------------------------------------------------------

TEST_F(CubeTest, ResolutionsAndNameSetters) {
  // The setters return the cube they were given, and that return value is checked together with
  // the stored one.
  Bsn_cube *c = bsn_cube_new(2, 2);
  EXPECT_EQ(bsn_cube_set_x_res(c, 100), c);
  EXPECT_EQ(bsn_cube_set_y_res(c, 50), c);
  EXPECT_EQ(c->x_res, 100);
  EXPECT_EQ(c->y_res, 50);
  // The vertical resolution lives in two places, the cube's z_res and each column's dz, and this
  // setter has to keep them in step.
  EXPECT_EQ(bsn_cube_set_z_res(c, 0.5), c);
  EXPECT_EQ(c->z_res, 0.5);
  for (Bsn_column *col : c->block) EXPECT_EQ(col->dz, 0.5);
  // A second value, different from 0.5, shows that the columns are written again and do not merely
  // keep the earlier dz.
  EXPECT_EQ(bsn_cube_set_dz(c, 0.25), c);
  for (Bsn_column *col : c->block) EXPECT_EQ(col->dz, 0.25);
  EXPECT_EQ(bsn_cube_set_name(c, "Gulf"), c);
  EXPECT_EQ(c->name, "Gulf");
  // A NULL name puts back the text a new cube starts with, so the name is a readable string in
  // either case.
  bsn_cube_set_name(c, NULL);
  EXPECT_EQ(c->name, "( null )");
  bsn_cube_destroy(c);

  ::testing::internal::CaptureStderr();
  // The resolution setters report a NULL cube and return NULL; bsn_cube_set_dz, checked after
  // them, returns NULL without a message.
  EXPECT_EQ(bsn_cube_set_x_res(NULL, 1), nullptr);
  EXPECT_EQ(bsn_cube_set_z_res(NULL, 1), nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("requirement failed : (s)"),
            std::string::npos);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cube_set_dz(NULL, 1), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The grid carries its shape, so it can create a cube or be refused by one that does not match.
// The plain array carries none: the caller must supply one value per column, in id order.
TEST_F(CubeTest, BathymetryFromAGridOrAnArray) {
  Utl_dbl_grid *g = utl_grid_malloc(2, 3, sizeof(double));
  // The grid's values lie in one block in the order of column ids, so value k belongs to column k.
  for (int k = 0; k < 6; k++) utl_dbl_grid_data_start(g)[k] = -10. * k;

  // Without a cube to fill, one is made with the grid's shape, here 2 by 3, and the caller owns
  // it.
  Bsn_cube *c = bsn_cube_set_bathy(NULL, g);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(bsn_cube_n_x(c), 2);
  EXPECT_EQ(bsn_cube_n_y(c), 3);
  // The column pointers are one block too, so row 0 can be indexed past its own 3 columns to reach
  // all six.
  for (int k = 0; k < 6; k++) EXPECT_EQ(c->col[0][k]->z, -10. * k);
  EXPECT_EQ(bsn_cube_set_bathy(c, NULL), c);

  // A grid of another shape sets nothing.
  Bsn_cube *other = bsn_cube_new(3, 2);
  ::testing::internal::CaptureStderr();
  // Both shapes hold six columns, so comparing sizes alone would let this grid in and put the
  // values at the wrong places. Both requirements are reported in one call, since the first
  // failure does not hide the second.
  EXPECT_EQ(bsn_cube_set_bathy(other, g), other);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("(utl_grid_n_x(g) == c->n_x)"), std::string::npos);
  EXPECT_NE(err.find("(utl_grid_n_y(g) == c->n_y)"), std::string::npos);
  for (Bsn_column *col : other->block) EXPECT_EQ(col->z, 0);

  const double z[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(bsn_cube_set_bathy_data(other, z), other);
  for (int k = 0; k < 6; k++) EXPECT_EQ(other->col[0][k]->z, z[k]);
  ::testing::internal::CaptureStderr();
  // Either pointer missing is reported under its own name. The cube passed in comes back
  // unchanged, so the result is NULL just when the cube was.
  EXPECT_EQ(bsn_cube_set_bathy_data(other, NULL), other);
  EXPECT_EQ(bsn_cube_set_bathy_data(NULL, z), nullptr);
  const std::string err2 = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err2.find("(z)"), std::string::npos);
  EXPECT_NE(err2.find("(c)"), std::string::npos);

  bsn_cube_destroy(other);
  bsn_cube_destroy(c);
  // The cubes take copies of the values, not the grid, so the grid is still the test's to destroy,
  // after it has served two cubes.
  utl_grid_destroy(g, TRUE);
}

// A storm list of n storms with values 1..n.
GSList *make_storms(int n) {
  // Built from the last storm back to the first, because prepending takes constant time and leaves
  // the list in the order 1..n.
  GSList *list = NULL;
  for (int k = n; k >= 1; k--) {
    Bsn_ocean_storm *s = bsn_ocean_storm_new();
    bsn_ocean_storm_set_val(s, k);
    bsn_ocean_storm_set_index(s, k);
    bsn_ocean_storm_set_duration(s, 2. * k);
    list = g_slist_prepend(list, s);
  }
  return list;
}

// The cube takes over the list it is given, as the unchanged pointer shows, so the caller must not
// free it or hand it to a second cube.
TEST_F(CubeTest, StormListIsOwnedAndReplaced) {
  Bsn_cube *c = bsn_cube_new(1, 1);
  EXPECT_EQ(bsn_cube_storm_list(c), nullptr);
  GSList *first = make_storms(3);
  EXPECT_EQ(bsn_cube_set_storm_list(c, first), c);
  EXPECT_EQ(bsn_cube_storm_list(c), first);
  // Setting the list it holds keeps it; a new list frees the old storms
  // (the sanitizer build sees a leak or a double free otherwise).
  bsn_cube_set_storm_list(c, first);
  EXPECT_EQ(g_slist_length(bsn_cube_storm_list(c)), 3u);
  bsn_cube_set_storm_list(c, make_storms(2));
  EXPECT_EQ(g_slist_length(bsn_cube_storm_list(c)), 2u);
  // Destroying the list also clears the cube's pointer; a pointer left behind would be freed again
  // when the cube is destroyed.
  bsn_cube_destroy_storm_list(c);
  EXPECT_EQ(c->storm_list, nullptr);
  // This list is left in place on purpose, so that the cube's own destroy has one to free.
  bsn_cube_set_storm_list(c, make_storms(1));
  bsn_cube_destroy(c);
  EXPECT_EQ(bsn_cube_storm_list(NULL), nullptr);
}

// ---- Copies of the cube-wide data --------------------------------------------------

TEST_F(CubeTest, ScalarDataIsCopiedAndPointerDataDuplicated) {
  // The values differ from one another and from the defaults, so a field that is skipped, or
  // filled from its neighbour, shows up in the comparison below.
  Bsn_cube *src = bsn_cube_new(2, 3);
  src->name = "Source";
  src->age = 10;
  src->time_step = 2;
  src->storm = 3;
  src->quake = 4;
  src->tidal_range = 5;
  src->tidal_period = 6;
  src->wave_height = 7;
  src->wave_period = 8;
  src->wave_length = 9;
  src->sea_level = -11;
  src->z_res = 0.1;
  src->x_res = 12;
  src->y_res = 13;
  src->constants.gravity = 9;
  bsn_cube_set_storm_list(src, make_storms(2));
  Bsn_cell *sand = EnvSediment::cell({1}, 2.);
  // The contents are copied into the cell the cube already owns. Replacing the pointer instead
  // would lose the old cell, and the temporary one could not be destroyed here.
  bsn_cell_copy(src->to_add, sand);
  bsn_cell_destroy(sand);

  // The first of two steps: with no destination given it makes a cube of the source's shape and
  // copies the plain values.
  Bsn_cube *dest = bsn_cube_copy_scalar_data(NULL, src);
  ASSERT_NE(dest, nullptr);
  EXPECT_EQ(bsn_cube_n_x(dest), 2);
  EXPECT_EQ(bsn_cube_n_y(dest), 3);
  EXPECT_EQ(dest->name, "Source");
  // Pointers to members let one loop compare the fields. A new scalar field that should be copied
  // has to be added to this list and given a value above.
  const double Bsn_cube::*fields[] = {
      &Bsn_cube::age,         &Bsn_cube::time_step,   &Bsn_cube::storm,
      &Bsn_cube::quake,       &Bsn_cube::tidal_range, &Bsn_cube::tidal_period,
      &Bsn_cube::wave_height, &Bsn_cube::wave_period, &Bsn_cube::wave_length,
      &Bsn_cube::sea_level,   &Bsn_cube::z_res,       &Bsn_cube::x_res,
      &Bsn_cube::y_res};
  for (auto f : fields) EXPECT_EQ(dest->*f, src->*f);
  // The constants are not part of the scalar copy: the source's gravity of 9 does not arrive.
  EXPECT_EQ(dest->constants.gravity, 0);
  // What is held by pointer is untouched by the first step, so until the second step the
  // destination has no storms and an empty cell.
  EXPECT_EQ(dest->storm_list, nullptr);
  EXPECT_TRUE(bsn_cell_is_empty(dest->to_add));

  // The second step duplicates the storms and the cell. Copying the pointers would give both cubes
  // the same objects, and each would free them.
  EXPECT_EQ(bsn_cube_copy_pointer_data(dest, src), dest);
  EXPECT_NE(dest->to_add, src->to_add);
  EXPECT_TRUE(bsn_cell_is_same(dest->to_add, src->to_add));
  ASSERT_EQ(g_slist_length(dest->storm_list), 2u);
  // The two lists are walked in step. The length asserted above matches the source's two storms,
  // so s does not run out before d.
  for (GSList *d = dest->storm_list, *s = src->storm_list; d; d = d->next, s = s->next) {
    EXPECT_NE(d->data, s->data);
    EXPECT_EQ(bsn_ocean_storm_val(static_cast<Bsn_ocean_storm *>(d->data)),
              bsn_ocean_storm_val(static_cast<Bsn_ocean_storm *>(s->data)));
    EXPECT_EQ(bsn_ocean_storm_index(static_cast<Bsn_ocean_storm *>(d->data)),
              bsn_ocean_storm_index(static_cast<Bsn_ocean_storm *>(s->data)));
  }
  // Each cube frees only its own.
  bsn_cube_destroy(src);
  // Read after the source is gone: storms or a cell shared with it would be freed memory by now.
  EXPECT_EQ(bsn_ocean_storm_val(static_cast<Bsn_ocean_storm *>(dest->storm_list->data)), 1);
  EXPECT_EQ(bsn_cell_size(dest->to_add), 2.);
  bsn_cube_destroy(dest);
}

// ---- Rivers and their grids ----------------------------------------------------------

TEST_F(CubeTest, SuspendedSedimentGridReachesOneCubeWidthBeyondEverySide) {
  // The grid has twice the cube's size in each direction and starts at minus that size, so for 2
  // by 3 columns its indices run from -2 to 1 and from -3 to 2. The cube's own columns are the
  // part with both indices at 0 or above.
  Bsn_cube *c = bsn_cube_new(2, 3);
  Bsn_cell_grid *g = bsn_cube_create_in_suspension(c);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(utl_grid_n_x(g), 4);
  EXPECT_EQ(utl_grid_n_y(g), 6);
  EXPECT_EQ(utl_grid_low_x(g), -2);
  EXPECT_EQ(utl_grid_low_y(g), -3);
  for (int i = -2; i < 2; i++)
    for (int j = -3; j < 3; j++) {
      // The value is looked up with the grid's signed indices, not with offsets from its corner.
      Bsn_cell *cell = bsn_cell_grid_val(g, i, j);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->n, 5);
      EXPECT_TRUE(bsn_cell_is_empty(cell));
    }
  // The grid starts without sediment, so its mass is exactly 0 and needs no tolerance.
  EXPECT_EQ(bsn_cell_grid_mass(g), 0);
  // Destroy returns NULL and accepts NULL, and creating a grid for no cube gives NULL, so the
  // calls can be chained without a test in between.
  EXPECT_EQ(bsn_cube_destroy_in_suspension(g), nullptr);
  EXPECT_EQ(bsn_cube_destroy_in_suspension(NULL), nullptr);
  EXPECT_EQ(bsn_cube_create_in_suspension(NULL), nullptr);
  bsn_cube_destroy(c);
}

// Adding a river copies its whole tree and gives each node of the copy a suspended-sediment grid
// of its own. The river passed in gets none and stays with the caller, which is why each one is
// destroyed right after it is added.
TEST_F(CubeTest, TrunksAreCopiesWithAGridOnEveryBranch) {
  Bsn_cube *c = bsn_cube_new(2, 2);
  Bsn_river *r = bsn_river_new("Po");
  // Splitting gives the river a left and a right branch, so its copy has three nodes and needs
  // three grids.
  bsn_river_split(r);
  Bsn_river *trunk = bsn_cube_add_trunk(c, r);
  ASSERT_NE(trunk, nullptr);
  EXPECT_NE(trunk, r);
  EXPECT_EQ(bsn_river_get_susp_grid(r), nullptr);
  bsn_river_destroy(r);

  EXPECT_EQ(bsn_cube_river_list(c)->data, trunk);
  Bsn_river *nodes[] = {trunk, bsn_river_left(trunk), bsn_river_right(trunk)};
  std::vector<Bsn_cell_grid *> grids;
  for (Bsn_river *b : nodes) {
    ASSERT_NE(b, nullptr);
    Bsn_cell_grid *g = bsn_river_get_susp_grid(b);
    ASSERT_NE(g, nullptr);
    // The cube's lookup and the river's own must lead to the same grid.
    EXPECT_EQ(bsn_cube_in_suspension(c, b), g);
    EXPECT_EQ(utl_grid_n_x(g), 4);
    // Two branches sharing a grid would mix their sediment, and the grid would be freed once for
    // each of them.
    for (Bsn_cell_grid *other : grids) EXPECT_NE(g, other);
    grids.push_back(g);
  }
  // A newer trunk goes to the front.
  Bsn_river *second = bsn_river_new("Rhone");
  Bsn_river *t2 = bsn_cube_add_trunk(c, second);
  bsn_river_destroy(second);
  EXPECT_EQ(bsn_cube_river_list(c)->data, t2);

  ::testing::internal::CaptureStderr();
  // Each missing argument is reported under its own name and nothing is added.
  EXPECT_EQ(bsn_cube_add_trunk(NULL, t2), nullptr);
  EXPECT_EQ(bsn_cube_add_trunk(c, NULL), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("(s)"), std::string::npos);
  EXPECT_NE(err.find("(new_trunk)"), std::string::npos);
  // Destroying the cube frees both trees and their four grids.
  bsn_cube_destroy(c);
}

// Grids hang on river nodes as GLib dataset entries keyed by the node's address. An entry that
// outlived its river would be found by a later river allocated at the same address, so each way of
// removing a river has to clear the entries of its branches as well.
TEST_F(CubeTest, RemovingARiverDestroysItsGridsWithIt) {
  Bsn_cube *c = bsn_cube_new(2, 2);
  Bsn_river *r = bsn_river_new("Po");
  bsn_river_split(r);
  Bsn_river *trunk = bsn_cube_add_trunk(c, r);
  bsn_river_destroy(r);
  // The addresses, only looked up again, never read.
  const void *nodes[] = {trunk, bsn_river_left(trunk), bsn_river_right(trunk)};

  EXPECT_EQ(bsn_cube_remove_river(c, trunk), c);
  EXPECT_EQ(bsn_cube_river_list(c), nullptr);
  // The dataset lookup uses the pointer as a key without reading through it, so it can be asked
  // about nodes that are already freed.
  for (const void *n : nodes)
    EXPECT_EQ(g_dataset_id_get_data(n, bsn_cube_susp_grid_quark()), nullptr);
  // No river to remove leaves the cube as it is.
  EXPECT_EQ(bsn_cube_remove_river(c, NULL), c);

  // A branch is not a trunk: removing it would tear its tree.
  Bsn_river *r2 = bsn_river_new("Rhone");
  bsn_river_split(r2);
  Bsn_river *t2 = bsn_cube_add_trunk(c, r2);
  bsn_river_destroy(r2);
  ::testing::internal::CaptureStderr();
  // The refused call returns the cube all the same, so the message is the sign that nothing was
  // removed. The checks after it show that the branch still has its grid and the cube its one
  // river.
  EXPECT_EQ(bsn_cube_remove_river(c, bsn_river_left(t2)), c);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("(trunk_id)"), std::string::npos);
  EXPECT_NE(bsn_river_get_susp_grid(bsn_river_left(t2)), nullptr);
  EXPECT_EQ(bsn_cube_n_rivers(c), 1);

  // free_river and remove_all_trunks leave no grid behind either.
  const void *left = bsn_river_left(t2);
  EXPECT_EQ(bsn_cube_free_river(c), c);
  EXPECT_EQ(c->river, nullptr);
  EXPECT_EQ(g_dataset_id_get_data(left, bsn_cube_susp_grid_quark()), nullptr);
  Bsn_river *r3 = bsn_river_new("Ebro");
  // The same river can be added twice because each call makes a copy; the cube then holds two
  // separate trunks to remove.
  bsn_cube_add_trunk(c, r3);
  bsn_cube_add_trunk(c, r3);
  bsn_river_destroy(r3);
  EXPECT_EQ(bsn_cube_remove_all_trunks(c), c);
  EXPECT_EQ(c->river, nullptr);
  bsn_cube_destroy(c);
}

// Where bsn_cube_remove_river destroys the river, bsn_cube_remove_trunk takes it off the cube's
// list and leaves it alive. The caller owns it from then on, its grid included, and has to destroy
// it.
TEST_F(CubeTest, RemovingATrunkHandsItOverWithItsGrids) {
  Bsn_cube *c = bsn_cube_new(1, 3);
  Bsn_river *r = bsn_river_new("Po");
  Bsn_river *trunk = bsn_cube_add_trunk(c, r);
  bsn_river_destroy(r);
  Bsn_cell_grid *g = bsn_river_get_susp_grid(trunk);
  EXPECT_EQ(bsn_cube_remove_trunk(c, trunk), c);
  EXPECT_EQ(bsn_cube_n_rivers(c), 0);
  // The grid is the one attached when the trunk was added, neither replaced nor freed by the
  // removal.
  EXPECT_EQ(bsn_river_get_susp_grid(trunk), g);
  ::testing::internal::CaptureStderr();
  // The trunk is still alive but no longer on the list, so a second removal is reported and
  // changes nothing.
  EXPECT_EQ(bsn_cube_remove_trunk(c, trunk), c);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("(trunk_id)"), std::string::npos);
  // Its new owner's destroy frees the grid with the river, so no later river
  // made at the same address finds it.
  const void *address = trunk;
  bsn_river_destroy(trunk);
  EXPECT_EQ(g_dataset_id_get_data(address, bsn_cube_susp_grid_quark()), nullptr);
  bsn_cube_destroy(c);
}

// Attaching hands the grid to the river, which destroys it when another takes its place or when it
// is detached. The caller must therefore not use g1 after g2 is attached, nor destroy either grid
// itself.
TEST_F(CubeTest, AttachingAGridReplacesTheOldOne) {
  Bsn_cube *c = bsn_cube_new(1, 2);
  Bsn_river *r = bsn_river_new("Po");
  Bsn_cell_grid *g1 = bsn_cube_create_in_suspension(c);
  Bsn_cell_grid *g2 = bsn_cube_create_in_suspension(c);
  bsn_river_attach_susp_grid(r, g1);
  EXPECT_EQ(bsn_river_get_susp_grid(r), g1);
  bsn_river_attach_susp_grid(r, g2);  // destroys g1
  EXPECT_EQ(bsn_river_get_susp_grid(r), g2);
  bsn_river_detach_susp_grid(r);  // destroys g2
  EXPECT_EQ(bsn_river_get_susp_grid(r), nullptr);
  // Detaching when there is no grid does nothing, so it may be repeated.
  bsn_river_detach_susp_grid(r);
  ::testing::internal::CaptureStderr();
  bsn_river_attach_susp_grid(NULL, bsn_cube_create_in_suspension(c));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("(r)"), std::string::npos);
  bsn_river_destroy(r);
  bsn_cube_destroy(c);
}

// ---- Cubes from initialization files --------------------------------------------------

// Runs body in a child process with no environment sediment installed and
// the mode set; the child's standard error must match err.
template <class F>
void fresh_child(Varrow_mode mode, F body, const char *err = "") {
  // The mode and body are captured by value, so the child's function does not depend on this
  // call's parameters. The default err is the empty text, so a test that passes none also demands
  // that its body prints nothing.
  in_child(
      [mode, body] {
        // An environment sediment already in place would be kept, and the types in the test's own
        // file would not be installed.
        bsn_sediment_unset_env();
        // Set before the body because the file and bathymetry readers depend on it; with
        // VARROW_MODE_NONE it stays unset.
        bsn_mode_set(mode);
        body();
        bsn_sediment_unset_env();
      },
      err);
}

// The initialization file is named relative to the prefix directory. Loading it sets the
// resolutions, places the columns, sets their depths and installs the sediment types.
TEST(CubeFromFile, ThreeDimensionalBasin) {
  fresh_child(VARROW_MODE_3D, [] {
    GError *error = NULL;
    Bsn_cube *c = bsn_cube_new_from_file("basin_3d.init", cube_data("").c_str(), &error);
    // The message is streamed only if the assertion fails. On success error is NULL, and reading
    // its message would crash.
    ASSERT_NE(c, nullptr) << error->message;
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(c->name, "Test3d");
    ASSERT_EQ(bsn_cube_n_x(c), 3);
    ASSERT_EQ(bsn_cube_n_y(c), 4);
    EXPECT_EQ(c->x_res, 100);
    EXPECT_EQ(c->y_res, 50);
    EXPECT_EQ(c->z_res, 0.5);
    EXPECT_EQ(c->time_step, 0);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 4; j++) {
        const Bsn_column *col = c->col[i][j];
        // Positions are the index times the resolution, so column (2, 3) lies at x = 200 and y =
        // 150.
        EXPECT_EQ(col->x, 100. * i);
        EXPECT_EQ(col->y, 50. * j);
        // Each column has its own depth, -42 for column (2, 3), so a grid read with rows and
        // columns exchanged would not match.
        EXPECT_EQ(col->z, -10. * (j + 1) - i);
        EXPECT_EQ(col->dz, 0.5);
        EXPECT_EQ(col->len, 0);
      }
    // The sediment file's two types are the environment's.
    EXPECT_EQ(bsn_sediment_env_n_types(), 2);
    EXPECT_EQ(bsn_sediment_type(NULL, 0)->grain_size, 500);
    // The cube's cells are sized by the sediment just read, so the environment must be in place
    // before they are made.
    EXPECT_EQ(c->to_add->n, 2);
    ASSERT_NE(c->external_river, nullptr);
    EXPECT_EQ(bsn_hydro_size(c->external_river), 1);
    bsn_cube_destroy(c);
  });
}

// In 2-D mode the bathymetry is a profile, and the cube is a single row with the columns spaced
// along y.
TEST(CubeFromFile, CrossSection) {
  fresh_child(VARROW_MODE_2D, [] {
    GError *error = NULL;
    Bsn_cube *c = bsn_cube_new_from_file("basin_2d.init", cube_data("").c_str(), &error);
    ASSERT_NE(c, nullptr) << error->message;
    EXPECT_EQ(c->name, "Test2d");
    ASSERT_EQ(bsn_cube_n_x(c), 1);
    // A profile from 0 to 125 m at 10 m spacing: columns 0 to 110 m.
    ASSERT_EQ(bsn_cube_n_y(c), 12);
    // The x resolution is kept although there is one row and no second position along x.
    EXPECT_EQ(c->x_res, 1000);
    EXPECT_EQ(c->y_res, 10);
    EXPECT_EQ(c->z_res, 0.25);
    for (int j = 0; j < 12; j++) {
      EXPECT_DOUBLE_EQ(c->col[0][j]->y, 10. * j);
      // The bed falls 1 m per column, from 5 at the first to -6 at the twelfth. The tolerance
      // leaves room for rounding.
      EXPECT_NEAR(c->col[0][j]->z, 5. - j, 1e-12);
      EXPECT_EQ(c->col[0][j]->dz, 0.25);
    }
    // x is not looked at in a cross-section.
    EXPECT_EQ(bsn_cube_column_id(c, 1e6, 35), 3);
    bsn_cube_destroy(c);
  });
}

// Loading a second cube does not replace the environment's sediment. Its cells must agree with
// those of the first cube, so they take their number of fractions from the environment and not
// from the file just read.
TEST(CubeFromFile, TheFirstSedimentStaysTheEnvironments) {
  fresh_child(VARROW_MODE_3D, [] {
    // Made inside the child, so it is removed there when the body ends.
    ScratchDir dir;
    GError *error = NULL;
    Bsn_cube *a = bsn_cube_new_from_file("basin_3d.init", cube_data("").c_str(), &error);
    ASSERT_NE(a, nullptr);
    const std::string init =
        "[ global ]\nmargin name: one_type\nvertical resolution: 1\nx resolution: 1\n"
        "y resolution: 1\nbathymetry file: " +
        cube_data("bathy_3d.csv") + "\nsediment file: " + cube_data("one_type.kvf") + "\n";
    const std::string path = dir.write("one_type.init", init);
    // Absolute names are taken as they are, whatever the prefix.
    Bsn_cube *b = bsn_cube_new_from_file(path.c_str(), "/nonexistent", &error);
    ASSERT_NE(b, nullptr) << error->message;
    // The second file describes one type, yet two remain and the new cube's cells have two
    // fractions.
    EXPECT_EQ(bsn_sediment_env_n_types(), 2);
    EXPECT_EQ(b->to_add->n, 2);
    EXPECT_EQ(b->name, "one_type");
    bsn_cube_destroy(a);
    bsn_cube_destroy(b);
  });
}

// The "global" group of a cube over the fixtures, with `extra` lines.
std::string global_group(const std::string &lines, const std::string &name = "margin name: m\n") {
  // The margin name is a separate argument so that a case can drop it or spoil it; the default is
  // valid, as are the two file names. That leaves the lines under test as the reason for a
  // failure.
  return "[ global ]\n" + name + lines + "bathymetry file: " + cube_data("bathy_3d.csv") +
         "\nsediment file: " + cube_data("one_type.kvf") + "\n";
}

// Each case spoils one setting and expects the exact message, which repeats the value as the file
// has it, or says that nothing was found. A file without a global group fails on the vertical
// resolution even though another group sets it. NaN is listed because it passes a check that only
// looks for values too small or too large. The 201-character name is one over the limit.
TEST(CubeFromFile, BadGlobalGroupsFailWithTheirError) {
  struct Case {
    std::string text;
    int code;
    std::string message;  // after "<file>: "
  } cases[] = {
      {global_group("x resolution: 1\ny resolution: 1\n"), BSN_CUBE_ERROR_BAD_RESOLUTION,
       "global: vertical resolution must be a number of metres within 0.0001 and 1000 "
       "(found nothing)"},
      {global_group("vertical resolution: 1\ny resolution: 1\n"), BSN_CUBE_ERROR_BAD_RESOLUTION,
       "global: x resolution must be a number of metres above 0 and at most 100000 "
       "(found nothing)"},
      {global_group("vertical resolution: 1\nx resolution: 1\n"), BSN_CUBE_ERROR_BAD_RESOLUTION,
       "global: y resolution must be a number of metres above 0 and at most 100000 "
       "(found nothing)"},
      {global_group("vertical resolution: 0\nx resolution: 1\ny resolution: 1\n"),
       BSN_CUBE_ERROR_BAD_RESOLUTION,
       "global: vertical resolution must be a number of metres within 0.0001 and 1000 "
       "(found 0)"},
      {global_group("vertical resolution: 1\nx resolution: -5\ny resolution: 1\n"),
       BSN_CUBE_ERROR_BAD_RESOLUTION,
       "global: x resolution must be a number of metres above 0 and at most 100000 "
       "(found -5)"},
      {global_group("vertical resolution: 1\nx resolution: 1\ny resolution: inf\n"),
       BSN_CUBE_ERROR_BAD_RESOLUTION,
       "global: y resolution must be a number of metres above 0 and at most 100000 "
       "(found inf)"},
      {global_group("vertical resolution: 1\nx resolution: nan\ny resolution: 1\n"),
       BSN_CUBE_ERROR_BAD_RESOLUTION,
       "global: x resolution must be a number of metres above 0 and at most 100000 "
       "(found nan)"},
      {global_group("vertical resolution: lots\nx resolution: 1\ny resolution: 1\n"),
       BSN_CUBE_ERROR_BAD_RESOLUTION,
       "global: vertical resolution must be a number of metres within 0.0001 and 1000 "
       "(found lots)"},
      {"[ basin ]\nvertical resolution: 1\n", BSN_CUBE_ERROR_BAD_RESOLUTION,
       "global: vertical resolution must be a number of metres within 0.0001 and 1000 "
       "(found nothing)"},
      {"[ global ]\nmargin name: m\nvertical resolution: 1\nx resolution: 1\ny resolution: 1\n"
       "sediment file: " +
           cube_data("one_type.kvf") + "\n",
       BSN_CUBE_ERROR_NO_FILE, "global: no bathymetry file given"},
      // Resolutions a basin cannot have.
      {global_group("vertical resolution: 1\nx resolution: 1e300\ny resolution: 1\n"),
       BSN_CUBE_ERROR_BAD_RESOLUTION,
       "global: x resolution must be a number of metres above 0 and at most 100000 (found "
       "1e300)"},
      {global_group("vertical resolution: 1e-5\nx resolution: 1\ny resolution: 1\n"),
       BSN_CUBE_ERROR_BAD_RESOLUTION,
       "global: vertical resolution must be a number of metres within 0.0001 and 1000 (found "
       "1e-5)"},
      // The margin name names the output files.
      {global_group("vertical resolution: 1\nx resolution: 1\ny resolution: 1\n", ""),
       BSN_CUBE_ERROR_BAD_NAME,
       "global: no margin name given (the output files are named after it)"},
      {global_group("vertical resolution: 1\nx resolution: 1\ny resolution: 1\n",
                    "margin name: sub/dir\n"),
       BSN_CUBE_ERROR_BAD_NAME,
       "global: margin name 'sub/dir' cannot name the output files: it holds a '/'"},
      {global_group("vertical resolution: 1\nx resolution: 1\ny resolution: 1\n",
                    "margin name: ''\n"),
       BSN_CUBE_ERROR_BAD_NAME, "global: margin name '' cannot name the output files: it is empty"},
      {global_group("vertical resolution: 1\nx resolution: 1\ny resolution: 1\n",
                    "margin name: " + std::string(201, 'm') + "\n"),
       BSN_CUBE_ERROR_BAD_NAME,
       "global: margin name '" + std::string(201, 'm') +
           "' cannot name the output files: it is longer than 200 characters"},
  };
  for (const Case &k : cases) {
    // Each case needs a new process, because the mode can be set once. Holding k by reference is
    // fine, as the child runs inside this call while the table still exists.
    fresh_child(VARROW_MODE_3D, [&k] {
      ScratchDir dir;
      const std::string path = dir.write("bad.init", k.text);
      GError *error = NULL;
      // With no prefix the path is used as it stands.
      EXPECT_EQ(bsn_cube_new_from_file(path.c_str(), NULL, &error), nullptr);
      ASSERT_NE(error, nullptr) << k.text;
      EXPECT_EQ(error->domain, BSN_CUBE_ERROR);
      EXPECT_EQ(error->code, k.code);
      // Messages start with the file's path, so a user with several files can tell which one is
      // wrong.
      EXPECT_EQ(std::string(error->message), path + ": " + k.message);
      // Nothing of the failed cube is left behind, the sediment neither.
      EXPECT_FALSE(bsn_sediment_env_is_set());
      g_error_free(error);
    });
  }
}

// An unset mode, a NULL name and an absent file each give NULL and an error, but from different
// domains: the first two are the cube's own, while a failed read keeps GLib's file error.
TEST(CubeFromFile, MissingFilesAndModeFail) {
  // Unset mode or no file: NULL with an error.
  fresh_child(
      VARROW_MODE_NONE,
      [] {
        GError *error = NULL;
        EXPECT_EQ(bsn_cube_new_from_file("basin_3d.init", cube_data("").c_str(), &error), nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code, BSN_CUBE_ERROR_NO_MODE);
        // The error names the resolved path, prefix included, although the file's contents are not
        // what is wrong.
        EXPECT_EQ(std::string(error->message),
                  cube_data("basin_3d.init") + ": The 2-D/3-D mode is not set");
        // GLib expects the pointer to be NULL before the next error is stored, and g_clear_error
        // frees the error and resets it.
        g_clear_error(&error);
        EXPECT_FALSE(bsn_sediment_env_is_set());
        EXPECT_EQ(bsn_bathy_grid_scan(cube_data("bathy_3d.csv").c_str(), 1, 1, &error), nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code, BSN_CUBE_ERROR_NO_MODE);
        g_clear_error(&error);
      },
      "^bsn_cube.cpp : line [0-9]+ : should not be reached\n$");
  fresh_child(VARROW_MODE_3D, [] {
    GError *error = NULL;
    EXPECT_EQ(bsn_cube_new_from_file(NULL, NULL, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, BSN_CUBE_ERROR);
    EXPECT_EQ(error->code, BSN_CUBE_ERROR_NO_FILE);
    EXPECT_STREQ(error->message, "No initialization file given");
    // An error already set is kept.
    EXPECT_EQ(bsn_cube_new_from_file("basin_3d.init", cube_data("").c_str(), &error), nullptr);
    // The second call would have succeeded with a clean error, so the old code shows that it
    // returned without doing the work.
    EXPECT_EQ(error->code, BSN_CUBE_ERROR_NO_FILE);
    g_clear_error(&error);

    // Missing files pass their read errors on.
    EXPECT_EQ(bsn_cube_new_from_file("no_such.init", cube_data("").c_str(), &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, G_FILE_ERROR);
    g_clear_error(&error);
  });
}

// The sediment and bathymetry files are varied in turn while the global group stays valid.
// Whichever one fails, the environment must be left unset, or a retry with a good file would keep
// the wrong types.
TEST(CubeFromFile, BadSedimentAndBathymetryFilesFail) {
  struct Case {
    std::string sediment, bathymetry;
    GQuark domain;
    // -1 means that the code is not checked: a file error's code comes from the system, so for
    // those cases the domain is enough.
    int code;
  } cases[] = {
      {cube_data("one_type.kvf"), cube_data("no_such.csv"), G_FILE_ERROR, -1},
      {cube_data("no_such.kvf"), cube_data("bathy_3d.csv"), G_FILE_ERROR, -1},
      {varrow_test::data_path("no_groups.kvf"), cube_data("bathy_3d.csv"), BSN_CUBE_ERROR,
       BSN_CUBE_ERROR_NO_GRAIN_TYPES},
      // A 2-D profile is one row: too few for a 3-D grid.
      {cube_data("one_type.kvf"), cube_data("bathy_2d.csv"), BSN_CUBE_ERROR,
       BSN_CUBE_ERROR_TOO_FEW_COLUMNS},
  };
  for (const Case &k : cases) {
    fresh_child(VARROW_MODE_3D, [&k] {
      ScratchDir dir;
      const std::string path =
          dir.write("files.init",
                    "[ global ]\nmargin name: m\nvertical resolution: 1\nx resolution: 1\n"
                    "y resolution: 1\nbathymetry file: " +
                        k.bathymetry + "\nsediment file: " + k.sediment + "\n");
      GError *error = NULL;
      EXPECT_EQ(bsn_cube_new_from_file(path.c_str(), NULL, &error), nullptr);
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->domain, k.domain) << error->message;
      if (k.code >= 0) {
        EXPECT_EQ(error->code, k.code) << error->message;
      }
      // Holds for the bathymetry failures too, where the sediment file itself is good.
      EXPECT_FALSE(bsn_sediment_env_is_set());
      g_error_free(error);
    });
  }
  // A cross-section narrower than one column spacing has no columns: the
  // profile reader refuses it.
  fresh_child(VARROW_MODE_2D, [] {
    // With a spacing of 1000 m the profile does not reach from one column to the next, so there is
    // no stretch for even one column to cover.
    ScratchDir dir;
    const std::string path = dir.write("narrow.init",
                                       "[ global ]\nmargin name: m\nvertical resolution: 1\n"
                                       "x resolution: 1\n"
                                       "y resolution: 1000\nbathymetry file: " +
                                           cube_data("bathy_2d.csv") +
                                           "\nsediment file: " + cube_data("one_type.kvf") + "\n");
    GError *error = NULL;
    EXPECT_EQ(bsn_cube_new_from_file(path.c_str(), NULL, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, BSN_CUBE_ERROR);
    EXPECT_FALSE(bsn_sediment_env_is_set());
    g_error_free(error);
  });
}

// One function reads both kinds of bathymetry and picks the reader by the mode: a grid in 3-D, a
// single row in 2-D. The two numbers passed are the x and y resolutions.
TEST(CubeFromFile, BathymetryReaderFollowsTheMode) {
  fresh_child(VARROW_MODE_3D, [] {
    GError *error = NULL;
    Utl_dbl_grid *g = bsn_bathy_grid_scan(cube_data("bathy_3d.csv").c_str(), 2, 3, &error);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(utl_grid_n_x(g), 3);
    EXPECT_EQ(utl_grid_n_y(g), 4);
    // The grid carries coordinates as well as depths: the fourth column at a spacing of 3 lies at
    // 3 * 3 = 9.
    EXPECT_EQ(utl_grid_y(g)[3], 9);
    utl_grid_destroy(g, TRUE);
  });
  fresh_child(VARROW_MODE_2D, [] {
    GError *error = NULL;
    Utl_dbl_grid *g = bsn_bathy_grid_scan(cube_data("bathy_2d.csv").c_str(), 2, 25, &error);
    ASSERT_NE(g, nullptr);
    // The result has one row, whatever x resolution is passed.
    EXPECT_EQ(utl_grid_n_x(g), 1);
    EXPECT_EQ(utl_grid_n_y(g), 5);
    utl_grid_destroy(g, TRUE);
    // error is still NULL after the successful read, as g_set_error needs. The next call finds it
    // set, returns NULL and leaves the earlier message alone.
    g_set_error(&error, BSN_CUBE_ERROR, 0, "earlier");
    EXPECT_EQ(bsn_bathy_grid_scan(cube_data("bathy_2d.csv").c_str(), 2, 25, &error), nullptr);
    EXPECT_STREQ(error->message, "earlier");
    g_error_free(error);
  });
}

}  // namespace
