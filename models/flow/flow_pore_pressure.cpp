#include "flow_pore_pressure.h"

#include <algorithm>
#include <vector>

#include "utl_error.h"
#include "utl_num_solve.h"

void build_pore_pressure_system(const double *psi, const double *k, const double *s, gint m,
                                double *l, double *d, double *u, double *r, double dz, double dt,
                                double top, double theta) {
  utl_check_requirement_or_return(m >= 2, );
  const double a = theta / (dz * dz);
  const double b = (1. - theta) / (dz * dz);
  for (gint row = 0; row < m; ++row) {
    const gint q = row + 1;  // the node of this row
    // The links to the nodes below and above conduct with the mean of the
    // two nodes' conductivities.
    double below = 0.5 * (k[q - 1] + k[q]);
    double above = 0.5 * (k[q] + k[q + 1]);
    double psi_below = psi[q - 1];
    double psi_above = psi[q + 1];
    if (row == 0) {
      // The mirror node psi[0] = psi[2] (and k[0] = k[2]): the base couples
      // twice to psi[2].
      below = 0.;
      above *= 2.;
      psi_below = 0.;
    }
    const double sum = below + above;
    const bool is_top = row == m - 1;
    if (is_top) psi_above = top;
    l[row] = a * below;
    d[row] = -a * sum - s[q] / dt;
    u[row] = is_top ? 0. : a * above;
    r[row] = -b * (psi_above * above + psi_below * below - sum * psi[q]) - psi[q] * s[q] / dt;
    if (is_top) r[row] -= a * above * top;
  }
}

gboolean solve_excess_pore_pressure(double *psi, const double *k, const double *s, gint n,
                                    double dz, double dt, double top) {
  utl_check_requirement_or_return(n >= 4, FALSE);
  const gint m = n - 2;
  std::vector<double> work(5 * static_cast<size_t>(m));
  double *l = work.data(), *d = l + m, *u = d + m, *r = u + m, *x = r + m;
  build_pore_pressure_system(psi, k, s, m, l, d, u, r, dz, dt, top, 1.);
  if (!tridiag(l, d, u, r, x, m)) return FALSE;
  std::copy(x, x + m, psi + 1);
  psi[0] = psi[2];
  psi[n - 1] = top;
  return TRUE;
}
