/*
 * Checks the per-type sediment properties and the consolidation formulas of bsn against values
 * worked out by hand or by an independent series. Most tests take the first default type, change
 * one or two of its fields and compare the result with the closed formula. EXPECT_EQ is kept for
 * stored values, exact steps and limits, while computed values get a tolerance. The sea-water
 * density is shared state rather than a field of a type, so the one test that changes it does so
 * inside in_child. The consolidation tests work in the dimensionless time T_v = c_v * time / d^2.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "bsn.h"
#include "sediment_test.h"

namespace {

using sediment_test::default_types;
using sediment_test::in_child;
using sediment_test::make_type;

constexpr double kPi = G_PI;

// Only the grain size changes. The densities stay those of the default type, so each sized type
// keeps the void ratio 775 / 820 whatever its size.
Bsn_type sized(double grain_size) {
  Bsn_type t = default_types()[0];
  t.grain_size = grain_size;
  return t;
}

TEST(TypeProps, SettersStoreAndLinkRemovalRateToSettlingVelocity) {
  Bsn_type t;
  EXPECT_EQ(bsn_type_set_rho_sat(&t, 1850), &t);
  bsn_type_set_rho_grain(&t, 2625);
  bsn_type_set_grain_size(&t, 200);
  bsn_type_set_plastic_index(&t, 0.1);
  bsn_type_set_void_ratio_min(&t, 0.3);
  bsn_type_set_diff_coef(&t, 0.25);
  bsn_type_set_c_consolidation(&t, 1e5);
  bsn_type_set_compressibility(&t, 3.68e-8);
  EXPECT_EQ(bsn_type_set_lambda(&t, 50), &t);
  // Setting lambda also changes the settling velocity, which is lambda * 1.74 * 7.5: 50 * 13.05 =
  // 652.5.
  EXPECT_EQ(bsn_type_settling_velocity(&t), 652.5);
  EXPECT_EQ(bsn_type_rho_sat(&t), 1850);
  EXPECT_EQ(bsn_type_density_0(&t), 1850);
  EXPECT_EQ(bsn_type_rho_grain(&t), 2625);
  EXPECT_EQ(bsn_type_grain_size(&t), 200);
  EXPECT_EQ(bsn_type_plastic_index(&t), 0.1);
  EXPECT_EQ(bsn_type_void_ratio_min(&t), 0.3);
  EXPECT_EQ(bsn_type_diff_coef(&t), 0.25);
  EXPECT_EQ(bsn_type_lambda(&t), 50);
  EXPECT_EQ(bsn_type_c_consolidation(&t), 1e5);
  EXPECT_EQ(bsn_type_compressibility(&t), 3.68e-8);
  EXPECT_EQ(bsn_type_mv(&t), 3.68e-8);
  // Lambda is a rate per day, hence the division by 86400 seconds.
  EXPECT_DOUBLE_EQ(bsn_type_lambda_in_per_seconds(&t), 50. / 86400.);

  // The link works the other way too: 26.1 / 13.05 gives a lambda of 2, replacing the 50 set
  // above.
  EXPECT_EQ(bsn_type_set_settling_velocity(&t, 26.1), &t);
  EXPECT_DOUBLE_EQ(bsn_type_lambda(&t), 2);
  EXPECT_EQ(bsn_removal_rate_to_settling_velocity(2), 2 * 1.74 * 7.5);
  EXPECT_DOUBLE_EQ(bsn_settling_velocity_to_removal_rate(13.05), 1);
}

// The bed-load type of the default sediment, computed by hand with sea
// water of 1030 kg/m^3: e = 775 / 820.
TEST(TypeProps, BedloadTypeMatchesHandComputedValues) {
  const Bsn_type t = default_types()[0];
  // Void ratio is (grain - saturated) / (saturated - water) density: (2625 - 1850) / (1850 -
  // 1030). Porosity then follows as e / (1 + e) = 775 / 1595. The type is as loose as it can be,
  // so its maximum void ratio equals e and its relative density is 0.
  const double e = 775. / 820.;
  const double n = e / (e + 1);
  // Each row carries its own tolerance because the magnitudes run from 1e-11 to 1e3. A tolerance
  // of 0 demands the exact value.
  struct Case {
    const char *what;
    double got, want, tol;
  } cases[] = {
      {"void ratio", bsn_type_void_ratio(&t), 0.945122, 1e-6},
      {"porosity", bsn_type_porosity(&t), 0.485893, 1e-6},
      {"porosity max", bsn_type_porosity_max(&t), 0.485893, 1e-6},
      {"porosity min", bsn_type_porosity_min(&t), 0.3 / 1.3, 1e-12},
      {"void ratio max", bsn_type_void_ratio_max(&t), e, 1e-12},
      {"relative density", bsn_type_relative_density(&t), 0, 1e-12},
      {"phi", bsn_type_grain_size_in_phi(&t), 2.321928, 1e-6},
      {"metres", bsn_type_grain_size_in_meters(&t), 2e-4, 1e-18},
      {"inverse metres", bsn_type_inv_grain_size_in_meters(&t), 5000, 1e-9},
      {"velocity", bsn_type_velocity(&t), 3417.62, 0.01},
      {"rho max", bsn_type_rho_max(&t), 2256.92, 0.01},
      {"yield strength", bsn_type_yield_strength(&t), 0.402417, 1e-6},
      {"permeability", bsn_type_permeability(&t), 7.71603e-11, 1e-16},
      {"hydraulic conductivity", bsn_type_hydraulic_conductivity(&t), 7.71603e-11 * 1e4 / 0.0014,
       1e-9},
      {"cv", bsn_type_cv(&t), 7.71603e-11 / 0.0014 / 3.68e-8, 1e-5},
      {"water content", bsn_type_water_content(&t), 1030. / 2625. * e, 1e-12},
      {"specific gravity", bsn_specific_gravity(&t), 2625. / 1030., 1e-12},
      // e / e_min = 3.15 > 0.8
      {"viscosity", bsn_type_viscosity(&t), 3.5e-5, 0},
      {"dynamic viscosity", bsn_type_dynamic_viscosity(&t),
       0.0014 * (1 + 2.5 * (1 - n) + std::exp(10 * (1 - n - 0.05))), 1e-12},
      // 200 micrometres lies on the 0.2 mm step: base 32, less one.
      {"friction angle", bsn_type_friction_angle(&t), 31, 0},
  };
  for (const Case &c : cases) EXPECT_NEAR(c.got, c.want, c.tol) << c.what;
  EXPECT_EQ(bsn_type_size_class(&t), S_BSN_TYPE_SAND);
}

TEST(TypeProps, ViscosityOfADenseTypeFollowsTheVoidRatio) {
  Bsn_type t = default_types()[0];
  t.void_min = 2;  // e / e_min = 0.4726
  // Below the 0.8 limit the viscosity depends on the ratio of void ratio to minimum void ratio,
  // here about 0.473, giving roughly 5.03e-6. At a ratio of 0.8 the same formula yields 1.4e-6 /
  // 0.04 = 3.5e-5, the constant expected for the loose default type.
  const double r = (775. / 820.) / 2;
  EXPECT_NEAR(bsn_type_viscosity(&t), 1.4e-6 / ((1 - r) * (1 - r)), 1e-15);
}

TEST(TypeProps, FrictionAngleStepsWithTheGrainDiameter) {
  // Base angles 25, 27, 32 and 36 from 2 mm, 0.6 mm and 0.2 mm, less one
  // degree for the loose state of a grain type.  A grain exactly on a step
  // belongs to the class above it (in metres 200 micrometres would round
  // to just below 0.2 mm).
  const struct {
    // Sizes are in micrometres and sit on both sides of each step, so 2000 gives 25 - 1 = 24 while
    // 1999.9 already gives 27 - 1 = 26.
    double size, angle;
  } cases[] = {{3000, 24}, {2000, 24}, {1999.9, 26}, {1000, 26}, {600, 26}, {599.9, 31},
               {300, 31},  {200, 31},  {199.9, 35},  {100, 35},  {1, 35}};
  for (const auto &c : cases) {
    const Bsn_type t = sized(c.size);
    EXPECT_EQ(bsn_type_friction_angle(&t), c.angle) << c.size;
  }
}

TEST(TypeProps, SizeClassesSplitAtPhi4AndPhi8) {
  // Phi is -log2 of the size in millimetres, so phi 4 is 1000 / 16 = 62.5 micrometres and phi 8 is
  // 1000 / 256 = 3.90625. A size exactly on a limit belongs to the coarser class. Mud covers both
  // silt and clay, and a size of 0 counts as clay.
  const struct {
    double size;
    int size_class;
    double sand, silt, clay, mud;
  } cases[] = {
      {200, S_BSN_TYPE_SAND, 1, 0, 0, 0},     {62.5, S_BSN_TYPE_SAND, 1, 0, 0, 0},
      {62.4, S_BSN_TYPE_SILT, 0, 1, 0, 1},    {10, S_BSN_TYPE_SILT, 0, 1, 0, 1},
      {3.90625, S_BSN_TYPE_SILT, 0, 1, 0, 1}, {3.9, S_BSN_TYPE_CLAY, 0, 0, 1, 1},
      {1, S_BSN_TYPE_CLAY, 0, 0, 1, 1},       {0, S_BSN_TYPE_CLAY, 0, 0, 1, 1},
  };
  for (const auto &c : cases) {
    const Bsn_type t = sized(c.size);
    EXPECT_EQ(bsn_type_size_class(&t), c.size_class) << c.size;
    EXPECT_EQ(bsn_type_grain_size_in_wentworth(&t), c.size_class) << c.size;
    EXPECT_EQ(bsn_type_is_sand(&t), c.sand) << c.size;
    EXPECT_EQ(bsn_type_is_silt(&t), c.silt) << c.size;
    EXPECT_EQ(bsn_type_is_clay(&t), c.clay) << c.size;
    EXPECT_EQ(bsn_type_is_mud(&t), c.mud) << c.size;
  }
  const Bsn_type sand = sized(62.5), clay = sized(3.90625 / 2);
  EXPECT_EQ(bsn_type_grain_size_in_phi(&sand), 4);
  EXPECT_EQ(bsn_type_grain_size_in_phi(&clay), 9);

  EXPECT_EQ(bsn_size_class(4), S_BSN_TYPE_SAND);
  EXPECT_EQ(bsn_size_class(4.001), S_BSN_TYPE_SILT);
  EXPECT_EQ(bsn_size_class(8), S_BSN_TYPE_SILT);
  EXPECT_EQ(bsn_size_class(8.001), S_BSN_TYPE_CLAY);
  // Negative phi means grains above 1 mm; they still fall in the sand class, as there is no
  // coarser one here.
  EXPECT_EQ(bsn_size_class(-1), S_BSN_TYPE_SAND);
}

TEST(TypeProps, SizeClassMasksSelectAndCollectClasses) {
  const Bsn_type silt = sized(10), clay = sized(1);
  // The class constants are separate bits, so a mask can name several classes at once.
  const int mask = S_BSN_TYPE_SAND | S_BSN_TYPE_SILT;
  EXPECT_EQ(bsn_type_is_size_class(&silt, mask), 1.0);
  EXPECT_EQ(bsn_type_is_size_class(&clay, mask), 0.0);
  int m = S_BSN_TYPE_CLAY;
  EXPECT_EQ(bsn_type_is_size_class_with_data(&clay, &m), 1.0);
  // Must start at 0, since the calls below add their class to whatever it already holds.
  int classes = 0;
  EXPECT_EQ(bsn_type_sum_size_classes_with_data(&silt, &classes), 1.0);
  bsn_type_sum_size_classes_with_data(&clay, &classes);
  EXPECT_EQ(classes, S_BSN_TYPE_SILT | S_BSN_TYPE_CLAY);
}

TEST(TypeProps, YieldStrengthAndDynamicViscosityChooseBySizeClass) {
  // The exponent factor depends on the class. Silt and clay share 23 for the viscosity, so only
  // the yield strength tells them apart.
  const struct {
    double size, k_yield, k_visc;
  } cases[] = {{200, 3, 10}, {10, 13, 23}, {1, 23, 23}};
  for (const auto &c : cases) {
    const Bsn_type t = sized(c.size);  // the bed-load densities: one porosity
    const double n = 775. / 820. / (775. / 820. + 1);
    EXPECT_NEAR(bsn_type_yield_strength(&t), 0.1 * std::exp(c.k_yield * (1 - n - 0.05)), 1e-12)
        << c.size;
    EXPECT_NEAR(bsn_type_dynamic_viscosity(&t),
                0.0014 * (1 + 2.5 * (1 - n) + std::exp(c.k_visc * (1 - n - 0.05))), 1e-12)
        << c.size;
  }
}

TEST(TypeProps, StrengthUnderALoad) {
  Bsn_type t = default_types()[0];
  // The strength ratio is 0.11 + 0.0037 * plastic index, so an index of 10 adds 0.037 and a load
  // of 1e6 gives 147000.
  t.plastic_index = 10;
  double load = 1e6;
  EXPECT_DOUBLE_EQ(bsn_type_shear_strength(&t, 1e6), 1e6 * (0.11 + 0.037));
  EXPECT_DOUBLE_EQ(bsn_type_shear_strength_with_data(&t, &load), 1e6 * (0.11 + 0.037));
  // 1 MPa gives 0.276 MPa whatever the type.
  EXPECT_DOUBLE_EQ(bsn_type_cohesion(&t, 1e6), 0.276e6);
  load = 32e6;
  // Cohesion grows with the load in MPa to the power 0.6. The type is never needed, so NULL is
  // accepted.
  EXPECT_NEAR(bsn_type_cohesion_with_data(NULL, &load), 0.276e6 * 8, 1e-6);  // 32^0.6 = 8
  EXPECT_EQ(bsn_type_cohesion(&t, 0), 0);
}

TEST(TypeProps, CompactionRaisesTheDensity) {
  const Bsn_type t = default_types()[0];
  double c = 1;
  EXPECT_NEAR(bsn_type_void_ratio_compacted(&t, &c), 775. / 820., 1e-12);
  EXPECT_NEAR(bsn_type_density_compacted(&t, &c), 1850, 1e-9);
  c = 0.8;
  // Compaction c scales the total volume 1 + e while the grains keep theirs. The density above
  // that of water therefore grows by 1 / c: 820 / 0.8 + 1030 = 2055.
  const double e_c = 0.8 * (1 + 775. / 820.) - 1;
  EXPECT_NEAR(bsn_type_void_ratio_compacted(&t, &c), e_c, 1e-12);
  EXPECT_NEAR(bsn_type_density_compacted(&t, &c), (2625 + 1030 * e_c) / (1 + e_c), 1e-9);
  EXPECT_NEAR(bsn_type_density_compacted(&t, &c), 2055, 1e-9);
}

TEST(TypeProps, SeaWaterDensityEntersEveryVoidRatio) {
  in_child([] {
    const Bsn_type t = default_types()[0];
    // This setter takes no type and so affects every later calculation. The other tests expect
    // 1030, which is why the change stays inside in_child.
    bsn_set_rho_sea_water(1000);
    const double e = 775. / 850.;
    EXPECT_NEAR(bsn_type_void_ratio(&t), e, 1e-12);
    EXPECT_NEAR(bsn_type_porosity(&t), e / (e + 1), 1e-12);
    EXPECT_NEAR(bsn_type_rho_max(&t), (2625 + 0.3 * 1000) / 1.3, 1e-9);
    EXPECT_NEAR(bsn_specific_gravity(&t), 2.625, 1e-12);
    double c = 1;
    // With no compaction the density comes back as 1850 only if the void ratio and the density use
    // the same water density.
    EXPECT_NEAR(bsn_type_density_compacted(&t, &c), 1850, 1e-9);
  });
}

// ---- Consolidation ------------------------------------------------------------

TEST(Consolidation, MeanDegreeSwitchesToTheExponentialAtTv0_2827) {
  Bsn_type t = default_types()[0];
  t.c_consolidation = 1;  // T_v = time for d = 1
  // A layer without thickness counts as fully consolidated, even for a negative thickness.
  EXPECT_EQ(bsn_type_consolidation(&t, 0, 5), 1);
  EXPECT_EQ(bsn_type_consolidation(&t, -1, 5), 1);
  EXPECT_EQ(bsn_type_consolidation(&t, 1, 0), 0);
  EXPECT_DOUBLE_EQ(bsn_type_consolidation(&t, 1, 0.2), std::sqrt(0.2 * 4 / kPi));
  // The limit itself belongs to the exponential. The two formulas do not quite meet there, about
  // 0.5965 against 0.6000, so the check can tell which one was used.
  EXPECT_DOUBLE_EQ(bsn_type_consolidation(&t, 1, 0.2827),
                   1 - 8 / (kPi * kPi) * std::exp(-kPi * kPi / 4 * 0.2827));
  // Doubling d makes the same T_v take four times as long; 0.2826 is still just on the square-root
  // side.
  EXPECT_DOUBLE_EQ(bsn_type_consolidation(&t, 2, 4 * 0.2826), std::sqrt(0.2826 * 4 / kPi));
  EXPECT_NEAR(bsn_type_consolidation(&t, 1, 100), 1, 1e-15);
  // Thickness comes first, then time, giving T_v = 1 / 4.
  double d_and_time[2] = {2, 1};
  EXPECT_DOUBLE_EQ(bsn_type_consolidation_with_data(&t, d_and_time), std::sqrt(0.25 * 4 / kPi));
  EXPECT_DOUBLE_EQ(bsn_calculate_avg_consolidation(4, 2, 1),
                   1 - 8 / (kPi * kPi) * std::exp(-kPi * kPi / 4));
}

TEST(Consolidation, RateFollowsTheTwoRegimes) {
  Bsn_type t = default_types()[0];
  t.c_consolidation = 1;
  // Early times take the elapsed time itself under the root.
  EXPECT_DOUBLE_EQ(bsn_type_consolidation_rate(&t, 10, 2), 0.5 / std::sqrt(2 * 4 / kPi));
  // Here T_v = 2, past the switch. The factor 2 comes from differentiating the mean degree: 8 /
  // pi^2 * pi^2 / 4.
  EXPECT_DOUBLE_EQ(bsn_type_consolidation_rate(&t, 1, 2), 2 * std::exp(-kPi * kPi / 4 * 2));
  double d_and_time[2] = {1, 2};
  EXPECT_DOUBLE_EQ(bsn_type_consolidation_rate_with_data(&t, d_and_time),
                   2 * std::exp(-kPi * kPi / 4 * 2));
}

// u / u_0 summed until the terms no longer change it in double precision.
double converged_degree(double t_v, double z_over_d) {
  double sum = 0;
  for (int m = 1; m < 200001; m += 2) {
    const double a = m * kPi / 2;
    const double decay = std::exp(-a * a * t_v) / m;
    sum += std::sin(m * kPi * z_over_d) * decay;
    // The test uses the decay without the sine, because the sine can be zero for one m while later
    // terms still count. At t_v = 0.005 the sum ends near m = 57.
    if (decay < 1e-18) break;
  }
  return 1 - 4 / kPi * sum;
}

TEST(Consolidation, DegreeAtDepthMatchesTheConvergedSeries) {
  // Depths where a signed term of the series vanishes (m = 3 at d/3, m = 5
  // at d/5) must not end the sum early.
  const double c_v = 2, d = 3;
  for (double z_over_d : {1. / 3, 1. / 5, 0.1, 0.5, 2. / 3, 0.9}) {
    for (double t_v : {0.005, 0.01, 0.05, 0.2, 0.5, 1., 3.}) {
      // Inverts T_v = c_v * time / d^2; for example T_v = 0.2 gives 0.2 * 9 / 2 = 0.9. Values of
      // c_v and d other than 1 make a missing scale factor show up.
      const double time = t_v * d * d / c_v;
      const double got = bsn_calculate_consolidation(c_v, d, z_over_d * d, time);
      EXPECT_GE(got, 0) << z_over_d << " " << t_v;
      EXPECT_LE(got, 1) << z_over_d << " " << t_v;
      // The function has to agree with the reference only to 0.002, but the range checks above
      // allow no overshoot beyond 0 or 1.
      EXPECT_NEAR(got, converged_degree(t_v, z_over_d), 2e-3) << z_over_d << " " << t_v;
    }
  }
}

TEST(Consolidation, DegreeAtDepthAtTheBoundsOfTheLayerAndOfTime) {
  EXPECT_EQ(bsn_calculate_consolidation(1, 0, 0.5, 1), 1);
  EXPECT_EQ(bsn_calculate_consolidation(1, -2, 0.5, 1), 1);
  EXPECT_EQ(bsn_calculate_consolidation(1, 1, 0.5, 0), 0);
  EXPECT_EQ(bsn_calculate_consolidation(1, 1, 0.5, -3), 0);
  // Both faces are drained.
  EXPECT_EQ(bsn_calculate_consolidation(1, 1, 0, 1e-6), 1);
  EXPECT_EQ(bsn_calculate_consolidation(1, 1, 1, 1e-6), 1);
  // Mid-depth barely starts at early times and is done at late ones.
  EXPECT_NEAR(bsn_calculate_consolidation(1, 1, 0.5, 1e-4), 0, 1e-3);
  EXPECT_NEAR(bsn_calculate_consolidation(1, 1, 0.5, 50), 1, 1e-12);
}

}  // namespace
