// Shared helpers of the process, process-queue and epoch tests: a small
// definition table of test processes that record when they ran and with
// what time step, and a fixture with a fresh directory, an environment
// sediment and a cube.
#ifndef PROCESS_TEST_H
#define PROCESS_TEST_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bsn.h"
#include "sediment_test.h"
#include "varrow_test.h"

namespace process_test {

// One run of a test process: its name and tag, the cube's age and time step.
struct Run {
  std::string name;
  std::string tag;
  double age;
  double dt;
};

// What the test processes did, in order.
struct Record {
  std::vector<Run> runs;
  std::vector<std::string> inits;     // names of the instances whose init ran
  std::vector<std::string> destroys;  // names of the instances whose user data was freed
  std::vector<std::string> lent;      // children that found their parent's loan
};

inline Record &record() {
  static Record r;
  return r;
}

// The user data of every test process.
struct Data {
  double record_length;  // years; the river process cuts the step to it (0: no cut)
  int quit_at_run;       // the sea-level process asks for this interrupt flag ...
  int flag;              // ... at this run (counting from 1), 0 for never
};

inline GQuark loan_key() { return g_quark_from_static_string("process-test-loan-quark"); }

inline std::string tag_of(const Bsn_process *p) { return p->tag ? *p->tag : ""; }

// Reads the optional labels "record length" (years), "flag" and "flag at
// run"; fails with the value of "fail" when there is one.
inline gboolean init_rec(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *d = static_cast<Data *>(bsn_process_malloc_user_data(p, sizeof(Data)));
  if (utl_symbol_table_has_label(t, "record length"))
    d->record_length = utl_symbol_table_dbl_value(t, "record length");
  if (utl_symbol_table_has_label(t, "flag")) {
    d->flag = utl_symbol_table_int_value(t, "flag");
    d->quit_at_run = utl_symbol_table_int_value(t, "flag at run");
  }
  record().inits.push_back(p->name);
  if (const char *why = utl_symbol_table_lookup(t, "fail")) {
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED, "Refused: %s", why);
    return FALSE;
  }
  return TRUE;
}

inline Bsn_process_info run_rec(Bsn_process *p, Bsn_cube *cube) {
  record().runs.push_back({p->name, tag_of(p), bsn_cube_age(cube), bsn_cube_time_step(cube)});
  auto *d = static_cast<Data *>(bsn_process_user_data(p));
  if (d && d->flag && bsn_process_run_count(p) + 1 == d->quit_at_run) bsn_signal_set(d->flag);
  return {0, 0, 0};
}

// Like a river whose records are shorter than the step: cuts the step.
inline Bsn_process_info run_river(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info = run_rec(p, cube);
  auto *d = static_cast<Data *>(bsn_process_user_data(p));
  if (d && d->record_length > 0 && d->record_length < bsn_cube_time_step(cube))
    bsn_cube_set_time_step(cube, d->record_length);
  return info;
}

// A parent that lends itself to each child for one run.
inline Bsn_process_info run_parent(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info = run_rec(p, cube);
  for (Bsn_process *child : std::vector<Bsn_process *>(p->children)) {
    bsn_process_provide(child, loan_key(), p);
    bsn_process_run_now(child, cube);
    bsn_process_withhold(child, loan_key());
  }
  return info;
}

inline Bsn_process_info run_child(Bsn_process *p, Bsn_cube *cube) {
  if (bsn_process_use(p, loan_key())) record().lent.push_back(p->name);
  return run_rec(p, cube);
}

inline gboolean destroy_rec(Bsn_process *p) {
  if (p && p->data) {
    record().destroys.push_back(p->name);
    g_free(p->data);
    p->data = NULL;
  }
  return TRUE;
}

// The test definition table and family table.
inline const Bsn_process_def defs[] = {
    {"sea level", init_rec, run_rec, destroy_rec},
    {"river", init_rec, run_river, destroy_rec},
    {"plume", init_rec, run_parent, destroy_rec},
    {"data dump", init_rec, run_rec, destroy_rec},
    {"hypopycnal plume", init_rec, run_child, destroy_rec},
    {NULL, NULL, NULL, NULL},
};

inline const Bsn_process_family families[] = {
    {"plume", "hypopycnal plume"},
    {NULL, NULL},
};

// The ages at which the named process ran.
inline std::vector<double> ages_of(const std::string &name) {
  std::vector<double> ages;
  for (const Run &r : record().runs)
    if (r.name == name) ages.push_back(r.age);
  return ages;
}

// The time steps with which the named process ran.
inline std::vector<double> steps_of(const std::string &name) {
  std::vector<double> steps;
  for (const Run &r : record().runs)
    if (r.name == name) steps.push_back(r.dt);
  return steps;
}

// A group of a process file.
inline std::string group(const std::string &name, const std::string &active = "yes",
                         const std::string &interval = "always", const std::string &more = "") {
  return "[" + (name.find(' ') == std::string::npos ? name : "'" + name + "'") + "]\n" +
         "active: " + active + "\nlogging: no\nrepeat interval: " + interval + "\n" + more;
}

// A fresh directory, the default environment sediment and a 1 x 1 cube at
// age 0, and an empty record.
class RunTest : public varrow_test::TempDir {
 protected:
  void SetUp() override {
    varrow_test::TempDir::SetUp();
    bsn_sediment_unset_env();
    Bsn_sediment *s = sediment_test::make_sediment(sediment_test::default_types());
    bsn_sediment_set_env(s);
    bsn_sediment_destroy(s);
    cube_ = bsn_cube_new(1, 1);
    record() = Record();
  }
  void TearDown() override {
    bsn_cube_destroy(cube_);
    bsn_sediment_unset_env();
    varrow_test::TempDir::TearDown();
  }

  // The queue of a process file of the test table (caller frees).
  Bsn_process_queue queue_of(const std::string &text, GError **error = NULL,
                             const Bsn_process_family *fam = families) {
    varrow_test::write_file("proc.kvf", text);
    return bsn_process_queue_init("proc.kvf", dir_.c_str(), defs, fam, NULL, error);
  }

  Bsn_cube *cube_ = NULL;
};

using varrow_test::in_child;

}  // namespace process_test

#endif
