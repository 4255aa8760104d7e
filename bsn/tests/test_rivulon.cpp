/*
 * Checks reading, writing and joining of binary river-discharge files against bytes built
 * independently by the helpers header_bytes, record_bytes and file_bytes. Tests write a file in
 * host or big-endian order, read it back through the bsn_rivulon calls, and compare records,
 * positions, errors and messages. The expected bytes fix the layout: a 4-byte comment length, the
 * comment, three 4-byte counts (grains, seasons, samples), then equal-sized records. The fixture's
 * error is shared by the steps of a test, so a step that sets it must clear it before the next one
 * relies on it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bsn.h"
#include "rivulon_test.h"
#include "sediment_test.h"
#include "varrow_test.h"

using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using namespace rivulon_test;
using varrow_test::read_file;
using varrow_test::write_file;

namespace {

// These two values are what the library returns and accepts as byte orders, so the tests pass them
// straight through. A host of 1234 means the expectations hold on a little-endian machine.
constexpr gint host = 1234;
constexpr gint big = 4321;

// GoogleTest builds a new fixture for each test, so error starts as NULL every time and no failure
// carries over from one test to the next.
class Rivulon : public varrow_test::TempDir {
 protected:
  // Frees an error that a test left set on purpose, as the last step of some tests does.
  // g_clear_error accepts a NULL error, so tests without one need no special case.
  void TearDown() override {
    g_clear_error(&error);
    TempDir::TearDown();
  }
  GError *error = NULL;
};

// Collects the messages of the default log domain at the given levels while
// it lives.
class LogCollector {
 public:
  // The handler is given the address of lines, so a collector must stay where it was built; a copy
  // would also remove the same handler twice. Members are constructed before this body runs, so
  // lines is ready for the first message.
  explicit LogCollector(GLogLevelFlags levels) {
    id_ = g_log_set_handler(NULL, levels, collect, &lines);
  }
  // Collecting ends with the scope, so a test can limit it to the calls whose messages it
  // compares.
  ~LogCollector() { g_log_remove_handler(NULL, id_); }
  std::vector<std::string> lines;

 private:
  // GLib hands back the pointer registered in the constructor; the text is copied into a string
  // because the message belongs to the caller.
  static void collect(const char *, GLogLevelFlags, const char *message, gpointer data) {
    static_cast<std::vector<std::string> *>(data)->push_back(message);
  }
  guint id_;
};

// The complete debug output for one refused header, in order. The last line names the machine's
// order, not the one asked for, so it is the same for host and big-endian reads.
const std::vector<std::string> trouble_lines = {
    "Trouble reading rivulon header.",
    "Is the byte of the rivulon file the same as that",
    "on the machine you are running varrow?",
    "The byte order of your system is little-endian",
};

// Reads a header from memory, without a file on disk. The const_cast is harmless because the
// stream is opened for reading. The header outlives the stream, and the caller destroys it.
Bsn_rivulon_header *header_of(const std::string &bytes, gint order) {
  FILE *fp = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
  Bsn_rivulon_header *h = bsn_rivulon_read_header_from_byte_order(fp, order);
  fclose(fp);
  return h;
}

// Runs the same round trip in both orders, so a swap missing from either the writer or the reader
// shows up as wrong bytes or wrong values.
TEST_F(Rivulon, FilesOfEitherByteOrderHaveTheLayoutAndReadBack) {
  Records year(days(365));
  for (gint order : {host, big}) {
    SCOPED_TRACE(order);
    FILE *fp = fopen("river.bin", "wb");
    // The result counts items, not bytes: one length, four comment characters and three counts
    // make 8, while the header takes 20 bytes.
    EXPECT_EQ(bsn_rivulon_write_header_to_byte_order(fp, 4, 4, 365, "abcd", order), 8);
    // Unlike the header writer, which returns a count, this returns 0 on success.
    EXPECT_EQ(bsn_hydro_array_write_rivulon_records_to_byte_order(fp, year.a, order), 0);
    fclose(fp);

    const std::string bytes = read_file("river.bin");
    // 16 bytes of length and counts, 4 of comment and 365 records of 32 bytes make 11700.
    EXPECT_EQ(bytes.size(), 16u + 4 + 365 * 32);
    EXPECT_EQ(bytes, file_bytes(year.a, "abcd", 4, order == big));
    EXPECT_EQ(bsn_rivulon_byte_order("river.bin", NULL), order);

    gint n_seasons = 0;
    Records back(bsn_rivulon_read("river.bin", order, &n_seasons, &error));
    ASSERT_EQ(back.size(), 365u);
    EXPECT_EQ(n_seasons, 4);
    for (size_t i = 0; i < 365; ++i) expect_read_back(back[i], year[i]);

    fp = fopen("river.bin", "rb");
    Bsn_rivulon_header *h = bsn_rivulon_read_header_from_byte_order(fp, order);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->n_grains, 4);
    EXPECT_EQ(h->n_seasons, 4);
    EXPECT_EQ(h->n_samples, 365);
    EXPECT_EQ(h->comment, "abcd");
    // With four grain classes a record takes 32 bytes, and the data start at 16 + 4 = 20, just
    // after the header.
    EXPECT_EQ(bsn_rivulon_record_size(fp, order, h), 32);
    EXPECT_EQ(bsn_rivulon_data_start(fp, order, h), 20);
    // From the file's own header, the stream staying where it was.
    fseek(fp, 100, SEEK_SET);
    // With NULL for the header, the call must read it from the start of the file and then return
    // to byte 100, as ftell confirms below.
    EXPECT_EQ(bsn_rivulon_record_size(fp, order, NULL), 32);
    EXPECT_EQ(bsn_rivulon_data_start(fp, order, NULL), 20);
    EXPECT_EQ(bsn_rivulon_n_grains(fp, order, NULL), 4);
    EXPECT_EQ(ftell(fp), 100);
    bsn_rivulon_header_destroy(h);
    fclose(fp);
  }
  // The whole-file writer writes the same bytes in host order.
  bsn_rivulon_write("whole.bin", year.a, 4, "abcd", &error);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(read_file("whole.bin"), file_bytes(year.a, "abcd", 4, false));
  // Without a stream and without a header there is nothing to measure, and the answer is 0.
  EXPECT_EQ(bsn_rivulon_record_size(NULL, host, NULL), 0);
  EXPECT_EQ(bsn_rivulon_data_start(NULL, host, NULL), 0);
}

// The order is found by reading the header both ways and comparing the size it implies with the
// real one. With a comment the length settles it: 4 read in the wrong order is 4 << 24, far above
// the limit of 2047.
TEST_F(Rivulon, TheByteOrderIsTheOneWhoseHeaderFitsTheFileSize) {
  Records three(days(3));
  // When neither order fits, the answer is host. The truncated case has a valid big-endian header,
  // but it implies 16 + 3 * 32 = 112 bytes and the file has 50.
  const struct {
    const char *name;
    std::string bytes;
    gint order;
  } cases[] = {
      {"host", file_bytes(three.a, "abcd", 4, false), host},
      {"big", file_bytes(three.a, "abcd", 4, true), big},
      // Read big-endian, a host-order header without a comment has counts
      // of 4 << 24 and more: a valid header, but not of this file.
      {"host, no comment", file_bytes(three.a, "", 4, false), host},
      {"big, no comment", file_bytes(three.a, "", 4, true), big},
      {"empty", "", host},
      {"text", "[ Season 1 ]\nDuration: 1d\n", host},
      {"truncated", file_bytes(three.a, "", 4, true).substr(0, 50), host},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    write_file("f.bin", c.bytes);
    EXPECT_EQ(bsn_rivulon_byte_order("f.bin", NULL), c.order);
  }
  // A file that cannot be opened gives 0, which is neither order, and leaves error unset, so
  // callers must test the result itself.
  EXPECT_EQ(bsn_rivulon_byte_order("missing.bin", &error), 0);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(bsn_rivulon_byte_order(NULL, NULL), 0);

  // An error already set is reported and left alone.
  write_file("f.bin", file_bytes(three.a, "", 4, true));
  // Passing a set error breaks the GError convention; the call complains on standard error but
  // still returns the right order.
  g_set_error(&error, G_FILE_ERROR, 1, "before");
  CaptureStderr();
  EXPECT_EQ(bsn_rivulon_byte_order("f.bin", &error), big);
  EXPECT_THAT(GetCapturedStderr(),
              HasSubstr("requirement failed : (error == NULL || *error == NULL)"));
  EXPECT_STREQ(error->message, "before");
}

// Separates the two lengths of a comment: the bytes stored in the file, which place the records,
// and the longer escaped text kept in the header.
TEST_F(Rivulon, CommentsAreEscapedAndRecordsStartAfterTheStoredComment) {
  Records three(days(3));
  // A backslash, a NUL byte, a line feed and a byte above 126: seven bytes.
  const std::string comment("a\\b\0c\n\xe9", 7);
  std::string bytes = header_bytes(comment, 4, 1, 3, false);
  for (int i = 0; i < 3; ++i) bytes += record_bytes(three[i], false);
  write_file("c.bin", bytes);

  FILE *fp = fopen("c.bin", "rb");
  Bsn_rivulon_header *h = bsn_rivulon_read_header(fp);
  ASSERT_NE(h, nullptr);
  // The seven bytes become 15 characters: the backslash is doubled, NUL is \000, the line feed is
  // \n, and the byte 0xe9 is octal 351.
  EXPECT_EQ(h->comment, "a\\\\b\\000c\\n\\351");
  EXPECT_EQ(h->comment_len, 7);
  // 16 + 7 stored bytes. Counting the escaped text instead would give 31 and shift all the
  // records.
  EXPECT_EQ(bsn_rivulon_data_start(fp, host, h), 23);
  EXPECT_EQ(bsn_rivulon_data_start(fp, host, NULL), 23);
  // A header not read from a file counts the bytes its comment stands for.
  Bsn_rivulon_header made;
  made.n_grains = 4;
  made.comment = h->comment;
  EXPECT_EQ(bsn_rivulon_data_start(fp, host, &made), 23);
  bsn_rivulon_header_destroy(h);

  // Record 2 starts at byte 23 + 2 * 32 = 87, so this seek also depends on the stored length.
  EXPECT_EQ(bsn_rivulon_fseek(fp, 2, SEEK_SET, host), 2);
  expect_read_back(own(bsn_rivulon_read_next_rec(fp, 4)).get(), three[2]);
  // A count of -1 means all records up to the end, here records 1 and 2.
  Records from_1(bsn_rivulon_read_recs(fp, 1, -1, host, &error));
  ASSERT_EQ(from_1.size(), 2u);
  expect_read_back(from_1[0], three[1]);
  fclose(fp);

  Records all(bsn_rivulon_read("c.bin", host, NULL, &error));
  ASSERT_EQ(all.size(), 3u);
  for (size_t i = 0; i < 3; ++i) expect_read_back(all[i], three[i]);
  EXPECT_EQ(bsn_rivulon_byte_order("c.bin", NULL), host);
}

// Each case breaks one rule of the header: a comment length from 0 to 2047, at least one grain and
// one sample, no negative seasons, and no missing bytes.
TEST_F(Rivulon, InvalidHeadersAreRefusedInEitherOrder) {
  // The bytes come from functions because each case is built twice, once per order. The last one
  // keeps 13 of 17 bytes, which drops the third count.
  const struct {
    const char *name;
    std::string (*bytes)(bool b);
  } cases[] = {
      {"comment of 2048 bytes",
       [](bool b) { return header_bytes(std::string(2048, 'x'), 4, 4, 1, b); }},
      {"negative comment length", [](bool b) { return int32(-1, b) + std::string(20, '\1'); }},
      {"no grains", [](bool b) { return header_bytes("c", 0, 4, 1, b); }},
      {"negative seasons", [](bool b) { return header_bytes("c", 4, -1, 1, b); }},
      {"no samples", [](bool b) { return header_bytes("c", 4, 4, 0, b); }},
      {"short comment", [](bool b) { return int32(10, b) + "abc"; }},
      {"missing count", [](bool b) { return header_bytes("c", 4, 4, 1, b).substr(0, 13); }},
  };
  for (const auto &c : cases) {
    for (bool b : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (b ? " big" : " host"));
      LogCollector log(G_LOG_LEVEL_DEBUG);
      EXPECT_EQ(header_of(c.bytes(b), b ? big : host), nullptr);
      EXPECT_EQ(log.lines, trouble_lines);
    }
  }
  // 2047 is the longest comment accepted, one below the first refused case.
  Bsn_rivulon_header *h = header_of(header_bytes(std::string(2047, 'x'), 4, 4, 1, true), big);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->comment.size(), 2047u);
  bsn_rivulon_header_destroy(h);
  EXPECT_EQ(bsn_rivulon_read_header(NULL), nullptr);
  EXPECT_EQ(bsn_rivulon_header_destroy(NULL), nullptr);
}

// Joining adds up samples and links comments, but grains and seasons must agree, since one header
// has a single value for each.
TEST_F(Rivulon, HeadersOfSeveralFilesJoin) {
  Records year(days(365));
  Records five(days(2, 5));
  write_file("a.bin", file_bytes(year.a, "first", 4, true));
  write_file("b.bin", file_bytes(year.a, "second", 4, true));
  write_file("five.bin", file_bytes(five.a, "five", 4, true));
  write_file("seasons.bin", file_bytes(year.a, "two", 2, true));
  write_file("bad.bin", "not a header");
  // Opens the named files, joins their headers and checks that each stream is back at its start
  // before closing it, also when the join fails.
  auto join = [&](std::vector<std::string> names) {
    std::vector<FILE *> fps;
    for (const std::string &n : names) fps.push_back(fopen(n.c_str(), "rb"));
    // The list has no length argument; the NULL marks its end.
    fps.push_back(NULL);
    Bsn_rivulon_header *h = bsn_rivulon_join_header_from_byte_order(fps.data(), big, &error);
    for (FILE *fp : fps) {
      if (!fp) continue;
      EXPECT_EQ(ftell(fp), 0);
      fclose(fp);
    }
    return h;
  };

  // An unreadable header after the first is skipped without an error: the samples are 365 + 365
  // and the comments are those of the two good files.
  Bsn_rivulon_header *h = join({"a.bin", "bad.bin", "b.bin"});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->n_samples, 730);
  EXPECT_EQ(h->n_grains, 4);
  EXPECT_EQ(h->n_seasons, 4);
  EXPECT_EQ(h->comment, "first;second");
  bsn_rivulon_header_destroy(h);

  // The message gives the first file's value, then the one that differs, so swapping the files
  // swaps the numbers.
  const struct {
    std::vector<std::string> names;
    const char *message;
  } mismatches[] = {
      {{"a.bin", "five.bin"}, "Number of grain sizes in Rivulon files do not match (4!=5)"},
      {{"five.bin", "a.bin"}, "Number of grain sizes in Rivulon files do not match (5!=4)"},
      {{"a.bin", "b.bin", "seasons.bin"}, "Number of seasons in Rivulon files do not match (4!=2)"},
  };
  for (const auto &m : mismatches) {
    EXPECT_EQ(join(m.names), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, BSN_RIVULON_ERROR);
    EXPECT_EQ(error->code, BSN_RIVULON_ERROR_MISMATCH);
    EXPECT_STREQ(error->message, m.message);
    // Without this, the next ASSERT_NE would pass on the old error.
    g_clear_error(&error);
  }
  // The first header sets what the others are compared with, so a bad one there is an error and
  // not skipped.
  EXPECT_EQ(join({"bad.bin", "a.bin"}), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, BSN_RIVULON_ERROR_BAD_HEADER);
  g_clear_error(&error);
  EXPECT_EQ(bsn_rivulon_join_header_from_byte_order(NULL, big, &error), nullptr);
}

TEST_F(Rivulon, RecordsAreReadFromAnyPosition) {
  Records year(days(365));
  bsn_rivulon_write("year.bin", year.a, 1, "comment", &error);
  FILE *fp = fopen("year.bin", "rb");

  // A range is cut at the end of the file: from 360 only 5 of the 10 records asked for exist.
  // Index 365 is just past the last record and gives none.
  const struct {
    gint64 rec_0, n;
    size_t count;
  } cases[] = {{360, 10, 5}, {0, 3, 3}, {100, -1, 265}, {364, -1, 1}, {365, 4, 0}, {9999, -1, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rec_0);
    Records got(bsn_rivulon_read_recs(fp, c.rec_0, c.n, host, &error));
    // A start past the end gives an empty list, not NULL; NULL is kept for failures such as a
    // negative start.
    ASSERT_NE(got.a, nullptr);
    ASSERT_EQ(got.size(), c.count);
    for (size_t i = 0; i < c.count; ++i) expect_read_back(got[i], year[c.rec_0 + i]);
  }
  CaptureStderr();
  EXPECT_EQ(bsn_rivulon_read_recs(fp, -1, 3, host, &error), nullptr);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (rec_0 >= 0)"));
  EXPECT_EQ(bsn_rivulon_read_recs(NULL, 0, 3, host, &error), nullptr);

  // Seeking by records, each answer the index reached.
  EXPECT_EQ(bsn_rivulon_fseek(fp, 10, SEEK_SET, host), 10);
  expect_read_back(own(bsn_rivulon_read_next_rec(fp, 4)).get(), year[10]);
  // Reading record 10 moved the stream to record 11, so 5 further on is 16.
  EXPECT_EQ(bsn_rivulon_fseek(fp, 5, SEEK_CUR, host), 16);
  expect_read_back(own(bsn_rivulon_read_next_rec(fp, 4)).get(), year[16]);
  EXPECT_EQ(bsn_rivulon_fseek(fp, -1, SEEK_END, host), 364);
  expect_read_back(own(bsn_rivulon_read_next_rec(fp, 4)).get(), year[364]);
  // Record 364 was the last, so the stream is at its end.
  EXPECT_EQ(bsn_rivulon_read_next_rec(fp, 4), nullptr);
  EXPECT_EQ(bsn_rivulon_fseek(NULL, 0, SEEK_SET, host), -1);

  // Up to n records, stopping after the first that cannot be read.
  EXPECT_EQ(bsn_rivulon_fseek(fp, 362, SEEK_SET, host), 362);
  // Slots start as NULL, so those that the call does not fill can be checked and passed to
  // destroy.
  Bsn_hydro *some[6] = {NULL, NULL, NULL, NULL, NULL, NULL};
  // Five records of four grains are asked for, but just 362, 363 and 364 remain.
  EXPECT_EQ(bsn_rivulon_read_next_n_recs(fp, some, 4, 5), 3);
  EXPECT_EQ(some[3], nullptr);
  for (int i = 0; i < 3; ++i) expect_read_back(some[i], year[362 + i]);
  for (Bsn_hydro *a : some) bsn_hydro_destroy(a);
  fclose(fp);

  // A stream that cannot seek has no positions.
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  FILE *in = fdopen(p[0], "rb");
  // With the write end closed, a read from the pipe meets end of file instead of waiting for data.
  close(p[1]);
  EXPECT_EQ(bsn_rivulon_read_recs(in, 0, 3, host, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, BSN_RIVULON_ERROR_NO_SEEK);
  g_clear_error(&error);
  CaptureStderr();
  EXPECT_EQ(bsn_rivulon_fseek(in, 0, SEEK_SET, host), -1);
  EXPECT_EQ(bsn_rivulon_n_grains(in, host, NULL), 0);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (h)"));
  fclose(in);
}

TEST_F(Rivulon, WholeFilesAreReadUpToTheirEnd) {
  Records year(days(365));
  // The header promises 365 records; 100 and a half follow.
  std::string bytes = file_bytes(year.a, "short", 2, true);
  bytes.resize(16 + 5 + 100 * 32 + 16);
  write_file("short.bin", bytes);
  {
    // The inner block ends this collector before the later reads, whose messages are not compared.
    LogCollector log((GLogLevelFlags)(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_DEBUG));
    gint n_seasons = 0;
    Records got(bsn_rivulon_read("short.bin", big, &n_seasons, &error));
    EXPECT_EQ(got.size(), 100u);
    EXPECT_EQ(n_seasons, 2);
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "Number of items read does not match number of items in header",
                             "Number of items in header : 365",
                             "Number of items read      : 100",
                         }));
  }
  // Asking for fewer records than are present stops there, and the half record is never reached.
  Records ten(bsn_rivulon_read_n_recs("short.bin", 10, big, NULL, &error));
  ASSERT_EQ(ten.size(), 10u);
  expect_read_back(ten[9], year[9]);
  EXPECT_EQ(bsn_rivulon_read_n_recs("short.bin", 0, big, NULL, &error), nullptr);
  EXPECT_EQ(bsn_rivulon_read_n_recs(NULL, 10, big, NULL, &error), nullptr);
  // Read in the other order the header is invalid: nothing, and no error.
  EXPECT_EQ(bsn_rivulon_read("short.bin", host, NULL, &error), nullptr);
  EXPECT_EQ(error, nullptr);

  EXPECT_EQ(bsn_rivulon_read("missing.bin", big, NULL, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
  EXPECT_STREQ(error->message, "missing.bin: No such file or directory");
  // An error already set reads nothing.
  EXPECT_EQ(bsn_rivulon_read("short.bin", big, NULL, &error), nullptr);
}

TEST_F(Rivulon, WritersStoreReadableFilesOrNothing) {
  Records year(days(3));
  // A NULL comment is "No comment"; a comment past 2047 bytes is cut there.
  FILE *fp = fopen("h.bin", "wb");
  // "No comment" has 10 characters, and with the length and three counts that makes 14 items.
  EXPECT_EQ(bsn_rivulon_write_header(fp, 4, 1, 3, NULL), 14);
  fclose(fp);
  EXPECT_EQ(read_file("h.bin"), header_bytes("No comment", 4, 1, 3, false));
  EXPECT_EQ(bsn_rivulon_write_header(NULL, 4, 1, 3, NULL), 0);

  const std::string long_comment(3000, 'y');
  bsn_rivulon_write("long.bin", year.a, 1, long_comment.c_str(), &error);
  EXPECT_EQ(error, nullptr);
  // Cutting at 2047 keeps the file readable, because the reader refuses longer comments.
  EXPECT_EQ(read_file("long.bin"), file_bytes(year.a, std::string(2047, 'y'), 1, false));
  EXPECT_EQ(bsn_rivulon_byte_order("long.bin", NULL), host);

  EXPECT_EQ(bsn_rivulon_write_record(NULL, year[0]), 0);
  EXPECT_EQ(bsn_rivulon_write_record(stdout, NULL), 0);
  fp = fopen("r.bin", "wb");
  EXPECT_EQ(bsn_rivulon_write_record_to_byte_order(fp, year[1], big), 8);
  EXPECT_EQ(bsn_hydro_array_write_rivulon_records(fp, year.a), 0);
  fclose(fp);
  // Both writers append at the current position, so the big-endian record 1 comes first and the
  // whole array follows in host order.
  EXPECT_EQ(read_file("r.bin"), record_bytes(year[1], true) + record_bytes(year[0], false) +
                                    record_bytes(year[1], false) + record_bytes(year[2], false));

  CaptureStderr();
  EXPECT_EQ(bsn_rivulon_write("none.bin", year.a, 0, "c", &error), 0);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (n_seasons > 0)"));
  // A list holding just its end marker has no record to take a grain count from; nothing is
  // written and no error is set.
  Bsn_hydro *empty[] = {NULL};
  bsn_rivulon_write("none.bin", empty, 1, "c", &error);
  bsn_rivulon_write(NULL, year.a, 1, "c", &error);
  EXPECT_EQ(error, nullptr);

  // Records of different sizes cannot share a header.
  Records mixed(days(3));
  // Record 0 sets the size that the others must match, so changing record 1 makes it the one named
  // in the message.
  mixed[1]->conc.resize(5);
  mixed[1]->n = 5;
  bsn_rivulon_write("none.bin", mixed.a, 1, "c", &error);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, BSN_RIVULON_ERROR_BAD_RECORDS);
  EXPECT_STREQ(error->message,
               "none.bin: record 1 has 5 grain classes where a river-discharge file needs 4 (at "
               "least one)");
  g_clear_error(&error);
  // Covers all the refused calls above that name this file: zero seasons, an empty list and mixed
  // sizes.
  EXPECT_FALSE(g_file_test("none.bin", G_FILE_TEST_EXISTS));

  bsn_rivulon_write("no/such/dir.bin", year.a, 1, "c", &error);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
  g_clear_error(&error);

  // A full disk leaves no half-written file.
  if (g_file_test("/dev/full", G_FILE_TEST_EXISTS)) {
    // This device opens normally but fails writes for lack of space. Not every system has it,
    // hence the test for its existence.
    bsn_rivulon_write("/dev/full", year.a, 1, "c", &error);
    EXPECT_NE(error, nullptr);
  }
}

TEST_F(Rivulon, TheByteOrderGuessRewindsAndSaysHostOrder) {
  write_file("g.bin", "0123456789");
  FILE *fp = fopen("g.bin", "rb");
  // Starts away from byte 0, so the rewind can be seen.
  fseek(fp, 3, SEEK_SET);
  EXPECT_EQ(bsn_rivulon_guess_byte_order(fp), host);
  EXPECT_EQ(ftell(fp), 0);
  fclose(fp);
  EXPECT_EQ(bsn_rivulon_guess_byte_order(NULL), -1);
}

TEST_F(Rivulon, StandardInputIsTestedWhereItStands) {
  Records three(days(3));
  // Without a comment both orders give a valid header, so just the file size can settle these two.
  write_file("big.bin", file_bytes(three.a, "", 4, true));
  write_file("host.bin", file_bytes(three.a, "", 4, false));
  // From a file, the size decides and standard input is left at its start.
  sediment_test::in_child([&] {
    stdin_from_file("host.bin");
    EXPECT_EQ(bsn_rivulon_byte_order("-", NULL), host);
    // The test of the order must not consume input: the same stream is read again from its header
    // next.
    EXPECT_EQ(ftell(stdin), 0);
    Bsn_rivulon_header *h = bsn_rivulon_read_header(stdin);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->n_samples, 3);
    bsn_rivulon_header_destroy(h);
  });
  sediment_test::in_child([&] {
    stdin_from_file("big.bin");
    EXPECT_EQ(bsn_rivulon_byte_order("-", NULL), big);
  });
  // From a pipe, the header decides: big-endian first.
  sediment_test::in_child([&] {
    // A pipe has no size to compare, so the first order with a valid header wins. The comment
    // matters here: without one, a host-order header would also pass as big-endian and be taken
    // for that.
    stdin_from_pipe(file_bytes(three.a, "pipe", 4, true));
    EXPECT_EQ(bsn_rivulon_byte_order("-", NULL), big);
  });
  sediment_test::in_child([&] {
    stdin_from_pipe(file_bytes(three.a, "pipe", 4, false));
    EXPECT_EQ(bsn_rivulon_byte_order("-", NULL), host);
  });
}

}  // namespace
