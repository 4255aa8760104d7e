// Numerics of the utility library: scalar helpers here; double arrays,
// special functions, interpolation and integration, fits, solvers and
// transforms, and Bessel functions in the headers included below.
#ifndef UTL_NUM_H
#define UTL_NUM_H

#include <glib.h>

#include "utl_dbl_array.h"
#include "utl_num_array.h"
#include "utl_num_bessel.h"
#include "utl_num_fit.h"
#include "utl_num_solve.h"
#include "utl_num_special.h"

// TRUE when |a-b| is within eps relative to both |a| and |b|.  0 equals only
// 0; a NaN compares unequal to everything.
gboolean utl_compare_dbl(double a, double b, double eps);

// a / b guarded against overflow (DBL_MAX) and underflow (0), for a
// non-negative numerator and denominator.
double utl_safe_dbl_division(double a, double b);

// A quiet NaN, the mark of a missing double.
double utl_nan(void);
gboolean utl_isnan(double x);

gboolean utl_is_even(int n);

// The nearest multiple of step, halves away from zero.
double utl_round(double x, double step);

// n times x/n rounded to the nearest whole number, halves away from zero.
int utl_round_to_int(double x, int n);

// The angle a (radians) brought into [-pi, pi).
double utl_reduce_angle(double a);

#endif
