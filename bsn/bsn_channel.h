// The channel profile of a hyperpycnal flow's stand-alone run: a
// delimited text of points along the channel, one a line, each its
// position (m, increasing from line to line), bed elevation (m relative to
// sea level, negative below it) and width (m), separated by "," or ";"
// ("#" and "//" start comments):
//
//     # position, elevation, width
//     0, -20, 500
//     5000; -60; 500
//
// Both flow models read their bathymetry files with it.
#ifndef BSN_CHANNEL_H
#define BSN_CHANNEL_H

#include <glib.h>

// The rows of the table bsn_channel_read gives.
enum { BSN_CHANNEL_POSITION = 0, BSN_CHANNEL_ELEVATION = 1, BSN_CHANNEL_WIDTH = 2 };

// The profile of the file: a table of three rows (the rows above) of
// *n_points values (utl_free_void_2).  NULL with the reader's error naming
// the file (utl_dlm_read_points, UTL_STR_ERROR): a file that holds no point
// ("<file>: no bathymetry point in the file (one a line: position,
// elevation, width)"), a line of another count of values, a field that is
// no number, a position that does not increase; the file error when it
// cannot be read.
double **bsn_channel_read(const char *file, gint *n_points, GError **error);

#endif
