#include "bsn_cell_props.h"

#include <cmath>

#include "bsn_constants.h"
#include "bsn_sediment_props.h"
#include "utl_error.h"
#include "utl_num.h"

namespace {

// A cell's fractions can be read over the environment sediment's types only
// when it has one fraction for each of them.
bool readable(const Bsn_cell *c) {
  return utl_check_requirement_text(c != NULL, "c") &&
         utl_check_requirement_text(c->n == bsn_sediment_env_n_types(),
                                    "bsn_cell_n_types(c) == bsn_sediment_env_n_types()");
}

// The mean over every type of the environment sediment.
double mean(const Bsn_cell *c, Bsn_type_func fn) {
  if (!readable(c)) return 0.;
  return bsn_sediment_property_avg(NULL, c->f.data(), fn);
}

// The mean over the types present in the cell.
double present_mean(const Bsn_cell *c, Bsn_type_func_with_data fn, gpointer data) {
  if (!readable(c)) return 0.;
  return bsn_sediment_property_avg_with_data(NULL, c->f.data(), fn, data);
}

// The compacted void ratio of a cell whose uncompacted types have the mean
// void ratio e.
double compacted_void_ratio(const Bsn_cell *c, double e) {
  return (e + 1.) * (c->t / c->t_0) - 1.;
}

// The compacted void ratio of a readable cell.
double compacted_void_ratio(const Bsn_cell *c) {
  return compacted_void_ratio(c, bsn_sediment_property_avg(NULL, c->f.data(), bsn_type_void_ratio));
}

// sum_i f_i x_i over the table's types in type order, as
// bsn_sediment_property_avg sums fn(type i).
double dot(const std::vector<double> &x, const double *f, gint64 n) {
  double sum = 0.;
  for (gint64 i = 0; i < n; ++i) sum += f[i] * x[static_cast<size_t>(i)];
  return sum;
}

// Kozeny-Carman permeability (m^2) of a readable cell at its compacted void
// ratio, with the specific surface of spheres of the mean inverse diameter.
double bulk_permeability(const Bsn_cell *c) {
  const double e_c = compacted_void_ratio(c);
  const double s =
      6. * bsn_sediment_property_avg(NULL, c->f.data(), bsn_type_inv_grain_size_in_meters);
  return std::pow(e_c, 3.) / (1. + e_c) * 1. / (s * (s * 6.25));
}

// The bulk forms divide by a kinematic viscosity of water, m^2/s.
constexpr double kBulkViscosity = 1.4e-6;

// Coefficients of the bulk yield strength and viscosity in the porosity.
// The grain-type forms choose them by size class (3, 13 or 23 for the
// yield strength, 10 or 23 for the viscosity); the bulk forms keep the ones
// the debris-flow model has been run with, whatever the cell's grain sizes.
constexpr double kBulkYieldCoef = 13.;
constexpr double kBulkViscosityCoef = 10.;

}  // namespace

// ---- Means ----------------------------------------------------------------------

double bsn_cell_density_0(const Bsn_cell *c) { return mean(c, bsn_type_density_0); }
double bsn_cell_grain_density(const Bsn_cell *c) { return mean(c, bsn_type_rho_grain); }
double bsn_cell_max_density(const Bsn_cell *c) { return mean(c, bsn_type_rho_max); }
double bsn_cell_grain_size(const Bsn_cell *c) { return mean(c, bsn_type_grain_size); }
double bsn_cell_grain_size_in_phi(const Bsn_cell *c) { return mean(c, bsn_type_grain_size_in_phi); }
double bsn_cell_sand_fraction(const Bsn_cell *c) { return mean(c, bsn_type_is_sand); }
double bsn_cell_silt_fraction(const Bsn_cell *c) { return mean(c, bsn_type_is_silt); }
double bsn_cell_clay_fraction(const Bsn_cell *c) { return mean(c, bsn_type_is_clay); }
double bsn_cell_mud_fraction(const Bsn_cell *c) { return mean(c, bsn_type_is_mud); }
double bsn_cell_c_consolidation(const Bsn_cell *c) { return mean(c, bsn_type_c_consolidation); }
double bsn_cell_cc(const Bsn_cell *c) { return bsn_cell_c_consolidation(c); }
double bsn_cell_velocity(const Bsn_cell *c) { return mean(c, bsn_type_velocity); }
double bsn_cell_viscosity(const Bsn_cell *c) { return mean(c, bsn_type_viscosity); }
double bsn_cell_relative_density(const Bsn_cell *c) { return mean(c, bsn_type_relative_density); }
double bsn_cell_porosity(const Bsn_cell *c) { return mean(c, bsn_type_porosity); }
double bsn_cell_porosity_max(const Bsn_cell *c) { return mean(c, bsn_type_porosity_max); }
double bsn_cell_porosity_min(const Bsn_cell *c) { return mean(c, bsn_type_porosity_min); }
double bsn_cell_plastic_index(const Bsn_cell *c) { return mean(c, bsn_type_plastic_index); }
double bsn_cell_permeability(const Bsn_cell *c) { return mean(c, bsn_type_permeability); }
double bsn_cell_hydraulic_conductivity(const Bsn_cell *c) {
  return mean(c, bsn_type_hydraulic_conductivity);
}
double bsn_cell_void_ratio_min(const Bsn_cell *c) { return mean(c, bsn_type_void_ratio_min); }
double bsn_cell_void_ratio_max(const Bsn_cell *c) { return mean(c, bsn_type_void_ratio_max); }
double bsn_cell_friction_angle(const Bsn_cell *c) { return mean(c, bsn_type_friction_angle); }
double bsn_cell_compressibility(const Bsn_cell *c) { return mean(c, bsn_type_compressibility); }
double bsn_cell_mv(const Bsn_cell *c) { return bsn_cell_compressibility(c); }
double bsn_cell_yield_strength(const Bsn_cell *c) { return mean(c, bsn_type_yield_strength); }
double bsn_cell_dynamic_viscosity(const Bsn_cell *c) { return mean(c, bsn_type_dynamic_viscosity); }
double bsn_cell_cv(const Bsn_cell *c) { return mean(c, bsn_type_cv); }

// ---- Present-types means ------------------------------------------------------

double bsn_cell_density(const Bsn_cell *c) {
  if (!readable(c)) return 0.;
  double ratio = c->t / c->t_0;
  return present_mean(c, bsn_type_density_compacted, &ratio);
}

double bsn_cell_shear_strength(const Bsn_cell *c, double load) {
  return present_mean(c, bsn_type_shear_strength_with_data, &load);
}

double bsn_cell_cohesion(const Bsn_cell *c, double load) {
  if (!readable(c)) return 0.;
  const double excess = load - c->pressure;
  const double effective = excess > 0. ? excess : 0.;
  // The type does not enter a type's cohesion: the power law is worked out
  // once and weighted over the present types.
  double cohesion = bsn_type_cohesion(NULL, effective);
  return present_mean(
      c, [](const Bsn_type *, gpointer v) { return *static_cast<const double *>(v); }, &cohesion);
}

double bsn_cell_consolidation(const Bsn_cell *c, double time) {
  if (!readable(c)) return 0.;
  double d_and_time[2] = {c->t, time - c->age};
  return present_mean(c, bsn_type_consolidation_with_data, d_and_time);
}

double bsn_cell_consolidation_rate(const Bsn_cell *c, double time) {
  if (!readable(c)) return 0.;
  double d_and_time[2] = {c->t, time - c->age};
  return present_mean(c, bsn_type_consolidation_rate_with_data, d_and_time);
}

double bsn_cell_size_class_percent(const Bsn_cell *c, int size_class) {
  return present_mean(c, bsn_type_is_size_class_with_data, &size_class);
}

int bsn_cell_size_classes(const Bsn_cell *c) {
  int classes = 0;
  present_mean(c, bsn_type_sum_size_classes_with_data, &classes);
  return classes;
}

// ---- The compacted cell ---------------------------------------------------------

double bsn_cell_void_ratio(const Bsn_cell *c) {
  if (!readable(c)) return 0.;
  return compacted_void_ratio(c);
}

double bsn_cell_bulk_permeability(const Bsn_cell *c) {
  if (!readable(c)) return 0.;
  return bulk_permeability(c);
}

double bsn_cell_bulk_log_permeability(const Bsn_cell *c) {
  if (!readable(c)) return 0.;
  const double k = bulk_permeability(c);
  return k > 0. ? std::log(k) : utl_nan();
}

double bsn_cell_bulk_hydraulic_conductivity(const Bsn_cell *c) {
  if (!readable(c)) return 0.;
  return bulk_permeability(c) * 10000. / kBulkViscosity;
}

double bsn_cell_bulk_cv(const Bsn_cell *c) {
  if (!readable(c)) return 0.;
  const double m_v = bsn_sediment_property_avg(NULL, c->f.data(), bsn_type_compressibility);
  return bulk_permeability(c) * 10000. / kBulkViscosity / (m_v * 10000.);
}

// An empty cell holds no grains: its compaction t / t_0 and its mean grain
// density are 0/0, and every sum over cells must stay finite.
double bsn_cell_sediment_volume(const Bsn_cell *c) {
  if (!readable(c)) return 0.;
  if (const Bsn_type_table *k = bsn_sediment_env_table())
    return bsn_cell_sediment_volume_with_table(k, c);
  if (bsn_cell_is_empty(c)) return 0.;
  return c->t / (compacted_void_ratio(c) + 1.);
}

double bsn_cell_sediment_volume_with_table(const Bsn_type_table *k, const Bsn_cell *c) {
  if (bsn_cell_is_empty(c)) return 0.;
  return c->t / (compacted_void_ratio(c, dot(k->void_ratio, c->f.data(), k->n)) + 1.);
}

// The grains of each type, weighed at that type's own porosity as the bulk
// mass weighs them: type i fills f_i of the thickness t at its compacted
// void ratio e_c,i = (e_i + 1) t / t_0 - 1, so its grains weigh
// f_i t rho_grain,i / (1 + e_c,i) = f_i t_0 rho_dry,i.  The sum is linear in
// the amounts of the types, so cells that split or mix (at one compaction)
// keep it, and compaction, which changes t alone, keeps it too.  Weighing
// the mixture at its mean grain density and mean void ratio would not be
// additive: an even mix of two fresh cells of different types would weigh
// up to a percent less than the two.
double bsn_cell_sediment_mass(const Bsn_cell *c) {
  if (!readable(c)) return 0.;
  if (const Bsn_type_table *k = bsn_sediment_env_table())
    return bsn_cell_sediment_mass_with_table(k, c);
  if (bsn_cell_is_empty(c)) return 0.;
  return c->t_0 * bsn_sediment_property_avg(NULL, c->f.data(), bsn_type_rho_dry);
}

double bsn_cell_sediment_mass_with_table(const Bsn_type_table *k, const Bsn_cell *c) {
  if (bsn_cell_is_empty(c)) return 0.;
  return c->t_0 * dot(k->rho_dry, c->f.data(), k->n);
}

double bsn_cell_sediment_load(const Bsn_cell *c) {
  if (!readable(c)) return 0.;
  return bsn_cell_sediment_mass(c) * bsn_gravity();
}

double bsn_cell_load(const Bsn_cell *c) {
  utl_check_requirement_or_return(c, 0.);
  return bsn_cell_mass(c) * bsn_gravity();
}

double bsn_cell_bulk_yield_strength(const Bsn_cell *c) {
  if (!readable(c)) return 0.;
  const double n = bsn_cell_porosity(c);
  return 0.1 * std::exp(kBulkYieldCoef * (1. - n - 0.05));
}

double bsn_cell_bulk_dynamic_viscosity(const Bsn_cell *c) {
  if (!readable(c)) return 0.;
  const double n = bsn_cell_porosity(c);
  // The water's dynamic viscosity (Pa s) times the slurry's relative
  // viscosity: a dynamic viscosity, as the name says.  The kinematic 1.4e-6
  // m^2/s of the conductivities would make a slurry a thousand times
  // thinner than water.
  return bsn_mu_water() * (1. + 2.5 * (1. - n) + std::exp(kBulkViscosityCoef * (1. - n - 0.05)));
}

// ---- Stored values --------------------------------------------------------------

double bsn_cell_pressure(const Bsn_cell *c) {
  utl_check_requirement_or_return(c, 0.);
  return c->pressure;
}

double bsn_cell_relative_pressure(const Bsn_cell *c, double p_h) {
  utl_check_requirement_or_return(c, 0.);
  return p_h > 0. ? c->pressure / p_h : 0.;
}

double bsn_cell_excess_pressure(const Bsn_cell *c, double p_h) {
  utl_check_requirement_or_return(c, 0.);
  const double excess = c->pressure - p_h;
  return excess > 0. ? excess : 0.;
}

int bsn_cell_facies(const Bsn_cell *c) {
  utl_check_requirement_or_return(c, 0);
  return c->facies;
}

double bsn_cell_age_in_years(const Bsn_cell *c) {
  utl_check_requirement_or_return(c, 0.);
  return c->age;
}

double bsn_cell_thickness(const Bsn_cell *c) {
  utl_check_requirement_or_return(c, 0.);
  return c->t;
}

double bsn_cell_size_0(const Bsn_cell *c) {
  utl_check_requirement_or_return(c, 0.);
  return c->t_0;
}
