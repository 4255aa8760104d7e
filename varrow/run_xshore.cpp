// The "xshore" process (see run_xshore.h).
#include "run_xshore.h"

#include <math.h>

#include <algorithm>
#include <string>

#include "bsn_cell_props.h"
#include "bsn_cube_query.h"
#include "bsn_cube_time.h"
#include "run_storm.h"
#include "utl_error.h"
#include "varrow_error.h"
#include "varrow_params.h"
#include "varrow_runners.h"
#include "xshore.h"

namespace {

constexpr const char *kDomain = "xshore";
constexpr const char *kGrainType = "Grain type of along shore sediment";
constexpr const char *kCurrent = "Cross shore current";
// Storms not higher than this move nothing, m.
constexpr double kSmallestStorm = 0.1;

// The labels of an "xshore" group.  The grain type is an index of the
// environment sediment (checked against its size at init).  The current is
// the seaward current of a 2 m storm: a landward one would be taken as none
// (the run never uses a current below 0), and shelf currents stay far below
// 10 m/s.
constexpr Varrow_label kLabels[] = {
    varrow_integer(kGrainType, varrow_at_least(0)),
    varrow_input_value(kCurrent, "m/s", varrow_between(0, 10)),
};

struct Xshore_data {
  double last_time = 0;             // cube age (years) at the previous run
  gint32 along_shore_type = 0;      // grain type of the along-shore supply
  Utl_input_val *current = NULL;    // m/s for a 2 m storm, at the storm's start; owned

  Xshore_data() = default;
  ~Xshore_data() { utl_input_val_destroy(current); }
  Xshore_data(const Xshore_data &) = delete;
  Xshore_data &operator=(const Xshore_data &) = delete;
};

void log_storm(double dt, double c, double h, const Xshore_info &info, double before, double after,
               double added, double lost) {
  auto line = [](const char *label, double v) { g_log(kDomain, G_LOG_LEVEL_MESSAGE, "%s: %f", label, v); };
  line("time step (days)                ", dt);
  line("cross shore current (m/s)       ", c);
  line("incoming wave height (m)        ", h);
  line("closure depth (m)               ", info.inner_shelf_depth);
  line("Bruun a (-)                     ", info.bruun_a);
  line("Bruun m (-)                     ", info.bruun_m);
  line("Bruun closure depth (m)         ", info.bruun_h_b);
  line("Bruun start (m)                 ", info.bruun_y_0);
  line("Bruun end (m)                   ", info.bruun_y_b);
  line("mass before (kg)                ", before);
  line("mass after (kg)                 ", after);
  line("mass added (kg)                 ", added);
  line("mass balance (kg)               ", after - before - added + lost);
}

}  // namespace

gboolean init_xshore(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *d = varrow_user_data_new<Xshore_data>(p);
  Varrow_params params(p, t, kLabels);
  d->along_shore_type = params.integer(kGrainType);
  const gint32 n = bsn_sediment_env_n_types();
  const std::string rule = "not a grain type of the sediment (0 to " + std::to_string(n - 1) + ")";
  params.check(d->along_shore_type < n, kGrainType, rule.c_str());
  if (!params.done(error)) return FALSE;
  d->current = params.input_value(kCurrent);
  d->last_time = 0;
  return TRUE;
}

gboolean init_xshore_data(Bsn_process *p, Bsn_cube *cube) {
  auto *d = varrow_user_data<Xshore_data>(p);
  if (d) d->last_time = bsn_cube_age_in_years(cube);
  return TRUE;
}

gboolean is_worth_running(const Bsn_ocean_storm *storm) {
  return bsn_ocean_storm_wave_height(storm) > kSmallestStorm;
}

Bsn_process_info run_xshore(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info = {0, 0, 0};
  auto *d = varrow_user_data<Xshore_data>(p);
  if (!d) return info;
  if (bsn_process_run_count(p) == 0) init_xshore_data(p, cube);
  if (bsn_mode_is_3d()) return info;

  double t = d->last_time;
  const double age = bsn_cube_age_in_years(cube);
  d->last_time = age;
  const double area = bsn_cube_x_res(cube) * bsn_cube_y_res(cube);

  Bsn_cell *along = bsn_cell_new_env();
  bsn_cell_clear(along);
  bsn_cell_fraction_ptr(along)[d->along_shore_type] = 1.;

  // The cube's sediment mass, kg: the model weighs it for every storm it
  // runs; a storm it does not run leaves it as it was, weighed once.
  double mass = NAN;
  bsn_cube_set_age(cube, t);
  for (GSList *l = bsn_cube_storm_list(cube); l; l = l->next) {
    const auto *storm = static_cast<const Bsn_ocean_storm *>(l->data);
    const double u = varrow_input_value_at(kDomain, kCurrent, d->current, t);
    const double h = bsn_ocean_storm_wave_height(storm);
    double c = std::min(0.5 * u * h, u);
    if (0.5 * u * h < 0) c = 0;

    // The storm surge.
    const double sea_level = bsn_cube_sea_level(cube);
    bsn_cube_adjust_sea_level(cube, h / 2);
    Xshore_info result;
    GError *error = NULL;
    if (is_worth_running(storm)) result = xshore(cube, along, storm, c, &error);
    bsn_cube_set_sea_level(cube, sea_level);
    if (error) {
      bsn_cube_set_age(cube, age);
      varrow_run_fails(kDomain, "%s", error->message);
    }
    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time                            : %f", t);

    double added = 0, lost = 0, before = mass;
    if (result.added) {
      added = bsn_cell_sediment_mass(result.added) * area;
      lost = bsn_cell_sediment_mass(result.lost) * area;
      info.mass_added += added;
      info.mass_lost += lost;
      before = result.mass_before;
      mass = result.mass_after;
    } else {
      result = Xshore_info();
      if (isnan(mass)) mass = before = bsn_cube_sediment_mass(cube);
    }
    log_storm(bsn_ocean_storm_duration(storm), c, h, result, before, mass, added, lost);

    bsn_cell_destroy(result.added);
    bsn_cell_destroy(result.lost);
    g_free(result.dt);
    t += bsn_ocean_storm_duration(storm) * STORM_YEARS_PER_DAY;
    bsn_cube_set_age(cube, t);
  }
  bsn_cube_set_age(cube, age);
  bsn_cell_destroy(along);
  return info;
}

gboolean destroy_xshore(Bsn_process *p) { return varrow_user_data_destroy<Xshore_data>(p); }
