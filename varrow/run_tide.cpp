// The "tide" process: the tidal range (m) and period (days) of the basin.
// The period is always the length of the time step at the process's first
// run, and stays that for the life of the instance even when a river later
// shortens the step; a "tidal period" given as a number is read, refused
// with a message and replaced by the step.
#include <cmath>
#include <string>

#include "bsn_cube_query.h"
#include "utl_error.h"
#include "utl_str.h"
#include "varrow_params.h"
#include "varrow_runners.h"

namespace {

constexpr const char *kDomain = "tide";
constexpr const char *kRange = "tidal range";
constexpr const char *kPeriod = "tidal period";

// The labels of a "tide" group.  The range is the tide's amplitude about
// mean sea level: not below 0 (the process's own check, in init_tide) and
// at most 20 m, above the largest tides of any coast.  The period is
// "time step" (a number is read, refused with a message and replaced).
constexpr Varrow_label kLabels[] = {
    varrow_number(kRange, "m", varrow_at_most(20)),
    varrow_text(kPeriod),
};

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
  Varrow_params params(p, t, kLabels);
  data->range = params.number(kRange);
  data->period = -1;
  params.check(data->range >= 0, kRange, "Tidal range positive");
  const char *period = params.text(kPeriod);
  if (period && !is_time_step(period)) {
    double days = 0;
    if (params.check(utl_str_is_number(period, &days) && std::isfinite(days), kPeriod,
                     "must be 'time step'"))
      g_log(NULL, G_LOG_LEVEL_MESSAGE, "The tidal period must be set to 'time step'.  Resetting.");
  }
  return params.done(error);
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
