// The "hypopycnal plume" process.
// The hypopycnal plume of the river that its parent "plume" lends: the
// plume model (plume3d_map, plume_map_turn) gives the deposition rate of
// every suspended grain around the mouth, on a grid of 2 n_x by 2 n_y
// cells centred on it; the rates times the step become cells of sediment
// that go into the river's suspended-sediment grid.  The columns are left
// alone: "bbl" rains the suspension onto them later in the step.
//
// The deposit is centred on the mouth: the grids' middle cells (n_x, n_y),
// about which the plume turns into the river's direction, lie over the
// mouth column and sit at coordinate (0, 0), where the plume starts.
//
// A section (2-D) is one row of columns: the plume runs up it and spreads
// beyond its width on both hands.  Its deposit is laid out on rows of the
// section's width across the whole plume and summed into the mouth's row,
// so that the section receives all of it, as a section receives the
// river's whole supply.
//
// Plumes are kept for the rivers they were computed for: a river whose
// concentrations, discharge, velocity, width and depth, with the current,
// are exactly those of a kept plume takes its deposition rates again,
// times the present step, so that a seasonal river runs the model once
// for each of its records.  The rates are kept as the model maps them,
// before they are turned into the river's direction, and turned afresh
// every step: the model reads the direction only to turn its output, so
// that one plume serves a river whatever its direction, as a mouth that
// moves needs none of its own, the deposit lying relative to the mouth.
// The last 16 distinct rivers' plumes are kept, the one unused longest
// making room for a new one; a failed plume is never kept.
//
// Only the cells under the plume are written, in the rates and in the
// suspension, not the whole of grids of 2 n_x by 2 n_y cells.
//
// Mass: added is the river's suspended supply of the step, its suspended
// flux times the step; lost is what of it did not reach suspension (a
// failed plume, a grain thinner than the plume takes, sediment turned off
// the grid), so that added minus lost is exactly what suspension gained.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bsn_cell.h"
#include "bsn_cell_grid.h"
#include "bsn_cell_props.h"
#include "bsn_cube_query.h"
#include "bsn_river.h"
#include "bsn_sediment_props.h"
#include "plume_entry.h"
#include "utl_dbl_grid.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "utl_input_val.h"
#include "utl_units.h"
#include "varrow_params.h"
#include "varrow_runners.h"

namespace {

constexpr const char *conc_label = "background ocean concentration";
constexpr const char *current_label = "velocity of coastal current";
constexpr const char *width_label = "maximum plume width";
constexpr const char *ndx_label = "number of grid nodes in cross-shore";
constexpr const char *ndy_label = "number of grid nodes in river mouth";

// The labels of a "hypopycnal plume" group.  The plume model refuses a
// current faster than 3 m/s either way and a background concentration
// above the river's own (which only the river's record tells); a
// background above 10 kg/m^3 is fluid mud, not sea water.  The widest
// plumes of the great rivers span some hundreds of kilometres.  The
// process's own checks (in init_plume_hypo) keep the concentration not
// below 0, the width and the node counts above 0, and the nodes across the
// mouth odd, from 3 to 21, as the model's grid takes them.  The current is
// required in 3-D only.
constexpr Varrow_label kLabels[] = {
    varrow_number(conc_label, "kg/m^3", varrow_at_most(10)),
    varrow_optional(varrow_input_value(current_label, "m/s", varrow_between(-3, 3))),
    varrow_number(width_label, "km", varrow_at_most(1000)),
    varrow_integer(ndx_label, varrow_at_most(100)),
    varrow_integer(ndy_label, varrow_any()),
};

// A current weaker than this (but not still) is taken at this speed, m/s.
constexpr double min_current = 0.05;
// The nodes across the mouth that the plume model accepts: odd, 3 to 21.
constexpr gint min_ndy = 3, max_ndy = 21;
// The trace of the direction the plume is given.
constexpr int direction_trace_line = 204;
// The plumes kept, of as many distinct rivers.
constexpr size_t max_kept_plumes = 16;

void free_grid(Utl_dbl_grid *g) { utl_grid_destroy(g, TRUE); }
using Grid = Utl_owned<Utl_dbl_grid, free_grid>;

// A plume kept for the river it was computed for: the inputs its rates
// depend on (the key: the river's concentrations, discharge, velocity,
// width, depth and angle, and the current) and its rates, not yet turned
// into the river's direction (a section's summed into the mouth's row).
struct Kept_plume {
  std::vector<double> key;
  Plume_map map;
  guint64 last_use = 0;
};

// The user data of a "hypopycnal plume" instance.  The work grids are made
// on the first run, for the cube of that run.
struct Plume_hypo_data {
  Utl_owned<Utl_input_val, utl_input_val_destroy> current_velocity;  // m/s, at the age in years
  double ocean_conc = 0;                                             // kg/m^3
  double width = 0;                                                  // m
  gint32 ndx = 0;
  gint32 ndy = 0;
  gint32 spare = 0;

  // The plumes kept, at most max_kept_plumes, and the count of the runs
  // that used one, the clock of their last use.
  std::vector<Kept_plume> kept;
  guint64 uses = 0;
  std::vector<double> key;  // this run's

  Utl_owned<Plume_grid, destroy_plume_data> plume_grid;
  // The deposition rates of this run, m/day, one grid per plume grain (2 n_x
  // by 2 n_y, metres from the mouth, indexed like the suspension's block):
  // the kept plume turned.  They hold 0 outside rate_box.
  std::vector<Grid> rates;
  std::vector<Utl_dbl_grid *> rate_grids;
  Plume_box rate_box;
  // A section's plume across its whole width: the cells of 2 half_rows + 1
  // rows of the section's width, the middle one over the section, and the
  // plume mapped onto them.
  Grid across;
  Plume_map across_map;
  gint half_rows = -1;

  // The plume grains (the environment's types but bed load), room for one
  // river's concentrations and one cell's amounts per type, and the cell
  // of one deposit.
  std::vector<Plume_sediment> grains;
  std::vector<double> conc;
  std::vector<double> model_conc;  // the copy that the model may change
  std::vector<double> amounts;
  // Per plume grain, the metres of fresh deposit that hold the sediment of
  // one metre of the model's: the model lays its kilograms at the saturated
  // density, the cube's cells hold them as grains at the dry density.
  std::vector<double> to_deposit;
  Utl_owned<Bsn_cell, bsn_cell_destroy> cell;
};

// The first run: the grains and the grids.
void set_up(Plume_hypo_data *d, const Bsn_cube *cube, const char *domain) {
  const gint n_types = bsn_sediment_env_n_types();
  const gint n_grains = n_types - 1;
  const gint n_x = bsn_cube_n_x(cube), n_y = bsn_cube_n_y(cube);
  const double dx = bsn_cube_x_res(cube), dy = bsn_cube_y_res(cube);

  for (gint k = 1; k < n_types; ++k) {
    const Bsn_type *t = bsn_sediment_type(NULL, k);
    d->grains.push_back({bsn_type_lambda_in_per_seconds(t), bsn_type_rho_sat(t),
                         bsn_type_grain_size(t), bsn_type_diff_coef(t)});
    d->to_deposit.push_back(bsn_type_rho_sat(t) / bsn_type_rho_dry(t));
  }
  d->conc.assign(n_grains, 0);
  d->model_conc.assign(n_grains, 0);
  d->amounts.assign(n_types, 0);
  d->key.assign((size_t)n_grains + 6, 0);
  d->kept.reserve(max_kept_plumes);
  d->cell.reset(bsn_cell_new(n_types));

  // Cell (n_x, n_y) lies over the mouth and at coordinate (0, 0).  A section
  // (2-D, n_x = 1) has its mouth in the second of its two rows.
  for (gint k = 0; k < n_grains; ++k) {
    g_log(domain, G_LOG_LEVEL_DEBUG, "Creating grid for grain type %d", k);
    Utl_dbl_grid *g = utl_grid_malloc(2 * (gint64)n_x, 2 * (gint64)n_y, sizeof(double));
    utl_dbl_grid_set(g, 0);
    g_log(domain, G_LOG_LEVEL_DEBUG, "Setting x values");
    utl_grid_set_x_lin(g, -n_x * dx, dx);
    g_log(domain, G_LOG_LEVEL_DEBUG, "Setting y values");
    utl_grid_set_y_lin(g, -n_y * dy, dy);
    d->rates.emplace_back(g);
    d->rate_grids.push_back(g);
  }
  d->plume_grid.reset(new Plume_grid());
  plume_data_init(d->plume_grid.get());
}

// A section's cells across the plume of a river b0 wide (m): rows of dx
// reaching past half the plume's width plus b0.  The plume's own grid
// reaches at most one node spacing (b0 / ndy, ndy >= 3) past half its width,
// and its outer nodes half a spacing more, so no deposit falls outside.
// The grid is made anew only when the count of rows changes.
void set_up_across(Plume_hypo_data *d, const Bsn_cube *cube, double b0) {
  const double dx = bsn_cube_x_res(cube), dy = bsn_cube_y_res(cube);
  const gint half_rows = (gint)std::ceil((d->width / 2 + std::fabs(b0)) / dx);
  if (half_rows == d->half_rows) return;
  const gint n_y = bsn_cube_n_y(cube);
  Utl_dbl_grid *g = utl_grid_malloc(2 * (gint64)half_rows + 1, 2 * (gint64)n_y, sizeof(double));
  utl_grid_set_x_lin(g, -half_rows * dx, dx);
  utl_grid_set_y_lin(g, -n_y * dy, dy);
  d->across.reset(g);
  d->half_rows = half_rows;
}

// The section's plume summed across into the mouth's row (the second of
// the two rows of the rates): the mass of every grain stays.
void sum_across(const Plume_map &across, Plume_map *map) {
  const Plume_box from = across.box;
  map->n_grains = across.n_grains;
  map->mapped = across.mapped;
  map->box = from.n_cells() > 0 ? Plume_box{1, from.j0, 1, from.n_j} : Plume_box{};
  map->values.assign((size_t)(map->n_grains * map->box.n_cells()), 0.);
  if (from.n_cells() == 0) return;
  for (gint g = 0; g < map->n_grains; ++g) {
    const double *a = across.grain(g);
    double *r = map->grain(g);
    for (gint b = 0; b < from.n_j; ++b) {
      double sum = 0;
      for (gint i = 0; i < from.n_i; ++i) sum += a[(gint64)i * from.n_j + b];
      r[b] = sum;
    }
  }
}

// The kept plume of this run's key, or NULL.
Kept_plume *find_kept(Plume_hypo_data *d) {
  for (Kept_plume &k : d->kept)
    if (k.key == d->key) return &k;
  return nullptr;
}

// Where a new plume goes: a new place while there is room, else the place
// of the plume unused longest.
Kept_plume *room_for_new(Plume_hypo_data *d) {
  if (d->kept.size() < max_kept_plumes) return &d->kept.emplace_back();
  return &*std::min_element(d->kept.begin(), d->kept.end(),
                            [](const Kept_plume &a, const Kept_plume &b) {
                              return a.last_use < b.last_use;
                            });
}

// The plume of river now in the current vo, computed and kept; NULL when
// the model fails.
Kept_plume *compute_plume(Plume_hypo_data *d, const Bsn_cube *cube, const Plume_river &now,
                          double vo) {
  const bool section = bsn_mode_is_2d();
  const gint n_grains = (gint)d->grains.size();
  if (section) set_up_across(d, cube, now.b0);
  // The model changes the river it is given: it gets a copy of its own.
  std::copy(d->conc.begin(), d->conc.end(), d->model_conc.begin());
  Plume_river model_river = now;
  model_river.conc = d->model_conc.data();
  Plume_enviro env{vo, d->ocean_conc, d->width, d->ndx, d->ndy};
  Kept_plume *k = room_for_new(d);
  // A section's plume goes onto its rows, then into the mouth's row.
  Plume_map *target = section ? &d->across_map : &k->map;
  const Utl_dbl_grid *frame = section ? d->across.get() : d->rate_grids[0];
  if (!plume3d_map(&env, &model_river, n_grains, d->grains.data(), frame, d->plume_grid.get(),
                   target)) {
    // A place of its own that holds no plume is given up.
    if (k->key.empty()) d->kept.pop_back();
    return nullptr;
  }
  if (section) sum_across(d->across_map, &k->map);
  k->key = d->key;
  return k;
}

// This run's rates: the kept plume turned into the river's direction, the
// last run's cleared.
void set_rates(Plume_hypo_data *d, const Kept_plume *k, double rma_dir) {
  const Plume_box old = d->rate_box;
  for (Utl_dbl_grid *g : d->rate_grids) {
    double *v = utl_dbl_grid_data_start(g);
    const gint64 n_y = utl_grid_n_y(g);
    for (gint i = old.i0; i < old.i0 + old.n_i; ++i)
      std::fill_n(v + i * n_y + old.j0, old.n_j, 0.);
  }
  d->rate_box = Plume_box{};
  if (k) plume_map_turn(&k->map, rma_dir, d->rate_grids.data(), &d->rate_box);
}

// Adds the deposit of the step, the rates times the step (days), cell by
// cell with the plume's facies, to the suspension's cells at the same
// places of the block, under the plume only.  Returns the grains it added,
// kg per square metre of a cell: suspended cells are fresh (uncompacted),
// so a cell added to one adds its own grains exactly.
double add_deposit(Plume_hypo_data *d, Bsn_cell_grid *suspension, double days) {
  if (d->rate_grids.empty()) return 0;
  const gint64 n_x = utl_grid_n_x(d->rate_grids[0]), n_y = utl_grid_n_y(d->rate_grids[0]);
  if (!utl_check_requirement_text(utl_grid_n_x(suspension) == n_x &&
                                      utl_grid_n_y(suspension) == n_y,
                                  "utl_grid_is_compatible(g_1, g_2)"))
    return 0;
  Bsn_cell **cells = static_cast<Bsn_cell **>(utl_grid_data_start(suspension));
  double added = 0;
  Bsn_cell *cell = d->cell.get();
  const Plume_box box = d->rate_box;
  const gint n_grains = (gint)d->rate_grids.size();
  for (gint i = box.i0; i < box.i0 + box.n_i; ++i)
    for (gint j = box.j0; j < box.j0 + box.n_j; ++j) {
      const gint64 c = i * n_y + j;
      bsn_cell_clear(cell);
      bsn_cell_set_facies(cell, BSN_FACIES_PLUME);
      d->amounts[0] = 0;
      for (gint k = 0; k < n_grains; ++k)
        d->amounts[k + 1] = utl_dbl_grid_data_start(d->rate_grids[k])[c] * days * d->to_deposit[k];
      bsn_cell_add_amount(cell, d->amounts.data());
      added += bsn_cell_sediment_mass(cell);
      bsn_cell_add(cells[c], cell);
    }
  return added;
}

}  // namespace

gboolean compare_river(const Plume_river *a, const Plume_river *b, gint n) {
  for (gint k = 0; k < n; ++k)
    if (a->conc[k] != b->conc[k]) return FALSE;
  return a->q == b->q && a->u0 == b->u0 && a->b0 == b->b0 && a->d0 == b->d0 &&
         a->rma_dir == b->rma_dir && a->rma == b->rma;
}

Plume_river *copy_river(Plume_river *dest, const Plume_river *src, gint n) {
  std::copy_n(src->conc, n, dest->conc);
  double *conc = dest->conc;
  *dest = *src;
  dest->conc = conc;
  return dest;
}

gboolean init_plume_hypo(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  Plume_hypo_data *d = varrow_user_data_new<Plume_hypo_data>(p);
  Varrow_params params(p, t, kLabels);
  const gboolean is_2d = bsn_mode_is_2d();
  // A section has no coastal current: its plume runs in still water,
  // whatever the group gives (which is checked all the same).
  if (!is_2d) params.require(current_label);
  d->ocean_conc = params.number(conc_label);
  d->width = params.number(width_label) * UTL_METRES_PER_KM;
  d->ndx = params.integer(ndx_label);
  d->ndy = params.integer(ndy_label);
  d->current_velocity.reset(params.input_value(current_label));
  params.check(d->ocean_conc >= 0, conc_label, "Ocean concentration positive");
  params.check(d->width > 0, width_label, "Plume width positive");
  params.check(d->ndx > 0, ndx_label, "Plume ndx positive integer");
  // The plume model's grid takes an odd number of nodes across the mouth.
  if (params.check(d->ndy > 0, ndy_label, "Plume ndy positive integer")) {
    Utl_owned_str odd(g_strdup_printf("must be odd and from %d to %d", min_ndy, max_ndy));
    params.check(d->ndy >= min_ndy && d->ndy <= max_ndy && d->ndy % 2 == 1, ndy_label,
                 odd.get());
  }
  if (!params.done(error)) return FALSE;
  // A section's group may leave the current out: it gets a still one here,
  // so that the group takes one seed of the run's generator (utl_rand.h)
  // whether it gives the current or not.
  if (!d->current_velocity) d->current_velocity.reset(utl_input_val_set("0.0", NULL));
  return TRUE;
}

Bsn_process_info run_plume_hypo(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info{0, 0, 0};
  Plume_hypo_data *d = varrow_user_data<Plume_hypo_data>(p);
  auto *river = static_cast<Bsn_river *>(bsn_process_use(p, plume_hydro_data_quark()));
  if (!d || !river) return info;
  // The lent river's own record, read in place.
  const auto &hydro = river->hydro;
  if (!hydro) return info;

  const char *domain = p->name.c_str();
  if (!d->plume_grid) set_up(d, cube, domain);
  const gint n_grains = (gint)d->grains.size();
  const double dx = bsn_cube_x_res(cube), dy = bsn_cube_y_res(cube);
  const double age = bsn_cube_age_in_years(cube);

  // The river as the plume sees it, straight out along the shore normal.
  bsn_hydro_copy_concentration(d->conc.data(), hydro.get());
  g_log(domain, G_LOG_LEVEL_DEBUG, "%s : line %d : %s", "run_plume", direction_trace_line,
        "Setting river direction to zero");
  Plume_river now{d->conc.data(),
                  bsn_hydro_water_flux(hydro.get()),
                  bsn_hydro_velocity(hydro.get()),
                  bsn_mode_is_2d() ? G_PI / 2 : bsn_river_angle(river),
                  bsn_hydro_width(hydro.get()),
                  bsn_hydro_depth(hydro.get()),
                  0};
  g_log(domain, G_LOG_LEVEL_MESSAGE, "shore normal          : %f", now.rma_dir);
  g_log(domain, G_LOG_LEVEL_MESSAGE, "river angle           : %f", now.rma);

  // The current may be left out of a section's group: there is none.
  double vo = d->current_velocity
                  ? varrow_input_value_at(domain, current_label, d->current_velocity.get(), age)
                  : 0.;
  if (vo != 0 && std::fabs(vo) < min_current) vo = std::copysign(min_current, vo);
  if (bsn_mode_is_2d()) vo = 0;

  // The plume of this river, kept or computed.
  std::copy_n(now.conc, n_grains, d->key.begin());
  const double scalars[] = {now.q, now.u0, now.b0, now.d0, now.rma, vo};
  std::copy(std::begin(scalars), std::end(scalars), d->key.begin() + n_grains);
  Kept_plume *kept = n_grains > 0 ? find_kept(d) : nullptr;
  if (!kept && n_grains > 0) {
    kept = compute_plume(d, cube, now, vo);
    if (!kept) g_log(NULL, G_LOG_LEVEL_WARNING, "Subroutine PLUME returned an error.");
  }
  if (kept) kept->last_use = ++d->uses;
  g_log(domain, G_LOG_LEVEL_DEBUG, "Save the current plume");
  set_rates(d, kept, now.rma_dir);

  g_log(domain, G_LOG_LEVEL_DEBUG, "Calculate the input and output sediment");
  Bsn_cell_grid *suspension = bsn_cube_in_suspension(cube, river);
  g_log(domain, G_LOG_LEVEL_DEBUG, "Calculate the mass of sediment already in suspension.");
  g_log(domain, G_LOG_LEVEL_DEBUG, "Calculate the mass of sediment input by the river.");
  const double input = bsn_hydro_suspended_flux(hydro.get()) * bsn_cube_time_step_in_seconds(cube);
  g_log(domain, G_LOG_LEVEL_DEBUG, "Add the plume sediment to the sediment in suspension");
  // What the plume put into suspension, weighed as it is laid, not by
  // weighing the whole suspension before and after.
  const double gained =
      suspension ? add_deposit(d, suspension, bsn_cube_time_step_in_days(cube)) * dx * dy : 0;
  g_log(domain, G_LOG_LEVEL_DEBUG, "Calculate the final mass of sediment in suspension.");
  // The process put `gained` into suspension: the supply, less what fell
  // beyond the basin (lost).  The model's rescaling to the supply may leave
  // the deposit a hair above it (its tolerance is 1e-5); then the process
  // added what it laid and lost nothing, so no loss is ever negative.
  info.mass_added = std::max(input, gained);
  info.mass_lost = info.mass_added - gained;

  g_log(domain, G_LOG_LEVEL_MESSAGE, "time                  : %f", age);
  g_log(domain, G_LOG_LEVEL_MESSAGE, "sediment input (kg)   : %g", input);
  g_log(domain, G_LOG_LEVEL_MESSAGE, "sediment added (kg)   : %g", gained);
  g_log(domain, G_LOG_LEVEL_MESSAGE, "shore normal          : %f", now.rma_dir);
  g_log(domain, G_LOG_LEVEL_MESSAGE, "river angle           : %f", now.rma);
  g_log(domain, G_LOG_LEVEL_MESSAGE, "current velocity (m/s): %f", vo);
  g_log(domain, G_LOG_LEVEL_MESSAGE, "river velocity (m/s)  : %f", now.u0);
  g_log(domain, G_LOG_LEVEL_MESSAGE, "river width (m)       : %f", now.b0);
  g_log(domain, G_LOG_LEVEL_MESSAGE, "river depth (m)       : %f", now.d0);
  for (gint k = 0; k < n_grains; ++k)
    g_log(domain, G_LOG_LEVEL_MESSAGE, "river conc %d (kg/m^3): %f", k, now.conc[k]);
  g_log(domain, G_LOG_LEVEL_DEBUG, "Free temporary grids");
  return info;
}

gboolean destroy_plume_hypo(Bsn_process *p) { return varrow_user_data_destroy<Plume_hypo_data>(p); }
