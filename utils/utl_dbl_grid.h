// Computations on double grids (utl_grid.h): the run-length-encoded write,
// arithmetic and sums that pass over a bad value, filling, rotation about a
// cell, resampling (remesh, reduce, expand), two-dimensional interpolation
// and rebinning onto another grid's coordinates, rectangular sub-grids,
// differences along a dimension, a Monte Carlo fill, paths of cell ids and
// threshold searches over rows and columns.
//
// Unless said otherwise an operation walks the n_x * n_y elements of the
// block row after row from its first element, so it works for any lower
// bounds.  Grids returned are new and belong to the caller
// (utl_grid_destroy(g, TRUE)) unless the operation works in place.
//
// Bad values.  An element is bad when it is NaN for a NaN bad value, and
// when it equals the bad value within a relative 1e-12 (utl_compare_dbl)
// otherwise.
//
// Paths.  A path is an array of 64-bit cell ids (id = i * n_y + j) ended by
// the first negative value; its maker allocates it with g_new and the
// caller frees it with g_free.
#ifndef UTL_DBL_GRID_H
#define UTL_DBL_GRID_H

#include <glib.h>
#include <stdio.h>

#include "utl_grid.h"

// ---- Writing ----

// Writes the elements of g as the run-length-encoded double stream: a run
// record {el_size, count, value} where an element equals the next one (and
// for the last element), otherwise a literal record {el_size * m, 1, m
// values} up to the next pair of equal neighbours.  NaN equals nothing, so
// NaNs go into literal records unless last.  Returns the bytes written (0
// for an empty grid or a grid that does not hold doubles).
gint utl_dbl_grid_write(FILE *fp, const Utl_dbl_grid *g);

// ---- Arithmetic, in place on the first grid, which is returned ----

// g_1 += g_2 (or -=) element by element.  A NULL g_1 fails the check "g_1"
// and gives NULL; a NULL g_2 leaves g_1 as it is; grids of different sizes
// fail the check "utl_grid_is_compatible(g_1, g_2)" and g_1 is left as it
// is.
Utl_dbl_grid *utl_dbl_grid_add(Utl_dbl_grid *g_1, const Utl_dbl_grid *g_2);
Utl_dbl_grid *utl_dbl_grid_subtract(Utl_dbl_grid *g_1, const Utl_dbl_grid *g_2);

// Every element := value (NULL does nothing).
Utl_dbl_grid *utl_dbl_grid_set(Utl_dbl_grid *g, double value);

// Every element := a uniform deviate in [0, 1) of GLib's global generator.
Utl_dbl_grid *utl_dbl_grid_randomize(Utl_dbl_grid *g);

// Every element *= factor; a NULL g fails the check "g" and gives NULL.
Utl_dbl_grid *utl_dbl_grid_scalar_mult(Utl_dbl_grid *g, double factor);

// The sum of the elements that are not bad (NaN elements count, making the
// sum NaN, under a bad value that is not NaN); 0 for an empty grid, and 0
// after the check "g" for a NULL grid.  utl_dbl_grid_sum leaves out NaN.
double utl_dbl_grid_sum_bad_val(const Utl_dbl_grid *g, double bad);
double utl_dbl_grid_sum(const Utl_dbl_grid *g);

// ---- Resampling and geometry ----

// Rotates the contents of g by angle (radians) about cell (i_0, j_0), in
// place: the value at (i, j) is added to the cell nearest to (i_0, j_0) plus
// the vector (i - i_0, j - j_0) turned by angle (halves rounded away from
// zero), cells that receive nothing become 0.  Values of magnitude at most
// 1e-12 are dropped; values that land outside the grid are summed into
// *lost (when lost is given).  An angle of 0 (or a NULL g) changes nothing
// and stores 0 in *lost.  Returns g.
Utl_dbl_grid *utl_dbl_grid_rotate(Utl_dbl_grid *g, double angle, gint i_0, gint j_0, double *lost);

// A new grid of new_n_x by new_n_y doubles with g's lower bounds, sampled
// from g by bilinear interpolation: the source rows sit at low_x + k, the
// new ones at low_x + p (n_x - 1) / (new_n_x - 1) (the same for columns),
// and these positions become the new grid's coordinates.  A last new
// position that rounding puts past the last source row is pulled inside
// (0.999999 times that row's position, or the position itself when that
// does not lie inside).  A single new row (column) from several samples the
// first source row (column), as the first new row always does.  The same
// size gives utl_grid_dup(g).  NULL after the check "g" for a NULL g and
// after the check "new_grid" for a negative size.
Utl_dbl_grid *utl_dbl_grid_remesh(const Utl_dbl_grid *g, gint new_n_x, gint new_n_y);

// utl_dbl_grid_remesh after the checks "new_n_x <= g->n_x" and
// "new_n_y <= g->n_y" (reduce) or "new_n_x >= g->n_x" and
// "new_n_y >= g->n_y" (expand); a failed check still remeshes.
Utl_dbl_grid *utl_dbl_grid_reduce(const Utl_dbl_grid *g, gint new_n_x, gint new_n_y);
Utl_dbl_grid *utl_dbl_grid_expand(const Utl_dbl_grid *g, gint new_n_x, gint new_n_y);

// Fills dest's elements by linear interpolation of source's values from
// source's coordinates onto dest's, first along each row (column
// coordinates), then along each column (row coordinates); points outside
// source's coordinates get bad.  source's coordinates must increase
// strictly.  dest's size and coordinates stay.  Returns dest (unchanged
// when either grid is NULL).  interpolate_2 takes NaN as the bad value.
Utl_dbl_grid *interpolate_2_bad_val(const Utl_dbl_grid *source, Utl_dbl_grid *dest, double bad);
Utl_dbl_grid *interpolate_2(const Utl_dbl_grid *source, Utl_dbl_grid *dest);

// The same scheme with the averaging rebinning of utl_num_array.h
// (utl_rebin_dbl_array_bad_val) onto the bins of dest's coordinates.  The
// checks "source" and "dest" leave dest unchanged.  Returns dest.
Utl_dbl_grid *utl_dbl_grid_rebin_bad_val(const Utl_dbl_grid *source, Utl_dbl_grid *dest,
                                         double bad);
Utl_dbl_grid *utl_dbl_grid_rebin(const Utl_dbl_grid *source, Utl_dbl_grid *dest);

// A new grid with bounds (0, 0) holding the part of g (any element size)
// that starts at absolute indices (i_0, j_0) and spans n_i rows and n_j
// columns, clipped to g: only the rows and columns that the request shares
// with g are kept.  Its coordinates are g's from (i_0, j_0) on.  NULL when
// nothing is left, and after the check "g" for a NULL g.
Utl_grid *utl_grid_sub(const Utl_grid *g, gint i_0, gint j_0, gint n_i, gint n_j);

// A new grid with g's size, bounds and coordinates whose rows (dim other
// than 1) or columns (dim 1) are the n-th differences of g's rows or
// columns (utl_dbl_array_diff).  NULL for a NULL g.
Utl_dbl_grid *utl_dbl_grid_diff(const Utl_dbl_grid *g, gint n, gint dim);

// ---- Iteration ----

// Calls func(address of the element, user_data) for every element in block
// order, any element size.  NULL g or func does nothing.
void utl_grid_foreach(Utl_grid *g, GFunc func, gpointer user_data);

// The predicate of utl_dbl_grid_populate: TRUE where the point (u, v), in
// cell index units, belongs to the domain.
typedef gboolean (*Utl_dbl_grid_populate_func)(double u, double v, gpointer user_data);

// Monte Carlo estimate of the share of every cell's area where func holds:
// 100000 points are drawn uniform over [low_x, low_x + n_x) x [low_y,
// low_y + n_y) from the run's generator (utl_rand.h), each accepted point adds 1 to
// its cell, then every element is multiplied by n_x * n_y / 100000.  The
// grid is not cleared first: pass a zero-filled grid.  Returns g.
Utl_dbl_grid *utl_dbl_grid_populate(Utl_dbl_grid *g, Utl_dbl_grid_populate_func func,
                                    gpointer user_data);

// ---- Paths ----

// The number of ids before the first negative value (0 for NULL).
gint utl_grid_path_len(const gint64 *path);

// TRUE when a and b are the same pointer, or both exist and hold the same
// ids in the same order (the terminating values are not compared).
gboolean utl_grid_path_is_same(const gint64 *a, const gint64 *b);

// The path of the cells that the straight line from the centre of cell
// (i_0, j_0) to that of (i_1, j_1) crosses, from the first cell to the
// last: every step moves to a side neighbour, along i when the line leaves
// the cell through a corner, so the path holds |i_1 - i_0| + |j_1 - j_0| + 1
// ids (with g's n_y) and -1.  NULL when the cells are the same or g is NULL.
// New path (g_free).
gint64 *utl_dbl_grid_line_ids(const Utl_dbl_grid *g, gint i_0, gint j_0, gint i_1, gint j_1);

// ---- Threshold searches ----
// An element exceeds val when it is strictly greater.  Rows and columns are
// counted from the first row and column (0) unless said otherwise.

// The first row holding an element above val: n_x when none (0 for a grid
// without rows); -1 for NULL.
gint utl_dbl_grid_first_row_gt(const Utl_dbl_grid *g, double val);

// Scanning rows n_x - 1 down to 1, the first holding an element above val;
// 0 when none does (row 0 is not examined); n_x - 1 for a grid without rows;
// -1 for NULL.
gint utl_dbl_grid_last_row_gt(const Utl_dbl_grid *g, double val);

// The first column holding an element above val: n_y when none (0 for a
// grid without columns); -1 for NULL.
gint utl_dbl_grid_first_col_gt(const Utl_dbl_grid *g, double val);

// Scanning columns n_y - 1 down to 1, the first holding an element above
// val; 0 when none does; n_y - 1 for a grid without columns; -1 for NULL.
gint utl_dbl_grid_last_col_gt(const Utl_dbl_grid *g, double val);

// TRUE when an element of row i (an absolute row index) exceeds val; FALSE
// for a row outside the grid and for a grid without columns.
gboolean utl_dbl_grid_row_is_gt(const Utl_dbl_grid *g, gint i, double val);

// TRUE when one of the n_x elements of column j (0 <= j < n_y, counted from
// the first column) exceeds val; FALSE for j outside.
gboolean utl_dbl_grid_col_is_gt(const Utl_dbl_grid *g, gint j, double val);

// The box of the elements above val, as the four searches above find it: a
// new array (g_free) of the first row, the first column, the last row minus
// the first row and the last column minus the first column.  When no
// element exceeds val the spans come out negative.  NULL for NULL.
gint32 *utl_dbl_grid_crop_box_gt(const Utl_dbl_grid *g, double val);

// A new grid (utl_grid_sub) holding the rows first_row .. last_row and
// columns first_col .. last_col of that box; NULL when no element exceeds
// val, and after the check "g" for NULL.
Utl_dbl_grid *utl_dbl_grid_trim_gt(const Utl_dbl_grid *g, double val);

#endif
