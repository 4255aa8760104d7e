#include "plume_cent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plume_util.h"
#include "utl_units.h"

namespace {

constexpr double c1_sqrt_pi = 0.193197469759;     // C1 sqrt(pi), the jet's spreading
constexpr double plug_length = 5.17605;           // zone of plug flow, in river widths
constexpr double turning_factor = 1.93197469759;  // coastal-current velocity at 2 D
constexpr double two_omega = 1.4584247034e-4;     // 1/s
constexpr double jet_a = 0.9, jet_b = 1.53, jet_power = 0.37;
constexpr double jet_inverse_power = 2.7027027027027026;  // 1 / 0.37
// The most raw trajectory points traced for one centre line.
constexpr double max_raw_points = 1e8;
// Half the window of centre-line points searched around a neighbour's nearest.
constexpr gint search_half_window = 11;

double centre_velocity(double s, double b0, double u0) {
  return s < plug_length * b0 ? u0 : u0 * std::sqrt(b0 / (c1_sqrt_pi * s));
}

// The raw trajectory of a turning plume, point by point: alongshore
// distance a from 0 in steps that keep each step's offshore move below the
// grid spacing, offshore reach A (a / b0)^0.37, turned by one or two
// angles (radians).
class Trajectory {
 public:
  Trajectory(double a_coef, double b0, double dx, double dy) : a_coef_(a_coef), b0_(b0) {
    const double p = jet_inverse_power;
    const auto along = [&](double offshore) { return b0 * std::pow(offshore / a_coef, p); };
    step_[0] = 0.9 * std::min(along(dx), dy);
    step_[1] = 0.9 * std::min(along(dx + 100) - along(100), dy);
    step_[2] = 0.9 * std::min(along(dx + 1000) - along(1000), dy);
    step_[3] = 0.9 * std::min(along(dx + 10000) - along(10000), dy);
  }

  // The number of raw points that reach an alongshore extent y_reach, as a
  // double so that a tiny step cannot overflow it.
  double count(double y_reach) const {
    return std::trunc(100 / step_[0]) + std::trunc(900 / step_[1]) + std::trunc(9000 / step_[2]) +
           std::trunc((y_reach - 10000) / step_[3]) + 5;
  }

  void restart(double turn_1, double turn_2) {
    a_ = 0;
    cos_1_ = std::cos(turn_1);
    sin_1_ = std::sin(turn_1);
    cos_2_ = std::cos(turn_2);
    sin_2_ = std::sin(turn_2);
    second_ = turn_2 != 0;
  }

  // The current point (offshore x, alongshore y), then one step on.
  void next(double *x, double *y) {
    double px = a_coef_ * std::pow(a_ / b0_, jet_power), py = a_;
    turn(&px, &py, cos_1_, sin_1_);
    if (second_) turn(&px, &py, cos_2_, sin_2_);
    *x = px;
    *y = py;
    a_ += a_ < 100 ? step_[0] : a_ < 1000 ? step_[1] : a_ < 10000 ? step_[2] : step_[3];
  }

 private:
  static void turn(double *x, double *y, double c, double s) {
    const double x0 = *x, y0 = *y;
    *x = c * x0 - s * y0;
    *y = c * y0 + s * x0;
  }

  double a_coef_, b0_;
  double step_[4];
  double a_ = 0;
  double cos_1_ = 1, sin_1_ = 0, cos_2_ = 1, sin_2_ = 0;
  bool second_ = false;
};

// The index of the last of the first n points whose value (through get) is
// at most limit, or -1.
template <typename Get>
gint last_at_most(gint n, double limit, Get get) {
  for (gint k = n - 1; k >= 0; --k)
    if (get(k) <= limit) return k;
  return -1;
}

gint straight_centre_line(const Plume_river *river, Plume_grid *grid) {
  for (gint i = 0; i < grid->lx; ++i) {
    double *p = grid->pcent[i];
    p[0] = grid->xval[i];
    p[1] = 0;
    p[2] = grid->xval[i];
    p[3] = centre_velocity(grid->xval[i], river->b0, river->u0);
  }
  grid->lc = grid->lx;
  return 0;
}

}  // namespace

gint plumecent(Plume_inputs *inputs, Plume_grid *grid, Plume_options *options) {
  const Plume_river *river = inputs->river;
  const Plume_ocean *ocean = inputs->ocean;
  if (options->strt || options->fjrd) return straight_centre_line(river, grid);

  const double b0 = river->b0, u0 = river->u0, vo = ocean->vo;
  const double dx = grid->dx, dy = grid->dy;
  const bool kelvin = options->kwf == 1;
  const double a_coef = b0 * (jet_a * u0 / std::fabs(vo) + jet_b);
  Trajectory path(a_coef, b0, dx, dy);

  // 1, 2: the steps and the number of raw points.
  const double raw_count = path.count(std::max(1.3 * grid->ymax, -1.3 * grid->ymin));
  if (!(raw_count <= max_raw_points)) {
    fprintf(stderr, "PlumeCent ERROR: the centerline needs too many points \n");
    fprintf(stderr, "   ll  = %.0f \n", raw_count);
    return 1;
  }
  const gint ll = static_cast<gint>(raw_count);

  // 3 to 5: the trajectory, turned by the river angle and, for a Kelvin
  // wave, turned on toward the coast until it passes the coastal current at
  // alongshore distance 2 D.
  const double rma = river->rma * UTL_RAD_PER_DEG_10;
  double turn_kelvin = 0, ccw = 0, d_turn = 0;
  if (kelvin) {
    const double f = two_omega * std::sin(inputs->lat * UTL_RAD_PER_DEG_10);
    d_turn = (u0 + std::fabs(vo)) / 2 / f;
    ccw = ocean->cc * u0 * std::sqrt(b0 / (turning_factor * d_turn)) / f;
    const double target = 4 * d_turn * d_turn + ccw * ccw;
    path.restart(rma, 0);
    double best = G_MAXDOUBLE, bx = 0, by = 0;
    for (gint k = 0; k < ll; ++k) {
      double x, y;
      path.next(&x, &y);
      const double miss = std::fabs(x * x + y * y - target);
      if (miss < best) {
        best = miss;
        bx = x;
        by = y;
      }
    }
    const double angle = (std::atan2(bx, by) - std::atan2(ccw, 2 * d_turn)) * UTL_DEG_PER_RAD_10;
    if (angle > 0) turn_kelvin = angle * UTL_RAD_PER_DEG_10;
  }

  // 6: snapped to the grid, repeats dropped.
  double **pc = grid->pcent;
  gint lp = 0, i_far = 0;
  path.restart(rma, turn_kelvin);
  for (gint k = 0; k < ll; ++k) {
    double x, y;
    path.next(&x, &y);
    x = dx * plume_rounded(x / dx);
    y = dy * plume_rounded(y / dy);
    if (lp > 0 && x == pc[lp - 1][0] && y == pc[lp - 1][1]) continue;
    if (lp == grid->lpc) {
      fprintf(stderr, "PlumeCENT Error (a): pct array is too small. \n");
      fprintf(stderr, "   lp > lpc \n");
      fprintf(stderr, "   increase lpc in PlumeArray\n");
      fprintf(stderr, "   lpc = %d \n", grid->lpc);
      fprintf(stderr, "   lp  > %d \n", lp + 1);
      fprintf(stderr, "   ii  = %d \n", k);
      fprintf(stderr, "   ll  = %d \n", ll);
      return 1;
    }
    pc[lp][0] = x;
    pc[lp][1] = y;
    if (x > pc[i_far][0]) i_far = lp;
    ++lp;
  }

  // 7: a Kelvin wave runs along the coast at the coastal-current width.
  if (kelvin) {
    const double l = dx * plume_rounded(ccw / dx);
    if (!(pc[i_far][0] > l)) {
      fprintf(stderr, "\n\n PlumeCent ERROR: program aborted \n");
      fprintf(stderr, "    Plume was over-rotated and never reached ccw \n");
      return 1;
    }
    gint from = -1;
    if (pc[i_far][1] <= 2 * d_turn) {
      for (gint k = i_far; k < lp && from < 0; ++k)
        if (pc[k][0] <= l) from = k;
    } else {
      for (gint k = 0; k < lp && from < 0; ++k)
        if (pc[k][0] >= l) from = k;
    }
    if (from >= 0)
      for (gint k = from; k < lp; ++k) pc[k][0] = l;
  }

  // 8: cut where the line leaves the grid; a current toward negative y
  // mirrors the line.
  const auto y_of = [pc](gint k) { return pc[k][1]; };
  gint last = lp - 1;
  bool mirror = false;
  if (kelvin && vo > 0) {
    if (pc[last][1] < grid->ymax) {
      fprintf(stderr, "PlumeCent Error (b): not enough centerline grid points, \n");
      fprintf(stderr, "    the centerline does not exit the array.\n");
      fprintf(stderr, "    pct3[lp-1][1] < ymax \n");
      fprintf(stderr, "    Increase lpc in PlumeArray \n");
      fprintf(stderr, "    lpc = %d \n", grid->lpc);
      fprintf(stderr, "    lp  = %d \n", lp);
      fprintf(stderr, "    ymax  = %f \n", grid->ymax);
      fprintf(stderr, "    pct3[lp-1][1] = %g \n", pc[last][1]);
      return 1;
    }
    last = last_at_most(lp, grid->ymax, y_of);
  } else if (kelvin || vo == 0) {
    if (-pc[last][1] > grid->ymin) {
      fprintf(stderr, "PlumeCent Error (c): not enough centerline grid points, \n");
      fprintf(stderr, "    the centerline does not exit the array.\n");
      fprintf(stderr, "    -pct3[lp-1][1] > ymin \n");
      fprintf(stderr, "    Increase lpc in PlumeArray \n");
      fprintf(stderr, "    lpc = %d \n", grid->lpc);
      fprintf(stderr, "    lp  = %d \n", lp);
      fprintf(stderr, "    ymin  = %f \n", grid->ymin);
      fprintf(stderr, "    -pct3[lp-1][1]  = %g \n", -pc[last][1]);
      return 1;
    }
    last = last_at_most(lp, -grid->ymin, y_of);
    mirror = true;
  } else {
    const auto x_of = [pc](gint k) { return pc[k][0]; };
    const gint in_x = pc[last][0] > grid->xmax ? last_at_most(lp, grid->xmax, x_of) : last;
    gint in_y;
    if (vo > 0) {
      in_y = pc[last][1] > grid->ymax ? last_at_most(lp, grid->ymax, y_of) : last;
    } else {
      in_y = -pc[last][1] < grid->ymin ? last_at_most(lp, -grid->ymin, y_of) : last;
      mirror = true;
    }
    last = std::min(in_x, in_y);
  }
  grid->lc = std::max(last + 1, 1);  // the mouth itself always stays
  if (mirror)
    for (gint k = 0; k < grid->lc; ++k) pc[k][1] = -pc[k][1];

  // 9: distance along the line and the velocity there.
  pc[0][2] = grid->xval[0];
  pc[0][3] = u0;
  for (gint k = 1; k < grid->lc; ++k) {
    pc[k][2] = pc[k - 1][2] + std::hypot(pc[k][0] - pc[k - 1][0], pc[k][1] - pc[k - 1][1]);
    pc[k][3] = centre_velocity(pc[k][2], b0, u0);
  }
  return 0;
}

gint plumedist(Plume_grid *grid, Plume_options *options) {
  double ***pd = grid->pdist;
  double **pc = grid->pcent;
  if (options->strt || options->fjrd) {
    for (gint i = 0; i < grid->lx; ++i)
      for (gint j = 0; j < grid->ly; ++j) {
        double *d = pd[i][j];
        d[0] = i;
        d[1] = grid->zy;
        d[2] = grid->xval[i];
        d[3] = std::fabs(grid->yval[j]);
        d[4] = pc[i][3];
      }
    return 0;
  }

  // Squared distances are compared; the nearest is the first on ties.
  const double diag = std::hypot(grid->ymax - grid->ymin, grid->xmax - grid->xmin);
  for (gint i = 0; i < grid->lx; ++i) {
    const double x = grid->xval[i];
    gint k_near = 0;
    for (gint j = 0; j < grid->ly; ++j) {
      const double y = grid->yval[j];
      const gint from = j == 0 ? 0 : std::max(k_near - search_half_window, 0);
      const gint to = j == 0 ? grid->lc - 1 : std::min(k_near + search_half_window, grid->lc - 1);
      double nearest_2 = diag * diag;
      bool found = false;
      for (gint k = from; k <= to; ++k) {
        const double ex = x - pc[k][0], ey = y - pc[k][1];
        const double n_2 = ex * ex + ey * ey;
        if (n_2 < nearest_2) {
          nearest_2 = n_2;
          k_near = k;
          found = true;
        }
      }
      double *d = pd[i][j];
      d[0] = pc[k_near][0] / grid->dx;
      d[1] = pc[k_near][1] / grid->dy;
      d[2] = pc[k_near][2];
      d[3] = found ? std::sqrt(nearest_2) : diag;
      d[4] = pc[k_near][3];
    }
  }
  return 0;
}
