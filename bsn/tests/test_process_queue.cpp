// Process queues: building from process files, families and checks,
// stepping to a target, the interrupt flags, queries, editing, copies and
// printing.  Log files, log handlers and the interrupt flags are
// process-wide: those cases run in child processes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_test.h"

using namespace process_test;
using varrow_test::read_file;

namespace {

// Most cases describe a process file as text, build q_ from it and step the cube to a target age,
// then compare the shared record() with the expected ages, steps and destroys. q_ belongs to the
// fixture and goes in TearDown; a case that builds again must destroy the old queue first, because
// build() overwrites the pointer.
class Queue : public RunTest {
 protected:
  void TearDown() override {
    // q_ is still NULL in cases that expect an error or use a local queue, so the destroy has to
    // accept NULL.
    bsn_process_queue_destroy(q_);
    RunTest::TearDown();
  }

  // Builds q_ from the text; fails the test on an error.
  void build(const std::string &text) {
    GError *error = NULL;
    q_ = queue_of(text, &error);
    // An ASSERT in a helper leaves the helper alone; the calling case goes on. The message is read
    // just when the check fails, so a NULL error is not dereferenced on success.
    ASSERT_EQ(error, nullptr) << error->message;
    ASSERT_NE(q_, nullptr);
  }

  // The error of building a queue from the text (caller frees); the queue
  // must not be built.
  GError *build_error(const std::string &text) {
    GError *error = NULL;
    Bsn_process_queue q = queue_of(text, &error);
    EXPECT_EQ(q, nullptr);
    // If the queue was built against expectation, the case has already failed, but the queue is
    // still released.
    bsn_process_queue_destroy(q);
    return error;
  }

  // Steps the cube from age 0 with the step dt to t_end.
  void run(double dt, double t_end) {
    // Age and step are set anew, so one case can call this repeatedly. The schedules of the
    // instances are not reset, which makes repetition suitable for instances that run in every
    // pass but not for periodic ones.
    bsn_cube_set_age(cube_, 0);
    bsn_cube_set_time_step(cube_, dt);
    bsn_process_queue_run_until(q_, cube_, t_end);
  }

  Bsn_process_queue q_ = NULL;
};

// ---- Building ----------------------------------------------------------------

TEST_F(Queue, HasOneLinkPerRowInTableOrder) {
  // The file names two rows of the table out of order and one group the table lacks. The unknown
  // group is ignored, and the queue still gets all five rows.
  build(group("data dump") + group("river", "yes", "always", "prefix: /elsewhere\n") +
        group("unknown"));
  ASSERT_EQ(bsn_process_queue_size(q_), 5);
  for (int i = 0; defs[i].name; ++i) {
    EXPECT_EQ(bsn_process_queue_find_position(q_, defs[i].name), i);
    Bsn_process *first = bsn_process_queue_find_nth_obj(q_, defs[i].name, 0);
    ASSERT_NE(first, nullptr) << defs[i].name;
    EXPECT_EQ(bsn_process_queue_find_nth_obj(q_, defs[i].name, 1), nullptr);
    // Rows 1 and 3 are "river" and "data dump", the two groups in the file.
    const bool in_file = i == 1 || i == 3;
    EXPECT_EQ(bsn_process_is_active(first), in_file) << defs[i].name;
    EXPECT_EQ(bsn_process_is_set(first), in_file) << defs[i].name;
  }
  EXPECT_EQ(bsn_process_queue_n_active(q_), 2);
  // A row without a group is not absent: its link holds one inactive instance that was never set.
  // A link counts as absent when it holds no instance at all.
  EXPECT_EQ(bsn_process_queue_n_absent(q_), 0);
  EXPECT_EQ(bsn_process_queue_n_inactive(q_), 3);
  // Table order, not file order, is the order of the inits.
  EXPECT_EQ(record().inits, (std::vector<std::string>{"river", "data dump"}));
  // Every group carries the input directory, whatever the file says.
  char *prefix = bsn_process_prefix(bsn_process_queue_find_nth_obj(q_, "river", 0));
  // The right side is a std::string, so the contents are compared and not the addresses. The
  // returned prefix belongs to the caller.
  EXPECT_EQ(prefix, dir_);
  g_free(prefix);
}

TEST_F(Queue, ThreeRowTableWithTheMiddleProcessAbsent) {
  const Bsn_process_def three[] = {
      {"sea level", init_rec, run_rec, destroy_rec},
      {"river", init_rec, run_rec, destroy_rec},
      {"plume", init_rec, run_rec, destroy_rec},
      {NULL, NULL, NULL, NULL},
  };
  varrow_test::write_file("proc.kvf", group("plume") + group("sea level"));
  GError *error = NULL;
  // The builder takes the length of the table from its closing NULL row. Families and checks are
  // optional and left out here.
  q_ = bsn_process_queue_init("proc.kvf", ".", three, NULL, NULL, &error);
  ASSERT_EQ(error, nullptr);
  EXPECT_EQ(bsn_process_queue_size(q_), 3);
  EXPECT_EQ(bsn_process_queue_n_active(q_), 2);
  EXPECT_EQ(bsn_process_queue_n_absent(q_), 0);
  EXPECT_EQ(bsn_process_queue_n_inactive(q_), 1);
  EXPECT_FALSE(bsn_process_is_active(bsn_process_queue_find_nth_obj(q_, "river", 0)));
  char *names = bsn_process_queue_names(three);
  // The names come from the table alone, in its order and without a queue, as one string for the
  // caller to free.
  EXPECT_STREQ(names, "sea level, river, plume");
  g_free(names);
}

TEST_F(Queue, RepeatedGroupsMakeInstancesTheLastWrittenFirst) {
  build(group("river", "yes", "always", "process tag: first\n") +
        group("river", "yes", "always", "process tag: second\n"));
  Bsn_process *a = bsn_process_queue_find_nth_obj(q_, "river", 0);
  Bsn_process *b = bsn_process_queue_find_nth_obj(q_, "river", 1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(*a->tag, "second");
  EXPECT_EQ(*b->tag, "first");
  EXPECT_EQ(bsn_process_queue_find_nth_obj(q_, "river", 2), nullptr);
  // An index outside the instances gives NULL on either side, including negative ones.
  EXPECT_EQ(bsn_process_queue_find_nth_obj(q_, "river", -1), nullptr);

  run(1, 1);
  ASSERT_EQ(record().runs.size(), 2u);
  EXPECT_EQ(record().runs[0].tag, "second");
  EXPECT_EQ(record().runs[1].tag, "first");

  // The returned array ends with a NULL entry, so its length need not be known. The caller frees
  // the array but not its entries, which are the user data of the instances.
  gpointer *data = bsn_process_queue_obj_data(q_, "River");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[0], a->data);
  EXPECT_EQ(data[1], b->data);
  EXPECT_EQ(data[2], nullptr);
  g_free(data);
  EXPECT_EQ(bsn_process_queue_obj_data(q_, "inflow"), nullptr);
}

// Group names in the file must match a row letter for letter: neither a capital nor a doubled
// space is forgiven, and the rows stay inactive without an error. The lookups in a built queue are
// more lenient and ignore case.
TEST_F(Queue, GroupNamesMatchRowsExactly) {
  build(group("River") + group("sea  level"));
  EXPECT_EQ(bsn_process_queue_n_active(q_), 0);
}

TEST_F(Queue, ActiveLoggingAndIntervalValues) {
  struct Case {
    const char *active, *interval;
    bool is_active;
    double start, stop, period;
  } cases[] = {
      {"yes", "always", true, -G_MAXDOUBLE, G_MAXDOUBLE, -1},
      {"On", "At-End", true, -G_MAXDOUBLE, G_MAXDOUBLE, -2},
      {"oui", "ALWAYS", true, -G_MAXDOUBLE, G_MAXDOUBLE, -1},
      {"10->20", "5", true, 10, 20, 5},
      {"1y6m->3y", "6m", true, 1.5, 3, 0.5},
      {"0 -> 100", "1y", true, 0, 100, 1},
      {"no", "junk", false, -G_MAXDOUBLE, G_MAXDOUBLE, -1},
      {"NON", "5", false, -G_MAXDOUBLE, G_MAXDOUBLE, -1},
  };
  // Units are converted to years: "1y6m->3y" gives a window from 1.5 to 3, and "6m" a period of
  // 0.5. For the inactive groups the interval is not taken from the file, so "junk" is no error
  // and the period stays -1, while the tag is still read.
  for (const Case &c : cases) {
    record() = Record();
    build(group("river", c.active, c.interval, "process tag: t\n"));
    Bsn_process *p = bsn_process_queue_find_nth_obj(q_, "river", 0);
    EXPECT_EQ(bsn_process_is_active(p), c.is_active) << c.active;
    EXPECT_EQ(p->start, c.start) << c.active;
    EXPECT_EQ(p->stop, c.stop) << c.active;
    EXPECT_DOUBLE_EQ(bsn_process_interval(p), c.period) << c.interval;
    EXPECT_EQ(*p->tag, "t");
    // An inactive group is kept as it is: no init, no log.
    EXPECT_EQ(record().inits.size(), c.is_active ? 1u : 0u) << c.active;
    EXPECT_EQ(bsn_process_is_set(p), c.is_active ? 1 : 0) << c.active;
    // build() does not release the previous queue, so it goes here before the next case.
    q_ = bsn_process_queue_destroy(q_);
  }
}

TEST_F(Queue, AtEndInstancesRunOnlyAtTheEnd) {
  build(group("river", "yes", "at-end") + group("sea level"));
  run(1, 3);
  EXPECT_TRUE(ages_of("river").empty());
  // Passes take place at the start of each step, so a run to 3 in steps of 1 has passes at 0, 1
  // and 2. The target age has no pass of its own, which is why the at-end run is recorded at 3.
  EXPECT_EQ(ages_of("sea level"), (std::vector<double>{0, 1, 2}));
  bsn_process_queue_run_at_end(q_, cube_);
  EXPECT_EQ(ages_of("river"), (std::vector<double>{3}));
  EXPECT_EQ(ages_of("sea level").size(), 3u);
}

TEST_F(Queue, PeriodicInstancesRunEveryPeriod) {
  build(group("river", "yes", "2.5") + group("sea level", "yes", "1y"));
  run(0.5, 6);
  // The first run comes after one full period and not at age 0. Age 6 is the target and gets no
  // pass, so the yearly instance stops at 5.
  EXPECT_EQ(ages_of("river"), (std::vector<double>{2.5, 5}));
  EXPECT_EQ(ages_of("sea level"), (std::vector<double>{1, 2, 3, 4, 5}));
}

TEST_F(Queue, BadGroupsAreScanErrorsAndBuildNoQueue) {
  struct Case {
    std::string text;
    GQuark domain;
    int code;
    const char *message;
    std::vector<std::string> destroyed;
  } cases[] = {
      {"[river]\nactive: yes\nrepeat interval: always\n", UTL_SYMBOL_TABLE_ERROR, 0,
       "proc.kvf: Process scan error (river): Label not found: logging", {}},
      {"[river]\nactive: yes\n", UTL_SYMBOL_TABLE_ERROR, 0,
       "proc.kvf: Process scan error (river): Label not found: logging\n"
       "Label not found: repeat interval",
       {}},
      {group("river", "5->1"), UTL_STR_ERROR, UTL_STR_ERROR_BAD_RANGE,
       "proc.kvf: Process scan error (river): active: Upper bound not greater than lower bound",
       {}},
      {group("river", "maybe"), UTL_STR_ERROR, UTL_STR_ERROR_NO_DELIMIT,
       "proc.kvf: Process scan error (river): active: Range specifier ('->') not found", {}},
      {group("river", "yes", "3w"), UTL_STR_ERROR, UTL_STR_ERROR_BAD_UNIT,
       "proc.kvf: Process scan error (river): repeat interval: Invalid unit: w", {}},
      {group("river", "yes", "0"), BSN_PROCESS_ERROR, BSN_PROCESS_ERROR_INTERVAL,
       "proc.kvf: Process scan error (river): repeat interval: Repeat interval of zero years: 0",
       {}},
      {group("river", "yes", "0y"), BSN_PROCESS_ERROR, BSN_PROCESS_ERROR_INTERVAL,
       "proc.kvf: Process scan error (river): repeat interval: Repeat interval of zero years: "
       "0y",
       {}},
      // The instances made so far, and the one whose init failed, are
      // destroyed; so is every queue built before the failure.
      {group("plume") + group("plume", "yes", "always", "fail: dry\n") +
           group("sea level"),
       G_FILE_ERROR, G_FILE_ERROR_FAILED, "proc.kvf: Process scan error (plume): Refused: dry",
       {"plume", "sea level"}},
      {group("river", "yes", "nan"), BSN_PROCESS_ERROR, BSN_PROCESS_ERROR_INTERVAL,
       "proc.kvf: Process scan error (river): repeat interval: A repeat interval must be a "
       "finite number of years above 0: nan",
       {}},
  };
  // Each text has to give the exact domain, code and message. The message is built up from the
  // file name, the process and the label, while domain and code stay those of the original cause,
  // so callers can still tell the errors apart.
  for (const Case &c : cases) {
    record() = Record();
    GError *error = build_error(c.text);
    ASSERT_NE(error, nullptr) << c.message;
    EXPECT_EQ(error->domain, c.domain) << c.message;
    EXPECT_EQ(error->code, c.code) << c.message;
    EXPECT_STREQ(error->message, c.message);
    EXPECT_EQ(record().destroys, c.destroyed) << c.message;
    // Equal counts show that what was set up before the failure has been destroyed again, once for
    // each init.
    EXPECT_EQ(record().destroys.size(), record().inits.size()) << c.message;
    g_error_free(error);
  }

  GError *error = NULL;
  // A file that cannot be read is reported in the same way: no queue, and an error for the caller
  // to free.
  EXPECT_EQ(bsn_process_queue_init("missing.kvf", ".", defs, NULL, NULL, &error), nullptr);
  ASSERT_NE(error, nullptr);
  g_error_free(error);
}

TEST_F(Queue, ScanOfAMissingGroupGivesOneInactiveInstance) {
  Utl_key_file *kf = utl_key_file_scan_text(group("river").c_str(), NULL);
  Bsn_process *tmpl = bsn_process_create("plume", init_rec, run_parent, destroy_rec);
  GError *error = NULL;
  // The scan returns a list even though it also sets an error, so the caller has to release both.
  // The list and the instances in it are freed separately.
  GList *list = bsn_process_scan(kf, tmpl, &error);
  ASSERT_EQ(g_list_length(list), 1u);
  EXPECT_FALSE(bsn_process_is_active(static_cast<Bsn_process *>(list->data)));
  ASSERT_TRUE(g_error_matches(error, BSN_PROCESS_ERROR, BSN_PROCESS_ERROR_NOT_FOUND));
  EXPECT_STREQ(error->message, "Process scan error (plume): Process not found: plume");
  g_clear_error(&error);
  bsn_process_destroy(static_cast<Bsn_process *>(list->data));
  g_list_free(list);

  // A link forgives the missing group.
  Bsn_process_link *link = bsn_process_link_new("plume", init_rec, run_parent, destroy_rec, kf,
                                                &error);
  // The link keeps the single inactive instance and drops the error for the missing group. This is
  // how a process file may leave out rows of the table.
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(g_list_length(link->obj), 1u);
  bsn_process_link_destroy(link);
  link = bsn_process_link_new("river", init_rec, run_rec, destroy_rec, kf, &error);
  EXPECT_TRUE(bsn_process_is_active(static_cast<Bsn_process *>(link->obj->data)));
  bsn_process_link_destroy(link);

  bsn_process_destroy(tmpl);
  utl_key_file_destroy(kf);
}

// ---- Families ------------------------------------------------------------------

TEST_F(Queue, ChildrenRunOnlyWhenTheirParentRunsThem) {
  build(group("plume") + group("hypopycnal plume"));
  Bsn_process *plume = bsn_process_queue_find_nth_obj(q_, "plume", 0);
  Bsn_process *hypo = bsn_process_queue_find_nth_obj(q_, "hypopycnal plume", 0);
  EXPECT_EQ(bsn_process_child(plume, "hypopycnal plume"), hypo);
  // There are two passes with two runs each. The child has a row of its own in the queue, but it
  // is passed over there, otherwise there would be six runs and not four.
  run(1, 2);
  EXPECT_EQ(ages_of("hypopycnal plume"), (std::vector<double>{0, 1}));
  EXPECT_EQ(record().lent.size(), 2u);
  ASSERT_EQ(record().runs.size(), 4u);
  EXPECT_EQ(record().runs[0].name, "plume");
  EXPECT_EQ(record().runs[1].name, "hypopycnal plume");
  // Families are set once, however often they are asked for.
  EXPECT_TRUE(bsn_process_queue_set_families(q_, families, NULL));
  EXPECT_EQ(plume->children.size(), 1u);
}

TEST_F(Queue, AnActiveChildNeedsAnActiveParent) {
  // A parent whose group is missing and one that is switched off are treated alike, down to the
  // same message.
  for (const std::string &parent : {std::string(), group("plume", "no")}) {
    GError *error = build_error(parent + group("hypopycnal plume"));
    ASSERT_TRUE(g_error_matches(error, BSN_PROCESS_ERROR, BSN_PROCESS_ERROR_FAMILY));
    EXPECT_STREQ(error->message,
                 "proc.kvf: Child process has a missing or inactive parent\n"
                 "Missing plume needed by hypopycnal plume");
    g_error_free(error);
  }
  // An inactive child, or a parent alone, is fine.
  build(group("hypopycnal plume", "no"));
  q_ = bsn_process_queue_destroy(q_);
  build(group("plume"));
}

TEST_F(Queue, AnExpiredChildLeavesItsParent) {
  build(group("plume") + group("hypopycnal plume", "0->1"));
  run(1, 4);
  // The window includes its stop, so the child runs at 0 and 1 and is expired at 2. It is then
  // destroyed, which removes it from the parent's children and leaves its link empty, while the
  // parent goes on to 4.
  EXPECT_EQ(ages_of("hypopycnal plume"), (std::vector<double>{0, 1}));
  EXPECT_EQ(ages_of("plume").size(), 4u);
  EXPECT_TRUE(bsn_process_queue_find_nth_obj(q_, "plume", 0)->children.empty());
  EXPECT_EQ(bsn_process_queue_n_absent(q_), 1);
}

// ---- Running -------------------------------------------------------------------

TEST_F(Queue, RunsWholeStepsAndAShortLastOne) {
  build(group("sea level"));
  run(1, 10.5);
  // There are eleven passes: ten whole steps from 0 to 9 and one from 10 that is cut to 0.5 to end
  // exactly on the target. The cube has its step of 1 back afterwards, so the cut does not carry
  // over to the next run.
  EXPECT_EQ(ages_of("sea level"), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(steps_of("sea level").back(), 0.5);
  EXPECT_EQ(bsn_cube_age(cube_), 10.5);
  EXPECT_EQ(bsn_cube_time_step(cube_), 1);

  // A target at or before the age changes nothing.
  record() = Record();
  bsn_process_queue_run_until(q_, cube_, 10.5);
  bsn_process_queue_run_until(q_, cube_, 3);
  EXPECT_TRUE(record().runs.empty());
  EXPECT_EQ(bsn_cube_age(cube_), 10.5);
}

// Adding 0.1 ten times in doubles gives slightly less than 1, so a plain comparison with the
// target would allow an eleventh, tiny step. The count must be exact, and the age must equal the
// target itself and not merely come close.
TEST_F(Queue, RoundingNeverAddsAPass) {
  build(group("sea level"));
  struct Case {
    double dt, t_end;
    size_t passes;
  } cases[] = {{0.1, 1, 10}, {1. / 365, 1, 365}, {0.1, 0.3, 3}, {1. / 365, 10, 3650},
               {0.7, 2.1, 3}};
  for (const Case &c : cases) {
    record() = Record();
    run(c.dt, c.t_end);
    EXPECT_EQ(record().runs.size(), c.passes) << c.dt << " to " << c.t_end;
    EXPECT_EQ(bsn_cube_age(cube_), c.t_end);
    EXPECT_EQ(bsn_cube_time_step(cube_), c.dt);
  }
}

TEST_F(Queue, GoesOnToTheTargetWhenTheRiverShortensTheLastStep) {
  build(group("river", "yes", "always", "record length: 0.5\n") + group("sea level"));
  run(1, 0.9);
  // The sea level runs before the river in each step.
  EXPECT_EQ(ages_of("sea level"), (std::vector<double>{0, 0.5}));
  // The first step is cut from 1 to 0.9 to meet the target. The sea level sees that value because
  // it runs first; then the river shortens the step to 0.5. From age 0.5 the remaining step is
  // 0.4.
  const std::vector<double> steps = steps_of("sea level");
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_DOUBLE_EQ(steps[0], 0.9);
  EXPECT_DOUBLE_EQ(steps[1], 0.4);
  EXPECT_DOUBLE_EQ(bsn_cube_age(cube_), 0.9);
  EXPECT_EQ(bsn_cube_time_step(cube_), 1);
}

TEST_F(Queue, AShortenedStepHoldsForItsOwnStepAlone) {
  // A river whose only run, at age 0, cuts its step to half a year: the
  // steps after it are whole years again, the last one cut at the target.
  build(group("river", "0->0", "always", "record length: 0.5\n") + group("sea level"));
  run(1, 3);
  EXPECT_EQ(ages_of("river"), (std::vector<double>{0}));
  // The window "0->0" holds age 0 alone. The river cuts that first step to 0.5, and whole steps
  // from there lead to 1.5 and 2.5, where 0.5 is left to reach 3. The sea level runs before the
  // river and so records 1 for the first step, not 0.5.
  EXPECT_EQ(ages_of("sea level"), (std::vector<double>{0, 0.5, 1.5, 2.5}));
  EXPECT_EQ(steps_of("sea level"), (std::vector<double>{1, 1, 1, 0.5}));
  EXPECT_EQ(bsn_cube_age(cube_), 3);
  EXPECT_EQ(bsn_cube_time_step(cube_), 1);
}

TEST_F(Queue, ExpiredInstancesAreDestroyedAtTheFirstStepPastTheirStop) {
  build(group("river", "0->5") + group("sea level", "2->3"));
  run(1, 8);
  EXPECT_EQ(ages_of("river"), (std::vector<double>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(ages_of("sea level"), (std::vector<double>{2, 3}));
  // The order is that of expiry, not of the table: the sea level stops at 3 and goes in the pass
  // at 4, the river stops at 5 and goes in the pass at 6.
  EXPECT_EQ(record().destroys, (std::vector<std::string>{"sea level", "river"}));
  EXPECT_EQ(bsn_process_queue_find_nth_obj(q_, "river", 0), nullptr);
  EXPECT_EQ(bsn_process_queue_n_absent(q_), 2);
}

TEST_F(Queue, ANonPositiveStepStopsTheRun) {
  build(group("sea level"));
  in_child([this] {
    g_log_set_default_handler(utl_logger, NULL);
    // A step of 0 would never reach the target, so the run has to end with a warning instead of
    // looping. No pass is made, and the age stays at 0.
    run(0, 5);
    EXPECT_TRUE(record().runs.empty());
    EXPECT_EQ(bsn_cube_age(cube_), 0);
  }, "^Warning: Time step of 0 years does not advance the run; stopped at 0.000000 years.\n$");
}

TEST_F(Queue, RunProcessNowAndOnePass) {
  build(group("data dump", "yes", "100") + group("sea level", "5->6"));
  // Running by name ignores case and schedule: the data dump runs at once although its period is
  // 100. A name the queue lacks does nothing.
  bsn_process_queue_run_process_now(q_, "Data Dump", cube_);
  bsn_process_queue_run_process_now(q_, "inflow", cube_);
  EXPECT_EQ(ages_of("data dump").size(), 1u);
  bsn_cube_set_age(cube_, 5);
  // A single pass runs what is due at the present age and leaves the age alone. The data dump is
  // not due at 5, so its count stays at one.
  bsn_process_queue_run(q_, cube_);
  EXPECT_EQ(bsn_cube_age(cube_), 5);
  EXPECT_EQ(ages_of("sea level"), (std::vector<double>{5}));
  EXPECT_EQ(ages_of("data dump").size(), 1u);
}

// ---- Interrupt flags, in child processes -----------------------------------------

TEST_F(Queue, EndRunFlagStopsAfterTheStepAndStaysPending) {
  build(group("sea level", "yes", "always", "flag: 1\nflag at run: 3\n") + group("data dump"));
  in_child([this] {
    run(1, 10);
    // The flag goes up in the third run, at age 2. The step is still completed: the data dump,
    // further down the table, runs at 2 as well, and the age moves on to 3.
    EXPECT_EQ(ages_of("sea level"), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(ages_of("data dump"), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(bsn_cube_age(cube_), 3);
    EXPECT_TRUE(bsn_signal_is_pending(BSN_SIG_QUIT));
    // Pending before the first step: no step at all.
    record() = Record();
    // The flag is left pending on purpose of the next run: a caller that steps through several
    // targets would otherwise carry on with the following one.
    bsn_process_queue_run_until(q_, cube_, 10);
    EXPECT_TRUE(record().runs.empty());
    EXPECT_EQ(bsn_cube_age(cube_), 3);
    EXPECT_TRUE(bsn_signal_is_pending(BSN_SIG_QUIT));
  });
}

TEST_F(Queue, NextEpochFlagJumpsToTheTargetAndIsCleared) {
  build(group("sea level", "yes", "always", "flag: 16\nflag at run: 2\n"));
  in_child([this] {
    run(1, 10);
    // The flag is raised in the second run, at age 1. No further pass follows, and the age is set
    // straight to the target of 10.
    EXPECT_EQ(ages_of("sea level"), (std::vector<double>{0, 1}));
    EXPECT_EQ(bsn_cube_age(cube_), 10);
    EXPECT_FALSE(bsn_signal_is_pending(BSN_SIG_NEXT));
    // When the flag is already up before the first step, the whole stretch from 10 to 20 is
    // skipped. It is cleared each time, so one request skips one target.
    bsn_signal_set(BSN_SIG_NEXT);
    bsn_process_queue_run_until(q_, cube_, 20);
    EXPECT_EQ(ages_of("sea level").size(), 2u);
    EXPECT_EQ(bsn_cube_age(cube_), 20);
    EXPECT_FALSE(bsn_signal_is_pending(BSN_SIG_NEXT));
  });
}

TEST_F(Queue, DumpFlagRunsTheDataDumpNowAndIsCleared) {
  build(group("sea level", "yes", "always", "flag: 2\nflag at run: 2\n") +
        group("data dump", "yes", "100"));
  in_child([this] {
    run(1, 4);
    // The flag is raised at age 1 and the dump is made at that same age, before the cube moves on,
    // although the period of 100 is far from due.
    EXPECT_EQ(ages_of("data dump"), (std::vector<double>{1}));
    EXPECT_FALSE(bsn_signal_is_pending(BSN_SIG_DUMP));
    EXPECT_EQ(bsn_cube_age(cube_), 4);
    // Cleared also when there is no data dump to run.
    bsn_process_queue_delete(q_, "data dump");
    bsn_signal_set(BSN_SIG_DUMP);
    bsn_process_queue_run_until(q_, cube_, 5);
    EXPECT_FALSE(bsn_signal_is_pending(BSN_SIG_DUMP));
  });
}

// ---- Logs, in child processes -------------------------------------------------------

Bsn_process_info run_talker(Bsn_process *p, Bsn_cube *) {
  // One run uses three ways out: a line to the "stdout" log, a warning and a critical message. The
  // process name is the log domain, which is how GLib finds the handler installed for that
  // instance.
  utl_print_log("stdout", "step of %s", p->name.c_str());
  g_log(p->name.c_str(), G_LOG_LEVEL_WARNING, "low discharge");
  g_log(p->name.c_str(), G_LOG_LEVEL_CRITICAL, "no mouth");
  return {0, 0, 0};
}

const Bsn_process_def talkers[] = {
    {"river", init_rec, run_talker, destroy_rec},
    {"sea level", init_rec, run_talker, destroy_rec},
    {NULL, NULL, NULL, NULL},
};

TEST_F(Queue, LoggingInstancesWriteTheirLogFileAndStandardError) {
  in_child(
      [this] {
        varrow_test::write_file("proc.kvf", "[river]\nactive: yes\nlogging: yes\n"
                                            "repeat interval: always\n");
        Bsn_process_queue q =
            bsn_process_queue_init("proc.kvf", ".", talkers, NULL, NULL, NULL);
        ASSERT_NE(q, nullptr);
        bsn_cube_set_time_step(cube_, 1);
        bsn_process_queue_run_until(q, cube_, 1);
        // The file is read while the queue is still alive, so its lines must have been written out
        // without waiting for the close.
        const std::vector<std::string> lines = varrow_test::lines_of(read_file("river.log"));
        ASSERT_EQ(lines.size(), 5u);
        // The search is tied to position 0, so this tests how the line begins; the rest of the two
        // header lines varies from run to run.
        EXPECT_EQ(lines[0].rfind("# Creation data : ", 0), 0u);
        EXPECT_EQ(lines[1].rfind("# Log code      : ", 0), 0u);
        // The printed line goes to the file and is missing from standard error, whereas the
        // warning and the critical message must appear in both.
        EXPECT_EQ(lines[2], "stdout : step of river");
        EXPECT_EQ(lines[3], "Warning: river: low discharge");
        EXPECT_EQ(lines[4], "river: no mouth");
        EXPECT_FALSE(g_file_test("sea_level.log", G_FILE_TEST_EXISTS));
        bsn_process_queue_destroy(q);
      },
      "^      0 years \\[ Running process: river                    \\]\r"
      "Warning: river: low discharge\nriver: no mouth\n$");
}

// The verbosity governs the terminal, not the log file a process was asked
// to write: at verbosity 0 the file holds the process's messages, warnings
// and errors and standard error holds nothing of them (debug lines go to
// neither).
TEST_F(Queue, ALoggingInstanceWritesItsFileWhateverTheVerbosity) {
  in_child(
      [this] {
        utl_set_verbosity_level(0);
        varrow_test::write_file("proc.kvf", "[river]\nactive: yes\nlogging: yes\n"
                                            "repeat interval: always\n");
        Bsn_process_queue q =
            bsn_process_queue_init("proc.kvf", ".", talkers, NULL, NULL, NULL);
        ASSERT_NE(q, nullptr);
        bsn_cube_set_time_step(cube_, 1);
        bsn_process_queue_run_until(q, cube_, 1);
        g_log("river", G_LOG_LEVEL_MESSAGE, "discharge %d m^3/s", 300);
        // A debug message is sent to show that it is dropped. The six lines are the two of the
        // header, three from the run and the message about the discharge.
        g_log("river", G_LOG_LEVEL_DEBUG, "a model's own detail");
        bsn_process_queue_destroy(q);
        const std::vector<std::string> lines = varrow_test::lines_of(read_file("river.log"));
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[2], "stdout : step of river");
        EXPECT_EQ(lines[3], "Warning: river: low discharge");
        EXPECT_EQ(lines[4], "river: no mouth");
        EXPECT_EQ(lines[5], "river: discharge 300 m^3/s");
      },
      "^$");
}

TEST_F(Queue, QuietInstancesStillShowTheirErrors) {
  auto body = [this] {
    varrow_test::write_file("proc.kvf", group("sea level"));
    Bsn_process_queue q = bsn_process_queue_init("proc.kvf", ".", talkers, NULL, NULL, NULL);
    bsn_cube_set_time_step(cube_, 1);
    // What the run prints on "stdout", and its warning, go nowhere.
    bsn_process_queue_run_until(q, cube_, 1);
    // Standard error is compared in the parent, but the file check happens in this child. Leaving
    // with status 2 makes the case fail, since status 1 is the one expected.
    if (g_file_test("sea_level.log", G_FILE_TEST_EXISTS)) exit(2);
    // A fatal message of a quiet process is shown before the end.
    g_log("sea level", G_LOG_LEVEL_ERROR, "sea-level file ends at %d years", 100);
    bsn_process_queue_destroy(q);
  };
  EXPECT_EXIT(body(), ::testing::ExitedWithCode(1),
              "^      0 years \\[ Running process: sea level                \\]\r"
              "sea level: no mouth\n"
              "Error: sea level: sea-level file ends at 100 years\n"
              "Exiting program.  \n$");
}

// The log files this process holds open.
size_t open_log_files() {
  // On Linux each entry of this directory is a link from an open descriptor to its file. If the
  // directory cannot be opened the count is 0, so a check for 0 means something only beside one
  // that finds 1.
  GDir *dir = g_dir_open("/proc/self/fd", 0, NULL);
  size_t n = 0;
  while (const char *fd = dir ? g_dir_read_name(dir) : NULL) {
    char *target = g_file_read_link((std::string("/proc/self/fd/") + fd).c_str(), NULL);
    if (target && g_str_has_suffix(target, ".log")) ++n;
    g_free(target);
  }
  if (dir) g_dir_close(dir);
  return n;
}

// What reached the default handler: messages of domains without a handler.
std::vector<std::string> &unhandled() {
  // The static list is created on first use and lasts for the whole process, so the log callback,
  // which gets no pointer to it, and the test see the same one.
  static std::vector<std::string> v;
  return v;
}

void collect_unhandled(const char *domain, GLogLevelFlags, const char *message, gpointer) {
  // GLib passes a NULL domain for messages without one, and a std::string must not be built from
  // NULL.
  unhandled().push_back(std::string(domain ? domain : "") + ": " + message);
}

TEST_F(Queue, LogHandlersAndStreamsGoWithTheQueue) {
  in_child([] {
    g_log_set_default_handler(collect_unhandled, NULL);
    varrow_test::write_file("proc.kvf", "[river]\nactive: yes\nlogging: yes\n"
                                        "repeat interval: always\n" + group("sea level"));
    constexpr int n = 40;
    size_t logs = 0;
    // A handler left behind by one queue would take the later "after" messages, and a stream left
    // open would raise the count of log files. Repeating the cycle makes a leftover from any round
    // visible.
    for (int k = 0; k < n; ++k) {
      Bsn_process_queue q = bsn_process_queue_init("proc.kvf", ".", talkers, NULL, NULL, NULL);
      ASSERT_NE(q, nullptr);
      if (k == 0) logs = open_log_files();  // the river's log is open from here on
      g_log("river", G_LOG_LEVEL_MESSAGE, "inside %d", k);
      g_log("sea level", G_LOG_LEVEL_MESSAGE, "inside %d", k);
      bsn_process_queue_destroy(q);
      // No handler of a destroyed queue is left to take these.
      g_log("river", G_LOG_LEVEL_MESSAGE, "after %d", k);
      g_log("sea level", G_LOG_LEVEL_MESSAGE, "after %d", k);
    }
    // Each round contributes its two "after" messages and nothing else, which makes 80. The
    // "inside" ones must have been taken by the handlers of the living queue, for the logging
    // process and the quiet one alike.
    ASSERT_EQ(unhandled().size(), 2u * n);
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(unhandled()[2 * k], "river: after " + std::to_string(k));
      EXPECT_EQ(unhandled()[2 * k + 1], "sea level: after " + std::to_string(k));
    }
    // The log file of the last queue, written while it lived, and closed
    // with every queue.
    const std::vector<std::string> lines = varrow_test::lines_of(read_file("river.log"));
    // Two header lines and one message remain after 40 rounds, so each new queue starts the file
    // afresh. Just the last round's message is left.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "river: inside " + std::to_string(n - 1));
    EXPECT_EQ(logs, 1u);
    EXPECT_EQ(open_log_files(), 0u);
  });
}

// The queues of a run's epochs live side by side and share a process's log
// file: it stays open while one of them holds it and closes with the last,
// also when a queue fails to build after its logging instance opened it.
TEST_F(Queue, TheLastQueueThatLogsUnderANameClosesItsFile) {
  in_child([] {
    const std::string river = "[river]\nactive: yes\nlogging: yes\nrepeat interval: always\n";
    varrow_test::write_file("one.kvf", river);
    varrow_test::write_file("two.kvf", river + "[river]\nactive: yes\nlogging: yes\n"
                                                "repeat interval: always\nprocess tag: b\n");
    // The river comes first in the table and has opened its log by the time the init of the sea
    // level fails. The count of 0 shows that the failed build closes it again.
    varrow_test::write_file("bad.kvf",
                            river + group("sea level", "yes", "always", "fail: on purpose\n"));
    GError *error = NULL;
    EXPECT_EQ(bsn_process_queue_init("bad.kvf", ".", talkers, NULL, NULL, &error), nullptr);
    g_clear_error(&error);
    EXPECT_EQ(open_log_files(), 0u) << "a queue that failed to build";

    Bsn_process_queue first = bsn_process_queue_init("one.kvf", ".", talkers, NULL, NULL, NULL);
    Bsn_process_queue second = bsn_process_queue_init("two.kvf", ".", talkers, NULL, NULL, NULL);
    Bsn_process_queue copy = bsn_process_queue_dup(second);
    ASSERT_TRUE(first && second && copy);
    // The first queue, both instances of the second and their copies all log under the name
    // "river", yet a single descriptor is open: the file is shared by name and not opened per
    // instance.
    EXPECT_EQ(open_log_files(), 1u);
    bsn_process_queue_destroy(first);
    bsn_process_queue_destroy(second);
    EXPECT_EQ(open_log_files(), 1u) << "the copy still holds it";
    // The copy's instance writes on where the others wrote.
    bsn_process_install_log_handler(bsn_process_queue_find_nth_obj(copy, "river", 0));
    g_log("river", G_LOG_LEVEL_MESSAGE, "from the copy");
    const std::vector<std::string> lines = varrow_test::lines_of(read_file("river.log"));
    // The header stands there once although several queues used the file. Opening it again for
    // each of them would have started it anew.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "river: from the copy");
    bsn_process_queue_destroy(copy);
    EXPECT_EQ(open_log_files(), 0u) << "the last one closed it";
  });
}

// ---- Checks -----------------------------------------------------------------------

TEST_F(Queue, ItemAndFamilyFlags) {
  build(group("plume") + group("hypopycnal plume", "yes", "5") +
        group("river", "yes", "always", "process tag: a\n") +
        group("river", "no", "always", "process tag: b\n"));
  // Bit 1 stands for a single instance and bit 2 for an active one; bit 4 goes with an interval of
  // always, so the plume has it and its child with a period of 5 does not. The river has two
  // instances and loses bit 1, but one active instance is enough for bit 2. An unknown name gives
  // 0.
  EXPECT_EQ(bsn_process_queue_check_item(q_, "plume"), 1 | 2 | 4);
  EXPECT_EQ(bsn_process_queue_check_item(q_, "hypopycnal plume"), 1 | 2);
  EXPECT_EQ(bsn_process_queue_check_item(q_, "river"), 2 | 4);
  EXPECT_EQ(bsn_process_queue_check_item(q_, "sea level"), 1 | 4);
  EXPECT_EQ(bsn_process_queue_check_item(q_, "inflow"), 0);
  EXPECT_EQ(bsn_process_queue_check_family(q_, "plume", "hypopycnal plume"),
            1 | 2 | 4 | 8 | 16 | 32 | 64 | 128);
  EXPECT_EQ(bsn_process_queue_check_family(q_, "river", "sea level"), 2 | 4 | 8 | 64 | 128);
  // Without a child the result is just the parent's own item flags, the same as the check of the
  // single item.
  EXPECT_EQ(bsn_process_queue_check_family(q_, "river", NULL), 2 | 4);
  EXPECT_EQ(bsn_process_queue_item_interval(q_, "plume"), G_MAXDOUBLE);

  ::testing::internal::CaptureStderr();
  // A missing parent name counts as a caller's mistake: besides the 0, a diagnostic is written to
  // standard error, which is captured here to keep it out of the test output.
  EXPECT_EQ(bsn_process_queue_check_family(q_, NULL, "plume"), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("requirement failed : (parent_name)"), std::string::npos);
  EXPECT_NE(err.find("should not be reached"), std::string::npos);
}

TEST_F(Queue, ValidationListsEveryFailedRequirement) {
  build(group("plume") + group("river") + group("river") + group("data dump", "yes", "10"));
  // A row without a second name checks one process, and a row with two names checks a parent and
  // child. The flags of a row must all be met, and the row without names ends the table.
  const Bsn_process_check pass[] = {{"plume", NULL, 1 | 2 | 4}, {"plume", "river", 8 | 128},
                                    {NULL, NULL, 0}};
  GError *error = NULL;
  EXPECT_TRUE(bsn_process_queue_validate(q_, pass, &error));
  EXPECT_TRUE(bsn_process_queue_validate(q_, NULL, &error));
  EXPECT_EQ(error, nullptr);

  const Bsn_process_check fail[] = {{"river", NULL, 1 | 2},
                                    {"plume", "sea level", 16 | 64},
                                    {"sea level", NULL, 4 | 2},
                                    {"data dump", NULL, 4},
                                    {NULL, NULL, 0}};
  EXPECT_FALSE(bsn_process_queue_validate(q_, fail, &error));
  ASSERT_TRUE(g_error_matches(error, BSN_PROCESS_ERROR, BSN_PROCESS_ERROR_CHECK));
  // Flags that are met leave no line: the river is active, so just its uniqueness is reported. A
  // family check is reported under the parent's name. Flag 4 has no text of its own, so the
  // failure of the data dump shows the name alone.
  EXPECT_STREQ(error->message,
               "Failed requirement: Process is unique: river\n"
               "Failed requirement: Child process is active: plume\n"
               "Failed requirement: Process is active: sea level\n"
               "Failed requirement: data dump");
  // The same table passed above. It fails now because the error from the previous call is still
  // set, so the error has to be cleared between validations.
  EXPECT_FALSE(bsn_process_queue_validate(q_, pass, &error));
  g_clear_error(&error);

  // A check table given to the builder stops it.
  varrow_test::write_file("proc.kvf", group("plume"));
  // The file has no river group, so the river is inactive and lacks flag 2. The builder then gives
  // back the error and no queue.
  const Bsn_process_check need_river[] = {{"river", NULL, 2}, {NULL, NULL, 0}};
  EXPECT_EQ(bsn_process_queue_init("proc.kvf", ".", defs, families, need_river, &error),
            nullptr);
  EXPECT_TRUE(g_error_matches(error, BSN_PROCESS_ERROR, BSN_PROCESS_ERROR_CHECK));
  g_clear_error(&error);
}

TEST(ProcessFlags, TextsAndRenderedLines) {
  const struct {
    int flag;
    const char *text;
  } texts[] = {{1, "Process is unique"},
               {2, "Process is active"},
               {4, NULL},
               {8, "Parent process is active"},
               {16, "Child process is active"},
               {32, "Parent process is unique"},
               {64, "Child process is unique"},
               {128, "Parent and child process have same interval"},
               {0, NULL},
               {3, NULL},
               {256, NULL}};
  // A text exists for single known flags only: the combination 3, the unknown 256 and 0 all give
  // NULL, as does 4.
  for (const auto &t : texts) EXPECT_STREQ(bsn_process_flag_str(t.flag), t.text) << t.flag;

  const struct {
    int flags;
    const char *label, *name, *text;
  } lines[] = {
      {3, "Failed requirement", "plume",
       "Failed requirement: Process is unique: plume\n"
       "Failed requirement: Process is active: plume"},
      {8 | 128, NULL, "plume", "Parent process is active: plume\n"
                               "Parent and child process have same interval: plume"},
      {16, "Failed", NULL, "Failed: Child process is active"},
      {0, "Failed", "plume", NULL},
  };
  // Each flag gets a line of its own, lowest first. Label and name are both optional and leave no
  // stray separator when missing. With no flags the result is NULL rather than an empty string,
  // which g_free accepts.
  for (const auto &l : lines) {
    char *s = bsn_process_render_flag_str(l.flags, l.label, l.name);
    EXPECT_STREQ(s, l.text) << l.flags;
    g_free(s);
  }
}

// ---- Activation, editing and copies ------------------------------------------------

TEST_F(Queue, ActivationByNameAllAndJust) {
  build(group("river") + group("plume") + group("sea level", "no"));
  // The state is written as one digit per row in table order: sea level, river, plume, data dump,
  // hypopycnal plume.
  auto active = [this] {
    std::string s;
    for (int i = 0; defs[i].name; ++i)
      s += bsn_process_is_active(bsn_process_queue_find_nth_obj(q_, defs[i].name, 0)) ? '1' : '0';
    return s;
  };
  EXPECT_EQ(active(), "01100");
  bsn_process_queue_deactivate(q_, "RIVER");
  EXPECT_EQ(active(), "00100");
  bsn_process_queue_activate(q_, "<ALL>");
  EXPECT_EQ(active(), "11111");
  // "<just>" sets the named process and gives all others the opposite state. Activating just the
  // plume therefore switches the rest off, and deactivating just the data dump switches the rest
  // on, giving 11101.
  bsn_process_queue_activate(q_, "<just>plume");
  EXPECT_EQ(active(), "00100");
  bsn_process_queue_deactivate(q_, "<Just>data dump");
  EXPECT_EQ(active(), "11101");
  bsn_process_queue_set_active(q_, "no such process", FALSE);
  EXPECT_EQ(active(), "11101");
  // Activated, but never set: the sea-level instance does not run.
  run(1, 1);
  EXPECT_TRUE(ages_of("sea level").empty());
  EXPECT_EQ(ages_of("river").size(), 1u);
}

TEST_F(Queue, EditingLinks) {
  q_ = bsn_process_queue_new();
  EXPECT_EQ(bsn_process_queue_size(q_), 0);
  // Pushing a table row adds a link without instances, which is the one counted as absent below.
  // The links built from the key file hold an instance each, and of these the plume alone is
  // active because the text has no other group.
  bsn_process_queue_push(q_, defs[1]);
  Utl_key_file *kf = utl_key_file_scan_text(group("plume").c_str(), NULL);
  bsn_process_queue_append(q_, bsn_process_link_new("plume", init_rec, run_parent, destroy_rec,
                                                    kf, NULL));
  bsn_process_queue_prepend(q_, bsn_process_link_new("sea level", init_rec, run_rec,
                                                     destroy_rec, kf, NULL));
  // The position counts from 0, so the data dump goes between the sea level in front and the
  // river.
  bsn_process_queue_insert(q_, bsn_process_link_new("data dump", init_rec, run_rec,
                                                    destroy_rec, kf, NULL), 1);
  bsn_process_queue_append(q_, NULL);
  bsn_process_queue_append(NULL, NULL);
  // The links were filled when they were made and do not need the key file any more.
  utl_key_file_destroy(kf);
  EXPECT_EQ(bsn_process_queue_size(q_), 4);
  EXPECT_EQ(bsn_process_queue_find_position(q_, "sea level"), 0);
  EXPECT_EQ(bsn_process_queue_find_position(q_, "data dump"), 1);
  EXPECT_EQ(bsn_process_queue_find_position(q_, "river"), 2);
  EXPECT_EQ(bsn_process_queue_find_position(q_, "plume"), 3);
  EXPECT_EQ(bsn_process_queue_n_absent(q_), 1);
  EXPECT_EQ(bsn_process_queue_n_active(q_), 1);
  bsn_process_queue_delete(q_, "data dump");
  // Deleting a name that is not in the queue is ignored, so the size drops by one and not by two.
  bsn_process_queue_delete(q_, "inflow");
  EXPECT_EQ(bsn_process_queue_size(q_), 3);
  EXPECT_EQ(bsn_process_queue_find(q_, "data dump"), nullptr);
  EXPECT_EQ(bsn_process_queue_find_position(q_, NULL), -1);
  EXPECT_EQ(bsn_process_queue_find_position(NULL, "river"), -1);
  EXPECT_EQ(bsn_process_queue_names(NULL), nullptr);
}

TEST_F(Queue, CopiesFormTheirOwnFamiliesAndDoNotRunWithoutUserData) {
  build(group("plume") + group("hypopycnal plume"));
  EXPECT_EQ(bsn_process_queue_dup(NULL), nullptr);
  // Copying from NULL leaves the destination as it is and returns it.
  EXPECT_EQ(bsn_process_queue_copy(q_, NULL), q_);
  Bsn_process_queue d = bsn_process_queue_dup(q_);
  ASSERT_EQ(bsn_process_queue_size(d), 5);
  Bsn_process *plume = bsn_process_queue_find_nth_obj(d, "plume", 0);
  Bsn_process *hypo = bsn_process_queue_find_nth_obj(d, "hypopycnal plume", 0);
  EXPECT_NE(plume, bsn_process_queue_find_nth_obj(q_, "plume", 0));
  // Inside a copied queue the family is formed anew among the copies. Copying a single process
  // differs: that copy joins the family of the original, which would tie the two queues together
  // here.
  EXPECT_EQ(plume->children, std::vector<Bsn_process *>{hypo});
  EXPECT_EQ(hypo->parents, std::vector<Bsn_process *>{plume});
  EXPECT_TRUE(bsn_process_is_active(plume));
  EXPECT_EQ(plume->data, nullptr);
  // Active but unset is the state of every copy whose source had been set: the user data does not
  // come along, so the instance cannot run until it has been through init.
  EXPECT_EQ(bsn_process_is_set(plume), 0);

  // The original may go first; the copies, never set, do not run.
  bsn_process_queue_destroy(q_);
  q_ = d;
  run(1, 1);
  EXPECT_TRUE(record().runs.empty());
  Bsn_process_queue e = bsn_process_queue_copy(NULL, q_);
  // The extra link makes six, and after the copy there are five again, so copying replaces the
  // contents of the destination instead of adding to them. Copying a queue onto itself has to
  // leave it whole.
  bsn_process_queue_push(e, defs[0]);
  bsn_process_queue_copy(e, q_);
  EXPECT_EQ(bsn_process_queue_size(e), 5);
  EXPECT_EQ(bsn_process_queue_copy(e, e), e);
  bsn_process_queue_destroy(e);
}

// ---- Printing --------------------------------------------------------------------

TEST_F(Queue, SummaryHasARowPerInstance) {
  // Rows are printed per instance and not per link, so the two rivers make six rows out of five
  // links. Inactive instances are listed as well, and a NULL queue prints nothing, not even the
  // heading.
  build(group("river") + group("river") + group("plume"));
  EXPECT_EQ(varrow_test::printed([this](FILE *fp) { bsn_process_queue_summary(fp, q_); }),
            "              Name | Mass Added | Mass Removed | Time\n"
            "         sea level |          0 |            0 | 00:00:00:00\n"
            "             river |          0 |            0 | 00:00:00:00\n"
            "             river |          0 |            0 | 00:00:00:00\n"
            "             plume |          0 |            0 | 00:00:00:00\n"
            "         data dump |          0 |            0 | 00:00:00:00\n"
            "  hypopycnal plume |          0 |            0 | 00:00:00:00\n");
  EXPECT_EQ(varrow_test::printed([](FILE *fp) { bsn_process_queue_summary(fp, NULL); }), "");
}

TEST_F(Queue, DescriptionCountsTheLinks) {
  build(group("river"));
  const std::string text =
      varrow_test::printed([this](FILE *fp) { bsn_process_queue_fprint(fp, q_); });
  // The beginning of the text is fixed here, with the counts first and then the blocks of the
  // instances in table order. The four rows without a group count as inactive, not as absent.
  EXPECT_EQ(text.rfind("[Process queue info]\n"
                       "No. of processes = 5\n"
                       "No. active       = 1\n"
                       "No. inactive     = 4\n"
                       "No. absent       = 0\n"
                       "[Process info]\n"
                       "name          = sea level\n",
                       0),
            0u);
  size_t n = 0;
  // Searching on from one character past the last match counts the blocks: five, one for each
  // instance, whether active or not.
  for (size_t at = text.find("[Process info]"); at != std::string::npos;
       at = text.find("[Process info]", at + 1))
    ++n;
  EXPECT_EQ(n, 5u);
}

}  // namespace
