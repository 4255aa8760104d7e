// Helpers of the avulsion and bed-load dumping tests: the river tests'
// basin fixture with a coast (land up to a column, sea beyond) and a trunk
// river named "Main river" on it.
#ifndef COAST_TEST_H
#define COAST_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basin_test.h"
#include "bsn.h"
#include "varrow_error.h"

namespace coast_test {

using runner_test::Labels;

constexpr const char *kRiver = "Main river";

class Coast : public basin_test::Basin {
 protected:
  // The fixture's basin of n_x by n_y columns of dx by dy metres: bases 1 m
  // above sea level 0 in the columns j < land, 10 m below it beyond; a time
  // step of one year.
  Bsn_cube *coast(gint n_x, gint n_y, gint land, double dx = 1000, double dy = 1000) {
    std::vector<double> z;
    for (gint i = 0; i < n_x; ++i)
      for (gint j = 0; j < n_y; ++j) z.push_back(j < land ? 1. : -10.);
    bsn_cube_destroy(cube_);
    cube_ = runner_test::basin(n_x, n_y, dx, dy, 1., z);
    bsn_cube_set_sea_level(cube_, 0);
    bsn_cube_set_time_step(cube_, 1);
    return cube_;
  }

  // A trunk named "Main river" with a suspended-sediment grid and a record
  // of bedload kg/s; hinged at (i, j) and turned to angle (radians) with its
  // mouth found when a hinge is given.
  Bsn_river *trunk(double bedload = 0, gint i = -1, gint j = -1, double angle = 0) {
    Bsn_river *r = bsn_river_new(kRiver);
    Bsn_hydro *h = bsn_hydro_new((gint)bsn_sediment_env_n_types() - 1);
    bsn_hydro_set_bedload(h, bedload);
    bsn_hydro_set_duration(h, 365);
    bsn_river_set_hydro(r, h);
    bsn_hydro_destroy(h);
    Bsn_river *t = bsn_cube_add_trunk(cube_, r);
    bsn_river_destroy(r);
    if (i >= 0) {
      bsn_river_set_hinge(t, i, j);
      bsn_river_set_angle(t, angle);
      bsn_cube_find_river_mouth(cube_, t);
    }
    return t;
  }

  // The message of the error of an init of the process on the labels,
  // "<no error>" without one; failed checks must come as one error of code
  // 0 in "varrow-error-quark".
  std::string init_error(const char *process_name, const Labels &labels) {
    GError *error = NULL;
    process(process_name, labels, &error);
    std::string m = error ? error->message : "<no error>";
    if (error && m.rfind("FAILED: ", 0) == 0 && !g_error_matches(error, VARROW_ERROR, 0))
      m = "<not code 0 of varrow-error-quark> " + m;
    g_clear_error(&error);
    return m;
  }
};

}  // namespace coast_test

#endif
