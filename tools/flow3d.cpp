// flow3d: the three-dimensional consolidation equation marched in time on
// a cubic test block of N = 2^n + 1 nodes per axis (i and j horizontal, k
// vertical, k = 0 the base), d metres deep and dx between columns: the
// excess pressure falls linearly from u0 at the base to umin below the
// top, which is held at 0; unit conductivity everywhere.  Writes every
// pressure as raw doubles in the host's byte order, i fastest, then j, then
// k, one block of N^3 values for the initial field and one per step.
#include <stdio.h>

#include <vector>

#include "flow_multigrid.h"
#include "tool_flow.h"

namespace {

// One block of the field, i fastest and k slowest, then a flush.  buffer
// holds n^3 values.
void write_block(double ***psi, gint n, std::vector<double> &buffer) {
  size_t at = 0;
  for (gint k = 0; k < n; ++k)
    for (gint j = 0; j < n; ++j)
      for (gint i = 0; i < n; ++i) buffer[at++] = psi[i][j][k];
  fwrite(buffer.data(), sizeof(double), buffer.size(), stdout);
  fflush(stdout);
}

}  // namespace

int main(int argc, char *argv[]) {
  const Flow_tool_options o = flow_tool_start(argc, argv, 5, "bsae", 3);
  const gint n = o.size;
  const size_t un = (size_t)n;

  // The pressure as n x n separately allocated vertical profiles.
  std::vector<std::vector<double>> profiles(un * un, std::vector<double>(un));
  std::vector<std::vector<double *>> rows(un, std::vector<double *>(un));
  std::vector<double **> planes(un);
  for (size_t i = 0; i < un; ++i) {
    for (size_t j = 0; j < un; ++j) rows[i][j] = profiles[i * un + j].data();
    planes[i] = rows[i].data();
  }
  double ***psi = planes.data();

  Flow_grid_3d kh = new_grid_3d(n), kv = new_grid_3d(n), third = new_grid_3d(n);
  Flow_grid_2d source = new_grid_2d(n);
  for (gint i = 0; i < n; ++i)
    for (gint j = 0; j < n; ++j) {
      for (gint k = 0; k < n; ++k) {
        psi[i][j][k] = o.u0 + k * (o.umin - o.u0) / (n - 1);
        kh[i][j][k] = kv[i][j][k] = third[i][j][k] = 1.;
      }
      psi[i][j][n - 1] = 0.;
    }

  std::vector<double> buffer(un * un * un);
  write_block(psi, n, buffer);
  flow_tool_march(
      o,
      [&](double dz) {
        return solve_excess_pore_pressure_3d(psi, kh, kv, third, n, source, o.dx, dz, o.dt);
      },
      [&](double) { write_block(psi, n, buffer); });
  free_grid_3d(kh);
  free_grid_3d(kv);
  free_grid_3d(third);
  free_grid_2d(source);
  return 0;
}
