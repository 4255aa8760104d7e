/*
 * Checks an n-dimensional grid of doubles: allocation, conversion to and from a two-dimensional
 * grid, run-length encoded output, index numbering and reshaping. A converted grid shares the
 * value block of its source, so one of the two is destroyed with FALSE and the other, which
 * releases the block, with TRUE. Two orders meet here: the block is stored with the last index
 * fastest, while subscripts and ids count with the first index fastest. Bad arguments give a null,
 * zero or NaN result and a requirement text on stderr.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "utils.h"

using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// Block value k holds k.
Utl_ndgrid *counted(Utl_ndgrid *g) {
  double *v = utl_ndgrid_start(g);
  // Starting at 1 gives a grid of no dimensions its single value, and a size of 0 makes the
  // product 0 so that nothing is written.
  gint64 n = 1;
  for (gint64 d = 0; d < g->n_dim; ++d) n *= utl_ndgrid_n(g, d);
  for (gint64 k = 0; k < n; ++k) v[k] = (double)k;
  return g;
}

}  // namespace

TEST(NdgridMalloc, ZeroFilledBlockAndCoordinatesOfEverySize) {
  const size_t four = 4;
  Utl_ndgrid *g = utl_ndgrid_malloc(3, 8, 2, gint64{3}, four);  // any integer types
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->n_dim, 3);
  EXPECT_EQ(g->low, (std::vector<gint64>{0, 0, 0}));
  const gint64 sizes[] = {2, 3, 4};
  for (gint64 d = 0; d < 3; ++d) {
    EXPECT_EQ(utl_ndgrid_n(g, d), sizes[d]);
    EXPECT_EQ(std::vector<double>(utl_ndgrid_x(g, d), utl_ndgrid_x(g, d) + sizes[d]),
              std::vector<double>((size_t)sizes[d], 0.));
  }
  const double *v = utl_ndgrid_start(g);
  EXPECT_EQ(std::vector<double>(v, v + 24), std::vector<double>(24, 0.));

  CaptureStderr();
  // Dimensions run from 0 to 2 here, so 3 and -1 lie just outside either end.
  EXPECT_EQ(utl_ndgrid_n(g, 3), 0);
  EXPECT_EQ(utl_ndgrid_x(g, -1), nullptr);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (dim < g->n_dim)"));
  utl_ndgrid_destroy(g, TRUE);

  Utl_ndgrid *scalar = utl_ndgrid_malloc(0, 8);
  ASSERT_NE(scalar, nullptr);
  utl_ndgrid_start(scalar)[0] = 2;  // one value for no dimension
  utl_ndgrid_destroy(scalar, TRUE);

  CaptureStderr();
  // Each call spoils one thing: two sizes for three dimensions, a negative size, a zero second
  // argument, and a count of G_MAXINT64 / 2 * 3, which already exceeds the signed 64-bit range.
  EXPECT_EQ(utl_ndgrid_malloc(3, 8, 2, 3), nullptr);
  EXPECT_EQ(utl_ndgrid_malloc(2, 8, 2, -3), nullptr);
  EXPECT_EQ(utl_ndgrid_malloc(2, 0, 2, 3), nullptr);
  EXPECT_EQ(utl_ndgrid_malloc(2, 8, G_MAXINT64 / 2, 3), nullptr);
  const std::string err = GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("(one size per dimension)"));
  EXPECT_THAT(err, HasSubstr("(size >= 0)"));
  EXPECT_THAT(err, HasSubstr("(block size fits memory)"));
  // NULL is accepted by the accessor and by the three release functions.
  EXPECT_EQ(utl_ndgrid_start(NULL), nullptr);
  utl_ndgrid_destroy(NULL, TRUE);
  utl_free_ndgrid(NULL);
  utl_free_ndgrid_data(NULL);
}

TEST(NdgridView, TwoDimensionalViewOfTheBlock) {
  struct Case {
    std::vector<gint64> size;
    // Leading dimensions fold into rows and the last one becomes the columns: {2, 3, 4} gives 2 *
    // 3 = 6 rows of 4, and {2, 0, 3} gives no rows but still 3 columns.
    gint64 rows, cols;
  } cases[] = {
      {{2, 3, 4}, 6, 4}, {{1, 1, 5}, 1, 5}, {{1, 3, 5}, 3, 5}, {{1, 1, 1}, 1, 1},
      {{3, 1}, 3, 1},    {{2, 1, 3}, 2, 3}, {{2, 0, 3}, 0, 3},
  };
  for (const Case &c : cases) {
    // Two-size cases get a third size of 1 and are then reshaped. For {3, 1} the count is 3 * 1 *
    // 1 = 3 before and after, so the reshape is accepted.
    Utl_ndgrid *g = counted(utl_ndgrid_malloc(3, 8, c.size[0], c.size[1], c.size.size() > 2 ? c.size[2] : 1));
    if (c.size.size() == 2) {
      const gint64 two[] = {c.size[0], c.size[1]};
      utl_reshape_ndgrid(g, two, 2);
    }
    for (gint64 k = 0; k < c.size[0]; ++k) utl_ndgrid_x(g, 0)[k] = 50. + (double)k;
    Utl_dbl_grid *view = utl_ndgrid_to_grid(g);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(utl_grid_n_x(view), c.rows) << c.size[0] << c.size[1];
    EXPECT_EQ(utl_grid_n_y(view), c.cols) << c.size[0] << c.size[1];
    EXPECT_EQ(utl_dbl_grid_data_start(view), utl_ndgrid_start(g));
    // Row r begins at block index r * cols; in the 6 by 4 view, [1][2] is value 1 * 4 + 2 = 6.
    for (gint64 r = 0; r < c.rows; ++r)
      for (gint64 col = 0; col < c.cols; ++col)
        EXPECT_EQ(utl_dbl_grid_data(view)[r][col], (double)(r * c.cols + col));
    // The first dimension may have fewer coordinates than the view has rows (2 against 6 for {2,
    // 3, 4}) or more (2 against 0 for {2, 0, 3}), hence the minimum.
    for (gint64 k = 0; k < std::min(c.size[0], c.rows); ++k)
      EXPECT_EQ(utl_grid_x_start(view)[k], 50. + (double)k);
    utl_grid_destroy(view, FALSE);
    utl_ndgrid_destroy(g, TRUE);
  }

  // One dimension lies along the columns of the single row.
  Utl_ndgrid *line = utl_ndgrid_malloc(1, 8, 3);
  utl_ndgrid_x(line, 0)[2] = 7;
  Utl_dbl_grid *view = utl_ndgrid_to_grid(line);
  EXPECT_EQ(utl_grid_n_x(view), 1);
  EXPECT_EQ(utl_grid_n_y(view), 3);
  // The single row stands for no dimension of the line, so its coordinate is 0.
  EXPECT_EQ(utl_grid_x_start(view)[0], 0.);
  EXPECT_EQ(utl_grid_y_start(view)[2], 7.);
  utl_grid_destroy(view, FALSE);
  utl_ndgrid_destroy(line, TRUE);

  Utl_ndgrid *scalar = utl_ndgrid_malloc(0, 8);
  utl_ndgrid_start(scalar)[0] = 4;
  view = utl_ndgrid_to_grid(scalar);
  EXPECT_EQ(utl_grid_n_el(view), 1);
  EXPECT_EQ(utl_dbl_grid_val(view, 0, 0), 4.);
  utl_grid_destroy(view, FALSE);
  utl_ndgrid_destroy(scalar, TRUE);
}

TEST(NdgridView, NdgridSharingAGridsBlock) {
  Utl_dbl_grid *grid = utl_grid_malloc(2, 5, 8);
  utl_grid_set_x_lin(grid, 1, 1);
  utl_grid_set_y_lin(grid, 10, 10);
  utl_dbl_grid_set_val(grid, 1, 0, 3.5);
  utl_grid_reindex(grid, -2, -5);
  Utl_ndgrid *nd = utl_grid_to_ndgrid(grid);
  ASSERT_NE(nd, nullptr);
  EXPECT_EQ(nd->n_dim, 2);
  EXPECT_EQ(utl_ndgrid_n(nd, 0), 2);
  EXPECT_EQ(utl_ndgrid_n(nd, 1), 5);
  EXPECT_EQ(std::vector<double>(utl_ndgrid_x(nd, 0), utl_ndgrid_x(nd, 0) + 2),
            (std::vector<double>{1, 2}));
  // Start 10 and step 10 put the fifth coordinate at 10 + 4 * 10 = 50.
  EXPECT_EQ(utl_ndgrid_x(nd, 1)[4], 50.);
  EXPECT_EQ(utl_ndgrid_start(nd), utl_dbl_grid_data_start(grid));
  // Grid value (1, 0) lies at 1 * 5 + 0 = 5 in the block.
  EXPECT_EQ(utl_ndgrid_start(nd)[5], 3.5);   // storage: last index fastest
  EXPECT_EQ(utl_ndgrid_ind(nd, 1, 0), 0.);   // numbering: first index fastest
  // Subscripts (1, 2) number 1 + 2 * 2 = 5 and so reach the value set at grid position (1, 0),
  // while (1, 0) above numbers 1. Grid and ndgrid subscripts are therefore not interchangeable.
  EXPECT_EQ(utl_ndgrid_ind(nd, 1, 2), 3.5);
  utl_ndgrid_destroy(nd, FALSE);
  utl_grid_destroy(grid, TRUE);
}

TEST(NdgridWrite, RunLengthEncodedBlockOrder) {
  Utl_ndgrid *g = utl_ndgrid_malloc(3, 8, 2, 3, 4);
  char *buf = NULL;
  size_t len = 0;
  FILE *fp = open_memstream(&buf, &len);
  // A run takes 16 bytes: two 4-byte integers, the second being the run length, and the 8-byte
  // value. 24 equal zeros make one run.
  EXPECT_EQ(utl_ndgrid_write(fp, g), 16);
  utl_ndgrid_start(g)[23] = 1;
  EXPECT_EQ(utl_ndgrid_write(fp, g), 32);
  fclose(fp);
  // The second write follows the first in the same stream: one run at offset 0, then two at 16 and
  // 32, 48 bytes in all.
  ASSERT_EQ(len, 48u);
  gint32 head[2];
  double v;
  memcpy(head, buf, 8);
  memcpy(&v, buf + 8, 8);
  EXPECT_EQ(head[0], 8);
  EXPECT_EQ(head[1], 24);
  EXPECT_EQ(v, 0.);
  memcpy(head, buf + 16, 8);
  EXPECT_EQ(head[1], 23);  // 23 zeros, then the one
  memcpy(head, buf + 32, 8);
  memcpy(&v, buf + 40, 8);
  EXPECT_EQ(head[1], 1);
  EXPECT_EQ(v, 1.);
  free(buf);
  utl_ndgrid_destroy(g, TRUE);
}

TEST(NdgridIds, FirstIndexFastestNumbering) {
  const gint64 size[] = {2, 3, 4};
  const gint64 sub[] = {1, 2, 3};
  // Each subscript is weighted by the product of the sizes before it: 1 + 2 * 2 + 3 * (2 * 3) =
  // 23.
  EXPECT_EQ(utl_ndgrid_sub_to_id(size, sub, 3), 23);
  for (gint64 id = 0; id < 24; ++id) {
    gint64 *s = utl_ndgrid_id_to_sub(size, id, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(utl_ndgrid_sub_to_id(size, s, 3), id);
    EXPECT_TRUE(s[0] < 2 && s[1] < 3 && s[2] < 4);
    g_free(s);
  }
  gint64 *s = utl_ndgrid_id_to_sub(size, 23, 3);
  EXPECT_EQ(std::vector<gint64>(s, s + 3), (std::vector<gint64>{1, 2, 3}));
  g_free(s);
  EXPECT_EQ(utl_ndgrid_id_to_sub(size, 0, 0), nullptr);
  // A size of 0 leaves no ids to decompose, so the result is null.
  const gint64 hollow[] = {0, 3};
  CaptureStderr();
  EXPECT_EQ(utl_ndgrid_id_to_sub(hollow, 1, 2), nullptr);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("(size[k] > 0)"));

  Utl_ndgrid *g = counted(utl_ndgrid_malloc(3, 8, 2, 3, 4));
  EXPECT_EQ(utl_ndgrid_ind(g, 1, 2, 3), 23.);
  EXPECT_EQ(utl_ndgrid_ind(g, 1, 0, 0), 1.);
  CaptureStderr();
  // Two indices for three dimensions give NaN, as a number such as 0 could be a stored value.
  EXPECT_TRUE(std::isnan(utl_ndgrid_ind(g, 1, 2)));
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("(one index per dimension)"));
  utl_ndgrid_destroy(g, TRUE);
}

TEST(NdgridReshape, SameCountReshapesOtherCountsLeaveTheGrid) {
  Utl_ndgrid *g = counted(utl_ndgrid_malloc(3, 8, 2, 3, 4));
  double *block = utl_ndgrid_start(g);
  utl_ndgrid_x(g, 0)[1] = 5;
  utl_ndgrid_x(g, 1)[2] = 6;

  const gint64 flat[] = {6, 4};
  CaptureStderr();
  EXPECT_EQ(utl_reshape_ndgrid(g, flat, 2), g);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(g->n_dim, 2);
  EXPECT_EQ(g->size, (std::vector<gint64>{6, 4}));
  EXPECT_EQ(g->low, (std::vector<gint64>{0, 0}));
  // Coordinates stay with their dimension and position, and the added entries are 0: the two of
  // dimension 0 grow to six, the three of dimension 1 to four.
  EXPECT_EQ(std::vector<double>(utl_ndgrid_x(g, 0), utl_ndgrid_x(g, 0) + 6),
            (std::vector<double>{0, 5, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<double>(utl_ndgrid_x(g, 1), utl_ndgrid_x(g, 1) + 4),
            (std::vector<double>{0, 0, 6, 0}));
  EXPECT_EQ(utl_ndgrid_start(g), block);
  EXPECT_EQ(block[23], 23.);

  // 5 * 5 = 25 does not match the 24 values held, so sizes and coordinates must stay as they were.
  const gint64 square[] = {5, 5};
  CaptureStderr();
  utl_reshape_ndgrid(g, square, 2);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (k_old == k_new)"));
  EXPECT_EQ(g->size, (std::vector<gint64>{6, 4}));
  EXPECT_EQ(utl_ndgrid_x(g, 0)[1], 5.);

  // 2 * 3 * 2 * 2 = 24 is accepted again; the new fourth dimension starts with zero coordinates.
  const gint64 four[] = {2, 3, 2, 2};
  utl_reshape_ndgrid(g, four, 4);
  EXPECT_EQ(utl_ndgrid_n(g, 3), 2);
  EXPECT_EQ(utl_ndgrid_x(g, 3)[1], 0.);

  // The first call drops the dimensions but keeps the block, the second drops the block and leaves
  // a null pointer. The final destroy then has no block left to release.
  utl_free_ndgrid(g);
  EXPECT_EQ(g->n_dim, 0);
  EXPECT_EQ(utl_ndgrid_start(g), block);
  utl_free_ndgrid_data(g);
  EXPECT_EQ(utl_ndgrid_start(g), nullptr);
  utl_ndgrid_destroy(g, TRUE);
}
