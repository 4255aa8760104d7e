/*
 * Approximates one implicit time step of a diffusion equation by multigrid, on a line, a square or
 * a cube with 2^L + 1 nodes per axis. The equation at each interior node is: sum of conductivity
 * times neighbour difference over spacing squared, minus u/dt, equals f. The drivers build f from
 * the old psi and then run a fixed number of full multigrid passes, which overwrite psi. The
 * templates fmg and vcycle hold the algorithm once, and Line, Plane and Cube bind it to the
 * relaxation, residual and transfer routines of their dimension. The last index runs along z: its
 * upper end holds prescribed values, while the other faces mirror their inner neighbours. Work
 * grids belong to the call that makes them, so no state survives between calls.
 */
#include "flow_multigrid.h"

#include <stdio.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "utl_error.h"

namespace {

// Passes per driver call. Each one works on the same f, so a larger count refines the same time
// step and does not advance time.
constexpr int kPasses2d3d = 5;
constexpr int kPasses1d = 2;

// TRUE for 2^L + 1 nodes, L >= 2; otherwise the requirement is reported
// with the size.
bool is_valid_size(gint n) {
  // A power of two shares no bit with the number below it: n = 9 gives 8 & 7 = 0, while n = 7
  // gives 6 & 5 = 4 and is refused. The n >= 5 test comes first because 2 and 3 would also pass
  // the bit test, and because fmg and vcycle need a level above the 3-node one.
  if (n >= 5 && ((n - 1) & (n - 2)) == 0) return true;
  // g_autofree releases the text when the function returns, after the report has been made.
  g_autofree char *text =
      g_strdup_printf("a grid of 2^L + 1 nodes per axis with L >= 2 (n = %d)", n);
  utl_requirement_failed(__FILE__, __LINE__, text);
  return false;
}

// L of a valid size 2^L + 1.
int n_levels(gint n) {
  // For n = 17 the loop accepts 3, 5, 9 and 17 nodes and stops at 33, so l ends at 4.
  int l = 0;
  while ((1 << (l + 1)) + 1 <= n) ++l;
  return l;
}

int level_size(int l) { return (1 << l) + 1; }

// ---- Boundaries -------------------------------------------------------------------

void boundary_1d(double *u, gint) { u[0] = u[1]; }

// Zero-flux faces: a face equal to its inner neighbour has no difference across it. The upper end
// of j is not mirrored, since it holds the prescribed values.
void boundary_2d(Flow_grid_2d u, gint m) {
  for (gint i = 0; i < m; ++i) u[i][0] = u[i][1];
  // This runs after the j = 0 loop so that the corner u[0][0] ends up equal to u[1][1]. It covers
  // j = m - 1 too, so the two top corners take the value of the top node beside them.
  for (gint j = 0; j < m; ++j) {
    u[0][j] = u[1][j];
    u[m - 1][j] = u[m - 2][j];
  }
}

// The order of the three loops settles the edges and corners: each loop copies nodes the earlier
// ones have already set, so u[0][0][k] becomes u[0][1][k], which is u[1][1][k] by then.
void boundary_3d(Flow_grid_3d u, gint m) {
  for (gint i = 0; i < m; ++i)
    for (gint j = 0; j < m; ++j) u[i][j][0] = u[i][j][1];
  for (gint j = 0; j < m; ++j)
    for (gint k = 0; k < m; ++k) {
      u[0][j][k] = u[1][j][k];
      u[m - 1][j][k] = u[m - 2][j][k];
    }
  for (gint i = 0; i < m; ++i)
    for (gint k = 0; k < m; ++k) {
      u[i][0][k] = u[i][1][k];
      u[i][m - 1][k] = u[i][m - 2][k];
    }
}

// The top face of u takes the values of the top face of src.
void set_top_1d(double *u, const double *src, gint m) { u[m - 1] = src[m - 1]; }

void set_top_2d(Flow_grid_2d u, Flow_grid_2d src, gint m) {
  for (gint i = 0; i < m; ++i) u[i][m - 1] = src[i][m - 1];
}

void set_top_3d(Flow_grid_3d u, Flow_grid_3d src, gint m) {
  for (gint i = 0; i < m; ++i)
    for (gint j = 0; j < m; ++j) u[i][j][m - 1] = src[i][j][m - 1];
}

// ---- The three spaces, for the passes that are the same in each -----------------

struct Free_vector {
  void operator()(double *v) const { g_free(v); }
};
struct Free_grid_2d {
  void operator()(double **g) const { free_grid_2d(g); }
};
struct Free_grid_3d {
  void operator()(double ***g) const { free_grid_3d(g); }
};

// Each space: its grid, an owned grid, and its operations with two
// conductivities and two axis lengths (the line uses the first of each).
struct Line {
  using Grid = double *;
  using Owned = std::unique_ptr<double, Free_vector>;
  static Owned make(gint m) { return Owned(new_vector(m)); }
  static void copy(Grid dst, Grid src, gint m) { std::copy(src, src + m, dst); }
  // The line's conductivity comes in the first slot and its length in z. The nameless arguments
  // receive the nullptr and 0. that fmg_1d and vcycle_1d pass.
  static void relax(Grid u, Grid k, Grid, Grid f, gint m, double, double z, double dt) {
    relax_1d(u, k, f, m, z, dt);
  }
  static void residual(Grid r, Grid u, Grid k, Grid, Grid f, gint m, double, double z, double dt) {
    residual_1d(r, u, k, f, m, z, dt);
  }
  static void restrict_to(Grid c, Grid fine, gint m) { restrict_1d(c, fine, m); }
  static void prolong(Grid fine, Grid c, gint m) { prolong_1d(fine, c, m); }
  static void prolong_add(Grid u, Grid c, gint m) { prolong_add_1d(u, c, m); }
  static void relax_point(Grid u, Grid k, Grid, Grid f, double, double z, double dt) {
    relax_point_1d(u, k, f, z, dt);
  }
  static void boundary(Grid u, gint m) { boundary_1d(u, m); }
  static void set_top(Grid u, Grid src, gint m) { set_top_1d(u, src, m); }
};

// Here kx and x belong to the first index, kz and z to the second.
struct Plane {
  using Grid = Flow_grid_2d;
  using Owned = std::unique_ptr<double *, Free_grid_2d>;
  static Owned make(gint m) { return Owned(new_grid_2d(m)); }
  static void copy(Grid dst, Grid src, gint m) {
    for (gint i = 0; i < m; ++i) std::copy(src[i], src[i] + m, dst[i]);
  }
  static void relax(Grid u, Grid kx, Grid kz, Grid f, gint m, double x, double z, double dt) {
    relax_2d(u, kx, kz, f, m, x, z, dt);
  }
  static void residual(Grid r, Grid u, Grid kx, Grid kz, Grid f, gint m, double x, double z,
                       double dt) {
    residual_2d(r, u, kx, kz, f, m, x, z, dt);
  }
  static void restrict_to(Grid c, Grid fine, gint m) { restrict_2d(c, fine, m); }
  static void prolong(Grid fine, Grid c, gint m) { prolong_2d(fine, c, m); }
  static void prolong_add(Grid u, Grid c, gint m) { prolong_add_2d(u, c, m); }
  static void relax_point(Grid u, Grid kx, Grid kz, Grid f, double x, double z, double dt) {
    relax_point_2d(u, kx, kz, f, x, z, dt);
  }
  static void boundary(Grid u, gint m) { boundary_2d(u, m); }
  static void set_top(Grid u, Grid src, gint m) { set_top_2d(u, src, m); }
};

// The two horizontal indices share kh and the length x; kv and z belong to the third index.
struct Cube {
  using Grid = Flow_grid_3d;
  using Owned = std::unique_ptr<double **, Free_grid_3d>;
  static Owned make(gint m) { return Owned(new_grid_3d(m)); }
  static void copy(Grid dst, Grid src, gint m) {
    for (gint i = 0; i < m; ++i)
      for (gint j = 0; j < m; ++j) std::copy(src[i][j], src[i][j] + m, dst[i][j]);
  }
  static void relax(Grid u, Grid kh, Grid kv, Grid f, gint m, double x, double z, double dt) {
    relax_3d(u, kh, kv, f, m, x, z, dt);
  }
  static void residual(Grid r, Grid u, Grid kh, Grid kv, Grid f, gint m, double x, double z,
                       double dt) {
    residual_3d(r, u, kh, kv, f, m, x, z, dt);
  }
  static void restrict_to(Grid c, Grid fine, gint m) { restrict_3d(c, fine, m); }
  static void prolong(Grid fine, Grid c, gint m) { prolong_3d(fine, c, m); }
  static void prolong_add(Grid u, Grid c, gint m) { prolong_add_3d(u, c, m); }
  static void relax_point(Grid u, Grid kh, Grid kv, Grid f, double x, double z, double dt) {
    relax_point_3d(u, kh, kv, f, x, z, dt);
  }
  static void boundary(Grid u, gint m) { boundary_3d(u, m); }
  static void set_top(Grid u, Grid src, gint m) { set_top_3d(u, src, m); }
};

// kb is NULL on a line.
template <class S>
bool vcycle(typename S::Grid u, typename S::Grid ka, typename S::Grid kb, typename S::Grid f,
            gint m, double x, double z, double dt) {
  // The first relaxation reads the faces of u before anything here sets them, so the caller must
  // pass u with its top values in place and its other faces mirrored.
  if (!is_valid_size(m)) return false;
  S::relax(u, ka, kb, f, m, x, z, dt);

  // The error equation on the coarse level, whose error starts at 0.
  const gint mc = (m + 1) / 2;
  // The residual is f minus the operator applied to u. As the operator is linear, an error e that
  // gives this residual makes u + e the solution, which is why the coarse level solves for e with
  // the residual as its right side.
  typename S::Owned r = S::make(m);
  S::residual(r.get(), u, ka, kb, f, m, x, z, dt);
  // The new grids are zeroed, and that is what gives e its zero start and zero top. Replacing make
  // with an allocation that leaves memory unset would break the correction.
  typename S::Owned fc = S::make(mc), kac = S::make(mc), e = S::make(mc);
  // On a line this stays empty, so the coarser calls see a null kb as well and skip its
  // restriction in turn.
  typename S::Owned kbc = kb ? S::make(mc) : typename S::Owned();
  S::restrict_to(fc.get(), r.get(), m);
  S::restrict_to(kac.get(), ka, m);
  if (kb) S::restrict_to(kbc.get(), kb, m);
  // The sizes go 17, 9, 5, 3. Three nodes leave a single interior unknown, which is computed
  // directly; a larger mc is again a valid size, so the result of the nested call needs no check.
  // The lengths x and z go down unchanged, because each level derives its spacing from length and
  // node count.
  if (mc == 3)
    S::relax_point(e.get(), kac.get(), kbc.get(), fc.get(), x, z, dt);
  else
    vcycle<S>(e.get(), kac.get(), kbc.get(), fc.get(), mc, x, z, dt);

  // The coarse error has a zero top face: the top keeps its values.
  S::prolong_add(u, e.get(), mc);
  // The interpolated correction differs between a face and its inner neighbour, so the mirror has
  // to be restored before the second relaxation reads the faces.
  S::boundary(u, m);
  S::relax(u, ka, kb, f, m, x, z, dt);
  return true;
}

// A full multigrid pass. Of the psi passed in, only the top and the 3-node restriction survive as
// input; the rest is rebuilt by interpolation and V-cycles, level by level.
template <class S>
bool fmg(typename S::Grid psi, typename S::Grid ka, typename S::Grid kb, typename S::Grid f, gint n,
         double x, double z, double dt) {
  if (!is_valid_size(n)) return false;
  const int levels = n_levels(n);
  // Slots are indexed by level, so slot 0 stays empty: n = 17 gives levels = 4 and five slots, of
  // which 1 to 4 are used.
  const size_t nl = static_cast<size_t>(levels) + 1;

  // Every level's initial psi, conductivities and right side, restricted
  // from the finest (level `levels`, the caller's arrays) down to 3 nodes.
  std::vector<typename S::Owned> owned;
  // The raw pointers stay valid when `owned` grows, because moving a unique_ptr does not move the
  // grid it points to. The grids live until fmg returns.
  std::vector<typename S::Grid> psi_0(nl), a(nl), b(nl), rhs(nl);
  owned.push_back(S::make(n));
  // psi is also the output of the last level and is overwritten by interpolation there, so its top
  // values must be saved in a copy first. The conductivities and f are only read and can be used
  // in place.
  S::copy(owned.back().get(), psi, n);
  psi_0[levels] = owned.back().get();
  a[levels] = ka;
  b[levels] = kb;
  rhs[levels] = f;
  auto restricted = [&](typename S::Grid fine, int l) {
    owned.push_back(S::make(level_size(l)));
    S::restrict_to(owned.back().get(), fine, level_size(l + 1));
    return owned.back().get();
  };
  // Each level is made from the one above it, so the loop has to run downwards.
  for (int l = levels - 1; l >= 1; --l) {
    psi_0[l] = restricted(psi_0[l + 1], l);
    a[l] = restricted(a[l + 1], l);
    b[l] = kb ? restricted(b[l + 1], l) : nullptr;
    rhs[l] = restricted(rhs[l + 1], l);
  }

  // Up from the restricted psi of the coarsest level: interpolate, restore
  // the level's own top, one V-cycle.
  typename S::Grid coarser = psi_0[1];
  for (int l = 2; l <= levels; ++l) {
    const gint m = level_size(l);
    typename S::Grid u = psi;
    // The finest level works in the caller's psi, which is how the result gets out; lower levels
    // get a grid of their own. With n = 5 the loop runs once, directly on psi.
    if (l < levels) {
      owned.push_back(S::make(m));
      u = owned.back().get();
    }
    S::prolong(u, coarser, level_size(l - 1));
    // Interpolation fills the top from the coarser level. The saved top puts the exact values
    // back, and since restriction copies face nodes unaveraged, every level's top is a sample of
    // the caller's.
    S::set_top(u, psi_0[l], m);
    S::boundary(u, m);
    vcycle<S>(u, a[l], b[l], rhs[l], m, x, z, dt);
    coarser = u;
  }
  return true;
}

}  // namespace

// ---- Grids ----------------------------------------------------------------------------

Flow_grid_2d new_grid_2d(gint n) {
  // Sizes below 1 give NULL. Otherwise the nodes form one zeroed block with a table of row
  // pointers, so g[i][j] is block[i * n + j].
  if (n < 1) return NULL;
  const size_t m = static_cast<size_t>(n), nodes = m * m;
  double *block = g_new0(double, nodes);
  double **rows = g_new(double *, m);
  for (size_t i = 0; i < m; ++i) rows[i] = block + i * m;
  return rows;
}

void free_grid_2d(Flow_grid_2d g) {
  if (!g) return;
  // g[0] is the start of the node block, so it must still be the first row pointer here, and it
  // has to be read before the table itself is freed.
  g_free(g[0]);
  g_free(g);
}

Flow_grid_3d new_grid_3d(gint n) {
  if (n < 1) return NULL;
  // The product is formed in size_t because it outgrows a 32-bit int: 2049 nodes per axis make
  // about 8.6e9 nodes.
  const size_t m = static_cast<size_t>(n), profiles = m * m, nodes = profiles * m;
  double *block = g_new0(double, nodes);
  double **rows = g_new(double *, profiles);
  double ***planes = g_new(double **, m);
  // Two pointer tables over one block: for n = 3, node [1][2][0] is block[(1 * 3 + 2) * 3] =
  // block[15].
  for (size_t i = 0; i < m; ++i) {
    planes[i] = rows + i * m;
    for (size_t j = 0; j < m; ++j) rows[i * m + j] = block + (i * m + j) * m;
  }
  return planes;
}

void free_grid_3d(Flow_grid_3d g) {
  if (!g) return;
  // Frees the node block, the row table and the plane table, innermost first, as each address is
  // read through the next table.
  g_free(g[0][0]);
  g_free(g[0]);
  g_free(g);
}

double *new_vector(gint n) { return n > 0 ? g_new0(double, static_cast<size_t>(n)) : NULL; }

void print_grid_2d(Flow_grid_2d g, gint n) {
  for (gint i = 0; i < n; ++i) {
    GString *row = g_string_new(NULL);
    for (gint j = 0; j < n; ++j) g_string_append_printf(row, "%f ", g[i][j]);
    g_log(FLOW_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "%s", row->str);
    g_string_free(row, TRUE);
  }
}

void print_grid_3d(Flow_grid_3d g, gint n) {
  // One slice per k, headed by its index, with i down the rows and j across.
  for (gint k = 0; k < n; ++k) {
    g_log(FLOW_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "k=%d", k);
    for (gint i = 0; i < n; ++i) {
      GString *row = g_string_new(NULL);
      for (gint j = 0; j < n; ++j) g_string_append_printf(row, "%.2f ", g[i][j][k]);
      g_log(FLOW_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "%s", row->str);
      g_string_free(row, TRUE);
    }
  }
}

// ---- Drivers ----------------------------------------------------------------------------

gboolean solve_excess_pore_pressure_2d(Flow_grid_2d psi, Flow_grid_2d kx, Flow_grid_2d kz,
                                       Flow_grid_2d, gint n, const double *s, double dx, double dz,
                                       double dt) {
  if (!is_valid_size(n)) return FALSE;
  Plane::Owned f = Plane::make(n);
  // An implicit step: f = -(s + psi) / dt holds the old psi plus the amount s[i] that column i
  // gains at every j. With psi = 3, s = 2 and dt = 0.5, f is -10, and without any conductivity the
  // relaxation gives 10 / 2 = 5, the old value plus s.
  for (gint i = 0; i < n; ++i)
    for (gint j = 0; j < n; ++j) f.get()[i][j] = -(s[i] + psi[i][j]) / dt;
  // f must be complete before the first pass and stay fixed through all of them, since the passes
  // overwrite the psi it was built from. The passes take axis lengths, hence (n - 1) times the
  // spacing.
  for (int pass = 0; pass < kPasses2d3d; ++pass)
    fmg<Plane>(psi, kx, kz, f.get(), n, (n - 1) * dx, (n - 1) * dz, dt);
  return TRUE;
}

gboolean solve_excess_pore_pressure_3d(Flow_grid_3d psi, Flow_grid_3d kh, Flow_grid_3d kv,
                                       Flow_grid_3d, gint n, Flow_grid_2d s, double dx, double dz,
                                       double dt) {
  if (!is_valid_size(n)) return FALSE;
  Cube::Owned f = Cube::make(n);
  // s has one value per vertical column (i, j), applied at every k.
  for (gint i = 0; i < n; ++i)
    for (gint j = 0; j < n; ++j)
      for (gint k = 0; k < n; ++k) f.get()[i][j][k] = -(s[i][j] + psi[i][j][k]) / dt;
  for (int pass = 0; pass < kPasses2d3d; ++pass)
    fmg<Cube>(psi, kh, kv, f.get(), n, (n - 1) * dx, (n - 1) * dz, dt);
  return TRUE;
}

gboolean solve_excess_pore_pressure_mg(double *psi, const double *k, gint n, double dz, double dt,
                                       double s) {
  if (!is_valid_size(n)) return FALSE;
  Line::Owned f = Line::make(n);
  // Here a single s applies to the whole line.
  for (gint i = 0; i < n; ++i) f.get()[i] = -(s + psi[i]) / dt;
  for (int pass = 0; pass < kPasses1d; ++pass) fmg_1d(psi, k, f.get(), n, (n - 1) * dz, dt);
  return TRUE;
}

// ---- Passes ---------------------------------------------------------------------------------

gboolean fmg_1d(double *psi, const double *k, const double *f, gint n, double z, double dt) {
  // The passes only read k and f.
  return fmg<Line>(psi, const_cast<double *>(k), nullptr, const_cast<double *>(f), n, 0., z, dt);
}

gboolean fmg_2d(Flow_grid_2d psi, Flow_grid_2d kx, Flow_grid_2d kz, Flow_grid_2d f, gint n,
                double x, double z, double dt) {
  return fmg<Plane>(psi, kx, kz, f, n, x, z, dt);
}

gboolean fmg_3d(Flow_grid_3d psi, Flow_grid_3d kh, Flow_grid_3d kv, Flow_grid_3d f, gint n,
                double x, double z, double dt) {
  return fmg<Cube>(psi, kh, kv, f, n, x, z, dt);
}

// Runs one cycle on the u given, without the restart from the coarsest level that fmg_1d makes.
// The casts only fit the shared Grid type; k and f are not written.
gboolean vcycle_1d(double *u, const double *k, const double *f, gint n, double z, double dt) {
  return vcycle<Line>(u, const_cast<double *>(k), nullptr, const_cast<double *>(f), n, 0., z, dt);
}

gboolean vcycle_2d(Flow_grid_2d u, Flow_grid_2d kx, Flow_grid_2d kz, Flow_grid_2d f, gint n,
                   double x, double z, double dt) {
  return vcycle<Plane>(u, kx, kz, f, n, x, z, dt);
}

gboolean vcycle_3d(Flow_grid_3d u, Flow_grid_3d kh, Flow_grid_3d kv, Flow_grid_3d f, gint n,
                   double x, double z, double dt) {
  return vcycle<Cube>(u, kh, kv, f, n, x, z, dt);
}

// ---- Smoothing and residuals ------------------------------------------------------------------

void relax_1d(double *u, const double *k, const double *f, gint n, double z, double dt) {
  // Gauss-Seidel: u is updated in place, so node i already uses the new u[i - 1]. k[i] belongs to
  // the link between nodes i - 1 and i, and k[i + 1] to the next link. With a = 1, dt = 1, both k
  // = 1, f = 0 and neighbours 0 and 3, the node becomes 3 / (1 + 2) = 1.
  const double h = z / (n - 1), a = 1. / (h * h);
  for (gint i = 1; i < n - 1; ++i)
    u[i] = ((k[i] * u[i - 1] + k[i + 1] * u[i + 1]) * a - f[i]) / (1. / dt + (k[i] + k[i + 1]) * a);
  boundary_1d(u, n);
}

// Solves each interior node's equation for u[i][j] with its neighbours held. The 1/dt term keeps
// the denominator positive for a positive dt even where all four conductivities are zero.
void relax_2d(Flow_grid_2d u, Flow_grid_2d kx, Flow_grid_2d kz, Flow_grid_2d f, gint n, double x,
              double z, double dt) {
  const double hx = x / (n - 1), hz = z / (n - 1);
  const double ax = 1. / (hx * hx), az = 1. / (hz * hz);
  for (gint i = 1; i < n - 1; ++i)
    for (gint j = 1; j < n - 1; ++j) {
      const double num = (kx[i][j] * u[i - 1][j] + kx[i + 1][j] * u[i + 1][j]) * ax +
                         (kz[i][j] * u[i][j - 1] + kz[i][j + 1] * u[i][j + 1]) * az - f[i][j];
      const double den = 1. / dt + (kx[i][j] + kx[i + 1][j]) * ax + (kz[i][j] + kz[i][j + 1]) * az;
      u[i][j] = num / den;
    }
  boundary_2d(u, n);
}

void relax_3d(Flow_grid_3d u, Flow_grid_3d kh, Flow_grid_3d kv, Flow_grid_3d f, gint n, double x,
              double z, double dt) {
  const double hx = x / (n - 1), hz = z / (n - 1);
  const double ax = 1. / (hx * hx), az = 1. / (hz * hz);
  for (gint i = 1; i < n - 1; ++i)
    for (gint j = 1; j < n - 1; ++j)
      for (gint k = 1; k < n - 1; ++k) {
        // One kh value serves two links, to i - 1 and to j - 1, which is why it counts twice in
        // the denominator.
        const double c = kh[i][j][k];
        const double num = (c * u[i - 1][j][k] + kh[i + 1][j][k] * u[i + 1][j][k] +
                            c * u[i][j - 1][k] + kh[i][j + 1][k] * u[i][j + 1][k]) *
                               ax +
                           (kv[i][j][k] * u[i][j][k - 1] + kv[i][j][k + 1] * u[i][j][k + 1]) * az -
                           f[i][j][k];
        const double den = 1. / dt + (2. * c + kh[i + 1][j][k] + kh[i][j + 1][k]) * ax +
                           (kv[i][j][k] + kv[i][j][k + 1]) * az;
        u[i][j][k] = num / den;
      }
  boundary_3d(u, n);
}

void residual_1d(double *r, const double *u, const double *k, const double *f, gint n, double z,
                 double dt) {
  const double h = z / (n - 1), a = 1. / (h * h);
  // The same equation as in relax_1d, not solved for u, so the two must change together. For the
  // node that relax_1d sets to 1 between 0 and 3, the sum is -1 + 2 - 1 = 0 = f and the residual
  // vanishes.
  for (gint i = 1; i < n - 1; ++i)
    r[i] = f[i] - ((k[i] * (u[i - 1] - u[i]) + k[i + 1] * (u[i + 1] - u[i])) * a - u[i] / dt);
  r[0] = f[0];
  r[n - 1] = 0.;
}

void residual_2d(Flow_grid_2d r, Flow_grid_2d u, Flow_grid_2d kx, Flow_grid_2d kz, Flow_grid_2d f,
                 gint n, double x, double z, double dt) {
  const double hx = x / (n - 1), hz = z / (n - 1);
  const double ax = 1. / (hx * hx), az = 1. / (hz * hz);
  for (gint i = 0; i < n; ++i)
    for (gint j = 0; j < n; ++j) {
      // Face nodes have no full stencil, and testing for them first keeps the neighbour indices in
      // range. Their values do not reach the coarse interior, because restriction copies faces
      // only to faces.
      if (i == 0 || i == n - 1 || j == 0 || j == n - 1) {
        r[i][j] = j == n - 1 ? 0. : f[i][j];
        continue;
      }
      const double c = u[i][j];
      const double lhs = (kx[i][j] * (u[i - 1][j] - c) + kx[i + 1][j] * (u[i + 1][j] - c)) * ax +
                         (kz[i][j] * (u[i][j - 1] - c) + kz[i][j + 1] * (u[i][j + 1] - c)) * az -
                         c / dt;
      r[i][j] = f[i][j] - lhs;
    }
}

void residual_3d(Flow_grid_3d r, Flow_grid_3d u, Flow_grid_3d kh, Flow_grid_3d kv, Flow_grid_3d f,
                 gint n, double x, double z, double dt) {
  const double hx = x / (n - 1), hz = z / (n - 1);
  const double ax = 1. / (hx * hx), az = 1. / (hz * hz);
  for (gint i = 0; i < n; ++i)
    for (gint j = 0; j < n; ++j)
      for (gint k = 0; k < n; ++k) {
        // The top face gets 0 because its values are prescribed and need no correction; the other
        // faces pass f through.
        if (i == 0 || i == n - 1 || j == 0 || j == n - 1 || k == 0 || k == n - 1) {
          r[i][j][k] = k == n - 1 ? 0. : f[i][j][k];
          continue;
        }
        const double c = u[i][j][k], h = kh[i][j][k];
        const double lhs =
            (h * (u[i - 1][j][k] - c) + kh[i + 1][j][k] * (u[i + 1][j][k] - c) +
             h * (u[i][j - 1][k] - c) + kh[i][j + 1][k] * (u[i][j + 1][k] - c)) *
                ax +
            (kv[i][j][k] * (u[i][j][k - 1] - c) + kv[i][j][k + 1] * (u[i][j][k + 1] - c)) * az -
            c / dt;
        r[i][j][k] = f[i][j][k] - lhs;
      }
}

// ---- Transfers between levels -------------------------------------------------------------------

void restrict_1d(double *coarse, const double *fine, gint n) {
  // n is the fine size. The ends are copied and the inner nodes weighted 1/4, 1/2, 1/4, which sum
  // to 1 and so preserve a constant: fine values 0, 4, 8, 4, 0 give 0, 6, 0.
  const gint nc = (n + 1) / 2;
  coarse[0] = fine[0];
  coarse[nc - 1] = fine[n - 1];
  for (gint c = 1; c < nc - 1; ++c)
    coarse[c] = 0.5 * fine[2 * c] + 0.25 * (fine[2 * c - 1] + fine[2 * c + 1]);
}

void restrict_2d(Flow_grid_2d coarse, Flow_grid_2d fine, gint n) {
  const gint nc = (n + 1) / 2;
  for (gint i = 0; i < nc; ++i)
    for (gint j = 0; j < nc; ++j) {
      const gint p = 2 * i, q = 2 * j;
      // Face nodes are copied, which keeps p - 1 and q + 1 inside the grid and the prescribed top
      // values unmixed. Inside, the centre has weight 1/2 and the four neighbours 1/8 each.
      if (i == 0 || i == nc - 1 || j == 0 || j == nc - 1)
        coarse[i][j] = fine[p][q];
      else
        coarse[i][j] = 0.5 * fine[p][q] +
                       0.125 * (fine[p - 1][q] + fine[p + 1][q] + fine[p][q - 1] + fine[p][q + 1]);
    }
}

void restrict_3d(Flow_grid_3d coarse, Flow_grid_3d fine, gint n) {
  const gint nc = (n + 1) / 2;
  for (gint i = 0; i < nc; ++i)
    for (gint j = 0; j < nc; ++j)
      for (gint k = 0; k < nc; ++k) {
        const gint p = 2 * i, q = 2 * j, s = 2 * k;
        // The same scheme with six neighbours at 1/12 each, which again adds up to 1 with the
        // centre's 1/2.
        if (i == 0 || i == nc - 1 || j == 0 || j == nc - 1 || k == 0 || k == nc - 1)
          coarse[i][j][k] = fine[p][q][s];
        else
          coarse[i][j][k] =
              0.5 * fine[p][q][s] + (fine[p - 1][q][s] + fine[p + 1][q][s] + fine[p][q - 1][s] +
                                     fine[p][q + 1][s] + fine[p][q][s - 1] + fine[p][q][s + 1]) /
                                        12.;
      }
}

// n is the coarse size here, unlike in the restrictions, and fine must hold 2n - 1 nodes. Coarse
// 2, 6, 4 becomes 2, 4, 6, 5, 4.
void prolong_1d(double *fine, const double *coarse, gint n) {
  for (gint c = 0; c < n; ++c) fine[2 * c] = coarse[c];
  for (gint c = 0; c < n - 1; ++c) fine[2 * c + 1] = 0.5 * (coarse[c] + coarse[c + 1]);
}

void prolong_2d(Flow_grid_2d fine, Flow_grid_2d coarse, gint n) {
  const gint nf = 2 * n - 1;
  // The even rows from the coarse rows, then the odd rows between them.
  for (gint i = 0; i < n; ++i) prolong_1d(fine[2 * i], coarse[i], n);
  // nf is odd, so the last odd row still has an even row after it. A node odd in both indices ends
  // up as the mean of four coarse nodes.
  for (gint p = 1; p < nf; p += 2)
    for (gint q = 0; q < nf; ++q) fine[p][q] = 0.5 * (fine[p - 1][q] + fine[p + 1][q]);
}

void prolong_3d(Flow_grid_3d fine, Flow_grid_3d coarse, gint n) {
  const gint nf = 2 * n - 1;
  for (gint i = 0; i < n; ++i) prolong_2d(fine[2 * i], coarse[i], n);
  // The even planes must be complete by now, as each odd plane is the mean of the two beside it.
  for (gint p = 1; p < nf; p += 2)
    for (gint q = 0; q < nf; ++q)
      for (gint s = 0; s < nf; ++s) fine[p][q][s] = 0.5 * (fine[p - 1][q][s] + fine[p + 1][q][s]);
}

void prolong_add_1d(double *u, const double *coarse, gint n) {
  for (gint c = 0; c < n; ++c) u[2 * c] += coarse[c];
  for (gint c = 0; c < n - 1; ++c) u[2 * c + 1] += 0.5 * (coarse[c] + coarse[c + 1]);
}

void prolong_add_2d(Flow_grid_2d u, Flow_grid_2d coarse, gint n) {
  const gint nf = 2 * n - 1;
  // prolong_2d overwrites its target, so the correction is interpolated into a grid of its own and
  // then added to u.
  Plane::Owned e = Plane::make(nf);
  prolong_2d(e.get(), coarse, n);
  for (gint i = 0; i < nf; ++i)
    for (gint j = 0; j < nf; ++j) u[i][j] += e.get()[i][j];
}

void prolong_add_3d(Flow_grid_3d u, Flow_grid_3d coarse, gint n) {
  const gint nf = 2 * n - 1;
  Cube::Owned e = Cube::make(nf);
  prolong_3d(e.get(), coarse, n);
  for (gint i = 0; i < nf; ++i)
    for (gint j = 0; j < nf; ++j)
      for (gint k = 0; k < nf; ++k) u[i][j][k] += e.get()[i][j][k];
}

// ---- The 3-node level
// ----------------------------------------------------------------------------

void relax_point_1d(double *u, const double *k, const double *f, double z, double dt) {
  // Three nodes span the length in two steps, so h is z / 2. Only the centre is written; within a
  // V-cycle its neighbours are zero and the result is -f[1] over the denominator.
  const double h = z / 2., a = 1. / (h * h);
  u[1] = ((k[1] * u[0] + k[2] * u[2]) * a - f[1]) / (1. / dt + (k[1] + k[2]) * a);
}

void relax_point_2d(Flow_grid_2d u, Flow_grid_2d kx, Flow_grid_2d kz, Flow_grid_2d f, double x,
                    double z, double dt) {
  // 4 / x^2 is 1 / (x / 2)^2, the inverse squared spacing of a 3-node axis.
  const double ax = 4. / (x * x), az = 4. / (z * z);
  const double num = (kx[1][1] * u[0][1] + kx[2][1] * u[2][1]) * ax +
                     (kz[1][1] * u[1][0] + kz[1][2] * u[1][2]) * az - f[1][1];
  u[1][1] = num / (1. / dt + (kx[1][1] + kx[2][1]) * ax + (kz[1][1] + kz[1][2]) * az);
}

void relax_point_3d(Flow_grid_3d u, Flow_grid_3d kh, Flow_grid_3d kv, Flow_grid_3d f, double x,
                    double z, double dt) {
  const double ax = 4. / (x * x), az = 4. / (z * z);
  // As in relax_3d, this one value covers the links to both lower horizontal neighbours.
  const double c = kh[1][1][1];
  const double num =
      (c * u[0][1][1] + kh[2][1][1] * u[2][1][1] + c * u[1][0][1] + kh[1][2][1] * u[1][2][1]) * ax +
      (kv[1][1][1] * u[1][1][0] + kv[1][1][2] * u[1][1][2]) * az - f[1][1][1];
  const double den =
      1. / dt + (2. * c + kh[2][1][1] + kh[1][2][1]) * ax + (kv[1][1][1] + kv[1][1][2]) * az;
  u[1][1][1] = num / den;
}
