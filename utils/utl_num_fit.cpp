/*
 * Fits lines, polynomials and general linear models to data points by least squares and scores how
 * well a model matches. The two straight-line fits use closed sums over the points. The polynomial
 * fit passes its basis to utl_svdfit, which builds a weighted design matrix, has utl_svdcmp
 * decompose it in place, zeroes the tiny singular values and lets utl_svbksb solve for the
 * coefficients. That order is fixed, since each step reads the arrays u, w and v as the step
 * before left them.
 */
#include "utl_num_fit.h"

#include <cmath>
#include <vector>

#include "utl_error.h"
#include "utl_mem.h"
#include "utl_num.h"

namespace {

// |a| with the sign of b, where only a strictly positive b counts as
// positive.
double sign_of(double a, double b) { return b > 0 ? std::fabs(a) : -std::fabs(a); }

double square(double x) { return x * x; }

// Skips NULL entries, because utl_fit also calls it when the failed check was a missing output
// pointer.
void set_nan(std::initializer_list<double *> outputs) {
  for (double *p : outputs)
    if (p) *p = utl_nan();
}

// Sum of squared misfits and squared spread of the model values yf about
// the mean of y, folded into the coefficient of determination.
template <class Model>
double r_squared(const double *x, const double *y, gint64 n, Model model) {
  // Also keeps the mean below from being divided by n = 0.
  if (!x || !y || n < 1) return utl_nan();
  double ym = 0;
  for (gint64 i = 0; i < n; ++i) ym += y[i];
  ym /= (double)n;
  double ssr = 0, sse = 0;
  for (gint64 i = 0; i < n; ++i) {
    const double yf = model(x[i]);
    ssr += square(yf - ym);
    sse += square(yf - y[i]);
  }
  // Dividing by sse + ssr rather than by the spread of y keeps the result within 0 to 1 even for a
  // model that is not a least-squares fit. When both sums are 0 the result is NaN.
  return 1. - sse / (sse + ssr);
}

}  // namespace

double *utl_linear_fit(const double *x, const double *y, gint64 n) {
  if (!x || !y || n < 2) return NULL;
  double sx = 0, sy = 0;
  for (gint64 i = 0; i < n; ++i) {
    sx += x[i];
    sy += y[i];
  }
  const double xm = sx / (double)n;
  double sxy = 0, sxx = 0;
  for (gint64 i = 0; i < n; ++i) {
    // y needs no centring, because the deviations of x from its mean sum to 0. For (0,1), (1,3),
    // (2,5) xm is 1, sxy = -1 + 5 = 4 and sxx = 2, so the slope is 2 and the intercept (9 - 3 * 2)
    // / 3 = 1.
    sxy += (x[i] - xm) * y[i];
    sxx += square(x[i] - xm);
  }
  double *p = g_new0(double, 2);
  p[1] = sxy / sxx;
  p[0] = (sy - sx * p[1]) / (double)n;
  return p;
}

void utl_fit(const double *x, const double *y, gint64 ndata, const double *sig, int mwt,
             double *a, double *b, double *siga, double *sigb, double *chi2, double *q) {
  // The single & evaluates every check even after one has failed, so each broken requirement is
  // tested in the same call.
  const bool ok = utl_check_requirement(x) & utl_check_requirement(y) &
                  utl_check_requirement(ndata >= 2) &
                  utl_check_requirement_text(!mwt || sig, "!mwt || sig") &
                  utl_check_requirement(a && b && siga && sigb && chi2 && q);
  if (!ok) {
    set_nan({a, b, siga, sigb, chi2, q});
    return;
  }

  double ss = 0, sx = 0, sy = 0;
  for (gint64 i = 0; i < ndata; ++i) {
    const double wt = mwt ? 1. / square(sig[i]) : 1.;
    ss += wt;
    sx += x[i] * wt;
    sy += y[i] * wt;
  }
  // The weighted mean of x. Measuring x from it separates the slope from the intercept, so b comes
  // from one sum and a follows from b.
  const double sxoss = sx / ss;
  double st2 = 0;
  *b = 0;
  for (gint64 i = 0; i < ndata; ++i) {
    const double t = mwt ? (x[i] - sxoss) / sig[i] : x[i] - sxoss;
    st2 += t * t;
    *b += mwt ? t * y[i] / sig[i] : t * y[i];
  }
  *b /= st2;
  *a = (sy - sx * *b) / ss;
  *siga = std::sqrt((1. + sx * sx / (ss * st2)) / ss);
  *sigb = std::sqrt(1. / st2);

  *chi2 = 0;
  *q = 1;
  for (gint64 i = 0; i < ndata; ++i) {
    const double r = y[i] - *a - *b * x[i];
    *chi2 += mwt ? square(r / sig[i]) : square(r);
  }
  if (mwt) {
    // Two points leave no degree of freedom: the line fits them exactly.
    if (ndata > 2) *q = utl_gamma_q(0.5 * (double)(ndata - 2), 0.5 * *chi2);
  } else {
    // With no sig given, the scatter about the line serves as the common standard deviation of the
    // points. The divisor is ndata - 2 because two parameters were fitted.
    const double sigdat = std::sqrt(*chi2 / (double)(ndata - 2));
    *siga *= sigdat;
    *sigb *= sigdat;
  }
}

double *utl_poly_fit(const double *x, const double *y, gint64 n, gint64 order) {
  // The test order >= n also secures the ma <= n that utl_svdfit requires.
  if (!x || !y || order < 0 || order >= n) return NULL;
  const gint64 ma = order + 1;
  double **u = (double **)utl_alloc_2((gsize)n, (gsize)ma, sizeof(double));
  double **v = (double **)utl_alloc_2((gsize)n, (gsize)ma, sizeof(double));
  std::vector<double> w(ma);
  // Unit deviations make this an unweighted fit, so chisq is the plain sum of squared misfits; it
  // is not passed on.
  std::vector<double> sig(n, 1.);
  double *a = g_new0(double, ma);
  double chisq;
  utl_svdfit(x, y, sig.data(), n, a, ma, u, v, w.data(), &chisq, poly_basis_funcs);
  utl_free_void_2((void **)u);
  utl_free_void_2((void **)v);
  return a;
}

void utl_svdfit(const double *x, const double *y, const double *sig, gint64 ndata, double *a,
                gint64 ma, double **u, double **v, double *w, double *chisq, Utl_basis_func f) {
  if (!utl_check_requirement(x && y && sig && a && u && v && w && chisq && f) ||
      !utl_check_requirement(ma >= 1 && ndata >= ma))
    return;
  std::vector<double> b(ndata);
  std::vector<double> afunc(ma);
  for (gint64 i = 0; i < ndata; ++i) {
    f(afunc.data(), ma, x[i]);
    // Dividing both the row and y by sig[i] turns the plain least-squares problem solved below
    // into the minimum of chi-square.
    const double tmp = 1. / sig[i];
    for (gint64 j = 0; j < ma; ++j) u[i][j] = afunc[j] * tmp;
    b[i] = y[i] * tmp;
  }
  utl_svdcmp(u, ndata, ma, w, v);

  double wmax = 0;
  for (gint64 j = 0; j < ma; ++j)
    if (w[j] > wmax) wmax = w[j];
  // Directions the data barely determine are dropped instead of yielding huge, cancelling
  // coefficients. With w = {4, 1, 1e-13} the threshold is 4e-12, so the third value becomes 0 and
  // utl_svbksb skips it.
  const double thresh = 1e-12 * wmax;
  for (gint64 j = 0; j < ma; ++j)
    if (w[j] < thresh) w[j] = 0;
  utl_svbksb(u, w, v, ndata, ma, b.data(), a);

  *chisq = 0;
  // The basis is evaluated again because the decomposition has overwritten the design matrix in u.
  for (gint64 i = 0; i < ndata; ++i) {
    f(afunc.data(), ma, x[i]);
    double sum = 0;
    for (gint64 j = 0; j < ma; ++j) sum += a[j] * afunc[j];
    *chisq += square((y[i] - sum) / sig[i]);
  }
}

void utl_svdcmp(double **a, gint64 m, gint64 n, double *w, double **v) {
  if (!utl_check_requirement(a && w && v) || n < 1 || m < 1) return;
  std::vector<double> rv1(n);
  // g and scale carry over between passes: the row step of pass i leaves the superdiagonal element
  // that pass i + 1 stores in rv1.
  double g = 0, scale = 0, anorm = 0;
  double c, f, h, s, x, y, z;
  gint64 l = 0;

  // Householder reduction to bidiagonal form: w the diagonal, rv1 the
  // superdiagonal (rv1[0] is always 0).
  for (gint64 i = 0; i < n; ++i) {
    l = i + 1;
    rv1[i] = scale * g;
    g = s = scale = 0;
    if (i < m) {
      // Scaling by the column's absolute sum keeps the squares from overflowing or vanishing; a
      // sum of 0 means there is nothing to reflect.
      for (gint64 k = i; k < m; ++k) scale += std::fabs(a[k][i]);
      if (scale != 0) {
        for (gint64 k = i; k < m; ++k) {
          a[k][i] /= scale;
          s += a[k][i] * a[k][i];
        }
        f = a[i][i];
        // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits. A column
        // (3, 4) has scale 7 and g = -5/7, which makes w[i] = -5; negative values are flipped only
        // at convergence.
        g = -sign_of(std::sqrt(s), f);
        // h is minus half the squared length of the reflection vector, hence the division by h
        // when the reflection is applied.
        h = f * g - s;
        a[i][i] = f - g;
        for (gint64 j = l; j < n; ++j) {
          s = 0;
          for (gint64 k = i; k < m; ++k) s += a[k][i] * a[k][j];
          f = s / h;
          for (gint64 k = i; k < m; ++k) a[k][j] += f * a[k][i];
        }
        for (gint64 k = i; k < m; ++k) a[k][i] *= scale;
      }
    }
    w[i] = scale * g;
    g = s = scale = 0;
    if (i < m && i != n - 1) {
      for (gint64 k = l; k < n; ++k) scale += std::fabs(a[i][k]);
      if (scale != 0) {
        for (gint64 k = l; k < n; ++k) {
          a[i][k] /= scale;
          s += a[i][k] * a[i][k];
        }
        f = a[i][l];
        g = -sign_of(std::sqrt(s), f);
        h = f * g - s;
        a[i][l] = f - g;
        // rv1 from l on is only scratch here; later passes overwrite these entries with the true
        // superdiagonal.
        for (gint64 k = l; k < n; ++k) rv1[k] = a[i][k] / h;
        for (gint64 j = l; j < m; ++j) {
          s = 0;
          for (gint64 k = l; k < n; ++k) s += a[j][k] * a[i][k];
          for (gint64 k = l; k < n; ++k) a[j][k] += s * rv1[k];
        }
        for (gint64 k = l; k < n; ++k) a[i][k] *= scale;
      }
    }
    // anorm is the yardstick for negligible elements: in the sweeps a value counts as 0 when
    // adding it to anorm leaves anorm unchanged.
    anorm = std::fmax(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
  }

  // Accumulation of the right-hand transformations into v.
  for (gint64 i = n - 1; i >= 0; --i) {
    if (i < n - 1) {
      // g is rv1[i + 1] and l is i + 1 here, both set at the end of the previous pass. A g of 0
      // means no reflection was made for this row.
      if (g != 0) {
        // Double division avoids a possible underflow.
        for (gint64 j = l; j < n; ++j) v[j][i] = (a[i][j] / a[i][l]) / g;
        for (gint64 j = l; j < n; ++j) {
          s = 0;
          for (gint64 k = l; k < n; ++k) s += a[i][k] * v[k][j];
          for (gint64 k = l; k < n; ++k) v[k][j] += s * v[k][i];
        }
      }
      for (gint64 j = l; j < n; ++j) v[i][j] = v[j][i] = 0;
    }
    v[i][i] = 1;
    g = rv1[i];
    l = i;
  }

  // Accumulation of the left-hand transformations into a.
  for (gint64 i = (m < n ? m : n) - 1; i >= 0; --i) {
    l = i + 1;
    g = w[i];
    for (gint64 j = l; j < n; ++j) a[i][j] = 0;
    if (g != 0) {
      g = 1. / g;
      for (gint64 j = l; j < n; ++j) {
        s = 0;
        for (gint64 k = l; k < m; ++k) s += a[k][i] * a[k][j];
        f = (s / a[i][i]) * g;
        for (gint64 k = i; k < m; ++k) a[k][j] += f * a[k][i];
      }
      for (gint64 j = i; j < m; ++j) a[j][i] *= g;
    } else {
      for (gint64 j = i; j < m; ++j) a[j][i] = 0;
    }
    // Adds the identity part of the reflection; for a zero g it leaves a unit diagonal element in
    // an otherwise cleared column.
    a[i][i] += 1;
  }

  // Diagonalisation of the bidiagonal form by implicitly shifted QR sweeps,
  // singular value by singular value from the last.
  for (gint64 k = n - 1; k >= 0; --k) {
    for (int its = 0;; ++its) {
      // Find the top l of the unreduced block ending at k; nm = l - 1.
      bool split = true;
      gint64 nm = 0;
      for (l = k; l >= 0; --l) {
        nm = l - 1;
        // The test for l == 0 comes first and ends the scan, so w[nm] is never read at index -1.
        if (l == 0 || std::fabs(rv1[l]) + anorm == anorm) {
          split = false;
          break;
        }
        if (std::fabs(w[nm]) + anorm == anorm) break;
      }
      if (split) {
        // w[nm] is negligible: cancel rv1[l] by rotations.
        c = 0;
        s = 1;
        for (gint64 i = l; i <= k; ++i) {
          f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (std::fabs(f) + anorm == anorm) break;
          g = w[i];
          h = utl_pythag(f, g);
          w[i] = h;
          h = 1. / h;
          c = g * h;
          s = -f * h;
          for (gint64 j = 0; j < m; ++j) {
            y = a[j][nm];
            z = a[j][i];
            a[j][nm] = y * c + z * s;
            a[j][i] = z * c - y * s;
          }
        }
      }
      z = w[k];
      if (l == k) {
        // Converged: make the singular value non-negative.
        if (z < 0) {
          // Flipping the sign of w[k] together with column k of v leaves the product U diag(w) V^T
          // unchanged.
          w[k] = -z;
          for (gint64 j = 0; j < n; ++j) v[j][k] = -v[j][k];
        }
        break;
      }
      // Thirty QR sweeps have been done by now; the value is kept as it stands and the loop moves
      // on to the next one.
      if (its == 30) {
        g_log(NULL, G_LOG_LEVEL_WARNING, "no convergence in 30 svdcmp iterations");
        break;
      }
      // Shift from the trailing two-by-two block.
      x = w[l];
      // Reaching this point means l < k, so nm is at least l and lies inside the block.
      nm = k - 1;
      y = w[nm];
      g = rv1[nm];
      h = rv1[k];
      f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2. * h * y);
      g = utl_pythag(f, 1.);
      f = ((x - z) * (x + z) + h * ((y / (f + sign_of(g, f))) - h)) / x;
      // The next QR transformation.
      c = s = 1;
      // Each step applies one rotation from the right, collected in v, and one from the left,
      // collected in a, pushing the unwanted element down until it leaves the block.
      for (gint64 j = l; j <= nm; ++j) {
        const gint64 i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = utl_pythag(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (gint64 jj = 0; jj < n; ++jj) {
          x = v[jj][j];
          z = v[jj][i];
          v[jj][j] = x * c + z * s;
          v[jj][i] = z * c - x * s;
        }
        z = utl_pythag(f, h);
        w[j] = z;
        // When z is 0 both f and h are 0 and any angle will do, so c and s keep the values of the
        // right rotation.
        if (z != 0) {
          z = 1. / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (gint64 jj = 0; jj < m; ++jj) {
          y = a[jj][j];
          z = a[jj][i];
          a[jj][j] = y * c + z * s;
          a[jj][i] = z * c - y * s;
        }
      }
      rv1[l] = 0;
      rv1[k] = f;
      w[k] = x;
    }
  }
}

void utl_svbksb(double **u, const double *w, double **v, gint64 m, gint64 n, const double *b,
                double *x) {
  if (!utl_check_requirement(u && w && v && b && x)) return;
  std::vector<double> tmp(n > 0 ? n : 0);
  for (gint64 j = 0; j < n; ++j) {
    double s = 0;
    // A zero singular value contributes nothing, which selects the shortest of the equally good
    // solutions.
    if (w[j] != 0) {
      for (gint64 i = 0; i < m; ++i) s += u[i][j] * b[i];
      s /= w[j];
    }
    tmp[j] = s;
  }
  // b has been read completely before x is written, so the two may share an array.
  for (gint64 j = 0; j < n; ++j) {
    double s = 0;
    for (gint64 jj = 0; jj < n; ++jj) s += v[j][jj] * tmp[jj];
    x[j] = s;
  }
}

double utl_pythag(double a, double b) {
  const double absa = std::fabs(a);
  const double absb = std::fabs(b);
  // Factoring out the larger magnitude keeps the squared ratio at or below 1. For 3 and 4 this is
  // 4 * sqrt(1 + 0.5625) = 5. The test for 0 below avoids 0/0 when both are 0.
  if (absa > absb) return absa * std::sqrt(1. + square(absb / absa));
  return absb == 0 ? 0. : absb * std::sqrt(1. + square(absa / absb));
}

double utl_r_squared(const double *x, const double *y, gint64 n, Utl_model_func f,
                     gpointer data) {
  // Only the model is checked here; the arrays and n are checked in the shared template.
  if (!f) return utl_nan();
  return r_squared(x, y, n, [&](double xi) { return f(xi, data); });
}

double utl_poly_r_squared(const double *x, const double *y, gint64 n, const double *p,
                          gint64 order) {
  if (!p) return utl_nan();
  return r_squared(x, y, n, [&](double xi) { return utl_poly_eval(p, order, xi); });
}
