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

// The state of one flow node.  The _mid values and h_elem belong to the
// element from this node to the next.
struct Debrix_node {
  double u;            // mean velocity, m/s
  double u_prev;       // u at the start of the step
  double u_plug;       // plug velocity, m/s
  double u_plug_prev;  // u_plug at the start of the step
  double h;            // thickness at the node, m
  double x_mid;        // mid-position of the element, m
  double u_mid;        // element mean of u
  double u_plug_mid;   // element mean of u_plug
  double h_elem;       // thickness of the element, m
  double x;            // position, m
  double bed;          // water depth of the bathymetry point under the node, m
};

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
  const double *yb = bathymetry->y;
  const double dt = consts->dt;
  const double g = bsn_gravity();
  const double r = (consts->density - bsn_rho_sea_water()) / consts->density;
  const double tau = consts->yield_strength / consts->density;
  const double nu = consts->viscosity;
  const double art = consts->art_viscosity;

  std::vector<Debrix_node> nd(static_cast<size_t>(n));
  for (gint i = 0; i < n; ++i) {
    Debrix_node &p = nd[i];
    p = Debrix_node{};
    p.h_elem = flow->y[i];
    p.x = flow->x[i];
    p.u = p.u_prev = kStartVelocity;
    p.u_plug = p.u_plug_prev = kStartPlugVelocity;
  }
  double *slope = derivative(bathymetry);
  std::vector<double> area(static_cast<size_t>(n), 0.);
  for (gint e = 0; e + 1 < n; ++e) area[e] = nd[e].h_elem * (nd[e + 1].x - nd[e].x);

  // Each step reads neighbours' values of the start of the step only: the
  // _prev velocities, and the element means and node thicknesses made
  // before any node is updated.
  auto flux = [&](gint j) {
    const Debrix_node &p = nd[j];
    return p.h * (p.u_prev * p.u_prev - 1.4 * p.u_prev * p.u_plug_prev +
                  0.4 * p.u_plug_prev * p.u_plug_prev);
  };
  bool ok = true;
  double clock = 0.;  // minutes
  while (consts->max_time > 0.) {
    if (nd[n - 1].x >= xb[L - 1]) break;

    for (gint e = 0; e + 1 < n; ++e) {
      nd[e].x_mid = 0.5 * (nd[e].x + nd[e + 1].x);
      nd[e].u_mid = 0.5 * (nd[e].u + nd[e + 1].u);
      nd[e].u_plug_mid = 0.5 * (nd[e].u_plug + nd[e + 1].u_plug);
    }
    nd[0].h = nd[n - 1].h = 0.;
    for (gint i = 1; i + 1 < n; ++i)
      nd[i].h =
          (nd[i - 1].h_elem * (nd[i + 1].x - nd[i].x) + nd[i].h_elem * (nd[i].x - nd[i - 1].x)) /
          (nd[i + 1].x - nd[i - 1].x);

    for (gint i = 0; i < n; ++i) {
      Debrix_node &p = nd[i];
      const gint k = bathymetry_index(p.x, xb[0], xb[1] - xb[0], L);
      const double s_i = (k >= 0 && k < L) ? slope[k] : 0.;
      p.bed = k >= L ? yb[L - 1] : (k < 0 ? yb[0] : yb[k]);

      const bool first = i == 0;
      const bool last = i == n - 1;
      double big_h, big_u, big_p, p_viscous;
      if (first) {
        big_h = nd[0].h_elem;
        big_u = nd[0].u_mid;
        big_p = p_viscous = nd[0].u_plug_mid;
      } else if (last) {
        big_h = nd[n - 2].h_elem;
        big_u = nd[n - 2].u_mid;
        big_p = p_viscous = nd[n - 2].u_plug_mid;
      } else {
        big_h = p.h;
        big_u = p.u;
        big_p = p.u_plug;
        p_viscous = p.u_plug_prev;
      }
      const double a =
          std::fabs(big_p) < kSlowPlug ? kRestingPlugFraction : 3. * big_u / big_p - 2.;
      const double h_plug = a * big_h;
      const double shear = big_h - h_plug;

      const double s_u = sgn(p.u_prev);
      const double s_p = last ? sgn(nd[n - 2].u_prev) : sgn(p.u_prev);
      const double yield_u = -(tau / big_h) * s_u;
      const double yield_p = -(tau / h_plug) * s_p;
      const double viscous = -2. * nu * p_viscous / (big_h * shear);
      const double gravity = g * r * s_i;
      double pressure, momentum, advection;
      if (first) {
        const double dx = nd[1].x - nd[0].x;
        pressure = -g * r * nd[1].h / dx;
        momentum = flux(1) / (big_h * dx);
        advection =
            -(nd[0].u_plug_mid - nd[0].u_mid) * (nd[1].u_plug_prev - nd[0].u_plug_prev) / dx;
      } else if (last) {
        const double dx = nd[n - 1].x - nd[n - 2].x;
        pressure = g * r * nd[n - 2].h / dx;
        momentum = -flux(n - 2) / (big_h * dx);
        advection = -(nd[n - 2].u_plug_mid - nd[n - 2].u_mid) *
                    (nd[n - 1].u_plug_prev - nd[n - 2].u_plug_prev) / dx;
      } else {
        const double dx = nd[i + 1].x - nd[i - 1].x;
        pressure = -g * r * (nd[i + 1].h - nd[i - 1].h) / dx;
        momentum = (flux(i + 1) - flux(i - 1)) / (big_h * dx);
        advection =
            -(p.u_plug_prev - p.u_prev) * (nd[i + 1].u_plug_prev - nd[i - 1].u_plug_prev) / dx;
      }
      p.u = p.u_prev + dt * (momentum + yield_u + viscous + gravity + pressure);
      p.u_plug = p.u_plug_prev + dt * (yield_p + gravity + advection + pressure);

      if (!first && !last) {
        const double hl = nd[i - 1].h, hr = nd[i + 1].h;
        const double c = art * std::fabs(hl - 2. * p.h + hr) /
                         (std::fabs(hl) + 2. * std::fabs(p.h) + std::fabs(hr));
        p.u += c * (nd[i + 1].u_prev - 2. * p.u_prev + nd[i - 1].u_prev);
        p.u_plug += c * (nd[i + 1].u_plug_prev - 2. * p.u_plug_prev + nd[i - 1].u_plug_prev);
      }

      // The plug moves faster than the mean flow, but not more than 1.5
      // times as fast.
      const double ratio = p.u / p.u_plug;
      if (ratio <= 2. / 3.)
        p.u_plug = 1.499 * p.u;
      else if (ratio >= 1.)
        p.u_plug = 1.001 * p.u;
    }

    for (Debrix_node &p : nd) p.x += dt * p.u;

    for (gint e = 0; e + 1 < n && ok; ++e) {
      nd[e].h_elem = area[e] / (nd[e + 1].x - nd[e].x);
      ok = !(nd[e].h_elem < 0.);
    }
    if (!ok) break;
    nd[n - 1].h_elem = 0.;

    for (Debrix_node &p : nd) {
      p.u_prev = p.u;
      p.u_plug_prev = p.u_plug;
    }
    clock += dt / 60.;
    if (clock >= consts->max_time) break;
  }
  g_free(slope);
  if (!ok) return failed_run(deposit, L);

  // Nodes that met (an element of no length, or positions gone NaN) leave
  // no profile to interpolate: that run failed too.
  std::vector<double> xs(static_cast<size_t>(n)), hs(static_cast<size_t>(n));
  for (gint i = 0; i < n; ++i) {
    xs[i] = nd[i].x;
    hs[i] = nd[i].h;
    if (i > 0 && !(xs[i - 1] < xs[i])) return failed_run(deposit, L);
  }
  interpolate_bad_val(xs.data(), hs.data(), n, xb, deposit, L, kNoFlow);
  return deposit;
}

char *get_config_text(const char *name) {
  if (!name || g_ascii_strcasecmp(name, "config") != 0) return NULL;
  return g_strjoinv("\n", const_cast<char **>(_DEFAULT_DEBRIX_CONFIG));
}
