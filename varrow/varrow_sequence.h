// Time windows of a sequence of grids read from a file (subsidence rates,
// external sediment sources): grid k of a sequence is in force from its
// time s_k to the next grid's time s_(k+1), the last grid to the largest
// finite double.  A process that last ran at t0 and runs now at t1 applies
// each grid for the part of [t0, t1] that falls in its window.
#ifndef VARROW_SEQUENCE_H
#define VARROW_SEQUENCE_H

#include <glib.h>

#include "bsn_cube.h"
#include "utl_sequence.h"

// The length of [t0, t1] (years) that lies in the window [s_k, s_k1) of one
// grid of a sequence, by the four cases of a window around, inside, at the
// start or at the end of the interval:
//   t1 - t0      when s_k <= t0 and t1 < s_k1 (the window holds the interval)
//   s_k1 - s_k   when t0 < s_k and t1 >= s_k1 (the interval holds the window)
//   s_k1 - t0    when t0 >= s_k and t1 >= s_k1 (the window ends inside it)
//   t1 - s_k     when t0 < s_k and t1 < s_k1 (the window starts inside it)
// The result is not above 0 when the two do not meet; callers skip such a
// grid.  Expects t0 <= t1 and s_k < s_k1.
double varrow_interval_overlap(double t0, double t1, double s_k, double s_k1);

// The sequence of a file of grids for the cube, one value per column: in
// 3-D mode a binary grid sequence (bsn_get_floor_sequence_3, the cube's
// resolutions), otherwise a text sequence of profiles interpolated at the
// columns' y positions (bsn_get_floor_sequence_2).  NULL with the error,
// its message naming the file, when the file cannot be read, holds no grid
// ("holds no record") or holds a grid of another size ("record %d (time %g)
// is %d by %d columns, the basin %d by %d").  Caller frees
// (utl_destroy_sequence(s, TRUE)).
Utl_sequence *varrow_read_grid_sequence(const char *file, const Bsn_cube *cube, GError **error);

#endif
