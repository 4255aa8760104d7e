// Input values: a process parameter that is a constant, a time series read
// from a two-column file, a user-defined cumulative distribution, or a
// uniform, normal or Weibull distribution, evaluated at a time in years.
//
// Written forms (keys without regard to case):
//     12.5                a constant (text that is no number gives 0)
//     FILE=<file>         times in years and values, linearly interpolated
//     USER=<file>         values and their cumulative probabilities
//     UNIFORM=<a>,<b>     uniform in [a, b)
//     NORMAL=<mean>,<sd>  normal
//     WEIBULL=<a>,<b>     Weibull of scale a and shape b
// The files are delimited text (";" or "," between fields) whose first
// record has two columns; the first column must increase strictly, and for
// USER the second too, from at most 0 to at least 1.
//
// Every value owns a GLib generator of its own, seeded when the value is
// made by the next number of the run's generator (utl_rand.h), so that the
// values of a run made in the same order draw the same numbers; each
// evaluation of a random kind draws a new number from it.
#ifndef UTL_INPUT_VAL_H
#define UTL_INPUT_VAL_H

#include <glib.h>

#include <string>
#include <vector>

#include "utl_symbol_table.h"

// The kinds of value, the numbers of the `type` field.
typedef enum {
  UTL_INPUT_VAL_CONST = 0,
  UTL_INPUT_VAL_FILE = 1,
  UTL_INPUT_VAL_UNIFORM = 2,
  UTL_INPUT_VAL_NORMAL = 3,
  UTL_INPUT_VAL_WEIBULL = 4,
  UTL_INPUT_VAL_USER = 5,
} Utl_input_val_type;

// Codes of the "utl-input-val-error-quark" domain (UTL_INPUT_VAL_ERROR).
typedef enum {
  UTL_INPUT_VAL_ERROR_BAD_FILE_TYPE = 0,
  UTL_INPUT_VAL_ERROR_FIRST_COL_NOT_MONOTONIC = 1,
  UTL_INPUT_VAL_ERROR_SECOND_COL_NOT_MONOTONIC = 2,
  UTL_INPUT_VAL_ERROR_BAD_CDF_RANGE = 3,
  UTL_INPUT_VAL_ERROR_NOT_TWO_VALUES = 4,
  UTL_INPUT_VAL_ERROR_BAD_KEY = 5,
  // "<file>:<line>: Not a number: '<text>'" (and the other texts of
  // utl_dlm_check_numbers)
  UTL_INPUT_VAL_ERROR_NOT_A_NUMBER = 6,
} Utl_input_val_error;

struct Utl_input_val {
  gint32 type = UTL_INPUT_VAL_CONST;
  std::string file;       // the value file (FILE and USER), else empty
  std::vector<double> x;  // first column: times in years (FILE), values (USER)
  std::vector<double> y;  // second column: values (FILE), probabilities (USER)
  gint32 len = 0;         // rows of the file
  GRand *rand = nullptr;  // owned
  double p1 = 0;          // distribution parameters
  double p2 = 0;
  double data = G_MINDOUBLE;  // the current value

  Utl_input_val();
  ~Utl_input_val();
  Utl_input_val(const Utl_input_val &) = delete;
  Utl_input_val &operator=(const Utl_input_val &) = delete;
};

// A new constant value of G_MINDOUBLE with its own generator, no file and no
// columns; the caller sets the kind and parameters.  Free with
// utl_input_val_destroy.
Utl_input_val *utl_input_val_new(void);

// Frees the value with its columns, file name and generator; accepts NULL;
// returns NULL.
Utl_input_val *utl_input_val_destroy(Utl_input_val *val);

// Parses a written form into a new value (utl_input_val_destroy), or NULL
// with an error: the file's read error (utl_dlm_read_swap), or a
// UTL_INPUT_VAL_ERROR in this order: not two columns, times (or values) not
// increasing, for USER probabilities not increasing, then probabilities not
// from at most 0 to at least 1.  Nothing is done when *error is already
// set.  A NULL text fails the check "input_str" and gives NULL without an
// error.
Utl_input_val *utl_input_val_set(const char *input_str, GError **error);

// The value at time t (years): a constant as it is; a file time series
// interpolated at t (NaN outside its times); a new draw for the
// distributions.  The result is also kept as the value's current data.  NaN
// for a NULL value (check "val").
double utl_input_val_eval(Utl_input_val *val, double t);

// utl_input_val_set of the value stored under label: a new value.  An absent
// label (or a NULL table) gives NULL and the error
// UTL_SYMBOL_TABLE_ERROR_MISSING_LABEL "Label not found: <label>".
Utl_input_val *utl_symbol_table_input_value(const Utl_symbol_table *table, const char *label,
                                            GError **error);

#endif
