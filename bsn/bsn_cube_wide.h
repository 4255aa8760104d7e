// Operations on every column of the cube at once, and questions about the
// whole grid: domain tests, the columns above or below a height, the area
// above a height, the whole cube mixed into one cell, deposition and erosion
// given per column, the angle between two cells, iteration over the rivers
// and a text summary.
//
// Column lists are g_new vectors of 64-bit column ids (id = i*n_y + j)
// ended by -1, owned by the caller.  Per-column arrays (cells, thicknesses)
// are indexed by column id and hold n_x*n_y entries.
#ifndef BSN_CUBE_WIDE_H
#define BSN_CUBE_WIDE_H

#include <glib.h>
#include <stdio.h>

#include "bsn_cube.h"
#include "bsn_cube_river.h"

// TRUE when n_x is 1; FALSE for NULL.
gboolean bsn_cube_is_1d(const Bsn_cube *cube);
// TRUE when the cube exists and 0 <= id < n_x*n_y.
gboolean bsn_cube_is_in_domain_id(const Bsn_cube *cube, gint64 id);
// TRUE when y lies between the y positions of columns (0, 0) and
// (0, n_y-1), and, unless n_x is 1, x between the x positions of columns
// (0, 0) and (n_x-1, 0), ends included.  FALSE for NULL.
gboolean bsn_cube_is_in_domain_pos(const Bsn_cube *cube, double x, double y);

// Ids, in id order, of the columns whose top is strictly below (above) z;
// a vector holding only -1 when there are none.  Caller frees (g_free).
gint64 *bsn_cube_find_column_below(const Bsn_cube *cube, double z);
gint64 *bsn_cube_find_column_above(const Bsn_cube *cube, double z);

// Number of columns whose top is strictly above z; that number times
// x_res * y_res (m^2).  Requirement "c" and 0 for a NULL cube.
gint64 bsn_cube_count_above(const Bsn_cube *cube, double z);
double bsn_cube_area_above(const Bsn_cube *cube, double z);

// Mixes the sediment of every column into cell (cleared first; a new cell
// of the environment sediment when NULL, which the caller frees) and
// returns it.  The columns are not changed.
Bsn_cell *bsn_cube_to_cell(const Bsn_cube *cube, Bsn_cell *cell);

// Adds cells[id] on top of column id, for every id in order.  A NULL
// entry adds nothing.  Returns the cube.
Bsn_cube *bsn_cube_deposit(Bsn_cube *cube, Bsn_cell **cells);
// Removes dz[id] from the top of column id, for every id; amounts that are
// not positive remove nothing.  Returns the cube.
Bsn_cube *bsn_cube_erode(Bsn_cube *cube, const double *dz);
// For every column id: dz[id] > 0 adds a copy of cell resized to dz[id];
// dz[id] < 0 removes -dz[id] from the column top; 0 does nothing.  The
// caller keeps cell.  Returns the cube.
Bsn_cube *bsn_cube_deposit_cell(Bsn_cube *cube, const double *dz, const Bsn_cell *cell);
// dz > 0 adds to column id a new cell of the environment sediment with equal
// fractions of every grain type and thickness dz; dz < 0 removes -dz, and
// lowers the base by what exceeds the column's sediment; 0 does nothing.
// Returns the cube.
Bsn_cube *bsn_cube_col_deposit_equal_amounts(Bsn_cube *cube, gint64 id, double dz);

// atan2(y_res*(b.j - a.j), x_res*(b.i - a.i)), radians.  0 after the
// requirement "c" for a NULL cube.
double bsn_cube_get_angle(const Bsn_cube *cube, Utl_ind_2 a, Utl_ind_2 b);

// Calls fn(river, data) for every trunk of the cube in list order.  Returns
// the cube.
Bsn_cube *bsn_cube_foreach_river(Bsn_cube *cube, GFunc fn, gpointer data);

// Recomputes the mouth of every trunk (bsn_cube_find_river_mouth).  Returns
// the cube.
Bsn_cube *bsn_cube_find_all_river_mouths(Bsn_cube *cube);

// The "[Cube Info]" summary; the number of characters written, 0 for a NULL
// cube or stream.
gint64 bsn_cube_fprint(FILE *fp, const Bsn_cube *cube);

#endif
