// The process definition and family tables, the queues built from them, the
// template process "new process" and the failure hook.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bsn.h"
#include "child.h"
#include "varrow_processes.h"
#include "varrow_runners.h"
#include "varrow_state.h"
#include "varrow_test.h"

using ::testing::ElementsAreArray;
using varrow_test::write_file;

namespace {

// Checks the static tables of processes and the queues built from them. The tests either walk the
// tables directly or compose the text of a process file with group(), let queue_of() write and
// read it, and then look up instances in the resulting queue. This list of names is the shared
// reference: the table, the build options and the links of a queue are each compared with it in
// order. Tests that run processes do so in a child, on a small cube made for them.
const std::vector<std::string> kRunOrder = {
    "constants",       "earthquake",        "tide",         "sea level",
    "storms",          "river",             "erosion",      "avulsion",
    "new process",     "bedload dumping",   "plume",        "diffusion",
    "xshore",          "squall",            "bioturbation", "compaction",
    "flow",            "isostasy",          "subsidence",   "data dump",
    "failure",         "measuring station", "bbl",          "cpr",
    "turbidity current", "hypopycnal plume", "inflow",      "ondrel",
    "debris flow",     "slump"};

// Walks the table up to the end row, whose name is null, and returns nullptr for a name that is
// not there. Callers use the result unchecked, so they must pass names that the table holds.
const Bsn_process_def *row(const char *name) {
  for (const Bsn_process_def *d = my_proc_defs; d->name; ++d)
    if (std::string(d->name) == name) return d;
  return nullptr;
}

// The labels a runner requires, for the groups of the runners that have any.
std::string required_labels(const std::string &name) {
  // Without these labels an active group would be refused when its init reads it. The strings end
  // in a newline because group() puts further labels straight after them.
  if (name == "failure")
    return "coefficient of consolidation: 0\ncohesion of sediments: 0\n"
           "apparent coulomb friction angle: 30\nfraction of clay for debris flow: 0.5\n";
  if (name == "debris flow")
    return "yield strength: 100\nkinematic viscosity: 0.083\nartificial viscosity: 0.5\n"
           "time step: 0.02\nmaximum run time: 240\n";
  // The plume group names its two flow models by process name, which are rows of the table and
  // children of plume in the family table.
  if (name == "plume")
    return "Hyperpycnal plume model: ondrel\nHypopycnal plume model: hypopycnal plume\n";
  if (name == "hypopycnal plume")
    return "background ocean concentration: 0\nvelocity of coastal current: 0\n"
           "maximum plume width: 1\nnumber of grid nodes in cross-shore: 1\n"
           "number of grid nodes in river mouth: 5\n";
  // Other names get nothing, including the gravity-flow children: a test that activates one of
  // those passes kFlowLabels as the extra text.
  return "";
}

// Builds a whole group: header, the three common labels, the required ones, then extra. An
// inactive group gets the required labels too. Extra text must end each line with a newline, since
// another group may follow it directly.
std::string group(const char *name, const char *active = "yes", const char *extra = "") {
  return std::string("--- '") + name + "' ---\nactive: " + active +
         "\nlogging: no\nrepeat interval: always\n" + required_labels(name) + extra;
}

// The labels that the gravity-flow children (turbidity current, inflow and
// ondrel) require.
const char *const kFlowLabels =
    "sua: 1\nsub: 1\nentrainment constant, ea: 0.002\nentrainment constant, eb: 0.02\n"
    "drag coefficient: 0.004\ninternal friction angle: 30\nwidth of channel: 100\n"
    "length of channel: 10\n";

// Each call overwrites processes.kvf in the current directory. On failure the result is NULL and
// error is set, to be freed by the caller; a queue that was built is the caller's to destroy. As
// usual in GLib, error must point to NULL on entry.
Bsn_process_queue queue_of(const std::string &text, GError **error) {
  write_file("processes.kvf", text);
  return bsn_process_queue_init("processes.kvf", ".", my_proc_defs, my_proc_family, NULL, error);
}

// Names of the instances of the queue, link by link, with "-" for an
// inactive one.
std::vector<std::string> instances(Bsn_process_queue q) {
  // A link stands for a row and holds a list of instances, so two groups of one process appear
  // side by side at the place of their row, and a row without a group appears once with its "-".
  std::vector<std::string> out;
  for (GList *l = q->links; l; l = l->next)
    for (GList *o = static_cast<Bsn_process_link *>(l->data)->obj; o; o = o->next) {
      auto *p = static_cast<Bsn_process *>(o->data);
      out.push_back((p->active ? "" : "-") + p->name);
    }
  return out;
}

}  // namespace

// queue_of() writes by a relative name, so the tests that build queues take a temporary directory
// from this fixture.
class Processes : public varrow_test::TempDir {};

// A process added to the table, removed or moved must be changed in kRunOrder as well, and the
// index of the end row below with it.
TEST(ProcessTable, HoldsThirtyRowsInRunOrder) {
  std::vector<std::string> names;
  for (const Bsn_process_def *d = my_proc_defs; d->name; ++d) {
    names.push_back(d->name);
    EXPECT_NE(d->run, nullptr) << d->name;
    // The two comparisons below work both ways: compaction and slump must have neither init nor
    // destroy, and the other rows must have both.
    const bool no_set_up = names.back() == "compaction" || names.back() == "slump";
    EXPECT_EQ(d->init == nullptr, no_set_up) << d->name;
    EXPECT_EQ(d->destroy == nullptr, no_set_up) << d->name;
  }
  EXPECT_THAT(names, ElementsAreArray(kRunOrder));
  // Rows 0 to 29 are processes, so index 30 is the end row. Loops over the table stop at its null
  // name.
  const Bsn_process_def &end = my_proc_defs[30];
  EXPECT_TRUE(!end.name && !end.init && !end.run && !end.destroy);

  // The gravity-flow children share one set-up and differ in their run.
  for (const char *name : {"turbidity current", "inflow", "ondrel"}) {
    // Comparing the function addresses proves that the set-up is the same function, not just one
    // that behaves alike.
    EXPECT_EQ(row(name)->init, &init_inflow) << name;
    EXPECT_EQ(row(name)->destroy, &destroy_inflow) << name;
  }
  EXPECT_EQ(row("turbidity current")->run, &run_turbidity_inflow);
  EXPECT_EQ(row("inflow")->run, &run_plume_hyper_inflow);
  EXPECT_EQ(row("ondrel")->run, &run_plume_hyper_ondrel);
  EXPECT_EQ(row("plume")->run, &run_plume);
  EXPECT_EQ(row("bioturbation")->init, &bio_init);
}

TEST(ProcessTable, FamiliesTieTheChildrenToFailureAndPlume) {
  std::vector<std::string> rows;
  // Declared outside the loop because its final place is used: it stops on the end row, so its
  // distance from the start is the number of family rows, 6.
  const Bsn_process_family *f = my_proc_family;
  for (; f->parent; ++f) rows.push_back(std::string(f->parent) + " > " + f->child);
  EXPECT_EQ(f->child, nullptr);
  EXPECT_EQ(f - my_proc_family, 6);
  EXPECT_THAT(rows, ElementsAreArray({"failure > turbidity current", "failure > debris flow",
                                      "failure > slump", "plume > hypopycnal plume",
                                      "plume > inflow", "plume > ondrel"}));
}

TEST(ProcessTable, BuildOptionsNameTheRunOrder) {
  char *text = varrow_build_options();
  std::string expected = "Process order: ";
  // The separator goes before each name but the first, which leaves none at the end of the list.
  for (size_t i = 0; i < kRunOrder.size(); ++i) expected += (i ? ", " : "") + kRunOrder[i];
  // Revision, date and URL are expected to be empty, and no newline follows the last of them.
  expected += "\nRevision: \nDate: \nURL: ";
  EXPECT_EQ(text, expected);
  // The text is allocated for the caller, who releases it with g_free.
  g_free(text);
}

// A single group is enough for a full queue: the 29 rows that the file does not mention still get
// a link, with an inactive instance each.
TEST_F(Processes, AQueueHasALinkForEveryRow) {
  GError *error = NULL;
  Bsn_process_queue q = queue_of(
      group("river", "yes", "river values: external\nriver file: none\nriver name: Main\n"),
      &error);
  // The message is evaluated only when the assertion fails, so error, still NULL after a success,
  // is not dereferenced here.
  ASSERT_NE(q, nullptr) << error->message;
  EXPECT_EQ(bsn_process_queue_size(q), 30);
  EXPECT_EQ(bsn_process_queue_n_active(q), 1);
  std::vector<std::string> expected;
  for (const std::string &name : kRunOrder) expected.push_back((name == "river" ? "" : "-") + name);
  EXPECT_THAT(instances(q), ElementsAreArray(expected));
  bsn_process_queue_destroy(q);
}

TEST_F(Processes, GroupNamesMatchExactly) {
  GError *error = NULL;
  // "Ondrel" and "Data dump" are no rows; the two "data dump" groups are two
  // instances at the place of the row.
  const std::string dump =
      "output directory: dumps\nvertical resolution: full\nhorizontal resolution: full\n"
      "vertical limits: tight\nhorizontal limits: tight\nproperty: age\n";
  Bsn_process_queue q = queue_of(group("Ondrel") + group("data dump", "yes", dump.c_str()) +
                                     group("Data dump") +
                                     group("data dump", "yes", ("process tag: second\n" + dump).c_str()),
                                 &error);
  ASSERT_NE(q, nullptr) << error->message;
  // The count is of links and not of instances: both "data dump" groups are active, yet they share
  // one link.
  EXPECT_EQ(bsn_process_queue_n_active(q), 1);
  // The lookup finds the inactive instance that the row gets by itself; the group "Ondrel" did not
  // switch it on.
  Bsn_process *ondrel = bsn_process_queue_find_nth_obj(q, "ondrel", 0);
  ASSERT_NE(ondrel, nullptr);
  EXPECT_FALSE(ondrel->active);
  // Instances are numbered from 0, so the second group is number 1 and number 2 does not exist.
  EXPECT_NE(bsn_process_queue_find_nth_obj(q, "data dump", 1), nullptr);
  EXPECT_EQ(bsn_process_queue_find_nth_obj(q, "data dump", 2), nullptr);
  // Positions count rows from 0 in run order, and the second instance does not shift them.
  EXPECT_EQ(bsn_process_queue_find_position(q, "data dump"), 19);
  bsn_process_queue_destroy(q);
}

TEST_F(Processes, ChildrenAreLinkedToTheirParents) {
  GError *error = NULL;
  Bsn_process_queue q = queue_of(group("plume") + group("hypopycnal plume") +
                                     group("ondrel", "yes", kFlowLabels) +
                                     group("failure") + group("debris flow"),
                                 &error);
  ASSERT_NE(q, nullptr) << error->message;
  Bsn_process *plume = bsn_process_queue_find_nth_obj(q, "plume", 0);
  Bsn_process *failure = bsn_process_queue_find_nth_obj(q, "failure", 0);
  // The pointers are compared: a parent refers to the very instance in the queue, not to a copy of
  // it.
  EXPECT_EQ(bsn_process_child(plume, "hypopycnal plume"),
            bsn_process_queue_find_nth_obj(q, "hypopycnal plume", 0));
  EXPECT_EQ(bsn_process_child(plume, "ondrel"), bsn_process_queue_find_nth_obj(q, "ondrel", 0));
  // The family table lists inflow under plume, but without a group it has just an inactive
  // instance, which is not linked.
  EXPECT_EQ(bsn_process_child(plume, "inflow"), nullptr);
  EXPECT_EQ(bsn_process_child(failure, "debris flow"),
            bsn_process_queue_find_nth_obj(q, "debris flow", 0));
  bsn_process_queue_destroy(q);

  // An active child without its parent is refused.
  q = queue_of(group("inflow", "yes", kFlowLabels), &error);
  // Inflow is active here and no plume group is given. The error names both the parent and the
  // child, so the user can tell which group to add.
  EXPECT_EQ(q, nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_THAT(error->message, ::testing::HasSubstr("Missing plume needed by inflow"));
  g_error_free(error);
}

// Three failure groups, the first of them inactive, share one set of children. The hook works on a
// finished queue, because it looks up instances that the reading of the file has made.
TEST_F(Processes, TheHookGivesEveryFailureItsChildren) {
  GError *error = NULL;
  Bsn_process_queue q = queue_of(group("failure", "no") + group("failure") +
                                     group("failure", "yes", "process tag: second\n") +
                                     group("debris flow") +
                                     group("turbidity current", "yes", kFlowLabels),
                                 &error);
  ASSERT_NE(q, nullptr) << error->message;
  my_hook(q);
  Bsn_process *debris = bsn_process_queue_find_nth_obj(q, "debris flow", 0);
  Bsn_process *turbidity = bsn_process_queue_find_nth_obj(q, "turbidity current", 0);
  Bsn_process *slump = bsn_process_queue_find_nth_obj(q, "slump", 0);
  ASSERT_NE(slump, nullptr);  // the inactive instance of a row without a group
  int with_data = 0;
  for (int n = 0; n < 3; ++n) {
    auto *f = static_cast<Failure_data *>(
        bsn_process_user_data(bsn_process_queue_find_nth_obj(q, "failure", n)));
    if (!f) continue;  // the inactive one was never set up
    ++with_data;
    // Both active failures must point to the same children. The slump is set as well although its
    // instance is inactive, unlike the links that bsn_process_child follows.
    EXPECT_EQ(f->debris_child, debris);
    EXPECT_EQ(f->turbidity_child, turbidity);
    EXPECT_EQ(f->slump_child, slump);
  }
  // Guards the loop above, whose checks would all be skipped if no failure had any data.
  EXPECT_EQ(with_data, 2);
  bsn_process_queue_destroy(q);
  // A NULL queue must be accepted by the hook without a crash.
  my_hook(NULL);
}

TEST_F(Processes, TheNewProcessLowersTheSeaLevelByItsValue) {
  varrow_test::in_child([] {
    bsn_mode_set(VARROW_MODE_2D);
    GError *error = NULL;
    Bsn_cube *cube = bsn_cube_new(1, 3);
    bsn_cube_set_sea_level(cube, 2.5);
    Bsn_process_queue q = queue_of(group("new process"), &error);
    if (!q) {
        ADD_FAILURE() << (error->message);
        return;
      }
    Bsn_process *p = bsn_process_queue_find_nth_obj(q, "new process", 0);
    EXPECT_TRUE(bsn_process_user_data(p) != nullptr) << ("user data made at init");
    // The value made at init is 0, so a run through the queue must leave the level at 2.5.
    bsn_process_queue_run(q, cube);
    EXPECT_EQ(bsn_cube_sea_level(cube), 2.5) << ("sea level after a run of the fresh process");
    *static_cast<double *>(bsn_process_user_data(p)) = 0.5;
    // Called directly to get at the returned info. With the value set to 0.5 the level becomes 2.5
    // - 0.5 = 2.0; these numbers are exact in binary, so the comparison needs no tolerance.
    const Bsn_process_info info = run_new_process(p, cube);
    EXPECT_EQ(bsn_cube_sea_level(cube), 2.0) << ("sea level after a lowering of 0.5 m");
    EXPECT_TRUE(info.mass_added == 0 && info.mass_lost == 0 && info.error == 0) << ("no mass");
    bsn_process_queue_destroy(q);
    bsn_cube_destroy(cube);
  });
}

TEST_F(Processes, LaterRunnersAcceptTheirGroupsAndChangeNothing) {
  varrow_test::in_child([] {
    bsn_mode_set(VARROW_MODE_2D);
    Bsn_cube *cube = bsn_cube_new(1, 4);
    bsn_cube_set_time_step(cube, 1);
    // The processes that act have labels of their own and suites of theirs.
    const std::vector<std::string> acting = {"constants",   "earthquake",   "tide",
                                             "sea level",   "subsidence",   "data dump",
                                             "measuring station", "cpr",    "bioturbation",
                                             "flow",        "isostasy",     "storms",
                                             "erosion",     "diffusion",    "xshore",
                                             "squall",      "river",        "bbl",
                                             "avulsion",    "bedload dumping",
                                             "turbidity current", "inflow", "ondrel"};
    // Gathers the groups of the processes not listed above, each with a label that no process
    // knows, which must not make the queue refuse the file. The plume group names ondrel as a
    // model, and it must be accepted although ondrel has no group here.
    std::string text;
    for (const std::string &name : kRunOrder)
      if (std::find(acting.begin(), acting.end(), name) == acting.end())
        text += group(name.c_str(), "yes", "anything: 1\n");
    GError *error = NULL;
    Bsn_process_queue q = queue_of(text, &error);
    if (!q) {
        ADD_FAILURE() << (error->message);
        return;
      }
    // 30 rows less the 23 in the list leaves 7 active: new process, plume, compaction, failure,
    // hypopycnal plume, debris flow and slump. A name added to the list lowers the expected count
    // by itself.
    EXPECT_EQ(bsn_process_queue_n_active(q), 30 - (int)acting.size()) << ("active links");
    // The time step of 1 set above divides the end time evenly, so the age must come out at
    // exactly 3 while sea level and mass stay at 0.
    bsn_process_queue_run_until(q, cube, 3);
    EXPECT_EQ(bsn_cube_age(cube), 3.0) << ("age");
    EXPECT_EQ(bsn_cube_sea_level(cube), 0.0) << ("sea level");
    EXPECT_EQ(bsn_cube_mass(cube), 0.0) << ("mass");
    bsn_process_queue_destroy(q);
    bsn_cube_destroy(cube);
  });
}
