// Implicit time steps of excess-pore-pressure diffusion with a pressure
// source, on square 2-D and cubic 3-D grids and on a line of nodes, solved
// by full multigrid: the consolidation solvers of the stand-alone tools.
//
// Grids have n = 2^L + 1 nodes along every axis, L >= 2; level l of a
// hierarchy has 2^l + 1 nodes, level 1 (3 nodes) being the coarsest.  Any
// other size is refused: the operation reports the requirement naming the
// size and changes nothing (the drivers and the full-multigrid and V-cycle
// passes return FALSE).
//
// Axes: a Flow_grid_2d is indexed [i][j], i horizontal, j vertical (j = 0
// the base, j = n - 1 the top); a Flow_grid_3d [i][j][k], i and j
// horizontal, k vertical; a line [i], i = 0 the base.  The operations index
// grids through their pointers only, so a caller may hand over a pressure
// field whose profiles are allocated one by one.
//
// Discrete equation at an inner node of a level of m nodes, in 2-D (1-D
// without the j terms, 3-D with a second horizontal sum using k_h):
//     (kx[i][j] (u[i-1][j] - u) + kx[i+1][j] (u[i+1][j] - u)) / hx^2
//   + (kz[i][j] (u[i][j-1] - u) + kz[i][j+1] (u[i][j+1] - u)) / hz^2 - u / dt = f,
// hx = X / (m - 1), hz = Z / (m - 1), where X and Z are the axis lengths
// (constant over the levels): the conductivity stored at a node is that of
// the link to its lower neighbour along the axis.  The drivers set
//     f = -(s + psi_old) / dt,
// so that (psi - psi_old) / dt = div(k grad psi) + s / dt: s is a pressure
// added over the step.
//
// Boundaries, applied after every sweep and every interpolation: the top
// face (last vertical index) keeps the value it had on entry (in the
// full-multigrid ascent, that level's restricted initial psi); the base and
// every side face copy their inner neighbour (no flow), the side copies
// reaching the top corners too.
//
// Grids and vectors made here are zeroed and belong to the caller (free
// with free_grid_2d, free_grid_3d, g_free).  Work arrays live for one pass.
#ifndef FLOW_MULTIGRID_H
#define FLOW_MULTIGRID_H

#include <glib.h>

// The log domain of the model's diagnostics, logged at debug level (shown
// at verbosity 6 only).
#define FLOW_LOG_DOMAIN "flow"

// n x n doubles in one block, reached through n row pointers: g[i][j].
typedef double **Flow_grid_2d;
// n x n x n doubles in one block, reached through n plane pointers to n row
// pointers each: g[i][j][k].
typedef double ***Flow_grid_3d;

Flow_grid_2d new_grid_2d(gint n);
void free_grid_2d(Flow_grid_2d g);  // accepts NULL
Flow_grid_3d new_grid_3d(gint n);
void free_grid_3d(Flow_grid_3d g);  // accepts NULL
double *new_vector(gint n);         // n zeroed doubles (g_free)

// Debugging dumps, one debug message of FLOW_LOG_DOMAIN a line: rows of
// "%f " (2-D); for every k a line "k=%d" and rows of "%.2f " (3-D).
void print_grid_2d(Flow_grid_2d g, gint n);
void print_grid_3d(Flow_grid_3d g, gint n);

// ---- Drivers: one time step dt with the node spacings dx and dz -------------

// 2-D: kx and kz the horizontal and vertical conductivities, s one source
// per horizontal position i; 5 full-multigrid passes.  unused is not read.
gboolean solve_excess_pore_pressure_2d(Flow_grid_2d psi, Flow_grid_2d kx, Flow_grid_2d kz,
                                       Flow_grid_2d unused, gint n, const double *s, double dx,
                                       double dz, double dt);
// 3-D: kh the conductivity of both horizontal axes, kv the vertical one,
// s one source per horizontal position (i, j); 5 passes.  unused is not
// read.
gboolean solve_excess_pore_pressure_3d(Flow_grid_3d psi, Flow_grid_3d kh, Flow_grid_3d kv,
                                       Flow_grid_3d unused, gint n, Flow_grid_2d s, double dx,
                                       double dz, double dt);
// 1-D: one source s for every node; 2 passes.
gboolean solve_excess_pore_pressure_mg(double *psi, const double *k, gint n, double dz, double dt,
                                       double s);

// ---- The passes, on a level of n nodes with axis lengths x and z ------------
// (1-D: one length z)

// One full-multigrid pass for the right side f: psi is read as the initial
// values and overwritten with the result.
gboolean fmg_1d(double *psi, const double *k, const double *f, gint n, double z, double dt);
gboolean fmg_2d(Flow_grid_2d psi, Flow_grid_2d kx, Flow_grid_2d kz, Flow_grid_2d f, gint n,
                double x, double z, double dt);
gboolean fmg_3d(Flow_grid_3d psi, Flow_grid_3d kh, Flow_grid_3d kv, Flow_grid_3d f, gint n,
                double x, double z, double dt);

// One V-cycle on u: a sweep, the coarse correction (recursive down to the
// 3-node level, whose single inner node is set from its equation), a sweep.
gboolean vcycle_1d(double *u, const double *k, const double *f, gint n, double z, double dt);
gboolean vcycle_2d(Flow_grid_2d u, Flow_grid_2d kx, Flow_grid_2d kz, Flow_grid_2d f, gint n,
                   double x, double z, double dt);
gboolean vcycle_3d(Flow_grid_3d u, Flow_grid_3d kh, Flow_grid_3d kv, Flow_grid_3d f, gint n,
                   double x, double z, double dt);

// One Gauss-Seidel sweep of the inner nodes in index order (i outer, then j,
// then k), each set to satisfy its equation with its current neighbours,
// then the no-flow copies.
void relax_1d(double *u, const double *k, const double *f, gint n, double z, double dt);
void relax_2d(Flow_grid_2d u, Flow_grid_2d kx, Flow_grid_2d kz, Flow_grid_2d f, gint n, double x,
              double z, double dt);
void relax_3d(Flow_grid_3d u, Flow_grid_3d kh, Flow_grid_3d kv, Flow_grid_3d f, gint n, double x,
              double z, double dt);

// r = f - (left side) at the inner nodes, f on the no-flow faces, 0 on the
// top face.
void residual_1d(double *r, const double *u, const double *k, const double *f, gint n, double z,
                 double dt);
void residual_2d(Flow_grid_2d r, Flow_grid_2d u, Flow_grid_2d kx, Flow_grid_2d kz, Flow_grid_2d f,
                 gint n, double x, double z, double dt);
void residual_3d(Flow_grid_3d r, Flow_grid_3d u, Flow_grid_3d kh, Flow_grid_3d kv, Flow_grid_3d f,
                 gint n, double x, double z, double dt);

// Restriction of a fine level of n nodes to the (n + 1) / 2 nodes of the
// coarse one, coarse node I at fine node 2 I: inner nodes take 1/2 of the
// centre and 1/4 (1-D), 1/8 (2-D) or 1/12 (3-D) of each neighbour; face
// nodes are injected.
void restrict_1d(double *coarse, const double *fine, gint n);
void restrict_2d(Flow_grid_2d coarse, Flow_grid_2d fine, gint n);
void restrict_3d(Flow_grid_3d coarse, Flow_grid_3d fine, gint n);

// Linear (bilinear, trilinear) interpolation of a coarse level of n nodes
// to the 2 n - 1 nodes of the fine one; the _add forms add the
// interpolated correction to u.
void prolong_1d(double *fine, const double *coarse, gint n);
void prolong_2d(Flow_grid_2d fine, Flow_grid_2d coarse, gint n);
void prolong_3d(Flow_grid_3d fine, Flow_grid_3d coarse, gint n);
void prolong_add_1d(double *u, const double *coarse, gint n);
void prolong_add_2d(Flow_grid_2d u, Flow_grid_2d coarse, gint n);
void prolong_add_3d(Flow_grid_3d u, Flow_grid_3d coarse, gint n);

// The single inner node of a 3-node level (u[1], u[1][1], u[1][1][1]) set
// from its equation with the current values of its neighbours; the
// spacings are x / 2 and z / 2.
void relax_point_1d(double *u, const double *k, const double *f, double z, double dt);
void relax_point_2d(Flow_grid_2d u, Flow_grid_2d kx, Flow_grid_2d kz, Flow_grid_2d f, double x,
                    double z, double dt);
void relax_point_3d(Flow_grid_3d u, Flow_grid_3d kh, Flow_grid_3d kv, Flow_grid_3d f, double x,
                    double z, double dt);

#endif
