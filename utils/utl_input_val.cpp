/*
 * Turns a written text into a Utl_input_val and works out its number on request. utl_input_val_set
 * splits the text at "=" and hands what follows to read_two_columns or parse_distribution; text
 * without "=" becomes a constant at once. utl_input_val_eval then interpolates in the stored
 * columns or draws from the value's own generator, and leaves the result in data, so evaluating
 * changes the value. Because creating a value takes a seed from the run, the order in which values
 * are made affects what they draw.
 */
#include "utl_input_val.h"

#include <string.h>

#include <memory>

#include "utl_dbl_array.h"
#include "utl_dlm_file.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "utl_mem.h"
#include "utl_num.h"
#include "utl_rand.h"

G_DEFINE_QUARK(utl-input-val-error-quark, utl_input_val_error)

namespace {

constexpr const char *valid_keys = "Uniform, Normal, Weibull, User, and File";

using Strv_ptr = Utl_owned_strv;

void free_table(double **t) { utl_free_void_2(reinterpret_cast<void **>(t)); }

// "a,b": the two parameters of a distribution.
Utl_input_val *parse_distribution(gint32 type, const char *args, GError **error) {
  // The split has no limit, so surplus values are counted instead of being left in the last piece:
  // "1,2,3" gives 3 and is refused, as are "5" (1) and an empty text (0).
  Strv_ptr pieces(g_strsplit(args, ",", -1));
  const guint n = g_strv_length(pieces.get());
  if (n != 2) {
    g_set_error(error, UTL_INPUT_VAL_ERROR, UTL_INPUT_VAL_ERROR_NOT_TWO_VALUES,
                "%s: Two values are required to define a distribution (found %d).", args, (int)n);
    return NULL;
  }
  // Made only after the count is checked, so a refused text takes no seed from the run and leaves
  // the draws of later values as they were.
  Utl_input_val *val = utl_input_val_new();
  val->type = type;
  val->p1 = g_ascii_strtod(pieces.get()[0], NULL);
  val->p2 = g_ascii_strtod(pieces.get()[1], NULL);
  return val;
}

// FILE (times, values) or USER (values, cumulative probabilities): the
// two columns of the first record of a delimited text file.
Utl_input_val *read_two_columns(gint32 type, const char *file, GError **error) {
  gint n_rows = 0, n_cols = 0;
  // A field that is not a number is never read as 0.
  GError *check_error = NULL;
  if (!utl_dlm_check_numbers(file, ";,", &check_error)) {
    // Only the text errors are moved into this module's domain. Their message is copied, so
    // check_error is freed here; any other error is passed on whole, and g_propagate_error takes
    // it over.
    if (check_error->domain == UTL_STR_ERROR) {
      g_set_error_literal(error, UTL_INPUT_VAL_ERROR, UTL_INPUT_VAL_ERROR_NOT_A_NUMBER,
                          check_error->message);
      g_error_free(check_error);
    } else {
      g_propagate_error(error, check_error);
    }
    return NULL;
  }
  GError *read_error = NULL;
  // Read transposed: row k holds the file's column k, n_cols its lines.
  double **cols = utl_dlm_read_swap(file, ";,", &n_rows, &n_cols, &read_error);
  if (read_error) {
    g_propagate_error(error, read_error);
    return NULL;
  }
  const Utl_owned<double *, free_table> table(cols);

  // A file without any record has no columns at all.
  if (!cols || n_cols < 1) n_rows = 0;
  // Five lines of two columns arrive as n_rows 2 and n_cols 5. Past this test len is at least 1,
  // which the reads of y[0] and y[len - 1] below depend on.
  if (n_rows != 2) {
    g_set_error(error, UTL_INPUT_VAL_ERROR, UTL_INPUT_VAL_ERROR_BAD_FILE_TYPE,
                "%s: Input file does not contain 2 columns (found %d)\n", file, n_rows);
    return NULL;
  }
  const double *x = cols[0], *y = cols[1];
  const gint len = n_cols;
  if (!utl_dbl_array_is_monotonic_up(x, (gsize)len)) {
    g_set_error(error, UTL_INPUT_VAL_ERROR, UTL_INPUT_VAL_ERROR_FIRST_COL_NOT_MONOTONIC,
                "%s: The first column must be monotonically increasing\n", file);
    return NULL;
  }
  if (type == UTL_INPUT_VAL_USER) {
    if (!utl_dbl_array_is_monotonic_up(y, (gsize)len)) {
      g_set_error(error, UTL_INPUT_VAL_ERROR, UTL_INPUT_VAL_ERROR_SECOND_COL_NOT_MONOTONIC,
                  "%s: The second column must be monotonically increasing\n", file);
      return NULL;
    }
    // The probabilities are known to increase by now, so the two ends are the extremes. A last
    // value of 0.98 is refused; the negated form also refuses NaN.
    if (!(y[0] <= 0 && y[len - 1] >= 1)) {
      g_set_error(error, UTL_INPUT_VAL_ERROR, UTL_INPUT_VAL_ERROR_BAD_CDF_RANGE,
                  "%s: CDF data must range from 0 to 1 (found [%f,%f]).\n", file, y[0],
                  y[len - 1]);
      return NULL;
    }
  }

  Utl_input_val *val = utl_input_val_new();
  val->type = type;
  val->file = file;
  // The columns are copied because the guard frees the table on return.
  val->x.assign(x, x + len);
  val->y.assign(y, y + len);
  val->len = len;
  return val;
}

}  // namespace

Utl_input_val::Utl_input_val() : rand(utl_rand_new_from_run()) {}

Utl_input_val::~Utl_input_val() {
  if (rand) g_rand_free(rand);
}

Utl_input_val *utl_input_val_new(void) { return new Utl_input_val; }

Utl_input_val *utl_input_val_destroy(Utl_input_val *val) {
  delete val;
  return NULL;
}

Utl_input_val *utl_input_val_set(const char *input_str, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!utl_check_requirement(input_str)) return NULL;

  // Only the first "=" divides the text, so "FILE=a=b.txt" names the file "a=b.txt".
  const char *eq = strchr(input_str, '=');
  if (!eq) {
    Utl_input_val *val = utl_input_val_new();
    val->type = UTL_INPUT_VAL_CONST;
    val->data = g_ascii_strtod(input_str, NULL);
    return val;
  }

  // The key is not trimmed: "FILE =x" has the key "FILE " and ends in the bad-key error.
  const std::string key(input_str, (size_t)(eq - input_str));
  const char *rest = eq + 1;
  if (g_ascii_strcasecmp(key.c_str(), "FILE") == 0)
    return read_two_columns(UTL_INPUT_VAL_FILE, rest, error);
  if (g_ascii_strcasecmp(key.c_str(), "USER") == 0)
    return read_two_columns(UTL_INPUT_VAL_USER, rest, error);
  if (g_ascii_strcasecmp(key.c_str(), "UNIFORM") == 0)
    return parse_distribution(UTL_INPUT_VAL_UNIFORM, rest, error);
  if (g_ascii_strcasecmp(key.c_str(), "NORMAL") == 0)
    return parse_distribution(UTL_INPUT_VAL_NORMAL, rest, error);
  if (g_ascii_strcasecmp(key.c_str(), "WEIBULL") == 0)
    return parse_distribution(UTL_INPUT_VAL_WEIBULL, rest, error);
  g_set_error(error, UTL_INPUT_VAL_ERROR, UTL_INPUT_VAL_ERROR_BAD_KEY,
              "%s: Bad input val key (valid keys are %s).\n", key.c_str(), valid_keys);
  return NULL;
}

double utl_input_val_eval(Utl_input_val *val, double t) {
  if (!utl_check_requirement(val)) return utl_nan();
  switch (val->type) {
    case UTL_INPUT_VAL_FILE: {
      // Both columns are tested before the results are combined, so the second check runs even
      // when the first fails. v stays NaN unless both pass.
      const bool have_x = utl_check_requirement_text(!val->x.empty(), "val->x");
      const bool have_y = utl_check_requirement_text(!val->y.empty(), "val->y");
      double v = utl_nan();
      if (have_x && have_y) interpolate(val->x.data(), val->y.data(), val->len, &t, &v, 1);
      val->data = v;
      break;
    }
    case UTL_INPUT_VAL_UNIFORM:
      val->data = g_rand_double_range(val->rand, val->p1, val->p2);
      break;
    case UTL_INPUT_VAL_NORMAL:
      val->data = utl_rand_normal(val->rand, val->p1, val->p2);
      break;
    case UTL_INPUT_VAL_WEIBULL:
      val->data = utl_rand_weibull(val->rand, val->p1, val->p2);
      break;
    // As with the other random kinds, t plays no part: two calls at the same t make two draws.
    case UTL_INPUT_VAL_USER:
      val->data = utl_rand_user(val->rand, val->x.data(), val->y.data(), val->len);
      break;
    // A constant keeps the number that parsing put in data.
    default:
      break;
  }
  return val->data;
}

Utl_input_val *utl_symbol_table_input_value(const Utl_symbol_table *table, const char *label,
                                            GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  // This check does not return; a NULL table goes on to the missing-label error below.
  utl_check_requirement(table);
  const char *value = table && label ? utl_symbol_table_lookup(table, label) : NULL;
  if (!value) {
    g_set_error(error, UTL_SYMBOL_TABLE_ERROR, UTL_SYMBOL_TABLE_ERROR_MISSING_LABEL,
                "Label not found: %s", label ? label : "(null)");
    return NULL;
  }
  return utl_input_val_set(value, error);
}
