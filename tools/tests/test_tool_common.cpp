// The shared start-up of the tools: error-level messages end the program
// with status 1 and nothing of the log reaches standard output; the
// version and debug entries; help lines of fixed width.  Each check that
// changes the process's log handlers or environment runs in a child.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "tool_common.h"
#include "tool_test.h"

namespace {

using ::testing::ExitedWithCode;

// Logs at every non-fatal level in the default domain and another with
// standard output sent to a file; ends with status 0 when the file stayed
// empty.
[[noreturn]] void log_everything_and_check_stdout() {
  tool_start();
  FILE *out = freopen("stdout.txt", "w", stdout);
  if (!out) exit(2);
  g_log(NULL, G_LOG_LEVEL_INFO, "info line");
  g_log(NULL, G_LOG_LEVEL_DEBUG, "debug line");
  g_log("some-model", G_LOG_LEVEL_INFO, "model info");
  g_log("some-model", G_LOG_LEVEL_MESSAGE, "model message");
  fflush(stdout);
  exit(varrow_test::read_file("stdout.txt").empty() ? 0 : 3);
}

[[noreturn]] void parse_a_bad_count() {
  tool_start();
  int n = 0;
  GOptionEntry entries[] = {{"count", 'n', 0, G_OPTION_ARG_INT, &n, "Count", "N"}, {}};
  const char *words[] = {"tool", "--count=many", NULL};
  int argc = 2;
  char **argv = const_cast<char **>(words);
  tool_parse_options("Count.", entries, &argc, &argv);
  exit(0);
}

class ToolCommon : public tool_test::ToolTest {};

}  // namespace

TEST_F(ToolCommon, TheLogGoesToStandardErrorOnly) {
  EXPECT_EXIT(log_everything_and_check_stdout(), ExitedWithCode(0),
              "^info line\ndebug line\nsome-model: model info\nsome-model: model message\n$");
}

TEST_F(ToolCommon, AnErrorMessageEndsWithStatusOne) {
  EXPECT_EXIT(
      {
        tool_start();
        g_log("any-domain", G_LOG_LEVEL_ERROR, "broken");
      },
      ExitedWithCode(1), "^Error: any-domain: broken\nExiting program.  \n$");
  EXPECT_EXIT(
      {
        tool_start();
        tool_fail(TOOL_MSG_BATHY_READ, "a.csv", "no such file");
      },
      ExitedWithCode(1), "^Error: a.csv: Unable to read bathymetry file: no such file\n");
}

TEST_F(ToolCommon, ABadCommandLineIsAParseError) {
  EXPECT_EXIT(parse_a_bad_count(), ExitedWithCode(1),
              "^Error: Error parsing command line arguments: Cannot parse integer value "
              ".*many.* for --count\n");
}

TEST_F(ToolCommon, VersionPrintsAndEndsInEitherWay) {
  const Tool_version utl_style = {"bio", 0, 1, 0, FALSE};
  const Tool_version plain = {"varrow-make-bathy", 0, 9, 0, TRUE};
  // A tool shows every level unless told otherwise: the exit line of the
  // utility style, a debug message at status 0, is shown.
  EXPECT_EXIT(
      {
        tool_start();
        tool_handle_version(TRUE, &utl_style);
      },
      ExitedWithCode(0), "^Exiting program.  \n$");
  EXPECT_EXIT(tool_handle_version(TRUE, &plain), ExitedWithCode(0), "^$");
  tool_handle_version(FALSE, &plain);  // not asked: returns
}

TEST_F(ToolCommon, DebugReplacesTheVariable) {
  EXPECT_EXIT(
      {
        g_setenv("SOME_TOOL_DEBUG", "no", TRUE);
        tool_handle_debug(FALSE, "SOME_TOOL_DEBUG");
        if (g_strcmp0(g_getenv("SOME_TOOL_DEBUG"), "no") != 0) exit(1);
        tool_handle_debug(TRUE, "SOME_TOOL_DEBUG");
        exit(g_strcmp0(g_getenv("SOME_TOOL_DEBUG"), "TRUE") == 0 ? 0 : 2);
      },
      ExitedWithCode(0), "");
}

TEST(ToolNames, InvokedAsComparesTheBaseNameWithoutCase) {
  EXPECT_TRUE(tool_invoked_as("/usr/bin/Inflow1D", "inflow1d"));
  EXPECT_TRUE(tool_invoked_as("ondrel", "ondrel"));
  EXPECT_FALSE(tool_invoked_as("./ondrel-2", "ondrel"));
  EXPECT_FALSE(tool_invoked_as(NULL, "ondrel"));
}

TEST(ToolNames, DashAndStdinNameStandardInput) {
  EXPECT_STREQ(tool_input_path("-"), "/dev/stdin");
  EXPECT_STREQ(tool_input_path("stdin"), "/dev/stdin");
  EXPECT_STREQ(tool_input_path("stdin.csv"), "stdin.csv");
  EXPECT_EQ(tool_input_path(NULL), nullptr);
}

TEST(ToolHelp, LinesArePaddedToTheWidth) {
  const Tool_help help({"", " a", "exactly five", "four"}, 5);
  const char *const *lines = help.lines();
  EXPECT_STREQ(lines[0], "     ");
  EXPECT_STREQ(lines[1], " a   ");
  EXPECT_STREQ(lines[2], "exactly five");  // longer: kept whole
  EXPECT_STREQ(lines[3], "four ");
  EXPECT_EQ(lines[4], nullptr);
}

TEST(ToolHelp, TheLongFormFramesTheParameters) {
  const std::vector<std::string> lines =
      tool_long_help("tool", "  do a thing.", {"  a=b          : c."});
  const std::vector<std::string> expected = {"",
                                             " tool [options] [parameters]",
                                             "  do a thing.",
                                             "",
                                             " Options",
                                             "  v=yes          : toggle verbose mode. [off]",
                                             "  help=yes       : display this help message. [off]",
                                             "",
                                             " Parameters",
                                             "  a=b          : c.",
                                             ""};
  EXPECT_EQ(lines, expected);
}
