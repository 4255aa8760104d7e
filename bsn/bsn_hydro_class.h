// River-record classes and the grain types of the sediment: the one mapping
// between them.  A river record carries one suspended concentration per
// grain type but the first; its class k is grain type k + 1, grain type 0
// being the bed load, which no concentration carries (the record's bed-load
// flux is its own field).  Every model that turns a record into grain types
// or cells into a record goes through these functions.
#ifndef BSN_HYDRO_CLASS_H
#define BSN_HYDRO_CLASS_H

#include <glib.h>

#include "bsn_hydro.h"

// The grain type of suspended class k: k + 1.
gint bsn_hydro_class_to_type(gint k);
// The suspended class of a grain type: type - 1 (-1 for the bed load).
gint bsn_hydro_type_to_class(gint type);

// The record's suspended load by grain type into dest (n_types doubles):
// dest[0] = 0 for the bed load and dest[k + 1] = the share of class k in
// the summed concentration (all 0 without a load).  TRUE; FALSE with dest
// untouched, after the requirement "bsn_hydro_size(a) == n_types - 1",
// when the record's classes are not the suspended types of a sediment of
// n_types grain types, and for a NULL record or dest.
gboolean bsn_hydro_type_fractions(const Bsn_hydro *a, double *dest, gint n_types);

#endif
