/*
 * Checks how the utilities end the program, render an error, and report failed requirements and
 * debug values. Calls that exit run inside EXPECT_EXIT, which starts a child process and compares
 * its status and standard error, so a logger or verbosity set there does not reach later tests.
 * Output of calls that return is captured in the process itself. An armed Utl_exit_trap replaces
 * the exit by an exception that carries the status.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "capture.h"
#include "utils.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

TEST(Exit, PrintsTheExitLineAndEndsWithTheStatus) {
  EXPECT_EXIT(utl_exit(3), ::testing::ExitedWithCode(3), "^Exiting program.  \n$");
  // The system keeps the low eight bits of an exit status, so -1 arrives as 255.
  EXPECT_EXIT(utl_exit(-1), ::testing::ExitedWithCode(255), "Exiting program.  ");
}

// The end of work that went well says nothing on the terminal: its line is
// a debug message, shown at verbosity 6 alone.
TEST(Exit, AtStatusZeroTheExitLineIsADebugMessage) {
  // The handler is installed within the function that runs in the child, since the exit line at
  // status 0 has to pass through the logger for the verbosity to matter.
  auto quiet = [](int verbosity) {
    g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);
    utl_set_verbosity_level(verbosity);
    utl_exit(0);
  };
  EXPECT_EXIT(quiet(0), ::testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT(quiet(5), ::testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT(quiet(6), ::testing::ExitedWithCode(0), "^Exiting program.  \n$");
}

TEST(RenderError, WithAndWithoutContext) {
  GError *e = g_error_new_literal(g_quark_from_static_string("bsn-epoch-error-quark"), 2, "x");
  // Code, domain, context and message are joined by ": ". Without a context its separator drops
  // out too.
  char *s = utl_render_error_str(e, "ctx");
  EXPECT_STREQ(s, "Error 2: bsn-epoch-error-quark: ctx: x");
  g_free(s);
  s = utl_render_error_str(e, NULL);
  EXPECT_STREQ(s, "Error 2: bsn-epoch-error-quark: x");
  g_free(s);
  EXPECT_EQ(utl_render_error_str(NULL, "ctx"), nullptr);
  g_error_free(e);
}

TEST(ExitOnError, RendersTheErrorVerbatimAndEndsWithStatusOne) {
  auto run = [] {
    g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);
    utl_set_verbosity_level(0);
    // The percent sign shows that the message is not used as a format, while the context given to
    // utl_exit_on_error is one and has its "%s" filled in.
    GError *e = g_error_new_literal(G_FILE_ERROR, 4, "100% lost");
    utl_exit_on_error(e, "reading %s", "x.txt");
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
              "Error: Error 4: g-file-error-quark: reading x.txt: 100% lost\nExiting program.  ");
  utl_exit_on_error(NULL, "nothing");  // returns at once
}

// A model interface arms the trap: the exits become an exception, and the
// fatal error is printed as an error whatever the verbosity (in a child: it
// installs the logger).
TEST(ExitTrap, ExitsAndFatalErrorsThrowWhileATrapIsArmed) {
  auto run = [] {
    g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);
    utl_set_verbosity_level(0);
    int status = 0;
    {
      Utl_exit_trap outer;
      {
        Utl_exit_trap inner;
        try {
          utl_exit(3);
        } catch (const Utl_exit_trapped &e) {
          status += e.status;
        }
      }
      // The inner trap is gone by now and the outer one must still hold. The codes 10 and 11
      // differ from the expected 13, so the status tells which check failed.
      if (!utl_exit_is_trapped()) exit(10);
      try {
        // The error is freed on the way out (the leak checker sees it).
        utl_exit_on_error(g_error_new_literal(G_FILE_ERROR, 4, "gone"), "reading %s", "x");
      } catch (const Utl_exit_trapped &e) {
        status += 10 * e.status;
      }
    }
    if (utl_exit_is_trapped()) exit(11);
    fprintf(stderr, "went on\n");
    exit(status);
  };
  // The first exit adds 3 and the fatal error 10 * 1, hence 13. The pattern is anchored at both
  // ends, so a trapped exit may not print the exit line.
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(13),
              "^Error: Error 4: g-file-error-quark: reading x: gone\nwent on\n$");
}

TEST(CheckToS, CollectsFailedChecksIntoOneError) {
  char **messages = NULL;
  // A check that passes adds no message, and the vector stays NULL until the first failure.
  EXPECT_TRUE(utl_check_to_s(TRUE, "never", &messages));
  EXPECT_EQ(messages, nullptr);
  EXPECT_FALSE(utl_check_to_s(FALSE, "a", &messages));
  EXPECT_FALSE(utl_check_to_s(FALSE, "b", &messages));

  GError *e = NULL;
  utl_set_error_strv(&e, G_FILE_ERROR, 7, messages);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->message, "FAILED: a\nFAILED: b");
  EXPECT_EQ(e->code, 7);
  g_error_free(e);
  g_strfreev(messages);

  e = NULL;
  // Neither NULL nor an empty vector counts as a failure, so no error may be made from them.
  utl_set_error_strv(&e, G_FILE_ERROR, 7, NULL);
  char *empty[] = {NULL};
  utl_set_error_strv(&e, G_FILE_ERROR, 7, empty);
  EXPECT_EQ(e, nullptr);
}

TEST(RequirementChecks, PrintTheBaseNameLineAndConditionText) {
  // The macro returns from the function it stands in, so it needs a small one of its own: f(-3)
  // leaves early with -1, f(2) goes on and prints nothing.
  auto f = [](int x) -> int {
    utl_check_requirement_or_return(x > 0, -1);
    return x;
  };
  CaptureStderr();
  EXPECT_FALSE(utl_check_requirement(1 == 2));
  EXPECT_EQ(f(-3), -1);
  EXPECT_EQ(f(2), 2);
  utl_mark_unreachable();
  const std::string err = GetCapturedStderr();
  // The whole output must match, so exactly three lines in call order are allowed. Line numbers
  // are left open to let the tests move.
  EXPECT_THAT(err, ::testing::MatchesRegex(
                       "test_error\\.cpp : line [0-9]+ : requirement failed : \\(1 == 2\\)\n"
                       "test_error\\.cpp : line [0-9]+ : requirement failed : \\(x > 0\\)\n"
                       "test_error\\.cpp : line [0-9]+ : should not be reached\n"));
  EXPECT_EXIT(utl_check_requirement_or_exit(1 < 0), ::testing::ExitedWithCode(255),
              "requirement failed : \\(1 < 0\\)\nExiting program.  ");
}

// The debugging prints are debug messages of the domain given, nothing on
// standard error.
TEST(DebugPrints, ChooseFixedOrGeneralFormatByMagnitude) {
  // Between 0.001 and 1000 the fixed format is used, judged by size without the sign, as -2.5
  // shows. The two bounds themselves already take the general format.
  struct Case {
    double x;
    const char *shown;
  } cases[] = {{0.5, "0.500000"}, {0.001, "0.001"}, {1000, "1000"}, {1e-9, "1e-09"}, {-2.5, "-2.500000"}};
  for (const Case &c : cases) {
    varrow_test::Capture_log log("model");
    CaptureStderr();
    // Of the path given, just the base name is shown.
    utl_debug_print_dbl("model", "x", c.x, "/a/b/file.cpp", 7);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(log.text(), std::string("other: x = ") + c.shown + " (file.cpp, line 7)\n");
  }
  varrow_test::Capture_log log;
  CaptureStderr();
  // The variable is called nan because the macro prints the text of its argument as the name,
  // giving "nan = nan".
  double nan = std::nan("");
  utl_debug_value_dbl(NULL, nan);
  int n = 4;
  utl_debug_value_int(NULL, n);
  const char *s = "sand";
  utl_debug_value_str(NULL, s);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_THAT(log.text(),
              ::testing::MatchesRegex("other: nan = nan \\(test_error.cpp, line [0-9]+\\)\n"
                                      "other: n = 4 \\(test_error.cpp, line [0-9]+\\)\n"
                                      "other: s = sand \\(test_error.cpp, line [0-9]+\\)\n"));
}
