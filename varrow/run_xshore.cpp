// The "xshore" process (see run_xshore.h).
#include "run_xshore.h"

#include <algorithm>

#include "bsn_cube_query.h"
#include "bsn_cube_time.h"
#include "run_storm.h"
#include "utl_error.h"
#include "varrow_error.h"
#include "varrow_label.h"
#include "varrow_runners.h"
#include "xshore.h"

namespace {

constexpr const char *kDomain = "xshore";
constexpr const char *kGrainType = "Grain type of along shore sediment";
constexpr const char *kCurrent = "Cross shore current";
// Storms not higher than this move nothing, m.
constexpr double kSmallestStorm = 0.1;

struct Xshore_data {
  double last_time;          // cube age (years) at the previous run
  gint32 along_shore_type;   // grain type of the along-shore supply
  Utl_input_val *current;    // m/s for a 2 m storm, at the storm's start; owned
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
  auto *d = static_cast<Xshore_data *>(bsn_process_malloc_user_data(p, sizeof(Xshore_data)));
  g_auto(GStrv) messages = NULL;
  d->along_shore_type = varrow_label_int(t, kGrainType, &messages);
  const gint32 n = bsn_sediment_env_n_types();
  if (d->along_shore_type != G_MAXINT &&
      (d->along_shore_type < 0 || d->along_shore_type >= n)) {
    g_autofree char *text = g_strdup_printf("%s: not a grain type (0 to %d): %d", kGrainType,
                                            n - 1, d->along_shore_type);
    utl_check_to_s(FALSE, text, &messages);
  }
  d->current = varrow_label_input_val(t, kCurrent, &messages, error);
  if (error && !*error) utl_set_error_strv(error, VARROW_ERROR, VARROW_ERROR_BAD_PARAM, messages);
  if ((error && *error) || messages) {
    destroy_xshore(p);
    return FALSE;
  }
  d->last_time = 0;
  return TRUE;
}

gboolean init_xshore_data(Bsn_process *p, Bsn_cube *cube) {
  auto *d = static_cast<Xshore_data *>(bsn_process_user_data(p));
  if (d) d->last_time = bsn_cube_age_in_years(cube);
  return TRUE;
}

gboolean is_worth_running(const Bsn_ocean_storm *storm) {
  return bsn_ocean_storm_wave_height(storm) > kSmallestStorm;
}

Bsn_process_info run_xshore(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info = {0, 0, 0};
  auto *d = static_cast<Xshore_data *>(bsn_process_user_data(p));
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

  bsn_cube_set_age(cube, t);
  for (GSList *l = bsn_cube_storm_list(cube); l; l = l->next) {
    const auto *storm = static_cast<const Bsn_ocean_storm *>(l->data);
    const double u = utl_input_val_eval(d->current, t);
    const double before = bsn_cube_mass(cube);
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
      utl_exit_on_error(error, "%s", kDomain);
    }
    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time                            : %f", t);

    double added = 0, lost = 0;
    if (result.added) {
      added = bsn_cell_mass(result.added) * area;
      lost = bsn_cell_mass(result.lost) * area;
      info.mass_added += added;
      info.mass_lost += lost;
    } else {
      result = Xshore_info();
    }
    log_storm(bsn_ocean_storm_duration(storm), c, h, result, before, bsn_cube_mass(cube), added,
              lost);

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

gboolean destroy_xshore(Bsn_process *p) {
  auto *d = static_cast<Xshore_data *>(bsn_process_user_data(p));
  if (!d) return TRUE;
  utl_input_val_destroy(d->current);
  g_free(d);
  p->data = NULL;
  return TRUE;
}
