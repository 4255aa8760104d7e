#include "utl_num_array.h"

#include <string.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "utl_dbl_array.h"
#include "utl_error.h"
#include "utl_mem.h"
#include "utl_num.h"

namespace {

bool is_power_of_two(gint64 n) { return n >= 1 && (n & (n - 1)) == 0; }

bool is_usable_bin_size(double b) { return std::isfinite(b) && b > 0; }

// Rebinning by bin size, shared by the smaller and larger forms.  Output bin
// k covers [p_k, p_k+1) with the positions accumulated by repeated addition
// of b; every overlap of an input bin with it counts in proportion.  An
// input element is read only when its index lies below n: the accumulated
// positions may reach n by rounding (a ratio just above a whole number),
// and the term of that nonexistent bin is then left out.
double *rebin_by_size(const double *x, gint64 n, gint *n_out, double b) {
  if (utl_compare_dbl(b, 1.0, 1e-12)) {
    if (n_out) *n_out = (gint)n;
    return utl_dbl_array_dup(x, n);
  }
  if (!x) return NULL;

  const double ratio = (double)n / b;
  if (!is_usable_bin_size(b) || n < 1 || !(ratio <= (double)G_MAXINT)) {
    if (n_out) *n_out = 0;
    return NULL;
  }
  const gint n_new = (gint)std::ceil(ratio);
  const gint n_full = (gint)std::floor(ratio);
  double *out = utl_dbl_array_new(n_new);
  if (n_out) *n_out = n_new;

  auto at = [x, n](gint64 i) { return i < n ? x[i] : 0.; };
  auto sum = [x, n](gint64 from, gint64 to) {
    double s = 0;
    for (gint64 i = from; i < std::min(to, n); ++i) s += x[i];
    return s;
  };

  double p = 0;
  for (gint k = 0; k < n_full; ++k) {
    const double p_next = p + b;
    const gint64 j0 = (gint64)p;
    const gint64 j1 = (gint64)p_next;
    out[k] = sum(j0, j1) - (p - (double)j0) * at(j0) + (p_next - (double)j1) * at(j1);
    p = p_next;
  }
  if (n_new != n_full) {
    const gint64 j0 = (gint64)p;
    out[n_full] = sum(j0, n) - (p - (double)j0) * at(j0);
  }
  return out;
}

// Edge k (0 .. len) of the bins of the increasing abscissa x of len >= 2
// samples.
double bin_edge(const double *x, gint64 len, gint64 k) {
  if (k == 0) return x[0] - (x[1] - x[0]) / 2.;
  if (k == len) return x[len - 1] + (x[len - 1] - x[len - 2]) / 2.;
  return (x[k - 1] + x[k]) / 2.;
}

}  // namespace

// ---- Rebinning ----

double *utl_dbl_array_rebin(const double *x, gint64 n, gint *n_out, double b) {
  if (b < 1.) return utl_dbl_array_rebin_smaller(x, n, n_out, b);
  return utl_dbl_array_rebin_larger(x, n, n_out, b);
}

double *utl_dbl_array_rebin_smaller(const double *x, gint64 n, gint *n_out, double b) {
  utl_check_requirement_text(b <= 1., "bin_size <= 1.");
  return rebin_by_size(x, n, n_out, b);
}

double *utl_dbl_array_rebin_larger(const double *x, gint64 n, gint *n_out, double b) {
  utl_check_requirement_text(b >= 1., "bin_size >= 1.");
  return rebin_by_size(x, n, n_out, b);
}

gint64 utl_dbl_array_rebin_len(const double *x, gint64 n, double b) {
  if (!x) return 0;
  // The same length the rebinning itself gives for a size of one.
  if (utl_compare_dbl(b, 1.0, 1e-12)) return n;
  if (!is_usable_bin_size(b)) return 0;
  return (gint64)std::ceil((double)n / b);
}

void utl_rebin_dbl_array_bad_val(const double *x, const double *y, gint64 len,
                                 const double *x_bin, double *y_bin, gint64 len_bin,
                                 double bad_val) {
  utl_check_requirement(x);
  utl_check_requirement(y);
  utl_check_requirement(x_bin);
  utl_check_requirement_or_return(y_bin, );
  if (!x || !y || !x_bin) return;
  utl_check_requirement_text(utl_dbl_array_is_monotonic_up(x, len > 0 ? (gsize)len : 0),
                             "utl_dbl_array_is_monotonic_up(x, len)");
  utl_check_requirement_text(
      utl_dbl_array_is_monotonic_up(x_bin, len_bin > 0 ? (gsize)len_bin : 0),
      "utl_dbl_array_is_monotonic_up(x_bin, len_bin)");

  for (gint64 i = 0; i < len_bin; ++i) y_bin[i] = bad_val;
  // Bin edges need a neighbour on each side.
  if (len < 2 || len_bin < 2) return;

  std::vector<double> e((size_t)len + 1);
  for (gint64 k = 0; k <= len; ++k) e[k] = bin_edge(x, len, k);

  gint64 upper_j = 0;
  for (gint64 i = 0; i < len_bin; ++i) {
    const double lo = bin_edge(x_bin, len_bin, i);
    const double hi = bin_edge(x_bin, len_bin, i + 1);

    // The input bin that holds lo (the first one when lo lies below the
    // data, len when it lies at or above the top edge).
    gint64 j = upper_j;
    while (j <= len && !(e[j] > lo)) ++j;
    const gint64 lower_j = std::max<gint64>(j - 1, 0);

    // The first edge above hi.
    j = lower_j;
    while (j <= len && !(e[j] > hi)) ++j;
    const bool none_above = j > len;
    upper_j = none_above ? len : j;

    if (lo > e[upper_j] || lower_j >= len) {
      // Above the data (a bin that only touches the top edge holds no data
      // either).
      if (none_above) break;
    } else if (hi < e[lower_j]) {
      // Below the data.
    } else if (upper_j - lower_j == 1) {
      y_bin[i] = y[lower_j];
    } else {
      utl_check_requirement_or_exit(upper_j <= len);
      utl_check_requirement_or_exit(lower_j <= len);
      utl_check_requirement_or_exit(upper_j >= 0);
      utl_check_requirement_or_exit(lower_j >= 0);
      utl_check_requirement_or_exit(lower_j < len);
      utl_check_requirement_or_exit(upper_j > 0);
      // Parts of the output bin outside the data count as zero.
      double sum = y[lower_j] * (e[lower_j + 1] - std::max(lo, e[lower_j])) +
                   y[upper_j - 1] * (std::min(hi, e[upper_j]) - e[upper_j - 1]);
      for (j = lower_j + 1; j < upper_j - 1; ++j) {
        utl_check_requirement_or_exit(j >= 0);
        utl_check_requirement_or_exit(j < len);
        sum += y[j] * (e[j + 1] - e[j]);
      }
      y_bin[i] = sum / (hi - lo);
    }
  }
}

void utl_rebin_dbl_array(const double *x, const double *y, gint64 len, const double *x_bin,
                         double *y_bin, gint64 len_bin) {
  utl_rebin_dbl_array_bad_val(x, y, len, x_bin, y_bin, len_bin, utl_nan());
}

// ---- Differences, gradients, running means ----

double *utl_dbl_array_diff(double *dest, const double *x, gsize len, gint n) {
  if (!x || len == 0) return NULL;
  utl_check_requirement(n >= 0);
  if (!dest) dest = utl_dbl_array_new((gint64)len);

  if (n <= 0) {
    memmove(dest, x, len * sizeof(double));
    return dest;
  }
  if ((guint64)n + 1 > (guint64)len) {
    std::fill(dest, dest + len, utl_nan());
    return dest;
  }

  std::vector<double> coef((size_t)n + 1);
  for (gint l = 0; l <= n; ++l) coef[l] = (l % 2 ? -1. : 1.) * utl_binomial_coef(n, l);

  // The values are formed apart from dest, which may be x itself.
  const gint64 h = n / 2;
  const gint64 count = (gint64)len - n;
  std::vector<double> d((size_t)count);
  for (gint64 s = 0; s < count; ++s) {
    double v = 0;
    for (gint l = 0; l <= n; ++l) v += coef[l] * x[s + n - l];
    d[s] = v;
  }
  for (gint64 k = 0; k < (gint64)len; ++k) dest[k] = d[std::clamp<gint64>(k - h, 0, count - 1)];
  return dest;
}

double *utl_dbl_array_gradient(const double *y, gsize n, double dx) {
  utl_check_requirement(y);
  utl_check_requirement(n > 1);
  utl_check_requirement(dx > 0);
  if (!y || n < 2) return NULL;
  double *out = utl_dbl_array_new((gint64)n);
  out[0] = (y[1] - y[0]) / dx;
  for (gsize i = 1; i + 1 < n; ++i) out[i] = (y[i + 1] - y[i - 1]) / (2. * dx);
  out[n - 1] = (y[n - 1] - y[n - 2]) / dx;
  return out;
}

double *utl_dbl_array_running_mean(double *x, gint64 len, gint n_left, gint n_right) {
  utl_check_requirement_text((gint64)n_left + n_right + 1 <= len, "n_left + n_right + 1 <= len");
  const bool left_ok = utl_check_requirement(n_left >= 0);
  const bool right_ok = utl_check_requirement(n_right >= 0);
  if (!x || (n_left < 1 && n_right < 1) || !left_ok || !right_ok || len < 1) return x;

  const gint64 w = (gint64)n_left + n_right + 1;
  const std::vector<double> old(x, x + len);
  // Elements without a full window are divided by the width, once.
  for (gint64 i = 0; i < len; ++i)
    if (i < n_left || i >= len - n_right) x[i] /= (double)w;
  if (w > len) return x;

  // A sliding sum over the old values.
  double sum = 0;
  for (gint64 i = 0; i < w; ++i) sum += old[i];
  for (gint64 c = n_left; c < len - n_right; ++c) {
    if (c > n_left) sum += old[c + n_right] - old[c - n_left - 1];
    x[c] = sum / (double)w;
  }
  return x;
}

// ---- Convolution and smoothing ----

void convlv(const double *data, gint64 n, double *respns_0, gint64 m, int isign, double *ans_0) {
  if (!utl_check_requirement(data && respns_0 && ans_0) ||
      !utl_check_requirement(is_power_of_two(n)) || !utl_check_requirement(m >= 1 && m <= n))
    return;
  auto respns = [respns_0](gint64 k) -> double & { return respns_0[k - 1]; };
  auto ans = [ans_0](gint64 k) -> double & { return ans_0[k - 1]; };

  // Spread the response to length n: negative lags to the end, zeros
  // between.
  for (gint64 i = 1; i <= (m - 1) / 2; ++i) respns(n + 1 - i) = respns(m + 1 - i);
  for (gint64 i = (m + 3) / 2; i <= n - (m - 1) / 2; ++i) respns(i) = 0;

  std::vector<double> fft_store((size_t)(2 * n));
  auto fft = [&fft_store](gint64 k) -> double & { return fft_store[k - 1]; };
  twofft(data, respns_0, fft_store.data(), ans_0, n);

  // realft's inverse comes back times n/2.
  const double no2 = (double)(n >> 1);
  for (gint64 i = 2; i <= n + 2; i += 2) {
    const double re = ans(i - 1), im = ans(i);
    if (isign == 1) {
      ans(i - 1) = (fft(i - 1) * re - fft(i) * im) / no2;
      ans(i) = (fft(i) * re + fft(i - 1) * im) / no2;
    } else if (isign == -1) {
      const double mag2 = re * re + im * im;
      if (mag2 == 0.0) nrerror("Deconvolving at response zero in convlv");
      ans(i - 1) = (fft(i - 1) * re + fft(i) * im) / mag2 / no2;
      ans(i) = (fft(i) * re - fft(i - 1) * im) / mag2 / no2;
    } else {
      nrerror("No meaning for isign in convlv");
    }
  }
  ans(2) = ans(n + 1);
  realft(ans_0, n, -1);
}

double *utl_dbl_array_conv(const double *x, gint64 len, const double *r, gint64 r_len) {
  if (!x || !r || len < 1 || r_len < 1 || r_len > len) return NULL;
  gint64 big_n = len + r_len;
  if (!is_power_of_two(big_n)) big_n = (gint64)1 << (g_bit_nth_msf((gulong)big_n, -1) + 1);

  std::vector<double> data((size_t)big_n, 0.), respns((size_t)big_n, 0.);
  std::copy(x, x + len, data.begin());
  std::copy(r, r + r_len, respns.begin());
  double *ans = utl_dbl_array_new(2 * big_n);
  convlv(data.data(), big_n, respns.data(), r_len, 1, ans);
  return ans;
}

double *utl_low_pass_filter(const double *x, gint64 n) {
  if (!utl_check_requirement(x) || !utl_check_requirement(n >= 8 && is_power_of_two(n)))
    return NULL;
  std::vector<double> c((size_t)n, 0.);
  savgol(c.data(), 5, 2, 2, 0, 0);
  double *ans = utl_dbl_array_new(2 * n);
  convlv(x, n, c.data(), 5, 1, ans);
  return ans;
}

void savgol(double *c, int np, int nl, int nr, int ld, int m) {
  utl_check_requirement(np >= nl + nr + 1);
  utl_check_requirement(nl >= 0);
  utl_check_requirement(nr >= 0);
  utl_check_requirement(ld <= m);
  utl_check_requirement(nl + nr >= m);
  if (!c || np < 1) return;
  std::fill(c, c + np, 0.);
  if (m < 0 || ld < 0 || ld > m) return;

  // Normal equations of the least-squares polynomial: entry (i, j) is the
  // sum of k^(i+j) over the window (0^0 = 1).
  const gint64 order = m + 1;
  double **a = (double **)utl_alloc_2((gsize)order, (gsize)order, sizeof(double));
  for (int ipj = 0; ipj <= 2 * m; ++ipj) {
    double sum = ipj ? 0.0 : 1.0;
    for (int k = 1; k <= nr; ++k) sum += std::pow((double)k, (double)ipj);
    for (int k = 1; k <= nl; ++k) sum += std::pow((double)-k, (double)ipj);
    const int mm = std::min(ipj, 2 * m - ipj);
    for (int imj = -mm; imj <= mm; imj += 2) a[(ipj + imj) / 2][(ipj - imj) / 2] = sum;
  }
  std::vector<gint64> indx((size_t)order);
  double d = 0;
  ludcmp(a, order, indx.data(), &d);
  std::vector<double> b((size_t)order, 0.);
  b[ld] = 1.0;
  lubksb(a, order, indx.data(), b.data());
  utl_free_void_2((void **)a);

  for (int k = -nl; k <= nr; ++k) {
    double sum = b[0];
    double fac = 1.0;
    for (int mm = 1; mm <= m; ++mm) sum += b[mm] * (fac *= k);
    // Lag k goes to slot (np - k) mod np, counted from 0.
    const int slot = (int)((((gint64)np - k) % np + np) % np);
    c[slot] = sum;
  }
}

// ---- Diffusion ----

double *utl_dbl_array_diffuse(double *x, gint n, int method, double alpha) {
  switch (method) {
    case 0:
      return utl_dbl_array_diffuse_implicit(x, n, alpha);
    case 1:
      return utl_dbl_array_diffuse_explicit(x, n, alpha);
    default:
      utl_mark_unreachable();
      return x;
  }
}

double *utl_dbl_array_diffuse_explicit(double *x, gint n, double alpha) {
  if (!x) return NULL;
  if (n < 2) return x;
  std::vector<double> u(x, x + n);
  u[0] += alpha * (x[1] - x[0]);
  for (gint i = 1; i < n - 1; ++i) u[i] += alpha * (x[i + 1] - 2. * x[i] + x[i - 1]);
  u[n - 1] += alpha * (x[n - 2] - x[n - 1]);
  std::copy(u.begin(), u.end(), x);
  return x;
}

double *utl_dbl_array_diffuse_implicit(double *x, gint n, double alpha) {
  if (!x) return NULL;
  if (n < 2) return x;
  std::vector<double> l((size_t)n, -alpha), d((size_t)n, 1. + 2. * alpha), u((size_t)n, -alpha);
  d[0] = d[n - 1] = 1. + alpha;
  // The solution goes to x only when the system could be solved.
  std::vector<double> sol((size_t)n, 0.);
  if (tridiag(l.data(), d.data(), u.data(), x, sol.data(), n))
    std::copy(sol.begin(), sol.end(), x);
  return x;
}
