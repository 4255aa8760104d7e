// Two-dimensional grids with movable lower index bounds.
//
// A grid is n_x rows by n_y columns of el_size-byte elements, with a row
// coordinate per row and a column coordinate per column.  The elements live
// in one zero-filled block laid out row after row; a grid with no rows or no
// columns has neither block nor row table.  Valid indices are i in
// [low_x, low_x + n_x) and j in [low_y, low_y + n_y): the suspended-sediment
// grids of a basin, for one, are indexed from (-n_x, -n_y).
//
// The row table handed out by utl_grid_data / utl_dbl_grid_data and the
// coordinate arrays handed out by utl_grid_x / utl_grid_y take absolute
// indices: table[i][j], x[i], y[j].  They are biased views of the grid's
// storage, recomputed whenever the bounds or the storage change, so they are
// valid until the next operation that resizes, reindexes, transposes or frees
// the grid.  Element accessors do no bounds checking.
//
// A grid owns its block unless it is destroyed without its data, which
// leaves the block to whoever else holds it (n-dimensional grids share
// blocks this way).  Blocks and row tables that a grid takes over from a
// caller must come from GLib's allocator (g_malloc / g_new); the grid frees
// them with g_free.
//
// Grid dump format (host byte order, no padding): n_x, n_y, el_size, low_x,
// low_y as signed 64-bit integers, then n_x row coordinates and n_y column
// coordinates as doubles, then the n_x * n_y * el_size bytes of the block.
#ifndef UTL_GRID_H
#define UTL_GRID_H

#include <glib.h>
#include <stdio.h>

#include <vector>

// An (i, j) cell index pair: i in the low 32 bits of the 64-bit word, j in
// the high 32 bits, whatever the host's byte order.
struct Utl_ind_2 {
#if G_BYTE_ORDER == G_LITTLE_ENDIAN
  gint32 i;
  gint32 j;
#else
  gint32 j;
  gint32 i;
#endif
};

struct Utl_grid {
  // Biased views (absolute indices); NULL when the array is absent.
  void **data = nullptr;  // row table: data[i] is the row pointer of row i
  double *x = nullptr;    // row coordinates: x[i]
  double *y = nullptr;    // column coordinates: y[j]
  gint64 low_x = 0;       // lowest valid row index
  gint64 low_y = 0;       // lowest valid column index
  gint64 n_x = 0;         // number of rows
  gint64 n_y = 0;         // number of columns
  gint64 el_size = 0;     // bytes per element

  // Storage behind the views.  `table` holds n_x row pointers (each biased
  // by low_y elements); `block` is the first element.  Both come from g_malloc.
  void **table = nullptr;
  void *block = nullptr;
  std::vector<double> x_coord;  // n_x row coordinates, from row low_x
  std::vector<double> y_coord;  // n_y column coordinates, from column low_y
};

// The typed forms: elements of 8-byte doubles and of 32-bit integers.
typedef Utl_grid Utl_dbl_grid;
typedef Utl_grid Utl_int_grid;

// Creation and shape.  Every new grid belongs to the caller
// (utl_grid_destroy).

// A grid with bounds (0, 0), a zero-filled block and zero-filled coordinate
// arrays; NULL when n_x or n_y is negative, el_size is below 1 or the block
// size overflows.
Utl_grid *utl_grid_malloc(gint64 n_x, gint64 n_y, gint64 el_size);

// utl_grid_malloc with row coordinates i * dx and column coordinates j * dy.
Utl_grid *utl_grid_malloc_uniform(gint64 n_x, gint64 n_y, gint64 el_size, double dx, double dy);

// Wraps a caller-made table of n_x row pointers, whose rows lie one after
// another in one g_malloc'd block of n_x * n_y doubles starting at rows[0],
// into a double grid with bounds (0, 0) and zero coordinates.  The grid takes
// over the table and the block.  NULL when n_x or n_y is negative, rows is
// NULL or its rows do not lie in one block (reported); the table then stays
// with the caller.
Utl_dbl_grid *utl_dbl_grid_new_set(gint n_x, gint n_y, double **rows);

// New dimensions; every value whose (i, j) lies inside both the old and the
// new shape stays at its (i, j), cells added are zero.  The lower bounds are
// kept.  Returns g (NULL for NULL).
Utl_grid *utl_grid_resize(Utl_grid *g, gint64 n_x, gint64 n_y);

// Appends one row after the last; copies n_y elements from src unless src is
// NULL.  Returns g.
Utl_grid *utl_grid_add_row(Utl_grid *g, const void *src);

// Appends one column after the last; copies the one element at src into the
// new cell of every row unless src is NULL.  Returns g.
Utl_grid *utl_grid_add_column(Utl_grid *g, const void *src);

// Moves the lower bounds; no element moves.  Returns g.
Utl_grid *utl_grid_reindex(Utl_grid *g, gint64 low_x, gint64 low_y);

// Row (column) coordinate of the k-th row (column) from the lowest set to
// x0 + k * dx.  Returns g.
Utl_grid *utl_grid_set_x_lin(Utl_grid *g, double x0, double dx);
Utl_grid *utl_grid_set_y_lin(Utl_grid *g, double y0, double dy);

// Frees the grid's block and row table and takes over the caller's table of
// n_x row pointers with its block (laid out as for utl_dbl_grid_new_set, as
// for bounds (0, 0)); bounds, sizes and coordinates stay.  A table whose rows
// do not lie in one block is reported and the grid keeps its own.  Returns g.
Utl_grid *utl_grid_set_data(Utl_grid *g, void **rows);

// Frees the grid's block and lays the rows out in the caller's g_malloc'd
// block of n_x * n_y elements, which the grid takes over.  Returns g.
Utl_grid *utl_grid_borrow_data(Utl_grid *g, void *block);

// Frees the row table and the coordinate arrays, and the block too when
// free_data is TRUE.  The record stays, as an empty grid with bounds (0, 0).
// NULL does nothing.
void utl_grid_free_data(Utl_grid *g, gboolean free_data);

// utl_grid_free_data, then the record.  Returns NULL; NULL does nothing.
Utl_grid *utl_grid_destroy(Utl_grid *g, gboolean free_data);

// Accessors (g not NULL).  Indices are absolute.
gint utl_grid_n_x(const Utl_grid *g);
gint utl_grid_n_y(const Utl_grid *g);
gint utl_grid_n_el(const Utl_grid *g);
gint64 utl_grid_el_size(const Utl_grid *g);
gint utl_grid_low_x(const Utl_grid *g);
gint utl_grid_low_y(const Utl_grid *g);
gint utl_grid_top_x(const Utl_grid *g);
gint utl_grid_top_y(const Utl_grid *g);
// Coordinate arrays taking absolute indices (owned by the grid).
double *utl_grid_x(const Utl_grid *g);
double *utl_grid_y(const Utl_grid *g);
// First row / column coordinate (owned by the grid), NULL when absent.
double *utl_grid_x_start(const Utl_grid *g);
double *utl_grid_y_start(const Utl_grid *g);
// The row table, table[i][j] with absolute indices (owned by the grid).
void **utl_grid_data(const Utl_grid *g);
double **utl_dbl_grid_data(const Utl_dbl_grid *g);
// The first element of the block (owned by the grid), NULL when absent.
void *utl_grid_data_start(const Utl_grid *g);
double *utl_dbl_grid_data_start(const Utl_dbl_grid *g);
// Row pointer of row i, indexed with absolute j.
void *utl_grid_row(const Utl_grid *g, gint64 i);
// Address of element (i, j).
void *utl_grid_loc(const Utl_grid *g, gint64 i, gint64 j);
double utl_dbl_grid_val(const Utl_dbl_grid *g, gint64 i, gint64 j);
void utl_dbl_grid_set_val(Utl_dbl_grid *g, gint64 i, gint64 j, double v);
gint32 utl_int_grid_val(const Utl_int_grid *g, gint64 i, gint64 j);
void utl_int_grid_set_val(Utl_int_grid *g, gint64 i, gint64 j, gint32 v);
gboolean utl_grid_is_in_domain(const Utl_grid *g, gint64 i, gint64 j);

// Linear cell ids: id = i * n_y + j (the column count comes first).  An id
// splits back with truncating division; n_y below 1 gives (-1, -1).
gint64 utl_grid_sub_to_id(gint64 n_y, gint64 i, gint64 j);
Utl_ind_2 utl_grid_id_to_sub(gint64 n_y, gint64 id);

Utl_ind_2 utl_ind_2_create(gint32 i, gint32 j);
gboolean utl_ind_2_cmp(Utl_ind_2 a, Utl_ind_2 b);
// Copies *src into dest, or into a new g_new0 pair when dest is NULL (the
// caller frees it with g_free).  Returns dest.
Utl_ind_2 *utl_ind_2_dup(const Utl_ind_2 *src, Utl_ind_2 *dest);

// Copies and comparisons.  None of the comparisons looks at the bounds.

// A new grid (caller's) holding copies of g's block and coordinates, with
// g's bounds.  NULL for NULL.
Utl_grid *utl_grid_dup(const Utl_grid *g);
// Copy src's block (and, for utl_grid_copy, its coordinates) into dest and
// give dest src's bounds.  Grids of different sizes are reported and dest is
// left as it was.  Both return dest.
Utl_grid *utl_grid_copy(Utl_grid *dest, const Utl_grid *src);
Utl_grid *utl_grid_copy_data(Utl_grid *dest, const Utl_grid *src);
// Equal n_x, n_y and el_size (FALSE when either grid is NULL).
gboolean utl_grid_is_same_size(const Utl_grid *a, const Utl_grid *b);
gboolean utl_grid_is_compatible(const Utl_grid *a, const Utl_grid *b);
// Same size and byte-equal blocks.
gboolean utl_grid_cmp_data(const Utl_grid *a, const Utl_grid *b);
// Equal n_x (n_y) and byte-equal row (column) coordinates.
gboolean utl_grid_cmp_x_data(const Utl_grid *a, const Utl_grid *b);
gboolean utl_grid_cmp_y_data(const Utl_grid *a, const Utl_grid *b);
// Same size, byte-equal blocks and coordinates.
gboolean utl_grid_cmp(const Utl_grid *a, const Utl_grid *b);
// Same size and, with eps > 0, every element pair within eps (a NaN
// difference is a mismatch; coordinates are not compared); with eps <= 0,
// utl_grid_cmp.
gboolean utl_dbl_grid_cmp(const Utl_dbl_grid *a, const Utl_dbl_grid *b, double eps);

// Transposes in place, any element size: element (i, j) moves to (j, i), the
// coordinate arrays are exchanged and so are the bounds.  The block keeps its
// address.  Returns g.
Utl_grid *utl_grid_transpose(Utl_grid *g);

// Prints every element with the printf format, row by row from the lowest,
// "\n" after each row; returns the characters printed (0 when g, fp or
// format is missing).
gint utl_dbl_grid_fprintf(FILE *fp, const char *format, const Utl_dbl_grid *g);

// Writes g in the grid dump format; returns the number of elements written
// by the last write (the block).
gint64 utl_grid_dump(FILE *fp, const Utl_grid *g);

// Reads one grid in the dump format from the stream's position.  A new grid
// (caller's), or NULL for a rejected header, a size that overflows, bounds
// outside 32-bit indices, or a stream that ends early.
Utl_grid *utl_grid_load(FILE *fp);

#endif
