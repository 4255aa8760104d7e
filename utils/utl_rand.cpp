/*
 * Draws random numbers from two families of sources: integer generators that step a caller's *seed
 * together with file-level tables, and GLib GRand streams, where NULL selects the stream shared by
 * the whole run. The other distributions mostly transform these uniforms by inverting a cumulative
 * distribution or by rejection. The tables and spare normals belong to the process, not to a seed
 * or stream, so callers that interleave draws change each other's sequences. To repeat a sequence,
 * restart the generator with a negative seed, or the run stream with utl_rand_set_run_seed.
 */
#include "utl_rand.h"

#include <string.h>

#include <cmath>

#include "utl_error.h"
#include "utl_num.h"
#include "utl_num_special.h"
#include "utl_units.h"

namespace {

constexpr int ntab = 32;
// Ceiling for the shuffled generators: 1 is never returned, so log(1 - u) stays finite in
// utl_powdev.
constexpr double rnmx = 1. - 1.2e-7;

// Minimal standard generator: x -> 16807 x mod (2^31 - 1), by Schrage's
// decomposition so that no product overflows 32 bits.
constexpr gint64 ia = 16807;
constexpr gint64 im = 2147483647;
constexpr double am = 1. / im;
constexpr gint64 iq = 127773;
constexpr gint64 ir = 2836;

// Needs s in 1 .. im - 1 and stays there. It works because im = ia * iq + ir: for s = 127773, k is
// 1, the difference is -2836, and adding im gives 2147480811 = 16807 * 127773.
gint64 minimal_standard_step(gint64 s) {
  const gint64 k = s / iq;
  s = ia * (s - k * iq) - ir * k;
  if (s < 0) s += im;
  return s;
}

// |s| without overflow for the most negative seed.
gint64 magnitude(gint64 s) { return s == G_MININT64 ? G_MAXINT64 : (s < 0 ? -s : s); }

// A state the 31-bit steps accept, 1 .. modulus - 1: 0 is a fixed point of
// the multiplicative step, so it becomes 1.
gint64 in_range(gint64 s, gint64 modulus) {
  if (s > 0 && s < modulus) return s;
  const gint64 r = magnitude(s) % modulus;
  return r == 0 ? 1 : r;
}

// The shuffle table of utl_ran1 and its last output.
gint64 ran1_iy = 0;
gint64 ran1_iv[ntab];

double ran1(gint64 *seed) {
  // Maps an output in 1 .. im - 1 to a slot 0 .. 31; the largest, 2147483646, still gives 31.
  constexpr gint64 ndiv = 1 + (im - 1) / ntab;  // 67108864
  if (*seed <= 0 || ran1_iy == 0) {
    *seed = in_range(*seed, im);
    // The first eight steps (j = 39 .. 32) are thrown away as warm-up, then slots 31 down to 0 are
    // filled.
    for (int j = ntab + 7; j >= 0; --j) {
      *seed = minimal_standard_step(*seed);
      if (j < ntab) ran1_iv[j] = *seed;
    }
    ran1_iy = ran1_iv[0];
  }
  *seed = minimal_standard_step(in_range(*seed, im));
  // The previous output, not the new state, picks the slot, which breaks up the serial order of
  // the states.
  const int j = (int)(ran1_iy / ndiv);
  ran1_iy = ran1_iv[j];
  ran1_iv[j] = *seed;
  const double temp = am * (double)ran1_iy;
  return temp > rnmx ? rnmx : temp;
}

// utl_ran2's second generator, shuffle table and last output.
gint64 ran2_idum2 = 123456789;
gint64 ran2_iy = 0;
gint64 ran2_iv[ntab];

// utl_ran3's table (entries 1..55 used), indices and initialised flag.
gint64 ran3_ma[56];
int ran3_inext = 0;
int ran3_inextp = 0;
bool ran3_ready = false;

gint64 ran4_key = 0;

// Starting at 0, it makes the first utl_reject call refill the ran1 table, which also shifts the
// sequence of other ran1 users.
gint64 reject_seed = 0;

bool gasdev_has_spare = false;
double gasdev_spare = 0;

// Kept in standard units, so the next call can apply its own mu and sigma.
bool normal_has_spare = false;
double normal_spare = 0;

// The result lies in [0, 1); callers that take its logarithm therefore redraw on 0.
double uniform(GRand *rand) { return g_rand_double(rand ? rand : utl_rand_run()); }

}  // namespace

double utl_ran0(gint64 *seed) {
  // The seed is stored masked between calls, so a caller may pass 0: it becomes 123459876 before
  // the step.
  constexpr gint64 mask = 123459876;
  *seed = in_range(*seed ^ mask, im);
  *seed = minimal_standard_step(*seed);
  const double ans = am * (double)*seed;
  *seed ^= mask;
  return ans;
}

double utl_ran1(gint64 *seed) { return ran1(seed); }

double utl_ran2(gint64 *seed) {
  constexpr gint64 im1 = 2147483563, im2 = 2147483399;
  constexpr double am1 = 1. / im1;
  constexpr gint64 imm1 = im1 - 1;
  constexpr gint64 ia1 = 40014, ia2 = 40692;
  constexpr gint64 iq1 = 53668, iq2 = 52774;
  constexpr gint64 ir1 = 12211, ir2 = 3791;
  constexpr gint64 ndiv = 1 + imm1 / ntab;  // 67108862

  if (*seed <= 0) {
    *seed = in_range(*seed, im1);
    ran2_idum2 = *seed;
    for (int j = ntab + 7; j >= 0; --j) {
      const gint64 k = *seed / iq1;
      *seed = ia1 * (*seed - k * iq1) - k * ir1;
      if (*seed < 0) *seed += im1;
      if (j < ntab) ran2_iv[j] = *seed;
    }
    ran2_iy = ran2_iv[0];
  }
  *seed = in_range(*seed, im1);
  gint64 k = *seed / iq1;
  *seed = ia1 * (*seed - k * iq1) - k * ir1;
  if (*seed < 0) *seed += im1;
  k = ran2_idum2 / iq2;
  ran2_idum2 = ia2 * (ran2_idum2 - k * iq2) - k * ir2;
  if (ran2_idum2 < 0) ran2_idum2 += im2;
  const int j = (int)(ran2_iy / ndiv);
  // Combines both generators by subtraction. A result below 1 wraps: 5 - 12 = -7 becomes
  // 2147483555, which keeps the next slot index within 0 .. 31.
  ran2_iy = ran2_iv[j] - ran2_idum2;
  ran2_iv[j] = *seed;
  if (ran2_iy < 1) ran2_iy += imm1;
  const double temp = am1 * (double)ran2_iy;
  return temp > rnmx ? rnmx : temp;
}

double utl_ran3(gint64 *seed) {
  constexpr gint64 mbig = 1000000000;
  constexpr gint64 mseed = 161803398;
  // Only the sign of *seed matters once the table is ready; the state lives in the table.
  if (*seed < 0 || !ran3_ready) {
    ran3_ready = true;
    gint64 mj = magnitude(mseed - magnitude(*seed)) % mbig;
    ran3_ma[55] = mj;
    gint64 mk = 1;
    for (int i = 1; i <= 54; ++i) {
      // 21 and 55 share no factor, so i = 1 .. 54 visits each of the slots 1 .. 54 once: 21, 42, 8
      // and so on.
      const int ii = (21 * i) % 55;
      ran3_ma[ii] = mk;
      mk = mj - mk;
      if (mk < 0) mk += mbig;
      mj = ran3_ma[ii];
    }
    // Warm up the table.
    for (int k = 1; k <= 4; ++k)
      for (int i = 1; i <= 55; ++i) {
        ran3_ma[i] -= ran3_ma[1 + (i + 30) % 55];
        if (ran3_ma[i] < 0) ran3_ma[i] += mbig;
      }
    // The first draw advances these to 1 and 32. Both wrap from 56 to 1, so their distance round
    // the table never changes.
    ran3_inext = 0;
    ran3_inextp = 31;
    *seed = 1;
  }
  if (++ran3_inext == 56) ran3_inext = 1;
  if (++ran3_inextp == 56) ran3_inextp = 1;
  gint64 mj = ran3_ma[ran3_inext] - ran3_ma[ran3_inextp];
  if (mj < 0) mj += mbig;
  ran3_ma[ran3_inext] = mj;
  return (double)mj * 1e-9;
}

void utl_psdes(guint32 *lword, guint32 *irword) {
  static const guint32 c1[4] = {0xbaa96887u, 0x1e17d32cu, 0x03bcdc3cu, 0x0f33d1b2u};
  static const guint32 c2[4] = {0x4b0f3b58u, 0xe874f0c3u, 0x6955c5a6u, 0x55a7ca46u};
  // Each round moves the right word to the left and mixes the old left word with a hash of the
  // right one, so distinct input pairs give distinct outputs. Unsigned wraparound is part of the
  // hash.
  for (int i = 0; i < 4; ++i) {
    const guint32 iswap = *irword;
    guint32 ia32 = iswap ^ c1[i];
    const guint32 itmpl = ia32 & 0xffff;
    const guint32 itmph = ia32 >> 16;
    const guint32 ib = itmpl * itmpl + ~(itmph * itmph);
    ia32 = (ib >> 16) | ((ib & 0xffff) << 16);
    *irword = *lword ^ ((ia32 ^ c2[i]) + itmpl * itmph);
    *lword = iswap;
  }
}

double utl_ran4(gint64 *seed) {
  // A negative seed sets the key and restarts the counter: -5 gives key 5, counter 1. Afterwards
  // *seed only counts calls, so setting it to i yields the i-th value directly.
  if (*seed < 0) {
    ran4_key = magnitude(*seed);
    *seed = 1;
  }
  guint32 irword = (guint32)*seed;
  guint32 lword = (guint32)ran4_key;
  utl_psdes(&lword, &irword);
  // The 23 low bits of the hash as the mantissa of a float in [1, 2).
  const guint32 bits = 0x3f800000u | (0x007fffffu & irword);
  // Copying the bytes avoids an aliasing violation. Low bits 0x400000 give 1.5, hence a result of
  // 0.5.
  float f;
  memcpy(&f, &bits, sizeof f);
  ++*seed;
  return (double)f - 1.;
}

double utl_expdev(gint64 *seed) {
  double u;
  do u = ran1(seed);
  while (u == 0);
  return -std::log(u);
}

double utl_gasdev(gint64 *seed) {
  // A restart must drop the spare, or the first value would come from the old sequence.
  if (*seed < 0) gasdev_has_spare = false;
  if (gasdev_has_spare) {
    gasdev_has_spare = false;
    return gasdev_spare;
  }
  double v1, v2, rsq;
  do {
    v1 = 2. * ran1(seed) - 1.;
    v2 = 2. * ran1(seed) - 1.;
    // Only points inside the unit circle are kept, and the centre is refused because log(0) and
    // the division would fail. One accepted point yields two independent normals.
    rsq = v1 * v1 + v2 * v2;
  } while (rsq >= 1. || rsq == 0);
  const double fac = std::sqrt(-2. * std::log(rsq) / rsq);
  gasdev_spare = v1 * fac;
  gasdev_has_spare = true;
  return v2 * fac;
}

double utl_cosdev(gint64 *seed) { return 2. * std::asin(ran1(seed)) / UTL_PI_12; }

// Requires g(x) >= f(x) everywhere and ginv to invert the cumulative integral of g. A candidate is
// kept with probability f(x) / g(x): for f = 0.5 and g = 2, when u2 <= 0.25.
double utl_reject(double (*f)(double), double (*g)(double), double (*ginv)(double)) {
  for (;;) {
    const double u1 = ran1(&reject_seed);
    const double u2 = ran1(&reject_seed);
    const double x = ginv(u1);
    if (u2 * g(x) <= f(x)) return x;
  }
}

// Inverts 1 - x^a for x between 0 and 1: x = 0.5 and u = 0.75 give 2.
double utl_powdev(gint64 *seed, double x) { return std::log(1. - utl_ran2(seed)) / std::log(x); }

double utl_maxpowdev(gint64 *seed, double a, double n) {
  double u;
  do u = utl_ran2(seed);
  while (u == 1);
  // The largest of n draws has its cumulative raised to the power n, so the root undoes it: n = 2
  // and u = 0.5625 continue as 0.75 in utl_powdev.
  return std::log(1. - std::pow(u, 1. / n)) / std::log(a);
}

double utl_rand_normal(GRand *rand, double mu, double sigma) {
  utl_check_requirement(sigma > 0);
  if (normal_has_spare) {
    normal_has_spare = false;
    return normal_spare * sigma + mu;
  }
  double a, b, r;
  do {
    const double u1 = uniform(rand);
    const double u2 = uniform(rand);
    a = 2. * u1 - 1.;
    b = 2. * u2 - 1.;
    r = a * a + b * b;
  } while (!(r > 0 && r < 1));
  const double f = std::sqrt(-2. * std::log(r) / r);
  normal_spare = a * f;
  normal_has_spare = true;
  return b * f * sigma + mu;
}

// Call this after reseeding a GRand directly, or the next normal may still be a leftover of the
// old sequence.
void utl_rand_normal_reset(void) { normal_has_spare = false; }

double utl_log_normal(GRand *rand, double mu, double sigma) {
  return std::exp(utl_rand_normal(rand, mu, sigma));
}

double utl_max_log_normal(GRand *rand, double mu, double sigma, double n) {
  if (!utl_check_requirement(n > 0)) return 0;
  double u;
  do u = uniform(rand);
  while (u == 0);
  // The quantile of u under F(a) = Phi((ln a - mu) / sigma)^n: ln Phi(z) =
  // ln u / n, solved in ln Phi so that the deep lower tail, where most
  // draws of a small n lie, is kept.
  const double z = utl_normal_quantile_of_log(std::log(u) / n);
  return sigma == 0 ? std::exp(mu) : std::exp(mu + sigma * z);
}

double utl_rand_exponential(GRand *rand, double mu) {
  double u;
  do u = uniform(rand);
  while (u == 0);
  return -mu * std::log(u);
}

// Solves (1 - exp(-x / mu))^n = u. With n = 2 and u = 0.25, e is 0.5 and the result 0.693 mu; e
// can round to 1 for large n, which is redrawn.
double utl_rand_max_exponential(GRand *rand, double mu, double n) {
  double e;
  do e = std::pow(uniform(rand), 1. / n);
  while (e == 1);
  return -mu * std::log(1. - e);
}

double utl_rand_weibull(GRand *rand, double eta, double beta) {
  double u;
  do u = uniform(rand);
  while (u == 0);
  // Here u is the upper tail, exp(-(x / eta)^beta): eta = 2, beta = 2 and -ln u = 4 give 4.
  return eta * std::pow(-std::log(u), 1. / beta);
}

double utl_rand_max_weibull(GRand *rand, double eta, double beta, double n) {
  double p;
  do p = std::pow(uniform(rand), 1. / n);
  while (p == 1);
  // For n < 1 p is tiny and -ln(1 - p) is taken by its series.
  const double y = n < 1 ? p * (1. + p / 2. * (1. + 0.6666667 * p)) : -std::log(1. - p);
  return eta * std::pow(y, 1. / beta);
}

double utl_rand_user(GRand *rand, const double *x, const double *cdf, gint64 len) {
  const double u = uniform(rand);
  double v = utl_nan();
  // The table is read inversely, with cdf as abscissa and x as ordinate.
  interpolate(cdf, x, len, &u, &v, 1);
  return v;
}

void utl_rand_set_run_seed(guint32 seed) {
  // Streams already made by utl_rand_new_from_run and the *seed generators keep their state.
  g_rand_set_seed(utl_rand_run(), seed);
  g_random_set_seed(seed);
  utl_rand_normal_reset();
}

// Callers must not free the result, since later draws use the same stream.
GRand *utl_rand_run(void) {
  // Made on first use, freed with the process.
  static GRand *const run = g_rand_new_with_seed(UTL_RAND_RUN_SEED);
  return run;
}

// Takes one draw from the run stream, so the new stream is repeatable but later run draws shift.
// The caller frees it with g_rand_free.
GRand *utl_rand_new_from_run(void) { return g_rand_new_with_seed(g_rand_int(utl_rand_run())); }

double utl_get_fuzzy_dbl(double lo, double hi) {
  return g_rand_double_range(utl_rand_run(), lo, hi);
}

// hi is excluded and must exceed lo: 3 and 6 give 3, 4 or 5.
gint32 utl_get_fuzzy_int(gint32 lo, gint32 hi) { return g_rand_int_range(utl_rand_run(), lo, hi); }

double utl_get_fuzzy_dbl_norm(double mu, double sigma) { return utl_rand_normal(NULL, mu, sigma); }

// mu and sigma describe the logarithm of the result, not the result itself.
double utl_get_fuzzy_dbl_log_norm(double mu, double sigma) {
  return std::exp(utl_rand_normal(NULL, mu, sigma));
}
