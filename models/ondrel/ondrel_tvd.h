// The flux terms of the ondrel turbidity current: the acceleration of the
// depth-averaged velocity at a face (dudt) and the rate of change of a
// quantity that the flow carries through a node (dfdt), with the
// second-order upwind reconstruction they share, and a few helpers of the
// same family that the solver itself does not call.
//
// Grid.  Nodes i = 0 .. len-1 at a uniform spacing dx carry the flow height
// h, the concentrations c and the width w; the velocity u[i] belongs to face
// i, which lies between node i-1 and node i.  Node i therefore lies between
// face i (upstream) and face i+1 (downstream).  In dfdt, w_l and w_r are the
// widths of the node's two faces and the node's own width is their mean.
//
// Reconstruction.  The value carried through a face comes from its upwind
// side, L for a flow in the positive direction and R against it, with a
// MUSCL slope limited by minmod:
//     phi(r) = 0 for r < 0, 1 for |r| >= 1, r otherwise;
//     s > 0: L + 0.5 (L - LL) phi((R - L) / (L - LL)),
//            or L itself when L - LL = 0 or L <= 1e-7;
//     s < 0: R - 0.5 (RR - R) phi((R - L) / (RR - R)),
//            or R itself when RR - R = 0 or R <= 1e-7.
// The 1e-7 test looks at the raw upwind value, so a face whose upwind value
// is zero or negative is always first order; in dudt, where the carried
// value is the velocity, a negative velocity always gives its upstream face
// the plain value u.
//
// Gravity.  The submerged weight of the sediment is the fixed
// R g = 16.1865 m/s^2 (1.65 x 9.81) and its half 8.09325; the densities of a
// parameter set do not enter here.
//
// Every function is plain arithmetic on values passed by value: no state,
// no allocation.  dudt and dfdt run once per face or node and time step, so
// they are defined here, inline, for the solver's loops to see through.
#ifndef ONDREL_TVD_H
#define ONDREL_TVD_H

#include <glib.h>
#include <math.h>
#include <stdio.h>

#include "ondrel.h"

// Submerged weight of the sediment, R g, and its half (m/s^2).
constexpr double ONDREL_RG = 16.1865;
constexpr double ONDREL_RG_HALF = 8.09325;
// Velocities and values within this of zero carry nothing through a face.
constexpr double ONDREL_SMALL = 1e-7;

namespace ondrel_tvd_detail {

// The minmod slope limiter of the ratio of consecutive gradients.  The
// limiter and the reconstruction below choose between values worked out in
// any case, which the compiler can do without branches: the sign of a
// gradient ratio changes from face to face and would defeat a branch
// predictor, and loops over grain classes without branches can take two
// classes at a time.
inline double phi(double r) {
  const double capped = fabs(r) >= 1 ? 1. : r;
  return r < 0 ? 0. : capped;
}

// The value carried through the face between l and r (ll left of l, rr right
// of r) for a flow of sign s: the upwind value with a limited second-order
// correction, the raw upwind value where it is (near) zero or has no
// gradient behind it.  For a flow downstream (s > 0) the upwind value is l,
// for a flow upstream r; the corrected value is worked out in either case
// (a division by a zero gradient gives a value that is not used) and one of
// the two chosen.
inline double corrected_downstream(double ll, double l, double r) {
  const double behind = l - ll;
  return l + 0.5 * behind * phi((r - l) / behind);
}
inline bool first_order_downstream(double ll, double l) {
  return (l - ll == 0) | (l <= ONDREL_SMALL);
}
inline double corrected_upstream(double l, double r, double rr) {
  const double ahead = rr - r;
  return r - 0.5 * ahead * phi((r - l) / ahead);
}
inline bool first_order_upstream(double r, double rr) {
  return (rr - r == 0) | (r <= ONDREL_SMALL);
}
inline double face_value_downstream(double ll, double l, double r) {
  const double corrected = corrected_downstream(ll, l, r);
  return first_order_downstream(ll, l) ? l : corrected;
}
inline double face_value_upstream(double l, double r, double rr) {
  const double corrected = corrected_upstream(l, r, rr);
  return first_order_upstream(r, rr) ? r : corrected;
}
inline double face_value(double s, double ll, double l, double r, double rr) {
  return s > 0 ? face_value_downstream(ll, l, r) : face_value_upstream(l, r, rr);
}

inline double sign_of(double u) { return u > 0 ? 1. : -1.; }

// The face value of a face with velocity u, 0 when |u| <= ONDREL_SMALL.
inline double carried(double u, double ll, double l, double r, double rr) {
  if (fabs(u) <= ONDREL_SMALL) return 0.;
  return face_value(sign_of(u), ll, l, r, rr);
}

}  // namespace ondrel_tvd_detail

// du/dt (m/s^2) of the velocity u of one face:
//     16.1865 S c_m - u (u_e - u_w) / dx - P / dx - D
//       - mu (1 + 2.5 c_m) (u_r - 2 u + u_l) / dx^2
// (the viscous term is subtracted as written), with u_e and u_w the
// reconstructed velocities of the face's downstream and upstream sides (both
// 0 when |u| <= 1e-7), and, for h_m >= 1e-7, the pressure term
// P = 8.09325 / h_m (h_r^2 c_r - h_l^2 c_l) and the drag D = c_drag u^2 / h_m;
// for a thinner mean height P = 16.1865 ((h_r - h_l) c_m + 0.5 h_m (c_r - c_l))
// and D = 0.  u_l, u_r are the velocities of the next faces upstream and
// downstream, u_ll, u_rr those two faces away; h_l, c_l belong to the node
// upstream of the face, h_r, c_r to the node downstream, h_m and c_m are
// their means; S is the sine of the bed angle, positive where the bed falls
// in the flow direction; mu is the kinematic viscosity (m^2/s).  A negative
// c_m logs the warning "error ...negative C in dudt; cm=%f" in the model's
// domain and the expression is returned all the same.
//
// dudt is dudt_of_sides of the two reconstructed velocities, so that a sweep
// over the faces can hand the downstream side of one face to the next face
// as its upstream side, where both flow the same way, to the same bit.
inline double dudt_of_sides(double u, double u_e, double u_w, double u_l, double u_r, double h_l,
                            double h_r, double h_m, double c_l, double c_r, double c_m, double S,
                            double dx, double c_drag, double mu);

inline double dudt(double u, double u_l, double u_r, double u_ll, double u_rr, double h_l,
                   double h_r, double h_m, double c_l, double c_r, double c_m, double S, double dx,
                   double c_drag, double mu) {
  using namespace ondrel_tvd_detail;
  double u_e = 0.;
  double u_w = 0.;
  if (fabs(u) > ONDREL_SMALL) {
    const double s = sign_of(u);
    u_e = face_value(s, u_l, u, u_r, u_rr);
    u_w = face_value(s, u_ll, u_l, u, u_r);
  }
  return dudt_of_sides(u, u_e, u_w, u_l, u_r, h_l, h_r, h_m, c_l, c_r, c_m, S, dx, c_drag, mu);
}

// du/dt of a face of velocity u whose downstream and upstream sides carry
// the reconstructed velocities u_e and u_w (both 0 when |u| <= 1e-7).
inline double dudt_of_sides(double u, double u_e, double u_w, double u_l, double u_r, double h_l,
                            double h_r, double h_m, double c_l, double c_r, double c_m, double S,
                            double dx, double c_drag, double mu) {
  if (c_m < 0)
    g_log(ONDREL_LOG_DOMAIN, G_LOG_LEVEL_WARNING, "error ...negative C in dudt; cm=%f", c_m);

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

// df/dt of the node value f carried through the node's two faces per unit
// width: (u_l w_l F_w - u_r w_r F_e) / dx / ((w_l + w_r) / 2) + source, with
// F_w the reconstructed value of the upstream face (tvdleft) and F_e that
// of the downstream face (tvdright).  f_l and f_r are the neighbouring
// nodes' values, f_ll and f_rr those two nodes away.
//
// dfdt is made of the two pieces below, so that a sweep over the nodes can
// work out each face's flux once and hand it from the node upstream of the
// face to the node downstream, to the same bit.
inline double dfdt(double u_l, double u_r, double w_l, double w_r, double f_l, double f_r,
                   double f_ll, double f_rr, double f, double dx, double source);

// The flux u w F through a face of velocity u and width w, F the
// reconstructed value between l and r (ll left of l, rr right of r).
inline double dfdt_face_flux(double u, double w, double ll, double l, double r, double rr) {
  return u * w * ondrel_tvd_detail::carried(u, ll, l, r, rr);
}

// df/dt of a node from the fluxes through its upstream (flux_w) and
// downstream (flux_e) faces of widths w_l and w_r.
inline double dfdt_of_fluxes(double flux_w, double flux_e, double w_l, double w_r, double dx,
                             double source) {
  return (flux_w - flux_e) / dx / ((w_l + w_r) / 2) + source;
}

inline double dfdt(double u_l, double u_r, double w_l, double w_r, double f_l, double f_r,
                   double f_ll, double f_rr, double f, double dx, double source) {
  return dfdt_of_fluxes(dfdt_face_flux(u_l, w_l, f_ll, f_l, f, f_r),
                        dfdt_face_flux(u_r, w_r, f_l, f, f_r, f_rr), w_l, w_r, dx, source);
}

// The face value between f and f_r without the small-value fallback: for
// u >= 0, f when f - f_l = 0, else f + 0.5 (f - f_l) phi((f_r - f)/(f - f_l));
// for u < 0, f_r when f_rr - f_r = 0, else
// f_r - 0.5 (f_rr - f_r) phi((f_r - f)/(f_rr - f_r)).
double tvd(double u, double f, double f_r, double f_l, double f_rr);

// The reconstructed value of a node's downstream face (between f and f_r)
// and of its upstream face (between f_l and f), the direction taken from the
// face velocity u; 0 when |u| <= 1e-7.
double tvdright(double u, double f_l, double f, double f_r, double f_rr);
double tvdleft(double u, double f_ll, double f_l, double f, double f_r);

// 0 when a b < 0, else the one of smaller magnitude (a on a tie).
double minmod2(double a, double b);

// Resamples the profile y(x) (len points, x increasing) onto n_new points
// x_new[k] = x[0] + k dx: y_new by linear interpolation, 0 beyond x[len-1].
// Both output arrays are the caller's and hold n_new values.
void interpolate2(const double *x, const double *y, int len, double dx, double *x_new,
                  double *y_new, int n_new);

// Number of nodes of the fixed test profile of bathyC.
constexpr int ONDREL_BATHYC_LEN = 48;

// Fills x and z (ONDREL_BATHYC_LEN values each) with the fixed test profile:
// a node every 300 m from 0, the bed at -3 m at the first node and falling
// on a uniform slope of 1 in 100 (-144 m at the last).  Returns the count.
int bathyC(double *x, double *z);

// Splits a time t (s, not negative) into whole days (86400 s), hours
// (3600 s), minutes (60 s) and the seconds that remain.
void getTime(double t, int *days, int *hours, int *minutes, double *seconds);

// Writes one snapshot of len nodes: the time stamp "%2d:%2d:%2d:%4.1f\n"
// (days, hours, minutes, seconds of t) to fp and "%2d:%2d:%2d:%4.2f" to the
// model's debug log; to fp one row "%d\t%f\t%f\t%f\t%f\t%f\t%f\t\n" (index and
// the six arrays) per node but the last, "%d\t%f\n" (index and a1) for the
// last, then "xhead = %f\tuhead = %f\n"; to the debug log
// "xhead = %f\tuhead = %f\theadnode = %d"; then "#\n" to fp, which is
// flushed.
void outputData(FILE *fp, double t, int len, const double *a1, const double *a2, const double *a3,
                const double *a4, const double *a5, const double *a6, double x_head, double u_head,
                int head_node);

#endif
