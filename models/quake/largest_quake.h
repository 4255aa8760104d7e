// The largest ground acceleration of a span of quakes.
//
// The acceleration of the largest quake of a 100-year period is taken as
// log-normal: ln a is normal of mean mu and standard deviation sigma.  Over
// a span of n such periods the largest acceleration is the largest of n
// independent draws of it, so its distribution function is
//
//   F(a) = Phi((ln a - mu) / sigma)^n,
//
// Phi the standard normal distribution function.  n need not be whole: a
// step of 10 years is n = 0.1, whose law is the 100-year law to the power
// 0.1, and most of its draws lie far down the lower tail of Phi (for
// n = 0.01 one draw in a thousand has Phi below 1e-300).  The draw
// therefore inverts F exactly, working with ln Phi throughout, instead of
// forming Phi or 2 Phi - 1 and losing the tail.
//
// Nothing here keeps state; the generator is the caller's.
#ifndef QUAKE_LARGEST_QUAKE_H
#define QUAKE_LARGEST_QUAKE_H

#include <glib.h>

// One draw of the largest of n log-normal deviates (n > 0, sigma >= 0):
// exp(mu + sigma z) with Phi(z) = u^(1/n), u uniform on (0, 1) from rand
// (GLib's process-wide generator when rand is NULL).  sigma = 0 gives
// exp(mu).  n <= 0 fails the requirement "n > 0" and gives 0.
double quake_largest_log_normal(GRand *rand, double mu, double sigma, double n);

// The standard normal quantile z of the probability exp(log_p), that is
// ln Phi(z) = log_p, for any log_p <= 0 down to -1e300: to within a few
// units in the last place in both tails.  0 gives +infinity, -infinity
// gives -infinity, a positive or NaN log_p NaN.
double quake_normal_quantile_of_log(double log_p);

#endif
