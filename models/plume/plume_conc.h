// Concentration and deposition under the hypopycnal plume, and the scaling
// of every grain's deposit to the river's supply: steps seven and eight of
// `plume` (plume.h), run after the centre line and the distances
// (plume_cent.h).
//
// At a node at distance s along the centre line and n across it the jet
// spreads with sigma = 0.1541 s.  Within the zone of plug flow (s <
// 5.17605 b0) a core of width b0 - s / 5.17605 keeps the river's velocity
// and concentration and its edges fall off as a Gaussian; beyond it the
// centre-line values decay as sqrt(b0 / (0.1932 s)) with a Gaussian across.
// In a fjord the side walls reflect a share of the plume back (the erfc
// terms).  Settling removes each grain at its rate lambda over the travel
// time, so the non-conservative concentration is cw + c exp(-lambda r / M),
// r the distance from the mouth and M a mean velocity along the path; the
// deposition rate is what one node's length of that water drops in a day,
// as metres of deposit of bulk density rho.
#ifndef PLUME_CONC_H
#define PLUME_CONC_H

#include <glib.h>

#include "plume.h"

// Fills ccnc, ncnc and deps of every grain whose river concentration
// exceeds 0.001 kg/m^3 (the others keep zeros), ualb and, with o1, the
// tracer field sln from grain 0: so + (sw - so) (1 - c_0 / (Cs_0 - cw)), the
// ocean's value sw where Cs_0 - cw is not above 0.  Always 0.
gint plumeconc(Plume_inputs *inputs, Plume_grid *grid, Plume_options *options);

// Scales the deposit of every grain so that the sum over the nodes of deps
// * rho * dx * dy equals the supply q * Cs * 86400 kg/day; a grain of less
// than 0.001 kg/m^3 or without deposit is left as it is.  Clears every
// field of mass_bal but merr.  Always 0.
gint plumemass(Plume_inputs *inputs, Plume_grid *grid, Plume_mass_bal *mass_bal);

#endif
