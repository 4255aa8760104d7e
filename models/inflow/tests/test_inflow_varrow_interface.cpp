// The inflow model on a cross-section of the basin: channel widths, the bed
// callback, floods made of failed sediment, and runs that lay deposits per
// grain type on the columns seaward of the start, never on the last one,
// with the mass they report and the runs they refuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bsn.h"
#include "inflow_io.h"
#include "inflow_varrow_interface.h"
#include "profile_test.h"
#include "sediment_test.h"
#include "utl_guard.h"
#include "varrow_test.h"

using ::testing::HasSubstr;
using profile_test::amount_of;
using profile_test::make_profile;

namespace {

// Sand (the bed load), silt and clay, all 2000 kg/m^3 saturated, settling
// at 50, 9 and 2.4 per day.  In sea water of 1030 kg/m^3 grains of 2650
// make a deposit of 2000 at the void ratio 650 / 970, which holds
// 2650 (2000 - 1030) / (2650 - 1030) kg of grains a cubic metre.
class CubeFlow : public sediment_test::EnvSediment {
 protected:
  std::vector<Bsn_type> types() const override {
    return {sediment_test::make_type(200, 2650, 2000, .3, .25, 50, 1e5, 3.7e-8),
            sediment_test::make_type(40, 2650, 2000, .15, .5, 9, 1e3, 7e-8),
            sediment_test::make_type(5, 2650, 2000, .05, 1, 2.4, 10, 3.7e-7)};
  }

  void SetUp() override {
    EnvSediment::SetUp();
    c_.e_a = 0.00153;
    c_.e_b = 0.0204;
    c_.sua = 1e9;  // a bed too strong to erode, unless a test weakens it
    c_.sub = 1e9;
    c_.c_drag = 0.004;
    c_.tan_phi = std::tan(30 * G_PI / 180);
    c_.mu_water = 1.3e-6;
    c_.rho_river_water = 1000;
    c_.rho_sea_water = 1028;
  }

  // 30 columns 100 m apart and 1000 m wide, from 20 m under water falling
  // 5 m a column, each holding 10 m of sand, silt and clay; age 1234 y.
  static Bsn_cube *slope(gint32 n = 30) {
    std::vector<double> tops;
    for (gint32 j = 0; j < n; ++j) tops.push_back(-20. - 5 * j);
    Bsn_cube *cube = make_profile(tops, 100, 10, {0.3, 0.4, 0.3}, 1);
    bsn_cube_set_x_res(cube, 1000);
    bsn_cube_set_age(cube, 1234);
    return cube;
  }

  // A flood of silt and clay, 20 kg/m^3 each, for the days.
  static Bsn_hydro *flood(double days = 1) {
    Bsn_hydro *h = bsn_hydro_new(2);
    bsn_hydro_set_velocity(h, 1.5);
    bsn_hydro_set_width(h, 100);
    bsn_hydro_set_depth(h, 4);
    bsn_hydro_set_duration(h, days);
    bsn_hydro_set_nth_concentration(h, 0, 20);
    bsn_hydro_set_nth_concentration(h, 1, 20);
    return h;
  }

  static std::vector<double> amounts(const Bsn_cube *cube, gint64 k) {
    std::vector<double> out;
    for (gint64 id = 0; id < bsn_cube_size(cube); ++id) out.push_back(amount_of(cube, id, k));
    return out;
  }

  Inflow_const c_;
};

constexpr double kRhoDry = 2650. * (2000 - 1030) / (2650 - 1030);

using Cube = Utl_owned<Bsn_cube, bsn_cube_destroy>;
using Hydro = Utl_owned<Bsn_hydro, bsn_hydro_destroy>;

// On 100 m columns 1200 m wide the channel widens by 100 tan 14 degrees a
// column seaward of the start until it would reach 1200 m, then starts
// again from 1000 m.
TEST_F(CubeFlow, WidensTheChannelSeawardOfTheStart) {
  Cube cube(slope(15));
  bsn_cube_set_x_res(cube.get(), 1200);
  Utl_owned<double, g_free> w(inflow_set_width_from_cube(cube.get(), 2));
  const double step = 100 * std::tan(14 * G_PI / 180);
  const std::vector<double> expected = {1000, 1000, 1000, 1000 + step, 1000 + 2 * step,
                                        1000 + 3 * step, 1000 + 4 * step, 1000 + 5 * step,
                                        1000 + 6 * step, 1000 + 7 * step, 1000 + 8 * step,
                                        1000, 1000 + step, 1000 + 2 * step, 1000 + 3 * step};
  for (size_t j = 0; j < expected.size(); ++j) EXPECT_NEAR(w.get()[j], expected[j], 1e-9) << j;
  EXPECT_NEAR(w.get()[3], 1024.9328, 1e-4);
  EXPECT_EQ(inflow_set_width_from_cube(NULL, 0), nullptr);
}

TEST_F(CubeFlow, BuildsItsGrainsFromTheEnvironment) {
  Utl_owned<Inflow_sediment_data, inflow_destroy_sediment_data> s(
      inflow_set_sediment_data_from_env());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->n_grains, 3);
  EXPECT_NEAR(s->eq_diameter[0], 0.0398 * std::pow(200e-6, 0.6), 1e-15);
  EXPECT_NEAR(s->eq_diameter[2], 0.0398 * std::pow(5e-6, 0.6), 1e-15);
  EXPECT_NEAR(s->lambda[1], 9. / 86400, 1e-18);
  // The deposits' grains per cubic metre: a thickness the march lays
  // down weighs what it let fall.
  for (double rho : s->bulk_density) EXPECT_NEAR(rho, kRhoDry, 1e-9);
  EXPECT_EQ(s->grain_density, (std::vector<double>(3, 2650)));
  EXPECT_NEAR(inflow_get_equivalent_diameter(1e-4), 0.0398 * std::pow(1e-4, 0.6), 1e-15);
}

// The callback samples c = e dx / dy of the column under the node (counted
// from the start column) and leaves the column as it was; it offers the
// sample's grains, as a thickness of grains of 2650 kg/m^3.
TEST_F(CubeFlow, SamplesTheBedUnderTheNode) {
  Cube cube(slope(10));
  Bsn_cell *top = cell({0, 0, 1}, 0.5);  // 0.5 m of clay on column 5
  bsn_column_add_cell(bsn_cube_col(cube.get(), 5), top);
  bsn_cell_destroy(top);
  Inflow_cube_bed bed(cube.get(), 3);
  double f[3] = {-1, -1, -1};

  Inflow_phe_query q{250, 100, 0.2, f};  // column 3 + 2, c = 0.2 m of clay
  bsn_get_phe(&q, &bed);
  EXPECT_EQ(f[2], 1.);
  EXPECT_EQ(f[0], 0.);
  EXPECT_NEAR(q.depth, 0.2 * kRhoDry / 2650, 1e-15);
  EXPECT_NEAR(bsn_column_thickness(bsn_cube_col(cube.get(), 5)), 10.5, 1e-12);

  q = {250, 200, 0.5, f};  // c = 1 m: the clay and 0.5 m of the mix below
  bsn_get_phe(&q, &bed);
  EXPECT_NEAR(f[2], 0.5 + 0.5 * 0.3, 1e-12);
  EXPECT_NEAR(q.depth, 1 * kRhoDry / 2650., 1e-12);

  q = {1e6, 100, 100, f};  // beyond the cube: its last column, all of it
  bsn_get_phe(&q, &bed);
  EXPECT_NEAR(f[1], 0.4, 1e-12);
  EXPECT_NEAR(q.depth, 10 * kRhoDry / 2650., 1e-9);

  for (double e : {0., -1.}) {
    q = {250, 100, e, f};
    bsn_get_phe(&q, &bed);
    EXPECT_EQ(q.depth, 0.);
    EXPECT_EQ(f[2], 0.);
  }
}

// A failed cell of 1 m over 100 m by 100 m at 2000 kg/m^3: 7547.2 m^3 of
// grains by the printed estimate; its suspended types carry it at 0.01
// kg/m^3 per unit fraction through 6000 m^3/s of water, for as long as its
// sediment takes: grains of 2650 kg/m^3 at the porosity that makes them 2000
// saturated in sea water of 1030.
TEST_F(CubeFlow, TurnsAFailedCellIntoAFlood) {
  Bsn_cell *c = cell({0.2, 0.5, 0.3}, 1);
  std::string err;
  Hydro h;
  {
    varrow_test::Capture_log log(INFLOW_LOG_DOMAIN);
    h.reset(inflow_flood_from_cell(c, 100 * 100));
    err = log.text();
  }
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(bsn_hydro_size(h.get()), 2);
  EXPECT_EQ(bsn_hydro_width(h.get()), 1000.);
  EXPECT_EQ(bsn_hydro_depth(h.get()), 6.);
  EXPECT_EQ(bsn_hydro_velocity(h.get()), 1.);
  EXPECT_EQ(bsn_hydro_bedload(h.get()), 0.);
  EXPECT_NEAR(bsn_hydro_nth_concentration(h.get(), 0), 0.005, 1e-15);  // grain type 1
  EXPECT_NEAR(bsn_hydro_nth_concentration(h.get(), 1), 0.003, 1e-15);  // grain type 2
  const double flux = 0.008 * 6000, mass = 2650. * (2000 - 1030) / (2650 - 1030) * 1e4;
  EXPECT_NEAR(bsn_hydro_duration(h.get()), mass / flux / 86400, 1e-9);
  EXPECT_NEAR(bsn_hydro_suspended_load(h.get()), mass, 1e-6 * mass);
  EXPECT_EQ(err, "other: volume of sediment is 7547.169811\nother: suspended flux is 48.000000\n"
                 "other: days per second is 0.000012\nother: number of days is 3.826023\n");
  bsn_cell_destroy(c);

  // Bed load alone has no suspended flux to carry it: a flood without end,
  // which bsn_inflow refuses.
  // Such a failure is valid input: no requirement speaks of it.
  c = cell({1, 0, 0}, 1);
  {
    varrow_test::Capture_log log(INFLOW_LOG_DOMAIN);
    testing::internal::CaptureStderr();
    h.reset(inflow_flood_from_cell(c, 1e4));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_THAT(log.text(), HasSubstr("number of days is inf\n"));
  }
  EXPECT_FALSE(std::isfinite(bsn_hydro_duration(h.get())));
  bsn_cell_destroy(c);
  EXPECT_EQ(inflow_flood_from_cell(NULL, 1), nullptr);
}

// One day on a bed too strong to erode: each node's deposit, spread over
// the column's area (its channel width times 100 m over 1000 m by 100 m),
// lands grain type by grain type on the column under it; the record's
// classes are the types 1 and 2, so no bed load lands; the last column and
// those landward of the start get nothing.
TEST_F(CubeFlow, LaysEachNodesDepositOnItsColumn) {
  Cube cube(slope());
  Hydro h(flood());
  const gint32 start = 2;
  // What the march gives on the same profile.
  Utl_owned<double, g_free> width(inflow_set_width_from_cube(cube.get(), start));
  std::vector<double> y, z, w;
  for (gint32 j = start; j < 30; ++j) {
    y.push_back(100. * j);
    z.push_back(-20. - 5 * j);
    w.push_back(width.get()[j]);
  }
  double *rows[] = {y.data(), z.data(), w.data()};
  Inflow_bathy_data *b = inflow_set_bathy_data(rows, 28, 100, y[26] - y[0]);
  ASSERT_EQ(b->len, 26);
  Inflow_sediment_data *s = inflow_set_sediment_data_from_env();
  Inflow_flood_data *f = inflow_set_flood_data(h.get(), 1000);
  f->fraction = {0, 0.5, 0.5};
  // River water carrying 40 kg/m^3 of grains of 2650 kg/m^3.
  f->rho_flow = 1000 + 40 * (1 - 1000 / 2650.);
  std::vector<std::vector<double>> dep(3, std::vector<double>(26)), ero = dep;
  double *d[] = {dep[0].data(), dep[1].data(), dep[2].data()};
  double *e[] = {ero[0].data(), ero[1].data(), ero[2].data()};
  ASSERT_TRUE(inflow_wrapper(b, f, s, &c_, d, e));

  const double before = bsn_cube_sediment_mass(cube.get());
  Inflow_mass moved;
  {
    varrow_test::Capture_log log(INFLOW_LOG_DOMAIN);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(bsn_inflow_with_mass(cube.get(), h.get(), start, &c_, 100, &moved));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(log.text(), "other: i_start is 2\nother: p->size is 30\n"
                          "other: * i_start is 2\nother: * p->size is 30\n");
  }

  for (gint64 k = 0; k < 3; ++k) {
    const std::vector<double> got = amounts(cube.get(), k);
    for (gint32 j = 0; j < 30; ++j) {
      const double initial = 10 * (k == 1 ? 0.4 : 0.3);
      const double node = j >= start && j - start < 26 ? dep[k][j - start] * w[j - start] / 1000 : 0;
      EXPECT_NEAR(got[j] - initial, node, 1e-12) << "type " << k << ", column " << j;
    }
  }
  EXPECT_GT(dep[1][0], 0.);
  EXPECT_EQ(dep[0][0], 0.);
  // The deposits are new cells of the turbidity-current facies and the
  // cube's age.
  const Bsn_column *col = bsn_cube_col(cube.get(), start);
  const Bsn_cell *laid = bsn_column_nth_cell(col, bsn_column_len(col) - 1);
  EXPECT_EQ(laid->facies, 0x08);
  EXPECT_EQ(bsn_cell_age(laid), 1234.);
  EXPECT_EQ(bsn_column_thickness(bsn_cube_col(cube.get(), 29)), 10.);
  EXPECT_EQ(bsn_column_thickness(bsn_cube_col(cube.get(), 1)), 10.);
  // The cube gained what the march let fall: each node's deposit over its
  // channel, kg of grains at the deposit's dry density, and that is what the
  // run reports.
  double fell = 0;
  for (gint64 k = 0; k < 3; ++k)
    for (gint32 i = 0; i < 26; ++i) fell += dep[k][i] * w[i] * 100 * kRhoDry;
  EXPECT_GT(fell, 0.);
  EXPECT_NEAR(bsn_cube_sediment_mass(cube.get()) - before, fell, 1e-12 * fell);
  EXPECT_EQ(moved.eroded, 0.);
  EXPECT_NEAR(moved.deposited, fell, 1e-12 * fell);
  // The caller's constants keep their bed.
  EXPECT_EQ(c_.get_phe, nullptr);
  inflow_destroy_flood_data(f);
  inflow_destroy_sediment_data(s);
  inflow_destroy_bathy_data(b);
}

// A weak bed is eroded once per chunk, and the mass reported is the cube's
// change; nodes half a column apart add up per column.  A column gives up
// the grains the march took up: each node's erosion, a thickness of grains
// of 2650 kg/m^3 over its channel.
TEST_F(CubeFlow, ErodesAWeakBedAndReportsWhatItMoved) {
  {
    Cube cube(slope());
    Hydro day(flood(1));
    c_.sua = 100;
    c_.sub = 0.1;
    // The march on the profile the run builds, with the river's bed.
    Utl_owned<double, g_free> width(inflow_set_width_from_cube(cube.get(), 0));
    std::vector<double> y, z, w;
    for (gint32 j = 0; j < 30; ++j) {
      y.push_back(100. * j);
      z.push_back(-20. - 5 * j);
      w.push_back(width.get()[j]);
    }
    double *rows[] = {y.data(), z.data(), w.data()};
    Utl_owned<Inflow_bathy_data, inflow_destroy_bathy_data> b(
        inflow_set_bathy_data(rows, 30, 50, y[28] - y[0]));
    Utl_owned<Inflow_sediment_data, inflow_destroy_sediment_data> s(
        inflow_set_sediment_data_from_env());
    Utl_owned<Inflow_flood_data, inflow_destroy_flood_data> f(
        inflow_set_flood_data(day.get(), 1000));
    f->fraction = {0, 0.5, 0.5};
    f->rho_flow = 1000 + 40 * (1 - 1000 / 2650.);
    Inflow_cube_bed bed(cube.get(), 0);
    Inflow_const c = c_;
    c.get_phe = bsn_get_phe;
    c.get_phe_data = &bed;
    const size_t len = static_cast<size_t>(b->len);
    std::vector<std::vector<double>> dep(3, std::vector<double>(len)), ero = dep;
    double *d[] = {dep[0].data(), dep[1].data(), dep[2].data()};
    double *e[] = {ero[0].data(), ero[1].data(), ero[2].data()};
    ASSERT_TRUE(inflow_wrapper(b.get(), f.get(), s.get(), &c, d, e));
    double taken = 0, fell = 0;
    for (size_t k = 0; k < 3; ++k)
      for (size_t i = 0; i < len; ++i) {
        taken -= ero[k][i] * b->width[i] * 50 * 2650;
        fell += dep[k][i] * b->width[i] * 50 * kRhoDry;
      }
    ASSERT_GT(taken, 0.);

    Inflow_mass moved;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(bsn_inflow_with_mass(cube.get(), day.get(), 0, &c_, 50, &moved));
    testing::internal::GetCapturedStderr();
    EXPECT_NEAR(moved.eroded, taken, 1e-9 * taken);
    EXPECT_NEAR(moved.deposited, fell, 1e-9 * fell);
  }

  Cube cube(slope());
  Hydro h(flood(2.5));
  c_.sua = 100;
  c_.sub = 0.1;
  const double before = bsn_cube_sediment_mass(cube.get());
  Inflow_mass moved;
  varrow_test::Capture_log log(INFLOW_LOG_DOMAIN);
  EXPECT_TRUE(bsn_inflow_with_mass(cube.get(), h.get(), 0, &c_, 50, &moved));
  const std::string err = log.text();
  // Three chunks: 1, 1 and 0.5 days.
  size_t chunks = 0;
  for (size_t at = err.find("* i_start"); at != std::string::npos; at = err.find("* i_start", at + 1))
    ++chunks;
  EXPECT_EQ(chunks, 3u);
  EXPECT_GT(moved.eroded, 0.);
  EXPECT_NEAR(moved.deposited - moved.eroded, bsn_cube_sediment_mass(cube.get()) - before, 1e-9 * before);
  for (gint64 id = 0; id < 30; ++id)
    for (gint64 i = 0; i < bsn_column_len(bsn_cube_col(cube.get(), id)); ++i)
      EXPECT_TRUE(bsn_cell_is_valid(bsn_column_nth_cell(bsn_cube_col(cube.get(), id), i)));
}

// A flood of 2.5 days lays down 2.5 times what a day lays, in three
// chunks (the profile changes a little between them).
TEST_F(CubeFlow, RunsAFloodInDailyChunks) {
  Cube one(slope()), more(slope());
  Hydro day(flood(1)), longer(flood(2.5));
  Inflow_mass a, b;
  testing::internal::CaptureStderr();
  bsn_inflow_with_mass(one.get(), day.get(), 2, &c_, 100, &a);
  bsn_inflow_with_mass(more.get(), longer.get(), 2, &c_, 100, &b);
  testing::internal::GetCapturedStderr();
  EXPECT_NEAR(b.deposited / a.deposited, 2.5, 0.01);
}

// Runs that cannot be made leave the cube as it was.
TEST_F(CubeFlow, RefusesRunsItCannotMake) {
  Cube cube(slope());
  const double before = bsn_cube_sediment_mass(cube.get());
  Hydro h(flood());
  varrow_test::Capture_log log;
  testing::internal::CaptureStderr();
  // Too near the seaward end: one or no node between start and the
  // last-but-one column.
  EXPECT_FALSE(bsn_inflow(cube.get(), h.get(), 28, &c_, 100));
  EXPECT_FALSE(bsn_inflow(cube.get(), h.get(), 27, &c_, 100));
  EXPECT_FALSE(bsn_inflow(cube.get(), h.get(), 29, &c_, 100));
  EXPECT_FALSE(bsn_inflow(cube.get(), h.get(), 30, &c_, 100));
  EXPECT_FALSE(bsn_inflow(cube.get(), h.get(), -1, &c_, 100));
  // A record of other classes than the sediment's suspended types.
  Hydro three(bsn_hydro_new(3));
  bsn_hydro_set_velocity(three.get(), 1);
  bsn_hydro_set_width(three.get(), 10);
  bsn_hydro_set_depth(three.get(), 1);
  EXPECT_FALSE(bsn_inflow(cube.get(), three.get(), 2, &c_, 100));
  // Durations that are no time.
  for (double days : {0., -1., HUGE_VAL, std::nan("")}) {
    bsn_hydro_set_duration(h.get(), days);
    EXPECT_FALSE(bsn_inflow(cube.get(), h.get(), 2, &c_, 100)) << days;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("requirement failed : (ind_start < bsn_cube_size(p))"));
  EXPECT_THAT(err, HasSubstr("requirement failed : (ind_start >= 0)"));
  EXPECT_THAT(log.text(), HasSubstr("profile from column 28 to the sea has 0 nodes"));
  EXPECT_THAT(log.text(), HasSubstr("profile from column 27 to the sea has 1 nodes"));
  EXPECT_THAT(log.text(), HasSubstr("3 suspended classes where the sediment has 3 grain types"));
  EXPECT_THAT(log.text(), HasSubstr("a flood of inf days cannot run"));
  EXPECT_EQ(bsn_cube_sediment_mass(cube.get()), before);
  EXPECT_TRUE(bsn_inflow(NULL, h.get(), 2, &c_, 100));
  EXPECT_TRUE(bsn_inflow(cube.get(), NULL, 2, &c_, 100));
  EXPECT_TRUE(bsn_inflow(cube.get(), h.get(), 2, NULL, 100));
}

// The march carries the river's load: the record's 40 kg/m^3 are 40 / 2650
// of grains a cubic metre of flow, which the march reads off the density of
// the flow entering its first node (its debug rows 0 and 1, written on
// standard error).
TEST_F(CubeFlow, CarriesTheRiversLoad) {
  varrow_test::in_child([this] {
    Cube cube(slope());
    Hydro h(flood());
    varrow_test::Temp_dir dir;
    const std::string path = dir.path("stderr.bin");
    fflush(stderr);
    const int saved = dup(2);
    FILE *fp = freopen(path.c_str(), "w+", stderr);
    ASSERT_NE(fp, nullptr);
    setenv("INFLOW_DEBUG", "", 1);
    bsn_inflow(cube.get(), h.get(), 2, &c_, 100);
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    gchar *text = NULL;
    gsize size = 0;
    ASSERT_TRUE(g_file_get_contents(path.c_str(), &text, &size, NULL));
    const std::string err(text, size);
    g_free(text);
    // The debugging lines go to the log: standard error holds the rows alone.
    const gint32 len = 26;
    ASSERT_GE(err.size(), 13 * len * sizeof(double));
    std::vector<double> rows(13 * len);
    memcpy(rows.data(), err.data(), rows.size() * sizeof(double));
    EXPECT_NEAR(rows[0], 40 / 2650., 1e-15);                         // volume concentration
    EXPECT_NEAR(rows[len], 1000 + 40 * (1 - 1000 / 2650.), 1e-12);  // flow density
  });
}

// Where the grain types' deposits hold their grains at different densities
// the bed offers its grains by their shares of the sample's grains, not of
// its volume.
class TwoDensities : public CubeFlow {
 protected:
  std::vector<Bsn_type> types() const override {
    std::vector<Bsn_type> t = CubeFlow::types();
    t[2].rho_sat = 1600;
    return t;
  }
};

TEST_F(TwoDensities, OffersTheBedsGrainsByTheirShares) {
  Cube cube(slope(10));
  Bsn_cell *top = cell({0, 0.5, 0.5}, 1);  // 1 m of half silt, half clay
  bsn_column_add_cell(bsn_cube_col(cube.get(), 4), top);
  bsn_cell_destroy(top);
  Inflow_cube_bed bed(cube.get(), 4);
  double f[3];
  Inflow_phe_query q{50, 100, 0.5, f};  // 0.5 m of the cell
  bsn_get_phe(&q, &bed);
  const double silt = 0.25 * kRhoDry, clay = 0.25 * 2650. * (1600 - 1030) / (2650 - 1030);
  EXPECT_NEAR(q.depth, (silt + clay) / 2650, 1e-12);
  EXPECT_NEAR(f[1], silt / (silt + clay), 1e-12);
  EXPECT_NEAR(f[2], clay / (silt + clay), 1e-12);
  EXPECT_EQ(f[0], 0.);
}

// A grain type of no saturated density has no porosity a deposit could have
// (its dry density comes out below zero): a column whose deposit holds such
// a number receives nothing.
class NoDensity : public CubeFlow {
 protected:
  std::vector<Bsn_type> types() const override {
    std::vector<Bsn_type> t = CubeFlow::types();
    t[2].rho_sat = 0;
    return t;
  }
};

TEST_F(NoDensity, DropsResultsThatAreNoNumbers) {
  Cube cube(slope());
  Hydro h(flood());
  varrow_test::Capture_log log;
  testing::internal::CaptureStderr();
  bsn_inflow(cube.get(), h.get(), 2, &c_, 100);
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(log.text(), HasSubstr("is not a thickness of sediment: dropped"));
  for (gint64 id = 0; id < 30; ++id) {
    const Bsn_column *col = bsn_cube_col(cube.get(), id);
    EXPECT_TRUE(std::isfinite(bsn_column_thickness(col))) << id;
    EXPECT_EQ(bsn_column_len(col), 10) << id;
  }
}

}  // namespace
