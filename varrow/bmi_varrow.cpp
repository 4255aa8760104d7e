// The whole simulation behind the model-interface table (bmi.h):
// "varrow2d" runs it as a cross-section, "varrow3d" over a 3-D basin.
//
// Slot 0 holds the simulation state (varrow_state.h); every slot is a
// translation: the configuration path into the command line, days into
// years and back (365 days a year), the standard names into the
// measurements, cell properties and setters of the value exchange
// (varrow_exchange.h).
//
// initialize runs `varrow -2|-3 --no-signals --init-file=<path>`: the path
// is one argument, blanks and all, and never read as an option; the
// interrupt menu is not installed in the host.  The working and input
// directories are the current directory, so the initialization file's
// bathymetry and sediment files are found there.  A set-up failure of the
// simulation (which would end the program) is logged and gives 1; so does
// a run that fails inside update or update_until.
//
// Grids: 0 the sea-floor surface, one node per column ({n_y} in 2-D, {n_x,
// n_y} in 3-D); 1 every cell ({n_y, n_z} or {n_x, n_y, n_z}, the rows of the
// cube's vertical resolution that span every column, so that the shape
// grows with the basin's fill); 2 a single value ("scalar").  Published
// units are those of the values handed out: grain sizes in phi, deposition
// ages in years, slopes dimensionless.
//
// Times: update runs one time step of the epoch that holds the current
// time, the step that get_time_step gives (0 after the last epoch, when
// update makes no progress).  A target within a relative 1e-12 of the end
// of the current epoch or of the run is taken as that end, so that 3650
// days end a ten-year run exactly.
//
// The 2-D/3-D mode and the environment sediment are process-wide: one
// component of this library per process.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "bmi_support.h"
#include "bsn_epoch.h"
#include "utl_guard.h"
#include "utl_num.h"
#include "varrow_exchange.h"
#include "varrow_state.h"

namespace {

using Setter = Varrow_state *(*)(Varrow_state *, const double *);

struct Input {
  const char *name;
  int grid;
  const char *units;
  Setter set;
};

// How an output is read.
enum Source { SURFACE, SEA_FLOOR, CELLS, NONE, RIVER };

struct Output {
  const char *name;
  int grid;
  const char *units;
  Source source;
};

// ---- varrow2d ------------------------------------------------------------------

constexpr Input inputs_2d[] = {
    {"bedrock_surface__elevation", 0, "meter", varrow_set_basement},
    {"sea_bottom_sediment__increment_of_thickness", 0, "meter",
     varrow_set_subaerial_deposition_to},
    {"bedrock_surface__increment_of_elevation", 0, "meter", varrow_set_uplift},
    {"channel_exit_water_sediment~suspended__mass_concentration", 2, "kg / m^3",
     varrow_set_channel_suspended_load},
    {"channel_exit_water_sediment~bedload__mass_flow_rate", 2, "kg / s",
     varrow_set_channel_bedload},
    {"channel_exit_water_x-section__width", 2, "meter", varrow_set_channel_width},
    {"channel_exit_water_x-section__depth", 2, "meter", varrow_set_channel_depth},
    {"channel_exit_water_flow__speed", 2, "m / s", varrow_set_channel_velocity},
    {"sea_water_surface__elevation", 2, "meter", varrow_set_sea_level},
    // Served though not listed.
    {"channel_exit_water__volume_flow_rate", 0, "m^3 / s", varrow_set_discharge},
};
constexpr size_t n_listed_inputs_2d = 9;

constexpr Output outputs_2d[] = {
    {"land-or-seabed_sediment_grain__mean_diameter", 0, "phi", SURFACE},
    {"sea_water__depth", 0, "meter", SURFACE},
    {"sea_bottom_sediment__bulk_mass-per-volume_density", 0, "kg / m^3", SEA_FLOOR},
    {"sea_bottom_surface__elevation", 0, "meter", SEA_FLOOR},
    {"sea_bottom_sediment_grain__mean_diameter", 0, "phi", SEA_FLOOR},
    {"bedrock_surface__elevation", 0, "meter", SURFACE},
    {"land-or-seabed_sediment__permeability", 0, "m^2", SURFACE},
    {"sediment_grain__mean_diameter", 1, "phi", CELLS},
    {"land-or-seabed_sediment_surface__y_derivative_of_elevation", 0, "-", SURFACE},
    {"sea_bottom_sediment__porosity", 0, "-", SEA_FLOOR},
    {"land-or-seabed_sediment_silt__volume_fraction", 0, "-", SURFACE},
    {"land-or-seabed_sediment_surface__elevation", 0, "meter", SURFACE},
    {"land-or-seabed_sediment_clay__volume_fraction", 0, "-", SURFACE},
    {"sea_bottom_sediment_mud__volume_fraction", 0, "-", SEA_FLOOR},
    {"surface_sediment_model_grain_class_0__volume_fraction", 0, "-", NONE},
    {"land-or-seabed_sediment_sand__volume_fraction", 0, "-", SURFACE},
    {"land-or-seabed_sediment__mean_of_deposition_age", 0, "year", SURFACE},
    {"sediment__mean_of_deposition_age", 1, "year", CELLS},
    {"sea_bottom_sediment_model_grain_class_0__volume_fraction", 0, "-", NONE},
    {"sea_bottom_surface__y_derivative_of_elevation", 0, "-", SEA_FLOOR},
    {"sea_bottom_sediment_clay__volume_fraction", 0, "-", SEA_FLOOR},
    {"land-or-seabed_sediment__porosity", 0, "-", SURFACE},
    {"land-or-seabed_sediment__bulk_density", 0, "kg / m^3", SURFACE},
    {"land-or-seabed_sediment_mud__volume_fraction", 0, "-", SURFACE},
    {"land-or-seabed_sediment_surface__x_derivative_of_elevation", 0, "-", SURFACE},
    {"sediment__porosity", 1, "-", CELLS},
    {"sediment__bulk_mass-per-volume_density", 1, "kg / m^3", CELLS},
    {"sea_bottom_sediment__permeability", 0, "m^2", SEA_FLOOR},
    {"sediment__permeability", 1, "m^2", CELLS},
    {"sea_bottom_surface__x_derivative_of_elevation", 0, "-", SEA_FLOOR},
    {"sea_bottom_sediment_sand__volume_fraction", 0, "-", SEA_FLOOR},
    {"sea_bottom_sediment__mean_of_deposition_age", 0, "year", SEA_FLOOR},
    {"sea_bottom_sediment_silt__volume_fraction", 0, "-", SEA_FLOOR},
};
constexpr size_t n_listed_outputs_2d = 33;

// ---- varrow3d ------------------------------------------------------------------

constexpr Input inputs_3d[] = {
    {"bedrock_surface__elevation", 0, "meter", varrow_set_basement},
    {"channel_water_sediment~bedload__mass_flow_rate", 0, "kg / s", varrow_set_bed_load_flux},
    {"sea_bottom_sediment__increment_of_thickness", 0, "meter",
     varrow_set_subaerial_deposition_to},
    {"bedrock_surface__increment_of_elevation", 0, "meter", varrow_set_uplift},
    {"channel_exit_water__volume_flow_rate", 0, "m^3 / s", varrow_set_discharge},
    {"channel_exit_water_flow__speed", 2, "m/s", varrow_set_channel_velocity},
    {"channel_exit_x-section__mean_of_width", 2, "m", varrow_set_channel_width},
    {"channel_exit_x-section__mean_of_depth", 2, "m", varrow_set_channel_depth},
    {"channel_exit_water_sediment~suspended__mass_concentration", 2, "kg/m^3",
     varrow_set_channel_suspended_load},
};
constexpr size_t n_listed_inputs_3d = 9;

// Outputs 1-30 are listed; the rest answer every slot without being listed,
// the per-cell ones on grid 1, so that a caller can size its buffer.
constexpr Output outputs_3d[] = {
    {"land-or-seabed_sediment_grain__mean_diameter", 0, "phi", SURFACE},
    {"sea_water__depth", 0, "meter", SURFACE},
    {"sea_bottom_sediment__bulk_mass-per-volume_density", 0, "kg / m^3", SEA_FLOOR},
    {"sea_bottom_surface__elevation", 0, "meter", SEA_FLOOR},
    {"sea_bottom_sediment_grain__mean_diameter", 0, "phi", SEA_FLOOR},
    {"bedrock_surface__elevation", 0, "meter", SURFACE},
    {"land-or-seabed_sediment__permeability", 0, "m^2", SURFACE},
    {"land-or-seabed_sediment_surface__y_derivative_of_elevation", 0, "", SURFACE},
    {"sea_bottom_sediment__porosity", 0, "", SEA_FLOOR},
    {"land-or-seabed_sediment_silt__volume_fraction", 0, "", SURFACE},
    {"land-or-seabed_sediment_surface__elevation", 0, "meter", SURFACE},
    {"land-or-seabed_sediment_clay__volume_fraction", 0, "", SURFACE},
    {"sea_bottom_sediment_mud__volume_fraction", 0, "", SEA_FLOOR},
    {"land-or-seabed_sediment_sand__volume_fraction", 0, "", SURFACE},
    {"land-or-seabed_sediment__mean_of_deposition_age", 0, "year", SURFACE},
    {"sea_bottom_surface__y_derivative_of_elevation", 0, "", SEA_FLOOR},
    {"sea_bottom_sediment_clay__volume_fraction", 0, "", SEA_FLOOR},
    {"land-or-seabed_sediment__porosity", 0, "", SURFACE},
    {"land-or-seabed_sediment__bulk_mass-per-volume_density", 0, "kg / m^3", SURFACE},
    {"land-or-seabed_sediment_mud__volume_fraction", 0, "", SURFACE},
    {"land-or-seabed_sediment_surface__x_derivative_of_elevation", 0, "", SURFACE},
    {"sea_bottom_sediment__permeability", 0, "m^2", SEA_FLOOR},
    {"sea_bottom_surface__x_derivative_of_elevation", 0, "", SEA_FLOOR},
    {"sea_bottom_sediment_sand__volume_fraction", 0, "", SEA_FLOOR},
    {"sea_bottom_sediment__mean_of_deposition_age", 0, "year", SEA_FLOOR},
    {"sea_bottom_sediment_silt__volume_fraction", 0, "", SEA_FLOOR},
    {"channel_exit_water_flow__speed", 2, "m/s", RIVER},
    {"channel_exit_x-section__mean_of_width", 2, "m", RIVER},
    {"channel_exit_x-section__mean_of_depth", 2, "m", RIVER},
    {"channel_exit_water_sediment~suspended__mass_concentration", 2, "kg/m^3", RIVER},
    {"land-or-seabed_sediment__bulk_density", 0, "kg / m^3", SURFACE},
    {"sediment_grain__mean_diameter", 1, "phi", CELLS},
    {"sediment__mean_of_deposition_age", 1, "year", CELLS},
    {"sediment__porosity", 1, "", CELLS},
    {"sediment__bulk_mass-per-volume_density", 1, "kg / m^3", CELLS},
    {"sediment__permeability", 1, "m^2", CELLS},
};
constexpr size_t n_listed_outputs_3d = 30;

struct Mode {
  bool is_2d;
  const char *component;
  std::span<const Input> inputs;
  size_t n_inputs;
  std::span<const Output> outputs;
  size_t n_outputs;
};

constexpr Mode mode_2d = {true, "varrow2d", inputs_2d, n_listed_inputs_2d, outputs_2d,
                          n_listed_outputs_2d};
constexpr Mode mode_3d = {false, "varrow3d", inputs_3d, n_listed_inputs_3d, outputs_3d,
                          n_listed_outputs_3d};

constexpr double days_per_year = 365;

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}
bool starts_with(std::string_view s, std::string_view start) {
  return s.substr(0, start.size()) == start;
}

// The information of a name: its input row, else its output row.
struct Info {
  int grid;
  const char *units;
};
bool info_of(const Mode &m, const char *name, Info *info) {
  if (!name) return false;
  for (const Input &in : m.inputs)
    if (std::strcmp(in.name, name) == 0) return *info = {in.grid, in.units}, true;
  for (const Output &out : m.outputs)
    if (std::strcmp(out.name, name) == 0) return *info = {out.grid, out.units}, true;
  return false;
}

// The setter of an input name.
Setter setter_of(const Mode &m, const char *name) {
  if (!name) return NULL;
  if (!m.is_2d && ends_with(name, "water_sediment~suspended__mass_concentration"))
    return varrow_set_channel_suspended_load;
  for (const Input &in : m.inputs)
    if (std::strcmp(in.name, name) == 0) return in.set;
  return NULL;
}

// The measurement or cell property behind an output name; NULL for none.
const char *measurement_of(const Mode &m, std::string_view name) {
  if (name == "sea_water__depth") return "DEPTH";
  if (name == "bedrock_surface__elevation") return "BASEMENT";
  static constexpr std::array<std::pair<const char *, const char *>, 12> endings = {{
      {"surface__elevation", "ELEVATION"},
      {"surface__x_derivative_of_elevation", "XSLOPE"},
      {"surface__y_derivative_of_elevation", "YSLOPE"},
      {"sediment_grain__mean_diameter", "GRAIN"},
      {"sediment__mean_of_deposition_age", "AGE"},
      {"sediment_sand__volume_fraction", "SAND"},
      {"sediment_silt__volume_fraction", "SILT"},
      {"sediment_clay__volume_fraction", "CLAY"},
      {"sediment_mud__volume_fraction", "MUD"},
      {"sediment__bulk_mass-per-volume_density", "DENSITY"},
      {"sediment__porosity", "POROSITY"},
      {"sediment__permeability", "PERMEABILITY"},
  }};
  for (const auto &[end, measurement] : endings) {
    if (ends_with(name, end)) return measurement;
    if (m.is_2d && std::string_view(end) == "sediment__bulk_mass-per-volume_density" &&
        ends_with(name, "sediment__bulk_density"))
      return "DENSITY";
  }
  return NULL;
}

template <const Mode &M>
struct Component {
  static Varrow_state &state(Bmi_function_table *t) { return bmi_self<Varrow_state>(t); }

  static const Output *output_of(const char *name) {
    for (const Output &out : M.outputs)
      if (std::strcmp(out.name, name) == 0) return &out;
    return NULL;
  }

  static int initialize(Bmi_function_table *t, const char *path) {
    return bmi_call([&] {
      bmi_install_logger_once();
      bmi_require(t != NULL && path != NULL && *path != '\0');
      if (t->self) finalize(t);
      std::string init = std::string("--init-file=") + path;
      char *argv[] = {const_cast<char *>("varrow"), const_cast<char *>(M.is_2d ? "-2" : "-3"),
                      const_cast<char *>("--no-signals"), init.data(), NULL};
      t->self = varrow_initialize(4, argv);
      return t->self ? BMI_SUCCESS : BMI_FAILURE;
    });
  }

  // The target in years: a time within a relative 1e-12 of the end of the
  // current epoch or of the run is that end.
  static double years_of(const Varrow_state &s, double days) {
    const double years = days / days_per_year;
    const double ends[] = {
        bsn_epoch_end(bsn_epoch_queue_find(s.q, varrow_get_current_time(&s))),
        varrow_get_end_time(&s)};
    for (double end : ends)
      if (std::isfinite(end) && utl_compare_dbl(years, end, 1e-12)) return end;
    return years;
  }

  static int update_until(Bmi_function_table *t, double then) {
    return bmi_call([&] {
      Varrow_state &s = state(t);
      bmi_require(std::isfinite(then));
      varrow_run_until(&s, years_of(s, then));
      return BMI_SUCCESS;
    });
  }

  static int update(Bmi_function_table *t) {
    return bmi_call([&] {
      double now = 0, step = 0;
      if (t->get_current_time(t, &now) || t->get_time_step(t, &step)) return BMI_FAILURE;
      return t->update_until(t, now + step);
    });
  }

  static int finalize(Bmi_function_table *t) {
    return bmi_call([&] {
      if (t && t->self) {
        Varrow_state *s = static_cast<Varrow_state *>(t->self);
        t->self = NULL;
        varrow_finalize(s);
        varrow_destroy(s);
      }
      return BMI_SUCCESS;
    });
  }

  static int get_component_name(Bmi_function_table *, char *name) {
    return bmi_text(name, M.component);
  }
  static int get_input_item_count(Bmi_function_table *, int *n) {
    return bmi_put(n, (int)M.n_inputs);
  }
  static int get_output_item_count(Bmi_function_table *, int *n) {
    return bmi_put(n, (int)M.n_outputs);
  }
  static int get_input_var_names(Bmi_function_table *, char **names) {
    if (!names) return BMI_FAILURE;
    for (size_t i = 0; i < M.n_inputs; ++i)
      if (bmi_text(names[i], M.inputs[i].name)) return BMI_FAILURE;
    return BMI_SUCCESS;
  }
  static int get_output_var_names(Bmi_function_table *, char **names) {
    if (!names) return BMI_FAILURE;
    for (size_t i = 0; i < M.n_outputs; ++i)
      if (bmi_text(names[i], M.outputs[i].name)) return BMI_FAILURE;
    return BMI_SUCCESS;
  }

  static int get_var_grid(Bmi_function_table *, const char *name, int *grid) {
    Info info;
    if (!grid) return BMI_FAILURE;
    *grid = info_of(M, name, &info) ? info.grid : -1;
    return *grid >= 0 ? BMI_SUCCESS : BMI_FAILURE;
  }
  static int get_var_type(Bmi_function_table *, const char *name, char *type) {
    Info info;
    return info_of(M, name, &info) ? bmi_text(type, "double") : bmi_no_text(type);
  }
  static int get_var_units(Bmi_function_table *, const char *name, char *units) {
    Info info;
    return info_of(M, name, &info) ? bmi_text(units, info.units) : bmi_no_text(units);
  }
  static int get_var_itemsize(Bmi_function_table *, const char *name, int *size) {
    Info info;
    const bool known = info_of(M, name, &info);
    return bmi_put(size, known ? 8 : 0) || !known;
  }
  static int get_var_nbytes(Bmi_function_table *t, const char *name, int *nbytes) {
    return bmi_call([&] { return bmi_var_nbytes(t, name, nbytes); });
  }
  static int get_var_location(Bmi_function_table *, const char *, char *location) {
    return bmi_text(location, "node");
  }

  static int get_current_time(Bmi_function_table *t, double *time) {
    return bmi_call([&] { return bmi_put(time, varrow_get_current_time(&state(t)) * days_per_year); });
  }
  static int get_start_time(Bmi_function_table *, double *time) { return bmi_put(time, 0.); }
  static int get_end_time(Bmi_function_table *t, double *time) {
    return bmi_call([&] { return bmi_put(time, varrow_get_end_time(&state(t)) * days_per_year); });
  }
  static int get_time_units(Bmi_function_table *, char *units) { return bmi_text(units, "d"); }
  static int get_time_step(Bmi_function_table *t, double *step) {
    return bmi_call([&] { return bmi_put(step, varrow_get_time_step(&state(t)) * days_per_year); });
  }

  // Every cell of grid 1, in its shape's order: nothing is written unless
  // the cube's property grid holds exactly the cells that get_var_nbytes
  // counts.
  static int get_cells(Varrow_state &s, const char *property, double *out) {
    const gint64 cells = (gint64)varrow_get_nx(&s) * varrow_get_ny(&s) * varrow_get_nz(&s);
    gint dimen[3] = {0, 0, 0};
    Utl_owned<double, g_free> data(varrow_get_value_cube(&s, property, dimen));
    if (!data || (gint64)dimen[0] * dimen[1] * dimen[2] != cells) return BMI_FAILURE;
    std::copy_n(data.get(), cells, out);
    return BMI_SUCCESS;
  }

  static int get_value(Bmi_function_table *t, const char *name, void *dest) {
    return bmi_call([&] {
      Varrow_state &s = state(t);
      bmi_require(name != NULL && dest != NULL);
      double *out = static_cast<double *>(dest);
      if (!M.is_2d && starts_with(name, "channel_exit_")) {
        if (ends_with(name, "water_flow__speed"))
          *out = varrow_get_channel_velocity(&s);
        else if (ends_with(name, "x-section__mean_of_width"))
          *out = varrow_get_channel_width(&s);
        else if (ends_with(name, "x-section__mean_of_depth"))
          *out = varrow_get_channel_depth(&s);
        else if (ends_with(name, "water_sediment~suspended__mass_concentration"))
          *out = varrow_get_channel_suspended_load(&s);
        else
          return BMI_FAILURE;
        return BMI_SUCCESS;
      }
      // Only an output is read: an input such as the sea level would
      // match a per-column measurement and overrun its one-value buffer.
      const Output *output = output_of(name);
      if (!output || output->source == NONE) return BMI_FAILURE;
      const char *measurement = measurement_of(M, name);
      if (!measurement) return BMI_FAILURE;
      if (starts_with(name, "sediment_")) return get_cells(s, measurement, out);
      const gint mask = starts_with(name, "sea_bottom_") ? MASK_LAND : 0;
      return varrow_get_surface_value(&s, measurement, out, mask) ? BMI_SUCCESS : BMI_FAILURE;
    });
  }

  static int set_value(Bmi_function_table *t, const char *name, void *src) {
    return bmi_call([&] {
      Varrow_state &s = state(t);
      const Setter set = setter_of(M, name);
      if (!set || !src) return BMI_FAILURE;
      set(&s, static_cast<const double *>(src));
      return BMI_SUCCESS;
    });
  }

  static int get_grid_rank(Bmi_function_table *, int grid, int *rank) {
    static constexpr int ranks_2d[] = {1, 2, 0}, ranks_3d[] = {2, 3, 0};
    const bool known = grid >= 0 && grid <= 2;
    return bmi_put(rank, known ? (M.is_2d ? ranks_2d : ranks_3d)[grid] : -1) || !known;
  }
  static int get_grid_size(Bmi_function_table *t, int grid, int *size) {
    return bmi_call([&] { return bmi_grid_size(t, grid, size); });
  }
  static int get_grid_type(Bmi_function_table *, int grid, char *type) {
    if (grid == 0 || grid == 1) return bmi_text(type, "uniform_rectilinear");
    if (grid == 2) return bmi_text(type, "scalar");
    return bmi_no_text(type);
  }

  // The extents (or spacings) of grid 0 or 1 from the full 3-D list, the
  // x entry dropped in 2-D.
  template <class T>
  static int put_grid(int grid, T *dest, const std::array<T, 3> &xyz) {
    bmi_require(dest != NULL && (grid == 0 || grid == 1));
    const size_t first = M.is_2d ? 1 : 0, last = grid == 0 ? 2 : 3;
    for (size_t k = first; k < last; ++k) *dest++ = xyz[k];
    return BMI_SUCCESS;
  }
  static int get_grid_shape(Bmi_function_table *t, int grid, int *shape) {
    return bmi_call([&] {
      const Varrow_state &s = state(t);
      return put_grid<int>(grid, shape, {varrow_get_nx(&s), varrow_get_ny(&s), varrow_get_nz(&s)});
    });
  }
  static int get_grid_spacing(Bmi_function_table *t, int grid, double *spacing) {
    return bmi_call([&] {
      const Varrow_state &s = state(t);
      return put_grid<double>(grid, spacing,
                              {varrow_get_xres(&s), varrow_get_yres(&s), varrow_get_zres(&s)});
    });
  }
  static int get_grid_origin(Bmi_function_table *t, int grid, double *origin) {
    return bmi_call([&] {
      state(t);
      return put_grid<double>(grid, origin, {0., 0., 0.});
    });
  }

  static constexpr Bmi_function_table slots = {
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
      .get_var_location = M.is_2d ? NULL : get_var_location,  // varrow2d: left as supplied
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

};

}  // namespace

BMI_EXPORT void register_bmi_varrow2d(Bmi_function_table *t) { bmi_register(t, Component<mode_2d>::slots, {15}); }
BMI_EXPORT void register_bmi_varrow3d(Bmi_function_table *t) { bmi_register(t, Component<mode_3d>::slots); }
