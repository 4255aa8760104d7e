// The "diffusion" process.
// Diffusion of the sea floor and the land, scaled by the storm value.
//
// Its model is not part of the program yet: the process accepts its group,
// keeps no data and leaves the basin as it is.
#include "varrow_runners.h"

#include "utl_error.h"

gboolean init_diffusion(Bsn_process *, Utl_symbol_table *, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  return TRUE;
}

Bsn_process_info run_diffusion(Bsn_process *, Bsn_cube *) { return {0, 0, 0}; }

gboolean destroy_diffusion(Bsn_process *) { return TRUE; }
