// The centre line of the hypopycnal plume and the distance of every grid
// node to it: steps five and six of `plume` (plume.h), run after plumearray
// has sized and cleared the grid.
//
// Along the centre line the velocity is u0 within the zone of plug flow
// (s < 5.17605 b0) and decays as u0 sqrt(b0 / (0.1932 s)) beyond it.
//
// A straight plume (strt or fjrd) runs along y = 0, one point per x node.
// Any other plume follows the deflected-jet trajectory x = A (y / b0)^0.37,
// A = b0 (0.9 u0 / |vo| + 1.53), turned by the river angle rma and, for a
// Kelvin wave, once more so that it meets the coastal current of width ccw
// = cc u0 sqrt(b0 / (1.932 D)) / f at alongshore distance 2 D, D = (u0 +
// |vo|) / 2f, which it then follows along the coast (x := ccw on the grid).
// The points are snapped to the grid nodes, repeats dropped, and the line
// is cut where it leaves the grid; a current toward negative y mirrors it.
#ifndef PLUME_CENT_H
#define PLUME_CENT_H

#include <glib.h>

#include "plume.h"

// Fills pcent with lc points (x, y, s, u): position, distance along the
// line from the mouth, centre-line velocity.  0 on success; 1, with its
// lines on standard error, when the line needs more than lpc distinct grid
// points (error (a)), when a Kelvin-wave plume never reaches the
// coastal-current width ("over-rotated"), or when a Kelvin-wave line stops
// short of ymax (vo > 0, error (b)) or ymin (error (c)).  A trajectory of
// more than 1e8 raw points (a very weak current against a narrow, fast
// river) is refused the same way rather than traced for hours.
gint plumecent(Plume_inputs *inputs, Plume_grid *grid, Plume_options *options);

// Fills pdist[i][j] with (x_c/dx, y_c/dy, s_c, n, u_c) of the centre-line
// point nearest to node (i, j).  A straight plume takes (i, zy, x_i, |y_j|,
// u(x_i)).  Otherwise the first y node of every x node is compared with the
// whole line and each further node only with the 23 points around its
// neighbour's nearest, so that the cost grows with lx * ly.  Always 0.
gint plumedist(Plume_grid *grid, Plume_options *options);

#endif
