/*
 * Solves tridiagonal and dense linear systems, finds bracketed roots, lowers a cost by random
 * exchanges, computes Fourier transforms of power-of-two length and supplies the complex
 * arithmetic these need. The dense solver and the transforms take ordinary zero-based arrays but
 * compute with one-based element numbers through small views. lubksb works only on the factors and
 * row record left by ludcmp, while twofft and realft pack real data into complex form, let four1
 * transform it and untangle the result by symmetry. Results are written to the caller's arrays,
 * and the routines keep no state of their own between calls.
 */
#include "utl_num_solve.h"

#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "utl_error.h"
#include "utl_num.h"
#include "utl_rand.h"

namespace {

// A view of an array by one-based element numbers: at[k] is p[k-1].
template <class T>
struct One_based {
  // Borrowed, not owned: the array must outlive the view. Element 0 would lie before the start of
  // the array.
  T *p;
  T &operator[](gint64 k) const { return p[k - 1]; }
};

template <class T>
One_based<T> one_based(T *p) {
  return One_based<T>{p};
}

// n & (n - 1) clears the lowest set bit: 8 & 7 is 0, but 6 & 5 is 4. A length of 1 counts as a
// power of two.
bool is_power_of_two(gint64 n) { return n >= 1 && (n & (n - 1)) == 0; }

// The sign of f as the root finders see it: NaN counts as neither sign, so
// a bracket with a NaN end is never taken as a sign change.
bool same_sign_or_nan(double f1, double f2) {
  // An exact 0 at one end gives false unless the other is NaN, so utl_rtsafe_bounded can go on to
  // return that end as the root.
  return std::isnan(f1) || std::isnan(f2) || (f1 > 0 && f2 > 0) || (f1 < 0 && f2 < 0);
}

void warn(const char *text) { g_log(NULL, G_LOG_LEVEL_WARNING, "%s", text); }

}  // namespace

double *tridiag(const double *a, const double *b, const double *c, const double *r, double *u,
                int n) {
  if (n < 1) return NULL;
  // Holds two arrays of n values, the elimination factors and the trial solution. The cast comes
  // first so that the doubling is not done in int.
  std::vector<double> work(2 * (size_t)n);
  return utl_tridiag_with_work(a, b, c, r, u, n, work.data());
}

double *utl_tridiag_with_work(const double *a, const double *b, const double *c, const double *r,
                              double *u, int n, double *work) {
  if (n < 1 || !a || !b || !c || !r || !u || !work) return NULL;
  if (utl_compare_dbl(b[0], 0, 1e-12)) return NULL;
  // Solved into scratch so that a zero pivot leaves the caller's u alone.
  double *gam = work, *x = work + n;
  double bet = b[0];
  x[0] = r[0] / bet;
  // Forward elimination; a[0] and c[n-1] are never read. With b = {2, 2}, a[1] = c[0] = 1 and r =
  // {3, 3}, gam[1] is 0.5, bet becomes 1.5 and x = {1.5, 1}; the backward pass then gives x[0] =
  // 1.5 - 0.5 * 1 = 1.
  for (int j = 1; j < n; ++j) {
    gam[j] = c[j - 1] / bet;
    bet = b[j] - a[j] * gam[j];
    if (bet == 0) return NULL;
    x[j] = (r[j] - a[j] * x[j - 1]) / bet;
  }
  for (int j = n - 2; j >= 0; --j) x[j] -= gam[j + 1] * x[j + 1];
  // r is no longer needed at this point, so u may be the same array as r.
  std::copy(x, x + n, u);
  return u;
}

// The same elimination as the real solver in complex arithmetic. A pivot of exactly 0 gives NULL,
// and u is written only after every pivot has passed.
Utl_complex *c_tridiag(const Utl_complex *a, const Utl_complex *b, const Utl_complex *c,
                       const Utl_complex *r, Utl_complex *u, int n) {
  if (n < 1 || !a || !b || !c || !r || !u) return NULL;
  if (c_abs(b[0]) == 0) return NULL;
  std::vector<Utl_complex> gam(n);
  std::vector<Utl_complex> x(n);
  Utl_complex bet = b[0];
  x[0] = c_div(r[0], bet);
  for (int j = 1; j < n; ++j) {
    gam[j] = c_div(c[j - 1], bet);
    bet = c_sub(b[j], c_mul(a[j], gam[j]));
    if (c_abs(bet) == 0) return NULL;
    x[j] = c_div(c_sub(r[j], c_mul(a[j], x[j - 1])), bet);
  }
  for (int j = n - 2; j >= 0; --j) x[j] = c_sub(x[j], c_mul(gam[j + 1], x[j + 1]));
  std::copy(x.begin(), x.end(), u);
  return u;
}

double utl_rtsafe_bounded(Utl_func_and_deriv f, gpointer data, double x1, double x2, double xacc,
                          int max_steps, Utl_root_status *status) {
  Utl_root_status dummy;
  Utl_root_status &st = status ? *status : dummy;
  double fl, fh, df;
  f(x1, &fl, &df, data);
  f(x2, &fh, &df, data);
  // Set before the sign test so that the early return already carries the right status.
  st = UTL_ROOT_NOT_BRACKETED;
  if (same_sign_or_nan(fl, fh)) return utl_nan();
  st = UTL_ROOT_FOUND;
  if (fl == 0) return x1;
  if (fh == 0) return x2;

  double xl, xh;
  // Orients the bracket so that f is negative at xl and positive at xh; xl may therefore be the
  // larger of the two.
  if (fl < 0) {
    xl = x1;
    xh = x2;
  } else {
    xl = x2;
    xh = x1;
  }
  double rts = 0.5 * (x1 + x2);
  double dxold = std::fabs(x2 - x1);
  double dx = dxold;
  double fr;
  f(rts, &fr, &df, data);
  for (int j = 0; j < max_steps; ++j) {
    // Bisect when Newton would leave the bracket or converge too slowly.
    if (((rts - xh) * df - fr) * ((rts - xl) * df - fr) >= 0 ||
        std::fabs(2. * fr) > std::fabs(dxold * df)) {
      dxold = dx;
      dx = 0.5 * (xh - xl);
      rts = xl + dx;
      // The half step no longer changes the value, so the bracket cannot be narrowed further in
      // double precision.
      if (xl == rts) return rts;
    } else {
      dxold = dx;
      // For x^2 - 2 on 1 to 2 the start is 1.5 with fr = 0.25 and df = 3. The Newton point lies
      // inside the bracket, so dx = 0.0833 and rts moves to 1.4167.
      dx = fr / df;
      const double before = rts;
      rts -= dx;
      if (before == rts) return rts;
    }
    // The test is on the last step, not on the function value, and returns without evaluating f at
    // the new point.
    if (std::fabs(dx) < xacc) return rts;
    f(rts, &fr, &df, data);
    if (fr < 0)
      xl = rts;
    else
      xh = rts;
  }
  st = UTL_ROOT_NOT_CONVERGED;
  return utl_nan();
}

double rtsafe(Utl_func_and_deriv f, gpointer data, double x1, double x2, double xacc) {
  Utl_root_status status;
  // Allows 100 steps; both failures return NaN after the matching warning.
  const double root = utl_rtsafe_bounded(f, data, x1, x2, xacc, 100, &status);
  if (status == UTL_ROOT_NOT_BRACKETED) warn("Root must be bracketed in rtsafe");
  if (status == UTL_ROOT_NOT_CONVERGED) warn("Maximum number of iterations exceeded in rtsafe");
  return root;
}

double utl_bisection(Utl_root_func f, gpointer data, double x1, double x2, double xacc) {
  const double f1 = f(x1, data);
  const double f2 = f(x2, data);
  // The ends are tested for an exact root before the bracket test, so a zero end is returned even
  // if the other end is NaN.
  if (f1 == 0) return x1;
  if (f2 == 0) return x2;
  if (same_sign_or_nan(f1, f2)) return utl_nan();

  double rtb, dx;
  // rtb is the end where f is negative and dx points from it to the other end, so dx is negative
  // when f falls from x1 to x2.
  if (f1 < 0) {
    rtb = x1;
    dx = x2 - x1;
  } else {
    rtb = x2;
    dx = x1 - x2;
  }
  // Forty halvings shrink the bracket about 1e12 times; if it is still not below xacc the result
  // is NaN. A bracket of width 1 with xacc = 1e-6 stops after 20.
  for (int j = 0; j < 40; ++j) {
    dx *= 0.5;
    const double xmid = rtb + dx;
    const double fmid = f(xmid, data);
    // The test includes 0 so that an exact root is stored in rtb before it is returned.
    if (fmid <= 0) rtb = xmid;
    if (std::fabs(dx) < xacc || fmid == 0) return rtb;
  }
  return utl_nan();
}

double *anneal(double *x, int n, Utl_cost_func cost, double target) {
  if (!utl_check_requirement(n >= 2) || !x || !cost) return x;
  for (int trial = 0; trial < 3000; ++trial) {
    const double c0 = cost(x, n);
    const int i = utl_get_fuzzy_int(0, n);
    int j;
    // Draws until the two positions differ, which needs at least two elements.
    do j = utl_get_fuzzy_int(0, n);
    while (j == i);
    std::swap(x[i], x[j]);
    const double c = cost(x, n);
    // Only a swap that raises the cost is undone; one of equal cost stays, which lets the search
    // drift across level stretches. No worsening step is ever accepted.
    if (c > c0) std::swap(x[i], x[j]);
    if (c <= target) break;
  }
  return x;
}

void nrerror(const char *text) {
  fprintf(stderr, "%s\n", text ? text : "");
  // Flushed before leaving so that the message is not lost.
  fflush(stderr);
  utl_exit(-1);
}

void ludcmp(double **a_rows, gint64 n, gint64 *indx_0, double *d) {
  if (!utl_check_requirement(a_rows && indx_0 && d) || n < 1) return;
  auto a = [a_rows](gint64 i, gint64 j) -> double & { return a_rows[i - 1][j - 1]; };
  auto indx = one_based(indx_0);
  std::vector<double> vv_store(n);
  auto vv = one_based(vv_store.data());  // implicit scaling of each row

  *d = 1;
  for (gint64 i = 1; i <= n; ++i) {
    double big = 0;
    for (gint64 j = 1; j <= n; ++j) big = std::fmax(big, std::fabs(a(i, j)));
    if (big == 0) nrerror("Singular matrix in routine ludcmp");
    // Pivots are compared relative to the largest element of their row, so multiplying a whole
    // equation by a constant does not change the choice.
    vv[i] = 1. / big;
  }
  for (gint64 j = 1; j <= n; ++j) {
    // Top to bottom, since each element uses those above it in the same column.
    for (gint64 i = 1; i < j; ++i) {
      double sum = a(i, j);
      for (gint64 k = 1; k < i; ++k) sum -= a(i, k) * a(k, j);
      a(i, j) = sum;
    }
    double big = 0;
    gint64 imax = j;
    for (gint64 i = j; i <= n; ++i) {
      double sum = a(i, j);
      for (gint64 k = 1; k < j; ++k) sum -= a(i, k) * a(k, j);
      a(i, j) = sum;
      const double dum = vv[i] * std::fabs(sum);
      // Ties go to the later row.
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    if (j != imax) {
      // For {{1, 2}, {3, 4}} the scaled candidates in column 1 are 0.5 and 0.75, so the rows swap.
      // The result is {{3, 4}, {1/3, 2/3}} with d = -1, and d times the diagonal product gives the
      // determinant -2.
      for (gint64 k = 1; k <= n; ++k) std::swap(a(imax, k), a(j, k));
      *d = -*d;
      vv[imax] = vv[j];
    }
    // The stored row numbers are one-based, as lubksb expects.
    indx[j] = imax;
    if (a(j, j) == 0) a(j, j) = 1e-20;
    if (j != n) {
      const double dum = 1. / a(j, j);
      for (gint64 i = j + 1; i <= n; ++i) a(i, j) *= dum;
    }
  }
}

// Overwrites b with the solution but leaves the factors alone, so one ludcmp serves several
// right-hand sides. The sums use the factors as stored: unit lower part below the diagonal, upper
// part on and above it.
void lubksb(double **a_rows, gint64 n, const gint64 *indx_0, double *b_0) {
  if (!utl_check_requirement(a_rows && indx_0 && b_0) || n < 1) return;
  auto a = [a_rows](gint64 i, gint64 j) -> double & { return a_rows[i - 1][j - 1]; };
  auto indx = one_based(indx_0);
  auto b = one_based(b_0);
  // Forward substitution, unscrambling the permutation; ii is the first
  // non-zero element of b, so the leading zeros cost nothing.
  gint64 ii = 0;
  for (gint64 i = 1; i <= n; ++i) {
    const gint64 ip = indx[i];
    double sum = b[ip];
    b[ip] = b[i];
    if (ii)
      for (gint64 j = ii; j <= i - 1; ++j) sum -= a(i, j) * b[j];
    else if (sum != 0)
      ii = i;
    b[i] = sum;
  }
  // Back substitution from the last row. With the factors of {{1, 2}, {3, 4}} and b = {5, 11}, the
  // forward pass leaves {11, 4/3}, then b[2] = 2 and b[1] = (11 - 8) / 3 = 1.
  for (gint64 i = n; i >= 1; --i) {
    double sum = b[i];
    for (gint64 j = i + 1; j <= n; ++j) sum -= a(i, j) * b[j];
    b[i] = sum / a(i, i);
  }
}

// data holds nn complex values as alternating real and imaginary parts, replaced in place. Nothing
// is normalised: a transform with isign 1 followed by one with -1 multiplies the data by nn.
void four1(double *data_0, gint64 nn, int isign) {
  if (!utl_check_requirement(data_0) || !utl_check_requirement(is_power_of_two(nn))) return;
  auto data = one_based(data_0);
  const gint64 n = nn << 1;
  // Bit-reversal reordering.
  gint64 j = 1;
  for (gint64 i = 1; i < n; i += 2) {
    // Swapping only when j is ahead of i exchanges each pair once; otherwise the second visit
    // would undo the first.
    if (j > i) {
      std::swap(data[j], data[i]);
      std::swap(data[j + 1], data[i + 1]);
    }
    gint64 m = nn;
    while (m >= 2 && j > m) {
      j -= m;
      m >>= 1;
    }
    j += m;
  }
  // Danielson-Lanczos: combine transforms of length mmax/2 into mmax/2 * 2,
  // the trigonometric recurrence started from the half-angle sine.
  gint64 mmax = 2;
  while (n > mmax) {
    const gint64 istep = mmax << 1;
    const double theta = isign * (6.28318530717959 / (double)mmax);
    const double wtemp = std::sin(0.5 * theta);
    // This is cos(theta) - 1 written without the subtraction, which would lose digits for small
    // angles.
    const double wpr = -2. * wtemp * wtemp;
    const double wpi = std::sin(theta);
    double wr = 1, wi = 0;
    for (gint64 m = 1; m < mmax; m += 2) {
      for (gint64 i = m; i <= n; i += istep) {
        const gint64 k = i + mmax;
        const double tempr = wr * data[k] - wi * data[k + 1];
        const double tempi = wr * data[k + 1] + wi * data[k];
        // The upper element is written first because both results need the old data[i].
        data[k] = data[i] - tempr;
        data[k + 1] = data[i + 1] - tempi;
        data[i] += tempr;
        data[i + 1] += tempi;
      }
      const double wold = wr;
      wr = wold * wpr - wi * wpi + wr;
      wi = wi * wpr + wold * wpi + wi;
    }
    mmax = istep;
  }
}

void twofft(const double *data1_0, const double *data2_0, double *fft1_0, double *fft2_0,
            gint64 n) {
  if (!utl_check_requirement(data1_0 && data2_0 && fft1_0 && fft2_0) ||
      !utl_check_requirement(is_power_of_two(n)))
    return;
  auto data1 = one_based(data1_0);
  auto data2 = one_based(data2_0);
  auto fft1 = one_based(fft1_0);
  auto fft2 = one_based(fft2_0);
  const gint64 nn2 = 2 + n + n;
  const gint64 nn3 = nn2 + 1;
  // Packs the first sequence as real parts and the second as imaginary parts, so one complex
  // transform serves both. Each output needs room for 2n doubles.
  for (gint64 j = 1, jj = 2; j <= n; ++j, jj += 2) {
    fft1[jj - 1] = data1[j];
    fft1[jj] = data2[j];
  }
  four1(fft1_0, n, 1);
  // Separate the two transforms by the symmetry of the transform of a real
  // sequence.
  fft2[1] = fft1[2];
  fft1[2] = fft2[2] = 0;
  for (gint64 j = 3; j <= n + 1; j += 2) {
    // Bins j and nn2 - j are read together before either is overwritten. For n = 4, nn2 is 10:
    // position 3 pairs with 7, and 5 pairs with itself.
    const double rep = 0.5 * (fft1[j] + fft1[nn2 - j]);
    const double rem = 0.5 * (fft1[j] - fft1[nn2 - j]);
    const double aip = 0.5 * (fft1[j + 1] + fft1[nn3 - j]);
    const double aim = 0.5 * (fft1[j + 1] - fft1[nn3 - j]);
    fft1[j] = rep;
    fft1[j + 1] = aim;
    fft1[nn2 - j] = rep;
    fft1[nn3 - j] = -aim;
    fft2[j] = aip;
    fft2[j + 1] = -rem;
    fft2[nn2 - j] = aip;
    fft2[nn3 - j] = rem;
  }
}

void realft(double *data_0, gint64 n, int isign) {
  if (!utl_check_requirement(data_0) || !utl_check_requirement(n >= 2 && is_power_of_two(n)))
    return;
  auto data = one_based(data_0);
  double theta = G_PI / (double)(n >> 1);
  const double c1 = 0.5;
  double c2;
  if (isign == 1) {
    // Forward, the half-length complex transform comes first and the untangling after it; in the
    // other direction the order is reversed and four1 runs last.
    c2 = -0.5;
    four1(data_0, n >> 1, 1);
  } else {
    c2 = 0.5;
    theta = -theta;
  }
  const double wtemp = std::sin(0.5 * theta);
  const double wpr = -2. * wtemp * wtemp;
  const double wpi = std::sin(theta);
  double wr = 1. + wpr;
  double wi = wpi;
  const gint64 np3 = n + 3;
  // Bin 0 is handled after the loop, and the middle bin pairs with itself and would come out
  // unchanged, so both are left out.
  for (gint64 i = 2; i <= (n >> 2); ++i) {
    const gint64 i1 = i + i - 1;
    const gint64 i2 = 1 + i1;
    const gint64 i3 = np3 - i2;
    const gint64 i4 = 1 + i3;
    const double h1r = c1 * (data[i1] + data[i3]);
    const double h1i = c1 * (data[i2] - data[i4]);
    const double h2r = -c2 * (data[i2] + data[i4]);
    const double h2i = c2 * (data[i1] - data[i3]);
    data[i1] = h1r + wr * h2r - wi * h2i;
    data[i2] = h1i + wr * h2i + wi * h2r;
    data[i3] = h1r - wr * h2r + wi * h2i;
    data[i4] = -h1i + wr * h2i + wi * h2r;
    const double wold = wr;
    wr = wold * wpr - wi * wpi + wr;
    wi = wi * wpr + wold * wpi + wi;
  }
  const double h1r = data[1];
  if (isign == 1) {
    // The lowest and highest frequencies are both real, so they share the first complex slot. For
    // n = 2, {a, b} becomes {a + b, a - b}. A round trip returns the data times n/2.
    data[1] = h1r + data[2];
    data[2] = h1r - data[2];
  } else {
    data[1] = c1 * (h1r + data[2]);
    data[2] = c1 * (h1r - data[2]);
    four1(data_0, n >> 1, -1);
  }
}

double *utl_vector(gint64 nl, gint64 nh) {
  if (nh < nl) return NULL;
  // The bounds only set the length: 1 and 5 give five zeroed values, and the returned pointer is
  // indexed from 0.
  return g_new0(double, nh - nl + 1);
}

void free_vector(double *v, gint64, gint64) { g_free(v); }

Utl_complex c_add(Utl_complex a, Utl_complex b) { return {a.re + b.re, a.im + b.im}; }

Utl_complex c_sub(Utl_complex a, Utl_complex b) { return {a.re - b.re, a.im - b.im}; }

Utl_complex c_mul(Utl_complex a, Utl_complex b) {
  return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
}

Utl_complex c_complex(double re, double im) { return {re, im}; }

Utl_complex c_conj(Utl_complex z) { return {z.re, -z.im}; }

Utl_complex c_rcmul(double x, Utl_complex a) { return {x * a.re, x * a.im}; }

Utl_complex c_div(Utl_complex a, Utl_complex b) {
  // Dividing through by the larger part of b avoids squaring it. For (1 + 2i) / (3 + 4i), r = 0.75
  // and den = 6.25, giving 0.44 + 0.08i.
  if (std::fabs(b.re) >= std::fabs(b.im)) {
    const double r = b.im / b.re;
    const double den = b.re + r * b.im;
    return {(a.re + r * a.im) / den, (a.im - r * a.re) / den};
  }
  const double r = b.re / b.im;
  const double den = b.im + r * b.re;
  return {(a.re * r + a.im) / den, (a.im * r - a.re) / den};
}

double c_abs(Utl_complex z) {
  const double x = std::fabs(z.re);
  const double y = std::fabs(z.im);
  // The zero cases return early, which also avoids 0/0 when both parts are 0.
  if (x == 0) return y;
  if (y == 0) return x;
  if (x > y) {
    const double t = y / x;
    return x * std::sqrt(1. + t * t);
  }
  const double t = x / y;
  return y * std::sqrt(1. + t * t);
}

Utl_complex c_sqrt(Utl_complex z) {
  if (z.re == 0 && z.im == 0) return {0, 0};
  const double x = std::fabs(z.re);
  const double y = std::fabs(z.im);
  // w is the larger part of the root in magnitude, sqrt((|z| + |re|) / 2), formed from ratios so
  // that no square overflows.
  double w;
  if (x >= y) {
    const double r = y / x;
    w = std::sqrt(x) * std::sqrt(0.5 * (1. + std::sqrt(1. + r * r)));
  } else {
    const double r = x / y;
    w = std::sqrt(y) * std::sqrt(0.5 * (r + std::sqrt(1. + r * r)));
  }
  if (z.re >= 0) return {w, z.im / (2. * w)};
  // For a negative real part w belongs to the imaginary part, and taking the sign of z.im keeps
  // the real part non-negative. For -3 + 4i, w is 2 and the root is 1 + 2i.
  const double im = z.im >= 0 ? w : -w;
  return {z.im / (2. * im), im};
}
