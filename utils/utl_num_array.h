// Changing the resolution and shape of double arrays: mass-conserving
// rebinning to a new bin size, averaging rebinning onto the bins of another
// abscissa, finite differences, gradients, running means, FFT convolution
// with Savitzky-Golay smoothing coefficients, and one step of 1-D diffusion.
//
// The arrays follow the conventions of utl_dbl_array.h: new arrays are
// zero-filled and belong to the caller (g_free).  Nothing here keeps state.
//
// Bins.  utl_dbl_array_rebin reads x[0..n-1] as n unit bins along an index
// axis (bin i covers [i, i+1) and holds the amount x[i], spread evenly); a
// bin size b, in units of the input bin, defines output bins [k b, (k+1) b).
// utl_rebin_dbl_array_bad_val reads each sample (x[j], y[j]) as a bin whose
// edges are the midpoints between neighbouring abscissae, the outer edges
// half a neighbouring spacing outside the first and last abscissa.
//
// One-based routines.  convlv and savgol number their elements from 1:
// element k is element k - 1 of the array the caller holds.  A response of
// odd length m is kept in wrap-around order: lag 0 first, lags 1 .. (m-1)/2
// next, lags -(m-1)/2 .. -1 last.
#ifndef UTL_NUM_ARRAY_H
#define UTL_NUM_ARRAY_H

#include <glib.h>

// ---- Rebinning ----

// The amounts of x rebinned into bins of size b: sums over bins when b > 1,
// shares of bins when b < 1, the total kept.  n_new = ceil(n / b) bins (the
// last covers what is left of the input); *n_out (when given) receives the
// length.  b equal to 1 within 1e-12 gives a copy of length n (*n_out = n,
// also for a NULL x).  Otherwise a NULL x gives NULL with *n_out untouched,
// and a b that is not a positive finite number, a length that does not fit
// a gint or an empty input gives NULL with *n_out = 0.  New array (g_free).
// utl_dbl_array_rebin takes the smaller form for b < 1 and the larger one
// otherwise; the two forms compute the same thing and differ only in the
// check they print ("bin_size <= 1." and "bin_size >= 1.").
double *utl_dbl_array_rebin(const double *x, gint64 n, gint *n_out, double b);
double *utl_dbl_array_rebin_smaller(const double *x, gint64 n, gint *n_out, double b);
double *utl_dbl_array_rebin_larger(const double *x, gint64 n, gint *n_out, double b);

// The length utl_dbl_array_rebin gives: 0 for a NULL x (or a b that is not a
// positive finite number), n for b equal to 1 within 1e-12, else
// ceil(n / b).
gint64 utl_dbl_array_rebin_len(const double *x, gint64 n, double b);

// Averages y(x) onto the bins of x_bin into y_bin (len_bin values); bins that
// meet no data keep bad_val, and an output bin that meets a single input bin
// takes that input value.  Both abscissae must increase strictly.  Fewer than
// two samples on either side leave every y_bin at bad_val.  A NULL y_bin
// fails the check "y_bin" and does nothing.
void utl_rebin_dbl_array_bad_val(const double *x, const double *y, gint64 len,
                                 const double *x_bin, double *y_bin, gint64 len_bin,
                                 double bad_val);

// utl_rebin_dbl_array_bad_val with NaN as the bad value.
void utl_rebin_dbl_array(const double *x, const double *y, gint64 len, const double *x_bin,
                         double *y_bin, gint64 len_bin);

// ---- Differences, gradients, running means ----

// The n-th forward differences of x into dest (len values; a new array when
// dest is NULL, g_free): dest[k] = the n-th difference that starts at
// x[k - n/2], so n = 2 gives x[k+1] - 2 x[k] + x[k-1]; the first n/2 and the
// last n - n/2 elements repeat the nearest computed value.  No division by
// a spacing.  n <= 0 (n < 0 also fails the check "n >= 0") copies x.  dest
// may be x.  An array of fewer than n + 1 values has no n-th difference:
// every element of dest is NaN.  NULL for a NULL x or len 0.  Returns dest.
double *utl_dbl_array_diff(double *dest, const double *x, gsize len, gint n);

// Centred differences (y[i+1] - y[i-1]) / (2 dx) with one-sided ends: a new
// array of n (g_free); NULL for n < 2 or a NULL y.
double *utl_dbl_array_gradient(const double *y, gsize n, double dx);

// In place: x[c] becomes the mean of the values x held at c - n_left ..
// c + n_right before the call, for every centre with a full window; the
// first n_left and the last n_right elements are divided by the window
// width instead.  Negative widths (which fail their checks) and widths both
// below 1 leave x alone.  Returns x.
double *utl_dbl_array_running_mean(double *x, gint64 len, gint n_left, gint n_right);

// ---- Convolution and smoothing ----

// The circular convolution of x with the response r (r_len odd, in
// wrap-around order) by FFT over N = the power of two at or above
// len + r_len.  A new array of 2N doubles (g_free) whose first N hold the
// result.  NULL when x or r is NULL, len or r_len is not positive, or
// r_len > len.
double *utl_dbl_array_conv(const double *x, gint64 len, const double *r, gint64 r_len);

// One-based FFT convolution (isign 1) or deconvolution (isign -1) of
// data[1..n] (n a power of two) with respns[1..m] (m odd, m <= n, in
// wrap-around order, stored in at least n elements, which are rearranged in
// place) into ans[1..n] (ans holds 2n elements).  Another isign, or a
// response that is zero at some frequency in a deconvolution, prints
// "No meaning for isign in convlv" or "Deconvolving at response zero in
// convlv" and ends the program with status -1.  An n that is not a power of
// two or an m outside 1..n fails a check and leaves every array alone.
void convlv(const double *data, gint64 n, double *respns, gint64 m, int isign, double *ans);

// The five-point moving average of x taken circularly, by FFT: a new array
// of 2n doubles (g_free) whose first n hold the result.  n must be a power
// of two of at least 8 (otherwise a check fails and the result is NULL).
double *utl_low_pass_filter(const double *x, gint64 n);

// Savitzky-Golay coefficients into c[1..np] in wrap-around order: the
// least-squares filter of a window of nl points left and nr right, a
// polynomial of order m, for the ld-th derivative (0: smoothing).  The
// checks "np >= nl + nr + 1", "nl >= 0", "nr >= 0", "ld <= m" and
// "nl + nr >= m" print and continue; an ld outside 0..m (or a negative m)
// leaves c cleared, and window positions that do not fit in np share the
// slots of their lag modulo np.
void savgol(double *c, int np, int nl, int nr, int ld, int m);

// ---- Diffusion ----

// One step of diffusion of x (n values, no flux through the ends, so the sum
// is kept) with alpha = K dt / dx^2, in place: method 0 implicit, 1
// explicit; any other method reports an unreachable branch and leaves x.
// Returns x (NULL for a NULL x).  Arrays shorter than 2 have no neighbours
// and stay as they are; an implicit system without a solution (a zero
// pivot, as for alpha = -1) leaves x as it was.
double *utl_dbl_array_diffuse(double *x, gint n, int method, double alpha);
double *utl_dbl_array_diffuse_explicit(double *x, gint n, double alpha);
double *utl_dbl_array_diffuse_implicit(double *x, gint n, double alpha);

#endif
