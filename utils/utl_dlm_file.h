// Delimited text files: the numeric tables of sea-level curves, bathymetry
// profiles and grids, floor sequences, time series and column files.
//
// A file holds one table, or several tables each headed by a label in square
// brackets:
//
//     /* a block comment, over as many lines as it likes */
//     [ time: 0 ]          # a labelled record
//     0, -10
//     1000, -25            // the rest of a line after "#" or "//" is dropped
//     [ time: 1000 ]
//     0; -12
//
// Before records are split the text is prepared, in this order: "/*" through
// the next "*/" (or the end of the text) is removed, then "#" and "//" up to
// the end of their lines, wherever they stand (inside labels and values too);
// carriage returns become line feeds; blank and whitespace-only lines vanish;
// a final line feed is dropped.  A text that does not start with "[" (after
// white space) is one unlabelled record, in which a later "[" is data.
//
// On reading, delimiters are a set of characters, each of which separates
// fields on its own (";," when NULL); blanks separate nothing unless they are
// in the set.  Fields are read as locale-independent doubles: an empty field
// or one without a number reads 0, trailing text after a number is ignored,
// fields missing at the end of a short line read 0, and a table takes the
// widest line's column count.  On writing, the delimiter is a string printed
// whole between values (" " when NULL) and every value is written "%f".
//
// Tables are two-dimensional arrays of doubles made by utl_alloc_2: element
// [r][c] is row r, column c.  Every table, vector and string handed out here
// belongs to the caller: tables are freed with utl_free_void_2, count
// vectors and table vectors with g_free, label and body vectors with
// g_strfreev.
//
// Every operation with an error out-parameter does nothing and returns NULL
// (or 0) when the parameter already holds an error.
#ifndef UTL_DLM_FILE_H
#define UTL_DLM_FILE_H

#include <glib.h>

#include "utl_grid.h"

// ---- Reading ----

// The table of the file's first record; its counts in *n_rows and *n_cols
// (either may be NULL).  NULL for a NULL file name (no error) and for a file
// without records; NULL with the file error when it cannot be read.
double **utl_dlm_read(const char *file, const char *delimiters, gint *n_rows, gint *n_cols,
                      GError **error);

// The first record transposed: the file's columns become rows, and the
// counts stored are the transposed table's (rows = the file's column count).
double **utl_dlm_read_swap(const char *file, const char *delimiters, gint *n_rows, gint *n_cols,
                           GError **error);

// A file of points, one a line, each the values named by the
// NULL-terminated names ("position", "elevation", "width"), for the strict
// readers of outside input (the first record of a labelled file): a table
// of one row per name (the file's columns as rows, utl_free_void_2) of
// *n_points values.  Every field must be a finite number, every line hold
// one value per name, and the first values must increase from line to
// line.  Otherwise NULL with UTL_STR_ERROR_BAD_STRING naming the file, and
// the line where there is one; `what` names a point ("bathymetry point"):
//     "<file>: no <what> in the file (one a line: <names>)"
//     "<file>:<line>: <n> values where a <what> has <m> (<names>)"
//     "<file>:<line>: Not a number: '<text>'"
//     "<file>:<line>: <first name> <text> does not follow <value>: <first
//     name>s must increase"
// or the file error when it cannot be read.  NULL (after the requirement)
// for a NULL file, what or name list, or an empty name list.
double **utl_dlm_read_points(const char *file, const char *delimiters, const char *what,
                             const char *const *names, gint *n_points, GError **error);

// The NULL-terminated vector of the tables of the file's records, in file
// order; at most n_records of them when n_records is positive, all of them
// otherwise.  *n_rows and *n_cols receive new vectors of one count per table
// (g_free).  When labels is given it receives the labels of every record in
// file order (g_strfreev), or NULL when the file has none.  NULL for a NULL
// file name (no error); NULL with the file error when it cannot be read.
double ***utl_dlm_read_full(const char *file, const char *delimiters, gint **n_rows, gint **n_cols,
                            char ***labels, gint n_records, GError **error);

// utl_dlm_read_full with every table transposed; the count vectors describe
// the transposed tables (*n_rows holds each record's column count in the
// file, *n_cols its row count).
double ***utl_dlm_read_full_swap(const char *file, const char *delimiters, gint **n_rows,
                                 gint **n_cols, char ***labels, gint n_records, GError **error);

// Checks a file of numeric tables for the strict readers of outside input,
// which must never take text for 0: TRUE when every field of every record
// (comments and blank lines aside, as the readers see them) is a finite
// number, no field is empty, and every row of a record holds as many fields
// as the record's first row.  A record label "[ ... ]" may open a line only
// when the file starts with one.  Otherwise FALSE with
// UTL_STR_ERROR_BAD_STRING naming the file, the line and the text found:
//     "<file>:<line>: Not a number: '<text>'"
//     "<file>:<line>: <n> values where the first row has <m>"
// A file that cannot be read gives its file error.
gboolean utl_dlm_check_numbers(const char *file, const char *delimiters, GError **error);

// Checks that every number of one column (0 the first; every column when
// column is negative) of every record of a file lies within low and high,
// both included: otherwise FALSE with UTL_STR_ERROR_BAD_STRING naming the
// file, the line, what the column holds and the value as written, on one
// line ("%g" bounds):
//     "<file>:<line>: <what> <text> <unit> is out of range: it must lie
//     within <low> <unit> and <high> <unit>"
// Fields that are not numbers are utl_dlm_check_numbers's to report and are
// passed over.  A file that cannot be read gives its file error.
gboolean utl_dlm_check_range(const char *file, const char *delimiters, gint column,
                             double low, double high, const char *what, const char *unit,
                             GError **error);

// ---- Building blocks of the readers ----

// The file's text with comments and blank lines removed (g_free); NULL with
// the file error when it cannot be read.
char *utl_dlm_prepare(const char *file, GError **error);

// Removes every blank or whitespace-only line, and the line feed that ends
// the text, in place; the leading blanks of non-blank lines stay.  Returns
// text (NULL for NULL).
char *utl_dlm_remove_empty_lines(char *text);

// The record bodies of the text, trimmed, in a new NULL-terminated vector
// (g_strfreev).  A record opens with start_str, its label running to the
// first end_str; its body runs from there to the next start_str (mid-line
// too) or the end of the text.  A text that does not start with start_str
// (after white space) is one record without a label.  When labels is given
// it receives the trimmed labels (g_strfreev), or NULL when the text has
// none.  NULL markers fail the checks "start_str" and "end_str" and give
// NULL.
char **utl_dlm_split_records(const char *text, const char *start_str, const char *end_str,
                             char ***labels);

// One record body converted into a table (utl_free_void_2) of
// utl_dlm_find_n_rows(text, '\n') rows and utl_dlm_find_n_cols(text,
// delimiters) columns.  NULL for a NULL text.
double **utl_dlm_read_data(const char *text, const char *delimiters, gint *n_rows, gint *n_cols,
                           GError **error);

// The number of characters c in the text plus one; 0 for NULL.
gint utl_dlm_find_n_rows(const char *text, char c);

// 1 + the largest number of delimiter characters on one line of the text; 1
// for a NULL or empty text and for an empty or NULL delimiter set.
gint utl_dlm_find_n_cols(const char *text, const char *delimiters);

// ---- Writing ----
//
// A NULL file name writes to standard output (left open); a named file is
// created or truncated and closed before the writer returns.  A file that
// cannot be opened gives its file error and 0.

// The table row by row, each value "%f", the delimiter between the values of
// a line and "\n" after the last; returns the number of characters written.
// NULL data fails the check "data" and returns 0 without opening the file;
// counts below 1 fail "n_rows > 0" or "n_cols > 0" and leave the file empty.
gint utl_dlm_print(const char *file, const char *delimiter, double **data, gint n_rows,
                   gint n_cols, GError **error);

// The table column by column (its transpose), as utl_dlm_print.
gint utl_dlm_print_swap(const char *file, const char *delimiter, double **data, gint n_rows,
                        gint n_cols, GError **error);

// The common writer of the two: swap non-zero writes the transpose.
gint utl_dlm_print_full(const char *file, const char *delimiter, double **data, gint n_rows,
                        gint n_cols, gboolean swap, GError **error);

// The grid as a table of n_x rows and n_y columns; returns the number of
// characters written.  A NULL grid fails the check "g" and returns 0.
gint utl_dlm_print_dbl_grid(const char *file, const char *delimiter, const Utl_dbl_grid *g,
                            GError **error);

// A brick of values for 3-D viewers: the header "<prefix>.bov", nine text
// lines that name the data file, its size (size[2] size[1] size[0]), the
// variable and the brick's extent (brick[2] brick[1] brick[0]); then
// "<prefix>.dat", the size[0] * size[1] * size[2] doubles of data as they
// lie in memory, in the host's byte order, which the header states.  TRUE
// on success; FALSE with the file error when either file cannot be opened
// (nothing further is written).
gboolean utl_bov_print(const char *prefix, const double *data, const char *variable,
                       const gint32 *size, const double *brick, GError **error);

// The curve file: "# <header>" and then "%f, %f" for each of the n points
// (x[i], y[i]), one a line.  Returns the number of characters written.
gint utl_curve2d_print(const char *file, const double *x, const double *y, const char *header,
                       gint n, GError **error);

#endif
