/*
 * Checks how command words become an argument set, how defaults join it, and how the typed
 * getters, the option check and the printers read it back. A set holds two tables, given arguments
 * and defaults, and the getters prefer the first and fall back on the second. Most tests build a
 * set with args_of, query it and destroy it. Paths that end the program run inside EXPECT_EXIT, so
 * the exit happens in a child process and the parent can go on using the same set. The last group
 * writes option-default files first and then loads them in a child.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <float.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "utils.h"
#include "home.h"
#include "varrow_test.h"

using varrow_test::printed;
using varrow_test::lines_of;

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// An argument set of the words, as a tool's main would get them.
Utl_args *args_of(std::vector<std::string> words) {
  // The pointers refer to the by-value words, which die when this function returns. The tests read
  // the set after that, so they rely on utl_opts_init keeping its own copies.
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  // The null ends the list as it does for main's argv; the count passed below leaves it out.
  argv.push_back(nullptr);
  return utl_opts_init((int)words.size(), argv.data());
}

}  // namespace

// Every test runs in a fresh current directory without a ".utlrc".
class Args : public varrow_test::TempDir {};

TEST_F(Args, WordsSplitIntoLabelledAndPositionalArguments) {
  Utl_args *a = args_of({"./bin/prog", "in=a.txt", "5", "dt", "=", "2", "  Width = 3 ",
                         "a=b=c", "IN=b.txt", "q==x"});
  EXPECT_STREQ(utl_args_lookup(a, "in"), "b.txt");  // a later word replaces
  EXPECT_STREQ(utl_args_lookup(a, "arg0"), "5");
  EXPECT_STREQ(utl_args_lookup(a, "arg1"), "dt");
  // The word "=" gets the empty label and uses up no positional number, so "2" is arg2 and not
  // arg3.
  EXPECT_STREQ(utl_args_lookup(a, "arg2"), "2");
  EXPECT_STREQ(utl_get_arg_n(a, 2), "2");
  EXPECT_EQ(utl_get_arg_n(a, 3), nullptr);
  EXPECT_STREQ(utl_args_lookup(a, ""), "");  // the word "="
  EXPECT_STREQ(utl_args_lookup(a, "width"), "3");
  EXPECT_STREQ(utl_args_lookup(a, "a"), "b");  // after a second "=" nothing counts
  // Between the first and the second "=" of "q==x" stands nothing, so the value is empty and the x
  // is dropped.
  EXPECT_STREQ(utl_args_lookup(a, "q"), "");
  // Nine words follow the program name, but "IN=b.txt" lands in the entry of "in=a.txt" because
  // labels ignore case, which leaves eight.
  EXPECT_EQ(utl_symbol_table_size(&a->args), 8);
  EXPECT_EQ(utl_get_opt(a, "missing"), nullptr);

  // The empty label of "=" and "q=" are arguments without a value.
  CaptureStderr();
  EXPECT_TRUE(utl_check_opts(a, NULL, NULL, NULL));
  EXPECT_THAT(lines_of(GetCapturedStderr()),
              UnorderedElementsAre("error : no value given for arg ",
                                   "error : no value given for arg q"));
  utl_destroy_args(a);
  EXPECT_EQ(utl_destroy_args(NULL), nullptr);
}

TEST_F(Args, PositionalArgumentsFallBackOnDefaults) {
  Utl_args *a = utl_create_args();
  utl_args_insert_default(a, "arg0", "basin.init");
  utl_args_insert_default(a, "dx", "0.5");
  // Positional words are stored under the labels arg0, arg1 and so on, so a default for the first
  // one is set under "arg0" and found by its number.
  EXPECT_STREQ(utl_get_arg_n(a, 0), "basin.init");
  utl_args_insert(a, "arg0", "shelf.init");
  EXPECT_STREQ(utl_get_arg_n(a, 0), "shelf.init");
  EXPECT_STREQ(utl_get_opt_default(a, "arg0"), "basin.init");
  EXPECT_STREQ(utl_get_opt(a, "DX"), "0.5");
  // This lookup sees given arguments only. The getter above found 0.5 in the defaults table, and
  // that did not copy it over here.
  EXPECT_EQ(utl_args_lookup(a, "dx"), nullptr);
  utl_destroy_args(a);
}

TEST_F(Args, TypedGettersConvertGivenValues) {
  Utl_args *a = args_of({"prog", "verbose=On", "quiet=1", "n=12.7", "m= -3", "dt=2.5e-3",
                         "name=shelf", "grain=SILT"});
  const char *keys[] = {"sand", "silt", "clay", NULL};
  EXPECT_TRUE(utl_get_opt_bool(a, "verbose", FALSE));
  // The default is TRUE here so that FALSE can only come from the given "1", not from a fallback.
  EXPECT_FALSE(utl_get_opt_bool(a, "quiet", TRUE));  // only yes/no words are TRUE or FALSE
  // A fraction is cut off, not refused: 12.7 gives 12. The blank before -3 in the next case does
  // no harm either.
  EXPECT_EQ(utl_get_opt_int(a, "n", 0), 12);
  EXPECT_EQ(utl_get_opt_int(a, "m", 0), -3);
  EXPECT_DOUBLE_EQ(utl_get_opt_dbl(a, "dt", 0.0), 2.5e-3);
  // The returned string belongs to the caller, whether it comes from a given value or from a
  // default, and is released with g_free.
  char *name = utl_get_opt_str(a, "name", "basin");
  EXPECT_STREQ(name, "shelf");
  g_free(name);
  // Keys match without regard to case, and the answer is the index in the NULL-terminated list:
  // "SILT" is at 1.
  EXPECT_EQ(utl_get_opt_key(a, "grain", 0, keys), 1);
  // A given value does not stop the default being recorded.
  EXPECT_STREQ(utl_get_opt_default(a, "n"), "0");
  // The default is recorded as the key's name and not as its index 0.
  EXPECT_STREQ(utl_get_opt_default(a, "grain"), "sand");
  utl_destroy_args(a);
}

// A default read back from the defaults table is the value the tool gave:
// a second call with another default still answers the first.
TEST_F(Args, RecordedDefaultsReadBackToTheSameValue) {
  const char *keys[] = {"sand", "silt", "clay", NULL};
  // These values expose a recorded text with too few digits. 0.1 + 0.2, for instance, is
  // 0.30000000000000004 and would come back as 0.3. The comparisons below are therefore exact,
  // without a tolerance.
  const double dbls[] = {0.1234567, 0.1 + 0.2, 1.0 / 3.0, -2.5e-300, 6.02214076e23,
                         (double)FLT_MAX, 0.0, 1e308};
  Utl_args *a = utl_create_args();

  for (gboolean b : {(gboolean)TRUE, (gboolean)FALSE}) {
    const std::string label = b ? "on" : "off";
    EXPECT_EQ(utl_get_opt_bool(a, label.c_str(), b), b);
    EXPECT_STREQ(utl_get_opt_default(a, label.c_str()), b ? "yes" : "no");
    // The opposite default is passed, so a getter that ignored the recorded one would answer !b.
    EXPECT_EQ(utl_get_opt_bool(a, label.c_str(), !b), b);
  }

  EXPECT_EQ(utl_get_opt_int(a, "n", -42), -42);
  EXPECT_STREQ(utl_get_opt_default(a, "n"), "-42");
  EXPECT_EQ(utl_get_opt_int(a, "n", 7), -42);

  // The loop variable has to be a reference, because its address minus the array's start gives the
  // index for the label. With a copy that subtraction would be meaningless.
  for (const double &x : dbls) {
    const std::string label = "x" + std::to_string(&x - dbls);
    EXPECT_EQ(utl_get_opt_dbl(a, label.c_str(), x), x);
    EXPECT_EQ(utl_get_opt_dbl(a, label.c_str(), 99.0), x) << utl_get_opt_default(a, label.c_str());
  }
  // Extra digits are written only where needed: 0.1234567 must not turn into a 17-digit text.
  EXPECT_STREQ(utl_get_opt_default(a, "x0"), "0.1234567");

  EXPECT_EQ(utl_get_opt_key(a, "grain", 2, keys), 2);
  EXPECT_STREQ(utl_get_opt_default(a, "grain"), "clay");
  EXPECT_EQ(utl_get_opt_key(a, "grain", 0, keys), 2);
  // An index that names no key is answered but not recorded.
  EXPECT_EQ(utl_get_opt_key(a, "size", -1, keys), -1);
  // Three keys have the indices 0 to 2, so 3 points at the closing NULL and there is no name to
  // record.
  EXPECT_EQ(utl_get_opt_key(a, "size", 3, keys), 3);
  EXPECT_EQ(utl_get_opt_default(a, "size"), nullptr);

  char *s = utl_get_opt_str(a, "out", "run.out");
  EXPECT_STREQ(s, "run.out");
  g_free(s);
  s = utl_get_opt_str(a, "out", "other.out");
  EXPECT_STREQ(s, "run.out");
  g_free(s);
  s = utl_get_opt_str(a, "none", NULL);
  // A NULL default means "no default": the caller gets NULL back and the table stays without an
  // entry.
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(utl_get_opt_default(a, "none"), nullptr);

  utl_destroy_args(a);
}

TEST_F(Args, UnreadableValuesEndTheProgram) {
  const char *keys[] = {"sand", "silt", "clay", NULL};
  const char *one_key[] = {"sand", NULL};
  Utl_args *a = args_of({"prog", "grain=gravel", "n=abc", "big=9999999999", "dt=x1", "e="});
  // The pattern is a regular expression matched against the child's standard error, hence the
  // escaped parentheses and full stop.
  EXPECT_EXIT(utl_get_opt_key(a, "grain", 0, keys), ExitedWithCode(255),
              "^error : unknown key \\(gravel\\) for opt grain\\.\n"
              "error : possible keys are: sand, silt, or clay\n");
  // The word "or" goes before the last key even when it is the only one, which gives "or sand".
  EXPECT_EXIT(utl_get_opt_key(a, "grain", 0, one_key), ExitedWithCode(255),
              "error : possible keys are: or sand\n");
  EXPECT_EXIT(utl_get_opt_int(a, "n", 0), ExitedWithCode(255), "\\(abc\\) for opt n");
  // 9999999999 does not fit a 32-bit gint, whose largest value is 2147483647. It ends the program
  // instead of being wrapped or clipped.
  EXPECT_EXIT(utl_get_opt_int(a, "big", 0), ExitedWithCode(255), "\\(9999999999\\) for opt big");
  EXPECT_EXIT(utl_get_opt_dbl(a, "dt", 0.0), ExitedWithCode(255), "\\(x1\\) for opt dt");
  // "e=" counts as given, so its empty text is converted and fails; the default 0.0 is not used in
  // its place.
  EXPECT_EXIT(utl_get_opt_dbl(a, "e", 0.0), ExitedWithCode(255), "\\(\\) for opt e");
  // A default given in a file is read the same way.
  utl_args_insert_default(a, "k", "ten");
  EXPECT_EXIT(utl_get_opt_int(a, "k", 0), ExitedWithCode(255), "\\(ten\\) for opt k");
  utl_destroy_args(a);
}

TEST_F(Args, ChecksReportEveryFaultAndHelpOnRequest) {
  const char *required[] = {"in", "out", NULL};
  const char *possible[] = {"in", "out", "dt", NULL};
  const char *help[] = {"usage: prog in=<file> out=<file> [dt=<years>]", "  dt: time step", NULL};
  const std::string help_text = std::string(help[0]) + "\n" + help[1] + "\n";
  // One row per call of utl_check_opts. A NULL list of possible labels turns off the check for
  // unknown ones, so dx=1 fails with the list and passes without it. Labels that start with "arg"
  // in either case are exempt from both that check and the one for missing values, as "argfoo="
  // shows. "help=yes" makes the check fail even when there is no fault, so that the caller stops
  // after the help text.
  struct Case {
    std::vector<std::string> words;
    const char *const *possible;
    gboolean failed;
    std::string messages;  // before the help lines
  } cases[] = {
      {{"prog", "in=a", "OUT=b", "DT=1", "x.txt"}, possible, FALSE, ""},
      {{"prog", "in=a"}, possible, TRUE, "error : required arg out not given\n"},
      {{"prog", "in=a", "out=b", "dx=1"}, possible, TRUE,
       "error : arg dx is not a valid argument\n"},
      {{"prog", "in=a", "out=b", "dx=1"}, NULL, FALSE, ""},
      {{"prog", "in=a", "out="}, possible, TRUE, "error : no value given for arg out\n"},
      {{"prog", "in=a", "out=b", "argfoo=", "ARG7=x"}, possible, FALSE, ""},
      {{"prog", "in=a", "out=b", "help=yes"}, possible, TRUE,
       "error : arg help is not a valid argument\n"},
      {{"prog", "in=a", "out=b", "help=yes"}, NULL, TRUE, ""},
      {{"prog", "in=a", "out=b", "help"}, possible, FALSE, ""},  // a positional word
      {{"prog", "in=a", "out=b", "help=no"}, NULL, FALSE, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.words.back());
    Utl_args *a = args_of(c.words);
    CaptureStderr();
    EXPECT_EQ(utl_check_opts(a, required, c.possible, help), c.failed);
    // The help lines follow the faults, and only when the check fails; a call that passes must
    // write nothing at all.
    EXPECT_EQ(GetCapturedStderr(), c.failed ? c.messages + help_text : "");
    utl_destroy_args(a);
  }

  // Without help lines only the faults are written.
  Utl_args *a = args_of({"prog"});
  CaptureStderr();
  // Both missing labels are reported in the order of the required list, so the check does not stop
  // at the first fault.
  EXPECT_TRUE(utl_check_opts(a, required, NULL, NULL));
  EXPECT_EQ(GetCapturedStderr(),
            "error : required arg in not given\nerror : required arg out not given\n");
  utl_destroy_args(a);
}

TEST_F(Args, PrintsOptionsWithTheirDefaults) {
  Utl_args *a = args_of({"prog", "dx=2", "in=a-much-longer-name.txt"});
  utl_args_insert_default(a, "in", "a.txt");
  utl_args_insert_default(a, "dx", "0.5");
  utl_args_insert_default(a, "nothing", "");
  utl_args_insert_default(a, "max", "3.4028234663852886e+38");

  CaptureStderr();
  utl_print_opt(a, "dx");
  // Nothing was given for max, so its default stands both as the value and in the brackets.
  utl_print_opt(a, "max");
  EXPECT_EQ(GetCapturedStderr(), "dx = 2 [0.5]\nmax = 3.4028234663852886e+38 [3.4028234663852886e+38]\n");

  // The header goes to the stream, the lines to standard error; the columns
  // are as wide as the longest label and the longest default.
  CaptureStderr();
  const std::string header = printed([&](FILE *fp) { utl_print_all_opts(a, "prog", fp); });
  const std::string lines = GetCapturedStderr();
  EXPECT_EQ(header, "--- prog ---\n");
  // The value column is 22 wide, the length of "3.4028234663852886e+38". "<no value>" has 10
  // characters and gets 12 blanks, "2" gets 21, and the given file name fills the column exactly.
  const std::string pad(22 - 10, ' ');
  // Unlike utl_print_opt, the full listing does not fall back on defaults: max and nothing have
  // one and still show "<no value>". The order of the lines is left open.
  EXPECT_THAT(lines_of(lines),
              UnorderedElementsAre("in      : a-much-longer-name.txt",
                                   "dx      : 2" + std::string(21, ' '),
                                   "nothing : <no value>" + pad,
                                   "max     : <no value>" + pad));
  utl_destroy_args(a);
}

// The option-default files are read in a child process whose home directory
// is home/ inside the test's directory.
using ArgsDefaults = varrow_test::HomeChild;

// The two files are merged label by label. X from the current directory replaces the home file's
// x, while y is kept from home, and z stays out because it belongs to another program's record.
TEST_F(ArgsDefaults, CurrentDirectoryWinsOverHome) {
  varrow_test::write_file(home_ + "/.utlrc",
                          "[ prog ]\nx: 2\ny: 3\n[ other ]\nz: 9\n");
  varrow_test::write_file(".utlrc", "# defaults\n[ prog ]\nX: 1\n");
  EXPECT_EXIT(in_child(
                  [] {
                    // Building the set already loads the defaults. The record is chosen by the
                    // last part of the program's path, here "prog".
                    Utl_args *a = args_of({"/usr/local/bin/prog", "x=5"});
                    std::string out = varrow_test::entries_text(&a->defaults);
                    // x=5 was given and beats the default 1, whereas y has only its default 3.
                    out += std::string("| ") + utl_get_opt(a, "x") + " " + utl_get_opt(a, "y");
                    utl_destroy_args(a);
                    return out;
                  },
                  "x=1 y=3 | 5 3"),
              ExitedWithCode(0), "");
}

TEST_F(ArgsDefaults, EitherFileMayBeMissingOrLackTheRecord) {
  // Records of the same name within one file are not merged: the last one gives x=3 alone and the
  // y of the earlier one is lost. That differs from the two files, whose labels are combined.
  struct Case {
    const char *home;  // NULL: no file
    const char *cwd;
    const char *expected;
  } cases[] = {
      {NULL, NULL, ""},
      {"[ prog ]\nx: 2\n", NULL, "x=2 "},
      {NULL, "[ prog ]\nx: 1\n", "x=1 "},
      {"[ other ]\nx: 2\n", "[ prog ]\ny: 1\n", "y=1 "},
      {"[ prog ]\nx: 2\n", "[ prog2 ]\nx: 1\n", "x=2 "},
      // The program's last record counts.
      {NULL, "[ prog ]\nx: 1\ny: 4\n[ prog ]\nx: 3\n", "x=3 "},
      // Record names are compared exactly.
      {"[ PROG ]\nx: 2\n", NULL, ""},
  };
  for (const Case &c : cases) {
    if (c.home) varrow_test::write_file(home_ + "/.utlrc", c.home);
    if (c.cwd) varrow_test::write_file(".utlrc", c.cwd);
    EXPECT_EXIT(in_child(
                    [] {
                      Utl_symbol_table *t = utl_get_opt_defaults("prog");
                      std::string out = varrow_test::entries_text(t);
                      utl_symbol_table_destroy(t);
                      return out;
                    },
                    c.expected),
                ExitedWithCode(0), "")
        << (c.home ? c.home : "-") << " / " << (c.cwd ? c.cwd : "-");
    // Both files go before the next case, since a leftover would supply defaults where that case
    // expects no file. The result is ignored because a case may not have written them.
    g_remove((home_ + "/.utlrc").c_str());
    g_remove(".utlrc");
  }
}

TEST_F(ArgsDefaults, UnreadableFilesAddNothing) {
  // The assertion stops the test if the directory is not made, as the file would then merely be
  // missing, which is a different case.
  ASSERT_EQ(mkdir(".utlrc", 0755), 0);  // a directory cannot be read as a file
  varrow_test::write_file(home_ + "/.utlrc", "[ prog ]\nx: 2\n");
  EXPECT_EXIT(in_child(
                  [] {
                    Utl_symbol_table *t = utl_get_opt_defaults("prog");
                    std::string out = varrow_test::entries_text(t);
                    utl_symbol_table_destroy(t);
                    return out;
                  },
                  "x=2 "),
              ExitedWithCode(0), "");
}

TEST_F(ArgsDefaults, SyntaxErrorInAFileEndsTheProgram) {
  varrow_test::write_file(home_ + "/.utlrc", "[ prog ]\nx: null\n");
  // The program ends inside utl_get_opt_defaults, before there is a text to compare, so the empty
  // expected text plays no part. A bare null is no valid value, and unlike an unreadable file it
  // is not passed over.
  EXPECT_EXIT(in_child([] { return varrow_test::entries_text(utl_get_opt_defaults("prog")); }, ""),
              ExitedWithCode(255), "");
}
