// Special functions, interpolation and integration.
//
// Arrays are plain double arrays indexed from 0 with a separate length.
// Every function here may be called from several threads at once: the
// factorial table (0! .. 32!) and the log-factorial table (ln 0! .. ln 100!)
// are made once, on first use, and only read afterwards; qtrap and the
// Romberg integrators keep the running sum of their trapezoid stages per
// call, so an integrand may itself integrate; trapzd's running sum, which
// its stage 1 resets, is one per thread.
//
// Error-level messages of this module are logged in the default domain and
// end the program.
#ifndef UTL_NUM_SPECIAL_H
#define UTL_NUM_SPECIAL_H

#include <glib.h>

// The system's base-2 logarithm, log(x) / 0.6931471805599453; every base-2
// logarithm of the simulator (grain sizes in phi among them) uses it.
double utl_log2(double x);

// ln Gamma(x) for x > 0 (Lanczos, gamma = 5, six terms).
double utl_gamma_log(double x);

// Regularised incomplete gamma functions P(a, x) and Q(a, x) = 1 - P(a, x),
// for a > 0 and x >= 0 (checks print and continue).
double utl_gamma_p(double a, double x);
double utl_gamma_q(double a, double x);

// P(a, x) by its series into *gamser (meant for x < a + 1) and Q(a, x) by its
// continued fraction into *gammcf (meant for x > a + 1, also returned); both
// put ln Gamma(a) into *gln.  The series ends the program when 100 terms do
// not converge; the continued fraction warns and goes on.
void utl_gamma_series(double *gamser, double *gln, double a, double x);
double utl_gamma_cf(double *gammcf, double *gln, double a, double x);

// n!; NaN for n < 0.  Exact from the table up to 32!, by ln Gamma above.
double utl_factorial(gint64 n);

// ln n!; 0 for n <= 1 (n < 0 also fails the check "n >= 0").
double utl_factorial_log(gint64 n);

// The binomial coefficient n over k as a whole number in a double; 0 when k
// lies outside 0..n.
double utl_binomial_coef(gint64 n, gint64 k);

// The inverse error function: x with erf(x) = y; -inf and +inf at -1 and 1,
// NaN outside [-1, 1].
double utl_erf_inv(double y);

// The standard normal quantile z of the probability exp(log_p), that is
// ln Phi(z) = log_p, for any log_p <= 0 down to -1e300: to within a few
// units in the last place in both tails, where Phi itself underflows or
// rounds to 1.  0 gives +infinity, -infinity gives -infinity, a positive
// or NaN log_p NaN.
double utl_normal_quantile_of_log(double log_p);

// Linear interpolation of y(x) at every x_new into y_new; points outside
// [x[0], x[len-1]] (and NaN points) get bad_val, the end points themselves
// are inside.  The x must increase strictly (an error-level message
// otherwise); the x_new may come in any order.
void interpolate_bad_val(const double *x, const double *y, gint64 len, const double *x_new,
                         double *y_new, gint64 len_new, double bad_val);

// interpolate_bad_val with NaN as the bad value.
void interpolate(const double *x, const double *y, gint64 len, const double *x_new,
                 double *y_new, gint64 len_new);

// The value at x of the polynomial of degree n - 1 through the n points
// (xa, ya), by Neville's algorithm; *dy (when dy is given) receives the last
// correction as an error estimate, 0 for a single point.  NULL arrays fail
// the checks "xa" and "ya" and give NaN, as does n < 1.  Two equal
// abscissae end the program.
double poly_interpolate(const double *xa, const double *ya, gint64 n, double *dy, double x);

// p[j] = x^j for j < np: the basis of polynomial fits.
void poly_basis_funcs(double *p, gint64 np, double x);

// p[0] + p[1] x + ... + p[order] x^order by Horner's rule; p[0] for
// order < 1; NaN (after the check "p") for a NULL p.
double utl_poly_eval(const double *p, gint64 order, double x);

// The integrand of the integrators: f(x, data).
typedef double (*Utl_integrand)(double x, gpointer data);

// The n-th stage (n >= 1) of the extended trapezoidal rule on [a, b]: stage
// 1 is the two-point rule, stage n adds 2^(n-2) midpoints to the running sum
// of the earlier stages (the calling thread's), which it returns.
double trapzd(Utl_integrand f, double a, double b, gint64 n, gpointer data);

// Integral of f on [a, b] by trapezoid stages until two stages agree within
// 1e-5 relatively (or are both 0); after 20 stages an error-level message.
double qtrap(Utl_integrand f, gpointer data, double a, double b);

// Romberg integral of f on [a, b]: the trapezoid stages extrapolated to a
// zero step until the correction is within 1e-3 of the estimate (or both are
// 0); after 20 stages an error-level message.
double utl_integrate_with_data(Utl_integrand f, gpointer data, double a, double b);
double utl_integrate(Utl_integrand f, double a, double b);

#endif
