// Double arrays: a pointer to n contiguous doubles and a separate length,
// with no header.  Arrays returned new are zero-filled, belong to the caller
// and are freed with g_free; the allocating operations return NULL for a
// length below 1.  In-place operations return the array they were given.
//
// The run-length-encoded double stream (utl_dbl_array_write) is a sequence of
// blocks {gint32 byte count, gint32 copy count, payload} in host byte order:
// a run {8, k, v} stands for v repeated k times, a literal block
// {8m, 1, m values} for m values in order.
#ifndef UTL_DBL_ARRAY_H
#define UTL_DBL_ARRAY_H

#include <glib.h>
#include <stdio.h>

// Allocation and copying.
double *utl_dbl_array_new(gint64 n);
double *utl_dbl_array_new_set(gint64 n, double v);
double *utl_dbl_array_dup(const double *x, gint64 n);
double *utl_dbl_array_copy(double *dest, const double *src, gint64 n);
double *utl_dbl_array_set(double *x, gint64 n, double v);
double *utl_dbl_col_to_array(double *dest, const double *col, gint n, gint64 stride);
double *utl_dbl_array_to_col(double *col, const double *x, gint n, gint64 stride);

// Reductions.  Sums and means of nothing are NaN; the extremes of nothing
// are DBL_MAX (min) and -DBL_MAX (max); NaN elements are passed over.
double utl_dbl_array_sum(const double *x, gint64 n);
double utl_dbl_array_abs_sum(const double *x, gint64 n);
double utl_dbl_array_mean(const double *x, gsize n);
double utl_dbl_array_var(const double *x, gsize n);
double utl_dbl_array_min(const double *x, gint64 n);
double utl_dbl_array_max(const double *x, gint64 n);
double utl_dbl_array_abs_max(const double *x, gint64 n);
gint64 utl_dbl_array_min_ind(const double *x, gint64 n);
gint64 utl_dbl_array_max_ind(const double *x, gint64 n);

// In-place arithmetic; each returns its first array.
double *utl_dbl_array_mult(double *x, gint64 n, double a);
double *utl_dbl_array_add_scalar(double *x, gint64 n, double a);
double *utl_dbl_array_add(double *dest, const double *src, gint64 n);
double *utl_dbl_array_add_each(double *d, gint64 n, const double *s);
double *utl_dbl_array_mult_each(double *x, gint64 n, const double *y);
double *utl_dbl_array_fabs(double *x, gint64 n);
double *utl_dbl_array_foreach(double *x, gint64 n, double (*f)(double));
double *utl_dbl_array_normalize(double *x, gint64 n);

// Element-wise tests.
gboolean utl_dbl_array_cmp_ge(const double *x, const double *y, gint64 n);
gboolean utl_dbl_array_each_ge(const double *x, gint64 n, double v);
gboolean utl_dbl_array_each_le(const double *x, gint64 n, double v);
gboolean utl_dbl_array_is_monotonic_up(const double *x, gsize n);
gboolean utl_dbl_array_is_monotonic_down(const double *x, gsize n);
gboolean utl_dbl_array_is_monotonic(const double *x, gint64 n);

// TRUE when x and y have the same length and every pair of elements agrees
// within eps relatively (utl_compare_dbl).  Two NULL arrays of any length
// agree; a NULL array and a non-NULL one do not.
gboolean utl_dbl_array_compare(const double *x, const double *y, gint64 n, double eps);

// Sequences.  Every result is new (g_free).
double *utl_linspace(double x1, double x2, gint64 n);
double *utl_logspace(double x1, double x2, gint n);
double *utl_dbl_array_linspace(double *x, gint64 n, double x0, double dx);
void utl_dbl_array_grid(double *x, gsize n, double x0, double dx);
double *utl_uniform_array(double x1, double x2, double dx, int *n_out);
gint *utl_id_array(gint i_0, gint i_1, int *n_out);

// Running sums, means and extremes; forward over x[0..i], backward over
// x[i..n-1].  New arrays (g_free); NULL when x is NULL or n is 0.
double *utl_dbl_array_cum_sum_dir(const double *x, gint64 n, gboolean forward);
double *utl_dbl_array_cum_mean_dir(const double *x, gint64 n, gboolean forward);
double *utl_dbl_array_cum_max_dir(const double *x, gint64 n, gboolean forward);
double *utl_dbl_array_cum_min_dir(const double *x, gint64 n, gboolean forward);

// Sum of x[i] * w[i] (the weights are expected to sum to one).
double utl_dbl_array_mean_weighted(const double *x, gint n, const double *w);

// Prints the values "%f" separated by blanks and ended by a newline.
gint64 utl_dbl_array_fprint(FILE *fp, const double *x, gint64 n);

// Writes x as the run-length-encoded double stream; returns the bytes written.
gint32 utl_dbl_array_write(FILE *fp, const double *x, gint n);

#endif
