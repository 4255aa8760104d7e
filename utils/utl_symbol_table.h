// Symbol tables: the entries of one record of a key-value file, a table from
// labels to value texts in which labels are compared without regard to ASCII
// case ("Grain Size", "grain size" and "GRAIN SIZE" are one label; blanks and
// every other character count).
//
// The table owns copies of every label and value.  Inserting a label that is
// already there replaces the value and keeps the label as first written;
// utl_symbol_table_replace takes the new written form too.  Iteration,
// printing and copying follow the hash table's order, not the order of
// insertion.
//
// The typed getters never fail: a NULL table or label, or a missing label,
// gives NaN for doubles, G_MAXINT for integers, FALSE for booleans and NULL
// for texts, arrays and ranges.  Texts and arrays they return are new and
// belong to the caller.
#ifndef UTL_SYMBOL_TABLE_H
#define UTL_SYMBOL_TABLE_H

#include <glib.h>
#include <stdio.h>

// Codes of the "utl-symbol-table-error-quark" domain.
typedef enum {
  UTL_SYMBOL_TABLE_ERROR_MISSING_LABEL = 0,  // "Label not found: %s"
} Utl_symbol_table_error;

struct Utl_symbol_table {
  GHashTable *t;  // label -> value, both owned texts

  Utl_symbol_table();
  ~Utl_symbol_table();
  Utl_symbol_table(const Utl_symbol_table &) = delete;
  Utl_symbol_table &operator=(const Utl_symbol_table &) = delete;
};

// ---- Construction and entries ----

// A new empty table; freed by utl_symbol_table_destroy.
Utl_symbol_table *utl_symbol_table_new(void);

// Frees the table with its labels and values; accepts NULL; returns NULL.
Utl_symbol_table *utl_symbol_table_destroy(Utl_symbol_table *table);

// Store copies of label and value and return the table.  insert keeps the
// written form of a label already present; replace stores the new form.  A
// NULL table, label or value prints a requirement check and stores nothing.
Utl_symbol_table *utl_symbol_table_insert(Utl_symbol_table *table, const char *label,
                                          const char *value);
Utl_symbol_table *utl_symbol_table_replace(Utl_symbol_table *table, const char *label,
                                           const char *value);

// A new table with copies of every entry; NULL for NULL.
Utl_symbol_table *utl_symbol_table_dup(const Utl_symbol_table *table);

// Inserts copies of every entry of src into dest (a NULL dest is first made
// empty) and returns dest.
Utl_symbol_table *utl_symbol_table_copy(Utl_symbol_table *dest, const Utl_symbol_table *src);

// A new table with copies of the entries of table and then of every further
// table of the NULL-terminated list: the last value of a label wins, its
// first written form stays.
Utl_symbol_table *utl_symbol_table_merge(const Utl_symbol_table *table, ...)
    G_GNUC_NULL_TERMINATED;

// Calls func(label, value, data) for every entry.
void utl_symbol_table_foreach(const Utl_symbol_table *table, GHFunc func, gpointer data);

// The number of entries; 0 for NULL.
gint utl_symbol_table_size(const Utl_symbol_table *table);

// A new table from a text of pairs "key<kv_delimiter>value" separated by
// pair_delimiter (split at the whole delimiter strings, each pair at its
// first kv_delimiter).  Text in "(" ... ")" is dropped from keys; keys and
// values are trimmed.  A pair without kv_delimiter prints a requirement
// check and is skipped.  NULL when s is NULL or holds no pair.
Utl_symbol_table *utl_str_parse_key_value(const char *s, const char *kv_delimiter,
                                          const char *pair_delimiter);

// ---- Lookups ----

// The stored value itself (owned by the table); NULL when absent.
const char *utl_symbol_table_lookup(const Utl_symbol_table *table, const char *label);

gboolean utl_symbol_table_has_label(const Utl_symbol_table *table, const char *label);

// TRUE when every label of the NULL-terminated list is present; TRUE for a
// NULL or empty list.
gboolean utl_symbol_table_has_labels(const Utl_symbol_table *table, const char *const *labels);

// A new copy of the value (g_free).
char *utl_symbol_table_value(const Utl_symbol_table *table, const char *label);

// The value split at any character of delimiters (",:;" when NULL): a new
// string vector (g_strfreev).
char **utl_symbol_table_values(const Utl_symbol_table *table, const char *label,
                               const char *delimiters);

// The leading number of the value (0.0 when it does not start with one).
double utl_symbol_table_dbl_value(const Utl_symbol_table *table, const char *label);

// The leading base-10 integer of the value ("12.7" gives 12); G_MAXINT also
// when no integer can be read or it lies outside the range of gint.
gint utl_symbol_table_int_value(const Utl_symbol_table *table, const char *label);

// The value as a yes/no word; any other word gives FALSE.
gboolean utl_symbol_table_bool_value(const Utl_symbol_table *table, const char *label);

// The value as a duration in years ("1y6m"); NaN when malformed.
double utl_symbol_table_time_value(const Utl_symbol_table *table, const char *label);

// The value as a range "low->high": a new array {low, high} (g_free), or
// NULL when it is no range; bounds in years for the time form.
double *utl_symbol_table_dbl_range(const Utl_symbol_table *table, const char *label);
double *utl_symbol_table_time_range(const Utl_symbol_table *table, const char *label);

// The value split at any character of delimiters (",:;" when NULL), every
// piece read as a double (g_ascii_strtod) or a duration in years; empty
// pieces count ("1,,2" gives 1, 0, 2).  A new array (g_free) with its length
// in *count; an empty value gives NULL and 0; a missing label gives NULL and
// leaves *count untouched.
double *utl_symbol_table_dbl_array_value(const Utl_symbol_table *table, const char *label,
                                         gint *count, const char *delimiters);
double *utl_symbol_table_time_array_value(const Utl_symbol_table *table, const char *label,
                                          gint *count, const char *delimiters);

// ---- Checking and printing ----

// TRUE when every label of the NULL-terminated list is present.  Otherwise
// FALSE and one UTL_SYMBOL_TABLE_ERROR_MISSING_LABEL error whose message
// holds a line "Label not found: <label>" per missing label, in list order.
gboolean utl_symbol_table_require_labels(const Utl_symbol_table *table,
                                         const char *const *labels, GError **error);

// One line "label : value" per entry.
void utl_symbol_table_print(const Utl_symbol_table *table, FILE *stream);

// One line "label<blanks>: value" per entry, the colons one column after the
// longest label.
void utl_symbol_table_print_aligned(const Utl_symbol_table *table, FILE *stream);

#endif
