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
// update makes no progress).  update_until runs the simulation to its
// target itself, epoch by epoch (bmi_update_until takes no steps of its
// own); a run that stops short of the target, because the run ends first
// or its steps stall, fails with the time it stopped at.  A target within a
// relative 1e-12 of the end of the current epoch or of the run is taken as
// that end, so that 3650 days end a ten-year run exactly.
//
// Quiet: the run summary that the program prints at the end of every epoch
// goes to the debug log of the component's domain ("varrow2d",
// "varrow3d"), and the simulation runs at verbosity 0.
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
#include "utl_units.h"
#include "varrow_exchange.h"
#include "varrow_state.h"

namespace {

using Setter = Varrow_state *(*)(Varrow_state *, const double *);

// A variable and, for an input, its setter; an output has none.  A name
// that is both stands once as each.
struct Varrow_var : Bmi_var {
  Setter set = NULL;
};

// The tables of both components: their inputs, the seven outputs that
// both list first, and the rest of their outputs.
template <size_t A, size_t B, size_t C>
constexpr std::array<Varrow_var, A + B + C> joined(const Varrow_var (&a)[A],
                                                   const Varrow_var (&b)[B],
                                                   const Varrow_var (&c)[C]) {
  std::array<Varrow_var, A + B + C> all{};
  std::copy(c, c + C, std::copy(b, b + B, std::copy(a, a + A, all.begin())));
  return all;
}

constexpr Varrow_var first_outputs[] = {
    {{"land-or-seabed_sediment_grain__mean_diameter", 0, "phi", BMI_OUTPUT}},
    {{"sea_water__depth", 0, "meter", BMI_OUTPUT}},
    {{"sea_bottom_sediment__bulk_mass-per-volume_density", 0, "kg / m^3", BMI_OUTPUT}},
    {{"sea_bottom_surface__elevation", 0, "meter", BMI_OUTPUT}},
    {{"sea_bottom_sediment_grain__mean_diameter", 0, "phi", BMI_OUTPUT}},
    {{"bedrock_surface__elevation", 0, "meter", BMI_OUTPUT}},
    {{"land-or-seabed_sediment__permeability", 0, "m^2", BMI_OUTPUT}},
};

// ---- varrow2d ------------------------------------------------------------------

constexpr Varrow_var inputs_2d[] = {
    {{"bedrock_surface__elevation", 0, "meter", BMI_INPUT}, varrow_set_basement},
    {{"sea_bottom_sediment__increment_of_thickness", 0, "meter", BMI_INPUT},
     varrow_set_subaerial_deposition_to},
    {{"bedrock_surface__increment_of_elevation", 0, "meter", BMI_INPUT}, varrow_set_uplift},
    {{"channel_exit_water_sediment~suspended__mass_concentration", 2, "kg / m^3", BMI_INPUT},
     varrow_set_channel_suspended_load},
    {{"channel_exit_water_sediment~bedload__mass_flow_rate", 2, "kg / s", BMI_INPUT},
     varrow_set_channel_bedload},
    {{"channel_exit_water_x-section__width", 2, "meter", BMI_INPUT}, varrow_set_channel_width},
    {{"channel_exit_water_x-section__depth", 2, "meter", BMI_INPUT}, varrow_set_channel_depth},
    {{"channel_exit_water_flow__speed", 2, "m / s", BMI_INPUT}, varrow_set_channel_velocity},
    {{"sea_water_surface__elevation", 2, "meter", BMI_INPUT}, varrow_set_sea_level},
    // Served though not listed.
    {{"channel_exit_water__volume_flow_rate", 0, "m^3 / s", BMI_UNLISTED}, varrow_set_discharge},
};
constexpr Varrow_var outputs_2d[] = {
    {{"sediment_grain__mean_diameter", 1, "phi", BMI_OUTPUT}},
    {{"land-or-seabed_sediment_surface__y_derivative_of_elevation", 0, "-", BMI_OUTPUT}},
    {{"sea_bottom_sediment__porosity", 0, "-", BMI_OUTPUT}},
    {{"land-or-seabed_sediment_silt__volume_fraction", 0, "-", BMI_OUTPUT}},
    {{"land-or-seabed_sediment_surface__elevation", 0, "meter", BMI_OUTPUT}},
    {{"land-or-seabed_sediment_clay__volume_fraction", 0, "-", BMI_OUTPUT}},
    {{"sea_bottom_sediment_mud__volume_fraction", 0, "-", BMI_OUTPUT}},
    {{"surface_sediment_model_grain_class_0__volume_fraction", 0, "-", BMI_OUTPUT}},
    {{"land-or-seabed_sediment_sand__volume_fraction", 0, "-", BMI_OUTPUT}},
    {{"land-or-seabed_sediment__mean_of_deposition_age", 0, "year", BMI_OUTPUT}},
    {{"sediment__mean_of_deposition_age", 1, "year", BMI_OUTPUT}},
    {{"sea_bottom_sediment_model_grain_class_0__volume_fraction", 0, "-", BMI_OUTPUT}},
    {{"sea_bottom_surface__y_derivative_of_elevation", 0, "-", BMI_OUTPUT}},
    {{"sea_bottom_sediment_clay__volume_fraction", 0, "-", BMI_OUTPUT}},
    {{"land-or-seabed_sediment__porosity", 0, "-", BMI_OUTPUT}},
    {{"land-or-seabed_sediment__bulk_density", 0, "kg / m^3", BMI_OUTPUT}},
    {{"land-or-seabed_sediment_mud__volume_fraction", 0, "-", BMI_OUTPUT}},
    {{"land-or-seabed_sediment_surface__x_derivative_of_elevation", 0, "-", BMI_OUTPUT}},
    {{"sediment__porosity", 1, "-", BMI_OUTPUT}},
    {{"sediment__bulk_mass-per-volume_density", 1, "kg / m^3", BMI_OUTPUT}},
    {{"sea_bottom_sediment__permeability", 0, "m^2", BMI_OUTPUT}},
    {{"sediment__permeability", 1, "m^2", BMI_OUTPUT}},
    {{"sea_bottom_surface__x_derivative_of_elevation", 0, "-", BMI_OUTPUT}},
    {{"sea_bottom_sediment_sand__volume_fraction", 0, "-", BMI_OUTPUT}},
    {{"sea_bottom_sediment__mean_of_deposition_age", 0, "year", BMI_OUTPUT}},
    {{"sea_bottom_sediment_silt__volume_fraction", 0, "-", BMI_OUTPUT}},
};
constexpr auto vars_2d = joined(inputs_2d, first_outputs, outputs_2d);

// ---- varrow3d ------------------------------------------------------------------

constexpr Varrow_var inputs_3d[] = {
    {{"bedrock_surface__elevation", 0, "meter", BMI_INPUT}, varrow_set_basement},
    {{"channel_water_sediment~bedload__mass_flow_rate", 0, "kg / s", BMI_INPUT},
     varrow_set_bed_load_flux},
    {{"sea_bottom_sediment__increment_of_thickness", 0, "meter", BMI_INPUT},
     varrow_set_subaerial_deposition_to},
    {{"bedrock_surface__increment_of_elevation", 0, "meter", BMI_INPUT}, varrow_set_uplift},
    {{"channel_exit_water__volume_flow_rate", 0, "m^3 / s", BMI_INPUT}, varrow_set_discharge},
    {{"channel_exit_water_flow__speed", 2, "m/s", BMI_INPUT}, varrow_set_channel_velocity},
    {{"channel_exit_x-section__mean_of_width", 2, "m", BMI_INPUT}, varrow_set_channel_width},
    {{"channel_exit_x-section__mean_of_depth", 2, "m", BMI_INPUT}, varrow_set_channel_depth},
    {{"channel_exit_water_sediment~suspended__mass_concentration", 2, "kg/m^3", BMI_INPUT},
     varrow_set_channel_suspended_load},
};
constexpr Varrow_var outputs_3d[] = {
    {{"land-or-seabed_sediment_surface__y_derivative_of_elevation", 0, "", BMI_OUTPUT}},
    {{"sea_bottom_sediment__porosity", 0, "", BMI_OUTPUT}},
    {{"land-or-seabed_sediment_silt__volume_fraction", 0, "", BMI_OUTPUT}},
    {{"land-or-seabed_sediment_surface__elevation", 0, "meter", BMI_OUTPUT}},
    {{"land-or-seabed_sediment_clay__volume_fraction", 0, "", BMI_OUTPUT}},
    {{"sea_bottom_sediment_mud__volume_fraction", 0, "", BMI_OUTPUT}},
    {{"land-or-seabed_sediment_sand__volume_fraction", 0, "", BMI_OUTPUT}},
    {{"land-or-seabed_sediment__mean_of_deposition_age", 0, "year", BMI_OUTPUT}},
    {{"sea_bottom_surface__y_derivative_of_elevation", 0, "", BMI_OUTPUT}},
    {{"sea_bottom_sediment_clay__volume_fraction", 0, "", BMI_OUTPUT}},
    {{"land-or-seabed_sediment__porosity", 0, "", BMI_OUTPUT}},
    {{"land-or-seabed_sediment__bulk_mass-per-volume_density", 0, "kg / m^3", BMI_OUTPUT}},
    {{"land-or-seabed_sediment_mud__volume_fraction", 0, "", BMI_OUTPUT}},
    {{"land-or-seabed_sediment_surface__x_derivative_of_elevation", 0, "", BMI_OUTPUT}},
    {{"sea_bottom_sediment__permeability", 0, "m^2", BMI_OUTPUT}},
    {{"sea_bottom_surface__x_derivative_of_elevation", 0, "", BMI_OUTPUT}},
    {{"sea_bottom_sediment_sand__volume_fraction", 0, "", BMI_OUTPUT}},
    {{"sea_bottom_sediment__mean_of_deposition_age", 0, "year", BMI_OUTPUT}},
    {{"sea_bottom_sediment_silt__volume_fraction", 0, "", BMI_OUTPUT}},
    {{"channel_exit_water_flow__speed", 2, "m/s", BMI_OUTPUT}},
    {{"channel_exit_x-section__mean_of_width", 2, "m", BMI_OUTPUT}},
    {{"channel_exit_x-section__mean_of_depth", 2, "m", BMI_OUTPUT}},
    {{"channel_exit_water_sediment~suspended__mass_concentration", 2, "kg/m^3", BMI_OUTPUT}},
    // Served though not listed, the per-cell ones on grid 1, so that a caller can
    // size its buffer.
    {{"land-or-seabed_sediment__bulk_density", 0, "kg / m^3", BMI_UNLISTED}},
    {{"sediment_grain__mean_diameter", 1, "phi", BMI_UNLISTED}},
    {{"sediment__mean_of_deposition_age", 1, "year", BMI_UNLISTED}},
    {{"sediment__porosity", 1, "", BMI_UNLISTED}},
    {{"sediment__bulk_mass-per-volume_density", 1, "kg / m^3", BMI_UNLISTED}},
    {{"sediment__permeability", 1, "m^2", BMI_UNLISTED}},
};
constexpr auto vars_3d = joined(inputs_3d, first_outputs, outputs_3d);

struct Mode {
  bool is_2d;
  const char *component;
  std::span<const Varrow_var> vars;
};

constexpr Mode mode_2d = {true, "varrow2d", vars_2d};
constexpr Mode mode_3d = {false, "varrow3d", vars_3d};

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}
bool starts_with(std::string_view s, std::string_view start) {
  return s.substr(0, start.size()) == start;
}

// The setter of an input name.
Setter setter_of(const Mode &m, const char *name) {
  if (!name) return NULL;
  if (!m.is_2d && ends_with(name, "water_sediment~suspended__mass_concentration"))
    return varrow_set_channel_suspended_load;
  for (const Varrow_var &v : m.vars)
    if (v.set && std::strcmp(v.name, name) == 0) return v.set;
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

// The row of an output name, the unlisted ones too; NULL for an input only.
const Varrow_var *output_of(const Mode &m, const char *name) {
  for (const Varrow_var &v : m.vars)
    if (!v.set && std::strcmp(v.name, name) == 0) return &v;
  return NULL;
}

constexpr double kYearEps = 1e-6;  // years: an epoch's bound is reached within it

template <const Mode &M>
struct Component {
  static Varrow_state &state(Bmi_function_table *t) { return bmi_self<Varrow_state>(t); }

  static int initialize(Bmi_function_table *t, const char *path) {
    return bmi_call([&] {
      bmi_install_logger_once();
      bmi_require(t != NULL);
      if (!path || !*path) bmi_fail("%s: No initialization file", M.component);
      if (t->self) Bmi_shared<description>::finalize(t);
      std::string init = std::string("--init-file=") + path;
      char *argv[] = {const_cast<char *>("varrow"), const_cast<char *>(M.is_2d ? "-2" : "-3"),
                      const_cast<char *>("--no-signals"), init.data(), NULL};
      Varrow_state *s = varrow_initialize(4, argv);
      if (!s) return BMI_FAILURE;
      // The summary of every epoch is the program's; here it goes to the
      // component's debug log.
      bsn_epoch_queue_log_summaries(s->q, M.component);
      t->self = s;
      return BMI_SUCCESS;
    });
  }

  // The target in years: a time within a relative 1e-12 of the end of the
  // current epoch or of the run is that end.
  static double years_of(const Varrow_state &s, double days) {
    const double years = days / UTL_DAYS_PER_YEAR;
    const double ends[] = {
        bsn_epoch_end(bsn_epoch_queue_find(s.q, varrow_get_current_time(&s))),
        varrow_get_end_time(&s)};
    for (double end : ends)
      if (std::isfinite(end) && utl_compare_dbl(years, end, 1e-12)) return end;
    return years;
  }

  // The simulation runs itself to the target, epoch by epoch; a run that
  // stops short of it (the run ends first, or its steps stall) fails.
  static void run_to(Bmi_function_table *t, double then) {
    Varrow_state &s = state(t);
    const double years = years_of(s, then);
    varrow_run_until(&s, years);
    const double now = varrow_get_current_time(&s);
    if (now < years - kYearEps)
      bmi_fail("%s: update_until(%g d): The run stopped at %g d, short of the target (the run "
               "ends at %g d)",
               M.component, then, now * UTL_DAYS_PER_YEAR,
               varrow_get_end_time(&s) * UTL_DAYS_PER_YEAR);
  }

  static int update(Bmi_function_table *t) {
    return bmi_call([&] {
      double now = 0, step = 0;
      if (t->get_current_time(t, &now) || t->get_time_step(t, &step)) return BMI_FAILURE;
      return t->update_until(t, now + step);
    });
  }

  static double current_time(Bmi_function_table *t) {
    return varrow_get_current_time(&state(t)) * UTL_DAYS_PER_YEAR;
  }
  static double end_time(Bmi_function_table *t) {
    return varrow_get_end_time(&state(t)) * UTL_DAYS_PER_YEAR;
  }
  static double time_step(Bmi_function_table *t) {
    return varrow_get_time_step(&state(t)) * UTL_DAYS_PER_YEAR;
  }
  static void destroy(void *s) {
    varrow_finalize(static_cast<Varrow_state *>(s));
    varrow_destroy(static_cast<Varrow_state *>(s));
  }

  // Grid 0 the columns, grid 1 the cells: the extents, spacings and origin
  // of the full 3-D list, the x entry dropped in 2-D.
  static bool geometry(Bmi_function_table *t, int grid, Bmi_geometry *g) {
    const Varrow_state &s = state(t);
    const Bmi_geometry xyz = {
        .shape = {varrow_get_nx(&s), varrow_get_ny(&s), varrow_get_nz(&s)},
        .spacing = {varrow_get_xres(&s), varrow_get_yres(&s), varrow_get_zres(&s)}};
    const int first = M.is_2d ? 1 : 0;
    std::copy(xyz.shape + first, xyz.shape + 3, g->shape);
    std::copy(xyz.spacing + first, xyz.spacing + 3, g->spacing);
    return grid == 0 || grid == 1;
  }

  static constexpr Bmi_grid grids[] = {
      {M.is_2d ? 1 : 2, "uniform_rectilinear"}, {M.is_2d ? 2 : 3, "uniform_rectilinear"},
      {0, "scalar"}};

  static constexpr Bmi_component<Varrow_var> description = {
      .name = M.component,
      .vars = M.vars,
      .grids = grids,
      .clock = {.current = current_time,
                .end = end_time,
                .step = time_step,
                .steps_through_update = false,
                .run_to = run_to},
      .destroy = destroy,
      .geometry = geometry,
  };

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
      const char *measurement = output_of(M, name) ? measurement_of(M, name) : NULL;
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

  static inline const Bmi_function_table slots = [] {
    Bmi_function_table table = bmi_table<description>(initialize, update);
    table.get_value = get_value;
    table.set_value = set_value;
    return table;
  }();
};

}  // namespace

// varrow2d leaves slot 15 (get_var_location) as the caller supplied it.
BMI_EXPORT void register_bmi_varrow2d(Bmi_function_table *t) {
  bmi_register(t, Component<mode_2d>::slots, {15});
}
BMI_EXPORT void register_bmi_varrow3d(Bmi_function_table *t) {
  bmi_register(t, Component<mode_3d>::slots);
}
