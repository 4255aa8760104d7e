// Physical properties of a cell: densities, grain size and size fractions,
// porosity, void ratio, permeability and hydraulic conductivity, strength,
// viscosity, consolidation, loads and pressures.
//
// Two kinds of weighted mean, kept apart:
//  - a mean is the sum over every grain type i of the environment sediment
//    of f_i * P_i, P_i the grain-type property (bsn_sediment_property_avg);
//  - a present-types mean takes the same sum only over the types with
//    f_i > 1e-12, so that a property undefined for an absent type (a zero
//    grain size, say) does no harm (bsn_sediment_property_avg_with_data).
// Neither is normalised: the fractions of a valid cell sum to 1.
//
// Every property reading the cell's fractions needs a cell whose type count
// equals the environment sediment's: for a NULL cell or another count it
// prints its requirement and gives 0.  Properties that need t / t_0 are NaN
// for an empty cell whose t and t_0 are both 0.
#ifndef BSN_CELL_PROPS_H
#define BSN_CELL_PROPS_H

#include <glib.h>

#include "bsn_cell.h"

// ---- Means ----------------------------------------------------------------------
double bsn_cell_density_0(const Bsn_cell *c);      // uncompacted bulk density, kg/m^3
double bsn_cell_grain_density(const Bsn_cell *c);  // kg/m^3
double bsn_cell_max_density(const Bsn_cell *c);    // at the minimum void ratio, kg/m^3
double bsn_cell_grain_size(const Bsn_cell *c);     // micrometres
double bsn_cell_grain_size_in_phi(const Bsn_cell *c);
double bsn_cell_sand_fraction(const Bsn_cell *c);
double bsn_cell_silt_fraction(const Bsn_cell *c);
double bsn_cell_clay_fraction(const Bsn_cell *c);
double bsn_cell_mud_fraction(const Bsn_cell *c);     // silt and clay
double bsn_cell_c_consolidation(const Bsn_cell *c);  // consolidation coefficient
double bsn_cell_cc(const Bsn_cell *c);               // the same
double bsn_cell_velocity(const Bsn_cell *c);
double bsn_cell_viscosity(const Bsn_cell *c);
double bsn_cell_relative_density(const Bsn_cell *c);
double bsn_cell_porosity(const Bsn_cell *c);  // of the uncompacted sediment
double bsn_cell_porosity_max(const Bsn_cell *c);
double bsn_cell_porosity_min(const Bsn_cell *c);
double bsn_cell_plastic_index(const Bsn_cell *c);
double bsn_cell_permeability(const Bsn_cell *c);  // of the uncompacted sediment, m^2
double bsn_cell_hydraulic_conductivity(const Bsn_cell *c);
double bsn_cell_void_ratio_min(const Bsn_cell *c);
double bsn_cell_void_ratio_max(const Bsn_cell *c);
double bsn_cell_friction_angle(const Bsn_cell *c);  // degrees
double bsn_cell_compressibility(const Bsn_cell *c);
double bsn_cell_mv(const Bsn_cell *c);  // the same
double bsn_cell_yield_strength(const Bsn_cell *c);
double bsn_cell_dynamic_viscosity(const Bsn_cell *c);
double bsn_cell_cv(const Bsn_cell *c);  // coefficient of consolidation

// ---- Present-types means ------------------------------------------------------
// Bulk density after compaction to t / t_0, kg/m^3.
double bsn_cell_density(const Bsn_cell *c);
// Under a load (Pa).
double bsn_cell_shear_strength(const Bsn_cell *c, double load);
// Under the effective load max(load - pressure, 0).
double bsn_cell_cohesion(const Bsn_cell *c, double load);
// Degree of consolidation and its rate at `time` (years), with the cell's
// thickness as drainage length and time - age elapsed.
double bsn_cell_consolidation(const Bsn_cell *c, double time);
double bsn_cell_consolidation_rate(const Bsn_cell *c, double time);
// The fraction of the cell in the size classes of the mask.
double bsn_cell_size_class_percent(const Bsn_cell *c, int size_class);
// The OR of the size classes of the types present.
int bsn_cell_size_classes(const Bsn_cell *c);

// ---- The compacted cell ---------------------------------------------------------
// e_c = (mean void ratio + 1) * t / t_0 - 1.
double bsn_cell_void_ratio(const Bsn_cell *c);
// Kozeny-Carman permeability at e_c with the mean inverse grain diameter, m^2.
double bsn_cell_bulk_permeability(const Bsn_cell *c);
// ln of the bulk permeability; NaN when it is not positive.
double bsn_cell_bulk_log_permeability(const Bsn_cell *c);
double bsn_cell_bulk_hydraulic_conductivity(const Bsn_cell *c);
double bsn_cell_bulk_cv(const Bsn_cell *c);
// Volume of grains per unit area, t / (e_c + 1) (m); 0 for NULL and for an
// empty cell.
double bsn_cell_sediment_volume(const Bsn_cell *c);
// Mass of grains per unit area, kg/m^2, each grain type at its own
// porosity: t_0 * sum_i f_i rho_dry,i (bsn_type_rho_dry), unchanged by
// compaction and by splitting and mixing cells of one compaction.  For a
// cell of one type it is rho_grain t / (e_c + 1).  0 for NULL and for an
// empty cell.
double bsn_cell_sediment_mass(const Bsn_cell *c);
// Weight of the grains per unit area, Pa; 0 for NULL and an empty cell.
double bsn_cell_sediment_load(const Bsn_cell *c);
// Weight of the saturated cell per unit area, Pa; 0 for NULL.
double bsn_cell_load(const Bsn_cell *c);
// The three above for a cell of the table's types (c->n == k->n, not
// checked), the table k (bsn_sediment_env_table) fetched once for a loop
// over many cells: the same values to the bit, without the checks and the
// look-up of the table per cell.  The load is the mass times bsn_gravity().
double bsn_cell_sediment_volume_with_table(const Bsn_type_table *k, const Bsn_cell *c);
double bsn_cell_sediment_mass_with_table(const Bsn_type_table *k, const Bsn_cell *c);
// From the mean porosity: 0.1 * exp(13 * (1 - n - 0.05)).
double bsn_cell_bulk_yield_strength(const Bsn_cell *c);
// From the mean porosity, Pa s: the water's dynamic viscosity
// (bsn_mu_water, 0.0014) * (1 + 2.5 (1 - n) + exp(10 * (1 - n - 0.05))).
double bsn_cell_bulk_dynamic_viscosity(const Bsn_cell *c);

// ---- Stored values --------------------------------------------------------------
double bsn_cell_pressure(const Bsn_cell *c);
// pressure / p_h, 0 when p_h is not positive.
double bsn_cell_relative_pressure(const Bsn_cell *c, double p_h);
// max(pressure - p_h, 0): the excess over a hydrostatic pressure.
double bsn_cell_excess_pressure(const Bsn_cell *c, double p_h);
int bsn_cell_facies(const Bsn_cell *c);
double bsn_cell_age_in_years(const Bsn_cell *c);
// t and t_0; 0 for NULL.
double bsn_cell_thickness(const Bsn_cell *c);
double bsn_cell_size_0(const Bsn_cell *c);

#endif
