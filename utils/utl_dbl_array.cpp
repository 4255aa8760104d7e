/*
 * Works on plain arrays of doubles with a separate count: makes and copies them, reduces them to
 * sums or extremes, changes them in place, tests their order, fills them with even steps, and
 * prints or packs them. New double arrays come from one zeroing allocator, so callers release them
 * with g_free, and a count below 1 gives NULL. Minimum and maximum share one scan and the running
 * totals share one walk, each steered by a small function passed in. No state is kept between
 * calls.
 */
#include "utl_dbl_array.h"

#include <float.h>
#include <string.h>

#include <cmath>

#include "utl_error.h"
#include "utl_num.h"

namespace {

// Keeps the value that wins under keep, beginning from start. The comparisons passed in are
// strict, so the first of several equal extremes gives the index. When no value beats start (no
// values, or only NaN) the result is start itself and the index stays -1.
template <class Keep>
double scan_extreme(const double *x, gint64 n, double start, Keep keep, gint64 *index) {
  double best = start;
  if (index) *index = -1;
  for (gint64 i = 0; i < n; ++i)
    if (keep(x[i], best)) {
      best = x[i];
      if (index) *index = i;
    }
  return best;
}

bool smaller(double a, double b) { return a < b; }
bool larger(double a, double b) { return a > b; }

// Walks x from either end, handing step the accumulator by reference, the value, the number of
// values taken so far and a mark for the first one. Going backward, out[i] covers x[i] to x[n -
// 1]: for the sums of {1, 2, 3}, forward gives {1, 3, 6} and backward {6, 5, 3}.
template <class Step>
double *cumulative(const double *x, gint64 n, gboolean forward, Step step) {
  if (!x || n == 0) return NULL;
  double *out = utl_dbl_array_new(n);
  if (!out) return NULL;
  if (forward) {
    double acc = x[0];
    out[0] = step(acc, x[0], 1, true);
    for (gint64 i = 1; i < n; ++i) out[i] = step(acc, x[i], i + 1, false);
  } else {
    double acc = x[n - 1];
    out[n - 1] = step(acc, x[n - 1], 1, true);
    // The values from i to the end number n - i, which the running mean divides by.
    for (gint64 i = n - 2; i >= 0; --i) out[i] = step(acc, x[i], n - i, false);
  }
  return out;
}

// One block header integer or payload, written as one item; the bytes
// written count only when the write succeeded.
gint32 write_item(FILE *fp, const void *p, size_t size) {
  return fwrite(p, size, 1, fp) == 1 ? (gint32)size : 0;
}

// A block is the payload's size in bytes, the number of times the payload repeats, then the
// payload. Both header integers go out as they stand in memory, in the machine's byte order.
gint32 write_block(FILE *fp, gint32 byte_count, gint32 copies, const double *values) {
  gint32 n = write_item(fp, &byte_count, sizeof byte_count);
  n += write_item(fp, &copies, sizeof copies);
  n += write_item(fp, values, (size_t)byte_count);
  return n;
}

}  // namespace

// g_new0 ends the program when memory runs out, so NULL here means only that n is below 1.
double *utl_dbl_array_new(gint64 n) { return n < 1 ? NULL : g_new0(double, n); }

double *utl_dbl_array_new_set(gint64 n, double v) {
  return utl_dbl_array_set(utl_dbl_array_new(n), n, v);
}

double *utl_dbl_array_dup(const double *x, gint64 n) {
  if (!x || n < 1) return NULL;
  return utl_dbl_array_copy(NULL, x, n);
}

// Source and destination may overlap, because memmove is used. With neither a destination nor a
// source, the result is a new array of zeros.
double *utl_dbl_array_copy(double *dest, const double *src, gint64 n) {
  if (!dest) dest = utl_dbl_array_new(n);
  if (dest && src && n > 0) memmove(dest, src, (size_t)n * sizeof(double));
  return dest;
}

double *utl_dbl_array_set(double *x, gint64 n, double v) {
  if (!x) x = utl_dbl_array_new(n);
  for (gint64 i = 0; x && i < n; ++i) x[i] = v;
  return x;
}

// The stride counts doubles, not bytes: with stride 3, the values come from col[0], col[3], col[6]
// and so on, which is one column of a grid stored row by row with three columns.
double *utl_dbl_col_to_array(double *dest, const double *col, gint n, gint64 stride) {
  if (!dest) {
    if (n < 1) return NULL;
    dest = utl_dbl_array_new(n);
  }
  if (!col) return dest;
  for (gint i = 0; i < n; ++i) dest[i] = col[i * stride];
  return dest;
}

double *utl_dbl_array_to_col(double *col, const double *x, gint n, gint64 stride) {
  // The new block has room for whole rows, and the places between column values stay zero: n = 3
  // with stride 4 gives 12 doubles, with values at 0, 4 and 8.
  if (!col) col = utl_dbl_array_new((gint64)n * stride);
  if (!x || !col) return col;
  for (gint i = 0; i < n; ++i) col[i * stride] = x[i];
  return col;
}

double utl_dbl_array_sum(const double *x, gint64 n) {
  // NaN marks the lack of data, so an empty array can be told from one whose values add up to 0.
  if (!x || n == 0) return utl_nan();
  double sum = 0;
  for (gint64 i = 0; i < n; ++i) sum += x[i];
  return sum;
}

double utl_dbl_array_abs_sum(const double *x, gint64 n) {
  if (!x || n == 0) return utl_nan();
  double sum = 0;
  for (gint64 i = 0; i < n; ++i) sum += std::fabs(x[i]);
  return sum;
}

double utl_dbl_array_mean(const double *x, gsize n) {
  if (!x || n == 0) return utl_nan();
  return utl_dbl_array_sum(x, (gint64)n) / (double)n;
}

double utl_dbl_array_var(const double *x, gsize n) {
  utl_check_requirement_or_return_text(x != NULL, "x", utl_nan());
  if (n == 0) return utl_nan();
  const double m = utl_dbl_array_sum(x, (gint64)n) / (double)n;
  double sum = 0;
  for (gsize i = 0; i < n; ++i) sum += (x[i] - m) * (x[i] - m);
  // Divides by n, not n - 1: this is the variance of the whole population, so {1, 3} gives 1.
  return sum / (double)n;
}

double utl_dbl_array_min(const double *x, gint64 n) {
  utl_check_requirement_or_return_text(x != NULL, "x", DBL_MAX);
  return scan_extreme(x, n, DBL_MAX, smaller, NULL);
}

double utl_dbl_array_max(const double *x, gint64 n) {
  utl_check_requirement_or_return_text(x != NULL, "x", -DBL_MAX);
  return scan_extreme(x, n, -DBL_MAX, larger, NULL);
}

double utl_dbl_array_abs_max(const double *x, gint64 n) {
  utl_check_requirement_or_return_text(x != NULL, "x", -DBL_MAX);
  double best = -DBL_MAX;
  for (gint64 i = 0; i < n; ++i)
    if (std::fabs(x[i]) > best) best = std::fabs(x[i]);
  return best;
}

gint64 utl_dbl_array_min_ind(const double *x, gint64 n) {
  utl_check_requirement_or_return_text(x != NULL, "x", -1);
  // Left unset here because the scan writes -1 before it looks at a value.
  gint64 index;
  scan_extreme(x, n, DBL_MAX, smaller, &index);
  return index;
}

gint64 utl_dbl_array_max_ind(const double *x, gint64 n) {
  utl_check_requirement_or_return_text(x != NULL, "x", -1);
  gint64 index;
  scan_extreme(x, n, -DBL_MAX, larger, &index);
  return index;
}

double *utl_dbl_array_mult(double *x, gint64 n, double a) {
  utl_check_requirement_text(x != NULL, "x");
  // The check above only reports a NULL x and goes on, so the loop condition has to test x again.
  for (gint64 i = 0; x && i < n; ++i) x[i] *= a;
  return x;
}

double *utl_dbl_array_add_scalar(double *x, gint64 n, double a) {
  utl_check_requirement_text(x != NULL, "x");
  utl_check_requirement_or_return_text(n > 0, "n > 0", x);
  for (gint64 i = 0; x && i < n; ++i) x[i] += a;
  return x;
}

double *utl_dbl_array_add(double *dest, const double *src, gint64 n) {
  utl_check_requirement_text(dest != NULL, "dest");
  utl_check_requirement_text(src != NULL, "src");
  if (!dest || !src) return dest;
  for (gint64 i = 0; i < n; ++i) dest[i] = src[i] + dest[i];
  return dest;
}

double *utl_dbl_array_add_each(double *d, gint64 n, const double *s) {
  utl_check_requirement_text(d != NULL, "d");
  utl_check_requirement_or_return_text(s != NULL, "s", d);
  if (!d) return d;
  for (gint64 i = 0; i < n; ++i) d[i] = s[i] + d[i];
  return d;
}

double *utl_dbl_array_mult_each(double *x, gint64 n, const double *y) {
  utl_check_requirement_text(x != NULL, "x");
  utl_check_requirement_or_return_text(y != NULL, "y", x);
  if (!x) return x;
  for (gint64 i = 0; i < n; ++i) x[i] = y[i] * x[i];
  return x;
}

double *utl_dbl_array_fabs(double *x, gint64 n) {
  utl_check_requirement_or_return_text(x != NULL, "x", x);
  utl_check_requirement_or_return_text(n > 0, "n > 0", x);
  for (gint64 i = 0; i < n; ++i) x[i] = std::fabs(x[i]);
  return x;
}

double *utl_dbl_array_foreach(double *x, gint64 n, double (*f)(double)) {
  utl_check_requirement_text(x != NULL, "x");
  utl_check_requirement_text(n > 0, "n > 0");
  for (gint64 i = 0; x && f && i < n; ++i) x[i] = f(x[i]);
  return x;
}

double *utl_dbl_array_normalize(double *x, gint64 n) {
  utl_check_requirement_or_return_text(x != NULL, "x", NULL);
  if (n == 0) return x;
  const double s = utl_dbl_array_sum(x, n);
  // A sum within 1e-12 of zero leaves the values as they are, since dividing by it would blow them
  // up. A NaN sum fails the comparison too and changes nothing.
  if (std::fabs(s) > 1e-12) utl_dbl_array_mult(x, n, 1. / s);
  return x;
}

gboolean utl_dbl_array_cmp_ge(const double *x, const double *y, gint64 n) {
  if (n < 1) return TRUE;
  if (!x || !y || x == y) return FALSE;
  for (gint64 i = 0; i < n; ++i)
    if (!(x[i] >= y[i])) return FALSE;
  return TRUE;
}

gboolean utl_dbl_array_each_ge(const double *x, gint64 n, double v) {
  if (n < 1) return TRUE;
  if (!x) return FALSE;
  for (gint64 i = 0; i < n; ++i)
    if (!(x[i] >= v)) return FALSE;
  return TRUE;
}

gboolean utl_dbl_array_each_le(const double *x, gint64 n, double v) {
  if (n < 1) return TRUE;
  if (!x) return FALSE;
  for (gint64 i = 0; i < n; ++i)
    if (!(x[i] <= v)) return FALSE;
  return TRUE;
}

gboolean utl_dbl_array_is_monotonic_up(const double *x, gsize n) {
  // Comparing i + 1 with n, rather than i with n - 1, keeps an unsigned n of 0 from wrapping
  // round. Equal neighbours fail, so the rise must be strict.
  for (gsize i = 0; i + 1 < n; ++i)
    if (x[i] >= x[i + 1]) return FALSE;
  return TRUE;
}

gboolean utl_dbl_array_is_monotonic_down(const double *x, gsize n) {
  for (gsize i = 0; i + 1 < n; ++i)
    if (x[i] <= x[i + 1]) return FALSE;
  return TRUE;
}

gboolean utl_dbl_array_is_monotonic(const double *x, gint64 n) {
  utl_check_requirement_text(x != NULL, "x");
  utl_check_requirement_text(n > 0, "len > 0");
  if (!x || n < 1) return FALSE;
  if (n == 1) return TRUE;
  // The first pair chooses the direction that the rest must follow; an equal first pair is neither
  // and gives FALSE.
  if (x[1] > x[0]) return utl_dbl_array_is_monotonic_up(x, (gsize)n);
  if (x[1] < x[0]) return utl_dbl_array_is_monotonic_down(x, (gsize)n);
  return FALSE;
}

gboolean utl_dbl_array_compare(const double *x, const double *y, gint64 n, double eps) {
  // With a NULL on either side, the arrays match only when both are NULL.
  if (!x || !y) return x == y;
  for (gint64 i = 0; i < n; ++i)
    if (!utl_compare_dbl(x[i], y[i], eps)) return FALSE;
  return TRUE;
}

double *utl_linspace(double x1, double x2, gint64 n) {
  utl_check_requirement_text(!utl_compare_dbl(x1, x2, 1e-12), "!utl_compare_dbl(x1, x2, 1e-12)");
  utl_check_requirement_text(n > 1, "n > 1");
  double *x = utl_dbl_array_new(n);
  if (!x) return NULL;
  double d = n > 1 ? std::fabs(x2 - x1) / (double)(n - 1) : 0;
  // The step takes its sign here, so a falling range works too: from 1 to 0 with n = 5 the step is
  // -0.25. Each value adds the step to the one before, so the last may miss x2 by rounding.
  if (!(x2 > x1)) d = -d;
  x[0] = x1;
  for (gint64 i = 1; i < n; ++i) x[i] = x[i - 1] + d;
  return x;
}

// The bounds are powers of ten, not values: 0 to 2 with n = 3 gives 1, 10 and 100.
double *utl_logspace(double x1, double x2, gint n) {
  double *x = utl_linspace(x1, x2, n);
  for (gint i = 0; x && i < n; ++i) x[i] = pow(10., x[i]);
  return x;
}

double *utl_dbl_array_linspace(double *x, gint64 n, double x0, double dx) {
  utl_check_requirement_or_return_text(x != NULL, "x", NULL);
  utl_check_requirement_or_return_text(n >= 0, "n_x >= 0", NULL);
  // Each value is computed from its index, so rounding does not build up along the array as it
  // does with repeated adding.
  for (gint64 i = 0; i < n; ++i) x[i] = (double)i * dx + x0;
  return x;
}

void utl_dbl_array_grid(double *x, gsize n, double x0, double dx) {
  if (!x) return;
  x[0] = x0;
  for (gsize i = 1; i < n; ++i) x[i] = x[i - 1] + dx;
}

double *utl_uniform_array(double x1, double x2, double dx, int *n_out) {
  utl_check_requirement_text(n_out != NULL, "n");
  utl_check_requirement_text(x2 > x1, "x2 > x1");
  utl_check_requirement_text(dx > 0, "dx > 0");
  const double q = (x2 - x1) / dx;
  // The quotient is cut to a whole number and x2 itself is left out: 0 to 1 by 0.25 gives 4
  // values, ending at 0.75. The range test comes before the cast because converting a NaN or a
  // double too large for gint is undefined.
  const gint c = (q >= 1 && q < 2147483648.) ? (gint)q : 0;
  if (n_out) *n_out = c;
  if (c < 1) return NULL;
  double *x = utl_dbl_array_new(c);
  x[0] = x1;
  for (gint i = 1; i < c; ++i) x[i] = x[i - 1] + dx;
  return x;
}

gint *utl_id_array(gint i_0, gint i_1, int *n_out) {
  if (!utl_check_requirement_text(i_1 >= i_0, "i_1 >= i_0")) {
    if (n_out) *n_out = 0;
    return NULL;
  }
  // Both ends are included, and the difference is taken in 64 bits because it can exceed gint.
  // From 2 to 5 gives n = 4 and the list 2, 3, 4, 5, -1; the closing -1 is not counted in n_out.
  const gint64 n = (gint64)i_1 - i_0 + 1;
  gint *ids = g_new0(gint, n + 1);
  for (gint64 k = 0; k < n; ++k) ids[k] = (gint)(i_0 + k);
  ids[n] = -1;
  if (n_out) *n_out = (int)n;
  return ids;
}

double *utl_dbl_array_cum_sum_dir(const double *x, gint64 n, gboolean forward) {
  return cumulative(x, n, forward, [](double &acc, double v, gint64, bool first) {
    acc = first ? v : acc + v;
    return acc;
  });
}

double *utl_dbl_array_cum_mean_dir(const double *x, gint64 n, gboolean forward) {
  return cumulative(x, n, forward, [](double &acc, double v, gint64 count, bool first) {
    acc = first ? v : acc + v;
    return acc / (double)count;
  });
}

double *utl_dbl_array_cum_max_dir(const double *x, gint64 n, gboolean forward) {
  return cumulative(x, n, forward, [](double &acc, double v, gint64, bool first) {
    if (first || v > acc) acc = v;
    return acc;
  });
}

double *utl_dbl_array_cum_min_dir(const double *x, gint64 n, gboolean forward) {
  return cumulative(x, n, forward, [](double &acc, double v, gint64, bool first) {
    if (first || v < acc) acc = v;
    return acc;
  });
}

// Adds up the products without dividing by the total weight, so the result is a mean only when the
// weights sum to 1: {2, 4} with {0.25, 0.75} gives 3.5.
double utl_dbl_array_mean_weighted(const double *x, gint n, const double *w) {
  double sum = 0;
  for (gint i = 0; i < n; ++i) sum += x[i] * w[i];
  return sum;
}

gint64 utl_dbl_array_fprint(FILE *fp, const double *x, gint64 n) {
  utl_check_requirement_text(x != NULL, "x");
  utl_check_requirement_text(fp != NULL, "fp");
  if (!x || !fp || n < 1) return 0;
  gint64 last = 0;
  for (gint64 i = 0; i < n - 1; ++i) last = fprintf(fp, "%f ", x[i]);
  last = fprintf(fp, "%f\n", x[n - 1]);
  return last;
}

// Packs the array as blocks, turning equal neighbours into one value with a repeat count and other
// stretches into literal blocks written once. {1, 2, 3, 3} becomes a 16-byte block {1, 2} with
// count 1 and an 8-byte block {3} with count 2: 40 bytes with the headers. Returns the bytes of
// the items written successfully.
gint32 utl_dbl_array_write(FILE *fp, const double *x, gint n) {
  const gboolean fp_ok = utl_check_requirement_text(fp != NULL, "fp");
  const gboolean x_ok = utl_check_requirement_text(x != NULL, "x");
  if (!fp_ok || !x_ok) return 0;

  gint32 bytes = 0;
  gint i = 0;
  while (i < n) {
    // A last value standing alone also goes out as a run, of length 1; testing it first keeps x[i
    // + 1] inside the array.
    if (i == n - 1 || x[i] == x[i + 1]) {
      gint k = 1;
      while (i + k < n && x[i + k] == x[i]) ++k;
      bytes += write_block(fp, 8, k, x + i);
      i += k;
    } else {
      gint j = i + 1;
      while (j + 1 <= n - 1 && !(x[j] == x[j + 1])) ++j;
      // When the stretch stopped at an equal pair, x[j] begins the next run and is left out; when
      // it reached the end, everything left belongs to it. NaN never equals its neighbour, so NaNs
      // stay in literal stretches.
      const gint m = (j + 1 <= n - 1) ? j - i : n - i;
      bytes += write_block(fp, 8 * m, 1, x + i);
      i += m;
    }
  }
  return bytes;
}
