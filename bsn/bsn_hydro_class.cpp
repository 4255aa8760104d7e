/*
 * Shifts class numbers by one to grain types and back, and uses that shift to place, say, three
 * classes in dest[1] to dest[3] of four.
 */
#include "bsn_hydro_class.h"

#include "utl_error.h"

gint bsn_hydro_class_to_type(gint k) { return k + 1; }

gint bsn_hydro_type_to_class(gint type) { return type - 1; }

gboolean bsn_hydro_type_fractions(const Bsn_hydro *a, double *dest, gint n_types) {
  utl_check_requirement_or_return(a && dest, FALSE);
  utl_check_requirement_or_return(bsn_hydro_size(a) == n_types - 1, FALSE);
  dest[0] = 0;
  for (gint k = 0; k < bsn_hydro_size(a); ++k)
    dest[bsn_hydro_class_to_type(k)] = bsn_hydro_nth_fraction(a, k);
  return TRUE;
}
