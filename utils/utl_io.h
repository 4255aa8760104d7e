// Big-endian 32-bit and 64-bit items, questions on the terminal, two-level
// diagnostic messages and line readers.
//
// Big-endian items are moved one at a time between the caller's array of n
// items and the stream, each converted between host and big-endian order.
// The item size is fixed by the function (4 or 8 bytes); a size argument that
// disagrees is reported as a failed requirement and otherwise ignored.
// Transfer stops at the first item that cannot be read or written whole; the
// result counts the items moved, and an item not read leaves its place in
// the array unchanged.
//
// Questions go to standard error; answers are read a whole line at a time.
#ifndef UTL_IO_H
#define UTL_IO_H

#include <glib.h>
#include <stdio.h>

GQuark utl_io_error_quark(void);  // "utl-io-error-quark"
#define UTL_IO_ERROR utl_io_error_quark()

// Codes of UTL_IO_ERROR.
enum {
  UTL_IO_ERROR_BAD_VALUE,  // an item of a line that is not a value of the asked type
};

guint64 utl_fread_int32_from_be(void *ptr, guint64 size, guint64 n, FILE *fp);
guint64 utl_fread_int64_from_be(void *ptr, guint64 size, guint64 n, FILE *fp);
guint64 utl_fwrite_int32_to_be(const void *ptr, guint64 size, guint64 n, FILE *fp);
guint64 utl_fwrite_int64_to_be(const void *ptr, guint64 size, guint64 n, FILE *fp);

// Asks "<prompt> [<default>] : " on standard error and reads one line from
// standard input.  A bare newline gives the default (when there is one);
// the answer is trimmed of white space; the end of input gives "".  Caller
// frees (g_free).
char *utl_input_str(const char *prompt, const char *default_str);

// utl_input_str reading the answer from fp.  Caller frees (g_free).
char *utl_get_input_val(FILE *fp, const char *prompt, const char *default_str);

// Asks "<prompt> [yes|no]: " on standard error until an answer of standard
// input is empty (the default), starts with y or Y (TRUE) or with n or N
// (FALSE).  The end of input gives the default.
gboolean utl_input_boolean(const char *prompt, gboolean default_val);

// Removes trailing white space from text (in place) and prints
// "warning: <label>: <text>" (kind 1) or "error: <label>: <text>" and
// "quitting..." (kind 2) on standard error; kind 2 then ends the program
// with status -1.  Other kinds print nothing.
void utl_print_msg(int kind, const char *label, char *text);

// Line readers.  Each reads one line of fp and returns NULL, with nothing
// set, at the end of input.  A read error becomes a file error from errno.
// A NULL fp fails the requirement "fp"; an error already set reads nothing.

// The line without its end-of-line characters.  Caller frees (g_free).
char *utl_scan_str(FILE *fp, GError **error);

// The items of the line, separated by blanks, tabs or commas, with their
// number in *len (when len is given; 0 on failure).  An item that is not a
// value of the type gives UTL_IO_ERROR_BAD_VALUE naming the item, and NULL.
// Booleans are the words YES, ON, TRUE, OUI and NO, OFF, FALSE, NON in any
// case.  A line without items gives an empty array (the string vector:
// just its NULL end).  Caller frees (g_strfreev for strings, g_free for the
// others).
char **utl_scan_str_array(FILE *fp, gint *len, GError **error);
gint *utl_scan_int_array(FILE *fp, gint *len, GError **error);
double *utl_scan_dbl_array(FILE *fp, gint *len, GError **error);
gboolean *utl_scan_boolean_array(FILE *fp, gint *len, GError **error);

#endif
