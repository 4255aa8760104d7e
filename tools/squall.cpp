// squall: storms hitting a shore.  Builds a profile basin from a bathymetry
// file, runs the shelf storm model once per time step dt while the elapsed
// time is below tt, and writes the grain size of the basin to output0001.grain,
// output0002.grain ... every oi storms and once more at the end.
//
// The wave period of the cube is not set: the storm model sees a new
// cube's 1 s.  Every number must be finite and within what a shelf
// holds: a spacing dx, cell height dy, time step dt, wave length and
// profile length above 0, a total time, wave height and thickness not
// negative, and no more than a thousand million storms.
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
#include "utl_log.h"

namespace {

const Tool_help &help() {
  static const Tool_help h(
      tool_long_help("squall", "  simulate a storm hitting a shore.",
                     {"  sea=sea_level  : use sea_level as the elevation of sea level.",
                      "  dx=h_res       : use h_res as the horizontal resolution for the model (in",
                      "                   meters). [1.0]",
                      "  dy=v_res       : use v_res as the vertical resolution for the model (in",
                      "                   meters). [1.0]",
                      "  dt=time_step   : use time_step (in years) as the time of one storm. [1.0]",
                      "  tt=total_time  : run storms until total_time (in years) has passed. [1.0]",
                      "  wh=height      : use height as the height (in meters) of the waves. [1.0]",
                      "  wl=length      : use length as the length (in meters) of the waves. [1.0]",
                      "  t=thickness    : use thickness to be the thickness (in meters) of the",
                      "                   sediment that already exists in the basin. [10.]",
                      "  len=length     : use length as the length (in m) of the basin that is",
                      "                   being modeled. [100.]",
                      "  oi=interval    : write the grain sizes every interval storms.",
                      "                   [2147483647]",
                      "  in=file        : the input bathymetry file.",
                      "  bsn=file       : file is used to describe the sediment that will be",
                      "                   diffused."}),
      kToolHelpWidth);
  return h;
}

constexpr double kMaxWaveHeight = 100.;  // m: higher than any storm wave

}  // namespace

int main(int argc, char *argv[]) {
  static const char *const required[] = {"in", NULL};
  Utl_args *args = tool_kv_start(argc, argv, required, help().lines());

  const double sea_level = tool_get_opt_dbl(args, "sea", 0.);
  const double dx = tool_get_opt_dbl(args, "dx", 1.);
  const double dy = tool_get_opt_dbl(args, "dy", 1.);
  const double dt = tool_get_opt_dbl(args, "dt", 1.);
  const double total_time = tool_get_opt_dbl(args, "tt", 1.);
  const double wave_height = tool_get_opt_dbl(args, "wh", 1.);
  const double wave_length = tool_get_opt_dbl(args, "wl", 1.);
  const double thickness = tool_get_opt_dbl(args, "t", 10.);
  const double len = tool_get_opt_dbl(args, "len", 100.);
  const gint64 interval = tool_get_opt_int(args, "oi", G_MAXINT32);
  char *bathy_file = utl_get_opt_str(args, "in", "default.bathy");
  char *sediment_file = utl_get_opt_str(args, "bsn", "default.sediment");
  if (utl_get_opt_bool(args, "v", FALSE))
    utl_print_all_opts(args, "squall", stderr);
  else
    utl_set_verbosity_level(5);  // the model's debugging lines show in verbose mode only

  tool_check_range("sea", sea_level, -kToolMaxHeight, kToolMaxHeight);
  tool_check_positive("dx", dx, kToolMaxLength);
  tool_check_positive("dy", dy, kToolMaxHeight);
  tool_check_positive("dt", dt, kToolMaxYears);
  tool_check_range("tt", total_time, 0., kToolMaxYears);
  if (total_time / dt > kToolMaxSteps)
    tool_refuse("tt", tool_number_text(total_time).c_str(), "more than %s storms of dt=%s",
                tool_number_text(kToolMaxSteps).c_str(), tool_number_text(dt).c_str());
  tool_check_range("wh", wave_height, 0., kMaxWaveHeight);
  tool_check_positive("wl", wave_length, kToolMaxLength);
  tool_check_range("t", thickness, 0., kToolMaxHeight);
  tool_check_positive("len", len, kToolMaxLength);

  Bsn_cube *cube = tool_profile_basin(bathy_file, sediment_file, dx, len, thickness, 1);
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
