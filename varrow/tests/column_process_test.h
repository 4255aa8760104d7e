// Shared helpers of the tests of the processes that act on columns: a
// fixture with a fresh directory, the default environment sediment and a
// cube; and instances of the program's process rows made from a list of
// labels.
#ifndef COLUMN_PROCESS_TEST_H
#define COLUMN_PROCESS_TEST_H

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bsn.h"
#include "sediment_test.h"
#include "varrow_processes.h"
#include "varrow_test.h"

namespace column_process_test {

using Labels = std::vector<std::pair<std::string, std::string>>;

// A new set instance of the row `name` of the process table, its init run
// with the labels (the error, if any, in *error).  Free with
// bsn_process_destroy.
inline Bsn_process *make_process(const char *name, const Labels &labels, GError **error) {
  const Bsn_process_def *d = my_proc_defs;
  while (d->name && std::string(d->name) != name) ++d;
  Bsn_process *p = bsn_process_create(name, d->init, d->run, d->destroy);
  bsn_process_set_active(p, 1);
  Utl_symbol_table *t = utl_symbol_table_new();
  for (const auto &[label, value] : labels)
    utl_symbol_table_insert(t, label.c_str(), value.c_str());
  bsn_process_init(p, t, error);
  utl_symbol_table_destroy(t);
  return p;
}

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
    for (Bsn_process *p : processes_) bsn_process_destroy(p);
    bsn_cube_destroy(cube_);
    bsn_sediment_unset_env();
    TempDir::TearDown();
  }
  virtual std::vector<Bsn_type> types() const { return sediment_test::default_types(); }

  // A set instance of the row, destroyed with the fixture.
  Bsn_process *process(const char *name, const Labels &labels, GError **error = NULL) {
    processes_.push_back(make_process(name, labels, error));
    return processes_.back();
  }

  // The fixture's cube of n_x by n_y columns with 1 m bins, resolutions
  // dx and dy, bases at z.
  Bsn_cube *cube(gint n_x, gint n_y, double dx = 1000, double dy = 1000, double z = 0) {
    bsn_cube_destroy(cube_);
    cube_ = bsn_cube_new(n_x, n_y);
    bsn_cube_set_x_res(cube_, dx);
    bsn_cube_set_y_res(cube_, dy);
    for (gint64 id = 0; id < bsn_cube_size(cube_); ++id)
      bsn_column_set_base_height(bsn_cube_col(cube_, id), z);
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

  std::vector<double> bases() const {
    std::vector<double> z;
    for (gint64 id = 0; id < bsn_cube_size(cube_); ++id)
      z.push_back(bsn_column_base_height(bsn_cube_col(cube_, id)));
    return z;
  }

  Bsn_cube *cube_ = nullptr;
  std::vector<Bsn_process *> processes_;
};

}  // namespace column_process_test

#endif
