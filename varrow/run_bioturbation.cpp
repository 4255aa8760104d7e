// The "bioturbation" process.
// Mixing of the top of every column by burrowing animals.
//
// Its model is not part of the program yet: the process accepts its group,
// keeps no data and leaves the basin as it is.
#include "varrow_runners.h"

#include "utl_error.h"

gboolean bio_init(Bsn_process *, Utl_symbol_table *, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  return TRUE;
}

Bsn_process_info bio_run(Bsn_process *, Bsn_cube *) { return {0, 0, 0}; }

gboolean bio_destroy(Bsn_process *) { return TRUE; }
