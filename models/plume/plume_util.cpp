/*
 * Builds the model's multi-index arrays as pointer tables over one contiguous zeroed block, so a
 * whole array is freed by one call per level. The zero-based makers return plain pointers, while
 * the offset-indexed makers shift the row tables and the returned pointer by the lower bounds.
 * Their free functions undo that shift first, so they need the same lower bounds as the
 * allocation. The double makers use GLib allocators that end the program when memory runs out.
 */
#include "plume_util.h"

#include <cmath>
#include <cstdio>

#include "utl_error.h"

double **new_dmatrix(gint n_rows, gint n_cols) {
  // Both requirements are evaluated before the return, so a call with two bad counts reports both.
  const gboolean rows_ok = utl_check_requirement(n_rows > 0);
  const gboolean cols_ok = utl_check_requirement(n_cols > 0);
  if (!rows_ok || !cols_ok) return NULL;
  double **m = g_new(double *, n_rows);
  // The product is formed in gsize: 50000 rows of 50000 columns is 2.5e9 elements, more than a
  // gint can hold.
  m[0] = g_new0(double, (gsize)n_rows *(gsize)n_cols);
  for (gint i = 1; i < n_rows; ++i) m[i] = m[i - 1] + n_cols;
  return m;
}

double ***new_d3tensor(gint ni, gint nj, gint nk) {
  const gboolean i_ok = utl_check_requirement(ni > 0);
  const gboolean j_ok = utl_check_requirement(nj > 0);
  const gboolean k_ok = utl_check_requirement(nk > 0);
  if (!i_ok || !j_ok || !k_ok) return NULL;
  double ***t = g_new(double **, ni);
  t[0] = g_new(double *, (gsize)ni *(gsize)nj);
  t[0][0] = g_new0(double, (gsize)ni *(gsize)nj *(gsize)nk);
  for (gint i = 0; i < ni; ++i) {
    // t[0] is rewritten with its own value at i = 0, so the base that later rows are computed from
    // never moves.
    t[i] = t[0] + (gsize)i * (gsize)nj;
    for (gint j = 0; j < nj; ++j) t[i][j] = t[0][0] + ((gsize)i * (gsize)nj + (gsize)j) * (gsize)nk;
  }
  return t;
}

void free_dmatrix(double **m) {
  if (!m) return;
  // Row 0 owns the block, so m[0] must still be the pointer the allocator stored there.
  g_free(m[0]);
  g_free(m);
}

void free_d3tensor(double ***t) {
  if (!t) return;
  // Freed from the innermost level outward, since t[0][0] and t[0] are read through the tables
  // freed after them.
  g_free(t[0][0]);
  g_free(t[0]);
  g_free(t);
}

// The offset-indexed arrays keep their row tables and blocks biased by the
// lower bounds, so that m[nrl] is the first row and m[i][ncl] the first
// element of row i.

namespace {

gpointer try_alloc0(gsize n, gsize size, const char *failure) {
  gpointer p = g_try_malloc0_n(n, size);
  if (!p) g_log(NULL, G_LOG_LEVEL_ERROR, "%s", failure);
  return p;
}

}  // namespace

float **matrix(glong nrl, glong nrh, glong ncl, glong nch) {
  utl_check_requirement(nrh - nrl > 0);
  utl_check_requirement(nch - ncl > 0);
  const glong n_rows = nrh - nrl + 1, n_cols = nch - ncl + 1;
  if (n_rows < 1 || n_cols < 1) return NULL;

  auto **m = static_cast<float **>(
      try_alloc0((gsize)n_rows, sizeof(float *), "allocation failure 1 in matrix()"));
  auto *block = static_cast<float *>(
      try_alloc0((gsize)n_rows * (gsize)n_cols, sizeof(float), "allocation failure 2 in matrix()"));
  // With ncl = 2, nch = 4 there are 3 columns: row 1 holds block + 3 - 2, so its element [2] is
  // block[3].
  for (glong i = 0; i < n_rows; ++i) m[i] = block + i * n_cols - ncl;
  return m - nrl;
}

void free_matrix(float **m, glong nrl, glong, glong ncl, glong) {
  if (!m) return;
  g_free(m[nrl] + ncl);
  g_free(m + nrl);
}

float ***f3tensor(glong nrl, glong nrh, glong ncl, glong nch, glong ndl, glong ndh) {
  utl_check_requirement(nrh - nrl > 0);
  utl_check_requirement(nch - ncl > 0);
  utl_check_requirement(ndh - ndl > 0);
  const glong ni = nrh - nrl + 1, nj = nch - ncl + 1, nk = ndh - ndl + 1;
  if (ni < 1 || nj < 1 || nk < 1) return NULL;

  auto ***t = static_cast<float ***>(
      try_alloc0((gsize)ni, sizeof(float **), "allocation failure 1 in f3tensor()"));
  auto **rows = static_cast<float **>(
      try_alloc0((gsize)ni * (gsize)nj, sizeof(float *), "allocation failure 2 in f3tensor()"));
  auto *block = static_cast<float *>(try_alloc0((gsize)ni * (gsize)nj * (gsize)nk, sizeof(float),
                                                "allocation failure 3 in f3tensor()"));
  for (glong i = 0; i < ni; ++i) {
    t[i] = rows + i * nj - ncl;
    for (glong j = 0; j < nj; ++j) rows[i * nj + j] = block + (i * nj + j) * nk - ndl;
  }
  return t - nrl;
}

void free_f3tensor(float ***t, glong nrl, glong, glong ncl, glong, glong ndl, glong) {
  if (!t) return;
  g_free(t[nrl][ncl] + ndl);
  g_free(t[nrl] + ncl);
  g_free(t + nrl);
}

// The longest result, -2147483648, has 11 characters, which with the NUL makes the 12 bytes asked
// for.
gint itoa(gint value, char *text) { return std::sprintf(text, "%d", value); }

double plume_rounded(double v) {
  const double whole = std::trunc(v);
  return std::fmod(v, 1.0) > 0.5 ? whole + 1 : whole;
}
