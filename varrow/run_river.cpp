// The "river" process.
// The rivers of the basin: the next river record of every river, cut to the
// time step, with the sediment the cube marks for it.
//
// Its model is not part of the program yet: the process accepts its group,
// keeps no data and leaves the basin as it is.
#include "varrow_runners.h"

#include "utl_error.h"

gboolean init_river(Bsn_process *, Utl_symbol_table *, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  return TRUE;
}

Bsn_process_info run_river(Bsn_process *, Bsn_cube *) { return {0, 0, 0}; }

gboolean destroy_river(Bsn_process *) { return TRUE; }
