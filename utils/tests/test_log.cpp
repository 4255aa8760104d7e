/*
 * Exercises message filtering, the text utl_logger prints and the registry of named logs. Messages
 * reach utl_logger directly through log_to, or through g_log once g_log_set_handler has installed
 * it with the stream list as its user data. Results are read back from files or matched on
 * standard error. Raising the verbosity does not bring hidden levels back, so a case that lowers
 * it would affect later ones in the same process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include "utils.h"
#include "varrow_test.h"

// The ignore mask and the registry are process-wide: every case that changes
// them runs in a child process.

using varrow_test::read_file;

namespace {

// Runs f in a child process that must end with status 0.
template <class F>
void in_child(F f) {
  // A failed EXPECT or ASSERT inside f is recorded in the child alone, so it is turned into status
  // 1 for the parent to see.
  EXPECT_EXIT({
    f();
    if (::testing::Test::HasFailure()) exit(1);
    exit(0);
  }, ::testing::ExitedWithCode(0), "");
}

// Flushes the first stream alone; text for the others may stay buffered until they are closed, so
// close them before reading their files.
std::string log_to(FILE **streams, const char *domain, GLogLevelFlags level, const char *text) {
  utl_logger(domain, level, text, streams);
  fflush(streams[0]);
  return "";
}

}  // namespace

TEST(Verbosity, OnlyAddsIgnoredLevels) {
  in_child([] {
    EXPECT_EQ(utl_get_verbosity_level(), 6);
    utl_set_verbosity_level(3);
    EXPECT_EQ(utl_get_verbosity_level(), 3);
    utl_set_verbosity_level(5);
    // The ignored levels accumulate: after 3, asking for 5 or 9 changes nothing, while -2 lowers
    // the result to 0.
    EXPECT_EQ(utl_get_verbosity_level(), 3);
    utl_set_verbosity_level(9);
    EXPECT_EQ(utl_get_verbosity_level(), 3);
    utl_set_verbosity_level(-2);
    EXPECT_EQ(utl_get_verbosity_level(), 0);
  });
  in_child([] {
    utl_set_verbosity_level(1);
    // 0xF8 is 8 + 16 + 32 + 64 + 128, GLib's critical, warning, message, info and debug bits.
    // Error, bit 4, stays visible. Info is already in the mask, so ignoring it again keeps the
    // level at 1.
    EXPECT_EQ((unsigned)utl_ignore_log_level, 0xF8u);
    utl_set_ignore_log_level(G_LOG_LEVEL_INFO);
    EXPECT_EQ(utl_get_verbosity_level(), 1);
  });
}

class Logger : public varrow_test::TempDir {};

TEST_F(Logger, WritesLevelWordDomainAndTextToEveryStream) {
  FILE *a = fopen("a.txt", "w");
  FILE *b = fopen("b.txt", "w");
  FILE *streams[] = {a, b, NULL};
  log_to(streams, "river", G_LOG_LEVEL_WARNING, "x");
  log_to(streams, NULL, G_LOG_LEVEL_WARNING, "x");
  log_to(streams, "river", G_LOG_LEVEL_MESSAGE, "x");
  log_to(streams, "river", G_LOG_LEVEL_CRITICAL, NULL);
  ::testing::internal::CaptureStderr();
  // Debug text goes to standard error and skips the streams, which is why "deep" is absent from
  // the expected file text.
  log_to(streams, "river", G_LOG_LEVEL_DEBUG, "deep");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "river: deep\n");
  fclose(a);
  fclose(b);
  const char *expected = "Warning: river: x\nWarning: x\nriver: x\nriver: (NULL) message\n";
  EXPECT_EQ(read_file("a.txt"), expected);
  EXPECT_EQ(read_file("b.txt"), expected);

  // A list holding just the terminator silences the message; a NULL list, as in LoggerFatal, sends
  // it to standard error.
  FILE *none[] = {NULL};
  ::testing::internal::CaptureStderr();
  utl_logger("river", G_LOG_LEVEL_MESSAGE, "quiet", none);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The project's own levels lie above the bits GLogLevelFlags names: the
// handler reads them as bits, whatever the verbosity, through GLib's log.
TEST_F(Logger, ShowsTheProjectsOwnLevelsAboveGLibsBits) {
  in_child([] {
    FILE *fp = fopen("own.txt", "w");
    FILE *streams[] = {fp, NULL};
    g_log_set_handler("river", UTL_LOG_ALL_LEVELS, utl_logger, streams);
    utl_set_verbosity_level(0);
    const struct {
      guint level;
      const char *shown;
    } cases[] = {
        {256, "Warning: river: text\n"},
        {512, "Error: river: text\n"},
        {256 | G_LOG_LEVEL_MESSAGE, "Warning: river: text\n"},
        {G_LOG_LEVEL_WARNING, ""},
    };
    for (const auto &k : cases) {
      // Each case starts from an empty file; without the rewind the next write would land at the
      // old offset, after a gap of null bytes.
      ASSERT_EQ(0, ftruncate(fileno(fp), 0));
      rewind(fp);
      // GLib calls the handler once per level bit, so 256 | 32 arrives as two calls, and verbosity
      // 0 hides the one for 32.
      g_log("river", (GLogLevelFlags)k.level, "text");
      fflush(fp);
      EXPECT_EQ(read_file("own.txt"), k.shown) << k.level;
    }
    fclose(fp);
  });
}

TEST(LoggerFatal, ErrorIsShownAtVerbosityZeroAndEndsWithStatusOne) {
  auto run = [] {
    g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);
    utl_set_verbosity_level(0);
    g_log(NULL, G_LOG_LEVEL_WARNING, "hidden");
    // GLib aborts after an error-level message if the handler returns, so status 1 shows that
    // utl_logger exits first. The anchored pattern also proves that "hidden" was not printed.
    g_log(NULL, G_LOG_LEVEL_ERROR, "broken %d", 7);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "^Error: broken 7\nExiting program.  \n$");
}

TEST_F(Logger, LogFilesRegistryAndRedirection) {
  in_child([] {
    FILE *fp = utl_open_log("bedload dumping");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(utl_open_log("bedload dumping"), fp);
    // The trailing blanks are trimmed and a newline is added. The file is read while the log is
    // open, so the line must be flushed by then.
    utl_print_log("bedload dumping", "mass %d%%  ", 5);
    std::string text = read_file("bedload_dumping.log");
    EXPECT_THAT(text, ::testing::MatchesRegex("# Creation data : [^\n]*\n"
                                              "# Log code      : -?[0-9]+\n"
                                              "bedload dumping : mass 5%\n"));

    EXPECT_EQ(utl_open_log("stdout"), stdout);
    EXPECT_EQ(utl_open_log("/dev/null"), nullptr);
    EXPECT_FALSE(g_file_test("stdout.log", G_FILE_TEST_EXISTS));

    // A name with a conversion in it is printed as text.
    ASSERT_NE(utl_open_log("odd%s"), nullptr);
    utl_print_log("odd%s", "ok");
    EXPECT_THAT(read_file("odd%s.log"), ::testing::EndsWith("odd%s : ok\n"));

    utl_open_log("river");
    // The second log now writes to the first one's stream, but its lines keep their own "stdout"
    // prefix. Resetting twice must be harmless.
    utl_redirect_log("river", "stdout");
    utl_print_log("stdout", "into the river log");
    utl_reset_log("stdout");
    utl_reset_log("stdout");
    EXPECT_EQ(utl_open_log("stdout"), stdout);
    EXPECT_THAT(read_file("river.log"), ::testing::EndsWith("stdout : into the river log\n"));

    // Closing a log never closes a stream it did not open itself.
    utl_redirect_log("river", "stderr");
    utl_close_log("stderr");
    utl_print_log("river", "still open");
    EXPECT_THAT(read_file("river.log"), ::testing::EndsWith("river : still open\n"));
    utl_close_log("river");
    utl_print_log("river", "gone");
    EXPECT_THAT(read_file("river.log"), ::testing::EndsWith("river : still open\n"));

    utl_redirect_log("/dev/null", "stdout");
    utl_print_log("stdout", "dropped");
    utl_reset_log("stdout");
  });
}

TEST_F(Logger, UnwritableLogFileEndsTheProgram) {
  EXPECT_EXIT(utl_open_log_file("no/such/dir/x"), ::testing::ExitedWithCode(1),
              "Could not open log file, no/such/dir/x\nExiting program.  ");
}
