// Modified Bessel functions of order zero, the Kelvin function kei0 of the
// flexural subsidence kernel, and the machine constants of the complex
// Bessel routine behind kei0.
#ifndef UTL_NUM_BESSEL_H
#define UTL_NUM_BESSEL_H

#include <glib.h>

// I0(x) by the polynomial approximations of Abramowitz and Stegun 9.8.1 and
// 9.8.2 (relative error below 2e-7).
double bessel_i_0(double x);

// K0(x), x > 0, by Abramowitz and Stegun 9.8.5 and 9.8.6 (relative error
// below 2e-7).
double bessel_k_0(double x);

// kei0(x) = Im K0(x e^(i pi/4)) for x >= 0, to about 1e-13 of the size of
// K0 there; -pi/4 near 0.  K0 of the complex argument comes from the
// library's own routine (power series for |z| <= 2, a continued fraction up
// to |z| = 20, the asymptotic expansion beyond).  A negative or NaN x fails
// the check "x >= 0", is reported as "Illegal arguments." (message level)
// and gives NaN.
double utl_kei_0(double x);

// Machine constants of the complex Bessel routine: i1mach 9 (largest 64-bit
// integer), 14 (binary digits of a double), 15 and 16 (smallest and largest
// exponent); d1mach 1 (smallest normal double), 2 (largest double), 4
// (relative spacing 2^-52) and 5 (log10 of 2).  Any other index reports an
// unreachable branch and gives G_MININT64 or NaN.
gint64 i1mach_(const gint64 *i);
double d1mach_(const gint64 *i);

#endif
