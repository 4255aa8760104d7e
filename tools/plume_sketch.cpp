// plume-sketch: the frame of a pseudo-plume.  Reports its river settings,
// reads a bathymetry file and creates an empty output file; the pseudo-plume
// profile itself (plume_sketch_profile) is not run yet.
//
// Choices of this tool: without in= the bathymetry is read from standard
// input, as the help text says; without out= no file is made (and no
// stream touched).  A bathymetry file that cannot be read, holds no data
// record or holds a field that is not a finite number ends the tool with
// status 1, as does a number that is not finite or out of what a river
// mouth can be (a width or day not above 0, a velocity, inventory or
// removal rate below 0).
#include <math.h>
#include <stdio.h>

#include "tool_common.h"
#include "tool_input.h"
#include "utl_data_record.h"
#include "utl_file.h"
#include "utl_units.h"

namespace {

const Tool_help &help() {
  static const Tool_help h(
      tool_long_help("plume-sketch", "  run a pseudo-plume.",
                     {"  day=value      : the length of a day as a fraction of 24 hrs. [1]",
                      "  b0=value       : width of the river mouth (m). [1]",
                      "  u0=value       : velocity at the river mouth (m/s). [1]",
                      "  I0=value       : sediment inventory at the river mouth (m/s). [1]",
                      "  lambda=value   : removal rate for the sediment (1/day). [10]",
                      "  in=file        : the input bathymetry file. [stdin]",
                      "  out=file       : the output file, made empty. [none]"}),
      kToolHelpWidth);
  return h;
}

// The largest of the pseudo-plume's numbers, generously.
constexpr double kMaxDay = 1000.;        // days of 24 hours
constexpr double kMaxInventory = 1e9;
constexpr double kMaxRemovalRate = 1e4;  // 1/day

// Length (in river widths) of the zone where the plume's core keeps the
// river's velocity.
constexpr double kPlugLength = 5.176;

// The pseudo-plume's inventory at the n distances x (river widths) for the
// removal rate lambda, into dest: exp(-lambda x) over the plug zone, then a
// jet that widens and slows with the distance.
[[maybe_unused]] double *plume_sketch_profile(const double *x, gint n, double *dest,
                                              double lambda) {
  for (gint i = 0; i < n; ++i) {
    if (x[i] < kPlugLength)
      dest[i] = exp(-lambda * x[i]);
    else
      dest[i] = exp(-lambda * kPlugLength / 3. * (2. * pow(x[i] / kPlugLength, 1.5) + 1.)) /
                (1. + 0.126 * (x[i] - kPlugLength));
  }
  return dest;
}

}  // namespace

int main(int argc, char *argv[]) {
  Utl_args *args = tool_kv_start(argc, argv, NULL, help().lines());
  const gboolean verbose = utl_get_opt_bool(args, "v", FALSE);
  const double day = tool_get_opt_dbl(args, "day", 1.);
  const double b0 = tool_get_opt_dbl(args, "b0", 1.);
  const double u0 = tool_get_opt_dbl(args, "u0", 1.);
  const double inventory = tool_get_opt_dbl(args, "I0", 1.);
  const double lambda = tool_get_opt_dbl(args, "lambda", 10.);
  char *in_file = utl_get_opt_str(args, "in", NULL);
  char *out_file = utl_get_opt_str(args, "out", NULL);
  utl_destroy_args(args);

  tool_check_positive("day", day, kMaxDay);
  tool_check_positive("b0", b0, kToolMaxRiverWidth);
  tool_check_range("u0", u0, 0., kToolMaxRiverVelocity);
  tool_check_range("I0", inventory, 0., kMaxInventory);
  tool_check_range("lambda", lambda, 0., kMaxRemovalRate);

  if (verbose) {
    fprintf(stderr, "plume-sketch : river width (m)      : %f\n", b0);
    fprintf(stderr, "plume-sketch : river velocity (m/s) : %f\n", u0);
    fprintf(stderr, "plume-sketch : removal rate (1/s)   : %f\n", lambda / UTL_SECONDS_PER_DAY);
  }

  const char *bathy_name = in_file ? in_file : "stdin";
  GError *error = NULL;
  Utl_data_record **records =
      utl_data_record_scan_file_checked(tool_input_path(bathy_name), ",", 1, FALSE, &error);
  if (error) tool_fail(TOOL_MSG_BATHY_READ, bathy_name, error->message);
  if (!records)
    tool_fail(TOOL_MSG_BATHY_READ, bathy_name, "holds no data record (a line \"--- data ---\")");
  double *rows[3] = {NULL, NULL, NULL};
  if (records)
    for (gint k = 0; k < 3; ++k) rows[k] = utl_data_record_dup_row(records[0], k);
  for (Utl_data_record **r = records; r && *r; ++r) utl_data_record_destroy(*r);
  g_free(records);
  for (double *row : rows) g_free(row);

  if (out_file) fclose(utl_open_file(out_file, "w"));
  g_free(in_file);
  g_free(out_file);
  return 0;
}
