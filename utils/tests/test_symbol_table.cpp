/*
 * Checks the string table that underlies the option code: how labels are matched, copied and
 * merged, what the typed getters return for present, missing and unreadable values, and how tables
 * are printed or parsed from text. Tests build a table with table_of, act on it through the C
 * functions, and compare its contents through entries_of, which flattens each entry to
 * "label=value". Tables, arrays and strings handed out by the library are released by the test
 * that received them. Checks of reported failures capture stderr around the call, since the
 * library reports a failed requirement there and then returns.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "utils.h"
#include "varrow_test.h"

using varrow_test::printed;

using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// A table of the given entries, inserted in order.
Utl_symbol_table *table_of(std::initializer_list<std::pair<const char *, const char *>> entries) {
  // The caller owns the table and must destroy it.
  Utl_symbol_table *t = utl_symbol_table_new();
  for (const auto &e : entries) utl_symbol_table_insert(t, e.first, e.second);
  return t;
}

// The entries as "label=value" texts.
std::vector<std::string> entries_of(const Utl_symbol_table *t) {
  // Callers compare the result with UnorderedElementsAre, so no test depends on the order in which
  // foreach visits the entries.
  std::vector<std::string> out;
  utl_symbol_table_foreach(
      t,
      [](gpointer label, gpointer value, gpointer data) {
        // The callback is a plain C function pointer, so the lambda can't capture; the vector
        // reaches it through the data argument instead.
        static_cast<std::vector<std::string> *>(data)->push_back(
            std::string((const char *)label) + "=" + (const char *)value);
      },
      &out);
  return out;
}

}  // namespace

TEST(SymbolTable, LabelsIgnoreCaseAndKeepTheirFirstForm) {
  // The second insert meets the same label in another case: it changes the value to "2" but leaves
  // the spelling "Grain Size".
  Utl_symbol_table *t = table_of({{"Grain Size", "1"}, {"grain size", "2"}});
  EXPECT_EQ(utl_symbol_table_size(t), 1);
  EXPECT_THAT(entries_of(t), UnorderedElementsAre("Grain Size=2"));
  EXPECT_STREQ(utl_symbol_table_lookup(t, "GRAIN SIZE"), "2");
  // Blanks count: no other normalisation takes place.
  EXPECT_FALSE(utl_symbol_table_has_label(t, "grainsize"));
  EXPECT_FALSE(utl_symbol_table_has_label(t, "grain size "));

  // Unlike insert, replace also takes over the new spelling of the label.
  utl_symbol_table_replace(t, "grain SIZE", "3");
  EXPECT_THAT(entries_of(t), UnorderedElementsAre("grain SIZE=3"));

  // The table holds its own copies.
  char label[] = "depth", value[] = "10";
  utl_symbol_table_insert(t, label, value);
  // Turns the buffers into "xepth" and "x0"; a table that had kept the pointers would now fail the
  // lookup of "Depth".
  label[0] = value[0] = 'x';
  EXPECT_STREQ(utl_symbol_table_lookup(t, "Depth"), "10");
  EXPECT_EQ(utl_symbol_table_destroy(t), nullptr);
  EXPECT_EQ(utl_symbol_table_destroy(NULL), nullptr);
}

TEST(SymbolTable, DupCopyAndMerge) {
  // The three tables spell the shared label differently, so the merged result shows which spelling
  // and which value survive.
  Utl_symbol_table *a = table_of({{"Width", "1"}, {"depth", "2"}});
  Utl_symbol_table *b = table_of({{"WIDTH", "10"}, {"slope", "0.1"}});
  Utl_symbol_table *c = table_of({{"width", "100"}});

  Utl_symbol_table *d = utl_symbol_table_dup(a);
  // Changing the source after the dup must not reach d, which still reads "2". The new value stays
  // in a for the merge below.
  utl_symbol_table_insert(a, "depth", "changed");
  EXPECT_THAT(entries_of(d), UnorderedElementsAre("Width=1", "depth=2"));
  utl_symbol_table_destroy(d);
  EXPECT_EQ(utl_symbol_table_dup(NULL), nullptr);

  // The argument list ends with NULL. Later tables win on values while the first spelling stays:
  // Width goes 1, 10, 100 and keeps the form from a.
  Utl_symbol_table *m = utl_symbol_table_merge(a, b, c, NULL);
  EXPECT_THAT(entries_of(m), UnorderedElementsAre("Width=100", "depth=changed", "slope=0.1"));
  utl_symbol_table_destroy(m);

  // Copying onto NULL makes a new table. Copying onto an existing one returns that same table, so
  // d is destroyed just once.
  d = utl_symbol_table_copy(NULL, b);
  EXPECT_EQ(utl_symbol_table_copy(d, c), d);
  EXPECT_THAT(entries_of(d), UnorderedElementsAre("WIDTH=100", "slope=0.1"));
  utl_symbol_table_destroy(d);
  for (Utl_symbol_table *t : {a, b, c}) utl_symbol_table_destroy(t);
}

TEST(SymbolTable, MissingResultsOfTheGetters) {
  Utl_symbol_table *t = table_of({{"x", "1"}});
  // The casts give both list elements one pointer type, which the braced list needs. A NULL table
  // must behave like one that lacks the label.
  for (const Utl_symbol_table *table : {(const Utl_symbol_table *)t, (const Utl_symbol_table *)NULL}) {
    EXPECT_EQ(utl_symbol_table_value(table, "none"), nullptr);
    EXPECT_EQ(utl_symbol_table_values(table, "none", NULL), nullptr);
    EXPECT_TRUE(std::isnan(utl_symbol_table_dbl_value(table, "none")));
    // G_MAXINT is the integer getter's mark for "no value", so a stored 2147483647 can't be told
    // from a missing label.
    EXPECT_EQ(utl_symbol_table_int_value(table, "none"), G_MAXINT);
    EXPECT_FALSE(utl_symbol_table_bool_value(table, "none"));
    EXPECT_TRUE(std::isnan(utl_symbol_table_time_value(table, "none")));
    EXPECT_EQ(utl_symbol_table_dbl_range(table, "none"), nullptr);
    EXPECT_EQ(utl_symbol_table_time_range(table, "none"), nullptr);
    EXPECT_FALSE(utl_symbol_table_has_label(table, "none"));
    EXPECT_TRUE(std::isnan(utl_symbol_table_dbl_value(table, NULL)));
    EXPECT_EQ(utl_symbol_table_int_value(table, NULL), G_MAXINT);
  }
  EXPECT_EQ(utl_symbol_table_lookup(t, "none"), nullptr);

  // The 7 is a marker: for a missing label the array getters return NULL and leave the count
  // untouched.
  gint count = 7;
  EXPECT_EQ(utl_symbol_table_dbl_array_value(t, "none", &count, NULL), nullptr);
  EXPECT_EQ(utl_symbol_table_time_array_value(t, "none", &count, NULL), nullptr);
  EXPECT_EQ(count, 7);
  // The array getters treat a NULL table or label as a failed requirement and report it, where the
  // scalar getters above just return their missing value.
  CaptureStderr();
  EXPECT_EQ(utl_symbol_table_dbl_array_value(NULL, "x", &count, NULL), nullptr);
  EXPECT_EQ(utl_symbol_table_dbl_array_value(t, NULL, &count, NULL), nullptr);
  const std::string err = GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("requirement failed : (s)"));
  EXPECT_THAT(err, HasSubstr("requirement failed : (label)"));
  utl_symbol_table_destroy(t);
}

TEST(SymbolTable, TypedGettersReadTheValue) {
  Utl_symbol_table *t = table_of({{"word", "abc"},
                                  {"with unit", "1.5e3 m"},
                                  {"int", "12.7"},
                                  {"negative", "  -40"},
                                  {"big", "2147483648"},
                                  {"huge", "99999999999999999999"},
                                  {"max", "2147483647"},
                                  {"yes", " yes "},
                                  {"maybe", "maybe"},
                                  {"time", "1y6m"},
                                  {"bare", "100"},
                                  {"range", "1->3"},
                                  {"trange", "6m->1y"},
                                  {"list", "a,b;c:d"}});
  // Unreadable text gives 0 here, not NaN, because the label exists; NaN is kept for a missing
  // label. The integer getter answers G_MAXINT for the same text.
  EXPECT_EQ(utl_symbol_table_dbl_value(t, "word"), 0.0);
  EXPECT_EQ(utl_symbol_table_dbl_value(t, "with unit"), 1500.0);
  // The fraction is cut off, so 12.7 gives 12.
  EXPECT_EQ(utl_symbol_table_int_value(t, "int"), 12);
  EXPECT_EQ(utl_symbol_table_int_value(t, "negative"), -40);
  EXPECT_EQ(utl_symbol_table_int_value(t, "max"), G_MAXINT);
  EXPECT_EQ(utl_symbol_table_int_value(t, "word"), G_MAXINT);
  // Numbers beyond the integer range are unreadable, never wrapped.
  EXPECT_EQ(utl_symbol_table_int_value(t, "big"), G_MAXINT);
  EXPECT_EQ(utl_symbol_table_int_value(t, "huge"), G_MAXINT);
  EXPECT_TRUE(utl_symbol_table_bool_value(t, "YES"));
  EXPECT_FALSE(utl_symbol_table_bool_value(t, "maybe"));
  // Times come back in years: one year plus 6/12 gives 1.5. A bare number such as "100" has no
  // unit and gives NaN.
  EXPECT_DOUBLE_EQ(utl_symbol_table_time_value(t, "time"), 1.5);
  EXPECT_TRUE(std::isnan(utl_symbol_table_time_value(t, "bare")));

  // A range is a newly allocated pair, lower text first, that the caller frees; text that is no
  // range gives NULL.
  double *r = utl_symbol_table_dbl_range(t, "range");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[1], 3);
  g_free(r);
  r = utl_symbol_table_time_range(t, "trange");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0], 0.5);
  EXPECT_EQ(r[1], 1);
  g_free(r);
  EXPECT_EQ(utl_symbol_table_dbl_range(t, "word"), nullptr);

  // With NULL delimiters the text splits at comma, semicolon and colon, giving a, b, c and d. With
  // ";" alone it gives "a,b" and "c:d".
  char **v = utl_symbol_table_values(t, "list", NULL);
  ASSERT_EQ(g_strv_length(v), 4u);
  EXPECT_STREQ(v[3], "d");
  g_strfreev(v);
  v = utl_symbol_table_values(t, "list", ";");
  ASSERT_EQ(g_strv_length(v), 2u);
  EXPECT_STREQ(v[0], "a,b");
  g_strfreev(v);
  char *s = utl_symbol_table_value(t, "word");
  EXPECT_STREQ(s, "abc");
  // The value getter returns a copy for the caller to free, while lookup returns the table's own
  // text, which must not be freed.
  EXPECT_NE(s, utl_symbol_table_lookup(t, "word"));
  g_free(s);
  utl_symbol_table_destroy(t);
}

TEST(SymbolTable, ArrayGetters) {
  struct Case {
    const char *value;
    const char *delimiters;
    std::vector<double> x;
  } dbl_cases[] = {
      {"1,2;3:4", NULL, {1, 2, 3, 4}},
      {"12", NULL, {12}},  // "1 2" after the scanner removed the blank
      {"1,,2", NULL, {1, 0, 2}},
      {",1,", NULL, {0, 1, 0}},
      {"1.5 2.5", " ", {1.5, 2.5}},
      {"", NULL, {}},
  };
  for (const Case &c : dbl_cases) {
    Utl_symbol_table *t = table_of({{"v", c.value}});
    // Starting at -1 shows that an empty value does set the count to 0, unlike a missing label,
    // which leaves it alone.
    gint count = -1;
    double *x = utl_symbol_table_dbl_array_value(t, "v", &count, c.delimiters);
    // A fatal check, because the loop below indexes c.x by count.
    ASSERT_EQ(count, (gint)c.x.size()) << c.value;
    if (c.x.empty()) {
      EXPECT_EQ(x, nullptr);
    }
    for (gint i = 0; i < count; ++i) EXPECT_EQ(x[i], c.x[i]) << c.value;
    g_free(x);
    utl_symbol_table_destroy(t);
  }

  Utl_symbol_table *t = table_of({{"v", "1y,6m;;10"}});
  gint count = 0;
  double *x = utl_symbol_table_time_array_value(t, "v", &count, NULL);
  // An empty piece still counts and reads as 0, so "1y,6m;;10" yields four elements.
  ASSERT_EQ(count, 4);
  EXPECT_EQ(x[0], 1);
  EXPECT_EQ(x[1], 0.5);
  EXPECT_EQ(x[2], 0);
  EXPECT_TRUE(std::isnan(x[3]));  // a number without its unit
  g_free(x);
  utl_symbol_table_destroy(t);
}

TEST(SymbolTable, HasAndRequireLabels) {
  Utl_symbol_table *t = table_of({{"b", "1"}});
  const char *abc[] = {"a", "b", "c", NULL};
  const char *b[] = {"B", NULL};
  const char *none[] = {NULL};
  // Every listed label must be present; "b" alone is not enough. An empty or NULL list asks for
  // nothing and so holds even for a NULL table.
  EXPECT_FALSE(utl_symbol_table_has_labels(t, abc));
  EXPECT_TRUE(utl_symbol_table_has_labels(t, b));
  EXPECT_TRUE(utl_symbol_table_has_labels(t, none));
  EXPECT_TRUE(utl_symbol_table_has_labels(t, NULL));
  EXPECT_TRUE(utl_symbol_table_has_labels(NULL, NULL));
  EXPECT_FALSE(utl_symbol_table_has_labels(NULL, b));

  GError *e = NULL;
  EXPECT_TRUE(utl_symbol_table_require_labels(t, b, &e));
  EXPECT_TRUE(utl_symbol_table_require_labels(t, NULL, &e));
  EXPECT_EQ(e, nullptr);
  EXPECT_FALSE(utl_symbol_table_require_labels(t, abc, &e));
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(g_quark_to_string(e->domain), "utl-symbol-table-error-quark");
  EXPECT_EQ(e->code, UTL_SYMBOL_TABLE_ERROR_MISSING_LABEL);
  // One error gathers the missing labels in the order asked for, one per line, and leaves out "b",
  // which was found.
  EXPECT_STREQ(e->message, "Label not found: a\nLabel not found: c");
  // An error already set: FALSE at once, the first error stays.
  EXPECT_FALSE(utl_symbol_table_require_labels(t, b, &e));
  EXPECT_STREQ(e->message, "Label not found: a\nLabel not found: c");
  // The error has to be cleared before reuse, since a call that receives one already set returns
  // FALSE without looking at the labels.
  g_clear_error(&e);

  EXPECT_FALSE(utl_symbol_table_require_labels(NULL, b, &e));
  // A NULL table counts as empty, and the message keeps the spelling of the request.
  EXPECT_STREQ(e->message, "Label not found: B");
  g_clear_error(&e);
  utl_symbol_table_destroy(t);
}

TEST(SymbolTable, PrintPlainAndAligned) {
  Utl_symbol_table *t = table_of({{"abc", "2"}});
  EXPECT_EQ(printed([t](FILE *fp) { utl_symbol_table_print(t, fp); }), "abc : 2\n");
  utl_symbol_table_insert(t, "a", "1");
  const std::string aligned = printed([t](FILE *fp) { utl_symbol_table_print_aligned(t, fp); });
  EXPECT_THAT(aligned, HasSubstr("a   : 1\n"));
  EXPECT_THAT(aligned, HasSubstr("abc : 2\n"));
  // The two lines may come in either order, so the total of 8 + 8 characters is what rules out
  // extra output.
  EXPECT_EQ(aligned.size(), std::string("a   : 1\nabc : 2\n").size());
  utl_symbol_table_destroy(t);
}

TEST(ParseKeyValue, PairsWithUnitsTrimmed) {
  // The unit in parentheses is dropped from the label, so "width (m)" is stored as "width".
  Utl_symbol_table *t = utl_str_parse_key_value("time: 5\nwidth (m): 2", ":", "\n");
  ASSERT_NE(t, nullptr);
  EXPECT_THAT(entries_of(t), UnorderedElementsAre("time=5", "width=2"));
  utl_symbol_table_destroy(t);

  // Pairs split at the first key-value delimiter only.
  t = utl_str_parse_key_value("a=1=2;b = x", "=", ";");
  EXPECT_THAT(entries_of(t), UnorderedElementsAre("a=1=2", "b=x"));
  utl_symbol_table_destroy(t);

  CaptureStderr();
  // A line without the delimiter splits into one piece instead of two; it is reported and skipped,
  // and the good pair before it is kept.
  t = utl_str_parse_key_value("a: 1\nno delimiter\n", ":", "\n");
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (g_strv_length(key_value) == 2)"));
  EXPECT_THAT(entries_of(t), UnorderedElementsAre("a=1"));
  utl_symbol_table_destroy(t);

  CaptureStderr();
  // When no pair at all is found the result is NULL, not an empty table.
  EXPECT_EQ(utl_str_parse_key_value("nothing", ":", "\n"), nullptr);
  GetCapturedStderr();
  EXPECT_EQ(utl_str_parse_key_value(NULL, ":", "\n"), nullptr);
}
