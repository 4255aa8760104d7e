// flow1d: the one-dimensional consolidation equation marched in time on a
// test column of N = 2^n + 1 nodes (index 0 the base), d metres deep: unit
// excess pressure everywhere but at the top, held at umin; unit
// conductivity except a tenfold less permeable layer in the lower middle.
// Prints the time and the pressure of every node, one line per step.
#include <stdio.h>

#include <vector>

#include "flow_pore_pressure.h"
#include "tool_flow.h"

namespace {

// "%f " with the time, then ", %f " with every value, and a newline.
void print_line(const double *psi, gint n, double time) {
  fprintf(stdout, "%f ", time);
  for (gint i = 0; i < n; ++i) fprintf(stdout, ", %f ", psi[i]);
  fprintf(stdout, "\n");
}

}  // namespace

int main(int argc, char *argv[]) {
  const Flow_tool_options o = flow_tool_start(argc, argv, 10, "base", 1);
  const gint n = o.size;

  std::vector<double> psi((size_t)n, 1.), k((size_t)n, 1.), s((size_t)n, 1.);
  psi[(size_t)n - 1] = o.umin;
  for (gint i = n / 4 + 1; i < n / 2; ++i) k[(size_t)i] = .1;

  print_line(psi.data(), n, 0.);
  flow_tool_march(
      o,
      [&](double dz) {
        return solve_excess_pore_pressure(psi.data(), k.data(), s.data(), n, dz, o.dt, o.umin);
      },
      [&](double t) { print_line(psi.data(), n, t); });
  return 0;
}
