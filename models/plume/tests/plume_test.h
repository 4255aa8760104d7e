// A small plume for the model's tests: a river 105 m wide (7 nodes of 15 m
// across its mouth), 2 m deep at 1 m/s (210 m^3/s) carrying 0.5 and
// 1.0 kg/m^3 of a silt (9 per day, 1750 kg/m^3) and a clay (2.4 per day,
// 1650 kg/m^3) into a still sea, on a grid 1.2 km wide whose plume is cut at
// 3 km.  The records are wired together and can be changed before a step is
// run.
#ifndef PLUME_TEST_H
#define PLUME_TEST_H

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plume.h"
#include "plume_cent.h"
#include "plume_conc.h"
#include "plume_entry.h"
#include "plume_util.h"

namespace plume_test {

struct Plume_case {
  std::vector<double> conc{0.5, 1.0};
  Plume_river river{};
  std::vector<Plume_sediment> sed{{9. / 86400, 1750, 40, 0.5}, {2.4 / 86400, 1650, 1, 1}};
  Plume_ocean ocean{0, 0, 0, 0.9, 1.0, 32.1};
  Plume_options options{0, 1, 1, 0, 1, 0};
  Plume_inputs inputs{};
  Plume_grid grid;

  Plume_case() {
    river = {conc.data(), 210, 1, G_PI / 2, 105, 2, 0};
    inputs = {&river, sed.data(), &ocean, 2, 49};
    grid.ymin = -600;
    grid.ymax = 600;
    grid.ndy = 7;
    grid.ndx = 1;
    grid.max_len = 3000;
  }
  Plume_case(const Plume_case &) = delete;

  // The grain classes in use (after a change of conc or sed).
  void rewire() {
    river.conc = conc.data();
    inputs.sedload = sed.data();
    inputs.n_grains = (gint32)conc.size();
  }

  gint run() { return plume(&inputs, &grid, &options); }

  // A slow river (0.3 m/s, 63 m^3/s) in a current of 0.1 m/s, on a grid
  // 6 km long: a Kelvin wave that turns within its grid at latitude 49.
  void make_slow_kelvin_wave() {
    river.u0 = 0.3;
    river.q = 63;
    ocean.vo = 0.1;
    grid.max_len = 6000;
    options.strt = 0;
  }

  // Sum over the nodes in use of deps * rho * dx * dy of grain g, kg/day.
  double deposit_mass(gint g) const {
    double sum = 0;
    for (gint i = 0; i < grid.lx; ++i)
      for (gint j = 0; j < grid.ly; ++j) sum += grid.deps[i][j][g];
    return sum * sed[g].rho * grid.dx * grid.dy;
  }
};

// A finished plume of 3 x nodes (0, 15, 30 m) by 2 y nodes (-7.5, 7.5 m)
// and two grains whose fields hold values that tell every node apart:
// ccnc 1000 + 100 g + 10 i + j, ncnc 2000 + ..., deps 3000 + ..., ualb
// 10 i + j and, unless left out, sln 50 + 10 i + j.
struct Tiny_plume {
  Plume_grid grid;
  explicit Tiny_plume(bool with_sln = true) {
    grid.lx = grid.max_lx = 3;
    grid.ly = grid.max_ly = 2;
    grid.n_grains = 2;
    grid.xval = g_new(double, 3);
    grid.yval = g_new(double, 2);
    for (gint i = 0; i < 3; ++i) grid.xval[i] = 15. * i;
    grid.yval[0] = -7.5;
    grid.yval[1] = 7.5;
    grid.ccnc = new_d3tensor(3, 2, 2);
    grid.ncnc = new_d3tensor(3, 2, 2);
    grid.deps = new_d3tensor(3, 2, 2);
    grid.ualb = new_dmatrix(3, 2);
    if (with_sln) grid.sln = new_dmatrix(3, 2);
    for (gint i = 0; i < 3; ++i)
      for (gint j = 0; j < 2; ++j) {
        for (gint g = 0; g < 2; ++g) {
          grid.ccnc[i][j][g] = 1000 + value(i, j, g);
          grid.ncnc[i][j][g] = 2000 + value(i, j, g);
          grid.deps[i][j][g] = 3000 + value(i, j, g);
        }
        grid.ualb[i][j] = value(i, j, 0);
        if (with_sln) grid.sln[i][j] = 50 + value(i, j, 0);
      }
  }
  static double value(gint i, gint j, gint g) { return 100. * g + 10. * i + j; }
};

// What f writes on standard error.
template <typename F>
std::string stderr_of(F f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

}  // namespace plume_test

#endif
