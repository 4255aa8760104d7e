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
// own (get_time_step gives -1 and 1) and no end (the largest double);
// update_until sets the age to the target.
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
#include "utl_units.h"
#include "varrow_exchange.h"
#include "varrow_state.h"

namespace {

using Cube_setter = Varrow_state *(*)(Varrow_state *, const double *);

// One exchange variable: where it is read and how it is set.
struct Bsngrid_exchange_item : Bmi_var {
  const char *measurement;  // NULL for none
  Cube_setter set;          // NULL for none
};

struct Bsngrid_config {
  int n_grains = 0;
  int shape[2] = {0, 0};
  double spacing[3] = {0, 0, 0};  // x, y, z
};

// The name lists come in this order: the inputs, then the outputs.
constexpr Bsngrid_exchange_item items[] = {
    {{"bedrock_surface__elevation", 0, "m", BMI_INOUT}, "BASEMENT", varrow_set_basement},
    {{"sea_bottom_sediment__increment_of_thickness", 0, "m", BMI_INPUT}, NULL,
     varrow_set_subaerial_deposition_to},
    {{"bedrock_surface__increment_of_elevation", 0, "m", BMI_INPUT}, NULL, varrow_set_uplift},
    {{"sea_water__depth", 0, "m", BMI_OUTPUT}, "DEPTH", NULL},
    {{"sea_bottom_surface__elevation", 0, "m", BMI_OUTPUT}, "ELEVATION", NULL},
};

constexpr Bmi_grid grids[] = {
    {2, "uniform_rectilinear"},
    {3, "uniform_rectilinear"},
    {0, "scalar"},
};

Bsn_cube &cube(Bmi_function_table *t) { return bmi_self<Bsn_cube>(t); }

// Grid 0 the columns, grid 1 their cells: shape {n_x, n_y, cell rows},
// spacing {dx, dy, dz}, origin zeros (the first two entries for grid 0).
bool geometry(Bmi_function_table *t, int grid, Bmi_geometry *g) {
  const Bsn_cube &c = cube(t);
  *g = {.shape = {bsn_cube_n_x(&c), bsn_cube_n_y(&c), (int)bsn_cube_n_rows(&c)},
        .spacing = {bsn_cube_x_res(&c), bsn_cube_y_res(&c), bsn_cube_z_res(&c)}};
  return grid == 0 || grid == 1;
}

// The cube's age is the current time; the component has no step of its
// own and no end, and update_until sets the age.
double current_time(Bmi_function_table *t) { return bsn_cube_age(&cube(t)) * UTL_DAYS_PER_YEAR; }
double no_end(Bmi_function_table *) { return DBL_MAX; }
void set_age(Bmi_function_table *t, double then) {
  bsn_cube_set_age(&cube(t), then / UTL_DAYS_PER_YEAR);
}
void destroy(void *c) { bsn_cube_destroy(static_cast<Bsn_cube *>(c)); }

constexpr Bmi_component<Bsngrid_exchange_item> kBsngrid = {
    .name = "bsngrid",
    .vars = items,
    .grids = grids,
    .clock = {.current = current_time,
              .end = no_end,
              .step = NULL,
              .steps_through_update = false,
              .run_to = set_age},
    .destroy = destroy,
    .geometry = geometry,
};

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

// An unknown name fails without writing the grid.
int get_var_grid(Bmi_function_table *, const char *name, int *grid) {
  const Bsngrid_exchange_item *item = bmi_find_var(items, name);
  if (!item || !grid) return BMI_FAILURE;
  *grid = item->grid;
  return BMI_SUCCESS;
}

int get_value(Bmi_function_table *t, const char *name, void *dest) {
  return bmi_call([&] {
    const Bsngrid_exchange_item *item = bmi_find_var(items, name);
    if (!item || !(item->lists & BMI_OUTPUT) || !item->measurement || !dest) return BMI_FAILURE;
    Cube_view view(&cube(t));
    return varrow_get_surface_value(&view.state, item->measurement,
                                    static_cast<double *>(dest), 0)
               ? BMI_SUCCESS
               : BMI_FAILURE;
  });
}

int set_value(Bmi_function_table *t, const char *name, void *src) {
  return bmi_call([&] {
    const Bsngrid_exchange_item *item = bmi_find_var(items, name);
    if (!item || !(item->lists & BMI_INPUT) || !item->set || !src) return BMI_FAILURE;
    Cube_view view(&cube(t));
    item->set(&view.state, static_cast<const double *>(src));
    return BMI_SUCCESS;
  });
}

const Bmi_function_table slots = [] {
  Bmi_function_table table = bmi_table<kBsngrid>(initialize, update);
  table.get_var_grid = get_var_grid;
  table.get_value = get_value;
  table.set_value = set_value;
  return table;
}();

}  // namespace

BMI_EXPORT void register_bmi_bsngrid(Bmi_function_table *t) { bmi_register(t, slots, {15}); }
