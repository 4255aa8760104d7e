// The "failure" process.
// Slope failure along a cross-section: the sediment above the weakest trial
// surface is cut out of the cube and lent to the child that moves it on
// (turbidity current, debris flow or slump).
//
// Its model is not part of the program yet: the process accepts its group
// and leaves the basin as it is.  It keeps its (zeroed) user data all the
// same, which holds the references to its children.
#include "varrow_runners.h"

#include "utl_error.h"

G_DEFINE_QUARK(failure-profile-data-quark, failure_profile_data)

gboolean init_failure(Bsn_process *p, Utl_symbol_table *, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  bsn_process_malloc_user_data(p, sizeof(Failure_data));
  return TRUE;
}

Bsn_process_info run_failure(Bsn_process *, Bsn_cube *) { return {0, 0, 0}; }

gboolean destroy_failure(Bsn_process *p) {
  if (p) {
    g_free(p->data);
    p->data = NULL;
  }
  return TRUE;
}
