/*
 * Checks how a river file's type is guessed, how a reader hands out records from text and binary
 * files and from standard input, and which files it refuses. The fixture writes one text file and
 * the same two years of days in both byte orders, with the default sediment set first. Readers
 * take a name, a type, whether to buffer and whether to wrap, and a buffered reader is compared
 * with the same stretch of days cut up directly. Cases that end the program or replace standard
 * input run in a child process, so that the test process keeps its own.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bsn.h"
#include "rivulon_test.h"
#include "sediment_test.h"
#include "varrow_test.h"

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using namespace rivulon_test;
using varrow_test::write_file;

namespace {

// A temporary directory and the default sediment (four suspended classes).
class RiverFile : public varrow_test::TempDir {
 protected:
  // The base class goes first, since the files below are written under bare names. The sediment
  // has to be in place before a river file is read: a record whose classes do not match it is an
  // error, as the guessing test shows.
  void SetUp() override {
    TempDir::SetUp();
    bsn_sediment_unset_env();
    Bsn_sediment *s = sediment_test::make_sediment(sediment_test::default_types());
    bsn_sediment_set_env(s);
    bsn_sediment_destroy(s);
    char *text = bsn_hydro_default_text();
    write_file("seasons.kvf", text);
    g_free(text);
    // 730 days are two default buffers of 365, so a buffered reader has two different fills before
    // it wraps.
    year_two.a = days(730);
    write_file("host.bin", file_bytes(year_two.a, "two years", 1, false));
    write_file("big.bin", file_bytes(year_two.a, "two years", 1, true));
  }
  // An error that a failed check left behind is freed here, and the sediment is unset so that it
  // does not leak into other tests.
  void TearDown() override {
    g_clear_error(&error);
    bsn_sediment_unset_env();
    TempDir::TearDown();
  }

  // The records a reader hands out, until NULL or n of them.
  std::vector<Record> read(Bsn_hydro_file *f, int n) {
    // The limit is needed because a wrapping reader starts again at the end and would never give
    // NULL.
    std::vector<Record> out;
    for (int i = 0; i < n; ++i) {
      Bsn_hydro *a = bsn_hydro_file_read_record(f);
      if (!a) break;
      out.push_back(own(a));
    }
    return out;
  }

  // The records of the file as it holds them, and their eventized
  // stretches of len days from day `first`.
  std::vector<Record> expected_events(int first, int len, int n_sig) {
    // The reference is read back from the file rather than taken from `year_two`, so it has the
    // values the file really stores. Moving the start by `first` works because the cutting takes
    // only `len` records from there. The events are duplicated since they do not outlive this
    // function's array.
    Records all(bsn_rivulon_read("host.bin", 1234, NULL, NULL));
    Records events(bsn_hydro_process_records(all.a + first, len, n_sig, TRUE));
    std::vector<Record> out;
    for (size_t i = 0; i < events.size(); ++i) out.push_back(own(bsn_hydro_dup(events[i])));
    return out;
  }

  // It must be NULL before each call that takes it; a function given an error already set refuses
  // to run.
  GError *error = NULL;
  Records year_two;
};

// The bed loads of the default seasons tell them apart.
std::vector<double> bedloads(const std::vector<Record> &r) {
  std::vector<double> b;
  for (const Record &a : r) b.push_back(a->bedload);
  return b;
}

void expect_same(const Bsn_hydro *got, const Bsn_hydro *want) {
  ASSERT_NE(got, nullptr);
  EXPECT_TRUE(bsn_hydro_is_same(got, want));
  EXPECT_EQ(got->conc, want->conc);
}

// The error is cleared at the end, so the next call can use the same variable. If none was set,
// the ASSERT returns before anything is read through the pointer.
void expect_error(GError **error, GQuark domain, int code, const std::string &message) {
  ASSERT_NE(*error, nullptr) << "expected: " << message;
  EXPECT_EQ((*error)->domain, domain);
  EXPECT_EQ((*error)->code, code);
  EXPECT_EQ((*error)->message, message);
  g_clear_error(error);
}

// Runs the body in a child whose error-level messages end it through the
// utility logger.
template <class F>
void expect_fatal(F body, const std::string &message) {
  // The exit with 0 makes the check fail when the body returns, since only status 1 is accepted.
  // The message is a regular expression matched against what the child wrote to standard error.
  EXPECT_EXIT(
      {
        g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);
        body();
        std::exit(0);
      },
      ExitedWithCode(1), message);
}

TEST(RiverFileType, NamesAndKeywords) {
  const char *names[] = {
      "Inline",  "Rivulon", "Rivulon (big-endian)", "Rivulon (little-endian)", "Unknown",
      "Unknown", "Unknown"};
  // Type 4, the external one, has no name of its own and reads as unknown, like 5 and a value out
  // of range.
  const gint codes[] = {0, 1, 2, 3, 4, 5, -1};
  for (size_t i = 0; i < G_N_ELEMENTS(codes); ++i)
    EXPECT_STREQ(bsn_hydro_type_to_s(codes[i]), names[i]);

  const struct {
    const char *word;
    gint type;
  } words[] = {{"SEASON", 0},   {"inline", 0},  {"Rivulon", 1}, {"event", 1}, {"BUFFER", 1},
               {"external", 4}, {"seasons", 5}, {"", 5},        {NULL, 5}};
  // Case does not matter, but the whole word does: "SEASON" is a keyword and "seasons" is not. An
  // empty or NULL word gives 5, the unknown type.
  for (const auto &w : words) EXPECT_EQ(bsn_hydro_str_to_type(w.word), w.type) << w.word;
}

TEST_F(RiverFile, TheTypeOfAFileIsGuessed) {
  // Without a comment, a binary file has no readable text after its header that could help the
  // guess.
  write_file("no_comment.bin", file_bytes(year_two.a, "", 1, false));
  write_file("big_no_comment.bin", file_bytes(year_two.a, "", 1, true));
  // The UTF-8 bytes above 127 must not make a text file pass for a binary one.
  write_file("degrees.kvf", "# Po at 45\xc2\xb0N, discharge in m\xc2\xb3/s\n" +
                                varrow_test::read_file("seasons.kvf"));
  // The length is given because the bytes contain a zero, at which a plain C string would end.
  write_file("garbage.bin", std::string("\x01\x02\x03\x00\x05", 5));
  // Read big-endian, the header of three days without a comment is valid.
  Records three(days(3));
  // Both byte orders look possible here, and the guess has to settle on the host's, type 3.
  write_file("three.bin", file_bytes(three.a, "", 1, false));
  const struct {
    const char *file;
    gint type;
  } cases[] = {{"seasons.kvf", 0}, {"degrees.kvf", 0},    {"big.bin", 2},
               {"host.bin", 3},    {"no_comment.bin", 3}, {"big_no_comment.bin", 2},
               {"three.bin", 3},   {"garbage.bin", 5}};
  // An undetermined type is not an error in itself: the garbage file gives 5 and leaves `error`
  // unset. The failures below give 5 with an error that tells why.
  for (const auto &c : cases) {
    EXPECT_EQ(bsn_hydro_file_guess_type(c.file, &error), c.type) << c.file;
    EXPECT_EQ(error, nullptr) << c.file;
    g_clear_error(&error);
  }

  // Text that is no river file is read as one, and its error passed on.
  write_file("empty.kvf", "");
  EXPECT_EQ(bsn_hydro_file_guess_type("empty.kvf", &error), 5);
  expect_error(&error, BSN_HYDRO_ERROR, BSN_HYDRO_ERROR_NO_RECORD,
               "empty.kvf: No river records found");
  // Two concentrations do not fit the four suspended classes of the default sediment.
  write_file("two_classes.kvf",
             "[ x ]\nDuration: 1d\nBedload: 1\nSuspended load concentration: 1, 2\n"
             "Velocity: 1\nWidth: 1\nDepth: 1\n");
  EXPECT_EQ(bsn_hydro_file_guess_type("two_classes.kvf", &error), 5);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, BSN_HYDRO_ERROR_CLASS_MISMATCH);
  g_clear_error(&error);
  // A syntax error leaves the kind undetermined; the program goes on.
  write_file("syntax.kvf", "[ x ]\nDuration: 1d\n(Bedload: 1\n");
  EXPECT_EQ(bsn_hydro_file_guess_type("syntax.kvf", &error), 5);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, UTL_KEY_FILE_ERROR_SYNTAX);
  EXPECT_THAT(error->message, HasSubstr("syntax.kvf:3: error: "));
  g_clear_error(&error);
  EXPECT_EQ(bsn_hydro_file_guess_type("missing.kvf", &error), 5);
  expect_error(&error, G_FILE_ERROR, G_FILE_ERROR_NOENT, "missing.kvf: No such file or directory");
  EXPECT_EQ(bsn_hydro_file_guess_type(NULL, &error), 5);

  // With an error already set, the call returns 5 and does not look at the file, although its type
  // could be guessed.
  g_set_error(&error, G_FILE_ERROR, 1, "before");
  CaptureStderr();
  EXPECT_EQ(bsn_hydro_file_guess_type("seasons.kvf", &error), 5);
  EXPECT_THAT(GetCapturedStderr(),
              HasSubstr("requirement failed : (error == NULL || *error == NULL)"));
}

TEST_F(RiverFile, TheTypeOfStandardInputIsGuessedWhereItStands) {
  sediment_test::in_child([] {
    stdin_from_file("host.bin");
    EXPECT_EQ(bsn_hydro_file_guess_type("-", NULL), 3);
    // The guess reads from the stream and must put it back at the start, or the reader opened next
    // would miss the beginning.
    EXPECT_EQ(ftell(stdin), 0);
  });
  sediment_test::in_child([] {
    stdin_from_file("seasons.kvf");
    EXPECT_EQ(bsn_hydro_file_guess_type("-", NULL), 0);
    EXPECT_EQ(ftell(stdin), 0);
  });
  // A pipe could not be read again by the reader that follows.
  sediment_test::in_child([] {
    stdin_from_pipe("[ x ]\n");
    GError *e = NULL;
    EXPECT_EQ(bsn_hydro_file_guess_type("-", &e), 5);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code, BSN_HYDRO_ERROR_NO_REWIND);
    EXPECT_STREQ(e->message, "-: Cannot guess the type of standard input that cannot be rewound");
    g_error_free(e);
  });
}

TEST_F(RiverFile, TextFilesGiveTheirRecordsInOrder) {
  // The file has four seasons, so the fifth and sixth reads wrap to the first two. After the new
  // buffer length the next read goes on with the third season, 300.
  Bsn_hydro_file *f = bsn_hydro_file_new("seasons.kvf", 0, FALSE, TRUE, &error);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->type, 0);
  EXPECT_EQ(bsn_hydro_file_header(f), nullptr);
  EXPECT_EQ(bedloads(read(f, 6)), (std::vector<double>{100, 200, 300, 400, 100, 200}));
  // The buffer of a text reader holds the file; its length does not cut it.
  bsn_hydro_file_set_buffer_length(f, 1);
  EXPECT_EQ(bedloads(read(f, 3)), (std::vector<double>{300, 400, 100}));
  bsn_hydro_file_destroy(f);

  f = bsn_hydro_file_new("seasons.kvf", 0, FALSE, FALSE, &error);
  // Nine records are asked for and four come. Without wrapping, the end of a text file gives NULL,
  // and does so again on a further read; it does not end the program as with a binary file.
  EXPECT_EQ(bedloads(read(f, 9)), (std::vector<double>{100, 200, 300, 400}));
  EXPECT_EQ(bsn_hydro_file_read_record(f), nullptr);
  EXPECT_EQ(f->cursor, nullptr);
  bsn_hydro_file_destroy(f);

  // Errors come with the first read and end the program, with wrapping too.
  write_file("empty.kvf", "");
  expect_fatal(
      [] {
        // Opening succeeds although the file is empty, as its text is not parsed until the first
        // read.
        Bsn_hydro_file *g = bsn_hydro_file_new("empty.kvf", 0, FALSE, TRUE, NULL);
        bsn_hydro_file_read_record(g);
      },
      "^Error: Error 3: bsn-hydro-error-quark: _hydro_read_inline_record: empty.kvf: No river "
      "records found\nExiting program.  \n$");
}

TEST_F(RiverFile, BinaryFilesGiveTheirDaysInHostOrder) {
  for (gint type : {1, 2, 3}) {
    SCOPED_TRACE(type);
    Bsn_hydro_file *f = bsn_hydro_file_new("host.bin", type, FALSE, TRUE, &error);
    ASSERT_NE(f, nullptr);
    // Whichever binary type is asked for, the file is read in host order and the reader reports
    // type 1.
    EXPECT_EQ(f->type, 1);
    ASSERT_NE(bsn_hydro_file_header(f), nullptr);
    EXPECT_EQ(bsn_hydro_file_header(f)->n_samples, 730);
    EXPECT_EQ(f->header_pos, 0);
    // The header takes 16 bytes and the comment "two years" another 9; the first record, to which
    // wrapping returns, follows them.
    EXPECT_EQ(f->data_pos, 16 + 9);
    // Two reads beyond the 730 days must give the first two days again.
    std::vector<Record> got = read(f, 732);
    ASSERT_EQ(got.size(), 732u);
    for (int i = 0; i < 730; ++i) expect_read_back(got[i].get(), year_two[i]);
    expect_read_back(got[730].get(), year_two[0]);
    expect_read_back(got[731].get(), year_two[1]);
    bsn_hydro_file_destroy(f);
  }
  expect_fatal(
      [] {
        Bsn_hydro_file *f = bsn_hydro_file_new("host.bin", 1, FALSE, FALSE, NULL);
        for (int i = 0; i < 730; ++i) bsn_hydro_destroy(bsn_hydro_file_read_record(f));
        // The marker shows that the 730 reads went through and that the next one ended the
        // program.
        fprintf(stderr, "read 730\n");
        bsn_hydro_file_read_record(f);
      },
      "^read 730\nError: Encountered end of file\nExiting program.  \n$");
}

TEST_F(RiverFile, BuffersGiveEachYearsFloods) {
  Bsn_hydro_file *f = bsn_hydro_file_new("host.bin", 1, TRUE, TRUE, &error);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->buf_len, 365);
  EXPECT_EQ(f->n_sig_values, 10);
  // The expected records are those of the first year, the second year and, after wrapping, the
  // first year again. Each year is cut up on its own, so a stretch never runs across the end of a
  // fill.
  std::vector<Record> want = expected_events(0, 365, 10);
  const size_t n_year = want.size();
  ASSERT_LE(n_year, 21u);
  for (Record &a : expected_events(365, 365, 10)) want.push_back(std::move(a));
  for (Record &a : expected_events(0, 365, 10)) want.push_back(std::move(a));
  std::vector<Record> got = read(f, (int)want.size());
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) expect_same(got[i].get(), want[i].get());
  bsn_hydro_file_destroy(f);

  // Ten days and three floods a fill: at most seven records each.
  f = bsn_hydro_file_new("host.bin", 1, TRUE, FALSE, &error);
  // Both settings are made before the first read, so that they already hold for the first fill.
  // The setter returns its reader, which lets the calls nest.
  bsn_hydro_file_set_buffer_length(bsn_hydro_file_set_sig_values(f, 3), 10);
  want = expected_events(0, 10, 3);
  for (Record &a : expected_events(10, 10, 3)) want.push_back(std::move(a));
  // Three floods have at most four stretches around them, so two fills give at most 14 records.
  ASSERT_LE(want.size(), 14u);
  got = read(f, (int)want.size());
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) expect_same(got[i].get(), want[i].get());
  // A fill by hand starts the next stretch.
  Bsn_hydro **buf = bsn_hydro_file_fill_buffer(f);
  EXPECT_EQ(buf, f->buf_set);
  EXPECT_EQ(f->cursor, buf);
  want = expected_events(20, 10, 3);
  for (size_t i = 0; i < want.size(); ++i) expect_same(buf[i], want[i].get());
  EXPECT_EQ(buf[want.size()], nullptr);
  bsn_hydro_file_destroy(f);

  // Without wrapping, the end of the file ends the program.
  expect_fatal(
      [] {
        Bsn_hydro_file *g = bsn_hydro_file_new("host.bin", 1, TRUE, FALSE, NULL);
        // The first fill takes 700 of the 730 days. The second finds only 30 and ends the program
        // instead of returning a short buffer.
        bsn_hydro_file_set_buffer_length(g, 700);
        bsn_hydro_file_fill_buffer(g);
        fprintf(stderr, "filled\n");
        bsn_hydro_file_fill_buffer(g);
      },
      "^filled\nError: Encountered end of the file\nExiting program.  \n$");
}

TEST_F(RiverFile, TheBufferLengthKeepsTheNextRecord) {
  std::vector<Record> want = expected_events(0, 365, 10);
  // The second fill starts at day 365, because the first one had already taken 365 days before the
  // length was changed.
  std::vector<Record> then = expected_events(365, 5, 10);
  Bsn_hydro_file *f = bsn_hydro_file_new("host.bin", 1, TRUE, TRUE, &error);
  expect_same(read(f, 1)[0].get(), want[0].get());
  // A longer buffer moves; the next record is still the second.
  bsn_hydro_file_set_buffer_length(f, 4000);
  expect_same(read(f, 1)[0].get(), want[1].get());
  // A shorter one keeps the records not yet read, then fills with 5 days.
  bsn_hydro_file_set_buffer_length(f, 5);
  EXPECT_EQ(f->buf_len, 5);
  // Two records were read before, so the rest of the first fill is two short of `want`. Only when
  // they are used up does the length of 5 take effect.
  std::vector<Record> rest = read(f, (int)want.size() - 2);
  for (size_t i = 0; i < rest.size(); ++i) expect_same(rest[i].get(), want[i + 2].get());
  std::vector<Record> next = read(f, (int)then.size());
  for (size_t i = 0; i < then.size(); ++i) expect_same(next[i].get(), then[i].get());
  CaptureStderr();
  // A refused value gives a message, leaves the setting as it was and still returns the reader, so
  // nested calls keep working.
  EXPECT_EQ(bsn_hydro_file_set_buffer_length(f, 0), f);
  EXPECT_EQ(bsn_hydro_file_set_sig_values(f, -1), f);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (n >= 1)"));
  EXPECT_EQ(f->buf_len, 5);
  EXPECT_EQ(f->n_sig_values, 10);
  EXPECT_EQ(bsn_hydro_file_set_wrap(f, FALSE)->wrap, FALSE);
  bsn_hydro_file_destroy(f);
}

TEST_F(RiverFile, FilesThatCannotBeReadAreRefusedWhenOpened) {
  // In host order the big-endian header is invalid, or (without a comment)
  // announces records far larger than the file.
  Records three(days(3));
  // The four classes are stored as the bytes 0, 0, 0, 4. Read from the low end they make 4 * 2^24
  // = 67108864, the number in the expected message.
  write_file("big_no_comment.bin", file_bytes(three.a, "", 1, true));
  // The header announces four classes but no record follows it. The refusal has to come at
  // opening, not at the first read.
  write_file("header_only.bin", header_bytes("c", 4, 1, 1, false));
  write_file("empty.bin", "");
  const struct {
    const char *file;
    const char *message;
  } cases[] = {
      {"big.bin",
       "big.bin: Cannot read the header of the river-discharge file in the byte order of this "
       "machine (little-endian)"},
      {"empty.bin",
       "empty.bin: Cannot read the header of the river-discharge file in the byte order of this "
       "machine (little-endian)"},
      {"big_no_comment.bin",
       "big_no_comment.bin: No whole river record of 67108864 grain classes follows the header "
       "of the river-discharge file in the byte order of this machine (little-endian)"},
      {"header_only.bin",
       "header_only.bin: No whole river record of 4 grain classes follows the header of the "
       "river-discharge file in the byte order of this machine (little-endian)"},
  };
  for (const auto &c : cases) {
    // The header is checked the same way with and without a buffer.
    for (gboolean buffered : {0, 1}) {
      EXPECT_EQ(bsn_hydro_file_new(c.file, 1, buffered, TRUE, &error), nullptr);
      expect_error(&error, BSN_HYDRO_ERROR, BSN_HYDRO_ERROR_BAD_HEADER, c.message);
    }
  }
  EXPECT_EQ(bsn_hydro_file_new("missing.bin", 1, FALSE, TRUE, &error), nullptr);
  expect_error(&error, G_FILE_ERROR, G_FILE_ERROR_NOENT, "missing.bin: No such file or directory");
  // A NULL name gives no reader and sets no error, so a caller cannot rely on `error` alone.
  EXPECT_EQ(bsn_hydro_file_new(NULL, 1, FALSE, TRUE, &error), nullptr);
  EXPECT_EQ(error, nullptr);

  g_set_error(&error, G_FILE_ERROR, 1, "before");
  CaptureStderr();
  EXPECT_EQ(bsn_hydro_file_new("host.bin", 1, FALSE, TRUE, &error), nullptr);
  EXPECT_THAT(GetCapturedStderr(),
              HasSubstr("requirement failed : (error == NULL || *error == NULL)"));
}

TEST_F(RiverFile, ExternalAndUnknownReadersReadNothing) {
  // Type 4 opens no file, so a name that does not exist is no error. The reader still keeps its
  // settings, and a read gives NULL.
  Bsn_hydro_file *f = bsn_hydro_file_new("not-a-file", 4, TRUE, TRUE, &error);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(f->fp, nullptr);
  EXPECT_EQ(f->wrap, TRUE);
  EXPECT_EQ(bsn_hydro_file_read_record(f), nullptr);
  EXPECT_EQ(bsn_hydro_file_header(f), nullptr);
  bsn_hydro_file_destroy(f);

  CaptureStderr();
  // An unknown type gives a message and yet a reader, one that reads nothing and has to be
  // destroyed like the others.
  f = bsn_hydro_file_new("host.bin", 7, FALSE, FALSE, &error);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr(": should not be reached\n"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(bsn_hydro_file_read_record(f), nullptr);
  // Destroying returns NULL, so the result can be assigned to the reader's variable, and a NULL
  // reader is accepted.
  EXPECT_EQ(bsn_hydro_file_destroy(f), nullptr);
  EXPECT_EQ(bsn_hydro_file_destroy(NULL), nullptr);
}

TEST_F(RiverFile, StandardInputIsARiverFile) {
  // Text from a file and from a pipe, read from the open stream.
  const std::string text = varrow_test::read_file("seasons.kvf");
  // The fifth read wraps even through a pipe, because a text reader keeps its records in memory
  // and does not go back to the stream.
  for (bool through_pipe : {false, true}) {
    sediment_test::in_child([&] {
      if (through_pipe)
        stdin_from_pipe(text);
      else
        stdin_from_file("seasons.kvf");
      Bsn_hydro_file *f = bsn_hydro_file_new("-", 0, FALSE, TRUE, NULL);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->fp, stdin);
      EXPECT_EQ(bedloads(read(f, 5)), (std::vector<double>{100, 200, 300, 400, 100}));
      bsn_hydro_file_destroy(f);
      // Destroying the reader closes standard input.
      EXPECT_EQ(fcntl(0, F_GETFD), -1);
    });
  }
  // A binary file as standard input wraps like any file.
  sediment_test::in_child([&] {
    stdin_from_file("host.bin");
    Bsn_hydro_file *f = bsn_hydro_file_new("-", 1, FALSE, TRUE, NULL);
    ASSERT_NE(f, nullptr);
    // Read 731 needs a seek back to the first record, which works because standard input is a
    // regular file here.
    std::vector<Record> got = read(f, 731);
    ASSERT_EQ(got.size(), 731u);
    expect_read_back(got[729].get(), year_two[729]);
    expect_read_back(got[730].get(), year_two[0]);
    bsn_hydro_file_destroy(f);
  });
  // Through a pipe it reads to the end, where it cannot start again.
  const std::string bytes = file_bytes(year_two.a, "pipe", 1, false);
  expect_fatal(
      [&] {
        stdin_from_pipe(bytes);
        Bsn_hydro_file *f = bsn_hydro_file_new("-", 1, TRUE, TRUE, NULL);
        // One fill takes all 730 days from the pipe, so the second has to go back to the start and
        // ends the program. The limit of 1000 records stops the loop if it does not; the child
        // would then exit with 0 and the check would fail.
        bsn_hydro_file_set_buffer_length(f, 730);
        std::vector<Bsn_hydro *> got;
        for (Bsn_hydro *a; (a = bsn_hydro_file_read_record(f)) && got.size() < 1000;)
          got.push_back(a);
      },
      "^Error: -: Cannot start again at the first river record of input that cannot be "
      "rewound\nExiting program.  \n$");
  // A header that cannot be read leaves standard input open.
  sediment_test::in_child([] {
    // The nine bytes are fewer than the 16 of a header, so no reader is made. Without a reader
    // nothing takes over the stream, and it stays open for the caller.
    stdin_from_pipe("no header");
    GError *e = NULL;
    EXPECT_EQ(bsn_hydro_file_new("-", 1, FALSE, TRUE, &e), nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code, BSN_HYDRO_ERROR_BAD_HEADER);
    g_error_free(e);
    EXPECT_NE(fcntl(0, F_GETFD), -1);
  });
}

}  // namespace
