// The gravity-flow children that share one set-up: "turbidity current" (the
// inflow model on the sediment its parent "failure" lends), and "inflow"
// and "ondrel" (a hyperpycnal river branch lent by their parent "plume",
// run as the inflow or the ondrel model).  All three run on a
// cross-section: the turbidity current does nothing in 3-D, the other two
// nothing outside 2-D.
//
// Mass is reported by the process that carries it.  Every current reports
// the sediment it was given to carry as added, a river record's suspended
// load or the failed mass its parent cut out of the basin (as its flood's
// load), and what it did not leave in the section as lost: what it carried
// off the profile's seaward end or still held in suspension at the end of
// the flood, with what it eroded and did not lay down again.  Added minus
// lost is the change the run made to the cube.  A current of failed
// sediment that could not run (no profile seaward of the failure, a flood
// of no duration) reports nothing, so that its parent puts the cut back.
//
// The model's own result is not the runner's: every run returns error 0.
// Runs that cannot be made (a missing loan, a flow starting too near the
// seaward end, a flood of no finite duration) are skipped with a warning.
//
// The tracing of the set-up and of the failed cell and its flood goes to
// the process's debug log.
#include <math.h>
#include <stdio.h>

#include <string>

#include "bsn_constants.h"
#include "bsn_cube_query.h"
#include "bsn_cube_wide.h"
#include "bsn_hydro.h"
#include "bsn_image.h"
#include "bsn_river.h"
#include "inflow.h"
#include "inflow_varrow_interface.h"
#include "ondrel_varrow_interface.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "utl_units.h"
#include "varrow_params.h"
#include "varrow_runners.h"
#include "varrow_stream.h"

namespace {

constexpr const char *kTurbidityDomain = "turbidity current";
// The kinematic viscosity of water (m^2/s) and the density of sea water
// (kg/m^3) of these currents, whatever the physical constants say.
constexpr double kMuWater = 1.3e-6;
constexpr double kRhoSeaWater = 1028.0;
// Node spacing of the currents' profiles, m.
constexpr double kNodeSpacing = 100.0;
// Time step of the ondrel current, s.
constexpr double kOndrelStep = 3.0;

// The labels of the three groups, as the inflow model names them
// (inflow_labels).  The bed's strength at the surface (sub) and its growth
// with depth (sua) give the depth a current erodes, (shear stress - sub) /
// sua: sua must be above 0, or a current stronger than the bed would erode
// it without end.  A current without drag would neither slow nor drop its
// load; drag coefficients of the sea floor lie near 0.003, entrainment
// constants (E = ea / (eb + Ri)) are small numbers, the grains' friction
// angle a slope short of vertical; channels a few kilometres wide and up to
// thousands long.  The process's own checks (in init_inflow) keep every
// value not below 0; the ranges bound the rest.
constexpr const char *kSua = "sua";
constexpr const char *kSub = "sub";
constexpr const char *kEa = "entrainment constant, ea";
constexpr const char *kEb = "entrainment constant, eb";
constexpr const char *kDrag = "drag coefficient";
constexpr const char *kFriction = "internal friction angle";
constexpr const char *kWidth = "width of channel";
constexpr const char *kLength = "length of channel";
constexpr Varrow_label kLabels[] = {
    varrow_number(kSua, "", varrow_at_most(1e6)),
    varrow_number(kSub, "", varrow_at_most(1e6)),
    varrow_number(kEa, "", varrow_at_most(1)),
    varrow_number(kEb, "", varrow_at_most(10)),
    varrow_number(kDrag, "", varrow_at_most(0.1)),
    varrow_number(kFriction, "degrees", varrow_below(90)),
    varrow_number(kWidth, "m", varrow_at_most(1e5)),
    varrow_number(kLength, "km", varrow_at_most(1e4)),
};

using Hydro = Utl_owned<Bsn_hydro, bsn_hydro_destroy>;

// What print writes to a stream, as one debug message of the domain.
template <class F>
void log_printed(const char *domain, F print) {
  char *text = NULL;
  size_t len = 0;
  FILE *fp = open_memstream(&text, &len);
  if (!fp) return;
  print(fp);
  fclose(fp);
  g_log(domain, G_LOG_LEVEL_DEBUG, "%s", text);
  free(text);
}

// The inflow model's constants of the user data with the river water's
// density; the start of deposition is not used by the model.
Inflow_const inflow_constants(const Inflow_process_data *d, double rho_river_water) {
  Inflow_const c;
  c.e_a = d->e_a;
  c.e_b = d->e_b;
  c.sua = d->sua;
  c.sub = d->sub;
  c.c_drag = d->c_drag;
  c.tan_phi = d->tan_phi;
  c.mu_water = d->mu_water;
  c.rho_river_water = rho_river_water;
  c.rho_sea_water = d->rho_sea_water;
  c.channel_width = d->channel_width;
  c.channel_len = d->channel_length;
  c.dep_start = 0;
  return c;
}

// The river record of the branch "plume" lent to p, and the column of the
// river mouth in *mouth; NULL (after its requirement) when there is no
// branch, no record, or the mouth lies outside the cube.
Bsn_hydro *lent_river(Bsn_process *p, const Bsn_cube *cube, gint32 *mouth) {
  *mouth = bsn_cube_river_mouth_1d(cube);
  auto *this_river = static_cast<Bsn_river *>(bsn_process_use(p, plume_hydro_data_quark()));
  if (!utl_check_requirement(this_river)) return NULL;
  Hydro flow(bsn_river_hydro(this_river));
  if (!utl_check_requirement(flow)) return NULL;
  if (!utl_check_requirement_text(bsn_cube_is_in_domain_id(cube, *mouth),
                                  "bsn_cube_is_in_domain_id(p, ind_start)"))
    return NULL;
  return flow.release();
}

// The mass of a current that was given `load` kg to carry and changed the
// cube by `kept` kg: the load added, and lost what it did not leave in the
// section.
void carried(Bsn_process_info *info, double load, double kept) {
  info->mass_added = load;
  info->mass_lost = load - kept;
}

// A flood that ends: a run of no finite, positive duration is skipped.
bool lasts(const Bsn_hydro *flood, const char *domain) {
  const double days = bsn_hydro_duration(flood);
  if (isfinite(days) && days > 0) return true;
  g_log(domain, G_LOG_LEVEL_WARNING, "a flood of %g days cannot run: skipped", days);
  return false;
}

// The ondrel model's constants of the user data with the river water's
// density, its time step fixed; the start of deposition is 0.
Ondrel_const ondrel_constants(const Inflow_process_data *d, double rho_river_water) {
  Ondrel_const c;
  c.dt = kOndrelStep;
  c.e_a = d->e_a;
  c.e_b = d->e_b;
  c.sua = d->sua;
  c.sub = d->sub;
  c.c_drag = d->c_drag;
  c.rho_river_water = rho_river_water;
  c.rho_sea_water = d->rho_sea_water;
  c.tan_phi = d->tan_phi;
  c.mu_water = d->mu_water;
  c.channel_width = d->channel_width;
  c.channel_len = d->channel_length;
  c.dep_start = 0;
  return c;
}

// The flood of the sediment "failure" lent to p, gathered into one cell
// over a column's area, and in *start the column where it starts: the y
// position of the failed cube's last column over the column spacing.  NULL
// (after the requirement "fail") without a failed cube, and (with a
// warning) for a flood of no finite, positive duration.
Hydro failed_flood(Bsn_process *p, const Bsn_cube *cube,
                   Bsn_hydro *(*flood_from_cell)(const Bsn_cell *, double), gint32 *start) {
  g_log(kTurbidityDomain, G_LOG_LEVEL_MESSAGE, "time             : %f",
        bsn_cube_age_in_years(cube));
  auto *fail = static_cast<Bsn_cube *>(bsn_process_use(p, failure_profile_data_quark()));
  if (!utl_check_requirement(fail) || !utl_check_requirement(bsn_cube_size(fail) > 0))
    return NULL;

  const double y_end = bsn_cube_col_y(fail, bsn_cube_size(fail) - 1);
  const double column = y_end / bsn_cube_y_res(cube);
  *start = isfinite(column) && fabs(column) < G_MAXINT32 ? (gint32)column : -1;
  g_log(kTurbidityDomain, G_LOG_LEVEL_DEBUG, "The turbidity current starts at %ld", (long)*start);

  Utl_owned<Bsn_cell, bsn_cell_destroy> cell(bsn_cube_to_cell(fail, NULL));
  log_printed(kTurbidityDomain, [&](FILE *fp) { bsn_cell_fprint(fp, cell.get()); });
  Hydro flood(flood_from_cell(cell.get(), bsn_cube_x_res(cube) * bsn_cube_y_res(cube)));
  log_printed(kTurbidityDomain, [&](FILE *fp) { bsn_hydro_fprint(fp, flood.get()); });
  if (!lasts(flood.get(), kTurbidityDomain)) return NULL;
  return flood;
}

}  // namespace

gboolean init_inflow(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *d = varrow_user_data_new<Inflow_process_data>(p);
  const char *domain = p->name.c_str();
  g_log(domain, G_LOG_LEVEL_DEBUG, "Trying to initialize inflow!!!");
  Varrow_params params(p, t, kLabels);
  g_log(domain, G_LOG_LEVEL_DEBUG, "Initializing inflow!!!");
  d->sua = params.number(kSua);
  d->sub = params.number(kSub);
  d->e_a = params.number(kEa);
  d->e_b = params.number(kEb);
  d->c_drag = params.number(kDrag);
  const double angle = params.number(kFriction);
  d->tan_phi = tan(angle * UTL_RAD_PER_DEG_15);
  d->mu_water = kMuWater;
  d->rho_sea_water = kRhoSeaWater;
  d->channel_width = params.number(kWidth);
  d->channel_length = params.number(kLength) * UTL_METRES_PER_KM;

  // A value that fails the process's own check is not checked further.
  if (params.check(d->sua >= 0, kSua, "Bottom sediment shear strength positive"))
    params.check(d->sua > 0, kSua, "must be above 0");
  params.check(d->sub >= 0, kSub, "Bottom sediment shear strength gradient positive");
  params.check(d->e_a >= 0, kEa, "Entrainment constant E_a positive");
  params.check(d->e_b >= 0, kEb, "Entrainment constant E_b positive");
  if (params.check(d->c_drag >= 0, kDrag, "Drag coefficient positive"))
    params.check(d->c_drag > 0, kDrag, "must be above 0");
  // Below 90 degrees, the tangent is not below 0 just when the angle is not.
  params.check(angle >= 0, kFriction, "Sediment friction angle positive");
  params.check(d->channel_width >= 0, kWidth, "Channel width positive");
  params.check(d->channel_length >= 0, kLength, "Channel length positive");
  return params.done(error);
}

gboolean destroy_inflow(Bsn_process *p) { return varrow_user_data_destroy<Inflow_process_data>(p); }

Bsn_process_info run_turbidity_inflow(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info = {0, 0, 0};
  const auto *d = varrow_user_data<Inflow_process_data>(p);
  if (!d || bsn_mode_is_3d()) return info;
  gint32 start = 0;
  Hydro flood(failed_flood(p, cube, inflow_flood_from_cell, &start));
  if (!flood) return info;
  // A failed mass runs out in sea water: the water of the flow is the
  // sea's from the start.
  const Inflow_const c = inflow_constants(d, d->rho_sea_water);
  Inflow_mass moved;
  bsn_inflow_with_mass(cube, flood.get(), start, &c, kNodeSpacing, &moved);
  if (moved.chunks > 0)
    carried(&info, bsn_hydro_suspended_load(flood.get()), moved.deposited - moved.eroded);
  return info;
}

Bsn_process_info run_turbidity_ondrel(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info = {0, 0, 0};
  const auto *d = varrow_user_data<Inflow_process_data>(p);
  if (!d || bsn_mode_is_3d()) return info;
  gint32 start = 0;
  Hydro flood(failed_flood(p, cube, ondrel_flood_from_cell, &start));
  if (!flood) return info;
  Ondrel_const c = ondrel_constants(d, d->rho_sea_water);
  Ondrel_bsn_report report;
  bsn_ondrel_with_report(cube, flood.get(), start, &c, kNodeSpacing, &report);
  // The report holds the cube's net change.
  if (!report.skipped && report.n_runs > 0)
    carried(&info, bsn_hydro_suspended_load(flood.get()), report.mass_deposited);
  return info;
}

Bsn_process_info run_plume_hyper_inflow(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info = {0, 0, 0};
  const auto *d = varrow_user_data<Inflow_process_data>(p);
  if (!d || !bsn_mode_is_2d()) return info;
  const Inflow_const c = inflow_constants(d, bsn_rho_fresh_water());

  gint32 mouth = 0;
  Hydro flood(lent_river(p, cube, &mouth));
  if (!flood) return info;
  Inflow_mass moved;
  if (lasts(flood.get(), p->name.c_str()))
    bsn_inflow_with_mass(cube, flood.get(), mouth, &c, kNodeSpacing, &moved);
  carried(&info, bsn_hydro_suspended_load(flood.get()), moved.deposited - moved.eroded);
  return info;
}

Bsn_process_info run_plume_hyper_ondrel(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info = {0, 0, 0};
  const auto *d = varrow_user_data<Inflow_process_data>(p);
  if (!d || !bsn_mode_is_2d()) return info;
  Ondrel_const c = ondrel_constants(d, bsn_rho_fresh_water());

  gint32 mouth = 0;
  Hydro flood(lent_river(p, cube, &mouth));
  if (!flood) return info;
  Ondrel_bsn_report report;
  if (lasts(flood.get(), p->name.c_str()))
    bsn_ondrel_with_report(cube, flood.get(), mouth, &c, kNodeSpacing, &report);
  carried(&info, bsn_hydro_suspended_load(flood.get()), report.mass_deposited);
  return info;
}

gboolean dump_inflow_data(const Bsn_process *p, const Bsn_cube *cube, FILE *fp) {
  const auto *d = varrow_user_data<Inflow_process_data>(p);
  if (!d || !fp) return FALSE;
  const double v[] = {d->sua,      d->sub,           d->e_a,           d->e_b,
                      d->c_drag,   d->tan_phi,       d->mu_water,      d->rho_sea_water,
                      d->channel_width, d->channel_length};
  for (double x : v)
    if (!varrow_stream_put_value(fp, x)) return FALSE;
  GError *error = NULL;
  const gboolean ok = cube && bsn_cube_write(fp, cube, &error) > 0 && !error;
  if (error) g_error_free(error);
  return ok;
}

Bsn_cube *load_inflow_data(Bsn_process *p, FILE *fp) {
  double v[10];
  for (double &x : v)
    if (!varrow_stream_get_value(fp, &x)) return NULL;
  GError *error = NULL;
  Bsn_cube *cube = bsn_cube_read(fp, &error);
  if (error) g_error_free(error);
  if (!cube) return NULL;
  auto *d = varrow_user_data<Inflow_process_data>(p);
  if (!d) d = varrow_user_data_new<Inflow_process_data>(p);
  if (!d) {
    bsn_cube_destroy(cube);
    return NULL;
  }
  d->sua = v[0];
  d->sub = v[1];
  d->e_a = v[2];
  d->e_b = v[3];
  d->c_drag = v[4];
  d->tan_phi = v[5];
  d->mu_water = v[6];
  d->rho_sea_water = v[7];
  d->channel_width = v[8];
  d->channel_length = v[9];
  return cube;
}
