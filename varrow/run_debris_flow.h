// The "debris flow" process's constants of the debris-flow model (debrix).
#ifndef RUN_DEBRIS_FLOW_H
#define RUN_DEBRIS_FLOW_H

#include "bsn_cell.h"
#include "debrix.h"

// The constants of a debris flow of the sediment gathered in `flow` (the
// whole failed mass in one cell), with the process's smoothing coefficient,
// time step (s) and run time (minutes): the sediment's bulk yield strength
// (Pa) and density (kg/m^3), and its kinematic viscosity (m^2/s), the
// sediment's bulk dynamic viscosity (Pa s) over its density.
Debrix_const debris_flow_constants(const Bsn_cell *flow, double art_viscosity, double dt,
                                   double max_time);

#endif
