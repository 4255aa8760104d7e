#include "bsn_sediment_props.h"

#include <cmath>

#include "bsn_constants.h"
#include "utl_num_special.h"
#include "utl_units.h"

namespace {

// Settling velocity (m/day) per unit removal rate (1/day).
constexpr double kSettlingPerRemoval = 13.05;

constexpr double kFourOverPi = 4. / G_PI;
constexpr double kEightOverPiSquared = 8. / (G_PI * G_PI);
constexpr double kPiSquaredOverFour = G_PI * G_PI / 4.;

// Below this time factor the mean degree of consolidation follows the
// early-time square-root law, above it the first term of the series.
constexpr double kTvSwitch = 0.2827;

// log2 of the grain diameter in millimetres (minus the phi size).
double log2_mm(const Bsn_type *t) { return utl_log2(t->grain_size * 0.001); }

bool is_sand_size(double x) { return x >= -4.; }
bool is_silt_size(double x) { return x >= -8. && x < -4.; }

double time_factor(double c_v, double d, double time) { return c_v * time / (d * d); }

// The void ratio after compaction to the ratio c of the uncompacted thickness.
double compacted_void_ratio(const Bsn_type *t, double c) {
  return c * (1. + bsn_type_void_ratio(t)) - 1.;
}

}  // namespace

// ---- Setters ------------------------------------------------------------------

Bsn_type *bsn_type_set_rho_sat(Bsn_type *t, double rho_sat) {
  t->rho_sat = rho_sat;
  return t;
}
Bsn_type *bsn_type_set_rho_grain(Bsn_type *t, double rho_grain) {
  t->rho_grain = rho_grain;
  return t;
}
Bsn_type *bsn_type_set_grain_size(Bsn_type *t, double grain_size) {
  t->grain_size = grain_size;
  return t;
}
Bsn_type *bsn_type_set_plastic_index(Bsn_type *t, double plastic_index) {
  t->plastic_index = plastic_index;
  return t;
}
Bsn_type *bsn_type_set_void_ratio_min(Bsn_type *t, double void_min) {
  t->void_min = void_min;
  return t;
}
Bsn_type *bsn_type_set_diff_coef(Bsn_type *t, double diff_coef) {
  t->diff_coef = diff_coef;
  return t;
}
Bsn_type *bsn_type_set_c_consolidation(Bsn_type *t, double c_consolidation) {
  t->c_consolidation = c_consolidation;
  return t;
}
Bsn_type *bsn_type_set_compressibility(Bsn_type *t, double compressibility) {
  t->compressibility = compressibility;
  return t;
}
Bsn_type *bsn_type_set_lambda(Bsn_type *t, double lambda) {
  t->lambda = lambda;
  t->w_s = bsn_removal_rate_to_settling_velocity(lambda);
  return t;
}
Bsn_type *bsn_type_set_settling_velocity(Bsn_type *t, double w_s) {
  t->w_s = w_s;
  t->lambda = bsn_settling_velocity_to_removal_rate(w_s);
  return t;
}

// ---- Removal rate and settling velocity -------------------------------------

double bsn_removal_rate_to_settling_velocity(double lambda) { return lambda * 1.74 * 7.5; }
double bsn_settling_velocity_to_removal_rate(double v) { return v / kSettlingPerRemoval; }

// ---- Getters ------------------------------------------------------------------

double bsn_type_rho_grain(const Bsn_type *t) { return t->rho_grain; }
double bsn_type_grain_size(const Bsn_type *t) { return t->grain_size; }
double bsn_type_plastic_index(const Bsn_type *t) { return t->plastic_index; }
double bsn_type_void_ratio_min(const Bsn_type *t) { return t->void_min; }
double bsn_type_diff_coef(const Bsn_type *t) { return t->diff_coef; }
double bsn_type_lambda(const Bsn_type *t) { return t->lambda; }
double bsn_type_settling_velocity(const Bsn_type *t) { return t->w_s; }
double bsn_type_c_consolidation(const Bsn_type *t) { return t->c_consolidation; }
double bsn_type_compressibility(const Bsn_type *t) { return t->compressibility; }
double bsn_type_density_0(const Bsn_type *t) { return t->rho_sat; }
double bsn_type_mv(const Bsn_type *t) { return t->compressibility; }
// Per day to per second.
double bsn_type_lambda_in_per_seconds(const Bsn_type *t) {
  return t->lambda * UTL_PER_DAY_IN_PER_SECOND_16;
}

// ---- Grain size ---------------------------------------------------------------

double bsn_type_grain_size_in_meters(const Bsn_type *t) { return t->grain_size * 1e-6; }
double bsn_type_inv_grain_size_in_meters(const Bsn_type *t) { return 1. / (t->grain_size * 1e-6); }
double bsn_type_grain_size_in_phi(const Bsn_type *t) { return -log2_mm(t); }

// ---- Size classes -------------------------------------------------------------

int bsn_type_size_class(const Bsn_type *t) {
  const double x = log2_mm(t);
  if (x >= -4.) return S_BSN_TYPE_SAND;
  if (x >= -8.) return S_BSN_TYPE_SILT;
  return S_BSN_TYPE_CLAY;
}

int bsn_type_grain_size_in_wentworth(const Bsn_type *t) { return bsn_type_size_class(t); }

int bsn_size_class(double phi) {
  if (phi <= 4.) return S_BSN_TYPE_SAND;
  if (phi <= 8.) return S_BSN_TYPE_SILT;
  return S_BSN_TYPE_CLAY;
}

double bsn_type_is_sand(const Bsn_type *t) { return is_sand_size(log2_mm(t)) ? 1. : 0.; }
double bsn_type_is_silt(const Bsn_type *t) { return is_silt_size(log2_mm(t)) ? 1. : 0.; }
double bsn_type_is_clay(const Bsn_type *t) { return log2_mm(t) < -8. ? 1. : 0.; }
double bsn_type_is_mud(const Bsn_type *t) { return log2_mm(t) < -4. ? 1. : 0.; }

double bsn_type_is_size_class(const Bsn_type *t, int mask) {
  return (bsn_type_size_class(t) & mask) ? 1. : 0.;
}

double bsn_type_is_size_class_with_data(const Bsn_type *t, gpointer data) {
  return bsn_type_is_size_class(t, *static_cast<const int *>(data));
}

double bsn_type_sum_size_classes_with_data(const Bsn_type *t, gpointer data) {
  *static_cast<int *>(data) |= bsn_type_size_class(t);
  return 1.;
}

// ---- Soil mechanics -----------------------------------------------------------

double bsn_type_void_ratio(const Bsn_type *t) {
  return (t->rho_grain - t->rho_sat) / (t->rho_sat - bsn_rho_sea_water());
}

double bsn_type_porosity(const Bsn_type *t) {
  const double e = bsn_type_void_ratio(t);
  return e / (e + 1.);
}

double bsn_type_porosity_max(const Bsn_type *t) { return bsn_type_porosity(t); }

double bsn_type_porosity_min(const Bsn_type *t) { return t->void_min / (t->void_min + 1.); }

double bsn_type_void_ratio_max(const Bsn_type *t) {
  const double n = bsn_type_porosity_max(t);
  return n / (1. - n);
}

double bsn_type_rho_dry(const Bsn_type *t) { return t->rho_grain / (bsn_type_void_ratio(t) + 1.); }

double bsn_type_rho_max(const Bsn_type *t) {
  return (t->rho_grain + t->void_min * bsn_rho_sea_water()) / (t->void_min + 1.);
}

double bsn_type_relative_density(const Bsn_type *t) {
  const double e_max = bsn_type_void_ratio_max(t);
  const double e = bsn_type_void_ratio(t);
  return (e_max - e) / (e_max - t->void_min);
}

double bsn_type_velocity(const Bsn_type *t) {
  const double e = bsn_type_void_ratio(t);
  return (1500. * e + 5230.) / (e + 1.);
}

double bsn_type_viscosity(const Bsn_type *t) {
  const double r = bsn_type_void_ratio(t) / t->void_min;
  if (r > 0.8) return 3.5e-5;
  return 1.4e-6 * std::pow(1. - r, -2.);
}

double bsn_type_dynamic_viscosity(const Bsn_type *t) {
  const double s = 1. - bsn_type_porosity(t);
  const double k = is_sand_size(log2_mm(t)) ? 10. : 23.;
  return 0.0014 * (1. + 2.5 * s + std::exp(k * (s - 0.05)));
}

double bsn_type_permeability(const Bsn_type *t) {
  const double e = bsn_type_void_ratio(t);
  const double s = 6. / (t->grain_size * 1e-6);  // specific surface of spheres, 1/m
  return std::pow(e, 3.) / (1. + e) * 1. / (s * (s * 6.25));
}

double bsn_type_hydraulic_conductivity(const Bsn_type *t) {
  return bsn_type_permeability(t) * 10000. / 0.0014;
}

double bsn_type_cv(const Bsn_type *t) {
  return (bsn_type_permeability(t) * 10000. / 0.0014) / (t->compressibility * 10000.);
}

double bsn_type_water_content(const Bsn_type *t) {
  return (bsn_rho_sea_water() / t->rho_grain) * bsn_type_void_ratio(t);
}

double bsn_specific_gravity(const Bsn_type *t) { return t->rho_grain / bsn_rho_sea_water(); }

double bsn_type_friction_angle(const Bsn_type *t) {
  // The steps at 2, 0.6 and 0.2 mm are compared in micrometres, the unit of
  // the grain size: in metres 200 micrometres would come out as
  // 1.9999999999999998e-4, just below its step, and a grain on a step
  // belongs to the class above it.
  const double d = t->grain_size;
  double base;
  if (d >= 2000.)
    base = 25.;
  else if (d >= 600.)
    base = 27.;
  else if (d >= 200.)
    base = 32.;
  else
    base = 36.;
  const double d_r = bsn_type_relative_density(t);
  if (d_r <= 0.5) return base - 1.;
  if (d_r > 0.75) return base + 4.;
  return base;
}

double bsn_type_yield_strength(const Bsn_type *t) {
  const double x = log2_mm(t);
  const double k = is_sand_size(x) ? 3. : (x >= -8. ? 13. : 23.);
  return 0.1 * std::exp(k * (1. - bsn_type_porosity(t) - 0.05));
}

double bsn_type_shear_strength(const Bsn_type *t, double load) {
  return load * (0.11 + 0.0037 * t->plastic_index);
}

double bsn_type_shear_strength_with_data(const Bsn_type *t, gpointer data) {
  return bsn_type_shear_strength(t, *static_cast<const double *>(data));
}

double bsn_type_cohesion(const Bsn_type *, double load) {
  // The load in Pa taken to MPa, the result back to Pa.
  return 0.276 * std::pow(load * 1e-6, 0.6) * 1e6;
}

double bsn_type_cohesion_with_data(const Bsn_type *t, gpointer data) {
  return bsn_type_cohesion(t, *static_cast<const double *>(data));
}

// ---- Consolidation ------------------------------------------------------------

double bsn_calculate_avg_consolidation(double c_v, double d, double time) {
  if (d <= 0) return 1.;
  const double t_v = time_factor(c_v, d, time);
  if (t_v < kTvSwitch) return std::sqrt(t_v * kFourOverPi);
  return 1. - kEightOverPiSquared * std::exp(-kPiSquaredOverFour * t_v);
}

double bsn_type_consolidation(const Bsn_type *t, double d, double time) {
  return bsn_calculate_avg_consolidation(t->c_consolidation, d, time);
}

double bsn_type_consolidation_with_data(const Bsn_type *t, gpointer data) {
  const double *x = static_cast<const double *>(data);
  return bsn_type_consolidation(t, x[0], x[1]);
}

double bsn_type_consolidation_rate(const Bsn_type *t, double d, double time) {
  const double t_v = time_factor(t->c_consolidation, d, time);
  // The early-time form takes the elapsed time itself under the root.
  if (t_v < kTvSwitch) return 0.5 / std::sqrt(time * kFourOverPi);
  return 2. * std::exp(-kPiSquaredOverFour * t_v);
}

double bsn_type_consolidation_rate_with_data(const Bsn_type *t, gpointer data) {
  const double *x = static_cast<const double *>(data);
  return bsn_type_consolidation_rate(t, x[0], x[1]);
}

double bsn_calculate_consolidation(double c_v, double d, double z, double time) {
  if (d <= 0) return 1.;
  if (time <= 0) return 0.;

  // Excess pore pressure u/u_0 = (4/pi) sum over odd m of
  //   (1/m) sin(m pi z / d) exp(-(m pi / 2)^2 T_v),
  // for a layer of thickness d drained at z = 0 and z = d.  The profile is
  // symmetric about mid-depth; measuring from the nearer face makes both
  // faces exactly drained.
  if (z > 0.5 * d) z = d - z;
  const double t_v = time_factor(c_v, d, time);

  // The series ends when the magnitude bound of the next term, which bounds
  // the terms left out, is small against the sum.  The signed terms vanish
  // at depths such as d/3 and d/5 and are no measure of convergence.
  constexpr double kTolerance = 0.001;
  constexpr int kMaxTerms = 100000;  // bounds the work near a drained face
  auto bound = [t_v](double m) {
    const double a = m * G_PI / 2.;
    return std::exp(-a * a * t_v) / m;
  };
  double sum = 0.;
  for (int k = 0; k < kMaxTerms; ++k) {
    const double m = 2. * k + 1.;
    const double term = std::sin(m * G_PI * z / d) * bound(m);
    if (k == 0 && term == 0.) break;
    sum += term;
    if (bound(m + 2.) <= kTolerance * std::fabs(sum)) break;
  }
  const double u = 1. - kFourOverPi * sum;
  if (u < 0.) return 0.;
  if (u > 1.) return 1.;
  return u;
}

// ---- Compaction ---------------------------------------------------------------

double bsn_type_void_ratio_compacted(const Bsn_type *t, gpointer data) {
  return compacted_void_ratio(t, *static_cast<const double *>(data));
}

double bsn_type_density_compacted(const Bsn_type *t, gpointer data) {
  const double e_c = compacted_void_ratio(t, *static_cast<const double *>(data));
  return (t->rho_grain + bsn_rho_sea_water() * e_c) / (1. + e_c);
}
