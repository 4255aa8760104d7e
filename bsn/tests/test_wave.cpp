#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "bsn.h"
#include "capture.h"
#include "utl_guard.h"

using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using varrow_test::Capture_log;

namespace {

constexpr double kG = BSN_EARTH_GRAVITY;  // the initial gravity, which no test changes
constexpr double kTwoPi = 2 * G_PI;
// The root searches stop once a step is below 0.01 (1/m for k, and the
// dimensionless k h for the breaking depth).
constexpr double kAccuracy = 0.01;

std::string requirement(const char *text) {
  return std::string("requirement failed : (") + text + ")";
}

// The shoaling coefficient of a deep-water wave at the dimensionless depth
// x = k h, in the closed form that the exact dispersion relation gives.
double ks(double x) { return std::sqrt((std::cosh(2 * x) + 1) / (2 * x + std::sinh(2 * x))); }

// The wave number of the frequency w at the depth h: the root of
// k tanh(k h) = w^2 / g, found by bisection to full precision.
double exact_wave_number(double h, double w) {
  double lo = 0, hi = w * w / kG + w / std::sqrt(kG * h);  // above both limits
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (mid * std::tanh(mid * h) < w * w / kG ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

// A wave with the exact deep-water wave number of its frequency.
Bsn_wave *deep_wave(double height, double frequency) {
  return bsn_wave_new(height, frequency * frequency / kG, frequency);
}

using Wave_ptr = Utl_owned<Bsn_wave, bsn_wave_destroy>;

TEST(Wave, NewRefusesNegativeAndMissingValues) {
  const struct {
    double h, k, w;
  } bad[] = {{1, -0.1, 0.5},  {-1, 0.1, 0.5}, {1, 0.1, -0.5},
             {NAN, 0.1, 0.5}, {1, NAN, 0.5},  {1, 0.1, NAN}};
  for (const auto &c : bad)
    EXPECT_EQ(bsn_wave_new(c.h, c.k, c.w), nullptr) << c.h << " " << c.k << " " << c.w;

  Wave_ptr zero(bsn_wave_new(0, 0, 0));
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->height, 0);
}

TEST(Wave, DerivedQuantities) {
  Wave_ptr w(bsn_wave_new(2, 0.5, 0.25));
  EXPECT_EQ(bsn_wave_height(w.get()), 2);
  EXPECT_EQ(bsn_wave_number(w.get()), 0.5);
  EXPECT_EQ(bsn_wave_frequency(w.get()), 0.25);
  EXPECT_DOUBLE_EQ(bsn_wave_length(w.get()), kTwoPi / 0.5);
  EXPECT_DOUBLE_EQ(bsn_wave_period(w.get()), kTwoPi / 0.25);
  EXPECT_DOUBLE_EQ(bsn_wave_phase_velocity(w.get()), 0.5);
  EXPECT_FALSE(bsn_wave_is_bad(w.get()));
  w->wave_number = NAN;
  EXPECT_TRUE(bsn_wave_is_bad(w.get()));

  CaptureStderr();
  EXPECT_TRUE(std::isnan(bsn_wave_height(NULL)));
  EXPECT_THAT(GetCapturedStderr(), HasSubstr(requirement("w")));
}

TEST(Wave, CopiesAndComparisons) {
  Wave_ptr a(bsn_wave_new(1, 0.1, 0.5));
  Wave_ptr b(bsn_wave_dup(a.get()));
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a.get(), b.get());
  EXPECT_TRUE(bsn_wave_is_same(a.get(), b.get()));
  EXPECT_TRUE(bsn_wave_is_same(a.get(), a.get()));

  // Each field is compared with an absolute 1e-12.
  for (double Bsn_wave::*field :
       {&Bsn_wave::height, &Bsn_wave::wave_number, &Bsn_wave::frequency}) {
    bsn_wave_copy(b.get(), a.get());
    b.get()->*field += 5e-13;
    EXPECT_TRUE(bsn_wave_is_same(a.get(), b.get()));
    b.get()->*field += 1e-12;
    EXPECT_FALSE(bsn_wave_is_same(a.get(), b.get()));
  }
  EXPECT_EQ(bsn_wave_copy(b.get(), a.get()), b.get());
  EXPECT_TRUE(bsn_wave_is_same(a.get(), b.get()));

  CaptureStderr();
  EXPECT_EQ(bsn_wave_copy(b.get(), NULL), nullptr);
  EXPECT_FALSE(bsn_wave_is_same(NULL, a.get()));
  EXPECT_FALSE(bsn_wave_is_same(a.get(), NULL));
  const std::string err = GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(requirement("src")));
  EXPECT_THAT(err, HasSubstr(requirement("w_1")));
  EXPECT_THAT(err, HasSubstr(requirement("w_2")));
  EXPECT_EQ(bsn_wave_destroy(NULL), nullptr);
}

TEST(Wave, BreaksAtASteepnessOfOneSeventh) {
  // A height of 1 m over a wave length of 7 m.
  Wave_ptr w(bsn_wave_new(1, kTwoPi / 7, 0.5));
  EXPECT_TRUE(bsn_wave_is_breaking(w.get()));
  w->height = 1 - 1e-9;
  EXPECT_FALSE(bsn_wave_is_breaking(w.get()));
}

TEST(DispersionRelation, WaveNumberInDeepShallowAndIntermediateWater) {
  const struct {
    double h, w, k;
    const char *what;
  } cases[] = {
      // Deep water: k = w^2 / g.
      {1000, 0.5, 0.25 / kG, "deep"},
      {100, 1.0, 1.0 / kG, "deep"},
      // Shallow water: k = w / sqrt(g h).
      {1, 0.1, 0.1 / std::sqrt(kG * 1), "shallow"},
      {2, 0.2, 0.2 / std::sqrt(kG * 2), "shallow"},
      // In between, k tanh(k h) = w^2 / g solved to full precision.
      {10, kTwoPi / 8, exact_wave_number(10, kTwoPi / 8), "intermediate"},
      {0.5, 3.0, exact_wave_number(0.5, 3.0), "intermediate"},
  };
  for (const auto &c : cases) {
    EXPECT_NEAR(bsn_dispersion_relation_wave_number(c.h, c.w), c.k, kAccuracy)
        << c.what << " h=" << c.h << " w=" << c.w;
    EXPECT_DOUBLE_EQ(bsn_dispersion_relation_frequency(c.h, c.k),
                     std::sqrt(kG * c.k * std::tanh(c.k * c.h)));
  }
  // No frequency, no wave.
  EXPECT_EQ(bsn_dispersion_relation_wave_number(10, 0), 0);
}

TEST(DispersionRelation, DepthMustBePositive) {
  for (double h : {0., -1.}) {
    CaptureStderr();
    EXPECT_TRUE(std::isnan(bsn_dispersion_relation_wave_number(h, 0.5)));
    EXPECT_TRUE(std::isnan(bsn_dispersion_relation_frequency(h, 0.1)));
    const std::string err = GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr(requirement("water_depth > 0"))) << h;
  }
}

TEST(DispersionRelation, SettersKeepTheHeight) {
  Wave_ptr w(bsn_wave_new(1.5, 0, 0));
  EXPECT_EQ(bsn_gravity_wave_set_frequency(w.get(), kTwoPi / 8, 10), w.get());
  EXPECT_EQ(w->height, 1.5);
  EXPECT_EQ(w->frequency, kTwoPi / 8);
  EXPECT_NEAR(w->wave_number, exact_wave_number(10, kTwoPi / 8), kAccuracy);

  EXPECT_EQ(bsn_gravity_wave_set_number(w.get(), 0.2, 3), w.get());
  EXPECT_EQ(w->height, 1.5);
  EXPECT_EQ(w->wave_number, 0.2);
  EXPECT_DOUBLE_EQ(w->frequency, std::sqrt(kG * 0.2 * std::tanh(0.6)));

  const Bsn_wave before = *w;
  CaptureStderr();
  bsn_gravity_wave_set_frequency(w.get(), 1, 0);
  bsn_gravity_wave_set_number(w.get(), 1, -2);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr(requirement("h > 0")));
  EXPECT_TRUE(bsn_wave_is_same(w.get(), &before));
}

TEST(DispersionRelation, RootFunctionsAndTheirDerivatives) {
  // Central differences check the derivatives handed to the root finder.
  double dispersion[2] = {7, 0.6};
  double breaking[2] = {1.2, 0.5};
  for (double x : {0.01, 0.1, 0.7, 3.0}) {
    constexpr double dx = 1e-6;
    double f, df, f_lo, f_hi, unused;
    bsn_dispersion_relation_wave_number_helper(x, &f, &df, dispersion);
    EXPECT_DOUBLE_EQ(f, kG * x * std::tanh(x * 7) - 0.36);
    bsn_dispersion_relation_wave_number_helper(x - dx, &f_lo, &unused, dispersion);
    bsn_dispersion_relation_wave_number_helper(x + dx, &f_hi, &unused, dispersion);
    EXPECT_NEAR(df, (f_hi - f_lo) / (2 * dx), 1e-5 * std::fabs(df) + 1e-6) << x;

    bsn_wave_break_depth_helper(x, &f, &df, breaking);
    EXPECT_DOUBLE_EQ(f, kTwoPi / 7 * kG * std::tanh(x) / (1.2 * 0.25) - ks(x));
    bsn_wave_break_depth_helper(x - dx, &f_lo, &unused, breaking);
    bsn_wave_break_depth_helper(x + dx, &f_hi, &unused, breaking);
    EXPECT_NEAR(df, (f_hi - f_lo) / (2 * dx), 1e-5 * std::fabs(df) + 1e-6) << x;
  }
}

TEST(Shoaling, HeightOfAnExactWaveAtDepth) {
  // A wave whose wave number is exact for its depth has the closed-form
  // shoaling coefficient, and going back to deep water undoes it.
  for (double kh : {0.05, 0.3, 1.0, 2.5}) {
    const double h = 10;
    Wave_ptr w(bsn_wave_new(0, 0, 0));
    bsn_gravity_wave_set_number(w.get(), kh / h, h);
    Wave_ptr deep(deep_wave(2, w->frequency));
    EXPECT_EQ(bsn_gravity_wave_set_height(w.get(), deep.get(), h), w.get());
    EXPECT_NEAR(w->height, 2 * ks(kh), 1e-12) << kh;
    EXPECT_NEAR(bsn_gravity_wave_deep_water_height(w.get()), 2, 1e-12) << kh;
  }
}

TEST(Shoaling, DeepWaterWaveRunsIntoShallowWater) {
  // A 1 m swell of period 4 pi s (wave length 157 m in deep water); the
  // coefficients (0.977 at 100 m, 0.953 at 20 m, 1.78 at 1 m) belong to the
  // exact wave numbers of each depth.
  Wave_ptr deep(deep_wave(1, 0.5));
  for (double h : {1000., 100., 20., 10., 2., 1.}) {
    const double k = exact_wave_number(h, 0.5);
    Wave_ptr w(bsn_gravity_wave_new(deep.get(), NULL, h));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->frequency, 0.5);
    // The search for k stops after a Newton step below kAccuracy; Newton's
    // error after a step of that size is at most C kAccuracy^2, with
    // C = |f''/(2 f')| of f(k) = g k tanh(k h) - w^2 at the root (twice
    // that, for the step before the root is reached).
    const double t = std::tanh(k * h), s2 = 1 - t * t;
    const double f1 = kG * (t + k * h * s2);
    const double f2 = 2 * kG * h * s2 * (1 - k * h * t);
    const double dk = 2 * std::fabs(f2 / (2 * f1)) * kAccuracy * kAccuracy;
    EXPECT_NEAR(w->wave_number, k, dk + 1e-15) << h;
    // The shoaled height is then within what the coefficient changes over
    // dk about the exact wave number.
    const double dks = std::fabs(ks((k + dk) * h) - ks((k - dk) * h)) / 2;
    EXPECT_NEAR(w->height, ks(k * h), dks + 1e-15) << h;
  }
  // Small depths compared with the wave length raise the wave.
  Wave_ptr shallow(bsn_gravity_wave_new(deep.get(), NULL, 2));
  EXPECT_GT(shallow->height, 1.4);

  // Into an existing wave, whose height is replaced.
  Wave_ptr dest(bsn_wave_new(9, 9, 9));
  EXPECT_EQ(bsn_gravity_wave_new(deep.get(), dest.get(), 2), dest.get());
  EXPECT_TRUE(bsn_wave_is_same(dest.get(), shallow.get()));
  // Or in place of the deep wave itself.
  Wave_ptr in_place(bsn_wave_dup(deep.get()));
  EXPECT_EQ(bsn_gravity_wave_new(in_place.get(), in_place.get(), 2), in_place.get());
  EXPECT_TRUE(bsn_wave_is_same(in_place.get(), shallow.get()));
}

TEST(Shoaling, NoDepthGivesABadWave) {
  Wave_ptr deep(deep_wave(1, 0.5));
  Wave_ptr dest(bsn_wave_new(1, 0.3, 0.1));
  CaptureStderr();
  Wave_ptr fresh(bsn_gravity_wave_new(deep.get(), NULL, 0));
  bsn_gravity_wave_new(deep.get(), dest.get(), -3);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr(requirement("h > 0")));
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(bsn_wave_is_bad(fresh.get()));
  EXPECT_EQ(fresh->frequency, 0.5);
  EXPECT_EQ(fresh->wave_number, 0);
  // The wave number stays as it was, the frequency is the deep wave's.
  EXPECT_TRUE(bsn_wave_is_bad(dest.get()));
  EXPECT_EQ(dest->wave_number, 0.3);
  EXPECT_EQ(dest->frequency, 0.5);

  Wave_ptr w(bsn_wave_new(1, 0.3, 0.1));
  CaptureStderr();
  bsn_gravity_wave_set_height(w.get(), deep.get(), 0);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr(requirement("h > 0")));
  EXPECT_EQ(w->height, 1);
}

TEST(Shoaling, DeepWaterWavesKeepTheirHeight) {
  Wave_ptr w(deep_wave(3, 0.5));
  EXPECT_EQ(bsn_gravity_wave_deep_water_height(w.get()), 3);
  EXPECT_DOUBLE_EQ(bsn_gravity_wave_deep_water_wave_number(w.get()), 0.25 / kG);
  // Within 1e-5 of the deep-water ratio w^2 / (g k) = 1.
  w->wave_number *= 1 + 0.9e-5;
  EXPECT_EQ(bsn_gravity_wave_deep_water_height(w.get()), 3);
  // A wave number a little short of the deep-water one, as a root search
  // stopped early can leave it, is no shallow-water wave either.
  w->wave_number = 0.25 / kG * (1 - 1e-4);
  EXPECT_EQ(bsn_gravity_wave_deep_water_height(w.get()), 3);
  // Found by the search at a great depth.
  Wave_ptr deep(deep_wave(3, 0.5));
  Wave_ptr far(bsn_gravity_wave_new(deep.get(), NULL, 1000));
  EXPECT_NEAR(bsn_gravity_wave_deep_water_height(far.get()), 3, 1e-9);
}

// Where the exact breaking condition H0 Ks(x) k = 2 pi / 7, with
// k = w^2 / (g tanh x), holds, found by bisection to full precision.
double exact_breaking_kh(double h0, double w) {
  auto excess = [&](double x) { return h0 * ks(x) * w * w / (kG * std::tanh(x)) - kTwoPi / 7; };
  double lo = 1e-5, hi = 100;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (excess(mid) > 0 ? lo : hi) = mid;
  }
  return lo;
}

TEST(Breaking, DepthWhereTheShoalingWaveReachesTheLimitSteepness) {
  const struct { double h0, w; } cases[] = {{1, 0.5}, {2, 0.8}, {0.5, 1.2}, {4, 0.4}};
  for (const auto &c : cases) {
    const double x = exact_breaking_kh(c.h0, c.w);
    const double depth = x * kG * std::tanh(x) / (c.w * c.w);
    // The depth changes by d(x g tanh x / w^2)/dx per unit of k h.
    const double tolerance =
        kAccuracy * kG / (c.w * c.w) * (std::tanh(x) + x / std::pow(std::cosh(x), 2));
    Wave_ptr deep(deep_wave(c.h0, c.w));
    const double found = bsn_wave_break_depth(deep.get());
    EXPECT_NEAR(found, depth, tolerance) << c.h0 << " " << c.w;

    // The same wave met at some intermediate depth breaks at the same depth.
    Wave_ptr mid(bsn_gravity_wave_new(deep.get(), NULL, 3 * depth));
    EXPECT_NEAR(bsn_wave_break_depth(mid.get()), depth, tolerance) << c.h0 << " " << c.w;
  }
  // The case above worked out by hand: 1 m of swell at 0.5 rad/s.
  Wave_ptr swell(deep_wave(1, 0.5));
  EXPECT_NEAR(bsn_wave_break_depth(swell.get()), 0.2148, 0.06);
}

TEST(Breaking, AWaveTooSteepInDeepWaterHasNoBreakingDepth) {
  // H0 w^2 above (2 pi / 7) g: the wave is past the limit everywhere.
  Wave_ptr steep(deep_wave(100, 0.5));
  Capture_log log;
  EXPECT_TRUE(std::isnan(bsn_wave_break_depth(steep.get())));
  EXPECT_EQ(log.text(), "warning: Root must be bracketed in rtsafe\n");
}

class OceanStorm : public ::testing::Test {
 protected:
  void TearDown() override { bsn_ocean_storm_destroy(s); }
  Bsn_ocean_storm *s = bsn_ocean_storm_new();
};

TEST_F(OceanStorm, NewStormIsCalm) {
  ASSERT_NE(s->wave, nullptr);
  EXPECT_EQ(bsn_ocean_storm_wave_height(s), 0);
  EXPECT_EQ(bsn_ocean_storm_wave_number(s), 0);
  EXPECT_EQ(bsn_ocean_storm_wave_freq(s), 0);
  EXPECT_EQ(bsn_ocean_storm_val(s), 0);
  EXPECT_EQ(bsn_ocean_storm_duration(s), 0);
  EXPECT_EQ(bsn_ocean_storm_index(s), 0);
  EXPECT_EQ(bsn_ocean_storm_destroy(NULL), nullptr);
}

TEST_F(OceanStorm, SettersAndGetters) {
  EXPECT_EQ(bsn_ocean_storm_set_duration(s, 2), s);
  EXPECT_EQ(bsn_ocean_storm_set_val(s, 4.5), s);
  EXPECT_EQ(bsn_ocean_storm_set_index(s, 17), s);
  Wave_ptr w(bsn_wave_new(3, 0.05, 0.4));
  EXPECT_EQ(bsn_ocean_storm_set_wave(s, w.get()), s);
  EXPECT_NE(s->wave.get(), w.get());

  EXPECT_EQ(bsn_ocean_storm_duration(s), 2);
  EXPECT_EQ(bsn_ocean_storm_duration_in_seconds(s), 172800);
  EXPECT_EQ(bsn_ocean_storm_val(s), 4.5);
  EXPECT_EQ(bsn_ocean_storm_index(s), 17);
  EXPECT_EQ(bsn_ocean_storm_wave_height(s), 3);
  EXPECT_EQ(bsn_ocean_storm_wave_number(s), 0.05);
  EXPECT_EQ(bsn_ocean_storm_wave_freq(s), 0.4);
  EXPECT_DOUBLE_EQ(bsn_ocean_storm_wave_length(s), kTwoPi / 0.05);
  EXPECT_DOUBLE_EQ(bsn_ocean_storm_wave_period(s), kTwoPi / 0.4);
  EXPECT_DOUBLE_EQ(bsn_ocean_storm_phase_velocity(s), 8);

  // Setters take no storm quietly.
  EXPECT_EQ(bsn_ocean_storm_set_duration(NULL, 1), nullptr);
  EXPECT_EQ(bsn_ocean_storm_set_val(NULL, 1), nullptr);
  EXPECT_EQ(bsn_ocean_storm_set_index(NULL, 1), nullptr);

  CaptureStderr();
  EXPECT_TRUE(std::isnan(bsn_ocean_storm_duration(NULL)));
  EXPECT_EQ(bsn_ocean_storm_index(NULL), -1);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr(requirement("s")));
}

TEST_F(OceanStorm, MissingWaveLeavesTheStormAlone) {
  Wave_ptr w(bsn_wave_new(3, 0.05, 0.4));
  bsn_ocean_storm_set_wave(s, w.get());
  CaptureStderr();
  EXPECT_EQ(bsn_ocean_storm_set_wave(s, NULL), s);
  const std::string err = GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(requirement("w")));
  EXPECT_THAT(err, HasSubstr(requirement("src")));
  EXPECT_TRUE(bsn_wave_is_same(s->wave.get(), w.get()));

  CaptureStderr();
  EXPECT_EQ(bsn_ocean_storm_set_wave(NULL, NULL), nullptr);
  const std::string none = GetCapturedStderr();
  EXPECT_THAT(none, HasSubstr(requirement("w")));
  EXPECT_THAT(none, ::testing::Not(HasSubstr(requirement("src"))));
}

TEST_F(OceanStorm, PrintsSixFieldsOnOneLine) {
  bsn_ocean_storm_set_index(s, 12);
  bsn_ocean_storm_set_val(s, 2.5);
  bsn_ocean_storm_set_duration(s, 1.25);
  Wave_ptr w(bsn_wave_new(3, kTwoPi / 50, kTwoPi / 8));
  bsn_ocean_storm_set_wave(s, w.get());

  char *text = NULL;
  size_t size = 0;
  FILE *fp = open_memstream(&text, &size);
  const gint n = bsn_ocean_storm_fprint(fp, s);
  fclose(fp);
  const std::string expected =
      "Time index      : 12"
      "Value           : 2.500000"
      "Duration (days) : 1.250000"
      "Wave height (m) : 3.000000"
      "Wave length (m) : 50.000000"
      "Wave period (m) : 8.000000";
  EXPECT_EQ(std::string(text, size), expected);
  EXPECT_EQ(n, static_cast<gint>(expected.size()));
  free(text);

  CaptureStderr();
  EXPECT_EQ(bsn_ocean_storm_fprint(NULL, s), 0);
  EXPECT_EQ(bsn_ocean_storm_fprint(stdout, NULL), 0);
  const std::string err = GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(requirement("fp")));
  EXPECT_THAT(err, HasSubstr(requirement("s")));
}

}  // namespace
