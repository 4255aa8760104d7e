// N-dimensional grids of doubles.
//
// An n-D grid is one zero-filled block of values with a length, a lower
// index (always 0) and a coordinate array per dimension.  The block holds the
// values with the LAST index fastest: element (i_0, ..., i_{n-1}) is at offset
// ((i_0 * size[1] + i_1) * size[2] + ...) + i_{n-1}.  The property files fill
// a three-dimensional grid (x columns, y columns, vertical rows) through its
// two-dimensional view and write it as the run-length-encoded double stream.
//
// utl_ndgrid_sub_to_id, utl_ndgrid_id_to_sub and utl_ndgrid_ind number the
// elements with the FIRST index fastest, which is not the storage order.
//
// A grid owns its block, except that a grid made by utl_grid_to_ndgrid shares
// the block of its 2-D grid, and the view made by utl_ndgrid_to_grid shares
// the block of its n-D grid.  Blocks come from g_malloc.
#ifndef UTL_NDGRID_H
#define UTL_NDGRID_H

#include <glib.h>
#include <stdio.h>

#include <type_traits>
#include <vector>

#include "utl_grid.h"

struct Utl_ndgrid {
  void *data = nullptr;                 // the value block
  gint64 n_dim = 0;                     // number of dimensions
  std::vector<gint64> size;             // n_dim lengths
  std::vector<gint64> low;              // n_dim lower indices, all 0
  std::vector<std::vector<double>> x;   // n_dim coordinate arrays of size[d] doubles
  gint64 el_size = 8;                   // bytes per element
};

namespace utl_ndgrid_detail {
Utl_ndgrid *malloc_sizes(gint64 n_dim, gint64 el_size, const gint64 *size, gint64 n_given);
double ind(const Utl_ndgrid *g, const gint64 *sub, gint64 n_given);
}  // namespace utl_ndgrid_detail

// utl_ndgrid_malloc(n_dim, el_size, size_0, size_1, ...): a new grid (caller's,
// utl_ndgrid_destroy) with zero-filled coordinate arrays and a zero-filled
// block of el_size times the product of the sizes (times 1 for no
// dimension).  Each size is taken as a signed 64-bit length.  NULL, after a
// report, when the count of sizes is not n_dim, a size is negative, el_size
// is below 1 or the block size overflows.
template <class... Sizes>
Utl_ndgrid *utl_ndgrid_malloc(gint64 n_dim, gint64 el_size, Sizes... sizes) {
  static_assert((std::is_integral_v<Sizes> && ...), "n-D grid sizes are integers");
  const gint64 s[] = {static_cast<gint64>(sizes)..., 0};
  return utl_ndgrid_detail::malloc_sizes(n_dim, el_size, s, (gint64)sizeof...(Sizes));
}

// Frees the coordinate arrays, the size and low arrays, the block when
// free_data is TRUE, and the record.  NULL does nothing.
void utl_ndgrid_destroy(Utl_ndgrid *g, gboolean free_data);

// Frees the block only.  NULL does nothing.
void utl_free_ndgrid_data(Utl_ndgrid *g);

// Frees the coordinate arrays, the size and low arrays, leaving the block and
// the record (which then has no dimension).  NULL does nothing.
void utl_free_ndgrid(Utl_ndgrid *g);

// Length and coordinate array (owned by the grid) of dimension dim; a
// dimension at or beyond n_dim is reported and gives 0 / NULL.
gint64 utl_ndgrid_n(const Utl_ndgrid *g, gint64 dim);
double *utl_ndgrid_x(const Utl_ndgrid *g, gint64 dim);

// The block (owned by the grid); NULL for a NULL grid.
double *utl_ndgrid_start(const Utl_ndgrid *g);

// Writes every value in block order as the run-length-encoded double stream;
// returns the bytes written.
gint utl_ndgrid_write(FILE *fp, const Utl_ndgrid *g);

// A new double grid viewing g's block as a table: as many columns as the
// last dimension is long, and a row per combination of the other dimensions
// after the leading ones of length 1 (1 by 1 when every length is 1).  View
// element (r, c) is block value r * columns + c.  The row coordinates take
// dimension 0's coordinates as far as there are rows; a one-dimensional grid
// gives one row at coordinate 0 whose column coordinates are dimension 0's.
// The caller destroys the view WITHOUT its data (utl_grid_destroy(view,
// FALSE)); the block stays with g.  NULL for a NULL grid or one whose
// elements are not doubles.
Utl_dbl_grid *utl_ndgrid_to_grid(const Utl_ndgrid *g);

// A new two-dimensional n-D grid sharing the 2-D grid's block, with copies
// of its row and column coordinates.  Destroy it without its data
// (utl_ndgrid_destroy(nd, FALSE)) while the 2-D grid lives.
Utl_ndgrid *utl_grid_to_ndgrid(const Utl_grid *grid);

// New dimensions for the same block: coordinate arrays of dimensions in both
// shapes keep their leading values, new ones are zero.  A shape with another
// element count is reported ("k_old == k_new") and g is left as it was.
// Returns g.
Utl_ndgrid *utl_reshape_ndgrid(Utl_ndgrid *g, const gint64 *new_size, gint64 new_n_dim);

// Linear number of the n-index tuple sub in a shape of n sizes, first index
// fastest.
gint64 utl_ndgrid_sub_to_id(const gint64 *size, const gint64 *sub, gint64 n);

// The inverse: a new array of n indices (g_free), NULL when n is below 1 or
// a length other than the last is not positive.
gint64 *utl_ndgrid_id_to_sub(const gint64 *size, gint64 id, gint64 n);

// utl_ndgrid_ind(g, i_0, i_1, ...): the value at block offset
// utl_ndgrid_sub_to_id(size, indices, n_dim); n_dim indices, each taken as
// signed 64-bit, no bounds checking.  A wrong count of indices is reported
// and gives NaN.
template <class... Indices>
double utl_ndgrid_ind(const Utl_ndgrid *g, Indices... indices) {
  static_assert((std::is_integral_v<Indices> && ...), "n-D grid indices are integers");
  const gint64 s[] = {static_cast<gint64>(indices)..., 0};
  return utl_ndgrid_detail::ind(g, s, (gint64)sizeof...(Indices));
}

#endif
