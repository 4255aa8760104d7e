// The reader of the key-value syntax of every configuration file:
// initialization, epoch, process, sediment, river-record and model-parameter
// files, and the rows of data-record files.
//
//     anything before the first record is ignored
//     [ global ]                       a record opens with its name between
//     --- 'sea level' ---              "[" and "]" or "---" and "---"
//     Grain size (microns): 200        label (units in parentheses dropped),
//     # a comment line                 ":" and a value, one entry per line
//     Start time: 1y6m   # note        a "#" comment ends the entry
//
// The reader is GLib's GScanner in one base configuration.  Digits, the
// point, the signs and the comma are identifier characters, so the scanner
// never makes numbers: "1.5e-3" and "12,4" are words, and every word comes
// out as a string token, as does text in single (literal) or double quotes
// (with backslash escapes).  Other characters are tokens of their own.
// Blanks and tabs outside quotes vanish from record names, values and data
// rows ("1, 2, 3" reads "1,2,3"; "[ sea level ]" names "sealevel"); labels
// keep their inner blanks.  "#" to the end of the line and "/*" to "*/" are
// comments.  A word N-U-L-L in any case is the scanner's null identifier,
// which no record accepts.  Labels are trimmed and compared without regard
// to case (by the symbol table); record names are kept exactly.
//
// A syntax error prints GLib's unexpected-token report (input name, line,
// "error: ", the text) and ends the program through utl_exit(-1), unless
// the scanner's syntax errors are not fatal: then the report is kept (see
// utl_scanner_syntax_error), nothing is printed, and the scanner reads as if
// its input ended there.
//
// A scanner made here keeps its own copies of the input name and text, so
// the caller's may go once it is open.  Its `user_data` belongs to this
// layer.  Between calls every scanner is in the base configuration.
#ifndef UTL_SCANNER_H
#define UTL_SCANNER_H

#include <glib.h>

#include "utl_symbol_table.h"

// A scanner on the file, read-only, named by the file name; NULL with a
// file error when it cannot be opened (a directory cannot).  Close it with
// utl_close_scanner.
GScanner *utl_open_scanner(const char *filename, GError **error);

// A scanner on the first length bytes of buffer, named "Text Buffer"; NULL
// (no error) for a NULL buffer or a length below 1.
GScanner *utl_open_scanner_text(const char *buffer, gint length, GError **error);

// Closes the file this layer opened (whatever GLib did with its own
// descriptor field), frees the configuration and destroys the scanner;
// accepts NULL.
void utl_close_scanner(GScanner *scanner);

// Whether a syntax error of the scanner ends the program (the default).
void utl_scanner_set_fatal(GScanner *scanner, gboolean fatal);

// The default of scanners opened from now on, process-wide: a program that
// must outlive any input (a fuzzing harness) turns it off, and every reader
// then meets a syntax error as the end of its input.
void utl_scanner_set_syntax_errors_fatal(gboolean fatal);

// The first syntax error of a scanner whose syntax errors are not fatal,
// as GLib reports it ("<input>:<line>: error: <text>"), owned by the
// scanner; NULL when there was none.
const char *utl_scanner_syntax_error(GScanner *scanner);

// Finds the next record, inserts its entries into table (a label met again
// takes the later value) and returns the record's name (g_free), or NULL
// when no further record starts.  Registers the record marker "---".
char *utl_scan_next_record(GScanner *scanner, Utl_symbol_table *table);

// Skips to the next record start and returns the record's name (g_free), or
// NULL at the end of input.  Knows "---" only once it is registered (by
// utl_scan_next_record, or by the caller as a scope-0 symbol of value "---").
char *utl_seek_record_start(GScanner *scanner);

// Reads a label up to and including the next ":" and returns it trimmed
// (g_free).  Text in parentheses is dropped; a parenthesis that is not
// closed on its line is a syntax error.
char *utl_scan_label(GScanner *scanner);

// Reads a value up to and including the end of its line, or up to a "#"
// comment with the comment, and returns it trimmed (g_free).
char *utl_scan_entry(GScanner *scanner);

// One data row with its blanks removed (g_free), or NULL at a record start
// or the end of input.  A "#" comment ends the row.  A null word drops the
// whole row with an unexpected-token report and gives NULL.  At the end of
// input right after the last row, the empty text.
char *utl_scan_ascii_data_line(GScanner *scanner);

// One data row split at every occurrence of the whole delimiters string,
// each field read as a double (0.0 for an empty field or one that does not
// convert): a new array (g_free) with its length in *count.  NULL and 0 at
// a record start, at the end of input and for a row that cannot be read;
// only the last logs the warning "Trouble reading data at line %d (%s)".
double *utl_scan_ascii_data_line_dbl(GScanner *scanner, const char *delimiters, gint *count);

// The line of the data row read last (1 for the first line); 0 before any.
guint utl_scanner_row_line(GScanner *scanner);

// TRUE when the next token starts a record ("[" or "---"); takes nothing.
gboolean utl_scanner_eor(GScanner *scanner);

// Takes every newline and carriage-return token that follows; TRUE if it
// took one.  In the base configuration newlines are skipped, so only
// carriage returns are taken.
gboolean utl_scanner_eol(GScanner *scanner);

// Fills config with the base configuration (new character-set strings,
// which the caller frees) but leaves its case_sensitive and store_int64
// flags; does nothing for NULL.
void _utl_scanner_set_config(GScannerConfig *config);

#endif
