// Helpers of the runner tests: a fixture with a fresh directory, an
// environment sediment of sand (the bed load), silt and clay, a small cube
// and process instances made from the process definition table.
#ifndef BASIN_TEST_H
#define BASIN_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bsn.h"
#include "sediment_test.h"
#include "varrow_processes.h"
#include "varrow_test.h"

namespace basin_test {

// The grain types of the example basin: their saturated densities are 1850,
// 1750 and 1650 kg/m^3.
inline std::vector<Bsn_type> types() {
  using sediment_test::make_type;
  return {make_type(200, 2625, 1850, .30, .25, 50, 100000, 3.68e-8),
          make_type(40, 2550, 1750, .15, .5, 9, 1000, 7e-8),
          make_type(1, 2450, 1650, .05, 1., 2.4, 10, 3.68e-7)};
}

using Labels = std::vector<std::pair<std::string, std::string>>;

// The process definition row of the name.
inline const Bsn_process_def &row(const char *name) {
  for (const Bsn_process_def *d = my_proc_defs; d->name; ++d)
    if (std::string(d->name) == name) return *d;
  ADD_FAILURE() << "no process " << name;
  return my_proc_defs[30];
}

class Basin : public varrow_test::TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    bsn_sediment_unset_env();
    Bsn_sediment *s = sediment_test::make_sediment(types());
    bsn_sediment_set_env(s);
    bsn_sediment_destroy(s);
    // The runners' state lines stay out of the test output (a Capture_log
    // made later still sees them).
    for (const char *domain : kDomains)
      quiet_.push_back(g_log_set_handler(domain, kQuietLevels, drop, NULL));
  }
  void TearDown() override {
    for (size_t k = 0; k < quiet_.size(); ++k) g_log_remove_handler(kDomains[k], quiet_[k]);
    quiet_.clear();
    // The instances first: a river takes its trunk out of the cube.
    for (Bsn_process *p : procs_) bsn_process_destroy(p);
    procs_.clear();
    cube_ = bsn_cube_destroy(cube_);
    bsn_sediment_unset_env();
    TempDir::TearDown();
  }

  // The test's cube: n_x by n_y columns of cell height dz and spacing res
  // whose bases are `bases` in id order (0 for the rest), sea level 0, a
  // time step of `step` years.
  Bsn_cube *make_cube(gint32 n_x, gint32 n_y, const std::vector<double> &bases = {},
                      double res = 10, double dz = 1, double step = 1) {
    cube_ = bsn_cube_destroy(cube_);
    cube_ = bsn_cube_new(n_x, n_y);
    cube_->external_river = bsn_hydro_new(bsn_sediment_env_n_types() - 1);
    bsn_cube_set_x_res(cube_, res);
    bsn_cube_set_y_res(cube_, res);
    bsn_cube_set_z_res(cube_, dz);
    std::vector<double> z((size_t)n_x * (size_t)n_y, 0.);
    for (size_t k = 0; k < bases.size() && k < z.size(); ++k) z[k] = bases[k];
    bsn_cube_set_bathy_data(cube_, z.data());
    bsn_cube_set_sea_level(cube_, 0);
    bsn_cube_set_time_step(cube_, step);
    return cube_;
  }

  // An instance of the process inited with the labels of its group, its
  // input directory the test's; the fixture destroys it.  The instance is
  // returned also when its init fails (with the error set).
  Bsn_process *instance(const char *name, const Labels &labels, GError **error,
                        const char *prefix = NULL) {
    const Bsn_process_def &d = row(name);
    Bsn_process *p = bsn_process_create(d.name, d.init, d.run, d.destroy);
    p->prefix = prefix ? prefix : dir_;
    bsn_process_set_active(p, 1);
    Utl_symbol_table *t = utl_symbol_table_new();
    for (const auto &[label, value] : labels)
      utl_symbol_table_insert(t, label.c_str(), value.c_str());
    bsn_process_init(p, t, error);
    utl_symbol_table_destroy(t);
    procs_.push_back(p);
    return p;
  }

  Bsn_cube *cube_ = nullptr;
  std::vector<Bsn_process *> procs_;

 private:
  static constexpr const char *kDomains[] = {"river", "bbl"};
  static constexpr GLogLevelFlags kQuietLevels =
      (GLogLevelFlags)(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO |
                       G_LOG_LEVEL_DEBUG);
  static void drop(const char *, GLogLevelFlags, const char *, gpointer) {}
  std::vector<guint> quiet_;
};

}  // namespace basin_test

#endif
