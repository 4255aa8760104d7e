/*
 * Creates, reshapes and converts grids of several dimensions whose elements lie in one block,
 * numbered with the first subscript running fastest. `size`, `low` and `x` hold one entry per
 * dimension and x[d] has size[d] coordinates, a match that creation and reshaping both establish.
 * Conversions to and from two-dimensional grids share the data block instead of copying it, so
 * whoever destroys a grid must know who owns its block.
 */
#include "utl_ndgrid.h"

#include <string.h>

#include <algorithm>

#include "utl_dbl_array.h"
#include "utl_error.h"
#include "utl_num.h"

namespace {

// Product of n lengths (1 for none); FALSE on overflow.
bool element_count(const gint64 *size, gint64 n, gint64 *count) {
  gint64 k = 1;
  for (gint64 d = 0; d < n; ++d)
    if (__builtin_mul_overflow(k, size[d], &k)) return false;
  *count = k;
  return true;
}

gint64 element_count(const Utl_ndgrid *g) {
  gint64 k = 1;
  // The result is not tested because malloc_sizes and utl_reshape_ndgrid refuse shapes whose count
  // overflows.
  element_count(g->size.data(), g->n_dim, &k);
  return k;
}

}  // namespace

namespace utl_ndgrid_detail {

Utl_ndgrid *malloc_sizes(gint64 n_dim, gint64 el_size, const gint64 *size, gint64 n_given) {
  utl_check_requirement_or_return_text(n_dim == n_given, "one size per dimension", NULL);
  utl_check_requirement_or_return(el_size >= 1, NULL);
  for (gint64 d = 0; d < n_dim; ++d)
    utl_check_requirement_or_return_text(size[d] >= 0, "size >= 0", NULL);
  gint64 count = 0, bytes = 0;
  // Tested before anything is allocated, so a refused shape leaves nothing to free. No dimensions
  // count as one element; a zero length leaves data NULL, which is what g_malloc0 returns for 0
  // bytes.
  utl_check_requirement_or_return_text(
      element_count(size, n_dim, &count) && !__builtin_mul_overflow(count, el_size, &bytes),
      "block size fits memory", NULL);

  Utl_ndgrid *g = new Utl_ndgrid;
  g->n_dim = n_dim;
  g->el_size = el_size;
  g->size.assign(size, size + n_dim);
  g->low.assign((size_t)n_dim, 0);
  for (gint64 d = 0; d < n_dim; ++d) g->x.emplace_back((size_t)size[d], 0.);
  g->data = g_malloc0((gsize)bytes);
  return g;
}

double ind(const Utl_ndgrid *g, const gint64 *sub, gint64 n_given) {
  utl_check_requirement_or_return_text(g != NULL, "g", utl_nan());
  utl_check_requirement_or_return_text(n_given == g->n_dim, "one index per dimension", utl_nan());
  // The caller must supply a grid of doubles and subscripts within the sizes.
  const gint64 id = utl_ndgrid_sub_to_id(g->size.data(), sub, g->n_dim);
  return static_cast<const double *>(g->data)[id];
}

}  // namespace utl_ndgrid_detail

void utl_ndgrid_destroy(Utl_ndgrid *g, gboolean free_data) {
  if (!g) return;
  // Pass FALSE when the block belongs to another object, as after utl_grid_to_ndgrid.
  if (free_data) g_free(g->data);
  delete g;
}

void utl_free_ndgrid_data(Utl_ndgrid *g) {
  if (!g) return;
  g_free(g->data);
  // Cleared so that a later utl_ndgrid_destroy with free_data set does not free the block twice.
  g->data = nullptr;
}

void utl_free_ndgrid(Utl_ndgrid *g) {
  if (!g) return;
  // Empties the vectors but frees neither the data block nor g, which still needs
  // utl_ndgrid_destroy.
  g->x = {};
  g->size = {};
  g->low = {};
  g->n_dim = 0;
}

gint64 utl_ndgrid_n(const Utl_ndgrid *g, gint64 dim) {
  utl_check_requirement_or_return_text(g && dim >= 0 && dim < g->n_dim, "dim < g->n_dim", 0);
  return g->size[(size_t)dim];
}

double *utl_ndgrid_x(const Utl_ndgrid *g, gint64 dim) {
  utl_check_requirement_or_return_text(g && dim >= 0 && dim < g->n_dim, "dim < g->n_dim", NULL);
  // Gives writable access to the grid's own vector; a reshape may resize it and invalidate the
  // pointer.
  return const_cast<double *>(g->x[(size_t)dim].data());
}

double *utl_ndgrid_start(const Utl_ndgrid *g) {
  return g ? static_cast<double *>(g->data) : NULL;
}

gint utl_ndgrid_write(FILE *fp, const Utl_ndgrid *g) {
  utl_check_requirement_or_return_text(g != NULL, "g", 0);
  utl_check_requirement_or_return_text(g->el_size == sizeof(double), "g->el_size == 8", 0);
  const gint64 count = element_count(g);
  utl_check_requirement_or_return_text(count <= G_MAXINT, "count <= G_MAXINT", 0);
  return utl_dbl_array_write(fp, static_cast<const double *>(g->data), (gint)count);
}

Utl_dbl_grid *utl_ndgrid_to_grid(const Utl_ndgrid *g) {
  utl_check_requirement_or_return_text(g != NULL, "g", NULL);
  utl_check_requirement_or_return_text(g->el_size == sizeof(double), "g->el_size == 8", NULL);
  const gint64 n = g->n_dim;
  gint64 f = 0;
  while (f < n && g->size[(size_t)f] == 1) ++f;

  gint64 rows = 1, cols = 1;
  // f has skipped the leading dimensions of length 1. The last dimension gives the columns, and
  // those before it multiply into rows: sizes 1, 3, 4, 5 give 12 rows by 5 columns, and all ones
  // give 1 by 1.
  if (f < n) {
    cols = g->size[(size_t)(n - 1)];
    for (gint64 d = f; d < n - 1; ++d) rows *= g->size[(size_t)d];
  }
  Utl_dbl_grid *view = utl_grid_malloc(rows, cols, sizeof(double));
  if (!view) return NULL;
  // The view uses g's block, so that block must outlive it.
  utl_grid_borrow_data(view, g->data);

  if (n == 1 && g->size[0] > 1) {
    // One dimension runs along the columns of the one row.
    std::copy(g->x[0].begin(), g->x[0].end(), view->y_coord.begin());
  } else if (n > 0) {
    // Merged dimensions make the lengths differ: sizes 2, 3, 4 give 6 rows but 2 coordinates, so
    // the shorter length bounds the copy.
    const size_t k = std::min(g->x[0].size(), view->x_coord.size());
    std::copy_n(g->x[0].begin(), k, view->x_coord.begin());
  }
  return view;
}

Utl_ndgrid *utl_grid_to_ndgrid(const Utl_grid *grid) {
  utl_check_requirement_or_return_text(grid != NULL, "grid", NULL);
  Utl_ndgrid *g = new Utl_ndgrid;
  g->n_dim = 2;
  g->el_size = grid->el_size;
  g->size = {grid->n_x, grid->n_y};
  g->low = {0, 0};
  g->x.push_back(grid->x_coord);
  g->x.push_back(grid->y_coord);
  // Fills with zeros where the source has fewer coordinates than its size.
  g->x[0].resize((size_t)grid->n_x, 0.);
  g->x[1].resize((size_t)grid->n_y, 0.);
  g->data = utl_grid_data_start(grid);
  return g;
}

Utl_ndgrid *utl_reshape_ndgrid(Utl_ndgrid *g, const gint64 *new_size, gint64 new_n_dim) {
  utl_check_requirement_or_return_text(g != NULL, "g", g);
  utl_check_requirement_or_return_text(new_n_dim >= 0 && (new_size || new_n_dim == 0),
                                       "new_size", g);
  gint64 k_new = 0;
  const gint64 k_old = element_count(g);
  for (gint64 d = 0; d < new_n_dim; ++d)
    utl_check_requirement_or_return_text(new_size[d] >= 0, "new_size >= 0", g);
  // No real count is -1, so an overflowing shape is refused below. A refusal returns g unchanged,
  // so the return value does not tell it from success.
  if (!element_count(new_size, new_n_dim, &k_new)) k_new = -1;
  // The block keeps its values: only a shape of the same count may take it.
  utl_check_requirement_or_return(k_old == k_new, g);

  g->x.resize((size_t)new_n_dim);
  // Coordinates survive by position: going from 2 by 6 to 3 by 4 appends a 0 to the first vector
  // and cuts the second to its first 4.
  for (gint64 d = 0; d < new_n_dim; ++d) g->x[(size_t)d].resize((size_t)new_size[d], 0.);
  g->size.assign(new_size, new_size + new_n_dim);
  g->low.assign((size_t)new_n_dim, 0);
  g->n_dim = new_n_dim;
  return g;
}

gint64 utl_ndgrid_sub_to_id(const gint64 *size, const gint64 *sub, gint64 n) {
  gint64 id = 0, stride = 1;
  for (gint64 k = 0; k < n; ++k) {
    // With sizes 2, 3, 4 the strides are 1, 2, 6, so subscripts 1, 2, 3 give 1 + 4 + 18 = 23.
    id += sub[k] * stride;
    stride *= size[k];
  }
  return id;
}

gint64 *utl_ndgrid_id_to_sub(const gint64 *size, gint64 id, gint64 n) {
  if (n < 1) return NULL;
  std::vector<gint64> stride((size_t)n, 1);
  for (gint64 k = 1; k < n; ++k) {
    // The strides are divisors below, so a zero length must be refused first.
    utl_check_requirement_or_return_text(size[k - 1] > 0, "size[k] > 0", NULL);
    stride[(size_t)k] = stride[(size_t)(k - 1)] * size[k - 1];
  }
  gint64 *sub = g_new0(gint64, n);
  // Undoes utl_ndgrid_sub_to_id, largest stride first: 23 / 6 = 3 rest 5, 5 / 2 = 2 rest 1, which
  // gives back 1, 2, 3. The caller releases the array with g_free.
  for (gint64 k = n - 1; k >= 0; --k) {
    sub[k] = id / stride[(size_t)k];
    id %= stride[(size_t)k];
  }
  return sub;
}
