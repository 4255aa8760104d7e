// Properties of a single grain type: field getters and setters, removal
// rate and settling velocity, grain size in metres and phi, the size
// classes sand, silt and clay, and the soil-mechanics properties (void
// ratio, porosity, densities, permeability, viscosity, strength,
// consolidation).  The cell properties are fraction-weighted means of these.
//
// Densities of water are the current bsn_rho_sea_water().  No argument is
// validated: a NULL type is not allowed, a grain size of 0 gives an infinite
// phi and the clay class, NaN fields give NaN results.  Nothing is printed.
//
// The _with_data forms are for bsn_sediment_property_avg_with_data, which
// hands one untyped pointer to every type.
#ifndef BSN_SEDIMENT_PROPS_H
#define BSN_SEDIMENT_PROPS_H

#include <glib.h>

#include "bsn_sediment.h"

// Size classes of a grain type; a set of classes is their OR.
#define S_BSN_TYPE_SAND 0x1f0
#define S_BSN_TYPE_SILT 0x1e00
#define S_BSN_TYPE_CLAY 0xe000

// ---- Setters (each returns the type it changed) -----------------------------
Bsn_type *bsn_type_set_rho_sat(Bsn_type *t, double rho_sat);
Bsn_type *bsn_type_set_rho_grain(Bsn_type *t, double rho_grain);
Bsn_type *bsn_type_set_grain_size(Bsn_type *t, double grain_size);
Bsn_type *bsn_type_set_plastic_index(Bsn_type *t, double plastic_index);
Bsn_type *bsn_type_set_void_ratio_min(Bsn_type *t, double void_min);
Bsn_type *bsn_type_set_diff_coef(Bsn_type *t, double diff_coef);
Bsn_type *bsn_type_set_c_consolidation(Bsn_type *t, double c_consolidation);
Bsn_type *bsn_type_set_compressibility(Bsn_type *t, double compressibility);
// Stores the removal rate (1/day) and the settling velocity it implies.
Bsn_type *bsn_type_set_lambda(Bsn_type *t, double lambda);
// Stores the settling velocity (m/day) and the removal rate it implies.
Bsn_type *bsn_type_set_settling_velocity(Bsn_type *t, double w_s);

// ---- Removal rate and settling velocity -------------------------------------
// lambda * 1.74 * 7.5: m/day from 1/day.
double bsn_removal_rate_to_settling_velocity(double lambda);
// v / 13.05: 1/day from m/day.
double bsn_settling_velocity_to_removal_rate(double v);

// ---- Getters ------------------------------------------------------------------
double bsn_type_rho_grain(const Bsn_type *t);
double bsn_type_grain_size(const Bsn_type *t);
double bsn_type_plastic_index(const Bsn_type *t);
double bsn_type_void_ratio_min(const Bsn_type *t);
double bsn_type_diff_coef(const Bsn_type *t);
double bsn_type_lambda(const Bsn_type *t);
double bsn_type_settling_velocity(const Bsn_type *t);
double bsn_type_c_consolidation(const Bsn_type *t);
double bsn_type_compressibility(const Bsn_type *t);
double bsn_type_density_0(const Bsn_type *t);  // the saturated density
double bsn_type_mv(const Bsn_type *t);         // the compressibility
double bsn_type_lambda_in_per_seconds(const Bsn_type *t);

// ---- Grain size ---------------------------------------------------------------
double bsn_type_grain_size_in_meters(const Bsn_type *t);
double bsn_type_inv_grain_size_in_meters(const Bsn_type *t);
double bsn_type_grain_size_in_phi(const Bsn_type *t);  // -log2(D in mm)

// ---- Size classes -------------------------------------------------------------
// Sand from 62.5 micrometres (phi <= 4), silt from 3.90625 (phi <= 8), clay below.
int bsn_type_size_class(const Bsn_type *t);
int bsn_type_grain_size_in_wentworth(const Bsn_type *t);
// The class of a grain size in phi.
int bsn_size_class(double phi);
// 1.0 when the type is of the class, else 0.0.
double bsn_type_is_sand(const Bsn_type *t);
double bsn_type_is_silt(const Bsn_type *t);
double bsn_type_is_clay(const Bsn_type *t);
double bsn_type_is_mud(const Bsn_type *t);
// 1.0 when the type's class shares a bit with the mask (the int at data).
double bsn_type_is_size_class(const Bsn_type *t, int mask);
double bsn_type_is_size_class_with_data(const Bsn_type *t, gpointer data);
// ORs the type's class into the int at data; returns 1.0.
double bsn_type_sum_size_classes_with_data(const Bsn_type *t, gpointer data);

// ---- Soil mechanics -----------------------------------------------------------
// e = (rho_grain - rho_sat) / (rho_sat - rho_w), of the uncompacted sediment.
double bsn_type_void_ratio(const Bsn_type *t);
// n = e / (e + 1); the type's own state is its loosest.
double bsn_type_porosity(const Bsn_type *t);
double bsn_type_porosity_max(const Bsn_type *t);
double bsn_type_porosity_min(const Bsn_type *t);
double bsn_type_void_ratio_max(const Bsn_type *t);
// Bulk density at the minimum void ratio, kg/m^3.
double bsn_type_rho_max(const Bsn_type *t);
// Dry bulk density of the uncompacted sediment, kg/m^3: the mass of grains
// in a unit volume of fresh deposit, rho_grain / (1 + e) = rho_grain (1 - n).
// m kg of sediment laid down fresh are m / rho_dry cubic metres of deposit,
// whose cells weigh m as sediment (bsn_cell_sediment_mass).
double bsn_type_rho_dry(const Bsn_type *t);
double bsn_type_relative_density(const Bsn_type *t);
double bsn_type_velocity(const Bsn_type *t);
double bsn_type_viscosity(const Bsn_type *t);
double bsn_type_dynamic_viscosity(const Bsn_type *t);
// Kozeny-Carman permeability of spheres of the grain diameter, m^2.
double bsn_type_permeability(const Bsn_type *t);
double bsn_type_hydraulic_conductivity(const Bsn_type *t);
double bsn_type_cv(const Bsn_type *t);
double bsn_type_water_content(const Bsn_type *t);
double bsn_specific_gravity(const Bsn_type *t);
// Degrees, from the grain diameter in metres and the relative density.
double bsn_type_friction_angle(const Bsn_type *t);
double bsn_type_yield_strength(const Bsn_type *t);
// load * (0.11 + 0.0037 * plastic index); the load (Pa) at data.
double bsn_type_shear_strength(const Bsn_type *t, double load);
double bsn_type_shear_strength_with_data(const Bsn_type *t, gpointer data);
// 0.276 * (load in MPa)^0.6 in Pa; the type does not enter.
double bsn_type_cohesion(const Bsn_type *t, double load);
double bsn_type_cohesion_with_data(const Bsn_type *t, gpointer data);

// ---- Consolidation (Terzaghi, one-dimensional) --------------------------------
// T_v = c_v * time / d^2 with c_v in m^2/yr, time in years, d in metres.
// Mean degree of consolidation of a layer of drainage length d; 1 for d <= 0.
double bsn_type_consolidation(const Bsn_type *t, double d, double time);
// data: the two doubles d, time.
double bsn_type_consolidation_with_data(const Bsn_type *t, gpointer data);
double bsn_type_consolidation_rate(const Bsn_type *t, double d, double time);
double bsn_type_consolidation_rate_with_data(const Bsn_type *t, gpointer data);
// bsn_type_consolidation for a given coefficient.
double bsn_calculate_avg_consolidation(double c_v, double d, double time);
// Degree of consolidation at depth z of a layer of thickness d drained at
// both faces, in [0, 1]; 1 for d <= 0, 0 for time <= 0.
double bsn_calculate_consolidation(double c_v, double d, double z, double time);

// ---- Compaction ---------------------------------------------------------------
// The compaction ratio c (thickness over uncompacted thickness) at data.
// c * (1 + e) - 1.
double bsn_type_void_ratio_compacted(const Bsn_type *t, gpointer data);
// Bulk density at the compacted void ratio, kg/m^3.
double bsn_type_density_compacted(const Bsn_type *t, gpointer data);

#endif
