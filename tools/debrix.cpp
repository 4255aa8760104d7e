// debrix: a Bingham-plastic debris flow run once down a bathymetry profile.
//
// The profile is sampled every 10 m for 10000 points from the bathymetry
// file (in=, "-" or "stdin" for standard input); the points the file covers
// are kept and their depths (positive downwards) run.  The flow starts as a
// fixed lens of seven nodes 1000 m long at the eleventh point of the
// profile.  The output (out=, standard output by default) is binary in the
// host's byte order, without padding: the number n of profile points kept
// (int32), their n positions and n depths (doubles), the number 6 (int32),
// then the n deposit thicknesses (doubles) the model leaves.
//
// A bathymetry that cannot be read, or covers fewer than the eleven points
// the flow starts from, and a time step that is not positive end the tool
// with status 1.  A run that fails (the model fills the deposit with -1)
// is written as it is and then ends the tool with status 1 too.
#include "debrix.h"

#include <stdio.h>

#include <vector>

#include "bsn_bathy.h"
#include "tool_common.h"
#include "utl_file.h"
#include "utl_geometry.h"

namespace {

const Tool_help &help() {
  static const Tool_help h(
      {
          "",
          " debrix [options] [parameters]  [filein]",
          "  run a bingham plastic debris flow.",
          "",
          " Options",
          "  -o outfile  - send output to outfile instead of stdout. [stdout]",
          "  -v          - be verbose. [off]",
          "  -h          - print this help message.",
          "",
          " Parameters",
          "  -pdt=value  - Use a time step of value seconds. [ .01 ]",
          "  -pnu=value  - Use a viscosity value of value m^2/s for the flow. [ .00083 ]",
          "  -pnuart=value - Use a numerical viscosity value of value m^2/s for the",
          "                  flow. [ .01 ]",
          "  -pyield=value - Use a yield strength of value N/m^2. [ 100. ]",
          "  -prho=value - Use a flow density of value kg/m^3. [ 1500. ]",
          "  -pend=value - Stop the simulation after value minutes. [ 60. ]",
          "  -pint=value - Write to output file every value seconds [ 120 ]",
          "",
          " Files",
          "  Input file:",
          "    The input file holds the bathymetry profile as x-y pairs, one point per",
          "    line: x is the distance (in meters) from an arbitrary origin, y the",
          "    elevation (in meters).  Lines that do not begin with a number are",
          "    comments.",
          "",
          "  Output file:",
          "    The output file is binary.  It begins with a header:",
          "      the number of points of the profile (4-byte int),",
          "      the x coordinates of the profile (8-byte doubles),",
          "      the y coordinates of the profile (8-byte doubles),",
          "      the number of nodes of the flow (4-byte int).",
          "    A record of the flow follows for every output interval:",
          "      the x coordinates of the flow nodes (8-byte doubles),",
          "      the thickness of the flow at its nodes (8-byte doubles).",
          "    Positions are in meters from the origin of the input file; depths and",
          "    thicknesses are in meters, depths positive below sea level.",
          "",
          "  The output interval is rounded to a whole number of time steps.",
          "",
          "",
      },
      kToolHelpWidth);
  return h;
}

constexpr gint kProfileLen = 10000;
constexpr double kProfileSpacing = 10.;  // m
constexpr gint kFlowStart = 10;          // the profile point the flow starts at
constexpr gint32 kFlowCount = 6;         // written in the header

// The initial flow: offsets from its start (m) and thicknesses (m) of its
// seven nodes, k 1000/6 m apart on a lens 4 - (4/9) (k - 2.5)^2 m thick,
// both as single-precision values; the last thickness is negative.
constexpr double kFlowOffset[] = {
    0, 166.6666717529297, 333.3333435058594, 500, 666.6666870117188, 833.3333740234375, 1000};
constexpr double kFlowThickness[] = {1.2222220526801189, 2.9999999389648426, 3.8888888821072047,
                                     3.8888888821072047, 2.9999999389648426, 1.2222220526801189,
                                     -1.4444447767469668};
constexpr gint kFlowNodes = sizeof kFlowOffset / sizeof kFlowOffset[0];

}  // namespace

int main(int argc, char *argv[]) {
  Utl_args *args = tool_kv_start(argc, argv, NULL, help().lines());
  const gint interval = utl_get_opt_int(args, "int", 120);
  const double end = utl_get_opt_dbl(args, "end", 60.);
  const double rho = utl_get_opt_dbl(args, "rho", 1500.);
  const double yield = utl_get_opt_dbl(args, "yield", 100.);
  const double nu = utl_get_opt_dbl(args, "nu", 8.3e-4);
  const double nu_art = utl_get_opt_dbl(args, "nuart", 0.01);
  const double dt = utl_get_opt_dbl(args, "dt", 0.01);
  const gboolean verbose = utl_get_opt_bool(args, "v", FALSE);
  char *in_file = utl_get_opt_str(args, "in", "stdin");
  char *out_file = utl_get_opt_str(args, "out", "stdout");
  utl_destroy_args(args);

  if (!(dt > 0.)) tool_fail("dt=%g: the time step must be positive", dt);
  FILE *out = g_strcmp0(out_file, "stdout") == 0 ? stdout : utl_fopen(out_file, "wb");
  const gint steps = (gint)(interval / dt);

  if (verbose) {
    fprintf(stderr, "\nBingham Plastic Debris Flow Model.\n\n");
    fprintf(stderr, "\tType 'debrix help' for help.\n\n");
    fprintf(stderr, "Debrix is go ...\n");
    fprintf(stderr, "\tSlope          = reading from %s\n", in_file);
    fprintf(stderr, "\tTime step      = %.5f seconds\n", dt);
    fprintf(stderr, "\tViscosity      = %.5f m^2/s\n", nu);
    fprintf(stderr, "\tYield Strength = %.5f N/m^2\n", yield);
    fprintf(stderr, "\tDensity        = %.5f kg/m^3\n", rho);
    fprintf(stderr, "\tEnd Time       = %.5f minutes\n", end);
    fprintf(stderr, "\tPrinting every = %.5f minutes\n", dt * steps / 60.);
    fprintf(stderr, "reading bathymetry...\n");
  }

  // The profile: depths at the points the bathymetry covers.
  Pos_vec *bathy = createPosVec(kProfileLen);
  for (gint i = 0; i < kProfileLen; ++i) bathy->x[i] = kProfileSpacing * i;
  GError *error = NULL;
  const gint n =
      bsn_get_floor_vec(tool_input_path(in_file), bathy->x, kProfileLen, bathy->y, &error);
  if (error) tool_fail(TOOL_MSG_BATHY_READ, in_file, error->message);
  if (n <= kFlowStart)
    tool_fail("%s: the bathymetry covers %d points of the profile; the flow starts at point %d",
              in_file, n, kFlowStart + 1);
  bathy->size = n;
  for (gint i = 0; i < n; ++i) bathy->y[i] = -bathy->y[i];

  if (verbose) fprintf(stderr, "writing output header...\n");
  fwrite(&n, sizeof(gint32), 1, out);
  fwrite(bathy->x, sizeof(double), (size_t)n, out);
  fwrite(bathy->y, sizeof(double), (size_t)n, out);
  fwrite(&kFlowCount, sizeof(gint32), 1, out);

  Pos_vec *flow = createPosVec(kFlowNodes);
  for (gint k = 0; k < kFlowNodes; ++k) {
    flow->x[k] = bathy->x[kFlowStart] + kFlowOffset[k];
    flow->y[k] = kFlowThickness[k];
  }
  const Debrix_const consts = {yield, nu, nu_art, rho, dt, end};
  std::vector<double> deposit((size_t)n, 0.);
  if (verbose) fprintf(stderr, "running the debris flow...\n");
  const gboolean ran = debrix(bathy, flow, &consts, deposit.data()) != NULL;

  if (verbose) fprintf(stderr, "writing output...\n");
  fwrite(deposit.data(), sizeof(double), deposit.size(), out);
  const gboolean written = fflush(out) == 0 && !ferror(out);
  fclose(out);
  if (!written) tool_fail("%s: the output could not be written", out_file);
  if (!ran) tool_fail("The debris flow failed: the deposit written holds -1 at every point");

  destroyPosVec(flow);
  destroyPosVec(bathy);
  g_free(in_file);
  g_free(out_file);
  return 0;
}
