// squall: storms hitting a shore.  Builds a profile basin from a bathymetry
// file, runs the shelf storm model once per time step dt while the elapsed
// time is below tt, and writes the grain size of the basin to output0001.grain,
// output0002.grain ... every oi storms and once more at the end.
//
// The wave period of the cube is not set: the storm model sees a new
// cube's 1 s.  A spacing dx, cell height dy or time step dt (when storms
// are to run) that is not positive is refused: the profile or the storms
// would never end.
#include "squall.h"

#include <stdio.h>
#include <stdlib.h>

#include "bsn_cube_query.h"
#include "bsn_cube_river.h"
#include "bsn_cube_time.h"
#include "bsn_sediment.h"
#include "tool_common.h"
#include "tool_profile.h"
#include "utl_file.h"

namespace {

const Tool_help &help() {
  static const Tool_help h(
      tool_long_help("squall", "  simulate a storm hitting a shore.",
                     {"  sea=sea_level  : use sea_level as the elevation of sea level.",
                      "  dx=h_res       : use h_res as the horizontal resolution for the model (in",
                      "                   meters). [1.0]",
                      "  t=thickness    : use thickness to be the thickness (in meters) of the",
                      "                   sediment that already exists in the basin. [10.]",
                      "  bsn=file       : file is used to describe the sediment that will be",
                      "                   diffused."}),
      kToolHelpWidth);
  return h;
}

}  // namespace

int main(int argc, char *argv[]) {
  static const char *const required[] = {"in", NULL};
  Utl_args *args = tool_kv_start(argc, argv, required, help().lines());

  const double sea_level = utl_get_opt_dbl(args, "sea", 0.);
  const double dx = utl_get_opt_dbl(args, "dx", 1.);
  const double dy = utl_get_opt_dbl(args, "dy", 1.);
  const double dt = utl_get_opt_dbl(args, "dt", 1.);
  const double total_time = utl_get_opt_dbl(args, "tt", 1.);
  const double wave_height = utl_get_opt_dbl(args, "wh", 1.);
  const double wave_length = utl_get_opt_dbl(args, "wl", 1.);
  const double thickness = utl_get_opt_dbl(args, "t", 10.);
  const double len = utl_get_opt_dbl(args, "len", 100.);
  const gint64 interval = utl_get_opt_int(args, "oi", G_MAXINT32);
  char *bathy_file = utl_get_opt_str(args, "in", "default.bathy");
  char *sediment_file = utl_get_opt_str(args, "bsn", "default.sediment");
  if (utl_get_opt_bool(args, "v", FALSE)) utl_print_all_opts(args, "squall", stderr);

  if (!(dy > 0.)) tool_fail("dy=%g: the cell height must be positive", dy);
  if (total_time > 0. && !(dt > 0.)) tool_fail("dt=%g: the time step must be positive", dt);

  Bsn_cube *cube = tool_profile_basin(bathy_file, sediment_file, dx, len, thickness);
  bsn_cube_set_y_res(cube, dx);
  bsn_cube_set_z_res(cube, dy);
  bsn_cube_set_x_res(cube, 1.);
  bsn_cube_set_sea_level(cube, sea_level);
  bsn_cube_set_wave_height(cube, wave_height);
  bsn_cube_set_wave_length(cube, wave_length);
  bsn_cube_set_time_step(cube, dt);

  Utl_file_list *files = utl_create_file_list("output#.grain");
  const gint64 every = interval < 0 ? -interval : interval;
  gint64 i = 1;
  for (double s = 0.; s < total_time; s += dt, ++i) {
    squall(cube, dt);
    if (every != 0 && i % every == 0) tool_write_next_grain(cube, files);
  }
  tool_write_next_grain(cube, files);

  utl_destroy_file_list(files);
  bsn_cube_destroy(cube);
  bsn_sediment_unset_env();
  g_free(bathy_file);
  g_free(sediment_file);
  utl_destroy_args(args);
  return 0;
}
