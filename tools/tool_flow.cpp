/*
 * Option handling and the time loop for solvers of a consolidation problem on a grid of 2^n + 1
 * nodes per axis. flow_tool_start turns the command line into a Flow_tool_options, checks it and
 * derives size from n. flow_tool_march then takes that struct and drives the caller's step and
 * write callbacks. The loop repeats none of the checks, so it relies on a positive dt and a size
 * of at least 2 from the first function.
 */
#include "tool_flow.h"

#include <math.h>
#include <unistd.h>

#include <string>

#include "tool_common.h"
#include "utl_args.h"

namespace {

constexpr size_t kHelpWidth = 69;
// Excess pore pressures beyond the weight of any basin fill.
constexpr double kMaxPressure = 1e9;

}  // namespace

Flow_tool_options flow_tool_start(int argc, char *argv[], gint default_n, const char *base_word,
                                  int dims) {
  std::vector<std::string> lines{
      " flow - sovle the 1d consolidation equation.",
      "",
      " options:",
      "   r       : sedimentation rate (m/s)",
      "   d       : initial depth of the sediment (m)",
      std::string("   u0      : excess porewater pressure at the ") + base_word + " of the model",
      "   umin    : excess porewater pressure of surface sediment",
      "   dz      : vertical resolution of the model (m)",
      "   dt      : time resolution of the model (s)",
      "   end     : length of the model (s)",
      "   n       : 2^n + 1 nodes along each axis of the model",
  };
  if (dims > 1) lines.emplace_back("   dx      : horizontal resolution of the model (m)");
  lines.emplace_back("   v       : print the options [no]");
  lines.emplace_back("");
  const Tool_help help(lines, kHelpWidth);
  // No key is required, as each option read below has a default. The help object must stay alive
  // during this call, which reads pointers into it.
  Utl_args *args = tool_kv_start(argc, argv, NULL, help.lines());

  Flow_tool_options o;
  o.r = tool_get_opt_dbl(args, "r", 0.005);
  o.d = tool_get_opt_dbl(args, "d", 1500.);
  o.u0 = tool_get_opt_dbl(args, "u0", 80.);
  o.umin = tool_get_opt_dbl(args, "umin", 10.);
  o.dz = tool_get_opt_dbl(args, "dz", 25.);
  o.n = tool_get_opt_int(args, "n", default_n);
  o.dx = tool_get_opt_dbl(args, "dx", 25.);
  o.dt = tool_get_opt_dbl(args, "dt", 48000.);
  o.end = tool_get_opt_dbl(args, "end", 1280000.);
  // Printing comes before the checks, so the options are still shown when one of them is refused.
  if (utl_get_opt_bool(args, "v", FALSE))
    for (const char *key : {"r", "d", "u0", "umin", "dz", "dt", "end", "n"})
      utl_print_opt(args, key);
  utl_destroy_args(args);

  tool_check_finite("r", o.r);
  tool_check_positive("d", o.d, kToolMaxHeight);
  tool_check_range("u0", o.u0, -kMaxPressure, kMaxPressure);
  tool_check_range("umin", o.umin, -kMaxPressure, kMaxPressure);
  tool_check_positive("dz", o.dz, kToolMaxHeight);
  // At least 5 nodes per axis for the solvers, and N an integer.
  tool_check_count("n", o.n, 2, 30);
  if (dims > 1) tool_check_positive("dx", o.dx, kToolMaxLength);
  tool_check_positive("dt", o.dt, kToolMaxSeconds);
  tool_check_range("end", o.end, 0., kToolMaxSeconds);
  // dt is already known to be positive here, so the division is sound.
  if (o.end / o.dt > kToolMaxSteps)
    tool_refuse("end", tool_number_text(o.end).c_str(), "more than %s time steps of dt=%s",
                tool_number_text(kToolMaxSteps).c_str(), tool_number_text(o.dt).c_str());
  // The limit of 30 on n keeps this within a gint: 2^30 + 1 is 1073741825, while 2^31 + 1 would
  // not fit. The default-style case n=5 gives 33.
  o.size = (gint)(pow(2., o.n) + 1.);
  // Counted in doubles, so that no size wraps: the grids, the multigrid's
  // coarser levels and the output buffer take about a dozen doubles a node.
  const double bytes = pow((double)o.size, dims) * 12. * sizeof(double);
  // With n=10 in three dimensions, 1025^3 nodes at 96 bytes each come to about 103 GB. If sysconf
  // gives -1 for one of the two values, memory is negative and the comparison is skipped.
  const double memory = (double)sysconf(_SC_PHYS_PAGES) * (double)sysconf(_SC_PAGESIZE);
  if (memory > 0 && bytes > memory)
    tool_fail("n=%d: a grid of %.0f nodes needs about %.3g GB, more than this machine's %.3g GB",
              o.n, pow((double)o.size, dims), bytes / 1e9, memory / 1e9);
  return o;
}

void flow_tool_march(const Flow_tool_options &o, const std::function<gboolean(double dz)> &step,
                     const std::function<void(double t)> &write) {
  if (!(o.end > 0.)) return;
  // N nodes have N - 1 gaps between them: a depth of 1500 m with 33 nodes gives 46.875 m.
  const double dz = o.d / (o.size - 1);
  double t = 0.;
  // The time moves on only after a successful step, so a failure reports the time at which that
  // step began, and write gets the time at its end. The last step is not shortened: end=1280000
  // with dt=48000 takes 27 steps and finishes at 1296000.
  do {
    if (!step(dz)) tool_fail("The pore-pressure solver failed at time %f s", t);
    t += o.dt;
    write(t);
  } while (t < o.end);
}
