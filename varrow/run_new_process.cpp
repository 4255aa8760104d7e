// The "new process": the starting point of a new runner.  Its user data is
// one double, a lowering of the sea level per run; init leaves it 0, so the
// process changes nothing.
#include "varrow_runners.h"

#include "bsn_cube_query.h"
#include "utl_error.h"
#include "varrow_params.h"

namespace {

struct New_process_data {
  double dz;  // m, taken off the sea level at every run
};

}  // namespace

gboolean init_new_process(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  bsn_process_malloc_user_data(p, sizeof(New_process_data));
  // A group of no labels of its own: the queue warns of any it is given.
  Varrow_params params(p, t, NULL, 0);
  return params.done(error);
}

Bsn_process_info run_new_process(Bsn_process *p, Bsn_cube *cube) {
  const auto *data = static_cast<const New_process_data *>(bsn_process_user_data(p));
  if (data) bsn_cube_set_sea_level(cube, bsn_cube_sea_level(cube) - data->dz);
  return {0, 0, 0};
}

gboolean destroy_new_process(Bsn_process *p) {
  if (p) {
    g_free(p->data);
    p->data = NULL;
  }
  return TRUE;
}
