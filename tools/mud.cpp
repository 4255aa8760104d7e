// mud: river mud moved along a shelf profile in the bottom boundary layer.
// Builds a profile basin from a bathymetry file and, ten times over, puts
// fresh mud in suspension from the river mouth seaward (t metres at the
// mouth, falling off as exp(-0.001 m^-1 * distance)) and lets a day of
// waves (growing 2 % each time) move it.  Checks the basin's mass after
// every day, writes the grain size to output0001.grain ... output0005.grain
// on every second day and to output.grain at the end, and prints each
// column's position and sediment thickness.
//
// What drifts off the seaward end of the profile is lost and so shows as a
// mass balance error.  Every number must be finite and within what a
// shelf holds: a wave period, spacing dx and profile length above 0, a
// wave height and thickness not negative; the profile needs two columns.
#include <math.h>
#include <stdio.h>

#include "bsn_cell.h"
#include "bsn_cell_props.h"
#include "bsn_column.h"
#include "bsn_constants.h"
#include "bsn_cube_query.h"
#include "bsn_sediment.h"
#include "mud.h"
#include "tool_common.h"
#include "tool_profile.h"
#include "utl_error.h"
#include "utl_file.h"
#include "utl_log.h"
#include "utl_units.h"

namespace {

const Tool_help &help() {
  static const Tool_help h(
      tool_long_help("mud", "  move sediment in the bottom boundary layer.",
                     {"  waveh=height   : use height as the height of the waves acting on the",
                      "                   profile. [1]",
                      "  wavet=period   : use period as the period of the waves acting on the",
                      "                   profile. [15]",
                      "  sea=sea_level  : use sea_level as the elevation of sea level.  the",
                      "                   diffusion coefficient will fall off exponentially from",
                      "                   this elevation. [0.0]",
                      "  dx=h_res       : use h_res as the horizontal resolution for the model (in",
                      "                   meters). [1.0]",
                      "  len=length     : use length as the length (in m) of the basin that is",
                      "                   being being modeled. [100000.]",
                      "  t=thickness    : use thickness to be the thickness (in meters) of the",
                      "                   sediment that already exists in the basin. [10.]",
                      "  in=file        : the input bathymetry file.  this is the bathymetry that",
                      "                   will be diffused.",
                      "  bsn=file       : file is used to describe the sediment that will be",
                      "                   diffused."}),
      kToolHelpWidth);
  return h;
}

// The log domain of the tool's debugging lines.
constexpr const char *kDomain = "mud";
constexpr int kDays = 10;
constexpr double kDay = UTL_SECONDS_PER_DAY;  // s of waves per day
constexpr double kWaveGrowth = 1.02;
constexpr double kSupplyFalloff = 0.001;  // 1/m
// The waves grow 2 % a day from waveh: ten days keep them below 125 m.
constexpr double kMaxWaveHeight = 100.;  // m
constexpr double kMaxWavePeriod = 3600.;  // s: longer than a tsunami's

// One day of waves on the profile: the supply, the model, the check that
// the sediment (grains) is kept.
void run_day(Bsn_cube *cube, double *wave, double t) {
  const gint32 n_y = bsn_cube_n_y(cube);
  const gint n = bsn_sediment_env_n_types();
  Bsn_cell **cells = bsn_cell_list_new(n_y, n);
  Bsn_cell *supply = bsn_cell_new_env();
  bsn_cell_add_equal_amounts(supply, t);

  double mass_before = bsn_cube_sediment_mass(cube);
  const gint32 mouth = bsn_cube_river_mouth_1d(cube);
  const double y_mouth = bsn_column_y_position(bsn_cube_col_ij(cube, 0, mouth));
  const double area = bsn_cube_y_res(cube) * bsn_cube_x_res(cube);
  for (gint32 j = mouth; j < n_y; ++j) {
    const double y = bsn_column_y_position(bsn_cube_col_ij(cube, 0, j));
    bsn_cell_resize(supply, t * exp(-kSupplyFalloff * (y - y_mouth)));
    bsn_cell_copy(cells[j], supply);
    mass_before += bsn_cell_sediment_mass(supply) * area;
  }

  muddy(cube, cells, wave, kDay);

  const double mass_after = bsn_cube_sediment_mass(cube);
  utl_debug_value_dbl(kDomain, mass_before);
  utl_debug_value_dbl(kDomain, mass_after);
  if (fabs(mass_after - mass_before) / mass_after > 1e-6)
    fprintf(stderr, "error : mass balance error\n");

  bsn_cell_destroy(supply);
  bsn_cell_list_destroy(cells);
}

}  // namespace

int main(int argc, char *argv[]) {
  static const char *const required[] = {"in", NULL};
  Utl_args *args = tool_kv_start(argc, argv, required, help().lines());

  const double wave_height = tool_get_opt_dbl(args, "waveh", 1.);
  const double wave_period = tool_get_opt_dbl(args, "wavet", 15.);
  const double sea_level = tool_get_opt_dbl(args, "sea", 0.);
  const double dx = tool_get_opt_dbl(args, "dx", 1.);
  const double len = tool_get_opt_dbl(args, "len", 100000.);
  const double thickness = tool_get_opt_dbl(args, "t", 10.);
  char *bathy_file = utl_get_opt_str(args, "in", NULL);
  char *sediment_file = utl_get_opt_str(args, "bsn", "default.sediment");
  const gboolean verbose = utl_get_opt_bool(args, "v", FALSE);
  // The model's debugging lines show in verbose mode only.
  if (!verbose) utl_set_verbosity_level(5);

  tool_check_range("waveh", wave_height, 0., kMaxWaveHeight);
  tool_check_positive("wavet", wave_period, kMaxWavePeriod);
  tool_check_range("sea", sea_level, -kToolMaxHeight, kToolMaxHeight);
  tool_check_positive("dx", dx, kToolMaxLength);
  tool_check_positive("len", len, kToolMaxLength);
  tool_check_range("t", thickness, 0., kToolMaxHeight);

  double wave[3] = {wave_height, wave_period,
                    5. * bsn_gravity() * pow(wave_period * 0.31935253978810063 / G_PI, 2.)};
  if (verbose) {
    fprintf(stderr, "wave height : %f\n", wave[0]);
    fprintf(stderr, "wave period : %f\n", wave[1]);
    fprintf(stderr, "wave length : %f\n", wave[2]);
  }

  // The mud model moves mud from one column to the next: it needs two.
  Bsn_cube *cube = tool_profile_basin(bathy_file, sediment_file, dx, len, thickness, 2);
  bsn_cube_set_x_res(cube, 1.);
  bsn_cube_set_y_res(cube, dx);
  bsn_cube_set_z_res(cube, .1);
  bsn_cube_set_sea_level(cube, sea_level);

  Utl_file_list *files = utl_create_file_list("output#.grain");
  for (int k = 0; k < kDays; ++k) {
    wave[0] *= kWaveGrowth;
    run_day(cube, wave, thickness);
    if (k % 2 == 0) tool_write_next_grain(cube, files);
  }

  for (gint32 j = 0; j < bsn_cube_n_y(cube); ++j) {
    const Bsn_column *col = bsn_cube_col_ij(cube, 0, j);
    fprintf(stdout, "%f , %f\n", bsn_column_y_position(col), bsn_column_thickness(col));
  }
  tool_write_grain(cube, "output.grain");

  utl_destroy_file_list(files);
  bsn_cube_destroy(cube);
  bsn_sediment_unset_env();
  g_free(bathy_file);
  g_free(sediment_file);
  utl_destroy_args(args);
  return 0;
}
