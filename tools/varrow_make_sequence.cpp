// varrow-make-sequence: writes one constant grid with its time to a
// grid-sequence file (the floor and sea-level sequences of a run), or
// appends it to one.
//
// A new file starts with the number of cells along y and along x (32-bit
// integers); then every grid is its time and its nx ny values, doubles, row
// by row (y fastest), all in the host's byte order or big-endian.  The
// output is --out-file, or standard output.
//
// Every option is checked before the output is opened, so a run that fails
// leaves an existing file as it was: a value (an elevation) beyond any
// floor and a time that is not a finite number are refused.  Appending (--append) to a file that
// does not exist yet, or is empty, starts it with its sizes, so that it
// reads as a sequence; appending to one whose sizes (read in the chosen
// byte order) are not nx and ny is refused, since the grid would not fit
// the sequence.
#include <errno.h>
#include <glib.h>
#include <stdio.h>

#include <vector>

#include "tool_common.h"
#include "tool_grid_file.h"
#include "utl_io.h"

namespace {

const Tool_version kVersion = {"varrow-make-sequence", 0, 9, 0, TRUE};

constexpr const char *kLayout =
    "<32-bit-integer=NY> <32-bit-integer=NX> <<64-bit-double> <<64-bit-double*NX*NY>... EOF>>";

// TRUE when the sequence file already holds its sizes (it exists and is
// not empty); they must be those of the grid.
gboolean has_sizes(const char *file, gint nx, gint ny, gboolean big_endian) {
  FILE *fp = fopen(file, "rb");
  if (!fp) {
    if (errno == ENOENT) return FALSE;
    tool_fail(TOOL_MSG_OPEN_FILE, g_strerror(errno));
  }
  gint32 sizes[2] = {0, 0};
  const guint64 n = big_endian ? utl_fread_int32_from_be(sizes, 4, 2, fp) : fread(sizes, 4, 2, fp);
  const gboolean empty = n == 0 && feof(fp);
  fclose(fp);
  if (empty) return FALSE;
  if (n != 2 || sizes[0] != ny || sizes[1] != nx)
    tool_fail("%s: a sequence of %d by %d cells (nx by ny), not %d by %d", file,
              n == 2 ? sizes[1] : 0, n == 2 ? sizes[0] : 0, nx, ny);
  return TRUE;
}

}  // namespace

int main(int argc, char *argv[]) {
  Tool_grid_options o;
  double val = 1.;
  double time = 0.;
  gboolean append = FALSE;
  const GOptionEntry entries[] = {
      {"out-file", 'o', 0, G_OPTION_ARG_FILENAME, &o.out_file, "Output sequence file", "<file>"},
      {"val", 's', 0, G_OPTION_ARG_DOUBLE, &val, "Sequence value", "X"},
      {"time", 't', 0, G_OPTION_ARG_DOUBLE, &time, "Time value of the grid", "TIME"},
      {"nx", 'x', 0, G_OPTION_ARG_INT, &o.nx, "Number of cell in x-dimension", "NX"},
      {"ny", 'y', 0, G_OPTION_ARG_INT, &o.ny, "Number of cell in y-dimension", "NY"},
      {"big-endian", 'b', 0, G_OPTION_ARG_NONE, &o.big_endian, "Byte order is big endian", NULL},
      {"little-endian", 'l', 0, G_OPTION_ARG_NONE, &o.little_endian,
       "Byte order is little endian", NULL},
      {"append", 'a', 0, G_OPTION_ARG_NONE, &append, "Append a grid to the sequence", NULL},
      {"verbose", 'V', 0, G_OPTION_ARG_INT, &o.verbosity, "Verbosity level", "n"},
      {"version", 'v', 0, G_OPTION_ARG_NONE, &o.version, "Version number", NULL},
      {"debug", 'd', 0, G_OPTION_ARG_NONE, &o.debug, "Write debugging messages", NULL},
      {},
  };

  tool_grid_start("Create a sequence grid file for varrow-3d", entries, &argc, &argv, o,
                  &kVersion, "VARROW_MAKE_SEQUENCE_DEBUG");
  // The floor and sea-level sequences hold elevations.
  tool_check_range("--val", val, -kToolMaxHeight, kToolMaxHeight);
  tool_check_finite("--time", time);
  const gint nx = o.nx, ny = o.ny;
  const char *out_file = o.out_file;
  const gboolean big_endian = o.big_endian;
  // A new sequence, or one appended to through standard output, begins
  // with its sizes only when it is new.
  const gboolean write_sizes = !append || (out_file && !has_sizes(out_file, nx, ny, big_endian));

  g_message("x-dimension : %d", nx);
  g_message("y-dimension : %d", ny);
  g_message("Grid value  : %f", val);
  g_message("Time value  : %f", time);
  g_message("Byte order  : %s", big_endian ? "Big-endian" : "Little-endian");
  g_message("Format      : %s", kLayout);

  FILE *fp = tool_open_output(out_file, append ? "ab" : "wb");
  if (write_sizes) {
    const gint32 sizes[2] = {ny, nx};
    tool_write_int32(fp, sizes, 2, big_endian, out_file);
  }
  const std::vector<double> grid((size_t)nx * (size_t)ny, val);
  tool_write_doubles(fp, &time, 1, big_endian, out_file);
  tool_write_doubles(fp, grid.data(), (gint64)grid.size(), big_endian, out_file);
  tool_close_output(fp, out_file);

  g_free(o.out_file);
  return 0;
}
