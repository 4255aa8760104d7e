/*
 * Evaluates limited second-order face values and adds helpers that resample a profile, fill a test
 * slope, split a time and write snapshots. tvdright and tvdleft forward to the header's inline
 * reconstruction, while tvd applies phi itself with its own direction test. No state is kept
 * between calls; outputData takes its time stamp from getTime.
 */
#include "ondrel_tvd.h"

#include <math.h>

#include "utl_units.h"

using ondrel_tvd_detail::carried;
using ondrel_tvd_detail::phi;

double tvdright(double u, double f_l, double f, double f_r, double f_rr) {
  return carried(u, f_l, f, f_r, f_rr);
}

double tvdleft(double u, double f_ll, double f_l, double f, double f_r) {
  return carried(u, f_ll, f_l, f, f_r);
}

// The neighbours come in a different order than in tvdright, f_r before f_l. With u = 1, f_l = 1,
// f = 2, f_r = 2.5 the ratio is 0.5 and the result 2.25.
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
  // j only moves forward across the output points, so dx must not be negative.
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
    // Testing len first keeps x[1] unread for a single point; equal neighbours would divide by
    // zero.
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
  // Each cast truncates, and the remainder feeds the next unit: 93784.5 s gives 1 day, 2 h, 3 min,
  // 4.5 s.
  const int d = (int)(t / UTL_SECONDS_PER_DAY);
  t -= d * UTL_SECONDS_PER_DAY;
  const int h = (int)(t / UTL_SECONDS_PER_HOUR);
  t -= h * UTL_SECONDS_PER_HOUR;
  const int m = (int)(t / UTL_SECONDS_PER_MINUTE);
  t -= m * UTL_SECONDS_PER_MINUTE;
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
  g_log(ONDREL_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "%2d:%2d:%2d:%4.2f", days, hours, minutes, seconds);
  // a2 to a6 are read only up to len - 2, a1 up to len - 1.
  for (int i = 0; i < len - 1; ++i)
    fprintf(fp, "%d\t%f\t%f\t%f\t%f\t%f\t%f\t\n", i, a1[i], a2[i], a3[i], a4[i], a5[i], a6[i]);
  if (len > 0) fprintf(fp, "%d\t%f\n", len - 1, a1[len - 1]);
  fprintf(fp, "xhead = %f\tuhead = %f\n", x_head, u_head);
  g_log(ONDREL_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "xhead = %f\tuhead = %f\theadnode = %d", x_head,
        u_head, head_node);
  fprintf(fp, "#\n");
  fflush(fp);
}
