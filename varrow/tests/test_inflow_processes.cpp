// The turbidity-current, inflow and ondrel processes: their labels and
// fixed values, their modes, the loans they run on, and, with the mass
// tracking on, that each reports what it moved.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "bsn.h"
#include "profile_test.h"
#include "runner_test.h"
#include "sediment_test.h"
#include "varrow_runners.h"
#include "varrow_test.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;
using profile_test::make_profile;
using runner_test::Instance;
using runner_test::Labels;

namespace {

Labels inflow_labels_with(const std::string &label = "", const std::string &value = "") {
  Labels l = {{"sua", "1000"},
              {"sub", "5"},
              {"entrainment constant, ea", "0.00153"},
              {"entrainment constant, eb", "0.0204"},
              {"drag coefficient", "0.004"},
              {"internal friction angle", "30"},
              {"width of channel", "500"},
              {"length of channel", "20"}};
  Labels out;
  for (auto &kv : l)
    if (kv.first != label)
      out.push_back(kv);
    else if (!value.empty())
      out.push_back({label, value});
  return out;
}

// A cross-section of 40 columns 100 m apart and 1000 m wide: five above
// the sea (the mouth is column 5), then a slope falling 4 m a column, each
// column over 5 m of sand and clay; one-year steps.
Bsn_cube *section() {
  std::vector<double> tops;
  for (int j = 0; j < 40; ++j) tops.push_back(j < 5 ? 5. - j : -4. * (j - 4));
  Bsn_cube *cube = make_profile(tops, 100, 5, {0.5, 0.5}, 1);
  bsn_cube_set_x_res(cube, 1000);
  bsn_cube_set_time_step(cube, 1);
  bsn_cube_set_age(cube, 10);
  return cube;
}

// A river branch whose record carries clay at c kg/m^3 for the days.
Bsn_river *river(double c, double days = 1) {
  Bsn_river *r = bsn_river_new("Hyper river");
  Bsn_hydro *h = bsn_hydro_new(1);
  bsn_hydro_set_velocity(h, 1);
  bsn_hydro_set_width(h, 100);
  bsn_hydro_set_depth(h, 3);
  bsn_hydro_set_duration(h, days);
  bsn_hydro_set_nth_concentration(h, 0, c);
  bsn_river_set_hydro(r, h);
  bsn_hydro_destroy(h);
  return r;
}

// Sediment cut out by a failure: five columns 2 m thick whose last lies at
// y = 2550 m.
Bsn_cube *failed_mass() {
  Bsn_cube *fail = make_profile({-60, -64, -68, -72, -76}, 100, 2, {0.3, 0.7}, 1);
  bsn_cube_set_x_res(fail, 1000);
  for (int j = 0; j < 5; ++j)
    bsn_column_set_y_position(bsn_cube_col(fail, j), 2150. + 100 * j);
  return fail;
}

// The deposits of the turbidity-current facies, m.
double facies_8(const Bsn_cube *cube, gint64 id) {
  const Bsn_column *col = bsn_cube_col(cube, id);
  double t = 0;
  for (gint64 i = 0; i < bsn_column_len(col); ++i) {
    const Bsn_cell *c = bsn_column_nth_cell(col, i);
    if (c->facies & 0x08) t += bsn_cell_size(c);
  }
  return t;
}

class InflowProcesses : public varrow_test::TempDir {};

TEST(InflowInit, ReadsItsLabelsAndFixedValues) {
  for (const char *name : {"turbidity current", "inflow", "ondrel"}) {
    Instance i(name, inflow_labels_with());
    ASSERT_EQ(i.error(), nullptr) << i.message();
    const auto *d = static_cast<const Inflow_process_data *>(i.p()->data);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->sua, 1000.);
    EXPECT_EQ(d->sub, 5.);
    EXPECT_EQ(d->e_a, 0.00153);
    EXPECT_EQ(d->e_b, 0.0204);
    EXPECT_EQ(d->c_drag, 0.004);
    EXPECT_NEAR(d->tan_phi, 1 / sqrt(3.), 1e-14);
    EXPECT_EQ(d->mu_water, 1.3e-6);
    EXPECT_EQ(d->rho_sea_water, 1028.0);
    EXPECT_EQ(d->channel_width, 500.);
    EXPECT_EQ(d->channel_length, 20000.);
  }
}

TEST(InflowInit, RefusesMissingAndBadLabels) {
  struct Case {
    Labels labels;
    std::string message;  // its start
  } cases[] = {
      // The model never reads the channel's length, but the label is required.
      {inflow_labels_with("length of channel"), "Label not found: length of channel"},
      {inflow_labels_with("sua"), "Label not found: sua"},
      {inflow_labels_with("sua", "-1"), "sua: -1: Bottom sediment shear strength positive"},
      {inflow_labels_with("sub", "-1"),
       "sub: -1: Bottom sediment shear strength gradient positive"},
      {inflow_labels_with("entrainment constant, ea", "-1"),
       "entrainment constant, ea: -1: Entrainment constant E_a positive"},
      {inflow_labels_with("entrainment constant, eb", "-1"),
       "entrainment constant, eb: -1: Entrainment constant E_b positive"},
      {inflow_labels_with("drag coefficient", "-1"),
       "drag coefficient: -1: Drag coefficient positive"},
      {inflow_labels_with("internal friction angle", "-10"),
       "internal friction angle: -10 degrees: Sediment friction angle positive"},
      {inflow_labels_with("width of channel", "-1"),
       "width of channel: -1 m: Channel width positive"},
      {inflow_labels_with("length of channel", "-1"),
       "length of channel: -1 km: Channel length positive"},
      {inflow_labels_with("drag coefficient", "rough"), "drag coefficient: rough: "},
      // A bed of no strength below its surface would be eroded without end.
      {inflow_labels_with("sua", "0"), "sua: 0: must be above 0"},
      {inflow_labels_with("sub", "0"), "<no error>"},
  };
  for (const Case &c : cases) {
    Instance i("inflow", c.labels);
    EXPECT_THAT(i.message(), StartsWith(c.message)) << c.message;
  }
  Instance two("turbidity current", [] {
    Labels l = inflow_labels_with("sua", "-1");
    l[1].second = "-2";
    return l;
  }());
  EXPECT_EQ(two.message(),
            "sua: -1: Bottom sediment shear strength positive\n"
            "sub: -2: Bottom sediment shear strength gradient positive");
  ASSERT_NE(two.error(), nullptr);
  EXPECT_EQ(two.error()->code, 0);
  Instance missing("inflow", inflow_labels_with("sub"));
  ASSERT_NE(missing.error(), nullptr);
  EXPECT_EQ(missing.error()->domain, UTL_SYMBOL_TABLE_ERROR);
}

// The failed mass whose last column lies at 2550 m starts its current at
// column 25 of the 100 m columns; the current lays its deposit from there,
// while the last column gets nothing.  It reports the failed mass it
// carries as added, and what the cube did not keep of it as lost.
TEST_F(InflowProcesses, TurbidityCurrentRunsTheFailedMassOut) {
  varrow_test::in_child(
      [] {
        runner_test::child_setup(true);
        Bsn_cube *cube = section();
        Bsn_cube *fail = failed_mass();
        Instance t("turbidity current", inflow_labels_with());
        varrow_test::Capture_log log("turbidity current");
        bsn_process_provide(t.p(), failure_profile_data_quark(), fail);
        const double before = bsn_cube_sediment_mass(cube);
        EXPECT_TRUE(t.run(cube));
        bsn_process_withhold(t.p(), failure_profile_data_quark());
        EXPECT_THAT(log.text(), HasSubstr("message: time             : 10.000000\n"));
        EXPECT_THAT(log.text(), HasSubstr("other: The turbidity current starts at 25\n"));
        const Bsn_process_stats &s = t.p()->stats;
        EXPECT_NEAR(s.mass_added, bsn_cube_sediment_mass(fail), 1e-9 * bsn_cube_sediment_mass(fail));
        EXPECT_NEAR(bsn_cube_sediment_mass(cube) - before, s.mass_added - s.mass_lost, 1e-9 * before);
        for (gint64 id = 0; id < 25; ++id) EXPECT_EQ(facies_8(cube, id), 0.) << id;
        EXPECT_GT(facies_8(cube, 25), 0.);
        EXPECT_EQ(facies_8(cube, 39), 0.);
        bsn_cube_destroy(fail);
        bsn_cube_destroy(cube);
      });
}

TEST_F(InflowProcesses, TurbidityCurrentNeedsAFailedMassAndTwoDimensions) {
  varrow_test::in_child(
      [] {
        runner_test::child_setup(true);
        Bsn_cube *cube = section();
        const double before = bsn_cube_sediment_mass(cube);
        Instance t("turbidity current", inflow_labels_with());
        EXPECT_TRUE(t.run(cube));
        EXPECT_EQ(bsn_cube_sediment_mass(cube), before);
        bsn_cube_destroy(cube);
      },
      "requirement failed : \\(fail\\)");
  varrow_test::in_child([] {
    runner_test::child_setup(false);
    Bsn_cube *cube = section();
    Bsn_cube *fail = failed_mass();
    const double before = bsn_cube_sediment_mass(cube);
    Instance t("turbidity current", inflow_labels_with());
    bsn_process_provide(t.p(), failure_profile_data_quark(), fail);
    const Bsn_process_info info = t.p()->run(t.p(), cube);
    EXPECT_EQ(info.mass_added, 0.);
    EXPECT_EQ(bsn_cube_sediment_mass(cube), before);
    bsn_cube_destroy(fail);
    bsn_cube_destroy(cube);
  });
}

// A failure whose last column is the cube's last: no profile to run on.
TEST_F(InflowProcesses, TurbidityCurrentAtTheSeawardEndIsSkipped) {
  varrow_test::in_child([] {
    runner_test::child_setup(true);
    Bsn_cube *cube = section();
    Bsn_cube *fail = failed_mass();
    for (int j = 0; j < 5; ++j) bsn_column_set_y_position(bsn_cube_col(fail, j), 3500. + 100 * j);
    const double before = bsn_cube_sediment_mass(cube);
    Instance t("turbidity current", inflow_labels_with());
    bsn_process_provide(t.p(), failure_profile_data_quark(), fail);
    varrow_test::Capture_log log;
    EXPECT_TRUE(t.run(cube));
    EXPECT_THAT(log.text(), HasSubstr("warning: inflow: the profile from column 39"));
    EXPECT_EQ(t.p()->stats.mass_added, 0.);
    EXPECT_EQ(bsn_cube_sediment_mass(cube), before);
    bsn_cube_destroy(fail);
    bsn_cube_destroy(cube);
  });
}

// The "inflow" process runs the lent river from the mouth and reports the
// record's suspended load as added, whatever the model lays down, and what
// the cube did not keep as lost: the current carries its clay and what it
// eroded off the section's end.
TEST_F(InflowProcesses, InflowRunsTheLentRiverFromTheMouth) {
  varrow_test::in_child([] {
    runner_test::child_setup(true);
    Bsn_cube *cube = section();
    Bsn_river *r = river(40);
    Instance i("inflow", inflow_labels_with());
    bsn_process_provide(i.p(), plume_hydro_data_quark(), r);
    const double before = bsn_cube_sediment_mass(cube);
    EXPECT_TRUE(i.run(cube));
    const Bsn_process_stats &s = i.p()->stats;
    EXPECT_NEAR(s.mass_added, 40 * 300 * 86400., 1e-6);
    EXPECT_NEAR(bsn_cube_sediment_mass(cube) - before, s.mass_added - s.mass_lost, 1e-9 * before);
    EXPECT_GT(s.mass_lost, 0.);
    for (gint64 id = 0; id < 5; ++id) EXPECT_EQ(facies_8(cube, id), 0.) << id;
    EXPECT_GT(facies_8(cube, 5), 0.);
    EXPECT_EQ(facies_8(cube, 39), 0.);
    bsn_river_destroy(r);
    bsn_cube_destroy(cube);
  });
}

TEST_F(InflowProcesses, InflowNeedsALentRiverAndTwoDimensions) {
  varrow_test::in_child(
      [] {
        runner_test::child_setup(true);
        Bsn_cube *cube = section();
        Instance i("inflow", inflow_labels_with());
        const Bsn_process_info info = i.p()->run(i.p(), cube);
        EXPECT_EQ(info.mass_added, 0.);
        bsn_cube_destroy(cube);
      },
      "requirement failed : \\(this_river\\)");
  varrow_test::in_child([] {
    runner_test::child_setup(false);
    Bsn_cube *cube = section();
    Bsn_river *r = river(40);
    const double before = bsn_cube_sediment_mass(cube);
    Instance i("inflow", inflow_labels_with());
    bsn_process_provide(i.p(), plume_hydro_data_quark(), r);
    const Bsn_process_info info = i.p()->run(i.p(), cube);
    EXPECT_EQ(info.mass_added, 0.);
    EXPECT_EQ(bsn_cube_sediment_mass(cube), before);
    bsn_river_destroy(r);
    bsn_cube_destroy(cube);
  });
}

// The "ondrel" process runs the lent river from the mouth as the ondrel
// current (a flood of half an hour: ondrel steps 3 s at a time) and reports
// the record's suspended load as added, what did not stay as lost: most of
// the clay runs off the section's end.
TEST_F(InflowProcesses, OndrelRunsTheLentRiverFromTheMouth) {
  varrow_test::in_child([] {
    runner_test::child_setup(true);
    Bsn_cube *cube = section();
    Bsn_river *r = river(40, 1. / 48);
    Instance o("ondrel", inflow_labels_with());
    bsn_process_provide(o.p(), plume_hydro_data_quark(), r);
    const double before = bsn_cube_sediment_mass(cube);
    EXPECT_TRUE(o.run(cube));
    const Bsn_process_stats &s = o.p()->stats;
    EXPECT_NEAR(s.mass_added, 40 * 300 * 1800., 1e-6);
    EXPECT_NEAR(bsn_cube_sediment_mass(cube) - before, s.mass_added - s.mass_lost, 1e-9 * before);
    EXPECT_GT(s.mass_lost, 0.5 * s.mass_added);
    EXPECT_GT(bsn_cube_sediment_mass(cube), before);
    for (gint64 id = 0; id < 5; ++id) EXPECT_EQ(facies_8(cube, id), 0.) << id;
    double laid = 0;
    for (gint64 id = 5; id < 40; ++id) laid += facies_8(cube, id);
    EXPECT_GT(laid, 0.);
    bsn_river_destroy(r);
    bsn_cube_destroy(cube);
  });
  varrow_test::in_child([] {
    runner_test::child_setup(false);
    Bsn_cube *cube = section();
    Bsn_river *r = river(40, 1. / 48);
    const double before = bsn_cube_sediment_mass(cube);
    Instance o("ondrel", inflow_labels_with());
    bsn_process_provide(o.p(), plume_hydro_data_quark(), r);
    const Bsn_process_info info = o.p()->run(o.p(), cube);
    EXPECT_EQ(info.mass_added, 0.);
    EXPECT_EQ(bsn_cube_sediment_mass(cube), before);
    bsn_river_destroy(r);
    bsn_cube_destroy(cube);
  });
}

// The turbidity current of failed sediment run as the ondrel current: a
// thin failed mass (a flood of hours) starts at column 25; the current
// reports the failed mass as added and what it did not lay down as lost.
TEST_F(InflowProcesses, TurbidityCurrentRunsAsOndrelToo) {
  varrow_test::in_child(
      [] {
        runner_test::child_setup(true);
        Bsn_cube *cube = section();
        Bsn_cube *fail = make_profile({-60, -64, -68, -72, -76}, 100, 0.001, {0.3, 0.7}, 1);
        bsn_cube_set_x_res(fail, 1000);
        for (int j = 0; j < 5; ++j)
          bsn_column_set_y_position(bsn_cube_col(fail, j), 2150. + 100 * j);
        Instance t("turbidity current", inflow_labels_with());
        varrow_test::Capture_log log("turbidity current");
        bsn_process_provide(t.p(), failure_profile_data_quark(), fail);
        const double before = bsn_cube_sediment_mass(cube);
        const Bsn_process_info info = run_turbidity_ondrel(t.p(), cube);
        EXPECT_THAT(log.text(), HasSubstr("other: The turbidity current starts at 25\n"));
        EXPECT_NEAR(info.mass_added, bsn_cube_sediment_mass(fail), 1e-9 * bsn_cube_sediment_mass(fail));
        EXPECT_GT(bsn_cube_sediment_mass(cube), before);
        EXPECT_NEAR(bsn_cube_sediment_mass(cube) - before, info.mass_added - info.mass_lost, 1e-9 * before);
        for (gint64 id = 0; id < 25; ++id) EXPECT_EQ(facies_8(cube, id), 0.) << id;
        bsn_cube_destroy(fail);
        bsn_cube_destroy(cube);
      });
}

// The user data and a cube go to a stream and come back.
TEST_F(InflowProcesses, DumpsAndLoadsItsDataWithACube) {
  varrow_test::in_child([] {
    runner_test::child_setup(true);
    Bsn_cube *cube = section();
    Instance a("inflow", inflow_labels_with());
    FILE *fp = tmpfile();
    EXPECT_TRUE(dump_inflow_data(a.p(), cube, fp));
    rewind(fp);
    Bsn_process *b = runner_test::bare("inflow");
    Bsn_cube *back = load_inflow_data(b, fp);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(bsn_cube_size(back), 40);
    EXPECT_EQ(bsn_cube_sediment_mass(back), bsn_cube_sediment_mass(cube));
    const auto *d = static_cast<const Inflow_process_data *>(b->data);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->channel_length, 20000.);
    EXPECT_EQ(d->rho_sea_water, 1028.);
    EXPECT_EQ(load_inflow_data(b, fp), nullptr);  // the stream has ended
    fclose(fp);
    bsn_process_destroy(b);
    bsn_cube_destroy(back);
    bsn_cube_destroy(cube);
  });
}

}  // namespace
