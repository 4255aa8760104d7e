/*
 * Keeps a river-mouth plume in a state object and runs the plume model only when the inputs have
 * changed. The five input fields are the master copy: reading a configuration fills them from a
 * river record, setters overwrite them, and run_plume writes them back into the record before
 * calling the model. The flag up_to_date links the parts, since a changed input clears it, a
 * successful run sets it, and plume_update_until looks at it before deciding to run. The function
 * table at the end is a second way into the same state and goes through the same plume_ functions.
 * A state has to be filled with parameters and a river record before it can be updated.
 */
#include "bmi_plume.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "bmi_support.h"
#include "utl_dbl_grid.h"

namespace {

// The component's name, and the domain of the plume model's diagnostics.
constexpr const char *kName = "plume";

using Hydros = Utl_owned<Bsn_hydro *, bsn_hydro_array_destroy>;
using Error = Utl_owned<GError, g_error_free>;

// The longest configuration line: 2047 characters.
constexpr size_t kMaxLine = BMI_MAX_TEXT - 1;

// The first record of a river-record file (the defaults for NULL) or text.
bool take_first_record(Plume_bmi_state &s, Bsn_hydro **records) {
  // The whole array is owned here and freed on return, so the state takes a duplicate of the first
  // record, not a pointer into the array. An array with no records returns false and leaves the
  // state's river as it was.
  Hydros all(records);
  if (!all || !all.get()[0]) return false;
  s.river.reset(bsn_hydro_dup(all.get()[0]));
  return s.river != nullptr;
}

// The five inputs := the river record's.
void inputs_from_river(Plume_bmi_state &s) {
  // Needs a river record in place, so both readers call this only after take_first_record has
  // succeeded.
  const Bsn_hydro *r = s.river.get();
  s.velocity = r->velocity;
  s.width = r->width;
  s.depth = r->depth;
  s.bedload = r->bedload;
  s.qs = r->conc.empty() ? 0 : r->conc[0];
}

// The same size, grain by grain and node by node.
bool same_shape(Utl_dbl_grid **a, Utl_dbl_grid **b) {
  // The loop stops at the end of the shorter array, and the final test then requires both to have
  // ended. With 2 grids against 3, the first two may match, but the third is left over in one
  // array and the result is false.
  for (; *a && *b; ++a, ++b)
    if (utl_grid_n_x(*a) != utl_grid_n_x(*b) || utl_grid_n_y(*a) != utl_grid_n_y(*b) ||
        utl_grid_low_x(*a) != utl_grid_low_x(*b) || utl_grid_low_y(*a) != utl_grid_low_y(*b))
      return false;
  return !*a && !*b;
}

// The river record := the five inputs, then a new plume into the state's
// deposition grids (kept where they are when a run has made them); FALSE,
// keeping the grids, when the model gives none.
bool run_plume(Plume_bmi_state &s) {
  Bsn_hydro *r = s.river.get();
  bsn_hydro_set_velocity(r, s.velocity);
  bsn_hydro_set_width(r, s.width);
  bsn_hydro_set_depth(r, s.depth);
  bsn_hydro_set_bedload(r, s.bedload);
  // Only the first grain type's concentration is an input; the others keep what the river record
  // gave.
  bsn_hydro_set_nth_concentration(r, 0, s.qs);
  gint len = 0, n_grains = 0;
  Plume_grids fresh;
  {
    // The inner block ends the life of the diagnostics object as soon as the model has returned,
    // so the model's messages are dealt with before the grids are. A refusal has to be reported
    // through failed() before the block closes.
    Bmi_model_diagnostics diagnostics(kName);
    fresh.reset(plume_wrapper(r, s.params.get(), &len, &n_grains));
    if (!fresh) diagnostics.failed();
  }
  if (!fresh) return false;
  // The values are copied into the old grids and the pointers are not swapped, because callers may
  // hold the address of the deposition buffer. The test of s.deposit comes first since same_shape
  // reads through both arrays at once.
  if (s.deposit && same_shape(s.deposit.get(), fresh.get())) {
    for (Utl_dbl_grid **d = s.deposit.get(), **f = fresh.get(); *d; ++d, ++f)
      std::copy_n(utl_dbl_grid_data_start(*f), (size_t)utl_grid_n_x(*f) * utl_grid_n_y(*f),
                  utl_dbl_grid_data_start(*d));
  } else {
    // Reached on the first run, when there are no grids to keep, or when the shape differs; the
    // state takes over the new array whole.
    s.deposit = std::move(fresh);
  }
  s.up_to_date = 1;
  return true;
}

const Utl_dbl_grid *first_grid(const Plume_bmi_state *s) {
  return s && s->deposit ? s->deposit.get()[0] : NULL;
}

// The coordinate of the first node along an axis of n nodes and the
// spacing to the second (0 for an axis of one node).
void axis(const double *coords, gint n, double *first, double *step) {
  *first = coords[0];
  *step = n > 1 ? coords[1] - coords[0] : 0;
}

}  // namespace

void plume_bmi_free_grids(Utl_dbl_grid **grids) {
  // A NULL array skips the loop, and g_free accepts NULL, so nothing needs checking by the caller.
  for (Utl_dbl_grid **g = grids; g && *g; ++g) utl_grid_destroy(*g, TRUE);
  g_free(grids);
}

// ---- Life cycle ------------------------------------------------------------------

namespace {

// The bodies of from_input_file and from_defaults: bmi_fail on what
// cannot be read.
void read_input_file(Plume_bmi_state *state, const char *path) {
  // Only the first line counts; later lines are ignored. An empty file is treated as an empty line
  // and fails below for want of two words.
  const std::vector<std::string> lines = bmi_read_lines(path);
  const std::string line = lines.empty() ? std::string() : lines[0];
  if (line.size() > kMaxLine)
    bmi_fail("%s: line 1: Longer than %zu characters", path, kMaxLine);
  Utl_owned_strv words(g_strsplit_set(line.c_str(), " \t", -1));
  std::vector<std::string> names;
  // g_strsplit_set gives an empty string between two neighbouring separators, so "a  b" splits
  // into "a", "" and "b". Dropping the empty ones allows repeated blanks and tabs, also at either
  // end of the line.
  for (char **w = words.get(); *w; ++w)
    if (**w) names.push_back(*w);
  if (names.size() != 2)
    bmi_fail("%s: line 1: Expected the parameter file and the river file: %s", path,
             line.c_str());

  GError *e = NULL;
  state->params.reset(plume_scan_parameter_file(names[0].c_str(), &e));
  // The owner takes the error before it is tested, so the message is freed on the failing path
  // too.
  Error error(e);
  if (error) bmi_fail("%s", error->message);
  // GLib wants a NULL error pointer going into a call, and the old value now belongs to the owner.
  e = NULL;
  Bsn_hydro **records = bsn_hydro_scan(names[1].c_str(), &e);
  error.reset(e);
  if (error) bmi_fail("%s", error->message);
  if (!take_first_record(*state, records)) bmi_fail("%s: No river record", names[1].c_str());
  inputs_from_river(*state);
}

void read_defaults(Plume_bmi_state *state) {
  GError *e = NULL;
  state->params.reset(plume_scan_parameter_file(NULL, &e));
  Error error(e);
  if (error) bmi_fail("plume: The default parameters: %s", error->message);
  Utl_owned_str text(bsn_hydro_default_text());
  e = NULL;
  Bsn_hydro **records = bsn_hydro_scan_text(text.get(), &e);
  error.reset(e);
  if (error) bmi_fail("plume: The default river records: %s", error->message);
  if (!take_first_record(*state, records)) bmi_fail("plume: No default river record");
  inputs_from_river(*state);
}

// state after body(state), or NULL when it fails.
template <class F>
Plume_bmi_state *filled(Plume_bmi_state *state, F body) {
  // Turns a bmi_fail inside body into a NULL result. The state is not rolled back: the parameters
  // are replaced before the river records are read, so a failure there leaves new parameters
  // beside the earlier river and inputs.
  if (!state) return NULL;
  return bmi_call([&] {
           body(state);
           return BMI_SUCCESS;
         }) == BMI_SUCCESS
             ? state
             : NULL;
}

}  // namespace

Plume_bmi_state *from_input_file(Plume_bmi_state *state, const char *path) {
  return path ? filled(state, [&](Plume_bmi_state *s) { read_input_file(s, path); }) : NULL;
}

Plume_bmi_state *from_defaults(Plume_bmi_state *state) { return filled(state, read_defaults); }

Plume_bmi_state *plume_initialize(Plume_bmi_state *state, const char *path) {
  Plume_bmi_state *result = NULL;
  // Owns the state only when the caller gave none. On failure it frees that new state, while a
  // caller's state stays with the caller, possibly partly changed.
  std::unique_ptr<Plume_bmi_state> made(state ? NULL : new Plume_bmi_state);
  Plume_bmi_state *s = state ? state : made.get();
  const int failed = bmi_call([&] {
    bmi_install_logger_once();
    if (!(path && *path ? from_input_file(s, path) : from_defaults(s))) return BMI_FAILURE;
    // Set after reading, since reading replaces the parameters; these two values override whatever
    // the parameter file says.
    s->params->type = 2;
    s->params->rotate = 0;
    s->time = 0;
    // A state passed in may already have been run. Clearing the flag forces a run with the newly
    // read inputs, and dropping the grids lets the new parameters decide the shape.
    s->up_to_date = 0;
    s->deposit.reset();
    if (plume_update_until(s, 1) != 0)
      bmi_fail("plume: The plume of the first river record failed");
    // The first run went through plume_update_until, which left the time at 1.
    s->time = 0;
    return BMI_SUCCESS;
  });
  if (!failed) {
    result = s;
    // Gives up ownership so that the new state outlives this function; it does nothing when the
    // state was the caller's.
    made.release();
  }
  return result;
}

int plume_update_until(Plume_bmi_state *state, double t) {
  // NaN and infinity are turned away before anything runs. Any finite time is accepted, including
  // one earlier than the present or beyond the end time.
  if (!state || !std::isfinite(t) || !state->river || !state->params) return 1;
  if (!state->up_to_date && !run_plume(*state)) return 1;
  // Set only after a successful run, so a failure leaves the time unchanged and up_to_date still
  // 0, and the next update tries the model again.
  state->time = t;
  return 0;
}

int plume_update(Plume_bmi_state *state) {
  return state ? plume_update_until(state, state->time + 1) : 1;
}

int plume_finalize(Plume_bmi_state *state) {
  delete state;
  return 0;
}

// ---- Inputs -------------------------------------------------------------------------

namespace {
// The one path of all five setters. The value is stored unchecked, and setting the same value
// again also causes a rerun.
void set_input(Plume_bmi_state *state, double Plume_bmi_state::*field, double value) {
  if (!state) return;
  state->*field = value;
  state->up_to_date = 0;
}
}  // namespace

void plume_set_velocity(Plume_bmi_state *state, double u) {
  set_input(state, &Plume_bmi_state::velocity, u);
}
void plume_set_width(Plume_bmi_state *state, double w) {
  set_input(state, &Plume_bmi_state::width, w);
}
void plume_set_depth(Plume_bmi_state *state, double d) {
  set_input(state, &Plume_bmi_state::depth, d);
}
void plume_set_bedload(Plume_bmi_state *state, double q) {
  set_input(state, &Plume_bmi_state::bedload, q);
}
void plume_set_qs(Plume_bmi_state *state, double c) { set_input(state, &Plume_bmi_state::qs, c); }

// Writing through one of these pointers does not clear up_to_date; the setters do that, and
// after_set does it for the table.
double *plume_get_velocity_ptr(Plume_bmi_state *state) { return state ? &state->velocity : NULL; }
double *plume_get_width_ptr(Plume_bmi_state *state) { return state ? &state->width : NULL; }
double *plume_get_depth_ptr(Plume_bmi_state *state) { return state ? &state->depth : NULL; }
double *plume_get_bedload_ptr(Plume_bmi_state *state) { return state ? &state->bedload : NULL; }
double *plume_get_qs_ptr(Plume_bmi_state *state) { return state ? &state->qs : NULL; }

// ---- The deposit ----------------------------------------------------------------------

double *plume_get_deposition_rate_buffer(Plume_bmi_state *state) {
  const Utl_dbl_grid *g = first_grid(state);
  return g ? utl_dbl_grid_data_start(g) : NULL;
}

gboolean plume_get_grid_shape(const Plume_bmi_state *state, int shape[2]) {
  const Utl_dbl_grid *g = first_grid(state);
  if (!g || !shape) return FALSE;
  shape[0] = utl_grid_n_x(g);
  shape[1] = utl_grid_n_y(g);
  return TRUE;
}

gboolean plume_get_grid_spacing(const Plume_bmi_state *state, double spacing[2]) {
  const Utl_dbl_grid *g = first_grid(state);
  if (!g || !spacing) return FALSE;
  double first = 0;
  // Index 0 is x and index 1 is y, as in the shape. The variable first only receives the
  // coordinate that axis also writes. Node coordinates 0, 100, 200 give a spacing of 100; only the
  // first two are read, so the nodes are taken to be evenly spaced.
  axis(utl_grid_x_start(g), utl_grid_n_x(g), &first, &spacing[0]);
  axis(utl_grid_y_start(g), utl_grid_n_y(g), &first, &spacing[1]);
  return TRUE;
}

gboolean plume_get_grid_origin(const Plume_bmi_state *state, double origin[2]) {
  const Utl_dbl_grid *g = first_grid(state);
  if (!g || !origin) return FALSE;
  double step = 0;
  axis(utl_grid_x_start(g), utl_grid_n_x(g), &origin[0], &step);
  axis(utl_grid_y_start(g), utl_grid_n_y(g), &origin[1], &step);
  return TRUE;
}

double plume_get_start_time(const Plume_bmi_state *) { return 0; }
double plume_get_current_time(const Plume_bmi_state *state) { return state ? state->time : 0; }
double plume_get_end_time(const Plume_bmi_state *) { return 1; }

// ---- The model-interface table --------------------------------------------------------

namespace {

// Grid 0 holds the five single values of the river mouth, grid 1 the
// deposition grid.
struct Plume_var : Bmi_var {
  // A function and not a member pointer, because the deposition values lie in a grid that exists
  // only after a run, while the inputs are fields of the state.
  double *(*storage)(Plume_bmi_state *state);
};
constexpr Plume_var kVars[] = {
    {{"channel_outflow_end_water__speed", 0, "m / s", BMI_INPUT}, plume_get_velocity_ptr},
    {{"channel_outflow_end_water__depth", 0, "m", BMI_INPUT}, plume_get_depth_ptr},
    {{"channel_outflow_end_suspended_load_sediment__volume_concentration", 0, "kg / m^3",
      BMI_INPUT},
     plume_get_qs_ptr},
    {{"channel_outflow_end_bed_load_sediment__mass_flow_rate", 0, "kg / s", BMI_INPUT},
     plume_get_bedload_ptr},
    {{"channel_outflow_end__bankfull_width", 0, "m", BMI_INPUT}, plume_get_width_ptr},
    {{"sea_bottom_sediment__deposition_rate", 1, "m / d", BMI_OUTPUT},
     plume_get_deposition_rate_buffer},
};
// The position in this array is the grid number used in kVars.
constexpr Bmi_grid kGrids[] = {{0, "none"}, {2, "uniform_rectilinear"}};

Plume_bmi_state &self(Bmi_function_table *t) { return bmi_self<Plume_bmi_state>(t); }

// The storage of a variable; NULL for another name or before a run.
double *storage(Bmi_function_table *t, const char *name) {
  const Plume_var *v = bmi_find_var(kVars, name);
  return v ? v->storage(&self(t)) : NULL;
}

// A new input marks the plume for a rerun.
void after_set(Bmi_function_table *t, const char *name) {
  // Setting the output does not mark a rerun, so the written deposition values stay until an input
  // changes and the model runs again.
  if (bmi_is_listed(kVars, name, BMI_INPUT)) self(t).up_to_date = 0;
}

bool geometry(Bmi_function_table *t, int grid, Bmi_geometry *g) {
  const Plume_bmi_state *s = &self(t);
  // Grid 0 has no geometry and gives false. The shape is asked first, which also gives false
  // before a run.
  return grid == 1 && plume_get_grid_shape(s, g->shape) && plume_get_grid_spacing(s, g->spacing) &&
         plume_get_grid_origin(s, g->origin);
}

// The time := t, after a plume of the present inputs when they changed;
// a plume that the model refuses fails with the inputs it was given.
void run_to(Bmi_function_table *t, double then) {
  // Turns the return code into bmi_fail, so it has to run inside a bmi_call, as update does.
  Plume_bmi_state &s = self(t);
  if (plume_update_until(&s, then) != 0)
    bmi_fail("plume: The plume model gave no deposit for a river mouth of %g m/s, %g m wide and "
             "%g m deep",
             s.velocity, s.width, s.depth);
}

double current_time(Bmi_function_table *t) { return plume_get_current_time(&self(t)); }
double one_day(Bmi_function_table *) { return 1; }
void destroy(void *state) { plume_finalize(static_cast<Plume_bmi_state *>(state)); }

// The plume is a steady state: update_until sets the time, with no steps.
constexpr Bmi_component<Plume_var> kPlume = {
    .name = kName,
    .vars = kVars,
    .grids = kGrids,
    .clock = {.current = current_time,
              .end = one_day,
              .step = one_day,
              .steps_through_update = false,
              .run_to = run_to},
    .destroy = destroy,
    .geometry = geometry,
    .storage = storage,
    .after_set = after_set,
};

int initialize(Bmi_function_table *t, const char *path) {
  return bmi_call([&] {
    bmi_require(t != NULL);
    // An earlier state is freed first, so initializing again starts afresh. If the new one fails,
    // the old one is already gone and self becomes NULL.
    plume_finalize(static_cast<Plume_bmi_state *>(t->self));
    t->self = plume_initialize(NULL, path);
    return t->self ? BMI_SUCCESS : BMI_FAILURE;
  });
}

// The time becomes the step, 1: the end.
int update(Bmi_function_table *t) {
  // Unlike plume_update, which adds 1 to the time, this runs to the step itself: a second call
  // leaves the time at 1, where plume_update would reach 2.
  return bmi_call([&] {
    double step = 0;
    if (t->get_time_step(t, &step)) return BMI_FAILURE;
    run_to(t, step);
    return BMI_SUCCESS;
  });
}

// kPlume is a template argument, which is why it and the tables it points to are constexpr.
const Bmi_function_table slots = bmi_table<kPlume>(initialize, update);

}  // namespace

BMI_EXPORT void register_bmi_plume(Bmi_function_table *t) { bmi_register(t, slots); }
