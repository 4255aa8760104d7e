// Random deviates.
//
// Two families.  The classic generators keep their state in process-wide
// statics and take a 64-bit seed by reference that every call advances; a
// negative (for some a non-positive) seed asks for re-initialisation.  Their
// uniform deviates never reach 1: results are capped at 1 - 1.2e-7.  The
// minimal-standard and combined generators work on 31-bit states: a state
// outside 1 .. modulus - 1 is first brought into that range by its
// magnitude modulo the modulus (0 counting as 1, a fixed point otherwise).
// utl_ran1, utl_expdev, utl_gasdev, utl_cosdev and utl_reject share one
// shuffle table.
//
// The second family draws from a GRand handed in by the caller (NULL: the
// run's generator, below).  utl_rand_normal keeps one spare deviate for the
// whole process, returned by the next call whatever generator it names.
//
// The run's generator.  Every draw of a simulation comes from a seeded
// generator, so that a run of the same inputs repeats exactly: a process
// with a seed of its own draws from a generator made from that seed, and
// everything else from one generator for the whole run, seeded with
// UTL_RAND_RUN_SEED until utl_rand_set_run_seed seeds it anew (the
// simulation program does so as a run is set up, from its initialization
// file).  The draws that name no generator (a NULL GRand here, the
// utl_get_fuzzy_ draws) take its next numbers, and every generator made
// without a seed of its own (utl_rand_new_from_run) is seeded by its next
// number: generators made in a fixed order get fixed seeds.
//
// Nothing here may be called from two threads at once.
#ifndef UTL_RAND_H
#define UTL_RAND_H

#include <glib.h>

// Park and Miller's minimal standard generator, the seed masked before and
// after each step; uniform in (0, 1).
double utl_ran0(gint64 *seed);

// The minimal standard generator behind a Bays-Durham shuffle of 32; a seed
// that is not positive (or the first call) restarts it from the seed's
// absolute value (1 for 0).
double utl_ran1(gint64 *seed);

// L'Ecuyer's combined generator behind a shuffle of 32; a seed that is not
// positive restarts it.
double utl_ran2(gint64 *seed);

// Knuth's subtractive generator; the first call or a negative seed restarts
// it and sets the seed to 1.  Uniform in [0, 1).
double utl_ran3(gint64 *seed);

// The pseudo-DES hash of the stored key and the seed as a uniform deviate
// in [0, 1); a negative seed stores its absolute value as the key and sets
// the seed to 1; every call advances the seed by one.
double utl_ran4(gint64 *seed);

// The four-round pseudo-DES hash of the two 32-bit words, in place.
void utl_psdes(guint32 *lword, guint32 *irword);

// Exponential deviate of unit mean from the utl_ran1 generator.
double utl_expdev(gint64 *seed);

// Standard normal deviate from the utl_ran1 generator by the polar method;
// every second call returns the spare of the call before.  A negative seed
// drops the spare with the generator's state.
double utl_gasdev(gint64 *seed);

// 2 asin(u) / pi with u from the utl_ran1 generator.
double utl_cosdev(gint64 *seed);

// A deviate of the density f by rejection under the envelope g, drawn as
// ginv(u) (ginv the inverse of g's cumulative distribution), from the
// utl_ran1 generator with this module's own seed.
double utl_reject(double (*f)(double), double (*g)(double), double (*ginv)(double));

// ln(1 - u) / ln x with u from utl_ran2.
double utl_powdev(gint64 *seed, double x);

// The largest of n deviates of utl_powdev with base a: ln(1 - u^(1/n)) /
// ln a, u from utl_ran2.
double utl_maxpowdev(gint64 *seed, double a, double n);

// Normal deviate of mean mu and standard deviation sigma (sigma > 0, a
// check that prints and continues) by the polar method.
double utl_rand_normal(GRand *rand, double mu, double sigma);

// Drops the spare deviate of utl_rand_normal, so that the next call draws.
void utl_rand_normal_reset(void);

// exp of a normal deviate of mean mu and standard deviation sigma.
double utl_log_normal(GRand *rand, double mu, double sigma);

// The largest of n log-normal deviates (ln a normal of mean mu and
// deviation sigma), n > 0 and not necessarily whole: one draw from
// F(a) = Phi((ln a - mu) / sigma)^n by inverting F exactly, one uniform
// deviate a draw.  For n below 1 most draws lie far down the lower tail
// of Phi (for n = 0.01 one in a thousand below Phi = 1e-300), which the
// inversion keeps.  sigma = 0 gives exp(mu); n <= 0 fails the requirement
// "n > 0" and gives 0.
double utl_max_log_normal(GRand *rand, double mu, double sigma, double n);

// Exponential deviate of mean mu, and the largest of n of them.
double utl_rand_exponential(GRand *rand, double mu);
double utl_rand_max_exponential(GRand *rand, double mu, double n);

// Weibull deviate of scale eta and shape beta, and the largest of n of them.
double utl_rand_weibull(GRand *rand, double eta, double beta);
double utl_rand_max_weibull(GRand *rand, double eta, double beta, double n);

// A deviate of the tabulated distribution whose cumulative probabilities at
// x are cdf (len points, cdf increasing): x interpolated at a uniform
// probability.  NaN for a probability below cdf[0].
double utl_rand_user(GRand *rand, const double *x, const double *cdf, gint64 len);

// The seed of the run's generator until utl_rand_set_run_seed gives one.
#define UTL_RAND_RUN_SEED 1u

// Seeds the run's generator anew, drops the spare deviate of
// utl_rand_normal and seeds GLib's global generator with the same seed, so
// that a draw from it repeats too.
void utl_rand_set_run_seed(guint32 seed);

// The run's generator (borrowed: never freed by the caller).
GRand *utl_rand_run(void);

// A new generator seeded by the next number of the run's generator: the
// generator of a value or a process that has no seed of its own.  Caller
// frees (g_rand_free).
GRand *utl_rand_new_from_run(void);

// Draws from the run's generator: uniform in [lo, hi), uniform integer in
// [lo, hi), normal, and log-normal.
double utl_get_fuzzy_dbl(double lo, double hi);
gint32 utl_get_fuzzy_int(gint32 lo, gint32 hi);
double utl_get_fuzzy_dbl_norm(double mu, double sigma);
double utl_get_fuzzy_dbl_log_norm(double mu, double sigma);

#endif
