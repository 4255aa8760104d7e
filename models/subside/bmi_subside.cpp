#include "bmi_subside.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "bmi_support.h"
#include "subside.h"
#include "utl_dbl_grid.h"

// ---- The component -------------------------------------------------------------

Subside_state *sub_init(Subside_state *state, int n_x, int n_y, double dx, double dy) {
  if (!(n_x > 0 && n_y > 0 && dx > 0 && dy > 0)) return NULL;
  Subside_grid deflection(
      utl_grid_malloc_uniform(n_x, n_y, sizeof(double), dx, dy));
  Subside_grid load(
      utl_grid_malloc_uniform(n_x, n_y, sizeof(double), dx, dy));
  if (!deflection || !load) return NULL;
  if (!state) state = new Subside_state;
  *state = Subside_state{};
  state->deflection = std::move(deflection);
  state->load = std::move(load);
  return state;
}

void sub_run(Subside_state *state, double t) {
  if (!state || !state->load) return;
  const Utl_dbl_grid *load = state->load.get();
  const gint n_x = utl_grid_n_x(load), n_y = utl_grid_n_y(load);
  const double dx = n_x > 1 ? utl_grid_x(load)[1] - utl_grid_x(load)[0] : 0;
  const double dy = n_y > 1 ? utl_grid_y(load)[1] - utl_grid_y(load)[0] : 0;
  // The flexure model takes forces on a plate (N) and line loads on a
  // cross-section (N/m): the pressure on each node's share of the surface.
  const double area = n_x == 1 ? dy : dx * dy;
  Subside_grid force(utl_grid_dup(load));
  utl_dbl_grid_scalar_mult(force.get(), area);
  subside_grid_load(state->deflection.get(), force.get(), state->eet, state->youngs);
  state->time = t;
}

void sub_destroy(Subside_state *state) { delete state; }

double *sub_get_deflection(Subside_state *state) {
  return state && state->deflection ? utl_dbl_grid_data_start(state->deflection.get()) : NULL;
}
double *sub_get_load(Subside_state *state) {
  return state && state->load ? utl_dbl_grid_data_start(state->load.get()) : NULL;
}
double *sub_get_x(Subside_state *state) {
  return state && state->load ? utl_grid_x(state->load.get()) : NULL;
}
double *sub_get_y(Subside_state *state) {
  return state && state->load ? utl_grid_y(state->load.get()) : NULL;
}
int sub_get_nx(Subside_state *state) {
  return state && state->load ? utl_grid_n_x(state->load.get()) : 0;
}
int sub_get_ny(Subside_state *state) {
  return state && state->load ? utl_grid_n_y(state->load.get()) : 0;
}

void sub_set_load(Subside_state *state, const double *data) {
  double *load = sub_get_load(state);
  if (!load || !data) return;
  std::copy_n(data, (size_t)sub_get_nx(state) * sub_get_ny(state), load);
}

void sub_set_load_at(Subside_state *state, int i, int j, double value) {
  if (!state || !state->load || !utl_grid_is_in_domain(state->load.get(), i, j)) return;
  utl_dbl_grid_set_val(state->load.get(), i, j, value);
}

void sub_set_eet(Subside_state *state, double eet) {
  if (state) state->eet = eet;
}
void sub_set_youngs(Subside_state *state, double youngs) {
  if (state) state->youngs = youngs;
}
void sub_set_relax_time(Subside_state *state, double relax_time) {
  if (state) state->relax_time = relax_time;
}

// ---- The model-interface table -------------------------------------------------

namespace {

constexpr const char *input_names[] = {"earth_material_load__pressure"};
constexpr const char *output_names[] = {"lithosphere__increment_of_elevation"};
constexpr Bmi_var vars[] = {
    {"earth_material_load__pressure", 0, "Pa"},
    {"lithosphere__increment_of_elevation", 0, "m"},
};

Subside_state &self(Bmi_function_table *t) { return bmi_self<Subside_state>(t); }

// The storage of a variable; NULL for another name.
double *storage_of(Subside_state &s, const char *name) {
  if (!name) return NULL;
  if (std::strcmp(name, input_names[0]) == 0) return sub_get_load(&s);
  if (std::strcmp(name, output_names[0]) == 0) return sub_get_deflection(&s);
  return NULL;
}

int initialize(Bmi_function_table *t, const char *path) {
  return bmi_call([&] {
    bmi_require(t != NULL);
    std::array<int, 2> n = {10, 10};
    std::array<double, 2> spacing = {10000, 10000};
    std::array<double, 1> eet = {5000}, youngs = {7e10};
    if (path && *path) {
      const std::vector<std::string> lines = bmi_read_lines(path);
      bmi_scan_ints(lines, 1, path, n);
      bmi_scan_doubles(lines, 2, path, spacing);
      bmi_scan_doubles(lines, 3, path, eet);
      bmi_scan_doubles(lines, 4, path, youngs);
      if (!(n[0] > 0 && n[1] > 0))
        bmi_fail("%s: line 1: The numbers of nodes must be above 0: %d, %d", path, n[0], n[1]);
      if (!(spacing[0] > 0 && spacing[1] > 0))
        bmi_fail("%s: line 2: The node spacings must be above 0: %g, %g", path, spacing[0],
                 spacing[1]);
      if (!(eet[0] > 0))
        bmi_fail("%s: line 3: The elastic thickness must be above 0: %g", path, eet[0]);
      if (!(youngs[0] > 0))
        bmi_fail("%s: line 4: Young's modulus must be above 0: %g", path, youngs[0]);
    }
    Subside_state *state = sub_init(static_cast<Subside_state *>(t->self), n[0], n[1],
                                    spacing[0], spacing[1]);
    bmi_require(state != NULL);
    sub_set_eet(state, eet[0]);
    sub_set_youngs(state, youngs[0]);
    t->self = state;
    return BMI_SUCCESS;
  });
}

int update(Bmi_function_table *t) {
  return bmi_call([&] {
    sub_run(&self(t), 1);
    return BMI_SUCCESS;
  });
}

int update_until(Bmi_function_table *t, double then) {
  return bmi_call([&] {
    Subside_state &s = self(t);
    double step = 0, now = 0;
    if (t->get_time_step(t, &step) || t->get_current_time(t, &now)) return BMI_FAILURE;
    // The clock reads -1: a target of 0 or more gives no whole step, and
    // the flexure runs once.
    const double x = (then - now) / step;
    if (x >= 1) {
      const double k = std::min(x, 1e6);
      for (double i = 0; i < k; ++i)
        if (t->update(t)) return BMI_FAILURE;
    }
    sub_run(&s, 1);
    return BMI_SUCCESS;
  });
}

int finalize(Bmi_function_table *t) {
  return bmi_call([&] {
    if (t) {
      sub_destroy(static_cast<Subside_state *>(t->self));
      t->self = NULL;
    }
    return BMI_SUCCESS;
  });
}

int get_component_name(Bmi_function_table *, char *name) { return bmi_text(name, "subside"); }
int get_input_item_count(Bmi_function_table *, int *n) { return bmi_put(n, 1); }
int get_output_item_count(Bmi_function_table *, int *n) { return bmi_put(n, 1); }
int get_input_var_names(Bmi_function_table *, char **names) {
  return bmi_names(names, input_names);
}
int get_output_var_names(Bmi_function_table *, char **names) {
  return bmi_names(names, output_names);
}

int get_var_grid(Bmi_function_table *, const char *name, int *grid) {
  return bmi_var_grid(vars, name, grid);
}
int get_var_type(Bmi_function_table *, const char *name, char *type) {
  return bmi_var_type(vars, name, type);
}
int get_var_units(Bmi_function_table *, const char *name, char *units) {
  return bmi_var_units(vars, name, units);
}
int get_var_itemsize(Bmi_function_table *, const char *name, int *size) {
  return bmi_var_itemsize(vars, name, size);
}
int get_var_nbytes(Bmi_function_table *t, const char *name, int *nbytes) {
  return bmi_call([&] { return bmi_var_nbytes(t, name, nbytes); });
}
int get_var_location(Bmi_function_table *, const char *, char *location) {
  return bmi_text(location, "node");
}

int get_current_time(Bmi_function_table *, double *time) { return bmi_put(time, -1.); }
int get_start_time(Bmi_function_table *, double *time) { return bmi_put(time, 0.); }
int get_end_time(Bmi_function_table *, double *time) { return bmi_put(time, -1.); }
int get_time_units(Bmi_function_table *, char *units) { return bmi_text(units, "d"); }
int get_time_step(Bmi_function_table *, double *step) { return bmi_put(step, -1.); }

int get_value_ptr(Bmi_function_table *t, const char *name, void **dest) {
  return bmi_call([&] {
    bmi_require(dest != NULL);
    *dest = NULL;
    double *p = storage_of(self(t), name);
    *dest = p;
    return p ? BMI_SUCCESS : BMI_FAILURE;
  });
}
int get_value(Bmi_function_table *t, const char *name, void *dest) {
  return bmi_call([&] { return bmi_get_value_copy(t, name, dest); });
}
int get_value_at_indices(Bmi_function_table *t, const char *name, void *dest, int *inds,
                         int count) {
  return bmi_call([&] { return bmi_get_value_at_indices_copy(t, name, dest, inds, count); });
}
int set_value(Bmi_function_table *t, const char *name, void *src) {
  return bmi_call([&] { return bmi_set_value_copy(t, name, src); });
}
int set_value_at_indices(Bmi_function_table *t, const char *name, int *inds, int count,
                         void *src) {
  return bmi_call([&] { return bmi_set_value_at_indices_copy(t, name, inds, count, src); });
}

int get_grid_rank(Bmi_function_table *, int grid, int *rank) {
  return bmi_put(rank, grid == 0 ? 2 : -1) || grid != 0;
}
int get_grid_size(Bmi_function_table *t, int grid, int *size) {
  return bmi_call([&] { return bmi_grid_size(t, grid, size); });
}
int get_grid_type(Bmi_function_table *, int grid, char *type) {
  return grid == 0 ? bmi_text(type, "uniform_rectilinear") : bmi_no_text(type);
}
int get_grid_shape(Bmi_function_table *t, int grid, int *shape) {
  return bmi_call([&] {
    Subside_state &s = self(t);
    bmi_require(grid == 0 && shape != NULL);
    shape[0] = sub_get_nx(&s);
    shape[1] = sub_get_ny(&s);
    return BMI_SUCCESS;
  });
}
int get_grid_spacing(Bmi_function_table *t, int grid, double *spacing) {
  return bmi_call([&] {
    Subside_state &s = self(t);
    bmi_require(grid == 0 && spacing != NULL && s.load);
    const Utl_dbl_grid *g = s.load.get();
    spacing[0] = utl_grid_n_x(g) > 1 ? utl_grid_x(g)[1] - utl_grid_x(g)[0] : 0;
    spacing[1] = utl_grid_n_y(g) > 1 ? utl_grid_y(g)[1] - utl_grid_y(g)[0] : 0;
    return BMI_SUCCESS;
  });
}
int get_grid_origin(Bmi_function_table *t, int grid, double *origin) {
  return bmi_call([&] {
    self(t);
    bmi_require(grid == 0 && origin != NULL);
    origin[0] = origin[1] = 0;
    return BMI_SUCCESS;
  });
}

constexpr Bmi_function_table slots = BMI_SLOTS_OF_OWN_NAMES;

}  // namespace

BMI_EXPORT void register_bmi_subside(Bmi_function_table *t) { bmi_register(t, slots); }
