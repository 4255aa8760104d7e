/*
 * Tests the bsn_hydro functions on river records: reading them from text, checking and printing
 * them, storing them as binary images, copying them, and deriving fluxes and loads from them. The
 * fixture installs an environment sediment, whose four suspended classes fix how many
 * concentrations a record needs to be accepted. Text tests build their input as strings, pass it
 * through one scan helper that keeps the records until the fixture dies, and share a single error
 * slot that must be empty before the next read. Output tests capture what is printed and compare
 * it byte by byte, then often read it back. Refused calls are checked twice, by their return value
 * and by the message on stderr.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "bsn.h"
#include "sediment_test.h"
#include "utl_units.h"
#include "varrow_test.h"

using ::testing::DoubleEq;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pointwise;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// The default sediment has five types: four suspended classes.
class Hydro : public sediment_test::EnvSediment {
 protected:
  // The error is cleared first because a test may end, or stop at a failed ASSERT, with it still
  // set. g_clear_error does nothing when it is already NULL.
  void TearDown() override {
    g_clear_error(&error);
    EnvSediment::TearDown();
  }
  // With the default n of -1 the whole text is read. Only the array is freed here; the records go
  // to held_, so a test must not destroy what scan returns. After a failed read the array is NULL,
  // the loop is skipped, and the caller sees an empty vector.
  std::vector<Bsn_hydro *> scan(const std::string &text, gint n = -1) {
    Bsn_hydro **a = bsn_hydro_scan_text_n_records(text.c_str(), n, &error);
    std::vector<Bsn_hydro *> out;
    for (Bsn_hydro **p = a; p && *p; ++p) out.push_back(*p);
    g_free(a);
    held_.insert(held_.end(), out.begin(), out.end());
    return out;
  }
  // Compares domain, code and the full message, then empties the slot so the next read starts from
  // NULL. A failed ASSERT leaves only this helper, not the calling test.
  void expect_error(int code, const std::string &message) {
    ASSERT_NE(error, nullptr) << "expected: " << message;
    EXPECT_EQ(error->domain, BSN_HYDRO_ERROR);
    EXPECT_EQ(error->code, code);
    EXPECT_EQ(error->message, message);
    g_clear_error(&error);
  }
  // Runs after TearDown, so held records are destroyed once the base class has already torn down
  // its environment.
  ~Hydro() override {
    for (Bsn_hydro *a : held_) bsn_hydro_destroy(a);
  }

  GError *error = NULL;
  std::vector<Bsn_hydro *> held_;
};

// A river-record group of the given duration and width.
std::string group(const std::string &name, const std::string &duration,
                  const std::string &width = "125", const std::string &conc = "1, 2, 3, 4") {
  // Seven lines for each group, with the units inside the labels. The default concentration has
  // four values to match the four suspended classes; tests pass other lists to provoke errors.
  return "[ " + name + " ]\nDuration (y): " + duration + "\nBedload (kg/s): 100\n" +
         "Suspended load concentration (kg/m^3): " + conc + "\nVelocity (m/s): 2\n" +
         "Width (m): " + width + "\nDepth (m): 2\n";
}


// ---- Key files ----

TEST_F(Hydro, DefaultTextReadsAsFourSeasons) {
  char *text = bsn_hydro_default_text();
  std::vector<std::string> lines;
  char **split = g_strsplit(text, "\n", -1);
  for (char **p = split; *p; ++p) lines.push_back(*p);
  g_strfreev(split);
  ASSERT_EQ(lines.size(), 28u);
  EXPECT_EQ(lines[0], "[ 'Season 1' ]");
  EXPECT_EQ(lines[1], "Duration (y): .25y");
  EXPECT_EQ(lines[10], "Suspended load concentration (kg/m^3): 2.5, 2.5, 2.5, 2.5");
  EXPECT_EQ(lines[27], "Depth (m): 2.0");

  std::vector<Bsn_hydro *> r = scan(text);
  g_free(text);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(error, nullptr);
  for (int i = 0; i < 4; ++i) {
    // .25y and 3m are the same quarter of a year.
    EXPECT_DOUBLE_EQ(r[i]->duration, 91.25);
    // Start times are the sum of the durations before: 0, 91.25, 182.5 and 273.75 days, with 365 /
    // 4 = 91.25.
    EXPECT_DOUBLE_EQ(r[i]->time, 91.25 * i);
    EXPECT_DOUBLE_EQ(r[i]->bedload, 100. * (i + 1));
    EXPECT_EQ(r[i]->n, 4);
    EXPECT_EQ(r[i]->velocity, 2);
    EXPECT_EQ(r[i]->width, 125);
    EXPECT_EQ(r[i]->depth, 2);
  }
  EXPECT_THAT(r[2]->conc, ElementsAre(3, 2.5, 2.5, 2.5));
}

TEST_F(Hydro, RecordsComeInFileOrderWithTimesOneAfterAnother) {
  // Groups of one name too keep their order in the file.
  std::vector<Bsn_hydro *> r =
      scan(group("s", "10d", "1") + group("s", "20d", "2") + group("t", "30d", "3") +
           group("s", "5d", "4"));
  ASSERT_EQ(r.size(), 4u);
  // The widths 1 to 4 mark the groups, since three of them share the name s and could not be told
  // apart by it.
  EXPECT_EQ(r[0]->width, 1);
  EXPECT_EQ(r[1]->width, 2);
  EXPECT_EQ(r[2]->width, 3);
  EXPECT_EQ(r[3]->width, 4);
  // The running sum of durations: 10, then 10 + 20 = 30, then 30 + 30 = 60. The first record
  // starts at 0.
  EXPECT_DOUBLE_EQ(r[1]->time, 10);
  EXPECT_DOUBLE_EQ(r[2]->time, 30);
  EXPECT_DOUBLE_EQ(r[3]->time, 60);

  const std::string four = group("a", "1d") + group("b", "1d") + group("c", "1d") + group("d", "1d");
  // The count is an upper limit: 2 cuts the list short and 10 stops at the fourth record. A count
  // of 0 gives NULL with no error set, so NULL alone does not mean failure.
  EXPECT_EQ(scan(four, 2).size(), 2u);
  EXPECT_EQ(scan(four, 10).size(), 4u);
  EXPECT_EQ(bsn_hydro_scan_text_n_records(four.c_str(), 0, &error), nullptr);
  EXPECT_EQ(error, nullptr);
}

TEST_F(Hydro, ReadsAFileAndNamesItInItsErrors) {
  char *dir = g_dir_make_tmp("varrow-hydro-XXXXXX", NULL);
  ASSERT_NE(dir, nullptr);
  const std::string file = std::string(dir) + "/river.kvf";
  varrow_test::write_file(file, group("s", "1y") + group("t", "1y", "-3"));
  // One bad record fails the whole read, although the first record is good. The message carries
  // the file name and a record number that counts from 1.
  EXPECT_EQ(bsn_hydro_scan(file.c_str(), &error), nullptr);
  expect_error(1, file + " (Record 2):FAILED: River width > 0 (Width: -3)");
  // Limited to one record, the same file reads without error, because the bad second record lies
  // beyond the limit.
  Bsn_hydro **a = bsn_hydro_scan_n_records(file.c_str(), 1, &error);
  ASSERT_NE(a, nullptr);
  EXPECT_DOUBLE_EQ(a[0]->duration, 365);
  EXPECT_EQ(a[1], nullptr);
  // This array did not come through scan, so nothing in held_ owns its records and the test has to
  // free them.
  bsn_hydro_array_destroy(a);

  g_remove(file.c_str());
  g_rmdir(dir);
  g_free(dir);
  // The file is gone now, so the error comes from GLib's file domain. Its message is not compared,
  // as the wording depends on the system.
  EXPECT_EQ(bsn_hydro_scan(file.c_str(), &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
  g_clear_error(&error);
}

TEST_F(Hydro, BadRecordsAreRefusedWithTheirNumber) {
  struct Case {
    std::string text;
    // Selects the check as well as the code: 0 expects the symbol table's error domain, a value
    // above 100 expects the string domain, and the rest are codes of BSN_HYDRO_ERROR.
    int code;
    const char *message;
  } cases[] = {
      {group("s", "1y") + "[ t ]\nDuration: 1y\nBedload: 1\nVelocity: 1\nDepth: 1\n", 0,
       "Text Buffer (Record 2):Label not found: Suspended load concentration\n"
       "Label not found: Width"},
      {group("s", "0d", "-1"), 1,
       "Text Buffer (Record 1):FAILED: River width > 0 (Width: -1)\nFAILED: Duration > 0 "
       "(Duration: 0d)"},
      {group("s", "1y", "1", "1, -2, 3, 4"), 1,
       "Text Buffer (Record 1):FAILED: Suspended load concentration > 0 (Suspended load "
       "concentration: 1,-2,3,4)"},
      {group("s", "1y") + group("t", "1y", "1", "1, 2, 3"), 2,
       "Text Buffer (Record 2):Suspended load concentration: found 3 values for 4 suspended "
       "grain types"},
      {"text before any record\n", 3, "Text Buffer: No river records found"},
      // Text is never read as 0.
      {group("s", "1y", "wide"), 1, "Text Buffer (Record 1):Width: Not a number: 'wide'"},
      {group("s", "1y", "1", "1, x, 3, 4"), 1,
       "Text Buffer (Record 1):Suspended load concentration: Not a number: 'x'"},
      {group("s", "1y", "1", "1, , 3, 4"), 1,
       "Text Buffer (Record 1):Suspended load concentration: Not a number: ''"},
      {group("s", "soon"), 4 + 100, "Text Buffer (Record 1):Duration: "},
  };
  for (const Case &c : cases) {
    // No records come back even where an earlier group in the text is valid, as in the first and
    // fourth cases.
    EXPECT_TRUE(scan(c.text).empty()) << c.text;
    // Only the start of the message is compared, so the test holds the record number and label
    // fixed but leaves the duration parser free in its wording.
    if (c.code > 100) {
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->domain, UTL_STR_ERROR);
      EXPECT_THAT(error->message, ::testing::StartsWith(c.message));
      g_clear_error(&error);
      continue;
    }
    if (c.code == 0) {
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->domain, UTL_SYMBOL_TABLE_ERROR);
      EXPECT_EQ(error->message, std::string(c.message));
      g_clear_error(&error);
    } else {
      expect_error(c.code, c.message);
    }
  }

  // A preset error is the caller's fault: reported, and nothing is read.
  g_set_error(&error, BSN_HYDRO_ERROR, 7, "earlier");
  // Keeps the pointer, so the later comparison shows that the very same error object is still in
  // place, neither replaced nor freed.
  GError *first = error;
  CaptureStderr();
  EXPECT_TRUE(scan(group("s", "1y")).empty());
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("(error == NULL || *error == NULL)"));
  EXPECT_EQ(error, first);
  g_clear_error(&error);

  // Each capture must be closed by GetCapturedStderr before the next one starts, because
  // googletest allows one stderr capture at a time.
  CaptureStderr();
  EXPECT_EQ(bsn_hydro_scan_text(NULL, &error), nullptr);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (buffer)"));
}

TEST_F(Hydro, CheckCollectsEveryFailure) {
  // NULL passes the check, and so does a fresh record, whose concentrations are all 0.
  EXPECT_TRUE(bsn_hydro_check(NULL, &error));
  Bsn_hydro *a = bsn_hydro_new(2);
  EXPECT_TRUE(bsn_hydro_check(a, &error));
  a->width = a->depth = a->velocity = a->bedload = -1;
  // A duration of exactly 0 fails, whereas concentrations of 0 passed just above.
  a->duration = 0;
  // A tiny negative value shows that there is no tolerance below zero, and using class 1 shows
  // that the check goes beyond the first class.
  a->conc[1] = -1e-9;
  EXPECT_FALSE(bsn_hydro_check(a, &error));
  // Six failures share one error, joined by newlines. They carry no values in brackets, unlike the
  // messages from reading text, which quote the input.
  expect_error(1,
               "FAILED: River width > 0\nFAILED: River depth > 0\nFAILED: River velocity > 0\n"
               "FAILED: Bedload flux > 0\nFAILED: Duration > 0\n"
               "FAILED: Suspended load concentration > 0");
  bsn_hydro_destroy(a);
}

// ---- Text layouts ----

Bsn_hydro *sample_record() {
  // Every value here is exact in binary and fits in six decimals, so the printed text can be
  // compared literally and reads back without rounding. The caller destroys the record.
  Bsn_hydro *a = bsn_hydro_new(4);
  a->velocity = 1.5;
  a->width = 120;
  a->depth = 3.25;
  a->bedload = 80;
  a->conc = {1, 2.5, 0.125, 4};
  a->duration = 91.25;
  a->time = 365;
  return a;
}

TEST_F(Hydro, PrintsTheExactLayouts) {
  Bsn_hydro *a = sample_record();
  gint written = 0;
  std::string text = varrow_test::printed([&](FILE *fp) { written = bsn_hydro_fprint(fp, a); });
  EXPECT_EQ(text,
            "duration (day)         : 91.250000\n"
            "time                   : 365.000000\n"
            "velocity (m/s)         : 1.500000\n"
            "width (m)              : 120.000000\n"
            "depth (m)              : 3.250000\n"
            "bedload (kg/s)         : 80.000000\n"
            "concentration (kg/m^3) : 1.000000, 2.500000, 0.125000, 4.000000\n");
  // The return value is the number of characters written, summed over all the lines.
  EXPECT_EQ((size_t)written, text.size());

  // Printing functions for arrays stop at the NULL entry, and their headings count from 0, while
  // read errors count records from 1.
  Bsn_hydro *array[] = {a, a, NULL};
  text = varrow_test::printed([&](FILE *fp) { bsn_hydro_array_fprint(fp, array); });
  EXPECT_THAT(text, HasSubstr("[ Record 0 ]\nduration (day) "));
  EXPECT_THAT(text, HasSubstr("4.000000\n[ Record 1 ]\nduration (day) "));

  const std::string rec =
      "[ Flood ]\n"
      "Duration                              : 91.250000d\n"
      "Bedload (kg/s)                        : 80.000000\n"
      "Suspended load concentration (kg/m^3) : 1.000000, 2.500000, 0.125000, 4.000000\n"
      "Width (m)                             : 120.000000\n"
      "Depth (m)                             : 3.250000\n"
      "Velocity (m/s)                        : 1.500000\n";
  text = varrow_test::printed(
      [&](FILE *fp) { EXPECT_EQ(bsn_hydro_fprint_rec(fp, a, "Flood"), (gint)rec.size()); });
  EXPECT_EQ(text, rec);
  text = varrow_test::printed([&](FILE *fp) { bsn_hydro_fprint_rec(fp, a, NULL); });
  EXPECT_THAT(text, HasSubstr("[ Hydro Record ]\n"));

  // The group reads back as the same record.
  std::vector<Bsn_hydro *> back = scan(rec);
  ASSERT_EQ(back.size(), 1u);
  // The group has no line for time, so the record read back starts at 0 and the original at 365.
  // They still count as the same because time is not compared; concentrations are not either,
  // hence the separate check that follows.
  EXPECT_TRUE(bsn_hydro_is_same(back[0], a));
  EXPECT_THAT(back[0]->conc, Pointwise(DoubleEq(), a->conc));
  EXPECT_EQ(bsn_hydro_fprint(NULL, a), 0);
  EXPECT_EQ(bsn_hydro_fprint_rec(NULL, NULL, NULL), 0);
  bsn_hydro_destroy(a);
}

TEST_F(Hydro, PrintsTheOlderInlineLayout) {
  gint last = 0;
  std::string text =
      varrow_test::printed([&](FILE *fp) { last = bsn_hydro_fprint_default_inline_file(fp); });
  // The result is the length of the last line alone, 76 characters and a newline, not the total
  // for the seven lines.
  EXPECT_EQ(last, 77);
  gchar **lines = g_strsplit(text.c_str(), "\n", -1);
  // Seven lines, plus the empty piece that g_strsplit yields after the final newline.
  ASSERT_EQ(g_strv_length(lines), 8u);
  const char *expected[][2] = {
      {"Number of grain sizes:", "5"},
      {"Event duration:", ".25y"},
      {"Bedload (kg/s):", "100.0"},
      {"Suspended load concentrations (kg/m^3):", "1.0, 1.0, 1.0, 1.0"},
      {"Velocity (m/s):", "1"},
      {"Width (m):", "100.0"},
      {"Depth (m):", "2.0"},
  };
  for (int i = 0; i < 7; ++i) {
    std::string line = lines[i];
    ASSERT_EQ(line.size(), 76u);
    EXPECT_EQ(line.substr(0, strlen(expected[i][0])), expected[i][0]);
    EXPECT_EQ(line.substr(42, strlen(expected[i][1])), expected[i][1]);
    // Values start in column 42 and spaces fill the line up to 76. For \".25y\" the last non-blank
    // column is 41 + 4 = 45, which shows that nothing follows the value.
    EXPECT_EQ(line.find_last_not_of(' '), 41 + strlen(expected[i][1]));
  }
  EXPECT_STREQ(lines[7], "");
  g_strfreev(lines);
}

// ---- Binary images ----

TEST_F(Hydro, BinaryImagesInBothByteOrders) {
  Bsn_hydro *a = sample_record();
  std::string host = varrow_test::printed([&](FILE *fp) { EXPECT_EQ(bsn_hydro_write(fp, a), 11); });
  // Seven fixed fields, six doubles and one 4-byte integer, take 6 * 8 + 4 = 52 bytes. Four
  // concentrations of 8 bytes follow, giving 84 bytes. The return value 11 counts the fields, 7 +
  // 4, not the bytes.
  ASSERT_EQ(host.size(), 52u + 8 * 4);
  // 4321 is GLib's value of G_BIG_ENDIAN.
  std::string big = varrow_test::printed(
      [&](FILE *fp) { EXPECT_EQ(bsn_hydro_write_to_byte_order(fp, a, 4321), 11); });
  ASSERT_EQ(big.size(), host.size());

  // The big-endian image is the host image with every field's bytes turned
  // round (on a little-endian host).
  std::string swapped = host;
  if (G_BYTE_ORDER == G_LITTLE_ENDIAN) {
    size_t at = 0;
    // The widths follow the order of the fields in the image, with the 4-byte integer in fifth
    // place. A new, removed or reordered field needs this list and the sizes above changed too.
    for (size_t width : {8, 8, 8, 8, 4, 8, 8, 8, 8, 8, 8}) {
      std::reverse(swapped.begin() + (long)at, swapped.begin() + (long)(at + width));
      at += width;
    }
  }
  EXPECT_EQ(big, swapped);

  FILE *fp = fmemopen(host.data(), host.size(), "rb");
  Bsn_hydro *b = bsn_hydro_read(fp);
  fclose(fp);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(bsn_hydro_is_same(a, b));
  EXPECT_EQ(b->conc, a->conc);
  EXPECT_EQ(b->time, a->time);
  bsn_hydro_destroy(b);

  // A truncated image gives no record.
  fp = fmemopen(host.data(), host.size() - 1, "rb");
  // Only the last byte of the last concentration is lacking, so the fixed part reads in full and
  // the refusal has to come from the concentrations.
  EXPECT_EQ(bsn_hydro_read(fp), nullptr);
  fclose(fp);
  EXPECT_EQ(bsn_hydro_read(NULL), nullptr);
  EXPECT_EQ(bsn_hydro_write(NULL, a), 0);
  bsn_hydro_destroy(a);
}

TEST_F(Hydro, AnImageOfOtherClassesIsRefused) {
  Bsn_hydro *a = bsn_hydro_new(2);
  std::string image = varrow_test::printed([&](FILE *fp) { bsn_hydro_write(fp, a); });
  // Two classes give 52 + 16 = 68 bytes. The image is well formed; it is refused because the
  // environment sediment has four suspended classes.
  EXPECT_EQ(image.size(), 52u + 16);
  FILE *fp = fmemopen(image.data(), image.size(), "rb");
  CaptureStderr();
  EXPECT_EQ(bsn_hydro_read(fp), nullptr);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed"));
  fclose(fp);
  bsn_hydro_destroy(a);

  // Without an environment sediment there is nothing to compare with, and
  // an image without classes reads as a record without concentrations.
  bsn_sediment_unset_env();
  a = bsn_hydro_new(0);
  a->duration = 3;
  image = varrow_test::printed([&](FILE *fp2) { EXPECT_EQ(bsn_hydro_write(fp2, a), 7); });
  EXPECT_EQ(image.size(), 52u);
  fp = fmemopen(image.data(), image.size(), "rb");
  Bsn_hydro *b = bsn_hydro_read(fp);
  fclose(fp);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->n, 0);
  EXPECT_TRUE(b->conc.empty());
  EXPECT_EQ(b->duration, 3);
  bsn_hydro_destroy(b);
  bsn_hydro_destroy(a);
}

// ---- Copies and access ----

TEST_F(Hydro, CopiesAndResizing) {
  Bsn_hydro *a = bsn_hydro_new(3);
  EXPECT_EQ(a->duration, 1);
  EXPECT_EQ(a->time, 0);
  EXPECT_THAT(a->conc, ElementsAre(0, 0, 0));
  // A negative class count is taken as 0.
  Bsn_hydro *none = bsn_hydro_new(-2);
  EXPECT_EQ(none->n, 0);
  EXPECT_TRUE(none->conc.empty());
  bsn_hydro_destroy(none);
  a->conc = {1, 2, 3};
  a->width = 7;
  a->time = 9;

  Bsn_hydro *b = bsn_hydro_dup(a);
  EXPECT_EQ(b->conc, a->conc);
  EXPECT_EQ(b->time, 9);
  Bsn_hydro *c = bsn_hydro_new(1);
  // The target starts with one class and takes on the three of the source. The call returns the
  // target, but NULL when the source is NULL; c itself stays valid and is used further down.
  EXPECT_EQ(bsn_hydro_copy(c, a), c);
  EXPECT_EQ(c->n, 3);
  EXPECT_EQ(c->conc, a->conc);
  EXPECT_EQ(bsn_hydro_copy(c, NULL), nullptr);

  // Same flow and period; concentrations and time do not count.
  b->conc = {0, 0, 0};
  b->time = 0;
  EXPECT_TRUE(bsn_hydro_is_same(a, b));
  b->duration = 1 + 1e-9;
  EXPECT_FALSE(bsn_hydro_is_same(a, b));
  EXPECT_FALSE(bsn_hydro_is_same(a, NULL));

  // Growing zero-fills the new classes.
  EXPECT_EQ(bsn_hydro_resize(a, 5), a);
  EXPECT_THAT(a->conc, ElementsAre(1, 2, 3, 0, 0));
  EXPECT_EQ(a->n, 5);
  // Resizing to 0 classes returns NULL, and the test neither uses nor destroys a after this.
  // Resizing NULL, as below, makes a new record instead.
  EXPECT_EQ(bsn_hydro_resize(a, 0), nullptr);
  Bsn_hydro *d = bsn_hydro_resize(NULL, 2);
  EXPECT_EQ(d->n, 2);

  Bsn_hydro *array[] = {b, c, d, NULL};
  Bsn_hydro **copy = bsn_hydro_array_dup(array);
  EXPECT_NE(copy[0], b);
  EXPECT_EQ(copy[1]->conc, c->conc);
  EXPECT_EQ(copy[3], nullptr);
  // The first copy starts at 100 and each later one where the one before it ends, so with
  // durations of 1 + 1e-9 and 1 the others start at about 101 and 102.
  bsn_hydro_array_set_time(copy, 100);
  EXPECT_EQ(copy[1]->time, 100 + b->duration);
  EXPECT_EQ(copy[2]->time, 100 + b->duration + c->duration);
  EXPECT_EQ(bsn_hydro_array_destroy(copy), nullptr);
  EXPECT_EQ(bsn_hydro_array_dup(NULL), nullptr);
  for (Bsn_hydro *h : {b, c, d}) bsn_hydro_destroy(h);
  EXPECT_EQ(bsn_hydro_destroy(NULL), nullptr);
}

TEST_F(Hydro, GettersAndSettersOfNullRecords) {
  Bsn_hydro *a = bsn_hydro_new(2);
  // The setters return their record, so calls can be nested; the innermost runs first.
  bsn_hydro_set_velocity(bsn_hydro_set_width(bsn_hydro_set_depth(a, 2), 3), 4);
  bsn_hydro_set_bedload(bsn_hydro_set_duration(bsn_hydro_set_time(a, 5), 6), 7);
  EXPECT_EQ(bsn_hydro_depth(a), 2);
  EXPECT_EQ(bsn_hydro_width(a), 3);
  EXPECT_EQ(bsn_hydro_velocity(a), 4);
  EXPECT_EQ(bsn_hydro_time(a), 5);
  EXPECT_EQ(bsn_hydro_duration(a), 6);
  EXPECT_EQ(bsn_hydro_bedload(a), 7);
  EXPECT_EQ(bsn_hydro_size(a), 2);
  bsn_hydro_set_nth_concentration(a, 1, 8);
  // With two classes the valid indices are 0 and 1. Writes to 2 and -1 are ignored, and reading
  // index 2 gives 0.
  bsn_hydro_set_nth_concentration(a, 2, 9);
  bsn_hydro_set_nth_concentration(a, -1, 9);
  EXPECT_THAT(a->conc, ElementsAre(0, 8));
  EXPECT_EQ(bsn_hydro_nth_concentration(a, 1), 8);
  EXPECT_EQ(bsn_hydro_nth_concentration(a, 2), 0);
  // Given NULL as the target, the function allocates the array, and the caller frees it with
  // g_free.
  double *c = bsn_hydro_copy_concentration(NULL, a);
  EXPECT_EQ(c[1], 8);
  g_free(c);

  CaptureStderr();
  EXPECT_EQ(bsn_hydro_size(NULL), 0);
  EXPECT_EQ(bsn_hydro_time(NULL), 0);
  EXPECT_EQ(bsn_hydro_set_duration(NULL, 1), nullptr);
  EXPECT_EQ(bsn_hydro_set_time(NULL, 1), nullptr);
  std::string err = GetCapturedStderr();
  // Four calls on NULL give four lines, one message each. The calls after the capture are checked
  // by their return value alone.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4);
  EXPECT_THAT(err, HasSubstr("requirement failed : (a)"));
  EXPECT_EQ(bsn_hydro_width(NULL), 0);
  EXPECT_EQ(bsn_hydro_set_width(NULL, 1), nullptr);
  EXPECT_EQ(bsn_hydro_nth_concentration(NULL, 0), 0);
  bsn_hydro_destroy(a);
}

// ---- Derived quantities ----

TEST_F(Hydro, FluxesLoadsAndDensity) {
  Bsn_hydro *a = bsn_hydro_new(4);
  a->velocity = 2;
  a->width = 10;
  a->depth = 0.5;  // q = 10 m^3/s
  a->bedload = 3;
  a->conc = {1, 2, 3, 4};
  a->duration = 2;
  // Velocity times width times depth: 2 * 10 * 0.5 = 10 m^3/s. The concentrations also add up to
  // 10, so the suspended flux is 10 * 10 = 100 kg/s.
  EXPECT_DOUBLE_EQ(bsn_hydro_water_flux(a), 10);
  EXPECT_DOUBLE_EQ(bsn_hydro_suspended_concentration(a), 10);
  // The suspended mass is simply added to the water density, 1000 + 10, with no correction for the
  // water the grains displace.
  EXPECT_DOUBLE_EQ(bsn_hydro_flow_density(a, 1000), 1010);
  EXPECT_DOUBLE_EQ(bsn_hydro_suspended_flux(a), 100);
  EXPECT_DOUBLE_EQ(bsn_hydro_duration_in_seconds(a), 172800);
  EXPECT_DOUBLE_EQ(bsn_hydro_suspended_load(a), 100 * 172800.);
  // Bed load counts here but not in the suspended load: 100 + 3 = 103 kg/s over 2 * 86400 = 172800
  // s.
  EXPECT_DOUBLE_EQ(bsn_hydro_total_load(a), 103 * 172800.);
  // Each class is divided by its own density before summing, so the order of the classes matters.
  // 1800 and 1750 are the saturated densities that the cell test below uses for types 1 and 2.
  EXPECT_DOUBLE_EQ(bsn_hydro_suspended_volume_flux(a),
                   10 * (1 / 1800. + 2 / 1750. + 3 / 1700. + 4 / 1650.));
  Bsn_hydro *array[] = {a, a, NULL};
  EXPECT_DOUBLE_EQ(bsn_hydro_array_total_load(array), 2 * 103 * 172800.);
  EXPECT_DOUBLE_EQ(bsn_hydro_array_suspended_load(array), 2 * 100 * 172800.);
  EXPECT_EQ(bsn_hydro_array_total_load(NULL), 0);

  double *f = bsn_hydro_fraction(a);
  EXPECT_THAT(std::vector<double>(f, f + 4), ElementsAre(0.1, 0.2, 0.3, 0.4));
  g_free(f);
  EXPECT_DOUBLE_EQ(bsn_hydro_nth_fraction(a, 3), 0.4);
  EXPECT_EQ(bsn_hydro_nth_fraction(a, 4), 0);

  // No suspended sediment: every fraction is 0, never NaN.
  a->conc = {0, 0, 0, 0};
  f = bsn_hydro_fraction(a);
  EXPECT_THAT(std::vector<double>(f, f + 4), ElementsAre(0, 0, 0, 0));
  g_free(f);
  EXPECT_EQ(bsn_hydro_nth_fraction(a, 0), 0);

  EXPECT_EQ(bsn_hydro_water_flux(NULL), 0);
  EXPECT_EQ(bsn_hydro_total_load(NULL), 0);
  EXPECT_EQ(bsn_hydro_fraction(NULL), nullptr);
  bsn_hydro_destroy(a);
}

TEST_F(Hydro, HyperpycnalAboveTheSeaWaterDensity) {
  // 1000 + S > 1.01 * 1030 exactly when S exceeds 40.3 kg/m^3.
  Bsn_hydro *a = bsn_hydro_new(4);
  // The threshold is 1.01 * 1030 - 1000 = 40.3. The value 40.3 itself must still give false,
  // because the comparison is strict.
  for (double s : {40.29, 40.3}) {
    a->conc = {s, 0, 0, 0};
    EXPECT_FALSE(bsn_hydro_is_hyperpycnal(a)) << s;
  }
  // No single class passes the threshold, but the sum 40.31 does, so the total is what counts.
  a->conc = {40, 0.2, 0.1, 0.01};
  EXPECT_TRUE(bsn_hydro_is_hyperpycnal(a));
  CaptureStderr();
  EXPECT_FALSE(bsn_hydro_is_hyperpycnal(NULL));
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (a)"));
  bsn_hydro_destroy(a);
}

// ---- Changes of load ----

// Class k of a record is grain type k + 1, both ways, and a record of other
// classes than the types but the first is refused.
TEST_F(Hydro, ClassesAreTheGrainTypesAfterTheBedLoad) {
  EXPECT_EQ(bsn_hydro_class_to_type(0), 1);
  EXPECT_EQ(bsn_hydro_class_to_type(3), 4);

  Bsn_hydro *h = bsn_hydro_new(3);
  for (gint k = 0; k < 3; ++k) bsn_hydro_set_nth_concentration(h, k, 1. + k);
  // Filled with 9 so that the 0 written for type 0, the bed load, can be told from an untouched
  // entry. The others are shares of 1 + 2 + 3 = 6.
  double f[4] = {9, 9, 9, 9};
  ASSERT_TRUE(bsn_hydro_type_fractions(h, f, 4));
  EXPECT_THAT(f, Pointwise(DoubleEq(), {0., 1. / 6, 2. / 6, 3. / 6}));

  const double types[] = {0.5, 0.1, 0.2, 0.2};
  // Each class gets its type's fraction times the total: 0.1 * 10 = 1 and 0.2 * 10 = 2. The 0.5 of
  // type 0 is left out and the rest is not rescaled, so the record carries 5 and not 10.
  ASSERT_TRUE(bsn_hydro_set_type_concentrations(h, types, 4, 10.));
  EXPECT_THAT(h->conc, Pointwise(DoubleEq(), {1., 2., 2.}));

  CaptureStderr();
  double g[3] = {9, 9, 9};
  // Three classes need exactly four types, so 3 and 5 are both refused. The check comes before any
  // write, which is why g and the concentrations keep their values.
  EXPECT_FALSE(bsn_hydro_type_fractions(h, g, 3));
  EXPECT_FALSE(bsn_hydro_set_type_concentrations(h, types, 5, 1.));
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("(bsn_hydro_size(a) == n_types - 1)"));
  EXPECT_EQ(g[0], 9);
  EXPECT_THAT(h->conc, Pointwise(DoubleEq(), {1., 2., 2.}));
  EXPECT_FALSE(bsn_hydro_type_fractions(NULL, f, 4));
  bsn_hydro_destroy(h);
}

TEST_F(Hydro, AdjustMassScalesTheLoad) {
  Bsn_hydro *a = bsn_hydro_new(4);
  a->bedload = 2;
  a->conc = {1, 2, 3, 4};
  bsn_hydro_adjust_mass(a, 0.5);
  EXPECT_EQ(a->bedload, 1);
  EXPECT_THAT(a->conc, ElementsAre(0.5, 1, 1.5, 2));
  // A negative factor acts as 0, so no load turns negative.
  bsn_hydro_adjust_mass(a, -2);
  EXPECT_EQ(a->bedload, 0);
  EXPECT_THAT(a->conc, ElementsAre(0, 0, 0, 0));
  bsn_hydro_destroy(a);
}

TEST_F(Hydro, CellsJoinAndLeaveTheRiver) {
  Bsn_hydro *a = bsn_hydro_new(4);
  a->velocity = 1;
  a->width = 10;
  a->depth = 2;  // q = 20 m^3/s
  a->duration = 1;
  // 2 m compacted from 2.5 m: the river takes the grains of the 2.5 m, at
  // rho_grain (rho_sat - rho_w) / (rho_grain - rho_w) kg/m^3 for each type
  // (grains and sea water of 1030 kg/m^3 make up the saturated density).
  Bsn_cell *c = cell({0.5, 0.25, 0.25}, 2, 2.5);
  // The ratio is the share of the volume filled by grains. For type 0 it is 820 / 1595 = 0.514,
  // which times 2625 gives about 1350 kg/m^3.
  const auto grains = [](double rho_grain, double rho_sat) {
    return rho_grain * (rho_sat - 1030) / (rho_grain - 1030);
  };
  const double T = UTL_SECONDS_PER_DAY;
  EXPECT_TRUE(bsn_hydro_add_cell(a, c));
  // Type 0 joins the bed load as a rate over the one-day duration: 2.5 * 0.5 * 1350 / 86400, about
  // 0.0195 kg/s. The other types become concentrations, so they are divided by the day's water
  // volume, T * 20, as well.
  EXPECT_DOUBLE_EQ(a->bedload, 2.5 * 0.5 * grains(2625, 1850) / T);
  EXPECT_DOUBLE_EQ(a->conc[0], 2.5 * 0.25 * grains(2600, 1800) / (T * 20));
  EXPECT_DOUBLE_EQ(a->conc[1], 2.5 * 0.25 * grains(2550, 1750) / (T * 20));
  EXPECT_EQ(a->conc[2], 0);
  // Mass is conserved: the river started empty, so its load over the duration equals what the cell
  // held, up to rounding.
  EXPECT_NEAR(bsn_hydro_total_load(a), bsn_cell_sediment_mass(c), 1e-12 * bsn_cell_sediment_mass(c))
      << "the cell's sediment";

  // Taking away more than the river carries leaves nothing, not less.
  Bsn_cell *big = cell({0.5, 0.25, 0.25}, 3);
  // This cell has the same mix but is 3 thick, more than was added, so bed load and concentrations
  // each stop at 0.
  EXPECT_TRUE(bsn_hydro_subtract_cell(a, big));
  EXPECT_EQ(a->bedload, 0);
  EXPECT_THAT(a->conc, ElementsAre(0, 0, 0, 0));

  // An empty cell changes nothing.
  Bsn_cell *empty = cell({1}, 0);
  EXPECT_TRUE(bsn_hydro_add_cell(a, empty));
  EXPECT_EQ(a->bedload, 0);
  bsn_cell_destroy(empty);
  bsn_cell_destroy(big);

  // No water flux: the cell is not combined (no infinite concentration).
  a->velocity = 0;
  // Concentration is mass over water volume, so a zero flux would mean dividing by zero.
  CaptureStderr();
  EXPECT_FALSE(bsn_hydro_add_cell(a, c));
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (q > 0)"));
  EXPECT_THAT(a->conc, ElementsAre(0, 0, 0, 0));

  // A record of other classes than the cell's types is refused.
  a->velocity = 1;
  // The flow is restored first, so the class count is the only condition that can fail: 2 + 1 is
  // 3, but the cell has five types.
  bsn_hydro_resize(a, 2);
  CaptureStderr();
  EXPECT_FALSE(bsn_hydro_add_cell(a, c));
  EXPECT_THAT(GetCapturedStderr(),
              HasSubstr("requirement failed : ((bsn_hydro_size(a) + 1) == bsn_cell_n_types(s))"));
  EXPECT_THAT(a->conc, ElementsAre(0, 0));
  bsn_cell_destroy(c);
  bsn_hydro_destroy(a);
}

}  // namespace

// Needs no fixture, as no sediment is involved. The file and the built-in text must be changed
// together; they differ only by the newline that ends the file.
TEST(HydroFile, TheShippedDefaultRiverFileIsTheDefaultText) {
  const std::string path = std::string(VARROW_SOURCE_DIR) + "/data/po_river.kvf";
  char *text = bsn_hydro_default_text();
  EXPECT_EQ(varrow_test::read_file(path), std::string(text) + "\n");
  g_free(text);
}
