/*
 * Checks the readers of bathymetry, sea-level and floor files, and the built-in default floors,
 * through small inputs whose results can be worked out by hand. Each file test writes a text or
 * binary file, passes its name to one reader, and compares either the returned values or the exact
 * error. The tests share one error pointer held by the fixture. It has to be NULL before a read
 * that is meant to work, because the readers refuse to start with an error already set, so the
 * helpers clear it after checking it. A last test feeds random text and bytes to the same file
 * readers and asks only that result and error agree.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bsn.h"
#include "varrow_test.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using varrow_test::write_file;

namespace {

// Bytes of 32-bit integers and doubles in host order or big-endian.
struct Bytes {
  // Builds the contents of a binary file field by field. Without big_endian the bytes stay in the
  // order of the machine that runs the test.
  explicit Bytes(bool big_endian) : big(big_endian) {}
  bool big;
  std::string s;
  // Returns the object itself so that fields chain in file order. A chain may start from a
  // temporary, since the string s is copied out before the temporary ends.
  Bytes &i32(gint32 v) {
    guint32 u;
    memcpy(&u, &v, 4);
    // GUINT32_TO_BE swaps the bytes on a little-endian host and does nothing on a big-endian one,
    // so the output is big-endian on both.
    if (big) u = GUINT32_TO_BE(u);
    s.append(reinterpret_cast<const char *>(&u), 4);
    return *this;
  }
  Bytes &dbl(double v) {
    // The bits are moved into an integer first, because the byte-order macros work on integers;
    // passing the double itself would convert its value instead of swapping its bytes.
    guint64 u;
    memcpy(&u, &v, 8);
    if (big) u = GUINT64_TO_BE(u);
    s.append(reinterpret_cast<const char *>(&u), 8);
    return *this;
  }
};

// Copies row i, the n_y values along y at one x, so the vector stays valid after the grid is
// destroyed and can be given to the gmock matchers.
std::vector<double> row_of(const Utl_dbl_grid *g, gint i) {
  const double *r = static_cast<const double *>(utl_grid_row(g, i));
  return std::vector<double>(r, r + utl_grid_n_y(g));
}

// Fixture of the file tests: adds one GError to the temporary-directory fixture, and the means to
// check and reset it between reads.
class Bathy : public varrow_test::TempDir {
 protected:
  void TearDown() override {
    // Some tests end with an error still set, such as those whose last read is of a missing file.
    // It is freed here before the base class's own cleanup, which this override has to call
    // itself.
    g_clear_error(&error);
    TempDir::TearDown();
  }
  // Expects the error of the domain and code with exactly this message.
  void expect_error(int code, const std::string &message) {
    // A failing ASSERT leaves only this helper, not the test that called it; it stops the lines
    // below from following a NULL pointer.
    ASSERT_NE(error, nullptr) << "expected: " << message;
    EXPECT_EQ(error->domain, BSN_CUBE_ERROR);
    EXPECT_EQ(error->code, code);
    // One side is a std::string, so this compares the text and not the pointers. The trailing
    // newline that some messages have counts too.
    EXPECT_EQ(error->message, message);
    // Resets the pointer so that the next case of a table starts without an error; with one left
    // set, the next reader would return at once.
    g_clear_error(&error);
  }
  GError *error = NULL;
};

// ---- 2-D bathymetry ----

TEST_F(Bathy, ProfileIsResampledFromItsFirstPosition) {
  // The second row uses a semicolon and the others commas: both separate values, and the comment
  // line is skipped. The elevation falls by 1 m every 100 m, so at a spacing of 100 column j
  // should hold -j.
  write_file("profile.csv", "# position, elevation\n0, 0\n5000; -50\n10000, -100\n");
  Utl_dbl_grid *g = bsn_bathy_grid_scan_1d_ascii("profile.csv", 1, 100, &error);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(utl_grid_n_x(g), 1);
  // The range 10000 divided by the spacing 100 gives 100 columns, placed at 0 to 9900. The last
  // point of the file, at 10000, gets no column of its own.
  ASSERT_EQ(utl_grid_n_y(g), 100);
  EXPECT_DOUBLE_EQ(utl_grid_y_start(g)[99], 9900);
  EXPECT_DOUBLE_EQ(utl_dbl_grid_val(g, 0, 99), -99);
  EXPECT_DOUBLE_EQ(utl_dbl_grid_val(g, 0, 37), -37);
  utl_grid_destroy(g, TRUE);

  // A profile may start before 0; the columns start there.
  write_file("profile.csv", "-250, 10\n1000, -15\n");
  g = bsn_bathy_grid_scan_1d_ascii("profile.csv", 1, 500, &error);
  ASSERT_NE(g, nullptr);
  // The range is 1250 m, which holds 2.5 columns of 500 m; the half column is dropped.
  EXPECT_EQ(utl_grid_n_y(g), 2);
  EXPECT_DOUBLE_EQ(utl_grid_y_start(g)[0], -250);
  EXPECT_DOUBLE_EQ(utl_grid_y_start(g)[1], 250);
  EXPECT_DOUBLE_EQ(utl_dbl_grid_val(g, 0, 0), 10);
  // Column 1 lies at 250, 500 m after the first point: 10 - 25 * 500 / 1250 = 0. The slope is not
  // exact in binary, hence the tolerance.
  EXPECT_NEAR(utl_dbl_grid_val(g, 0, 1), 0, 1e-12);
  utl_grid_destroy(g, TRUE);
}

TEST_F(Bathy, BadProfilesNameTheFileAndTheFault) {
  // Each case gives the file's text, the y spacing, and the code and message expected. The spacing
  // is part of the case because some faults, such as too many columns, come from it and not from
  // the text: 100 m at 1e-9 m would be 1e11 columns.
  struct Case {
    const char *text;
    double dy;
    int code;
    const char *message;
  } cases[] = {
      {"0, 0, 1\n100, -1, 1\n", 10, 2, "p.csv: Bathymetry file does not contain 2 columns (found 3)\n"},
      {"0\n100\n", 10, 2, "p.csv: Bathymetry file does not contain 2 columns (found 1)\n"},
      {"0, 0\n", 10, 3, "p.csv: Bathymetry file contains only one data point\n"},
      {"0, 0\n100, -1\n100, -2\n", 10, 1,
       "p.csv: The position data must be monotonically increasing.\n"},
      {"10, 0\n100, -1\n", 10, 5, "p.csv: Insufficient range in position data.\n"},
      // A range shorter than one column, one of more columns than a cube
      // may have, and a spacing that is no spacing.
      {"0, 0\n5, -1\n", 10, 5,
       "p.csv: Insufficient range in position data: 0 m to 5 m holds no column at a y "
       "resolution of 10 m.\n"},
      {"0, 0\n100, -1\n", 1e-9, 15,
       "p.csv: 100000000000 columns from 0 m to 100 m at a y resolution of 1e-09 m: more than "
       "100000000 columns (the most a cube may have)\n"},
      // Text is never read as 0: a word, a header row, an empty field, a
      // short row, NaN; the lines are those of the file, comments counted.
      {"0, deep\n100, -1\n", 10, 16, "p.csv:1: Not a number: 'deep'"},
      {"distance, elevation\n0, 0\n100, -1\n", 10, 16, "p.csv:1: Not a number: 'distance'"},
      {"# profile\n0, 0\n\n100, \n", 10, 16, "p.csv:4: Not a number: ''"},
      {"0, 0\n50\n100, -1\n", 10, 16, "p.csv:2: 1 values where the first row has 2"},
      {"/* two\nlines */ 0, 0\n100, nan\n", 10, 16, "p.csv:3: Not a number: 'nan'"},
      {"0, 0\n100, -1\n", 0, 5, "p.csv: The grid spacing must be positive (found 0)\n"},
      // Elevations within 1e5 m of the datum; huge counts print short.
      {"0, 0\n100, 1e300\n", 10, 18,
       "p.csv:2: elevation 1e300 m is out of range: it must lie within -100000 m and 100000 m"},
      {"0, -100001\n100, -1\n", 10, 18,
       "p.csv:1: elevation -100001 m is out of range: it must lie within -100000 m and 100000 m"},
      {"0, 0\n100, -1\n", 1e-300, 15,
       "p.csv: 1e+302 columns from 0 m to 100 m at a y resolution of 1e-300 m: more than "
       "100000000 columns (the most a cube may have)\n"},
  };
  for (const Case &c : cases) {
    write_file("p.csv", c.text);
    // The case's text is printed on failure, since the cases share this line.
    EXPECT_EQ(bsn_bathy_grid_scan_1d_ascii("p.csv", 1, c.dy, &error), nullptr) << c.text;
    expect_error(c.code, c.message);
  }

  // The error of the missing file is left set on purpose: the calls that follow need one.
  EXPECT_EQ(bsn_bathy_grid_scan_1d_ascii("missing.csv", 1, 10, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
  // An error already set: nothing is read and no second error is set.
  GError *first = error;
  // The file is now a good profile, so for the profile reader only the error already set can
  // explain a NULL result.
  write_file("p.csv", "0, 0\n100, -1\n");
  EXPECT_EQ(bsn_bathy_grid_scan_1d_ascii("p.csv", 1, 10, &error), nullptr);
  EXPECT_EQ(bsn_bathy_grid_scan_2d_ascii("p.csv", 1, 10, &error), nullptr);
  EXPECT_EQ(bsn_bathy_grid_scan_2d_binary("p.csv", 1, 10, &error), nullptr);
  gint n = 0;
  EXPECT_EQ(bsn_scan_sea_level_curve("p.csv", &n, &error), nullptr);
  double y[] = {0, 10};
  EXPECT_EQ(bsn_get_floor_sequence_2("p.csv", y, 2, &error), nullptr);
  EXPECT_EQ(bsn_get_floor_sequence_3("p.csv", 1, 1, &error), nullptr);
  // The array y stands in for the output too, which does no harm as the call is expected to return
  // 0 before it reads or writes anything.
  EXPECT_EQ(bsn_get_floor_vec("p.csv", y, 2, y, &error), 0);
  // Compares pointers: the same error object must still be there, neither replaced nor freed.
  EXPECT_EQ(error, first);
  g_clear_error(&error);

  // A NULL file name is reported through the error as a file error, like a name that does not
  // exist.
  EXPECT_EQ(bsn_bathy_grid_scan_1d_ascii(NULL, 1, 10, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
}

// ---- 3-D bathymetry ----

TEST_F(Bathy, TextGridRowsAreXAndValuesAreY) {
  write_file("grid.csv", "-1, -2, -3, -4\n-5; -6; -7; -8\n-9, -10, -11, -12\n");
  Utl_dbl_grid *g = bsn_bathy_grid_scan_2d_ascii("grid.csv", 100, 50, &error);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(utl_grid_n_x(g), 3);
  EXPECT_EQ(utl_grid_n_y(g), 4);
  // A line of the file becomes one x row: the second line is row 1. A transposed read would give
  // -2, -6, -10 here.
  EXPECT_THAT(row_of(g, 1), ElementsAre(-5, -6, -7, -8));
  // The arguments 100 and 50 are the x and y spacings, so row 2 starts at x = 200 and column 3 at
  // y = 150.
  EXPECT_DOUBLE_EQ(utl_grid_x_start(g)[2], 200);
  EXPECT_DOUBLE_EQ(utl_grid_y_start(g)[3], 150);
  utl_grid_destroy(g, TRUE);

  // Three columns are enough, so the single row is the only fault of this file; the next file has
  // enough rows and too few columns.
  write_file("grid.csv", "-1, -2, -3\n");
  EXPECT_EQ(bsn_bathy_grid_scan_2d_ascii("grid.csv", 1, 1, &error), nullptr);
  expect_error(6, "grid.csv: varrow-3d bathymetry needs more than 1 row\n");
  write_file("grid.csv", "-1, -2\n-3, -4\n");
  EXPECT_EQ(bsn_bathy_grid_scan_2d_ascii("grid.csv", 1, 1, &error), nullptr);
  expect_error(7,
               "grid.csv: varrow-3d bathymetry needs more than 2 columns (a profile is run in "
               "2-D mode: -2)\n");
  write_file("grid.csv", "-1, -2, -3, -4\n-5, -6, -7\n");
  EXPECT_EQ(bsn_bathy_grid_scan_2d_ascii("grid.csv", 1, 1, &error), nullptr);
  expect_error(16, "grid.csv:2: 3 values where the first row has 4");
  write_file("grid.csv", "-1, -2, -3\n-4, 2e5, -6\n");
  EXPECT_EQ(bsn_bathy_grid_scan_2d_ascii("grid.csv", 1, 1, &error), nullptr);
  expect_error(18, "grid.csv:2: elevation 2e5 m is out of range: it must lie within -100000 m "
                   "and 100000 m");
}

TEST_F(Bathy, BinaryGrid) {
  // The header is one integer, the number of values in a row. The number of rows is not stored: 6
  // values in rows of 3 make 2 rows.
  write_file("grid.bin", Bytes{false}.i32(3).dbl(1).dbl(2).dbl(3).dbl(4).dbl(5).dbl(6).s);
  Utl_dbl_grid *g = bsn_bathy_grid_scan_2d_binary("grid.bin", 10, 20, &error);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(utl_grid_n_x(g), 2);
  EXPECT_THAT(row_of(g, 1), ElementsAre(4, 5, 6));
  EXPECT_DOUBLE_EQ(utl_grid_x_start(g)[1], 10);
  EXPECT_DOUBLE_EQ(utl_grid_y_start(g)[2], 40);
  utl_grid_destroy(g, TRUE);

  // The contents are a std::string and not a C string, because integers and doubles hold zero
  // bytes that would end a C string early. In the truncated cases the row count is rounded up: 5
  // values in rows of 3 are taken as 2 rows, so 6 are expected, and a header alone still counts as
  // 1 row.
  struct Case {
    std::string bytes;
    int code;
    const char *message;
  } cases[] = {
      {Bytes{false}.i32(3).dbl(1).dbl(2).dbl(3).dbl(4).dbl(5).s, 9,
       "Bathymetry file is truncated: found 5 values but expeced 6 values (2*3)"},
      // Whole rows, and a few bytes of one more value.
      {Bytes{false}.i32(2).dbl(1).dbl(2).s + "abc", 9,
       "Bathymetry file is truncated: found 2 values but expeced 4 values (2*2)"},
      {Bytes{false}.i32(3).s, 9,
       "Bathymetry file is truncated: found 0 values but expeced 3 values (1*3)"},
      {"ab", 9, "b.bin: Bathymetry file is too short to hold its header"},
      // Fewer than one value a row is no grid (and no division by zero).
      {Bytes{false}.i32(0).dbl(1).s, 8, "b.bin: Bad grid dimension (n_y=0)"},
      {Bytes{false}.i32(-4).dbl(1).s, 8, "b.bin: Bad grid dimension (n_y=-4)"},
      // Elevations within 1e5 m of the datum, and numbers.
      {Bytes{false}.i32(2).dbl(1).dbl(2).dbl(3).dbl(-1e300).s, 18,
       "b.bin: elevation -1e+300 m of row 1, column 1 is out of range: it must lie within "
       "-100000 m and 100000 m"},
      {Bytes{false}.i32(2).dbl(NAN).dbl(2).s, 18,
       "b.bin: elevation nan m of row 0, column 0 is out of range: it must lie within -100000 m "
       "and 100000 m"},
  };
  for (const Case &c : cases) {
    write_file("b.bin", c.bytes);
    EXPECT_EQ(bsn_bathy_grid_scan_2d_binary("b.bin", 1, 1, &error), nullptr) << c.message;
    expect_error(c.code, c.message);
  }
}

// ---- Sea level ----

TEST_F(Bathy, SeaLevelCurve) {
  write_file("sl.csv", "-1000, 0\n0, -10\n5000, -40\n");
  gint n = 0;
  double **t = bsn_scan_sea_level_curve("sl.csv", &n, &error);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(n, 3);
  // The table has two rows of n values: t[0] holds the times and t[1] the levels at those times.
  EXPECT_THAT(std::vector<double>(t[0], t[0] + 3), ElementsAre(-1000, 0, 5000));
  EXPECT_THAT(std::vector<double>(t[1], t[1] + 3), ElementsAre(0, -10, -40));
  utl_free_void_2(reinterpret_cast<void **>(t));

  // The curve from 1 to 5 has two rows in increasing order and is still refused for its range,
  // whereas the good curve above runs across time 0.
  struct Case {
    const char *text;
    int code;
    const char *message;
  } cases[] = {
      {"0\n1\n", 2, "sl.csv: Sea-level curve does not contain 2 columns (found 1)\n"},
      {"0, 1\n", 3, "sl.csv: Sea-level curve contains only one data point\n"},
      {"0, 1\n5, 1\n2, 1\n", 1, "sl.csv: The time data must be monotonically increasing.\n"},
      {"1, 1\n5, 1\n", 5, "sl.csv: Insufficient range in time data.\n"},
      {"0, 1\nlater, 2\n", 16, "sl.csv:2: Not a number: 'later'"},
      // Levels within 1e5 m of the datum; times are not levels.
      {"0, 1\n300, 1e300\n", 18,
       "sl.csv:2: sea level 1e300 m is out of range: it must lie within -100000 m and 100000 m"},
  };
  for (const Case &c : cases) {
    write_file("sl.csv", c.text);
    EXPECT_EQ(bsn_scan_sea_level_curve("sl.csv", &n, &error), nullptr) << c.text;
    // n is still 3 from the good curve when the first case runs, so a failed read has to set the
    // count to 0 and not just leave it alone.
    EXPECT_EQ(n, 0);
    expect_error(c.code, c.message);
  }

  // A NULL count pointer is a mistake of the caller, not of the file: it is reported on stderr and
  // the result is NULL.
  CaptureStderr();
  EXPECT_EQ(bsn_scan_sea_level_curve("sl.csv", NULL, &error), nullptr);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (n_points)"));
}

// ---- Text floor sequences ----

TEST_F(Bathy, TextFloorSequenceIsInterpolatedAtTheCubePositions) {
  // The two labels differ in case and in the space before the colon, and both must be accepted.
  // The records have different positions and numbers of points, which is allowed because each is
  // interpolated separately.
  write_file("seq.txt",
             "/* floors of a 2-D run */\n"
             "[ time: 0 ]\n0, -10\n1000, -20\n"
             "[ Time : 500.5 ]\n-100, 0\n500, -5\n2000, -35\n");
  const double y[] = {0, 250, 1000};
  Utl_sequence *s = bsn_get_floor_sequence_2("seq.txt", y, 3, &error);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(error, nullptr);
  ASSERT_EQ(s->len, 2);
  EXPECT_THAT(s->t, ElementsAre(0, 500.5));
  const Utl_dbl_grid *g0 = static_cast<Utl_dbl_grid *>(s->data[0]);
  const Utl_dbl_grid *g1 = static_cast<Utl_dbl_grid *>(s->data[1]);
  EXPECT_EQ(utl_grid_n_x(g0), 1);
  EXPECT_THAT(row_of(g0, 0), ElementsAre(-10, -12.5, -20));
  // At y = 0 and 250 the floor lies 100 and 350 m along the 600 m from -100 to 500, which falls by
  // 5 m; at 1000 it is -5 - 30 * 500 / 1500 = -15. ElementsAre compares exactly, so the thirds are
  // written as expressions and not as rounded decimals.
  EXPECT_THAT(row_of(g1, 0), ElementsAre(-5 * 100. / 600, -5 * 350. / 600, -15));
  // The grid takes the positions passed in y, not those of the file's record.
  EXPECT_THAT(std::vector<double>(utl_grid_y_start(g1), utl_grid_y_start(g1) + 3),
              ElementsAre(0, 250, 1000));
  utl_destroy_sequence(s, TRUE);
}

TEST_F(Bathy, BadTextFloorSequencesGiveNoSequence) {
  const double y[] = {0, 100};
  struct Case {
    const char *text;
    int code;
    const char *message;
  } cases[] = {
      {"[ time: 0 ]\n0, 1\n100, 1\n[ age: 10 ]\n0, 1\n100, 1\n", 0,
       "Time label not found for record 2 in f.txt"},
      {"0, 1\n100, 1\n", 0, "Time label not found for record 1 in f.txt"},
      {"[ time: soon ]\n0, 1\n100, 1\n", 0, "Bad time value for record 1 in f.txt: soon"},
      {"[ time: 10 ]\n0, 1\n100, 1\n[ time: 10 ]\n0, 1\n100, 1\n", 1,
       "f.txt: The grid sequence must be monotonically increasing.\n"},
      {"[ time: 0 ]\n0, 1\n100, 1\n[ time: 10 ]\n0, 1, 2\n100, 1, 2\n", 2,
       "f.txt: Record number 2 does not contain 2 columns (found 3)\n"},
      {"[ time: 0 ]\n0, 1\n", 3, "f.txt: Record number 1 contains only one data point\n"},
      {"[ time: 0 ]\n0, 1\n100, x\n", 16, "f.txt:3: Not a number: 'x'"},
      {"[ time: 0 ] 0, 1\n100\n", 16, "f.txt:2: 1 values where the first row has 2"},
  };
  for (const Case &c : cases) {
    write_file("f.txt", c.text);
    EXPECT_EQ(bsn_get_floor_sequence_2("f.txt", y, 2, &error), nullptr) << c.text;
    expect_error(c.code, c.message);
  }
  EXPECT_EQ(bsn_get_floor_sequence_2("missing.txt", y, 2, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
}

// Here the second record can be parsed but not interpolated onto y: it ends at 90 while the
// columns reach 100, or its positions go back. The reader then returns the floors before it and
// sets the error as well, so a caller has to check both.
TEST_F(Bathy, TextFloorSequenceKeepsTheFloorsBeforeABadProfile) {
  const double y[] = {0, 100};
  struct Case {
    const char *text;
    int code;
    const char *message;
  } cases[] = {
      {"[ time: 0 ]\n0, -1\n100, -1\n[ time: 10 ]\n0, -1\n90, -1\n", 5,
       "f.txt (record 2): Insufficient range in position data: the record runs from 0 m to "
       "90 m, the columns of the basin's bathymetry from 0 m to 100 m.\n"},
      {"[ time: 0 ]\n0, -1\n100, -1\n[ time: 10 ]\n0, -1\n100, -1\n50, -1\n", 4,
       "f.txt (record 2): Position data not monotonically increasing.\n"},
  };
  for (const Case &c : cases) {
    write_file("f.txt", c.text);
    Utl_sequence *s = bsn_get_floor_sequence_2("f.txt", y, 2, &error);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->len, 1);
    EXPECT_THAT(s->t, ElementsAre(0));
    expect_error(c.code, c.message);
    utl_destroy_sequence(s, TRUE);
  }
}

// ---- Binary floor sequences ----

// A binary floor sequence of the given times, grid (i, j) at time t holding
// t + 1000 i + j.
std::string sequence_bytes(bool big, gint32 n_x, gint32 n_y, std::vector<double> times) {
  Bytes b{big};
  // The header holds n_y before n_x. Each record is then a time followed by the grid with y
  // running fastest, which makes 1 + n_x * n_y doubles.
  b.i32(n_y).i32(n_x);
  for (double t : times) {
    b.dbl(t);
    for (gint32 i = 0; i < n_x; ++i)
      for (gint32 j = 0; j < n_y; ++j) b.dbl(t + 1000. * i + j);
  }
  return b.s;
}

TEST_F(Bathy, BinaryFloorSequenceInEitherByteOrder) {
  for (bool big : {false, true}) {
    // The dimensions differ so that exchanging them would show, and the grid values tell i and j
    // apart: element (1, 0) at time 25 is 1025, while a transposed read would give 26.
    write_file("seq.bin", sequence_bytes(big, 100, 50, {0, 10, 25}));
    Utl_sequence *s = bsn_get_floor_sequence_3("seq.bin", 2, 3, &error);
    ASSERT_NE(s, nullptr) << big;
    EXPECT_EQ(error, nullptr);
    ASSERT_EQ(s->len, 3);
    EXPECT_THAT(s->t, ElementsAre(0, 10, 25));
    const Utl_dbl_grid *g = static_cast<Utl_dbl_grid *>(s->data[2]);
    EXPECT_EQ(utl_grid_n_x(g), 100);
    EXPECT_EQ(utl_grid_n_y(g), 50);
    EXPECT_EQ(utl_dbl_grid_val(g, 99, 49), 25 + 99000 + 49);
    EXPECT_EQ(utl_dbl_grid_val(g, 1, 0), 1025);
    // The arguments 2 and 3 are the x and y spacings: 99 * 2 = 198 and 49 * 3 = 147.
    EXPECT_DOUBLE_EQ(utl_grid_x_start(g)[99], 198);
    EXPECT_DOUBLE_EQ(utl_grid_y_start(g)[49], 147);
    utl_destroy_sequence(s, TRUE);
  }
}

TEST_F(Bathy, BadBinaryFloorSequences) {
  // The first case is cut 7 doubles before its end. A record has 5001 doubles, so only the first
  // is complete. A part of a record, even 4 bytes, makes the whole file an error, unlike the text
  // reader, which can keep earlier floors. In the case of 5 and 0, the 0 makes the reader swap
  // both numbers, and 5 with its bytes reversed is 83886080.
  struct Case {
    std::string bytes;
    int code;
    const char *message;
  } cases[] = {
      {sequence_bytes(true, 100, 50, {0, 10}).substr(0, 8 + 8 * (2 * 5001 - 7)), 9,
       "Sequence file is truncated (1 complete records found)"},
      {sequence_bytes(false, 3, 2, {0, 10}) + "abcd", 9,
       "Sequence file is truncated (2 complete records found)"},
      {sequence_bytes(false, 3, 2, {}), 9, "Sequence file is truncated (0 complete records found)"},
      {"abc", 9, "Sequence file is truncated (0 complete records found)"},
      // A dimension out of range in host order means big-endian, whatever
      // the other one holds.
      {Bytes{false}.i32(5).i32(0).s, 8, "Bad grid dimension (n_x=0, n_y=83886080)"},
      {Bytes{true}.i32(-2).i32(5).s, 8, "Bad grid dimension (n_x=5, n_y=-2)"},
      {sequence_bytes(false, 2, 2, {0, 10, 10}), 1,
       "Grid sequence not monotonically increasing (t[1]=10, t[2]=10)\n"},
  };
  for (const Case &c : cases) {
    write_file("seq.bin", c.bytes);
    EXPECT_EQ(bsn_get_floor_sequence_3("seq.bin", 1, 1, &error), nullptr) << c.message;
    expect_error(c.code, c.message);
  }
  EXPECT_EQ(bsn_get_floor_sequence_3("missing.bin", 1, 1, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
}

// ---- Floor profiles ----

TEST_F(Bathy, FloorProfileDropsPositionsItDoesNotCover) {
  // The printer's trailing delimiter makes no third column.
  write_file("floor.txt", "--- data ---\n0, -10,\n100, -20,\n200, -40,\n");
  double y[] = {-50, -20, 0, 50, 150, 300, 400, 200};
  double z[8] = {0};
  // Positions outside 0 to 200 are dropped and the rest are moved to the front of y in their
  // original order, with z filled to match. The end point 200 itself is kept, though it comes last
  // and after larger positions. Only the first 4 entries, the returned count, are meaningful
  // afterwards.
  EXPECT_EQ(bsn_get_floor_vec("floor.txt", y, 8, z, &error), 4);
  EXPECT_EQ(error, nullptr);
  EXPECT_THAT(std::vector<double>(y, y + 4), ElementsAre(0, 50, 150, 200));
  EXPECT_THAT(std::vector<double>(z, z + 4), ElementsAre(-10, -15, -30, -40));

  GArray *positions = g_array_new(FALSE, FALSE, sizeof(double));
  const double p[] = {1000, 100, -1};
  g_array_append_vals(positions, p, 3);
  // The GArray form also shortens the caller's positions: 1000 and -1 are removed, so floor and
  // positions keep the same length and index. Both arrays are freed here.
  GArray *floor = bsn_get_floor("floor.txt", positions, &error);
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->len, 1u);
  EXPECT_EQ(positions->len, 1u);
  EXPECT_EQ(g_array_index(floor, double, 0), -20);
  EXPECT_EQ(g_array_index(positions, double, 0), 100);
  g_array_free(floor, TRUE);
  g_array_free(positions, TRUE);
}

TEST_F(Bathy, BadFloorProfiles) {
  struct Case {
    const char *text;
    int code;
    const char *message;
  } cases[] = {
      {"0, -10\n100, -20\n", 2, "f.txt: Floor file holds no data record\n"},
      {"--- data ---\n0\n100\n", 2, "f.txt: Floor file does not contain 2 columns (found 1)\n"},
      {"--- data ---\n0, -1\n", 3, "f.txt: Floor file contains only one data point\n"},
      {"--- data ---\n0, -1\n100, -2\n50, -3\n", 1,
       "f.txt: The position data must be monotonically increasing.\n"},
      {"--- data ---\n0, -1\n# deeper\n100, deep\n", 16, "f.txt:4: Not a number: 'deep'"},
      {"--- data ---\n0, -1\n100\n", 16, "f.txt:3: 1 values where the first row has 2"},
  };
  double y[] = {0, 10};
  double z[2] = {0};
  for (const Case &c : cases) {
    write_file("f.txt", c.text);
    EXPECT_EQ(bsn_get_floor_vec("f.txt", y, 2, z, &error), 0) << c.text;
    expect_error(c.code, c.message);
  }
  EXPECT_EQ(bsn_get_floor_vec("missing.txt", y, 2, z, &error), 0);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
  g_clear_error(&error);

  CaptureStderr();
  // One call must report all four bad arguments, not stop at the first; these are reported on
  // stderr only, and the error stays NULL.
  EXPECT_EQ(bsn_get_floor_vec(NULL, NULL, 0, NULL, &error), 0);
  std::string err = GetCapturedStderr();
  for (const char *text : {"(filename)", "(y)", "(z)", "(len > 0)"}) EXPECT_THAT(err, HasSubstr(text));
  EXPECT_EQ(error, nullptr);
}

// ---- Default floors ----

TEST(DefaultFloor, SlopesStepsAndFlats) {
  // The first argument chooses the shape, the others n_x and n_y; 0 asks for the default size of
  // 100 each.
  Utl_dbl_grid *g = bsn_get_floor_3_default(2, 0, 0);
  ASSERT_EQ(utl_grid_n_x(g), 100);
  ASSERT_EQ(utl_grid_n_y(g), 100);
  EXPECT_DOUBLE_EQ(utl_dbl_grid_val(g, 7, 49), -98);
  // Column 49 fits a slope of -2 per column, but column 50 would be -100 on that slope: the floor
  // drops a step at the middle.
  EXPECT_DOUBLE_EQ(utl_dbl_grid_val(g, 7, 50), -200);
  utl_grid_destroy(g, TRUE);

  g = bsn_get_floor_3_default(1, 2, 3);
  EXPECT_THAT(row_of(g, 1), ElementsAre(0, -2, -4));
  utl_grid_destroy(g, TRUE);
  g = bsn_get_floor_3_default(3, 1, 5);
  // The step lies at n_y / 2 in whole numbers, so with 5 columns 2 are high and 3 are low.
  EXPECT_THAT(row_of(g, 0), ElementsAre(1, 1, -1, -1, -1));
  utl_grid_destroy(g, TRUE);
  g = bsn_get_floor_3_default(7, 1, 2);
  EXPECT_THAT(row_of(g, 0), ElementsAre(-1, -1));
  utl_grid_destroy(g, TRUE);
}

}  // namespace

namespace {

// Random input, text of the characters the readers care about or raw bytes.
std::string garbage(GRand *r, bool text) {
  // Holds digits, both separators, comment and bracket characters and the letters of "time:", so
  // that random strings can reach the number, comment and label handling.
  static const char alphabet[] = "0123456789.,;-e []#/*\r\n\ttime:";
  std::string s((size_t)g_rand_int_range(r, 0, 200), ' ');
  for (char &c : s)
    c = text ? alphabet[g_rand_int_range(r, 0, (gint32)sizeof alphabet - 1)]
             : (char)g_rand_int_range(r, 0, 256);
  return s;
}

// Every reader either gives a result without an error or an error without a
// result (the text floor sequence may give both), whatever the input.
TEST_F(Bathy, ReadersSurviveGarbage) {
  // The fixed seed gives the same inputs in every run, so a failure can be repeated.
  GRand *r = g_rand_new_with_seed(20240611);
  const double y[] = {0, 1, 2};
  // When k is a multiple of 3 the bytes start with the dimensions 2 and 1, in an order that
  // alternates with k. A sequence record is then 3 doubles or 24 bytes, so the 48 bytes allowed
  // after the header hold at most two.
  for (int k = 0; k < 300; ++k) {
    std::string text = garbage(r, true);
    // Small dimensions and whole records now and then, so that the binary
    // readers get past their headers.
    std::string bytes = k % 3 ? garbage(r, false)
                              : Bytes(k % 2).i32(2).i32(1).s + garbage(r, false).substr(0, 48);
    write_file("t.txt", text);
    write_file("b.bin", bytes);

    // Fails both when a reader gives a result with an error and when it gives neither. Clearing
    // the error lets the next reader run; otherwise it would return at once and go untested. The
    // names of the binary readers start with 'b', which keeps raw bytes out of the failure
    // message.
    auto one_of = [&](bool result, const std::string &what) {
      EXPECT_NE(result, error != NULL) << what << " of " << (what[0] == 'b' ? "bytes" : text);
      g_clear_error(&error);
    };
    Utl_dbl_grid *g = bsn_bathy_grid_scan_1d_ascii("t.txt", 1, 0.5, &error);
    one_of(g != NULL, "1d");
    // g is NULL after a failed read and is passed on all the same, so destroying NULL is exercised
    // here too.
    utl_grid_destroy(g, TRUE);
    g = bsn_bathy_grid_scan_2d_ascii("t.txt", 1, 1, &error);
    one_of(g != NULL, "2d");
    utl_grid_destroy(g, TRUE);
    g = bsn_bathy_grid_scan_2d_binary("b.bin", 1, 1, &error);
    one_of(g != NULL, "binary grid");
    utl_grid_destroy(g, TRUE);
    gint n = 0;
    double **t = bsn_scan_sea_level_curve("t.txt", &n, &error);
    one_of(t != NULL, "sea level");
    utl_free_void_2(reinterpret_cast<void **>(t));
    Utl_sequence *s = bsn_get_floor_sequence_2("t.txt", y, 3, &error);
    // This reader may return the floors before a bad record together with an error. Dropping the
    // error in that case lets the check below pass, while NULL without an error still fails.
    if (s && error) g_clear_error(&error);
    one_of(s != NULL, "sequence");
    utl_destroy_sequence(s, TRUE);
    s = bsn_get_floor_sequence_3("b.bin", 1, 1, &error);
    one_of(s != NULL, "binary sequence");
    utl_destroy_sequence(s, TRUE);
  }
  g_rand_free(r);
}

}  // namespace
