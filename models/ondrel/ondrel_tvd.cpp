#include "ondrel_tvd.h"

#include <math.h>

namespace {

// The minmod slope limiter of the ratio of consecutive gradients.
inline double phi(double r) {
  if (r < 0) return 0.;
  if (fabs(r) >= 1) return 1.;
  return r;
}

// The value carried through the face between l and r (ll left of l, rr right
// of r) for a flow of sign s: the upwind value with a limited second-order
// correction, the raw upwind value where it is (near) zero or has no
// gradient behind it.
inline double face_value(double s, double ll, double l, double r, double rr) {
  if (s > 0) {
    if (l - ll == 0 || l <= ONDREL_SMALL) return l;
    return l + 0.5 * (l - ll) * phi((r - l) / (l - ll));
  }
  if (rr - r == 0 || r <= ONDREL_SMALL) return r;
  return r - 0.5 * (rr - r) * phi((r - l) / (rr - r));
}

inline double sign_of(double u) { return u > 0 ? 1. : -1.; }

}  // namespace

double dudt(double u, double u_l, double u_r, double u_ll, double u_rr, double h_l, double h_r,
            double h_m, double c_l, double c_r, double c_m, double S, double dx, double c_drag,
            double mu) {
  if (c_m < 0) fprintf(stderr, "error ...negative C in dudt; cm=%f\n", c_m);

  double u_e = 0.;
  double u_w = 0.;
  if (fabs(u) > ONDREL_SMALL) {
    const double s = sign_of(u);
    u_e = face_value(s, u_l, u, u_r, u_rr);
    u_w = face_value(s, u_ll, u_l, u, u_r);
  }

  double pressure;
  double drag;
  if (h_m >= ONDREL_SMALL) {
    pressure = ONDREL_RG_HALF / h_m * (h_r * h_r * c_r - h_l * h_l * c_l);
    drag = c_drag * u * u / h_m;
  } else {
    pressure = ONDREL_RG * ((h_r - h_l) * c_m + 0.5 * h_m * (c_r - c_l));
    drag = 0.;
  }

  return ONDREL_RG * S * c_m - u * (u_e - u_w) / dx - pressure / dx - drag -
         mu * (1 + 2.5 * c_m) * (u_r - 2 * u + u_l) / (dx * dx);
}

double tvdright(double u, double f_l, double f, double f_r, double f_rr) {
  if (fabs(u) <= ONDREL_SMALL) return 0.;
  return face_value(sign_of(u), f_l, f, f_r, f_rr);
}

double tvdleft(double u, double f_ll, double f_l, double f, double f_r) {
  if (fabs(u) <= ONDREL_SMALL) return 0.;
  return face_value(sign_of(u), f_ll, f_l, f, f_r);
}

double dfdt(double u_l, double u_r, double w_l, double w_r, double f_l, double f_r, double f_ll,
            double f_rr, double f, double dx, double source) {
  const double f_w = tvdleft(u_l, f_ll, f_l, f, f_r);
  const double f_e = tvdright(u_r, f_l, f, f_r, f_rr);
  return (u_l * w_l * f_w - u_r * w_r * f_e) / dx / ((w_l + w_r) / 2) + source;
}

double tvd(double u, double f, double f_r, double f_l, double f_rr) {
  if (u >= 0) {
    if (f - f_l == 0) return f;
    return f + 0.5 * (f - f_l) * phi((f_r - f) / (f - f_l));
  }
  if (f_rr - f_r == 0) return f_r;
  return f_r - 0.5 * (f_rr - f_r) * phi((f_r - f) / (f_rr - f_r));
}

double minmod2(double a, double b) {
  if (a * b < 0) return 0.;
  return fabs(b) < fabs(a) ? b : a;
}

void interpolate2(const double *x, const double *y, int len, double dx, double *x_new,
                  double *y_new, int n_new) {
  if (!x || !y || !x_new || !y_new || len < 1) return;
  int j = 0;
  for (int k = 0; k < n_new; ++k) {
    const double p = x[0] + k * dx;
    x_new[k] = p;
    if (p > x[len - 1]) {
      y_new[k] = 0.;
      continue;
    }
    // The input interval that holds p; the points come in increasing order.
    while (j + 1 < len - 1 && x[j + 1] < p) ++j;
    if (len == 1 || x[j + 1] == x[j])
      y_new[k] = y[j];
    else
      y_new[k] = y[j] + (y[j + 1] - y[j]) * (p - x[j]) / (x[j + 1] - x[j]);
  }
}

int bathyC(double *x, double *z) {
  for (int i = 0; i < ONDREL_BATHYC_LEN; ++i) {
    x[i] = 300. * i;
    z[i] = -3. - 0.01 * x[i];
  }
  return ONDREL_BATHYC_LEN;
}

void getTime(double t, int *days, int *hours, int *minutes, double *seconds) {
  const int d = (int)(t / 86400.);
  t -= d * 86400.;
  const int h = (int)(t / 3600.);
  t -= h * 3600.;
  const int m = (int)(t / 60.);
  t -= m * 60.;
  if (days) *days = d;
  if (hours) *hours = h;
  if (minutes) *minutes = m;
  if (seconds) *seconds = t;
}

void outputData(FILE *fp, double t, int len, const double *a1, const double *a2, const double *a3,
                const double *a4, const double *a5, const double *a6, double x_head, double u_head,
                int head_node) {
  int days, hours, minutes;
  double seconds;
  getTime(t, &days, &hours, &minutes, &seconds);
  fprintf(fp, "%2d:%2d:%2d:%4.1f\n", days, hours, minutes, seconds);
  fprintf(stdout, "%2d:%2d:%2d:%4.2f\n", days, hours, minutes, seconds);
  for (int i = 0; i < len - 1; ++i)
    fprintf(fp, "%d\t%f\t%f\t%f\t%f\t%f\t%f\t\n", i, a1[i], a2[i], a3[i], a4[i], a5[i], a6[i]);
  if (len > 0) fprintf(fp, "%d\t%f\n", len - 1, a1[len - 1]);
  fprintf(fp, "xhead = %f\tuhead = %f\n", x_head, u_head);
  fprintf(stdout, "xhead = %f\tuhead = %f\theadnode = %d\n\n", x_head, u_head, head_node);
  fprintf(fp, "#\n");
  fflush(fp);
}
