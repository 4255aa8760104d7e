// The raining of suspended sediment onto the sea floor, the tide it
// follows, and the deposition of an external source of sediment: the work
// of the bottom-boundary-layer process ("bbl").
//
// A river's suspended-sediment grid (bsn_cube_in_suspension) holds, as a
// thickness of deposit per unit area with its grain fractions, what the
// river's plume left in suspension.  It is indexed relative to the river
// mouth: cell (0, 0) lies over the mouth column and column (i, j) of the
// cube under cell (i - mouth i, j - mouth j), so that the suspension goes
// with the mouth when the mouth moves.
//
// Raining takes the cube's time step as one tidal period P (days).  It
// deposits in sub-steps, each a fraction f of what is still in suspension
// over every column: f is the share of the suspension over the mouth that
// fits into the water above the mouth, and with a tide also the share of
// the remaining time that the tide needs to move the sea level by one cell
// height.  Between sub-steps the sea level follows the tide and the mouth
// is found again; the cube's sea level is restored at the end.  No column
// receives more than its water depth plus 1e-5 m in one sub-step, and no
// suspended cell gives more than it holds.  What stays in suspension is the
// caller's (the process clears the grids and counts it as lost).
//
// Tidal level at time t of a period P, relative to mean sea level, for a
// tidal range a (m): a sin(2 pi (t - P/4) / P): low water at t = 0 and P,
// high water at P/2.
//
// Times of the tide are in days, lengths in metres, times of the external
// source in years.  The operations need the environment sediment.
#ifndef VARROW_RAIN_H
#define VARROW_RAIN_H

#include <glib.h>

#include "bsn_cell_grid.h"
#include "bsn_cube.h"
#include "bsn_river.h"
#include "utl_sequence.h"

// ---- The tide ---------------------------------------------------------------------

// range * sin(2 pi (t - period/4) / period), m.
double get_tidal_level(double t, double range, double period);

// The days from t0 (0 <= t0 <= period, a failed requirement otherwise) until
// the tide has moved the level by dz: up while rising (t0 <= period/2),
// down while falling.  Where the tide turns before the level has moved by
// dz, the days until the tide is back at the level of t0 on its other
// side.  When that time is not after t0 (at high water exactly) the
// period, the range, t1 and t0 are printed as debugging traces, the failed
// requirement "t1 > t0" is reported and the difference (0) is returned.
double get_tidal_time_step(double t0, double range, double period, double dz);

// The time within the period at which the tide reaches the level z:
// period/4 + asin(z / range) * period / (2 pi) on the rising tide, period
// minus that on the falling tide.
double get_tidal_time(gboolean falling, double z, double range, double period);

// ---- Raining ----------------------------------------------------------------------

// Rains the river's suspended sediment onto the columns in tidal sub-steps
// (see above), each deposit a cell aged with the cube's age.  Nothing when
// the mouth is dry or the river has no suspended-sediment grid.  The
// algorithm is not read.  The first form makes its own deposit grid; the
// second uses the caller's n_x by n_y grid of empty environment cells
// (bsn_cell_grid_new_env), which it leaves empty.  Returns 0.
gint rain_sediment_3(Bsn_cube *cube, gint algorithm, Bsn_river *river);
gint rain_sediment_3(Bsn_cube *cube, gint algorithm, Bsn_river *river, Bsn_cell_grid *deposit);

// Fills cell (i, j) of the deposit grid (n_x by n_y) with the share f (0 to
// 1) of the suspended cell over column (i, j), cut to the column's water
// depth plus 1e-5 m (a column on land takes at most 1e-5 m), aged with the
// cube's age; the suspended cell keeps the rest.  A river without a grid,
// or a deposit grid of another size, fails its requirement and changes
// nothing.  Returns the deposit grid.
Bsn_cell_grid *construct_deposit_array_3(Bsn_cube *cube, Bsn_cell_grid *deposit, Bsn_river *river,
                                         double f);

// Deposits cell (i, j) of the deposit grid on column (i, j), in column-id
// order; the grid is not changed.  A grid of another size fails its
// requirement and deposits nothing.  Returns the cube.
Bsn_cube *rain_3(Bsn_cube *cube, const Bsn_cell_grid *deposit);

// ---- An external source -----------------------------------------------------------

// Deposits, over the years t0 to t1, a sequence of grids of deposition
// rates (m/yr, one per column): grid k is in force from its time to the
// next grid's (the last one for ever), a sequence of one grid for all time.
// Each grid in force deposits its rate times the years of [t0, t1] in its
// window on every column, as equal amounts of every grain type aged with
// the cube's age, but never more than the column's water depth (nothing on
// land).  When the windows do not cover [t0, t1] to within 1e-5 years, the
// warnings "The current time interval is not completely contained within
// the sequence.", "Start of this time interval: %f", "End of this time
// interval: %f" and "Total time: %f" are logged in the domain "bbl".
// Nothing is deposited over less than 1e-6 years, nor after a failed
// requirement: an empty sequence, a grid whose size is not the cube's, or
// t1 before t0.  Returns the sediment deposited (grains), kg.
double add_sediment_from_external_source(Bsn_cube *cube, const Utl_sequence *sequence, double t0,
                                         double t1);

#endif
