// Helpers of the river, bottom-boundary-layer, avulsion and bed-load tests: the column-process
// fixture with an environment sediment of sand (the bed load), silt and
// clay, a basin under a sea at 0 m with a time step, and instances whose
// input directory is the test's.
#ifndef BASIN_TEST_H
#define BASIN_TEST_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bsn.h"
#include "column_process_test.h"
#include "runner_test.h"
#include "sediment_test.h"
#include "varrow_test.h"

namespace basin_test {

using runner_test::Labels;

// The grain types of the example basin: their saturated densities are 1850,
// 1750 and 1650 kg/m^3.
inline std::vector<Bsn_type> types() {
  using sediment_test::make_type;
  return {make_type(200, 2625, 1850, .30, .25, 50, 100000, 3.68e-8),
          make_type(40, 2550, 1750, .15, .5, 9, 1000, 7e-8),
          make_type(1, 2450, 1650, .05, 1., 2.4, 10, 3.68e-7)};
}

// The sediment (grains) in a cubic metre of fresh deposit of each of those
// types, kg/m^3: a type of grain density rho_g whose pores of sea water
// (1030 kg/m^3) make it rho_s saturated has the porosity
// (rho_g - rho_s) / (rho_g - 1030).
constexpr double grains_per_m3(double rho_g, double rho_s) {
  return rho_g * (rho_s - 1030) / (rho_g - 1030);
}
constexpr double kSandGrains = grains_per_m3(2625, 1850);
constexpr double kSiltGrains = grains_per_m3(2550, 1750);
constexpr double kClayGrains = grains_per_m3(2450, 1650);

class Basin : public column_process_test::Fixture {
 protected:
  std::vector<Bsn_type> types() const override { return basin_test::types(); }
  void SetUp() override {
    Fixture::SetUp();
    // The runners' state lines stay out of the test output (a Capture_log
    // made later still sees them).
    for (const char *domain : kDomains)
      quiet_.push_back(g_log_set_handler(domain, kQuietLevels, drop, NULL));
  }
  void TearDown() override {
    for (size_t k = 0; k < quiet_.size(); ++k) g_log_remove_handler(kDomains[k], quiet_[k]);
    quiet_.clear();
    Fixture::TearDown();
  }

  // The test's basin (replacing the one before): n_x by n_y columns of res
  // by res metres and cells of dz, the bases in id order (0 for the rest),
  // sea level 0, a time step of `step` years.
  Bsn_cube *make_cube(gint32 n_x, gint32 n_y, const std::vector<double> &bases = {},
                      double res = 10, double dz = 1, double step = 1) {
    cube_ = bsn_cube_destroy(cube_);
    cube_ = runner_test::basin(n_x, n_y, res, res, dz, bases);
    bsn_cube_set_sea_level(cube_, 0);
    bsn_cube_set_time_step(cube_, step);
    return cube_;
  }

  // An instance of the process inited with the labels of its group, its
  // input directory the test's unless prefix is given; the fixture destroys
  // it (before the basin: a river takes its trunk out of the cube).  The
  // init's error, if any, is copied into *error.
  Bsn_process *instance(const char *name, const Labels &labels, GError **error,
                        const char *prefix = NULL) {
    instances_.push_back(
        std::make_unique<runner_test::Instance>(name, labels, prefix ? prefix : dir_));
    if (const GError *e = instances_.back()->error()) g_propagate_error(error, g_error_copy(e));
    return instances_.back()->p();
  }
  // Destroys the instance made last.
  void destroy_last() { instances_.pop_back(); }

 private:
  static constexpr const char *kDomains[] = {"river", "bbl", "avulsion", "bedload dumping"};
  static constexpr GLogLevelFlags kQuietLevels =
      (GLogLevelFlags)(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO |
                       G_LOG_LEVEL_DEBUG);
  static void drop(const char *, GLogLevelFlags, const char *, gpointer) {}
  std::vector<guint> quiet_;
};

}  // namespace basin_test

#endif
