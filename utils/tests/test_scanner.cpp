/*
 * Exercises the scanner on whole records with their label and value entries, on rows of numbers
 * below a record name, and on the opening, look-ahead and configuration calls underneath. The
 * helpers in the unnamed namespace turn a text into plain C++ containers: scan_body goes through
 * scan_records, and that and scan_rows both start from open_text, so many cases just compare maps
 * and vectors. Faults surface in different ways and are caught accordingly: syntax errors in
 * records end the process and need death tests, a failed row logs a warning that Log_capture
 * collects, and scanner messages are read from stderr. Strings and rows handed back by the calls
 * belong to the test, which frees them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "utils.h"
#include "varrow_test.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

using Entries = std::map<std::string, std::string>;

// One scanned record, copied out of the scanner's name string and symbol table so that both can be
// freed at once.
struct Record {
  std::string name;
  Entries entries;
};

// Copies the table into a sorted map, so expected entries are listed in byte order of their
// labels, whatever order the table visits them in.
Entries entries_of(const Utl_symbol_table *t) {
  Entries out;
  // The callback has to convert to a plain C function pointer, so the lambda captures nothing and
  // gets the map through the data argument.
  utl_symbol_table_foreach(
      t,
      [](gpointer label, gpointer value, gpointer data) {
        (*static_cast<Entries *>(data))[(const char *)label] = (const char *)value;
      },
      &out);
  return out;
}

// The text must not be empty: for a length of 0 utl_open_scanner_text returns NULL without setting
// an error, so the check below would still pass.
GScanner *open_text(const std::string &text) {
  GError *e = NULL;
  GScanner *s = utl_open_scanner_text(text.data(), (gint)text.size(), &e);
  EXPECT_EQ(e, nullptr);
  return s;
}

// Every record of the text, in order.
std::vector<Record> scan_records(const std::string &text) {
  std::vector<Record> records;
  GScanner *s = open_text(text);
  for (;;) {
    // Each record gets a fresh table; with a shared one, the entries of earlier records would show
    // up in later ones.
    Utl_symbol_table *t = utl_symbol_table_new();
    char *name = utl_scan_next_record(s, t);
    if (name) records.push_back({name, entries_of(t)});
    g_free(name);
    utl_symbol_table_destroy(t);
    // A NULL name means that no record is left. The test comes after the clean-up so that the
    // last, unused table is destroyed too.
    if (!name) break;
  }
  utl_close_scanner(s);
  return records;
}

// The entries of the first record of "[ r ]\n" + body.
Entries scan_body(const std::string &body) {
  std::vector<Record> r = scan_records("[ r ]\n" + body);
  EXPECT_EQ(r.size(), 1u);
  // A failed size check does not stop the test, so an empty result must not be indexed.
  return r.empty() ? Entries() : r[0].entries;
}

using Row = std::vector<double>;

// The rows of data that follow the first record start; also the next
// record's name, if any.
std::vector<Row> scan_rows(const std::string &text, const char *delimiters,
                           std::string *next = NULL) {
  std::vector<Row> rows;
  GScanner *s = open_text(text);
  // The scanner keeps the symbol's value as a bare pointer, so it has to outlive the scanner, as a
  // string literal does.
  g_scanner_scope_add_symbol(s, 0, "---", (gpointer) "---");
  // Steps past the first record's name, which is not needed, so that the next read starts at its
  // rows.
  g_free(utl_seek_record_start(s));
  for (;;) {
    // Preset to a value no row can have, so the check for 0 below proves that the call set the
    // count itself when it returned NULL.
    gint n = -1;
    double *x = utl_scan_ascii_data_line_dbl(s, delimiters, &n);
    if (!x) {
      EXPECT_EQ(n, 0);
      break;
    }
    rows.emplace_back(x, x + n);
    g_free(x);
  }
  if (next) {
    // Reading rows stops in front of the next record marker without taking it, so the name can
    // still be found here.
    char *name = utl_seek_record_start(s);
    *next = name ? name : "(none)";
    g_free(name);
  }
  utl_close_scanner(s);
  return rows;
}

// Collects the messages logged without a domain.
struct Log_capture {
  // Warnings are kept apart from other levels because the cases check their exact number and text.
  std::vector<std::string> warnings;
  std::vector<std::string> others;
  guint id;
  Log_capture() {
    // The handler is given the address of this object, so a Log_capture must stay where it was
    // built and not be copied. Errors are left out of the mask.
    id = g_log_set_handler(
        NULL, (GLogLevelFlags)(G_LOG_LEVEL_MASK & ~G_LOG_LEVEL_ERROR),
        [](const char *, GLogLevelFlags level, const char *message, gpointer data) {
          Log_capture *c = static_cast<Log_capture *>(data);
          (level & G_LOG_LEVEL_WARNING ? c->warnings : c->others).push_back(message);
        },
        this);
  }
  // Without the removal, later messages would be written through a pointer to a destroyed object.
  ~Log_capture() { g_log_remove_handler(NULL, id); }
};

// Reads every record of text; for death tests.
void scan_all(const char *text) {
  // A syntax error ends the process inside this call with status 255, so reaching the exit with 0
  // below means that the whole text was read.
  scan_records(text);
  exit(0);
}

}  // namespace

// Opening and closing markers need not match. Blanks inside an unquoted name are dropped, so "sea
// level" becomes "sealevel", and only quotes keep them.
TEST(ScannerRecords, NamesBetweenEitherMarker) {
  struct Case {
    const char *text;
    const char *name;
  } cases[] = {
      {"[name]", "name"},
      {"[ name ]", "name"},
      {"--- name ---", "name"},
      {"[ name ---", "name"},
      {"--- name ]", "name"},
      {"[ sea level ]", "sealevel"},
      {"[ 'sea level' ]", "sea level"},
      {"[ \"sea level\" ]", "sea level"},
      {"[ Global ]", "Global"},
      {"[ 1.5e-3 ]", "1.5e-3"},
      {"[ river(1) ]", "river(1)"},
      {"[ a\n b ]", "ab"},  // an unclosed name runs on into the next line
  };
  for (const Case &c : cases) {
    std::vector<Record> r = scan_records(c.text);
    ASSERT_EQ(r.size(), 1u) << c.text;
    EXPECT_EQ(r[0].name, c.name) << c.text;
    EXPECT_THAT(r[0].entries, IsEmpty()) << c.text;
  }
}

TEST(ScannerRecords, TextBeforeTheFirstRecordIsIgnored) {
  // The null word, "(", "=" and a stray "]" are fatal inside a record, but here they come before
  // the first one and are skipped over.
  std::vector<Record> r = scan_records("junk: null ( = ]\n---name---\n----\n[ a ]\nx: 1\n");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].name, "a");
  EXPECT_THAT(r[0].entries, ElementsAre(Pair("x", "1")));

  // "---name---" and "----" are words, no record markers.
  EXPECT_THAT(scan_records("---name---\nx: 1\n---- y ----\n"), IsEmpty());
  EXPECT_THAT(scan_records("no record at all"), IsEmpty());
}

TEST(ScannerRecords, RecordsFollowOneAnother) {
  std::vector<Record> r = scan_records(
      "[ a ]\nx: 1\n"
      "--- b ---\ny: 2\n\n"
      "[ empty ]\n"
      "[ c ]\nz: 3");
  // "[ empty ]" is directly followed by another marker and still counts as a record, with no
  // entries.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].name, "a");
  EXPECT_THAT(r[0].entries, ElementsAre(Pair("x", "1")));
  EXPECT_EQ(r[1].name, "b");
  EXPECT_THAT(r[1].entries, ElementsAre(Pair("y", "2")));
  EXPECT_EQ(r[2].name, "empty");
  EXPECT_THAT(r[2].entries, IsEmpty());
  EXPECT_EQ(r[3].name, "c");
  EXPECT_THAT(r[3].entries, ElementsAre(Pair("z", "3")));  // no newline at the end
}

// A unit in parentheses is cut from a label but the blanks on both sides of it stay: "width (m) of
// channel (km)" gives "width  of channel" with two blanks, while blanks at the end are trimmed. In
// values, unquoted blanks vanish, so "1, 2, 3" gives "1,2,3".
TEST(ScannerEntries, LabelsAndValues) {
  struct Case {
    const char *line;
    const char *label;
    const char *value;
  } cases[] = {
      {"Grain size (microns): 200", "Grain size", "200"},
      {"Start time:  0 ", "Start time", "0"},
      {"  Mixed Case Label\t: x", "Mixed Case Label", "x"},
      {"width (m) of channel (km): 2", "width  of channel", "2"},
      {"list: 1, 2, 3", "list", "1,2,3"},
      {"words: a b", "words", "ab"},
      {"quoted: 'a b  # c'", "quoted", "a b  # c"},
      {"escaped: \"a\\tb\"", "escaped", "a\tb"},
      {"small: 1.5e-3", "small", "1.5e-3"},
      {"comma: 12,4", "comma", "12,4"},
      {"path: /data/run_1/bathy.csv", "path", "/data/run_1/bathy.csv"},
      {"range: 0y -> 10y", "range", "0y->10y"},
      {"not null: 'null'", "not null", "null"},
      {"1.5x: y", "1.5x", "y"},
      {"time: 1y6m # comment", "time", "1y6m"},
      {"empty:", "empty", ""},
      {"empty: # nothing", "empty", ""},
      {"c style: 1 /* one */", "c style", "1"},
      {"lat\xc3\xa9ral: \xc3\xa9t\xc3\xa9", "lat\xc3\xa9ral", "\xc3\xa9t\xc3\xa9"},
  };
  for (const Case &c : cases) {
    // The newline closes the value; the case with input ending inside a label is tested on its own
    // below.
    Entries e = scan_body(std::string(c.line) + "\n");
    EXPECT_THAT(e, ElementsAre(Pair(c.label, c.value))) << c.line;
  }
  // "words: nulls null1": blanks between words vanish.
  EXPECT_THAT(scan_body("w: nulls null1\n"), ElementsAre(Pair("w", "nullsnull1")));
}

// A "#" ends a value even without a blank before it, as in "1# note", and the entry on the next
// line must not be swallowed with the comment.
TEST(ScannerEntries, CommentAfterAValueEndsTheEntry) {
  EXPECT_THAT(scan_body("a: 1 # note\nb: 2\n"), ElementsAre(Pair("a", "1"), Pair("b", "2")));
  EXPECT_THAT(scan_body("a: 1# note\n# line\n  # indented\nb: 2 # last"),
              ElementsAre(Pair("a", "1"), Pair("b", "2")));
  // A comment line between a record name and its entries.
  EXPECT_THAT(scan_records("[ a ] # the first\n# more\nx: 1\n")[0].entries,
              ElementsAre(Pair("x", "1")));
}

// Labels are matched without regard to case, and the first spelling stays: "x: 1" followed by "X:
// 2" leaves one entry, "x" with value "2".
TEST(ScannerEntries, LineEndsAndRunOnLabels) {
  EXPECT_THAT(scan_records("[ a ]\r\nx: 1\r\n\r\ny: 2 # c\r\n[ b ]\r\n")[0].entries,
              ElementsAre(Pair("x", "1"), Pair("y", "2")));
  // A line without a colon runs on into the next line's label.
  EXPECT_THAT(scan_body("foo\nbar: 1\n"), ElementsAre(Pair("foobar", "1")));
  // A label met again takes the later value.
  EXPECT_THAT(scan_body("x: 1\nX: 2\n"), ElementsAre(Pair("x", "2")));
}

TEST(ScannerEntries, InputEndingInsideALabelLeavesAnEmptyValue) {
  CaptureStderr();
  EXPECT_THAT(scan_body("x: 1\ny"), ElementsAre(Pair("x", "1"), Pair("y", "")));
  const std::string err = GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("Text Buffer:3: "));
  EXPECT_THAT(err, HasSubstr("get_label"));
}

// These faults end the process, so each text is scanned in a child of its own. In the last one a
// later line does hold a ")", which must not close the unit opened on the line before.
TEST(ScannerSyntaxErrors, EndTheProgramWithStatus255) {
  const char *bad[] = {
      "[ r ]\nx: null\n",         // the null word in a value
      "[ r ]\nx: 1 NULL\n",       //   in any case
      "[ r ]\nx: Null\n",         //
      "[ r ]\nnull: 1\n",         // a null word starting a line
      "[ r ]\n: 1\n",             // a line starting with ":"
      "[ r ]\n(m): 1\n",          //   "("
      "[ r ]\n= 1\n",             //   "="
      "[ r ]\nx\tnull: 1\n",     // a null word inside a label
      "[ null ]\n",               // a null word inside a record name
      "[ 'open\n",                // an unterminated quote in a name
      "[ r ]\nx: 'open\n",        //   in a value
      "[ r ]\nx: 1 /* open\n",    // an unterminated comment in a value
      "[ r ]\nw (m: 1\nd (m): 2", // a unit that is not closed on its line
  };
  // The empty pattern accepts whatever is printed; only the exit status is checked.
  for (const char *text : bad)
    EXPECT_EXIT(scan_all(text), ::testing::ExitedWithCode(255), "") << text;
  // The same texts without the fault read through.
  EXPECT_EXIT(scan_all("[ r ]\nx: 'null'\nw (m): 1\n"), ::testing::ExitedWithCode(0), "");
}

// Blanks go before the row is split, so "1 2 3" is the single field 123. Empty and non-numeric
// fields read as 0: "1,,x" gives 1, 0, 0. With delimiter ",;" the row "1,2;3" has no split point,
// and its one field converts up to the first comma, giving 1, while "1,;2" splits into 1 and 2.
TEST(ScannerDataRows, FieldsSplitAtTheWholeDelimiter) {
  struct Case {
    const char *rows;
    const char *delimiters;
    std::vector<Row> expected;
  } cases[] = {
      {"1,2,3\n1, 2 ,3\n1,2,3 /* c */\n", ",", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}},
      {"1 2 3\n", ",", {{123}}},
      {"1;2;3\n", ";", {{1, 2, 3}}},
      {"1.5e-3,-2\n", ",", {{0.0015, -2}}},
      {"1,,x\n", ",", {{1, 0, 0}}},
      {"1,2;3\n1,;2\n", ",;", {{1}, {1, 2}}},  // the whole string, not any of its characters
      {"\n\n# comment line\n1,2\n\n3,4", ",", {{1, 2}, {3, 4}}},
      {"1,2\r\n3,4\r\n", ",", {{1, 2}, {3, 4}}},
      {"1,2 # c\n3,4\n", ",", {{1, 2}, {3, 4}}},
      {"1,2 # c", ",", {{1, 2}}},
  };
  for (const Case &c : cases) {
    // Made anew for each case, so a warning is reported against the rows that caused it.
    Log_capture log;
    EXPECT_EQ(scan_rows(std::string("[ data ]\n") + c.rows, c.delimiters), c.expected) << c.rows;
    // The normal end of a record's rows is no trouble.
    EXPECT_THAT(log.warnings, IsEmpty()) << c.rows;
  }
}

// The last text has the next marker on the same line as a row, behind a comment: the row must end
// there and leave the marker unread.
TEST(ScannerDataRows, RowsEndAtTheNextRecord) {
  for (const char *text : {"[ d ]\n1,2\n3,4\n[ next ]\n5,6\n", "[ d ]\n1,2\n3,4\n\n\n--- next ---\n",
                           "[ d ]\n1,2\n3,4 # c\n[ next ]\n", "[ d ]\n1,2\n3,4 /* c */ [ next ]\n"}) {
    Log_capture log;
    std::string next;
    EXPECT_EQ(scan_rows(text, ",", &next), (std::vector<Row>{{1, 2}, {3, 4}})) << text;
    EXPECT_EQ(next, "next") << text;
    EXPECT_THAT(log.warnings, IsEmpty());
  }
}

// The null word breaks the second row after its 3 has been read. The call must hand back nothing
// of that row, and the following call must start at "5,6" and not at the leftover ",4".
TEST(ScannerDataRows, AFailedRowIsDroppedWholeWithAWarning) {
  Log_capture log;
  GScanner *s = open_text("[ d ]\n1,2\n3, null ,4\n5,6\n");
  g_free(utl_seek_record_start(s));
  gint n = 0;
  double *x = utl_scan_ascii_data_line_dbl(s, ",", &n);
  EXPECT_EQ(n, 2);
  g_free(x);

  // The failure is reported twice: the scanner's own message goes to stderr, and the warning with
  // the line number goes through the log, where Log_capture takes it.
  CaptureStderr();
  EXPECT_EQ(utl_scan_ascii_data_line_dbl(s, ",", &n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("utl_scan_ascii_data_line"));
  ASSERT_EQ(log.warnings.size(), 1u);
  EXPECT_EQ(log.warnings[0], "Trouble reading data at line 3 (Text Buffer)");

  // The rest of the failed row never passes for a row of its own.
  x = utl_scan_ascii_data_line_dbl(s, ",", &n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(x[0], 5);
  EXPECT_EQ(x[1], 6);
  g_free(x);
  // Neither the end of input nor a NULL scanner counts as a failed row, so the number of warnings
  // stays at 1.
  EXPECT_EQ(utl_scan_ascii_data_line_dbl(s, ",", &n), nullptr);
  EXPECT_EQ(utl_scan_ascii_data_line_dbl(NULL, ",", &n), nullptr);
  EXPECT_EQ(log.warnings.size(), 1u);
  utl_close_scanner(s);
}

// NULL and an empty string mean different things here: NULL is returned in front of a record
// marker or once the input has ended, while the call that meets the end itself returns "". A loop
// over rows has to test for NULL and be ready for an empty last row.
TEST(ScannerDataRows, RowTexts) {
  GScanner *s = open_text("[ d ]\n1, 2, 3\n[ e ]\n");
  g_free(utl_seek_record_start(s));
  char *row = utl_scan_ascii_data_line(s);
  EXPECT_STREQ(row, "1,2,3");
  g_free(row);
  EXPECT_EQ(utl_scan_ascii_data_line(s), nullptr);  // at "[ e ]"
  EXPECT_TRUE(utl_scanner_eor(s));
  char *name = utl_seek_record_start(s);
  EXPECT_STREQ(name, "e");
  g_free(name);
  row = utl_scan_ascii_data_line(s);  // the end of input, nothing collected
  EXPECT_STREQ(row, "");
  g_free(row);
  EXPECT_EQ(utl_scan_ascii_data_line(s), nullptr);  // the input has ended
  utl_close_scanner(s);
}

// utl_scanner_eol moves the scanner when it finds a line end, so asking again gives another
// answer, whereas utl_scanner_eor can be repeated freely.
TEST(Scanner, EolAndEorLookAhead) {
  GScanner *s = open_text("\r\r[ a ]\r\nx: 1\n");
  EXPECT_TRUE(utl_scanner_eol(s));
  EXPECT_FALSE(utl_scanner_eol(s));
  EXPECT_TRUE(utl_scanner_eor(s));
  EXPECT_TRUE(utl_scanner_eor(s));  // nothing was taken
  Utl_symbol_table *t = utl_symbol_table_new();
  char *name = utl_scan_next_record(s, t);
  EXPECT_STREQ(name, "a");
  EXPECT_STREQ(utl_symbol_table_lookup(t, "x"), "1");
  // The end of input is not the start of a record, so a loop waiting only for TRUE here would not
  // stop.
  EXPECT_FALSE(utl_scanner_eor(s));
  g_free(name);
  utl_symbol_table_destroy(t);
  utl_close_scanner(s);
}

class ScannerFiles : public varrow_test::TempDir {};

TEST_F(ScannerFiles, OpenErrors) {
  GError *e = NULL;
  EXPECT_EQ(utl_open_scanner("missing.kvf", &e), nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->domain, G_FILE_ERROR);
  EXPECT_EQ(e->code, G_FILE_ERROR_NOENT);
  EXPECT_STREQ(e->message, "missing.kvf: No such file or directory");
  // An error already set: nothing is opened.
  varrow_test::write_file("there.kvf", "[ a ]\n");
  // The earlier error is still in e on purpose; the file exists, so only that error can make the
  // call return NULL.
  EXPECT_EQ(utl_open_scanner("there.kvf", &e), nullptr);
  // Also resets e to NULL, without which the next open would be refused for the old error.
  g_clear_error(&e);

  ASSERT_EQ(g_mkdir("dir.kvf", 0755), 0);
  EXPECT_EQ(utl_open_scanner("dir.kvf", &e), nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code, G_FILE_ERROR_ISDIR);
  g_clear_error(&e);

  // An empty text yields no scanner and no error either, so a caller must check the returned
  // pointer and not just the GError.
  EXPECT_EQ(utl_open_scanner_text("x", 0, &e), nullptr);
  EXPECT_EQ(e, nullptr);
  // NULL arguments are reported on stderr and leave the GError unset.
  CaptureStderr();
  EXPECT_EQ(utl_open_scanner_text(NULL, 3, &e), nullptr);
  EXPECT_EQ(utl_open_scanner(NULL, &e), nullptr);
  const std::string err = GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("requirement failed : (buffer)"));
  EXPECT_THAT(err, HasSubstr("requirement failed : (filename)"));
  EXPECT_EQ(e, nullptr);
  utl_close_scanner(NULL);
}

TEST_F(ScannerFiles, KeepsItsOwnInputNameAndText) {
  varrow_test::write_file("in.kvf", "[ a ]\nx: 1\ny");
  char *name = g_strdup("in.kvf");
  GScanner *s = utl_open_scanner(name, NULL);
  ASSERT_NE(s, nullptr);
  // Overwriting and freeing the name before the scan shows that the scanner holds a copy: the
  // message printed later must still say "in.kvf".
  memset(name, 'z', strlen(name));
  g_free(name);
  Utl_symbol_table *t = utl_symbol_table_new();
  CaptureStderr();
  char *record = utl_scan_next_record(s, t);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("in.kvf:3: "));
  EXPECT_STREQ(record, "a");
  // The label "y", cut off by the end of the file, counts as an entry beside "x".
  EXPECT_EQ(utl_symbol_table_size(t), 2);
  g_free(record);
  utl_close_scanner(s);

  std::string *text = new std::string("[ b ]\nz: 2\n");
  s = utl_open_scanner_text(text->data(), (gint)text->size(), NULL);
  // A scanner still reading the caller's buffer would meet "#" characters, a comment, instead of
  // the record.
  text->assign(text->size(), '#');
  delete text;
  record = utl_scan_next_record(s, t);
  EXPECT_STREQ(record, "b");
  EXPECT_STREQ(utl_symbol_table_lookup(t, "z"), "2");
  g_free(record);
  utl_symbol_table_destroy(t);
  utl_close_scanner(s);
}

TEST(Scanner, BaseConfiguration) {
  GScannerConfig c;
  // Zeroes the rest, then presets three flags: the first two must still be TRUE after the call,
  // while scan_float must be switched off.
  memset(&c, 0, sizeof c);
  c.case_sensitive = TRUE;
  c.store_int64 = TRUE;
  c.scan_float = TRUE;
  _utl_scanner_set_config(&c);
  EXPECT_TRUE(c.case_sensitive);
  EXPECT_TRUE(c.store_int64);
  EXPECT_FALSE(c.scan_float);
  EXPECT_TRUE(c.scan_identifier_NULL);
  EXPECT_TRUE(c.identifier_2_string);
  EXPECT_FALSE(c.symbol_2_token);
  EXPECT_STREQ(c.cset_skip_characters, " \t\n");
  EXPECT_STREQ(c.cpair_comment_single, "#\n");
  EXPECT_STREQ(c.cset_identifier_first,
               "abcdefghijklmnopqrstuvwxyz^%.+-,_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const std::string nth = c.cset_identifier_nth;
  // 69 is also the length of the first-character set: 26 + 7 + 10 + 26. The other 62 are the bytes
  // 0xc0 to 0xff, 64 in number, less 0xd7 and 0xf7, the Latin-1 multiplication and division signs.
  EXPECT_EQ(nth.size(), 69u + 62u);
  EXPECT_EQ(nth.find('\xd7'), std::string::npos);
  EXPECT_EQ(nth.find('\xf7'), std::string::npos);
  EXPECT_NE(nth.find('\xc0'), std::string::npos);
  EXPECT_NE(nth.find('\xff'), std::string::npos);
  // The character sets are allocated for the caller, who has to free them.
  g_free(c.cset_skip_characters);
  g_free(c.cset_identifier_first);
  g_free(c.cset_identifier_nth);
  g_free(c.cpair_comment_single);
  _utl_scanner_set_config(NULL);
}
