/*
 * Turns the text values of a symbol table into numbers, durations and yes/no answers, refusing a
 * text that is only partly one. Each reader works on its own stripped copy, which is freed on
 * return. A refusal goes through one shared helper into the caller's message list, and reading
 * carries on, so several bad labels can be gathered before the caller acts on them.
 */
#include "varrow_label.h"

#include <math.h>
#include <string.h>

#include "utl_error.h"
#include "utl_str.h"

namespace {

// Appends "FAILED: <label>: <what>: <value>".
void refuse(const char *label, const char *what, const char *value, char ***messages) {
  char *text = g_strdup_printf("%s: %s: %s", label, what, value ? value : "nothing");
  utl_check_to_s(FALSE, text, messages);
  g_free(text);
}

// The value without surrounding blanks (caller frees); NULL when absent.
char *trimmed(const Utl_symbol_table *t, const char *label) {
  char *v = utl_symbol_table_value(t, label);
  // Strips in place and returns the same pointer, so the caller can still free it.
  return v ? g_strstrip(v) : NULL;
}

// TRUE when the whole text is one finite or infinite number.
gboolean read_number(const char *s, double *x) {
  if (!s || !*s) return FALSE;
  char *end = NULL;
  *x = g_ascii_strtod(s, &end);
  // "12abc" fails because end stops at "a"; "nan" parses whole but is refused, since NaN marks
  // failure.
  return end != s && *end == '\0' && !isnan(*x);
}

}  // namespace

double varrow_label_dbl(const Utl_symbol_table *t, const char *label, char ***messages) {
  g_autofree char *v = trimmed(t, label);
  double x = NAN;
  if (read_number(v, &x)) return x;
  refuse(label, "not a number", v, messages);
  return NAN;
}

gint varrow_label_int(const Utl_symbol_table *t, const char *label, char ***messages) {
  g_autofree char *v = trimmed(t, label);
  gint64 n = 0;
  // "3.0" and numbers outside the gint range are refused, not rounded or clipped.
  if (v && g_ascii_string_to_signed(v, 10, G_MININT, G_MAXINT, &n, NULL))
    return static_cast<gint>(n);
  refuse(label, "not a whole number", v, messages);
  // 2147483647 is also a valid input, so only the added message proves a refusal.
  return G_MAXINT;
}

gboolean varrow_label_bool(const Utl_symbol_table *t, const char *label, char ***messages) {
  g_autofree char *v = trimmed(t, label);
  if (v && utl_str_is_boolean(v)) return utl_str_to_boolean(v, NULL);
  refuse(label, "not yes or no", v, messages);
  return FALSE;
}

double varrow_label_time(const Utl_symbol_table *t, const char *label, char ***messages) {
  g_autofree char *v = trimmed(t, label);
  GError *error = NULL;
  // An absent or blank value skips the parser and is refused below as NaN.
  const double years = v && *v ? utl_str_to_time_in_years(v, &error) : NAN;
  if (error) g_error_free(error);
  if (!isnan(years)) return years;
  refuse(label, "not a duration", v, messages);
  return NAN;
}

Utl_input_val *varrow_label_input_val(const Utl_symbol_table *t, const char *label,
                                      char ***messages, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  g_autofree char *v = trimmed(t, label);
  double x = 0;
  // An absent label passes this test, so that the lookup below reports it through error.
  if (v && !strchr(v, '=') && !read_number(v, &x)) {
    refuse(label, "not a number", v, messages);
    return NULL;
  }
  return utl_symbol_table_input_value(t, label, error);
}
