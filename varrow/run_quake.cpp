// The "earthquake" process: the largest ground acceleration of the step.
// Over a step of dt years the quakes are taken as dt / 100 draws of the
// log-normal distribution of the 100-year quake (the mean and the variance
// are those of the underlying normal distribution; the variance is used as
// its standard deviation), and the step keeps the largest: the 100-year law
// to the power dt / 100, drawn exactly also for steps shorter than a
// century (utl_max_log_normal).  A seed of 1 or more repeats the same
// draws run after run; below 1 the generator is seeded from the run's.
#include <memory>

#include "bsn_cube_query.h"
#include "bsn_cube_river.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "utl_rand.h"
#include "varrow_params.h"
#include "varrow_runners.h"

namespace {

constexpr const char *kDomain = "earthquake";
constexpr const char *kMean = "mean acceleration of 100 year quake";
constexpr const char *kVariance = "variance of 100 year quake";
constexpr const char *kSeed = "seed for random number generator";

// The labels of an "earthquake" group.  The mean and the variance are
// those of ln a (a in m/s^2); neither is below 0 (the checks of the
// process's own, in init_quake), and at most 3, a median of 20 m/s^2 (two
// g), beyond any quake recorded.  Any seed: below 1 the run's.
constexpr Varrow_label kLabels[] = {
    varrow_number(kMean, "", varrow_at_most(3)),
    varrow_number(kVariance, "", varrow_at_most(3)),
    varrow_integer(kSeed, varrow_any()),
};

struct Quake_data {
  double last_time = 0;  // years, the cube's age at the last run
  double mean = 0;
  double variance = 0;
  gint32 seed = 0;
  Utl_owned<GRand, g_rand_free> rand;  // made at the first run
};

}  // namespace

gboolean init_quake(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *data = varrow_user_data_new<Quake_data>(p);
  Varrow_params params(p, t, kLabels);
  data->mean = params.number(kMean);
  data->variance = params.number(kVariance);
  data->seed = params.integer(kSeed);
  params.check(data->mean >= 0, kMean, "Magnitude of average earthquake positive");
  params.check(data->variance >= 0, kVariance, "Variance of average earthquake positive");
  return params.done(error);
}

void init_quake_data(Bsn_process *p, Bsn_cube *cube) {
  auto *data = varrow_user_data<Quake_data>(p);
  if (!data) return;
  // Without a seed of its own (below 1) the generator is seeded from the
  // run's (utl_rand.h), so that the run repeats all the same.
  data->rand.reset(data->seed < 1 ? utl_rand_new_from_run()
                                  : g_rand_new_with_seed((guint32)data->seed));
  data->last_time = bsn_cube_age(cube);
}

Bsn_process_info run_quake(Bsn_process *p, Bsn_cube *cube) {
  auto *data = varrow_user_data<Quake_data>(p);
  if (!data) return {0, 0, 0};
  if (!data->rand) init_quake_data(p, cube);

  const double age = bsn_cube_age(cube);
  const double dt = age - data->last_time;
  data->last_time = age;

  // The first run has no step behind it, so no quake.
  const double a =
      dt > 1e-6 ? utl_max_log_normal(data->rand.get(), data->mean, data->variance, dt / 100.)
                : 0;
  bsn_cube_set_quake(cube, a);

  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time         : %f", age);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time step    : %f", dt);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "acceleration : %g", a);
  return {0, 0, 0};
}

gboolean destroy_quake(Bsn_process *p) { return varrow_user_data_destroy<Quake_data>(p); }
