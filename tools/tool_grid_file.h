// What the two grid writers share: the output stream, the byte-order flags
// and the numbers written in host or big-endian order.
#ifndef TOOL_GRID_FILE_H
#define TOOL_GRID_FILE_H

#include <glib.h>
#include <stdio.h>

// Both byte-order flags given logs TOOL_MSG_BYTE_ORDER (status 1).
void tool_check_byte_order(gboolean big_endian, gboolean little_endian);

// A grid of n_x by n_y cells needs both counts positive: otherwise logs the
// option and its value (status 1).
void tool_check_grid_size(gint n_x, gint n_y);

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
