// The "debris flow" process.
// A Bingham-plastic debris flow of the sediment that a slope failure
// released, lent by its parent "failure" for one run: the failed mass runs
// down the sea floor (debrix) and is laid down where the flow stops.
//
// The flow's yield strength and viscosity are those of the failed sediment
// itself: the model takes a kinematic viscosity, the sediment's dynamic one
// over its density.  The group's "yield strength" and "kinematic viscosity"
// are checked but not used.  The deposit keeps the flow's shape and holds
// exactly the failed mass, reported added: the flow stops when its front
// reaches the section's end, so none of it leaves the section.  When the
// model fails, or leaves no deposit, the failed sediment goes back where it
// came from (also reported added) with a warning.
#include "run_debris_flow.h"

#include <cmath>
#include <memory>
#include <vector>

#include "bsn_cell_props.h"
#include "bsn_cube_query.h"
#include "bsn_cube_wide.h"
#include "bsn_image.h"
#include "debrix.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "utl_units.h"
#include "varrow_params.h"
#include "varrow_runners.h"
#include "varrow_stream.h"

namespace {

constexpr char kDomain[] = "debris flow";

constexpr const char *kYield = "yield strength";
constexpr const char *kViscosity = "kinematic viscosity";
constexpr const char *kArtificial = "artificial viscosity";
constexpr const char *kTimeStep = "time step";
constexpr const char *kRunTime = "maximum run time";
// The most time steps a flow may take, its run time over its step: enough
// for a day's run at a step of a millisecond.
constexpr double kMostSteps = 1e8;

// The labels of a "debris flow" group.  Debris flows are from a few
// pascals to some tens of kilopascals strong and from a hundredth to some
// square metres a second viscous; the smoothing coefficient is stable up to
// 0.5 and is at most 1; the model steps explicitly in fractions of a
// second, and a submarine flow runs out in minutes to hours, at most a
// day.  The process's own checks (in init_debris_flow) keep the strength
// and the viscosities not below 0 and the step and the run time above 0.
constexpr Varrow_label kLabels[] = {
    varrow_number(kYield, "Pa", varrow_at_most(1e6)),
    varrow_number(kViscosity, "m^2/s", varrow_at_most(100)),
    varrow_number(kArtificial, "", varrow_at_most(1)),
    varrow_number(kTimeStep, "s", varrow_at_most(60)),
    varrow_number(kRunTime, "min", varrow_at_most(1440)),
};

// The user data of a "debris flow" instance.
struct Debris_flow_data {
  double yield_strength;        // Pa
  double kinematic_viscosity;   // m^2/s
  double artificial_viscosity;  // dimensionless
  double time_step;             // s
  double max_run_time;          // minutes
  gpointer spare;
};

using Vec = Utl_owned<Pos_vec, destroyPosVec>;
using Cell = Utl_owned<Bsn_cell, bsn_cell_destroy>;

void log_runout(const char *runout, const char *head, const char *drop) {
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "runout length  : %s", runout);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "head start     : %s", head);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "drop           : %s", drop);
}

// Puts the failed sediment back where it came from; its mass, kg.
double put_back(Bsn_cube *cube, const Bsn_cube *failed, const char *why) {
  g_log(kDomain, G_LOG_LEVEL_WARNING, "%s: the failed sediment is put back", why);
  bsn_cube_add(cube, failed);
  return bsn_cube_sediment_mass(failed);
}

}  // namespace

Debrix_const debris_flow_constants(const Bsn_cell *flow, double art_viscosity, double dt,
                                   double max_time) {
  const double density = bsn_cell_density(flow);
  return {bsn_cell_bulk_yield_strength(flow),
          density > 0. ? bsn_cell_bulk_dynamic_viscosity(flow) / density : 0.,
          art_viscosity,
          density,
          dt,
          max_time};
}

gboolean init_debris_flow(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *d = varrow_user_data_new<Debris_flow_data>(p);
  Varrow_params params(p, t, kLabels);
  d->yield_strength = params.number(kYield);
  d->kinematic_viscosity = params.number(kViscosity);
  d->artificial_viscosity = params.number(kArtificial);
  d->time_step = params.number(kTimeStep);
  d->max_run_time = params.number(kRunTime);
  params.check(d->yield_strength >= 0, kYield, "Yield strength positive");
  params.check(d->kinematic_viscosity >= 0, kViscosity, "Viscosity positive");
  params.check(d->artificial_viscosity >= 0, kArtificial, "Numerical viscosity positive");
  const bool step = params.check(d->time_step > 0, kTimeStep, "Time step positive");
  if (params.check(d->max_run_time > 0, kRunTime, "Maximum run time positive") && step) {
    Utl_owned_str rule(g_strdup_printf("must take at most %g time steps of %g s", kMostSteps,
                                       d->time_step));
    params.check(d->max_run_time * UTL_SECONDS_PER_MINUTE / d->time_step <= kMostSteps, kRunTime,
                 rule.get());
  }
  return params.done(error);
}

Bsn_process_info run_debris_flow(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info = {0, 0, 0};
  auto *d = varrow_user_data<Debris_flow_data>(p);
  auto *failed = static_cast<Bsn_cube *>(bsn_process_use(p, failure_profile_data_quark()));
  if (!d || !failed || !bsn_cube_is_1d(cube)) return info;

  const gint32 n = bsn_cube_n_y(cube);
  const gint32 m = bsn_cube_n_y(failed);
  const double dy = bsn_cube_y_res(cube);
  const double area = bsn_cube_x_res(cube) * dy;

  Vec bathymetry(createPosVec(n));
  for (gint32 i = 0; i < n; ++i) {
    bathymetry->x[i] = bsn_cube_col_y(cube, i);
    bathymetry->y[i] = bsn_cube_water_depth(cube, 0, i);
  }
  // The flow: the failed columns without the two ends, each as thick as
  // their mean.
  const gint32 nodes = m > 2 ? m - 2 : 0;
  Vec flow(createPosVec(nodes));
  double mean = 0.;
  for (gint32 k = 1; k <= nodes; ++k) mean += bsn_cube_thickness(failed, 0, k);
  if (nodes > 0) mean /= nodes;
  for (gint32 k = 0; k < nodes; ++k) {
    flow->x[k] = bsn_cube_col_y(failed, k + 1);
    flow->y[k] = mean;
  }
  const double head_start = nodes > 0 ? flow->x[nodes - 1] : 0.;

  // All the failed sediment in one cell, copied from the columns' tops.
  Cell all(bsn_cell_new_env());
  Cell part(bsn_cell_new_env());
  for (gint32 k = 0; k < m; ++k) {
    const Bsn_column *col = bsn_cube_col(failed, k);
    bsn_column_top(col, bsn_column_thickness(col), part.get());
    bsn_cell_add(all.get(), part.get());
  }
  const Debrix_const consts =
      debris_flow_constants(all.get(), d->artificial_viscosity, d->time_step, d->max_run_time);

  std::vector<double> deposit(static_cast<size_t>(n));
  const double *ran = debrix(bathymetry.get(), flow.get(), &consts, deposit.data());
  const double mass = bsn_cube_sediment_mass(failed);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time           : %f", bsn_cube_age(cube));
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "mass           : %f", mass);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "viscosity      : %f", consts.viscosity);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "yield strength : %f", consts.yield_strength);

  if (!ran) {
    log_runout("-999", "-999", "-999");
    info.mass_added = put_back(cube, failed, "The debris flow model failed");
    return info;
  }

  bsn_cell_set_facies(all.get(), BSN_FACIES_DEBRIS_FLOW);
  bsn_cell_set_age(all.get(), bsn_cube_age(cube));
  bsn_cell_set_pressure(all.get(), 0.);

  // The flow's thickness profile, scaled so that the deposit weighs what
  // the flow carried.
  double total = 0.;
  gint32 first = -1, last = -1;
  for (gint32 i = 0; i < n; ++i)
    if (deposit[i] > 0.) {
      total += deposit[i];
      if (first < 0) first = i;
      last = i;
    }
  const double per_metre = bsn_cell_size(all.get()) > 0.
                               ? bsn_cell_sediment_mass(all.get()) / bsn_cell_size(all.get()) * area
                               : 0.;
  const double scale = total > 0. && per_metre > 0. ? mass / (total * per_metre) : 0.;
  if (scale > 0.) {
    for (gint32 i = first; i <= last; ++i) {
      if (!(deposit[i] > 0.)) continue;
      bsn_cell_copy(part.get(), all.get());
      bsn_cell_resize(part.get(), deposit[i] * scale);
      bsn_column_add_cell(bsn_cube_col(cube, i), part.get());
      info.mass_added += bsn_cell_sediment_mass(part.get()) * area;
    }
  } else {
    utl_mark_unreachable();
    utl_mark_unreachable();
    first = n - 1;
    last = 0;
  }

  char runout[G_ASCII_DTOSTR_BUF_SIZE], head[G_ASCII_DTOSTR_BUF_SIZE],
      drop[G_ASCII_DTOSTR_BUF_SIZE];
  g_snprintf(runout, sizeof runout, "%f", dy * last - head_start);
  g_snprintf(head, sizeof head, "%f", head_start);
  g_snprintf(drop, sizeof drop, "%f",
             bsn_cube_water_depth(cube, 0, last) - bsn_cube_water_depth(cube, 0, first));
  log_runout(runout, head, drop);
  if (!(scale > 0.)) info.mass_added = put_back(cube, failed, "The debris flow left no deposit");
  return info;
}

gboolean destroy_debris_flow(Bsn_process *p) {
  return varrow_user_data_destroy<Debris_flow_data>(p);
}

gboolean dump_debris_flow_data(const Bsn_process *p, const Bsn_cube *cube, FILE *fp) {
  const auto *d = varrow_user_data<Debris_flow_data>(p);
  if (!d || !cube) return FALSE;
  if (!(varrow_stream_put_value(fp, d->yield_strength) &&
        varrow_stream_put_value(fp, d->kinematic_viscosity) &&
        varrow_stream_put_value(fp, d->artificial_viscosity) &&
        varrow_stream_put_value(fp, d->time_step) && varrow_stream_put_value(fp, d->max_run_time)))
    return FALSE;
  GError *error = NULL;
  bsn_cube_write(fp, cube, &error);
  const gboolean ok = error == NULL;
  g_clear_error(&error);
  return ok;
}

gboolean load_debris_flow_data(Bsn_process *p, Bsn_cube **cube, FILE *fp) {
  if (!cube) return FALSE;
  Debris_flow_data v{};
  if (!(varrow_stream_get_value(fp, &v.yield_strength) &&
        varrow_stream_get_value(fp, &v.kinematic_viscosity) &&
        varrow_stream_get_value(fp, &v.artificial_viscosity) &&
        varrow_stream_get_value(fp, &v.time_step) && varrow_stream_get_value(fp, &v.max_run_time)))
    return FALSE;
  GError *error = NULL;
  Bsn_cube *c = bsn_cube_read(fp, &error);
  g_clear_error(&error);
  if (!c) return FALSE;
  auto *d = varrow_user_data<Debris_flow_data>(p);
  if (!d) d = varrow_user_data_new<Debris_flow_data>(p);
  if (!d) {
    bsn_cube_destroy(c);
    return FALSE;
  }
  *d = v;
  *cube = c;
  return TRUE;
}
