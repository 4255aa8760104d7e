/*
 * Fills, combines, resamples, rotates, cuts and searches two-dimensional tables of doubles held as
 * one row-major block, where row r and column c from the first element sit at r * n_y + c.
 * Remeshing, interpolation and rebinning all run through resample_2, which applies a
 * one-dimensional kernel along the rows and then along the columns; they differ in the kernel and
 * in where the positions come from. The threshold searches build on each other: row and column
 * tests feed the first and last searches, these give the crop box, and the box drives the trim
 * through utl_grid_sub. Some functions take absolute indices, which start at low_x and low_y, and
 * others take offsets from 0, so check which one a callee expects before passing an index on.
 */
#include "utl_dbl_grid.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "utl_dbl_array.h"
#include "utl_error.h"
#include "utl_num.h"
#include "utl_num_array.h"
#include "utl_rand.h"

namespace {

gint64 n_el(const Utl_grid *g) { return g->n_x * g->n_y; }

// Start of the block whatever the lower bounds are, so loops over it use offsets from 0 and never
// add low_x or low_y.
double *first(const Utl_dbl_grid *g) { return utl_dbl_grid_data_start(g); }

// NaN compares unequal even to itself, so a NaN marker needs its own test. With an ordinary marker
// a NaN element is not bad and passes into the caller's result.
bool is_bad(double v, double bad) {
  return utl_isnan(bad) ? utl_isnan(v) : utl_compare_dbl(v, bad, 1e-12);
}

// The one-dimensional kernels of the two-dimensional resampling: both map
// y(x) of len points onto len_new new points.
typedef void (*Kernel)(const double *x, const double *y, gint64 len, const double *x_new,
                       double *y_new, gint64 len_new, double bad);

// Deals with an empty source itself, marking every new point bad, so that
// utl_rebin_dbl_array_bad_val is called only with at least one point.
void rebin_kernel(const double *x, const double *y, gint64 len, const double *x_new,
                  double *y_new, gint64 len_new, double bad) {
  if (len < 1) {
    std::fill(y_new, y_new + len_new, bad);
    return;
  }
  utl_rebin_dbl_array_bad_val(x, y, len, x_new, y_new, len_new, bad);
}

// Resamples the values of a source of n_x by n_y (block src, row positions
// src_x, column positions src_y) onto dest's coordinates: first along every
// source row onto dest's column coordinates, then along every column of
// that table onto dest's row coordinates.
void resample_2(const double *src, gint64 n_x, gint64 n_y, const double *src_x,
                const double *src_y, Utl_dbl_grid *dest, double bad, Kernel kernel) {
  // The table between the passes has the source's rows and dest's columns. Going from 4 by 6 to 3
  // by 5, the first pass makes 4 calls mapping 6 points to 5, and the second makes 5 calls mapping
  // 4 points to 3.
  const gint64 m_x = dest->n_x, m_y = dest->n_y;
  if (m_x < 1 || m_y < 1) return;
  const double *dest_x = utl_grid_x_start(dest);
  const double *dest_y = utl_grid_y_start(dest);

  std::vector<double> table((size_t)(n_x * m_y));
  // Source rows are contiguous, so the kernel reads them in place and writes straight into row k
  // of the table. Points it marks bad here enter the second pass as bad input.
  for (gint64 k = 0; k < n_x; ++k)
    kernel(src_y, src + k * n_y, n_y, dest_y, table.data() + k * m_y, m_y, bad);

  std::vector<double> column((size_t)n_x), out((size_t)m_x);
  double *d = first(dest);
  // Columns are strided by m_y while the kernels take contiguous arrays, hence the gather into
  // column and the scatter from out. Both buffers are reused for every q.
  for (gint64 q = 0; q < m_y; ++q) {
    for (gint64 k = 0; k < n_x; ++k) column[k] = table[k * m_y + q];
    kernel(src_x, column.data(), n_x, dest_x, out.data(), m_x, bad);
    for (gint64 p = 0; p < m_x; ++p) d[p * m_y + q] = out[p];
  }
}

// The positions of the rows (or columns) of a remeshed grid: n_new points
// from low stepping (n - 1) / (n_new - 1) over the source positions low ..
// low + n - 1.
std::vector<double> remesh_positions(gint64 low, gint64 n, gint64 n_new) {
  // Five source nodes onto three give a step of 4 / 2 = 2, that is offsets 0, 2 and 4. With n_new
  // equal to 0 the step is unused and the result is empty.
  double step = 1;
  if (n_new == 1)
    step = 0;  // one node: it samples the first source node
  else if (n_new > 1)
    step = (double)(n - 1) / (double)(n_new - 1);
  std::vector<double> pos((size_t)n_new);
  for (gint64 p = 0; p < n_new; ++p) pos[p] = (double)low + (double)p * step;
  // Rounding may carry the last node just past the last source node.
  const double last = (double)(low + n - 1);
  // A node beyond the last source position would count as outside the source and turn its whole
  // row or column bad. Scaling by 0.999999 moves a positive position inwards but a negative one
  // outwards, -10 becoming -9.99999, and the second test then falls back to the exact end.
  if (n_new > 0 && pos[n_new - 1] > last) {
    pos[n_new - 1] = 0.999999 * last;
    if (pos[n_new - 1] > last) pos[n_new - 1] = last;
  }
  return pos;
}

std::vector<double> index_positions(gint64 low, gint64 n) {
  std::vector<double> pos((size_t)n);
  for (gint64 k = 0; k < n; ++k) pos[k] = (double)(low + k);
  return pos;
}

// Shared body of add and subtract, with sign +1 or -1. Elements are paired by their place in the
// block, so the size check has to come before the loop reads g_2.
Utl_dbl_grid *add_scaled(Utl_dbl_grid *g_1, const Utl_dbl_grid *g_2, double sign) {
  if (!utl_check_requirement(g_1)) return NULL;
  if (!g_2) return g_1;
  if (!utl_check_requirement(utl_grid_is_compatible(g_1, g_2))) return g_1;
  double *a = first(g_1);
  const double *b = first(g_2);
  for (gint64 k = 0; k < n_el(g_1); ++k) a[k] += sign * b[k];
  return g_1;
}

}  // namespace

// ---- Writing ----

gint utl_dbl_grid_write(FILE *fp, const Utl_dbl_grid *g) {
  // An empty grid returns before the element size check, so it yields 0 without a report.
  if (!g || n_el(g) == 0) return 0;
  if (!utl_check_requirement(g->el_size == sizeof(double))) return 0;
  return utl_dbl_array_write(fp, first(g), (gint)n_el(g));
}

// ---- Arithmetic ----

Utl_dbl_grid *utl_dbl_grid_add(Utl_dbl_grid *g_1, const Utl_dbl_grid *g_2) {
  return add_scaled(g_1, g_2, 1.);
}

Utl_dbl_grid *utl_dbl_grid_subtract(Utl_dbl_grid *g_1, const Utl_dbl_grid *g_2) {
  return add_scaled(g_1, g_2, -1.);
}

Utl_dbl_grid *utl_dbl_grid_set(Utl_dbl_grid *g, double value) {
  if (g) std::fill(first(g), first(g) + n_el(g), value);
  return g;
}

Utl_dbl_grid *utl_dbl_grid_randomize(Utl_dbl_grid *g) {
  if (!g) return NULL;
  double *a = first(g);
  for (gint64 k = 0; k < n_el(g); ++k) a[k] = g_random_double();
  return g;
}

Utl_dbl_grid *utl_dbl_grid_scalar_mult(Utl_dbl_grid *g, double factor) {
  if (!utl_check_requirement(g)) return NULL;
  double *a = first(g);
  for (gint64 k = 0; k < n_el(g); ++k) a[k] *= factor;
  return g;
}

double utl_dbl_grid_sum_bad_val(const Utl_dbl_grid *g, double bad) {
  if (!utl_check_requirement(g)) return 0;
  const double *a = first(g);
  double sum = 0;
  for (gint64 k = 0; k < n_el(g); ++k)
    if (!is_bad(a[k], bad)) sum += a[k];
  return sum;
}

double utl_dbl_grid_sum(const Utl_dbl_grid *g) { return utl_dbl_grid_sum_bad_val(g, utl_nan()); }

// ---- Resampling and geometry ----

Utl_dbl_grid *utl_dbl_grid_rotate(Utl_dbl_grid *g, double angle, gint i_0, gint j_0,
                                  double *lost) {
  // Returning early also keeps values of magnitude up to 1e-12, which the full pass would drop.
  // Other whole turns, such as 2 pi, do go through the full pass.
  if (!g || utl_compare_dbl(angle, 0, 1e-12)) {
    if (lost) *lost = 0;
    return g;
  }
  // Contributions gather in a second grid because a target cell may not have been read yet. It
  // needs g's lower bounds, since the loops and the domain test use absolute indices, and it must
  // start at zero because values are added to it.
  Utl_dbl_grid *turned = utl_grid_malloc(g->n_x, g->n_y, sizeof(double));
  utl_grid_reindex(turned, g->low_x, g->low_y);

  double lost_sum = 0;
  for (gint64 i = g->low_x; i < g->low_x + g->n_x; ++i)
    for (gint64 j = g->low_y; j < g->low_y + g->n_y; ++j) {
      const double v = utl_dbl_grid_val(g, i, j);
      // Values dropped here are not counted in lost either, so the new sum plus lost can differ
      // from the old sum by these tiny amounts.
      if (std::fabs(v) <= 1e-12) continue;
      const double di = (double)(i - i_0), dj = (double)(j - j_0);
      const double r = std::sqrt(di * di + dj * dj);
      // A quarter turn takes the offset (1, 0) to r = 1 and t = pi / 2, so the value lands at
      // (i_0, j_0 + 1). Only the offset is rounded, not the absolute index, which keeps rounding
      // symmetric about the pivot.
      const double t = std::atan2(dj, di) + angle;
      const gint64 ti = i_0 + (gint64)std::round(r * std::cos(t));
      const gint64 tj = j_0 + (gint64)std::round(r * std::sin(t));
      // Several source cells can round to the same target, so values are added rather than
      // assigned; the total is kept, though some cells inside may receive nothing.
      if (utl_grid_is_in_domain(turned, ti, tj))
        utl_dbl_grid_set_val(turned, ti, tj, utl_dbl_grid_val(turned, ti, tj) + v);
      else
        lost_sum += v;
    }
  if (lost) *lost = lost_sum;
  // The result goes back into g's own storage, so the caller's pointer stays valid and the work
  // grid can be destroyed.
  utl_grid_copy_data(g, turned);
  utl_grid_destroy(turned, TRUE);
  return g;
}

Utl_dbl_grid *utl_dbl_grid_remesh(const Utl_dbl_grid *g, gint new_n_x, gint new_n_y) {
  if (!utl_check_requirement(g)) return NULL;
  // The duplicate keeps g's own coordinates, whereas a grid of a new size gets index positions as
  // its coordinates.
  if (new_n_x == g->n_x && new_n_y == g->n_y) return utl_grid_dup(g);
  Utl_dbl_grid *new_grid = utl_grid_malloc(new_n_x, new_n_y, sizeof(double));
  if (!utl_check_requirement(new_grid)) return NULL;
  utl_grid_reindex(new_grid, g->low_x, g->low_y);

  const std::vector<double> src_x = index_positions(g->low_x, g->n_x);
  const std::vector<double> src_y = index_positions(g->low_y, g->n_y);
  const std::vector<double> new_x = remesh_positions(g->low_x, g->n_x, new_n_x);
  const std::vector<double> new_y = remesh_positions(g->low_y, g->n_y, new_n_y);
  // Interpolating the source positions as a function of themselves yields the new positions, which
  // become the coordinates of new_grid. This must precede resample_2, which reads dest's
  // coordinates as its target points.
  if (new_n_x > 0)
    interpolate(src_x.data(), src_x.data(), g->n_x, new_x.data(), utl_grid_x_start(new_grid),
                new_n_x);
  if (new_n_y > 0)
    interpolate(src_y.data(), src_y.data(), g->n_y, new_y.data(), utl_grid_y_start(new_grid),
                new_n_y);

  resample_2(first(g), g->n_x, g->n_y, src_x.data(), src_y.data(), new_grid, utl_nan(),
             interpolate_bad_val);
  return new_grid;
}

Utl_dbl_grid *utl_dbl_grid_reduce(const Utl_dbl_grid *g, gint new_n_x, gint new_n_y) {
  // The size checks read g, so they are skipped for NULL and the remesh reports that case. Their
  // results are ignored on purpose: the remesh runs either way.
  if (g) {
    utl_check_requirement(new_n_x <= g->n_x);
    utl_check_requirement(new_n_y <= g->n_y);
  }
  return utl_dbl_grid_remesh(g, new_n_x, new_n_y);
}

Utl_dbl_grid *utl_dbl_grid_expand(const Utl_dbl_grid *g, gint new_n_x, gint new_n_y) {
  if (g) {
    utl_check_requirement(new_n_x >= g->n_x);
    utl_check_requirement(new_n_y >= g->n_y);
  }
  return utl_dbl_grid_remesh(g, new_n_x, new_n_y);
}

Utl_dbl_grid *interpolate_2_bad_val(const Utl_dbl_grid *source, Utl_dbl_grid *dest, double bad) {
  if (!source || !dest) return dest;
  resample_2(first(source), source->n_x, source->n_y, utl_grid_x_start(source),
             utl_grid_y_start(source), dest, bad, interpolate_bad_val);
  return dest;
}

Utl_dbl_grid *interpolate_2(const Utl_dbl_grid *source, Utl_dbl_grid *dest) {
  return interpolate_2_bad_val(source, dest, utl_nan());
}

Utl_dbl_grid *utl_dbl_grid_rebin_bad_val(const Utl_dbl_grid *source, Utl_dbl_grid *dest,
                                         double bad) {
  // Both checks run before the test, so two NULL grids are both reported instead of the first one
  // hiding the second.
  const bool have_source = utl_check_requirement(source);
  const bool have_dest = utl_check_requirement(dest);
  if (!have_source || !have_dest) return dest;
  resample_2(first(source), source->n_x, source->n_y, utl_grid_x_start(source),
             utl_grid_y_start(source), dest, bad, rebin_kernel);
  return dest;
}

Utl_dbl_grid *utl_dbl_grid_rebin(const Utl_dbl_grid *source, Utl_dbl_grid *dest) {
  return utl_dbl_grid_rebin_bad_val(source, dest, utl_nan());
}

Utl_grid *utl_grid_sub(const Utl_grid *g, gint i_0, gint j_0, gint n_i, gint n_j) {
  if (!utl_check_requirement(g)) return NULL;
  // Clips the half-open ranges in absolute indices; the sum is taken in 64 bits so that a large
  // i_0 + n_i cannot overflow gint. With rows 0 to 9, a request for 5 rows from -2 gives i_lo = 0
  // and i_hi = 3, so three rows remain.
  const gint64 i_lo = std::max<gint64>(i_0, g->low_x);
  const gint64 i_hi = std::min<gint64>((gint64)i_0 + n_i, g->low_x + g->n_x);
  const gint64 j_lo = std::max<gint64>(j_0, g->low_y);
  const gint64 j_hi = std::min<gint64>((gint64)j_0 + n_j, g->low_y + g->n_y);
  if (i_hi - i_lo < 1 || j_hi - j_lo < 1) return NULL;

  Utl_grid *sub = utl_grid_malloc(i_hi - i_lo, j_hi - j_lo, g->el_size);
  const size_t row_bytes = (size_t)(sub->n_y * g->el_size);
  for (gint64 r = 0; r < sub->n_x; ++r)
    memcpy(utl_grid_loc(sub, r, 0), utl_grid_loc(g, i_lo + r, j_lo), row_bytes);
  // The x and y pointers of g are indexed by absolute row and column, while the start pointers of
  // sub count from 0.
  const double *x = utl_grid_x(g), *y = utl_grid_y(g);
  double *sub_x = utl_grid_x_start(sub), *sub_y = utl_grid_y_start(sub);
  for (gint64 r = 0; r < sub->n_x; ++r) sub_x[r] = x[i_lo + r];
  for (gint64 c = 0; c < sub->n_y; ++c) sub_y[c] = y[j_lo + c];
  return sub;
}

Utl_dbl_grid *utl_dbl_grid_diff(const Utl_dbl_grid *g, gint n, gint dim) {
  if (!g) return NULL;
  Utl_dbl_grid *d = utl_grid_dup(g);
  double *a = first(d);
  // Rows are contiguous and are differenced in place on the duplicate, input and output being the
  // same array. Columns go through a buffer that is copied back afterwards.
  if (dim != 1) {
    for (gint64 r = 0; r < d->n_x; ++r)
      utl_dbl_array_diff(a + r * d->n_y, a + r * d->n_y, (gsize)d->n_y, n);
  } else {
    std::vector<double> column((size_t)d->n_x);
    for (gint64 c = 0; c < d->n_y; ++c) {
      for (gint64 r = 0; r < d->n_x; ++r) column[r] = a[r * d->n_y + c];
      utl_dbl_array_diff(column.data(), column.data(), (gsize)d->n_x, n);
      for (gint64 r = 0; r < d->n_x; ++r) a[r * d->n_y + c] = column[r];
    }
  }
  return d;
}

// ---- Iteration ----

void utl_grid_foreach(Utl_grid *g, GFunc func, gpointer user_data) {
  if (!g || !func) return;
  // The element type is unknown here, so addresses advance in bytes by el_size.
  char *p = static_cast<char *>(utl_grid_data_start(g));
  for (gint64 k = 0; k < n_el(g); ++k) func(p + k * g->el_size, user_data);
}

Utl_dbl_grid *utl_dbl_grid_populate(Utl_dbl_grid *g, Utl_dbl_grid_populate_func func,
                                    gpointer user_data) {
  constexpr int n_points = 100000;
  // An empty grid must stop here: it has no last cell for the index clamp below to fall back on.
  if (!g || !func || n_el(g) == 0) return g;
  const double lo_x = (double)g->low_x, hi_x = (double)(g->low_x + g->n_x);
  const double lo_y = (double)g->low_y, hi_y = (double)(g->low_y + g->n_y);
  for (int k = 0; k < n_points; ++k) {
    // Both numbers are drawn for each point, u before v, whether or not it is accepted; changing
    // that order changes the result for a given generator state.
    const double u = utl_get_fuzzy_dbl(lo_x, hi_x);
    const double v = utl_get_fuzzy_dbl(lo_y, hi_y);
    if (!func(u, v, user_data)) continue;
    // A draw rounded onto the upper end still belongs to the last cell.
    const gint64 i = std::min<gint64>((gint64)std::floor(u), g->low_x + g->n_x - 1);
    const gint64 j = std::min<gint64>((gint64)std::floor(v), g->low_y + g->n_y - 1);
    utl_dbl_grid_set_val(g, i, j, utl_dbl_grid_val(g, i, j) + 1);
  }
  // Each cell expects n_points / n_el draws, so this factor turns hits into a share of the cell.
  // On a 10 by 10 grid it is 0.001, and a fully covered cell with about 1000 hits ends near 1.
  // Anything already in the grid is scaled too.
  const double scale = (double)n_el(g) / (double)n_points;
  double *a = first(g);
  for (gint64 k = 0; k < n_el(g); ++k) a[k] *= scale;
  return g;
}

// ---- Paths ----

gint utl_grid_path_len(const gint64 *path) {
  gint n = 0;
  if (path)
    while (path[n] >= 0) ++n;
  return n;
}

gboolean utl_grid_path_is_same(const gint64 *a, const gint64 *b) {
  if (a == b) return TRUE;
  if (!a || !b) return FALSE;
  // The lengths must agree before the ids are compared, because std::equal reads n values from b
  // without looking for its end.
  const gint n = utl_grid_path_len(a);
  if (n != utl_grid_path_len(b)) return FALSE;
  return std::equal(a, a + n, b);
}

gint64 *utl_dbl_grid_line_ids(const Utl_dbl_grid *g, gint i_0, gint j_0, gint i_1, gint j_1) {
  if (!g || (i_0 == i_1 && j_0 == j_1)) return NULL;
  const gint64 ni = std::llabs((gint64)i_1 - i_0), nj = std::llabs((gint64)j_1 - j_0);
  const gint64 si = i_1 > i_0 ? 1 : -1, sj = j_1 > j_0 ? 1 : -1;
  // Room for the starting cell, one cell per side step, and the terminating -1.
  gint64 *path = g_new(gint64, ni + nj + 2);

  // Walk from cell to cell: the line leaves the current cell through its i
  // side at the parameter (ix + 1/2) / ni and through its j side at
  // (jx + 1/2) / nj; the earlier crossing decides the step.
  gint64 i = i_0, j = j_0, ix = 0, jx = 0;
  path[0] = utl_grid_sub_to_id(g->n_y, i, j);
  for (gint64 s = 1; s <= ni + nj; ++s) {
    // Compares the two crossing parameters multiplied out in integers, which keeps ties exact; a
    // tie steps along i. The tests on jx and ix stop either axis from overshooting. For ni = 2 and
    // nj = 1, 1 <= 2 steps i, 3 <= 2 fails and steps j, then jx == nj steps i, giving offsets
    // (0,0), (1,0), (1,1), (2,1).
    if (jx == nj || (ix < ni && (1 + 2 * ix) * nj <= (1 + 2 * jx) * ni)) {
      i += si;
      ++ix;
    } else {
      j += sj;
      ++jx;
    }
    path[s] = utl_grid_sub_to_id(g->n_y, i, j);
  }
  path[ni + nj + 1] = -1;
  return path;
}

// ---- Threshold searches ----

gboolean utl_dbl_grid_row_is_gt(const Utl_dbl_grid *g, gint i, double val) {
  if (!utl_check_requirement(g)) return FALSE;
  if (i < g->low_x || i >= g->low_x + g->n_x) return FALSE;
  const double *row = first(g) + (i - g->low_x) * g->n_y;
  // A NaN element never counts as greater, and an empty row gives false.
  return std::any_of(row, row + g->n_y, [val](double v) { return v > val; });
}

gboolean utl_dbl_grid_col_is_gt(const Utl_dbl_grid *g, gint j, double val) {
  if (!utl_check_requirement(g)) return FALSE;
  // Unlike the row test, j is an offset from the first column, so the column searches pass c
  // unshifted while the row searches add low_x.
  if (j < 0 || j >= g->n_y) return FALSE;
  const double *a = first(g);
  for (gint64 r = 0; r < g->n_x; ++r)
    if (a[r * g->n_y + j] > val) return TRUE;
  return FALSE;
}

gint utl_dbl_grid_first_row_gt(const Utl_dbl_grid *g, double val) {
  if (!g) return -1;
  for (gint r = 0; r < g->n_x; ++r)
    if (utl_dbl_grid_row_is_gt(g, (gint)g->low_x + r, val)) return r;
  return (gint)g->n_x;
}

gint utl_dbl_grid_last_row_gt(const Utl_dbl_grid *g, double val) {
  if (!g) return -1;
  if (g->n_x == 0) return -1;
  // Row 0 is the fallback and is not tested, so a result of 0 can mean a hit there or no hit at
  // all. Only the forward search tells the two apart, by returning n_x when there is none.
  for (gint r = (gint)g->n_x - 1; r >= 1; --r)
    if (utl_dbl_grid_row_is_gt(g, (gint)g->low_x + r, val)) return r;
  return 0;
}

gint utl_dbl_grid_first_col_gt(const Utl_dbl_grid *g, double val) {
  if (!g) return -1;
  for (gint c = 0; c < g->n_y; ++c)
    if (utl_dbl_grid_col_is_gt(g, c, val)) return c;
  return (gint)g->n_y;
}

gint utl_dbl_grid_last_col_gt(const Utl_dbl_grid *g, double val) {
  if (!g) return -1;
  if (g->n_y == 0) return -1;
  // Stops before column 0 for the same reason as the row search: 0 is returned either way.
  for (gint c = (gint)g->n_y - 1; c >= 1; --c)
    if (utl_dbl_grid_col_is_gt(g, c, val)) return c;
  return 0;
}

gint32 *utl_dbl_grid_crop_box_gt(const Utl_dbl_grid *g, double val) {
  if (!g) return NULL;
  const gint first_row = utl_dbl_grid_first_row_gt(g, val);
  const gint first_col = utl_dbl_grid_first_col_gt(g, val);
  gint32 *box = g_new(gint32, 4);
  box[0] = first_row;
  box[1] = first_col;
  // The spans are differences of inclusive indices, one less than the number of rows or columns.
  // With no element above val in a 4 by 3 grid the box is 4, 3, -4, -3.
  box[2] = utl_dbl_grid_last_row_gt(g, val) - first_row;
  box[3] = utl_dbl_grid_last_col_gt(g, val) - first_col;
  return box;
}

Utl_dbl_grid *utl_dbl_grid_trim_gt(const Utl_dbl_grid *g, double val) {
  if (!utl_check_requirement(g)) return NULL;
  gint32 *box = utl_dbl_grid_crop_box_gt(g, val);
  Utl_dbl_grid *trimmed = NULL;
  // The forward searches return the full size when nothing exceeds val, so this test detects an
  // empty box. Otherwise the offsets are shifted to absolute indices, and 1 turns each span into a
  // count: rows 2 to 5 give a span of 3 and 4 rows.
  if (box[0] < g->n_x && box[1] < g->n_y)
    trimmed = utl_grid_sub(g, (gint)g->low_x + box[0], (gint)g->low_y + box[1], box[2] + 1,
                           box[3] + 1);
  g_free(box);
  return trimmed;
}
