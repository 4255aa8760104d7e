// The "tide" process: the tidal range (m) and period (days) of the basin.
// The period is always the length of the time step at the process's first
// run, and stays that for the life of the instance even when a river later
// shortens the step; a "tidal period" given as a number is read, refused
// with a message and replaced by the step.
#include <string>

#include "bsn_cube_query.h"
#include "utl_error.h"
#include "varrow_error.h"
#include "varrow_params.h"
#include "varrow_runners.h"

namespace {

constexpr const char *kDomain = "tide";
constexpr const char *kRange = "tidal range";
constexpr const char *kPeriod = "tidal period";

struct Tide_data {
  double range = 0;    // m
  double period = -1;  // days; below 0 until the first run takes the step
};

// "time step" in any case.  The key-value syntax drops the blanks of an
// unquoted value, so "timestep" is the same word.
bool is_time_step(const char *text) {
  std::string word;
  for (const char *c = text; *c; ++c)
    if (!g_ascii_isspace(*c)) word += g_ascii_tolower(*c);
  return word == "timestep";
}

}  // namespace

gboolean init_tide(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *data = varrow_user_data_new<Tide_data>(p);
  const char *labels[] = {kRange, kPeriod, NULL};
  GError *e = NULL;
  if (utl_symbol_table_require_labels(t, labels, &e)) {
    data->range = varrow_param_number(kRange, utl_symbol_table_lookup(t, kRange), &e);
    const char *period = utl_symbol_table_lookup(t, kPeriod);
    if (!e && !is_time_step(period)) {
      varrow_param_number(kPeriod, period, &e);
      if (!e)
        g_log(NULL, G_LOG_LEVEL_MESSAGE,
              "The tidal period must be set to 'time step'.  Resetting.");
    }
  }
  data->period = -1;
  char **failed = NULL;
  utl_check_to_s(data->range >= 0, "Tidal range positive", &failed);
  varrow_raise_failed_checks(failed, &e);
  return varrow_init_done(e, error);
}

Bsn_process_info run_tide(Bsn_process *p, Bsn_cube *cube) {
  auto *data = varrow_user_data<Tide_data>(p);
  if (!data) return {0, 0, 0};
  if (data->period < 0) data->period = bsn_cube_time_step_in_days(cube);
  bsn_cube_set_tidal_range(cube, data->range);
  bsn_cube_set_tidal_period(cube, data->period);

  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time         : %f", bsn_cube_age(cube));
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "tidal range  : %f", data->range);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "tidal period : %f", data->period);
  return {0, 0, 0};
}

gboolean destroy_tide(Bsn_process *p) { return varrow_user_data_destroy<Tide_data>(p); }
