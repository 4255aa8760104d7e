// Least-squares fits: straight lines, general linear models by singular value
// decomposition, polynomials, and their coefficients of determination.
//
// Arrays are indexed from 0; matrices are row-pointer arrays such as those of
// utl_alloc_2 (utl_mem.h), addressed m[row][column].
#ifndef UTL_NUM_FIT_H
#define UTL_NUM_FIT_H

#include <glib.h>

// {intercept, slope} of the least-squares line through the n points.  NULL
// when x or y is NULL or n < 2.  Caller frees (g_free).
double *utl_linear_fit(const double *x, const double *y, gint64 n);

// Straight-line fit y = a + b x with the standard errors siga and sigb of a
// and b, the chi-square chi2 and the goodness of fit q.  With mwt non-zero
// every point weighs 1/sig[i]^2 and q is the incomplete gamma Q((ndata-2)/2,
// chi2/2) (1 for two points); with mwt zero sig is not read, q is 1 and the
// errors are scaled by the scatter sqrt(chi2/(ndata-2)).  NULL arrays, a
// NULL sig with mwt non-zero, or ndata < 2 fail a check and set every
// output to NaN.
void utl_fit(const double *x, const double *y, gint64 ndata, const double *sig, int mwt,
             double *a, double *b, double *siga, double *sigb, double *chi2, double *q);

// The order + 1 coefficients of the least-squares polynomial of the given
// order, constant term first (utl_svdfit with the powers of x as basis).  NULL when order >= n (too few
// points), order < 0 or an array is NULL.  Caller frees (g_free).
double *utl_poly_fit(const double *x, const double *y, gint64 n, gint64 order);

// Basis of a linear model: p[j] = f_j(x) for j < np.
typedef void (*Utl_basis_func)(double *p, gint64 np, double x);

// General linear least squares: the ma coefficients a of the model
// sum_j a_j f_j(x) fitted to (x, y) with standard deviations sig, by
// singular value decomposition; singular values below 1e-12 of the largest
// are taken as 0.  u (ndata by ma), v (ma by ma) and w (ma) are the
// caller's work arrays and receive the decomposition; *chisq receives the
// chi-square of the fit.  ndata must be at least ma.
void utl_svdfit(const double *x, const double *y, const double *sig, gint64 ndata, double *a,
                gint64 ma, double **u, double **v, double *w, double *chisq, Utl_basis_func f);

// Singular value decomposition A = U diag(w) V^T in place of the m by n
// matrix a (m >= n): a becomes U, w the n singular values (not sorted,
// none negative) and v the n by n matrix V.  A singular value that does not
// converge in 30 sweeps is logged as a warning and left as reached.
void utl_svdcmp(double **a, gint64 m, gint64 n, double *w, double **v);

// x = V diag(1/w) U^T b, with 1/w taken as 0 where w is 0: the least-squares
// solution of A x = b from the output of utl_svdcmp.
void utl_svbksb(double **u, const double *w, double **v, gint64 m, gint64 n, const double *b,
                double *x);

// sqrt(a^2 + b^2) without destructive overflow or underflow.
double utl_pythag(double a, double b);

// Model of utl_r_squared: its value at x.
typedef double (*Utl_model_func)(double x, gpointer data);

// Coefficient of determination 1 - SSE / (SSE + SSR) of the model f at the n
// points, SSE the squared misfit and SSR the squared spread of the model
// values about the mean of y.  NaN for n = 0 or a NULL array.
double utl_r_squared(const double *x, const double *y, gint64 n, Utl_model_func f,
                     gpointer data);

// The same for the polynomial p of the given order (constant first).
double utl_poly_r_squared(const double *x, const double *y, gint64 n, const double *p,
                          gint64 order);

#endif
