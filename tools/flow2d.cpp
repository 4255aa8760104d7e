// flow2d: the two-dimensional consolidation equation marched in time on a
// square test section of N = 2^n + 1 by N nodes (i horizontal, j vertical,
// j = 0 the base), d metres deep and dx between columns: unit excess
// pressure everywhere but along the top, held at umin; unit conductivity
// except a tenfold less permeable layer in the lower middle.  Prints the
// time and every pressure, row by row, one line per step.
#include <stdio.h>

#include <vector>

#include "flow_multigrid.h"
#include "tool_flow.h"

namespace {

// "%f " with the time, then ", %f " with every value of the n rows, and a
// newline.
void print_line(Flow_grid_2d psi, gint n, double time) {
  fprintf(stdout, "%f ", time);
  for (gint i = 0; i < n; ++i)
    for (gint j = 0; j < n; ++j) fprintf(stdout, ", %f ", psi[i][j]);
  fprintf(stdout, "\n");
}

}  // namespace

int main(int argc, char *argv[]) {
  const Flow_tool_options o = flow_tool_start(argc, argv, 5, "bsae", 2);
  const gint n = o.size;

  Flow_grid_2d psi = new_grid_2d(n), kx = new_grid_2d(n), kz = new_grid_2d(n);
  Flow_grid_2d third = new_grid_2d(n);
  std::vector<double> source((size_t)n, 0.);
  for (gint i = 0; i < n; ++i)
    for (gint j = 0; j < n; ++j) {
      psi[i][j] = 1.;
      third[i][j] = 1.;
      kx[i][j] = kz[i][j] = (j > n / 4 && j < n / 2) ? .1 : 1.;
    }
  for (gint i = 0; i < n; ++i) psi[i][n - 1] = o.umin;

  print_line(psi, n, 0.);
  flow_tool_march(
      o,
      [&](double dz) {
        return solve_excess_pore_pressure_2d(psi, kx, kz, third, n, source.data(), o.dx, dz, o.dt);
      },
      [&](double t) { print_line(psi, n, t); });
  free_grid_2d(psi);
  free_grid_2d(kx);
  free_grid_2d(kz);
  free_grid_2d(third);
  return 0;
}
