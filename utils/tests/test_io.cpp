/*
 * Checks the input and output helpers: big-endian integers in binary files, prompts that read an
 * answer, messages on stderr, and scans that turn one line into a string or an array. The stream
 * cases write a small file, open it and read it step by step, so the order of the calls matters:
 * each one has to leave the stream where the next expects it. Prompts and warnings are captured
 * from stderr. Calls that end the process or need another stdin run as exit tests in a child
 * process, so the test program itself goes on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string.h>

#include <cmath>
#include <string>

#include "utils.h"
#include "varrow_test.h"

using ::testing::HasSubstr;
using varrow_test::read_file;
using varrow_test::write_file;

class BigEndian : public varrow_test::TempDir {};

TEST_F(BigEndian, RoundTripsAndWritesMostSignificantByteFirst) {
  FILE *fp = fopen("be.bin", "w");
  // The negative number shows the byte order and the two's complement at once: -2 is 0xfffffffe
  // and must appear as ff ff ff fe.
  const gint32 v32[2] = {1, -2};
  const gint64 v64[1] = {0x0102030405060708LL};
  EXPECT_EQ(utl_fwrite_int32_to_be(v32, 4, 2, fp), 2u);
  EXPECT_EQ(utl_fwrite_int64_to_be(v64, 8, 1, fp), 1u);
  fclose(fp);
  // The length 2 * 4 + 8 = 16 is given because the expected bytes begin with NULs; without it the
  // string would end before its first byte.
  EXPECT_EQ(read_file("be.bin"), std::string("\0\0\0\1\xff\xff\xff\xfe\1\2\3\4\5\6\7\x08", 16));

  fp = fopen("be.bin", "r");
  gint32 r32[2] = {0, 0};
  gint64 r64[2] = {0, 99};
  EXPECT_EQ(utl_fread_int32_from_be(r32, 4, 2, fp), 2u);
  // Only one 64-bit item is left: the second place keeps its value.
  EXPECT_EQ(utl_fread_int64_from_be(r64, 8, 2, fp), 1u);
  fclose(fp);
  EXPECT_EQ(r32[0], 1);
  EXPECT_EQ(r32[1], -2);
  EXPECT_EQ(r64[0], 0x0102030405060708LL);
  EXPECT_EQ(r64[1], 99);

  // A NULL buffer or a NULL stream counts as zero items moved.
  EXPECT_EQ(utl_fread_int32_from_be(NULL, 4, 1, stdin), 0u);
  EXPECT_EQ(utl_fwrite_int32_to_be(v32, 4, 1, NULL), 0u);
}

TEST_F(BigEndian, WrongSizeIsReportedAndIgnored) {
  FILE *fp = fopen("be.bin", "w");
  const gint32 v = 0x11223344;
  ::testing::internal::CaptureStderr();
  // The size 8 does not fit a gint32. It is reported, and the one item is then written with its
  // real size of 4 bytes, as the file contents below confirm.
  EXPECT_EQ(utl_fwrite_int32_to_be(&v, 8, 1, fp), 1u);
  const std::string err = ::testing::internal::GetCapturedStderr();
  fclose(fp);
  EXPECT_THAT(err, ::testing::MatchesRegex(
                       "utl_io.cpp : line [0-9]+ : requirement failed : \\(size == sizeof\\(gint32\\)\\)\n"));
  EXPECT_EQ(read_file("be.bin"), "\x11\x22\x33\x44");

  fp = fopen("be.bin", "r");
  gint64 r = 0;
  ::testing::internal::CaptureStderr();
  // The size of 4 passed in would fit the file, but a gint64 takes 8 bytes, so no whole item is
  // there and r keeps its 0.
  EXPECT_EQ(utl_fread_int64_from_be(&r, 4, 1, fp), 0u);  // only 4 bytes there
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("(size == sizeof(gint64))"));
  fclose(fp);
  EXPECT_EQ(r, 0);
}

class Prompt : public varrow_test::TempDir {
 protected:
  // A stream holding the given answers.
  FILE *answers(const std::string &text) {
    // Each call overwrites the same file, so close the stream of one call before asking for the
    // next. The caller closes the returned stream.
    write_file("answers.txt", text);
    return fopen("answers.txt", "r");
  }
};

TEST_F(Prompt, AnswersAreTrimmedAndDefaultOnBareNewline) {
  FILE *fp = answers("\n   basin.init  \n\t\n");
  ::testing::internal::CaptureStderr();
  // The default replaces an empty line only, and only if there is one. The third line holds a tab,
  // which is trimmed to an empty answer, and the end of input gives an empty answer as well. Each
  // result is a string the caller frees.
  char *a = utl_get_input_val(fp, "Init file", ".");
  char *b = utl_get_input_val(fp, "Init file", NULL);
  char *c = utl_get_input_val(fp, "Working dir", ".");  // blanks are an answer
  char *d = utl_get_input_val(fp, "Working dir", ".");  // end of input
  // The default stands in brackets in the prompt; without one the brackets are left out.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Init file [.] : Init file : Working dir [.] : Working dir [.] : ");
  fclose(fp);
  EXPECT_STREQ(a, ".");
  EXPECT_STREQ(b, "basin.init");
  EXPECT_STREQ(c, "");
  EXPECT_STREQ(d, "");
  g_free(a);
  g_free(b);
  g_free(c);
  g_free(d);

  // A line longer than any buffer is one answer, not two.
  const std::string long_word(5000, 'x');
  fp = answers(long_word + "\nnext\n");
  ::testing::internal::CaptureStderr();
  char *e = utl_get_input_val(fp, "Q", NULL);
  char *f = utl_get_input_val(fp, "Q", NULL);
  ::testing::internal::GetCapturedStderr();
  fclose(fp);
  EXPECT_EQ(std::string(e), long_word);
  // The second answer is whole, so the long line was consumed up to and including its newline.
  EXPECT_STREQ(f, "next");
  g_free(e);
  g_free(f);
}

TEST_F(Prompt, StandardInputQuestions) {
  // Six questions use up these lines: "run 7" is trimmed, the empty line gives ".", "maybe" is
  // refused and the question repeated, "Nope" counts as no, the next empty line keeps FALSE, and
  // the end of input keeps TRUE.
  write_file("answers.txt", "  run 7 \n\nmaybe\nNope\n\n");
  // The child replaces its own stdin only. Status 2 means the file could not be opened and 3 that
  // an answer was wrong, so a failure tells the two apart.
  EXPECT_EXIT({
    if (!freopen("answers.txt", "r", stdin)) exit(2);
    char *s = utl_input_str("RUN DESCRIPTION", NULL);
    char *t = utl_input_str("Working dir", ".");
    const gboolean no = utl_input_boolean("Continue", TRUE);  // "maybe" asks again
    const gboolean keep = utl_input_boolean("Continue", FALSE);
    const gboolean eof = utl_input_boolean("Continue", TRUE);
    exit(strcmp(s, "run 7") == 0 && strcmp(t, ".") == 0 && !no && !keep && eof ? 0 : 3);
  }, ::testing::ExitedWithCode(0),
     "^RUN DESCRIPTION : Working dir \\[\\.\\] : Continue \\[yes\\]: Continue \\[yes\\]: "
     "Continue \\[no\\]: Continue \\[yes\\]: $");

  // The default is FALSE for all three, so only the answers themselves can make the result true.
  write_file("answers.txt", "yes\nY\nyo\n");
  EXPECT_EXIT({
    if (!freopen("answers.txt", "r", stdin)) exit(2);
    const bool all = utl_input_boolean("A", FALSE) && utl_input_boolean("A", FALSE) &&
                     utl_input_boolean("A", FALSE);
    exit(all ? 0 : 3);
  }, ::testing::ExitedWithCode(0), "");
}

TEST(PrintMsg, WarningsAndErrors) {
  // Must be a writable array, not a literal: the message is trimmed in place, as the check after
  // the calls shows.
  char text[] = "grain size too small \n";
  ::testing::internal::CaptureStderr();
  utl_print_msg(1, "sediment", text);
  // Level 3 prints nothing; the captured text holds the warning of level 1 alone.
  utl_print_msg(3, "sediment", text);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: sediment: grain size too small\n");
  EXPECT_STREQ(text, "grain size too small");

  char fatal[] = "no rivers\n";
  // Level 2 prints and then ends the process, so it has to run in a child.
  EXPECT_EXIT(utl_print_msg(2, "cube", fatal), ::testing::ExitedWithCode(255),
              "^error: cube: no rivers\nquitting...\nExiting program.  \n$");
}

class LineScan : public varrow_test::TempDir {};

TEST_F(LineScan, ReadsOneLineOfItemsEach) {
  // Each scan below takes exactly one of these lines, in this order; adding or moving a line
  // shifts all the calls after it.
  write_file("lines.txt",
             "first line\r\n1, 2\t-3\n0.5 1e3 nan\nyes off OUI\n\nwater 2\n1.5\n");
  FILE *fp = fopen("lines.txt", "r");
  GError *error = NULL;
  gint len = -1;

  char *line = utl_scan_str(fp, &error);
  EXPECT_STREQ(line, "first line");
  g_free(line);

  gint *ints = utl_scan_int_array(fp, &len, &error);
  ASSERT_EQ(len, 3);
  // The weights 1, 10 and 100 make the sum depend on the order of the items, so swapped numbers
  // would show. Comma, blank and tab all separate.
  EXPECT_EQ(ints[0] + ints[1] * 10 + ints[2] * 100, 1 + 20 - 300);
  g_free(ints);

  double *dbls = utl_scan_dbl_array(fp, &len, &error);
  ASSERT_EQ(len, 3);
  EXPECT_EQ(dbls[0], 0.5);
  EXPECT_EQ(dbls[1], 1000);
  EXPECT_TRUE(std::isnan(dbls[2]));
  g_free(dbls);

  gboolean *flags = utl_scan_boolean_array(fp, &len, &error);
  ASSERT_EQ(len, 3);
  EXPECT_TRUE(flags[0] && !flags[1] && flags[2]);
  g_free(flags);

  char **empty = utl_scan_str_array(fp, &len, &error);
  // An empty line is an array without items, ended by NULL. A NULL result is kept for an error or
  // the end of input.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(empty[0], nullptr);
  g_strfreev(empty);

  double *bad = utl_scan_dbl_array(fp, &len, &error);
  EXPECT_EQ(bad, nullptr);
  EXPECT_EQ(len, 0);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, UTL_IO_ERROR, UTL_IO_ERROR_BAD_VALUE));
  EXPECT_STREQ(error->message, "water: Not a number");
  // With the error set nothing is read.
  EXPECT_EQ(utl_scan_str(fp, &error), nullptr);
  // Needed before reading on, since a set error blocks further scans. The failed line was consumed
  // whole, so the next scan starts at "1.5" and not at the "2" behind "water".
  g_clear_error(&error);

  char **words = utl_scan_str_array(fp, &len, &error);
  ASSERT_EQ(len, 1);
  EXPECT_STREQ(words[0], "1.5");
  g_strfreev(words);

  // The end of input: NULL without an error.
  EXPECT_EQ(utl_scan_int_array(fp, &len, &error), nullptr);
  EXPECT_EQ(utl_scan_str(fp, &error), nullptr);
  EXPECT_EQ(error, nullptr);
  fclose(fp);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(utl_scan_str(NULL, &error), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("requirement failed : (fp)"));
}

TEST_F(LineScan, ReadErrorBecomesAFileError) {
  write_file("w.txt", "x\n");
  FILE *fp = fopen("w.txt", "w");  // a stream that cannot be read
  GError *error = NULL;
  // Starts at a value other than 0 so that the check shows the length is written on failure too.
  gint len = 5;
  EXPECT_EQ(utl_scan_dbl_array(fp, &len, &error), nullptr);
  EXPECT_EQ(len, 0);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
  g_error_free(error);
  fclose(fp);
}
