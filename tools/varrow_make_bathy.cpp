// varrow-make-bathy: a plane bathymetry grid sloping down along y.
//
// The grid has nx by ny cells of x-res by y-res metres; the elevation of
// cell (i, j) is -slope j y-res, the same for every row i.  Binary output
// is the number of cells along y (a 32-bit integer), then the nx ny
// elevations as doubles, row by row (j fastest), in the host's byte order
// or big-endian; --ascii writes the rows as text, one row a line, the
// values separated by ", ".  The output is --out-file, or standard output.
//
// Every option is checked before the output is opened, so a run that fails
// leaves an existing file as it was: a cell size that is not above 0 or
// beyond any basin, a slope that is not a finite number or that takes the
// far edge deeper or higher than any floor.  With --ascii the file is
// opened by the text writer alone.
#include <glib.h>
#include <math.h>
#include <stdio.h>

#include "tool_common.h"
#include "tool_grid_file.h"
#include "utl_dlm_file.h"
#include "utl_grid.h"

namespace {

const Tool_version kVersion = {"varrow-make-bathy", 0, 9, 0, TRUE};

constexpr const char *kBinaryLayout = "<32-bit-integer=N> <<64-bit-double*N> ... EOF>";

}  // namespace

int main(int argc, char *argv[]) {
  Tool_grid_options o;
  double slope = 0.02;
  double x_res = 1000.;
  double y_res = 1000.;
  gboolean ascii = FALSE;
  const GOptionEntry entries[] = {
      {"out-file", 'o', 0, G_OPTION_ARG_FILENAME, &o.out_file, "Output bathymetry file", "<file>"},
      {"slope", 's', 0, G_OPTION_ARG_DOUBLE, &slope, "Bathymetric slope", "SLOPE"},
      {"nx", 'x', 0, G_OPTION_ARG_INT, &o.nx, "Number of cell in x-dimension", "NX"},
      {"ny", 'y', 0, G_OPTION_ARG_INT, &o.ny, "Number of cell in y-dimension", "NY"},
      {"x-res", 'X', 0, G_OPTION_ARG_DOUBLE, &x_res, "Cell size in x-dimension (m)", "DX"},
      {"y-res", 'Y', 0, G_OPTION_ARG_DOUBLE, &y_res, "Cell size in y-dimension (m)", "DY"},
      {"big-endian", 'b', 0, G_OPTION_ARG_NONE, &o.big_endian, "Byte order is big endian", NULL},
      {"little-endian", 'l', 0, G_OPTION_ARG_NONE, &o.little_endian,
       "Byte order is little endian", NULL},
      {"ascii", 'a', 0, G_OPTION_ARG_NONE, &ascii, "Space delimited ASCII output", NULL},
      {"verbose", 'V', 0, G_OPTION_ARG_INT, &o.verbosity, "Verbosity level", "n"},
      {"version", 'v', 0, G_OPTION_ARG_NONE, &o.version, "Version number", NULL},
      {"debug", 'd', 0, G_OPTION_ARG_NONE, &o.debug, "Write debugging messages", NULL},
      {},
  };

  tool_grid_start("Create a bathymetry file for varrow-3d", entries, &argc, &argv, o, &kVersion,
                  "VARROW_MAKE_BATHY_DEBUG");
  tool_check_positive("--x-res", x_res, kToolMaxLength);
  tool_check_positive("--y-res", y_res, kToolMaxLength);
  tool_check_finite("--slope", slope);
  const gint nx = o.nx, ny = o.ny;
  // The far edge of the plane must still be a floor.
  const double deepest = slope * (ny - 1) * y_res;
  if (fabs(deepest) > kToolMaxHeight)
    tool_refuse("--slope", tool_number_text(slope).c_str(),
                "the far edge of the floor would lie at %s m, more than %s m from sea level",
                tool_number_text(-deepest).c_str(), tool_number_text(kToolMaxHeight).c_str());

  g_message("x-resolution (m)  : %f", x_res);
  g_message("y-resolution (m)  : %f", y_res);
  g_message("x-dimension       : %d", nx);
  g_message("y-dimension       : %d", ny);
  g_message("Bathymetric slope : %f", slope);
  g_message("Byte order        : %s",
            ascii ? "ASCII" : (o.big_endian ? "Big-endian" : "Little-endian"));
  g_message("Format            : %s", ascii ? "Space-delimited" : kBinaryLayout);

  Utl_dbl_grid *grid = utl_grid_malloc(nx, ny, sizeof(double));
  double **z = utl_dbl_grid_data(grid);
  for (gint i = 0; i < nx; ++i)
    for (gint j = 0; j < ny; ++j) z[i][j] = 0. - slope * j * y_res;  // +0 at j = 0, not -0

  if (ascii) {
    GError *error = NULL;
    utl_dlm_print_dbl_grid(o.out_file, ", ", grid, &error);
    if (error) tool_fail(TOOL_MSG_OPEN_FILE, error->message);
  } else {
    FILE *fp = tool_open_output(o.out_file, "wb");
    const gint32 n_y = ny;
    tool_write_int32(fp, &n_y, 1, o.big_endian, o.out_file);
    tool_write_doubles(fp, (const double *)utl_grid_data_start(grid), (gint64)nx * ny,
                       o.big_endian, o.out_file);
    tool_close_output(fp, o.out_file);
  }

  utl_grid_destroy(grid, TRUE);
  g_free(o.out_file);
  return 0;
}
