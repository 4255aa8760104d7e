/*
 * Covers the conversion of text to numbers, booleans, times and ranges, the editors that change a
 * string in place, and helpers for GLib strings, lists and string vectors. Converter tests run
 * tables in which code -1 marks a row that must succeed; other rows name the expected GError code.
 * An error has to be cleared before its variable is used again, since a number converter handed
 * one that is already set reads nothing. Editor tests mostly go through one helper that supplies a
 * writable copy.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "utils.h"

using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// Runs an editor on a copy of text and returns the result.
template <typename F>
std::string edit(const char *text, F f) {
  // Editors write into their argument, which a string literal does not allow. They must return the
  // same pointer, so freeing s also releases the result.
  char *s = g_strdup(text);
  char *r = f(s);
  EXPECT_EQ(r, s);
  std::string out = s;
  g_free(s);
  return out;
}

}  // namespace

TEST(StrToDbl, LeadingNumberOrError) {
  GError *e = NULL;
  EXPECT_DOUBLE_EQ(utl_str_to_dbl("12abc", &e), 12);
  EXPECT_DOUBLE_EQ(utl_str_to_dbl(" -1.5e3", &e), -1500);
  EXPECT_EQ(e, nullptr);

  EXPECT_TRUE(std::isnan(utl_str_to_dbl("abc", &e)));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->domain, UTL_STR_ERROR);
  // A quark's number can differ between runs, so the name behind it is checked as well.
  EXPECT_STREQ(g_quark_to_string(e->domain), "utl-str-error-quark");
  EXPECT_EQ(e->code, UTL_STR_ERROR_BAD_STRING);
  EXPECT_STREQ(e->message, "Failed to convert string to double: Invalid argument");

  // An error already set: nothing is read, the error stays.
  EXPECT_TRUE(std::isnan(utl_str_to_dbl("1", &e)));
  EXPECT_EQ(e->code, UTL_STR_ERROR_BAD_STRING);
  // Besides freeing the error this resets e to NULL.
  g_clear_error(&e);

  // Without an error location the failure value still comes back.
  EXPECT_TRUE(std::isnan(utl_str_to_dbl("", NULL)));

  CaptureStderr();
  EXPECT_TRUE(std::isnan(utl_str_to_dbl(NULL, NULL)));
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (s)"));
}

TEST(StrToInt, SignedRangeChecked) {
  // Reading stops at the first character that cannot belong to an integer, so 12.9 gives 12. The
  // out-of-range rows would look plausible if wrapped: 18446744073709551615 is 2^64 - 1 and would
  // turn into -1, and its negative into 1.
  struct Case {
    const char *text;
    gint64 value;
    int code;  // -1: no error
  } cases[] = {
      {"42", 42, -1},
      {"-7 apples", -7, -1},
      {"  +3", 3, -1},
      {"12.9", 12, -1},
      {"9223372036854775807", G_MAXINT64, -1},
      {"-9223372036854775808", G_MININT64, -1},
      {"x", G_MININT, UTL_STR_ERROR_BAD_STRING},
      {"", G_MININT, UTL_STR_ERROR_BAD_STRING},
      // Beyond the 64-bit range: an error, never a wrapped number.
      {"9223372036854775808", G_MININT, UTL_STR_ERROR_BAD_STRING},
      {"18446744073709551615", G_MININT, UTL_STR_ERROR_BAD_STRING},
      {"-18446744073709551615", G_MININT, UTL_STR_ERROR_BAD_STRING},
  };
  for (const Case &c : cases) {
    GError *e = NULL;
    EXPECT_EQ(utl_str_to_int(c.text, &e), c.value) << c.text;
    if (c.code < 0) {
      EXPECT_EQ(e, nullptr) << c.text;
    } else {
      ASSERT_NE(e, nullptr) << c.text;
      EXPECT_EQ(e->code, c.code);
      EXPECT_THAT(e->message, HasSubstr("Failed to convert string to int: "));
    }
    g_clear_error(&e);
  }
  GError *e = NULL;
  utl_str_to_int("9223372036854775808", &e);
  EXPECT_STREQ(e->message, "Failed to convert string to int: Numerical result out of range");
  // With an error already set the result is G_MININT64, while a failed parse in the table gives
  // G_MININT. Both are also valid integers, so callers have to look at the error and not at the
  // value.
  EXPECT_EQ(utl_str_to_int("1", &e), G_MININT64);
  g_clear_error(&e);
}

TEST(StrToBoolean, WordsInAnyCase) {
  // Blanks, tabs and newlines around the word are ignored, and the French words count too.
  const char *yes[] = {"YES", "on", "True", "  oui ", "\tyes\n"};
  const char *no[] = {"NO", "Off", "false", "non "};
  for (const char *w : yes) {
    GError *e = NULL;
    EXPECT_TRUE(utl_str_to_boolean(w, &e)) << w;
    EXPECT_EQ(e, nullptr);
    EXPECT_TRUE(utl_str_is_boolean(w));
  }
  for (const char *w : no) {
    GError *e = NULL;
    EXPECT_FALSE(utl_str_to_boolean(w, &e)) << w;
    EXPECT_EQ(e, nullptr);
    EXPECT_TRUE(utl_str_is_boolean(w));
  }
  GError *e = NULL;
  EXPECT_FALSE(utl_str_to_boolean(" 1 ", &e));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code, UTL_STR_ERROR_BAD_LOGICAL_VALUE);
  // The message quotes the word without the blanks that surrounded it.
  EXPECT_STREQ(e->message, "Invalid logical value: 1");
  g_clear_error(&e);
  EXPECT_FALSE(utl_str_is_boolean("maybe"));
  // The whole word has to match; a known word at the start is not enough.
  EXPECT_FALSE(utl_str_is_boolean("yess"));
  EXPECT_FALSE(utl_str_is_boolean(NULL));
}

TEST(StrToTimeInYears, UnitsAndErrors) {
  // Numbers are scaled by unit and summed: a month is 1/12 year and a day 1/365, so 1y6m is 1 +
  // 6/12 = 1.5. Units may come in any order. Blank text is 0 without an error, but a number
  // lacking its unit fails, even after a valid part as in 1y6.
  struct Case {
    const char *text;
    double years;  // NaN: error
    int code;
    const char *message;
  } cases[] = {
      {"1y6m", 1.5, -1, NULL},
      {"1 y 6 m", 1.5, -1, NULL},
      {"10d", 10. / 365., -1, NULL},
      {"2m1y", 1. + 2. / 12., -1, NULL},
      {"1.5y", 1.5, -1, NULL},
      {"1y2y", 2, -1, NULL},  // a unit given twice keeps the later number
      {"1e3y", 1000, -1, NULL},
      {"-2y", -2, -1, NULL},
      {"1y1m1d", 1 + 1. / 12 + 1. / 365, -1, NULL},
      {"", 0, -1, NULL},
      {" \t\n", 0, -1, NULL},
      {"100", NAN, UTL_STR_ERROR_NO_UNIT, "Missing time unit [dmy]"},
      {"1y6", NAN, UTL_STR_ERROR_NO_UNIT, "Missing time unit [dmy]"},
      {"3w", NAN, UTL_STR_ERROR_BAD_UNIT, "Invalid unit: w"},
      {"1Y", NAN, UTL_STR_ERROR_BAD_UNIT, "Invalid unit: Y"},
      {"1y,2y", NAN, UTL_STR_ERROR_BAD_STRING,
       "Failed to convert string to double: Invalid argument"},
      // A word where a number belongs is an error, never a short read.
      {"abc", NAN, UTL_STR_ERROR_BAD_STRING,
       "Failed to convert string to double: Invalid argument"},
      {"1yabc", NAN, UTL_STR_ERROR_BAD_STRING,
       "Failed to convert string to double: Invalid argument"},
  };
  for (const Case &c : cases) {
    GError *e = NULL;
    const double t = utl_str_to_time_in_years(c.text, &e);
    if (c.code < 0) {
      // Twelfths and 365ths have no exact binary form, hence the tolerance.
      EXPECT_NEAR(t, c.years, 1e-12) << c.text;
      EXPECT_EQ(e, nullptr) << c.text;
    } else {
      EXPECT_TRUE(std::isnan(t)) << c.text;
      ASSERT_NE(e, nullptr) << c.text;
      EXPECT_EQ(e->code, c.code) << c.text;
      EXPECT_STREQ(e->message, c.message) << c.text;
    }
    g_clear_error(&e);
  }
}

TEST(StrToRange, BoundsAndErrors) {
  // Equal bounds are accepted; the error is for an upper bound below the lower one. With two
  // arrows the outer numbers count, so 1->2->3 gives 1 and 3. In time mode an empty lower bound is
  // 0, as blank text is for a single time, so ->10d runs from 0 to 10/365.
  struct Case {
    const char *text;
    gboolean time;
    double low, high;
    int code;
    const char *message;
  } cases[] = {
      {"1->2", FALSE, 1, 2, -1, NULL},
      {"5->5", FALSE, 5, 5, -1, NULL},
      {"1->2->3", FALSE, 1, 3, -1, NULL},
      {"-3.5->1e2", FALSE, -3.5, 100, -1, NULL},
      {"5->1", FALSE, 0, 0, UTL_STR_ERROR_BAD_RANGE, "Upper bound not greater than lower bound"},
      {"5", FALSE, 0, 0, UTL_STR_ERROR_NO_DELIMIT, "Range specifier ('->') not found"},
      {"1-2", FALSE, 0, 0, UTL_STR_ERROR_NO_DELIMIT, "Range specifier ('->') not found"},
      {"a->2", FALSE, 0, 0, UTL_STR_ERROR_BAD_STRING,
       "Failed to convert string to double: Invalid argument"},
      {"1->b", FALSE, 0, 0, UTL_STR_ERROR_BAD_STRING,
       "Failed to convert string to double: Invalid argument"},
      {"1y->18m", TRUE, 1, 1.5, -1, NULL},
      {"->10d", TRUE, 0, 10. / 365, -1, NULL},
      {"2y->1y", TRUE, 0, 0, UTL_STR_ERROR_BAD_RANGE, "Upper bound not greater than lower bound"},
      {"0->10", TRUE, 0, 0, UTL_STR_ERROR_NO_UNIT, "Missing time unit [dmy]"},
      {"1y->3w", TRUE, 0, 0, UTL_STR_ERROR_BAD_UNIT, "Invalid unit: w"},
  };
  for (const Case &c : cases) {
    GError *e = NULL;
    // Success returns a heap array of two doubles, low then high, which the caller frees; failure
    // returns NULL.
    double *r = c.time ? utl_str_to_time_range(c.text, &e) : utl_str_to_dbl_range(c.text, &e);
    if (c.code < 0) {
      ASSERT_NE(r, nullptr) << c.text;
      EXPECT_NEAR(r[0], c.low, 1e-12) << c.text;
      EXPECT_NEAR(r[1], c.high, 1e-12) << c.text;
      EXPECT_EQ(e, nullptr);
    } else {
      EXPECT_EQ(r, nullptr) << c.text;
      ASSERT_NE(e, nullptr) << c.text;
      EXPECT_EQ(e->code, c.code) << c.text;
      EXPECT_STREQ(e->message, c.message) << c.text;
    }
    // Both calls accept NULL, so rows that succeed and rows that fail share this cleanup.
    g_free(r);
    g_clear_error(&e);
  }
}

TEST(StrToRangePiecewise, RangesMustFollowOneAnother) {
  GError *e = NULL;
  // The result is an array of two-number arrays ended by NULL. Ranges may touch, as these do at 1.
  double **r = utl_str_to_dbl_range_piecewise("0->1;1->3", &e);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r[0], nullptr);
  ASSERT_NE(r[1], nullptr);
  EXPECT_EQ(r[2], nullptr);
  EXPECT_EQ(r[0][0], 0);
  EXPECT_EQ(r[0][1], 1);
  EXPECT_EQ(r[1][0], 1);
  EXPECT_EQ(r[1][1], 3);
  // Each range is its own allocation and has to be freed before the array that points to it.
  for (double **p = r; *p; ++p) g_free(*p);
  g_free(r);

  r = utl_str_to_time_range_piecewise("0y->1y;18m->2y", &e);
  ASSERT_NE(r, nullptr);
  // 18 months are 1.5 years, so a gap after the first range, which ends at 1, is allowed.
  EXPECT_EQ(r[1][0], 1.5);
  for (double **p = r; *p; ++p) g_free(*p);
  g_free(r);

  // A range may not start below the end of the one before: 5 is less than 10 in the first text,
  // and 0 less than 20 in the second. Wrong order is thus reported as overlap.
  for (const char *bad : {"0->10;5->20", "10->20;0->5"}) {
    EXPECT_EQ(utl_str_to_dbl_range_piecewise(bad, &e), nullptr);
    ASSERT_NE(e, nullptr) << bad;
    EXPECT_EQ(e->code, UTL_STR_ERROR_RANGE_OVERLAP);
    EXPECT_STREQ(e->message, "Overlapping ranges");
    g_clear_error(&e);
  }
  // The first bad piece's error comes back; the ranges read before it are
  // freed (the sanitizer build would report a leak).
  EXPECT_EQ(utl_str_to_dbl_range_piecewise("0->1;2;3->4", &e), nullptr);
  EXPECT_EQ(e->code, UTL_STR_ERROR_NO_DELIMIT);
  g_clear_error(&e);

  // Empty text gives NULL with no error, so NULL alone does not signal a failure.
  EXPECT_EQ(utl_str_to_dbl_range_piecewise("", &e), nullptr);
  EXPECT_EQ(e, nullptr);
}

TEST(StrEditors, TrimRemoveReplace) {
  EXPECT_EQ(edit(" \t\na b \n", utl_str_trim_left), "a b \n");
  EXPECT_EQ(edit(" a b \t\n", utl_str_trim_right), " a b");
  // White space is blank, tab and newline only: a carriage return stays.
  EXPECT_EQ(edit("\r a\r", utl_str_trim_left), "\r a\r");
  EXPECT_EQ(edit(" \t\n", utl_str_trim_right), "");
  EXPECT_EQ(edit(" 1, 2\t,\n3\r", utl_str_remove_white_space), "1,2,3\r");
  // The lambda fixes the extra arguments, as edit passes nothing but the string.
  EXPECT_EQ(edit("a_b_c", [](char *s) { return utl_str_replace(s, '_', ' '); }), "a b c");
  EXPECT_EQ(edit("abcdef", [](char *s) { return utl_str_remove(s, s + 1, 2); }), "adef");
  // Only two characters remain from position 4, so a count of 10 is cut at the end of the text.
  EXPECT_EQ(edit("abcdef", [](char *s) { return utl_str_remove(s, s + 4, 10); }), "abcd");
  EXPECT_EQ(utl_str_trim_left(NULL), nullptr);
  EXPECT_EQ(utl_str_remove_white_space(NULL), nullptr);
}

TEST(StrEditors, RemoveBlocksInOnePass) {
  char s[] = "0123456789";
  // The list of starts ends with NULL and sets the number of blocks; the ends need no terminator.
  // An end is the first character kept, so blocks 1 to 3 and 5 to 8 take out 12 and 567, leaving
  // 03489.
  char *starts[] = {s + 1, s + 5, NULL};
  char *ends[] = {s + 3, s + 8};
  EXPECT_EQ(utl_str_remove_blocks(s, starts, ends), s);
  EXPECT_STREQ(s, "03489");
  EXPECT_EQ(starts[2], nullptr);

  char t[] = "abc";
  char *to_end[] = {t + 1, NULL};
  // An end may point at the terminating zero, which removes the rest of the text.
  char *end_of_t[] = {t + 3};
  EXPECT_STREQ(utl_str_remove_blocks(t, to_end, end_of_t), "a");

  char u[] = "abc";
  char *none[] = {NULL};
  EXPECT_STREQ(utl_str_remove_blocks(u, none, none), "abc");
  EXPECT_STREQ(utl_str_remove_blocks(u, NULL, NULL), "abc");
}

TEST(StrEditors, RemoveComments) {
  // The newline that ends the comment is kept, so lines do not run together.
  EXPECT_EQ(edit("a # x\nb", [](char *s) { return utl_str_remove_to_eol_comments(s, "#"); }),
            "a \nb");
  EXPECT_EQ(edit("a # x", [](char *s) { return utl_str_remove_to_eol_comments(s, "#"); }), "a ");
  // A comment that is never closed reaches to the end of the text.
  EXPECT_EQ(edit("1 /* one */,2/**/,3 /* open", utl_str_remove_c_style_comments), "1 ,2,3 ");

  char *s = g_strdup("width (m) x (of channel): 2 (x");
  char **comments = NULL;
  // The removed texts are returned without their delimiters, including the last one, which is not
  // closed. Blanks around a comment stay, hence the two after width.
  utl_str_remove_comments(s, "(", ")", &comments);
  EXPECT_STREQ(s, "width  x : 2 ");
  ASSERT_NE(comments, nullptr);
  ASSERT_EQ(g_strv_length(comments), 3u);
  EXPECT_STREQ(comments[0], "m");
  EXPECT_STREQ(comments[1], "of channel");
  EXPECT_STREQ(comments[2], "x");
  g_strfreev(comments);
  g_free(s);

  s = g_strdup("no comment");
  // A pointer that is neither NULL nor valid shows that the call overwrites the output with NULL
  // when it finds no comment, without reading the old value.
  comments = (char **)0x1;
  utl_str_remove_comments(s, "#", NULL, &comments);
  EXPECT_EQ(comments, nullptr);
  EXPECT_STREQ(s, "no comment");

  CaptureStderr();
  EXPECT_EQ(utl_str_remove_comments(s, NULL, NULL, NULL), s);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (start_str)"));
  g_free(s);
}

TEST(StrEditors, CountChr) {
  // The array is larger than its text so that s + 30 below still points inside it; the remaining
  // bytes are zero.
  const char s[32] = "a,b,,c";
  // The end pointer is inclusive: s + 1 is itself a comma and is counted.
  EXPECT_EQ(utl_str_count_chr(s, s + 1, ','), 1);
  EXPECT_EQ(utl_str_count_chr(s, s + 3, ','), 2);
  EXPECT_EQ(utl_str_count_chr(s, s + 5, ','), 3);
  EXPECT_EQ(utl_str_count_chr(s, s + 30, ','), 3);  // stops at the end of the text
  EXPECT_EQ(utl_str_count_chr(NULL, s, ','), 0);
}

TEST(GlibStrings, FindRemoveAndLists) {
  GString *g = g_string_new("a b\tc\nd b");
  EXPECT_EQ(utl_string_find_first_of(g, 'b'), 2);
  EXPECT_EQ(utl_string_find_last_of(g, 'b'), 8);
  // Not found is reported as G_MAXINT64, not -1, so a result must be compared with it before use
  // as an index.
  EXPECT_EQ(utl_string_find_first_of(g, 'z'), G_MAXINT64);
  EXPECT_EQ(utl_string_find_last_of(g, 'z'), G_MAXINT64);
  EXPECT_EQ(utl_string_remove_white_space(g), g);
  EXPECT_STREQ(utl_string_c_str(g), "abcdb");
  EXPECT_EQ(g->len, 5u);
  utl_string_remove_chr(g, 'b');
  EXPECT_STREQ(utl_string_c_str(g), "acd");
  g_string_free(g, TRUE);

  GArray *a = g_array_new(FALSE, FALSE, sizeof(int));
  int x = 1;
  g_array_append_val(a, x);
  g_array_append_val(a, x);
  // The size is in elements, not bytes.
  EXPECT_EQ(utl_array_size(a), 2u);
  g_array_free(a, TRUE);

  char *one = g_strdup("one"), *two = g_strdup("two");
  GSList *list = g_slist_append(g_slist_append(NULL, one), two);
  // The head of the list is removed here, so the returned pointer has to replace the old one. The
  // string one is freed and must not be used afterwards.
  list = utl_slist_remove_and_free(list, one);
  ASSERT_EQ(g_slist_length(list), 1u);
  EXPECT_EQ(list->data, two);
  list = utl_slist_remove_and_free(list, g_strdup("not in the list"));  // freed all the same
  EXPECT_EQ(g_slist_length(list), 1u);
  // g_slist_free releases just the links, so the data has to go first.
  g_slist_foreach(list, utl_free_slist_data, NULL);
  g_slist_free(list);
}

TEST(Strv, AppendConcatAndFind) {
  char **v = NULL;
  // The vector starts as NULL and is passed by address, so the call can create it and store the
  // new pointer.
  utl_strv_append(&v, g_strdup("silt"));
  utl_strv_append(&v, g_strdup("sand"));
  EXPECT_EQ(utl_strv_find(v, "Sand"), 1);
  EXPECT_EQ(utl_strv_find(v, "clay"), -1);
  EXPECT_EQ(utl_strv_find(v, NULL), -1);

  char *more[] = {(char *)"clay", NULL};
  // The words in more are literals, yet g_strfreev later frees every string in v, so concatenation
  // has to copy them.
  utl_strv_concat(&v, more);
  EXPECT_EQ(g_strv_length(v), 3u);
  EXPECT_EQ(utl_strv_find(v, "CLAY"), 2);
  g_strfreev(v);

  char *none[] = {NULL};
  // An empty vector and a NULL one both give -1, but the NULL one is also reported on stderr.
  EXPECT_EQ(utl_strv_find(none, "x"), -1);
  CaptureStderr();
  EXPECT_EQ(utl_strv_find(NULL, "x"), -1);
  // MatchesRegex has to match the entire output, so a second message would fail the test.
  EXPECT_THAT(GetCapturedStderr(),
              ::testing::MatchesRegex("utl_str\\.cpp : line [0-9]+ : requirement failed : \\(str_l\\)\n"));
}

// Blanks around the number are fine, anything else after it is not. The words nan and -inf are
// refused although strtod would read them.
TEST(StrParsers, IsNumberTakesOnlyAWholeFiniteNumber) {
  const struct {
    const char *s;
    bool ok;
    double x;
  } cases[] = {
      {"2.5e3", true, 2500}, {" -0.5\t", true, -0.5}, {"12", true, 12},
      {"12 m", false, 0},    {"1,5", false, 0},       {"", false, 0},
      {"  ", false, 0},      {"nan", false, 0},       {"-inf", false, 0},
      {"deep", false, 0},    {NULL, false, 0},
  };
  for (const auto &c : cases) {
    // A NULL text cannot be turned into a trace message, so a word stands in for it.
    SCOPED_TRACE(c.s ? c.s : "NULL");
    // No valid row expects -1, so finding it afterwards shows that a refused text left x alone.
    double x = -1;
    EXPECT_EQ(utl_str_is_number(c.s, &x), c.ok);
    EXPECT_EQ(x, c.ok ? c.x : -1);  // untouched when it is no number
  }
}
