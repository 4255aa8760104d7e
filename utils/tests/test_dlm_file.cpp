/*
 * Checks the delimited-text routines roughly in the order text passes through them: preparation,
 * splitting into records, conversion to numbers, then the readers, checks and writers that work on
 * named files. String stages are fed literals, while file tests run in the DlmFile fixture and
 * write their input before the call. Tables that come back as arrays of row pointers are copied
 * into nested vectors for comparison and then freed. A test that reuses one GError pointer must
 * clear it before expecting new work, since a reader or printer given an error already set does
 * nothing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "utils.h"
#include "varrow_test.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;
using varrow_test::read_file;
using varrow_test::write_file;

namespace {

using Table = std::vector<std::vector<double>>;

// Copies the numbers, so the caller still owns t and may free it right after. With a count of 0 or
// -1 for the rows the loop does not run and t is not touched, so a NULL table gives an empty one.
Table to_table(double **t, gint n_rows, gint n_cols) {
  Table out;
  for (gint r = 0; r < n_rows; ++r) out.emplace_back(t[r], t[r] + n_cols);
  return out;
}

// Walks to the terminating NULL of the vector. A NULL vector and one without strings both give an
// empty result, so a test that cares about the difference has to look at the pointer itself.
std::vector<std::string> to_strings(char **v) {
  std::vector<std::string> out;
  for (char **p = v; p && *p; ++p) out.push_back(*p);
  return out;
}

class DlmFile : public varrow_test::TempDir {
 protected:
  // The table of the first record of a file holding text.
  Table read_text(const std::string &text, const char *delimiters = NULL) {
    write_file("in.txt", text);
    GError *error = NULL;
    // Counts start at -1, so a reader that left them alone would yield an empty table and fail the
    // comparison.
    gint n_rows = -1, n_cols = -1;
    double **t = utl_dlm_read("in.txt", delimiters, &n_rows, &n_cols, &error);
    EXPECT_EQ(error, nullptr);
    Table out = to_table(t, n_rows, n_cols);
    utl_free_void_2(reinterpret_cast<void **>(t));
    return out;
  }

  std::string prepare_text(const std::string &text) {
    write_file("in.txt", text);
    GError *error = NULL;
    char *s = utl_dlm_prepare("in.txt", &error);
    EXPECT_EQ(error, nullptr);
    // A NULL result gets a text of its own, because the empty string is a valid outcome for a file
    // of blank lines.
    std::string out = s ? s : "<NULL>";
    g_free(s);
    return out;
  }
};

// ---- Preparing the text ----

TEST_F(DlmFile, PrepareRemovesCommentsInOrderThenLineEndsThenEmptyLines) {
  // In the first case the block comment goes first and leaves "1,2" on its line. The "#" and "//"
  // comments then go up to their line feeds, which keeps the blank in "3,4 ". Last, the lines that
  // hold nothing or only blanks vanish along with the final line feed, while the two blanks before
  // "7,8" stay.
  struct Case {
    const char *text;
    const char *prepared;
  } cases[] = {
      {"/* a\nb */1,2\n# c\n3,4 # x\n// d\n5,6\r\n\n   \n  7,8\n", "1,2\n3,4 \n5,6\n  7,8"},
      // Block comments go first: the "#" inside one does not hide its end.
      {"/* # */1\n", "1"},
      {"1\n/* never closed\n2\n", "1"},
      // Markers count inside labels too.
      {"[ a#b ]\n1", "[ a\n1"},
      {"1,2\r3,4\r", "1,2\n3,4"},
      // "#" comments run to a line feed before carriage returns become line
      // feeds, so a lone carriage return does not end them.
      {"1 # c\r2\r\n3", "1 \n3"},
      {"\n\n \t\n", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(prepare_text(c.text), c.prepared) << c.text;
}

TEST(DlmRemoveEmptyLines, KeepsLeadingBlanksOfTheNextLine) {
  // A line counts as empty when it holds just white space, vertical tabs and form feeds included,
  // and ends in a line feed. In "a\n  " the last blanks have no line feed after them, so the text
  // comes back unchanged.
  struct Case {
    const char *text;
    const char *result;
  } cases[] = {
      {"\n\n  a\n \t\n\nb\n", "  a\nb"},
      {"a\n\v\f\n b", "a\n b"},
      {"a\n  ", "a\n  "},
      {"a", "a"},
      {"", ""},
  };
  for (const Case &c : cases) {
    // The routine takes a writable string, so each literal is copied to the heap first. Just the
    // copy is freed, not the returned pointer, which is taken to lie within it.
    char *s = g_strdup(c.text);
    EXPECT_STREQ(utl_dlm_remove_empty_lines(s), c.result) << c.text;
    g_free(s);
  }
  EXPECT_EQ(utl_dlm_remove_empty_lines(NULL), nullptr);
}

// ---- Splitting into records ----

TEST(DlmSplitRecords, LabelledAndUnlabelledTexts) {
  // Bodies and labels are trimmed at both ends, but blanks inside a label stay: "[ time: 0 ]"
  // gives "time: 0". Blanks before the first "[" do not keep a text from being labelled. A "["
  // with nothing after it makes no record, while an unclosed "[ open label" makes a label with an
  // empty body.
  struct Case {
    const char *text;
    std::vector<std::string> bodies;
    std::vector<std::string> labels;
  } cases[] = {
      {"  [ time: 0 ]\n1,2\n3,4\n[time:10]  5,6\n", {"1,2\n3,4", "5,6"}, {"time: 0", "time:10"}},
      // A record starts at a "[" mid-line too.
      {"[a] 1,2 [b] 3", {"1,2", "3"}, {"a", "b"}},
      // A text that does not open with "[" is one record; a later "[" is data.
      {"1,2\n[ x ]\n3", {"1,2\n[ x ]\n3"}, {}},
      {"[", {}, {}},
      {"[ open label", {""}, {"open label"}},
      {"[a]", {""}, {"a"}},
  };
  for (const Case &c : cases) {
    char **labels = NULL;
    char **bodies = utl_dlm_split_records(c.text, "[", "]", &labels);
    EXPECT_EQ(to_strings(bodies), c.bodies) << c.text;
    EXPECT_EQ(to_strings(labels), c.labels) << c.text;
    // The comparison above cannot tell NULL from an empty vector, so the pointer is checked here:
    // without labels it must be NULL.
    if (c.labels.empty()) {
      EXPECT_EQ(labels, nullptr) << c.text;
    }
    g_strfreev(bodies);
    g_strfreev(labels);
  }
}

TEST(DlmSplitRecords, MissingMarkersAreRequirementFailures) {
  CaptureStderr();
  // Both markers are missing in one call and both messages are expected, so the first failed check
  // must not return before the second is made.
  EXPECT_EQ(utl_dlm_split_records("1", NULL, NULL, NULL), nullptr);
  std::string err = GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("requirement failed : (start_str)"));
  EXPECT_THAT(err, HasSubstr("requirement failed : (end_str)"));
}

// ---- Converting a record ----

TEST(DlmReadData, FieldsDelimitersAndShortLines) {
  // Empty fields, missing fields and text that is no number all become 0. In "1.5e2 x, abc, -2e-1"
  // the two commas make three fields: 150 with the rest of its field ignored, 0 for "abc", and
  // -0.2. A blank splits only when asked for, so "1 2" under the default delimiters is one field
  // with the value 1. Even an empty text gives one row of one zero.
  struct Case {
    const char *text;
    const char *delimiters;
    Table table;
  } cases[] = {
      {"1,,3", NULL, {{1, 0, 3}}},
      {"1,2,", NULL, {{1, 2, 0}}},
      {"1;2\n3", NULL, {{1, 2}, {3, 0}}},
      {"1 2\n3", NULL, {{1}, {3}}},
      {"1 2\n3", " ", {{1, 2}, {3, 0}}},
      {"1.5e2 x, abc, -2e-1", NULL, {{150, 0, -0.2}}},
      {"", NULL, {{0}}},
      {"1,2", "", {{1}}},
      // A delimiter that could continue a number still splits.
      {"1e2", "e", {{1, 2}}},
  };
  for (const Case &c : cases) {
    gint n_rows = -1, n_cols = -1;
    double **t = utl_dlm_read_data(c.text, c.delimiters, &n_rows, &n_cols, NULL);
    EXPECT_EQ(to_table(t, n_rows, n_cols), c.table) << c.text;
    // The converter and the stand-alone counters must agree, or code that sizes a table with one
    // and fills it with the other would go wrong.
    EXPECT_EQ(n_rows, utl_dlm_find_n_rows(c.text, '\n'));
    // NULL delimiters have to count like ";,", whereas an empty string splits nothing and gives
    // one column.
    EXPECT_EQ(n_cols, utl_dlm_find_n_cols(c.text, c.delimiters ? c.delimiters : ";,"));
    utl_free_void_2(reinterpret_cast<void **>(t));
  }
  gint n_rows = -1;
  // A NULL text has no table and sets the row count to 0; the column count may be left out by
  // passing NULL.
  EXPECT_EQ(utl_dlm_read_data(NULL, NULL, &n_rows, NULL, NULL), nullptr);
  EXPECT_EQ(n_rows, 0);
  EXPECT_EQ(utl_dlm_find_n_rows(NULL, '\n'), 0);
  // The column count does not fall below 1, even without a text or delimiters, though the row
  // count of a NULL text is 0.
  EXPECT_EQ(utl_dlm_find_n_cols(NULL, ","), 1);
  EXPECT_EQ(utl_dlm_find_n_cols("1,2", NULL), 1);
  // The widest line decides: "1,2,3;4" has three delimiters and so four columns, whichever of the
  // two characters splits it.
  EXPECT_EQ(utl_dlm_find_n_cols("1,2\n1,2,3;4", ",;"), 4);
}

// ---- Reading files ----

TEST_F(DlmFile, ReadsUnlabelledTables) {
  // Nothing is left after preparation, yet the plain reader still returns a one by one table of
  // zero. The points reader below treats such a file as an error instead.
  EXPECT_EQ(read_text("# only a comment\n\n   \n// and another\n"), (Table{{0}}));
  EXPECT_EQ(read_text("0, -10\r\n1000, -25 # shelf break\r\n\r\n2000, -200\r\n"),
            (Table{{0, -10}, {1000, -25}, {2000, -200}}));
  // The longest line sets three columns, and the shorter ones are filled up with zeros on the
  // right.
  EXPECT_EQ(read_text("1,2,3\n4\n5,6\n"), (Table{{1, 2, 3}, {4, 0, 0}, {5, 6, 0}}));
  // Blanks after the last line make no row of zeros.
  EXPECT_EQ(read_text("1,2\n3,4\n   "), (Table{{1, 2}, {3, 4}}));
  EXPECT_EQ(read_text("1;2\n", ";"), (Table{{1, 2}}));
}

TEST_F(DlmFile, ReadsLabelledRecordsWithTheirLabels) {
  write_file("seq.txt",
             "/* two floors */\n"
             "[ time: 0 ]\n0, -10\n100, -20\n"
             "[ time : 100 ]\n0, -12\n100, -24\n"
             "[time:200]\n0,-14\n");
  GError *error = NULL;
  gint *n_rows = NULL, *n_cols = NULL;
  char **labels = NULL;
  // A limit of -1 reads all records. The result is an array of tables ended by NULL, with the row
  // count, column count and label of a table at the same index in their own arrays.
  double ***t = utl_dlm_read_full("seq.txt", ",", &n_rows, &n_cols, &labels, -1, &error);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(error, nullptr);
  // These are fatal checks because the comparisons below follow the row pointers.
  ASSERT_NE(t[0], nullptr);
  ASSERT_NE(t[1], nullptr);
  ASSERT_NE(t[2], nullptr);
  EXPECT_EQ(t[3], nullptr);
  EXPECT_EQ(to_table(t[0], n_rows[0], n_cols[0]), (Table{{0, -10}, {100, -20}}));
  EXPECT_EQ(to_table(t[1], n_rows[1], n_cols[1]), (Table{{0, -12}, {100, -24}}));
  EXPECT_EQ(to_table(t[2], n_rows[2], n_cols[2]), (Table{{0, -14}}));
  EXPECT_THAT(to_strings(labels), ElementsAre("time: 0", "time : 100", "time:200"));
  // Each table is released by itself, with the NULL entry ending the loop. The outer array and the
  // two count arrays go separately through g_free, and the labels as a string vector.
  for (int i = 0; t[i]; ++i) utl_free_void_2(reinterpret_cast<void **>(t[i]));
  g_free(t);
  g_free(n_rows);
  g_free(n_cols);
  g_strfreev(labels);

  // At most n_records, the first ones; transposed counts describe the
  // transposed tables.
  t = utl_dlm_read_full_swap("seq.txt", ",", &n_rows, &n_cols, NULL, 1, &error);
  ASSERT_NE(t, nullptr);
  // The file holds three records, but the limit of 1 puts the closing NULL right after the first.
  EXPECT_EQ(t[1], nullptr);
  // The first record has the rows 0, -10 and 100, -20, so its transpose starts with the first
  // column, 0 and 100.
  EXPECT_EQ(to_table(t[0], n_rows[0], n_cols[0]), (Table{{0, 100}, {-10, -20}}));
  utl_free_void_2(reinterpret_cast<void **>(t[0]));
  g_free(t);
  g_free(n_rows);
  g_free(n_cols);
}

TEST_F(DlmFile, ReadSwapTurnsColumnsIntoRows) {
  std::string text;
  // Line i reads 10 * i, then -i. The last line, with i = 49, is "490,-49", and after the swap
  // these two values end the two rows.
  for (int i = 0; i < 50; ++i) text += std::to_string(i * 10) + "," + std::to_string(-i) + "\n";
  write_file("profile.txt", text);
  gint n_rows = 0, n_cols = 0;
  double **t = utl_dlm_read_swap("profile.txt", NULL, &n_rows, &n_cols, NULL);
  ASSERT_NE(t, nullptr);
  // The counts describe the returned table and not the file, which has 50 lines of two values.
  EXPECT_EQ(n_rows, 2);
  EXPECT_EQ(n_cols, 50);
  EXPECT_EQ(t[0][49], 490);
  EXPECT_EQ(t[1][49], -49);
  utl_free_void_2(reinterpret_cast<void **>(t));
}

TEST_F(DlmFile, ReadFailures) {
  GError *error = NULL;
  // A count other than 0 to begin with shows that the failed read resets it.
  gint n_rows = 7;
  EXPECT_EQ(utl_dlm_read("missing.txt", NULL, &n_rows, NULL, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
  EXPECT_THAT(error->message, HasSubstr("missing.txt"));
  EXPECT_EQ(n_rows, 0);

  // An error already set: nothing is read and the error stays as it was.
  write_file("in.txt", "1,2\n");
  // Keeping the pointer lets the check after the four calls prove that the very same error record
  // is still there, not an equal new one.
  GError *first = error;
  EXPECT_EQ(utl_dlm_read_swap("in.txt", NULL, NULL, NULL, &error), nullptr);
  gint *rows = NULL;
  EXPECT_EQ(utl_dlm_read_full("in.txt", NULL, &rows, NULL, NULL, -1, &error), nullptr);
  EXPECT_EQ(utl_dlm_prepare("in.txt", &error), nullptr);
  EXPECT_EQ(utl_dlm_read_data("1", NULL, NULL, NULL, &error), nullptr);
  EXPECT_EQ(error, first);
  // Without this the next call would return NULL because of the old error and prove nothing about
  // a missing file name.
  g_clear_error(&error);

  // No file name: nothing, and no error.
  EXPECT_EQ(utl_dlm_read(NULL, NULL, NULL, NULL, &error), nullptr);
  EXPECT_EQ(error, nullptr);
}

// A file of points: one row per value of a point, the points in file order;
// what is no such file fails with one message that names the file, and the
// line where there is one.
TEST_F(DlmFile, ReadsPointsOrSaysWhyNot) {
  // The names do double duty: their number, up to the NULL, fixes how many values a line must
  // have, and their texts appear in the messages.
  const char *const names[] = {"position", "elevation", "width", NULL};
  const struct {
    const char *text;
    const char *message;  // NULL: read
  } cases[] = {
      {"# x, z, w\n0, -10, 100\n500; -60; 200\n", NULL},
      {"[ a ]\n0, -10, 100\n500, -60, 200\n[ b ]\n1, 2, 3\n", NULL},  // the first record
      {"", "in.txt: no bathymetry point in the file (one a line: position, elevation, width)"},
      {"# only a note\n\n", "in.txt: no bathymetry point in the file (one a line: position, "
                             "elevation, width)"},
      {"0, -10, 100\n500, -60\n", "in.txt:2: 2 values where a bathymetry point has 3 (position, "
                                  "elevation, width)"},
      {"0, -10, 100, 1\n", "in.txt:1: 4 values where a bathymetry point has 3 (position, "
                           "elevation, width)"},
      {"0, -10, 100\n500, deep, 200\n", "in.txt:2: Not a number: 'deep'"},
      {"0, -10, 100\n500, -60, \n", "in.txt:2: Not a number: ''"},
      {"0, -10, 100\n# a note\n500, -60, 200\n400, -70, 200\n",
       "in.txt:4: position 400 does not follow 500: positions must increase"},
      {"0, -10, 100\n0, -60, 200\n",
       "in.txt:2: position 0 does not follow 0: positions must increase"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.text);
    write_file("in.txt", k.text);
    GError *error = NULL;
    gint n = -1;
    double **t = utl_dlm_read_points("in.txt", ",;", "bathymetry point", names, &n, &error);
    if (!k.message) {
      ASSERT_NE(t, nullptr) << (error ? error->message : "");
      // The three values are the rows and the n points the columns. Both readable cases hold the
      // same two points, as the second record of the labelled file is left out.
      EXPECT_EQ(to_table(t, 3, n), (Table{{0, 500}, {-10, -60}, {100, 200}}));
      utl_free_void_2(reinterpret_cast<void **>(t));
    } else {
      EXPECT_EQ(t, nullptr);
      EXPECT_EQ(n, 0);
      ASSERT_NE(error, nullptr);
      // Bad content and a file that cannot be opened carry different error domains, so a caller
      // can tell them apart.
      EXPECT_EQ(error->domain, UTL_STR_ERROR);
      EXPECT_STREQ(error->message, k.message);
    }
    g_clear_error(&error);
  }
  GError *error = NULL;
  EXPECT_EQ(utl_dlm_read_points("missing.txt", NULL, "point", names, NULL, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
  g_clear_error(&error);
}

// The range check names the file, the line and the value as written; the
// records of a labelled file and both ends of the range count.
TEST_F(DlmFile, RangeCheckNamesTheValueOutsideTheRange) {
  // Columns count from 0, so column 1 is the second value and the 1e300 in the first passes
  // unnoticed. A column of -1 checks them all and finds 5e6. The offending value is quoted in its
  // own spelling, while the limits are printed as plain numbers.
  const struct {
    const char *text;
    gint column;
    const char *message;  // NULL: within the range
  } cases[] = {
      {"0, -5\n100, 5\n", 1, NULL},
      {"0, -100000\n100, 1e5\n", 1, NULL},
      {"0, -5\n# a note\n100, 1e300\n", 1,
       "in.txt:3: elevation 1e300 m is out of range: it must lie within -100000 m and 100000 m"},
      {"[ time: 0 ]\n0, 1\n[ time: 1 ]\n0, -2e5\n", 1,
       "in.txt:4: elevation -2e5 m is out of range: it must lie within -100000 m and 100000 m"},
      // Only the column asked for, or every column.
      {"1e300, 5\n", 1, NULL},
      {"1, 2, 3\n4, 5e6, 6\n", -1,
       "in.txt:2: elevation 5e6 m is out of range: it must lie within -100000 m and 100000 m"},
      // What is no number is the number check's.
      {"0, deep\n", 1, NULL},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.text);
    write_file("in.txt", k.text);
    GError *error = NULL;
    const gboolean ok =
        utl_dlm_check_range("in.txt", NULL, k.column, -1e5, 1e5, "elevation", "m", &error);
    // The result is compared as a number with a truth value, so it has to be exactly TRUE or
    // FALSE.
    EXPECT_EQ(ok, k.message == NULL);
    if (k.message) {
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->domain, UTL_STR_ERROR);
      EXPECT_STREQ(error->message, k.message);
    }
    g_clear_error(&error);
  }
  GError *error = NULL;
  EXPECT_FALSE(utl_dlm_check_range("missing.txt", NULL, 1, 0, 1, "x", "m", &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
  g_clear_error(&error);
}

// ---- Writing ----

TEST_F(DlmFile, PrintsTablesRowByRowOrColumnByColumn) {
  // The value 6e-7 is there for the rounding: with six decimals it is written as 0.000001.
  double r0[] = {1, 2, 3}, r1[] = {4.5, -5, 6e-7};
  double *t[] = {r0, r1};
  GError *error = NULL;
  const std::string rows = "1.000000, 2.000000, 3.000000\n4.500000, -5.000000, 0.000001\n";
  // The printers return the number of characters written, which here equals the length of the
  // expected text.
  EXPECT_EQ(utl_dlm_print("rows.txt", ", ", t, 2, 3, &error), (gint)rows.size());
  EXPECT_EQ(read_file("rows.txt"), rows);
  const std::string cols = "1.000000 4.500000\n2.000000 -5.000000\n3.000000 0.000001\n";
  // NULL as the delimiter puts one blank between values. The counts passed in still describe t
  // itself, two rows of three, although the file gets three lines of two.
  EXPECT_EQ(utl_dlm_print_swap("cols.txt", NULL, t, 2, 3, &error), (gint)cols.size());
  EXPECT_EQ(read_file("cols.txt"), cols);
  // One column of two rows gives two lines of eight characters and a line feed each, 2 * 9 = 18.
  EXPECT_EQ(utl_dlm_print_full("one.txt", ";", t, 2, 1, FALSE, &error), 18);
  EXPECT_EQ(read_file("one.txt"), "1.000000\n4.500000\n");
  EXPECT_EQ(error, nullptr);

  // What is printed reads back.
  gint n_rows = 0, n_cols = 0;
  double **back = utl_dlm_read("rows.txt", ",", &n_rows, &n_cols, &error);
  // The last value comes back as 0.000001 and not 6e-7, so a round trip keeps no more than the six
  // printed decimals.
  EXPECT_EQ(to_table(back, n_rows, n_cols), (Table{{1, 2, 3}, {4.5, -5, 0.000001}}));
  utl_free_void_2(reinterpret_cast<void **>(back));

  // No file name writes to standard output.
  CaptureStdout();
  // Two numbers of eight characters, a comma and a line feed make 18.
  EXPECT_EQ(utl_dlm_print(NULL, ",", t, 1, 2, &error), 18);
  EXPECT_EQ(GetCapturedStdout(), "1.000000,2.000000\n");
}

TEST_F(DlmFile, PrintFailures) {
  double r0[] = {1};
  double *t[] = {r0};
  GError *error = NULL;

  CaptureStderr();
  // Missing data is refused before the file is opened, so no file appears.
  EXPECT_EQ(utl_dlm_print("none.txt", ",", NULL, 1, 1, &error), 0);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (data)"));
  EXPECT_FALSE(g_file_test("none.txt", G_FILE_TEST_EXISTS));

  // Counts below 1 leave an empty file.
  write_file("empty.txt", "old");
  CaptureStderr();
  // Here the file is opened, and its old content is lost, although nothing is written. Both counts
  // are reported by one call, and error stays unset, so a caller sees the failure just in the
  // returned 0.
  EXPECT_EQ(utl_dlm_print("empty.txt", ",", t, 0, -1, &error), 0);
  std::string err = GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("(n_rows > 0)"));
  EXPECT_THAT(err, HasSubstr("(n_cols > 0)"));
  EXPECT_EQ(read_file("empty.txt"), "");
  EXPECT_EQ(error, nullptr);

  EXPECT_EQ(utl_dlm_print("no/such/dir/t.txt", ",", t, 1, 1, &error), 0);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
  GError *first = error;
  // With the error from the line above still set, the printer must not create the file, and must
  // leave the record in place.
  EXPECT_EQ(utl_dlm_print("later.txt", ",", t, 1, 1, &error), 0);
  EXPECT_EQ(error, first);
  EXPECT_FALSE(g_file_test("later.txt", G_FILE_TEST_EXISTS));
  g_clear_error(&error);

  CaptureStderr();
  EXPECT_EQ(utl_dlm_print_dbl_grid("g.txt", ",", NULL, &error), 0);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (g)"));
}

TEST_F(DlmFile, PrintsAGridAsRowsOfColumns) {
  Utl_dbl_grid *g = utl_grid_malloc(2, 3, sizeof(double));
  // The values 10 * i + j show their own place: 12 is row 1, column 2. They are set while the
  // indices still start at 0, before the lower bounds move.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) utl_dbl_grid_set_val(g, i, j, 10 * i + j);
  // The lower bounds do not matter to the table.
  utl_grid_reindex(g, -1, -2);
  GError *error = NULL;
  const std::string text = "0.000000,1.000000,2.000000\n10.000000,11.000000,12.000000\n";
  EXPECT_EQ(utl_dlm_print_dbl_grid("g.txt", ",", g, &error), (gint)text.size());
  EXPECT_EQ(read_file("g.txt"), text);
  utl_grid_destroy(g, TRUE);
}

TEST_F(DlmFile, WritesABrickOfValuesPair) {
  const double data[] = {1, 2, 3, 4, 5, 6};
  // Sizes go from the slowest to the fastest varying index. The header lists them the other way
  // round, so 1, 2, 3 becomes "3 2 1" and the brick lengths 10, 20, 30 become 30, 20, 10.
  const gint32 size[] = {1, 2, 3};
  const double brick[] = {10, 20, 30};
  GError *error = NULL;
  EXPECT_TRUE(utl_bov_print("brick", data, "density", size, brick, &error));
  EXPECT_EQ(error, nullptr);
  // The header must name the byte order of the machine, because the data file holds the doubles as
  // they lie in memory.
  const std::string endian = G_BYTE_ORDER == G_LITTLE_ENDIAN ? "LITTLE" : "BIG";
  EXPECT_EQ(read_file("brick.bov"),
            "TIME: 0.000000\n"
            "DATA_FILE: brick.dat\n"
            "DATA_SIZE: 3 2 1\n"
            "DATA_FORMAT: DOUBLE\n"
            "VARIABLE: density\n"
            "DATA_ENDIAN: " + endian + "\n"
            "CENTERING: zonal\n"
            "BRICK_ORIGIN: 0. 0. 0.\n"
            "BRICK_SIZE: 30.000000 20.000000 10.000000\n");
  // The data file is just the 1 * 2 * 3 = 6 raw doubles, with no header or separators.
  EXPECT_EQ(read_file("brick.dat"), std::string(reinterpret_cast<const char *>(data), sizeof data));

  EXPECT_FALSE(utl_bov_print("no/such/dir/brick", data, "density", size, brick, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
  g_clear_error(&error);

  CaptureStderr();
  // Without a base name neither of the two file names can be made, and both are reported.
  EXPECT_FALSE(utl_bov_print(NULL, data, "density", size, brick, &error));
  std::string err = GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("(bov_file)"));
  EXPECT_THAT(err, HasSubstr("(dat_file)"));
}

TEST_F(DlmFile, WritesACurve) {
  const double x[] = {0, 1.5}, y[] = {-10, 20};
  GError *error = NULL;
  // The title goes on a "#" line, which the table readers drop as a comment, so just the two
  // points count as data.
  const std::string text = "# sea level\n0.000000, -10.000000\n1.500000, 20.000000\n";
  EXPECT_EQ(utl_curve2d_print("curve.txt", x, y, "sea level", 2, &error), (gint)text.size());
  EXPECT_EQ(read_file("curve.txt"), text);
  EXPECT_EQ(utl_curve2d_print("no/such/dir/c.txt", x, y, "h", 2, &error), 0);
  ASSERT_NE(error, nullptr);
  g_clear_error(&error);
}

}  // namespace
