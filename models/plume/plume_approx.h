// The approximate analytic plume: the similarity solution of a straight,
// turbulent surface jet of a river entering still water, in
// non-dimensional form, with a removal (settling) term for every grain
// class.  It gives the sediment inventory, the concentration relative to
// the mouth concentration integrated over the depth, along the centre line
// or across the plume, and from it a deposit along the plume axis.  No
// centre line is traced: this is the light plume of the plume-from-file
// tool, which calls plume_width_averaged_deposit_num once per river record.
//
// Variables, with b0 the river width and u0 the mouth velocity of the
// river record:
//   x' = x / b0                    distance from the mouth in river widths;
//   y'                             lateral position in river widths;
//   eta = 6.4872 y' / x'           the similarity variable;
//   lambda' = lambda / 86400 b0 / u0  removal rate over the time a river
//                                  width takes to pass, lambda per day.
// Velocities are in units of u0, eddy diffusivities in units of u0 b0.
//
// Zones along the axis, P = 5.176 the length of plug flow in river widths:
//   plug           x' < P,  core |y'| <= 0.5 - 0.09659969088098917 x'
//                  (closes at x' = P), velocity u0, no mixing;
//   establishment  x' < P,  |y'| <= 0.5 + 0.1534003091190108 x': the shear
//                  layers that grow from the mouth's edges;
//   established    x' >= P, |y'| <= 0.25 x': Gaussian profiles that decay
//                  as sqrt(P / x').
// The outer edge is continuous at P (0.25 P either way).
//
// Arrays handed to the caller are new GLib memory (g_free) unless a dest is
// given, which is filled and returned; two-index arrays are made by
// new_dmatrix (plume_util.h) and freed by free_dmatrix.
#ifndef PLUME_APPROX_H
#define PLUME_APPROX_H

#include <glib.h>

#include "bsn_cell_grid.h"
#include "bsn_hydro.h"
#include "bsn_sediment.h"

// ---- Non-dimensional variables and zone widths ----------------------------------------

double plume_non_dim_distance(const Bsn_hydro *hydro, double x);
double plume_non_dim_lambda(const Bsn_hydro *hydro, double lambda);

// Half widths (y') of the zones at x': the plug core and the establishment
// edge (0 outside 0 <= x' <= P), the established edge (0 below P), and the
// outer edge of whichever zone x' lies in (the requirement "x >= 0" fails
// for a negative x').
double plume_plug_width(double x);
double plume_establishment_width(double x);
double plume_established_width(double x);
double plume_half_width(double x);

// ---- Similarity profiles at (x', y') -------------------------------------------------
// Along-axis velocity u, lateral velocity v, eddy diffusivity k and its
// lateral derivative dk/dy'.  In the establishment zone z = 6.4872 / x'
// (y' - (1 - x'/P) / 2) measures the distance from the plug core's edge;
// the establishment zone's values are 0 at the mouth itself (x' = 0).
// E(eta) = erf(eta) / eta is 2 / sqrt(pi) at eta = 0.

double plume_u_bar_plug(double x, double y);           // 1
double plume_u_bar_establishment(double x, double y);  // exp(-z^2)
double plume_u_bar_established(double x, double y);    // sqrt(P/x') exp(-eta^2)
double plume_v_bar_plug(double x, double y);           // 0
// exp(-z^2) (z / 6.4872 - 0.0966) + (1 - sqrt(2) erf(z)) 0.0966
double plume_v_bar_establishment(double x, double y);
// sqrt(P/x') / 6.4872 (eta exp(-eta^2) - sqrt(pi)/4 erf(eta))
double plume_v_bar_established(double x, double y);
double plume_k_bar_plug(double x, double y);     // 0
double plume_k_bar_dy_plug(double x, double y);  // 0
// sqrt(P/x') 0.011881066577147678 x' / (4 sqrt(pi)) E(eta), in both zones
double plume_k_bar_establishment(double x, double y);
double plume_k_bar_established(double x, double y);
// its derivative in y': sqrt(P/x') 0.07707485509927242 / (4 sqrt(pi)) E'(eta)
double plume_k_bar_dy_establishment(double x, double y);
double plume_k_bar_dy_established(double x, double y);

// Profiles across the plume at x': the values at y' = 0, dy, 2 dy, ... up
// to the outer edge, *n_y of them, in a new array.  For x' <= P the points
// in the plug core take the plug value, those up to the establishment edge
// the establishment value; beyond P every point takes the established
// value.  NULL, *n_y 0, for x' < 0 or dy <= 0.
double *plume_u_bar_at_x(gint *n_y, double x, double dy);
double *plume_v_bar_at_x(gint *n_y, double x, double dy);
double *plume_k_bar_at_x(gint *n_y, double x, double dy);
double *plume_k_bar_dy_at_x(gint *n_y, double x, double dy);

// ---- Analytic inventories (fractions of the mouth concentration) ----------------------
// The helpers whose names end in _helper and plume_inv_near / _far are
// integrands of utl_integrate_with_data (utl_num_special.h): (variable,
// data).

// Near the mouth the core carries the river's water: exp(-lambda' x').
// (The plug's name keeps its old spelling.)
double plume_plug_inventroy_at(double x, double y, double lambda);
double plume_establishment_inv_at(double x, double y, double lambda);
double plume_establishment_centerline_inv_at(double x, double lambda);
double plume_inv_near(double x, gpointer lambda);  // lambda: one double

// On the centre line beyond P:
//   C(x') = (P/x')^0.8 exp(-lambda' x')
//           exp(-0.9 (2 lambda' / (3 sqrt P)) (x'^1.5 - P^1.5)),
// which is exp(-lambda' P) at P.
double plume_established_centerline_inv_at(double x, double lambda);
double plume_inv_far(double x, gpointer lambda);  // lambda: one double

// Across the plume beyond P, at similarity variable eta:
//   (P/x')^0.8 exp(-lambda' x') exp(-(1.2 eta)^2)
//   exp(-0.9 exp((0.6 eta)^2) (2 lambda' / (3 sqrt P)) (x'^1.5 - P^1.5)).
double plume_established_inv_at(double x, double eta, double lambda);
// The same at y' (eta from y'); data: two doubles {x', lambda'}.
double plume_inv_nd_helper(double y, gpointer data);

// The centre-line inventory: 0 for x' < 0, exp(-lambda' x') below P, C(x')
// from P on.  lambda' <= 0 fails the requirement "l > 0" (the value is
// still given).
double plume_centerline_inv_at(double x, double lambda);

// The centre-line inventory at the n points x' into dest (made when NULL);
// NULL for no points.
double *plume_centerline_inv_nd(double *dest, const double *x, gint n, double lambda);

// The same at n distances x (m) from the mouth of the river record, lambda
// per day, times scale; NULL when scale <= 0 or an input is missing.
double *plume_centerline_inv(double *dest, const double *x, gint n, const Bsn_hydro *hydro,
                             double lambda, double scale);

// scale exp(-lambda' x') at the leading points (x_k, y_k) (m) that lie
// within the zone of plug flow; it stops at the first point beyond P, and
// that point and all after it stay 0 (dest made zeroed when NULL).  lambda
// per day; NULL when scale <= 0 or an input is missing.
double *plume_inv(double *dest, const double *x, const double *y, gint n, const Bsn_hydro *hydro,
                  double lambda, double scale);

// The integral of the inventory across the plume beyond P
// (plume_inv_nd_helper) over y' from 0.01 to y_max.
double plume_width_averaged_inv_at(double x, double lambda, double y_max);

// scale times that integral up to y_max / b0 at each of n distances x (m);
// lambda per day like every other removal rate of this module.  NULL when
// scale <= 0 or an input is missing.
double *plume_width_averaged_inv(double *dest, const double *x, gint n, const Bsn_hydro *hydro,
                                 double lambda, double scale, double y_max);

// The integral of the inventory across the plume from 0.01 to y_max at
// x'; data: two doubles {y_max, lambda'}.
double plume_width_averaged_inventory_at_helper(double x, gpointer data);

// ---- The finite-difference inventory ---------------------------------------------------
// The inventory I(x', y') of one half of the plume obeys
//   u dI/dx' + (v - dk/dy') dI/dy' = k d2I/dy'^2 - lambda' I,
// u, v, k and dk/dy' the profiles above.  Each step in x' is implicit in
// x' and centred in y', one tridiagonal system (the Thomas algorithm) over
// the points from the centre line (or the plug core's edge) to the outer
// edge:
//   - below P the plug core keeps exp(-lambda' x'), the value the core
//     water carries unmixed, and is the inner boundary;
//   - from P on the centre line is a line of symmetry: its row is b_0 =
//     u_0 / dx' + lambda' + 2 k_0 / dy^2, c_0 = (v_1 - k'_1) / dy - 2 k_1 /
//     dy^2, the coupling taken at the neighbour;
//   - at the last point, the outer edge, the row is u I_prev / dx' like
//     every other (so it vanishes where the velocity does), closed by
//     zero flux through the edge: a mirror point beyond it.  With no
//     removal the sediment flux across the plume, the integral of u I
//     over y', is then kept along the plume but for the discretisation's
//     error, and with removal it falls by what is removed: the inventory
//     is conserved.  (Points the edge reaches as it widens start from 0.)

// I[i][j] at x'[i] (which must increase) and y' = j dy, i < n, j < *n_y =
// (outer edge at the last x') / dy + 1.  Row 0 is 1 up to the outer edge
// at x'[0], 0 beyond.  A new array (free_dmatrix) whose rows share one
// block; NULL, *n_y 0, for missing or non-increasing x', n < 1, x'[0] < 0,
// lambda' < 0 or dy <= 0.
double **plume_i_bar(const double *x, gint n, gint *n_y, double lambda, double dy);

// One step: row holds the inventory at the previous x' in its first *len
// values (those beyond count as 0) and must have room for every point up
// to the outer edge at x; on return it holds the inventory at x, x - dx
// being the previous x', and *len the number of its points.  Returns row;
// NULL, row unchanged, for x < 0, dx <= 0, dy <= 0 or a failed solve.
double *plume_i_bar_at_x(gint *len, double *row, double x, double dx, double dy, double lambda);

// ---- Deposits along the axis ----------------------------------------------------------
// Each takes n points x' and gives n - 1 values, one per interval, into
// dest (made when NULL); NULL when x' is missing, n < 2 or lambda' <= 0.

// The finite-difference inventory integrated across both halves of the
// plume (dy' = 0.01) at each x'[j], j < n - 1: 0.01 (I[j][0] + 2 sum over
// k >= 1 of I[j][k]).
double *plume_width_averaged_deposit_nd_num(double *dest, const double *x, gint n, double lambda);

// With every x' moved P downstream (on a copy; x is left as it was): twice
// the mean over [x'_j, x'_(j+1)] of the analytic inventory's integral
// across the plume up to the outer edge at x'_(j+1).
double *plume_width_averaged_deposit_nd(double *dest, const double *x, gint n, double lambda);

// The mean of the centre-line inventory over [x'_j, x'_(j+1)] (split at P
// where an interval spans it).  plume_inv_nd is the same operation.
double *plume_centerline_deposit_nd(double *dest, const double *x, gint n, double lambda);
double *plume_inv_nd(double *dest, const double *x, gint n, double lambda);

// Deposits of one river record on a row of cells: grid is a cell grid of
// one row whose column coordinates are distances from the mouth in
// metres.  The grain types are the sediment's (the environment sediment's
// for NULL) types 1 .. n-1 (type 0 is bed load); type i takes the record's
// concentration i - 1 and its own removal rate lambda (per day) and
// saturated density rho.  Cell j gains the thickness (m) over the record's
// duration (days) of the sediment that settles beneath it, spread over the
// basin width (m):
//   duration lambda b0 Cs d0 I_j / (rho width)  width-averaged,
//   duration lambda Cs d0 I_j / rho             on the centre line,
// I_j the inventory of the interval from cell j to cell j + 1 (the last
// cell gains nothing).  Grain types without removal, concentration or
// density add nothing; a row of fewer than 2 cells gets nothing.  Returns
// grid; NULL, nothing done, for a NULL grid or river record.

// I_j from plume_width_averaged_deposit_nd_num; the one that programs use.
Bsn_cell_grid *plume_width_averaged_deposit_num(Bsn_cell_grid *grid, const Bsn_hydro *hydro,
                                                const Bsn_sediment *sediment, double width);
// I_j from plume_width_averaged_deposit_nd.
Bsn_cell_grid *plume_width_averaged_deposit(Bsn_cell_grid *grid, const Bsn_hydro *hydro,
                                            const Bsn_sediment *sediment, double width);
// I_j from plume_centerline_deposit_nd.
Bsn_cell_grid *plume_centerline_deposit(Bsn_cell_grid *grid, const Bsn_hydro *hydro,
                                        const Bsn_sediment *sediment);

#endif
