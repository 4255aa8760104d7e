// The GLib log handler of every program, the verbosity that chooses what it
// shows, and the registry of named logs.
//
// Each name of the registry holds a stack of streams; the one in use is the
// last.  The registry starts with "/dev/null" (a NULL stream: output is
// dropped), "stdout" and "stderr".  A name outside those opens a log file
// "<name>.log" (blanks made "_") in the current directory that starts with
// two header lines.
//
// Verbosity 0 shows nothing, 1 errors, 2 and critical, 3 and warnings,
// 4 and messages, 5 and information, 6 and debug.  Ignored levels are only
// ever added.  A fatal message is never dropped: it is printed and ends the
// program with status 1.
#ifndef UTL_LOG_H
#define UTL_LOG_H

#include <glib.h>
#include <stdio.h>

// The mask of GLib level bits that utl_logger drops; only ever grows.
extern guint utl_ignore_log_level;

// The current stream of a registered name, or the stream of a new log file
// (NULL when it cannot be created, or for "/dev/null").  Every open of a
// log file counts one user of it, to be ended by one utl_close_log.
FILE *utl_open_log(const char *name);

// utl_open_log, ending the program with status 1 when no stream results.
FILE *utl_open_log_file(const char *name);

// Writes "<name> : <formatted text>" and a newline to the name's current
// stream.
void utl_print_log(const char *name, const char *format, ...) G_GNUC_PRINTF(2, 3);

// Ends one user of a log file; the last one closes the file and
// unregisters the name.  A built-in name is unregistered at once, its
// stream left open; a stream redirected onto the log is never closed.
void utl_close_log(const char *name);

// Sends the output of `to` where `from` writes, until utl_reset_log(to).
void utl_redirect_log(const char *from, const char *to);
void utl_reset_log(const char *name);

void utl_set_ignore_log_level(guint levels);
void utl_set_verbosity_level(int verbosity);
int utl_get_verbosity_level(void);

// A warning about the input of a run that the run goes on despite (an
// unknown label, overlapping epochs): utl_logger shows it with "Warning: "
// whatever the verbosity, for a user who did not mean it must see it.
#define UTL_LOG_LEVEL_INPUT_WARNING ((GLogLevelFlags)(1 << G_LOG_LEVEL_USER_SHIFT))

// A failure that would have ended the program, logged while an exit trap
// is armed (utl_error.h): utl_logger shows it as an error whatever the
// verbosity, and the caller goes on to report the failure.
#define UTL_LOG_LEVEL_FAILURE ((GLogLevelFlags)(1 << (G_LOG_LEVEL_USER_SHIFT + 1)))

// GLib log handler.  `streams` is NULL or a NULL-terminated array of FILE*
// owned by the installer; NULL means standard error.  The level is read as
// an integer mask (utl_log_level_bits), never as a GLogLevelFlags value.
void utl_logger(const char *log_domain, GLogLevelFlags level, const char *message,
                gpointer streams);

// What utl_logger does, for a level given as the integer mask of its bits:
// the entry point of handlers that wrap utl_logger.
void utl_log_write(const char *log_domain, guint levels, const char *message, gpointer streams);

// Writes the message as utl_logger renders it ("Warning: ", "Error: ", the
// domain) to every stream of the NULL-terminated array, whatever the
// verbosity, and never ends the program: for a log file that holds what
// was asked of it while the verbosity governs the terminal.
void utl_log_print(const char *log_domain, guint levels, const char *message, FILE **streams);

// The bits of the level a GLib log handler is given.  The enumeration
// GLogLevelFlags has no value above the debug bit except the mask of them
// all, so the bits of this project's own levels (UTL_LOG_LEVEL_INPUT_WARNING,
// 256, and UTL_LOG_LEVEL_FAILURE, 512) lie outside the values the type can
// hold, and reading such a level as that type is undefined.  A handler
// takes its level's address and reads the bits with this instead.
guint utl_log_level_bits(const GLogLevelFlags *level);

// The flags with which programs install utl_logger: every level, the fatal
// and the recursion flag, so that an error-level message reaches the
// handler (and ends the program through utl_exit) instead of aborting.
#define UTL_LOG_ALL_LEVELS                                                      \
  ((GLogLevelFlags)(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION))

#endif
