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
// is found again; the cube's sea level is the same at the end.  No column
// receives more than its water depth plus 1e-5 m in one sub-step, and no
// suspended cell gives more than it holds.  What stays in suspension is the
// caller's (the process clears the grids and counts it as lost).
//
// A plume leaves its deposit in a small part of the grid.  Raining finds
// the box of the grid that holds it once per call and visits, in every
// sub-step, only the columns under that box; the tide's sea level of a
// sub-step goes into those columns' water depths and the search for the
// mouth along the river's line path alone, the sea level of the cube and
// of its columns never moving.  The result is that of visiting every
// column with the cube's sea level moved and put back, cell for cell and
// bit for bit.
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

#include <vector>

#include "bsn_cell.h"
#include "bsn_cell_grid.h"
#include "bsn_cube.h"
#include "bsn_river.h"
#include "utl_guard.h"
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

// The block of a suspended-sediment grid, in the grid's own indices (those
// of bsn_cell_grid_val), that holds every cell with sediment in it: rows i0
// to i1 - 1, columns j0 to j1 - 1; empty when i0 >= i1 or j0 >= j1.
struct Rain_box {
  gint64 i0 = 0, i1 = 0, j0 = 0, j1 = 0;
  bool is_empty() const { return i0 >= i1 || j0 >= j1; }
};

// The smallest box that holds every cell of the grid with a thickness, an
// uncompacted thickness or facies flags other than 0 (a cell without them
// weighs nothing and passes nothing on when sediment is added to it); an
// empty box for a NULL grid or one with nothing in it.
Rain_box rain_occupied_box(const Bsn_cell_grid *g);
// The sediment (grains) of the cells of the box, kg per m^2 of cell area:
// bsn_cell_grid_sediment_mass of a grid that is empty outside the box.
double rain_box_sediment_mass(const Bsn_cell_grid *g, Rain_box box);
// Clears the cells of the box.
void rain_box_clear(Bsn_cell_grid *g, Rain_box box);

// A river's line path as though no cell stopped it (bsn_cube_line_path_cells),
// for the hinge, angle and grid it was traced on.
struct Rain_ray {
  Utl_ind_2 hinge = {0, 0};
  double angle = 0;
  gint32 n_x = 0, n_y = 0;
  double x_res = 0, y_res = 0;
  std::vector<Utl_ind_2> cells;
};

// What raining keeps from call to call, so that its sub-steps and cells
// allocate nothing: the line paths of the last few rivers rained, a work
// cell, and the occupied box of the grid of the last call (empty when the
// river had no grid), outside which that grid is still empty afterwards.
struct Rain_work {
  std::vector<Rain_ray> rays;
  size_t next_ray = 0;  // the ray to give up for a new one
  Utl_owned<Bsn_cell, bsn_cell_destroy> cell;
  Rain_box box;
};

// Rains the river's suspended sediment onto the columns in tidal sub-steps
// (see above), each deposit a cell aged with the cube's age.  Nothing when
// the mouth is dry or the river has no suspended-sediment grid.  The
// algorithm is not read.  The first form makes its own work; the second
// keeps the caller's.  Returns 0.
gint rain_sediment_3(Bsn_cube *cube, gint algorithm, Bsn_river *river);
gint rain_sediment_3(Bsn_cube *cube, gint algorithm, Bsn_river *river, Rain_work *work);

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
