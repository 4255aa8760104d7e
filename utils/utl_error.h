// Errors, requirement checks and the program's one exit.
//
// Recoverable failures travel as GError records through a `GError **error`
// out-parameter that is always the last argument.  A function that finds an
// error already set returns its failure value at once (UTL_RETURN_IF_ERROR);
// on failure it sets exactly one record.  Parameter checks collect the text
// of every failed check with utl_check_to_s and raise one error listing them
// with utl_set_error_strv.
//
// Requirement checks print
//     "<file> : line <n> : requirement failed : (<condition>)\n"
// on standard error and, by form, continue, return a value or end the
// program with status -1.  The _text forms take the printed condition text
// explicitly, for sites whose message differs from the C++ expression.
// A requirement states what no valid input can break: input that may be
// wrong is refused with an error that names it.
//
// Debugging prints log "<text> = <value> (<file>, line <n>)" at debug level
// in the log domain given (the model's or tool's own; NULL the default),
// shown only at verbosity 6.
#ifndef UTL_ERROR_H
#define UTL_ERROR_H

#include <glib.h>
#include <stdio.h>

// Error domains of the utility library's parsers.  Each module defines its
// own getter with G_DEFINE_QUARK; the sediment library's domains are
// declared by the modules that own them (bsn_cube.h, bsn_hydro.h ...).
GQuark utl_str_error_quark(void);           // "utl-str-error-quark"
GQuark utl_symbol_table_error_quark(void);  // "utl-symbol-table-error-quark"
GQuark utl_key_file_error_quark(void);      // "utl-key-file-error-quark"
GQuark utl_input_val_error_quark(void);     // "utl-input-val-error-quark"

#define UTL_STR_ERROR utl_str_error_quark()
#define UTL_SYMBOL_TABLE_ERROR utl_symbol_table_error_quark()
#define UTL_KEY_FILE_ERROR utl_key_file_error_quark()
#define UTL_INPUT_VAL_ERROR utl_input_val_error_quark()

// Writes "Exiting program.  " and a newline to standard error and ends the
// process with `status`; at status 0, the end of work that went well, the
// line is a debug message of the default log domain instead, so that a
// valid run ends without a word on the terminal.  While an exit trap is
// armed on the calling thread it writes nothing and throws
// Utl_exit_trapped{status} instead.
G_NORETURN void utl_exit(int status);

// ---- Trapped exits -----------------------------------------------------------
// A library that runs the simulation inside another program (a model
// interface) must not end that program.  While a Utl_exit_trap lives on the
// calling thread, utl_exit throws Utl_exit_trapped, and the fatal messages
// of utl_exit_on_error, utl_print_on_error and utl_log_fatal are logged at
// UTL_LOG_LEVEL_FAILURE (shown as an error whatever the verbosity) before
// they throw: the owner of the trap catches the exception and reports the
// failure.  An error-level message logged with g_log elsewhere still ends
// in utl_exit through utl_logger and so throws out of GLib's log call;
// GLib then keeps that message's text and counts the thread as inside a
// log call, so that the thread's later messages go to GLib's own fallback
// handler.  Traps nest.

struct Utl_exit_trapped {
  int status;
};

class Utl_exit_trap {
 public:
  Utl_exit_trap();
  ~Utl_exit_trap();
  Utl_exit_trap(const Utl_exit_trap &) = delete;
  Utl_exit_trap &operator=(const Utl_exit_trap &) = delete;
};

// TRUE while a trap is armed on the calling thread.
gboolean utl_exit_is_trapped(void);

// Logs message in domain at error level, which ends the program; with a
// trap armed, logs it at UTL_LOG_LEVEL_FAILURE and throws
// Utl_exit_trapped{1}.
G_NORETURN void utl_log_fatal(const char *domain, const char *message);

// NULL error: returns.  Otherwise renders the error with the formatted
// context, logs the line at error level with no domain and ends the program
// with status 1.
void utl_exit_on_error(GError *error, const char *format, ...) G_GNUC_PRINTF(2, 3);

// "Error %d: %s: %s: %s" (code, domain, context, message), or without a
// context "Error %d: %s: %s".  NULL for a NULL error.  Caller frees (g_free).
char *utl_render_error_str(const GError *error, const char *context);

// NULL error: nothing.  Otherwise renders the error as utl_render_error_str
// with the formatted context and logs it at error level with no domain.
void utl_print_on_error(GError *error, const char *format, ...) G_GNUC_PRINTF(2, 3);

// Returns ok.  A failed check appends "FAILED: <text>" to *messages.
gboolean utl_check_to_s(gboolean ok, const char *text, char ***messages);

// Sets *error to (domain, code, the messages joined with "\n") when the
// vector holds at least one string.  The vector is not freed.  The vector
// is built with utl_strv_append (utl_str.h).
void utl_set_error_strv(GError **error, GQuark domain, int code, char **messages);

// Used by the requirement-check macros.
void utl_requirement_failed(const char *file, int line, const char *text);
void utl_unreachable_reached(const char *file, int line);
void utl_debug_print_dbl(const char *domain, const char *text, double x, const char *file,
                         int line);
void utl_debug_print_int(const char *domain, const char *text, long long x, const char *file,
                         int line);
void utl_debug_print_ptr(const char *domain, const char *text, const void *x, const char *file,
                         int line);
void utl_debug_print_str(const char *domain, const char *text, const char *x, const char *file,
                         int line);


// A plain check: prints the requirement text on failure and evaluates to the
// truth of the condition, so a site may branch on it.
#define utl_check_requirement_text(cond, text)                                  \
  ((cond) ? TRUE : (utl_requirement_failed(__FILE__, __LINE__, (text)), FALSE))
#define utl_check_requirement(cond) utl_check_requirement_text(cond, #cond)

#define utl_check_requirement_or_return_text(cond, text, value)                 \
  do {                                                                           \
    if (!(cond)) {                                                               \
      utl_requirement_failed(__FILE__, __LINE__, (text));                        \
      return value;                                                              \
    }                                                                            \
  } while (0)
#define utl_check_requirement_or_return(cond, value)                            \
  utl_check_requirement_or_return_text(cond, #cond, value)

#define utl_check_requirement_or_exit_text(cond, text)                          \
  do {                                                                           \
    if (!(cond)) {                                                               \
      utl_requirement_failed(__FILE__, __LINE__, (text));                        \
      utl_exit(-1);                                                              \
    }                                                                            \
  } while (0)
#define utl_check_requirement_or_exit(cond) utl_check_requirement_or_exit_text(cond, #cond)

#define utl_mark_unreachable() utl_unreachable_reached(__FILE__, __LINE__)

#define utl_debug_value_dbl(domain, x) \
  utl_debug_print_dbl((domain), #x, (double)(x), __FILE__, __LINE__)
#define utl_debug_value_int(domain, x) \
  utl_debug_print_int((domain), #x, (long long)(x), __FILE__, __LINE__)
#define utl_debug_value_ptr(domain, x) \
  utl_debug_print_ptr((domain), #x, (const void *)(x), __FILE__, __LINE__)
#define utl_debug_value_str(domain, x) utl_debug_print_str((domain), #x, (x), __FILE__, __LINE__)

// The error convention in one line: a function that finds an error already
// set returns its failure value at once.
#define UTL_RETURN_IF_ERROR(error, value)                                       \
  do {                                                                           \
    if ((error) != NULL && *(error) != NULL) return value;                       \
  } while (0)

#endif
