#include "debrix.h"

#include <cmath>
#include <vector>

#include "bsn_constants.h"
#include "utl_num_special.h"

extern "C" {
const char *_DEFAULT_DEBRIX_CONFIG[] = {
    "yield strength (Pa): 100", "kinematic viscosity: 0.083",  "artificial viscosity: 0.5",
    "time step (s): 0.02",      "maximum run time (min): 240", NULL,
};
}

namespace {

constexpr double kStartVelocity = 9.95e-5;  // m/s: a flow at rest, the plug just ahead
constexpr double kStartPlugVelocity = 1e-4;
constexpr double kSlowPlug = 1e-4;              // m/s: a slower plug is taken as rigid ...
constexpr double kRestingPlugFraction = 0.985;  // ... over this fraction of the thickness
constexpr double kNoFlow = -99.;                // deposit outside the flow
constexpr double kFailed = -1.;                 // deposit of a failed run
constexpr char kProblem[] = "there was a problem running the debris flow.";

double sgn(double v) { return v > 0. ? 1. : (v < 0. ? -1. : 0.); }

double *failed_run(double *deposit, gint n) {
  for (gint i = 0; deposit && i < n; ++i) deposit[i] = kFailed;
  g_log(NULL, G_LOG_LEVEL_MESSAGE, "%s", kProblem);
  return NULL;
}

// The bathymetry point under position x: the integer part of its distance
// in spacings from the first point (bathymetry points are equally spaced),
// -1 before the profile (or for NaN) and L beyond it.
gint bathymetry_index(double x, double x0, double dx, gint L) {
  const double q = std::trunc((x - x0) / dx);
  if (!(q >= 0.)) return -1;
  if (q >= L) return L;
  return static_cast<gint>(q);
}

// The state of a flow of n nodes, one array per quantity, in one block.
// u and u_plug are the velocities at the start of a step (the previous
// step's result); a step writes the new ones to u_next and u_plug_next and
// the two pairs change places after it.
struct Flow_state {
  std::vector<double> block;
  double *x;            // node positions, m
  double *u;            // mean velocity, m/s
  double *u_plug;       // plug velocity, m/s
  double *u_next;       // u at the end of the step
  double *u_plug_next;  // u_plug at the end of the step
  double *h;            // thickness at the node, m
  double *h_elem;       // thickness of the element from the node to the next, m
  double *area;         // sediment area of that element, m^2
  double *flux;         // the momentum flux of the node, h (u^2 - 1.4 u u_p + 0.4 u_p^2)

  explicit Flow_state(gint n) : block(9 * static_cast<size_t>(n), 0.) {
    double *next = block.data();
    for (double **a : {&x, &u, &u_plug, &u_next, &u_plug_next, &h, &h_elem, &area, &flux}) {
      *a = next;
      next += n;
    }
  }
};

// The terms of one node's update that all nodes share.
struct Node_terms {
  double thickness;  // H, the reference thickness
  double mean;       // U, the reference mean velocity
  double plug;       // P, the reference plug velocity
  double viscous;    // the plug velocity of the viscous term
  double sign_plug;  // the sign of the plug's yield term
  double pressure, momentum, advection;
};

}  // namespace

double *debrix(const Pos_vec *bathymetry, const Pos_vec *flow, const Debrix_const *consts,
               double *deposit) {
  const gint L = bathymetry ? bathymetry->size : 0;
  if (!bathymetry || !flow || !consts || !deposit) return failed_run(deposit, L);
  const gint n = flow->size;
  if (n < 2 || L < 2 || !(consts->dt > 0.) || !std::isfinite(consts->dt) ||
      !std::isfinite(consts->max_time) || !(bathymetry->x[1] > bathymetry->x[0]))
    return failed_run(deposit, L);
  for (gint i = 0; i + 1 < n; ++i)
    if (!(flow->x[i] < flow->x[i + 1])) return failed_run(deposit, L);

  const double *xb = bathymetry->x;
  const double dt = consts->dt;
  const double g = bsn_gravity();
  const double r = (consts->density - bsn_rho_sea_water()) / consts->density;
  const double tau = consts->yield_strength / consts->density;
  const double nu = consts->viscosity;
  const double art = consts->art_viscosity;
  const double xb0 = xb[0], dxb = xb[1] - xb[0];

  Flow_state st(n);
  for (gint i = 0; i < n; ++i) {
    st.h_elem[i] = flow->y[i];
    st.x[i] = flow->x[i];
    st.u[i] = kStartVelocity;
    st.u_plug[i] = kStartPlugVelocity;
  }
  double *slope = derivative(bathymetry);
  for (gint e = 0; e + 1 < n; ++e) st.area[e] = st.h_elem[e] * (st.x[e + 1] - st.x[e]);

  // One node's new velocities from its reference values and the gradients
  // across it; every value read is one of the start of the step.
  auto update = [&](gint i, const Node_terms &t) {
    const double *u = st.u, *u_plug = st.u_plug;
    const gint k = bathymetry_index(st.x[i], xb0, dxb, L);
    const double s_i = (k >= 0 && k < L) ? slope[k] : 0.;
    const double a =
        std::fabs(t.plug) < kSlowPlug ? kRestingPlugFraction : 3. * t.mean / t.plug - 2.;
    const double h_plug = a * t.thickness;
    const double shear = t.thickness - h_plug;
    const double yield_u = -(tau / t.thickness) * sgn(u[i]);
    const double yield_p = -(tau / h_plug) * t.sign_plug;
    const double viscous = -2. * nu * t.viscous / (t.thickness * shear);
    const double gravity = g * r * s_i;
    double u_new = u[i] + dt * (t.momentum + yield_u + viscous + gravity + t.pressure);
    double u_plug_new = u_plug[i] + dt * (yield_p + gravity + t.advection + t.pressure);
    if (i > 0 && i < n - 1) {
      // Smoothing where the thickness bends.
      const double hl = st.h[i - 1], hi = st.h[i], hr = st.h[i + 1];
      const double c =
          art * std::fabs(hl - 2. * hi + hr) / (std::fabs(hl) + 2. * std::fabs(hi) + std::fabs(hr));
      u_new += c * (u[i + 1] - 2. * u[i] + u[i - 1]);
      u_plug_new += c * (u_plug[i + 1] - 2. * u_plug[i] + u_plug[i - 1]);
    }
    // The plug moves faster than the mean flow, but not more than 1.5
    // times as fast.
    const double ratio = u_new / u_plug_new;
    u_plug_new = ratio <= 2. / 3. ? 1.499 * u_new : (ratio >= 1. ? 1.001 * u_new : u_plug_new);
    st.u_next[i] = u_new;
    st.u_plug_next[i] = u_plug_new;
  };

  bool ok = true;
  double clock = 0.;  // minutes
  const double gr = -g * r;
  const double tick = dt / 60.;  // minutes a step
  while (consts->max_time > 0.) {
    const double *x = st.x, *u = st.u, *u_plug = st.u_plug, *h = st.h;
    if (x[n - 1] >= xb[L - 1]) break;

    // Node thicknesses from the elements on either side, and the momentum
    // fluxes.
    st.h[0] = st.h[n - 1] = 0.;
    for (gint i = 1; i + 1 < n; ++i)
      st.h[i] = (st.h_elem[i - 1] * (x[i + 1] - x[i]) + st.h_elem[i] * (x[i] - x[i - 1])) /
                (x[i + 1] - x[i - 1]);
    for (gint j = 0; j < n; ++j)
      st.flux[j] = h[j] * (u[j] * u[j] - 1.4 * u[j] * u_plug[j] + 0.4 * u_plug[j] * u_plug[j]);

    // The ends take the means of their element for reference.
    {
      const double u_mid = 0.5 * (u[0] + u[1]), u_plug_mid = 0.5 * (u_plug[0] + u_plug[1]);
      const double dx = x[1] - x[0];
      const double big_h = st.h_elem[0];
      update(0, {big_h, u_mid, u_plug_mid, u_plug_mid, sgn(u[0]), gr * h[1] / dx,
                 st.flux[1] / (big_h * dx), -(u_plug_mid - u_mid) * (u_plug[1] - u_plug[0]) / dx});
    }
    for (gint i = 1; i + 1 < n; ++i) {
      const double dx = x[i + 1] - x[i - 1];
      update(i, {h[i], u[i], u_plug[i], u_plug[i], sgn(u[i]), gr * (h[i + 1] - h[i - 1]) / dx,
                 (st.flux[i + 1] - st.flux[i - 1]) / (h[i] * dx),
                 -(u_plug[i] - u[i]) * (u_plug[i + 1] - u_plug[i - 1]) / dx});
    }
    {
      const double u_mid = 0.5 * (u[n - 2] + u[n - 1]);
      const double u_plug_mid = 0.5 * (u_plug[n - 2] + u_plug[n - 1]);
      const double dx = x[n - 1] - x[n - 2];
      const double big_h = st.h_elem[n - 2];
      update(n - 1, {big_h, u_mid, u_plug_mid, u_plug_mid, sgn(u[n - 2]), g * r * h[n - 2] / dx,
                     -st.flux[n - 2] / (big_h * dx),
                     -(u_plug_mid - u_mid) * (u_plug[n - 1] - u_plug[n - 2]) / dx});
    }

    for (gint i = 0; i < n; ++i) st.x[i] += dt * st.u_next[i];

    for (gint e = 0; e + 1 < n && ok; ++e) {
      st.h_elem[e] = st.area[e] / (st.x[e + 1] - st.x[e]);
      ok = !(st.h_elem[e] < 0.);
    }
    if (!ok) break;
    st.h_elem[n - 1] = 0.;

    std::swap(st.u, st.u_next);
    std::swap(st.u_plug, st.u_plug_next);
    clock += tick;
    if (clock >= consts->max_time) break;
  }
  g_free(slope);
  if (!ok) return failed_run(deposit, L);

  // Nodes that met (an element of no length, or positions gone NaN) leave
  // no profile to interpolate: that run failed too.
  for (gint i = 1; i < n; ++i)
    if (!(st.x[i - 1] < st.x[i])) return failed_run(deposit, L);
  interpolate_bad_val(st.x, st.h, n, xb, deposit, L, kNoFlow);
  return deposit;
}

char *get_config_text(const char *name) {
  if (!name || g_ascii_strcasecmp(name, "config") != 0) return NULL;
  return g_strjoinv("\n", const_cast<char **>(_DEFAULT_DEBRIX_CONFIG));
}
