// Flexure of a thin elastic plate floating on the mantle: the deflection of
// the basement under vertical loads of sediment and water.
//
// The deflection grid w is a Utl_dbl_grid whose row coordinates x_i and
// column coordinates y_j (m) place its nodes; deflections are in metres,
// positive downward.  The operations add to w and never clear it.  A grid
// of one row (n_x = 1) is a cross-section, a beam under line loads; any
// other grid a plate under point loads.  A load grid v has the shape of w
// and holds at each node the load applied at the node of w with the same
// (relative) indices: a force (N) on a plate, a force per unit length of
// the line load (N/m) on a beam.
//
// The plate has the effective elastic thickness h (m) and Young's modulus
// E (Pa): its flexural rigidity is D = E h^3 / (12 (1 - nu^2)) with a
// Poisson ratio nu of 0.25.  The mantle density and gravity are the
// process-wide constants (bsn_rho_mantle, bsn_gravity), read at every call.
// A load F at distance r deflects
//     a plate by  -F / (2 pi alpha^2 rho_m g) kei0(r / alpha),  alpha = (D / (rho_m g))^(1/4),
//     a beam by    F / (2 alpha rho_m g) e^-x (cos x + sin x),  x = r / alpha,
//                                                              alpha = (4 D / (rho_m g))^(1/4),
// so F / (8 alpha^2 rho_m g) and F / (2 alpha rho_m g) under the load.
//
// The model keeps no state.  Misuse (a missing grid, grids of different
// shapes) prints a requirement message and changes nothing.
#ifndef SUBSIDE_H
#define SUBSIDE_H

#include <glib.h>

#include "utl_grid.h"

// The flexure parameter alpha (m) of a beam (n_dim 1) or a plate (n_dim 2).
// Any other n_dim fails the requirement "n_dim == 1 || n_dim == 2" and is
// taken as a plate.
double get_flexure_parameter(gint n_dim, double h, double E);

// Adds the deflection of the load applied at node (i, j) of w (absolute
// indices).  On a beam a load of magnitude 1e-10 or less adds nothing.
void subside_point_load(Utl_dbl_grid *w, gint i, gint j, double load, double h, double E);

// subside_point_load for every node of v_0 whose load exceeds 1e-10 in
// magnitude.  On a grid of evenly spaced rows and columns the response is
// tabled once per call by the offset between load and node, since it
// depends on their distance alone.  Requirements "w", "v_0" and
// "utl_grid_is_same_size(w, v_0)".
void subside_grid_load(Utl_dbl_grid *w, const Utl_dbl_grid *v_0, double h, double E);

// Adds to a cross-section the deflection of a uniform pressure load (Pa)
// that covers everything beyond its last node, the load's edge lying half
// a node spacing beyond it: x_e = 1.5 y[n-1] - 0.5 y[n-2] and, for every
// node, x = (x_e - y) / alpha and
//     w += load / (2 rho_m g) e^-x cos x.
// Nothing for a load of magnitude 1e-5 or less.  Requirements
// "utl_grid_n_x(g) == 1" and "utl_grid_n_y(g) >= 2".
void subside_half_plane_load(Utl_dbl_grid *g, double load, double h, double E);

// Adds to the n deflections z at the positions y the beam response of the
// line load at y_0 for the flexure parameter alpha, whatever its size.
void subside_point_load_1d(double *z, const double *y, gint n, double load, double y_0,
                           double alpha);

// Adds to one row z of n nodes, spaced dx, of a plate with the flexure
// parameter alpha the deflection of a row of n point loads at the same
// positions but the distance dy away.  kernel, when given, holds
// kei0(sqrt(dy^2 + (m dx)^2) / alpha) for m = 0 .. n - 1; otherwise it is
// computed here.
void subside_parallel_row(double *z, const double *load, gint n, const double *kernel, double dx,
                          double dy, double alpha);

// One point load of a grid, for a pool of workers.
struct Subside_point_load_data {
  Utl_dbl_grid *w;
  double load;    // N, or N/m on a beam
  double eet;     // effective elastic thickness, m
  double youngs;  // Young's modulus, Pa
  gint64 id;      // node id i * n_y + j
};

// subside_point_load of the record behind data (a Subside_point_load_data)
// at node (id / n_y, id mod n_y) of its grid.
void subside_helper(void *data);

#endif
