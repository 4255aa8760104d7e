// Key files: a whole key-value file (syntax: utl_scanner.h) in memory, its
// records grouped by name.  Every record of the file is one instance of its
// group, held as a symbol table; a group's instances are kept newest first,
// and the names list holds one name per instance in file order.  A record
// without entries makes no instance.  Group names are compared exactly
// (case counts); labels without regard to case.
//
// The getters read the newest instance of a group unless they read every
// instance, and never fail: a NULL key file, an absent group or an absent
// label gives NaN for doubles, G_MAXINT for integers, FALSE for booleans and
// NULL for texts, arrays and tables.  Everything they return is new and
// belongs to the caller unless said otherwise.
//
// Parameter templates fill typed variables from one group of a file and
// report every missing entry in one error.
#ifndef UTL_KEY_FILE_H
#define UTL_KEY_FILE_H

#include <glib.h>
#include <stdio.h>

#include "utl_symbol_table.h"

// Codes of the "utl-key-file-error-quark" domain.
typedef enum {
  // "%s: Array length mismatch (%d!=%d): %s\n" (file, found, expected, label)
  UTL_KEY_FILE_ERROR_ARRAY_LEN_MISMATCH = 0,
  // one "%s: Missing required entry: %s" (file, label) per entry, joined by
  // newlines, and a final newline
  UTL_KEY_FILE_ERROR_MISSING_ENTRY = 1,
  // the scanner's report, "<file>:<line>: error: <text>" (utl_scanner.h)
  UTL_KEY_FILE_ERROR_SYNTAX = 2,
} Utl_key_file_error;

struct Utl_key_file {
  GHashTable *groups;  // owned name -> GList of owned Utl_symbol_table, newest first
  GList *names;        // one owned name per instance, in the order they were made
  GList *names_last;   // the last link of names, so that appending is quick

  Utl_key_file();
  ~Utl_key_file();
  Utl_key_file(const Utl_key_file &) = delete;
  Utl_key_file &operator=(const Utl_key_file &) = delete;
};

// Kinds of template rows.
typedef enum {
  UTL_ARG_DBL_SCALAR = 0,  // a double (g_strtod of the value)
  UTL_ARG_INT_SCALAR = 1,  // a gint32 (base 10; G_MAXINT when out of range)
  UTL_ARG_DBL_ARRAY = 2,   // a new double array (g_free), its length at arg_data_len
  UTL_ARG_FILENAME = 3,    // a new copy of the value (g_free)
} Utl_arg_type;

// One row of a parameter template; a template ends with a row whose label
// is NULL.  Rows of other types are skipped.
struct Utl_key_file_entry {
  const char *label;      // the label to look up
  gint32 type;            // a Utl_arg_type
  gpointer arg_data;      // where the value is stored
  gint32 *arg_data_len;   // arrays: where the length is stored and checked
};

// ---- Reading ----

// A new key file of every record of the file; NULL when an error is
// already set or the file cannot be opened (the file error is passed on).
// A file without records gives an empty key file.  A syntax error ends the
// program.
Utl_key_file *utl_key_file_scan(const char *filename, GError **error);

// The same for a NUL-terminated text; an empty text gives an empty key file.
Utl_key_file *utl_key_file_scan_text(const char *text, GError **error);

// The same two, but a syntax error is UTL_KEY_FILE_ERROR_SYNTAX (NULL
// returned) instead of the end of the program: for readers that only look
// at a file, such as a guess of its kind.  (utl_key_file_scan gives that
// error too when syntax errors were made non-fatal process-wide.)
Utl_key_file *utl_key_file_try_scan(const char *filename, GError **error);
Utl_key_file *utl_key_file_try_scan_text(const char *text, GError **error);

// An empty key file; freed by utl_key_file_destroy, which accepts NULL and
// returns NULL.
Utl_key_file *utl_key_file_new(void);
Utl_key_file *utl_key_file_destroy(Utl_key_file *kf);

// Looks at every instance of the group in the file (of every group when
// group is NULL), as written: each label that is not among the known ones
// (a NULL-terminated list, compared without regard to case), and each label
// given twice in one instance, gives one warning at
// UTL_LOG_LEVEL_INPUT_WARNING naming the file, the line, the group and the
// label:
//     "<file>:<line>: group '<group>': unknown label '<label>' (not read)"
//     "<file>:<line>: group '<group>': label '<label>' given twice (the later value is read)"
// Returns the number of warnings; a file that cannot be read gives none
// (its reader reports it).
gint utl_key_file_warn_labels(const char *file, const char *group, const char *const *known);

// For a file whose every group is one item whatever its name (a sediment
// file's grain types): each group whose name an earlier group of the file
// carries already gives one warning at UTL_LOG_LEVEL_INPUT_WARNING, note
// saying what that means:
//     "<file>:<line>: group '<group>' given twice (<note>)"
// Groups without entries are not groups.  Returns the number of warnings;
// a file that cannot be read gives none.
gint utl_key_file_warn_repeated_groups(const char *file, const char *note);

// ---- Queries ----

gboolean utl_key_file_has_group(const Utl_key_file *kf, const char *group);

// TRUE when the group's newest instance holds the label.
gboolean utl_key_file_has_key(const Utl_key_file *kf, const char *group, const char *label);

// The distinct group names in hash order: a new string vector
// (g_strfreev), empty for an empty key file, NULL for NULL.
char **utl_key_file_get_groups(const Utl_key_file *kf);

// The number of instances of the group (0 when absent), and of every group.
gint utl_key_file_group_size(const Utl_key_file *kf, const char *group);
gint utl_key_file_size(const Utl_key_file *kf);

// The labels of the group's newest instance: a new string vector
// (g_strfreev), empty for an instance without labels, NULL when absent.
char **utl_key_file_get_keys(const Utl_key_file *kf, const char *group);

// ---- Getters ----

// A new copy of the value (g_free).  get_str_value is the same.
char *utl_key_file_get_value(const Utl_key_file *kf, const char *group, const char *label);
char *utl_key_file_get_str_value(const Utl_key_file *kf, const char *group, const char *label);

// For every instance, newest first, a new copy of its value, in a new array
// of group-size slots and a NULL end.  An instance without the label leaves
// its slot NULL, so free the group-size slots one by one and then the array
// (g_strfreev only when every instance holds the label).  get_str_values is
// the same.
char **utl_key_file_get_all_values(const Utl_key_file *kf, const char *group, const char *label);
char **utl_key_file_get_str_values(const Utl_key_file *kf, const char *group, const char *label);

// The value as a yes/no word (any other word gives FALSE).
gboolean utl_key_file_get_bool_value(const Utl_key_file *kf, const char *group,
                                     const char *label);

// One boolean per instance, newest first, FALSE where the label is absent:
// a new array (g_free) of group-size entries; NULL when the group is.
gboolean *utl_key_file_get_bool_values(const Utl_key_file *kf, const char *group,
                                       const char *label);

// The leading number of the value (g_strtod).
double utl_key_file_get_dbl_value(const Utl_key_file *kf, const char *group, const char *label);

// One double per instance, newest first, NaN where the label is absent: a
// new array (g_free) of group-size entries; NULL when the group is absent.
double *utl_key_file_get_dbl_values(const Utl_key_file *kf, const char *group,
                                    const char *label);

// The leading base-10 integer of the value ("12.9" gives 12, a value that
// does not start with one 0); G_MAXINT when missing or outside the range of
// gint.
gint utl_key_file_get_int_value(const Utl_key_file *kf, const char *group, const char *label);

// The value split at every "," and ";", each piece read with g_strtod (an
// empty piece gives 0.0): a new array (g_free) with its length in *len.
// NULL and 0 for an empty or missing value.
double *utl_key_file_get_dbl_array(const Utl_key_file *kf, const char *group, const char *label,
                                   gint *len);

// A new copy of the group's newest instance (utl_symbol_table_destroy);
// NULL when the group is absent.
Utl_symbol_table *utl_key_file_get_symbol_table(const Utl_key_file *kf, const char *group);

// New copies of every instance, newest first, in a new NULL-terminated
// array (destroy every table, then g_free the array); NULL when absent.
Utl_symbol_table **utl_key_file_get_symbol_tables(const Utl_key_file *kf, const char *group);

// The instances themselves, still owned by the key file, newest first, in a
// new NULL-terminated array (g_free the array only); NULL when absent.
Utl_symbol_table **_utl_key_file_get_symbol_tables(const Utl_key_file *kf, const char *group);

// ---- Editing ----

// With reuse and the group present, its newest instance.  Otherwise a new
// empty instance in front of the group's instances (the group is made when
// absent), its name appended to the names list.  Owned by the key file.
Utl_symbol_table *utl_key_file_add_group(Utl_key_file *kf, const char *group, gboolean reuse);

// Stores copies of label and value in the group's newest instance, or in a
// new instance when the group is absent or its newest instance holds the
// label already.  Returns kf.
Utl_key_file *utl_key_file_set_value(Utl_key_file *kf, const char *group, const char *label,
                                     const char *value);

// Stores copies of label and value in the group's newest instance (the
// group is made when absent; a label present keeps its written form), or
// with a NULL group in every instance of every group.  Returns kf.
Utl_key_file *utl_key_file_reset_value(Utl_key_file *kf, const char *group, const char *label,
                                       const char *value);

// Takes the first name of the names list, removes the newest instance of
// that group and returns it (utl_symbol_table_destroy); a group's last
// instance takes the group with it.  Distinct groups therefore pop in file
// order, the instances of a repeated name newest first.  NULL when empty.
Utl_symbol_table *utl_key_file_pop_group(Utl_key_file *kf);

// A copy of the label's value in each table of the list, NULL where absent,
// in a new array of list-length slots and a NULL end.
char **utl_key_file_list_to_array(GList *list, const char *label);

// A table-walk callback that logs "KEY = <label>" at message level.
void print_keys(gpointer key, gpointer value, gpointer data);

// ---- Templates ----

// Reads the file and fills every row of the template from the group's
// newest instance.  Missing entries are collected into one
// UTL_KEY_FILE_ERROR_MISSING_ENTRY error; arrays sharing one length location
// must agree in length (UTL_KEY_FILE_ERROR_ARRAY_LEN_MISMATCH), the first
// setting it.  Returns the number of rows; 0 when an error is already set,
// the file name is NULL or a row lacks its destination or array length.
gint utl_key_file_scan_from_template(const char *filename, const char *group,
                                     Utl_key_file_entry *entries, GError **error);

// The same for a text, which stands where the file name would in messages.
gint utl_key_file_scan_text_from_template(const char *text, const char *group,
                                          Utl_key_file_entry *entries, GError **error);

// Writes an example of the group the template reads: "[ <group> ]", with no
// line end, so that the first row follows on the same line (it reads back
// all the same), then for every row of a known type
// "<label> :<blanks><placeholder>\n", the blanks padding each label to the
// longest.  Returns the number of characters written for the rows; 0 for a
// NULL stream.
gint utl_key_file_fprint_template(FILE *stream, const char *group,
                                  const Utl_key_file_entry *entries);

// Reads the whole file and keeps the newest instance of one group: without
// a table a new copy of it (NULL when the group is absent); with a table its
// entries copied into the table, which is returned (NULL and the table
// untouched when absent).  A read error is passed on and NULL returned.
Utl_symbol_table *utl_key_file_scan_for(const char *filename, const char *group,
                                        Utl_symbol_table *table, GError **error);
Utl_symbol_table *utl_key_file_scan_text_for(const char *text, const char *group,
                                             Utl_symbol_table *table, GError **error);

#endif
