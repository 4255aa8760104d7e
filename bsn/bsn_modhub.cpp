/*
 * Keeps three optional callbacks in a record and forwards calls to them. Each forwarding call
 * tests the record, any argument it restricts and the callback's presence before it opens a
 * va_list, so an early return leaves none to close. Results then pass through one check that
 * reports odd values without altering them.
 */
#include "bsn_modhub.h"

#include "utl_error.h"

namespace {

// A component function's result, checked to be a boolean and passed on.
gboolean checked(gboolean success) {
  (void)utl_check_requirement(success == TRUE || success == FALSE);
  // A callback returning 2 is reported, yet 2 still reaches the caller and counts as true in a
  // plain if.
  return success;
}

bool has_record(const Modhub_comp *c) { return utl_check_requirement(c); }

}  // namespace

Modhub_comp *modhub_comp_new(void) { return new Modhub_comp; }

Modhub_comp *modhub_comp_destroy(Modhub_comp *comp) {
  delete comp;
  return NULL;
}

Modhub_comp *modhub_comp_set_irf(Modhub_comp *comp, Modhub_init_func init, Modhub_run_func run,
                                 Modhub_finalize_func finalize) {
  if (!has_record(comp)) return NULL;
  comp->init = init;
  comp->run = run;
  comp->finalize = finalize;
  return comp;
}

gpointer modhub_comp_data(const Modhub_comp *comp) { return comp ? comp->data : NULL; }

gboolean modhub_comp_init(Modhub_comp *comp, gpointer arg, ...) {
  if (!has_record(comp)) return FALSE;
  if (!arg) return FALSE;
  if (!comp->init) return TRUE;
  va_list args;
  va_start(args, arg);
  const gboolean success = comp->init(comp, arg, args);
  // The result waits in a local because va_end must run before the function returns.
  va_end(args);
  return checked(success);
}

gboolean modhub_comp_get_val(Modhub_comp *comp, gpointer a, gpointer b, gpointer *out, ...) {
  if (!has_record(comp)) return FALSE;
  // The caller must reset *out to NULL before reusing it, or run is skipped.
  if (!out || *out) return FALSE;
  if (!comp->run) return TRUE;
  va_list args;
  va_start(args, out);
  const gboolean success = comp->run(comp, a, b, out, args);
  va_end(args);
  return checked(success);
}

gboolean modhub_comp_finalize(Modhub_comp *comp, ...) {
  if (!comp) return FALSE;
  if (!comp->finalize) return TRUE;
  va_list args;
  va_start(args, comp);
  const gboolean success = comp->finalize(comp, args);
  va_end(args);
  return checked(success);
}
