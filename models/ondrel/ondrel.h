// ondrel: a turbidity current fed by a river flood, running down a
// one-dimensional channel of given width, eroding its bed and depositing
// several grain classes.
//
// The flow is depth-averaged: height h (m), velocity u (m/s), total volume
// concentration c and one volume concentration per grain class.  Each time
// step a predictor-corrector scheme advances the velocities, heights and
// concentrations behind the current's head; the head advances at the
// largest velocity next to it, capped by the head speed
// 1.5 (R g c h)^(1/3) of the flow just behind it.  The river feeds the
// channel for the flood's duration (supply) and the channel then drains for
// as long again; the run ends after twice the duration or after the first
// failed step.  A velocity below zero fails a step of the supply (a current
// running back against its river); in the drain it is the water left in
// the channel settling into the lows of its bed, and fails nothing.
//
// Mass.  What enters at the mouth and what leaves at the channel's end are
// the fluxes through the first and the last face, summed over the steps
// with the arithmetic that moved them; with what the bed gave and took and
// what the flow still holds they balance to rounding (for a channel of one
// width, which is what the record builders make), and a balance that misses
// by more than a millionth of what passed through is a fault the summary
// warns of.
//
// Grid.  Nodes i = 0 .. len-1 at positions x[i] (increasing, uniform spacing
// dx = x[1] - x[0]) carry h, c, the grain concentrations and the width w;
// u[i] belongs to face i, between node i-1 and node i (ondrel_tvd.h).
// Every array has two ghost cells at each end, so that it is addressed
// -2 .. len+1: the left ghosts hold the river, the right ghosts the outflow.
// The ghosts are part of the storage (Ondrel_row, Ondrel_grain_rows), never
// a pointer before an array's start.
//
// Bed.  The solver never touches a bed itself: it reaches it through four
// callbacks of the constant record (bed elevation, bed composition, remove,
// add), each with its own user datum, so that the same solver runs on a
// stand-alone bathymetry (ondrel_io.h) and on the basin cube
// (ondrel_varrow_interface.h).  A run whose four callbacks are the
// stand-alone ones of ondrel_io.h on one bed whose nodes are its own does
// their arithmetic on that bed itself, without the calls: the same bed and
// deposit to the bit, faster.  The volume fraction of grains in a deposit
// of class n is f_s = 1 - (rho_grain - rho_dep) / (rho_grain - rho_sea_water).
// get_depth and get_phe only read the bed; add and remove are what change
// it, so a run asks get_depth for a node's elevation once after each step's
// exchanges with the bed, not at every use.
//
// Reports.  Each step logs "ONDREL time: %f s (%f s)", a run its input as
// watch lines and its mass summary, at debug level in ONDREL_LOG_DOMAIN;
// the set-up is logged at debug level, failed steps at message or warning
// level in the default log domain.
//
// Memory.  A run makes its three flow states, two boundary nodes, a copy
// of the grain properties and the scratch of its steps (the bed's
// elevations and slopes at the nodes, one face flux per grain class) at
// set-up, about 8 (len + 4) (5 + 3 n_grains) bytes per state, and nothing
// after: the steps, the head and the callbacks work on that memory.  One
// run is not reentrant with another that shares its constant record.
#ifndef ONDREL_H
#define ONDREL_H

#include <glib.h>
#include <stdio.h>

// The log domain of the model's diagnostics (debug level: shown at
// verbosity 6 only) and warnings.
#define ONDREL_LOG_DOMAIN "ondrel"

#include <memory>
#include <vector>

// Thinnest flow that carries sediment (m).
constexpr double HMIN = 1e-7;
// Fastest allowed flow (m/s).
constexpr double UPPERLIMIT = 20.;

// ---- Rows with ghost cells ----------------------------------------------------

// One value per index -2 .. len+1, all zero when made.
class Ondrel_row {
 public:
  explicit Ondrel_row(int len = 0) : v_(static_cast<size_t>(len + 4), 0.) {}
  double &operator[](int i) { return v_[static_cast<size_t>(i + 2)]; }
  double operator[](int i) const { return v_[static_cast<size_t>(i + 2)]; }
  // The storage from index -2 on, len + 4 values.
  double *begin_ghost() { return v_.data(); }
  // The storage from index 0 on.
  double *data() { return v_.data() + 2; }
  const double *data() const { return v_.data() + 2; }

 private:
  std::vector<double> v_;
};

// One row of n_grains values per index -2 .. len+1, the rows in one block.
class Ondrel_grain_rows {
 public:
  Ondrel_grain_rows(int len = 0, int n_grains = 0)
      : n_(n_grains), v_(static_cast<size_t>((len + 4) * n_grains), 0.) {}
  double *operator[](int i) { return v_.data() + static_cast<size_t>((i + 2) * n_); }
  const double *operator[](int i) const { return v_.data() + static_cast<size_t>((i + 2) * n_); }

 private:
  int n_;
  std::vector<double> v_;
};

// ---- Records ------------------------------------------------------------------

// One flow state.  A run keeps three: a_last (time t), a_mid (the predictor)
// and a_next (time t + dt).
struct Ondrel_array {
  Ondrel_row x;               // node positions (m)
  Ondrel_row w;               // channel width (m)
  Ondrel_row h;               // flow height (m)
  Ondrel_row u;               // velocity of face i (m/s)
  Ondrel_row c;               // total volume concentration
  Ondrel_grain_rows c_grain;  // volume concentration per grain class
  Ondrel_grain_rows dep;      // grain volume deposited at the node so far (m^3)
  Ondrel_grain_rows ero;      // grain volume eroded at the node so far (m^3)
  int len = 0;                // number of nodes
  int n_grains = 0;           // number of grain classes
};

// A boundary node: the river inflow or the outflow.
struct Ondrel_node {
  double u = 0;                 // m/s
  double h = 0;                 // m
  double c = 0;                 // total volume concentration
  std::vector<double> c_grain;  // volume concentration per grain class
  int n_grains = 0;
};

// The solver's copy of the grain properties.
struct Ondrel_sediment {
  std::vector<double> rho_grain;   // grain density, kg/m^3
  std::vector<double> rho_dep;     // bulk density of a deposit, kg/m^3
  std::vector<double> u_settling;  // settling velocity, m/s
  int n_grains = 0;
  // Scratch of the erosion: the bed's grain fractions that get_phe fills.
  std::vector<double> phe;
};

// The bed query of get_phe: phe (n_grains values, zeroed by the solver) is
// filled with the bed's grain fractions; volume, the bed volume asked for
// (m^3), may be lowered to what is available.  Phe left at zero erodes
// nothing.
struct Ondrel_phe_query {
  double *phe;
  int n_grains;
  double volume;
};

// A bulk volume (m^3) of one grain class to take from or lay on the bed.
struct Ondrel_bed_request {
  int grain;
  double volume;
};

// The bed interface.  Every callback receives its own user datum first and
// the position x (m) of the node last.
typedef double (*Ondrel_get_depth_func)(gpointer data,
                                        double x);  // bed elevation, m (< 0 below sea level)
typedef void (*Ondrel_get_phe_func)(gpointer data, Ondrel_phe_query *query, double x);
// The bulk volume actually added or removed (m^3).
typedef double (*Ondrel_bed_func)(gpointer data, const Ondrel_bed_request *request, double x);

// The run's constants, owned by the caller.  A run changes three fields for
// its duration and restores them before it returns: sua and sub are
// multiplied by 1000 and x[0] is added to dep_start (the old values are
// saved and put back, not computed back).
struct Ondrel_const {
  double dt = 0;               // time step of the step operators (s)
  double e_a = 0, e_b = 0;     // entrainment constants: E_w = e_a / (Ri + e_b)
  double sua = 0, sub = 0;     // erosion constants as read
  double c_drag = 0;           // bed drag coefficient
  double rho_river_water = 0;  // kg/m^3; only the record builders use it
  double rho_sea_water = 0;    // kg/m^3
  double tan_phi = 0;          // tangent of the internal friction angle (not used here)
  double mu_water = 0;         // kinematic viscosity of water (m^2/s)
  double channel_width = 0;    // m (not used here)
  double channel_len = 0;      // m (not used here)
  double dep_start = 0;        // nothing deposits where x[i] - x[0] <= dep_start (m)
  // Variables printed per step to out_file, ended by -1: 1 velocity,
  // 2 height, 3 concentration; NULL for none.  Not owned.
  const int *data_ids = nullptr;
  FILE *out_file = nullptr;  // per-step output or none; not owned
  int data_interval = 0;     // print every that many steps; below 1 never
  Ondrel_get_phe_func get_phe = nullptr;
  Ondrel_bed_func add = nullptr;
  Ondrel_bed_func remove = nullptr;
  Ondrel_get_depth_func get_depth = nullptr;
  gpointer get_phe_data = nullptr;
  gpointer add_data = nullptr;
  gpointer remove_data = nullptr;
  gpointer get_depth_data = nullptr;
  // What the record builders of ondrel_io.h make for it and free with it.
  std::shared_ptr<void> owned_bed;
  std::vector<int> owned_ids;
  gboolean owns_out_file = FALSE;
};

// ---- The run --------------------------------------------------------------------

// Runs one flood down the channel of n_nodes nodes at positions x (m) with
// bed elevations z (written only to the input dump; the slopes come from
// get_depth) and widths w (m).  The river enters with velocity u_riv (m/s),
// depth h_riv (m) and sediment concentration c_riv (kg/m^3), shared among
// the n_grains classes by f_riv; rho_grain, rho_dep (kg/m^3) and u_fall
// (m/s) are the classes' grain and deposit densities and settling
// velocities.  dt (s) drives the clock, the outflow node and the head,
// while the step operators and the sediment they carry take con->dt
// (callers pass con->dt).
// The river feeds the channel for duration seconds.
//
// Returns the deposit, deposit[n][i] = the grain volume laid down at node i
// times rho_grain[n] / rho_dep[n] (m^3), as a two-level array of
// n_grains x n_nodes doubles (utl_alloc_2; the caller frees it with
// utl_free_void_2).  A failed step ends the run early: the sediment still in
// suspension is then handed to the add callback (not to the returned
// deposit) and only the log tells of it.  After a run that did not fail
// the suspension is left where it is.
//
// The input requirements ("u_riv > 0", "c_riv > 0", "h_riv > 0",
// "duration > 0" and the others) are reported on standard error and do not
// stop the run; a negative duration makes no step.  NULL is returned, with
// no step and no callback, when dt <= 0 and when the run cannot be made
// at all: an absent array or constant record, fewer than 2 nodes ("n_nodes
// > 1"), no grain class, or no get_phe, add or remove callback.
double **ondrel(const double *f_riv, const double *x, const double *z, const double *w, int n_nodes,
                const double *rho_grain, const double *rho_dep, const double *u_fall, double u_riv,
                double c_riv, double h_riv, double dt, double duration, int n_grains,
                Ondrel_const *con);

// ---- Flow states ----------------------------------------------------------------

// A new zeroed state (delete with ondrel_array_destroy); NULL when len < 1.
Ondrel_array *ondrel_array_new(int len, int n_grains);
// Frees the state (NULL accepted); returns NULL.
Ondrel_array *ondrel_array_destroy(Ondrel_array *a);
// Copies every array of src, ghosts included, into dest (made when NULL);
// returns dest.  The copy allocates nothing when both have the same shape.
Ondrel_array *ondrel_array_copy(Ondrel_array *dest, const Ondrel_array *src);
// Positions x[0 .. len-1]; the ghosts continue the end spacings
// d0 = x[1] - x[0] and d1 = x[len-1] - x[len-2] ("dx > 0" reported when
// either is not positive): x[-1] = x[0] - d0, x[-2] = x[0] - 2 d0,
// x[len] = x[len-1] + d1, x[len+1] = x[len-1] + 2 d1.  A single node gets
// the spacing 0 ("dx > 0").
Ondrel_array *ondrel_array_set_x(Ondrel_array *a, const double *x);
// Widths w[0 .. len-1]; the ghosts repeat the end widths.
Ondrel_array *ondrel_array_set_w(Ondrel_array *a, const double *w);
// The boundary values: u[-2] = u[-1] = u[0] = in.u (the river's velocity is
// imposed on face 0 too), h, c and the grain concentrations of the left
// ghosts from in; u, h, c and the grain concentrations of the right ghosts
// from out.
Ondrel_array *ondrel_array_set_bc(Ondrel_array *a, const Ondrel_node *in, const Ondrel_node *out);

// Mass sums (kg); "a" or "s" is reported for a missing record and 0 given.
// In suspension: nodes 0 .. len-1 of h w (x[i+1] - x[i]) c_grain rho_grain
// (the ghosts beyond hold what has left the channel).  Lost through the end
// during dt, an estimate from one state: at k = len - 2, h[k] w[k] u[k] dt
// times the sum of c_grain[k][n] rho_grain[n]; a run counts what leaves as
// the flux through its last face instead.  Eroded: nodes 0 .. len-1 of ero
// rho_grain.  Deposited: nodes 0 .. len of dep rho_grain.
double ondrel_array_mass_in_susp(const Ondrel_array *a, const Ondrel_sediment *s);
double ondrel_array_mass_lost(const Ondrel_array *a, const Ondrel_sediment *s, double dt);
double ondrel_array_mass_eroded(const Ondrel_array *a, const Ondrel_sediment *s);
double ondrel_array_mass_deposited(const Ondrel_array *a, const Ondrel_sediment *s);

// Writes the state to con->out_file when it has one and data ids: for each
// id up to the terminating -1 (1 velocity, 2 height, 3 concentration) one
// line, node 0 as "%f", nodes 1 .. len-1 as "; %f", then a newline.
void ondrel_array_print_data(const Ondrel_array *a, const Ondrel_const *con);

// ---- Boundary nodes -------------------------------------------------------------

// Sets node (made when NULL) to u, c and h with n_grains grain
// concentrations copied from c_grain, or zero without c_grain; returns it.
Ondrel_node *ondrel_node_set(Ondrel_node *node, const double *c_grain, int n_grains, double u,
                             double c, double h);
Ondrel_node *ondrel_node_new(const double *c_grain, int n_grains, double u, double c, double h);
Ondrel_node *ondrel_node_destroy(Ondrel_node *node);

// ---- Grain properties -----------------------------------------------------------

// A new zeroed copy of n_grains classes (ondrel_sediment_destroy); NULL for
// n_grains < 1.
Ondrel_sediment *ondrel_sediment_new(int n_grains);
Ondrel_sediment *ondrel_sediment_destroy(Ondrel_sediment *s);
// Copy n_grains values in; nothing when either argument is absent.
Ondrel_sediment *ondrel_sediment_set_rho_grain(Ondrel_sediment *s, const double *rho);
Ondrel_sediment *ondrel_sediment_set_rho_dep(Ondrel_sediment *s, const double *rho);
Ondrel_sediment *ondrel_sediment_set_u_settling(Ondrel_sediment *s, const double *u);

// ---- Step operators, in the order of use ----------------------------------------

// The outflow node from the state, with x_e = x[len-1]: beyond x_e + dx
// it passes u[len-1] and the height and concentrations of node len-2;
// within one spacing past x_e it fills up, out.h += h[len-2] u[len-1] dt / dx,
// with u = 0 and the concentrations of node len-2; before that it is zero.
void ondrel_set_outflow(Ondrel_node *out, const Ondrel_array *a, double x_head, double dt,
                        double dx);

// Predictor velocities a_mid.u[j] = a.u[j] + 0.5 dt dudt(...) for the faces
// j = 1 .. min(n, len-1).  FALSE when a face's mean height lies strictly
// between 0 and 1e-7 (warning "hm too small in STEP 1 at node = %d", the
// face still computed) or a velocity is negative (message
// "calculate_mid_vel: Negative flow velocity (i=%d): %f"); the operator
// stops there.  (A run lets a velocity below zero pass in its drain.)
gboolean calculate_mid_vel(Ondrel_array *a_mid, const Ondrel_array *a, int n,
                           const Ondrel_const *con);

// Heights of nodes 0 .. min(n, len-2) from the predictor velocities u, with
// the entrainment of ambient water |u_m| e_a / (Ri + e_b) as source
// (Ri = 16.1865 c h / u_m^2, no entrainment where u_m = 0).  A negative or
// NaN height dumps the node's values as watch lines, warns
// "compute_next_h: Negative flow height (i=%d): %f" and stops with FALSE.
gboolean compute_next_h(Ondrel_array *a_next, const Ondrel_array *a_last, const double *u, int n,
                        const Ondrel_const *con);

// Grain concentrations of node i after advection, and their total
// a_next.c[i] (not updated again by the erosion and deposition that
// follow).  A new height below HMIN ("a_next->h[i] >= HMIN") gives zero
// concentrations; one below -1e-7 is warned about and set to 0.
void ondrel_next_c_grain(Ondrel_array *a_next, const Ondrel_array *a_last, const double *u, int i,
                         Ondrel_sediment *sed, double dt);

// Erosion of node i: depth (dt / 86400) (rho_f c_drag u_m^2 - sub) / sua
// (0 when negative) over the node, composition from get_phe, each grain
// class taken with remove; the grain volume f_s r joins the flow and the
// node's ero.  Nothing is eroded under a flow thinner than HMIN.  Returns
// the grain volume eroded (m^3).
double ondrel_erode(Ondrel_array *a, Ondrel_sediment *sed, const double *u, int i,
                    const Ondrel_const *con, double dt);

// Deposition at node i when x[i] > con->dep_start: per class the rate
// r c / f_s (r = h / dt when h <= 2 w_s dt, else 2 w_s) handed to add as the
// bulk volume w dx r c / f_s dt; the grain volume laid down (at most what the
// node holds) leaves the flow and joins dep.  Nothing deposits from a flow
// thinner than HMIN.  Returns the grain volume deposited (m^3).
double ondrel_deposit(Ondrel_array *a, Ondrel_sediment *sed, int i, const Ondrel_const *con,
                      double dt);

// Corrector velocities a_next.u[j] = a_last.u[j] + dt dudt(stencil of a_mid)
// for j = 1 .. min(n, len-1).  FALSE when a velocity exceeds UPPERLIMIT in
// magnitude ("calculate_next_vel: Extreme flow velocity (i=%d): %f") or is
// negative ("calculate_next_vel: Negative flow velocity (i=%d): %f"), both
// at message level; every face is computed all the same.  (A run lets a
// velocity below zero pass in its drain.)
gboolean calculate_next_vel(const Ondrel_array *a_last, const Ondrel_array *a_mid,
                            Ondrel_array *a_next, int n, const Ondrel_const *con);

// Moves the head x_head (m) by u_h dt and returns its new node index
// floor((x_head - x[0]) / dx).  u_h is u[0] while the head is at node 0,
// else max(u[ind], u[ind-1]), capped when positive at
// 1.5 (16.1865 c[ind-1] h[ind-1])^(1/3).  An index at or beyond len is
// returned as it is and the head no longer moves.  A new index that would
// be negative (or a head speed that is not finite) is reported
// ("new_ind >= 0" and watch lines) and returned as -1: the caller ends the
// run as after a failed step, the head left where it was.
int calculate_head_index(const Ondrel_array *a, const double *u, int ind, double *x_head, double dx,
                         double dt);

// Hands all sediment in suspension to the add callback, per node and class
// the bulk volume h w (x[i+1] - x[i]) c_grain / f_s; the state, dep
// included, does not change.  Returns the grain volume handed over (m^3).
double ondrel_deposit_all(const Ondrel_array *a, Ondrel_sediment *sed, const Ondrel_const *con);

// ---- Small formulas -------------------------------------------------------------

// The volume fraction of grains in a deposit of grain density rho_grain
// and bulk density rho_dep whose pores hold sea water:
// 1 - (rho_grain - rho_dep) / (rho_grain - rho_sea_water).  A bulk volume V
// the solver hands to the add callback holds f_s V of grains.
inline double ondrel_solid_fraction(double rho_grain, double rho_dep, double rho_sea_water) {
  return 1. - (rho_grain - rho_dep) / (rho_grain - rho_sea_water);
}

// S_j = -sin(atan((z_j - z_(j-1)) / (x[j] - x[j-1]))) of face max(j, 1),
// z from get_depth: positive where the bed falls in the flow direction.
// Without get_depth "f" is reported and 0 returned.
double ondrel_get_sin_slope(Ondrel_get_depth_func get_depth, gpointer data, const Ondrel_array *a,
                            int j);
// (dt / 86400) (rho_f c_drag u^2 - sub) / sua, 0 when negative (m).
double ondrel_erode_depth(double rho_f, double u, double dt, double sua, double sub, double c_drag);
// rho_water + the sum of c[k] rho[k] over n classes.
double ondrel_rho_flow(const double *c, const double *rho, int n, double rho_water);

// ---- Operations that the run does not call --------------------------------------

// Step 5.1 of the time loop as one operation (nodes 0 .. min(n, len-2),
// with con->dt); TRUE.
gboolean compute_next_c(Ondrel_array *a_next, const Ondrel_array *a_last, const double *u, int n,
                        const Ondrel_const *con, Ondrel_sediment *sed);
// The concentration, erosion and deposition of one node when dt > 0; TRUE.
gboolean compute_c_grain_new(Ondrel_array *a_next, const Ondrel_array *a_last, const double *u,
                             int i, const Ondrel_const *con, Ondrel_sediment *sed, double dt);
// The older one-node update of advection, erosion and deposition together:
// the grain concentrations advected as ondrel_next_c_grain (a negative one
// warned as "negative CCMULTInew: node=%d, grain=%d" and set to 0), the
// flow's density ("rho_avg > 0") and the bed's bulk density from its
// composition ("rho_bottom > 0") checked, then ondrel_erode and
// ondrel_deposit.  Nothing when dt <= 0; TRUE.
gboolean compute_c_grain(Ondrel_array *a_next, const Ondrel_array *a_last, const double *u, int i,
                         const Ondrel_const *con, Ondrel_sediment *sed, double dt);
// a_mid.h and a_mid.c the means of a_last's and a_next's at every index; TRUE.
gboolean calculate_mid_c_and_h(Ondrel_array *a_mid, const Ondrel_array *a_last,
                               const Ondrel_array *a_next);
// Heights as compute_next_h, a negative one logged ("HHnew negative but
// cancelled at the %d-th node", "ul:%f, ur:%f, hl:%f, h:%f, hr:%f") and set
// to 0, then compute_c_grain_new for the node; TRUE.
gboolean calculate_next_c_and_h(Ondrel_array *a_next, const Ondrel_array *a_last, const double *u,
                                int n, const Ondrel_const *con, Ondrel_sediment *sed);

#endif
