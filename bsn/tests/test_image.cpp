// Binary images of cells, columns, grain types, sediments and the cube:
// exact layouts in both byte orders, images read back, and truncated,
// corrupt or unwritable images refused.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "bsn.h"
#include "capture.h"
#include "output_test.h"
#include "sediment_test.h"
#include "varrow_test.h"

using output_test::dbl_at;
using output_test::int32_at;
using output_test::int64_at;

namespace {

// Cell images are checked against the environment sediment, so these tests run on the fixture that
// supplies it. Its five types match the five fractions of sample_cell.
class ImageTest : public sediment_test::EnvSediment {};

// What write(fp) writes, as bytes.
template <class F>
std::string image_of(F write) {
  return varrow_test::printed(write);
}

// A stream (caller closes) positioned at the start of the bytes.
FILE *stream_of(const std::string &bytes) {
  // tmpfile() opens for update and deletes the file on close, so closing the stream is the only
  // clean-up a caller owes.
  FILE *fp = tmpfile();
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), fp);
  // C requires repositioning between writing and reading one stream, so this does more than go
  // back to byte 0.
  rewind(fp);
  return fp;
}

// Reads an object with read(fp, error) from the bytes; the error is handed
// to the caller (NULL when none).
template <class T, class F>
T *read_back(const std::string &bytes, F read, GError **error) {
  FILE *fp = stream_of(bytes);
  T *v = read(fp, error);
  // The stream is gone before the object is used, so whatever the checks look at must have been
  // read in full. The caller destroys the object.
  fclose(fp);
  return v;
}

// The bytes with every field of the given widths reversed, in order; the
// widths repeat to the end of the bytes.
std::string swap_fields(std::string bytes, const std::vector<size_t> &widths) {
  // With widths {4, 8}, 24 bytes are reversed as 0-3, 4-11, 12-15 and 16-23. A width of 1 leaves
  // its byte as it is. The widths must hold a nonzero entry, or the outer loop would not end.
  size_t at = 0;
  while (at < bytes.size())
    for (size_t w : widths) {
      // A field that would run past the end is left unreversed, so leftover bytes show up as a
      // mismatch in the comparison.
      if (at + w > bytes.size()) return bytes;
      std::reverse(bytes.begin() + (long)at, bytes.begin() + (long)(at + w));
      at += w;
    }
  return bytes;
}

// The field widths of a cell image of n types.
std::vector<size_t> cell_fields(size_t n) {
  // The count, n fractions, four doubles and one byte. For n = 5 that is 4 + 40 + 32 + 1 = 77
  // bytes in 1 + 5 + 4 + 1 = 11 fields, the two numbers the size and count checks use.
  std::vector<size_t> w = {4};
  w.insert(w.end(), n, 8);
  w.insert(w.end(), {8, 8, 8, 8, 1});
  return w;
}

// The fractions add up to 1 and differ from each other, so fractions written in the wrong order
// would show. The caller destroys the cell.
Bsn_cell *sample_cell() {
  const double f[] = {.1, .2, .3, .4, 0};
  Bsn_cell *c = bsn_cell_new_sized(5, f, 1.5);
  // Differs from the thickness t of 1.5, so that an exchange of the two neighbouring fields t_0
  // and t is noticed.
  c->t_0 = 2;
  c->age = 7;
  c->pressure = 1e5;
  c->facies = 0x42;
  return c;
}

void expect_same_cell(const Bsn_cell *a, const Bsn_cell *b) {
  // A failed ASSERT returns from this helper only. The calling test goes on, so it must not count
  // on the pointers being valid afterwards.
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->n, b->n);
  // Here and below the comparison is exact, without a tolerance, because an image keeps doubles
  // bit for bit.
  EXPECT_EQ(a->f, b->f);
  EXPECT_EQ(a->t_0, b->t_0);
  EXPECT_EQ(a->t, b->t);
  EXPECT_EQ(a->age, b->age);
  EXPECT_EQ(a->pressure, b->pressure);
  EXPECT_EQ(a->facies, b->facies);
}

// A column of three cells above a base of -12 m with every scalar set.
Bsn_column *sample_column() {
  Bsn_column *col = bsn_column_new(1);
  bsn_column_set_base_height(col, -12);
  bsn_column_set_x_position(col, 350);
  bsn_column_set_y_position(col, 20);
  bsn_column_set_age(col, 900);
  bsn_column_set_sea_level(col, 1.5);
  // One cell serves for all three, with ages 0, 1 and 2 to tell them apart, so a wrong order of
  // cells read back would be found. It is destroyed before the column is used, which relies on the
  // column not holding on to it.
  Bsn_cell *c = sample_cell();
  for (int k = 0; k < 3; ++k) {
    c->age = k;
    bsn_column_stack_cell(col, c);
  }
  bsn_cell_destroy(c);
  return col;
}

// Compares all allocated cells and not just the len in use, since the image holds the unused ones
// too.
void expect_same_column(const Bsn_column *a, const Bsn_column *b) {
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(bsn_column_is_same(a, b));
  EXPECT_EQ(a->size, b->size);
  // Together with the equal sizes checked above, this guards the indexing of b->cell in the loop,
  // which runs to the end of a's cells.
  ASSERT_EQ(b->cell.size(), (size_t)b->size);
  for (size_t k = 0; k < a->cell.size(); ++k) expect_same_cell(a->cell[k], b->cell[k]);
}

// ---- Cells --------------------------------------------------------------------------------

TEST_F(ImageTest, CellImageInBothByteOrders) {
  Bsn_cell *c = sample_cell();
  gint64 count = 0;
  const std::string host = image_of([&](FILE *fp) { count = bsn_cell_write(fp, c); });
  // An ASSERT, as the reads at fixed offsets below need all 77 bytes.
  ASSERT_EQ(host.size(), 77u);
  // The writers return the number of fields written, not bytes: the type count, 5 fractions, 4
  // doubles and the facies byte.
  EXPECT_EQ(count, 11);
  EXPECT_EQ(int32_at(host, 0), 5);
  // The fractions follow the 4-byte count, so fraction 3 starts at byte 28 and the doubles after
  // the fractions at 4 + 5 * 8 = 44.
  EXPECT_EQ(dbl_at(host, 4 + 8 * 3), .4);
  EXPECT_EQ(dbl_at(host, 44), 2);    // t_0
  EXPECT_EQ(dbl_at(host, 52), 1.5);  // t
  EXPECT_EQ(dbl_at(host, 60), 7);
  EXPECT_EQ(dbl_at(host, 68), 1e5);
  EXPECT_EQ((unsigned char)host[76], 0x42);

  const std::string big =
      image_of([&](FILE *fp) { count = bsn_cell_write_to_byte_order(fp, c, 4321); });
  EXPECT_EQ(count, 11);
  // The explicit length is needed: without it the string would end at the first zero byte and be
  // empty. The count 5 with its low byte last shows that 4321 asks for big-endian fields.
  EXPECT_EQ(big.substr(0, 4), std::string("\0\0\0\5", 4));
  EXPECT_EQ((unsigned char)big[76], 0x42);
  // Holds on a little-endian host, where the two images differ just by the byte order within each
  // field.
  EXPECT_EQ(swap_fields(big, cell_fields(5)), host);

  Bsn_cell *back = read_back<Bsn_cell>(host, bsn_cell_read, NULL);
  expect_same_cell(c, back);
  bsn_cell_destroy(back);
  // bsn_cell_read takes no byte order, so a big-endian image has to be swapped to host order
  // before it is read.
  back = read_back<Bsn_cell>(swap_fields(big, cell_fields(5)), bsn_cell_read, NULL);
  expect_same_cell(c, back);
  bsn_cell_destroy(back);
  bsn_cell_destroy(c);
}

// ---- Columns -------------------------------------------------------------------------------

TEST_F(ImageTest, NewColumnImageHoldsEveryAllocatedCell) {
  Bsn_column *col = bsn_column_new(1);
  gint64 count = 0;
  const std::string image = image_of([&](FILE *fp) { count = bsn_column_write(fp, col); });
  // A column starts with nine scalars in 64 bytes: two doubles, the 4-byte len and size, then five
  // doubles. A new column has 16 cells allocated and none in use, and all of them are written: 64
  // + 16 * 77 = 1296 bytes.
  EXPECT_EQ(image.size(), 64u + 16 * 77);
  EXPECT_EQ(count, 9 + 16 * 11);
  EXPECT_EQ(int32_at(image, 16), 0);   // len
  EXPECT_EQ(int32_at(image, 20), 16);  // size
  Bsn_column *back = read_back<Bsn_column>(image, bsn_column_read, NULL);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->len, 0);
  EXPECT_EQ(back->size, 16);
  expect_same_column(col, back);
  bsn_column_destroy(back);
  bsn_column_destroy(col);
}

TEST_F(ImageTest, ColumnImageInBothByteOrders) {
  Bsn_column *col = sample_column();
  const std::string host = image_of([&](FILE *fp) { bsn_column_write(fp, col); });
  gint64 count = 0;
  const std::string big =
      image_of([&](FILE *fp) { count = bsn_column_write_to_byte_order(fp, col, 4321); });
  // The same 185 fields as for an empty column: three cells are in use, but the count follows
  // size, not len.
  EXPECT_EQ(count, 9 + 16 * 11);
  ASSERT_EQ(big.size(), host.size());
  EXPECT_EQ(dbl_at(host, 0), -12);
  EXPECT_EQ(int32_at(host, 16), 3);
  EXPECT_EQ(dbl_at(host, 32), 350);
  EXPECT_EQ(dbl_at(host, 48), 900);
  EXPECT_EQ(dbl_at(host, 56), 1.5);
  // The scalars, then the cells, every field reversed.
  const std::vector<size_t> scalars = {8, 8, 4, 4, 8, 8, 8, 8, 8};
  // The image is swapped in two parts because swap_fields repeats its widths: the scalars occur
  // once, while the cell pattern recurs for each of the 16 cells.
  EXPECT_EQ(swap_fields(big.substr(0, 64), scalars), host.substr(0, 64));
  EXPECT_EQ(swap_fields(big.substr(64), cell_fields(5)), host.substr(64));

  Bsn_column *back = read_back<Bsn_column>(host, bsn_column_read, NULL);
  expect_same_column(col, back);
  bsn_column_destroy(back);
  back = read_back<Bsn_column>(
      swap_fields(big.substr(0, 64), scalars) + swap_fields(big.substr(64), cell_fields(5)),
      bsn_column_read, NULL);
  expect_same_column(col, back);
  bsn_column_destroy(back);
  bsn_column_destroy(col);
}

// ---- Grain types and sediments ------------------------------------------------------------------

TEST_F(ImageTest, GrainTypesKeepTheirSaturatedDensity) {
  const std::vector<Bsn_type> types = sediment_test::default_types();
  gint64 count = 0;
  const std::string one = image_of([&](FILE *fp) { count = bsn_type_write(fp, &types[1]); });
  EXPECT_EQ(count, 1);
  ASSERT_EQ(one.size(), 8u);
  // The density is the whole image of a type, with no count or other property beside it.
  EXPECT_EQ(dbl_at(one, 0), 1800);
  Bsn_type *t = read_back<Bsn_type>(one, bsn_type_read, NULL);
  ASSERT_NE(t, nullptr);
  // Apart from the density, a type read back has the values of a default-constructed Bsn_type, not
  // those of the type that was written.
  Bsn_type expected;
  expected.rho_sat = 1800;
  EXPECT_TRUE(bsn_type_is_same(t, &expected));
  bsn_type_destroy(t);

  Bsn_sediment *s = sediment_test::make_sediment(types);
  const std::string image = image_of([&](FILE *fp) { count = bsn_sediment_write(fp, s); });
  // The number of types and one density for each of the five. The number takes 8 bytes here,
  // against 4 in a cell image, which gives 48 bytes in all.
  EXPECT_EQ(count, 6);
  ASSERT_EQ(image.size(), 8u + 5 * 8);
  EXPECT_EQ(int64_at(image, 0), 5);
  Bsn_sediment *back = read_back<Bsn_sediment>(image, bsn_sediment_read, NULL);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(bsn_sediment_n_types(back), 5);
  for (gint64 k = 0; k < 5; ++k) {
    EXPECT_EQ(bsn_sediment_type(back, k)->rho_sat, types[(size_t)k].rho_sat);
    EXPECT_EQ(bsn_sediment_type(back, k)->grain_size, 0);
  }
  bsn_sediment_destroy(back);
  bsn_sediment_destroy(s);

  // Types that differ only beyond their density are one type read back.
  std::vector<Bsn_type> same_rho = {types[0], types[0], types[2]};
  // The grain size alone now separates the first two types. It is not in the image, so they come
  // back with equal densities and nothing to tell them apart.
  same_rho[1].grain_size = 120;
  s = sediment_test::make_sediment(same_rho);
  // Makes sure that the drop to 2 below comes from the image and not from building the sediment.
  ASSERT_EQ(bsn_sediment_n_types(s), 3);
  back = read_back<Bsn_sediment>(image_of([&](FILE *fp) { bsn_sediment_write(fp, s); }),
                                 bsn_sediment_read, NULL);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(bsn_sediment_n_types(back), 2);
  bsn_sediment_destroy(back);
  bsn_sediment_destroy(s);

  // A NULL sediment counts as nothing to write, so stdout is just a stream that is not NULL.
  EXPECT_EQ(bsn_sediment_write(stdout, NULL), 0);
  EXPECT_EQ(bsn_type_read(NULL), nullptr);
  EXPECT_EQ(bsn_sediment_read(NULL), nullptr);
}

// ---- The cube ----------------------------------------------------------------------------------

// A 1 by 3 cube named "( null )" with every scalar set and sediment in its
// columns and spare cells.
Bsn_cube *sample_cube() {
  Bsn_cube *cube =
      output_test::make_cube(1, 3, {{-5, {1, 2}}, {-6, {3}}, {-7, {}}}, 1000, 25, .5, 0, 100);
  // The scalars set here and passed to make_cube all differ, so two fields exchanged by the writer
  // or the reader cannot cancel out.
  cube->age = 12000;
  cube->time_step = 10;
  cube->storm = 2.5;
  cube->quake = .3;
  cube->tidal_range = 1.2;
  cube->tidal_period = 12.4;
  cube->spare = 77;  // not kept: written as zero
  // Column 0 (top -4 m) stands above the sea, the others below it.
  bsn_cube_set_sea_level(cube, -4.5);
  cube->wave_height = 2;
  cube->wave_period = 8;
  cube->wave_length = 90;
  // Fills to_add and leaves to_remove as the cube made it, so that the two spare cells cannot be
  // taken for each other.
  Bsn_cell *c = sample_cell();
  bsn_cell_copy(cube->to_add, c);
  bsn_cell_destroy(c);
  return cube;
}

// Leaves out spare, the rivers, the storm list and the shore, which are not restored from the
// image as they were. The tests check those themselves.
void expect_same_cube(const Bsn_cube *a, const Bsn_cube *b) {
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->name, a->name);
  // Spelling out the first pair gives the list its element type, so the others can be plain
  // braces. A failure names only x and y, and the field has to be told from the values.
  for (auto [x, y] : {std::pair{a->age, b->age},
                      {a->time_step, b->time_step},
                      {a->storm, b->storm},
                      {a->quake, b->quake},
                      {a->tidal_range, b->tidal_range},
                      {a->tidal_period, b->tidal_period},
                      {a->x_res, b->x_res},
                      {a->y_res, b->y_res},
                      {a->sea_level, b->sea_level},
                      {a->z_res, b->z_res},
                      {a->wave_height, b->wave_height},
                      {a->wave_period, b->wave_period},
                      {a->wave_length, b->wave_length}})
    EXPECT_EQ(x, y);
  // Both dimensions must agree before the loop, which uses the size of a to index the columns of
  // b.
  ASSERT_EQ(b->n_x, a->n_x);
  ASSERT_EQ(b->n_y, a->n_y);
  for (gint64 id = 0; id < bsn_cube_size(a); ++id)
    expect_same_column(bsn_cube_col(a, id), bsn_cube_col(b, id));
  expect_same_cell(a->to_add, b->to_add);
  expect_same_cell(a->to_remove, b->to_remove);
}

TEST_F(ImageTest, CubeImageLayoutAndReadBack) {
  Bsn_cube *cube = sample_cube();
  gint64 count = 0;
  const std::string image = image_of([&](FILE *fp) { count = bsn_cube_write(fp, cube); });
  // The cube's columns have 32 cells allocated.
  ASSERT_EQ(bsn_cube_col(cube, 0)->size, 32);
  const size_t column = 64 + 32 * 77;
  // Header of 104 bytes, name of 8, three wave doubles, three columns of 64 + 32 * 77 = 2528, two
  // spare cells and the 8-byte branch count: 7882 bytes.
  ASSERT_EQ(image.size(), 104 + 8 + 24 + 3 * column + 2 * 77 + 8);
  // The first 13 are ten doubles, n_x, n_y and the reserved word, and the next 1 is the name
  // length. The 8 characters of the name count one by one. The total is 1131.
  EXPECT_EQ(count, 13 + 1 + 8 + 3 + 3 * (9 + 32 * 11) + 2 * 11 + 1);
  EXPECT_EQ(dbl_at(image, 0), 12000);
  EXPECT_EQ(dbl_at(image, 40), 12.4);
  EXPECT_EQ(int32_at(image, 48), 1);
  EXPECT_EQ(int32_at(image, 52), 3);
  EXPECT_EQ(int64_at(image, 56), 0);  // reserved
  EXPECT_EQ(dbl_at(image, 64), 1000);
  EXPECT_EQ(dbl_at(image, 80), -4.5);
  EXPECT_EQ(dbl_at(image, 88), .5);
  // The length counts the 8 characters without a closing zero byte: the name fills bytes 104 to
  // 111 and the wave height follows at 112.
  EXPECT_EQ(int64_at(image, 96), 8);
  EXPECT_EQ(image.substr(104, 8), "( null )");
  EXPECT_EQ(dbl_at(image, 112), 2);
  EXPECT_EQ(dbl_at(image, 128), 90);
  // The columns in id order, then the spare cells and no branch.
  const size_t cols = 136;
  // A column image begins with its base height, so this is the base of column 1.
  EXPECT_EQ(dbl_at(image, cols + column), -6);
  // A column inside a cube has the same bytes as one written alone, so a change to the column
  // layout changes the cube layout as well.
  EXPECT_EQ(image.substr(cols, column),
            image_of([&](FILE *fp) { bsn_column_write(fp, bsn_cube_col(cube, 0)); }));
  EXPECT_EQ(image.substr(cols + 3 * column, 77),
            image_of([&](FILE *fp) { bsn_cell_write(fp, cube->to_add); }));
  EXPECT_EQ(int64_at(image, image.size() - 8), 0);

  GError *error = NULL;
  // Set up before the read, because the search for the shore logs its line while the cube is being
  // read.
  varrow_test::Capture_log log;
  Bsn_cube *back = read_back<Bsn_cube>(image, bsn_cube_read, &error);
  EXPECT_EQ(log.text(), "other: shore : 0 , 0\n");
  // GoogleTest evaluates the streamed message only if the check fails, and then error is not NULL.
  ASSERT_EQ(error, nullptr) << error->message;
  expect_same_cube(cube, back);
  // The shore is found again from the columns.
  ASSERT_EQ(g_list_length(back->shore), 1u);
  // The comparison is true for equal indices, unlike a three-way compare that would give 0. Only
  // column 0 stands above the sea level of -4.5, which puts the single shore at (0, 0).
  EXPECT_TRUE(utl_ind_2_cmp(*static_cast<Utl_ind_2 *>(back->shore->data), utl_ind_2_create(0, 0)));
  EXPECT_EQ(back->spare, 0);
  EXPECT_EQ(back->river, nullptr);
  EXPECT_EQ(back->storm_list, nullptr);
  ASSERT_NE(back->external_river, nullptr);
  bsn_cube_destroy(back);
  bsn_cube_destroy(cube);
}

TEST_F(ImageTest, EveryRiverBranchComesBackAsAnEmptyTrunk) {
  Bsn_cube *cube = sample_cube();
  Bsn_river *r = bsn_river_new("Main");
  bsn_river_set_mouth(r, 0, 2);
  Bsn_hydro *h = bsn_hydro_new(4);
  bsn_river_set_hydro(r, h);
  bsn_hydro_destroy(h);
  // Splitting turns the one branch into three, the river itself and two more.
  bsn_river_split(r);
  // The river to work with from here on is the one returned, since r is destroyed on the next
  // line.
  Bsn_river *trunk = bsn_cube_add_trunk(cube, r);
  bsn_river_destroy(r);
  ASSERT_EQ(bsn_cube_n_branches(cube), 3);
  // Sediment in suspension, which the image does not keep.
  Bsn_cell_grid *g = bsn_river_get_susp_grid(trunk);
  ASSERT_NE(g, nullptr);
  // Gives the trunk a mass in suspension, without which the zero mass checked after the read would
  // prove nothing.
  bsn_cell_add_equal_amounts(bsn_cell_grid_val(g, 0, 0), .25);

  const std::string image = image_of([&](FILE *fp) { bsn_cube_write(fp, cube); });
  // After the spare cells: B = 3 and three dumps of 2 by 6 grids of cell
  // pointers from (-1, -3), their elements zero.
  const size_t at = 136 + 3 * (64 + 32 * 77) + 2 * 77;
  EXPECT_EQ(int64_at(image, at), 3);
  // Five 8-byte header words, an 8-byte entry for each of the 2 rows and 6 columns, and 12
  // elements of 8 bytes: 40 + 64 + 96 = 200 bytes.
  const size_t dump = 5 * 8 + (2 + 6) * 8 + 2 * 6 * 8;
  ASSERT_EQ(image.size(), at + 8 + 3 * dump);
  for (size_t k = 0; k < 3; ++k) {
    const size_t d = at + 8 + k * dump;
    EXPECT_EQ(int64_at(image, d), 2);
    EXPECT_EQ(int64_at(image, d + 8), 6);
    EXPECT_EQ(int64_at(image, d + 16), 8);
    EXPECT_EQ(int64_at(image, d + 24), -1);
    EXPECT_EQ(int64_at(image, d + 32), -3);
    // The elements are the last 96 bytes of a dump. They stand for pointers, and an address would
    // mean nothing to the process that reads the image.
    const std::string block = image.substr(d + dump - 96, 96);
    EXPECT_EQ(block, std::string(96, '\0'));
  }

  GError *error = NULL;
  ::testing::internal::CaptureStderr();  // the shore found again
  Bsn_cube *back = read_back<Bsn_cube>(image, bsn_cube_read, &error);
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(error, nullptr) << error->message;
  expect_same_cube(cube, back);
  // Three rivers and three branches together mean that no river read back has branches of its own:
  // the tree of the one trunk is not restored.
  EXPECT_EQ(bsn_cube_n_rivers(back), 3);
  EXPECT_EQ(bsn_cube_n_branches(back), 3);
  for (GList *l = back->river; l; l = l->next) {
    const Bsn_river *river = static_cast<const Bsn_river *>(l->data);
    EXPECT_EQ(bsn_river_name_loc(river), nullptr);
    EXPECT_EQ(river->hydro, nullptr);
    const Bsn_cell_grid *fresh = bsn_river_get_susp_grid(river);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(bsn_cell_grid_mass(fresh), 0);
  }
  bsn_cube_destroy(back);
  bsn_cube_destroy(cube);
}

// ---- Truncated and corrupt images
// -----------------------------------------------------------------

// The error of reading the bytes with read, which must fail.
template <class T, class F, class Free>
GError *read_error(const std::string &bytes, F read, Free destroy) {
  GError *error = NULL;
  T *v = read_back<T>(bytes, read, &error);
  EXPECT_EQ(v, nullptr);
  // Called with NULL on the expected path, so destroy must accept it. It frees the object if a
  // read succeeds against expectation.
  destroy(v);
  EXPECT_NE(error, nullptr);
  return error;
}

TEST_F(ImageTest, TruncatedImagesAreRefused) {
  // One column, its spare cells and a river: every field of the image.
  Bsn_cube *cube = output_test::make_cube(1, 1, {{-5, {1, 2}}});
  Bsn_river *r = bsn_river_new("Main");
  bsn_cube_add_trunk(cube, r);
  bsn_river_destroy(r);
  const std::string image = image_of([&](FILE *fp) { bsn_cube_write(fp, cube); });
  bsn_cube_destroy(cube);
  // Stops one byte short of the full image, which is the only length that must be readable.
  for (size_t len = 0; len < image.size(); ++len) {
    GError *error = read_error<Bsn_cube>(image.substr(0, len), bsn_cube_read, bsn_cube_destroy);
    ASSERT_NE(error, nullptr) << len;
    // The code must be the same wherever the cut falls, also inside a count or between two fields.
    EXPECT_TRUE(g_error_matches(error, BSN_IMAGE_ERROR, BSN_IMAGE_ERROR_SHORT))
        << len << ": " << error->message;
    g_error_free(error);
  }

  // One message names what ended early and where.
  GError *error =
      read_error<Bsn_cube>(image.substr(0, 136 + 64 + 10), bsn_cube_read, bsn_cube_destroy);
  // Each level puts its own place in front of the message. The column starts at byte 136 and its
  // first cell at 200, so the stream ends at 210, inside the first fraction.
  EXPECT_STREQ(error->message,
               "Column 0 of a cube: Cell 0 of a column: A cell image ends early "
               "(at byte 210)");
  g_error_free(error);
}

TEST_F(ImageTest, CorruptImagesAreRefused) {
  Bsn_cell *c = sample_cell();
  const std::string cell = image_of([&](FILE *fp) { bsn_cell_write(fp, c); });
  bsn_cell_destroy(c);
  Bsn_column *col = bsn_column_new(1);
  const std::string column = image_of([&](FILE *fp) { bsn_column_write(fp, col); });
  bsn_column_destroy(col);
  Bsn_cube *cube = sample_cube();
  const std::string cube_image = image_of([&](FILE *fp) { bsn_cube_write(fp, cube); });
  bsn_cube_destroy(cube);
  Bsn_sediment *s = sediment_test::make_sediment(sediment_test::default_types());
  const std::string sediment = image_of([&](FILE *fp) { bsn_sediment_write(fp, s); });
  bsn_sediment_destroy(s);

  // Works on a copy, so each case starts from the intact image. The type of v decides how many
  // bytes are replaced, which is why the values below carry casts.
  auto patched = [](std::string bytes, size_t at, auto v) {
    memcpy(&bytes[at], &v, sizeof v);
    return bytes;
  };
  // A count that is wrong in itself gives BAD_VALUE, one that merely exceeds the stream gives
  // SHORT. 65536 by 65536 columns make 2^32 and are a bad value, while 500000 by 3 are too many
  // for the bytes present. For the rows without columns the image is cut to 230 bytes, of which
  // 126 are left after the 104-byte header.
  struct Case {
    const char *what;
    std::string bytes;
    int kind;  // 0 cell, 1 column, 2 cube, 3 sediment
    gint code;
    // NULL where only the error code is checked.
    const char *message;
  } cases[] = {
      {"another type count", patched(cell, 0, (gint32)3), 0, BSN_IMAGE_ERROR_BAD_VALUE,
       "A cell image holds 3 grain types, the environment sediment 5 (at byte 4)"},
      {"no types", patched(cell, 0, (gint32)0), 0, BSN_IMAGE_ERROR_BAD_VALUE,
       "A cell image holds 0 grain types (at byte 4)"},
      {"len equal to size", patched(column, 16, (gint32)16), 1, BSN_IMAGE_ERROR_BAD_VALUE,
       "A column image uses 16 cells of 16 allocated (it must use fewer) (at byte 64)"},
      {"negative len", patched(column, 16, (gint32)-1), 1, BSN_IMAGE_ERROR_BAD_VALUE, NULL},
      {"huge size", patched(column, 20, (gint32)G_MAXINT32), 1, BSN_IMAGE_ERROR_SHORT, NULL},
      {"negative n_x", patched(cube_image, 48, (gint32)-1), 2, BSN_IMAGE_ERROR_BAD_VALUE, NULL},
      {"too many columns", patched(patched(cube_image, 48, (gint32)65536), 52, (gint32)65536), 2,
       BSN_IMAGE_ERROR_BAD_VALUE, NULL},
      // Counts that the rest of the stream cannot hold are refused before
      // anything is allocated for them: many columns, and many rows of none.
      {"many columns", patched(cube_image, 48, (gint32)500000).substr(0, 136 + 3 * (64 + 32 * 77)),
       2, BSN_IMAGE_ERROR_SHORT, NULL},
      {"rows without columns",
       patched(patched(cube_image, 48, (gint32)2145386496), 52, (gint32)0).substr(0, 230), 2,
       BSN_IMAGE_ERROR_SHORT,
       "A cube image of 2145386496 by 0 columns with 126 bytes left: the stream cannot hold "
       "them"},
      {"huge name", patched(cube_image, 96, (guint64)1 << 62), 2, BSN_IMAGE_ERROR_SHORT, NULL},
      {"negative branch count", patched(cube_image, cube_image.size() - 8, (gint64)-1), 2,
       BSN_IMAGE_ERROR_BAD_VALUE, "A cube image holds -1 river branches"},
      {"branch without grid", patched(cube_image, cube_image.size() - 8, (gint64)1), 2,
       BSN_IMAGE_ERROR_SHORT, NULL},
      {"negative type count", patched(sediment, 0, (gint64)-2), 3, BSN_IMAGE_ERROR_BAD_VALUE,
       "A sediment image holds -2 grain types"},
      {"huge type count", patched(sediment, 0, (gint64)1 << 40), 3, BSN_IMAGE_ERROR_SHORT, NULL},
  };
  for (Case &k : cases) {
    SCOPED_TRACE(k.what);
    ::testing::internal::CaptureStderr();
    GError *error = NULL;
    switch (k.kind) {
      case 0:
        error = read_error<Bsn_cell>(k.bytes, bsn_cell_read, bsn_cell_destroy);
        break;
      case 1:
        error = read_error<Bsn_column>(k.bytes, bsn_column_read, bsn_column_destroy);
        break;
      case 2:
        error = read_error<Bsn_cube>(k.bytes, bsn_cube_read, bsn_cube_destroy);
        break;
      default:
        error = read_error<Bsn_sediment>(k.bytes, bsn_sediment_read, bsn_sediment_destroy);
    }
    // Fetched before the ASSERT below: a return with the capture still active would upset the next
    // test that captures stderr.
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(g_error_matches(error, BSN_IMAGE_ERROR, k.code)) << error->message;
    if (k.message) {
      EXPECT_STREQ(error->message, k.message);
    }
    // Compares two truth values, so the requirement message must appear for the zero type count
    // and must be absent in the other cases.
    EXPECT_EQ(err.find("requirement failed : (n > 0)") != std::string::npos,
              std::string(k.what) == "no types")
        << err;
    g_error_free(error);
  }

  // Without an error location the failure is logged.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(read_back<Bsn_cell>(cases[0].bytes, bsn_cell_read, NULL), nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "A cell image holds 3 grain types, the environment sediment 5"),
            std::string::npos);
}

// ---- Failed writes
// ----------------------------------------------------------------------------------

TEST_F(ImageTest, FailedWritesAreReported) {
  // On Linux each write to this device fails as if the disk were full.
  FILE *full = fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  // Without a buffer the error arises during the write itself. A buffered stream could accept a
  // small image and fail only at a later flush. The call has to come before any other use of the
  // stream.
  setvbuf(full, NULL, _IONBF, 0);
  Bsn_cell *c = sample_cell();
  Bsn_column *col = sample_column();
  Bsn_cube *cube = sample_cube();
  Bsn_sediment *s = sediment_test::make_sediment(sediment_test::default_types());
  struct Case {
    const char *message;
    // Gives writers with different arguments one signature. The functions refer to the objects
    // above, which therefore have to live until the loop is done.
    std::function<gint64(GError **)> write;
  } cases[] = {
      {"Could not write a cell image: ", [&](GError **e) { return bsn_cell_write(full, c, e); }},
      {"Could not write a column image: ",
       [&](GError **e) { return bsn_column_write_to_byte_order(full, col, 4321, e); }},
      {"Could not write a cube image: ", [&](GError **e) { return bsn_cube_write(full, cube, e); }},
      {"Could not write a grain type image: ",
       [&](GError **e) { return bsn_type_write(full, bsn_sediment_type(s, 0), e); }},
      {"Could not write a sediment image: ",
       [&](GError **e) { return bsn_sediment_write(full, s, e); }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.message);
    GError *error = NULL;
    EXPECT_EQ(k.write(&error), 0);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(g_error_matches(error, BSN_IMAGE_ERROR, BSN_IMAGE_ERROR_WRITE));
    // rfind with position 0 tests for a prefix. What follows the colon is left open.
    EXPECT_EQ(std::string(error->message).rfind(k.message, 0), 0u) << error->message;
    g_error_free(error);
    // Without an error location it is logged.
    ::testing::internal::CaptureStderr();
    k.write(NULL);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(k.message), std::string::npos);
  }
  fclose(full);

  // A cube with a missing column writes nothing.
  Bsn_cube *holes = bsn_cube_new_empty(1, 2);
  GError *error = NULL;
  // The missing columns are found before the first byte goes out, so the refusal leaves no partial
  // image and has the code BAD_VALUE, not WRITE.
  const std::string nothing = image_of([&](FILE *fp) { bsn_cube_write(fp, holes, &error); });
  EXPECT_TRUE(nothing.empty());
  EXPECT_TRUE(g_error_matches(error, BSN_IMAGE_ERROR, BSN_IMAGE_ERROR_BAD_VALUE));
  g_clear_error(&error);
  bsn_cube_destroy(holes);

  bsn_sediment_destroy(s);
  bsn_cube_destroy(cube);
  bsn_column_destroy(col);
  bsn_cell_destroy(c);
}

TEST_F(ImageTest, MisuseAndTheRiverStubs) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cell_write(NULL, NULL), 0);
  EXPECT_EQ(bsn_cell_read(NULL), nullptr);
  EXPECT_EQ(bsn_type_write(NULL, NULL), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  // Each condition must be logged by at least one of the three calls. Which call reported (fp) is
  // not checked.
  for (const char *cond : {"(fp)", "(c)", "(t)"})
    EXPECT_NE(err.find(std::string("requirement failed : ") + cond), std::string::npos) << cond;

  ::testing::internal::CaptureStderr();
  // Unlike the cell and type writers above, these return 0 for NULL arguments without logging a
  // requirement.
  EXPECT_EQ(bsn_column_write(NULL, NULL), 0);
  EXPECT_EQ(bsn_cube_write(NULL, NULL), 0);
  EXPECT_EQ(bsn_river_fwrite(stdout, NULL), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  Bsn_river *r = bsn_river_new("Main");
  ::testing::internal::CaptureStderr();
  const std::string written = image_of([&](FILE *fp) { EXPECT_EQ(bsn_river_fwrite(fp, r), 0); });
  // The stream has bytes to offer, so the position 0 checked below shows that bsn_river_fread took
  // none.
  FILE *fp = stream_of("river bytes");
  EXPECT_EQ(bsn_river_fread(fp, r), nullptr);
  EXPECT_EQ(ftell(fp), 0);
  fclose(fp);
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(written.empty());
  const auto lines = varrow_test::lines_of(err);
  // One line from the write and one from the read.
  ASSERT_EQ(lines.size(), 2u) << err;
  for (const std::string &line : lines) {
    // The source line number that follows is not compared, so the stubs can move within their
    // file.
    EXPECT_EQ(line.rfind("bsn_image.cpp : line ", 0), 0u) << line;
    EXPECT_NE(line.find(" : should not be reached"), std::string::npos) << line;
  }
  bsn_river_destroy(r);

  // An error already set reads and writes nothing.
  GError *set = g_error_new_literal(BSN_IMAGE_ERROR, 0, "earlier");
  Bsn_cell *c = sample_cell();
  EXPECT_TRUE(image_of([&](FILE *out) { EXPECT_EQ(bsn_cell_write(out, c, &set), 0); }).empty());
  // GLib does not allow a GError to be set over an existing one, so the earlier error has to stay
  // as it was.
  EXPECT_STREQ(set->message, "earlier");
  g_error_free(set);
  bsn_cell_destroy(c);
}

}  // namespace
