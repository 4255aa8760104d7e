#include "utl_error.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>

#include "utl_str.h"

namespace {

const char *base_name(const char *file) {
  const char *slash = strrchr(file, '/');
  return slash ? slash + 1 : file;
}

// Renders the error with the printf-style context (none for a NULL format)
// and logs it at error level with no domain.
void log_rendered(const GError *error, const char *format, va_list args) {
  char *context = format ? g_strdup_vprintf(format, args) : NULL;
  char *line = utl_render_error_str(error, context);
  g_free(context);
  // The rendered line is the message, never a format: a "%" in a message or
  // context prints as it stands.
  g_log(NULL, G_LOG_LEVEL_ERROR, "%s", line);
  g_free(line);
}

}  // namespace

void utl_exit(int status) {
  fprintf(stderr, "Exiting program.  \n");
  fflush(stderr);
  exit(status);
}

char *utl_render_error_str(const GError *error, const char *context) {
  if (!error) return NULL;
  const char *domain = g_quark_to_string(error->domain);
  if (context)
    return g_strdup_printf("Error %d: %s: %s: %s", error->code, domain, context,
                           error->message);
  return g_strdup_printf("Error %d: %s: %s", error->code, domain, error->message);
}

void utl_exit_on_error(GError *error, const char *format, ...) {
  if (!error) return;
  va_list args;
  va_start(args, format);
  log_rendered(error, format, args);
  va_end(args);
  utl_exit(1);
}

void utl_print_on_error(GError *error, const char *format, ...) {
  if (!error) return;
  va_list args;
  va_start(args, format);
  log_rendered(error, format, args);
  va_end(args);
}

gboolean utl_check_to_s(gboolean ok, const char *text, char ***messages) {
  if (!ok && messages) utl_strv_append(messages, g_strconcat("FAILED: ", text, NULL));
  return ok;
}

void utl_set_error_strv(GError **error, GQuark domain, int code, char **messages) {
  if (!messages || !messages[0]) return;
  char *joined = g_strjoinv("\n", messages);
  g_set_error_literal(error, domain, code, joined);
  g_free(joined);
}

void utl_requirement_failed(const char *file, int line, const char *text) {
  fprintf(stderr, "%s : line %d : requirement failed : (%s)\n", base_name(file), line, text);
  fflush(stderr);
}

void utl_unreachable_reached(const char *file, int line) {
  fprintf(stderr, "%s : line %d : should not be reached\n", base_name(file), line);
  fflush(stderr);
}

void utl_debug_print_dbl(const char *text, double x, const char *file, int line) {
  double a = std::fabs(x);
  if (a > 0.001 && a < 1000)
    fprintf(stderr, "%s = %f (%s, line %d)\n", text, x, base_name(file), line);
  else
    fprintf(stderr, "%s = %g (%s, line %d)\n", text, x, base_name(file), line);
  fflush(stderr);
}

void utl_debug_print_int(const char *text, long long x, const char *file, int line) {
  fprintf(stderr, "%s = %d (%s, line %d)\n", text, (int)x, base_name(file), line);
  fflush(stderr);
}

void utl_debug_print_ptr(const char *text, const void *x, const char *file, int line) {
  fprintf(stderr, "%s = %p (%s, line %d)\n", text, x, base_name(file), line);
  fflush(stderr);
}

void utl_debug_print_str(const char *text, const char *x, const char *file, int line) {
  fprintf(stderr, "%s = %s (%s, line %d)\n", text, x ? x : "(null)", base_name(file), line);
  fflush(stderr);
}
