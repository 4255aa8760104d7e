// The constants are process-wide: every test that sets one runs in a child.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bsn.h"
#include "sediment_test.h"

namespace {

using sediment_test::in_child;

// The literals are the values the library starts with, so changing a default on purpose means
// changing it here as well. The getters without a units argument give the stored value, which is
// why salinity reads 35 here and 0.035 through the units getter.
TEST(Constants, StartAtTheirInitialValues) {
  in_child([] {
    EXPECT_DOUBLE_EQ(bsn_gravity(), 9.81);
    EXPECT_DOUBLE_EQ(bsn_rho_sea_water(), 1030);
    EXPECT_DOUBLE_EQ(bsn_rho_fresh_water(), 1000);
    EXPECT_DOUBLE_EQ(bsn_mu_water(), 0.0014);
    EXPECT_DOUBLE_EQ(bsn_sea_salinity(), 35);
    EXPECT_DOUBLE_EQ(bsn_rho_quartz(), 2650);
    EXPECT_DOUBLE_EQ(bsn_rho_mantle(), 3300);
  });
}

// A constant set by the program changes every later computation that uses
// it: loads go with gravity, void ratios with the density of sea water, and
// the other unit systems convert the new values.
TEST(Constants, ASetConstantChangesWhatIsComputedWithIt) {
  in_child([] {
    Bsn_sediment *s = sediment_test::make_sediment(sediment_test::default_types());
    bsn_sediment_set_env(s);
    Bsn_cell *sand = bsn_cell_new_env();
    // The cell holds one grain type at thickness 1, so its load is a plain product with gravity
    // and doubling gravity must double it.
    sand->f[0] = 1;
    bsn_cell_resize(sand, 1);
    const double load = bsn_cell_sediment_load(sand);
    bsn_set_gravity(2 * 9.81);
    EXPECT_DOUBLE_EQ(bsn_cell_sediment_load(sand), 2 * load);

    // e = (rho_grain - rho_sat) / (rho_sat - rho_water) of the sand.
    EXPECT_DOUBLE_EQ(bsn_type_void_ratio(bsn_sediment_type(NULL, 0)), 775. / 820.);
    // The expected fractions correspond to a grain density of 2625 and a saturated density of
    // 1850. Water at 1030 gives 775 / 820; at 1000 the numerator stays and the denominator grows
    // to 850.
    bsn_set_rho_sea_water(1000);
    EXPECT_DOUBLE_EQ(bsn_type_void_ratio(bsn_sediment_type(NULL, 0)), 775. / 850.);
    EXPECT_EQ(bsn_rho_sea_water_units(BSN_UNITS_CGS), 1);

    // Each new value differs from its starting one, so a units getter that still used the initial
    // constant would fail below. Viscosity 0.001 becomes 0.01 in CGS, and salinity 30 becomes the
    // fraction 0.03.
    bsn_set_rho_fresh_water(990);
    bsn_set_mu_water(0.001);
    bsn_set_sea_salinity(30);
    bsn_set_rho_quartz(2600);
    bsn_set_rho_mantle(3200);
    EXPECT_DOUBLE_EQ(bsn_rho_fresh_water_units(BSN_UNITS_CGS), 0.99);
    EXPECT_DOUBLE_EQ(bsn_mu_water_units(BSN_UNITS_CGS), 0.01);
    EXPECT_DOUBLE_EQ(bsn_sea_salinity_units(BSN_UNITS_MKS), 0.03);
    EXPECT_DOUBLE_EQ(bsn_rho_quartz_units(BSN_UNITS_CGS), 2.6);
    EXPECT_DOUBLE_EQ(bsn_rho_mantle_units(BSN_UNITS_IMPERIAL), 3200 * 0.062428);
    bsn_cell_destroy(sand);
    bsn_sediment_destroy(s);
    bsn_sediment_unset_env();
  });
}

// Getters are held as function pointers so that one loop covers the table. Densities divide by
// 1000 for CGS, viscosity multiplies by 10, and salinity is a fraction in each system.
TEST(Constants, ConvertToOtherUnitSystems) {
  struct Case {
    double (*get)(Bsn_units);
    Bsn_units u;
    double want;
  } cases[] = {
      {bsn_gravity_units, BSN_UNITS_MKS, 9.81},
      {bsn_gravity_units, BSN_UNITS_CGS, 981},
      {bsn_gravity_units, BSN_UNITS_IMPERIAL, 9.81 * 3.2808399},
      {bsn_rho_sea_water_units, BSN_UNITS_MKS, 1030},
      {bsn_rho_sea_water_units, BSN_UNITS_CGS, 1.03},
      {bsn_rho_sea_water_units, BSN_UNITS_IMPERIAL, 1030 * 0.062428},
      {bsn_rho_fresh_water_units, BSN_UNITS_CGS, 1.0},
      {bsn_rho_quartz_units, BSN_UNITS_CGS, 2.65},
      {bsn_rho_mantle_units, BSN_UNITS_IMPERIAL, 3300 * 0.062428},
      {bsn_mu_water_units, BSN_UNITS_MKS, 0.0014},
      {bsn_mu_water_units, BSN_UNITS_CGS, 0.014},
      {bsn_sea_salinity_units, BSN_UNITS_MKS, 0.035},
      {bsn_sea_salinity_units, BSN_UNITS_CGS, 0.035},
      {bsn_sea_salinity_units, BSN_UNITS_IMPERIAL, 0.035},
  };
  // The tolerance is relative to the expected value, so 981 and 0.014 are held to the same number
  // of digits.
  for (const Case &c : cases) EXPECT_NEAR(c.get(c.u), c.want, 1e-12 * c.want) << c.u;
  EXPECT_NEAR(bsn_gravity_units(BSN_UNITS_IMPERIAL), 32.185, 1e-3);
}

// The casts make values outside the supported systems, while imperial viscosity is a named system
// without a conversion. Salinity still comes back as the fraction 0.035, not as 35.
TEST(Constants, UnsupportedUnitsReportAndGiveTheStoredValue) {
  struct Case {
    double (*get)(Bsn_units);
    Bsn_units u;
    double want;
  } cases[] = {
      {bsn_gravity_units, static_cast<Bsn_units>(7), 9.81},
      {bsn_rho_sea_water_units, static_cast<Bsn_units>(-1), 1030},
      {bsn_mu_water_units, BSN_UNITS_IMPERIAL, 0.0014},
      {bsn_sea_salinity_units, static_cast<Bsn_units>(3), 0.035},
  };
  for (const Case &c : cases) {
    ::testing::internal::CaptureStderr();
    // Standard error is captured around this one call, and the pattern must match the whole text,
    // so a second message would fail the case too.
    const double got = c.get(c.u);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_DOUBLE_EQ(got, c.want);
    EXPECT_THAT(err, ::testing::MatchesRegex("bsn_constants.cpp : line [0-9]+ : should not be "
                                             "reached\n"));
  }
}

}  // namespace
