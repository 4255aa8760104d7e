// bathy-resample: a bathymetry profile sampled every dx metres over len
// metres, written as raw doubles in the host's byte order with no header.
//
// The profile (in) is a delimited text file of distance and elevation, one
// point a line (the sediment library's floor reader); the output holds the
// elevations at 0, dx, 2 dx ... for the n = len / dx (truncated) positions
// that the profile covers, to out or standard output.
//
// The profile is read before the output is opened, so a profile that cannot
// be read ends the run (status 1) with an existing output file as it was.
// A spacing or length that is not above 0 or beyond any basin, a length
// that holds no sample, more than one sample a metre of the longest basin,
// a profile that covers none of the positions and a floor deeper or higher
// than any are refused.
#include <errno.h>
#include <glib.h>
#include <math.h>
#include <stdio.h>

#include <vector>

#include "bsn_bathy.h"
#include "tool_common.h"
#include "tool_input.h"
#include "utl_error.h"
#include "utl_log.h"

namespace {

// One sample a metre over the longest basin.
constexpr double kMaxSamples = kToolMaxLength;

}  // namespace

int main(int argc, char *argv[]) {
  static const char *const required[] = {"in", "dx", "len", NULL};
  Utl_args *args = tool_kv_start(argc, argv, required, NULL);
  // No verbosity option: the readers' informational and debugging
  // messages stay hidden, their messages, warnings and errors are shown.
  utl_set_verbosity_level(4);
  const double dx = tool_get_opt_dbl(args, "dx", -1.);
  const double len = tool_get_opt_dbl(args, "len", -1.);
  char *in = utl_get_opt_str(args, "in", NULL);
  char *out = utl_get_opt_str(args, "out", NULL);
  utl_destroy_args(args);

  tool_check_positive("dx", dx, kToolMaxLength);
  tool_check_positive("len", len, kToolMaxLength);
  const double n_samples = floor(len / dx);
  if (n_samples < 1.)
    tool_refuse("len", tool_number_text(len).c_str(), "holds no sample every %s m",
                tool_number_text(dx).c_str());
  if (n_samples > kMaxSamples)
    tool_refuse("dx", tool_number_text(dx).c_str(), "more than %s samples over len=%s m",
                tool_number_text(kMaxSamples).c_str(), tool_number_text(len).c_str());
  const gint n = (gint)n_samples;

  std::vector<double> y(n), z(n);
  for (gint k = 0; k < n; ++k) y[k] = k * dx;
  GError *error = NULL;
  const gint kept = bsn_get_floor_vec(in, y.data(), n, z.data(), &error);
  if (error) tool_fail(TOOL_MSG_BATHY_READ, in, error->message);
  if (kept < 1) tool_fail("%s: the profile covers none of the positions 0 to %g", in, (n - 1) * dx);
  tool_check_floor(in, y.data(), z.data(), kept);

  FILE *fp = stdout;
  if (out) {
    fp = fopen(out, "wb");
    if (!fp) {
      perror(out);
      utl_exit(-1);
    }
  }
  const gboolean written = fwrite(z.data(), sizeof(double), (size_t)kept, fp) == (size_t)kept;
  if (fclose(fp) != 0 || !written)
    tool_fail("%s: cannot write the samples: %s", out ? out : "standard output",
              g_strerror(errno));

  g_free(in);
  g_free(out);
  return 0;
}
