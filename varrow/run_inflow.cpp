// The gravity-flow children that share one set-up: "turbidity current" (the
// inflow model on sediment lent by its parent "failure"), and "inflow" and
// "ondrel" (a hyperpycnal river branch lent by its parent "plume", run as
// the inflow or the ondrel model).
//
// Their models are not part of the program yet: the processes accept their
// groups, keep no data and leave the basin as it is.
#include "varrow_runners.h"

#include "utl_error.h"

gboolean init_inflow(Bsn_process *, Utl_symbol_table *, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  return TRUE;
}

Bsn_process_info run_turbidity_inflow(Bsn_process *, Bsn_cube *) { return {0, 0, 0}; }

Bsn_process_info run_plume_hyper_inflow(Bsn_process *, Bsn_cube *) { return {0, 0, 0}; }

Bsn_process_info run_plume_hyper_ondrel(Bsn_process *, Bsn_cube *) { return {0, 0, 0}; }

gboolean destroy_inflow(Bsn_process *) { return TRUE; }
