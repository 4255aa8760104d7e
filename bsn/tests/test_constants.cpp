// The constants are process-wide: every test that sets one runs in a child.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bsn.h"
#include "sediment_test.h"

namespace {

using sediment_test::in_child;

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

TEST(Constants, SettersChangeEveryLaterRead) {
  in_child([] {
    struct {
      void (*set)(double);
      double (*get)(void);
    } rows[] = {
        {bsn_set_gravity, bsn_gravity},
        {bsn_set_rho_sea_water, bsn_rho_sea_water},
        {bsn_set_rho_fresh_water, bsn_rho_fresh_water},
        {bsn_set_mu_water, bsn_mu_water},
        {bsn_set_sea_salinity, bsn_sea_salinity},
        {bsn_set_rho_quartz, bsn_rho_quartz},
        {bsn_set_rho_mantle, bsn_rho_mantle},
    };
    double v = 1;
    for (auto &row : rows) row.set(v++);
    v = 1;
    for (auto &row : rows) EXPECT_EQ(row.get(), v++);
    bsn_set_rho_sea_water(1000);
    EXPECT_EQ(bsn_rho_sea_water(), 1000);
    EXPECT_EQ(bsn_rho_sea_water_units(BSN_UNITS_CGS), 1);
  });
}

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
  for (const Case &c : cases) EXPECT_NEAR(c.get(c.u), c.want, 1e-12 * c.want) << c.u;
  EXPECT_NEAR(bsn_gravity_units(BSN_UNITS_IMPERIAL), 32.185, 1e-3);
}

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
    const double got = c.get(c.u);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_DOUBLE_EQ(got, c.want);
    EXPECT_THAT(err, ::testing::MatchesRegex("bsn_constants.cpp : line [0-9]+ : should not be "
                                             "reached\n"));
  }
}

}  // namespace
