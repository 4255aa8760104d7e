// The plume's entry points for the basin: the mapping onto the basin's
// grids and the width-averaged profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "capture.h"
#include "plume_test.h"
#include "utl_dbl_grid.h"
#include "utl_guard.h"
#include "utl_num.h"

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

// The mapping as the utility library's grid operations do it, in two
// passes: the plume grid turned a quarter into a grid of its own, rebinned
// along the rows and then the columns (utl_dbl_grid_rebin_bad_val),
// scaled to the supply and rotated (utl_dbl_grid_rotate).
void map_in_two_passes(const Plume_case &p, Outputs &out) {
  const Plume_grid &grid = p.grid;
  const gint lx = grid.lx, ly = grid.ly;
  Utl_owned<Utl_dbl_grid, free_grid> work(utl_grid_malloc(ly, lx, sizeof(double)));
  for (gint j = 0; j < ly; ++j) utl_grid_x_start(work.get())[ly - 1 - j] = -grid.yval[j];
  std::copy_n(grid.xval, lx, utl_grid_y_start(work.get()));
  double **w = utl_dbl_grid_data(work.get());
  for (gint g = 0; g < 2; ++g) {
    for (gint i = 0; i < lx; ++i)
      for (gint j = 0; j < ly; ++j) w[ly - 1 - j][i] = grid.deps[i][j][g];
    utl_dbl_grid_rebin_bad_val(work.get(), out.grids[g], 0);
    const double mass = out.mass(g, p.sed[g].rho), supply = p.river.q * p.conc[g] * 86400;
    if (mass > 0 && !utl_compare_dbl(mass, supply, 1e-5))
      utl_dbl_grid_scalar_mult(out.grids[g], supply / mass);
    utl_dbl_grid_rotate(out.grids[g], utl_reduce_angle(p.river.rma_dir) - G_PI / 2, out.n_x / 2,
                        out.n_y / 2, NULL);
  }
}

TEST(Plume3d, TheOnePassMappingIsTheTwoPassRebinningToTheBit) {
  // The one pass takes each cell from the nodes under it, in the order of
  // the two passes' sums: the same numbers, whatever the plume and the turn.
  struct Case {
    const char *what;
    double current, rma_dir;
    bool section;
  } cases[] = {
      {"straight, along +y", 0, G_PI / 2, false},
      {"straight, turned to +x+y", 0, G_PI / 4, false},
      {"a Kelvin wave, along -x", 0.1, G_PI, false},
      {"a deflected jet, turned by 1 radian", -0.1, 1, false},
      {"a section's rows of 1 km", 0, G_PI / 2, true},
  };
  for (const Case &c : cases) {
    Plume_case p;
    if (c.current != 0) p.make_slow_kelvin_wave();
    const double rma_dir = c.rma_dir;
    p.river.rma_dir = rma_dir;
    const auto outputs = [&] {
      return c.section ? Outputs(3, 80, -1000, 1000, -4000, 100) : odd_basin();
    };
    Outputs one = outputs(), two = outputs();
    ASSERT_EQ(run_3d(p, one, c.current, c.section ? 800 : 1200), 1) << c.what;
    p.river.rma_dir = rma_dir;  // as the model left it: it does not change it
    map_in_two_passes(p, two);
    for (gint g = 0; g < 2; ++g) {
      EXPECT_GT(two.largest(g), 1e-6) << c.what;
      for (gint i = 0; i < one.n_x; ++i)
        for (gint j = 0; j < one.n_y; ++j)
          ASSERT_EQ(one.at(g, i, j), two.at(g, i, j)) << c.what << " " << i << " " << j;
    }
  }
}

// A plume grid of 30 by 20 nodes of 15 m (x from 0, y from -142.5 m) whose
// first grain lays 1 m/day everywhere, the second nothing: its bins cover
// 450 by 300 m, from -7.5 to 442.5 m offshore and from -150 to 150 m
// alongshore.
struct Even_plume {
  Plume_case p;
  Even_plume() {
    p.grid.free_arrays();
    Plume_grid &grid = p.grid;
    grid.lx = grid.max_lx = 30;
    grid.ly = grid.max_ly = 20;
    grid.n_grains = grid.alloc_n_grains = 2;
    grid.dx = grid.dy = 15;
    grid.xval = g_new(double, 30);
    grid.yval = g_new(double, 20);
    for (gint i = 0; i < 30; ++i) grid.xval[i] = 15. * i;
    for (gint j = 0; j < 20; ++j) grid.yval[j] = -142.5 + 15. * j;
    grid.deps = new_d3tensor(30, 20, 2);
    for (gint i = 0; i < 30; ++i)
      for (gint j = 0; j < 20; ++j) grid.deps[i][j][0] = 1;
    // A supply of exactly the 135,000 m^3/day the bins hold.
    p.conc = {1, 0};
    p.rewire();
    p.river.q = 135000. * p.sed[0].rho / 86400;
  }
};

TEST(Plume3d, TheBinningKeepsWhatThePlumesNodesHold) {
  // Output cells coarser than the nodes, laid so that every cell over an
  // end of the bins meets two of them or more (a cell over an end that
  // meets a single bin, or whose upper edge touches the lowest bin, takes
  // that node's value whole): the cells hold the bins' 135,000 m^3/day,
  // so that nothing is rescaled, and a cell the bins cover holds 1 m/day.
  struct Case {
    gint n_x, n_y;
    double x0, dx, y0, dy;
    gint i, j;  // a cell the bins cover
  } cases[] = {
      {6, 8, -275, 100, -225, 100, 3, 4},  // edges -125, 75 across, -75, 425 offshore
      {10, 14, -195, 50, -105, 50, 4, 4},  // edges -170, 130 across, -30, 420 offshore
  };
  for (const Case &c : cases) {
    Even_plume e;
    Outputs out(c.n_x, c.n_y, c.x0, c.dx, c.y0, c.dy, 7);
    Plume_inputs inputs{&e.p.river, e.p.sed.data(), &e.p.ocean, 2, 49};
    plumeout3(&inputs, &e.p.grid, out.grids.data());
    EXPECT_NEAR(utl_dbl_grid_sum(out.grids[0]) * c.dx * c.dy, 135000, 1e-9) << c.dx;
    EXPECT_DOUBLE_EQ(out.at(0, c.i, c.j), 1) << c.dx;
    EXPECT_EQ(out.at(1, c.i, c.j), 7) << c.dx << ": no grain to map, its grid kept";
  }
}

TEST(Plume3d, OneMapServesTheRiverInEveryDirection) {
  // The map of a river does not depend on its shore normal; turned into a
  // direction, it is plume3d's deposit for that direction, to the bit.
  Plume_case along_y;
  Outputs frame = odd_basin();
  Plume_map map_y, map_x;
  Plume_enviro env{0.1, 0, 1200, 1, 7};
  along_y.make_slow_kelvin_wave();
  ASSERT_EQ(plume3d_map(&env, &along_y.river, 2, along_y.sed.data(), frame.grids[0],
                        &along_y.grid, &map_y),
            1);
  Plume_case along_x;
  along_x.make_slow_kelvin_wave();
  along_x.river.rma_dir = 0;
  ASSERT_EQ(plume3d_map(&env, &along_x.river, 2, along_x.sed.data(), frame.grids[0],
                        &along_x.grid, &map_x),
            1);
  EXPECT_GT(map_y.box.n_cells(), 0);
  EXPECT_EQ(map_y.values, map_x.values);
  EXPECT_EQ(map_y.box.i0, map_x.box.i0);
  EXPECT_EQ(map_y.box.n_j, map_x.box.n_j);

  for (double rma_dir : {G_PI / 2, 0., 2.5, -G_PI / 3}) {
    Plume_case p;
    p.make_slow_kelvin_wave();
    p.river.rma_dir = rma_dir;
    Outputs direct = odd_basin(), turned = odd_basin();
    ASSERT_EQ(run_3d(p, direct, 0.1), 1);
    Plume_box reach;
    plume_map_turn(&map_y, rma_dir, turned.grids.data(), &reach);
    for (gint g = 0; g < 2; ++g)
      for (gint i = 0; i < odd_n; ++i)
        for (gint j = 0; j < odd_n; ++j) {
          ASSERT_EQ(turned.at(g, i, j), direct.at(g, i, j)) << rma_dir << " " << i << " " << j;
          const bool inside = i >= reach.i0 && i < reach.i0 + reach.n_i && j >= reach.j0 &&
                              j < reach.j0 + reach.n_j;
          if (!inside) {
            ASSERT_EQ(turned.at(g, i, j), 0) << rma_dir << ": outside the box";
          }
        }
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
  varrow_test::Capture_log log(PLUME_LOG_DOMAIN);
  const std::string err = stderr_of(
      [&] { result = plume2d(&env, &p.river, 2, p.sed.data(), rows.data(), n_out, &p.grid, 100); });
  // The watch lines of the masses are debug messages of the plume's log.
  const std::string debug = log.text();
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

  EXPECT_NE(debug.find("other: mass_in = 9.072e+06 (plumeout2, line 154)\n"), std::string::npos)
      << debug;
  EXPECT_NE(debug.find("other: mass_out = "), std::string::npos) << debug;
  EXPECT_NE(debug.find(" (plumeout2, line 161)\n"), std::string::npos) << debug;
  EXPECT_EQ(err, "plumeout2 : line 151 : should not be reached\n");
  EXPECT_NE(debug.find("other: mass_in = 9072 (plumeout2, line 154)\n"), std::string::npos)
      << debug;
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
