// The "squall" process.
// Storm erosion of the shelf above the wave base, spread over deeper water,
// in sub-steps of "time step" over "duration of squall" at every run.  It
// reads the cube's own wave height, period and length, which no process
// sets: a new cube's 1 m, 1 s and 1 m.
//
// Mass: what the model takes up and does not deposit again is reported as
// lost, what it deposits beyond what it took up as added.
#include <math.h>

#include <algorithm>

#include "bsn_cell_props.h"
#include "bsn_cube_query.h"
#include "squall.h"
#include "utl_error.h"
#include "varrow_error.h"
#include "varrow_params.h"
#include "varrow_runners.h"

namespace {

constexpr const char *kDomain = "squall";
constexpr const char *kTimeStep = "time step";
constexpr const char *kDuration = "duration of squall";
// Sub-steps of one run beyond this would keep a run from ending: a day of
// squall in steps of a tenth of a second.
constexpr double kMostSubSteps = 1e6;

// The labels of a "squall" group: two durations in years ("1d", "0.3y").
constexpr Varrow_label kLabels[] = {
    varrow_time(kTimeStep, varrow_above(0)),
    varrow_time(kDuration, varrow_above(0)),
};

struct Squall_data {
  double duration = 0;   // years of squall per run
  double time_step = 0;  // years per sub-step
};

void log_line(const char *label, double v) { g_log(kDomain, G_LOG_LEVEL_MESSAGE, "%s: %f", label, v); }

}  // namespace

gboolean init_squall(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *d = varrow_user_data_new<Squall_data>(p);
  Varrow_params params(p, t, kLabels);
  d->time_step = params.time(kTimeStep);
  d->duration = params.time(kDuration);
  const double n = d->duration / d->time_step;
  if (n > kMostSubSteps) {
    char *text = g_strdup_printf("%s: %s at a %s of %s are %g sub-steps, more than %g",
                                 kDuration, params.text(kDuration), kTimeStep,
                                 params.text(kTimeStep), n, kMostSubSteps);
    params.check(false, text);
    g_free(text);
  }
  return params.done(error);
}

Bsn_process_info run_squall(Bsn_process *p, Bsn_cube *cube) {
  auto *d = varrow_user_data<Squall_data>(p);
  if (!d) return {0, 0, 0};
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "squall            : %s", "start");
  log_line("time              ", bsn_cube_age_in_years(cube));
  log_line("time step         ", d->time_step);
  log_line("no. of time steps ", d->duration / d->time_step);
  log_line("wave height       ", bsn_cube_wave_height(cube));
  log_line("wave length       ", bsn_cube_wave_length(cube));
  log_line("wave period       ", bsn_cube_wave_period(cube));

  Bsn_cell *lost = bsn_cell_new_env();
  Bsn_cell *added = bsn_cell_new_env();
  // The columns' change of sediment mass, kg/m^2, as the model weighs it.
  double change = 0;
  double t = 0;
  double step = d->time_step;
  do {
    if (t + step > d->duration) step = d->duration - t;
    if (!squall(cube, step, lost, added, &change)) break;
    t += step;
  } while (t < d->duration);

  const double area = bsn_cube_x_res(cube) * bsn_cube_y_res(cube);
  const Bsn_process_info info = {bsn_cell_sediment_mass(added) * area,
                                 bsn_cell_sediment_mass(lost) * area, 0};
  bsn_cell_destroy(lost);
  bsn_cell_destroy(added);
  log_line("mass balance (kg) ", change * area - info.mass_added + info.mass_lost);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "squall            : %s", "done");
  return info;
}

gboolean destroy_squall(Bsn_process *p) { return varrow_user_data_destroy<Squall_data>(p); }
