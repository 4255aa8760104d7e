// Process instances: schedules, windows, families, keyed data, copies,
// descriptions and mass tracking.  Mass tracking reads the environment and
// writes a process-wide stream, and verbosity is process-wide: those cases
// run in child processes.
#include <gtest/gtest.h>
#include <math.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "process_test.h"

using namespace process_test;
using varrow_test::read_file;

namespace {

// Instances from make() end up active, set and listed in made_, so TearDown destroys them.
// run_at() then moves the cube through a list of ages and reads back which of them led to a run.
// The callbacks write to one shared record(), so a case that checks runs has to clear it after
// earlier activity. A case that calls bsn_process_create itself must also destroy the instance
// itself.
class Process : public RunTest {
 protected:
  // The instances are destroyed before the base class tears down its own state. made_ may hold
  // parents, children and copies in any order, because destroying an instance unlinks it from its
  // relatives.
  void TearDown() override {
    for (Bsn_process *p : made_) bsn_process_destroy(p);
    RunTest::TearDown();
  }

  // An active, set process of the test table's first row with this interval.
  Bsn_process *make(const char *name = "sea level", double interval = BSN_PROCESS_ALWAYS,
                    Bsn_process_run_func run = run_rec) {
    Bsn_process *p = bsn_process_create(name, init_rec, run, destroy_rec);
    p->active = 1;
    p->interval = interval;
    // The first due age is the interval itself and not 0: a period of 100 first falls due at 100.
    p->next_event = {interval};
    // Without this call the instance would stay unset, and an unset instance does not run even
    // when active. It is given neither a key file nor an error to fill in.
    bsn_process_init(p, NULL, NULL);
    made_.push_back(p);
    return p;
  }

  // Runs p at each age in turn; the ages at which it ran.
  std::vector<double> run_at(Bsn_process *p, const std::vector<double> &ages) {
    // Ages are looked up by name, and many cases reuse the name "sea level", so runs left from an
    // earlier call would be counted here too.
    record() = Record();
    for (double age : ages) {
      bsn_cube_set_age(cube_, age);
      // A pass in which the process is not due also returns TRUE; FALSE is kept for runs that went
      // wrong.
      EXPECT_TRUE(bsn_process_run(p, cube_));
    }
    return ages_of(p->name);
  }

  // Both ends are included. The 1e-9 lets the last value in when repeated addition lands slightly
  // above it; every(0, 630, 30) gives 22 ages, from 0 to 630.
  static std::vector<double> every(double from, double to, double step) {
    std::vector<double> v;
    for (double t = from; t <= to + 1e-9; t += step) v.push_back(t);
    return v;
  }

  std::vector<Bsn_process *> made_;
};

// A created process has the interval -1, which already counts as always, and an open window. It
// lacks two things before it can run: being active and having been through init.
TEST_F(Process, NewProcessIsInactiveUnsetAndRunsNothing) {
  Bsn_process *p = bsn_process_create("river", init_rec, run_rec, destroy_rec);
  EXPECT_EQ(bsn_process_interval(p), -1);
  EXPECT_TRUE(bsn_process_interval_is_always(p));
  EXPECT_EQ(p->start, -G_MAXDOUBLE);
  EXPECT_EQ(p->stop, G_MAXDOUBLE);
  EXPECT_FALSE(bsn_process_is_active(p));
  EXPECT_EQ(bsn_process_is_set(p), 0);
  EXPECT_EQ(bsn_process_user_data(p), nullptr);
  EXPECT_EQ(bsn_process_prefix(p), nullptr);
  EXPECT_TRUE(bsn_process_run(p, cube_));
  // Activating does not call init: an unset process never runs.
  bsn_process_activate(p);
  EXPECT_TRUE(bsn_process_run(p, cube_));
  EXPECT_TRUE(bsn_process_run_now(p, cube_));
  EXPECT_TRUE(record().runs.empty());
  EXPECT_TRUE(record().inits.empty());
  EXPECT_EQ(bsn_process_run_count(p), 0);
  bsn_process_destroy(p);

  // NULL is accepted throughout: running it succeeds without doing anything, and the getters
  // return zero values. The interval of NULL is 0, unlike the -1 of a new process.
  EXPECT_TRUE(bsn_process_run(NULL, cube_));
  EXPECT_TRUE(bsn_process_run_now(NULL, cube_));
  EXPECT_EQ(bsn_process_name(NULL), nullptr);
  EXPECT_EQ(bsn_process_interval(NULL), 0);
  EXPECT_FALSE(bsn_process_error(NULL));
}

// The special intervals are recognised by range, not by exact value. The cases agree with rounding
// to the nearest whole number: -0.6 and -1.2 count as -1 (always), -1.6 and -2.4 as -2 (at end),
// while -0.4 and -3 belong to neither class and act as periods.
TEST_F(Process, IntervalClassesAreRanges) {
  struct Case {
    double interval;
    bool always, at_end;
    size_t runs_in_three_steps;
  } cases[] = {
      {-1, true, false, 3},   {-1.2, true, false, 3},  {-0.6, true, false, 3},
      {-2, false, true, 0},   {-2.4, false, true, 0},  {-1.6, false, true, 0},
      {-3, false, false, 3},  // a period that is always due
      {-0.4, false, false, 3}, {1, false, false, 2},  {5, false, false, 0},
  };
  // Each case needs a fresh instance because running moves the schedule on. With ages 0, 1 and 2 a
  // period of 1 is due at 1 and 2, hence two runs, and a period of 5 is not reached.
  for (const Case &c : cases) {
    Bsn_process *p = make("sea level", c.interval);
    EXPECT_EQ(bsn_process_interval_is_always(p), c.always) << c.interval;
    EXPECT_EQ(bsn_process_interval_is_at_end(p), c.at_end) << c.interval;
    EXPECT_EQ(run_at(p, {0, 1, 2}).size(), c.runs_in_three_steps) << c.interval;
  }
}

// Start and stop both belong to the window, so 100 and 200 run while 99.5 and 200.5 do not. Expiry
// follows the same rule: an instance is expired strictly after its stop, otherwise its last
// permitted run would be lost.
TEST_F(Process, WindowHoldsBothBounds) {
  Bsn_process *p = make();
  p->start = 100;
  p->stop = 200;
  EXPECT_EQ(run_at(p, {99.5, 100, 150, 200, 200.5}), (std::vector<double>{100, 150, 200}));
  EXPECT_FALSE(bsn_process_is_expired(p, 200));
  EXPECT_TRUE(bsn_process_is_expired(p, 200.5));
}

TEST_F(Process, PeriodicProcessRunsWhenTheRoundedScheduleIsDue) {
  Bsn_process *p = make("sea level", 100);
  EXPECT_EQ(bsn_process_next_event(p), 100);
  // The ages come in steps of 30, so each run happens at the first age at or past a multiple of
  // 100: 100 is met at 120, 200 at 210, 300 exactly at 300. The delay does not build up: had the
  // run at 120 set the next due age to 220, the next run would be at 240 instead of 210.
  EXPECT_EQ(run_at(p, every(0, 630, 30)),
            (std::vector<double>{120, 210, 300, 420, 510, 600}));
  EXPECT_EQ(bsn_process_next_event(p), 700);
  EXPECT_EQ(bsn_process_run_count(p), 6);

  // A due age off the grid is honoured once, and then the schedule returns to multiples of the
  // period. Asking at 640 comes too early and must leave 650 in place, or the next check would
  // fail.
  bsn_process_set_next_event(p, 650);
  EXPECT_FALSE(bsn_process_is_on(p, 640));
  EXPECT_TRUE(bsn_process_is_on(p, 650));  // advances without running
  EXPECT_EQ(bsn_process_next_event(p), 800);  // 650 rounds up to 700
  EXPECT_EQ(bsn_process_run_count(p), 6);
}

// The ordinary run and the run at the end exclude each other: an at-end instance ignores the
// first, an always instance ignores the second, and an inactive one ignores both. Each of these
// refusals still returns TRUE.
TEST_F(Process, InactiveAndAtEndProcessesDoNotRunOnTheirSchedule) {
  Bsn_process *off = make();
  bsn_process_deactivate(off);
  EXPECT_TRUE(run_at(off, {0, 1}).empty());
  EXPECT_FALSE(bsn_process_is_on(off, 0));

  Bsn_process *at_end = make("sea level", BSN_PROCESS_AT_END);
  at_end->start = 100;  // the window does not bind at-end processes
  EXPECT_TRUE(run_at(at_end, {0, 1}).empty());
  // The cube is at age 1 here, well before the start of 100, and the instance still runs.
  EXPECT_TRUE(bsn_process_run_at_end(at_end, cube_));
  EXPECT_EQ(ages_of("sea level").size(), 1u);

  // The at-end run above is on record and would spoil the check for no runs below.
  record() = Record();
  Bsn_process *always = make();
  EXPECT_TRUE(bsn_process_run_at_end(always, cube_));
  bsn_process_set_inactive(at_end);
  EXPECT_TRUE(bsn_process_run_at_end(at_end, cube_));
  EXPECT_TRUE(record().runs.empty());
}

// Once it has a parent, an instance no longer runs by itself, neither on its schedule nor at the
// end. The parent decides when it runs, even at an age when its own schedule is not due.
TEST_F(Process, ChildRunsOnlyThroughItsParentButKeepsItsSchedule) {
  Bsn_process *parent = make("plume", BSN_PROCESS_ALWAYS, run_parent);
  Bsn_process *child = make("hypopycnal plume", 10, run_child);
  Bsn_process *at_end_child = make("data dump", BSN_PROCESS_AT_END);
  EXPECT_EQ(bsn_process_append_child(parent, child), parent);
  bsn_process_append_child(parent, at_end_child);
  EXPECT_FALSE(bsn_process_is_parent(child));
  EXPECT_TRUE(bsn_process_is_parent(parent));
  // The lookup ignores case and searches children only, so asking the child for its parent's name
  // finds nothing.
  EXPECT_EQ(bsn_process_child(parent, "HYPOPYCNAL Plume"), child);
  EXPECT_EQ(bsn_process_child(parent, "inflow"), nullptr);
  EXPECT_EQ(bsn_process_child(child, "plume"), nullptr);

  EXPECT_TRUE(run_at(child, {10}).empty());
  // The run was withheld, yet the due age moved from 10 to 20. The schedule of a child goes on as
  // if it had run.
  EXPECT_EQ(bsn_process_next_event(child), 20);
  EXPECT_TRUE(bsn_process_run_at_end(at_end_child, cube_));
  EXPECT_TRUE(record().runs.empty());

  // The parent lends itself to each child for the length of its run.
  bsn_cube_set_age(cube_, 10);
  // At age 10 the child's next due age is already 20 and the other child is an at-end instance,
  // yet both run because the parent calls them. The list of loans names just the child made with
  // run_child.
  EXPECT_TRUE(bsn_process_run(parent, cube_));
  EXPECT_EQ(record().lent, (std::vector<std::string>{"hypopycnal plume"}));
  EXPECT_EQ(ages_of("hypopycnal plume"), (std::vector<double>{10}));
  EXPECT_EQ(ages_of("data dump"), (std::vector<double>{10}));
  // The loan must be gone once the run is over, or a child could reach its parent's data outside
  // the parent's run.
  EXPECT_EQ(bsn_process_use(child, loan_key()), nullptr);

  EXPECT_EQ(bsn_process_append_child(NULL, child), nullptr);
}

TEST_F(Process, ArrayRunsInOrder) {
  GPtrArray *a = g_ptr_array_new();
  // An empty array counts as success.
  EXPECT_TRUE(bsn_process_array_run(a, cube_));
  g_ptr_array_add(a, make("river"));
  g_ptr_array_add(a, make("sea level"));
  EXPECT_TRUE(bsn_process_array_run(a, cube_));
  ASSERT_EQ(record().runs.size(), 2u);
  EXPECT_EQ(record().runs[0].name, "river");
  EXPECT_EQ(record().runs[1].name, "sea level");
  // TRUE frees the pointer storage of the array. No element free function was set, so the
  // instances stay alive and TearDown destroys them through made_.
  g_ptr_array_free(a, TRUE);
}

TEST_F(Process, UserDataIsAllocatedOnce) {
  Bsn_process *p = bsn_process_create("river", NULL, run_rec, NULL);
  void *a = bsn_process_malloc_user_data(p, 8);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(static_cast<char *>(a)[7], 0);
  // The second call returns the existing block and ignores the new size, so a caller must not
  // count on 64 bytes here: the block still has the 8 of the first call. The first call also
  // zeroes it, as its last byte shows.
  EXPECT_EQ(bsn_process_malloc_user_data(p, 64), a);
  EXPECT_EQ(bsn_process_data(p), a);
  EXPECT_EQ(bsn_process_malloc_user_data(NULL, 8), nullptr);
  // This instance has no destroy callback, so the test releases the block. The pointer is cleared
  // before bsn_process_destroy so that no stale address is left in the instance.
  g_free(a);
  p->data = NULL;
  bsn_process_destroy(p);
}

// A copy takes schedule, window, tag, prefix, counters and family, but its user data stays NULL
// and its timer is a separate object. Sharing either would leave two instances holding one
// resource.
TEST_F(Process, CopyTakesTheSettingsButNeverTheUserData) {
  Bsn_process *p = make("river", 5);
  p->tag = "north";
  p->prefix = "/input";
  p->start = 1;
  p->stop = 9;
  p->run_count = 3;
  p->stats.total_added = 12;
  Bsn_process *child = make("hypopycnal plume");
  bsn_process_append_child(p, child);

  ::testing::internal::CaptureStderr();
  // The source went through init and holds user data, which is why the copy reports a failed
  // requirement on standard error. The report does not stop it: the remaining settings still
  // arrive.
  Bsn_process *c = bsn_process_dup(p);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "requirement failed : (s->data == NULL)"),
            std::string::npos);
  made_.push_back(c);
  EXPECT_EQ(c->name, "river");
  EXPECT_EQ(c->data, nullptr);
  EXPECT_EQ(*c->tag, "north");
  // The prefix is handed out as a string of its own, which the caller frees.
  char *prefix = bsn_process_prefix(c);
  EXPECT_STREQ(prefix, "/input");
  g_free(prefix);
  EXPECT_EQ(c->start, 1);
  EXPECT_EQ(c->stop, 9);
  EXPECT_EQ(bsn_process_interval(c), 5);
  EXPECT_EQ(c->next_event, p->next_event);
  EXPECT_EQ(c->run_count, 3);
  EXPECT_EQ(c->stats.total_added, 12);
  EXPECT_NE(c->stats.timer.get(), p->stats.timer.get());
  EXPECT_EQ(c->children, std::vector<Bsn_process *>{child});
  // The link is made in both directions: the child now lists the original and the copy as parents,
  // in the order in which they were linked.
  EXPECT_EQ(child->parents, (std::vector<Bsn_process *>{p, c}));
  EXPECT_EQ(bsn_process_copy(c, NULL), nullptr);

  // A given destination keeps its name, callbacks and user data.
  Bsn_process *dest = make("sea level");
  void *own = dest->data;
  // The user data of the source is released first, since copying from an instance that still holds
  // some reports the failed requirement seen above.
  destroy_rec(child);
  bsn_process_copy(dest, child);
  EXPECT_EQ(dest->name, "sea level");
  EXPECT_EQ(dest->run, run_rec);
  EXPECT_EQ(dest->data, own);
  // The destination joins the family of the source as a sibling: it gets both parents, and each
  // parent's list has to name it as well, after the child already there.
  EXPECT_EQ(dest->parents, (std::vector<Bsn_process *>{p, c}));
  EXPECT_EQ(p->children, (std::vector<Bsn_process *>{child, dest}));
  // A copy onto itself keeps its family.
  EXPECT_EQ(bsn_process_copy(child, child), child);
  EXPECT_EQ(child->parents, (std::vector<Bsn_process *>{p, c}));
  EXPECT_TRUE(bsn_process_name_is_same(p, c));
  EXPECT_FALSE(bsn_process_name_is_same(p, dest));
  EXPECT_FALSE(bsn_process_name_is_same(p, NULL));
}

// Family links are pairs of plain pointers, so destroying one side has to remove it from the
// other. Children outlive their parent and are destroyed separately.
TEST_F(Process, DestroyUnlinksTheFamilyAndDropsKeyedData) {
  Bsn_process *parent = bsn_process_create("plume", NULL, run_parent, NULL);
  Bsn_process *a = bsn_process_create("hypopycnal plume", NULL, run_child, NULL);
  Bsn_process *b = bsn_process_create("inflow", NULL, run_child, NULL);
  bsn_process_append_child(parent, a);
  bsn_process_append_child(parent, b);

  // GLib keeps the pointer to a static string instead of copying it, so the argument must live as
  // long as the program, as a literal does.
  const GQuark key = g_quark_from_static_string("process-test-grid-quark");
  int grid = 7;
  bsn_process_provide(a, key, &grid);
  EXPECT_EQ(bsn_process_use(a, key), &grid);
  // Keyed data belongs to one instance and is not shared with siblings. What is provided is the
  // bare pointer, here to a local variable, so the provider must keep the object alive.
  EXPECT_EQ(bsn_process_use(b, key), nullptr);
  bsn_process_withhold(a, key);
  EXPECT_EQ(bsn_process_use(a, key), nullptr);
  bsn_process_provide(NULL, key, &grid);
  EXPECT_EQ(bsn_process_use(NULL, key), nullptr);

  bsn_process_provide(a, key, &grid);
  // The address is kept as a lookup key for the dataset and is not dereferenced after the destroy.
  const void *gone = a;
  bsn_process_destroy(a);
  EXPECT_EQ(parent->children, std::vector<Bsn_process *>{b});
  // Keyed data is found by address: a later process there finds nothing.
  EXPECT_EQ(g_dataset_id_get_data(gone, key), nullptr);

  bsn_process_destroy(parent);
  EXPECT_TRUE(b->parents.empty());
  EXPECT_EQ(bsn_process_destroy(b), nullptr);
  EXPECT_EQ(bsn_process_destroy(NULL), nullptr);
}

// Open bounds are printed as words and a missing tag as (null); finite bounds and periods are
// printed with six decimals. The return value is the number of characters written.
TEST_F(Process, DescriptionShowsWindowIntervalAndState) {
  Bsn_process *p = make("river");
  EXPECT_EQ(varrow_test::printed([p](FILE *fp) { bsn_process_fprint(fp, p); }),
            "[Process info]\n"
            "name          = river\n"
            "tag           = (null)\n"
            "active        = yes\n"
            "start         = The begining\n"
            "stop          = The end\n"
            "run count     = 0\n"
            "is set        = 1\n"
            "interval      = Always\n"
            "logging       = no\n");

  p->tag = "delta";
  p->start = 0;
  p->stop = 5.5;
  p->interval = 10;
  p->logging = 1;
  EXPECT_EQ(varrow_test::printed([p](FILE *fp) { bsn_process_fprint(fp, p); }),
            "[Process info]\n"
            "name          = river\n"
            "tag           = delta\n"
            "active        = yes\n"
            "start         = 0.000000\n"
            "stop          = 5.500000\n"
            "run count     = 0\n"
            "is set        = 1\n"
            "interval      = 10.000000\n"
            "logging       = yes\n");

  // The bounds are still 0 and 5.5, but for an inactive instance the window is printed as N/A.
  bsn_process_set_active(p, 0);
  const std::string off = varrow_test::printed([p](FILE *fp) { bsn_process_fprint(fp, p); });
  EXPECT_NE(off.find("active        = no\nstart         = N/A\nstop          = N/A\n"),
            std::string::npos);
  gint n = 0;
  const std::string text = varrow_test::printed([p, &n](FILE *fp) { n = bsn_process_fprint(fp, p); });
  EXPECT_EQ((size_t)n, text.size());
}

// The name is right-aligned in 18 columns, which just leaves room for "hypopycnal plume" with two
// spaces. The masses use the short number format, so 2.5e7 appears as 2.5e+07, and the time is
// zero because the instance never ran.
TEST_F(Process, SummaryRowHasNameMassesAndTime) {
  Bsn_process *p = make("sea level");
  p->stats.total_added = 10;
  p->stats.total_lost = 2.5e7;
  gint n = 0;
  const std::string row =
      varrow_test::printed([p, &n](FILE *fp) { n = bsn_process_summary(fp, p); });
  EXPECT_EQ(row, "         sea level |         10 |      2.5e+07 | 00:00:00:00\n");
  EXPECT_EQ((size_t)n, row.size());
}

// ---- Mass tracking, in child processes ----------------------------------------

// Deposits a cell of thickness t of the first grain type on column 0; the
// sediment (grains) it adds, kg.
double deposit(Bsn_cube *cube, double t) {
  // The mass is found by weighing before and after, so the figure is the one a tracker weighing
  // the same cube would find, whatever the density and porosity of the cell.
  const double before = bsn_cube_sediment_mass(cube);
  Bsn_cell *c = bsn_cell_new_bedload(NULL, t);
  bsn_column_add_cell(bsn_cube_col(cube, 0), c);
  // The caller keeps ownership of the cell it passed in; the column still has its material after
  // this, as the weighing below relies on.
  bsn_cell_destroy(c);
  return bsn_cube_sediment_mass(cube) - before;
}

// An honest process that deposits 1 m and says so.
Bsn_process_info run_honest(Bsn_process *p, Bsn_cube *cube) {
  run_rec(p, cube);
  // The three values are the mass added, the mass lost and the error flag.
  return {deposit(cube, 1), 0, 0};
}

// A process that deposits 1 m and reports nothing.
Bsn_process_info run_liar(Bsn_process *p, Bsn_cube *cube) {
  run_rec(p, cube);
  deposit(cube, 1);
  return {0, 0, 0};
}

// A process whose books balance but which reports a failure.
Bsn_process_info run_failing(Bsn_process *p, Bsn_cube *cube) {
  run_rec(p, cube);
  return {0, 0, 1};
}

std::string mass_block(const char *name, double before, double added, double lost, double after,
                       double total_added, double total_lost, int error) {
  // The balance is what the weighing shows beyond the reported changes. If the cube goes from 2m
  // to 3m and nothing is reported, the balance is m and the fraction 1/3, far above the limit of
  // 0.01, so the block says YES. With m reported as added, both are 0.
  const double balance = after - (before - lost + added);
  const double fraction = utl_safe_dbl_division(fabs(balance), after);
  char *s = g_strdup_printf(
      "Process name                             : %s\n"
      "Mass of cube before process (kg)         : %g\n"
      "Mass of sediment added to cube (kg)      : %g\n"
      "Mass of sediment lost by process (kg)    : %g\n"
      "Mass of cube after process (kg)          : %g\n"
      "Mass balance (kg)                        : %g\n"
      "Mass fraction (-)                        : %f\n"
      "Mass error                               : %s\n"
      "Total mass of sediment added (kg)        : %g\n"
      "Total mass of sediment lost (kg)         : %g\n"
      "Error                                    : %d\n",
      name, before, added, lost, after, balance, fraction, fraction > 0.01 ? "YES" : "NO",
      total_added, total_lost, error);
  std::string out(s);
  g_free(s);
  return out;
}

TEST_F(Process, TrackedRunsWriteTheMassBalanceAndFlagUnexplainedMass) {
  in_child(
      [this] {
        // The child's standard error is compared with the pattern below, so the library's own
        // logger has to print the warnings.
        g_log_set_default_handler(utl_logger, NULL);
        setenv("BSN_TRACK_MASS", "1", 1);
        // One cell is laid down first so that the cube has a mass m. Every later deposit of 1 m of
        // the same grain type adds the same m, which lets the expected file be written in
        // multiples of m.
        deposit(cube_, 1);
        const double m = bsn_cube_sediment_mass(cube_);
        Bsn_process *honest = make("river", BSN_PROCESS_ALWAYS, run_honest);
        Bsn_process *liar = make("plume", BSN_PROCESS_ALWAYS, run_liar);
        Bsn_process *failing = make("sea level", BSN_PROCESS_ALWAYS, run_failing);
        // The report opens at the first tracked run, not before.
        EXPECT_FALSE(g_file_test("mass_balance.txt", G_FILE_TEST_EXISTS));

        EXPECT_TRUE(bsn_process_run_now(honest, cube_));
        EXPECT_FALSE(bsn_process_error(honest));
        EXPECT_FALSE(bsn_process_run_now(liar, cube_));
        EXPECT_TRUE(bsn_process_error(liar));
        // The books balance here, but the process reported an error, and that alone makes the run
        // fail. In the report it shows in the last line of the block, while the mass error stays
        // NO.
        EXPECT_FALSE(bsn_process_run_now(failing, cube_));
        EXPECT_TRUE(bsn_process_error(failing));
        EXPECT_EQ(read_file("mass_balance.txt"),
                  mass_block("river", m, m, 0, 2 * m, m, 0, 0) +
                      mass_block("plume", 2 * m, 0, 0, 3 * m, 0, 0, 0) +
                      mass_block("sea level", 3 * m, 0, 0, 3 * m, 0, 0, 1));

        // The first FALSE ends an array run.
        record() = Record();
        // The process that hides its deposit comes first, so the honest one behind it must not
        // run. This run also causes the third warning in the pattern.
        GPtrArray *a = g_ptr_array_new();
        g_ptr_array_add(a, liar);
        g_ptr_array_add(a, honest);
        EXPECT_FALSE(bsn_process_array_run(a, cube_));
        EXPECT_EQ(record().runs.size(), 1u);
        g_ptr_array_free(a, TRUE);
      },
      // Between the progress lines of the runs.
      "Warning: A mass balance error was detected \\(plume\\)\\.\n.*"
      "Warning: A mass balance error was detected \\(sea level\\)\\.\n.*"
      "Warning: A mass balance error was detected \\(plume\\)\\.\n$");
}

// Squeezes every cell of column 0 to 0.85 of its thickness: pore water
// goes, the grains stay.
void squeeze(Bsn_cube *cube) {
  Bsn_column *col = bsn_cube_col(cube, 0);
  // The compaction call takes the new thickness and not a ratio, hence the product with the
  // present size of the cell.
  for (gint64 i = 0; i < bsn_column_len(col); ++i)
    bsn_column_compact_cell(col, i, 0.85 * bsn_cell_size(bsn_column_nth_cell(col, i)));
}

Bsn_process_info run_squeeze(Bsn_process *p, Bsn_cube *cube) {
  run_rec(p, cube);
  squeeze(cube);
  return {0, 0, 0};
}

// The same, booking the saturated mass it took out (the water) as lost.
Bsn_process_info run_squeeze_booking_water(Bsn_process *p, Bsn_cube *cube) {
  run_rec(p, cube);
  const double before = bsn_cube_mass(cube);
  squeeze(cube);
  // The difference of the saturated masses is the expelled water. The tracker weighs grains, so
  // booking this as a loss leaves an equal amount unexplained.
  return {0, before - bsn_cube_mass(cube), 0};
}

// Rains the sediment suspended over the mouth of the river "Po" onto
// column 0, within the basin.
Bsn_process_info run_rain(Bsn_process *p, Bsn_cube *cube) {
  run_rec(p, cube);
  Bsn_cell_grid *g = bsn_cube_in_suspension(cube, bsn_cube_river_by_name(cube, "Po"));
  bsn_column_add_cell(bsn_cube_col(cube, 0), bsn_cell_grid_val(g, 0, 0));
  // The suspended cell must be emptied after it was added to the column, or the same grains would
  // be weighed twice, once in each place.
  bsn_cell_clear(bsn_cell_grid_val(g, 0, 0));
  return {0, 0, 0};
}

// The tracker weighs the basin's sediment: the grains of the columns and
// of the suspended sediment, without pore water.  A process that only
// squeezes water out, or only rains suspended sediment down, changes
// nothing and says so; one that books the water as sediment is caught.
TEST_F(Process, TrackingWeighsTheGrainsOfTheColumnsAndOfTheSuspension) {
  in_child([this] {
    g_log_set_default_handler(utl_logger, NULL);
    setenv("BSN_TRACK_MASS", "1", 1);
    Bsn_river *po = bsn_river_new("Po");
    bsn_cube_add_trunk(cube_, po);
    // The cube is given the river and the local one is then destroyed, so from here on the river
    // has to be fetched from the cube by name.
    bsn_river_destroy(po);
    deposit(cube_, 5);
    Bsn_cell *suspended = bsn_cell_new_bedload(NULL, 2);
    Bsn_cell_grid *g = bsn_cube_in_suspension(cube_, bsn_cube_river_by_name(cube_, "Po"));
    bsn_cell_add(bsn_cell_grid_val(g, 0, 0), suspended);
    bsn_cell_destroy(suspended);
    const double basin =
        bsn_cube_sediment_mass(cube_) + bsn_cube_sediment_mass_in_suspension(cube_);
    // The column holds 5 m and the suspension 2 m of the same material, so the suspension is 2/7
    // of the basin.
    EXPECT_NEAR(bsn_cube_sediment_mass_in_suspension(cube_), 2. / 7 * basin, 1e-12 * basin);

    const struct {
      const char *name;
      Bsn_process_run_func run;
      bool balanced;
    } cases[] = {
        {"compaction", run_squeeze, true},
        {"flow", run_squeeze_booking_water, false},
        {"bbl", run_rain, true},
    };
    // The cases share one cube and their order counts: the rain comes last because it empties the
    // suspension. The basin's sediment is the same before and after each of them, while the
    // saturated mass changes, so a tracker weighing the wet mass would give different verdicts.
    for (const auto &k : cases) {
      Bsn_process *p = make(k.name, BSN_PROCESS_ALWAYS, k.run);
      const double bulk = bsn_cube_mass(cube_);
      EXPECT_EQ(bsn_process_run_now(p, cube_), k.balanced) << k.name;
      EXPECT_EQ(bsn_process_error(p), !k.balanced) << k.name;
      EXPECT_NEAR(p->stats.mass_before, basin, 1e-12 * basin) << k.name;
      EXPECT_NEAR(p->stats.mass_after, basin, 1e-9 * basin) << k.name;
      EXPECT_NE(bsn_cube_mass(cube_), bulk) << k.name << " changed the saturated mass";
    }
    EXPECT_EQ(bsn_cube_sediment_mass_in_suspension(cube_), 0) << "all rained";
  });
}

// A parent that moves nothing itself and runs its child, which deposits.
Bsn_process *the_child = NULL;
// Uses of run_parent further up mean the one from the included headers; from here on this one
// hides it. It reaches its child through the_child, which a case must set before the parent runs.
Bsn_process_info run_parent(Bsn_process *p, Bsn_cube *cube) {
  run_rec(p, cube);
  bsn_process_run_now(the_child, cube);
  return {0, 0, 0};
}

TEST_F(Process, ATrackedParentIsCheckedWithWhatItsChildrenReported) {
  in_child([this] {
    g_log_set_default_handler(utl_logger, NULL);
    setenv("BSN_TRACK_MASS", "1", 1);
    Bsn_process *parent = make("plume", BSN_PROCESS_ALWAYS, run_parent);
    the_child = make("hypopycnal plume", BSN_PROCESS_ALWAYS, run_honest);
    bsn_process_append_child(parent, the_child);
    // The cube gains the child's deposit during the parent's run, although the parent reports
    // nothing. The run balances because the child's reported mass is kept in children_added, apart
    // from the parent's own mass_added.
    EXPECT_TRUE(bsn_process_run_now(parent, cube_));
    EXPECT_FALSE(bsn_process_error(parent));
    EXPECT_FALSE(bsn_process_error(the_child));
    EXPECT_EQ(parent->stats.mass_added, 0);
    EXPECT_GT(parent->stats.children_added, 0);
    EXPECT_EQ(parent->stats.children_added, the_child->stats.mass_added);
    // A child that hides its deposit is still caught, and so is its parent.
    the_child = make("inflow", BSN_PROCESS_ALWAYS, run_liar);
    bsn_process_append_child(parent, the_child);
    // The deposit is missing from the child's report, so it cannot reach the parent's account
    // either, and both weighings find unexplained mass.
    EXPECT_FALSE(bsn_process_run_now(parent, cube_));
    EXPECT_TRUE(bsn_process_error(the_child));
    EXPECT_TRUE(bsn_process_error(parent));
  });
}

TEST_F(Process, UntrackedRunsOnlyAddToTheTotals) {
  in_child([this] {
    // The variable may be inherited from the environment in which the tests are started, so it is
    // removed explicitly.
    unsetenv("BSN_TRACK_MASS");
    Bsn_process *honest = make("river", BSN_PROCESS_ALWAYS, run_honest);
    Bsn_process *liar = make("plume", BSN_PROCESS_ALWAYS, run_liar);
    Bsn_process *failing = make("sea level", BSN_PROCESS_ALWAYS, run_failing);
    EXPECT_TRUE(bsn_process_run_now(honest, cube_));
    EXPECT_TRUE(bsn_process_run_now(liar, cube_));
    EXPECT_TRUE(bsn_process_run_now(failing, cube_));
    // Without tracking, the reported error flag is not taken over and the run returns TRUE. The
    // reported masses go into the totals, while the figures for a single run stay 0.
    EXPECT_FALSE(bsn_process_error(failing));
    EXPECT_GT(honest->stats.total_added, 0);
    EXPECT_EQ(honest->stats.mass_added, 0);
    EXPECT_EQ(bsn_process_run_count(failing), 1);
    EXPECT_FALSE(g_file_test("mass_balance.txt", G_FILE_TEST_EXISTS));
  });
}

TEST_F(Process, ProgressLineFromVerbosityThree) {
  in_child([this] {
    Bsn_process *p = make("sea level");
    bsn_cube_set_age(cube_, 12.5);
    FILE *err = fopen("err.txt", "w");
    const int saved = dup(2);
    // The redirection works on descriptor 2, below the C stream. Standard error is therefore
    // flushed before the descriptor is restored, or text still in the buffer would go to the wrong
    // place.
    dup2(fileno(err), 2);
    utl_set_verbosity_level(4);
    bsn_process_run_now(p, cube_);
    fflush(stderr);
    utl_set_verbosity_level(2);
    bsn_process_run_now(p, cube_);
    fflush(stderr);
    dup2(saved, 2);
    fclose(err);
    // Two runs took place but one line is expected: the run at level 2 prints nothing. The line
    // ends in a carriage return, so on a terminal the next one overwrites it.
    EXPECT_EQ(read_file("err.txt"), "   12.5 years [ Running process: sea level                ]\r");
  });
}

}  // namespace
