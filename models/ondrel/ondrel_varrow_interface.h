// The ondrel turbidity current inside the basin: a flood (river record)
// entering a two-dimensional cube (one row of columns along y) at a given
// column runs down the profile of the columns beyond it and deposits on
// them.
//
// The solver's grain classes are the environment sediment's grain types,
// type 0 (the bed load) included; a record's suspended class k is grain
// type k + 1 (bsn_hydro_class_to_type) and the bed-load type gets no share
// of the flood.  The profile coordinate is the y position of the columns;
// every cube look-up is made at x = 0.
//
// Deposits.  During a flood the solver lays its deposits, node by node,
// grain class by grain class and step by step, on a bed that gathers them
// per column and grain type and lays them on the cube as one layer a column
// once each run (a chunk of at most a day) is over, with the cube's age and
// the turbidity-current facies (BSN_FACIES_TURBIDITY_CURRENT); the solver
// sees the bed with all it has laid, and no deposit builds above sea level.
// A deposit that is not a finite number is dropped with a warning.  Nothing
// is ever eroded from the cube: the composition callback supplies no
// fractions and the removal callback removes nothing.
//
// Mass is counted in kilograms of grains.  A bulk volume V of class n that
// the solver lays holds f_s V rho_grain of grains (ondrel_solid_fraction of
// the sediment record's densities in the run's sea water), and the column
// receives a fresh deposit of the grain type that holds them, f_s V
// rho_grain / rho_dry thick over the column (bsn_type_rho_dry); a deposit
// cut short at sea level is answered with the smaller volume whose grains
// it holds.  The cube gains what the solver took from its flow.
// bsn_ondrel_with_report measures that gain; a process that runs a flood
// reports the flood's suspended load (a river's, or a failed mass's) as
// added and the load minus the gain as lost: what ran off the profile's
// seaward end or was still in suspension when the flood ended.
#ifndef ONDREL_VARROW_INTERFACE_H
#define ONDREL_VARROW_INTERFACE_H

#include <glib.h>

#include "bsn_cell.h"
#include "bsn_cube.h"
#include "bsn_hydro.h"
#include "ondrel.h"
#include "ondrel_io.h"

// Tangent of the 14-degree spreading angle passed with the river's width
// (ondrel_set_width does not use it), and the one of the width builder.
constexpr double ONDREL_SPREADING_TAN = 0.24932800284318068;
constexpr double ONDREL_CUBE_SPREADING_TAN = 0.24932800284318074;

// What one bsn_ondrel call did.
struct Ondrel_bsn_report {
  double mass_deposited = 0;  // kg: the cube's sediment after the call minus before
  int n_runs = 0;             // solver runs made, one per chunk of at most a day
  gboolean skipped = FALSE;   // nothing ran: a profile too short, a duration not
                              // finite and positive, or grain classes that do not
                              // match the sediment
};

// Runs the flood from column ind_start of the 2-D cube on a grid of spacing
// dx (m) from the column's y position to the last column's, in chunks of at
// most one day: each chunk is an independent solver run that supplies for
// the chunk and drains for as long again, starting with an empty channel.
// The channel takes the river's width.  con is the caller's (dt, e_a, e_b,
// sua, sub, c_drag, rho_river_water, rho_sea_water, tan_phi, mu_water and
// dep_start filled) and keeps the four cube callbacks, with the cube as
// their datum, and no per-step output (the runs themselves lay their
// deposits through the gathering bed above).  Returns TRUE; an absent cube, flood
// or constant record does nothing.  A profile of fewer than two nodes, a
// duration that is not finite and positive, and a record whose classes are
// not the environment's suspended types skip the flood with a warning.
gboolean bsn_ondrel(Bsn_cube *cube, const Bsn_hydro *flood, gint ind_start, Ondrel_const *con,
                    double dx);
// bsn_ondrel with what it did in *report (which may be NULL).
gboolean bsn_ondrel_with_report(Bsn_cube *cube, const Bsn_hydro *flood, gint ind_start,
                                Ondrel_const *con, double dx, Ondrel_bsn_report *report);

// A failed cell of sediment as a flood record (caller's, bsn_hydro_destroy),
// NULL for NULL: a channel 1000 m wide, 6 m deep, running at 1 m/s, no bed
// load; concentration of class k 0.01 times the cell's fraction of grain
// type k + 1; duration such that the record's suspended flux carries the
// cell's whole mass over the area (m^2), in days.  A record that does not
// pass bsn_hydro_check (no mass, or all of it bed load) is returned all the
// same, without a word; bsn_ondrel skips its non-positive or infinite
// duration.
Bsn_hydro *ondrel_flood_from_cell(const Bsn_cell *cell, double area);

// ---- Cube bed callbacks (user datum: the cube) ------------------------------------

// Minus the water depth of the column that holds (0, y), 0 outside the cube.
double ondrel_bsn_get_depth(gpointer cube, double y);
// Leaves the query as it is: the cube offers nothing to erode.
void ondrel_bsn_get_phe(gpointer cube, Ondrel_phe_query *query, double y);
// Lays request->volume of the grain type on the column at (0, y) at once,
// spread over x_res y_res as a fresh deposit of the type and cut to the
// column's water depth; the volume laid down (m^3), 0 for a volume that is
// not positive or not finite.  (A flood's runs gather their deposits
// instead, above.)
double ondrel_bsn_add_sediment(gpointer cube, const Ondrel_bed_request *request, double y);
// Removes nothing; 0.
double ondrel_bsn_remove_sediment(gpointer cube, const Ondrel_bed_request *request, double y);

// ---- Builders ----------------------------------------------------------------------

// n_y widths (g_new, g_free): 1000 m, and beyond ind_start each previous
// width plus y_res tan 14 degrees where that stays below x_res.
double *ondrel_set_width_from_cube(const Bsn_cube *cube, gint ind_start);
// The bathymetry of columns ind_start .. n_y-1 (y position, minus water
// depth, width[ind_start ..]) resampled every dx with the environment's
// grain types.  NULL for no cube, after "ind_start >= 0" or
// "ind_start < bsn_cube_size(p)", and for a profile of fewer than two nodes.
Ondrel_bathy_data *ondrel_set_bathy_data_from_cube(const Bsn_cube *cube, const double *width,
                                                   gint ind_start, double dx);
// The environment sediment's grain types: removal rates (1/s), saturated
// and grain densities, settling velocities from the removal rates (each
// logged as "Settling velocity (cm/s): %f").  NULL without an environment
// sediment.
Ondrel_sediment_data *ondrel_set_sediment_data_from_env(void);

// ---- Operations that nothing calls -------------------------------------------------

// Per-node erosion / deposit [n_grains][len] (grain volumes, m^3, changed in
// place to thicknesses over a column) resampled from the node spacing to
// y_res and taken from / laid on columns ind_start + k; deposits as one cell
// a column with the cube's age and the turbidity-current facies.
void ondrel_erode_sediment(Bsn_cube *cube, const Ondrel_bathy_data *b, gint ind_start,
                           double **erosion);
void ondrel_deposit_sediment(Bsn_cube *cube, const Ondrel_bathy_data *b, gint ind_start,
                             double **deposit);
// 0.0398 d^0.6.
double ondrel_get_equivalent_diameter(double d);

#endif
