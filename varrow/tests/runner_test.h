// Helpers of the runner tests: one instance of a row of the process table
// set up from a group of labels, a small basin, and the child-process set-up
// (mode, environment sediment, mass tracking) that every runner test needs.
#ifndef RUNNER_TEST_H
#define RUNNER_TEST_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "bsn.h"
#include "utils.h"
#include "varrow_processes.h"
#include "varrow_test.h"

namespace runner_test {

using Labels = std::vector<std::pair<std::string, std::string>>;

// The row of the process table named name (the table's end when none is).
inline const Bsn_process_def *row_of(const char *name) {
  const Bsn_process_def *row = my_proc_defs;
  while (row->name && name != std::string(row->name)) ++row;
  return row;
}

// A new instance of the row named name whose init never ran (caller frees,
// bsn_process_destroy).
inline Bsn_process *bare(const char *name) {
  const Bsn_process_def *row = row_of(name);
  return bsn_process_create(row->name, row->init, row->run, row->destroy);
}

// One instance of the row named name, its init run on the labels with the
// given input directory as prefix.  The instance is destroyed with the
// object; the init's error, if any, is kept in error.
class Instance {
 public:
  Instance(const char *name, const Labels &labels, const std::string &prefix = ".") {
    p_ = bare(name);
    p_->prefix = prefix;
    p_->active = 1;
    Utl_symbol_table *t = utl_symbol_table_new();
    for (const auto &kv : labels) utl_symbol_table_insert(t, kv.first.c_str(), kv.second.c_str());
    bsn_process_init(p_, t, &error_);
    utl_symbol_table_destroy(t);
  }
  ~Instance() {
    bsn_process_destroy(p_);
    if (error_) g_error_free(error_);
  }
  Instance(const Instance &) = delete;
  Instance &operator=(const Instance &) = delete;

  Bsn_process *p() const { return p_; }
  const GError *error() const { return error_; }
  std::string message() const { return error_ ? error_->message : "<no error>"; }
  // Runs the instance now, at the cube's age; FALSE when mass tracking found
  // a fault.
  bool run(Bsn_cube *cube) const { return bsn_process_run_now(p_, cube); }
  // Sets the cube's age and runs.
  bool run_at(Bsn_cube *cube, double age) const {
    bsn_cube_set_age(cube, age);
    return run(cube);
  }

 private:
  Bsn_process *p_ = nullptr;
  GError *error_ = nullptr;
};

// What a child process of a runner test sets first: the mode, the sediment
// of the test data (sand and clay) as the environment sediment, and mass
// tracking, so that every run is checked against the mass it reports.
inline void child_setup(bool is_2d) {
  bsn_mode_set(is_2d ? VARROW_MODE_2D : VARROW_MODE_3D);
  GError *error = NULL;
  Bsn_sediment *s = bsn_sediment_scan(varrow_test::data_path("sediment.kvf").c_str(), &error);
  bsn_sediment_set_env(s);
  bsn_sediment_destroy(s);
  setenv("BSN_TRACK_MASS", "1", 1);
}

// A basin of n_x by n_y columns of dx by dy metres and cells of dz, named
// "basin", column (i, j) at (i dx, j dy) with base[id] (m) as its base
// height (0 without bases).  Caller frees (bsn_cube_destroy).
inline Bsn_cube *basin(gint n_x, gint n_y, double dx, double dy, double dz,
                       const std::vector<double> &base = {}) {
  Bsn_cube *cube = bsn_cube_new(n_x, n_y);
  bsn_cube_set_name(cube, "basin");
  bsn_cube_set_x_res(cube, dx);
  bsn_cube_set_y_res(cube, dy);
  bsn_cube_set_dz(cube, dz);
  for (gint i = 0; i < n_x; ++i)
    for (gint j = 0; j < n_y; ++j) {
      Bsn_column *col = bsn_cube_col_ij(cube, i, j);
      bsn_column_set_x_position(col, i * dx);
      bsn_column_set_y_position(col, j * dy);
      const size_t id = (size_t)(i * n_y + j);
      if (id < base.size()) bsn_column_set_base_height(col, base[id]);
    }
  if (!cube->external_river)
    cube->external_river = bsn_hydro_new((gint)bsn_sediment_env_n_types() - 1);
  return cube;
}

// The base heights of every column, in id order.
inline std::vector<double> bases(const Bsn_cube *cube) {
  std::vector<double> z;
  for (gint64 id = 0; id < bsn_cube_size(cube); ++id)
    z.push_back(bsn_column_base_height(bsn_cube_col(cube, id)));
  return z;
}

// Every entry of a is within tol of b's; a failure shows the first that is
// not.
inline ::testing::AssertionResult near(const std::vector<double> &a, const std::vector<double> &b,
                                       double tol) {
  if (a.size() != b.size())
    return ::testing::AssertionFailure() << a.size() << " values, " << b.size() << " expected";
  for (size_t k = 0; k < a.size(); ++k)
    if (!(std::abs(a[k] - b[k]) <= tol))
      return ::testing::AssertionFailure()
             << "value " << k << ": " << a[k] << " is not within " << tol << " of " << b[k];
  return ::testing::AssertionSuccess();
}

inline std::string str(const std::vector<double> &v) {
  std::string s;
  for (double x : v) s += (s.empty() ? "" : ", ") + std::to_string(x);
  return s;
}

}  // namespace runner_test

#endif
