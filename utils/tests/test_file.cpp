/*
 * Checks the file helpers: error texts from errno, opening files, making folders, testing access,
 * temporary files, joining paths, measuring a stream and numbering output names. Tests that work
 * with relative names on disk use the FileUtils fixture, while the others need no folder. Failures
 * arrive in several ways, as a GError, as a return value with a line on standard error, or as an
 * exit, and the tests pin down which helper uses which. Some helpers create folders or files as
 * they probe, so the order of the calls matters.
 */
#include <errno.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "utils.h"
#include "varrow_test.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Adds nothing to its base, but GoogleTest names the suite after the fixture class, and tests of
// one suite must share one class.
class FileUtils : public varrow_test::TempDir {};

TEST(FileErrors, TextsAndRecordsFromErrno) {
  // The texts belong to the helper and differ from those of the system in places: EEXIST reads
  // "Operation not permitted". EDOM stands for a number without an entry and falls back to the
  // general failure code.
  struct Case {
    int errnum;
    int code;
    const char *text;
  } cases[] = {
      {ENOENT, G_FILE_ERROR_NOENT, "No such file or directory"},
      {EACCES, G_FILE_ERROR_ACCES, "Permission denied"},
      {EISDIR, G_FILE_ERROR_ISDIR, "File is a directory"},
      {EEXIST, G_FILE_ERROR_EXIST, "Operation not permitted"},
      {EPERM, G_FILE_ERROR_PERM, "Output not permitted"},
      {EDOM, G_FILE_ERROR_FAILED, "Error unknown"},
  };
  for (const Case &c : cases) {
    char *s = utl_render_file_error_str(c.errnum);
    EXPECT_STREQ(s, c.text);
    g_free(s);
  }
  EXPECT_EQ(utl_render_file_error_str(0), nullptr);

  GError *e = NULL;
  utl_set_file_error_from_errno(&e, "in.txt", ENOENT);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->domain, G_FILE_ERROR);
  EXPECT_EQ(e->code, 4);
  EXPECT_STREQ(e->message, "in.txt: No such file or directory");
  utl_set_file_error_from_errno(&e, "other", EACCES);  // already set: unchanged
  EXPECT_STREQ(e->message, "in.txt: No such file or directory");
  g_clear_error(&e);
  utl_set_file_error_from_errno(&e, NULL, ENOENT);
  EXPECT_STREQ(e->message, "No such file or directory");
  g_clear_error(&e);
  // An errno of 0 means no failure, so no error is made even though a file name is given.
  utl_set_file_error_from_errno(&e, "x", 0);
  EXPECT_EQ(e, nullptr);
}

TEST_F(FileUtils, OpenWithErrorRecordOrFatalMessage) {
  GError *e = NULL;
  EXPECT_EQ(utl_fopen_error("missing.txt", "r", &e), nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->message, "missing.txt: No such file or directory");
  // Mode "w" would create the file, so its absence afterwards proves that an error already set
  // stops the call before the open.
  EXPECT_EQ(utl_fopen_error("missing.txt", "w", &e), nullptr);  // error already set
  EXPECT_FALSE(g_file_test("missing.txt", G_FILE_TEST_EXISTS));
  g_clear_error(&e);

  FILE *fp = utl_fopen_error("new.txt", "w", &e);
  ASSERT_NE(fp, nullptr);
  fclose(fp);
  // Without a name, reading falls back to standard input, which must not be closed here.
  EXPECT_EQ(utl_open_file(NULL, "r"), stdin);

  // Unlike utl_fopen_error, this call does not return on failure, so it runs in a child with the
  // logger installed there.
  auto die = [] {
    g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);
    utl_fopen("missing.txt", "r");
  };
  EXPECT_EXIT(die(), ::testing::ExitedWithCode(1),
              "Error: utl_fopen: could not open file: missing.txt: No such file or "
              "directory\nExiting program.  ");
}

TEST_F(FileUtils, DirectoriesFilesAndAccessTests) {
  GError *e = NULL;
  EXPECT_TRUE(utl_open_dir("a/b/c", &e));
  EXPECT_TRUE(g_file_test("a/b/c", G_FILE_TEST_IS_DIR));
  // A folder that already exists counts as success, so callers need not test for it first.
  EXPECT_TRUE(utl_open_dir("a/b/c", &e));
  EXPECT_EQ(e, nullptr);

  varrow_test::write_file("plain", "x");
  // A regular file cannot hold a folder. The rest of the message is left open, and just the path
  // in front is checked.
  EXPECT_FALSE(utl_open_dir("plain/sub", &e));
  ASSERT_NE(e, nullptr);
  EXPECT_THAT(e->message, ::testing::StartsWith("plain/sub: "));
  g_clear_error(&e);

  // Makes the folders above the file but not the file itself.
  EXPECT_TRUE(utl_try_open("x/y/file"));
  EXPECT_TRUE(g_file_test("x/y", G_FILE_TEST_IS_DIR));
  EXPECT_FALSE(g_file_test("x/y/file", G_FILE_TEST_EXISTS));
  EXPECT_FALSE(utl_try_open(NULL));

  // The flags decide whether the file is made. With O_CREAT the missing folders and the file
  // appear; without it a missing file remains an error, although its folder exists by now.
  EXPECT_TRUE(utl_touch_file("t/u/v.txt", O_CREAT | O_WRONLY, &e));
  EXPECT_TRUE(g_file_test("t/u/v.txt", G_FILE_TEST_IS_REGULAR));
  EXPECT_FALSE(utl_touch_file("t/u/none.txt", O_RDONLY, &e));
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->message, "t/u/none.txt: No such file or directory");
  g_clear_error(&e);

  CaptureStderr();
  EXPECT_FALSE(utl_open_dir(NULL, &e));
  EXPECT_FALSE(utl_touch_file(NULL, O_RDONLY, &e));
  EXPECT_THAT(GetCapturedStderr(),
              ::testing::MatchesRegex(".*requirement failed : \\(dir\\)\n"
                                      ".*requirement failed : \\(file\\)\n"));

  EXPECT_TRUE(try_dir("a/b", &e));
  EXPECT_FALSE(try_dir("nowhere", &e));
  g_clear_error(&e);
  EXPECT_TRUE(try_open("plain", O_RDONLY));
  CaptureStderr();
  EXPECT_FALSE(try_open("nowhere", O_RDONLY));
  EXPECT_EQ(GetCapturedStderr(), "warning : try_open : No such file or directory : nowhere\n");

  EXPECT_TRUE(utl_is_readable_file("plain"));
  EXPECT_FALSE(utl_is_readable_file("nowhere"));
  // Testing for write access creates a missing file as a side effect. It does not create folders,
  // so the last path fails.
  EXPECT_TRUE(utl_is_writable_file("fresh"));
  EXPECT_TRUE(g_file_test("fresh", G_FILE_TEST_IS_REGULAR));
  EXPECT_FALSE(utl_is_writable_file("no/dir/fresh"));
}

// An output folder is made when missing and must take a file; the probe
// leaves nothing behind.
TEST_F(FileUtils, AnOutputFolderIsMadeAndMustTakeAFile) {
  varrow_test::write_file("plain", "x");
  // The third and fourth cases use the regular file made above, once as the folder itself and once
  // as its parent.
  const struct {
    const char *dir;
    const char *message;  // the start of the error; NULL: the folder serves
  } cases[] = {
      {"dumps", NULL},
      {"deep/er/dumps", NULL},
      {"plain", "plain: "},
      {"plain/dumps", "plain/dumps: "},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.dir);
    GError *e = NULL;
    EXPECT_EQ(utl_check_output_dir(k.dir, &e), k.message == NULL);
    if (k.message) {
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->domain, G_FILE_ERROR);
      EXPECT_THAT(e->message, ::testing::StartsWith(k.message));
      g_clear_error(&e);
      // There is no folder to list after a failure.
      continue;
    }
    GDir *d = g_dir_open(k.dir, 0, NULL);
    ASSERT_NE(d, nullptr);
    // The listing leaves out "." and "..", so NULL at the first read means the folder is empty.
    EXPECT_EQ(g_dir_read_name(d), nullptr) << "the probe is removed";
    g_dir_close(d);
  }
  // A folder of someone else's that this user may not write to.
  if (geteuid() != 0) {
    // Mode 0555 gives nobody write access. The superuser is not bound by these bits, so the check
    // is skipped for that account.
    ASSERT_EQ(g_mkdir("locked", 0555), 0);
    GError *e = NULL;
    EXPECT_FALSE(utl_check_output_dir("locked", &e));
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "locked: Permission denied");
    g_clear_error(&e);
    chmod("locked", 0755);
  }
}

TEST_F(FileUtils, TempFileIsOpenForReadAndWrite) {
  char *name = NULL;
  // The X characters are replaced to make a unique name, which the caller receives and must free.
  FILE *fp = utl_open_temp_file("varrow-XXXXXX", &name);
  ASSERT_NE(fp, nullptr);
  ASSERT_NE(name, nullptr);
  fputs("abc", fp);
  // C requires repositioning between writing and reading on one stream, and the read has to start
  // at the first byte anyway.
  rewind(fp);
  char buf[4] = {0};
  EXPECT_EQ(fread(buf, 1, 3, fp), 3u);
  EXPECT_STREQ(buf, "abc");
  fclose(fp);
  // Closing the stream does not delete the file, so the test removes it by name.
  g_remove(name);
  g_free(name);

  CaptureStderr();
  EXPECT_EQ(utl_open_temp_file("bad/template", NULL), nullptr);
  EXPECT_THAT(GetCapturedStderr(), ::testing::StartsWith("Unable to open temp file: "));
}

TEST(FileNames, InsideThePrefixUnlessAbsolute) {
  // A prefix with a slash at its end gets no second one, and an absolute name ignores the prefix.
  // Without a prefix the name stands alone, and without a name there is no path.
  struct Case {
    const char *prefix, *name, *path;
  } cases[] = {
      {"input", "bathy.csv", "input/bathy.csv"},
      {"/data/basin/", "rivers/po.kvf", "/data/basin/rivers/po.kvf"},
      {"input", "/data/bathy.csv", "/data/bathy.csv"},
      {NULL, "bathy.csv", "bathy.csv"},
      {"input", NULL, NULL},
  };
  for (const Case &c : cases) {
    char *path = utl_path_in_prefix(c.prefix, c.name);
    EXPECT_STREQ(path, c.path) << (c.prefix ? c.prefix : "(null)") << " + "
                               << (c.name ? c.name : "(null)");
    g_free(path);
  }
}

TEST_F(FileUtils, BytesOfARegularFileCountWhatTheStreamHolds) {
  FILE *fp = fopen("ten.bin", "w+b");
  ASSERT_NE(fp, nullptr);
  fwrite("0123456789", 1, 10, fp);  // still in the stream's buffer
  EXPECT_EQ(utl_regular_file_bytes(fp), 10);
  fseek(fp, 3, SEEK_SET);
  EXPECT_EQ(utl_regular_file_bytes(fp), 10);
  // Measuring must not move the stream, as a caller may be halfway through reading.
  EXPECT_EQ(ftell(fp), 3);  // the position is kept
  fclose(fp);

  FILE *dev = fopen("/dev/null", "rb");
  // A device or a pipe has no fixed length, so the answer is -1 and not 0, which would mean an
  // empty file.
  EXPECT_EQ(utl_regular_file_bytes(dev), -1);
  fclose(dev);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  FILE *pipe_end = fdopen(p[0], "rb");
  EXPECT_EQ(utl_regular_file_bytes(pipe_end), -1);
  // This also closes p[0], so just the writing end is left to close.
  fclose(pipe_end);
  close(p[1]);
  EXPECT_EQ(utl_regular_file_bytes(NULL), -1);
}

TEST(FileList, NumberedNamesFromAPattern) {
  // The "#" marks where the number goes, counted from 1 and padded to four digits.
  Utl_file_list *list = utl_create_file_list("out/run#.cpr");
  for (const char *want : {"out/run0001.cpr", "out/run0002.cpr", "out/run0003.cpr"}) {
    char *name = utl_get_next_file(list);
    EXPECT_STREQ(name, want);
    g_free(name);
  }
  // The field holds the last number given out, so the next is 12345. Four digits are a minimum
  // width, and longer numbers are not cut.
  list->count = 12344;
  char *name = utl_get_next_file(list);
  EXPECT_STREQ(name, "out/run12345.cpr");
  g_free(name);
  utl_destroy_file_list(list);

  // Without a "#" the number is added at the end.
  list = utl_create_file_list("plain");
  name = utl_get_next_file(list);
  EXPECT_STREQ(name, "plain0001");
  g_free(name);
  utl_destroy_file_list(list);

  // The prefix is text, never a format; pieces past the second "#" drop.
  list = utl_create_file_list("%s%n#.a#b");
  name = utl_get_next_file(list);
  EXPECT_STREQ(name, "%s%n0001.a");
  g_free(name);
  utl_destroy_file_list(list);
  utl_destroy_file_list(NULL);
}
