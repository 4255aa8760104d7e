// The "compaction" process.
// Compaction of every column under the load of the sediment above.
//
// Its model is not part of the program yet: the process accepts its group,
// keeps no data and leaves the basin as it is.
#include "varrow_runners.h"

Bsn_process_info run_compaction(Bsn_process *, Bsn_cube *) { return {0, 0, 0}; }
