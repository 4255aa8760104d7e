// Wave-driven mud on a shelf profile: mud that a river has put in
// suspension drifts seaward under waves, is deposited where the water over a
// column cannot carry it, and young mud is stirred up again where the waves
// are strong.
//
// The model works on row 0 of a cube of one row: column 0 at the coast,
// indices growing seaward, the y resolution dy (m) the column spacing.  The
// waves' near-bed orbital velocity u (m/s, get_orbital_velocity) is
// amplified on a slope, v = u / sqrt(1 - s^2) with s = min(0.9, slope *
// 0.25 / 0.003), which also drives a seaward drift w = s v; the water over a
// column carries at most cap = 0.25 v^2 / (1.65 * 9.81) metres of sediment.
// Over capacity a column deposits the excess as one cell; under capacity,
// with u above 0.15 m/s, it takes up to the deficit from the cells of its
// bed deposited within the last 200 years (the cube's age minus 200).  The
// suspended load of each grain type drifts one column seaward at the rate
// w k_j / dy, k_j the type's diffusion coefficient (0 to 1); the time step
// is set by the fastest of these so that no column gives more than it
// holds.  The steps go on for the duration or until less than 1 % of the
// supplied thickness is still suspended landward of the last column; what
// is still suspended then settles where it is.  What drifts past the last
// column leaves the profile and is lost: the caller measures it as the
// cube's mass change.
//
// Within a step, every column's suspended thickness S_c is the sum of its
// grain amounts, also after the drift: a column that received nothing in a
// step still counts with the load it holds.  The coast column, when it is
// the river mouth, drifts twice in every step (once in the seaward sweep,
// once more after it).
#ifndef MUD_H
#define MUD_H

#include <glib.h>

// The log domain of the model's diagnostics, logged at debug level (shown
// at verbosity 6 only).
#define MUD_LOG_DOMAIN "mud"

#include "bsn_cell.h"
#include "bsn_cube.h"

// Moves the sediment supplied to the columns (cells: n_y cells, one per
// column of row 0; those landward of the river mouth are not read) along
// the profile under waves wave = {height H (m), period T (s), length (not
// read: the model uses 5 g (0.31935253978810063 T / pi)^2, g the gravity of
// the physical constants)} for duration seconds.  Deposits go onto the
// cube's columns, eroded sediment comes off them.  Always 0.  The cube needs
// at least two columns (requirement "n_y >= 2", nothing done otherwise).
gint32 muddy(Bsn_cube *cube, Bsn_cell **cells, const double *wave, double duration);

// Near-bed orbital velocity (m/s) of waves of height H (m), period T (s)
// and length L (m) over water h (m) deep: 0 for h <= 0.5 m; with b =
// min(H, h / 2), (b / 2) sqrt(9.81 / h) in shallow water (h < L / 20), else
// pi b / (T sinh(2 pi h / L)).
double get_orbital_velocity(double h, double H, double T, double L);

// TRUE when the n suspended amounts of a column disagree with its
// suspended thickness by more than 0.1 % of their sum (printing the sum as
// "total" and the thickness as debug values on standard error); FALSE for
// a thickness not above 0.001 m.
gboolean test_in_suspension(const double *amounts, gint n, double thickness);

#endif
