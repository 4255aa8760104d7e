// Strict readers of the numeric labels of a process group.
//
// The symbol table's own getters read the leading number of a value and
// give 0 or G_MAXINT for a text that holds none, so that a typing slip such
// as "abc" would run the process with a made-up value.  These readers take
// a value only when the whole text (blanks aside) is one number, duration
// or yes/no word.  A value that is none, or an absent label, appends one
// line "<label>: not a number: <value>" (or "not a duration", "not yes or
// no") with "FAILED: " in front to *messages, as utl_check_to_s does, so
// that the runner raises it with its other failed checks; the result is
// then NaN, G_MAXINT or FALSE.  An absent label shows the value "nothing".
#ifndef VARROW_LABEL_H
#define VARROW_LABEL_H

#include <glib.h>

#include "utl_input_val.h"
#include "utl_symbol_table.h"

double varrow_label_dbl(const Utl_symbol_table *t, const char *label, char ***messages);
gint varrow_label_int(const Utl_symbol_table *t, const char *label, char ***messages);
gboolean varrow_label_bool(const Utl_symbol_table *t, const char *label, char ***messages);
// A duration in years ("1y6m", "30d").
double varrow_label_time(const Utl_symbol_table *t, const char *label, char ***messages);

// The input value under label (utl_symbol_table_input_value): a new value
// (caller's, utl_input_val_destroy), or NULL with *error set when the label
// is absent or its value cannot be read.  A constant, a value without a
// "KEY=" form, must be one number: otherwise the line above is appended to
// *messages and NULL is returned with no error.
Utl_input_val *varrow_label_input_val(const Utl_symbol_table *t, const char *label,
                                      char ***messages, GError **error);

#endif
