// The plume's entry points for the basin: the mapping onto the basin's
// grids and the width-averaged profile.
#include <gtest/gtest.h>

#include <algorithm>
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
// x0 and y0, the mouth at the centre of cell (n_x / 2, n_y / 2).
struct Outputs {
  std::vector<Utl_owned<Utl_dbl_grid, free_grid>> own;
  std::vector<Utl_dbl_grid *> grids;
  gint n_x, n_y;
  double dx, dy;

  Outputs(gint n_x_, gint n_y_, double x0, double dx_, double y0, double dy_, double fill = 0)
      : n_x(n_x_), n_y(n_y_), dx(dx_), dy(dy_) {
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
  double largest(gint g) const {
    const double *v = utl_dbl_grid_data_start(grids[g]);
    return *std::max_element(v, v + (size_t)n_x * (size_t)n_y);
  }
};

// A 3-D basin cell grid around the mouth: 40 by 40 cells of 100 m.
Outputs basin_3d(double fill = 0) { return Outputs(40, 40, -2000, 100, -2000, 100, fill); }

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
  // The plume lies offshore of the mouth, which sits in cell (20, 20)
  // (coordinate 0): nothing lands behind it.
  for (gint i = 0; i < 40; ++i)
    for (gint j = 0; j < 20; ++j) ASSERT_EQ(out.at(0, i, j), 0) << i << " " << j;
  // The plume length was capped at the grid's extent, 3900 m.
  EXPECT_EQ(p.grid.max_len, 3900);
}

TEST(Plume3d, TheShoreNormalTurnsTheDepositAboutTheMiddleCell) {
  // A basin of 8 by 20 columns: 16 by 40 cells of 100 m around the mouth.
  Plume_case along_y, along_x;
  along_x.river.rma_dir = 0;
  Outputs a(16, 40, -800, 100, -2000, 100), b(16, 40, -800, 100, -2000, 100);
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
  Outputs out(2, 40, -1000, 1000, -2000, 100);
  Plume_enviro env{0, 0, 800, 1, 7};
  ASSERT_EQ(plume3d(&env, &p.river, 2, p.sed.data(), out.grids.data(), &p.grid), 1);
  for (gint g = 0; g < 2; ++g) {
    const double supply = 210 * p.conc[g] * 86400;
    EXPECT_NEAR(out.mass(g, p.sed[g].rho), supply, 1e-5 * supply);
    for (gint j = 0; j < 40; ++j) ASSERT_EQ(out.at(g, 0, j), 0) << j;
  }
}

// The directions of the tables below: the river along the four axes and a
// diagonal, and the reflection of a cell offset (di, dj) in the river's
// axis, which for these directions maps cells onto cells.
struct Direction {
  const char *name;
  double rma_dir;
  gint mirror[2][2];  // (di, dj) -> (m00 di + m01 dj, m10 di + m11 dj)
};
const Direction directions[] = {
    {"+y", G_PI / 2, {{-1, 0}, {0, 1}}}, {"+x", 0, {{1, 0}, {0, -1}}},
    {"-x", G_PI, {{1, 0}, {0, -1}}},     {"-y", -G_PI / 2, {{-1, 0}, {0, 1}}},
    {"+x+y", G_PI / 4, {{0, 1}, {1, 0}}},
};

// An odd grid of 81 by 81 cells of 100 m with the mouth in cell (40, 40):
// it reaches as far on either hand of every direction, so that every
// cell's mirror lies on it.
constexpr gint odd_n = 81, mouth = 40;
Outputs odd_basin() { return Outputs(odd_n, odd_n, -4000, 100, -4000, 100); }

// Cell (i, j) of b equals the cell of a that mirrors it in the river's
// axis, for every cell and grain.  The plume's grid and the output grid are
// symmetric about the axis, and the quarter turns and the turn to the
// diagonal take mirror cells to mirror cells: only the order of the sums
// differs between a cell and its mirror, hence the tolerance of rounding.
void expect_mirror_images(const Outputs &a, const Outputs &b, const Direction &d,
                          const std::string &what) {
  for (gint g = 0; g < 2; ++g) {
    const double tol = 1e-12 * a.largest(g);
    for (gint i = 0; i < odd_n; ++i)
      for (gint j = 0; j < odd_n; ++j) {
        const gint di = i - mouth, dj = j - mouth;
        const gint mi = mouth + d.mirror[0][0] * di + d.mirror[0][1] * dj;
        const gint mj = mouth + d.mirror[1][0] * di + d.mirror[1][1] * dj;
        ASSERT_NEAR(b.at(g, i, j), a.at(g, mi, mj), tol) << what << " " << i << " " << j;
      }
  }
}

// The centroid of grain g's deposit along and across the river (toward
// rma_dir + pi/2), in cells from the mouth, and what lies behind it.
struct Centroid {
  double along = 0, across = 0, behind = 0;
};
Centroid centroid(const Outputs &out, gint g, double rma_dir) {
  Centroid c;
  double sum = 0;
  for (gint i = 0; i < out.n_x; ++i)
    for (gint j = 0; j < out.n_y; ++j) {
      const double v = out.at(g, i, j), di = i - out.n_x / 2, dj = j - out.n_y / 2;
      const double along = std::cos(rma_dir) * di + std::sin(rma_dir) * dj;
      sum += v;
      c.along += v * along;
      c.across += v * (std::cos(rma_dir) * dj - std::sin(rma_dir) * di);
      if (along < -1e-9) c.behind += v;
    }
  c.along /= sum;
  c.across /= sum;
  return c;
}

TEST(Plume3d, AStraightPlumeIsMirrorSymmetricAboutTheRiversAxis) {
  for (const Direction &d : directions) {
    Plume_case p;
    p.river.rma_dir = d.rma_dir;
    Outputs out = odd_basin();
    ASSERT_EQ(run_3d(p, out), 1) << d.name;
    expect_mirror_images(out, out, d, d.name);
    for (gint g = 0; g < 2; ++g) {
      const Centroid c = centroid(out, g, d.rma_dir);
      EXPECT_EQ(c.behind, 0) << d.name << ": nothing behind the mouth";
      EXPECT_GT(c.along, 5) << d.name << ": offshore along the river";
      EXPECT_GT(out.at(g, mouth, mouth), 0) << d.name << ": the mouth's own cell";
    }
  }
}

TEST(Plume3d, ACurrentBendsThePlumeTowardWhereItFlows) {
  // A positive current flows toward rma_dir + pi/2, a negative one the
  // other way: the plume (a Kelvin wave, a deflected jet) goes with it.
  // Whatever the plume, the mapping keeps its hands: the plume mirrored
  // alongshore maps onto the mirror image of its deposit.
  for (const Direction &d : directions)
    for (double current : {0.1, -0.1}) {
      const std::string what = std::string(d.name) + (current > 0 ? " +" : " -");
      Plume_case p;
      p.make_slow_kelvin_wave();
      p.river.rma_dir = d.rma_dir;
      Outputs out = odd_basin();
      ASSERT_EQ(run_3d(p, out, current), 1) << what;
      for (gint g = 0; g < 2; ++g)
        EXPECT_GT(centroid(out, g, d.rma_dir).across * current / std::fabs(current), 5) << what;

      Plume_grid &grid = p.grid;
      for (gint i = 0; i < grid.lx; ++i)
        for (gint j = 0; j < grid.ly / 2; ++j)
          for (gint g = 0; g < 2; ++g)
            std::swap(grid.deps[i][j][g], grid.deps[i][grid.ly - 1 - j][g]);
      ASSERT_EQ(grid.yval[0], -grid.yval[grid.ly - 1]) << what << ": a symmetric plume grid";
      Plume_inputs inputs{&p.river, p.sed.data(), &p.ocean, 2, 49};
      Outputs mirror = odd_basin();
      plumeout3(&inputs, &grid, mirror.grids.data());
      expect_mirror_images(out, mirror, d, what);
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
    Outputs out = Outputs(40, 120, -2000, 100, -6000, 100);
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
