// The turbidity current in a two-dimensional basin: the cube callbacks, the
// record builders, the flood of a failed cell, and whole floods on a small
// basin, with their mass checked by the process queue's tracker.  The
// environment sediment and the mode are process-wide, so every test runs
// in a child process.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "bsn.h"
#include "ondrel_test.h"
#include "ondrel_varrow_interface.h"
#include "sediment_test.h"
#include "utl_guard.h"
#include "varrow_test.h"

namespace {

using ondrel_test::count_of;
using ondrel_test::process_const;
using ondrel_test::summary_value;
using varrow_test::in_child;

const double kTan14 = tan(14 * G_PI / 180);  // the channel spreads at 14 degrees

// The mode and the five grain types of the default sediment (type 0 the
// bed load, four suspended classes).
void setup_child() {
  bsn_mode_set(VARROW_MODE_2D);
  Bsn_sediment *s = sediment_test::make_sediment(sediment_test::default_types());
  bsn_sediment_set_env(s);
  bsn_sediment_destroy(s);
}

using Cube = Utl_owned<Bsn_cube, bsn_cube_destroy>;
using Hydro = Utl_owned<Bsn_hydro, bsn_hydro_destroy>;
using Cell = Utl_owned<Bsn_cell, bsn_cell_destroy>;

// A profile of n columns every dy metres along y, x_res wide, the base of
// column j at base(j) below sea level 0, each with `fill` metres of equal
// amounts of every grain type on it.
Cube profile(int n, double dy, double x_res, double (*base)(int), double fill = 0) {
  Cube cube(bsn_cube_new(1, n));
  bsn_cube_set_x_res(cube.get(), x_res);
  bsn_cube_set_y_res(cube.get(), dy);
  bsn_cube_set_dz(cube.get(), 1.);
  for (int j = 0; j < n; ++j) {
    Bsn_column *col = bsn_cube_col_ij(cube.get(), 0, j);
    bsn_column_set_y_position(col, j * dy);
    bsn_column_set_base_height(col, base(j));
    if (fill > 0) bsn_cube_col_deposit_equal_amounts(cube.get(), j, fill);
  }
  return cube;
}

double falling(int j) { return -5. - 2. * j; }

// A dense flood of four suspended classes.
Hydro dense_flood(double days) {
  Hydro h(bsn_hydro_new(4));
  bsn_hydro_set_velocity(h.get(), 1.);
  bsn_hydro_set_width(h.get(), 100.);
  bsn_hydro_set_depth(h.get(), 2.);
  bsn_hydro_set_duration(h.get(), days);
  const double c[] = {10, 10, 10, 15};
  for (int k = 0; k < 4; ++k) bsn_hydro_set_nth_concentration(h.get(), k, c[k]);
  return h;
}

std::vector<double> thicknesses(const Bsn_cube *cube) {
  std::vector<double> t;
  for (gint64 id = 0; id < bsn_cube_size(cube); ++id)
    t.push_back(bsn_column_thickness(bsn_cube_col(cube, id)));
  return t;
}

TEST(OndrelCube, CallbacksReadAndFillTheColumns) {
  in_child([] {
    setup_child();
    Cube cube = profile(5, 100, 1000, falling);
    bsn_cube_set_age(cube.get(), 1500.);
    // Minus the water depth of the column that holds y; nothing outside.
    EXPECT_DOUBLE_EQ(ondrel_bsn_get_depth(cube.get(), 0), -5);
    EXPECT_DOUBLE_EQ(ondrel_bsn_get_depth(cube.get(), 250), -9);
    EXPECT_DOUBLE_EQ(ondrel_bsn_get_depth(cube.get(), 400), -13);
    EXPECT_EQ(ondrel_bsn_get_depth(cube.get(), 401), 0);
    EXPECT_EQ(ondrel_bsn_get_depth(cube.get(), -1), 0);

    // Half a metre of grain type 2 over the column: a layer of that type
    // alone, with the cube's age and the turbidity-current facies.
    const double area = 1000 * 100;
    const Ondrel_bed_request half{2, 0.5 * area};
    EXPECT_DOUBLE_EQ(ondrel_bsn_add_sediment(cube.get(), &half, 150), 0.5 * area);
    const Bsn_column *col = bsn_cube_col(cube.get(), 1);
    EXPECT_DOUBLE_EQ(bsn_column_thickness(col), 0.5);
    const Bsn_cell *top = bsn_column_top_cell(col);
    EXPECT_EQ(top->facies, BSN_FACIES_TURBIDITY_CURRENT);
    EXPECT_EQ(top->facies, 8);
    EXPECT_DOUBLE_EQ(bsn_cell_age(top), 1500.);
    EXPECT_DOUBLE_EQ(bsn_cell_fraction(top, 2), 1.);
    EXPECT_DOUBLE_EQ(bsn_cell_fraction(top, 0), 0.);

    // Worth 10 m on a column 7 m deep: it fills to sea level exactly and
    // reports the smaller volume.
    const Ondrel_bed_request ten{3, 10 * area};
    EXPECT_DOUBLE_EQ(ondrel_bsn_add_sediment(cube.get(), &ten, 100), 6.5 * area);
    EXPECT_NEAR(bsn_column_water_depth(col), 0, 1e-12);
    EXPECT_EQ(ondrel_bsn_add_sediment(cube.get(), &ten, 100), 0);

    // Nothing for nothing, outside the cube, or what is not a number (with
    // a warning).
    const Ondrel_bed_request none{1, 0};
    EXPECT_EQ(ondrel_bsn_add_sediment(cube.get(), &none, 0), 0);
    EXPECT_EQ(ondrel_bsn_add_sediment(cube.get(), &half, 999), 0);
    varrow_test::Capture_log log;
    for (double v : {NAN, INFINITY}) {
      const Ondrel_bed_request bad{1, v};
      EXPECT_EQ(ondrel_bsn_add_sediment(cube.get(), &bad, 0), 0);
    }
    EXPECT_EQ(count_of(log.text(), "warning: A turbidity-current deposit of "), 2) << log.text();
    EXPECT_EQ(bsn_column_thickness(bsn_cube_col(cube.get(), 0)), 0);

    // The cube gives nothing to erode.
    double phe[5] = {0, 0, 0, 0, 0};
    Ondrel_phe_query q{phe, 5, 42};
    ondrel_bsn_get_phe(cube.get(), &q, 100);
    EXPECT_EQ(q.volume, 42);
    for (double f : phe) EXPECT_EQ(f, 0);
    const Ondrel_bed_request take{1, 100};
    EXPECT_EQ(ondrel_bsn_remove_sediment(cube.get(), &take, 100), 0);
  });
}

TEST(OndrelCube, ColumnLookupFollowsTheColumnsSpans) {
  in_child([] {
    setup_child();
    // Columns that do not stand on a regular spacing are found all the same.
    Cube cube = profile(4, 100, 1000, falling);
    bsn_column_set_y_position(bsn_cube_col(cube.get(), 2), 150);
    EXPECT_DOUBLE_EQ(ondrel_bsn_get_depth(cube.get(), 120), -7);
    EXPECT_DOUBLE_EQ(ondrel_bsn_get_depth(cube.get(), 160), -9);
    EXPECT_DOUBLE_EQ(ondrel_bsn_get_depth(cube.get(), 299), -9);
    EXPECT_DOUBLE_EQ(ondrel_bsn_get_depth(cube.get(), 300), -11);
  });
}

TEST(OndrelCube, BuildersTakeTheProfileBeyondTheStart) {
  in_child([] {
    setup_child();
    Cube cube = profile(6, 100, 1100, falling);
    double *w = ondrel_set_width_from_cube(cube.get(), 2);
    const double want[] = {
        1000, 1000, 1000, 1000 + 100 * kTan14, 1000 + 200 * kTan14, 1000 + 300 * kTan14};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(w[k], want[k], 1e-9) << k;
    g_free(w);
    // A column narrower than the spread channel keeps 1000 m.
    bsn_cube_set_x_res(cube.get(), 1000);
    w = ondrel_set_width_from_cube(cube.get(), 2);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(w[k], 1000) << k;

    // Columns 2 .. 5 (y 200 .. 500) every 50 m: 6 nodes from 200 m.
    std::unique_ptr<Ondrel_bathy_data> b(ondrel_set_bathy_data_from_cube(cube.get(), w, 2, 50));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->len, 6);
    EXPECT_EQ(b->n_grains, 5);
    EXPECT_EQ(b->x[0], 200);
    EXPECT_DOUBLE_EQ(b->depth[0], -9);
    EXPECT_DOUBLE_EQ(b->depth[1], -10);
    EXPECT_DOUBLE_EQ(b->width[5], 1000);
    // The last column alone is no profile.
    EXPECT_FALSE(ondrel_set_bathy_data_from_cube(cube.get(), w, 5, 50));
    varrow_test::Live_stderr captured;
    EXPECT_FALSE(ondrel_set_bathy_data_from_cube(cube.get(), w, 6, 50));
    EXPECT_FALSE(ondrel_set_bathy_data_from_cube(cube.get(), w, -1, 50));
    const std::string err = captured.text();
    EXPECT_NE(err.find("(ind_start < bsn_cube_size(p))"), std::string::npos) << err;
    EXPECT_NE(err.find("(ind_start >= 0)"), std::string::npos) << err;
    EXPECT_FALSE(ondrel_set_bathy_data_from_cube(NULL, w, 0, 50));
    g_free(w);

    varrow_test::Capture_log log;
    std::unique_ptr<Ondrel_sediment_data> s(ondrel_set_sediment_data_from_env());
    ASSERT_TRUE(s);
    ASSERT_EQ(s->n_grains, 5);
    const std::vector<Bsn_type> types = sediment_test::default_types();
    for (int n = 0; n < 5; ++n) {
      EXPECT_NEAR(s->lambda[n], types[n].lambda / 86400, 1e-15) << n;
      EXPECT_NEAR(s->u_settling[n], types[n].lambda * 13.05 / 86400, 1e-15) << n;
      EXPECT_EQ(s->bulk_density[n], types[n].rho_sat) << n;
      EXPECT_EQ(s->grain_density[n], types[n].rho_grain) << n;
    }
    EXPECT_EQ(count_of(log.text(), "message: Settling velocity (cm/s): "), 5);
  });
}

TEST(OndrelCube, AFailedCellBecomesAFloodOfItsWholeMass) {
  in_child([] {
    setup_child();
    Cell cell(bsn_cell_new_env());
    const double f[] = {0.2, 0.1, 0.3, 0.15, 0.25};
    bsn_cell_set_fraction(cell.get(), f);
    bsn_cell_resize(cell.get(), 2.);
    const double area = 1000. * 100.;
    Hydro h(ondrel_flood_from_cell(cell.get(), area));
    ASSERT_TRUE(h);
    EXPECT_EQ(bsn_hydro_size(h.get()), 4);
    EXPECT_EQ(bsn_hydro_width(h.get()), 1000);
    EXPECT_EQ(bsn_hydro_depth(h.get()), 6);
    EXPECT_EQ(bsn_hydro_velocity(h.get()), 1);
    EXPECT_EQ(bsn_hydro_bedload(h.get()), 0);
    // Class k carries 0.01 of grain type k + 1.
    const double conc[] = {0.001, 0.003, 0.0015, 0.0025};
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(bsn_hydro_nth_concentration(h.get(), k), conc[k], 1e-15) << k;
    // Q_s = 0.008 kg/m^3 x 6000 m^3/s; the flood carries the whole mass.
    const double mass = bsn_cell_sediment_mass(cell.get()) * area;
    EXPECT_GT(mass, 0);
    EXPECT_NEAR(bsn_hydro_duration(h.get()), mass / 48. / 86400., 1e-9);
    EXPECT_NEAR(bsn_hydro_suspended_load(h.get()) / mass, 1, 1e-12);

    // An empty cell makes a record that fails its check: a failure may
    // leave one, so it is returned without a word, for the caller to skip.
    Cell empty(bsn_cell_new_env());
    varrow_test::Live_stderr captured;
    Hydro nothing(ondrel_flood_from_cell(empty.get(), area));
    EXPECT_EQ(captured.text(), "");
    EXPECT_TRUE(nothing);
    EXPECT_FALSE(bsn_hydro_duration(nothing.get()) > 0);

    // Bed load alone cannot be carried in suspension: the flood would last
    // for ever, and does not run.
    Cell bed_load(bsn_cell_new_bedload(NULL, 1.));
    Hydro none(ondrel_flood_from_cell(bed_load.get(), area));
    ASSERT_TRUE(none);
    EXPECT_TRUE(isinf(bsn_hydro_duration(none.get())));
    Cube cube = profile(10, 100, 1000, falling);
    Ondrel_const con = process_const();
    Ondrel_bsn_report report;
    varrow_test::Capture_log log;
    bsn_ondrel_with_report(cube.get(), none.get(), 0, &con, 100, &report);
    EXPECT_TRUE(report.skipped);
    EXPECT_EQ(report.n_runs, 0);
    EXPECT_NE(log.text().find("skipped: flood duration of inf days"), std::string::npos)
        << log.text();
    EXPECT_FALSE(ondrel_flood_from_cell(NULL, area));
  });
}

// The thickness of each grain type in column j.
std::vector<double> type_amounts(const Bsn_cube *cube, int j) {
  std::vector<double> a(5, 0.);
  const Bsn_column *col = bsn_cube_col(cube, j);
  for (gint64 k = 0; k < bsn_column_len(col); ++k)
    for (int n = 0; n < 5; ++n) a[n] += bsn_cell_nth_amount(bsn_column_nth_cell(col, k), n);
  return a;
}

TEST(OndrelCube, AFloodDepositsDownTheProfile) {
  in_child([] {
    setup_child();
    // A whole cell of old sediment on every column, so that the current's
    // deposit stands in cells of its own above it.
    Cube cube = profile(30, 100, 1000, falling, 1.);
    bsn_cube_set_age(cube.get(), 2500.);
    const std::vector<double> before = thicknesses(cube.get());
    std::vector<std::vector<double>> types_before;
    for (int j = 0; j < 30; ++j) types_before.push_back(type_amounts(cube.get(), j));
    const double mass_before = bsn_cube_sediment_mass(cube.get());
    Hydro flood = dense_flood(0.25);
    Ondrel_const con = process_const();
    Ondrel_bsn_report report;
    varrow_test::Capture_log debug(ONDREL_LOG_DOMAIN);
    EXPECT_TRUE(bsn_ondrel_with_report(cube.get(), flood.get(), 3, &con, 100, &report));
    const std::string out = debug.text();

    // One run of a quarter day, supply and drain.
    EXPECT_FALSE(report.skipped);
    EXPECT_EQ(report.n_runs, 1);
    EXPECT_EQ(count_of(out, "ONDREL time: "), 14401);
    EXPECT_EQ(out.find("ONDREL time: "), out.find("ONDREL time: 0.000000 s (43200.000000 s)\n"));

    // What reached the cube is what the report says, and less than the
    // river brought.
    EXPECT_GT(report.mass_deposited, 0);
    EXPECT_NEAR(report.mass_deposited, bsn_cube_sediment_mass(cube.get()) - mass_before, 1e-9 * mass_before);
    EXPECT_LT(report.mass_deposited, bsn_hydro_suspended_load(flood.get()));

    // Nothing upstream of the mouth or at the mouth node, nothing on the
    // last column (no node of the profile lies in it), nothing eroded.
    const std::vector<double> after = thicknesses(cube.get());
    for (int j = 0; j <= 3; ++j) EXPECT_EQ(after[j], before[j]) << j;
    EXPECT_EQ(after[29], before[29]);
    int reached = 0;
    for (int j = 4; j < 29; ++j) {
      EXPECT_GE(after[j], before[j]) << j;
      if (after[j] == before[j]) continue;
      ++reached;
      // The deposit: one layer on the old cell, of the current's facies and
      // the cube's age, every suspended grain type and none of the bed load.
      EXPECT_EQ(bsn_column_len(bsn_cube_col(cube.get(), j)), 2) << j;
      const Bsn_cell *top = bsn_column_top_cell(bsn_cube_col(cube.get(), j));
      EXPECT_EQ(top->facies, BSN_FACIES_TURBIDITY_CURRENT) << j;
      EXPECT_NEAR(bsn_cell_age(top), 2500., 1e-6) << j;
      const std::vector<double> types = type_amounts(cube.get(), j);
      EXPECT_NEAR(types[0], types_before[j][0], 1e-12) << j;
      if (j < 10) {
        for (int n = 1; n < 5; ++n) EXPECT_GT(types[n], types_before[j][n]) << j << " " << n;
      }
    }
    EXPECT_GT(reached, 5);

    // The caller's constants keep the cube callbacks and nothing else of
    // the run.
    EXPECT_EQ(con.get_depth, ondrel_bsn_get_depth);
    EXPECT_EQ(con.add, ondrel_bsn_add_sediment);
    EXPECT_EQ(con.remove, ondrel_bsn_remove_sediment);
    EXPECT_EQ(con.get_phe, ondrel_bsn_get_phe);
    EXPECT_EQ(con.add_data, cube.get());
    EXPECT_EQ(con.get_depth_data, cube.get());
    EXPECT_EQ(con.out_file, nullptr);
    EXPECT_EQ(con.data_ids, nullptr);
    EXPECT_EQ(con.data_interval, 0);
    EXPECT_EQ(con.sua, 1.);
    EXPECT_EQ(con.sub, 0.002);
    EXPECT_EQ(con.dep_start, 0.);
  });
}

// A mouth 3 cm under water, the column beyond it 5 cm, then falling 2 m a
// column.
double shallow(int j) { return j == 0 ? -0.03 : -0.05 - 2. * (j - 1); }

// The cube gains what the current deposits, in kilograms of grains: the
// summary's "Mass deposited" (the grains the solver took from its flow, to
// its six digits) is the cube's gain, on a sloping basin and on one whose
// column beyond the mouth stands 5 cm under water, which the deposit fills
// to sea level and no further.
TEST(OndrelCube, TheCubeGainsWhatTheCurrentDeposits) {
  in_child([] {
    setup_child();
    const struct {
      const char *what;
      double (*base)(int);
    } cases[] = {{"a sloping basin", falling}, {"a basin filled to sea level", shallow}};
    for (const auto &c : cases) {
      Cube cube = profile(30, 100, 1000, c.base);
      const double before = bsn_cube_sediment_mass(cube.get());
      Hydro flood = dense_flood(0.25);
      Ondrel_const con = process_const();
      Ondrel_bsn_report report;
      varrow_test::Capture_log log;
      varrow_test::Capture_log debug(ONDREL_LOG_DOMAIN);
      bsn_ondrel_with_report(cube.get(), flood.get(), 0, &con, 100, &report);
      const std::string out = debug.text();
      ASSERT_EQ(log.text().find("Time remaining"), std::string::npos) << c.what;
      const double deposited = summary_value(out, "Mass deposited (kg)");
      const double gained = bsn_cube_sediment_mass(cube.get()) - before;
      EXPECT_GT(deposited, 0) << c.what;
      EXPECT_NEAR(gained, deposited, 5e-6 * deposited) << c.what;
      EXPECT_NEAR(report.mass_deposited, gained, 1e-12 * gained) << c.what;
      int full = 0;
      for (int j = 1; j < 29; ++j) {
        const double depth = bsn_column_water_depth(bsn_cube_col(cube.get(), j));
        EXPECT_GE(depth, -1e-12) << c.what << " " << j;
        full += depth < 1e-12;
      }
      EXPECT_EQ(full > 0, c.base == shallow) << c.what;
    }
  });
}

// A flood's runs gather their deposits and lay them once a run: the cube
// ends as a run that lays every deposit as it forms leaves it, column by
// column and grain type by grain type, in as many cells, to a millionth of
// each deposit (the bed the solver sees is summed in another order, and
// the flow carries the rounding on).  In sea water of the library's density
// the cube's own add callback lays the solver's volumes as fresh deposits
// of the same grains.
TEST(OndrelCube, GatheredDepositsLieAsDepositsLaidAtOnce) {
  in_child([] {
    setup_child();
    Cube gathered = profile(30, 100, 1000, falling, 1.);
    Cube at_once = profile(30, 100, 1000, falling, 1.);
    Hydro flood = dense_flood(0.25);
    Ondrel_const con = process_const();
    con.rho_sea_water = bsn_rho_sea_water();
    testing::internal::CaptureStdout();
    bsn_ondrel(gathered.get(), flood.get(), 3, &con, 100);

    // The same run with every deposit laid as it forms.
    Utl_owned<double, g_free> width(ondrel_set_width_from_cube(at_once.get(), 3));
    std::unique_ptr<Ondrel_bathy_data> b(
        ondrel_set_bathy_data_from_cube(at_once.get(), width.get(), 3, 100));
    std::unique_ptr<Ondrel_sediment_data> s(ondrel_set_sediment_data_from_env());
    std::unique_ptr<Ondrel_flood_data> f(ondrel_bsn_set_flood_data(flood.get(), 1000));
    ondrel_set_width(b.get(), f->width, ONDREL_SPREADING_TAN);
    f->duration = 0.25 * 86400;
    Ondrel_const direct = process_const();
    direct.rho_sea_water = bsn_rho_sea_water();
    direct.get_phe = ondrel_bsn_get_phe;
    direct.add = ondrel_bsn_add_sediment;
    direct.remove = ondrel_bsn_remove_sediment;
    direct.get_depth = ondrel_bsn_get_depth;
    direct.get_phe_data = direct.add_data = direct.remove_data = direct.get_depth_data =
        at_once.get();
    int n = 0, len = 0;
    Utl_owned_rows d(ondrel_wrapper(b.get(), f.get(), s.get(), &direct, &n, &len));
    testing::internal::GetCapturedStdout();

    const std::vector<double> old = type_amounts(profile(1, 100, 1000, falling, 1.).get(), 0);
    int reached = 0;
    for (int j = 0; j < 30; ++j) {
      const Bsn_column *a = bsn_cube_col(gathered.get(), j), *c = bsn_cube_col(at_once.get(), j);
      EXPECT_EQ(bsn_column_len(a), bsn_column_len(c)) << j;
      const std::vector<double> ta = type_amounts(gathered.get(), j);
      const std::vector<double> tc = type_amounts(at_once.get(), j);
      for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(ta[k] - old[k], tc[k] - old[k], 1e-6 * (tc[k] - old[k])) << j << " " << k;
      reached += bsn_column_len(c) > 1;
    }
    EXPECT_GT(reached, 10);
  });
}

TEST(OndrelCube, AFloodRunsInChunksOfADay) {
  in_child([] {
    setup_child();
    Cube cube = profile(20, 100, 1000, falling);
    Hydro flood = dense_flood(2.5);
    Ondrel_const con = process_const(30.);
    Ondrel_bsn_report report;
    varrow_test::Capture_log debug(ONDREL_LOG_DOMAIN);
    bsn_ondrel_with_report(cube.get(), flood.get(), 0, &con, 100, &report);
    const std::string out = debug.text();
    // Supplies of 1, 1 and 0.5 days, each draining as long again.
    EXPECT_EQ(report.n_runs, 3);
    EXPECT_EQ(count_of(out, "ONDREL time: 0.000000 s (172800.000000 s)\n"), 2);
    EXPECT_EQ(count_of(out, "ONDREL time: 0.000000 s (86400.000000 s)\n"), 1);
    EXPECT_EQ(count_of(out, "Mass in (kg)"), 3);
  });
}

TEST(OndrelCube, FloodsThatCannotRunAreSkippedWithAWarning) {
  in_child([] {
    setup_child();
    Cube cube = profile(10, 100, 1000, falling, 0.5);
    const std::vector<double> before = thicknesses(cube.get());
    const struct {
      const char *what;
      gint ind_start;
      double days;
      gint classes;
      const char *warning;
    } cases[] = {
        {"a mouth at the seaward end", 9, 1, 4,
         "warning: Turbidity current from column 9 skipped: its profile has fewer than 2 nodes "
         "at a spacing of 100 m\n"},
        {"a mouth one spacing before it", 8, 1, 4,
         "warning: Turbidity current from column 8 skipped: its profile has fewer than 2 nodes "
         "at a spacing of 100 m\n"},
        {"no duration", 0, 0, 4,
         "warning: Turbidity current from column 0 skipped: flood duration of 0 days\n"},
        {"a record of other classes", 0, 1, 3,
         "warning: Turbidity current from column 0 skipped: the flood has 3 suspended classes "
         "for 5 grain types\n"},
    };
    for (const auto &c : cases) {
      Hydro flood = dense_flood(c.days);
      bsn_hydro_resize(flood.get(), c.classes);
      Ondrel_const con = process_const();
      Ondrel_bsn_report report;
      report.n_runs = 7;
      varrow_test::Capture_log log;
      testing::internal::CaptureStdout();
      EXPECT_TRUE(bsn_ondrel_with_report(cube.get(), flood.get(), c.ind_start, &con, 100, &report));
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what;
      EXPECT_TRUE(report.skipped) << c.what;
      EXPECT_EQ(report.n_runs, 0) << c.what;
      EXPECT_EQ(report.mass_deposited, 0) << c.what;
      EXPECT_NE(log.text().find(c.warning), std::string::npos) << c.what << "\n" << log.text();
      EXPECT_EQ(thicknesses(cube.get()), before) << c.what;
    }
    // Nothing at all without a cube, a flood or constants.
    Hydro flood = dense_flood(1);
    Ondrel_const con = process_const();
    EXPECT_TRUE(bsn_ondrel(NULL, flood.get(), 0, &con, 100));
    EXPECT_TRUE(bsn_ondrel(cube.get(), NULL, 0, &con, 100));
    EXPECT_TRUE(bsn_ondrel(cube.get(), flood.get(), 0, NULL, 100));
    EXPECT_EQ(con.add, nullptr);
  });
}

// A process that runs a flood the way the basin's processes do, reporting
// the masses from the coupling's report: fed by a river (the record's load
// added, what did not stay lost) or by a failed mass (the deposit added).
struct Ledger {
  enum Kind { river, failure, river_without_loss } kind;
  Bsn_cube *cube;
  Bsn_hydro *flood;
};
Ledger *ledger = nullptr;

Bsn_process_info run_ledger(Bsn_process *, Bsn_cube *cube) {
  Ondrel_const con = process_const();
  Ondrel_bsn_report report;
  bsn_ondrel_with_report(cube, ledger->flood, 2, &con, 100, &report);
  const double supply = bsn_hydro_suspended_load(ledger->flood);
  switch (ledger->kind) {
    case Ledger::river:
      return {supply, supply - report.mass_deposited, 0};
    case Ledger::failure:
      return {report.mass_deposited, 0, 0};
    case Ledger::river_without_loss:
      return {supply, 0, 0};
  }
  return {0, 0, 1};
}

class OndrelLedger : public varrow_test::TempDir {};

TEST_F(OndrelLedger, WhatAFloodAddsAndLosesIsTheBasinsChange) {
  in_child([] {
    setup_child();
    setenv("BSN_TRACK_MASS", "1", 1);
    for (Ledger::Kind kind : {Ledger::river, Ledger::failure, Ledger::river_without_loss}) {
      // No old sediment: the tracker weighs the imbalance against the
      // basin's mass.
      Cube cube = profile(20, 100, 1000, falling);
      Hydro flood = dense_flood(0.1);
      Ledger l{kind, cube.get(), flood.get()};
      ledger = &l;
      Bsn_process *p = bsn_process_create("ondrel", NULL, run_ledger, NULL);
      GError *error = NULL;
      bsn_process_init(p, NULL, &error);
      ASSERT_EQ(error, nullptr);
      testing::internal::CaptureStdout();
      const gboolean balanced = bsn_process_run_now(p, cube.get());
      testing::internal::GetCapturedStdout();
      // Reporting the whole supply as staying is caught: the current leaves
      // some of it in suspension.
      EXPECT_EQ(balanced, kind != Ledger::river_without_loss) << kind;
      bsn_process_destroy(p);
      ledger = nullptr;
    }
    EXPECT_TRUE(g_file_test("mass_balance.txt", G_FILE_TEST_EXISTS));
  });
}

}  // namespace
