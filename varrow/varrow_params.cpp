#include "varrow_params.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "utl_error.h"
#include "utl_file.h"
#include "utl_num.h"
#include "utl_str.h"
#include "varrow_error.h"

char *varrow_input_path(const Bsn_process *p, const char *file) {
  if (!file) return NULL;
  char *prefix = bsn_process_prefix(p);
  char *path = utl_path_in_prefix(prefix ? prefix : ".", file);
  g_free(prefix);
  return path;
}

gboolean varrow_input_readable(const char *file, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  FILE *fp = utl_fopen_error(file ? file : "", "rb", error);
  if (!fp) return FALSE;
  fclose(fp);
  return TRUE;
}

double varrow_param_number(const char *label, const char *text, GError **error) {
  UTL_RETURN_IF_ERROR(error, utl_nan());
  GError *tmp = NULL;
  const double value = utl_str_to_dbl(text ? text : "", &tmp);
  if (tmp) g_propagate_prefixed_error(error, tmp, "%s: %s: ", label, text ? text : "");
  return value;
}

gint32 varrow_param_int(const char *label, const char *text, GError **error) {
  UTL_RETURN_IF_ERROR(error, 0);
  GError *tmp = NULL;
  const gint64 value = utl_str_to_int(text ? text : "", &tmp);
  if (!tmp) return (gint32)CLAMP(value, (gint64)G_MININT32, (gint64)G_MAXINT32);
  g_propagate_prefixed_error(error, tmp, "%s: %s: ", label, text ? text : "");
  return 0;
}

gboolean varrow_param_bool(const char *label, const char *text, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  GError *tmp = NULL;
  const gboolean value = utl_str_to_boolean(text ? text : "", &tmp);
  if (tmp) g_propagate_prefixed_error(error, tmp, "%s: %s: ", label, text ? text : "");
  return value;
}

double varrow_param_time(const char *label, const char *text, GError **error) {
  UTL_RETURN_IF_ERROR(error, utl_nan());
  GError *tmp = NULL;
  const double value = utl_str_to_time_in_years(text ? text : "", &tmp);
  if (tmp) g_propagate_prefixed_error(error, tmp, "%s: %s: ", label, text ? text : "");
  return value;
}

Utl_input_val *varrow_param_input_val(const Utl_symbol_table *t, const char *label,
                                      GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  const char *text = utl_symbol_table_lookup(t, label);
  if (text && !strchr(text, '=')) {
    varrow_param_number(label, text, error);
    if (error && *error) return NULL;
  }
  return utl_symbol_table_input_value(t, label, error);
}

void varrow_raise_failed_checks(char **failed, GError **error) {
  if (error && !*error) utl_set_error_strv(error, VARROW_ERROR, VARROW_ERROR_BAD_PARAM, failed);
  g_strfreev(failed);
}

gboolean varrow_init_done(GError *e, GError **error) {
  if (!e) return TRUE;
  g_propagate_error(error, e);
  return FALSE;
}

void varrow_error_name_file(GError **error, const char *file) {
  if (!error || !*error || !file) return;
  if (!strstr((*error)->message, file)) g_prefix_error(error, "%s: ", file);
}

void varrow_run_fails(const char *domain, const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text = g_strdup_vprintf(format, args);
  va_end(args);
  const std::string message = text;
  g_free(text);
  // Error level is fatal: the logger prints the message and ends the
  // program (a model interface turns that into a failure of its call).
  utl_log_fatal(domain, message.c_str());
}
