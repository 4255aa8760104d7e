// The "slump" process.
// A slump of the sediment that a slope failure released.
//
// Its model is not part of the program yet: the process accepts its group,
// keeps no data and leaves the basin as it is.
#include "varrow_runners.h"

Bsn_process_info run_slump(Bsn_process *, Bsn_cube *) { return {0, 0, 0}; }
