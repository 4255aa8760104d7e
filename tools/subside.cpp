// subside: drives the subsidence component through its model-interface
// table with one point load and prints the deflection it causes.
//
// The component is initialized with its own defaults (no configuration
// file) before the command line is read, so of the options only --load
// (the pressure put on the middle node, element n / 2 of the n nodes, Pa)
// and --version act; the others are read and kept for the day the
// component takes them.  --width-y has no short name: -y is --youngs.
//
// The increment of elevation (m) is printed one grid row a line, each
// value "%.3g ".  A slot of the component that fails ends the run with
// status 1 and a message naming it.  Every option, acting or not, must be
// a finite number within what a lithosphere can be (a load of either sign,
// thicknesses, moduli, extents and densities above 0, node counts above
// 0, one or two dimensions), else the run ends with status 1 before the
// load is put on.
#include <glib.h>
#include <stdio.h>

#include "bmi.h"
#include "tool_common.h"
#include "utl_error.h"

namespace {

const Tool_version kVersion = {"subside (64-bit)", 0, 1, 0, FALSE};

constexpr const char *kLoad = "earth_material_load__pressure";
constexpr const char *kDeflection = "lithosphere__increment_of_elevation";

// The largest values of a lithosphere and its load, generously.
constexpr double kMaxElasticThickness = 2e5;  // m: thicker than any plate
constexpr double kMaxYoungs = 1e13;           // Pa: stiffer than any rock
constexpr double kMaxLoad = 1e10;             // Pa: beyond the weight of any basin fill

void check(int status, const char *slot, const char *name) {
  if (status != 0)
    tool_fail("subside: %s%s%s failed (%d)", slot, name ? " of " : "", name ? name : "", status);
}

}  // namespace

int main(int argc, char *argv[]) {
  tool_start();
  Bmi_function_table table = {};
  register_bmi_subside(&table);
  check(table.initialize(&table, NULL), "initialize", NULL);

  double eet = 5000.;
  double youngs = 7e10;
  double load = 1000.;
  double width_x = 100000.;
  double width_y = 100000.;
  double slope = 0.001;
  gint nx = 200;
  gint ny = 200;
  double rho_w = 1030.;
  double rho_m = 3300.;
  gint ndim = 1;
  gboolean version = FALSE;
  const GOptionEntry entries[] = {
      {"eet", 'h', 0, G_OPTION_ARG_DOUBLE, &eet, "Effective elastic thickness", "DVAL"},
      {"youngs", 'y', 0, G_OPTION_ARG_DOUBLE, &youngs, "Young's modulus", "DVAL"},
      {"load", 'q', 0, G_OPTION_ARG_DOUBLE, &load, "Load", "DVAL"},
      {"width-x", 'x', 0, G_OPTION_ARG_DOUBLE, &width_x, "X extent (m)", "WIDTH"},
      {"width-y", 0, 0, G_OPTION_ARG_DOUBLE, &width_y, "Y extent (m)", "WIDTH"},
      {"slope", 's', 0, G_OPTION_ARG_DOUBLE, &slope, "Bathymetric slope", "DVAL"},
      {"nx", 0, 0, G_OPTION_ARG_INT, &nx, "Number of nodes in x direction", "N"},
      {"ny", 0, 0, G_OPTION_ARG_INT, &ny, "Number of nodes in y direction", "N"},
      {"rho-w", 'w', 0, G_OPTION_ARG_DOUBLE, &rho_w, "Density of water (kg/m^3)", "DVAL"},
      {"rho-m", 'm', 0, G_OPTION_ARG_DOUBLE, &rho_m, "Density of mantle (kg/m^3)", "DVAL"},
      {"ndim", 'D', 0, G_OPTION_ARG_INT, &ndim, "Number of dimensions", "N"},
      {"version", 'v', 0, G_OPTION_ARG_NONE, &version, "Print version number and exit", NULL},
      {},
  };
  tool_parse_options("Run subsidence model.", entries, &argc, &argv);
  if (version) table.finalize(&table);
  tool_handle_version(version, &kVersion);
  tool_check_positive("--eet", eet, kMaxElasticThickness);
  tool_check_positive("--youngs", youngs, kMaxYoungs);
  tool_check_range("--load", load, -kMaxLoad, kMaxLoad);
  tool_check_positive("--width-x", width_x, kToolMaxLength);
  tool_check_positive("--width-y", width_y, kToolMaxLength);
  tool_check_finite("--slope", slope);
  tool_check_count("--nx", nx, 1, G_MAXINT32);
  tool_check_count("--ny", ny, 1, G_MAXINT32);
  tool_check_positive("--rho-w", rho_w, kToolMaxDensity);
  tool_check_positive("--rho-m", rho_m, kToolMaxDensity);
  tool_check_count("--ndim", ndim, 1, 2);

  int grid = 0, size = 0;
  int shape[2] = {0, 0};
  void *data = NULL;
  check(table.get_var_grid(&table, kLoad, &grid), "get_var_grid", kLoad);
  check(table.get_grid_shape(&table, grid, shape), "get_grid_shape", kLoad);
  check(table.get_grid_size(&table, grid, &size), "get_grid_size", kLoad);
  check(table.get_value_ptr(&table, kLoad, &data), "get_value_ptr", kLoad);
  if (!data || size < 1) tool_fail("subside: %s has no values", kLoad);
  static_cast<double *>(data)[size / 2] = load;

  check(table.update(&table), "update", NULL);

  check(table.get_value_ptr(&table, kDeflection, &data), "get_value_ptr", kDeflection);
  check(table.get_var_grid(&table, kDeflection, &grid), "get_var_grid", kDeflection);
  check(table.get_grid_shape(&table, grid, shape), "get_grid_shape", kDeflection);
  const double *z = static_cast<const double *>(data);
  for (int i = 0; i < shape[0]; ++i) {
    for (int j = 0; j < shape[1]; ++j) printf("%.3g ", z[i * shape[1] + j]);
    printf("\n");
  }

  check(table.finalize(&table), "finalize", NULL);
  return 0;
}
