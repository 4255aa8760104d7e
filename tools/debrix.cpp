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
// A bathymetry that cannot be read, covers fewer than the eleven points
// the flow starts from or lies deeper or higher than any floor, and a
// number that is not finite or out of what a debris flow can be (a time
// step or density not above 0, an end time, yield strength or viscosity
// below 0, an interval below 1 s, more than a thousand million steps) end
// the tool with status 1.  A run that fails (the model fills the deposit with -1)
// is written as it is and then ends the tool with status 1 too.
#include "debrix.h"

#include <stdio.h>

#include <string>
#include <vector>

#include "bsn_bathy.h"
#include "tool_common.h"
#include "tool_input.h"
#include "utl_file.h"
#include "utl_geometry.h"
#include "utl_units.h"

namespace {

const Tool_help &help() {
  static const Tool_help h(
      [] {
        std::vector<std::string> lines = tool_long_help(
            "debrix", "  run a bingham plastic debris flow.",
            {"  dt=value       : use a time step of value seconds. [.01]",
             "  nu=value       : use a viscosity of value m^2/s for the flow. [.00083]",
             "  nuart=value    : use a numerical viscosity of value m^2/s for the flow.",
             "                   [.01]",
             "  yield=value    : use a yield strength of value N/m^2. [100.]",
             "  rho=value      : use a flow density of value kg/m^3. [1500.]",
             "  end=value      : stop the simulation after value minutes. [60.]",
             "  int=value      : report an output interval of value seconds. [120]",
             "  in=file        : the input bathymetry file. [stdin]",
             "  out=file       : the output file. [stdout]"});
        const char *const files[] = {
            " Files",
            "  Input file:",
            "    The input file holds the bathymetry profile as x-y pairs, one point per",
            "    line, after a line \"--- data ---\": x is the distance (in meters)",
            "    from an arbitrary origin, y the elevation (in meters).  Lines before",
            "    it are comments.",
            "",
            "  Output file:",
            "    The output file is binary, in the byte order of this machine:",
            "      the number of points of the profile (4-byte int),",
            "      the x coordinates of the profile (8-byte doubles),",
            "      the depths of the profile (8-byte doubles),",
            "      the number 6 (4-byte int),",
            "      the thickness of the deposit at every point (8-byte doubles).",
            "    Positions are in meters from the origin of the input file; depths and",
            "    thicknesses are in meters, depths positive below sea level.",
            "",
        };
        lines.insert(lines.end(), std::begin(files), std::end(files));
        return lines;
      }(),
      kToolHelpWidth);
  return h;
}

// The largest values of a debris flow, generously.
constexpr double kMaxStep = 3600.;      // s
constexpr double kMaxEnd = 1e9;         // minutes
constexpr double kMaxYield = 1e7;       // N/m^2: the strength of a weak rock
constexpr double kMaxViscosity = 1e4;   // m^2/s: stiffer than any mud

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
  const gint interval = tool_get_opt_int(args, "int", 120);
  const double end = tool_get_opt_dbl(args, "end", 60.);
  const double rho = tool_get_opt_dbl(args, "rho", 1500.);
  const double yield = tool_get_opt_dbl(args, "yield", 100.);
  const double nu = tool_get_opt_dbl(args, "nu", 8.3e-4);
  const double nu_art = tool_get_opt_dbl(args, "nuart", 0.01);
  const double dt = tool_get_opt_dbl(args, "dt", 0.01);
  const gboolean verbose = utl_get_opt_bool(args, "v", FALSE);
  char *in_file = utl_get_opt_str(args, "in", "stdin");
  char *out_file = utl_get_opt_str(args, "out", "stdout");
  utl_destroy_args(args);

  tool_check_positive("dt", dt, kMaxStep);
  tool_check_range("end", end, 0., kMaxEnd);
  if (end * UTL_SECONDS_PER_MINUTE / dt > kToolMaxSteps)
    tool_refuse("end", tool_number_text(end).c_str(), "more than %s time steps of dt=%s",
                tool_number_text(kToolMaxSteps).c_str(), tool_number_text(dt).c_str());
  tool_check_count("int", interval, 1, G_MAXINT32);
  if (interval / dt > G_MAXINT32)
    tool_refuse("int", std::to_string(interval).c_str(), "more than %d time steps of dt=%s",
                G_MAXINT32, tool_number_text(dt).c_str());
  tool_check_positive("rho", rho, kToolMaxDensity);
  tool_check_range("yield", yield, 0., kMaxYield);
  tool_check_range("nu", nu, 0., kMaxViscosity);
  tool_check_range("nuart", nu_art, 0., kMaxViscosity);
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
    fprintf(stderr, "\tPrinting every = %.5f minutes\n", dt * steps / UTL_SECONDS_PER_MINUTE);
    fprintf(stderr, "reading bathymetry...\n");
  }

  // The profile: depths at the points the bathymetry covers.
  Pos_vec *bathy = createPosVec(kProfileLen);
  for (gint i = 0; i < kProfileLen; ++i) bathy->x[i] = kProfileSpacing * i;
  GError *error = NULL;
  const gint n =
      bsn_get_floor_vec(tool_input_path(in_file), bathy->x, kProfileLen, bathy->y, &error);
  if (error) tool_fail(TOOL_MSG_BATHY_READ, in_file, error->message);
  tool_check_floor(in_file, bathy->x, bathy->y, n);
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
