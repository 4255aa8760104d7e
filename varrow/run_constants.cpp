// The "constants" process.
// The physical constants of the run (gravity, densities of sea water, fresh
// water, quartz and mantle, salinity), set on the cube and process-wide.
//
// Its model is not part of the program yet: the process accepts its group,
// keeps no data and leaves the basin as it is.
#include "varrow_runners.h"

#include "utl_error.h"

gboolean init_constants(Bsn_process *, Utl_symbol_table *, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  return TRUE;
}

Bsn_process_info run_constants(Bsn_process *, Bsn_cube *) { return {0, 0, 0}; }

gboolean destroy_constants(Bsn_process *) { return TRUE; }
