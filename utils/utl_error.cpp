/*
 * Turns error records and failed checks into text, and ends the program or throws when the calling
 * thread has an exit trap armed. The fatal paths meet in utl_log_fatal and utl_exit, which look at
 * the per-thread trap count before anything final happens. Parameter checks take a longer road:
 * utl_check_to_s gathers the failed conditions in a vector, and utl_set_error_strv later folds
 * that vector into one record. The remaining functions only print, to standard error or to the
 * debug log.
 */
#include "utl_error.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <string>

#include "utl_log.h"

#include "utl_str.h"

namespace {

const char *base_name(const char *file) {
  // The result points into file, so there is nothing to free: "utils/utl_str.cpp" gives
  // "utl_str.cpp", and a name without a slash comes back whole.
  const char *slash = strrchr(file, '/');
  return slash ? slash + 1 : file;
}

// The error rendered with the printf-style context (none for a NULL format).
std::string render(const GError *error, const char *format, va_list args) {
  char *context = format ? g_strdup_vprintf(format, args) : NULL;
  char *line = utl_render_error_str(error, context);
  g_free(context);
  std::string rendered = line ? line : "";
  g_free(line);
  return rendered;
}

// Armed traps of this thread.
thread_local int armed_traps = 0;

}  // namespace

// A count, not a flag, lets traps nest: when an inner trap dies the count falls from 2 to 1 and
// the outer one still holds.
Utl_exit_trap::Utl_exit_trap() { ++armed_traps; }
Utl_exit_trap::~Utl_exit_trap() { --armed_traps; }

gboolean utl_exit_is_trapped(void) { return armed_traps > 0; }

void utl_exit(int status) {
  if (utl_exit_is_trapped()) throw Utl_exit_trapped{status};
  if (status == 0) {
    g_log(NULL, G_LOG_LEVEL_DEBUG, "Exiting program.  ");
  } else {
    fprintf(stderr, "Exiting program.  \n");
    fflush(stderr);
  }
  exit(status);
}

void utl_log_fatal(const char *domain, const char *message) {
  if (utl_exit_is_trapped()) {
    // Error level is fatal in GLib and would abort before the throw, so the trapped path logs at a
    // different level.
    g_log(domain, UTL_LOG_LEVEL_FAILURE, "%s", message ? message : "");
    throw Utl_exit_trapped{1};
  }
  g_log(domain, G_LOG_LEVEL_ERROR, "%s", message ? message : "");
  // Error level never returns: GLib aborts should no handler end the program.
  abort();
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
  // A std::string owns the line because utl_log_fatal may leave by an exception, which would leak
  // a plain g_malloc block.
  const std::string line = render(error, format, args);
  va_end(args);
  // The program would end here: with a trap armed the error is not left
  // behind by the exception.
  if (utl_exit_is_trapped()) g_error_free(error);
  // The rendered line is the message, never a format: a "%" in a message or
  // context prints as it stands.
  utl_log_fatal(NULL, line.c_str());
}

// Unlike utl_exit_on_error, this leaves the record with the caller even when a trap turns the exit
// into a throw.
void utl_print_on_error(GError *error, const char *format, ...) {
  if (!error) return;
  va_list args;
  va_start(args, format);
  const std::string line = render(error, format, args);
  va_end(args);
  utl_log_fatal(NULL, line.c_str());
}

gboolean utl_check_to_s(gboolean ok, const char *text, char ***messages) {
  if (!ok && messages) utl_strv_append(messages, g_strconcat("FAILED: ", text, NULL));
  return ok;
}

void utl_set_error_strv(GError **error, GQuark domain, int code, char **messages) {
  // No messages means no failed check, so *error stays untouched and callers need not test first.
  if (!messages || !messages[0]) return;
  char *joined = g_strjoinv("\n", messages);
  // The literal form matters: a condition such as "n % 2 == 0" must not be read as a format.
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

void utl_debug_print_dbl(const char *domain, const char *text, double x, const char *file,
                         int line) {
  double a = std::fabs(x);
  // %f keeps six decimals, so 0.00012345 would print as 0.000123; %g keeps its digits. Zero, NaN
  // and the bounds themselves also go to %g.
  if (a > 0.001 && a < 1000)
    g_log(domain, G_LOG_LEVEL_DEBUG, "%s = %f (%s, line %d)", text, x, base_name(file), line);
  else
    g_log(domain, G_LOG_LEVEL_DEBUG, "%s = %g (%s, line %d)", text, x, base_name(file), line);
}

void utl_debug_print_int(const char *domain, const char *text, long long x, const char *file,
                         int line) {
  g_log(domain, G_LOG_LEVEL_DEBUG, "%s = %d (%s, line %d)", text, (int)x, base_name(file), line);
}

void utl_debug_print_ptr(const char *domain, const char *text, const void *x, const char *file,
                         int line) {
  g_log(domain, G_LOG_LEVEL_DEBUG, "%s = %p (%s, line %d)", text, x, base_name(file), line);
}

void utl_debug_print_str(const char *domain, const char *text, const char *x, const char *file,
                         int line) {
  g_log(domain, G_LOG_LEVEL_DEBUG, "%s = %s (%s, line %d)", text, x ? x : "(null)",
        base_name(file), line);
}
