// The "bioturbation" process.
// Mixing of the top of every column by burrowing animals (the bioturbation
// model), by diffusion or by conveyor:
//   "bioturbation model"     DIFFUSION or CONVEYOR, any case; required
//   "depth of bioturbation"  input value, m; required
//   "diffusion coefficient"  input value, cm^2/y; required for DIFFUSION
//   "conveyor rate"          input value, cm/d; required for CONVEYOR
// The values are evaluated at the cube's age at every run; the mixing lasts
// the cube's time step.  A column whose mix is refused is left as it was
// and named in a warning.  The command line's bioturbation options are not
// read here.
#include <memory>

#include "bio_bsn_interface.h"
#include "bsn_cube_query.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "utl_input_val.h"
#include "utl_units.h"
#include "varrow_params.h"
#include "varrow_runners.h"

namespace {

constexpr const char *kDomain = "bioturbation";
// cm^2/y to m^2/s, cm/d to m/s.
constexpr double kCm2 = 1e-4, kCm = 0.01;

using Input_val = Utl_owned<Utl_input_val, utl_input_val_destroy>;

struct Bio_data {
  Input_val k;      // diffusion coefficient, cm^2/y
  Input_val r;      // conveyor rate, cm/d
  Input_val depth;  // depth of bioturbation, m
  gint32 model = BIO_MODEL_NOT_SET;
};

// The labels of a "bioturbation" group.  The rates are mixing rates, so
// they cannot be negative; a depth of 0 mixes nothing.
constexpr Varrow_label kLabels[] = {
    varrow_text("bioturbation model"),
    varrow_input_value("depth of bioturbation", "m", varrow_at_least(0)),
    varrow_optional(varrow_input_value("diffusion coefficient", "cm^2/y", varrow_at_least(0))),
    varrow_optional(varrow_input_value("conveyor rate", "cm/d", varrow_at_least(0))),
};

}  // namespace

gboolean bio_init(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *d = varrow_user_data_new<Bio_data>(p);
  Varrow_params params(p, t, kLabels);
  const char *model = params.text("bioturbation model");
  if (model && g_ascii_strcasecmp(model, "DIFFUSION") == 0) {
    d->model = BIO_MODEL_DIFFUSION;
    params.require("diffusion coefficient");
  } else if (model && g_ascii_strcasecmp(model, "CONVEYOR") == 0) {
    d->model = BIO_MODEL_CONVEYOR;
    params.require("conveyor rate");
  } else if (model) {
    g_set_error(error, BIO_ERROR, BIO_ERROR_BAD_MODEL,
                "invalid bioturbation model (diffusion or conveyor): %s", model);
    return FALSE;
  }
  if (!params.done(error)) return FALSE;
  d->depth.reset(params.input_value("depth of bioturbation"));
  d->k.reset(params.input_value("diffusion coefficient"));
  d->r.reset(params.input_value("conveyor rate"));
  return TRUE;
}

Bsn_process_info bio_run(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info = {0, 0, 0};
  auto *d = varrow_user_data<Bio_data>(p);
  if (!d || !cube) return info;
  const double t = bsn_cube_age_in_years(cube);
  const double dt = bsn_cube_time_step_in_seconds(cube);
  const double depth = varrow_input_value_at(kDomain, "depth of bioturbation", d->depth.get(), t);
  double rate = 0;
  switch (d->model) {
    case BIO_MODEL_DIFFUSION:
      rate = varrow_input_value_at(kDomain, "diffusion coefficient", d->k.get(), t) * kCm2 /
             UTL_SECONDS_PER_YEAR;
      break;
    case BIO_MODEL_CONVEYOR:
      rate = varrow_input_value_at(kDomain, "conveyor rate", d->r.get(), t) * kCm /
             UTL_SECONDS_PER_DAY;
      break;
    default:
      utl_mark_unreachable();
      return info;
  }

  // Without a positive rate, depth and step nothing mixes: a rate or depth
  // of 0 is valid input (and so is a distribution's draw below it), which
  // the warning names.
  if (!(rate > 0 && depth > 0 && dt > 0)) {
    g_log(kDomain, G_LOG_LEVEL_WARNING,
          "no column is mixed at a rate of %g, a depth of %g m and a step of %g s", rate, depth,
          dt);
    return info;
  }

  const gint64 n = bsn_cube_size(cube);
  for (gint64 id = 0; id < n; ++id) {
    GError *error = NULL;
    if (!bsn_column_bioturbate(bsn_cube_col(cube, id), d->model, depth, rate, dt, &error)) {
      g_log(kDomain, G_LOG_LEVEL_WARNING, "column %" G_GINT64_FORMAT " left as it was: %s", id,
            error ? error->message : "not mixed");
      g_clear_error(&error);
    }
  }
  return info;
}

gboolean bio_destroy(Bsn_process *p) { return varrow_user_data_destroy<Bio_data>(p); }
