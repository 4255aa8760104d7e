/*
 * Keeps one changeable copy of each physical constant in SI units and hands it out raw or
 * converted. Setters store what they are given without a range check. The unit getters convert at
 * call time, so they follow the last value set and no converted copy can go stale.
 */
#include "bsn_constants.h"

#include "utl_error.h"

namespace {

// These initializers are compile-time constants, so the values are in place before any dynamic
// initializer elsewhere can read them.
double gravity = BSN_EARTH_GRAVITY;
double rho_sea_water = 1030.;
double rho_fresh_water = 1000.;
double mu_water = 0.0014;
double salinity_sea = 35.;
double rho_grain = 2650.;
double rho_mantle = 3300.;

// Conversion factors from SI.
constexpr double kCmPerM = 100.;
constexpr double kFeetPerM = 3.2808399;
// 1 kg/m^3 is 1000 g in 10^6 cm^3, so sea water at 1030 becomes 1.03 g/cm^3.
constexpr double kGPerCm3PerKgPerM3 = 0.001;
constexpr double kLbPerFt3PerKgPerM3 = 0.062428;
constexpr double kPoisePerPaS = 10.;

double density_units(double rho, Bsn_units u) {
  switch (u) {
    case BSN_UNITS_MKS:
      return rho;
    case BSN_UNITS_CGS:
      return rho * kGPerCm3PerKgPerM3;
    case BSN_UNITS_IMPERIAL:
      return rho * kLbPerFt3PerKgPerM3;
  }
  // Bsn_units has a fixed int base, so a cast can bring in a code that matches no case; it ends
  // here and gets the unconverted density.
  utl_mark_unreachable();
  return rho;
}

}  // namespace

double bsn_gravity(void) { return gravity; }
void bsn_set_gravity(double v) { gravity = v; }
double bsn_rho_sea_water(void) { return rho_sea_water; }
void bsn_set_rho_sea_water(double v) { rho_sea_water = v; }
double bsn_rho_fresh_water(void) { return rho_fresh_water; }
void bsn_set_rho_fresh_water(double v) { rho_fresh_water = v; }
double bsn_mu_water(void) { return mu_water; }
void bsn_set_mu_water(double v) { mu_water = v; }
double bsn_sea_salinity(void) { return salinity_sea; }
void bsn_set_sea_salinity(double v) { salinity_sea = v; }
double bsn_rho_quartz(void) { return rho_grain; }
void bsn_set_rho_quartz(double v) { rho_grain = v; }
double bsn_rho_mantle(void) { return rho_mantle; }
void bsn_set_rho_mantle(double v) { rho_mantle = v; }

double bsn_gravity_units(Bsn_units u) {
  switch (u) {
    case BSN_UNITS_MKS:
      return gravity;
    case BSN_UNITS_CGS:
      return gravity * kCmPerM;
    case BSN_UNITS_IMPERIAL:
      // With the initial 9.81 this gives about 32.19 ft/s^2.
      return gravity * kFeetPerM;
  }
  utl_mark_unreachable();
  return gravity;
}

double bsn_rho_sea_water_units(Bsn_units u) { return density_units(rho_sea_water, u); }
double bsn_rho_fresh_water_units(Bsn_units u) { return density_units(rho_fresh_water, u); }
double bsn_rho_quartz_units(Bsn_units u) { return density_units(rho_grain, u); }
double bsn_rho_mantle_units(Bsn_units u) { return density_units(rho_mantle, u); }

double bsn_mu_water_units(Bsn_units u) {
  switch (u) {
    case BSN_UNITS_MKS:
      return mu_water;
    case BSN_UNITS_CGS:
      // The initial 0.0014 Pa s becomes 0.014 poise.
      return mu_water * kPoisePerPaS;
    case BSN_UNITS_IMPERIAL:
      break;  // no imperial unit of viscosity is offered
  }
  utl_mark_unreachable();
  return mu_water;
}

double bsn_sea_salinity_units(Bsn_units u) {
  // Parts per thousand to a mass fraction, the same in every system.
  switch (u) {
    case BSN_UNITS_MKS:
    case BSN_UNITS_CGS:
    case BSN_UNITS_IMPERIAL:
      return salinity_sea * 0.001;
  }
  // An unknown code still gets the same fraction, 0.035 for a salinity of 35; only the report
  // differs.
  utl_mark_unreachable();
  return salinity_sea * 0.001;
}
