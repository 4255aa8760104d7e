// The inflow march: its terms at the first node on hand cases, a flat bed
// without drag (geometric settling that conserves the grains), a whole
// march against an independent evaluation of the same equations, the bed
// callback, the debug rows and the module's example input.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "inflow.h"
#include "inflow_io.h"
#include "inflow_module.h"
#include "varrow_test.h"

namespace {

// A profile of the given heights every dx metres, of constant width.
Inflow_bathy_data profile(const std::vector<double> &heights, double dx,
                          std::vector<double> widths = {}) {
  std::vector<double> x(heights.size());
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i) * dx;
  if (widths.empty()) widths.assign(heights.size(), 100.);
  std::vector<double *> rows = {x.data(), const_cast<double *>(heights.data()), widths.data()};
  // n spacings long, so that every point is a node.
  Inflow_bathy_data *b = inflow_set_bathy_data(rows.data(), static_cast<gint32>(x.size()), dx,
                                               dx * static_cast<double>(x.size()));
  Inflow_bathy_data out = *b;
  inflow_destroy_bathy_data(b);
  return out;
}

// One grain of quartz (or two), a flood of 30 kg/m^3 over fresh water.
struct Flow {
  Inflow_flood_data flood;
  Inflow_sediment_data sediment;
  Inflow_const c;
  std::vector<std::vector<double>> deposit, erosion;
  std::vector<double> debug;  // the 13 debug rows, row after row

  explicit Flow(gint32 n_grains = 1) {
    flood.duration = 86400;
    flood.velocity = 1;
    flood.q = 100;
    flood.rho_flow = 1030;
    flood.fraction.assign(static_cast<size_t>(n_grains), 1. / n_grains);
    sediment.n_grains = n_grains;
    sediment.eq_diameter.assign(static_cast<size_t>(n_grains), 1e-4);
    sediment.lambda.assign(static_cast<size_t>(n_grains), 1e-3);
    sediment.bulk_density.assign(static_cast<size_t>(n_grains), 1850);
    sediment.grain_density.assign(static_cast<size_t>(n_grains), 2650);
    c.e_a = 0.00153;
    c.e_b = 0.0204;
    c.sua = 1e9;  // a bed too strong to erode
    c.sub = 1e9;
    c.c_drag = 0.004;
    c.tan_phi = 0;
    c.mu_water = 1.3e-6;
    c.rho_river_water = 1000;
    c.rho_sea_water = 1028;
  }

  // Runs the march on the profile, keeping the debug rows.
  void march(const Inflow_bathy_data &b) {
    const auto n = static_cast<size_t>(sediment.n_grains), len = static_cast<size_t>(b.len);
    deposit.assign(n, std::vector<double>(len, -99));
    erosion.assign(n, std::vector<double>(len, -99));
    std::vector<double *> d, e;
    for (size_t k = 0; k < n; ++k) {
      d.push_back(deposit[k].data());
      e.push_back(erosion[k].data());
    }
    FILE *fp = tmpfile();
    ASSERT_NE(fp, nullptr);
    EXPECT_TRUE(inflow(&b, b.x[1] - b.x[0], &flood, &sediment, &c, d.data(), e.data(), fp));
    ASSERT_EQ(ftell(fp), static_cast<long>(13 * len * sizeof(double)));
    debug.assign(13 * len, 0.);
    rewind(fp);
    ASSERT_EQ(fread(debug.data(), sizeof(double), debug.size(), fp), debug.size());
    fclose(fp);
  }
  double row(int r, size_t i) const { return debug[static_cast<size_t>(r) * deposit[0].size() + i]; }
};

enum { kConc = 0, kGravity = 4, kFriction = 5, kInternal = 6, kEntrain = 7, kThick = 8,
       kVel = 9, kRi = 10, kEroRate = 11, kDepRate = 12 };

// The first node of a profile of that slope, by hand.  The flood enters at
// U = 1 m/s with Q = 100 m^3/s over w = 100 m, its grains (1030 kg/m^3 of
// quartz in river water) a volume concentration c = 30 / 1650, over river
// water: reduced gravity g' = 9.81 * 1650 / 1000, and g' Qs / (w U^3) =
// g' Qs / (U Q) = g' c.  For the flow angle a (the slope, limited to 0.2 rad
// either way): Ri = g' c cos a and G = g' c sin a (5 % of it below the
// deepest point so far); E = Ea / (Eb + Ri) on a descent steeper than
// sin a = 0.01, 0.072 sin a on a gentler one, nothing on a flat or a rise.
enum class Entrains { kByRichardson, kBySine, kNothing };

struct First_node {
  const char *name;
  double slope;  // of the profile, radians
  double angle;  // of the flow, radians
  Entrains law;
  double gravity_share;
};

void PrintTo(const First_node &t, std::ostream *os) {
  *os << t.name << " (slope " << t.slope << " rad)";
}

class FirstNode : public ::testing::TestWithParam<First_node> {};

TEST_P(FirstNode, LimitsTheAngleAndEntrainsByItsSine) {
  const First_node &t = GetParam();
  const double c = 30. / 1650, reduced_gravity = 9.81 * (2650. - 1000) / 1000;
  const double richardson = reduced_gravity * c * std::cos(t.angle);
  const double entrainment = t.law == Entrains::kByRichardson ? 0.00153 / (0.0204 + richardson)
                             : t.law == Entrains::kBySine    ? 0.072 * std::sin(t.angle)
                                                             : 0.;
  const double gravity = t.gravity_share * reduced_gravity * c * std::sin(t.angle);
  Flow run;
  run.march(profile({0, 100 * std::tan(t.slope), 200 * std::tan(t.slope)}, 100));
  EXPECT_NEAR(run.row(kRi, 0), richardson, 1e-12);
  EXPECT_NEAR(run.row(kEntrain, 0), entrainment, 1e-15);
  EXPECT_NEAR(run.row(kGravity, 0), gravity, 1e-14);
  EXPECT_NEAR(run.row(kConc, 0), c, 1e-15);
  EXPECT_NEAR(run.row(kFriction, 0), -(0.004 + entrainment) * 1 * 100 / 100, 1e-15);
  EXPECT_DOUBLE_EQ(run.row(kThick, 0), 100. / (100 * 1));
  EXPECT_DOUBLE_EQ(run.row(kVel, 0), 1.);
}

INSTANTIATE_TEST_SUITE_P(
    Slopes, FirstNode,
    ::testing::Values(
        // A steep descent is limited to 0.2 rad.
        First_node{"SteepDescent", -0.3, 0.2, Entrains::kByRichardson, 1},
        // A steep rise is limited to -0.2 rad, and the flow below its
        // deepest point so far feels 5 % of its gravity.
        First_node{"SteepRise", 0.3, -0.2, Entrains::kNothing, 0.05},
        First_node{"GentleDescent", -std::asin(0.005), std::asin(0.005), Entrains::kBySine, 1},
        First_node{"Flat", 0., 0., Entrains::kNothing, 1},
        First_node{"Descent", -0.1, 0.1, Entrains::kByRichardson, 1}),
    [](const ::testing::TestParamInfo<First_node> &p) { return std::string(p.param.name); });

// Without drag the critical velocity is infinite: every grain settles at
// every node, at the rate Qs lambda / (10 U) per metre, and on a flat bed
// nothing changes the velocity, so the flux falls by 1 - lambda dx / (10 U)
// a node.  What settled and what leaves the last node make up the inflow.
TEST(Inflow, SettlesGeometricallyOnAFlatBedWithoutDrag) {
  Flow run;
  run.c.c_drag = 0;
  const gint32 len = 20;
  run.march(profile(std::vector<double>(len, -50.), 100));
  const double qs0 = 30. / 1650 * 100, lambda = 1e-3, keep = 1 - lambda * 100 / 10;
  const double volume_to_thickness = (2650. / 1850) * 86400 / 100;
  double settled = 0;
  for (gint32 i = 0; i < len; ++i) {
    const double qs_in = qs0 * std::pow(keep, i);
    EXPECT_NEAR(run.deposit[0][i], qs_in * lambda / 10 * volume_to_thickness, 1e-12) << i;
    EXPECT_EQ(run.erosion[0][i], 0.) << i;
    EXPECT_DOUBLE_EQ(run.row(kVel, i), 1.);
    settled += run.deposit[0][i] / volume_to_thickness * 100;  // m^3/s of grains
  }
  EXPECT_NEAR(settled + qs0 * std::pow(keep, len), qs0, 1e-12);
}

// The whole march on a falling, rising and widening profile with two grains
// and a bed that gives the depth asked of it, against the same equations
// evaluated apart from the model: deposits where the flow slows below its
// critical velocity, erosion where it is fast.
TEST(Inflow, MatchesAnIndependentEvaluationOfTheMarch) {
  Flow run(2);
  Inflow_bathy_data b =
      profile({-10, -20, -35, -40, -38, -45}, 100, {200, 220, 240, 260, 280, 300});
  run.flood.fraction = {0.6, 0.4};
  run.flood.rho_flow = 1040;
  run.flood.q = 400;
  run.flood.velocity = 2;
  run.flood.duration = 43200;
  run.sediment.grain_density = {2650, 2600};
  run.sediment.bulk_density = {1850, 1800};
  run.sediment.eq_diameter = {2e-4, 5e-5};
  run.sediment.lambda = {5e-4, 1e-4};
  run.c.tan_phi = 0.6;
  run.c.sua = 1000;
  run.c.sub = 10;
  // A bed of 70 % and 30 % that gives the depth asked of it.
  run.c.get_phe = [](Inflow_phe_query *q, gpointer) {
    q->fractions[0] = 0.7;
    q->fractions[1] = 0.3;
  };
  run.march(b);

  // Printed by gen_march.py beside this file, which writes the flow's
  // equations out in Python for this profile and flood.
  const std::vector<std::vector<double>> deposit = {
      {0, 0, 7.589581897767962, 3.568458127524006, 0, 1.547253125646197},
      {0, 0, 1.020363593916091, 0.8532343967508237, 0, 0.6655689772891018}};
  const std::vector<std::vector<double>> erosion = {
      {-0.002324, 0, -0.09599571111449499, 0, 0, -9.597619497131035},
      {-0.0009960000000000001, 0, -0.04114101904906928, 0, 0, -4.113265498770443}};
  for (size_t k = 0; k < 2; ++k)
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_NEAR(run.deposit[k][i], deposit[k][i], 1e-9 * std::fabs(deposit[k][i]) + 1e-15)
          << k << ", " << i;
      EXPECT_NEAR(run.erosion[k][i], erosion[k][i], 1e-9 * std::fabs(erosion[k][i]) + 1e-15)
          << k << ", " << i;
      EXPECT_GE(run.deposit[k][i], 0.);
      EXPECT_LE(run.erosion[k][i], 0.);
    }
}

// The bed callback hears the node's position and spacing and the depth the
// entering flow could erode, (c_drag rho_flow U^2 - sub) / sua, and what it
// answers (per day of flow) is eroded in its fractions.
TEST(Inflow, ErodesWhatTheBedCallbackGives) {
  struct Heard {
    std::vector<double> x, dx, depth;
  } heard;
  Flow run(2);
  run.c.sua = 4;
  run.c.sub = 0.1;
  run.c.get_phe_data = &heard;
  run.c.get_phe = [](Inflow_phe_query *q, gpointer data) {
    auto *h = static_cast<Heard *>(data);
    h->x.push_back(q->x);
    h->dx.push_back(q->dx);
    h->depth.push_back(q->depth);
    q->fractions[0] = 0.25;
    q->fractions[1] = 0.75;
    q->depth = 0.02;
  };
  run.march(profile({-50, -50, -50}, 250));
  ASSERT_EQ(heard.x.size(), 3u);
  EXPECT_EQ(heard.x, (std::vector<double>{0, 250, 500}));
  EXPECT_EQ(heard.dx, (std::vector<double>(3, 250.)));
  EXPECT_NEAR(heard.depth[0], (0.004 * 1030 * 1 * 1 - 0.1) / 4, 1e-15);
  // One day of flow takes the day's amount from the bed.
  EXPECT_NEAR(run.erosion[0][0], -0.02 * 0.25, 1e-15);
  EXPECT_NEAR(run.erosion[1][0], -0.02 * 0.75, 1e-15);
  EXPECT_NEAR(run.row(kEroRate, 0), 100 * 0.02 / 86400, 1e-18);
}

// A flow too slow to erode asks for no depth; without a callback the bed
// gives nothing.
TEST(Inflow, AsksNothingOfAStrongBed) {
  Flow run;
  double asked = -1;
  run.c.get_phe_data = &asked;
  run.c.get_phe = [](Inflow_phe_query *q, gpointer data) { *static_cast<double *>(data) = q->depth; };
  run.march(profile({-50, -50}, 100));
  EXPECT_EQ(asked, 0.);
  run.c.get_phe = nullptr;
  run.march(profile({-50, -50}, 100));
  EXPECT_EQ(run.erosion[0][0], 0.);
}

TEST(InflowWrapper, RefusesRecordsThatDoNotCoverItsArrays) {
  Flow run(2);
  Inflow_bathy_data b = profile({-10, -20, -30}, 100);
  std::vector<double> d0(3, -99), d1(3, -99), e0(3, -99), e1(3, -99);
  double *deposit[] = {d0.data(), d1.data()}, *erosion[] = {e0.data(), e1.data()};
  EXPECT_TRUE(inflow_wrapper(&b, &run.flood, &run.sediment, &run.c, deposit, erosion));
  EXPECT_GE(d0[2], 0.);

  run.flood.fraction.resize(1);
  d0.assign(3, -99);
  EXPECT_FALSE(inflow_wrapper(&b, &run.flood, &run.sediment, &run.c, deposit, erosion));
  EXPECT_EQ(d0[0], -99.);
  run.flood.fraction = {0.5, 0.5};
  Inflow_bathy_data one = b;
  one.len = 1;
  EXPECT_FALSE(inflow_wrapper(&one, &run.flood, &run.sediment, &run.c, deposit, erosion));
  EXPECT_FALSE(inflow_wrapper(&b, &run.flood, &run.sediment, &run.c, NULL, erosion));
  EXPECT_FALSE(inflow_wrapper(NULL, &run.flood, &run.sediment, &run.c, deposit, erosion));
}

// Without "INFLOW_DEBUG" the wrapper writes nothing on standard error; with
// it (set to nothing at all) 13 rows of 4 doubles.
void debug_rows() {
  Flow run;
  Inflow_bathy_data b = profile({-10, -20, -30, -40}, 100);
  std::vector<double> d(4), e(4);
  double *deposit[] = {d.data()};
  double *erosion[] = {e.data()};
  char *path = g_strdup_printf("%s/inflow-debug-%d.bin", g_get_tmp_dir(), (int)getpid());
  const int saved = dup(2);
  FILE *fp = freopen(path, "w+", stderr);
  ASSERT_NE(fp, nullptr);
  unsetenv("INFLOW_DEBUG");
  inflow_wrapper(&b, &run.flood, &run.sediment, &run.c, deposit, erosion);
  const long quiet = ftell(fp);
  setenv("INFLOW_DEBUG", "", 1);
  inflow_wrapper(&b, &run.flood, &run.sediment, &run.c, deposit, erosion);
  const long loud = ftell(fp);
  fflush(stderr);
  dup2(saved, 2);  // the child's failures go to its own standard error
  close(saved);
  remove(path);
  g_free(path);
  EXPECT_EQ(quiet, 0);
  EXPECT_EQ(loud, 13 * 4 * 8);
}

TEST(InflowWrapper, WritesTheDebugRowsWhenAsked) {
  varrow_test::in_child(debug_rows);
}

TEST(InflowModule, GivesTheExampleInputForConfig) {
  for (const char *name : {"config", "CONFIG", "Config"}) {
    char *text = get_config_text(name);
    EXPECT_STREQ(text,
                 "sua\nsub\nentrainment constant, ea\nentrainment constant, eb\n"
                 "drag coefficient\ninternal friction angle\nwidth of channel\nlength of channel");
    g_free(text);
  }
  for (const char *name : {"other", "configs", ""}) EXPECT_EQ(get_config_text(name), nullptr);
  EXPECT_EQ(get_config_text(NULL), nullptr);
}

}  // namespace
