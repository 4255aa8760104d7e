// Bathymetry, sea-level and floor files: the basin's initial floor and its
// changing boundary conditions.
//
// Elevations are in metres, negative below the datum; positions in metres;
// times in years.
//
//   - Every field of a text file must be a whole finite number and every
//     row as long as the first (BSN_CUBE_ERROR_NOT_A_NUMBER, naming the
//     file, the line and the text found): a header row, a word, an empty
//     field or a short row is never read as 0.
//   - The elevations of a bathymetry and the levels of a sea-level curve
//     lie within BSN_MAX_ELEVATION (1e5 m) of the datum
//     (BSN_CUBE_ERROR_OUT_OF_RANGE, naming the file, the line or the row and
//     column, and the value).
//   - A bathymetry profile (2-D cube) and a floor profile are delimited text
//     of (position, elevation) lines; a sea-level curve is (time, sea level)
//     lines.  Positions and times must increase strictly.
//   - A text bathymetry grid (3-D cube) is delimited text of one line per
//     row i (x) holding one value per column j (y).
//   - A binary bathymetry grid is a 32-bit n_y and then the grid's doubles
//     row after row, all in host byte order.
//   - A text floor sequence is a delimited text file of labelled profiles,
//     each headed by "[ time: <years> ]".
//   - A binary floor sequence is a header of two 32-bit integers, n_y then
//     n_x, and records of n_x * n_y + 1 doubles (the time, then the grid row
//     after row), all in one byte order: the host's or big-endian, told
//     apart by the header (a dimension outside 1 to 10^7 in host order means
//     the file is big-endian).
//
// Every file problem is reported in the "bsn-cube-error-quark" domain with
// the codes below (a file that cannot be opened gives its file error); every
// reader does nothing and returns NULL (0 for counts) when its error
// out-parameter already holds an error, and a reader that fails frees what it
// read.  Grids, sequences, tables and arrays handed out belong to the
// caller: grids are freed with utl_grid_destroy(g, TRUE), floor sequences
// with utl_destroy_sequence(s, TRUE) (which frees their grids), tables with
// utl_free_void_2, arrays with g_array_free(a, TRUE).
#ifndef BSN_BATHY_H
#define BSN_BATHY_H

#include <glib.h>

#include "utl_error.h"
#include "utl_grid.h"
#include "utl_sequence.h"

// Codes of the "bsn-cube-error-quark" domain.
typedef enum {
  BSN_CUBE_ERROR_NO_TIME_LABEL = 0,           // a text floor-sequence record has no "time"
  BSN_CUBE_ERROR_NOT_MONOTONIC = 1,           // times or positions do not increase strictly
  BSN_CUBE_ERROR_NOT_TWO_COLUMNS = 2,         // a two-column file has another column count
  BSN_CUBE_ERROR_SINGLE_POINT = 3,            // a curve or profile has only one point
  BSN_CUBE_ERROR_POSITION_NOT_MONOTONIC = 4,  // a floor-sequence profile's positions
  BSN_CUBE_ERROR_INSUFFICIENT_RANGE = 5,      // the data do not cover the range needed
  BSN_CUBE_ERROR_TOO_FEW_ROWS = 6,            // a text bathymetry grid has one row
  BSN_CUBE_ERROR_TOO_FEW_COLUMNS = 7,         // a text bathymetry grid has under 3 columns
  BSN_CUBE_ERROR_BAD_DIMENSION = 8,           // a binary header gives a dimension below 1
  BSN_CUBE_ERROR_TRUNCATED = 9,               // a binary file is shorter than it promises
  // (10 to 14 are the cube's own, bsn_cube.h)
  BSN_CUBE_ERROR_TOO_MANY_COLUMNS = 15,       // more columns than a cube may hold
  BSN_CUBE_ERROR_NOT_A_NUMBER = 16,           // a field of a text file is not a number
  // (17 is the cube's own, bsn_cube.h)
  BSN_CUBE_ERROR_OUT_OF_RANGE = 18,           // an elevation or sea level beyond BSN_MAX_ELEVATION
} Bsn_cube_error;

// The most columns a cube may have: far beyond any basin a run can step
// through, and a guard against a resolution that is a typing error.
constexpr gint64 BSN_MAX_COLUMNS = 100000000;

// The farthest a bathymetry's elevation or a sea level may lie from the
// datum, m: some ten times the relief of the Earth, and far enough within
// the range of doubles that the depths, volumes and masses of a basin stay
// finite.
constexpr double BSN_MAX_ELEVATION = 1e5;

// 2-D bathymetry: the profile resampled at spacing dy from its first
// position, which must be at or before 0, into a 1 by n grid whose column
// coordinates are the sample positions; n = (last - first) / dy truncated,
// so the last position is not a column when the range is a multiple of dy.
// A range that holds no column, or more than BSN_MAX_COLUMNS, is an error
// naming the range and the resolution (nothing is allocated).  dx is not
// used.
Utl_dbl_grid *bsn_bathy_grid_scan_1d_ascii(const char *file, double dx, double dy,
                                           GError **error);

// bsn_bathy_grid_scan_1d_ascii with at most max_columns columns (capped at
// BSN_MAX_COLUMNS); `why` says where the limit comes from, in the message
// of a profile that would need more ("...: more than <max> columns (<why>)").
Utl_dbl_grid *bsn_bathy_grid_scan_1d_ascii_at_most(const char *file, double dx, double dy,
                                                   gint64 max_columns, const char *why,
                                                   GError **error);

// 3-D bathymetry from a text grid of at least 2 rows and 3 columns; row
// coordinates i * dx, column coordinates j * dy.  A grid of two columns is
// a profile: its message says that it runs in 2-D mode.
Utl_dbl_grid *bsn_bathy_grid_scan_2d_ascii(const char *file, double dx, double dy,
                                           GError **error);

// 3-D bathymetry from a binary grid; row coordinates i * dx, column
// coordinates j * dy.  A header n_y below 1 is BSN_CUBE_ERROR_BAD_DIMENSION;
// a file that does not hold whole rows of n_y doubles is
// BSN_CUBE_ERROR_TRUNCATED.
Utl_dbl_grid *bsn_bathy_grid_scan_2d_binary(const char *file, double dx, double dy,
                                            GError **error);

// The sea-level curve as a two-row table (row 0 the times, row 1 the sea
// levels) with its point count in *n_points.  The curve must start at or
// before time 0.  A NULL n_points fails the check "n_points" and gives NULL.
double **bsn_scan_sea_level_curve(const char *file, gint *n_points, GError **error);

// A text floor sequence for a 2-D cube: every profile interpolated at the
// n_y cube positions y into a 1 by n_y grid whose column coordinates are y,
// stamped with its record's time.  Record times must increase strictly and
// every profile must cover y[0] to y[n_y - 1].  A problem with the labels,
// times or shape of any record gives NULL; a problem with the positions of a
// record gives the sequence of the records before it together with the
// error.
Utl_sequence *bsn_get_floor_sequence_2(const char *file, const double *y, gint n_y,
                                       GError **error);

// A binary floor sequence for a 3-D cube: n_x by n_y grids with row
// coordinates i * dx and column coordinates j * dy, in either byte order.
// Times must increase strictly; a file without a whole record, or with a
// partial one, is BSN_CUBE_ERROR_TRUNCATED.
Utl_sequence *bsn_get_floor_sequence_3(const char *file, double dx, double dy, GError **error);

// The floor profile of the file's first data record (delimiter ",", one
// line per point) interpolated at the positions (a GArray of doubles): a new
// array of the elevations.  Positions that the profile does not cover are
// removed from both arrays, the order of the rest kept.  A file without a
// data record is BSN_CUBE_ERROR_NOT_TWO_COLUMNS.
GArray *bsn_get_floor(const char *file, GArray *positions, GError **error);

// bsn_get_floor on plain arrays: the elevations at the len positions y go
// into z and the kept positions back into y; returns the number kept.  Bad
// arguments fail the checks "filename", "y", "z" and "len > 0" and give 0.
gint bsn_get_floor_vec(const char *filename, double *y, gint len, double *z, GError **error);

// A synthetic n_x by n_y floor (sizes below 1 become 100), element (i, j):
// type 1 a 2 % slope, -0.02 * j * 100; type 2 that slope, steepened to
// -0.04 * j * 100 from column n_y / 2; type 3 a step, +1 before column
// n_y / 2 and -1 from there; any other type flat at -1.  Coordinates 0.
Utl_dbl_grid *bsn_get_floor_3_default(gint type, gint n_x, gint n_y);

#endif
