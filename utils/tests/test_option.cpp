/*
 * Checks how option values are gathered, read back and printed. plume_context builds a context
 * from a fixed table of entries, whose defaults may already be overlaid by ".utlrc" records from
 * the home and the current directory; Command_line then feeds words through GLib's parser, which
 * overrides them. The getters convert the stored text only when asked, so a malformed value passes
 * parsing and shows up later. Paths that end the program run in a child process, leaving the
 * parent's context to be destroyed as usual.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "home.h"
#include "utils.h"
#include "varrow_test.h"

using varrow_test::printed;
using varrow_test::lines_of;

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// The fields are long name, short letter or 0 for none, description, placeholder and default text.
// "out" has a NULL default and so starts without a value; the entry with a NULL name ends the
// table.
const Utl_opt_entry entries[] = {
    {"width", 'w', "Width of the river mouth", "METRES", "100"},
    {"depth", 'd', "Depth of the river mouth", "METRES", "5"},
    {"grain", 0, "Grain class of the load", "NAME", "sand"},
    {"verbose", 'v', "Be verbose", "YES|NO", "no"},
    {"out", 0, "Output file", "FILE", NULL},
    {NULL, 0, NULL, NULL, NULL},
};

// utl_opt_key_value returns an index into this list, which the NULL ends.
const char *grain_keys[] = {"sand", "silt", "clay", NULL};

// The name "plume" also selects the "[ plume ]" record of the files and forms the option
// --help-plume. The caller destroys the returned context.
Utl_opt_context *plume_context() {
  Utl_opt_context *c = utl_opt_create_context("plume", "RIVER-FILE", "Options of the plume");
  EXPECT_EQ(utl_opt_set_context(c, entries), c);
  return c;
}

// A command line that GLib may rearrange; the words stay owned here.
struct Command_line {
  // argv points into the strings of words, so words must not change once the pointers are taken.
  // argc leaves out the closing null pointer. argv_p is a separate variable because the parser
  // takes the address of the array pointer and may alter it, while the vector keeps owning the
  // storage.
  explicit Command_line(std::vector<std::string> w) : words(std::move(w)) {
    for (auto &s : words) argv.push_back(s.data());
    argv.push_back(nullptr);
    argc = (gint)words.size();
    argv_p = argv.data();
  }
  gboolean parse(Utl_opt_context *c, GError **error) {
    return utl_opt_parse_context(c, &argc, &argv_p, error);
  }
  std::vector<std::string> words;
  std::vector<char *> argv;
  gint argc;
  char **argv_p;
};

}  // namespace

// Every test runs in a fresh current directory without a ".utlrc".
class OptionContext : public varrow_test::TempDir {};

TEST_F(OptionContext, CommandLineValuesReplaceTheDefaults) {
  Utl_opt_context *c = plume_context();
  EXPECT_STREQ(utl_opt_value(c, "width"), "100");
  EXPECT_EQ(utl_opt_value(c, "out"), nullptr);

  // Mixes the "=" form, separate values, short letters and a positional word in between. "Clay"
  // matches the key "clay" at index 2, so letter case does not matter.
  Command_line line({"plume-from-file", "--width=20.5", "rivers.txt", "-d", "7", "--grain", "Clay",
                     "-v", "on", "--out", "plume.out"});
  GError *error = NULL;
  ASSERT_TRUE(line.parse(c, &error)) << error->message;
  EXPECT_DOUBLE_EQ(utl_opt_dbl_value(c, "width"), 20.5);
  EXPECT_EQ(utl_opt_int_value(c, "depth"), 7);
  EXPECT_EQ(utl_opt_key_value(c, "grain", grain_keys), 2);
  EXPECT_TRUE(utl_opt_bool_value(c, "verbose"));
  // This getter hands out a string that the caller frees, unlike utl_opt_value, whose result is
  // not freed here.
  char *out = utl_opt_str_value(c, "out");
  EXPECT_STREQ(out, "plume.out");
  g_free(out);
  // The options are taken out of the command line.
  ASSERT_EQ(line.argc, 2);
  EXPECT_STREQ(line.argv_p[1], "rivers.txt");
  utl_destroy_context(c);
  EXPECT_EQ(utl_destroy_context(NULL), nullptr);
}

TEST_F(OptionContext, LongAndShortNamesStoreUnderTheLongName) {
  const std::vector<std::vector<std::string>> lines = {
      {"p", "--width=20"}, {"p", "--width", "20"}, {"p", "-w", "20"}};
  for (const auto &words : lines) {
    SCOPED_TRACE(words[1]);
    Utl_opt_context *c = plume_context();
    Command_line line(words);
    GError *error = NULL;
    ASSERT_TRUE(line.parse(c, &error)) << error->message;
    EXPECT_EQ(utl_opt_dbl_value(c, "width"), 20.0);
    // The four entries with defaults make four values. Storing "-w" under its own letter would add
    // a fifth and leave "width" at 100.
    EXPECT_EQ(utl_symbol_table_size(&c->values), 4);
    utl_destroy_context(c);
  }
}

TEST_F(OptionContext, GettersOfMissingAndUnreadableValues) {
  Utl_opt_context *c = plume_context();
  // No value at all.
  EXPECT_EQ(utl_opt_value(c, "out"), nullptr);
  EXPECT_EQ(utl_opt_str_value(c, "out"), nullptr);
  EXPECT_FALSE(utl_opt_bool_value(c, "out"));
  EXPECT_EQ(utl_opt_int_value(c, "out"), G_MININT);
  EXPECT_EQ(utl_opt_int_value(c, "out"), -2147483648);
  // G_MINDOUBLE is the smallest positive normal double, not the most negative one, so a test for a
  // missing value has to compare with it and not look for a negative number.
  EXPECT_EQ(utl_opt_dbl_value(c, "out"), G_MINDOUBLE);
  EXPECT_EQ(utl_opt_key_value(c, "out", grain_keys), -1);

  // Numbers are read from the leading part of the text, and each getter judges it by itself:
  // "-3e2" is -3 as an integer, which stops at the "e", but -300 as a double. Text that is not a
  // recognised yes-word is FALSE.
  struct Case {
    const char *value;
    gint int_value;
    double dbl_value;
    gboolean bool_value;
  } cases[] = {
      {"abc", G_MININT, G_MINDOUBLE, FALSE},
      {"", G_MININT, G_MINDOUBLE, FALSE},
      {" 12.75abc", 12, 12.75, FALSE},
      {"-3e2", -3, -300.0, FALSE},
      {"3000000000", G_MININT, 3e9, FALSE},  // outside gint
      {"Yes", G_MININT, G_MINDOUBLE, TRUE},
      {" off ", G_MININT, G_MINDOUBLE, FALSE},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.value);
    // Writes straight into the value table, so the texts reach the getters without passing the
    // command-line parser.
    utl_symbol_table_replace(&c->values, "out", k.value);
    EXPECT_EQ(utl_opt_int_value(c, "out"), k.int_value);
    EXPECT_EQ(utl_opt_dbl_value(c, "out"), k.dbl_value);
    EXPECT_EQ(utl_opt_bool_value(c, "out"), k.bool_value);
  }
  utl_destroy_context(c);
}

TEST_F(OptionContext, UnknownKeyEndsTheProgram) {
  Utl_opt_context *c = plume_context();
  Command_line line({"p", "--grain=gravel"});
  // Parsing accepts "gravel", since the permitted keys are known only to the getter call that
  // follows.
  ASSERT_TRUE(line.parse(c, NULL));
  EXPECT_EXIT(utl_opt_key_value(c, "grain", grain_keys), ExitedWithCode(255),
              "^error : unknown key \\(gravel\\) for opt grain\\.\n"
              "error : possible keys are: sand, silt, or clay\n");
  utl_destroy_context(c);
}

TEST_F(OptionContext, BadCommandLinesAreGlibErrors) {
  // One line has an unknown option, the other an option whose value is missing.
  const std::vector<std::vector<std::string>> lines = {{"p", "--nope=1"}, {"p", "--width"}};
  for (const auto &words : lines) {
    SCOPED_TRACE(words[1]);
    Utl_opt_context *c = plume_context();
    Command_line line(words);
    GError *error = NULL;
    EXPECT_FALSE(line.parse(c, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, G_OPTION_ERROR);
    g_error_free(error);
    // A failed parse leaves the default in place.
    EXPECT_STREQ(utl_opt_value(c, "width"), "100");
    utl_destroy_context(c);
  }
}

TEST_F(OptionContext, HelpTextsReachGlib) {
  Utl_opt_context *c = plume_context();
  char *help = g_option_context_get_help(c->context, FALSE, NULL);
  EXPECT_THAT(help, HasSubstr("RIVER-FILE"));
  EXPECT_THAT(help, HasSubstr("Options of the plume"));
  g_free(help);
  // GLib lists the options under the group's own help and ends the program.
  Command_line line({"p", "--help-plume"});
  // The comma joins both calls into the one statement the child runs, so only the child's standard
  // output is silenced.
  EXPECT_EXIT((freopen("/dev/null", "w", stdout), line.parse(c, NULL)), ExitedWithCode(0), "");
  utl_destroy_context(c);
}

TEST_F(OptionContext, PrintsValues) {
  Utl_opt_context *c = plume_context();
  // Gives "out" an empty text and "depth" a number that the two printers treat differently: the
  // key file repeats both as stored, while the list of all options shows "<no value>" for each.
  Command_line line({"p", "--out=", "-d", "3.4028234663852886e38"});
  ASSERT_TRUE(line.parse(c, NULL));

  CaptureStderr();
  utl_opt_print_label_value(c, "width");
  EXPECT_EQ(GetCapturedStderr(), "width=100");

  const std::string key_file = printed([&](FILE *fp) { utl_opt_print_key_file(c, fp); });
  EXPECT_EQ(key_file.substr(0, 10), "[ plume ]\n");
  // The order of the lines is left open, so they are compared as a set.
  EXPECT_THAT(lines_of(key_file.substr(10)),
              UnorderedElementsAre("width=100", "depth=3.4028234663852886e38", "grain=sand",
                                   "verbose=no", "out="));

  // The header goes to the stream, the lines to standard error, as wide as
  // the longest label and the longest value.
  CaptureStderr();
  const std::string header = printed([&](FILE *fp) { utl_opt_print_all_opts(c, fp); });
  EXPECT_EQ(header, "--- plume ---\n");
  // The longest stored value is the 21-character text of "depth". It sets the column width even
  // though "<no value>", 10 characters long, is printed in its place.
  const std::string pad = std::string(21 - 10, ' ');
  EXPECT_THAT(lines_of(GetCapturedStderr()),
              UnorderedElementsAre("width   : 100" + std::string(18, ' '),
                                   "depth   : <no value>" + pad, "grain   : sand" + std::string(17, ' '),
                                   "verbose : no" + std::string(19, ' '), "out     : <no value>" + pad));
  utl_destroy_context(c);
}

using OptionDefaults = varrow_test::HomeChild;

// The entries' defaults, then the home directory's record, then the current
// directory's, then the command line.
TEST_F(OptionDefaults, FilesLayerOverTheEntriesDefaults) {
  // Only the "[ plume ]" record counts, so width 10 is ignored and depth 7 is taken. The current
  // directory's file then turns verbose back to "no" and sets the width to 50 through the
  // upper-case "WIDTH"; grain keeps its default.
  varrow_test::write_file(home_ + "/.utlrc",
                          "[ other ]\nwidth: 10\n[ plume ]\ndepth: 7\nverbose: yes\n");
  varrow_test::write_file(".utlrc", "[ plume ]\nWIDTH: 50\nverbose: no\n");
  EXPECT_EXIT(in_child(
                  [] {
                    Utl_opt_context *c = plume_context();
                    // Taken before parsing to show the files' layer alone; the value after the bar
                    // shows the command line replacing 7 with 8.
                    std::string out = varrow_test::entries_text(&c->values);
                    Command_line line({"p", "--depth=8"});
                    line.parse(c, NULL);
                    out += std::string("| ") + utl_opt_value(c, "depth");
                    utl_destroy_context(c);
                    return out;
                  },
                  "depth=7 grain=sand verbose=no width=50 | 8"),
              ExitedWithCode(0), "");
}

TEST_F(OptionDefaults, HomeWithoutTheGroupAddsNothing) {
  varrow_test::write_file(home_ + "/.utlrc", "[ other ]\nwidth: 10\n");
  // "out" has no default among the entries, yet a file can still give it a value.
  varrow_test::write_file(".utlrc", "[ plume ]\nwidth: 50\nout: plume.out\n");
  EXPECT_EXIT(in_child(
                  [] {
                    Utl_opt_context *c = plume_context();
                    std::string out = varrow_test::entries_text(&c->values);
                    utl_destroy_context(c);
                    return out;
                  },
                  "depth=5 grain=sand out=plume.out verbose=no width=50 "),
              ExitedWithCode(0), "");
}

TEST_F(OptionDefaults, SyntaxErrorInAFileEndsTheProgram) {
  varrow_test::write_file(".utlrc", "[ plume ]\nwidth: null\n");
  // The files are read while plume_context runs, so the program ends there and the empty expected
  // text is never compared.
  EXPECT_EXIT(in_child([] { return varrow_test::entries_text(&plume_context()->values); }, ""),
              ExitedWithCode(255), "");
}
