/*
 * Checks input values given as text: a plain number, a distribution written as KEY=p1,p2, or a
 * table file named by FILE= or USER=. The cases mostly go through parse, which turns the text into
 * an owned value and hands back the error's code and message, and then through utl_input_val_eval,
 * whose result is compared with a number, a range or sample statistics. The statistical cases seed
 * the value's own generator before they draw, so their tolerances are met or missed alike on each
 * run. The file cases write their tables by relative name first and share one fixture derived from
 * TempDir.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "utils.h"
#include "utl_guard.h"
#include "varrow_test.h"

using ::testing::HasSubstr;

namespace {

using Val_ptr = Utl_owned<Utl_input_val, utl_input_val_destroy>;

// Parses text; on failure the error's code and message go to *code and
// *message (code -1 when no error was set).
Val_ptr parse(const char *text, int *code = nullptr, std::string *message = nullptr) {
  // Has to start as NULL: a GError pointer that already holds an error stands for an earlier
  // failure, and ParseErrors below expects such a call to do nothing.
  GError *error = NULL;
  Val_ptr v(utl_input_val_set(text, &error));
  if (code) *code = error ? error->code : -1;
  if (message) *message = error ? error->message : "";
  if (error) {
    // Holds only for errors raised by the parser itself. An error of another domain, such as a
    // file that cannot be opened, needs a direct call instead of parse.
    EXPECT_EQ(error->domain, UTL_INPUT_VAL_ERROR);
  }
  // Exactly one of value and error may come back. The text is printed so that a failure inside a
  // table of cases names its row.
  EXPECT_EQ(v == nullptr, error != nullptr) << text;
  // Frees the error, so the code and message are copied out above, before this.
  g_clear_error(&error);
  return v;
}

// Mean and variance of n draws.
void draw_stats(Utl_input_val *v, int n, double *mean, double *var) {
  // The variance is the mean of the squares less the square of the mean, so n must be above zero.
  // Draws of 1 and 3 give s = 4 and s2 = 10, hence mean 2 and variance 10 / 2 - 4 = 1.
  double s = 0, s2 = 0;
  for (int k = 0; k < n; ++k) {
    // Kept in a variable because each evaluation draws anew; calling again for the square would
    // mix two different draws.
    const double x = utl_input_val_eval(v, 0);
    s += x;
    s2 += x * x;
  }
  *mean = s / n;
  *var = s2 / n - *mean * *mean;
}

}  // namespace

TEST(InputVal, NewValue) {
  Val_ptr v(utl_input_val_new());
  // G_MINDOUBLE is the smallest positive normal double, not a large negative number.
  EXPECT_EQ(v->data, G_MINDOUBLE);
  EXPECT_NE(v->rand, nullptr);
  EXPECT_EQ(v->len, 0);
  EXPECT_TRUE(v->file.empty());
  EXPECT_EQ(utl_input_val_eval(v.get(), 3), G_MINDOUBLE);
  EXPECT_EQ(utl_input_val_destroy(NULL), nullptr);
}

// A constant takes the number at the start of its text: "7m" gives 7 and "abc", which has none,
// gives 0 without an error. The second evaluation, at time 1e6, shows that the time has no
// influence.
TEST(InputVal, Constants) {
  struct Case {
    const char *text;
    double want;
  } cases[] = {{"12.5", 12.5}, {"-3e2", -300}, {"abc", 0}, {"7m", 7}};
  for (const Case &c : cases) {
    Val_ptr v = parse(c.text);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, UTL_INPUT_VAL_CONST);
    EXPECT_EQ(utl_input_val_eval(v.get(), 0), c.want) << c.text;
    EXPECT_EQ(utl_input_val_eval(v.get(), 1e6), c.want);
  }
}

// The keys come in upper, lower and mixed case and must all be recognised. Comparing the
// parameters exactly is sound here because 2.5 and 1.5 have exact binary forms.
TEST(InputVal, DistributionsParseTheirTwoParameters) {
  struct Case {
    const char *text;
    gint32 type;
    double p1, p2;
  } cases[] = {
      {"UNIFORM=1,3", UTL_INPUT_VAL_UNIFORM, 1, 3},
      {"normal=10,2", UTL_INPUT_VAL_NORMAL, 10, 2},
      {"Weibull=2.5,1.5", UTL_INPUT_VAL_WEIBULL, 2.5, 1.5},
  };
  for (const Case &c : cases) {
    Val_ptr v = parse(c.text);
    ASSERT_NE(v, nullptr) << c.text;
    EXPECT_EQ(v->type, c.type);
    EXPECT_EQ(v->p1, c.p1);
    EXPECT_EQ(v->p2, c.p2);
  }
}

TEST(InputVal, DistributionDraws) {
  double mean = 0, var = 0;
  // With 20000 draws the mean of a distribution of deviation 2 has a standard error of about 2 /
  // 141 = 0.014, so the tolerance of 0.06 used below is some four times that.
  const int n = 20000;

  Val_ptr u = parse("UNIFORM=1,3");
  g_rand_set_seed(u->rand, 11);
  for (int k = 0; k < 1000; ++k) {
    const double x = utl_input_val_eval(u.get(), 0);
    ASSERT_GE(x, 1);
    // The upper bound is excluded, the lower one is not: 1 <= x < 3.
    ASSERT_LT(x, 3);
    EXPECT_EQ(u->data, x);  // the draw is the current value
  }
  draw_stats(u.get(), n, &mean, &var);
  EXPECT_NEAR(mean, 2, 0.03);
  // A uniform distribution over a width w has variance w * w / 12, here 2 * 2 / 12.
  EXPECT_NEAR(var, 4. / 12, 0.02);

  Val_ptr g = parse("NORMAL=10,2");
  g_rand_set_seed(g->rand, 12);
  draw_stats(g.get(), n, &mean, &var);
  EXPECT_NEAR(mean, 10, 0.06);
  // The second parameter is the standard deviation: 2 squared gives 4. Were it taken as the
  // variance, about 2 would come out here.
  EXPECT_NEAR(var, 4, 0.2);

  // Scale 2, shape 1: the exponential distribution of mean 2.
  Val_ptr w = parse("WEIBULL=2,1");
  g_rand_set_seed(w->rand, 13);
  draw_stats(w.get(), n, &mean, &var);
  EXPECT_NEAR(mean, 2, 0.06);
  // An exponential distribution has the square of its mean as variance. Its long tail makes the
  // estimate scatter about twice as much as the normal one, hence the wider tolerance.
  EXPECT_NEAR(var, 4, 0.3);

  // Each value draws from its own generator: the same seed gives the same
  // sequence whatever else is drawn in between.
  Val_ptr a = parse("UNIFORM=0,1"), b = parse("UNIFORM=0,1");
  g_rand_set_seed(a->rand, 5);
  g_rand_set_seed(b->rand, 5);
  const double first = utl_input_val_eval(a.get(), 0);
  // Advances GLib's global generator between the draws of a and b; b would miss the first value of
  // a if it drew from there.
  g_random_double();
  EXPECT_EQ(utl_input_val_eval(b.get(), 0), first);
  EXPECT_NE(utl_input_val_eval(a.get(), 0), first);
}

// Messages are compared whole, down to the closing newline. A wrong count quotes the part after
// '=', so "1,2,3" is reported with 3 found, and an empty part counts as 0 values, not 1. A wrong
// key quotes the part before '=', which is why "=1,2" has nothing in front of the colon.
TEST(InputVal, ParseErrors) {
  struct Case {
    const char *text;
    int code;
    const char *message;
  } cases[] = {
      {"NORMAL=10", UTL_INPUT_VAL_ERROR_NOT_TWO_VALUES,
       "10: Two values are required to define a distribution (found 1)."},
      {"uniform=1,2,3", UTL_INPUT_VAL_ERROR_NOT_TWO_VALUES,
       "1,2,3: Two values are required to define a distribution (found 3)."},
      {"WEIBULL=", UTL_INPUT_VAL_ERROR_NOT_TWO_VALUES,
       ": Two values are required to define a distribution (found 0)."},
      {"GAMMA=1,2", UTL_INPUT_VAL_ERROR_BAD_KEY,
       "GAMMA: Bad input val key (valid keys are Uniform, Normal, Weibull, User, and File).\n"},
      {"=1,2", UTL_INPUT_VAL_ERROR_BAD_KEY,
       ": Bad input val key (valid keys are Uniform, Normal, Weibull, User, and File).\n"},
  };
  for (const Case &c : cases) {
    int code = 0;
    std::string message;
    EXPECT_EQ(parse(c.text, &code, &message), nullptr);
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(message, c.message);
  }

  // An error already set: nothing is done.
  GError *error = g_error_new_literal(UTL_INPUT_VAL_ERROR, 99, "earlier");
  EXPECT_EQ(utl_input_val_set("12", &error), nullptr);
  EXPECT_EQ(error->code, 99);
  // Sets error back to NULL, which the last check of this test relies on.
  g_clear_error(&error);

  ::testing::internal::CaptureStderr();
  // A NULL text is a failed requirement: it is reported on stderr and leaves the GError unset.
  EXPECT_EQ(utl_input_val_set(NULL, &error), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("requirement failed : (input_str)"));
  EXPECT_EQ(error, nullptr);
}

TEST(InputVal, FromSymbolTables) {
  Utl_symbol_table *t = utl_symbol_table_new();
  utl_symbol_table_insert(t, "Discharge", "normal=5,1");
  utl_symbol_table_insert(t, "Width", "40");
  utl_symbol_table_insert(t, "Bad", "beta=1,1");

  GError *error = NULL;
  Val_ptr d(utl_symbol_table_input_value(t, "discharge", &error));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->type, UTL_INPUT_VAL_NORMAL);
  Val_ptr w(utl_symbol_table_input_value(t, "WIDTH", &error));
  EXPECT_EQ(utl_input_val_eval(w.get(), 0), 40);
  EXPECT_EQ(error, nullptr);

  // A label that is absent is an error, not a value that evaluates to
  // nothing later.
  EXPECT_EQ(utl_symbol_table_input_value(t, "Depth", &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, UTL_SYMBOL_TABLE_ERROR);
  EXPECT_EQ(error->code, UTL_SYMBOL_TABLE_ERROR_MISSING_LABEL);
  EXPECT_STREQ(error->message, "Label not found: Depth");
  g_clear_error(&error);

  // The label is found this time, but its text has an unknown key, so the code is the one of the
  // parser and not that of a missing label.
  EXPECT_EQ(utl_symbol_table_input_value(t, "bad", &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, UTL_INPUT_VAL_ERROR_BAD_KEY);
  g_clear_error(&error);
  // The table goes first; d and w are destroyed by their owners only at the end of the scope, so a
  // value may not depend on the table it came from.
  utl_symbol_table_destroy(t);
}

// ---- Values read from files ----

class InputValFile : public varrow_test::TempDir {};

TEST_F(InputValFile, TimeSeriesInterpolatesAndIsNaNOutside) {
  // The comment line yields no row, and comma and semicolon both separate columns, so three rows
  // are left.
  varrow_test::write_file("sea.txt", "# time (y), value\n0, 1\n10; 2\n20, 4\n");
  Val_ptr v = parse("FILE=sea.txt");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, UTL_INPUT_VAL_FILE);
  EXPECT_EQ(v->file, "sea.txt");
  EXPECT_EQ(v->len, 3);
  EXPECT_EQ(v->x, (std::vector<double>{0, 10, 20}));
  EXPECT_EQ(v->y, (std::vector<double>{1, 2, 4}));
  // Time 15 lies halfway between 10 and 20, so the result is 2 + (4 - 2) * 5 / 10 = 3.
  EXPECT_EQ(utl_input_val_eval(v.get(), 15), 3);
  EXPECT_EQ(v->data, 3);
  // Both end points still belong to the series; only times beyond them give NaN, which needs isnan
  // because NaN is not equal to itself.
  EXPECT_EQ(utl_input_val_eval(v.get(), 0), 1);
  EXPECT_EQ(utl_input_val_eval(v.get(), 20), 4);
  EXPECT_EQ(utl_input_val_eval(v.get(), 5), 1.5);
  EXPECT_TRUE(std::isnan(utl_input_val_eval(v.get(), 25)));
  EXPECT_TRUE(std::isnan(utl_input_val_eval(v.get(), -1)));

  // Keys ignore case, and so does the symbol-table getter's label.
  Utl_symbol_table *t = utl_symbol_table_new();
  utl_symbol_table_insert(t, "sea level", "file=sea.txt");
  GError *error = NULL;
  Val_ptr s(utl_symbol_table_input_value(t, "Sea Level", &error));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(utl_input_val_eval(s.get(), 15), 3);
  utl_symbol_table_destroy(t);
}

TEST_F(InputValFile, UserDistributionDrawsFromTheTable) {
  // Values 0 .. 2 with the cumulative probabilities of a uniform
  // distribution, then of one with all its weight at the top.
  varrow_test::write_file("cdf.txt", "0, 0\n1, 0.5\n2, 1\n");
  Val_ptr v = parse("USER=cdf.txt");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, UTL_INPUT_VAL_USER);
  g_rand_set_seed(v->rand, 21);
  double mean = 0, var = 0;
  draw_stats(v.get(), 20000, &mean, &var);
  EXPECT_NEAR(mean, 1, 0.02);
  // The table is a straight line from (0, 0) to (2, 1), so the draws spread evenly over a width of
  // 2: variance 2 * 2 / 12. Draws of the listed values alone would not give this.
  EXPECT_NEAR(var, 1. / 3, 0.02);

  // The probabilities may reach beyond 0 and 1 as long as they cover that range. Probability 0
  // sits at value 1, so no draw may land in the first segment, between 0 and 1.
  varrow_test::write_file("top.txt", "0, -0.5\n1, 0\n1.5, 0.001\n2, 1.5\n");
  Val_ptr top = parse("user=top.txt");
  ASSERT_NE(top, nullptr);
  for (int k = 0; k < 100; ++k) {
    const double x = utl_input_val_eval(top.get(), 0);
    EXPECT_GE(x, 1);
    EXPECT_LE(x, 2);
  }
}

TEST_F(InputValFile, FileErrors) {
  varrow_test::write_file("three.txt", "0, 1, 2\n1, 2, 3\n");
  varrow_test::write_file("one.txt", "0\n1\n");
  varrow_test::write_file("empty.txt", "");
  // The first column repeats 10, and equal neighbours already count as not increasing. The second
  // column also leaves the range 0 to 1, yet USER reports the first column, so that check comes
  // first.
  varrow_test::write_file("back.txt", "0, 1\n10, 2\n10, 3\n");
  varrow_test::write_file("low.txt", "0, 0.1\n1, 1\n");
  varrow_test::write_file("short.txt", "0, 0\n1, 0.9\n");
  // Starts at 0 and ends at 1 so that the range check passes and only the fall from 0.6 to 0.5 is
  // left to report.
  varrow_test::write_file("down.txt", "0, 0\n1, 0.6\n2, 0.5\n3, 1\n");
  varrow_test::write_file("words.txt", "0, 0\n1, high\n");
  struct Case {
    const char *text;
    int code;
    const char *message;
  } cases[] = {
      {"FILE=three.txt", UTL_INPUT_VAL_ERROR_BAD_FILE_TYPE,
       "three.txt: Input file does not contain 2 columns (found 3)\n"},
      {"USER=one.txt", UTL_INPUT_VAL_ERROR_BAD_FILE_TYPE,
       "one.txt: Input file does not contain 2 columns (found 1)\n"},
      // The reader sees an empty file as one empty field.
      {"FILE=empty.txt", UTL_INPUT_VAL_ERROR_BAD_FILE_TYPE,
       "empty.txt: Input file does not contain 2 columns (found 1)\n"},
      {"FILE=back.txt", UTL_INPUT_VAL_ERROR_FIRST_COL_NOT_MONOTONIC,
       "back.txt: The first column must be monotonically increasing\n"},
      {"USER=back.txt", UTL_INPUT_VAL_ERROR_FIRST_COL_NOT_MONOTONIC,
       "back.txt: The first column must be monotonically increasing\n"},
      {"USER=low.txt", UTL_INPUT_VAL_ERROR_BAD_CDF_RANGE,
       "low.txt: CDF data must range from 0 to 1 (found [0.100000,1.000000]).\n"},
      {"USER=short.txt", UTL_INPUT_VAL_ERROR_BAD_CDF_RANGE,
       "short.txt: CDF data must range from 0 to 1 (found [0.000000,0.900000]).\n"},
      {"USER=down.txt", UTL_INPUT_VAL_ERROR_SECOND_COL_NOT_MONOTONIC,
       "down.txt: The second column must be monotonically increasing\n"},
      // Text is never read as 0.
      {"FILE=words.txt", UTL_INPUT_VAL_ERROR_NOT_A_NUMBER, "words.txt:2: Not a number: 'high'"},
  };
  for (const Case &c : cases) {
    int code = 0;
    std::string message;
    EXPECT_EQ(parse(c.text, &code, &message), nullptr) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(message, c.message);
  }
  // A time series may fall: only the times must increase.
  EXPECT_NE(parse("FILE=down.txt"), nullptr);
  // The range of 0 to 1 is asked of USER tables only; the same file is a valid time series.
  EXPECT_NE(parse("FILE=low.txt"), nullptr);

  // The reader's own error is passed on.
  GError *error = NULL;
  // Called directly because parse expects the domain UTL_INPUT_VAL_ERROR, which this error does
  // not have.
  EXPECT_EQ(utl_input_val_set("FILE=missing.txt", &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
  EXPECT_THAT(error->message, HasSubstr("missing.txt"));
  g_clear_error(&error);
}
