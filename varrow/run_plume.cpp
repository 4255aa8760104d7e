// The "plume" process.
// The plume of every river mouth: a light river feeds its hypopycnal child,
// a dense one its hyperpycnal child (inflow or ondrel).
//
// Its model is not part of the program yet: the process accepts its group,
// keeps no data and leaves the basin as it is.
#include "varrow_runners.h"

#include "utl_error.h"

G_DEFINE_QUARK(plume-hydro-data-quark, plume_hydro_data)

gboolean init_plume(Bsn_process *, Utl_symbol_table *, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  return TRUE;
}

Bsn_process_info run_plume(Bsn_process *, Bsn_cube *) { return {0, 0, 0}; }

gboolean destroy_plume(Bsn_process *) { return TRUE; }
