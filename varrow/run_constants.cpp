// The "constants" process: the physical constants of the step.  Each of the
// six is an input value (a constant, a time series of the run's age or a
// distribution drawn afresh every step), evaluated at the cube's age, stored
// in the cube's constants block and set process-wide, so that every density
// and weight of the sediment library uses it from this step on.
//
// A time series that does not reach the cube's age has no value there: the
// constant then keeps the value it has (a warning names it), as a sea level
// past the end of its curve does, rather than turning every density of the
// basin into NaN.
#include <array>
#include <cmath>
#include <memory>

#include "bsn_constants.h"
#include "bsn_cube_query.h"
#include "bsn_cube_river.h"
#include "utl_guard.h"
#include "utl_input_val.h"
#include "varrow_params.h"
#include "varrow_runners.h"

namespace {

constexpr const char *kDomain = "constants";

// The six constants in the order of their labels and of the cube's block.
enum { GRAVITY, RHO_SEA_WATER, RHO_FRESH_WATER, SALINITY, RHO_QUARTZ, RHO_MANTLE, N_CONSTANTS };

// The labels of a "constants" group, in that order: every constant is an
// input value whose every value must lie in its range.  Gravity from the
// Moon's to above Jupiter's; fresh water from hot to cold; sea water from
// brackish to brine, and denser than fresh water (checked when both are
// constants); salinity in parts per thousand from fresh water to the
// saltiest lakes; grains denser than any water, and the mantle denser than
// the grains, so that a load sinks into it to a finite depth.
constexpr Varrow_label kLabels[N_CONSTANTS] = {
    varrow_input_value("acceleration due to gravity", "m/s^2", varrow_between(1, 30)),
    varrow_input_value("density of sea water", "kg/m^3", varrow_between(1000, 1300)),
    varrow_input_value("density of fresh water", "kg/m^3", varrow_between(950, 1050)),
    varrow_input_value("ocean salinity", "ppt", varrow_between(0, 400)),
    varrow_input_value("density of quartz", "kg/m^3", varrow_between(2000, 3000)),
    varrow_input_value("density of mantle", "kg/m^3", varrow_above_to(3000, 4000)),
};

struct Constants_data {
  std::array<Utl_owned<Utl_input_val, utl_input_val_destroy>, N_CONSTANTS> vals;
};

// The process-wide value of constant k, kept when a time series has none.
double current(int k) {
  switch (k) {
    case GRAVITY:
      return bsn_gravity();
    case RHO_SEA_WATER:
      return bsn_rho_sea_water();
    case RHO_FRESH_WATER:
      return bsn_rho_fresh_water();
    case SALINITY:
      return bsn_sea_salinity();
    case RHO_QUARTZ:
      return bsn_rho_quartz();
    default:
      return bsn_rho_mantle();
  }
}

}  // namespace

gboolean init_constants(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *data = varrow_user_data_new<Constants_data>(p);
  Varrow_params params(p, t, kLabels);
  for (int k = 0; k < N_CONSTANTS; ++k) data->vals[k].reset(params.input_value(kLabels[k].label));
  // Sea water lighter than the river water it meets would turn every
  // plume upside down.
  const Utl_input_val *sea = data->vals[RHO_SEA_WATER].get();
  const Utl_input_val *fresh = data->vals[RHO_FRESH_WATER].get();
  if (sea && fresh && sea->type == UTL_INPUT_VAL_CONST && fresh->type == UTL_INPUT_VAL_CONST) {
    Utl_owned_str rule(
        g_strdup_printf("must be above the density of fresh water (%g kg/m^3)", fresh->data));
    params.check(sea->data > fresh->data, kLabels[RHO_SEA_WATER].label, rule.get());
  }
  return params.done(error);
}

Bsn_process_info run_constants(Bsn_process *p, Bsn_cube *cube) {
  auto *data = varrow_user_data<Constants_data>(p);
  if (!data) return {0, 0, 0};
  const double age = bsn_cube_age(cube);

  std::array<double, N_CONSTANTS> v{};
  for (int k = 0; k < N_CONSTANTS; ++k) {
    v[k] = utl_input_val_eval(data->vals[k].get(), age);
    if (std::isnan(v[k])) {
      v[k] = current(k);
      g_log(kDomain, G_LOG_LEVEL_WARNING, "%s has no value at %f years; it stays %f.",
            kLabels[k].label, age, v[k]);
    }
  }

  Bsn_constants c;
  c.gravity = v[GRAVITY];
  c.rho_sea_water = v[RHO_SEA_WATER];
  c.rho_fresh_water = v[RHO_FRESH_WATER];
  c.salinity = v[SALINITY];
  c.rho_quartz = v[RHO_QUARTZ];
  c.rho_mantle = v[RHO_MANTLE];
  set_cube_set_constants(cube, c);

  const Bsn_constants set = bsn_cube_constants(cube);
  bsn_set_gravity(set.gravity);
  bsn_set_rho_sea_water(set.rho_sea_water);
  bsn_set_rho_fresh_water(set.rho_fresh_water);
  bsn_set_sea_salinity(set.salinity);
  bsn_set_rho_quartz(set.rho_quartz);
  bsn_set_rho_mantle(set.rho_mantle);

  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time                 : %f", age);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "gravity              : %f", set.gravity);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "density of sea water : %f", set.rho_sea_water);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "density of water     : %f", set.rho_fresh_water);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "density of quartz    : %f", set.rho_quartz);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "density of mantle    : %f", set.rho_mantle);
  return {0, 0, 0};
}

gboolean destroy_constants(Bsn_process *p) { return varrow_user_data_destroy<Constants_data>(p); }
