// One implicit time step of the diffusion of excess pore pressure psi (Pa)
// through a vertical column of nodes,
//     S dpsi/dt = d/dz (k dpsi/dz),
// with no flow through the base and a fixed value at the top.
//
// Arrays hold n values, index 0 at the base and n - 1 at the top, node
// spacing dz: psi (read, and overwritten with the new values), the hydraulic
// conductivity k and the storage coefficient S of every node.  Node 0 is a
// mirror node below the base: the base is node 1, and after every step
// psi[0] = psi[2].  Node n - 1 is the top boundary, held at the top value.
// The nodes solved for are 1 .. n - 2.
//
// The flux between two neighbours conducts with the mean of their two
// conductivities, (k[m] + k[m+1]) / 2: node m couples to its neighbours with
// k[m] -+ (k[m+1] - k[m-1]) / 4 plus the difference of the two links, so a
// smoothly varying k gives the central differences of the conductivity
// gradient, and any positive k, however sharply layered, couples
// neighbours positively (no pressure rises above its neighbours' by
// diffusion).  Units are the caller's: with k in m/s, S in 1/m and times in
// seconds the balance is one of pressures.
#ifndef FLOW_PORE_PRESSURE_H
#define FLOW_PORE_PRESSURE_H

#include <glib.h>

// Advances psi by dt in place with the fully implicit scheme (stable for
// any dt).  n must be at least 4 (requirement "n >= 4", FALSE and psi
// unchanged otherwise).  When the tridiagonal system cannot be solved (a
// zero pivot, as with k = S = 0) psi is kept as it was and the result is
// FALSE; TRUE otherwise.
gboolean solve_excess_pore_pressure(double *psi, const double *k, const double *s, gint n,
                                    double dz, double dt, double top);

// Fills the m = n - 2 rows of the system of the nodes 1 .. n - 2: the
// sub-diagonal l (l[0] not used), the diagonal d, the super-diagonal u
// (u[m-1] not used) and the right side r, for the weight theta of the new
// time level (1 fully implicit, 0.5 Crank-Nicolson); psi, k and s are the
// column's n-value arrays at the old time level.  The base row folds the
// mirror node in, the top row moves the top value to the right side.  m
// must be at least 2 (requirement "m >= 2").
void build_pore_pressure_system(const double *psi, const double *k, const double *s, gint m,
                                double *l, double *d, double *u, double *r, double dz, double dt,
                                double top, double theta);

#endif
