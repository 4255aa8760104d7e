// The "diffusion" process.
// Diffusion of the submerged sea floor, with a coefficient that scales with
// the cube's storm value: no storms, no diffusion.  2-D runs diffuse the
// profile, 3-D runs the grid (one coefficient along and across the slope).
//
// Mass: what the model lets leave the basin (at the coast, the seaward end
// or through the grid's borders, and deposits cut to the water depth) is
// reported as lost, what the end columns receive from beyond as added.
#include <math.h>

#include "bsn_cell_props.h"
#include "bsn_cube_query.h"
#include "bsn_cube_time.h"
#include "diffusion.h"
#include "utl_error.h"
#include "varrow_error.h"
#include "varrow_params.h"
#include "varrow_runners.h"

namespace {

constexpr const char *kDomain = "diffusion";
constexpr const char *kConstant = "diffusion constant";
constexpr const char *kSkin = "diffusion 1% depth";
// Whole-cube mode: the coefficient decays with depth, is 0 on land, no fill.
constexpr int kFlags = 4;

// The labels of a "diffusion" group.  A coefficient is a rate of mixing and
// cannot be negative; the explicit scheme takes about 2 k dt / dy^2
// sub-steps, so one beyond 1e5 m^2/day (some 4e7 m^2/y, far above any
// shelf's) would take a step of years without end.  The 1% depth is a
// water depth: above 0, and 100 km is deeper than any sea.
constexpr Varrow_label kLabels[] = {
    varrow_input_value(kConstant, "m^2/day", varrow_between(0, 1e5)),
    varrow_number(kSkin, "m", varrow_above_to(0, 1e5)),
};

struct Diffusion_data {
  Utl_input_val *k = NULL;  // m^2/day at the cube's age in years; owned
  double skin_depth = 0;    // m: the water depth at which the coefficient is 1 %

  Diffusion_data() = default;
  ~Diffusion_data() { utl_input_val_destroy(k); }
  Diffusion_data(const Diffusion_data &) = delete;
  Diffusion_data &operator=(const Diffusion_data &) = delete;
};

}  // namespace

gboolean init_diffusion(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *d = varrow_user_data_new<Diffusion_data>(p);
  Varrow_params params(p, t, kLabels);
  if (!params.done(error)) return FALSE;
  d->k = params.input_value(kConstant);
  d->skin_depth = params.number(kSkin);
  return TRUE;
}

Bsn_process_info run_diffusion(Bsn_process *p, Bsn_cube *cube) {
  auto *d = varrow_user_data<Diffusion_data>(p);
  if (!d) return {0, 0, 0};
  const double s = bsn_cube_storm(cube);
  // A distribution whose mean the label allows may draw below 0 (a normal
  // one): such a draw diffuses nothing, as 0 does.
  const double k =
      varrow_input_value_at(kDomain, kConstant, d->k, bsn_cube_age_in_years(cube));
  const double k_max = (k > 0 ? k : 0.) * s;
  const double skin = d->skin_depth * s;
  const double dt = bsn_cube_time_step_in_days(cube);
  const double area = bsn_cube_x_res(cube) * bsn_cube_y_res(cube);
  // The columns' change of sediment mass, kg/m^2, as the model weighs it.
  double change = 0;

  Bsn_process_info info = {0, 0, 0};
  const gboolean skin_ok = utl_check_requirement_text(skin >= 0, "skin_depth >= 0");
  if (skin_ok) {
    Bsn_cell **r = bsn_mode_is_3d()
                       ? diffuse_sediment_2(cube, kFlags, k_max, k_max, skin, dt, &change)
                       : diffuse_sediment(cube, kFlags, k_max, skin, dt, &change);
    if (r) {
      info.mass_lost = (bsn_cell_sediment_mass(r[DIFFUSION_LOST_COAST]) +
                        bsn_cell_sediment_mass(r[DIFFUSION_LOST_SEA]) +
                        bsn_cell_sediment_mass(r[DIFFUSION_FINES])) *
                       area;
      info.mass_added = (bsn_cell_sediment_mass(r[DIFFUSION_FILLED]) +
                         bsn_cell_sediment_mass(r[DIFFUSION_SUPPLIED])) * area;
      bsn_cell_array_free(r);
    }
  }

  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time                 : %f", bsn_cube_age_in_years(cube));
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time step (days)     : %f", dt);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "diffusion coeficient : %f", k_max);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "mass balance (kg)    : %f",
        change * area - info.mass_added + info.mass_lost);
  return info;
}

gboolean destroy_diffusion(Bsn_process *p) { return varrow_user_data_destroy<Diffusion_data>(p); }
