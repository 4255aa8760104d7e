// The subsidence component: the flexure of an elastic lithosphere under a
// grid of loads, outside the basin simulation, driven through the
// model-interface table (bmi.h) registered by register_bmi_subside under the
// name "subside".
//
// Grids: the load (Pa) and the accumulated deflection (m, positive
// downward) on n_x by n_y nodes, node (i, j) at x = i dx, y = j dy from 0.
// A run turns each node's pressure into the force on the node's area
// (dx dy; on a cross-section of one row, n_x = 1, the line load on its
// width dy) and adds the flexure model's deflection of those forces
// (subside_grid_load, subside.h): the deflection is never cleared, so two
// runs under one load give twice the deflection of one.
//
// Configuration file, four lines: "n_x, n_y", "dx, dy" (m), the effective
// elastic thickness (m) and Young's modulus (Pa); a missing or blank line
// keeps the defaults 10, 10 / 10000, 10000 / 5000 / 7e10, a value not above
// 0 or a line that does not read is a failed initialize (1) with its file
// and line logged.  Without a file the defaults hold.
//
// Exchange: input "earth_material_load__pressure" ("Pa"), output
// "lithosphere__increment_of_elevation" ("m"), both on grid 0 (rank 2,
// "uniform_rectilinear", shape {n_x, n_y}, spacing {dx, dy}, origin {0,
// 0}).  The component keeps no clock: its current and end times and its
// step read -1, the start 0; update_until runs the flexure once.
#ifndef BMI_SUBSIDE_H
#define BMI_SUBSIDE_H

#include <glib.h>

#include <memory>

#include "bmi.h"
#include "utl_grid.h"
#include "utl_guard.h"

// Frees a grid with its data.
inline void subside_grid_free(Utl_dbl_grid *g) { utl_grid_destroy(g, TRUE); }
using Subside_grid = Utl_owned<Utl_dbl_grid, subside_grid_free>;

struct Subside_state {
  Subside_grid deflection;  // m, one per node
  Subside_grid load; // Pa, one per node
  double eet = 5000;          // effective elastic thickness, m
  double youngs = 7e10;       // Young's modulus, Pa
  double relax_time = 5000;   // relaxation time; stored only
  double rho_w = 1030;        // water density, kg/m^3; stored only
  double rho_m = 3300;        // mantle density, kg/m^3; stored only
  double time = 0;            // the argument of the last run
};

// A new state when none is given; the constants and time set to their
// initial values; both grids of n_x by n_y zeros with their coordinates.
// NULL (and a given state left as it was) when a count or spacing is not
// above 0.  Caller frees a new state (sub_destroy).
Subside_state *sub_init(Subside_state *state, int n_x, int n_y, double dx, double dy);
// Adds the deflection of the current load; time := t.
void sub_run(Subside_state *state, double t);
// Frees the grids and the state; NULL does nothing.
void sub_destroy(Subside_state *state);

// The grids' data (n_x n_y values, row after row), owned by the state;
// NULL without a state.
double *sub_get_deflection(Subside_state *state);
double *sub_get_load(Subside_state *state);
// Node coordinates along x (n_x) and y (n_y), owned by the state.
double *sub_get_x(Subside_state *state);
double *sub_get_y(Subside_state *state);
int sub_get_nx(Subside_state *state);
int sub_get_ny(Subside_state *state);

// The load grid := the caller's n_x n_y values; load at node (i, j) :=
// value (nothing outside the grid).
void sub_set_load(Subside_state *state, const double *data);
void sub_set_load_at(Subside_state *state, int i, int j, double value);
void sub_set_eet(Subside_state *state, double eet);
void sub_set_youngs(Subside_state *state, double youngs);
void sub_set_relax_time(Subside_state *state, double relax_time);

#endif
