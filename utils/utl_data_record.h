// Data records and data files.
//
// A data record is a labelled table: a symbol table of header labels and a
// double grid whose rows are the record's rows.  Data-record files are
// written in the key-value syntax (utl_scanner.h):
//
//     --- header ---          a header record of labels (when the header
//     Station: 4              flag is set) ...
//     Depth (m): 120
//     --- data ---            ... then a record-name line and the rows of
//     0.0, 12.5               data, the fields separated by the delimiter
//     1.0, 13.0               string
//
// and the pair repeats for every record.  Without the header flag each
// record is a record-name line and its rows; text before the first
// record-name line is skipped.  On a data row blanks and tabs vanish before
// the row is split at every occurrence of the whole delimiter string, so the
// delimiter must be a visible character.  Every field reads as a
// locale-independent double (0 when it holds none).  The first row fixes the
// record's column count: a longer row gives only its first values, and the
// values a shorter row lacks are NaN, the mark of a missing value.  One
// empty field after a row's last delimiter is no value: the printer ends
// every value with the delimiter, and what it prints reads back with the
// same columns.
//
// The reader's transpose flag and the printer's row flag take opposite
// senses: a record read with transpose flag 1 (file columns become record
// rows) reads back the same after printing with row flag 0.
//
// A data file is the list of every data record of one file, opened and
// closed as a unit.
#ifndef UTL_DATA_RECORD_H
#define UTL_DATA_RECORD_H

#include <glib.h>
#include <stdio.h>

#include <string>

#include "utl_grid.h"
#include "utl_symbol_table.h"

struct Utl_data_record {
  Utl_symbol_table *t;  // header labels, owned
  Utl_dbl_grid *g;      // the rows of data, owned with its block

  Utl_data_record();
  ~Utl_data_record();
  Utl_data_record(const Utl_data_record &) = delete;
  Utl_data_record &operator=(const Utl_data_record &) = delete;
};

// What a caller chooses when opening a data file.
struct Utl_data_file_attr {
  const char *delimiter;  // "," when NULL
  gint32 reserved;        // not read
  gint32 flag;            // copied into the data file, not used
  gint32 header_flag;     // the records have header records
};

struct Utl_data_file {
  std::string name;            // the file's name
  const char *delimiter;       // not owned
  gint32 flag;                 // copied from the attributes
  gint32 transpose;            // always 1: file columns are record rows
  gint32 header;               // the records have header records
  Utl_data_record **records;   // owned, NULL-terminated; NULL when none

  Utl_data_file();
  ~Utl_data_file();
  Utl_data_file(const Utl_data_file &) = delete;
  Utl_data_file &operator=(const Utl_data_file &) = delete;
};

// ---- Data records ----

// A new record with an empty table and a 0 by 0 grid; freed by
// utl_data_record_destroy, which accepts NULL and returns NULL.
Utl_data_record *utl_data_record_new(void);
Utl_data_record *utl_data_record_destroy(Utl_data_record *record);

// dim 0: the row count; dim 1: the column count; 0 otherwise and for NULL.
gint utl_data_record_size(const Utl_data_record *record, gint dim);

// The record's own table (not a copy); NULL for NULL.
Utl_symbol_table *utl_data_record_table(Utl_data_record *record);

// The row's own values (not a copy); NULL for NULL or a row outside
// [0, row count).
double *utl_data_record_row(Utl_data_record *record, gint row);

// A new copy (g_free) of the row's column-count values; NULL for NULL or a
// row out of range.
double *utl_data_record_dup_row(const Utl_data_record *record, gint row);

// Copies column-count values into the row; nothing for NULL values or a row
// out of range.
void utl_data_record_set_row(Utl_data_record *record, gint row, const double *values);

// Appends a row of column-count values copied from values (zeros for NULL).
void utl_data_record_add_row(Utl_data_record *record, const double *values);

// Appends a column; the one value at values goes into every row (zeros for
// NULL).
void utl_data_record_add_column(Utl_data_record *record, const double *values);

// Inserts the label (a label already present takes the new value).
void utl_data_record_add_label(Utl_data_record *record, const char *label, const char *value);

// Resamples the record onto the new_len abscissae y: row `row` holds the
// old abscissae (strictly increasing) and becomes a copy of y; every other
// row is interpolated linearly at y, NaN outside the old abscissae.  Failed
// checks ("p", "row >= 0", "row < utl_grid_n_x(p->g)", "y", "new_len > 0")
// are printed and change nothing.
void utl_data_record_interpolate_rows(Utl_data_record *p, gint row, const double *y,
                                      gint new_len);

// Prints the record on stream: with the header flag "--- <name> ---", the
// labels aligned and "--- data ---"; then one line per grid row (row_flag
// non-zero) or per grid column (row_flag 0), every value "%f" followed by
// the delimiter and a blank.
void utl_data_record_print(Utl_data_record *record, const char *name, const char *delimiter,
                           gboolean row_flag, gboolean header_flag, FILE *stream);

// The next record of an open scanner (utl_data_record_destroy), or NULL
// when the input holds no further record.  A NULL delimiter is ",".  With
// transpose_flag exactly 1 the grid is transposed after reading.
Utl_data_record *utl_data_record_scan(GScanner *scanner, const char *delimiter,
                                      gint transpose_flag, gboolean header_flag);

// Every record of the file in a new NULL-terminated vector (destroy each
// record, then g_free the vector); NULL when the file holds none, NULL with
// the file error when it cannot be opened.
Utl_data_record **utl_data_record_scan_file(const char *file, const char *delimiter,
                                            gint transpose_flag, gboolean header_flag,
                                            GError **error);

// utl_data_record_scan_file for outside input that must never take text for
// 0: a data field that is not a whole finite number, a row with another
// field count than its record's first, or a token that cannot stand in a
// row is UTL_STR_ERROR_BAD_STRING, "<file>:<line>: Not a number: '<text>'"
// or "<file>:<line>: <n> values where the first row has <m>", and NULL.
Utl_data_record **utl_data_record_scan_file_checked(const char *file, const char *delimiter,
                                                    gint transpose_flag, gboolean header_flag,
                                                    GError **error);

// ---- Data files ----

// A new data file (utl_close_data_file) of every record of the file, read
// with utl_data_record_scan_file(file, delimiter, 1, header flag).  NULL
// attributes mean delimiter ",", flag 0 and header flag 1; the delimiter
// string must outlive the data file.  NULL with the read error.
Utl_data_file *utl_open_data_file(const char *file, const Utl_data_file_attr *attributes,
                                  GError **error);

// Frees the data file with its records; NULL is accepted.
void utl_close_data_file(Utl_data_file *data_file);

// The number of records; a NULL data file fails the check "data_file" and
// gives 0.
gint utl_get_data_file_size(const Utl_data_file *data_file);

#endif
