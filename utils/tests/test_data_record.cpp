/*
 * Checks records of numbers with a table of labels: reading them from text files, printing them,
 * editing them in memory and resampling their rows. Most file tests write a small file into the
 * test's own directory, scan it into a NULL-terminated array of records and compare plain copies
 * of the rows. The caller owns that array and its records. Errors are passed through a GError that
 * has to be NULL before each call, because a set one makes the readers do nothing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "capture.h"
#include "utils.h"
#include "varrow_test.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using varrow_test::read_file;
using varrow_test::write_file;

namespace {

using Rows = std::vector<std::vector<double>>;

// Dimension 0 counts the rows and 1 the columns. The numbers are copied, so the result can still
// be compared after the record is destroyed.
Rows rows_of(Utl_data_record *r) {
  Rows out;
  const gint n = utl_data_record_size(r, 1);
  for (gint i = 0; i < utl_data_record_size(r, 0); ++i) {
    const double *v = utl_data_record_row(r, i);
    out.emplace_back(v, v + n);
  }
  return out;
}

// A NULL array, which a scan returns when it finds no record, gives an empty vector. The vector
// only borrows the records; destroy_records still has to free them.
std::vector<Utl_data_record *> to_vector(Utl_data_record **records) {
  std::vector<Utl_data_record *> out;
  for (Utl_data_record **r = records; r && *r; ++r) out.push_back(*r);
  return out;
}

// The records go first and then the array that holds them. A NULL array is fine, as g_free accepts
// it.
void destroy_records(Utl_data_record **records) {
  for (Utl_data_record **r = records; r && *r; ++r) utl_data_record_destroy(*r);
  g_free(records);
}

class DataRecordFile : public varrow_test::TempDir {
 protected:
  // The records of a file holding text.
  std::vector<Rows> scan_text(const std::string &text, const char *delimiter, gint transpose,
                              gboolean header) {
    write_file("in.txt", text);
    GError *error = NULL;
    Utl_data_record **records = utl_data_record_scan_file("in.txt", delimiter, transpose, header,
                                                          &error);
    // This also holds for a file without records or with a bad token: neither counts as an error
    // here.
    EXPECT_EQ(error, nullptr);
    std::vector<Rows> out;
    for (Utl_data_record *r : to_vector(records)) out.push_back(rows_of(r));
    destroy_records(records);
    return out;
  }
};

// With the transpose flag 1 each column of the file becomes a row of the record: the lines "0,
// 10", "1, 11" and "2, 12" give {0, 1, 2} and {10, 11, 12}.
TEST_F(DataRecordFile, ReadsRecordsWithoutHeaderTransposed) {
  const std::string text =
      "text before the first record is skipped\n"
      "--- data ---\n0, 10\n1, 11\n2, 12\n"
      "# a comment between records\n"
      "--- data ---\n3, 13\n4, 14   # comment after a row\n5, 15\n";
  EXPECT_THAT(scan_text(text, ",", 1, FALSE),
              ElementsAre(Rows{{0, 1, 2}, {10, 11, 12}}, Rows{{3, 4, 5}, {13, 14, 15}}));
  // Any transpose flag but 1 keeps the file's rows.
  EXPECT_THAT(scan_text(text, ",", 2, FALSE)[0], (Rows{{0, 10}, {1, 11}, {2, 12}}));
}

TEST_F(DataRecordFile, RowsAreSplitAtTheWholeDelimiterAfterBlanksVanish) {
  // Blanks vanish before the split, so "1 2, 3" holds 12 and 3. With the delimiter ";;" the text
  // "1;;2;3" has the fields "1" and "2;3", and the second is read up to the single ";" as 2. An
  // empty field or one that is no number, such as "x", reads as 0. A NULL delimiter works like
  // ",".
  struct Case {
    const char *rows;
    const char *delimiter;
    Rows expected;
  } cases[] = {
      {"1 2, 3\n", ",", {{12, 3}}},
      {"1;;2;3\n", ";;", {{1, 2}}},
      {"1,,3\n", ",", {{1, 0, 3}}},
      // One empty field after the last delimiter is no value ...
      {"1, 2,\n3, 4,\n", ",", {{1, 2}, {3, 4}}},
      // ... a second one is.
      {"1,2,,\n", ",", {{1, 2, 0}}},
      // The first row fixes the columns; short rows lack values (NaN).
      {"1,2,3\n4,5,6,7\n8\n", ",", {{1, 2, 3}, {4, 5, 6}, {8, NAN, NAN}}},
      {"x, 2e1\n", NULL, {{0, 20}}},
  };
  for (const Case &c : cases) {
    std::vector<Rows> got = scan_text(std::string("--- data ---\n") + c.rows, c.delimiter, 0,
                                      FALSE);
    ASSERT_EQ(got.size(), 1u) << c.rows;
    // The sizes are asserted before the loops index both tables, so a short result stops the test
    // instead of reading past its end.
    ASSERT_EQ(got[0].size(), c.expected.size()) << c.rows;
    for (size_t i = 0; i < got[0].size(); ++i) {
      ASSERT_EQ(got[0][i].size(), c.expected[i].size()) << c.rows;
      for (size_t j = 0; j < got[0][i].size(); ++j) {
        // NaN is unequal even to itself, so a plain comparison would fail on a correct result.
        if (std::isnan(c.expected[i][j]))
          EXPECT_TRUE(std::isnan(got[0][i][j])) << c.rows;
        else
          EXPECT_EQ(got[0][i][j], c.expected[i][j]) << c.rows;
      }
    }
  }
}

TEST_F(DataRecordFile, NoRecordAndUnreadableFile) {
  // Without a "--- data ---" line the numbers are just text before the first record.
  EXPECT_TRUE(scan_text("1, 2\n3, 4\n", ",", 1, FALSE).empty());
  EXPECT_TRUE(scan_text("", ",", 1, TRUE).empty());

  GError *error = NULL;
  EXPECT_EQ(utl_data_record_scan_file("missing.txt", ",", 1, FALSE, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
  EXPECT_THAT(error->message, HasSubstr("missing.txt"));
  // An error already set: nothing happens and the error stays.
  write_file("in.txt", "--- data ---\n1\n");
  // in.txt is readable, so only the error that is already set can make the two calls return NULL.
  // The saved pointer shows that neither replaced it.
  GError *first = error;
  EXPECT_EQ(utl_data_record_scan_file("in.txt", ",", 1, FALSE, &error), nullptr);
  EXPECT_EQ(utl_open_data_file("in.txt", NULL, &error), nullptr);
  EXPECT_EQ(error, first);
  g_clear_error(&error);
}

TEST_F(DataRecordFile, ABadTokenEndsTheRecordsData) {
  varrow_test::Capture_log log;
  CaptureStderr();
  // The bad token is in the file's third line, counting the record line. Its whole row is dropped,
  // and so is the good row "5, 6" after it; only the rows before it stay.
  std::vector<Rows> got = scan_text("--- data ---\n1, 2\n3, null ,4\n5, 6\n", ",", 0, FALSE);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("utl_scan_ascii_data_line"));
  // The whole log is compared, so its order counts too. The last line is the search for another
  // record, which finds none and ends the scan.
  EXPECT_EQ(log.text(),
            "other: Find the next record\n"
            "other: Read the input file line by line\n"
            "warning: Trouble reading data at line 3 (in.txt)\n"
            "other: Switch rows and columns if necessary\n"
            "other: Find the next record\n");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (Rows{{1, 2}}));
}

TEST_F(DataRecordFile, HeaderRecordsAndAPrintScanRoundTrip) {
  write_file("stations.txt",
             "--- station ---\nName: north\nDepth (m): 120\n"
             "--- data ---\n0, 12.5\n1, 13\n2, 14.25\n"
             "--- station ---\nName: south\n"
             "--- data ---\n5, 6\n");
  GError *error = NULL;
  Utl_data_record **records = utl_data_record_scan_file("stations.txt", ",", 1, TRUE, &error);
  std::vector<Utl_data_record *> r = to_vector(records);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_STREQ(utl_symbol_table_lookup(utl_data_record_table(r[0]), "name"), "north");
  // The unit is not part of the label: "Depth (m)" is stored as "depth".
  EXPECT_STREQ(utl_symbol_table_lookup(utl_data_record_table(r[0]), "depth"), "120");
  EXPECT_EQ(rows_of(r[0]), (Rows{{0, 1, 2}, {12.5, 13, 14.25}}));
  EXPECT_EQ(rows_of(r[1]), (Rows{{5}, {6}}));

  // Row flag 0 undoes the reader's transpose: the print reads back the same.
  FILE *fp = fopen("out.txt", "w");
  // The record holds two rows of three numbers after the reader's transpose. Row flag FALSE writes
  // its columns as lines, so the file again has three lines of two.
  utl_data_record_print(r[0], "station", ",", FALSE, TRUE, fp);
  // Closing flushes the text; reading the file before that could miss part of it.
  fclose(fp);
  const std::string text = read_file("out.txt");
  EXPECT_THAT(text, HasSubstr("--- station ---\n"));
  // Each number is followed by the delimiter, the last one too. Reading back still gives two
  // columns because one empty field at the end of a line is dropped.
  EXPECT_THAT(text, HasSubstr("--- data ---\n"
                              "0.000000, 12.500000, \n"
                              "1.000000, 13.000000, \n"
                              "2.000000, 14.250000, \n"));
  Utl_data_record **back = utl_data_record_scan_file("out.txt", ",", 1, TRUE, &error);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(to_vector(back).size(), 1u);
  // Numbers are printed with six decimals, so the exact match depends on values such as 12.5 that
  // need no more.
  EXPECT_EQ(rows_of(back[0]), rows_of(r[0]));
  EXPECT_STREQ(utl_symbol_table_lookup(utl_data_record_table(back[0]), "Name"), "north");
  EXPECT_STREQ(utl_symbol_table_lookup(utl_data_record_table(back[0]), "Depth"), "120");
  destroy_records(back);

  // Row flag 1 prints the record's rows as lines; no header without the flag.
  fp = fopen("rows.txt", "w");
  utl_data_record_print(r[1], "s", ";", TRUE, FALSE, fp);
  fclose(fp);
  // The exact match shows that without the header flag the "--- data ---" line is left out as
  // well.
  EXPECT_EQ(read_file("rows.txt"), "5.000000; \n6.000000; \n");
  destroy_records(records);
  EXPECT_EQ(error, nullptr);
}

TEST(DataRecord, RowsColumnsAndLabels) {
  Utl_data_record *r = utl_data_record_new();
  EXPECT_EQ(utl_data_record_size(r, 0), 0);
  EXPECT_EQ(utl_data_record_size(r, 1), 0);
  double zero = 0;
  // The record has no rows yet, so this only sets the width to two columns; the value is not
  // stored anywhere.
  utl_data_record_add_column(r, &zero);
  utl_data_record_add_column(r, &zero);
  const double a[] = {1, 2}, b[] = {3, 4};
  utl_data_record_add_row(r, a);
  utl_data_record_add_row(r, b);
  double seven = 7;
  // One value fills the new column in all rows, which is why a single double is enough for two
  // rows.
  utl_data_record_add_column(r, &seven);
  EXPECT_EQ(rows_of(r), (Rows{{1, 2, 7}, {3, 4, 7}}));
  EXPECT_EQ(utl_data_record_size(r, 2), 0);
  EXPECT_EQ(utl_data_record_size(NULL, 0), 0);

  const double c[] = {9, 8, 6};
  // -1 and 2 lie just outside the rows 0 and 1. Reading there gives NULL, and writing is ignored,
  // as the comparison after the loop shows.
  for (gint bad : {-1, 2}) {
    EXPECT_EQ(utl_data_record_row(r, bad), nullptr);
    EXPECT_EQ(utl_data_record_dup_row(r, bad), nullptr);
    utl_data_record_set_row(r, bad, c);
  }
  EXPECT_EQ(rows_of(r), (Rows{{1, 2, 7}, {3, 4, 7}}));
  utl_data_record_set_row(r, 1, c);
  utl_data_record_set_row(r, 0, NULL);
  double *copy = utl_data_record_dup_row(r, 1);
  EXPECT_THAT(std::vector<double>(copy, copy + 3), ElementsAre(9, 8, 6));
  // Changing the duplicate must not reach the record, whereas utl_data_record_row points into the
  // record itself.
  copy[0] = -1;
  EXPECT_EQ(utl_data_record_row(r, 1)[0], 9);
  g_free(copy);

  utl_data_record_add_label(r, "Station", "north");
  utl_data_record_add_label(r, "station", "south");
  // Labels ignore case, so "station" replaced the value under "Station" and did not add a second
  // entry.
  EXPECT_EQ(utl_symbol_table_size(utl_data_record_table(r)), 1);
  EXPECT_STREQ(utl_symbol_table_lookup(utl_data_record_table(r), "STATION"), "south");
  EXPECT_EQ(utl_data_record_destroy(r), nullptr);
  EXPECT_EQ(utl_data_record_destroy(NULL), nullptr);
}

TEST(DataRecord, InterpolateRowsResamplesOntoNewAbscissae) {
  Utl_data_record *r = utl_data_record_new();
  double zero = 0;
  // The width has to be set first, since add_row takes a bare pointer and reads as many numbers as
  // there are columns.
  for (int i = 0; i < 3; ++i) utl_data_record_add_column(r, &zero);
  const double x[] = {0, 10, 20}, y[] = {0, 100, 200}, z[] = {1, 1, 3};
  utl_data_record_add_row(r, y);
  utl_data_record_add_row(r, x);
  utl_data_record_add_row(r, z);
  const double new_x[] = {5, 15, 20, 25};
  // Row 1 holds the old abscissae and is not the first row on purpose. It is replaced by new_x,
  // the other rows are resampled to match, and the record grows from three to four columns.
  utl_data_record_interpolate_rows(r, 1, new_x, 4);
  ASSERT_EQ(utl_data_record_size(r, 1), 4);
  Rows got = rows_of(r);
  EXPECT_THAT(got[1], ElementsAre(5, 15, 20, 25));
  // 5 lies halfway between the abscissae 0 and 10, so y is halfway between 0 and 100.
  EXPECT_DOUBLE_EQ(got[0][0], 50);
  EXPECT_DOUBLE_EQ(got[0][1], 150);
  EXPECT_DOUBLE_EQ(got[0][2], 200);
  // 25 lies beyond the last abscissa 20, and values are not extrapolated. 20 itself still counts
  // as inside.
  EXPECT_TRUE(std::isnan(got[0][3]));
  // 15 is halfway between 10 and 20, where z goes from 1 to 3.
  EXPECT_DOUBLE_EQ(got[2][1], 2);

  // Failed checks are printed and change nothing.
  CaptureStderr();
  // Three calls yield the five texts below: the first two break two rules each, and both are
  // printed, so the checks go on after a failure.
  utl_data_record_interpolate_rows(r, 3, new_x, 0);
  utl_data_record_interpolate_rows(r, -1, NULL, 2);
  utl_data_record_interpolate_rows(NULL, 0, new_x, 2);
  std::string err = GetCapturedStderr();
  for (const char *text : {"(row < utl_grid_n_x(p->g))", "(new_len > 0)", "(row >= 0)", "(y)",
                           "(p)"})
    EXPECT_THAT(err, HasSubstr(text));
  // Row 0 holds a NaN from the resampling, so the comparison needs a matcher that takes two NaNs
  // as equal.
  Rows after = rows_of(r);
  ASSERT_EQ(after.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_THAT(after[i], testing::Pointwise(testing::NanSensitiveDoubleEq(), got[i]));
  utl_data_record_destroy(r);
}

TEST_F(DataRecordFile, DataFilesHoldEveryRecordOfAFile) {
  write_file("d.txt",
             "--- h ---\nA: 1\n--- data ---\n1; 2\n3; 4\n"
             "--- h ---\nA: 2\n--- data ---\n5; 6\n");
  // The same error serves all the opens below and must stay NULL until the missing file sets it;
  // otherwise the later opens would return NULL.
  GError *error = NULL;
  Utl_data_file_attr attr = {";", 0, 42, 1};
  Utl_data_file *f = utl_open_data_file("d.txt", &attr, &error);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->name, "d.txt");
  EXPECT_STREQ(f->delimiter, ";");
  EXPECT_EQ(f->flag, 42);
  EXPECT_EQ(f->transpose, 1);
  EXPECT_EQ(utl_get_data_file_size(f), 2);
  // The first record's lines "1; 2" and "3; 4" arrive transposed.
  EXPECT_EQ(rows_of(f->records[0]), (Rows{{1, 3}, {2, 4}}));
  utl_close_data_file(f);

  // Defaults: delimiter ",", header records expected.
  write_file("c.txt", "--- h ---\nA: 1\n--- data ---\n1, 2\n");
  f = utl_open_data_file("c.txt", NULL, &error);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->delimiter, ",");
  EXPECT_EQ(f->header, 1);
  EXPECT_EQ(utl_get_data_file_size(f), 1);
  // The defaults transpose too: the single line "1, 2" becomes two rows of one number.
  EXPECT_EQ(rows_of(f->records[0]), (Rows{{1}, {2}}));
  utl_close_data_file(f);
  utl_close_data_file(NULL);

  EXPECT_EQ(utl_open_data_file("missing.txt", NULL, &error), nullptr);
  ASSERT_NE(error, nullptr);
  g_clear_error(&error);

  CaptureStderr();
  // A NULL data file is reported on standard error and counted as empty, while closing NULL above
  // is simply allowed.
  EXPECT_EQ(utl_get_data_file_size(NULL), 0);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (data_file)"));
}

}  // namespace
