#include "ondrel.h"

#include <math.h>

#include <algorithm>

#include "ondrel_io.h"
#include "ondrel_tvd.h"
#include "utl_error.h"
#include "utl_mem.h"
#include "utl_units.h"

namespace {

constexpr double kHeadSpeedFactor = 1.5;
// The share of the sediment that passed through a run by which its mass
// balance may miss before the run warns.
constexpr double kBalanceTolerance = 1e-6;

// Volume fraction of grains in a deposit of class n.
inline double solid_fraction(const Ondrel_sediment *s, int n, double rho_sea_water) {
  return ondrel_solid_fraction(s->rho_grain[n], s->rho_dep[n], rho_sea_water);
}

// The node spacing of a state's uniform grid.
inline double spacing(const Ondrel_array *a) { return a->x[1] - a->x[0]; }

// The bed as the solver reaches it: through the callbacks of the constant
// record (Callback_bed), or, on a stand-alone bathymetry whose nodes are the
// run's own, directly (Bathy_bed).  Each operation is told the node's
// position x and its index i.
struct Callback_bed {
  const Ondrel_const *con;
  double depth(double x, int) const { return con->get_depth(con->get_depth_data, x); }
  // The bed's grain fractions for a query of q->volume (which the bed may
  // lower), in q->phe.
  const double *phe(Ondrel_phe_query *q, double x, int) const {
    con->get_phe(con->get_phe_data, q, x);
    return q->phe;
  }
  double remove(int grain, double volume, double x, int) const {
    const Ondrel_bed_request request{grain, volume};
    return con->remove(con->remove_data, &request, x);
  }
  double add(int grain, double volume, double x, int) const {
    const Ondrel_bed_request request{grain, volume};
    return con->add(con->add_data, &request, x);
  }
};

// The stand-alone callbacks of ondrel_io.h without the calls: what they do
// at a node once they have found it, on the bed they were given.
struct Bathy_bed {
  Ondrel_bathy_data *b;
  const double *phe_bottom;
  double depth(double, int i) const { return b->depth[static_cast<size_t>(i)]; }
  const double *phe(Ondrel_phe_query *, double, int) const { return phe_bottom; }
  double remove(int grain, double volume, double, int i) const {
    return ondrel_bathy_remove_at(b, grain, i, volume);
  }
  double add(int grain, double volume, double, int i) const {
    return ondrel_bathy_add_at(b, grain, i, volume);
  }
};

// The stand-alone bed that con's callbacks reach, when a run of n_grains
// classes on the nodes x[0 .. len-1] may work on it directly: all four
// callbacks are the stand-alone ones on one datum whose bed holds every
// class, each node on its own node of the bed, and where the callbacks
// would not report a thing.  NULL otherwise.
const Ondrel_phe_data *stand_alone_bed(const Ondrel_const *con, const double *x, int len,
                                       int n_grains) {
  if (con->get_depth != ondrel_get_depth || con->get_phe != ondrel_get_phe ||
      con->add != ondrel_add || con->remove != ondrel_remove)
    return NULL;
  gpointer data = con->get_depth_data;
  if (!data || con->get_phe_data != data || con->add_data != data || con->remove_data != data)
    return NULL;
  const auto *d = static_cast<const Ondrel_phe_data *>(data);
  const Ondrel_bathy_data *b = d->b;
  if (!b || !b->deposit || b->n_grains < n_grains || d->n_grains != n_grains ||
      static_cast<int>(d->phe_bottom.size()) < n_grains)
    return NULL;
  if (static_cast<int>(b->depth.size()) < b->len || static_cast<int>(b->width.size()) < b->len)
    return NULL;
  for (int i = 0; i < len; ++i)
    if (ondrel_bathy_node(b, x[i]) != i) return NULL;
  return d;
}

// The reconstructed velocities of the two sides of faces 1, 2, ... of one
// state, asked for face after face.  The downstream side of face j lies
// between the faces j and j + 1 and is the upstream side of face j + 1:
// where both faces flow the same way it is the same reconstruction of the
// same four velocities, worked out once (dudt would work it out twice).
class Face_sides {
 public:
  // u_e and u_w of face j of the velocities u, j one more than last time.
  void of_face(const Ondrel_row &u, int j, double *u_e, double *u_w) {
    using namespace ondrel_tvd_detail;
    const double v = u[j];
    if (!(fabs(v) > ONDREL_SMALL)) {
      *u_e = *u_w = 0.;
      sign_ = 0.;
      return;
    }
    const double s = sign_of(v);
    *u_w = s == sign_ ? east_ : face_value(s, u[j - 2], u[j - 1], v, u[j + 1]);
    *u_e = east_ = face_value(s, u[j - 1], v, u[j + 1], u[j + 2]);
    sign_ = s;
  }

 private:
  double east_ = 0.;
  double sign_ = 0.;  // the flow direction of the last face, 0 for none
};

// The acceleration of face j from the state v (the predictor takes a half
// step of it, the corrector a whole one): the stencil of faces j-2 .. j+2
// (their sides from sides) and nodes j-1, j, and the sine s of the bed
// angle at the face.
inline double face_acceleration(const Ondrel_array *v, int j, double h_m, double s,
                                const Ondrel_const *con, Face_sides *sides) {
  const double c_l = v->c[j - 1];
  const double c_r = v->c[j];
  const double c_m = (c_l + c_r) / 2;
  double u_e, u_w;
  sides->of_face(v->u, j, &u_e, &u_w);
  return dudt_of_sides(v->u[j], u_e, u_w, v->u[j - 1], v->u[j + 1], v->h[j - 1], v->h[j], h_m,
                       c_l, c_r, c_m, s, spacing(v), con->c_drag, con->mu_water);
}

// The sine of the bed angle at face j, asked of the bed at each use.
struct Slope_from_bed {
  const Ondrel_array *a;
  const Ondrel_const *con;
  double operator()(int j) const {
    return ondrel_get_sin_slope(con->get_depth, con->get_depth_data, a, j);
  }
};

// The sines of the bed angle at the faces 1 .. m of a run, kept while the
// bed stands still.  The bed changes only through the add and remove
// callbacks, so a slope read for the corrector of one step still holds for
// the predictor of the next, and one elevation per node serves both faces
// beside it: get_depth is asked once per node and bed change instead of
// four times per face and step.  The arithmetic is that of
// ondrel_get_sin_slope, so the slopes are the same to the bit.
class Face_slopes {
 public:
  explicit Face_slopes(int len)
      : z_(static_cast<size_t>(len), 0.), s_(static_cast<size_t>(len), 0.) {}

  // Faces 1 .. m (m < len) brought up to date with the bed.
  template <class Bed>
  void update(int m, const Ondrel_array *a, const Bed &bed) {
    if (m <= n_valid_) return;
    // Face n_valid_ read the elevations of nodes up to n_valid_ already.
    for (int k = n_valid_ == 0 ? 0 : n_valid_ + 1; k <= m; ++k) z_[k] = bed.depth(a->x[k], k);
    for (int j = n_valid_ + 1; j <= m; ++j)
      s_[j] = -sin(atan((z_[j] - z_[j - 1]) / (a->x[j] - a->x[j - 1])));
    n_valid_ = m;
  }
  // The bed has changed: every slope must be read again.
  void forget() { n_valid_ = 0; }
  double operator()(int j) const { return s_[static_cast<size_t>(j)]; }

 private:
  std::vector<double> z_, s_;
  int n_valid_ = 0;
};

// What a velocity below zero means.  While the river feeds the channel it
// means a current running back against its supply, which the model of a
// current fed at its mouth cannot follow: the step fails.  Once the supply
// has stopped the channel drains, and the dense water left behind settles
// into the lows of the bed it has built: where its own deposit has raised a
// sill, the water of the pool behind it sloshes back and forth towards the
// closed landward end, at a few centimetres a second.  The scheme carries a
// flow either way (its reconstruction is upwind for both signs) and stays
// bounded and conservative with it, so a reverse flow of a draining channel
// is no failure; extreme velocities and negative heights still are.
enum class Reverse_flow { fails, allowed };

// Predictor velocities of faces 1 .. min(n, len - 1) (calculate_mid_vel).
template <class Slope>
gboolean mid_velocities(Ondrel_array *a_mid, const Ondrel_array *a, int n, const Ondrel_const *con,
                        const Slope &slope, Reverse_flow reverse) {
  const int m = std::min(n, a_mid->len - 1);
  if (m < 1) return TRUE;
  const double dt = con->dt;
  Face_sides sides;
  for (int j = 1; j <= m; ++j) {
    const double h_m = (a->h[j - 1] + a->h[j]) / 2;
    const gboolean too_thin = h_m > 0 && h_m < 1e-7;
    if (too_thin) g_warning("hm too small in STEP 1 at node = %d", j);
    a_mid->u[j] = a->u[j] + 0.5 * dt * face_acceleration(a, j, h_m, slope(j), con, &sides);
    if (too_thin) return FALSE;
    if (a_mid->u[j] < 0 && reverse == Reverse_flow::fails) {
      g_message("calculate_mid_vel: Negative flow velocity (i=%d): %f", j, a_mid->u[j]);
      return FALSE;
    }
  }
  return TRUE;
}

// Corrector velocities of faces 1 .. min(n, len - 1) (calculate_next_vel).
template <class Slope>
gboolean next_velocities(const Ondrel_array *a_last, const Ondrel_array *a_mid,
                         Ondrel_array *a_next, int n, const Ondrel_const *con, const Slope &slope,
                         Reverse_flow reverse) {
  const int m = std::min(n, a_last->len - 1);
  if (m < 1) return TRUE;
  const double dt = con->dt;
  gboolean ok = TRUE;
  Face_sides sides;
  for (int j = 1; j <= m; ++j) {
    const double h_m = (a_mid->h[j - 1] + a_mid->h[j]) / 2;
    const double u_next =
        a_last->u[j] + dt * face_acceleration(a_mid, j, h_m, slope(j), con, &sides);
    a_next->u[j] = u_next;
    if (!utl_check_requirement_text(fabs(u_next) <= UPPERLIMIT, "fabs(u_next[i]) <= UPPERLIMIT")) {
      g_message("calculate_next_vel: Extreme flow velocity (i=%d): %f", j, u_next);
      ok = FALSE;
    }
    if (u_next < 0 && reverse == Reverse_flow::fails) {
      g_message("calculate_next_vel: Negative flow velocity (i=%d): %f", j, u_next);
      ok = FALSE;
    }
  }
  return ok;
}

// The sediment summary of a run in the debug log, its relative error in
// the log, and the balance check.  What came in and what left are the fluxes
// through the first and the last face summed over the steps, the same
// arithmetic that moved the sediment, so on a sound run the balance is
// rounding, far below the millionth of what passed through the channel
// (brought in and eroded) that the check allows.  The relative error is
// that of what the river brought (0 when it brought nothing).
void report_mass(double m_in, double eroded, double deposited, double in_susp, double lost) {
  const double balance = eroded + m_in - deposited - in_susp - lost;
  const double through = m_in + eroded;
  const char *d = ONDREL_LOG_DOMAIN;
  g_log(d, G_LOG_LEVEL_DEBUG, "Mass in (kg)             : %g", m_in);
  g_log(d, G_LOG_LEVEL_DEBUG, "Mass eroded (kg)         : %g", eroded);
  g_log(d, G_LOG_LEVEL_DEBUG, "Mass deposited (kg)      : %g", deposited);
  g_log(d, G_LOG_LEVEL_DEBUG, "Mass in suspension (kg)  : %g", in_susp);
  g_log(d, G_LOG_LEVEL_DEBUG, "Mass lost (kg)           : %g", lost);
  g_log(d, G_LOG_LEVEL_DEBUG, "----------------------------------------------");
  g_log(d, G_LOG_LEVEL_DEBUG, "Mass balance (kg)        : %g", balance);
  const double relative = m_in > 0 ? balance / m_in : 0.;
  if (balance > 0)
    g_message("Relative error (-)       : %g (lost)", relative);
  else
    g_message("Relative error (-)       : %g (gained)", relative);
  if (!(fabs(balance) <= kBalanceTolerance * through)) g_warning("Mass balance check failed");
}

// The input of a run as watch lines in the debug log.
void dump_input(const double *f_riv, const double *x, const double *z, const double *w, int n_nodes,
                const double *rho_grain, const double *rho_dep, const double *u_fall, double u_riv,
                double c_riv, double h_riv, double duration, int n_grains, const Ondrel_const *c) {
  utl_debug_value_dbl(ONDREL_LOG_DOMAIN, duration);
  utl_debug_value_dbl(ONDREL_LOG_DOMAIN, u_riv);
  utl_debug_value_dbl(ONDREL_LOG_DOMAIN, c_riv);
  utl_debug_value_dbl(ONDREL_LOG_DOMAIN, h_riv);
  for (int n = 0; n < n_grains; ++n) {
    utl_debug_value_dbl(ONDREL_LOG_DOMAIN, f_riv[n]);
    utl_debug_value_dbl(ONDREL_LOG_DOMAIN, rho_dep[n]);
    utl_debug_value_dbl(ONDREL_LOG_DOMAIN, rho_grain[n]);
    utl_debug_value_dbl(ONDREL_LOG_DOMAIN, u_fall[n]);
  }
  for (int i = 0; i < n_nodes; ++i)
    g_log(ONDREL_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "%f ; %f ; %f", x[i], z[i], w[i]);
  utl_debug_value_dbl(ONDREL_LOG_DOMAIN, c->dt);
  utl_debug_value_dbl(ONDREL_LOG_DOMAIN, c->e_a);
  utl_debug_value_dbl(ONDREL_LOG_DOMAIN, c->e_b);
  utl_debug_value_dbl(ONDREL_LOG_DOMAIN, c->sua);
  utl_debug_value_dbl(ONDREL_LOG_DOMAIN, c->sub);
  utl_debug_value_dbl(ONDREL_LOG_DOMAIN, c->c_drag);
  utl_debug_value_dbl(ONDREL_LOG_DOMAIN, c->rho_river_water);
  utl_debug_value_dbl(ONDREL_LOG_DOMAIN, c->rho_sea_water);
  utl_debug_value_dbl(ONDREL_LOG_DOMAIN, c->tan_phi);
  utl_debug_value_dbl(ONDREL_LOG_DOMAIN, c->mu_water);
  utl_debug_value_dbl(ONDREL_LOG_DOMAIN, c->channel_width);
  utl_debug_value_dbl(ONDREL_LOG_DOMAIN, c->channel_len);
  utl_debug_value_dbl(ONDREL_LOG_DOMAIN, c->dep_start);
}

void log_setup(const Ondrel_node *in, const Ondrel_sediment *sed, const double *f_riv,
               const double *u_fall, double duration, double dt, int n_nodes,
               const Ondrel_const *c) {
  g_debug("Supply time        : %f", duration);
  g_debug("Init velocity      : %f", in->u);
  g_debug("Init concentration : %f", in->c);
  g_debug("Init height        : %f", in->h);
  g_debug("Time step          : %f", dt);
  g_debug("Number of nodes    : %d", n_nodes);
  g_debug("Number of grains   : %d", sed->n_grains);
  for (int n = 0; n < sed->n_grains; ++n) {
    g_debug("Grain Type: %d", n);
    g_debug("   Settling velocity (m/d)  : %f", u_fall[n] * UTL_SECONDS_PER_DAY);
    g_debug("   Grain density (kg/m^3)   : %f", sed->rho_grain[n]);
    g_debug("   Deposit density (kg/m^3) : %f", sed->rho_dep[n]);
    g_debug("   Fraction                 : %f", f_riv[n]);
  }
  g_debug("c->dt  : %f", c->dt);
  g_debug("c->sua : %f", c->sua);
  g_debug("c->sub : %f", c->sub);
  g_debug("c->e_a : %f", c->e_a);
  g_debug("c->e_b : %f", c->e_b);
  g_debug("c->c_drag : %f", c->c_drag);
  g_debug("c->mu_water : %f", c->mu_water);
  g_debug("c->rho_sea_water : %f", c->rho_sea_water);
  g_debug("c->dep_start : %f", c->dep_start);
}

// The fields of the constant record that a run changes, and their values
// before it.
struct Saved_constants {
  Ondrel_const *con;
  double sua, sub, dep_start;
  Saved_constants(Ondrel_const *c, double x0)
      : con(c), sua(c->sua), sub(c->sub), dep_start(c->dep_start) {
    c->sua *= 1000.;
    c->sub *= 1000.;
    c->dep_start += x0;
  }
  ~Saved_constants() {
    con->sua = sua;
    con->sub = sub;
    con->dep_start = dep_start;
  }
  Saved_constants(const Saved_constants &) = delete;
  Saved_constants &operator=(const Saved_constants &) = delete;
};

// The solid fractions of the grain classes, worked out at each use.
struct Solid_fraction_of {
  const Ondrel_sediment *sed;
  double rho_sea_water;
  double operator()(int n) const { return solid_fraction(sed, n, rho_sea_water); }
};

// The solid fractions of a run, worked out once with the same arithmetic.
struct Solid_fractions {
  const double *f_s;
  double operator()(int n) const { return f_s[n]; }
};

inline double flow_density(const double *c, const double *rho, int n, double rho_water) {
  double rho_f = rho_water;
  for (int k = 0; k < n; ++k) rho_f += c[k] * rho[k];
  return rho_f;
}

// The erosion depth (m) of a step of dt_days = dt / 86400 days.
inline double erode_depth(double rho_f, double u, double dt_days, double sua, double sub,
                          double c_drag) {
  const double depth = dt_days * (rho_f * c_drag * u * u - sub) / sua;
  return depth < 0 ? 0. : depth;
}

// The erosion of node i (ondrel_erode) in a step of dt seconds or dt_days
// days, f_s(n) the solid fraction of class n.
template <class Fraction, class Bed>
double erode_node(Ondrel_array *a, Ondrel_sediment *sed, const double *u, int i,
                  const Ondrel_const *con, double dt, double dt_days, const Fraction &f_s,
                  const Bed &bed) {
  if (!utl_check_requirement_text(dt > 0, "dt > 0")) return 0.;
  // A flow too thin to carry sediment takes none from the bed.
  if (a->h[i] < HMIN) return 0.;

  const int n_grains = a->n_grains;
  const double dx = a->x[i + 1] - a->x[i];
  const double area = dx * a->w[i];
  const double rho_f =
      flow_density(a->c_grain[i], sed->rho_grain.data(), n_grains, con->rho_sea_water);
  const double u_m = (u[i] + u[i + 1]) / 2;
  utl_check_requirement_text(rho_f >= 0, "rho_f >= 0");
  const double depth = erode_depth(rho_f, u_m, dt_days, con->sua, con->sub, con->c_drag);

  Ondrel_phe_query query{sed->phe.data(), n_grains, depth * area};
  std::fill(sed->phe.begin(), sed->phe.end(), 0.);
  const double *phe = bed.phe(&query, a->x[i], i);
  const double d = query.volume / area;

  // The node's values, read once: the callbacks change the bed, not the
  // flow.
  const double x = a->x[i];
  const double v_flow = area * a->h[i];
  double *c = a->c_grain[i];
  double *ero = a->ero[i];
  double eroded = 0.;
  for (int n = 0; n < n_grains; ++n) {
    const double v = d * phe[n] * area;
    if (!(v > 0)) continue;
    const double r = bed.remove(n, v, x, i);
    if (!(r > 0)) continue;
    const double g = f_s(n) * r;
    c[n] += g / v_flow;
    if (!utl_check_requirement_text(c[n] >= 0, "a->c_grain[i][n] >= 0")) c[n] = 0.;
    ero[n] += g;
    eroded += g;
  }
  return eroded;
}

// The deposition at node i (ondrel_deposit), f_s(n) the solid fraction of
// class n.
template <class Fraction, class Bed>
double deposit_node(Ondrel_array *a, const Ondrel_sediment *sed, int i, const Ondrel_const *con,
                    double dt, const Fraction &f_s_of, const Bed &bed) {
  if (!utl_check_requirement_text(dt > 0, "dt > 0")) return 0.;
  if (!(a->x[i] > con->dep_start)) return 0.;
  const double h = a->h[i];
  // Nothing settles out of a flow too thin to carry sediment (and its
  // concentration is not divided by a height of zero).
  if (h < HMIN) return 0.;

  // The node's values, read once: the callbacks change the bed, not the
  // flow.
  const double x = a->x[i];
  const double dx = a->x[i + 1] - x;
  const double w_dx = a->w[i] * dx;
  const double v_node = w_dx * h;
  const int n_grains = a->n_grains;
  const double *u_settling = sed->u_settling.data();
  double *c = a->c_grain[i];
  double *dep = a->dep[i];
  double deposited = 0.;
  for (int n = 0; n < n_grains; ++n) {
    const double w_s = u_settling[n];
    const double f_s = f_s_of(n);
    const double r = h <= 2 * w_s * dt ? h / dt : 2 * w_s;
    const double rate = r * c[n] / f_s;
    double laid = rate;
    if (rate > 0) laid = bed.add(n, w_dx * rate * dt, x, i);
    const double g = std::min(f_s * laid, v_node * c[n]);
    c[n] -= g / v_node;
    utl_check_requirement_text(c[n] >= -1e-10, "a->c_grain[i][n] >= -1e-10");
    if (c[n] < 0) c[n] = 0.;
    dep[n] += g;
    deposited += g;
  }
  return deposited;
}

// The advection of the grain concentrations of nodes 0 .. last
// (ondrel_next_c_grain for each in turn), each face's fluxes worked out
// once: what leaves node i through face i + 1 is what enters node i + 1,
// the same arithmetic on the same values.  The loops over the grain classes
// hold no call and no branch, so that the compiler can take two or more
// classes at a time.
class Grain_advection {
 public:
  Grain_advection(int len, int n_grains)
      : n_(n_grains),
        len_(len),
        hc_(static_cast<size_t>((len + 4) * n_grains), 0.),
        flux_w_(static_cast<size_t>(n_grains), 0.),
        flux_e_(static_cast<size_t>(n_grains), 0.),
        corrected_(static_cast<size_t>(n_grains), 0.),
        entered_(static_cast<size_t>(n_grains), 0.),
        left_(static_cast<size_t>(n_grains), 0.) {}

  // The grain volume per class (m^3) that the sweeps so far carried in
  // through face 0 and out through face len - 1, the downstream face of the
  // last node a step advances (node len - 1 never carries a flow).
  const std::vector<double> &entered() const { return entered_; }
  const std::vector<double> &left() const { return left_; }

  void sweep(Ondrel_array *a_next, const Ondrel_array *a_last, const double *u, int last,
             double dt) {
    const int n_grains = n_;
    const Ondrel_row &h = a_last->h;
    const Ondrel_row &w = a_last->w;
    const Ondrel_grain_rows &cg = a_last->c_grain;
    // The carried products h c of nodes -2 .. last + 2.
    for (int k = -2; k <= last + 2; ++k) {
      double *hc = hc_at(k);
      const double *c = cg[k];
      const double h_k = h[k];
      for (int n = 0; n < n_grains; ++n) hc[n] = h_k * c[n];
    }
    gboolean known = FALSE;  // flux_w_ holds the fluxes through face i
    for (int i = 0; i <= last; ++i) {
      double *c_new = a_next->c_grain[i];
      const double h_new = a_next->h[i];
      if (!utl_check_requirement_text(h_new >= HMIN, "a_next->h[i] >= HMIN")) {
        std::fill(c_new, c_new + n_grains, 0.);
        known = FALSE;
      } else {
        if (!known) face_fluxes(u[i], w[i], i, flux_w_.data());
        face_fluxes(u[i + 1], w[i + 1], i + 1, flux_e_.data());
        const double dx = a_last->x[i + 1] - a_last->x[i];
        const double w_l = w[i], w_r = w[i + 1];
        const double *hc = hc_at(i);
        const double *flux_w = flux_w_.data();
        const double *flux_e = flux_e_.data();
        for (int n = 0; n < n_grains; ++n)
          c_new[n] = (hc[n] + dt * dfdt_of_fluxes(flux_w[n], flux_e[n], w_l, w_r, dx, 0.)) / h_new;
        // What a node's update takes in through its upstream face and gives
        // off through its downstream one: at the ends of the grid, the
        // sediment that enters and leaves the channel.
        if (i == 0)
          for (int n = 0; n < n_grains; ++n) entered_[n] += dt * flux_w[n];
        if (i == len_ - 2)
          for (int n = 0; n < n_grains; ++n) left_[n] += dt * flux_e[n];
        for (int n = 0; n < n_grains; ++n) {
          if (c_new[n] < -1e-7) {
            g_warning("negative new CC: node= %d, i= %d", i, n);
            g_warning("cnew= %f, cold=%f", c_new[n], cg[i][n]);
            c_new[n] = 0.;
          }
        }
        flux_w_.swap(flux_e_);
        known = TRUE;
      }
      double total = 0.;
      for (int n = 0; n < n_grains; ++n) total += c_new[n];
      a_next->c[i] = total;
    }
  }

 private:
  double *hc_at(int k) { return hc_.data() + static_cast<size_t>((k + 2) * n_); }

  // dfdt_face_flux of every grain class through face k (velocity u, width
  // w), between nodes k - 1 and k.  The corrected values go through memory
  // before the choice, so that the compiler keeps their arithmetic out of
  // the choice and the loops free of branches.
  void face_fluxes(double u, double w, int k, double *flux) {
    using namespace ondrel_tvd_detail;
    const int n_grains = n_;
    const double *ll = hc_at(k - 2), *l = hc_at(k - 1), *r = hc_at(k), *rr = hc_at(k + 1);
    double *corrected = corrected_.data();
    const double uw = u * w;
    if (fabs(u) <= ONDREL_SMALL) {
      for (int n = 0; n < n_grains; ++n) flux[n] = uw * 0.;
    } else if (u > 0) {
      for (int n = 0; n < n_grains; ++n) corrected[n] = corrected_downstream(ll[n], l[n], r[n]);
      for (int n = 0; n < n_grains; ++n) {
        const double second = corrected[n], first = l[n];
        flux[n] = uw * (first_order_downstream(ll[n], first) ? first : second);
      }
    } else {
      for (int n = 0; n < n_grains; ++n) corrected[n] = corrected_upstream(l[n], r[n], rr[n]);
      for (int n = 0; n < n_grains; ++n) {
        const double second = corrected[n], first = r[n];
        flux[n] = uw * (first_order_upstream(first, rr[n]) ? first : second);
      }
    }
  }

  int n_;
  int len_;
  std::vector<double> hc_;                           // h c per node -2 .. len+1 and grain class
  std::vector<double> flux_w_, flux_e_, corrected_;  // per grain class
  std::vector<double> entered_, left_;               // grain volume per class, m^3
};

// What a step reads of the old state: heights, velocities and
// concentrations.  Positions and widths stay as set up and the deposited
// and eroded volumes are only written to the new state, so they are copied
// once, after the last step.
void copy_flow(Ondrel_array *dest, const Ondrel_array *src) {
  dest->h = src->h;
  dest->u = src->u;
  dest->c = src->c;
  dest->c_grain = src->c_grain;
}

}  // namespace

// ---- Flow states ------------------------------------------------------------------

Ondrel_array *ondrel_array_new(int len, int n_grains) {
  if (len < 1) return NULL;
  if (n_grains < 0) n_grains = 0;
  Ondrel_array *a = new Ondrel_array;
  a->x = Ondrel_row(len);
  a->w = Ondrel_row(len);
  a->h = Ondrel_row(len);
  a->u = Ondrel_row(len);
  a->c = Ondrel_row(len);
  a->c_grain = Ondrel_grain_rows(len, n_grains);
  a->dep = Ondrel_grain_rows(len, n_grains);
  a->ero = Ondrel_grain_rows(len, n_grains);
  a->len = len;
  a->n_grains = n_grains;
  return a;
}

Ondrel_array *ondrel_array_destroy(Ondrel_array *a) {
  delete a;
  return NULL;
}

Ondrel_array *ondrel_array_copy(Ondrel_array *dest, const Ondrel_array *src) {
  utl_check_requirement_or_return_text(src != NULL, "src", dest);
  if (!dest) dest = new Ondrel_array;
  if (dest != src) *dest = *src;
  return dest;
}

Ondrel_array *ondrel_array_set_x(Ondrel_array *a, const double *x) {
  utl_check_requirement_or_return_text(a != NULL, "a", a);
  utl_check_requirement_or_return_text(x != NULL, "x", a);
  const int len = a->len;
  std::copy(x, x + len, a->x.data());
  const double d0 = len > 1 ? x[1] - x[0] : 0.;
  const double d1 = len > 1 ? x[len - 1] - x[len - 2] : 0.;
  utl_check_requirement_text(d0 > 0 && d1 > 0, "dx > 0");
  a->x[-1] = x[0] - d0;
  a->x[-2] = x[0] - 2 * d0;
  a->x[len] = x[len - 1] + d1;
  a->x[len + 1] = x[len - 1] + 2 * d1;
  return a;
}

Ondrel_array *ondrel_array_set_w(Ondrel_array *a, const double *w) {
  utl_check_requirement_or_return_text(a != NULL, "a", a);
  utl_check_requirement_or_return_text(w != NULL, "w", a);
  const int len = a->len;
  std::copy(w, w + len, a->w.data());
  a->w[-2] = a->w[-1] = w[0];
  a->w[len] = a->w[len + 1] = w[len - 1];
  return a;
}

Ondrel_array *ondrel_array_set_bc(Ondrel_array *a, const Ondrel_node *in, const Ondrel_node *out) {
  utl_check_requirement_or_return_text(a != NULL, "a", a);
  utl_check_requirement_or_return_text(in != NULL, "in", a);
  utl_check_requirement_or_return_text(out != NULL, "out", a);
  const int len = a->len;
  const int n_in = std::min(a->n_grains, in->n_grains);
  const int n_out = std::min(a->n_grains, out->n_grains);
  a->u[-2] = a->u[-1] = a->u[0] = in->u;
  for (int i = -2; i <= -1; ++i) {
    a->h[i] = in->h;
    a->c[i] = in->c;
    std::copy(in->c_grain.begin(), in->c_grain.begin() + n_in, a->c_grain[i]);
  }
  for (int i = len; i <= len + 1; ++i) {
    a->u[i] = out->u;
    a->h[i] = out->h;
    a->c[i] = out->c;
    std::copy(out->c_grain.begin(), out->c_grain.begin() + n_out, a->c_grain[i]);
  }
  return a;
}

double ondrel_array_mass_in_susp(const Ondrel_array *a, const Ondrel_sediment *s) {
  utl_check_requirement_or_return_text(a != NULL, "a", 0.);
  utl_check_requirement_or_return_text(s != NULL, "s", 0.);
  double mass = 0.;
  for (int i = 0; i < a->len; ++i) {
    const double v = a->h[i] * a->w[i] * (a->x[i + 1] - a->x[i]);
    for (int n = 0; n < a->n_grains; ++n) mass += v * a->c_grain[i][n] * s->rho_grain[n];
  }
  return mass;
}

double ondrel_array_mass_lost(const Ondrel_array *a, const Ondrel_sediment *s, double dt) {
  utl_check_requirement_or_return_text(a != NULL, "a", 0.);
  utl_check_requirement_or_return_text(s != NULL, "s", 0.);
  const int k = a->len - 2;
  double sum = 0.;
  for (int n = 0; n < a->n_grains; ++n) sum += a->c_grain[k][n] * s->rho_grain[n];
  return a->h[k] * a->w[k] * a->u[k] * dt * sum;
}

double ondrel_array_mass_eroded(const Ondrel_array *a, const Ondrel_sediment *s) {
  utl_check_requirement_or_return_text(a != NULL, "a", 0.);
  utl_check_requirement_or_return_text(s != NULL, "s", 0.);
  double mass = 0.;
  for (int i = 0; i < a->len; ++i)
    for (int n = 0; n < a->n_grains; ++n) mass += a->ero[i][n] * s->rho_grain[n];
  return mass;
}

double ondrel_array_mass_deposited(const Ondrel_array *a, const Ondrel_sediment *s) {
  utl_check_requirement_or_return_text(a != NULL, "a", 0.);
  utl_check_requirement_or_return_text(s != NULL, "s", 0.);
  double mass = 0.;
  for (int i = 0; i <= a->len; ++i)
    for (int n = 0; n < a->n_grains; ++n) mass += a->dep[i][n] * s->rho_grain[n];
  return mass;
}

void ondrel_array_print_data(const Ondrel_array *a, const Ondrel_const *con) {
  if (!a || !con || !con->out_file || !con->data_ids) return;
  FILE *fp = con->out_file;
  for (const int *id = con->data_ids; *id != -1; ++id) {
    const Ondrel_row *row = *id == 1 ? &a->u : *id == 2 ? &a->h : *id == 3 ? &a->c : nullptr;
    if (!row) continue;
    fprintf(fp, "%f", (*row)[0]);
    for (int i = 1; i < a->len; ++i) fprintf(fp, "; %f", (*row)[i]);
    fprintf(fp, "\n");
  }
}

// ---- Boundary nodes ---------------------------------------------------------------

Ondrel_node *ondrel_node_set(Ondrel_node *node, const double *c_grain, int n_grains, double u,
                             double c, double h) {
  if (!node) node = new Ondrel_node;
  if (n_grains < 0) n_grains = 0;
  if (node->n_grains != n_grains || static_cast<int>(node->c_grain.size()) != n_grains) {
    node->c_grain.assign(static_cast<size_t>(n_grains), 0.);
    node->n_grains = n_grains;
  }
  if (c_grain)
    std::copy(c_grain, c_grain + n_grains, node->c_grain.begin());
  else
    std::fill(node->c_grain.begin(), node->c_grain.end(), 0.);
  node->u = u;
  node->c = c;
  node->h = h;
  return node;
}

Ondrel_node *ondrel_node_new(const double *c_grain, int n_grains, double u, double c, double h) {
  return ondrel_node_set(NULL, c_grain, n_grains, u, c, h);
}

Ondrel_node *ondrel_node_destroy(Ondrel_node *node) {
  delete node;
  return NULL;
}

// ---- Grain properties -------------------------------------------------------------

Ondrel_sediment *ondrel_sediment_new(int n_grains) {
  if (n_grains < 1) return NULL;
  Ondrel_sediment *s = new Ondrel_sediment;
  const size_t n = static_cast<size_t>(n_grains);
  s->rho_grain.assign(n, 0.);
  s->rho_dep.assign(n, 0.);
  s->u_settling.assign(n, 0.);
  s->phe.assign(n, 0.);
  s->n_grains = n_grains;
  return s;
}

Ondrel_sediment *ondrel_sediment_destroy(Ondrel_sediment *s) {
  delete s;
  return NULL;
}

Ondrel_sediment *ondrel_sediment_set_rho_grain(Ondrel_sediment *s, const double *rho) {
  if (s && rho) std::copy(rho, rho + s->n_grains, s->rho_grain.begin());
  return s;
}

Ondrel_sediment *ondrel_sediment_set_rho_dep(Ondrel_sediment *s, const double *rho) {
  if (s && rho) std::copy(rho, rho + s->n_grains, s->rho_dep.begin());
  return s;
}

Ondrel_sediment *ondrel_sediment_set_u_settling(Ondrel_sediment *s, const double *u) {
  if (s && u) std::copy(u, u + s->n_grains, s->u_settling.begin());
  return s;
}

// ---- Small formulas ---------------------------------------------------------------

double ondrel_get_sin_slope(Ondrel_get_depth_func get_depth, gpointer data, const Ondrel_array *a,
                            int j) {
  if (!utl_check_requirement_text(get_depth != NULL, "f")) return 0.;
  j = std::max(j, 1);
  const double z_j = get_depth(data, a->x[j]);
  const double z_l = get_depth(data, a->x[j - 1]);
  return -sin(atan((z_j - z_l) / (a->x[j] - a->x[j - 1])));
}

double ondrel_erode_depth(double rho_f, double u, double dt, double sua, double sub,
                          double c_drag) {
  utl_check_requirement_text(rho_f >= 0, "rho_f >= 0");
  utl_check_requirement_text(dt > 0, "dt > 0");
  return erode_depth(rho_f, u, dt / UTL_SECONDS_PER_DAY, sua, sub, c_drag);
}

double ondrel_rho_flow(const double *c, const double *rho, int n, double rho_water) {
  return flow_density(c, rho, n, rho_water);
}

// ---- Step operators ---------------------------------------------------------------

void ondrel_set_outflow(Ondrel_node *out, const Ondrel_array *a, double x_head, double dt,
                        double dx) {
  const int len = a->len;
  const double x_e = a->x[len - 1];
  const int n = std::min(out->n_grains, a->n_grains);
  const double *c_grain = a->c_grain[len - 2];
  if (x_head > x_e + dx) {
    out->u = a->u[len - 1];
    out->h = a->h[len - 2];
    out->c = a->c[len - 2];
    std::copy(c_grain, c_grain + n, out->c_grain.begin());
  } else if (x_head > x_e) {
    // The head has reached the end: what comes through the last face piles
    // up in the outflow node.
    out->h += a->h[len - 2] * a->u[len - 1] * dt / dx;
    out->u = 0.;
    out->c = a->c[len - 2];
    std::copy(c_grain, c_grain + n, out->c_grain.begin());
  } else {
    out->u = out->h = out->c = 0.;
    std::fill(out->c_grain.begin(), out->c_grain.end(), 0.);
  }
}

gboolean calculate_mid_vel(Ondrel_array *a_mid, const Ondrel_array *a, int n,
                           const Ondrel_const *con) {
  return mid_velocities(a_mid, a, n, con, Slope_from_bed{a, con}, Reverse_flow::fails);
}

gboolean compute_next_h(Ondrel_array *a_next, const Ondrel_array *a_last, const double *u, int n,
                        const Ondrel_const *con) {
  const int last = std::min(n, a_last->len - 2);
  const double dt = con->dt;
  const double dx = spacing(a_last);
  const Ondrel_row &h = a_last->h;
  const Ondrel_row &w = a_last->w;
  // The flux through face i + 1 leaves node i and enters node i + 1.
  double flux_w = last >= 0 ? dfdt_face_flux(u[0], w[0], h[-2], h[-1], h[0], h[1]) : 0.;
  for (int i = 0; i <= last; ++i) {
    const double u_m = (u[i] + u[i + 1]) / 2;
    double e_w = 0.;
    if (u_m != 0) {
      const double ri = ONDREL_RG * a_last->c[i] * h[i] / (u_m * u_m);
      e_w = con->e_a / (ri + con->e_b);
    }
    const double u_abs = fabs(u_m);
    const double flux_e = dfdt_face_flux(u[i + 1], w[i + 1], h[i - 1], h[i], h[i + 1], h[i + 2]);
    const double h_new =
        h[i] + dt * dfdt_of_fluxes(flux_w, flux_e, w[i], w[i + 1], dx, u_abs * e_w);
    flux_w = flux_e;
    a_next->h[i] = h_new;
    const gboolean negative = !utl_check_requirement_text(h_new >= 0, "a_new->h[i] >= 0");
    if (negative || isnan(h_new)) {
      const double u_l = u[i], u_r = u[i + 1];
      const double w_l = a_last->w[i], w_r = a_last->w[i + 1];
      const double h_ll = h[i - 2], h_l = h[i - 1], h_i = h[i], h_r = h[i + 1], h_rr = h[i + 2];
      const int len = a_last->len;
      utl_debug_value_dbl(ONDREL_LOG_DOMAIN, u_l);
      utl_debug_value_dbl(ONDREL_LOG_DOMAIN, u_r);
      utl_debug_value_dbl(ONDREL_LOG_DOMAIN, w_l);
      utl_debug_value_dbl(ONDREL_LOG_DOMAIN, w_r);
      utl_debug_value_dbl(ONDREL_LOG_DOMAIN, h_ll);
      utl_debug_value_dbl(ONDREL_LOG_DOMAIN, h_l);
      utl_debug_value_dbl(ONDREL_LOG_DOMAIN, h_i);
      utl_debug_value_dbl(ONDREL_LOG_DOMAIN, h_r);
      utl_debug_value_dbl(ONDREL_LOG_DOMAIN, h_rr);
      utl_debug_value_dbl(ONDREL_LOG_DOMAIN, dx);
      utl_debug_value_dbl(ONDREL_LOG_DOMAIN, e_w);
      utl_debug_value_dbl(ONDREL_LOG_DOMAIN, u_abs);
      utl_debug_value_int(ONDREL_LOG_DOMAIN, i);
      utl_debug_value_int(ONDREL_LOG_DOMAIN, len);
      utl_debug_value_dbl(ONDREL_LOG_DOMAIN, a_last->w[i]);
      utl_debug_value_dbl(ONDREL_LOG_DOMAIN, a_last->w[i + 1]);
      g_warning("compute_next_h: Negative flow height (i=%d): %f", i, h_new);
      return FALSE;
    }
  }
  return TRUE;
}

void ondrel_next_c_grain(Ondrel_array *a_next, const Ondrel_array *a_last, const double *u, int i,
                         Ondrel_sediment *sed, double dt) {
  const int n_grains = a_next->n_grains;
  double *c_new = a_next->c_grain[i];
  const double h_new = a_next->h[i];
  if (!utl_check_requirement_text(h_new >= HMIN, "a_next->h[i] >= HMIN")) {
    std::fill(c_new, c_new + n_grains, 0.);
  } else {
    const Ondrel_row &h = a_last->h;
    const Ondrel_grain_rows &cg = a_last->c_grain;
    const double dx = a_last->x[i + 1] - a_last->x[i];
    for (int n = 0; n < n_grains; ++n) {
      const double hc =
          h[i] * cg[i][n] + dt * dfdt(u[i], u[i + 1], a_last->w[i], a_last->w[i + 1],
                                      h[i - 1] * cg[i - 1][n], h[i + 1] * cg[i + 1][n],
                                      h[i - 2] * cg[i - 2][n], h[i + 2] * cg[i + 2][n],
                                      h[i] * cg[i][n], dx, 0.);
      double c = hc / h_new;
      if (c < -1e-7) {
        g_warning("negative new CC: node= %d, i= %d", i, n);
        g_warning("cnew= %f, cold=%f", c, cg[i][n]);
        c = 0.;
      }
      c_new[n] = c;
    }
  }
  (void)sed;
  double total = 0.;
  for (int n = 0; n < n_grains; ++n) total += c_new[n];
  a_next->c[i] = total;
}

double ondrel_erode(Ondrel_array *a, Ondrel_sediment *sed, const double *u, int i,
                    const Ondrel_const *con, double dt) {
  utl_check_requirement_or_return_text(a != NULL, "a", 0.);
  utl_check_requirement_or_return_text(sed != NULL, "sed", 0.);
  utl_check_requirement_or_return_text(u != NULL, "u", 0.);
  utl_check_requirement_or_return_text(con != NULL, "c", 0.);
  return erode_node(a, sed, u, i, con, dt, dt / UTL_SECONDS_PER_DAY,
                    Solid_fraction_of{sed, con->rho_sea_water}, Callback_bed{con});
}

double ondrel_deposit(Ondrel_array *a, Ondrel_sediment *sed, int i, const Ondrel_const *con,
                      double dt) {
  utl_check_requirement_or_return_text(a != NULL, "a", 0.);
  utl_check_requirement_or_return_text(sed != NULL, "sed", 0.);
  utl_check_requirement_or_return_text(con != NULL, "c", 0.);
  return deposit_node(a, sed, i, con, dt, Solid_fraction_of{sed, con->rho_sea_water},
                      Callback_bed{con});
}

gboolean calculate_next_vel(const Ondrel_array *a_last, const Ondrel_array *a_mid,
                            Ondrel_array *a_next, int n, const Ondrel_const *con) {
  return next_velocities(a_last, a_mid, a_next, n, con, Slope_from_bed{a_mid, con},
                         Reverse_flow::fails);
}

int calculate_head_index(const Ondrel_array *a, const double *u, int ind, double *x_head, double dx,
                         double dt) {
  int ind_head = ind;
  if (!utl_check_requirement_text(ind_head >= 0, "ind_head >= 0"))
    utl_debug_value_int(ONDREL_LOG_DOMAIN, ind_head);
  if (ind >= a->len) return ind;

  double u_h;
  if (ind <= 0) {
    u_h = u[0];
  } else {
    u_h = std::max(u[ind], u[ind - 1]);
    if (u_h > 0)
      u_h =
          std::min(u_h, kHeadSpeedFactor * pow(ONDREL_RG * a->c[ind - 1] * a->h[ind - 1], 1. / 3.));
  }
  const double x_new = *x_head + u_h * dt;
  const double q = floor((x_new - a->x[0]) / dx);
  if (q >= 0) {
    *x_head = x_new;
    return q < G_MAXINT ? static_cast<int>(q) : G_MAXINT;
  }
  // The head would stand before the channel, or its speed is no number:
  // the step has failed and the head stays where it was.
  const double new_ind = q;
  const int len = a->len;
  utl_check_requirement_text(new_ind >= 0, "new_ind >= 0");
  utl_debug_value_dbl(ONDREL_LOG_DOMAIN, new_ind);
  utl_debug_value_int(ONDREL_LOG_DOMAIN, ind_head);
  utl_debug_value_int(ONDREL_LOG_DOMAIN, len);
  if (ind >= 0) {
    utl_debug_value_dbl(ONDREL_LOG_DOMAIN, u[ind]);
    if (ind >= 1) utl_debug_value_dbl(ONDREL_LOG_DOMAIN, u[ind - 1]);
  }
  return -1;
}

double ondrel_deposit_all(const Ondrel_array *a, Ondrel_sediment *sed, const Ondrel_const *con) {
  utl_check_requirement_or_return_text(a != NULL, "a", 0.);
  utl_check_requirement_or_return_text(sed != NULL, "sed", 0.);
  utl_check_requirement_or_return_text(con != NULL, "c", 0.);
  double moved = 0.;
  for (int i = 0; i < a->len; ++i) {
    const double v = a->h[i] * a->w[i] * (a->x[i + 1] - a->x[i]);
    for (int n = 0; n < a->n_grains; ++n) {
      const double f_s = solid_fraction(sed, n, con->rho_sea_water);
      const double bulk = v * a->c_grain[i][n] / f_s;
      if (!(bulk > 0)) continue;
      const Ondrel_bed_request request{n, bulk};
      moved += f_s * con->add(con->add_data, &request, a->x[i]);
    }
  }
  return moved;
}

// ---- Operations that the run does not call ----------------------------------------

gboolean compute_c_grain_new(Ondrel_array *a_next, const Ondrel_array *a_last, const double *u,
                             int i, const Ondrel_const *con, Ondrel_sediment *sed, double dt) {
  if (dt <= 0) return TRUE;
  ondrel_next_c_grain(a_next, a_last, u, i, sed, dt);
  ondrel_erode(a_next, sed, u, i, con, dt);
  ondrel_deposit(a_next, sed, i, con, dt);
  return TRUE;
}

gboolean compute_c_grain(Ondrel_array *a_next, const Ondrel_array *a_last, const double *u, int i,
                         const Ondrel_const *con, Ondrel_sediment *sed, double dt) {
  if (dt <= 0) return TRUE;
  const int n_grains = a_next->n_grains;
  double *c_new = a_next->c_grain[i];
  const double h_new = a_next->h[i];
  const Ondrel_row &h = a_last->h;
  const Ondrel_grain_rows &cg = a_last->c_grain;
  const double dx = a_last->x[i + 1] - a_last->x[i];
  double total = 0.;
  for (int n = 0; n < n_grains; ++n) {
    double c = 0.;
    if (h_new >= HMIN) {
      const double hc =
          h[i] * cg[i][n] + dt * dfdt(u[i], u[i + 1], a_last->w[i], a_last->w[i + 1],
                                      h[i - 1] * cg[i - 1][n], h[i + 1] * cg[i + 1][n],
                                      h[i - 2] * cg[i - 2][n], h[i + 2] * cg[i + 2][n],
                                      h[i] * cg[i][n], dx, 0.);
      c = hc / h_new;
    }
    if (c < 0) {
      g_warning("negative CCMULTInew: node=%d, grain=%d", i, n);
      c = 0.;
    }
    c_new[n] = c;
    total += c;
  }
  a_next->c[i] = total;

  const double rho_avg =
      ondrel_rho_flow(c_new, sed->rho_grain.data(), n_grains, con->rho_sea_water);
  utl_check_requirement_text(rho_avg > 0, "rho_avg > 0");
  Ondrel_phe_query query{sed->phe.data(), n_grains, 0.};
  std::fill(sed->phe.begin(), sed->phe.end(), 0.);
  con->get_phe(con->get_phe_data, &query, a_next->x[i]);
  double rho_bottom = 0.;
  for (int n = 0; n < n_grains; ++n) rho_bottom += sed->phe[n] * sed->rho_dep[n];
  utl_check_requirement_text(rho_bottom > 0, "rho_bottom > 0");

  ondrel_erode(a_next, sed, u, i, con, dt);
  ondrel_deposit(a_next, sed, i, con, dt);
  return TRUE;
}

gboolean compute_next_c(Ondrel_array *a_next, const Ondrel_array *a_last, const double *u, int n,
                        const Ondrel_const *con, Ondrel_sediment *sed) {
  const int last = std::min(n, a_last->len - 2);
  for (int j = 0; j <= last; ++j) compute_c_grain_new(a_next, a_last, u, j, con, sed, con->dt);
  return TRUE;
}

gboolean calculate_mid_c_and_h(Ondrel_array *a_mid, const Ondrel_array *a_last,
                               const Ondrel_array *a_next) {
  for (int i = -2; i <= a_mid->len + 1; ++i) {
    a_mid->h[i] = (a_last->h[i] + a_next->h[i]) / 2;
    a_mid->c[i] = (a_last->c[i] + a_next->c[i]) / 2;
  }
  return TRUE;
}

gboolean calculate_next_c_and_h(Ondrel_array *a_next, const Ondrel_array *a_last, const double *u,
                                int n, const Ondrel_const *con, Ondrel_sediment *sed) {
  const int last = std::min(n, a_last->len - 2);
  const double dt = con->dt;
  const double dx = spacing(a_last);
  const Ondrel_row &h = a_last->h;
  for (int i = 0; i <= last; ++i) {
    const double u_m = (u[i] + u[i + 1]) / 2;
    double e_w = 0.;
    if (u_m != 0) e_w = con->e_a / (ONDREL_RG * a_last->c[i] * h[i] / (u_m * u_m) + con->e_b);
    double h_new = h[i] + dt * dfdt(u[i], u[i + 1], a_last->w[i], a_last->w[i + 1], h[i - 1],
                                    h[i + 1], h[i - 2], h[i + 2], h[i], dx, fabs(u_m) * e_w);
    if (h_new < 0) {
      g_message("HHnew negative but cancelled at the %d-th node", i);
      g_message("ul:%f, ur:%f, hl:%f, h:%f, hr:%f", u[i], u[i + 1], h[i - 1], h[i], h[i + 1]);
      h_new = 0.;
    }
    a_next->h[i] = h_new;
    compute_c_grain_new(a_next, a_last, u, i, con, sed, dt);
  }
  return TRUE;
}

// ---- The run ------------------------------------------------------------------------

double **ondrel(const double *f_riv, const double *x, const double *z, const double *w, int n_nodes,
                const double *rho_grain, const double *rho_dep, const double *u_fall, double u_riv,
                double c_riv, double h_riv, double dt, double duration, int n_grains,
                Ondrel_const *con) {
  utl_check_requirement_text(u_riv > 0, "u_riv > 0");
  utl_check_requirement_text(c_riv > 0, "c_riv > 0");
  utl_check_requirement_text(h_riv > 0, "h_riv > 0");
  gboolean usable = TRUE;
  usable &= utl_check_requirement_text(f_riv != NULL, "f_riv");
  utl_check_requirement_text(dt > 0, "dt > 0");
  utl_check_requirement_text(duration > 0, "duration > 0");
  usable &= utl_check_requirement_text(x != NULL, "x");
  usable &= utl_check_requirement_text(z != NULL, "z");
  usable &= utl_check_requirement_text(w != NULL, "w");
  usable &= utl_check_requirement_text(n_nodes > 0, "n_nodes > 0");
  usable &= utl_check_requirement_text(rho_grain != NULL, "rho_grain");
  usable &= utl_check_requirement_text(rho_dep != NULL, "rho_dep");
  usable &= utl_check_requirement_text(u_fall != NULL, "u_fall");
  usable &= utl_check_requirement_text(n_grains > 0, "n_grains > 0");
  usable &= utl_check_requirement_text(con != NULL, "c");
  // What the run cannot do without: a grid of two nodes at least and the
  // bed callbacks that it calls unconditionally.
  if (usable && n_nodes == 1) usable = utl_check_requirement_text(n_nodes > 1, "n_nodes > 1");
  if (usable) {
    usable &= utl_check_requirement_text(con->get_phe != NULL, "c->get_phe");
    usable &= utl_check_requirement_text(con->add != NULL, "c->add");
    usable &= utl_check_requirement_text(con->remove != NULL, "c->remove");
  }
  if (!usable) return NULL;

  dump_input(f_riv, x, z, w, n_nodes, rho_grain, rho_dep, u_fall, u_riv, c_riv, h_riv, duration,
             n_grains, con);
  if (dt <= 0) return NULL;

  std::unique_ptr<Ondrel_array> a_next(ondrel_array_new(n_nodes, n_grains));
  std::unique_ptr<Ondrel_array> a_mid(ondrel_array_new(n_nodes, n_grains));
  std::unique_ptr<Ondrel_array> a_last(ondrel_array_new(n_nodes, n_grains));
  std::unique_ptr<Ondrel_sediment> sed(ondrel_sediment_new(n_grains));
  ondrel_sediment_set_rho_grain(sed.get(), rho_grain);
  ondrel_sediment_set_rho_dep(sed.get(), rho_dep);
  ondrel_sediment_set_u_settling(sed.get(), u_fall);

  // The river node: volume concentration of each class.
  std::vector<double> e(static_cast<size_t>(n_grains));
  double e_sum = 0.;
  for (int n = 0; n < n_grains; ++n) {
    e[n] = f_riv[n] * c_riv / rho_grain[n];
    e_sum += e[n];
  }
  std::unique_ptr<Ondrel_node> in(ondrel_node_new(e.data(), n_grains, u_riv, e_sum, h_riv));
  std::unique_ptr<Ondrel_node> out(ondrel_node_new(NULL, n_grains, 0., 0., 0.));

  for (Ondrel_array *a : {a_next.get(), a_mid.get(), a_last.get()}) {
    ondrel_array_set_x(a, x);
    ondrel_array_set_w(a, w);
  }

  const Saved_constants saved(con, x[0]);
  log_setup(in.get(), sed.get(), f_riv, u_fall, duration, dt, n_nodes, con);

  const double dx = x[1] - x[0];
  double x_head = x[0] + 1e-7;
  int ind_head = (int)floor((x_head - x[0]) / dx);
  utl_check_requirement_text(x_head > 0, "x_head > 0");
  utl_check_requirement_text(ind_head >= 0, "ind_head >= 0");
  utl_check_requirement_text(ind_head < n_nodes, "ind_head < n_nodes");
  if (ind_head < 0) ind_head = 0;

  const int len = n_nodes;
  // What the steps need of the grain classes and the bed, made once.
  std::vector<double> f_s(static_cast<size_t>(n_grains));
  for (int n = 0; n < n_grains; ++n) f_s[n] = solid_fraction(sed.get(), n, con->rho_sea_water);
  const Solid_fractions fraction{f_s.data()};
  const double dt_days = con->dt / UTL_SECONDS_PER_DAY;
  Face_slopes slopes(len);
  Grain_advection advection(len, n_grains);
  // Without get_depth every slope is reported missing and 0, as the
  // operators do it.
  const gboolean cache_slopes = con->get_depth != NULL;

  double t = 0.;
  gboolean ok = TRUE;
  // The time loop on the bed as the solver reaches it.
  auto steps = [&](const auto &bed) {
    for (long k = 0;; ++k) {
      g_log(ONDREL_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "ONDREL time: %f s (%f s)", t, 2 * duration);

      // The supply stops; the grain concentrations stay, but nothing enters
      // at no velocity.
      if (t > duration) in->u = in->h = in->c = 0.;

      ondrel_set_outflow(out.get(), a_last.get(), x_head, dt, dx);
      ondrel_array_set_bc(a_last.get(), in.get(), out.get());
      ondrel_array_set_bc(a_mid.get(), in.get(), out.get());

      const Reverse_flow reverse = t > duration ? Reverse_flow::allowed : Reverse_flow::fails;
      const int m = std::min(ind_head, len - 1);
      if (cache_slopes) {
        slopes.update(m, a_last.get(), bed);
        ok = mid_velocities(a_mid.get(), a_last.get(), ind_head, con, slopes, reverse);
      } else {
        ok = mid_velocities(a_mid.get(), a_last.get(), ind_head, con,
                            Slope_from_bed{a_last.get(), con}, reverse);
      }
      if (ok) ok = compute_next_h(a_next.get(), a_last.get(), a_mid->u.data(), ind_head, con);

      if (ok) {
        const double *u_mid = a_mid->u.data();
        const int last = std::min(ind_head, len - 2);
        // The advection of a node reads only the old state and the node's new
        // height, so all nodes advect before the bed exchanges of the first.
        advection.sweep(a_next.get(), a_last.get(), u_mid, last, con->dt);
        for (int j = 0; j <= last; ++j) {
          erode_node(a_next.get(), sed.get(), u_mid, j, con, con->dt, dt_days, fraction, bed);
          deposit_node(a_next.get(), sed.get(), j, con, con->dt, fraction, bed);
        }
        // The exchanges have changed the bed.
        slopes.forget();
        // The outflow is taken from the old state a second time, now for the
        // new one.
        ondrel_set_outflow(out.get(), a_last.get(), x_head, dt, dx);
        ondrel_array_set_bc(a_next.get(), in.get(), out.get());
        calculate_mid_c_and_h(a_mid.get(), a_last.get(), a_next.get());
        if (cache_slopes) {
          slopes.update(m, a_mid.get(), bed);
          ok = next_velocities(a_last.get(), a_mid.get(), a_next.get(), ind_head, con, slopes,
                               reverse);
        } else {
          ok = next_velocities(a_last.get(), a_mid.get(), a_next.get(), ind_head, con,
                               Slope_from_bed{a_mid.get(), con}, reverse);
        }
      } else {
        ondrel_set_outflow(out.get(), a_last.get(), x_head, dt, dx);
        ondrel_array_set_bc(a_next.get(), in.get(), out.get());
      }

      const int new_head =
          calculate_head_index(a_last.get(), a_mid->u.data(), ind_head, &x_head, dx, dt);
      if (new_head < 0)
        ok = FALSE;
      else
        ind_head = new_head;

      copy_flow(a_last.get(), a_next.get());
      if (con->data_interval >= 1 && k % con->data_interval == 0)
        ondrel_array_print_data(a_last.get(), con);

      t += dt;
      if (t > 2 * duration || !ok) break;
    }
  };
  // A stand-alone bed on the run's own nodes is worked on directly, with the
  // arithmetic of its callbacks.
  if (const Ondrel_phe_data *alone = stand_alone_bed(con, x, len, n_grains))
    steps(Bathy_bed{alone->b, alone->phe_bottom.data()});
  else
    steps(Callback_bed{con});
  a_last->dep = a_next->dep;
  a_last->ero = a_next->ero;

  if (!ok) {
    if (t < duration) g_warning("Time remaining (seconds): %f", duration - t);
    ondrel_deposit_all(a_last.get(), sed.get(), con);
  }

  // What the river brought in through the mouth and what left through the
  // channel's end, as the steps carried it.
  double m_in = 0., lost = 0.;
  for (int n = 0; n < n_grains; ++n) {
    m_in += advection.entered()[n] * rho_grain[n];
    lost += advection.left()[n] * rho_grain[n];
  }
  report_mass(m_in, ondrel_array_mass_eroded(a_last.get(), sed.get()),
              ondrel_array_mass_deposited(a_last.get(), sed.get()),
              ondrel_array_mass_in_susp(a_last.get(), sed.get()), lost);

  double **deposit = (double **)utl_alloc_2(static_cast<gsize>(n_grains),
                                            static_cast<gsize>(n_nodes), sizeof(double));
  for (int n = 0; n < n_grains; ++n)
    for (int i = 0; i < n_nodes; ++i) deposit[n][i] = a_last->dep[i][n] * rho_grain[n] / rho_dep[n];
  return deposit;
}
