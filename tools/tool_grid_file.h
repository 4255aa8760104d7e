// What the two grid writers share: the output stream, the byte-order flags
// and the numbers written in host or big-endian order.
#ifndef TOOL_GRID_FILE_H
#define TOOL_GRID_FILE_H

#include <glib.h>
#include <stdio.h>

#include "tool_common.h"

// The most cells of a grid: a thousand million doubles are 8 GB, more
// than a run holds.
constexpr double kToolMaxGridCells = 1e9;

// The options both writers have; their option entries point here.
struct Tool_grid_options {
  char *out_file = NULL;  // NULL: standard output
  gint nx = 100;
  gint ny = 100;
  gboolean big_endian = FALSE;
  gboolean little_endian = FALSE;
  gint verbosity = 0;
  gboolean version = FALSE;
  gboolean debug = FALSE;
};

// The start of a writer: tool_start, the command line parsed with the
// entries (a bad one logs TOOL_MSG_PARSE_ERROR, status 1), the version
// entry, the debug entry (setting debug_variable), the verbosity; then the
// checks that must pass before any output is opened: both byte-order flags
// given logs TOOL_MSG_BYTE_ORDER, and a grid size below one cell, or a grid
// of more than kToolMaxGridCells cells, the option and its value (status 1
// each).
void tool_grid_start(const char *summary, const GOptionEntry *entries, int *argc, char ***argv,
                     const Tool_grid_options &options, const Tool_version *version,
                     const char *debug_variable);

// The stream of the output file opened with mode ("wb", "ab"), or standard
// output for NULL; a file that cannot be opened logs TOOL_MSG_OPEN_FILE
// with the system's message (status 1).
FILE *tool_open_output(const char *file, const char *mode);

// Writes the 32-bit integers or the doubles (as 64-bit patterns) in host
// order, or big-endian when asked; a write that fails logs the output's
// name (NULL: standard output) and the system's message (status 1).
void tool_write_int32(FILE *fp, const gint32 *v, gint64 n, gboolean big_endian,
                      const char *file);
void tool_write_doubles(FILE *fp, const double *v, gint64 n, gboolean big_endian,
                        const char *file);

// Closes the output (standard output too); a failure logs as a failed
// write.
void tool_close_output(FILE *fp, const char *file);

#endif
