// Epochs and the epoch queue: reading both forms of epoch groups, building
// the process queues, and running through epochs to their ends and to
// targets inside them.  The interrupt flags and the log handler are
// process-wide: those cases run in child processes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_test.h"

using namespace process_test;
using varrow_test::read_file;
using varrow_test::write_file;

namespace {

// An epoch group of the new form.
std::string epoch(const std::string &active, const std::string &dt, const std::string &file) {
  // Both active and dt may list several entries split by ";", so one group can describe several
  // epochs.
  return "[epoch]\nactive: " + active + "\ntime step: " + dt + "\nprocess file: " + file + "\n";
}

// An epoch group of the old form.
std::string old_epoch(const std::string &number, const std::string &duration,
                      const std::string &dt, const std::string &file) {
  // This form states no start: it follows from the order of the numbers and the durations of the
  // epochs before.
  return "[epoch]\nnumber: " + number + "\nduration: " + duration + "\ntime step: " + dt +
         "\nprocess file: " + file + "\n";
}

// A process file: the sea level every step, the data dump at each epoch's end.
std::string steps_and_end(const std::string &more = "") {
  // The extra lines go into the sea level group only, which is how the interrupt tests make that
  // process raise a flag.
  return group("sea level", "yes", "always", more) + group("data dump", "yes", "at-end");
}

// Each test writes an initialization file and its process files, reads or builds a queue from
// them, and runs it on cube_. The processes only record what happened to them, so a test compares
// the ages and steps at which they ran, and counts the summaries printed, with a schedule worked
// out by hand.
class Epochs : public RunTest {
 protected:
  // The file a.kvf must exist before any epoch group naming it is read, since reading refuses a
  // process file that it cannot open.
  void SetUp() override {
    RunTest::SetUp();
    write_file("a.kvf", steps_and_end());
  }
  // The queue goes before the base fixture is taken down. It may be NULL here, and tests that
  // destroy it early store the result back in q_ so that it is not destroyed a second time.
  void TearDown() override {
    bsn_epoch_queue_destroy(q_);
    RunTest::TearDown();
  }

  // The epochs of an initialization file (no process queues).
  Bsn_epoch_queue read(const std::string &init, GError **error = NULL) {
    // Each call overwrites basin.init, so a test may read several in turn. The caller owns the
    // queue returned.
    write_file("basin.init", init);
    return bsn_epoch_queue_new("basin.init", dir_.c_str(), error);
  }

  // The error of reading an initialization file; no queue results.
  GError *read_error(const std::string &init) {
    // The caller frees the error returned. Destroying the queue matters only if one came back
    // against expectation.
    GError *error = NULL;
    Bsn_epoch_queue q = read(init, &error);
    EXPECT_EQ(q, nullptr);
    bsn_epoch_queue_destroy(q);
    return error;
  }

  // Builds q_ with its process queues; fails the test on an error.
  void build(const std::string &init) {
    // q_ is overwritten without destroying what it held, so a test that builds again must destroy
    // the first queue itself.
    write_file("basin.init", init);
    GError *error = NULL;
    q_ = bsn_epoch_queue_new_full("basin.init", dir_.c_str(), defs, families, NULL, &error);
    // The message is evaluated only when the check fails, so a NULL error is not dereferenced. A
    // failed assertion leaves this helper alone; the calling test goes on.
    ASSERT_EQ(error, nullptr) << error->message;
    ASSERT_NE(q_, nullptr);
  }

  // Runs to t; what the summaries printed on standard output.
  std::string run_until(double t) {
    ::testing::internal::CaptureStdout();
    bsn_epoch_queue_run_until(q_, cube_, t);
    return ::testing::internal::GetCapturedStdout();
  }

  // Counts the summary tables in captured output by the heading of their first column, which
  // appears once in each table.
  static size_t summaries(const std::string &out) {
    size_t n = 0;
    for (size_t at = out.find("             Name |"); at != std::string::npos;
         at = out.find("             Name |", at + 1))
      ++n;
    return n;
  }

  // The values from "from" up to but not including "to". The slack keeps rounding from adding one
  // more: ten additions of 0.1 give slightly less than 1, which a plain comparison would take as
  // an eleventh value.
  static std::vector<double> range(double from, double to, double step) {
    std::vector<double> v;
    for (double t = from; t < to - 1e-9; t += step) v.push_back(t);
    return v;
  }

  static void expect_near(const std::vector<double> &got, const std::vector<double> &want) {
    // The sizes must agree before the loop, which indexes both vectors by the length of the first.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
  }

  Bsn_epoch_queue q_ = NULL;
};

// ---- Reading -------------------------------------------------------------------

TEST_F(Epochs, NewFormRangesShareOneStepOrTakeOneEach) {
  q_ = read(epoch("0->100; 100->300", "1", "a.kvf"));
  ASSERT_EQ(bsn_epoch_queue_length(q_), 2);
  const Bsn_epoch *a = bsn_epoch_queue_first(q_);
  const Bsn_epoch *b = bsn_epoch_queue_last(q_);
  EXPECT_EQ(bsn_epoch_start(a), 0);
  EXPECT_EQ(bsn_epoch_duration(a), 100);
  EXPECT_EQ(bsn_epoch_start(b), 100);
  EXPECT_EQ(bsn_epoch_duration(b), 200);
  EXPECT_EQ(bsn_epoch_end(b), 300);
  EXPECT_EQ(bsn_epoch_time_step(a), 1);
  EXPECT_EQ(bsn_epoch_time_step(b), 1);
  // Epochs of the new form carry no number and report -1.
  EXPECT_EQ(bsn_epoch_number(a), -1);
  EXPECT_STREQ(bsn_epoch_filename(a), "a.kvf");
  EXPECT_EQ(bsn_epoch_prefix(a), dir_);
  EXPECT_EQ(bsn_epoch_name(a), nullptr);
  // Plain reading checks the process files but builds no process queues; those come with
  // bsn_epoch_queue_new_full.
  EXPECT_EQ(bsn_epoch_proc_queue(a), nullptr);
  q_ = bsn_epoch_queue_destroy(q_);

  // One step per range, with units or without, a trailing ";" adding nothing;
  // groups are sorted by start.
  q_ = read(epoch("1y->2y;2y->3y;", "10d; 1m", "a.kvf") + epoch("0->1", "0.5", "a.kvf"));
  ASSERT_EQ(bsn_epoch_queue_length(q_), 3);
  EXPECT_EQ(bsn_epoch_start(bsn_epoch_queue_nth(q_, 0)), 0);
  EXPECT_EQ(bsn_epoch_time_step(bsn_epoch_queue_nth(q_, 0)), 0.5);
  EXPECT_EQ(bsn_epoch_start(bsn_epoch_queue_nth(q_, 1)), 1);
  // Steps are kept in years: 10d becomes 10/365, and 1m below becomes 1/12.
  EXPECT_DOUBLE_EQ(bsn_epoch_time_step(bsn_epoch_queue_nth(q_, 1)), 10. / 365);
  EXPECT_EQ(bsn_epoch_start(bsn_epoch_queue_nth(q_, 2)), 2);
  EXPECT_DOUBLE_EQ(bsn_epoch_time_step(bsn_epoch_queue_nth(q_, 2)), 1. / 12);
  EXPECT_EQ(bsn_epoch_queue_nth(q_, 3), nullptr);

  // Three steps for two ranges is neither one shared step nor one for each, so the group is
  // refused.
  GError *error = read_error(epoch("0->100; 100->300", "1; 2; 3", "a.kvf"));
  ASSERT_TRUE(g_error_matches(error, BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_TIME_STEP_MISMATCH));
  EXPECT_EQ(error->message, dir_ + "/basin.init: epoch 0 -> 100;100 -> 300: time step: Number of "
                                   "time steps does not match active periods (or scalar)");
  g_error_free(error);
}

TEST_F(Epochs, OldFormEpochsFollowOneAnotherByNumber) {
  q_ = read(old_epoch("2", "20", "5", "a.kvf") + old_epoch("0.9", "10y", "1", "a.kvf") +
            old_epoch("1", "6m", "1m", "a.kvf"));
  ASSERT_EQ(bsn_epoch_queue_length(q_), 3);
  // The groups are written in the order 2, 0.9, 1 and come out as 0, 1, 2, with 0.9 giving number
  // 0. Each start is the sum of the durations before it: 0, then 10, then 10 + 0.5, as 6m is half
  // a year.
  const double starts[] = {0, 10, 10.5}, durations[] = {10, 0.5, 20};
  for (int i = 0; i < 3; ++i) {
    const Bsn_epoch *e = bsn_epoch_queue_nth(q_, i);
    EXPECT_EQ(bsn_epoch_number(e), i);
    EXPECT_DOUBLE_EQ(bsn_epoch_start(e), starts[i]);
    EXPECT_DOUBLE_EQ(bsn_epoch_duration(e), durations[i]);
  }
  // A group of one old-form epoch alone starts at 0.
  Utl_symbol_table *t = utl_symbol_table_new();
  utl_symbol_table_insert(t, "number", "4");
  utl_symbol_table_insert(t, "duration", "5");
  utl_symbol_table_insert(t, "time step", "1");
  utl_symbol_table_insert(t, "process file", "a.kvf");
  // With both number and duration present the group counts as the old form, so this range is
  // passed over: the epoch starts at 0 and lasts 5 years.
  utl_symbol_table_insert(t, "active", "100->200");
  Bsn_epoch_queue one = bsn_epoch_new_from_table(t, NULL);
  ASSERT_EQ(bsn_epoch_queue_length(one), 1);
  EXPECT_EQ(bsn_epoch_number(bsn_epoch_queue_first(one)), 4);
  EXPECT_EQ(bsn_epoch_start(bsn_epoch_queue_first(one)), 0);
  EXPECT_EQ(bsn_epoch_duration(bsn_epoch_queue_first(one)), 5);
  bsn_epoch_queue_destroy(one);
  utl_symbol_table_destroy(t);
}

TEST_F(Epochs, BadGroupsAreRefused) {
  const std::string f = dir_ + "/basin.init: ";
  // Each row pairs an initialization text with the exact error expected, down to the file, the
  // epoch and the label at fault. The first two rows hold only one of number and duration, so they
  // are judged as the new form and reported as missing "active".
  struct Case {
    std::string init;
    GQuark domain;
    int code;
    std::string message;
  } cases[] = {
      {"[epoch]\nnumber: 1\ntime step: 1\nprocess file: a.kvf\n", UTL_SYMBOL_TABLE_ERROR, 0,
       f + "Missing required labels in epoch group\nLabel not found: active"},
      {"[epoch]\nduration: 1\n", UTL_SYMBOL_TABLE_ERROR, 0,
       f + "Missing required labels in epoch group\nLabel not found: active\n"
       "Label not found: time step\nLabel not found: process file"},
      {epoch("0->10", "-1", "a.kvf"), BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_NEGATIVE_TIME_STEP,
       f + "epoch 0 -> 10: time step: Negative time step"},
      {old_epoch("0", "-5y", "1", "a.kvf"), BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_NEGATIVE_DURATION,
       f + "epoch number 0: duration: Negative time step"},
      {epoch("0->10", "0", "a.kvf"), BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_ZERO_TIME_STEP,
       f + "epoch 0 -> 10: time step: Time step of zero years"},
      {old_epoch("0", "5", "0d", "a.kvf"), BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_ZERO_TIME_STEP,
       f + "epoch number 0: time step: Time step of zero years"},
      {epoch("0->10", "1", "none.kvf"), BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_OPEN_FILE,
       f + "epoch 0 -> 10: process file: Could not open epoch file: " + dir_ + "/none.kvf"},
      {epoch("0->10", "1", "sub/none.kvf"), BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_OPEN_FILE,
       f + "epoch 0 -> 10: process file: Could not open epoch file: " + dir_ + "/sub/none.kvf"},
      {epoch("0->10", "1", "."), BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_OPEN_FILE,
       f + "epoch 0 -> 10: process file: Could not open epoch file: " + dir_ + "/."},
      {epoch("10->0", "1", "a.kvf"), UTL_STR_ERROR, UTL_STR_ERROR_BAD_RANGE,
       f + "epoch 10 -> 0: active: Upper bound not greater than lower bound"},
      {epoch("0->10;", "1x", "a.kvf"), UTL_STR_ERROR, UTL_STR_ERROR_BAD_UNIT,
       f + "epoch 0 -> 10: time step: Invalid unit: x"},
      {epoch(";", "1", "a.kvf"), UTL_STR_ERROR, UTL_STR_ERROR_NO_DELIMIT,
       f + "epoch ;: active: Range specifier ('->') not found"},
      {old_epoch("one", "5", "1", "a.kvf"), UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING,
       f + "epoch number one: number: Failed to convert string to double: Invalid argument"},
      {epoch("0->10", "1", "a.kvf") + epoch("10->20", "-2", "a.kvf"), BSN_EPOCH_ERROR,
       BSN_EPOCH_ERROR_NEGATIVE_TIME_STEP, f + "epoch 10 -> 20: time step: Negative time step"},
      // Times must be finite, steps above 0, and an epoch no more than 10^9
      // steps long.
      {epoch("0y -> 100y", "nan", "a.kvf"), BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_NOT_FINITE,
       f + "epoch 0y -> 100y: time step: A time step must be a finite number of years (found "
           "nan)"},
      {epoch("0 -> inf", "1y", "a.kvf"), BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_NOT_FINITE,
       f + "epoch 0 -> inf: active: Times must be finite numbers of years (found 0 and inf)"},
      {old_epoch("1", "nan", "1", "a.kvf"), BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_NOT_FINITE,
       f + "epoch number 1: duration: A duration must be a finite number of years (found nan)"},
      {epoch("0 -> 100", "1e-300", "a.kvf"), BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_TOO_MANY_STEPS,
       f + "epoch 0 -> 100: 100 years at a time step of 1e-300 (1e-300 years) are 1e+302 "
           "steps, more than 1e+09"},
      {epoch("0 -> 1e300", "1y", "a.kvf"), BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_TOO_MANY_STEPS,
       f + "epoch 0 -> 1e300: 1e+300 years at a time step of 1y (1 years) are 1e+300 steps, "
           "more than 1e+09"},
      {epoch("100y -> 500y", "10 q", "a.kvf"), UTL_STR_ERROR, UTL_STR_ERROR_BAD_UNIT,
       f + "epoch 100y -> 500y: time step: Invalid unit: q"},
  };
  for (const Case &c : cases) {
    GError *error = read_error(c.init);
    // The checks below read through the error, so a row that is accepted by mistake has to stop
    // the test here.
    ASSERT_NE(error, nullptr) << c.message;
    EXPECT_EQ(error->domain, c.domain) << c.message;
    EXPECT_EQ(error->code, c.code) << c.message;
    EXPECT_EQ(error->message, c.message);
    g_error_free(error);
  }
  // Checking a process file creates nothing.
  EXPECT_FALSE(g_file_test("sub", G_FILE_TEST_EXISTS));

  GError *error = NULL;
  Bsn_epoch *e = bsn_epoch_new();
  // A refused prefix returns NULL but does not destroy the epoch, which is used again below and
  // destroyed by the test.
  EXPECT_EQ(bsn_epoch_sscan_prefix(e, "/no/such/input", &error), nullptr);
  ASSERT_TRUE(g_error_matches(error, BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_NO_PREFIX));
  EXPECT_STREQ(error->message, "Could not locate prefix directory: /no/such/input");
  g_clear_error(&error);
  // NULL is no error here: the epoch simply has no prefix.
  EXPECT_EQ(bsn_epoch_sscan_prefix(e, NULL, &error), e);
  EXPECT_EQ(bsn_epoch_prefix(e), nullptr);

  // A negative number is kept after its requirement message.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_epoch_sscan_number(e, "-3", &error), e);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("requirement failed : (n >= 0)"),
            std::string::npos);
  EXPECT_EQ(bsn_epoch_number(e), -3);
  bsn_epoch_destroy(e);

  // Unreadable initialization files, and files without epochs.
  EXPECT_EQ(bsn_epoch_queue_new("none.init", dir_.c_str(), &error), nullptr);
  EXPECT_NE(error, nullptr);
  g_clear_error(&error);
  q_ = read("[global]\nmargin name: x\n");
  EXPECT_EQ(bsn_epoch_queue_length(q_), 0);
}

TEST_F(Epochs, FindHoldsTheStartButNotTheEnd) {
  q_ = read(epoch("0->100; 100->300", "1", "a.kvf"));
  const Bsn_epoch *a = bsn_epoch_queue_first(q_);
  const Bsn_epoch *b = bsn_epoch_queue_last(q_);
  EXPECT_EQ(bsn_epoch_queue_find(q_, 0), a);
  EXPECT_EQ(bsn_epoch_queue_find(q_, 99.999), a);
  // The shared bound belongs to the epoch that starts there, so one age never matches two
  // neighbours. The last end, 300, belongs to none.
  EXPECT_EQ(bsn_epoch_queue_find(q_, 100), b);
  EXPECT_EQ(bsn_epoch_queue_find(q_, 300), nullptr);
  EXPECT_EQ(bsn_epoch_queue_find(q_, -1), nullptr);
  double t = 50;
  // 0 means that the time lies in the epoch and 1 that it does not, the sense in which a GLib
  // search function reports a match. A NULL epoch never matches.
  EXPECT_EQ(bsn_epoch_is_in_range(a, &t), 0);
  EXPECT_EQ(bsn_epoch_is_in_range(b, &t), 1);
  EXPECT_EQ(bsn_epoch_is_in_range(NULL, &t), 1);

  // Without an epoch, the number, start and end are the largest values of their types, while
  // duration and step are 0.
  EXPECT_EQ(bsn_epoch_number(NULL), G_MAXINT);
  EXPECT_EQ(bsn_epoch_start(NULL), G_MAXDOUBLE);
  EXPECT_EQ(bsn_epoch_end(NULL), G_MAXDOUBLE);
  EXPECT_EQ(bsn_epoch_duration(NULL), 0);
  EXPECT_EQ(bsn_epoch_time_step(NULL), 0);
  EXPECT_EQ(bsn_epoch_filename(NULL), nullptr);
  EXPECT_EQ(bsn_epoch_queue_find(NULL, 0), nullptr);
  EXPECT_EQ(bsn_epoch_queue_first(NULL), nullptr);
}

TEST_F(Epochs, QueueOperationsAndCopies) {
  Bsn_epoch *e = bsn_epoch_new();
  // The range is given as start and end, so the duration becomes 25 - 10 = 15.
  const double range[] = {10, 25};
  bsn_epoch_set_active_time(e, range);
  bsn_epoch_set_time_step(e, 0.5);
  bsn_epoch_set_filename(e, "a.kvf");
  bsn_epoch_set_prefix(e, "/input");
  epoch_set_name(e, "highstand");
  bsn_epoch_set_number(e, 3);
  EXPECT_EQ(bsn_epoch_set_duration(NULL, 1), nullptr);

  Bsn_epoch *c = bsn_epoch_dup(e);
  EXPECT_STREQ(bsn_epoch_name(c), "highstand");
  EXPECT_EQ(bsn_epoch_number(c), 3);
  EXPECT_EQ(bsn_epoch_start(c), 10);
  EXPECT_EQ(bsn_epoch_duration(c), 15);
  EXPECT_EQ(bsn_epoch_time_step(c), 0.5);
  EXPECT_STREQ(bsn_epoch_filename(c), "a.kvf");
  EXPECT_STREQ(bsn_epoch_prefix(c), "/input");
  // The copy has its own string, so changing or destroying one epoch leaves the other's file name
  // alone.
  EXPECT_NE(bsn_epoch_filename(c), bsn_epoch_filename(e));
  // Copying from NULL changes nothing and returns the destination.
  EXPECT_EQ(bsn_epoch_copy(c, NULL), c);
  EXPECT_EQ(bsn_epoch_dup(NULL), nullptr);

  EXPECT_EQ(varrow_test::printed([c](FILE *fp) { bsn_epoch_fprint(fp, c); }),
            "[Epoch Info]\n"
            "Id           = 3\n"
            "Start        = 10.000000\n"
            "Duration     = 15.000000\n"
            "Time step    = 0.500000  # NOTE: A river file may override this time step!\n"
            "Process file = a.kvf\n");
  bsn_epoch_set_filename(c, NULL);
  EXPECT_NE(varrow_test::printed([c](FILE *fp) { bsn_epoch_fprint(fp, c); })
                .find("Process file = (null)\n"),
            std::string::npos);

  q_ = bsn_epoch_queue_new_empty();
  // From here the queue owns both epochs; the test does not destroy them itself, TearDown does it
  // with q_.
  bsn_epoch_queue_push_tail(q_, e);
  bsn_epoch_queue_push_tail(q_, c);
  // The queue holds the epoch itself and not a copy, so a number changed after the push still
  // shows in the sort below.
  bsn_epoch_set_number(c, 1);
  // The joined queue and q_ are each destroyed later, so they must not end up owning the same
  // epochs.
  Bsn_epoch_queue twice = bsn_epoch_queue_concat(bsn_epoch_queue_dup(q_), q_);
  EXPECT_EQ(bsn_epoch_queue_length(twice), 4);
  EXPECT_EQ(bsn_epoch_queue_concat(twice, NULL), twice);
  // A stable sort by number: the two copies of each keep their order.
  bsn_epoch_queue_order(twice);
  // The numbers stood as 3, 1, 3, 1 before sorting and stand as 1, 1, 3, 3 after it.
  EXPECT_EQ(bsn_epoch_number(bsn_epoch_queue_nth(twice, 0)), 1);
  EXPECT_EQ(bsn_epoch_number(bsn_epoch_queue_nth(twice, 1)), 1);
  EXPECT_EQ(bsn_epoch_number(bsn_epoch_queue_nth(twice, 3)), 3);
  std::string each;
  for (int i = 0; i < 4; ++i) {
    const Bsn_epoch *x = bsn_epoch_queue_nth(twice, i);
    each += varrow_test::printed([x](FILE *fp) { bsn_epoch_fprint(fp, x); });
  }
  EXPECT_EQ(varrow_test::printed([twice](FILE *fp) { bsn_epoch_queue_fprint(fp, twice); }),
            each);
  // An epoch that is popped belongs to the caller, who has to destroy it.
  Bsn_epoch *first = bsn_epoch_queue_pop(twice);
  EXPECT_EQ(bsn_epoch_queue_length(twice), 3);
  bsn_epoch_destroy(first);
  bsn_epoch_queue_destroy(twice);
  EXPECT_EQ(bsn_epoch_queue_pop(NULL), nullptr);
  EXPECT_EQ(bsn_epoch_queue_length(NULL), 0);
}

// ---- Building the process queues --------------------------------------------------

TEST_F(Epochs, EveryEpochGetsTheQueueOfItsProcessFile) {
  write_file("b.kvf", group("river") + group("plume") + group("hypopycnal plume"));
  build(epoch("0->10", "1", "a.kvf") + epoch("10->20", "1", "b.kvf"));
  Bsn_process_queue a = bsn_epoch_proc_queue(bsn_epoch_queue_first(q_));
  Bsn_process_queue b = bsn_epoch_proc_queue(bsn_epoch_queue_last(q_));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The first file activates the sea level and the data dump, the second the river and both
  // plumes.
  EXPECT_EQ(bsn_process_queue_n_active(a), 2);
  EXPECT_EQ(bsn_process_queue_n_active(b), 3);
  // Every active instance of every epoch was initialised at start-up.
  EXPECT_EQ(record().inits, (std::vector<std::string>{"sea level", "data dump", "river", "plume",
                                                      "hypopycnal plume"}));
  char *prefix = bsn_process_prefix(bsn_process_queue_find_nth_obj(b, "river", 0));
  EXPECT_EQ(prefix, dir_);
  // The prefix comes back as a string that the caller must free.
  g_free(prefix);
  Bsn_process *plume = bsn_process_queue_find_nth_obj(b, "plume", 0);
  // The families table ties the hypopycnal plume to the plume, which holds it as a child.
  EXPECT_NE(bsn_process_child(plume, "hypopycnal plume"), nullptr);

  // Copies of built epochs hold copies of their queues.
  Bsn_epoch *c = bsn_epoch_dup(bsn_epoch_queue_last(q_));
  // The copy is destroyed just below while q_ lives on until TearDown, so the two cannot share one
  // process queue.
  EXPECT_EQ(bsn_process_queue_n_active(bsn_epoch_proc_queue(c)), 3);
  bsn_epoch_destroy(c);
}

TEST_F(Epochs, AFailedProcessFileStopsTheBuildAndKeepsTheEpochs) {
  // The hypopycnal plume stands here without the plume it belongs to, which breaks the families
  // table.
  write_file("b.kvf", group("hypopycnal plume"));
  write_file("basin.init", epoch("0->10", "1", "a.kvf") + epoch("10->20", "1", "b.kvf"));
  GError *error = NULL;
  // A failure while building process queues still returns the epochs, so a caller must look at the
  // error and not only at the pointer.
  q_ = bsn_epoch_queue_new_full("basin.init", dir_.c_str(), defs, families, NULL, &error);
  ASSERT_TRUE(g_error_matches(error, BSN_PROCESS_ERROR, BSN_PROCESS_ERROR_FAMILY));
  g_clear_error(&error);
  ASSERT_EQ(bsn_epoch_queue_length(q_), 2);
  EXPECT_NE(bsn_epoch_proc_queue(bsn_epoch_queue_first(q_)), nullptr);
  // Building goes in order: the epoch before the fault has its queue, the one at fault has none.
  EXPECT_EQ(bsn_epoch_proc_queue(bsn_epoch_queue_last(q_)), nullptr);

  EXPECT_FALSE(bsn_epoch_queue_test_run(q_, defs, families, NULL, &error));
  EXPECT_TRUE(g_error_matches(error, BSN_PROCESS_ERROR, BSN_PROCESS_ERROR_FAMILY));
  g_clear_error(&error);
  // The same files pass when no families are given, since there is then no relation to check.
  EXPECT_TRUE(bsn_epoch_queue_test_run(q_, defs, NULL, NULL, &error));
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(bsn_epoch_queue_new_full(NULL, NULL, defs, NULL, NULL, &error), nullptr);
}

TEST_F(Epochs, ProcessFilesAreTakenInsideTheInputDirectory) {
  ASSERT_EQ(g_mkdir("input", 0755), 0);
  write_file("input/basin.init", epoch("0->10", "1", "a.kvf"));
  // This file has one process while the a.kvf outside the directory has two, so the number of
  // active processes tells which of them was read.
  write_file("input/a.kvf", group("river"));
  GError *error = NULL;
  q_ = bsn_epoch_queue_new_full("basin.init", "input", defs, families, NULL, &error);
  ASSERT_EQ(error, nullptr) << error->message;
  EXPECT_EQ(bsn_process_queue_n_active(bsn_epoch_proc_queue(bsn_epoch_queue_first(q_))), 1);
  EXPECT_TRUE(bsn_epoch_queue_test_run(q_, defs, families, NULL, &error));
  EXPECT_EQ(error, nullptr);

  // An absolute process file stays where it is.
  write_file("input/abs.init", epoch("0->10", "1", path("a.kvf")));
  Bsn_epoch_queue abs =
      bsn_epoch_queue_new_full("abs.init", "input", defs, families, NULL, &error);
  ASSERT_EQ(error, nullptr) << error->message;
  // Two active processes show that the absolute path led to the outer a.kvf and was not joined to
  // the input directory.
  EXPECT_EQ(bsn_process_queue_n_active(bsn_epoch_proc_queue(bsn_epoch_queue_first(abs))), 2);
  bsn_epoch_queue_destroy(abs);
}

// A process file must be a text that names a process, and the records of
// an active river's text file must serve the epoch: each fault is the
// file's, found before any process is read (no init runs).
TEST_F(Epochs, AProcessFileThatRunsNothingOrRiverRecordsThatCannotServeAreRefused) {
  // One record per season of the default sediment's four suspended types.
  const auto season = [](const std::string &duration, const std::string &velocity) {
    return "[ 'Season' ]\nDuration: " + duration +
           "\nBedload: 1\nSuspended load concentration: 1, 1, 1, 1\nVelocity: " + velocity +
           "\nWidth: 10\nDepth: 1\n";
  };
  write_file("good.kvf", season("1d", "1"));
  // The fault sits in the second record, so the whole file has to be checked and the error must
  // name that record.
  write_file("backwards.kvf", season("1y", "1") + season("1y", "-2"));
  // A river steps once per record, so a tiny duration multiplies the steps: 10 years at 1e-300
  // years each are 1e+301, far beyond the limit of 1e+09.
  write_file("instant.kvf", season("1y", "1") + season("1e-300y", "1"));
  const auto river = [](const std::string &active, const std::string &file) {
    return group("river", active, "always", "river values: season\nriver file: " + file + "\n");
  };
  // In a refused row, domain and code name the error, and the message needs to hold only its
  // beginning.
  const struct {
    std::string process_file;
    GQuark domain;
    int code;  // -1: the queue is built
    std::string message;  // after "<dir>/b.kvf"
  } cases[] = {
      {river("yes", "good.kvf"), 0, -1, ""},
      // A river that does not run, or one of another kind, is not read here.
      {river("no", "backwards.kvf"), 0, -1, ""},
      {group("river", "yes", "always", "river values: rivulon\nriver file: backwards.kvf\n"), 0,
       -1, ""},
      {"", BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_NO_PROCESS,
       ": The process file holds no group of a process (an epoch that is to run none gives its "
       "processes \"active: no\")"},
      {"# the processes\n[ notes ]\nauthor: me\n", BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_NO_PROCESS,
       ": The process file holds no group of a process"},
      {"[river]\nactive: yes\n\x01\x02", BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_NOT_TEXT,
       ":3: Not a process file: a byte 0x01 that no text holds (a process file is a text of "
       "groups of labels and values)"},
      {river("yes", "backwards.kvf"), BSN_HYDRO_ERROR, BSN_HYDRO_ERROR_BAD_VALUE,
       ": group 'river': " + dir_ +
           "/backwards.kvf (Record 2):FAILED: River velocity > 0 (Velocity: -2)"},
      {river("0->5", "instant.kvf"), BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_TOO_MANY_STEPS,
       ": group 'river': " + dir_ +
           "/instant.kvf (Record 2): Duration: 3.65e-298 days: the epoch 0 -> 10 (10 years) at "
           "a time step of 1e-300 years are 1e+301 steps, more than 1e+09 (the river takes a "
           "step for every record)"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.process_file);
    write_file("b.kvf", k.process_file);
    write_file("basin.init", epoch("0->10", "1", "b.kvf"));
    // The record outlives each round, so it is cleared for the check on inits to speak of this row
    // alone.
    record() = Record();
    GError *error = NULL;
    q_ = bsn_epoch_queue_new_full("basin.init", dir_.c_str(), defs, families, NULL, &error);
    if (k.code < 0) {
      EXPECT_EQ(error, nullptr) << error->message;
      EXPECT_NE(bsn_epoch_proc_queue(bsn_epoch_queue_first(q_)), nullptr);
    } else {
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->domain, k.domain) << error->message;
      EXPECT_EQ(error->code, k.code);
      EXPECT_THAT(error->message, ::testing::StartsWith(dir_ + "/b.kvf" + k.message));
      EXPECT_EQ(bsn_epoch_proc_queue(bsn_epoch_queue_first(q_)), nullptr);
      // The refusal comes before any process is initialised, so there is nothing to undo in the
      // processes.
      EXPECT_TRUE(record().inits.empty());
    }
    g_clear_error(&error);
    // The next round assigns q_ anew, so this queue has to go first.
    q_ = bsn_epoch_queue_destroy(q_);
  }
}

// ---- Running -------------------------------------------------------------------

TEST_F(Epochs, TwoEpochsRunToTheEndEachWithItsStep) {
  write_file("b.kvf", steps_and_end() + group("river"));
  build(epoch("0->10", "1", "a.kvf") + epoch("10->30", "2", "b.kvf"));
  const std::string out = run_until(30);
  // A process that runs always records the age at the start of each step, so the last entry of the
  // first epoch is 9 and not 10. The second epoch gives 10, 12 and so on up to 28.
  std::vector<double> ages = range(0, 10, 1), more = range(10, 30, 2);
  ages.insert(ages.end(), more.begin(), more.end());
  EXPECT_EQ(ages_of("sea level"), ages);
  EXPECT_EQ(ages_of("river"), more);
  std::vector<double> steps(10, 1.);
  // The second epoch covers 20 years at a step of 2, which makes ten more passes.
  steps.insert(steps.end(), 10, 2.);
  EXPECT_EQ(steps_of("sea level"), steps);
  // The dump runs once an epoch's steps are done, so it sees the age at the end: 10 and 30.
  EXPECT_EQ(ages_of("data dump"), (std::vector<double>{10, 30}));
  EXPECT_EQ(summaries(out), 2u);
  EXPECT_NE(out.find("         sea level |          0 |            0 | 00:00:00:00\n"),
            std::string::npos);
  EXPECT_EQ(bsn_cube_age(cube_), 30);
  // Running to a time keeps the finished epochs in the queue, unlike bsn_epoch_queue_run, which
  // removes them.
  EXPECT_EQ(bsn_epoch_queue_length(q_), 2);

  // Nothing is left to run, and nothing runs twice.
  record() = Record();
  EXPECT_EQ(summaries(run_until(30)), 0u);
  EXPECT_EQ(summaries(run_until(40)), 0u);
  EXPECT_TRUE(record().runs.empty());
  EXPECT_EQ(bsn_cube_age(cube_), 30);
}

TEST_F(Epochs, TargetsInsideEpochsRunEachEpochWithinItsOwnRange) {
  build(epoch("0->10; 10->100", "1; 5", "a.kvf"));
  // Past the first epoch's end into the middle of the second.
  std::string out = run_until(12);
  std::vector<double> steps(10, 1.);
  steps.push_back(2);  // the second epoch's step, shortened to the target
  EXPECT_EQ(steps_of("sea level"), steps);
  EXPECT_EQ(ages_of("data dump"), (std::vector<double>{10}));
  // Only the first epoch has ended at age 12; the second gets its dump and summary when it reaches
  // 100.
  EXPECT_EQ(summaries(out), 1u);
  EXPECT_EQ(bsn_cube_age(cube_), 12);

  record() = Record();
  out = run_until(22);
  EXPECT_EQ(ages_of("sea level"), (std::vector<double>{12, 17}));
  // The step shortened to reach 12 does not stick: the epoch goes on with its own step of 5, from
  // 12 and from 17.
  EXPECT_EQ(steps_of("sea level"), (std::vector<double>{5, 5}));
  EXPECT_EQ(summaries(out), 0u);

  record() = Record();
  out = run_until(100);
  // From 22 to 100 are 78 years: fifteen steps of 5 and a last one of 3 make 16 passes.
  EXPECT_EQ(ages_of("sea level").size(), 16u);
  EXPECT_EQ(ages_of("data dump"), (std::vector<double>{100}));
  EXPECT_EQ(summaries(out), 1u);
  EXPECT_EQ(bsn_cube_age(cube_), 100);
}

// A run inside another program logs its summaries at debug level in the
// domain it names, the lines as they would be printed, and prints none.
TEST_F(Epochs, SummariesGoToTheDebugLogOfTheDomainAsked) {
  build(epoch("0->10; 10->30", "1; 2", "a.kvf"));
  ::testing::internal::CaptureStdout();
  // The first epoch is run before the log is asked for, and its printed summary serves as the
  // model for the second epoch's logged one.
  bsn_epoch_queue_run_until(q_, cube_, 10);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(summaries(printed), 1u);

  EXPECT_EQ(bsn_epoch_queue_log_summaries(q_, "host"), q_);
  std::string logged;
  {
    // The capture lasts for this block only, so the comparison below runs after it has ended.
    varrow_test::Capture_log log("host");
    ::testing::internal::CaptureStdout();
    bsn_epoch_queue_run_until(q_, cube_, 30);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    logged = log.text();
  }
  // Each printed line is one debug message ("other: " in the capture).
  std::string expected;
  // Cuts the printed text at each newline, since one message is logged per line, and gives every
  // line the prefix of the capture.
  for (size_t at = 0, end; (end = printed.find('\n', at)) != std::string::npos; at = end + 1)
    expected += "other: " + printed.substr(at, end - at) + "\n";
  EXPECT_EQ(logged, expected);
}

TEST_F(Epochs, TicRunsOneEpochDurationButNeverPastTheEpoch) {
  build(epoch("0->10; 10->30", "1; 2", "a.kvf"));
  // Starting halfway through, a full duration of 10 would lead to age 15; the tic has to stop at
  // the epoch's end, 10.
  bsn_cube_set_age(cube_, 5);
  ::testing::internal::CaptureStdout();
  bsn_epoch_queue_tic(q_, cube_);
  EXPECT_EQ(summaries(::testing::internal::GetCapturedStdout()), 1u);
  EXPECT_EQ(ages_of("sea level"), range(5, 10, 1));
  EXPECT_EQ(ages_of("data dump"), (std::vector<double>{10}));
  EXPECT_EQ(bsn_cube_age(cube_), 10);

  record() = Record();
  ::testing::internal::CaptureStdout();
  bsn_epoch_queue_tic(q_, cube_);
  ::testing::internal::GetCapturedStdout();
  // The age now stands on the second epoch's start, so this tic covers all of its 20 years in
  // steps of 2.
  EXPECT_EQ(ages_of("sea level"), range(10, 30, 2));
  EXPECT_EQ(bsn_cube_age(cube_), 30);

  // No epoch holds the age: nothing runs, the call fails and the step is
  // kept, so that a caller that goes on stepping neither spins at a step of
  // 0 nor loses the step it had.
  record() = Record();
  bsn_cube_set_time_step(cube_, 2);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(bsn_epoch_queue_tic(q_, cube_), nullptr);
  EXPECT_TRUE(record().runs.empty());
  EXPECT_EQ(bsn_cube_age(cube_), 30);
  EXPECT_EQ(bsn_cube_time_step(cube_), 2);
}

TEST_F(Epochs, TenthsAndDaysGiveExactPassCounts) {
  build(epoch("0->1; 1->2", "0.1; 1d", "a.kvf"));
  std::string out = run_until(0.5);
  // Neither 0.1 nor 1/365 is exact in binary, so adding steps can land just short of a target. The
  // counts make sure that no sliver of a step is added as a further pass.
  EXPECT_EQ(ages_of("sea level").size(), 5u);
  EXPECT_EQ(summaries(out), 0u);
  out = run_until(1);
  // The recorded ages carry the rounding of repeated additions, so they are compared with a
  // tolerance, while the age at the epoch's end must be exactly 1.
  expect_near(ages_of("sea level"), range(0, 1, 0.1));
  EXPECT_EQ(ages_of("data dump"), (std::vector<double>{1}));
  EXPECT_EQ(summaries(out), 1u);
  EXPECT_EQ(bsn_cube_age(cube_), 1);

  record() = Record();
  out = run_until(2);
  EXPECT_EQ(ages_of("sea level").size(), 365u);
  // Daily steps; the last one cut to the epoch's end by a rounding's worth.
  for (double dt : steps_of("sea level")) EXPECT_NEAR(dt, 1. / 365, 1e-12);
  EXPECT_EQ(ages_of("data dump"), (std::vector<double>{2}));
  EXPECT_EQ(bsn_cube_age(cube_), 2);
}

TEST_F(Epochs, ThreeEpochsInEitherForm) {
  // Both texts describe the same schedule. The old form lists its groups out of order, so the
  // numbers have to put them right.
  const std::string forms[] = {
      epoch("0->10; 10->20; 20->40", "1; 2; 5", "a.kvf"),
      old_epoch("2", "20", "5", "a.kvf") + old_epoch("0", "10", "1", "a.kvf") +
          old_epoch("1", "10", "2", "a.kvf"),
  };
  for (const std::string &init : forms) {
    record() = Record();
    // The cube is shared by both rounds and would otherwise still stand at 40, where no epoch is
    // left to run.
    bsn_cube_set_age(cube_, 0);
    build(init);
    const std::string out = run_until(40);
    // Passes per epoch: 10 years by 1, 10 years by 2, 20 years by 5.
    EXPECT_EQ(ages_of("sea level").size(), 10u + 5u + 4u);
    EXPECT_EQ(ages_of("data dump"), (std::vector<double>{10, 20, 40}));
    EXPECT_EQ(summaries(out), 3u);
    EXPECT_EQ(bsn_cube_age(cube_), 40);
    q_ = bsn_epoch_queue_destroy(q_);
  }
}

TEST_F(Epochs, RoundingBetweenEpochBoundsLosesNoEpoch) {
  // 0.2 + (0.9 - 0.2) falls one unit short of 0.9.
  build(epoch("0.2->0.9; 0.9->2", "0.1; 0.5", "a.kvf"));
  // The cube has to stand at the first epoch's start, as no epoch holds an age below 0.2.
  bsn_cube_set_age(cube_, 0.2);
  const std::string out = run_until(2);
  // 0.7 years at 0.1 make 7 passes; 1.1 years at 0.5 make two full steps and one of 0.1. Losing
  // the second epoch to rounding would leave only the first 7.
  EXPECT_EQ(ages_of("sea level").size(), 7u + 3u);
  EXPECT_EQ(ages_of("data dump").size(), 2u);
  EXPECT_EQ(summaries(out), 2u);
  EXPECT_EQ(bsn_cube_age(cube_), 2);
}

TEST_F(Epochs, RunTakesEveryEpochOffTheQueue) {
  build(epoch("0->3; 3->5", "1; 1", "a.kvf"));
  ::testing::internal::CaptureStdout();
  bsn_epoch_queue_run(q_, cube_);
  EXPECT_EQ(summaries(::testing::internal::GetCapturedStdout()), 2u);
  EXPECT_EQ(ages_of("sea level"), range(0, 5, 1));
  EXPECT_EQ(ages_of("data dump"), (std::vector<double>{3, 5}));
  EXPECT_EQ(bsn_epoch_queue_length(q_), 0);
  // Two processes in each of two epochs are destroyed by the run itself, ahead of TearDown.
  EXPECT_EQ(record().destroys.size(), 4u);
}

TEST_F(Epochs, RunningToTheAgeOrBeforeItDoesNothing) {
  build(epoch("0->10", "1", "a.kvf"));
  bsn_cube_set_age(cube_, 5);
  in_child([this] {
    // The handler is set for the whole process, hence the child. The pattern allows a single
    // warning: a target equal to the age is silent, and only the earlier target, 2, is reported.
    g_log_set_default_handler(utl_logger, NULL);
    bsn_epoch_queue_run_until(q_, cube_, 5);
    bsn_epoch_queue_run_until(q_, cube_, 2);
    EXPECT_TRUE(record().runs.empty());
    EXPECT_EQ(bsn_cube_age(cube_), 5);
  }, "^Warning: End time less than start time\\.  Exiting without doing anything\\. "
     "\\(2\\.000000<5\\.000000\\)\n$");
}

// ---- Logs, in child processes ------------------------------------------------------

// A river that logs a warning in its own domain on every run.
Bsn_process_info run_logging_river(Bsn_process *p, Bsn_cube *cube) {
  // The process name serves as the log domain, and the age in the text shows which epoch a message
  // came from.
  g_log(p->name.c_str(), G_LOG_LEVEL_WARNING, "ran at %g", bsn_cube_age(cube));
  return {0, 0, 0};
}

// The row of NULLs ends the table.
const Bsn_process_def logging_defs[] = {
    {"river", init_rec, run_logging_river, destroy_rec},
    {NULL, NULL, NULL, NULL},
};

// Each epoch's "logging" holds for its own runs, whichever epoch was read
// last, through every way of running the epochs.
TEST_F(Epochs, EachEpochLogsWithItsOwnSetting) {
  struct Case {
    const char *first, *second;  // "logging" of the two epochs
    // The first epoch covers ages 0 and 1, the second 2 and 3, so the ages logged show whose
    // setting was in force.
    std::vector<std::string> logged;
  } cases[] = {
      {"yes", "no", {"Warning: river: ran at 0", "Warning: river: ran at 1"}},
      {"no", "yes", {"Warning: river: ran at 2", "Warning: river: ran at 3"}},
  };
  enum { kRunUntil, kTic, kRun };
  for (const Case &c : cases) {
    for (int how : {kRunUntil, kTic, kRun}) {
      SCOPED_TRACE(std::string(c.first) + " then " + c.second + ", way " + std::to_string(how));
      in_child([&] {
        g_log_set_default_handler(utl_logger, NULL);
        const std::string river = "[river]\nactive: yes\nrepeat interval: always\nlogging: ";
        write_file("a.kvf", river + c.first + "\n");
        // This file is read last, so a setting shared by all epochs would take its value here and
        // fail one of the two cases.
        write_file("b.kvf", river + c.second + "\n");
        write_file("basin.init", epoch("0->2", "1", "a.kvf") + epoch("2->4", "1", "b.kvf"));
        Bsn_epoch_queue q = bsn_epoch_queue_new_full("basin.init", dir_.c_str(), logging_defs,
                                                     NULL, NULL, NULL);
        // The assertion returns from the lambda only, which ends this child's checks and leaves
        // the other cases to run.
        ASSERT_NE(q, nullptr);
        ::testing::internal::CaptureStdout();
        if (how == kRunUntil) bsn_epoch_queue_run_until(q, cube_, 4);
        // Stepping until no epoch holds the age (bounded, should the end
        // never come).
        if (how == kTic)
          for (int k = 0; k < 10 && bsn_epoch_queue_tic(q, cube_); ++k) continue;
        if (how == kRun) bsn_epoch_queue_run(q, cube_);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(bsn_cube_age(cube_), 4);
        std::vector<std::string> lines = varrow_test::lines_of(read_file("river.log"));
        // The erase below takes two lines and needs at least that many to be there.
        ASSERT_GE(lines.size(), 2u);
        lines.erase(lines.begin(), lines.begin() + 2);  // the two header lines
        EXPECT_EQ(lines, c.logged);
        bsn_epoch_queue_destroy(q);
      });
    }
  }
}

// ---- Interrupt flags, in child processes --------------------------------------------

TEST_F(Epochs, EndRunStopsInsideTheEpochAndBeforeTheNext) {
  // The sea level raises the flag during its third run, at age 2. That step is still completed, so
  // the epoch stops at age 3.
  write_file("a.kvf", steps_and_end("flag: 1\nflag at run: 3\n"));
  write_file("b.kvf", steps_and_end());
  build(epoch("0->10", "1", "a.kvf") + epoch("10->20", "1", "b.kvf"));
  in_child([this] {
    // The epoch's end processes and summary close the interrupted epoch.
    EXPECT_EQ(summaries(run_until(20)), 1u);
    EXPECT_EQ(ages_of("sea level"), range(0, 3, 1));
    EXPECT_EQ(ages_of("data dump"), (std::vector<double>{3}));
    EXPECT_EQ(bsn_cube_age(cube_), 3);
    // Stopping does not clear the request, so the next run below ends before it takes an epoch off
    // the queue.
    EXPECT_TRUE(bsn_signal_is_pending(BSN_SIG_QUIT));
    // The whole run stops too; the epochs not run stay in the queue.
    bsn_epoch_queue_run(q_, cube_);
    EXPECT_EQ(bsn_epoch_queue_length(q_), 2);
    EXPECT_EQ(ages_of("sea level").size(), 3u);
    EXPECT_EQ(bsn_cube_age(cube_), 3);
  });
}

TEST_F(Epochs, NextEpochEndsTheEpochAndTheRunGoesOn) {
  // The flag comes in the third run again, but this one gives up only the rest of the current
  // epoch.
  write_file("a.kvf", steps_and_end("flag: 16\nflag at run: 3\n"));
  write_file("b.kvf", steps_and_end());
  build(epoch("0->10", "1", "a.kvf") + epoch("10->20", "2", "b.kvf"));
  in_child([this] {
    const std::string out = run_until(20);
    std::vector<double> ages = range(0, 3, 1), more = range(10, 20, 2);
    ages.insert(ages.end(), more.begin(), more.end());
    EXPECT_EQ(ages_of("sea level"), ages);
    // The skipped epoch is closed at its own end, 10, and not at 3 where the steps stopped, so the
    // second epoch starts at its proper time.
    EXPECT_EQ(ages_of("data dump"), (std::vector<double>{10, 20}));
    EXPECT_EQ(summaries(out), 2u);
    EXPECT_EQ(bsn_cube_age(cube_), 20);
    // Acting on the request clears it; left pending, it would cut short the second epoch as well.
    EXPECT_FALSE(bsn_signal_is_pending(BSN_SIG_NEXT));
  });
}

TEST_F(Epochs, DumpRunsTheDataDumpOnceAndTheRunGoesOn) {
  // The fourth run, at age 3, raises the flag. The dump's interval of 100 is far longer than the
  // epoch, so its single run at 3 comes from the request.
  write_file("a.kvf", group("sea level", "yes", "always", "flag: 2\nflag at run: 4\n") +
                          group("data dump", "yes", "100"));
  build(epoch("0->10", "1", "a.kvf"));
  in_child([this] {
    run_until(10);
    EXPECT_EQ(ages_of("data dump"), (std::vector<double>{3}));
    // The dump is slipped in between passes and costs none: all ten steps of the epoch still run.
    EXPECT_EQ(ages_of("sea level").size(), 10u);
    EXPECT_FALSE(bsn_signal_is_pending(BSN_SIG_DUMP));
  });
}

}  // namespace
