// What the process runners share: their user data as a C++ record owned by
// the process instance, file names taken inside the input directory, numbers
// read from labels with errors that name the label and the value, and the
// end of a run that cannot go on.
#ifndef VARROW_PARAMS_H
#define VARROW_PARAMS_H

#include <glib.h>

#include <new>

#include "bsn_process.h"
#include "utl_input_val.h"

// ---- User data -------------------------------------------------------------------

// A value-initialised T built in the instance's zeroed user-data block
// (bsn_process_malloc_user_data), so that the record may own strings,
// vectors and handles; varrow_user_data_destroy<T> runs its destructor and
// frees the block.  The instance must not hold user data yet.
template <class T>
T *varrow_user_data_new(Bsn_process *p) {
  void *block = bsn_process_malloc_user_data(p, sizeof(T));
  return block ? new (block) T() : NULL;
}

// The instance's record, NULL when it has none.
template <class T>
T *varrow_user_data(const Bsn_process *p) {
  return static_cast<T *>(bsn_process_user_data(p));
}

// Destroys the record and frees its block; accepts NULL and an instance
// without user data.  TRUE, as the destroy of a runner returns.
template <class T>
gboolean varrow_user_data_destroy(Bsn_process *p) {
  if (T *data = varrow_user_data<T>(p)) {
    data->~T();
    g_free(p->data);
    p->data = NULL;
  }
  return TRUE;
}

// ---- Labels ------------------------------------------------------------------------

// The file name inside the instance's "prefix" (the input directory; "."
// when it has none) unless it is absolute (utl_path_in_prefix).  Caller
// frees (g_free).
char *varrow_input_path(const Bsn_process *p, const char *file);

// TRUE when the file opens for reading; otherwise FALSE with its file error
// ("<file>: <reason>").  Creates nothing: the check of an input file at
// init leaves no empty file or directory behind.
gboolean varrow_input_readable(const char *file, GError **error);

// The number at the start of text (utl_str_to_dbl).  Text that is no number
// gives NaN and the error "<label>: <text>: " followed by the parse error.
double varrow_param_number(const char *label, const char *text, GError **error);

// The base-10 integer at the start of text, clamped to 32 bits; 0 and the
// error "<label>: <text>: " and the parse error when there is none.
gint32 varrow_param_int(const char *label, const char *text, GError **error);

// A yes/no word (utl_str_to_boolean); FALSE and the error "<label>: <text>: "
// and the parse error for another word.
gboolean varrow_param_bool(const char *label, const char *text, GError **error);

// A duration in years ("1y6m", utl_str_to_time_in_years); NaN and the error
// "<label>: <text>: " and the parse error when it is none.
double varrow_param_time(const char *label, const char *text, GError **error);

// The input value of the label (utl_symbol_table_input_value: a constant,
// a time series or a distribution): a new value (utl_input_val_destroy), or
// NULL with the error set.  A constant (a value without "=") must be a
// number, as for varrow_param_number.
Utl_input_val *varrow_param_input_val(const Utl_symbol_table *t, const char *label, GError **error);

// Raises the "FAILED: " lines that utl_check_to_s collected in failed as
// one VARROW_ERROR_BAD_PARAM error, the lines joined by newlines, and frees
// them.  Nothing when error is already set or no check failed.
void varrow_raise_failed_checks(char **failed, GError **error);

// The end of a runner's init: hands e (which may be NULL) on to error and
// returns TRUE when there was none.
gboolean varrow_init_done(GError *e, GError **error);

// Makes *error name the file: prefixes "<file>: " unless its message holds
// the file's name already.  Nothing without an error.
void varrow_error_name_file(GError **error, const char *file);

// ---- Ending a run ----------------------------------------------------------------

// Logs the message at error level in the process's log domain, which ends
// the program with status 1 (the utility logger's fatal road): for output
// that cannot be written and input that cannot be read once the run is
// under way, where going on would lose data or run without what the user
// asked for.
G_NORETURN void varrow_run_fails(const char *domain, const char *format, ...) G_GNUC_PRINTF(2, 3);

#endif
