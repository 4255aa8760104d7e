// The fixture of the tests of the processes that act on columns: a fresh
// directory, the five default grain types as the environment sediment, a
// basin (runner_test.h) and instances of the program's process rows, and
// cells deposited and pressures read column by column.
#ifndef COLUMN_PROCESS_TEST_H
#define COLUMN_PROCESS_TEST_H

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bsn.h"
#include "runner_test.h"
#include "sediment_test.h"
#include "varrow_test.h"

namespace column_process_test {

using runner_test::Labels;

// A fresh directory (a tracked run writes "mass_balance.txt" into it), the
// default five grain types as the environment sediment, and cubes of cells
// of those types.
class Fixture : public varrow_test::TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    bsn_sediment_unset_env();
    Bsn_sediment *s = sediment_test::make_sediment(types());
    bsn_sediment_set_env(s);
    bsn_sediment_destroy(s);
  }
  void TearDown() override {
    instances_.clear();
    bsn_cube_destroy(cube_);
    bsn_sediment_unset_env();
    TempDir::TearDown();
  }
  virtual std::vector<Bsn_type> types() const { return sediment_test::default_types(); }

  // A set instance of the row, destroyed with the fixture; its init's
  // error, if any, copied into *error.
  Bsn_process *process(const char *name, const Labels &labels, GError **error = NULL) {
    instances_.push_back(std::make_unique<runner_test::Instance>(name, labels));
    if (error && instances_.back()->error()) *error = g_error_copy(instances_.back()->error());
    return instances_.back()->p();
  }

  // The fixture's cube of n_x by n_y columns with 1 m bins, resolutions
  // dx and dy, bases at z.
  Bsn_cube *cube(gint n_x, gint n_y, double dx = 1000, double dy = 1000, double z = 0) {
    bsn_cube_destroy(cube_);
    cube_ = runner_test::basin(n_x, n_y, dx, dy, 1., std::vector<double>(n_x * n_y, z));
    return cube_;
  }

  // Deposits n cells of t metres with the fractions f on column id, each
  // given the pore pressure p and the age of the cube.
  void deposit(gint64 id, int n, std::vector<double> f, double t = 1., double p = 0.) {
    Bsn_cell *c = bsn_cell_new_env();
    f.resize(static_cast<size_t>(c->n), 0.);
    bsn_cell_set_fraction(c, f.data());
    bsn_cell_resize(c, t);
    c->pressure = p;
    c->age = bsn_cube_age(cube_);
    for (int k = 0; k < n; ++k) bsn_column_stack_cell(bsn_cube_col(cube_, id), c);
    bsn_cell_destroy(c);
  }

  std::vector<double> pressures(gint64 id) const {
    std::vector<double> p;
    const Bsn_column *col = bsn_cube_col(cube_, id);
    for (gint64 i = 0; i < bsn_column_len(col); ++i) p.push_back(col->cell[i]->pressure);
    return p;
  }

  std::vector<double> bases() const { return runner_test::bases(cube_); }

  Bsn_cube *cube_ = nullptr;
  std::vector<std::unique_ptr<runner_test::Instance>> instances_;
};

}  // namespace column_process_test

#endif
