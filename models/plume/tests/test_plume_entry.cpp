// The plume's entry points for the basin: the mapping onto the basin's
// grids and the width-averaged profile.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plume_test.h"
#include "utl_dbl_grid.h"
#include "utl_guard.h"

namespace {

using plume_test::Plume_case;
using plume_test::stderr_of;

void free_grid(Utl_dbl_grid *g) { utl_grid_destroy(g, TRUE); }

// Output grids of n_x by n_y cells of dx by dy metres, one per grain, laid
// out as the basin lays them out around a river mouth: coordinates from
// x0 and y0.
struct Outputs {
  std::vector<Utl_owned<Utl_dbl_grid, free_grid>> own;
  std::vector<Utl_dbl_grid *> grids;
  double dx, dy;

  Outputs(gint n_x, gint n_y, double x0, double dx_, double y0, double dy_, double fill = 0)
      : dx(dx_), dy(dy_) {
    for (int g = 0; g < 2; ++g) {
      own.emplace_back(utl_grid_malloc(n_x, n_y, sizeof(double)));
      utl_grid_set_x_lin(own.back().get(), x0, dx);
      utl_grid_set_y_lin(own.back().get(), y0, dy);
      utl_dbl_grid_set(own.back().get(), fill);
      grids.push_back(own.back().get());
    }
  }
  // Mass per day of grain g's grid, kg.
  double mass(gint g, double rho) const { return utl_dbl_grid_sum(grids[g]) * rho * dx * dy; }
  double at(gint g, gint i, gint j) const { return utl_dbl_grid_val(grids[g], i, j); }
};

// A 3-D basin cell grid around the mouth: 40 by 40 cells of 100 m.
Outputs basin_3d(double fill = 0) { return Outputs(40, 40, -1950, 100, -1950, 100, fill); }

gint run_3d(Plume_case &p, Outputs &out, double current = 0, double width = 1200) {
  Plume_enviro env{current, 0, width, 1, 7};
  return plume3d(&env, &p.river, 2, p.sed.data(), out.grids.data(), &p.grid);
}

TEST(Plume3d, EveryGridHoldsOneDayOfItsGrainsSupply) {
  Plume_case p;
  Outputs out = basin_3d();
  ASSERT_EQ(run_3d(p, out), 1);
  for (gint g = 0; g < 2; ++g) {
    const double supply = 210 * p.conc[g] * 86400;
    EXPECT_NEAR(out.mass(g, p.sed[g].rho), supply, 1e-5 * supply) << g;
  }
  // The plume lies offshore of the mouth, which sits between cells 19 and
  // 20 (coordinate 0): nothing lands behind it.
  for (gint i = 0; i < 40; ++i)
    for (gint j = 0; j < 19; ++j) ASSERT_EQ(out.at(0, i, j), 0) << i << " " << j;
  // The plume length was capped at the grid's extent, 3900 m.
  EXPECT_EQ(p.grid.max_len, 3900);
}

TEST(Plume3d, TheShoreNormalTurnsTheDepositAboutTheMiddleCell) {
  // A basin of 8 by 20 columns: 16 by 40 cells of 100 m around the mouth.
  Plume_case along_y, along_x;
  along_x.river.rma_dir = 0;
  Outputs a(16, 40, -750, 100, -1950, 100), b(16, 40, -750, 100, -1950, 100);
  ASSERT_EQ(run_3d(along_y, a), 1);
  ASSERT_EQ(run_3d(along_x, b), 1);
  for (gint g = 0; g < 2; ++g) {
    // A normal along +y is the plume grid's own direction; along +x it is
    // turned by -pi/2 about cell (8, 20): (i, j) goes to (j - 12, 28 - i),
    // and what lies more than 8 cells offshore goes off the grid.  (The
    // turn drops values of 1e-12 and less.)
    double lost = 0;
    for (gint i = 0; i < 16; ++i)
      for (gint j = 0; j < 40; ++j) {
        if (j - 12 < 0 || j - 12 >= 16)
          lost += a.at(g, i, j);
        else
          ASSERT_NEAR(b.at(g, j - 12, 28 - i), a.at(g, i, j), 1e-12) << i << " " << j;
      }
    const double supply = 210 * along_x.conc[g] * 86400;
    EXPECT_NEAR(a.mass(g, along_y.sed[g].rho), supply, 1e-5 * supply);
    EXPECT_GT(lost, 0.1 * utl_dbl_grid_sum(a.grids[g]));
    EXPECT_NEAR(utl_dbl_grid_sum(b.grids[g]), utl_dbl_grid_sum(a.grids[g]) - lost, 640 * 1e-12);
  }
}

TEST(Plume3d, ACrossSectionHoldsTheWholePlumeInTheMouthsRow) {
  // 2-D: two rows of 1 km (at -1000 and 0 m) by 40 cells of 100 m.
  Plume_case p;
  Outputs out(2, 40, -1000, 1000, -1950, 100);
  Plume_enviro env{0, 0, 800, 1, 7};
  ASSERT_EQ(plume3d(&env, &p.river, 2, p.sed.data(), out.grids.data(), &p.grid), 1);
  for (gint g = 0; g < 2; ++g) {
    const double supply = 210 * p.conc[g] * 86400;
    EXPECT_NEAR(out.mass(g, p.sed[g].rho), supply, 1e-5 * supply);
    for (gint j = 0; j < 40; ++j) ASSERT_EQ(out.at(g, 0, j), 0) << j;
  }
}

TEST(Plume3d, ThinGrainsKeepTheirGridsAndFailuresKeepAll) {
  {
    Plume_case p;
    p.conc[1] = 0.001;
    Outputs out = basin_3d(7);
    ASSERT_EQ(run_3d(p, out), 1);
    for (gint i = 0; i < 40; ++i)
      for (gint j = 0; j < 40; ++j) ASSERT_EQ(out.at(1, i, j), 7);
    EXPECT_NEAR(out.mass(0, p.sed[0].rho), 210 * 0.5 * 86400, 1e-5 * 210 * 0.5 * 86400);
  }
  {
    Plume_case p;
    p.river.q = 2e6;
    Outputs out = basin_3d(3);
    gint result = 1;
    const std::string err = stderr_of([&] { result = run_3d(p, out); });
    EXPECT_EQ(result, 0);
    EXPECT_NE(err.find("The river discharge is out of range"), std::string::npos);
    for (gint g = 0; g < 2; ++g) EXPECT_EQ(utl_dbl_grid_sum(out.grids[g]), 3. * 1600);
  }
}

TEST(Plume3d, OnlyAnAppreciableCurrentTurnsThePlume) {
  struct Case {
    double current;
    bool straight;
  } cases[] = {{0.5e-5, true}, {-0.5e-5, true}, {2e-5, true}, {0.1, false}};
  for (const Case &c : cases) {
    Plume_case p;
    p.river.u0 = 0.3;
    p.river.q = 63;
    Outputs out = Outputs(40, 120, -1950, 100, -5950, 100);
    ASSERT_EQ(run_3d(p, out, c.current), 1) << c.current;
    bool on_axis = true;
    for (gint k = 0; k < p.grid.lc; ++k) on_axis = on_axis && p.grid.pcent[k][1] == 0;
    EXPECT_EQ(on_axis, c.straight) << c.current;
  }
}

TEST(Plume2d, AveragesTheFjordPlumeAcrossItsWidth) {
  Plume_case p;
  p.conc[1] = 0.0005;  // too thin for a plume
  const gint n_out = 30;
  std::vector<double> block(n_out * 2, -1);
  std::vector<double *> rows(n_out);
  for (gint m = 0; m < n_out; ++m) rows[m] = &block[2 * m];
  Plume_enviro env{0.7, 0, 1200, 1, 7};  // the current is not read
  gint result = 0;
  const std::string err = stderr_of(
      [&] { result = plume2d(&env, &p.river, 2, p.sed.data(), rows.data(), n_out, &p.grid, 100); });
  ASSERT_EQ(result, 1);
  EXPECT_EQ(p.grid.max_len, 3000);
  EXPECT_EQ(p.grid.lc, p.grid.lx);  // straight
  double total = 0;
  for (gint m = 0; m < n_out; ++m) {
    EXPECT_GT(rows[m][0], 0) << m;
    total += rows[m][0];
    EXPECT_EQ(rows[m][1], -1);  // left as it was
  }
  // The profile is not scaled: over the width it carries most of the
  // supply of 210 * 0.5 * 86400 kg/day, but for what lies beyond its last
  // point (2900 m of a plume grid 3315 m long).
  const double mass = total * 1750 * 100 * 1200;
  EXPECT_LT(mass, 9.072e6);
  EXPECT_GT(mass, 0.8 * 9.072e6);

  EXPECT_NE(err.find("mass_in = 9.072e+06 (plumeout2, line 154)\n"), std::string::npos) << err;
  EXPECT_NE(err.find("mass_out = "), std::string::npos) << err;
  EXPECT_NE(err.find(" (plumeout2, line 161)\n"), std::string::npos) << err;
  EXPECT_NE(err.find("plumeout2 : line 151 : should not be reached\n"), std::string::npos) << err;
  EXPECT_NE(err.find("mass_in = 9072 (plumeout2, line 154)\n"), std::string::npos) << err;
}

TEST(PlumeData, RecordsAreClearedAndFreedWithTheirArrays) {
  destroy_plume_data(NULL);
  plume_data_init(NULL);
  auto *grid = new Plume_grid();
  plume_data_init(grid);
  EXPECT_EQ(grid->ccnc, nullptr);
  EXPECT_EQ(grid->max_lx, 0);

  Plume_case p;
  p.options.o1 = 1;  // with the tracer field too
  ASSERT_EQ(p.run(), 0);
  plume_data_init(&p.grid);  // frees what the run made
  EXPECT_EQ(p.grid.ccnc, nullptr);
  EXPECT_EQ(p.grid.sln, nullptr);
  EXPECT_EQ(p.grid.max_lx, 0);
  EXPECT_EQ(p.grid.max_ly, 0);

  grid->ymin = -600;
  grid->ymax = 600;
  grid->ndy = 7;
  grid->ndx = 1;
  grid->max_len = 3000;
  Plume_case q;
  q.options.o1 = 1;
  ASSERT_EQ(plume(&q.inputs, grid, &q.options), 0);
  destroy_plume_data(grid);  // the leak checker sees nothing left
}

}  // namespace
