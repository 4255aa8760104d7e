/*
 * Measures the sediment mass of one target on demand and keeps two readings for comparison. A
 * constructor fixes the type and the matching pointer, and current_mass uses that type to choose
 * what to measure. The target must outlive the measurements, since its mass is read afresh at each
 * one.
 */
#include "bsn_diag.h"

#include "bsn_cell_props.h"
#include "bsn_cube_query.h"
#include "utl_error.h"

namespace {

// Indexed by the record's type, so the order must match the cases of current_mass, with kUnknown
// as the last index.
const char *const target_s[] = {"Bsn_cube", "Bsn_column", "Bsn_cell", "Unknown"};
constexpr gint32 kUnknown = 3;

Bsn_diag *new_of_type(gint32 type) {
  Bsn_diag *d = new Bsn_diag;
  d->type = type;
  return d;
}

double current_mass(const Bsn_diag *d) {
  switch (d->type) {
    case 0:
      return bsn_cube_sediment_mass(d->cube);
    case 1:
      return bsn_column_sediment_mass(d->col);
    case 2:
      return bsn_cell_sediment_mass(d->cell);
    default:
      utl_mark_unreachable();
      return 0;
  }
}

}  // namespace

Bsn_diag *bsn_diag_new(void) { return new_of_type(kUnknown); }

Bsn_diag *bsn_diag_new_target_cube(Bsn_cube *c) {
  if (!c) return NULL;
  Bsn_diag *d = new_of_type(0);
  d->cube = c;
  return d;
}

Bsn_diag *bsn_diag_new_target_column(Bsn_column *c) {
  if (!c) return NULL;
  Bsn_diag *d = new_of_type(1);
  d->col = c;
  return d;
}

Bsn_diag *bsn_diag_new_target_cell(Bsn_cell *c) {
  if (!c) return NULL;
  Bsn_diag *d = new_of_type(2);
  d->cell = c;
  return d;
}

Bsn_diag *bsn_diag_destroy(Bsn_diag *d) {
  delete d;
  return NULL;
}

double bsn_diag_start(Bsn_diag *d) {
  if (d) d->start_mass = current_mass(d);
  return 0;
}

double bsn_diag_stop(Bsn_diag *d) {
  if (d) d->stop_mass = current_mass(d);
  return 0;
}

// Measures now and ignores stop_mass: a start of 10 and a present mass of 12 give 2.
double bsn_diag_elapsed(Bsn_diag *d) { return d ? current_mass(d) - d->start_mass : 0; }

double bsn_diag_continue(Bsn_diag *d) {
  if (!d) return 0;
  // The starting mass stays, so later differences still count from the original start.
  d->stop_mass = 0;
  return d->start_mass;
}

double bsn_diag_reset(Bsn_diag *d) {
  if (!d) return 0;
  d->start_mass = current_mass(d);
  d->stop_mass = 0;
  return d->start_mass;
}

const char *_bsn_diag_target_s(const Bsn_diag *d) {
  if (!d || d->type < 0 || d->type > kUnknown) return target_s[kUnknown];
  return target_s[d->type];
}

int bsn_diag_fprint(FILE *fp, const Bsn_diag *d) {
  // Tested before the stream, so a NULL record returns without printing a requirement even when fp
  // is NULL too.
  if (!d) return 0;
  utl_check_requirement_or_return(fp, 0);
  fprintf(fp, "--- Start: varrow diagnostics ---\n");
  fprintf(fp, "Target type     : %s\n", _bsn_diag_target_s(d));
  fprintf(fp, "Starting mass   : %g\n", d->start_mass);
  fprintf(fp, "Stopping mass   : %g\n", d->stop_mass);
  fprintf(fp, "--- End: varrow diagnostics ---\n");
  return 0;
}
