/*
 * Checks the two-dimensional grid of utils.h: allocation, indexing, resizing, transposing, dump
 * and load, copying, comparing, printing and the handing over of data. A grid keeps its elements
 * row by row in one block, with a table of row pointers and one coordinate array per dimension.
 * Its bounds low_x and low_y set the index of the first row and column, and the accessors take
 * these absolute indices while the *_start functions return pointers counted from 0. Many tests
 * therefore use negative bounds and look up the same element both ways. Expected complaints on
 * stderr are captured, and one capture must be read back before the next can begin.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "utils.h"
#include "varrow_test.h"

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// A double grid whose element (r, c), counted from the first row and
// column, holds 10 r + c, with row coordinates 100 + r and column
// coordinates 200 + c, moved to the bounds (low_x, low_y).
Utl_dbl_grid *numbered_grid(gint64 n_x, gint64 n_y, gint64 low_x, gint64 low_y) {
  Utl_dbl_grid *g = utl_grid_malloc(n_x, n_y, sizeof(double));
  // The fill counts from 0, which fits only while the bounds are still (0, 0), so the reindexing
  // has to come last.
  for (gint64 r = 0; r < n_x; ++r)
    for (gint64 c = 0; c < n_y; ++c) utl_dbl_grid_set_val(g, r, c, (double)(10 * r + c));
  utl_grid_set_x_lin(g, 100, 1);
  utl_grid_set_y_lin(g, 200, 1);
  return utl_grid_reindex(g, low_x, low_y);
}

// Returns the dumped bytes; the element count that utl_grid_dump reports goes out through written.
std::string dump_to_string(const Utl_grid *g, gint64 *written) {
  return varrow_test::printed([&](FILE *fp) { *written = utl_grid_dump(fp, g); });
}

Utl_grid *load_from_string(const std::string &bytes) {
  // An empty buffer is not portable with fmemopen, so /dev/null stands for the empty stream. The
  // const_cast does no harm because the stream is opened for reading only.
  FILE *fp = bytes.empty() ? fopen("/dev/null", "rb")
                          : fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
  Utl_grid *g = utl_grid_load(fp);
  fclose(fp);
  return g;
}

// Feeds the bytes through a pipe, a stream that cannot seek.
Utl_grid *load_from_pipe(const std::string &bytes) {
  int fd[2];
  if (pipe(fd) != 0) return NULL;
  // Nobody reads yet, so the bytes must fit into the pipe's buffer or this write would block
  // forever. The grids used here take a few hundred bytes at most.
  if (write(fd[1], bytes.data(), bytes.size()) != (ssize_t)bytes.size()) return NULL;
  // Without closing the writing end, a loader that wants more bytes than were sent would wait
  // instead of seeing the end of the stream.
  close(fd[1]);
  FILE *fp = fdopen(fd[0], "rb");
  Utl_grid *g = utl_grid_load(fp);
  fclose(fp);
  return g;
}

// The raw bytes of 64-bit integers in the machine's own byte order. A dump starts with five of
// them: rows, columns, element size, low_x and low_y.
std::string header(std::vector<gint64> v) {
  return std::string(reinterpret_cast<const char *>(v.data()), v.size() * 8);
}

}  // namespace

TEST(GridMalloc, RejectsBadShapesAndMakesEmptyGrids) {
  EXPECT_EQ(utl_grid_malloc(2, 3, 0), nullptr);
  EXPECT_EQ(utl_grid_malloc(-1, 3, 8), nullptr);
  EXPECT_EQ(utl_grid_malloc(3, -1, 8), nullptr);
  // The byte count of this shape does not fit into 64 bits, so it has to be refused rather than
  // wrap to a small allocation.
  EXPECT_EQ(utl_grid_malloc(G_MAXINT64 / 2, 4, 8), nullptr);

  for (auto [n_x, n_y] : {std::pair{0, 0}, {0, 4}, {3, 0}}) {
    for (gboolean free_data : {1, 0}) {
      Utl_grid *g = utl_grid_malloc(n_x, n_y, 8);
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(utl_grid_n_el(g), 0);
      // Without elements there is neither a block nor a row table, even with three rows. A
      // coordinate array exists for each dimension that is not zero.
      EXPECT_EQ(utl_grid_data(g), nullptr);
      EXPECT_EQ(utl_grid_data_start(g), nullptr);
      EXPECT_EQ(utl_grid_x_start(g) != nullptr, n_x > 0);
      EXPECT_EQ(utl_grid_y_start(g) != nullptr, n_y > 0);
      EXPECT_EQ(utl_grid_destroy(g, free_data), nullptr);
    }
  }

  // The last two arguments are the coordinate steps of rows and columns, both counted from 0; the
  // elements start as zero.
  Utl_grid *u = utl_grid_malloc_uniform(3, 2, 8, 0.5, 2);
  EXPECT_EQ(std::vector<double>(utl_grid_x_start(u), utl_grid_x_start(u) + 3),
            (std::vector<double>{0, 0.5, 1}));
  EXPECT_EQ(std::vector<double>(utl_grid_y_start(u), utl_grid_y_start(u) + 2),
            (std::vector<double>{0, 2}));
  EXPECT_EQ(utl_dbl_grid_val(u, 2, 1), 0.);
  utl_grid_destroy(u, TRUE);
  EXPECT_EQ(utl_grid_malloc_uniform(-1, 2, 8, 1, 1), nullptr);
}

TEST(GridIndexing, AbsoluteIndicesThroughEveryAccessorAfterReindex) {
  Utl_dbl_grid *g = numbered_grid(4, 6, 0, 0);
  // Remembered to show that reindexing leaves the block in place and that going back to (0, 0)
  // restores the very same table and coordinate pointers.
  void *start = utl_grid_data_start(g);
  void **table = utl_grid_data(g);
  double *x = utl_grid_x(g);

  // Four rows and six columns now run from -2 to 1 and from -3 to 2.
  utl_grid_reindex(g, -2, -3);
  EXPECT_EQ(utl_dbl_grid_val(g, -2, -3), 0.);  // was (0, 0)
  EXPECT_EQ(utl_dbl_grid_val(g, 1, 2), 35.);   // was (3, 5)
  EXPECT_EQ(utl_grid_low_x(g), -2);
  EXPECT_EQ(utl_grid_low_y(g), -3);
  EXPECT_EQ(utl_grid_top_x(g), 1);
  EXPECT_EQ(utl_grid_top_y(g), 2);
  EXPECT_EQ(utl_grid_x(g)[-2], 100.);
  EXPECT_EQ(utl_grid_y(g)[-3], 200.);
  EXPECT_EQ(utl_grid_x(g)[1], 103.);
  EXPECT_EQ(utl_grid_data_start(g), start);

  // The row table handed out takes absolute indices, for reading and writing.
  double **d = utl_dbl_grid_data(g);
  for (gint64 i = -2; i <= 1; ++i)
    for (gint64 j = -3; j <= 2; ++j) {
      EXPECT_EQ(d[i][j], (double)(10 * (i + 2) + (j + 3)));
      EXPECT_EQ(utl_grid_loc(g, i, j), &d[i][j]);
      // The position in the block is (i + 2) * 6 + (j + 3); for the last element (1, 2) that is 3
      // * 6 + 5 = 23.
      EXPECT_EQ(&static_cast<double *>(utl_grid_row(g, i))[j],
                utl_dbl_grid_data_start(g) + (i + 2) * 6 + (j + 3));
    }
  // Row -1 is the second row and column -3 the first, so this write lands in block element 1 * 6 +
  // 0 = 6.
  d[-1][-3] = -7;
  EXPECT_EQ(utl_dbl_grid_data_start(g)[6], -7.);

  EXPECT_TRUE(utl_grid_is_in_domain(g, -2, -3));
  EXPECT_TRUE(utl_grid_is_in_domain(g, 1, 2));
  EXPECT_FALSE(utl_grid_is_in_domain(g, 2, 0));
  EXPECT_FALSE(utl_grid_is_in_domain(g, 0, -4));
  // An index at the far end of the 64-bit range must count as outside and not wrap into the
  // domain.
  EXPECT_FALSE(utl_grid_is_in_domain(g, G_MININT64, 0));

  utl_grid_reindex(g, 0, 0);
  EXPECT_EQ(utl_grid_data(g), table);
  EXPECT_EQ(utl_grid_x(g), x);
  EXPECT_EQ(utl_dbl_grid_data(g)[3][5], 35.);
  utl_grid_destroy(g, TRUE);
}

TEST(GridIndexing, IntegerGridsUseFourByteElements) {
  Utl_int_grid *g = utl_grid_malloc(2, 3, sizeof(gint32));
  utl_grid_reindex(g, -1, 5);
  utl_int_grid_set_val(g, 0, 7, -42);
  EXPECT_EQ(utl_int_grid_val(g, 0, 7), -42);
  // Row 0 is one past low_x and column 7 two past low_y, so the block position is 1 * 3 + 2 = 5.
  EXPECT_EQ(static_cast<gint32 *>(utl_grid_data_start(g))[5], -42);
  EXPECT_EQ(static_cast<gint32 **>(static_cast<void *>(utl_grid_data(g)))[0][7], -42);
  EXPECT_EQ(utl_grid_el_size(g), 4);
  utl_grid_destroy(g, TRUE);
}

TEST(GridResize, KeepsEveryValueAtItsIndicesUnderNegativeBounds) {
  Utl_dbl_grid *g = numbered_grid(3, 4, -3, -4);
  // With two columns instead of four, the rows start at other places in the block, so the kept
  // values have to move. Indices -3 to -1 hold the old rows, and the new rows 0 and 1 are zero.
  utl_grid_resize(g, 5, 2);  // more rows, fewer columns
  ASSERT_EQ(utl_grid_n_x(g), 5);
  ASSERT_EQ(utl_grid_n_y(g), 2);
  EXPECT_EQ(utl_grid_low_x(g), -3);
  EXPECT_EQ(utl_grid_low_y(g), -4);
  for (gint64 i = -3; i < 2; ++i)
    for (gint64 j = -4; j < -2; ++j)
      EXPECT_EQ(utl_dbl_grid_data(g)[i][j], i < 0 ? (double)(10 * (i + 3) + (j + 4)) : 0.);
  EXPECT_EQ(utl_grid_x(g)[-1], 102.);
  EXPECT_EQ(utl_grid_x(g)[1], 0.);

  // Shrinking to no rows drops the elements for good: growing again gives zeros, not the former
  // values. The bounds survive, as the indices (-1, -3) below show.
  utl_grid_resize(g, 0, 2);
  EXPECT_EQ(utl_grid_data(g), nullptr);
  EXPECT_EQ(utl_grid_x_start(g), nullptr);
  utl_grid_resize(g, 3, 2);
  EXPECT_EQ(utl_grid_n_el(g), 6);
  EXPECT_EQ(utl_dbl_grid_val(g, -1, -3), 0.);
  utl_dbl_grid_set_val(g, -1, -3, 5);
  EXPECT_EQ(utl_dbl_grid_data(g)[-1][-3], 5.);

  // A negative size is reported and the grid comes back unchanged.
  CaptureStderr();
  EXPECT_EQ(utl_grid_resize(g, -1, 2), g);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (n_x >= 0 && n_y >= 0)"));
  EXPECT_EQ(utl_grid_n_x(g), 3);
  EXPECT_EQ(utl_grid_resize(NULL, 1, 1), nullptr);
  utl_grid_destroy(g, TRUE);
}

TEST(GridResize, AddRowAndColumn) {
  Utl_dbl_grid *g = numbered_grid(3, 2, 0, 0);
  const double v = 9;
  // A column takes a pointer to a single value, which is repeated in every row, while a row takes
  // one value per column.
  utl_grid_add_column(g, &v);
  ASSERT_EQ(utl_grid_n_y(g), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(utl_dbl_grid_val(g, i, 0), 10. * i);
    EXPECT_EQ(utl_dbl_grid_val(g, i, 1), 10. * i + 1);
    EXPECT_EQ(utl_dbl_grid_val(g, i, 2), 9.);
  }
  const double row[3] = {7, 8, 9};
  utl_grid_add_row(g, row);
  // NULL in place of the values gives a row of zeros.
  utl_grid_add_row(g, NULL);
  ASSERT_EQ(utl_grid_n_x(g), 5);
  EXPECT_EQ(utl_dbl_grid_val(g, 3, 1), 8.);
  EXPECT_EQ(utl_dbl_grid_val(g, 4, 2), 0.);
  EXPECT_EQ(utl_dbl_grid_val(g, 2, 2), 9.);

  // Growing from nothing.
  Utl_dbl_grid *e = utl_grid_malloc(0, 0, 8);
  // The column has to come first: it makes the grid 0 by 1, so the row added next reads exactly
  // one value from v.
  utl_grid_add_column(e, &v);
  utl_grid_add_row(e, &v);
  EXPECT_EQ(utl_grid_n_el(e), 1);
  EXPECT_EQ(utl_dbl_grid_val(e, 0, 0), 9.);

  // A NULL grid is reported and answered with NULL, without a crash.
  CaptureStderr();
  EXPECT_EQ(utl_grid_add_row(NULL, row), nullptr);
  EXPECT_EQ(utl_grid_set_x_lin(NULL, 0, 1), nullptr);
  EXPECT_EQ(utl_grid_set_y_lin(NULL, 0, 1), nullptr);
  const std::string err = GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("requirement failed : (g)\n"));
  utl_grid_destroy(g, TRUE);
  utl_grid_destroy(e, TRUE);
}

TEST(GridTranspose, ExchangesElementsCoordinatesAndBounds) {
  // Wide, square, single-row and single-column shapes, with bounds that differ in most cases so
  // that a missed exchange shows.
  struct Case {
    gint64 n_x, n_y, low_x, low_y;
  } cases[] = {{2, 3, 1, -1}, {3, 3, -3, -3}, {1, 4, 0, 2}, {4, 1, -4, 0}};
  for (const Case &c : cases) {
    Utl_dbl_grid *g = numbered_grid(c.n_x, c.n_y, c.low_x, c.low_y);
    // The transpose overwrites g, so the expected values come from a copy taken before it.
    Utl_dbl_grid *old = utl_grid_dup(g);
    void *block = utl_grid_data_start(g);
    utl_grid_transpose(g);
    ASSERT_EQ(utl_grid_n_x(g), c.n_y);
    ASSERT_EQ(utl_grid_n_y(g), c.n_x);
    EXPECT_EQ(utl_grid_low_x(g), c.low_y);
    EXPECT_EQ(utl_grid_low_y(g), c.low_x);
    // The same address as before: the elements are rearranged within their own block.
    EXPECT_EQ(utl_grid_data_start(g), block);
    double **d = utl_dbl_grid_data(g);
    for (gint64 i = c.low_x; i < c.low_x + c.n_x; ++i) {
      EXPECT_EQ(utl_grid_y(g)[i], utl_grid_x(old)[i]);
      for (gint64 j = c.low_y; j < c.low_y + c.n_y; ++j) {
        EXPECT_EQ(d[j][i], utl_dbl_grid_val(old, i, j)) << c.n_x << "x" << c.n_y;
        EXPECT_EQ(utl_grid_x(g)[j], utl_grid_y(old)[j]);
      }
    }
    utl_grid_destroy(g, TRUE);
    utl_grid_destroy(old, TRUE);
  }

  // Any element size: a grid of 3-byte elements.
  Utl_grid *b = utl_grid_malloc(2, 3, 3);
  for (int k = 0; k < 18; ++k) static_cast<guint8 *>(utl_grid_data_start(b))[k] = (guint8)k;
  utl_grid_transpose(b);
  // The result has three rows of two elements, so (1, 0) is element 2 at byte 6 and (0, 1) is
  // element 1 at byte 3.
  const guint8 *t = static_cast<guint8 *>(utl_grid_data_start(b));
  // New (1, 0) is old (0, 1): bytes 3..5.
  EXPECT_EQ(std::vector<int>(t + 6, t + 9), (std::vector<int>{3, 4, 5}));
  // New (0, 1) is old (1, 0): bytes 9..11.
  EXPECT_EQ(std::vector<int>(t + 3, t + 6), (std::vector<int>{9, 10, 11}));
  utl_grid_destroy(b, TRUE);

  // Even without elements the sizes change places.
  Utl_grid *e = utl_grid_malloc(0, 3, 8);
  utl_grid_transpose(e);
  EXPECT_EQ(utl_grid_n_x(e), 3);
  EXPECT_EQ(utl_grid_n_y(e), 0);
  utl_grid_destroy(e, TRUE);
}

TEST(GridDump, RoundTripWithNegativeBoundsAndExactLayout) {
  Utl_dbl_grid *g = numbered_grid(3, 4, -3, -4);
  gint64 written = 0;
  const std::string bytes = dump_to_string(g, &written);
  // The return value counts elements, not bytes.
  EXPECT_EQ(written, 12);
  // The stream holds the header of 40 bytes, 3 row coordinates from byte 40, 4 column coordinates
  // from byte 64 and 12 elements from byte 96, 192 bytes in all.
  ASSERT_EQ(bytes.size(), 5 * 8 + (3 + 4) * 8 + 12 * 8u);
  EXPECT_EQ(bytes.substr(0, 40), header({3, 4, 8, -3, -4}));
  double v[3];
  memcpy(v, bytes.data() + 40, 8);        // first row coordinate
  memcpy(v + 1, bytes.data() + 64, 8);    // first column coordinate
  memcpy(v + 2, bytes.data() + 96, 8);    // element (low_x, low_y)
  EXPECT_EQ(std::vector<double>(v, v + 3), (std::vector<double>{100, 200, 0}));
  // With four columns, the element in row 1, column 1 is number 1 * 4 + 1 = 5 in the block, and
  // its value is 10 + 1.
  memcpy(v, bytes.data() + 96 + 5 * 8, 8);
  EXPECT_EQ(v[0], 11.);  // block order: (r 1, c 1) is the sixth element

  for (Utl_grid *h : {load_from_string(bytes), load_from_pipe(bytes)}) {
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(utl_grid_cmp(g, h));
    // The bounds need their own checks, because utl_grid_cmp ignores them.
    EXPECT_EQ(utl_grid_low_x(h), -3);
    EXPECT_EQ(utl_grid_low_y(h), -4);
    EXPECT_EQ(utl_grid_el_size(h), 8);
    // Index (-1, -1) is row 2, column 3 counted from 0, hence 23.
    EXPECT_EQ(utl_dbl_grid_data(h)[-1][-1], 23.);
    EXPECT_EQ(utl_grid_x(h)[-1], 102.);
    utl_grid_destroy(h, TRUE);
  }
  utl_grid_destroy(g, TRUE);
}

TEST(GridDump, IntegerGridsAndConsecutiveGridsInOneStream) {
  Utl_int_grid *a = utl_grid_malloc(2, 2, 4);
  utl_grid_set_x_lin(a, 0.5, 1);
  for (int k = 0; k < 4; ++k) static_cast<gint32 *>(utl_grid_data_start(a))[k] = -k;
  Utl_grid *b = utl_grid_malloc(0, 3, 8);
  utl_grid_set_y_lin(b, 1, 1);

  char *buf = NULL;
  size_t len = 0;
  FILE *fp = open_memstream(&buf, &len);
  EXPECT_EQ(utl_grid_dump(fp, a), 4);
  EXPECT_EQ(utl_grid_dump(fp, b), 0);
  // buf and len are only up to date once the stream is flushed or closed, and buf is then released
  // with free.
  fclose(fp);
  // The first grid takes 40 + 32 + 16 = 88 bytes. The second has no rows but still stores its
  // three column coordinates: 40 + 24 = 64.
  EXPECT_EQ(len, 40 + 4 * 8 + 4 * 4 + 40 + 3 * 8u);

  fp = fmemopen(buf, len, "rb");
  // Loading must stop right behind the last element, or the grid that follows would be read from
  // the wrong place.
  Utl_grid *a2 = utl_grid_load(fp);
  Utl_grid *b2 = utl_grid_load(fp);
  EXPECT_EQ(utl_grid_load(fp), nullptr);  // end of stream
  fclose(fp);
  free(buf);
  ASSERT_NE(a2, nullptr);
  ASSERT_NE(b2, nullptr);
  EXPECT_TRUE(utl_grid_cmp(a, a2));
  EXPECT_EQ(utl_int_grid_val(a2, 1, 1), -3);
  EXPECT_EQ(utl_grid_x_start(a2)[1], 1.5);
  EXPECT_TRUE(utl_grid_cmp(b, b2));
  EXPECT_EQ(utl_grid_y_start(b2)[2], 3.);
  for (Utl_grid *g : {a, b, a2, b2}) utl_grid_destroy(g, TRUE);
}

TEST(GridDump, ShortOrCorruptStreamsGiveNull) {
  Utl_dbl_grid *g = numbered_grid(2, 3, -2, -3);
  gint64 written = 0;
  const std::string bytes = dump_to_string(g, &written);
  utl_grid_destroy(g, TRUE);
  // Cuts the 128 bytes at every length short of the whole, so the stream ends once inside each
  // header field, coordinate and element.
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_EQ(load_from_string(bytes.substr(0, n)), nullptr) << n << " bytes";
    EXPECT_EQ(load_from_pipe(bytes.substr(0, n)), nullptr) << n << " bytes";
  }

  // The coordinates and elements of a good 2 by 3 grid, put behind each bad header so that the
  // header alone is the reason for refusal.
  const std::string rest = bytes.substr(40);
  const std::vector<std::vector<gint64>> bad = {
      {-1, 3, 8, 0, 0},                    // negative size
      {2, 3, 0, 0, 0},                     // element size below 1
      {G_MAXINT64 / 2, 3, 8, 0, 0},        // product overflows
      {G_MAXINT32, G_MAXINT32, 8, 0, 0},   // far more than the stream holds
      {2, 3, 8, G_MAXINT32, 0},            // last row index beyond 32 bits
      {2, 3, 8, 0, (gint64)G_MININT32 - 1},
  };
  // The pipe matters here because its length cannot be found by seeking, so an oversized header
  // has to be caught in another way.
  for (const auto &h : bad) {
    EXPECT_EQ(load_from_string(header(h) + rest), nullptr) << h[0] << " " << h[2] << " " << h[3];
    EXPECT_EQ(load_from_pipe(header(h) + rest), nullptr) << h[0] << " " << h[2] << " " << h[3];
  }
  // The huge element size is harmless, as zero columns make the block zero bytes long. The eight
  // bytes after the header are the one row coordinate.
  Utl_grid *ok = load_from_string(header({1, 0, G_MAXINT64, 0, 0}) + std::string(8, '\0'));
  ASSERT_NE(ok, nullptr);  // one row, no columns: only its coordinate is stored
  utl_grid_destroy(ok, TRUE);
}

TEST(GridCopy, CopiesGiveSourceBoundsAndMismatchesLeaveDestination) {
  Utl_dbl_grid *src = numbered_grid(2, 3, -2, -3);
  Utl_dbl_grid *dest = utl_grid_malloc(2, 3, 8);
  // Copies the elements and the bounds but not the coordinates, which the next checks tell apart;
  // utl_grid_copy below brings those over as well.
  utl_grid_copy_data(dest, src);
  EXPECT_TRUE(utl_grid_cmp_data(dest, src));
  EXPECT_FALSE(utl_grid_cmp_x_data(dest, src));
  EXPECT_EQ(utl_grid_low_x(dest), -2);
  EXPECT_EQ(utl_dbl_grid_val(dest, -1, -1), 12.);
  utl_grid_copy(dest, src);
  EXPECT_TRUE(utl_grid_cmp(dest, src));
  EXPECT_EQ(utl_grid_y(dest)[-3], 200.);
  EXPECT_EQ(utl_dbl_grid_val(src, -1, -1), 12.);

  Utl_dbl_grid *dup = utl_grid_dup(src);
  EXPECT_TRUE(utl_grid_cmp(dup, src));
  EXPECT_NE(utl_grid_data_start(dup), utl_grid_data_start(src));
  EXPECT_EQ(utl_grid_low_y(dup), -3);
  EXPECT_EQ(utl_grid_dup(NULL), nullptr);

  // Differs from src in rows and element size but not in columns, so the messages must name the
  // first two and leave out n_y.
  Utl_dbl_grid *small = utl_grid_malloc(1, 3, 4);
  CaptureStderr();
  EXPECT_EQ(utl_grid_copy(small, src), small);
  utl_grid_copy_data(small, src);
  const std::string err = GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("requirement failed : (src->n_x == dest->n_x)\n"));
  EXPECT_THAT(err, HasSubstr("requirement failed : (src->el_size == dest->el_size)\n"));
  EXPECT_THAT(err, Not(HasSubstr("(src->n_y == dest->n_y)")));
  // A refused copy changes neither the bounds nor the elements of the destination.
  EXPECT_EQ(utl_grid_low_x(small), 0);
  EXPECT_EQ(utl_int_grid_val(small, 0, 2), 0);
  for (Utl_grid *g : {src, dest, dup, small}) utl_grid_destroy(g, TRUE);
}

TEST(GridCompare, SizesBlocksCoordinatesAndTolerance) {
  Utl_dbl_grid *a = numbered_grid(2, 3, 0, 0);
  Utl_dbl_grid *b = numbered_grid(2, 3, 5, -5);  // bounds are not compared
  EXPECT_TRUE(utl_grid_cmp(a, b));
  // utl_grid_x_start counts from 0, so [1] is the last of the two rows whatever the bounds are.
  utl_grid_x_start(b)[1] += 1;  // last row coordinate differs
  EXPECT_FALSE(utl_grid_cmp_x_data(a, b));
  EXPECT_TRUE(utl_grid_cmp_y_data(a, b));
  EXPECT_FALSE(utl_grid_cmp(a, b));
  EXPECT_TRUE(utl_grid_cmp_data(a, b));

  // Bounds (5, -5) turn row 1, column 2 into (6, -3).
  utl_dbl_grid_set_val(b, 6, -3, 12.1);  // (1, 2): 12 in a
  EXPECT_FALSE(utl_grid_cmp_data(a, b));
  // 12.1 - 12 is not exactly 0.1 in doubles, so the tolerance gets a little room for rounding.
  EXPECT_TRUE(utl_dbl_grid_cmp(a, b, 0.1 + 1e-12));
  EXPECT_FALSE(utl_dbl_grid_cmp(a, b, 0.05));
  EXPECT_FALSE(utl_dbl_grid_cmp(a, b, 0));
  // A NaN is not within any distance of a number, so even a huge tolerance must not accept it.
  utl_dbl_grid_set_val(b, 6, -3, NAN);
  EXPECT_FALSE(utl_dbl_grid_cmp(a, b, 1e9));

  // Has as many elements as a but another shape, while i4 has the same shape with smaller
  // elements; neither counts as the same size.
  Utl_grid *c = utl_grid_malloc(3, 2, 8);
  Utl_grid *i4 = utl_grid_malloc(2, 3, 4);
  EXPECT_FALSE(utl_grid_is_same_size(a, c));
  EXPECT_FALSE(utl_grid_is_same_size(a, i4));
  EXPECT_FALSE(utl_dbl_grid_cmp(a, c, 1));
  EXPECT_TRUE(utl_grid_is_compatible(a, b));
  EXPECT_FALSE(utl_grid_is_compatible(a, NULL));

  // Two empty grids of the same shape are equal, as there is nothing in them to differ.
  Utl_grid *e1 = utl_grid_malloc(0, 4, 8), *e2 = utl_grid_malloc(0, 4, 8);
  EXPECT_TRUE(utl_dbl_grid_cmp(e1, e2, 0.5));
  EXPECT_TRUE(utl_grid_cmp(e1, e2));
  for (Utl_grid *g : {a, b, c, i4, e1, e2}) utl_grid_destroy(g, TRUE);
}

TEST(GridPrint, RowByRowFromTheLowestIndex) {
  char *buf = NULL;
  size_t len = 0;
  FILE *fp = open_memstream(&buf, &len);
  Utl_dbl_grid *g = numbered_grid(2, 3, -1, -1);
  Utl_dbl_grid *rows_only = utl_grid_malloc(2, 0, 8);
  Utl_dbl_grid *empty = utl_grid_malloc(0, 0, 8);
  // The result counts characters: 7 for "0 1 2 " with its line end and 10 for the second row. A
  // row without columns still prints its line end, so the next grid gives 2.
  EXPECT_EQ(utl_dbl_grid_fprintf(fp, "%g ", g), 17);
  EXPECT_EQ(utl_dbl_grid_fprintf(fp, "%g ", rows_only), 2);
  EXPECT_EQ(utl_dbl_grid_fprintf(fp, "%g ", empty), 0);
  CaptureStderr();
  // A missing stream, format or grid is reported, prints nothing and returns 0.
  EXPECT_EQ(utl_dbl_grid_fprintf(NULL, "%g", g), 0);
  EXPECT_EQ(utl_dbl_grid_fprintf(fp, NULL, g), 0);
  EXPECT_EQ(utl_dbl_grid_fprintf(fp, "%g", NULL), 0);
  const std::string err = GetCapturedStderr();
  fclose(fp);
  EXPECT_EQ(std::string(buf, len), "0 1 2 \n10 11 12 \n\n\n");
  free(buf);
  EXPECT_THAT(err, HasSubstr("requirement failed : (fp)\n"));
  EXPECT_THAT(err, HasSubstr("requirement failed : (format)\n"));
  EXPECT_THAT(err, HasSubstr("requirement failed : (g)\n"));
  for (Utl_grid *x : {g, rows_only, empty}) utl_grid_destroy(x, TRUE);
}

TEST(GridIds, IdsAndIndexPairs) {
  // Ids number the elements row by row, as i * n_y + j, so only the number of columns is needed to
  // go back.
  for (gint64 n_y : {1, 3, 7})
    for (gint64 i = 0; i < 4; ++i)
      for (gint64 j = 0; j < n_y; ++j) {
        EXPECT_EQ(utl_grid_sub_to_id(n_y, i, j), i * n_y + j);
        EXPECT_TRUE(utl_ind_2_cmp(utl_grid_id_to_sub(n_y, utl_grid_sub_to_id(n_y, i, j)),
                                  utl_ind_2_create((gint32)i, (gint32)j)));
      }
  // -7 / 5 truncates to -1 with remainder -2, and -1 * 5 - 2 gives -7 again. Rounding down would
  // give (-2, 3) instead.
  Utl_ind_2 t = utl_grid_id_to_sub(5, -7);  // truncating division
  EXPECT_EQ(t.i, -1);
  EXPECT_EQ(t.j, -2);
  CaptureStderr();
  // Zero columns would mean a division by zero, so the call reports it and returns a pair with i =
  // -1.
  t = utl_grid_id_to_sub(0, 3);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (n_y > 0)"));
  EXPECT_EQ(t.i, -1);

  // The pair must fill one 64-bit word without padding: on a little-endian machine i is the low
  // half and j the high half.
  static_assert(sizeof(Utl_ind_2) == 8);
  Utl_ind_2 p = utl_ind_2_create(-3, 9);
  guint64 word;
  memcpy(&word, &p, 8);
  EXPECT_EQ((gint32)(word & 0xffffffffu), -3);
  EXPECT_EQ((gint32)(word >> 32), 9);
  EXPECT_FALSE(utl_ind_2_cmp(p, utl_ind_2_create(-3, 8)));

  // With NULL as target the copy is allocated and must be released with g_free; otherwise the
  // given target is filled and returned.
  Utl_ind_2 *copy = utl_ind_2_dup(&p, NULL);
  EXPECT_TRUE(utl_ind_2_cmp(*copy, p));
  Utl_ind_2 other = utl_ind_2_create(0, 0);
  EXPECT_EQ(utl_ind_2_dup(&p, &other), &other);
  EXPECT_TRUE(utl_ind_2_cmp(other, p));
  g_free(copy);
}

TEST(GridData, TakingOverCallerTablesAndBlocks) {
  double **rows = g_new(double *, 2);
  rows[0] = g_new0(double, 6);
  // The second row begins right after the three elements of the first, which makes the two rows
  // one block the grid can take over.
  rows[1] = rows[0] + 3;
  rows[1][2] = 4;
  Utl_dbl_grid *g = utl_dbl_grid_new_set(2, 3, rows);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(utl_dbl_grid_val(g, 1, 2), 4.);
  EXPECT_EQ(utl_grid_x_start(g)[1], 0.);
  EXPECT_EQ(utl_dbl_grid_data_start(g), rows[0]);
  // By now rows belongs to g, so a refused call must not release or change it.
  EXPECT_EQ(utl_dbl_grid_new_set(-1, 3, rows), nullptr);
  EXPECT_EQ(utl_dbl_grid_new_set(2, 3, NULL), nullptr);

  // Rows allocated one by one cannot make a grid's block.
  double *apart[2] = {g_new0(double, 3), g_new0(double, 3)};
  CaptureStderr();
  EXPECT_EQ(utl_dbl_grid_new_set(2, 3, apart), nullptr);
  // The refused table stays with the caller, who frees its rows below, and g keeps the data it
  // had.
  EXPECT_EQ(utl_grid_set_data(g, reinterpret_cast<void **>(apart)), g);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("(rows lie one after another in one block)"));
  EXPECT_EQ(utl_dbl_grid_val(g, 1, 2), 4.);
  g_free(apart[0]);
  g_free(apart[1]);

  // A new table goes in as if the bounds were (0, 0); the bounds stay.
  utl_grid_reindex(g, -2, 4);
  void **fresh = g_new(void *, 2);
  fresh[0] = g_new0(double, 6);
  fresh[1] = static_cast<double *>(fresh[0]) + 3;
  // Block element 3 is row 1, column 0 counted from 0, which the bounds (-2, 4) turn into (-1, 4).
  static_cast<double *>(fresh[0])[3] = 8;
  utl_grid_set_data(g, fresh);
  EXPECT_EQ(utl_dbl_grid_data(g)[-1][4], 8.);
  EXPECT_EQ(utl_grid_low_x(g), -2);

  double *block = g_new0(double, 6);
  // Block element 5 is row 1, column 2, reached as (-1, 6). Here the grid receives a bare block,
  // not a row table.
  block[5] = 3;
  utl_grid_borrow_data(g, block);
  EXPECT_EQ(utl_dbl_grid_data(g)[-1][6], 3.);
  EXPECT_EQ(utl_dbl_grid_data_start(g), block);

  // Drops the coordinates along with the elements and sets the bounds back to 0; the grid itself
  // still has to be destroyed.
  utl_grid_free_data(g, TRUE);
  EXPECT_EQ(utl_grid_data(g), nullptr);
  EXPECT_EQ(utl_grid_x_start(g), nullptr);
  EXPECT_EQ(utl_grid_low_x(g), 0);
  utl_grid_free_data(NULL, TRUE);
  utl_grid_destroy(g, TRUE);
  EXPECT_EQ(utl_grid_destroy(NULL, TRUE), nullptr);

  // Destroyed without its data, a grid leaves the block to its other holder.
  Utl_dbl_grid *h = utl_grid_malloc(2, 2, 8);
  double *kept = utl_dbl_grid_data_start(h);
  utl_grid_destroy(h, FALSE);
  // Writing after the grid is gone shows that the block is still alive. It is released with
  // g_free.
  kept[3] = 1;
  g_free(kept);
}

// The start value belongs to the lowest index, not to index 0: with rows from -1, x[1] is 10 + 2 *
// -2.5 = 5.
TEST(GridCoordinates, LinearFillFromTheLowestIndex) {
  Utl_dbl_grid *g = utl_grid_malloc(3, 2, 8);
  utl_grid_reindex(g, -1, 7);
  utl_grid_set_x_lin(g, 10, -2.5);
  utl_grid_set_y_lin(g, 0, 4);
  EXPECT_EQ(utl_grid_x(g)[-1], 10.);
  EXPECT_EQ(utl_grid_x(g)[1], 5.);
  EXPECT_EQ(utl_grid_y(g)[8], 4.);
  Utl_grid *e = utl_grid_malloc(0, 0, 8);
  // With no coordinates to fill, the call does nothing and still returns the grid.
  EXPECT_EQ(utl_grid_set_x_lin(e, 0, 1), e);
  utl_grid_destroy(e, TRUE);
  utl_grid_destroy(g, TRUE);
}
