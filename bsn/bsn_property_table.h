// The measurable cell properties a user can ask for by name.
//
// A property is one row of a fixed table of 38 rows: a name, the extension
// of the property files written for it, the cell operation that measures it
// and the operation's number of arguments (1: the cell alone; 2: the cell
// and one double, which is a load in Pa, a time in years, a hydrostatic
// pressure in Pa or a grain-type index, as the row says).  Every row is
// measured through one fixed signature, (cell, double); one-argument
// operations ignore the double.
//
// Names are looked up without regard to ASCII case, the first matching row
// winning, so the repeated names "cv" and "consolidation" of rows 30 and 34
// are listed but never found.
#ifndef BSN_PROPERTY_TABLE_H
#define BSN_PROPERTY_TABLE_H

#include <glib.h>

#include <string>

#include "bsn_cell.h"

// A measuring operation: the value of a property for a cell, given one
// extra value.
typedef double (*Bsn_property_func)(const Bsn_cell *c, double x);

struct Bsn_property {
  std::string name;
  std::string ext;  // extension of the property files
  Bsn_property_func f = NULL;
  gint64 n_args = 0;  // arguments of the operation, the cell included
};

// A new copy of the first row whose name matches the text of `name` before
// its first "=" (the whole name without one).  An unknown name is logged as
// a warning "unknown property name: %s" and gives NULL; so does a NULL name
// (requirement "name").  Caller frees with bsn_property_destroy.
Bsn_property *bsn_property_new(const char *name);

// A new property with copies of the strings (caller frees).
Bsn_property *bsn_property_new_full(const char *name, const char *ext, Bsn_property_func f,
                                    gint64 n_args);

// Gives dest (created when NULL) copies of src's strings, operation and
// count; returns dest.  Without src: requirement "src", NULL.
Bsn_property *bsn_property_copy(Bsn_property *dest, const Bsn_property *src);
Bsn_property *bsn_property_dup(const Bsn_property *p);

// Frees the property (NULL is allowed); returns NULL.
Bsn_property *bsn_property_destroy(Bsn_property *p);

// TRUE when the name equals `name` without regard to ASCII case.
gboolean bsn_property_is_named(const Bsn_property *p, const char *name);

// New copies (g_free) of the name and the extension; NULL for NULL.
char *bsn_property_name(const Bsn_property *p);
char *bsn_property_extension(const Bsn_property *p);

// The number of arguments; 0 for NULL.
gint64 bsn_property_n_args(const Bsn_property *p);

// The property of cell c; x is the second argument of a two-argument
// operation.  0 after the requirement "p" or "c".
double bsn_property_measure(const Bsn_property *p, const Bsn_cell *c, double x);

// The 38 names in table order, duplicates included: a new NULL-terminated
// vector of new strings (g_strfreev).
char **bsn_property_all_names(void);

#endif
