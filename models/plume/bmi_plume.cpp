#include "bmi_plume.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "bmi_support.h"
#include "utl_dbl_grid.h"

namespace {

using Hydros = Utl_owned<Bsn_hydro *, bsn_hydro_array_destroy>;
using Error = Utl_owned<GError, g_error_free>;

// The longest configuration line: 2047 characters.
constexpr size_t kMaxLine = BMI_MAX_TEXT - 1;

// The first record of a river-record file (the defaults for NULL) or text.
bool take_first_record(Plume_bmi_state &s, Bsn_hydro **records) {
  Hydros all(records);
  if (!all || !all.get()[0]) return false;
  s.river.reset(bsn_hydro_dup(all.get()[0]));
  return s.river != nullptr;
}

// The five inputs := the river record's.
void inputs_from_river(Plume_bmi_state &s) {
  const Bsn_hydro *r = s.river.get();
  s.velocity = r->velocity;
  s.width = r->width;
  s.depth = r->depth;
  s.bedload = r->bedload;
  s.qs = r->conc.empty() ? 0 : r->conc[0];
}

// The same size, grain by grain and node by node.
bool same_shape(Utl_dbl_grid **a, Utl_dbl_grid **b) {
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
  bsn_hydro_set_nth_concentration(r, 0, s.qs);
  gint len = 0, n_grains = 0;
  Plume_grids fresh(plume_wrapper(r, s.params.get(), &len, &n_grains));
  if (!fresh) return false;
  if (s.deposit && same_shape(s.deposit.get(), fresh.get())) {
    for (Utl_dbl_grid **d = s.deposit.get(), **f = fresh.get(); *d; ++d, ++f)
      std::copy_n(utl_dbl_grid_data_start(*f), (size_t)utl_grid_n_x(*f) * utl_grid_n_y(*f),
                  utl_dbl_grid_data_start(*d));
  } else {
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
  for (Utl_dbl_grid **g = grids; g && *g; ++g) utl_grid_destroy(*g, TRUE);
  g_free(grids);
}

// ---- Life cycle ------------------------------------------------------------------

namespace {

// The bodies of from_input_file and from_defaults: bmi_fail on what
// cannot be read.
void read_input_file(Plume_bmi_state *state, const char *path) {
  const std::vector<std::string> lines = bmi_read_lines(path);
  const std::string line = lines.empty() ? std::string() : lines[0];
  if (line.size() > kMaxLine)
    bmi_fail("%s: line 1: Longer than %zu characters", path, kMaxLine);
  Utl_owned_strv words(g_strsplit_set(line.c_str(), " \t", -1));
  std::vector<std::string> names;
  for (char **w = words.get(); *w; ++w)
    if (**w) names.push_back(*w);
  if (names.size() != 2)
    bmi_fail("%s: line 1: Expected the parameter file and the river file: %s", path,
             line.c_str());

  GError *e = NULL;
  state->params.reset(plume_scan_parameter_file(names[0].c_str(), &e));
  Error error(e);
  // The parameter file's error goes to standard error, as the plume
  // programs write it.
  if (error) {
    g_printerr("%s\n", error->message);
    throw Bmi_failure{};
  }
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
  std::unique_ptr<Plume_bmi_state> made(state ? NULL : new Plume_bmi_state);
  Plume_bmi_state *s = state ? state : made.get();
  const int failed = bmi_call([&] {
    bmi_install_logger_once();
    if (!(path && *path ? from_input_file(s, path) : from_defaults(s))) return BMI_FAILURE;
    s->params->type = 2;
    s->params->rotate = 0;
    s->time = 0;
    s->up_to_date = 0;
    s->deposit.reset();
    if (plume_update_until(s, 1) != 0) bmi_fail("plume: The plume of the first river record failed");
    s->time = 0;
    return BMI_SUCCESS;
  });
  if (!failed) {
    result = s;
    made.release();
  }
  return result;
}

int plume_update_until(Plume_bmi_state *state, double t) {
  if (!state || !std::isfinite(t) || !state->river || !state->params) return 1;
  if (!state->up_to_date && !run_plume(*state)) return 1;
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

constexpr const char *kOutput = "sea_bottom_sediment__deposition_rate";
constexpr Bmi_var kVars[] = {
    {"channel_outflow_end_water__speed", 0, "m / s"},
    {"channel_outflow_end_water__depth", 0, "m"},
    {"channel_outflow_end_suspended_load_sediment__volume_concentration", 0, "kg / m^3"},
    {"channel_outflow_end_bed_load_sediment__mass_flow_rate", 0, "kg / s"},
    {"channel_outflow_end__bankfull_width", 0, "m"},
    {kOutput, 1, "m / d"},
};
constexpr const char *kInputs[] = {kVars[0].name, kVars[1].name, kVars[2].name, kVars[3].name,
                                   kVars[4].name};
constexpr const char *kOutputs[] = {kOutput};

Plume_bmi_state &self(Bmi_function_table *t) { return bmi_self<Plume_bmi_state>(t); }

// The storage of a variable; NULL for another name or before a run.
double *storage_of(Plume_bmi_state &s, const char *name) {
  if (!name) return NULL;
  double *(*const getters[])(Plume_bmi_state *) = {
      plume_get_velocity_ptr, plume_get_depth_ptr, plume_get_qs_ptr,
      plume_get_bedload_ptr,  plume_get_width_ptr, plume_get_deposition_rate_buffer};
  for (size_t k = 0; k < std::size(kVars); ++k)
    if (std::strcmp(kVars[k].name, name) == 0) return getters[k](&s);
  return NULL;
}

bool is_input(const char *name) {
  return name && std::any_of(std::begin(kInputs), std::end(kInputs),
                             [&](const char *n) { return std::strcmp(n, name) == 0; });
}

int initialize(Bmi_function_table *t, const char *path) {
  return bmi_call([&] {
    bmi_require(t != NULL);
    plume_finalize(static_cast<Plume_bmi_state *>(t->self));
    t->self = plume_initialize(NULL, path);
    return t->self ? BMI_SUCCESS : BMI_FAILURE;
  });
}

// The time becomes the step, 1: the end.
int update(Bmi_function_table *t) {
  return bmi_call([&] {
    Plume_bmi_state &s = self(t);
    double step = 0;
    if (t->get_time_step(t, &step)) return BMI_FAILURE;
    return plume_update_until(&s, step);
  });
}

int update_until(Bmi_function_table *t, double then) {
  return bmi_call([&] { return plume_update_until(&self(t), then); });
}

int finalize(Bmi_function_table *t) {
  return bmi_call([&] {
    if (t) {
      plume_finalize(static_cast<Plume_bmi_state *>(t->self));
      t->self = NULL;
    }
    return BMI_SUCCESS;
  });
}

int get_component_name(Bmi_function_table *, char *name) { return bmi_text(name, "plume"); }
int get_input_item_count(Bmi_function_table *, int *n) {
  return bmi_put(n, (int)std::size(kInputs));
}
int get_output_item_count(Bmi_function_table *, int *n) {
  return bmi_put(n, (int)std::size(kOutputs));
}
int get_input_var_names(Bmi_function_table *, char **names) { return bmi_names(names, kInputs); }
int get_output_var_names(Bmi_function_table *, char **names) {
  return bmi_names(names, kOutputs);
}

int get_var_grid(Bmi_function_table *, const char *name, int *grid) {
  return bmi_var_grid(kVars, name, grid);
}
int get_var_type(Bmi_function_table *, const char *name, char *type) {
  return bmi_var_type(kVars, name, type);
}
int get_var_units(Bmi_function_table *, const char *name, char *units) {
  return bmi_var_units(kVars, name, units);
}
int get_var_itemsize(Bmi_function_table *, const char *name, int *size) {
  return bmi_var_itemsize(kVars, name, size);
}
int get_var_nbytes(Bmi_function_table *t, const char *name, int *nbytes) {
  return bmi_call([&] { return bmi_var_nbytes(t, name, nbytes); });
}
int get_var_location(Bmi_function_table *, const char *, char *location) {
  return bmi_text(location, "node");
}

int get_current_time(Bmi_function_table *t, double *time) {
  return bmi_call([&] { return bmi_put(time, plume_get_current_time(&self(t))); });
}
int get_start_time(Bmi_function_table *, double *time) { return bmi_put(time, 0.); }
int get_end_time(Bmi_function_table *, double *time) { return bmi_put(time, 1.); }
int get_time_units(Bmi_function_table *, char *units) { return bmi_text(units, "d"); }
int get_time_step(Bmi_function_table *, double *step) { return bmi_put(step, 1.); }

int get_value_ptr(Bmi_function_table *t, const char *name, void **dest) {
  return bmi_call([&] {
    bmi_require(dest != NULL);
    *dest = storage_of(self(t), name);
    return *dest ? BMI_SUCCESS : BMI_FAILURE;
  });
}
int get_value(Bmi_function_table *t, const char *name, void *dest) {
  return bmi_call([&] { return bmi_get_value_copy(t, name, dest); });
}
int get_value_at_indices(Bmi_function_table *t, const char *name, void *dest, int *inds,
                         int count) {
  return bmi_call([&] { return bmi_get_value_at_indices_copy(t, name, dest, inds, count); });
}
// A new input marks the plume for a rerun.
int set_value(Bmi_function_table *t, const char *name, void *src) {
  return bmi_call([&] {
    if (bmi_set_value_copy(t, name, src)) return BMI_FAILURE;
    if (is_input(name)) self(t).up_to_date = 0;
    return BMI_SUCCESS;
  });
}
int set_value_at_indices(Bmi_function_table *t, const char *name, int *inds, int count,
                         void *src) {
  return bmi_call([&] {
    if (bmi_set_value_at_indices_copy(t, name, inds, count, src)) return BMI_FAILURE;
    if (is_input(name) && count > 0) self(t).up_to_date = 0;
    return BMI_SUCCESS;
  });
}

int get_grid_rank(Bmi_function_table *, int grid, int *rank) {
  const bool known = grid == 0 || grid == 1;
  return bmi_put(rank, known ? 2 * grid : -1) || !known;
}
int get_grid_size(Bmi_function_table *t, int grid, int *size) {
  return bmi_call([&] { return bmi_grid_size(t, grid, size); });
}
int get_grid_type(Bmi_function_table *, int grid, char *type) {
  if (grid == 0) return bmi_text(type, "none");
  if (grid == 1) return bmi_text(type, "uniform_rectilinear");
  return bmi_no_text(type);
}
int get_grid_shape(Bmi_function_table *t, int grid, int *shape) {
  return bmi_call([&] { return grid == 1 && plume_get_grid_shape(&self(t), shape) ? 0 : 1; });
}
int get_grid_spacing(Bmi_function_table *t, int grid, double *spacing) {
  return bmi_call([&] { return grid == 1 && plume_get_grid_spacing(&self(t), spacing) ? 0 : 1; });
}
int get_grid_origin(Bmi_function_table *t, int grid, double *origin) {
  return bmi_call([&] { return grid == 1 && plume_get_grid_origin(&self(t), origin) ? 0 : 1; });
}

constexpr Bmi_function_table slots = BMI_SLOTS_OF_OWN_NAMES;

}  // namespace

BMI_EXPORT void register_bmi_plume(Bmi_function_table *t) { bmi_register(t, slots); }
