// Equation solvers, root finders, a random-swap minimiser, LU decomposition,
// fast Fourier transforms, one-based vectors and complex arithmetic.
//
// One-based routines (ludcmp, lubksb, four1, twofft, realft, utl_vector)
// number their elements from 1 as the classic formulations do, but every
// array is passed by the address of its first element: element k of a
// vector v is v[k-1], element (i, j) of a matrix a (an array of n row
// pointers, each to the first element of its row) is a[i-1][j-1].  No
// pointer before the start of an array is ever formed.  Complex data of the
// transforms are interleaved: element 2k-1 is the real part and element 2k
// the imaginary part of number k.
#ifndef UTL_NUM_SOLVE_H
#define UTL_NUM_SOLVE_H

#include <glib.h>

// A complex number passed by value: the real part, then the imaginary part.
struct Utl_complex {
  double re;
  double im;
};

// Solves the tridiagonal system a[i] u[i-1] + b[i] u[i] + c[i] u[i+1] = r[i],
// i = 0 .. n-1 (a[0] and c[n-1] not read), by the Thomas algorithm into u
// and returns u.  NULL, with u untouched, when a pivot is zero (b[0] == 0 or
// a later pivot exactly 0) or n < 1.
double *tridiag(const double *a, const double *b, const double *c, const double *r, double *u,
                int n);

// tridiag with the caller's scratch of 2 n doubles, for solvers that march
// through many systems and allocate nothing per system.  u may be r.
double *utl_tridiag_with_work(const double *a, const double *b, const double *c, const double *r,
                              double *u, int n, double *work);

// The same for complex systems.
Utl_complex *c_tridiag(const Utl_complex *a, const Utl_complex *b, const Utl_complex *c,
                       const Utl_complex *r, Utl_complex *u, int n);

// Function and derivative of rtsafe: *fx = f(x), *dfx = f'(x).
typedef void (*Utl_func_and_deriv)(double x, double *fx, double *dfx, gpointer data);

// A root of f within [x1, x2] to within xacc by Newton-Raphson safeguarded by
// bisection.  An end point where f is 0 is the root.  NaN with a warning
// when f does not change sign over the bracket (or is NaN at an end) or
// after 100 steps.
double rtsafe(Utl_func_and_deriv f, gpointer data, double x1, double x2, double xacc);

// How a root search ended.
typedef enum {
  UTL_ROOT_FOUND = 0,
  UTL_ROOT_NOT_BRACKETED = 1,  // f does not change sign over the bracket, or is NaN at an end
  UTL_ROOT_NOT_CONVERGED = 2,  // the step limit was reached
} Utl_root_status;

// The search of rtsafe with at most max_steps steps and without warnings:
// NaN, with *status (when given) saying why, where rtsafe would warn.
double utl_rtsafe_bounded(Utl_func_and_deriv f, gpointer data, double x1, double x2, double xacc,
                          int max_steps, Utl_root_status *status);

typedef double (*Utl_root_func)(double x, gpointer data);

// A root of f within [x1, x2] by bisection: the search stops when the step
// is below xacc or f is exactly 0.  An end point where f is 0 is the root.
// NaN when f has the same sign at both ends (or is NaN there) or after 40
// halvings.
double utl_bisection(Utl_root_func f, gpointer data, double x1, double x2, double xacc);

typedef double (*Utl_cost_func)(double *x, int n);

// Random-swap descent of the order of x: swaps two random elements and
// keeps the swap unless it raises the cost, until the cost is at most the
// target or after 3000 trials.  Draws from the run's generator (utl_rand.h).
// Returns x; n below 2 fails a check and leaves x alone.
double *anneal(double *x, int n, Utl_cost_func cost, double target);

// Writes the text and a newline on standard error and ends the program with
// status -1.
G_NORETURN void nrerror(const char *text);

// LU decomposition (Crout, implicit partial pivoting) in place of the n by n
// matrix a, one-based: indx[i-1] receives the row (1..n) swapped with row i,
// *d the parity of the interchanges (+1 or -1).  A row of zeros ends the
// program ("Singular matrix in routine ludcmp"); a zero pivot becomes 1e-20.
void ludcmp(double **a, gint64 n, gint64 *indx, double *d);

// Solves A x = b with the output of ludcmp; x replaces b (one-based).
void lubksb(double **a, gint64 n, const gint64 *indx, double *b);

// In-place FFT of nn complex numbers (2nn doubles, nn a power of two):
// isign 1 the transform sum_k data_k exp(2 pi i j k / nn), isign -1 the
// inverse without the factor 1/nn.  Other nn fail a check and change
// nothing.
void four1(double *data, gint64 nn, int isign);

// The FFTs of two real arrays of n (a power of two) by one complex FFT;
// fft1 and fft2 receive 2n doubles each, interleaved as four1's output.
void twofft(const double *data1, const double *data2, double *fft1, double *fft2, gint64 n);

// In-place FFT of n real values (n a power of two, at least 2): isign 1
// gives the positive-frequency half of the complex transform, with the
// real-valued first and last components in elements 1 and 2; isign -1
// inverts it, times n/2.
void realft(double *data, gint64 n, int isign);

// A zero-filled vector of elements nl..nh: element k is v[k - nl].  NULL when
// nh < nl.  Free with free_vector (or g_free).
double *utl_vector(gint64 nl, gint64 nh);
void free_vector(double *v, gint64 nl, gint64 nh);

// Complex arithmetic.
Utl_complex c_add(Utl_complex a, Utl_complex b);
Utl_complex c_sub(Utl_complex a, Utl_complex b);
Utl_complex c_mul(Utl_complex a, Utl_complex b);
Utl_complex c_complex(double re, double im);
Utl_complex c_conj(Utl_complex z);
Utl_complex c_rcmul(double x, Utl_complex a);
// a / b by Smith's method.
Utl_complex c_div(Utl_complex a, Utl_complex b);
// |z| without destructive overflow.
double c_abs(Utl_complex z);
// The principal square root.
Utl_complex c_sqrt(Utl_complex z);

#endif
