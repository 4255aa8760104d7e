// The process-wide physical constants of the sediment library.
//
// Every property of a grain type, a cell or a column that involves water or
// grain density reads the current value, so a change made by the constants
// process takes effect everywhere at once.  Values are stored in SI units;
// the _units getters convert them.  One thread sets and reads them.
#ifndef BSN_CONSTANTS_H
#define BSN_CONSTANTS_H

#include <glib.h>

// Unit systems of the _units getters.
enum Bsn_units : int {
  BSN_UNITS_MKS = 0,  // the stored SI values
  BSN_UNITS_CGS = 1,
  BSN_UNITS_IMPERIAL = 2,
};

// Gravity at the earth's surface to three figures, m/s^2: the initial
// gravity of the basin, and the fixed g of the formulas that do not follow
// a changed constant.
constexpr double BSN_EARTH_GRAVITY = 9.81;

// Gravity, m/s^2 (initially BSN_EARTH_GRAVITY).
double bsn_gravity(void);
void bsn_set_gravity(double v);

// Density of sea water, kg/m^3 (initially 1030).
double bsn_rho_sea_water(void);
void bsn_set_rho_sea_water(double v);

// Density of fresh water, kg/m^3 (initially 1000).
double bsn_rho_fresh_water(void);
void bsn_set_rho_fresh_water(double v);

// Dynamic viscosity of water, Pa s (initially 0.0014).
double bsn_mu_water(void);
void bsn_set_mu_water(double v);

// Salinity of sea water, parts per thousand (initially 35).
double bsn_sea_salinity(void);
void bsn_set_sea_salinity(double v);

// Density of quartz grains, kg/m^3 (initially 2650).
double bsn_rho_quartz(void);
void bsn_set_rho_quartz(double v);

// Density of the mantle, kg/m^3 (initially 3300).
double bsn_rho_mantle(void);
void bsn_set_rho_mantle(double v);

// The constants in another unit system.  An unsupported code (and IMPERIAL
// for the viscosity) prints "should not be reached" and gives the MKS value;
// the salinity is a mass fraction (the stored value * 0.001) in every system.
double bsn_gravity_units(Bsn_units u);
double bsn_rho_sea_water_units(Bsn_units u);
double bsn_rho_fresh_water_units(Bsn_units u);
double bsn_rho_quartz_units(Bsn_units u);
double bsn_rho_mantle_units(Bsn_units u);
double bsn_mu_water_units(Bsn_units u);
double bsn_sea_salinity_units(Bsn_units u);

#endif
