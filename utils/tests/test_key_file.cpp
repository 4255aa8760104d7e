/*
 * Checks key files: texts of named records whose entries are label and value pairs. A scan yields
 * a Utl_key_file in which a name may occur several times, each record being one instance, a symbol
 * table, with the newest instance first; the getters, the editing calls and the pops are tested
 * against that order. Further cases fill variables from a template of entries, look up a single
 * group, and check how errors and warnings are reported. Helpers at the top copy results into
 * standard containers, and ownership differs between calls: some return copies, others tables the
 * key file still owns.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "utils.h"
#include "varrow_test.h"

using varrow_test::printed;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

using Entries = std::map<std::string, std::string>;

// Copies a table into a std::map, so that tables compare by content and their labels come in
// sorted order whatever order the table has. The lambda captures nothing because it has to convert
// to a plain C callback; the map reaches it through the data pointer.
Entries entries_of(const Utl_symbol_table *t) {
  Entries out;
  utl_symbol_table_foreach(
      t,
      [](gpointer label, gpointer value, gpointer data) {
        (*static_cast<Entries *>(data))[(const char *)label] = (const char *)value;
      },
      &out);
  return out;
}

// For texts that are expected to be good. The checks do not stop the test, so NULL may still be
// returned after a failure. The caller destroys the key file.
Utl_key_file *scan(const char *text) {
  GError *e = NULL;
  Utl_key_file *kf = utl_key_file_scan_text(text, &e);
  EXPECT_EQ(e, nullptr);
  EXPECT_NE(kf, nullptr);
  return kf;
}

// Takes over the NULL-terminated array and frees it. NULL gives an empty vector, so a test that
// must tell NULL from an empty list compares the pointer itself. Not for arrays with gaps: the
// copy and g_strfreev both stop at the first NULL.
std::vector<std::string> strv(char **v) {
  std::vector<std::string> out;
  for (char **p = v; p && *p; ++p) out.push_back(*p);
  g_strfreev(v);
  return out;
}

// The names list of the key file, in order.
std::vector<std::string> names_of(const Utl_key_file *kf) {
  std::vector<std::string> out;
  // The list belongs to the key file and is only read here. It has one link for each instance, so
  // a repeated group appears repeatedly.
  for (GList *l = kf->names; l; l = l->next) out.push_back((const char *)l->data);
  return out;
}

}  // namespace

TEST(KeyFile, RepeatedRecordsAreInstancesNewestFirst) {
  Utl_key_file *kf = scan("[ a ]\nx: 1\n[ b ]\ny: 2\n[ a ]\nx: 3\n");
  // The size counts instances: two of "a" and one of "b". The list of groups below names each
  // group once.
  EXPECT_EQ(utl_key_file_size(kf), 3);
  EXPECT_EQ(utl_key_file_group_size(kf, "a"), 2);
  EXPECT_EQ(utl_key_file_group_size(kf, "b"), 1);
  EXPECT_EQ(utl_key_file_group_size(kf, "c"), 0);
  EXPECT_THAT(names_of(kf), ElementsAre("a", "b", "a"));
  EXPECT_THAT(strv(utl_key_file_get_groups(kf)), UnorderedElementsAre("a", "b"));

  // A single value comes from the newest instance, here the last record of the text.
  char *v = utl_key_file_get_value(kf, "a", "x");
  EXPECT_STREQ(v, "3");
  g_free(v);
  EXPECT_THAT(strv(utl_key_file_get_all_values(kf, "a", "x")), ElementsAre("3", "1"));

  // Distinct groups pop in file order, a repeated one newest first.
  std::vector<Entries> popped;
  // Each popped table belongs to the caller. The names run a, b, a, and each takes the newest
  // instance left of its group, so x = 3 comes first, then y = 2, then x = 1.
  while (Utl_symbol_table *t = utl_key_file_pop_group(kf)) {
    popped.push_back(entries_of(t));
    utl_symbol_table_destroy(t);
  }
  EXPECT_THAT(popped, ElementsAre(ElementsAre(Pair("x", "3")), ElementsAre(Pair("y", "2")),
                                  ElementsAre(Pair("x", "1"))));
  EXPECT_EQ(utl_key_file_size(kf), 0);
  EXPECT_FALSE(utl_key_file_has_group(kf, "a"));
  EXPECT_THAT(strv(utl_key_file_get_groups(kf)), IsEmpty());
  EXPECT_EQ(utl_key_file_destroy(kf), nullptr);
  EXPECT_EQ(utl_key_file_pop_group(NULL), nullptr);
}

TEST(KeyFile, ARecordNeverMergesIntoAnEarlierInstance) {
  // Whatever labels the records hold, each is one instance.
  Utl_key_file *kf = scan(
      "[ p ]\nx: 1\ny: 5\n"
      "[ p ]\nz: 4\n"
      "[ p ]\nx: 3\nw: 6\n");
  ASSERT_EQ(utl_key_file_group_size(kf, "p"), 3);
  EXPECT_EQ(utl_key_file_size(kf), 3);
  // The array is the caller's to free, but the tables in it stay with the key file and must not be
  // destroyed here.
  Utl_symbol_table **t = _utl_key_file_get_symbol_tables(kf, "p");
  EXPECT_THAT(entries_of(t[0]), ElementsAre(Pair("w", "6"), Pair("x", "3")));
  EXPECT_THAT(entries_of(t[1]), ElementsAre(Pair("z", "4")));
  EXPECT_THAT(entries_of(t[2]), ElementsAre(Pair("x", "1"), Pair("y", "5")));
  EXPECT_EQ(t[3], nullptr);
  g_free(t);
  // Only the newest instance is asked: y exists in the oldest record alone and is not found, while
  // W matches the w of the newest.
  EXPECT_FALSE(utl_key_file_has_key(kf, "p", "y"));
  EXPECT_TRUE(utl_key_file_has_key(kf, "p", "W"));
  utl_key_file_destroy(kf);
}

TEST(KeyFile, GroupNamesExactLabelsWithoutCase) {
  // Group names are compared exactly, labels without regard to case, so "Global" with "X" is found
  // but "global" with "x" is not.
  Utl_key_file *kf = scan("[ Global ]\nx: 1\n[ empty ]\n");
  EXPECT_TRUE(utl_key_file_has_group(kf, "Global"));
  EXPECT_FALSE(utl_key_file_has_group(kf, "global"));
  EXPECT_EQ(utl_key_file_get_dbl_value(kf, "Global", "X"), 1);
  EXPECT_TRUE(std::isnan(utl_key_file_get_dbl_value(kf, "global", "x")));
  // A record without entries is no group at all.
  EXPECT_FALSE(utl_key_file_has_group(kf, "empty"));
  // The record "empty" adds nothing to the count either.
  EXPECT_EQ(utl_key_file_size(kf), 1);
  EXPECT_THAT(strv(utl_key_file_get_keys(kf, "Global")), ElementsAre("x"));
  EXPECT_EQ(utl_key_file_get_keys(kf, "empty"), nullptr);
  EXPECT_FALSE(utl_key_file_has_group(NULL, "Global"));
  utl_key_file_destroy(kf);
}

TEST(KeyFile, EmptyTextsAndFiles) {
  GError *e = NULL;
  // None of these texts opens a record. The result is still a key file, with no groups and no
  // error, and not NULL; an entry ahead of the first record is passed over.
  for (const char *text : {"", "no record here: 1\n", "  \n# only a comment\n"}) {
    Utl_key_file *kf = utl_key_file_scan_text(text, &e);
    ASSERT_NE(kf, nullptr) << text;
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(utl_key_file_size(kf), 0);
    EXPECT_THAT(strv(utl_key_file_get_groups(kf)), IsEmpty());
    utl_key_file_destroy(kf);
  }
  Utl_key_file *kf = utl_key_file_new();
  EXPECT_EQ(utl_key_file_get_symbol_table(kf, "absent"), nullptr);
  EXPECT_EQ(utl_key_file_get_symbol_tables(kf, "absent"), nullptr);
  EXPECT_EQ(utl_key_file_get_keys(kf, "absent"), nullptr);
  utl_key_file_destroy(kf);
  EXPECT_EQ(utl_key_file_get_groups(NULL), nullptr);
  EXPECT_EQ(utl_key_file_size(NULL), 0);
  EXPECT_EQ(utl_key_file_destroy(NULL), nullptr);
}

TEST(KeyFile, MissingResultsOfTheGetters) {
  Utl_key_file *kf = scan("[ g ]\nx: 1\n");
  struct Case {
    const Utl_key_file *kf;
    const char *group, *label;
  } cases[] = {{NULL, "g", "x"}, {kf, "absent", "x"}, {kf, "g", "absent"}};
  // Each getter has its own mark for a missing value: NULL, FALSE, NaN, or G_MAXINT for integers.
  // The three rows miss at different levels, the key file, the group and the label, and must look
  // the same.
  for (const Case &c : cases) {
    EXPECT_EQ(utl_key_file_get_value(c.kf, c.group, c.label), nullptr);
    EXPECT_EQ(utl_key_file_get_str_value(c.kf, c.group, c.label), nullptr);
    EXPECT_FALSE(utl_key_file_get_bool_value(c.kf, c.group, c.label));
    EXPECT_TRUE(std::isnan(utl_key_file_get_dbl_value(c.kf, c.group, c.label)));
    EXPECT_EQ(utl_key_file_get_int_value(c.kf, c.group, c.label), G_MAXINT);
    // Preset so that the check below proves the length is set to 0 when nothing is found.
    gint len = 5;
    EXPECT_EQ(utl_key_file_get_dbl_array(c.kf, c.group, c.label, &len), nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_FALSE(utl_key_file_has_key(c.kf, c.group, c.label));
  }
  // Arrays over the instances are missing only with the group.
  for (const Case &c : {cases[0], cases[1]}) {
    // The third row is left out on purpose: with the group present, these calls return an array
    // with one place for each instance, even if no instance has the label.
    EXPECT_EQ(utl_key_file_get_all_values(c.kf, c.group, c.label), nullptr);
    EXPECT_EQ(utl_key_file_get_bool_values(c.kf, c.group, c.label), nullptr);
    EXPECT_EQ(utl_key_file_get_dbl_values(c.kf, c.group, c.label), nullptr);
    EXPECT_EQ(utl_key_file_get_symbol_tables(c.kf, c.group), nullptr);
    EXPECT_EQ(utl_key_file_get_symbol_table(c.kf, c.group), nullptr);
  }

  gint len = 0;
  // A NULL label, group or length pointer is reported as a failed requirement, unlike the NULL key
  // file above, which is one of the ordinary missing cases.
  CaptureStderr();
  EXPECT_EQ(utl_key_file_get_dbl_array(kf, "g", NULL, &len), nullptr);
  EXPECT_EQ(utl_key_file_get_dbl_array(kf, NULL, "x", &len), nullptr);
  EXPECT_EQ(utl_key_file_get_dbl_array(kf, "g", "x", NULL), nullptr);
  const std::string err = GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("requirement failed : (key)"));
  EXPECT_THAT(err, HasSubstr("requirement failed : (group_name)"));
  EXPECT_THAT(err, HasSubstr("requirement failed : (len)"));
  utl_key_file_destroy(kf);
}

TEST(KeyFile, ValuesOfEveryInstance) {
  Utl_key_file *kf = scan(
      "[ e ]\nt: 1.5\non: yes\nname: first\n"
      "[ e ]\nother: 1\n"
      "[ e ]\nt: 2\non: off\nname: third\n");
  // Index 0 is the newest record. The middle record has no "name" and keeps its place as NULL, so
  // the index still tells which instance a value belongs to.
  char **all = utl_key_file_get_all_values(kf, "e", "name");
  ASSERT_NE(all, nullptr);
  EXPECT_STREQ(all[0], "third");
  EXPECT_EQ(all[1], nullptr);  // the instance without the label
  EXPECT_STREQ(all[2], "first");
  EXPECT_EQ(all[3], nullptr);
  // Freed one by one, because g_strfreev would stop at the gap in the middle and leave the last
  // string behind.
  for (int i = 0; i < 3; ++i) g_free(all[i]);
  g_free(all);

  gboolean *b = utl_key_file_get_bool_values(kf, "e", "on");
  EXPECT_FALSE(b[0]);
  // A missing flag reads as FALSE and cannot be told from "off" here; the array of doubles marks
  // the gap with NaN.
  EXPECT_FALSE(b[1]);
  EXPECT_TRUE(b[2]);
  g_free(b);
  double *d = utl_key_file_get_dbl_values(kf, "e", "t");
  EXPECT_EQ(d[0], 2);
  EXPECT_TRUE(std::isnan(d[1]));
  EXPECT_EQ(d[2], 1.5);
  g_free(d);

  Utl_symbol_table **tables = utl_key_file_get_symbol_tables(kf, "e");
  ASSERT_NE(tables, nullptr);
  EXPECT_THAT(entries_of(tables[1]), ElementsAre(Pair("other", "1")));
  EXPECT_EQ(tables[3], nullptr);
  // Without the underscore the call copies the tables, with it the key file's own are returned. So
  // the tables of the first array are destroyed below, while for this one only the array itself is
  // freed.
  Utl_symbol_table **own = _utl_key_file_get_symbol_tables(kf, "e");
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(tables[i], own[i]);  // copies
    EXPECT_EQ(entries_of(tables[i]), entries_of(own[i]));
    utl_symbol_table_destroy(tables[i]);
  }
  g_free(tables);
  g_free(own);

  GList *list = g_list_append(g_list_append(NULL, utl_key_file_get_symbol_table(kf, "e")),
                              utl_symbol_table_new());
  // Gives one place for each table of the list. The second table is empty, so its place is NULL;
  // as it is also the last, g_strfreev still frees all there is.
  char **names = utl_key_file_list_to_array(list, "NAME");
  EXPECT_STREQ(names[0], "third");
  EXPECT_EQ(names[1], nullptr);
  g_strfreev(names);
  g_list_free_full(list, [](gpointer t) { utl_symbol_table_destroy((Utl_symbol_table *)t); });
  utl_key_file_destroy(kf);
}

TEST(KeyFile, TypedGetters) {
  Utl_key_file *kf = scan(
      "[ g ]\n"
      "int: 12.9\nneg: -3\nword: abc\nbig: 2147483648\nmax: 2147483647\n"
      "dbl: 1.5e3 m\nyes: On\nmaybe: maybe\n"
      "array: 1, 2; 3\nholes: 1,,2;\nempty:\nnumber list: 1:2\n");
  // The fraction is cut off, not rounded: 12.9 gives 12.
  EXPECT_EQ(utl_key_file_get_int_value(kf, "g", "int"), 12);
  EXPECT_EQ(utl_key_file_get_int_value(kf, "g", "neg"), -3);
  // Text without a number reads as 0, not as missing; the missing mark is for an absent label or a
  // number out of range.
  EXPECT_EQ(utl_key_file_get_int_value(kf, "g", "word"), 0);
  // The largest integer is itself a legal value, so a caller cannot tell it from the missing mark.
  EXPECT_EQ(utl_key_file_get_int_value(kf, "g", "max"), G_MAXINT);
  // Beyond 32 bits: not a wrapped number but the missing mark.
  EXPECT_EQ(utl_key_file_get_int_value(kf, "g", "big"), G_MAXINT);
  // The unit behind the number is ignored.
  EXPECT_EQ(utl_key_file_get_dbl_value(kf, "g", "dbl"), 1500);
  EXPECT_TRUE(utl_key_file_get_bool_value(kf, "g", "yes"));
  EXPECT_FALSE(utl_key_file_get_bool_value(kf, "g", "maybe"));

  // Comma and semicolon both separate, and an empty field counts as 0: "1,,2;" has four fields and
  // gives 1, 0, 2, 0. A colon does not separate, so "1:2" is one field that reads as 1. An empty
  // value gives no numbers and a NULL array.
  struct Case {
    const char *label;
    std::vector<double> x;
  } arrays[] = {{"array", {1, 2, 3}}, {"holes", {1, 0, 2, 0}}, {"empty", {}}, {"number list", {1}}};
  for (const Case &c : arrays) {
    gint len = -1;
    double *x = utl_key_file_get_dbl_array(kf, "g", c.label, &len);
    ASSERT_EQ(len, (gint)c.x.size()) << c.label;
    EXPECT_EQ(std::vector<double>(x, x + len), c.x) << c.label;
    if (c.x.empty()) {
      EXPECT_EQ(x, nullptr);
    }
    g_free(x);
  }
  utl_key_file_destroy(kf);
}

TEST(KeyFile, EditingGroupsAndValues) {
  Utl_key_file *kf = utl_key_file_new();
  // With TRUE an existing group is returned as it is; with FALSE a new instance is added in front
  // of it.
  Utl_symbol_table *a = utl_key_file_add_group(kf, "a", TRUE);
  EXPECT_EQ(utl_key_file_add_group(kf, "a", TRUE), a);
  Utl_symbol_table *a2 = utl_key_file_add_group(kf, "a", FALSE);
  EXPECT_NE(a2, a);
  EXPECT_EQ(utl_key_file_group_size(kf, "a"), 2);
  EXPECT_THAT(names_of(kf), ElementsAre("a", "a"));

  // set_value starts a new instance when the newest one holds the label.
  EXPECT_EQ(utl_key_file_set_value(kf, "b", "x", "1"), kf);
  utl_key_file_set_value(kf, "b", "y", "2");
  EXPECT_EQ(utl_key_file_group_size(kf, "b"), 1);
  // "X" is the same label as the "x" already held, so this opens a second instance, whereas "y"
  // above was added to the first.
  utl_key_file_set_value(kf, "b", "X", "3");
  EXPECT_EQ(utl_key_file_group_size(kf, "b"), 2);
  EXPECT_THAT(strv(utl_key_file_get_all_values(kf, "b", "x")), ElementsAre("3", "1"));

  // reset_value overwrites in the newest instance, making the group if
  // needed, or in every instance of every group.
  utl_key_file_reset_value(kf, "b", "x", "4");
  EXPECT_EQ(utl_key_file_group_size(kf, "b"), 2);
  EXPECT_THAT(strv(utl_key_file_get_all_values(kf, "b", "x")), ElementsAre("4", "1"));
  utl_key_file_reset_value(kf, "c", "z", "5");
  EXPECT_EQ(utl_key_file_get_int_value(kf, "c", "z"), 5);
  // A NULL group means all groups. The label did not exist in any instance before, so the call
  // inserts as well as overwrites.
  EXPECT_EQ(utl_key_file_reset_value(kf, NULL, "Prefix", "/input/"), kf);
  for (const char *g : {"a", "b", "c"}) {
    Utl_symbol_table **t = _utl_key_file_get_symbol_tables(kf, g);
    for (Utl_symbol_table **p = t; *p; ++p)
      EXPECT_STREQ(utl_symbol_table_lookup(*p, "prefix"), "/input/") << g;
    g_free(t);
  }
  EXPECT_THAT(names_of(kf), ElementsAre("a", "a", "b", "b", "c"));
  // Two instances each of "a" and "b" and one of "c"; resetting in all groups adds none.
  EXPECT_EQ(utl_key_file_size(kf), 5);
  utl_key_file_destroy(kf);
}

TEST(KeyFile, PrintKeysLogsEachLabel) {
  std::vector<std::string> messages;
  // Only messages logged without a domain, at message level, reach this handler. It keeps a
  // pointer to the local vector, so it has to be removed before the test returns.
  guint id = g_log_set_handler(
      NULL, G_LOG_LEVEL_MESSAGE,
      [](const char *, GLogLevelFlags, const char *m, gpointer data) {
        static_cast<std::vector<std::string> *>(data)->push_back(m);
      },
      &messages);
  Utl_symbol_table *t = utl_symbol_table_new();
  utl_symbol_table_insert(t, "Width", "1");
  utl_symbol_table_foreach(t, print_keys, NULL);
  g_log_remove_handler(NULL, id);
  EXPECT_THAT(messages, ElementsAre("KEY = Width"));
  utl_symbol_table_destroy(t);
}

TEST(KeyFileTemplate, FillsEveryKind) {
  double depth = 0;
  gint32 count = 0, big = 0;
  double *widths = NULL;
  gint32 n_widths = 99;
  char *file = NULL;
  double untouched = -1;
  // The row with a NULL label ends the template. Each row gives the label, the kind, the place for
  // the value and, for arrays, the place for the length.
  Utl_key_file_entry entries[] = {
      {"depth", UTL_ARG_DBL_SCALAR, &depth, NULL},
      {"count", UTL_ARG_INT_SCALAR, &count, NULL},
      {"big", UTL_ARG_INT_SCALAR, &big, NULL},
      {"widths", UTL_ARG_DBL_ARRAY, &widths, &n_widths},
      {"bathymetry file", UTL_ARG_FILENAME, &file, NULL},
      {"unknown kind", 17, &untouched, NULL},
      {NULL, 0, NULL, NULL},
  };
  GError *e = NULL;
  const char *text =
      "[ other ]\ndepth: 1\n"
      "[ model ]\nDepth (m): 12.5\ncount: 7\nbig: 3000000000\nwidths: 1,2;3\n"
      "Bathymetry file: 'my bathy.csv'\n";
  // The result is the number of template rows, the unknown kind included and the end row not.
  // "Depth (m)" fills "depth", so the unit in parentheses is not part of the label.
  EXPECT_EQ(utl_key_file_scan_text_from_template(text, "model", entries, &e), 6);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(depth, 12.5);
  EXPECT_EQ(count, 7);
  // 3000000000 is above 2147483647 and gives the mark instead of a wrapped number.
  EXPECT_EQ(big, G_MAXINT);
  ASSERT_EQ(n_widths, 3);
  EXPECT_EQ(std::vector<double>(widths, widths + 3), (std::vector<double>{1, 2, 3}));
  EXPECT_STREQ(file, "my bathy.csv");
  // A row of unknown kind is skipped: its variable keeps its value, and its absence from the text
  // is no error.
  EXPECT_EQ(untouched, -1);
  // Arrays and file names filled in by a template belong to the caller.
  g_free(widths);
  g_free(file);
}

TEST(KeyFileTemplate, ArraysSharingALengthMustAgree) {
  double *a = NULL, *b = NULL;
  gint32 len = 0;
  // Both rows name the same length variable, which ties the arrays together: the first sets it to
  // 4 and the second has to match.
  Utl_key_file_entry entries[] = {
      {"a", UTL_ARG_DBL_ARRAY, &a, &len},
      {"b", UTL_ARG_DBL_ARRAY, &b, &len},
      {NULL, 0, NULL, NULL},
  };
  GError *e = NULL;
  const char *bad = "[ g ]\na: 1,2,3,4\nb: 1,2,3\n";
  EXPECT_EQ(utl_key_file_scan_text_from_template(bad, "g", entries, &e), 2);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(g_quark_to_string(e->domain), "utl-key-file-error-quark");
  EXPECT_EQ(e->code, UTL_KEY_FILE_ERROR_ARRAY_LEN_MISMATCH);
  // Without a file name the whole text stands in front of the message. The numbers are the length
  // found and the one expected, followed by the label of the later array.
  EXPECT_EQ(std::string(e->message), std::string(bad) + ": Array length mismatch (3!=4): b\n");
  EXPECT_EQ(b, nullptr);
  g_clear_error(&e);
  // Only the array that failed is left NULL; the one before it was filled and still has to be
  // freed.
  g_free(a);

  a = b = NULL;
  EXPECT_EQ(utl_key_file_scan_text_from_template("[ g ]\na: 1,2,3,4\nb: 5;6;7;8\n", "g",
                                                 entries, &e),
            2);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(len, 4);
  EXPECT_EQ(b[3], 8);
  g_free(a);
  g_free(b);
}

class KeyFileFiles : public varrow_test::TempDir {};

TEST_F(KeyFileFiles, TemplateReportsEveryMissingEntryAtOnce) {
  varrow_test::write_file("model.kvf", "[ model ]\ndepth: 1\n");
  double depth = 0, slope = 0;
  char *name = NULL;
  // The one row that exists stands between two that are missing, so stopping at the first gap
  // would show in the message and in depth.
  Utl_key_file_entry entries[] = {
      {"slope", UTL_ARG_DBL_SCALAR, &slope, NULL},
      {"depth", UTL_ARG_DBL_SCALAR, &depth, NULL},
      {"name", UTL_ARG_FILENAME, &name, NULL},
      {NULL, 0, NULL, NULL},
  };
  GError *e = NULL;
  EXPECT_EQ(utl_key_file_scan_from_template("model.kvf", "model", entries, &e), 3);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code, UTL_KEY_FILE_ERROR_MISSING_ENTRY);
  EXPECT_STREQ(e->message,
               "model.kvf: Missing required entry: slope\n"
               "model.kvf: Missing required entry: name\n");
  EXPECT_EQ(depth, 1);  // the rows found are filled all the same
  // An error already set: nothing is read.
  EXPECT_EQ(utl_key_file_scan_from_template("model.kvf", "model", entries, &e), 0);
  // Required before the next call, which would otherwise read nothing and return 0.
  g_clear_error(&e);

  // An absent group: every entry is missing.
  utl_key_file_scan_from_template("model.kvf", "absent", entries, &e);
  ASSERT_NE(e, nullptr);
  // Finds the reports of slope and depth directly behind one another. The match has to start right
  // after the first prefix, which proves that slope is the first entry reported and depth the
  // next.
  EXPECT_EQ(std::string(e->message).find("slope\nmodel.kvf: Missing required entry: depth\n"),
            std::string("model.kvf: Missing required entry: ").size());
  g_clear_error(&e);

  utl_key_file_scan_from_template("absent.kvf", "model", entries, &e);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->domain, G_FILE_ERROR);
  EXPECT_STREQ(e->message, "absent.kvf: No such file or directory");
  g_clear_error(&e);

  // An array row without a place for its length is a mistake in the template, not in the file, so
  // it is a failed requirement on stderr and the GError stays NULL.
  Utl_key_file_entry no_len[] = {{"a", UTL_ARG_DBL_ARRAY, &name, NULL}, {NULL, 0, NULL, NULL}};
  CaptureStderr();
  EXPECT_EQ(utl_key_file_scan_from_template("model.kvf", "model", no_len, &e), 0);
  EXPECT_EQ(utl_key_file_scan_from_template(NULL, "model", entries, &e), 0);
  const std::string err = GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("requirement failed : (t[i].arg_data_len)"));
  EXPECT_THAT(err, HasSubstr("requirement failed : (filename)"));
  EXPECT_EQ(e, nullptr);
}

TEST(KeyFileTemplate, PrintsAnExampleOfTheGroup) {
  // The value pointers may be NULL because printing uses only the label and the kind.
  Utl_key_file_entry entries[] = {
      {"a", UTL_ARG_DBL_SCALAR, NULL, NULL},   {"abc", UTL_ARG_INT_SCALAR, NULL, NULL},
      {"ab", UTL_ARG_DBL_ARRAY, NULL, NULL},   {"file", UTL_ARG_FILENAME, NULL, NULL},
      {"other", 9, NULL, NULL},                {NULL, 0, NULL, NULL},
  };
  gint n = 0;
  const std::string out =
      printed([&](FILE *fp) { n = utl_key_file_fprint_template(fp, "model", entries); });
  // The column is as wide as the longest label printed: "file : " takes 7 characters, so "a :" is
  // padded with 4 blanks. The label "other" is longer, but its kind is unknown, so it is neither
  // printed nor counted in the width.
  const std::string rows =
      "a :    <double-scalar>\n"
      "abc :  <int-scalar>\n"
      "ab :   <double-array>\n"
      "file : <filename>\n";
  EXPECT_EQ(out, "[ model ]" + rows);
  // The returned count covers the rows only, without the characters of the header.
  EXPECT_EQ(n, (gint)rows.size());
  EXPECT_EQ(utl_key_file_fprint_template(NULL, "model", entries), 0);

  // The example reads back as the group it describes.
  Utl_key_file *kf = scan(out.c_str());
  // The first row follows the header on the same line, and the scan must still find it.
  EXPECT_THAT(strv(utl_key_file_get_keys(kf, "model")),
              UnorderedElementsAre("a", "abc", "ab", "file"));
  utl_key_file_destroy(kf);
}

TEST_F(KeyFileFiles, ScanForOneGroup) {
  varrow_test::write_file("f.kvf", "[ a ]\nx: 1\n[ b ]\ny: 2\n[ a ]\nx: 3\nz: 4\n");
  GError *e = NULL;
  // With NULL as the destination a new table is made, which the caller destroys. It holds the
  // newest instance only, so the first record's x = 1 does not appear.
  Utl_symbol_table *t = utl_key_file_scan_for("f.kvf", "a", NULL, &e);
  EXPECT_THAT(entries_of(t), ElementsAre(Pair("x", "3"), Pair("z", "4")));
  utl_symbol_table_destroy(t);

  t = utl_symbol_table_new();
  utl_symbol_table_insert(t, "keep", "k");
  // A given table is filled in place and returned; entries it already had stay.
  EXPECT_EQ(utl_key_file_scan_text_for("[ b ]\ny: 2\n", "b", t, &e), t);
  EXPECT_THAT(entries_of(t), ElementsAre(Pair("keep", "k"), Pair("y", "2")));
  // An absent group gives NULL without an error and leaves the given table as it was, so only the
  // GError tells it from a file that could not be read.
  EXPECT_EQ(utl_key_file_scan_for("f.kvf", "c", t, &e), nullptr);
  EXPECT_EQ(utl_symbol_table_size(t), 2);
  EXPECT_EQ(e, nullptr);

  EXPECT_EQ(utl_key_file_scan_for("none.kvf", "a", t, &e), nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code, G_FILE_ERROR_NOENT);
  g_clear_error(&e);
  utl_symbol_table_destroy(t);

  EXPECT_EQ(utl_key_file_scan("none.kvf", &e), nullptr);
  EXPECT_STREQ(e->message, "none.kvf: No such file or directory");
  g_clear_error(&e);
}

TEST(KeyFile, ASampleFileReadsAsItsUserMeansIt) {
  GError *e = NULL;
  Utl_key_file *kf = utl_key_file_scan(varrow_test::data_path("sample_basin.kvf").c_str(), &e);
  ASSERT_NE(kf, nullptr);
  EXPECT_EQ(e, nullptr);
  EXPECT_THAT(strv(utl_key_file_get_groups(kf)),
              UnorderedElementsAre("global", "epoch", "river mouth"));
  // The names keep the file's order and list both epochs, which the groups above name once.
  EXPECT_THAT(names_of(kf), ElementsAre("global", "epoch", "epoch", "river mouth"));

  EXPECT_THAT(strv(utl_key_file_get_keys(kf, "global")),
              UnorderedElementsAre("Margin name", "Vertical resolution", "Horizontal resolution",
                                   "Bathymetry file", "Sediment file"));
  char *v = utl_key_file_get_value(kf, "global", "margin name");
  EXPECT_STREQ(v, "North shelf");
  g_free(v);
  v = utl_key_file_get_value(kf, "global", "SEDIMENT FILE");
  EXPECT_STREQ(v, "shelf sediment.kvf");
  g_free(v);
  EXPECT_EQ(utl_key_file_get_dbl_value(kf, "global", "vertical resolution"), 0.05);
  EXPECT_EQ(utl_key_file_get_int_value(kf, "global", "Horizontal Resolution"), 1000);

  // The epochs, newest first; their durations and steps in years.
  Utl_symbol_table **epochs = _utl_key_file_get_symbol_tables(kf, "epoch");
  // These stop the test before the NULL end of the array could be used as a table by the checks
  // below.
  ASSERT_NE(epochs[0], nullptr);
  ASSERT_NE(epochs[1], nullptr);
  EXPECT_EQ(epochs[2], nullptr);
  // Index 1 is the older instance, so the epoch written first in the file. Times are compared with
  // a small tolerance, since a conversion to years may round.
  EXPECT_DOUBLE_EQ(utl_symbol_table_time_value(epochs[1], "duration"), 1000);
  EXPECT_DOUBLE_EQ(utl_symbol_table_time_value(epochs[1], "time step"), 10);
  EXPECT_DOUBLE_EQ(utl_symbol_table_time_value(epochs[0], "duration"), 1.5);
  EXPECT_DOUBLE_EQ(utl_symbol_table_time_value(epochs[0], "time step"), 0.5);
  // Frees the array only; the tables remain in the key file.
  g_free(epochs);
  EXPECT_THAT(strv(utl_key_file_get_all_values(kf, "epoch", "process file")),
              ElementsAre("epoch_2.kvf", "epoch_1.kvf"));

  EXPECT_EQ(utl_key_file_get_dbl_value(kf, "river mouth", "River velocity"), 1.5);
  EXPECT_EQ(utl_key_file_get_dbl_value(kf, "river mouth", "bed load"), 2.5e-3);
  EXPECT_TRUE(utl_key_file_get_bool_value(kf, "river mouth", "logging"));
  gint len = 0;
  double *w = utl_key_file_get_dbl_array(kf, "river mouth", "width", &len);
  EXPECT_EQ(std::vector<double>(w, w + len), (std::vector<double>{100, 120, 150}));
  g_free(w);
  utl_key_file_destroy(kf);
}

namespace {

// The number of descriptors the process has open.
int open_descriptors() {
  // Counts the entries of /proc/self/fd, which exists on Linux. The descriptor opened to read the
  // directory is counted too, but in each call alike, so differences are right. Returns -1 if the
  // directory cannot be opened.
  int n = 0;
  GDir *dir = g_dir_open("/proc/self/fd", 0, NULL);
  if (!dir) return -1;
  while (g_dir_read_name(dir)) ++n;
  g_dir_close(dir);
  return n;
}

}  // namespace

class KeyFileRead : public varrow_test::TempDir {};

TEST_F(KeyFileRead, ReadingAFileLeavesNoDescriptorOpen) {
  varrow_test::write_file("k.kvf", "[ a ]\nx: 1\n");
  const int before = open_descriptors();
  // Rules out -1, which would otherwise equal itself at the end and pass without anything having
  // been counted.
  ASSERT_GT(before, 0);
  // A single descriptor left open by each read would add up to 10000, or reach the limit of the
  // process earlier and make a scan fail.
  for (int i = 0; i < 10000; ++i) {
    Utl_key_file *kf = utl_key_file_scan("k.kvf", NULL);
    ASSERT_NE(kf, nullptr);
    utl_key_file_destroy(kf);
  }
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(KeyFileRead, TryScanGivesASyntaxErrorInsteadOfEndingTheProgram) {
  varrow_test::write_file("bad.kvf", "[ a ]\nx: 1\n(unclosed: 2\n");
  for (bool from_file : {true, false}) {
    SCOPED_TRACE(from_file);
    GError *e = NULL;
    Utl_key_file *kf =
        from_file ? utl_key_file_try_scan("bad.kvf", &e)
                  : utl_key_file_try_scan_text(varrow_test::read_file("bad.kvf").c_str(), &e);
    EXPECT_EQ(kf, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->domain, UTL_KEY_FILE_ERROR);
    EXPECT_EQ(e->code, UTL_KEY_FILE_ERROR_SYNTAX);
    // A text has no file name, so the message calls its source "Text Buffer"; the line number is
    // given in both cases.
    EXPECT_THAT(e->message, HasSubstr(std::string(from_file ? "bad.kvf" : "Text Buffer") +
                                      ":3: error: "));
    g_error_free(e);
  }
  // A good file reads as utl_key_file_scan reads it.
  GError *e = NULL;
  Utl_key_file *kf = utl_key_file_try_scan_text("[ a ]\nx: 1\n", &e);
  ASSERT_NE(kf, nullptr);
  EXPECT_EQ(e, nullptr);
  EXPECT_DOUBLE_EQ(utl_key_file_get_dbl_value(kf, "a", "x"), 1);
  utl_key_file_destroy(kf);
}

TEST_F(KeyFileRead, ASyntaxErrorStillEndsAnOrdinaryReadWithStatus255) {
  varrow_test::write_file("bad.kvf", "[ a ]\n: 1\n");
  // Runs in a child because the scan ends the process itself. Passing NULL for the error makes no
  // difference to the message, which goes to stderr.
  EXPECT_EXIT(utl_key_file_scan("bad.kvf", NULL), ::testing::ExitedWithCode(255), "bad.kvf:2: error");
}

// What a file says that its reader does not take (an unknown label, a label
// given twice, a group of a file of items given twice) is one warning each,
// naming the file, the line, the group and the label.
TEST_F(KeyFileRead, WarnsOfWhatTheReaderDoesNotTake) {
  // The list of labels ends with NULL. It holds plain names: "grain size (microns)" in the file is
  // accepted as "grain size".
  const char *const known[] = {"grain size", "density", NULL};
  varrow_test::write_file("s.kvf",
                          "# notes\n"
                          "--- 'Sand' ---\n"
                          "grain size (microns): 200\n"
                          "colour: yellow\n"
                          "[ Clay ]\n"
                          "Grain Size: 1\n"
                          "grain size: 2\n"
                          "[ empty ]\n"
                          "--- 'Sand' ---\n"
                          "density: 2650\n");
  struct {
    const char *group;  // NULL: every group
    std::string warnings;
  } cases[] = {
      {NULL,
       "s.kvf:4: group 'Sand': unknown label 'colour' (not read)\n"
       "s.kvf:7: group 'Clay': label 'grain size' given twice (the later value is read)\n"},
      {"Clay", "s.kvf:7: group 'Clay': label 'grain size' given twice (the later value is read)\n"},
      {"Silt", ""},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.group ? k.group : "every group");
    // Made anew for each case, so the text holds the warnings of this call alone.
    varrow_test::Capture_input_warnings w;
    // The result is the number of warnings, and each warning ends in a newline, so counting
    // newlines gives the expected number.
    EXPECT_EQ(utl_key_file_warn_labels("s.kvf", k.group, known),
              std::count(k.warnings.begin(), k.warnings.end(), '\n'));
    EXPECT_EQ(w.text(), k.warnings);
  }
  {
    // A group without entries is no group; the second 'Sand' is one.
    varrow_test::Capture_input_warnings w;
    // The line reported is that of the second header, not of its first entry.
    EXPECT_EQ(utl_key_file_warn_repeated_groups("s.kvf", "each group is a grain type"), 1);
    EXPECT_EQ(w.text(), "s.kvf:9: group 'Sand' given twice (each group is a grain type)\n");
  }
  // A file that cannot be read is its reader's to report.
  varrow_test::Capture_input_warnings w;
  EXPECT_EQ(utl_key_file_warn_labels("none.kvf", NULL, known), 0);
  EXPECT_EQ(utl_key_file_warn_repeated_groups("none.kvf", "-"), 0);
  EXPECT_EQ(w.text(), "");
}
