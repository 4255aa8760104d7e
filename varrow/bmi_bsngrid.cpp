// A bare basin cube behind the model-interface table (bmi.h): "bsngrid", a
// cube of sediment columns without processes, whose surface a coupling
// framework reads and whose basement and deposits it sets.  Slot 0 holds
// the component's Bsn_cube.
//
// Configuration: the group "bsngrid" of a key file,
//     n_grains  the number of grain types, the first n_grains of the
//               library's default sediment (at most as many as it has)
//     shape     columns along x and along y, two integers above 0
//     spacing   x, y and z resolution (m), three numbers above 0; column
//               (i, j) stands at x = i dx, y = j dy on a base height of 0
// Every key must be present and valid; otherwise initialize logs what is
// wrong and gives 1.  The sediment becomes the environment sediment unless
// one is installed already; finalize destroys the cube and leaves it.
//
// Exchange (all on grid 0, one value per column in column order, "m"):
// "bedrock_surface__elevation" in and out, the increments of sediment
// thickness (deposition to the given elevation) and of basement elevation
// (uplift) in, the water depth and the sea-floor elevation out; the name
// lists come in that order.  Grids: 0 {n_x, n_y} spacing {dx, dy}, 1 {n_x,
// n_y, cell rows} spacing {dx, dy, dz}, 2 a scalar; origins zero.  The
// cube's age in days is the current time; the component has no step of its
// own (get_time_step gives -1 and 1) and no end (the largest double).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bmi_support.h"
#include "bsn_column.h"
#include "bsn_cube.h"
#include "bsn_cube_query.h"
#include "bsn_cube_time.h"
#include "bsn_property_file.h"
#include "bsn_sediment.h"
#include "utl_guard.h"
#include "varrow_exchange.h"
#include "varrow_state.h"

namespace {

using Cube_setter = Varrow_state *(*)(Varrow_state *, const double *);

struct Bsngrid_exchange_item {
  const char *name;
  const char *units;
  const char *intent;       // "in", "out" or "inout"
  int grid;
  const char *measurement;  // NULL for none
  Cube_setter set;          // NULL for none
};

struct Bsngrid_grid_def {
  int id;
  int rank;
  const char *type;
};

struct Bsngrid_config {
  int n_grains = 0;
  int shape[2] = {0, 0};
  double spacing[3] = {0, 0, 0};  // x, y, z
};

constexpr Bsngrid_exchange_item items[] = {
    {"bedrock_surface__elevation", "m", "inout", 0, "BASEMENT", varrow_set_basement},
    {"sea_bottom_sediment__increment_of_thickness", "m", "in", 0, NULL,
     varrow_set_subaerial_deposition_to},
    {"bedrock_surface__increment_of_elevation", "m", "in", 0, NULL, varrow_set_uplift},
    {"sea_water__depth", "m", "out", 0, "DEPTH", NULL},
    {"sea_bottom_surface__elevation", "m", "out", 0, "ELEVATION", NULL},
};

constexpr Bsngrid_grid_def grids[] = {
    {0, 2, "uniform_rectilinear"},
    {1, 3, "uniform_rectilinear"},
    {2, 0, "scalar"},
};

constexpr const char *input_names[] = {"bedrock_surface__elevation",
                                       "sea_bottom_sediment__increment_of_thickness",
                                       "bedrock_surface__increment_of_elevation"};
constexpr const char *output_names[] = {"bedrock_surface__elevation", "sea_water__depth",
                                        "sea_bottom_surface__elevation"};

const Bsngrid_exchange_item *item_of(const char *name) {
  if (!name) return NULL;
  for (const Bsngrid_exchange_item &item : items)
    if (std::strcmp(item.name, name) == 0) return &item;
  return NULL;
}

bool is_input(const Bsngrid_exchange_item *item) {
  return item && std::strstr(item->intent, "in") == item->intent;
}
bool is_output(const Bsngrid_exchange_item *item) {
  return item && std::strstr(item->intent, "out") != NULL;
}

const Bsngrid_grid_def *grid_of(int id) {
  for (const Bsngrid_grid_def &g : grids)
    if (g.id == id) return &g;
  return NULL;
}

Bsn_cube &cube(Bmi_function_table *t) { return bmi_self<Bsn_cube>(t); }

// The value exchange works on a simulation state: a view of this cube.
struct Cube_view {
  Varrow_state state;
  explicit Cube_view(Bsn_cube *c) { state.p = c; }
  ~Cube_view() { state.p = NULL; }
};

using Sediment = Utl_owned<Bsn_sediment, bsn_sediment_destroy>;

// The configuration of the file; bmi_fail naming the file and the key.
Bsngrid_config read_config(const char *path) {
  if (!path || !*path) bmi_fail("bsngrid: No configuration file");
  Utl_owned<GKeyFile, g_key_file_free> file(g_key_file_new());
  GError *error = NULL;
  if (!g_key_file_load_from_file(file.get(), path, G_KEY_FILE_NONE, &error)) {
    const std::string message = error->message;
    g_error_free(error);
    bmi_fail("%s: %s", path, message.c_str());
  }
  Bsngrid_config config;
  GKeyFile *k = file.get();
  constexpr const char *group = "bsngrid";

  config.n_grains = g_key_file_get_integer(k, group, "n_grains", &error);
  if (error || config.n_grains < 1) {
    g_clear_error(&error);
    bmi_fail("%s: [%s] n_grains: An integer above 0 is needed", path, group);
  }

  gsize n = 0;
  gint *shape = g_key_file_get_integer_list(k, group, "shape", &n, &error);
  const bool shape_ok = !error && n == 2 && shape[0] > 0 && shape[1] > 0;
  if (shape_ok) std::copy_n(shape, 2, config.shape);
  g_free(shape);
  g_clear_error(&error);
  if (!shape_ok) bmi_fail("%s: [%s] shape: Two integers above 0 are needed", path, group);

  gdouble *spacing = g_key_file_get_double_list(k, group, "spacing", &n, &error);
  const bool spacing_ok = !error && n == 3 && spacing[0] > 0 && spacing[1] > 0 &&
                          spacing[2] > 0 && std::isfinite(spacing[0] + spacing[1] + spacing[2]);
  if (spacing_ok) std::copy_n(spacing, 3, config.spacing);
  g_free(spacing);
  g_clear_error(&error);
  if (!spacing_ok)
    bmi_fail("%s: [%s] spacing: Three numbers above 0 (x, y and z) are needed", path, group);
  return config;
}

// The first n grain types of the default sediment.
Sediment grain_types(int n, const char *path) {
  Utl_owned_str text(bsn_sediment_default_text());
  GError *error = NULL;
  Sediment all(bsn_sediment_scan_text(text.get(), &error));
  if (error) {
    const std::string message = error->message;
    g_error_free(error);
    bmi_fail("bsngrid: The default sediment: %s", message.c_str());
  }
  const gint64 available = bsn_sediment_n_types(all.get());
  if (n > available)
    bmi_fail("%s: [bsngrid] n_grains: %d grain types asked for, the default sediment has %d",
             path, n, (int)available);
  Sediment some(bsn_sediment_new());
  for (int k = 0; k < n; ++k) bsn_sediment_add_type(some.get(), bsn_sediment_type(all.get(), k));
  return some;
}

int initialize(Bmi_function_table *t, const char *path) {
  return bmi_call([&] {
    bmi_install_logger_once();
    bmi_require(t != NULL);
    const Bsngrid_config config = read_config(path);
    // The cells of a new cube hold fractions of the environment sediment:
    // it is installed first.
    bsn_sediment_set_env(grain_types(config.n_grains, path).get());

    Bsn_cube *c = bsn_cube_new(config.shape[0], config.shape[1]);
    if (!c) bmi_fail("%s: [bsngrid] shape: No cube of %d by %d columns", path, config.shape[0],
                     config.shape[1]);
    const double dx = config.spacing[0], dy = config.spacing[1], dz = config.spacing[2];
    bsn_cube_set_x_res(c, dx);
    bsn_cube_set_y_res(c, dy);
    bsn_cube_set_z_res(c, dz);
    for (gint64 i = 0; i < config.shape[0]; ++i)
      for (gint64 j = 0; j < config.shape[1]; ++j) {
        Bsn_column *col = bsn_cube_col(c, i * config.shape[1] + j);
        bsn_column_set_x_position(col, (double)i * dx);
        bsn_column_set_y_position(col, (double)j * dy);
        bsn_column_set_base_height(col, 0);
      }
    if (t->self) bsn_cube_destroy(static_cast<Bsn_cube *>(t->self));
    t->self = c;
    return BMI_SUCCESS;
  });
}

int update(Bmi_function_table *) { return BMI_SUCCESS; }

int update_until(Bmi_function_table *t, double then) {
  return bmi_call([&] {
    bmi_require(std::isfinite(then));
    bsn_cube_set_age(&cube(t), then / 365.);
    return BMI_SUCCESS;
  });
}

int finalize(Bmi_function_table *t) {
  return bmi_call([&] {
    if (t && t->self) {
      bsn_cube_destroy(static_cast<Bsn_cube *>(t->self));
      t->self = NULL;
    }
    return BMI_SUCCESS;
  });
}

int get_component_name(Bmi_function_table *, char *name) { return bmi_text(name, "bsngrid"); }
int get_input_item_count(Bmi_function_table *, int *n) { return bmi_put(n, 3); }
int get_output_item_count(Bmi_function_table *, int *n) { return bmi_put(n, 3); }
int get_input_var_names(Bmi_function_table *, char **names) {
  return bmi_names(names, input_names);
}
int get_output_var_names(Bmi_function_table *, char **names) {
  return bmi_names(names, output_names);
}

// An unknown name fails without writing the grid.
int get_var_grid(Bmi_function_table *, const char *name, int *grid) {
  const Bsngrid_exchange_item *item = item_of(name);
  if (!item || !grid) return BMI_FAILURE;
  *grid = item->grid;
  return BMI_SUCCESS;
}
int get_var_type(Bmi_function_table *, const char *name, char *type) {
  return item_of(name) ? bmi_text(type, "double") : bmi_no_text(type);
}
int get_var_units(Bmi_function_table *, const char *name, char *units) {
  const Bsngrid_exchange_item *item = item_of(name);
  return item ? bmi_text(units, item->units) : bmi_no_text(units);
}
int get_var_itemsize(Bmi_function_table *, const char *name, int *size) {
  const bool known = item_of(name) != NULL;
  return bmi_put(size, known ? 8 : 0) || !known;
}
int get_var_nbytes(Bmi_function_table *t, const char *name, int *nbytes) {
  return bmi_call([&] { return bmi_var_nbytes(t, name, nbytes); });
}

int get_current_time(Bmi_function_table *t, double *time) {
  return bmi_call([&] { return bmi_put(time, bsn_cube_age(&cube(t)) * 365.); });
}
int get_start_time(Bmi_function_table *, double *time) { return bmi_put(time, 0.); }
int get_end_time(Bmi_function_table *, double *time) { return bmi_put(time, DBL_MAX); }
int get_time_units(Bmi_function_table *, char *units) { return bmi_text(units, "d"); }
int get_time_step(Bmi_function_table *, double *step) {
  bmi_put(step, -1.);
  return BMI_FAILURE;
}

int get_value(Bmi_function_table *t, const char *name, void *dest) {
  return bmi_call([&] {
    const Bsngrid_exchange_item *item = item_of(name);
    if (!is_output(item) || !item->measurement || !dest) return BMI_FAILURE;
    Cube_view view(&cube(t));
    return varrow_get_surface_value(&view.state, item->measurement,
                                    static_cast<double *>(dest), 0)
               ? BMI_SUCCESS
               : BMI_FAILURE;
  });
}

int set_value(Bmi_function_table *t, const char *name, void *src) {
  return bmi_call([&] {
    const Bsngrid_exchange_item *item = item_of(name);
    if (!is_input(item) || !item->set || !src) return BMI_FAILURE;
    Cube_view view(&cube(t));
    item->set(&view.state, static_cast<const double *>(src));
    return BMI_SUCCESS;
  });
}

int get_grid_rank(Bmi_function_table *, int grid, int *rank) {
  const Bsngrid_grid_def *g = grid_of(grid);
  return bmi_put(rank, g ? g->rank : -1) || !g;
}
int get_grid_size(Bmi_function_table *t, int grid, int *size) {
  return bmi_call([&] { return bmi_grid_size(t, grid, size); });
}
int get_grid_type(Bmi_function_table *, int grid, char *type) {
  const Bsngrid_grid_def *g = grid_of(grid);
  return g ? bmi_text(type, g->type) : bmi_no_text(type);
}
int get_grid_shape(Bmi_function_table *t, int grid, int *shape) {
  return bmi_call([&] {
    const Bsn_cube &c = cube(t);
    bmi_require((grid == 0 || grid == 1) && shape != NULL);
    shape[0] = bsn_cube_n_x(&c);
    shape[1] = bsn_cube_n_y(&c);
    if (grid == 1) shape[2] = (int)bsn_cube_n_rows(&c);
    return BMI_SUCCESS;
  });
}
int get_grid_spacing(Bmi_function_table *t, int grid, double *spacing) {
  return bmi_call([&] {
    const Bsn_cube &c = cube(t);
    bmi_require((grid == 0 || grid == 1) && spacing != NULL);
    spacing[0] = bsn_cube_x_res(&c);
    spacing[1] = bsn_cube_y_res(&c);
    if (grid == 1) spacing[2] = bsn_cube_z_res(&c);
    return BMI_SUCCESS;
  });
}
int get_grid_origin(Bmi_function_table *t, int grid, double *origin) {
  return bmi_call([&] {
    cube(t);
    bmi_require((grid == 0 || grid == 1) && origin != NULL);
    for (int k = 0; k < grid_of(grid)->rank; ++k) origin[k] = 0;
    return BMI_SUCCESS;
  });
}

constexpr Bmi_function_table slots = {
    .self = NULL,
    .initialize = initialize,
    .update = update,
    .update_until = update_until,
    .finalize = finalize,
    .get_component_name = get_component_name,
    .get_input_item_count = get_input_item_count,
    .get_output_item_count = get_output_item_count,
    .get_input_var_names = get_input_var_names,
    .get_output_var_names = get_output_var_names,
    .get_var_grid = get_var_grid,
    .get_var_type = get_var_type,
    .get_var_units = get_var_units,
    .get_var_itemsize = get_var_itemsize,
    .get_var_nbytes = get_var_nbytes,
    .get_var_location = NULL,
    .get_current_time = get_current_time,
    .get_start_time = get_start_time,
    .get_end_time = get_end_time,
    .get_time_units = get_time_units,
    .get_time_step = get_time_step,
    .get_value = get_value,
    .get_value_ptr = NULL,
    .get_value_at_indices = NULL,
    .set_value = set_value,
    .set_value_at_indices = NULL,
    .get_grid_rank = get_grid_rank,
    .get_grid_size = get_grid_size,
    .get_grid_type = get_grid_type,
    .get_grid_shape = get_grid_shape,
    .get_grid_spacing = get_grid_spacing,
    .get_grid_origin = get_grid_origin,
    .get_grid_x = NULL,
    .get_grid_y = NULL,
    .get_grid_z = NULL,
    // 35-41: left as the caller supplied them (bmi_register).
    .get_grid_node_count = NULL,
    .get_grid_edge_count = NULL,
    .get_grid_face_count = NULL,
    .get_grid_edge_nodes = NULL,
    .get_grid_face_edges = NULL,
    .get_grid_face_nodes = NULL,
    .get_grid_nodes_per_face = NULL,
};

}  // namespace

BMI_EXPORT void register_bmi_bsngrid(Bmi_function_table *t) { bmi_register(t, slots, {15}); }
