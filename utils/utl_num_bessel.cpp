#include "utl_num_bessel.h"

#include <cmath>
#include <complex>

#include "utl_error.h"
#include "utl_num.h"

namespace {

using Complex = std::complex<double>;

constexpr double euler_gamma = 0.57721566490153286061;

// Where the complex K0 changes method: the power series loses about a digit
// to cancellation at |z| = 2, and the asymptotic expansion reaches full
// precision before its terms start to grow from |z| = 20 on.
constexpr double series_limit = 2;
constexpr double asymptotic_limit = 20;

// Codes of the complex Bessel routine.
enum {
  k_ok = 0,
  k_illegal = 1,
  k_partial_loss = 3,
  k_complete_loss = 4,
  k_no_convergence = 5,
};

double machine_eps() {
  const gint64 i = 4;
  return d1mach_(&i);
}

double machine_tiny() {
  const gint64 i = 1;
  return d1mach_(&i);
}

// K0(z) = sum_k (z^2/4)^k / (k!)^2 (H_k - ln(z/2) - gamma), H_k the k-th
// harmonic number; the principal logarithm.
Complex k0_series(Complex z, double eps) {
  const Complex y = z * z / 4.;
  const Complex lead = std::log(z / 2.) + euler_gamma;
  Complex t = 1;
  Complex sum = -lead;
  double harmonic = 0;
  for (int k = 1; k < 200; ++k) {
    t *= y / double(k * k);
    harmonic += 1. / k;
    const Complex term = t * (harmonic - lead);
    sum += term;
    if (std::abs(term) < eps * std::abs(sum)) break;
  }
  return sum;
}

// exp(z) K0(z) by Steed's evaluation of the continued fraction for the
// ratio of the Tricomi functions of order 0 (Temme's normalisation):
// K0(z) = sqrt(pi / (2z)) exp(-z) / S.  FALSE when it does not converge.
bool k0_scaled_cf(Complex z, double eps, Complex *scaled) {
  Complex b = 2. * (1. + z);
  Complex d = 1. / b;
  Complex delh = d;
  Complex h = d;
  Complex q1 = 0, q2 = 1;
  const double a1 = 0.25;
  Complex q = a1, c = a1;
  double a = -a1;
  Complex s = 1. + q * delh;
  for (int i = 2; i <= 10000; ++i) {
    a -= 2 * (i - 1);
    c = -a * c / double(i);
    const Complex qnew = (q1 - b * q2) / a;
    q1 = q2;
    q2 = qnew;
    q += c * qnew;
    b += 2.;
    d = 1. / (b + a * d);
    delh = (b * d - 1.) * delh;
    h += delh;
    const Complex dels = q * delh;
    s += dels;
    if (std::abs(dels) < eps * std::abs(s)) {
      *scaled = std::sqrt(G_PI / (2. * z)) / s;
      return true;
    }
  }
  return false;
}

// exp(z) K0(z) ~ sqrt(pi / (2z)) sum_k (-1)^k (1 * 9 * ... * (2k-1)^2) /
// (k! (8z)^k), summed until the terms fall below eps or start to grow.
Complex k0_scaled_asymptotic(Complex z, double eps) {
  Complex t = 1, sum = 1;
  double last = 1;
  for (int k = 1; k < 200; ++k) {
    t *= -double((2 * k - 1) * (2 * k - 1)) / (8. * k * z);
    const double size = std::abs(t);
    if (size > last) break;
    sum += t;
    if (size < eps * std::abs(sum)) break;
    last = size;
  }
  return std::sqrt(G_PI / (2. * z)) * sum;
}

// The modified Bessel function of the second kind of complex argument in
// the calling form kei0 uses: order fnu, kode 1 for K(z) or 2 for
// exp(z) K(z), n orders, results in cyr and cyi, nz the number of results
// set to 0 by underflow, ierr the error flag (0 no error, 1 illegal
// arguments, 3 loss of half the digits to the reduction of a large
// argument, 4 complete loss, 5 no convergence).  This routine covers order
// 0, one order, and the closed right half-plane; outputs are left alone
// for ierr 1, 4 and 5.
void bessel_k_complex(const double *zr, const double *zi, const double *fnu, const gint64 *kode,
                      const gint64 *n, double *cyr, double *cyi, gint64 *nz, gint64 *ierr) {
  *nz = 0;
  *ierr = k_ok;
  if (*fnu != 0 || (*kode != 1 && *kode != 2) || *n != 1 || !(*zr >= 0) || std::isnan(*zi) ||
      (*zr == 0 && *zi == 0)) {
    *ierr = k_illegal;
    return;
  }
  const double eps = machine_eps();
  const Complex z(*zr, *zi);
  const double az = std::abs(z);
  // exp(-z) turns the imaginary part into a phase: its reduction loses
  // digits in proportion to |z|.
  if (az > 0.5 / eps) {
    *ierr = k_complete_loss;
    return;
  }
  if (az > std::sqrt(0.5 / eps)) *ierr = k_partial_loss;

  Complex k;
  if (az <= series_limit) {
    k = k0_series(z, eps);
    if (*kode == 2) k *= std::exp(z);
  } else {
    Complex scaled;
    if (az < asymptotic_limit) {
      if (!k0_scaled_cf(z, eps, &scaled)) {
        *ierr = k_no_convergence;
        return;
      }
    } else {
      scaled = k0_scaled_asymptotic(z, eps);
    }
    if (*kode == 2) {
      k = scaled;
    } else if (std::log(std::abs(scaled)) - z.real() < std::log(machine_tiny())) {
      k = 0;
      *nz = 1;
    } else {
      k = scaled * std::exp(-z);
    }
  }
  *cyr = k.real();
  *cyi = k.imag();
}

}  // namespace

double bessel_i_0(double x) {
  const double ax = std::fabs(x);
  if (ax < 3.75) {
    const double y = (x / 3.75) * (x / 3.75);
    return 1.0 + y * (3.5156229 + y * (3.0899424 + y * (1.2067492 +
                 y * (0.2659732 + y * (0.360768e-1 + y * 0.45813e-2)))));
  }
  const double y = 3.75 / ax;
  return (std::exp(ax) / std::sqrt(ax)) *
         (0.39894228 + y * (0.1328592e-1 + y * (0.225319e-2 + y * (-0.157565e-2 +
          y * (0.916281e-2 + y * (-0.2057706e-1 + y * (0.2635537e-1 +
          y * (-0.1647633e-1 + y * 0.392377e-2))))))));
}

double bessel_k_0(double x) {
  if (x <= 2.0) {
    const double y = x * x / 4.0;
    return (-std::log(x / 2.0) * bessel_i_0(x)) +
           (-0.57721566 + y * (0.42278420 + y * (0.23069756 + y * (0.3488590e-1 +
            y * (0.262698e-2 + y * (0.10750e-3 + y * 0.74e-5))))));
  }
  const double y = 2.0 / x;
  return (std::exp(-x) / std::sqrt(x)) *
         (1.25331414 + y * (-0.7832358e-1 + y * (0.2189568e-1 + y * (-0.1062446e-1 +
          y * (0.587872e-2 + y * (-0.251540e-2 + y * 0.53208e-3))))));
}

double utl_kei_0(double x) {
  utl_check_requirement(x >= 0);
  const double zr = 0.7071067811865476 * x;
  const double zi = 0.7071067811865475 * x;
  // kei0(0) = -pi/4; within 1.4e-5 of 0 the difference is below 1e-9.
  if (std::fabs(zr) < 1e-5 && std::fabs(zi) < 1e-5) return -0.7853981633974483;

  const double fnu = 0;
  const gint64 kode = 1, n = 1;
  double cyr = utl_nan(), cyi = utl_nan();
  gint64 nz = 0, ierr = 0;
  bessel_k_complex(&zr, &zi, &fnu, &kode, &n, &cyr, &cyi, &nz, &ierr);

  static const char *const texts[] = {
      "Illegal arguments.",
      "Overflow.",
      "Some loss of accuracy in argument reduction.",
      "Complete loss of accuracy, z or nu too large.",
      "No convergence.",
  };
  if (ierr >= 1 && ierr <= 5)
    g_log(NULL, G_LOG_LEVEL_MESSAGE, "%s", texts[ierr - 1]);
  else if (ierr != 0)
    g_log(NULL, G_LOG_LEVEL_ERROR, "Illegal error flag.");
  return cyi;
}

gint64 i1mach_(const gint64 *i) {
  switch (i ? *i : 0) {
    case 9: return G_MAXINT64;
    case 14: return 53;
    case 15: return -1021;
    case 16: return 1024;
    default: utl_mark_unreachable(); return G_MININT64;
  }
}

double d1mach_(const gint64 *i) {
  switch (i ? *i : 0) {
    case 1: return 2.2250738585072014e-308;
    case 2: return 1.7976931348623157e308;
    case 4: return 2.220446049250313e-16;
    case 5: return 0.30102999566398;
    default: utl_mark_unreachable(); return utl_nan();
  }
}
