#include "diffusion.h"

#include <math.h>

#include <algorithm>
#include <vector>

#include "bsn_cell_props.h"
#include "bsn_cube_query.h"
#include "bsn_cube_wide.h"
#include "bsn_sediment_props.h"
#include "utl_error.h"

namespace {

constexpr guint8 kFaciesSeaFloor = 16;
constexpr guint8 kFaciesLand = 32;
// Thinnest gap between a predicted and an actual height that is filled, m.
constexpr double kFillEps = 1e-5;

// The skin factor s of k exp(s d): the coefficient is 1 % of k at the
// water depth skin (ln 0.01 = -4.605170185988091); 0 for skin 0.
double skin_factor(double skin) { return skin == 0 ? 0. : log(0.01) / skin; }

// The number of sub-steps of an explicit scheme whose ratio k dt / dx^2
// (or its grid form) is `ratio`: above `unstable` the step may be at most
// `limit`.
gint64 n_sub_steps(double ratio, double unstable, double dt, double limit) {
  if (!(ratio > unstable) || !(dt > limit)) return 1;
  return static_cast<gint64>(trunc(dt / limit)) + 1;
}

// The grain types' own diffusion coefficients, and the fractions that set
// every grain but the bed load aside.
struct Grains {
  std::vector<double> diff_coef;
  std::vector<double> fines;
  std::vector<double> bed_load;

  Grains() {
    double *k = bsn_sediment_property(NULL, bsn_type_diff_coef);
    const auto n = static_cast<std::size_t>(bsn_sediment_env_n_types());
    diff_coef.assign(k, k + n);
    g_free(k);
    fines.assign(n, 1.);
    if (n > 0) fines[0] = 0.;
    bed_load.assign(n, 0.);
    if (n > 0) bed_load[0] = 1.;
  }
};

// Cells that live for one call; freed with it.
struct Cells {
  std::vector<Bsn_cell *> c;
  explicit Cells(std::size_t n) : c(n) {
    for (Bsn_cell *&x : c) x = bsn_cell_new_env();
  }
  ~Cells() {
    for (Bsn_cell *x : c) bsn_cell_destroy(x);
  }
  Cells(const Cells &) = delete;
  Cells &operator=(const Cells &) = delete;
  Bsn_cell *operator[](std::size_t i) const { return c[i]; }
  void clear() {
    for (Bsn_cell *x : c) bsn_cell_clear(x);
  }
};

// Weighs what the moves change, when asked to.  A change of a column's top
// (taking its top t off, laying sediment on it) alters the cell the cut
// falls in and those above it; the cut cell stays as the top unless a
// sliver thinner than an empty cell is all that is left of it, and
// lay-downs mix into the top cell.  So the cells from the first one, from
// the top, that keeps more than kCutMargin beneath the cut are all the
// change can alter, and weighing them before and after weighs the column's
// change, to the rounding of their sums.
struct Scale {
  static constexpr double kCutMargin = 1e-9;  // m, far above rounding and empty cells

  double *change;  // kg/m^2 of column summed over the columns; NULL: nothing is weighed

  static gint64 reach(const Bsn_column *c, double t) {
    double above = 0;
    for (gint64 k = bsn_column_len(c) - 1; k > 0; --k) {
      above += bsn_column_nth_cell(c, k)->t;
      if (above > t + kCutMargin) return k;
    }
    return 0;
  }

  static double top_mass(const Bsn_column *c, gint64 from) {
    double m = 0;
    for (gint64 i = from; i < bsn_column_len(c); ++i)
      m += bsn_cell_sediment_mass(bsn_column_nth_cell(c, i));
    return m;
  }

  // Does change_top(c), a change of column c's top t (0 for a deposit),
  // and adds what it changed to *change.
  template <class F>
  void weigh(Bsn_column *c, double t, F change_top) {
    if (!change) return change_top(c);
    const gint64 from = reach(c, t);
    const double before = top_mass(c, from);
    change_top(c);
    *change += top_mass(c, from) - before;
  }
};

Bsn_cell **new_result() { return bsn_cell_list_new(DIFFUSION_N_CELLS, bsn_sediment_env_n_types()); }

// The columns of a profile that take part: in land mode the first run of
// consecutive columns above sea level, otherwise all of them.
struct Range {
  gint64 first = 0;
  gint64 n = 0;
};

Range land_columns(const Bsn_cube *prof) {
  gint64 *ids = bsn_cube_find_column_above(prof, bsn_cube_sea_level(prof));
  Range r;
  if (ids && ids[0] >= 0) {
    r.first = ids[0];
    r.n = 1;
    while (ids[r.n] >= 0 && ids[r.n] == ids[r.n - 1] + 1) ++r.n;
  }
  g_free(ids);
  return r;
}

// The profile version's working state, made once per call.
// Index i counts the columns of the range, i = 0 its first.
struct Profile_step {
  Bsn_cube *prof;
  gint64 first;
  gint64 n;
  bool land;
  bool fill;
  double k;
  double s;
  double dy;
  const Grains &grains;
  Bsn_cell **result;
  Scale scale;
  std::vector<double> coef, slope, q, top, predicted;
  Cells holding;
  Cells scratch;  // [0] what is taken, [1] the fines of it

  Profile_step(Bsn_cube *p, Range range, int flags, double k_max, double skin, const Grains &g,
               Bsn_cell **res, double *change)
      : prof(p),
        first(range.first),
        n(range.n),
        land(flags & DIFFUSION_LAND),
        fill(flags & DIFFUSION_FILL),
        k(k_max),
        s(skin_factor(skin)),
        dy(bsn_cube_y_res(p)),
        grains(g),
        result(res),
        scale{change},
        coef(range.n),
        slope(range.n),
        q(range.n),
        top(range.n),
        predicted(range.n),
        holding(static_cast<std::size_t>(range.n)),
        scratch(2) {}

  gint32 j(gint64 i) const { return static_cast<gint32>(first + i); }
  Bsn_column *col(gint64 i) const { return bsn_cube_col_ij(prof, 0, j(i)); }

  // Takes t off the top of column i, each grain by its own coefficient, the
  // grains other than the bed load going to the fines in land mode; leaves
  // what moves in scratch[0].
  Bsn_cell *take(gint64 i, double t) {
    scale.weigh(col(i), t, [&](Bsn_column *c) {
      bsn_column_separate_top(c, t, grains.diff_coef.data(), scratch[0]);
    });
    if (land) {
      bsn_cell_separate_fraction(scratch[0], grains.fines.data(), scratch[1]);
      bsn_cell_add(result[DIFFUSION_FINES], scratch[1]);
    }
    return scratch[0];
  }

  // An end column with nothing coming in keeps pace with its neighbour.
  void keep_pace(gint64 end, gint64 neighbour) {
    if (!bsn_cell_is_empty(holding[static_cast<std::size_t>(end)])) return;
    bsn_cell_copy(holding[static_cast<std::size_t>(end)],
                  holding[static_cast<std::size_t>(neighbour)]);
    bsn_cell_add(result[DIFFUSION_SUPPLIED], holding[static_cast<std::size_t>(end)]);
  }

  void run(double dt) {
    for (gint64 i = 0; i < n; ++i) {
      const double d = bsn_cube_water_depth(prof, 0, j(i));
      coef[i] = land ? k : d < 0 ? 0. : fmin(k, k * exp(s * d));
      top[i] = bsn_column_top_height(col(i));
    }
    for (gint64 i = 0; i < n - 1; ++i) slope[i] = bsn_cube_y_slope(prof, 0, j(i));
    slope[n - 1] = slope[n - 2];
    slope[0] = slope[1];
    for (gint64 i = 0; i < n; ++i) q[i] = coef[i] * dt * slope[i] / dy;

    if (fill) {
      predicted[0] = top[0];
      predicted[n - 1] = top[n - 1];
      for (gint64 i = 1; i < n - 1; ++i)
        predicted[i] = top[i] + dt * (coef[i] * (top[i + 1] - 2 * top[i] + top[i - 1]) / (dy * dy) +
                                      (top[i + 1] - top[i]) * (coef[i + 1] - coef[i]) / (dy * dy));
    }

    holding.clear();
    for (gint64 i = 0; i < n - 1; ++i) {
      if (q[i] == 0 || isnan(q[i])) continue;
      const gint64 source = q[i] > 0 ? i : i + 1;
      const gint64 target = q[i] > 0 ? i + 1 : i;
      bsn_cell_add(holding[static_cast<std::size_t>(target)], take(source, fabs(q[i])));
    }
    if (q[0] < 0)
      bsn_cell_add(result[DIFFUSION_LOST_COAST], take(0, -q[0]));
    else
      keep_pace(0, 1);
    if (q[n - 1] > 0)
      bsn_cell_add(result[DIFFUSION_LOST_SEA], take(n - 1, q[n - 1]));
    else
      keep_pace(n - 1, n - 2);

    const guint8 facies = land ? kFaciesLand : kFaciesSeaFloor;
    for (gint64 i = 0; i < n; ++i) {
      Bsn_cell *h = holding[static_cast<std::size_t>(i)];
      bsn_cell_set_facies(h, facies);
      scale.weigh(col(i), 0, [h](Bsn_column *c) { bsn_column_add_cell(c, h); });
    }

    if (fill) {
      for (gint64 i = 0; i < n; ++i) {
        const double gap = predicted[i] - bsn_column_top_height(col(i));
        if (!(gap > kFillEps)) continue;
        Bsn_cell *c = scratch[0];
        bsn_cell_clear(c);
        bsn_cell_set_fraction(c, grains.bed_load.data());
        bsn_cell_resize(c, gap);
        bsn_cell_set_facies(c, facies);
        bsn_cell_set_age(c, bsn_cube_age_in_years(prof));
        scale.weigh(col(i), 0, [c](Bsn_column *to) { bsn_column_add_cell(to, c); });
        bsn_cell_add(result[DIFFUSION_FILLED], c);
      }
    }
  }
};

}  // namespace

Bsn_cell **diffuse_sediment(Bsn_cube *prof, int flags, double k, double skin, double dt,
                            double *sediment_change) {
  utl_check_requirement_or_return_text(prof != NULL, "prof", NULL);
  utl_check_requirement_text(bsn_cube_is_1d(prof), "bsn_cube_is_1d(prof)");
  bsn_cube_find_all_river_mouths(prof);

  const bool land = flags & DIFFUSION_LAND;
  const Range range = land ? land_columns(prof) : Range{0, bsn_cube_n_y(prof)};
  if (range.n < 3) return NULL;

  const double dy = bsn_cube_y_res(prof);
  const double limit = (land ? 0.25 : 0.5) * dy * dy / k;
  // The ratio is tested against 0.5 in both modes: a land ratio between
  // 0.25 and 0.5 takes one step.
  const gint64 m = n_sub_steps(k * dt / (dy * dy), 0.5, dt, limit);

  const Grains grains;
  Bsn_cell **result = new_result();
  Profile_step step(prof, range, flags, k, skin, grains, result, sediment_change);
  for (gint64 i = 0; i < m; ++i) step.run(dt / static_cast<double>(m));
  return result;
}

// ---- The grid version --------------------------------------------------------------

void get_diffusion_components(const Utl_dbl_grid *slope_dir, const Utl_dbl_grid *k_long,
                              const Utl_dbl_grid *k_cross, Utl_dbl_grid *k_x, Utl_dbl_grid *k_y) {
  if (!utl_check_requirement(slope_dir) || !utl_check_requirement(k_long) ||
      !utl_check_requirement(k_cross) || !utl_check_requirement(k_x) ||
      !utl_check_requirement(k_y))
    return;
  if (!utl_check_requirement(utl_grid_is_compatible(slope_dir, k_long)) ||
      !utl_check_requirement(utl_grid_is_compatible(slope_dir, k_cross)) ||
      !utl_check_requirement(utl_grid_is_compatible(slope_dir, k_x)) ||
      !utl_check_requirement(utl_grid_is_compatible(slope_dir, k_y)))
    return;
  const gint64 n = utl_grid_n_el(slope_dir);
  const double *a = utl_dbl_grid_data_start(slope_dir);
  const double *l = utl_dbl_grid_data_start(k_long);
  const double *c = utl_dbl_grid_data_start(k_cross);
  double *x = utl_dbl_grid_data_start(k_x);
  double *y = utl_dbl_grid_data_start(k_y);
  // The cross-slope coefficient goes with cos a along x, as the grid
  // version has always weighed it.
  for (gint64 i = 0; i < n; ++i) {
    x[i] = fabs(c[i] * cos(a[i])) + fabs(l[i] * sin(a[i]));
    y[i] = fabs(c[i] * sin(a[i])) + fabs(l[i] * cos(a[i]));
  }
}

Utl_dbl_grid *diffuse_grid(const Utl_dbl_grid *z, const Utl_dbl_grid *k_x, const Utl_dbl_grid *k_y,
                           double dt, double dx, double dy) {
  if (!utl_check_requirement(utl_grid_is_compatible(z, k_x)) ||
      !utl_check_requirement(utl_grid_is_compatible(z, k_y)))
    return NULL;
  Utl_dbl_grid *out = utl_grid_dup(z);
  const gint64 n_x = utl_grid_n_x(z);
  const gint64 n_y = utl_grid_n_y(z);
  const double *h = utl_dbl_grid_data_start(z);
  const double *kx = utl_dbl_grid_data_start(k_x);
  const double *ky = utl_dbl_grid_data_start(k_y);
  double *o = utl_dbl_grid_data_start(out);
  auto at = [n_y](gint64 i, gint64 j) { return i * n_y + j; };
  for (gint64 i = 1; i < n_x - 1; ++i)
    for (gint64 j = 1; j < n_y - 1; ++j) {
      const gint64 c = at(i, j);
      const double fx = (kx[c] + kx[at(i + 1, j)]) / 2 * (h[at(i + 1, j)] - h[c]) -
                        (kx[c] + kx[at(i - 1, j)]) / 2 * (h[c] - h[at(i - 1, j)]);
      const double fy = (ky[c] + ky[at(i, j + 1)]) / 2 * (h[at(i, j + 1)] - h[c]) -
                        (ky[c] + ky[at(i, j - 1)]) / 2 * (h[c] - h[at(i, j - 1)]);
      o[c] = h[c] + dt * (fx / (dx * dx) + fy / (dy * dy));
    }
  return out;
}

namespace {

// The grid version's working state, made once per call.
struct Grid_step {
  Bsn_cube *cube;
  gint64 n_x, n_y;
  bool land, fill;
  double k_long_max, k_cross_max, s, dx, dy;
  const Grains &grains;
  Bsn_cell **result;
  Scale scale;
  Utl_dbl_grid *slope_dir, *x_slope, *y_slope, *k_long, *k_cross, *k_x, *k_y;
  Cells hold_x, hold_y;
  Cells scratch;  // [0] what is taken, [1] the grains dropped from it

  Grid_step(Bsn_cube *c, int flags, double kl, double kc, double skin, const Grains &g,
            Bsn_cell **res, double *change)
      : cube(c),
        n_x(bsn_cube_n_x(c)),
        n_y(bsn_cube_n_y(c)),
        land(flags & DIFFUSION_LAND),
        fill(flags & DIFFUSION_FILL),
        k_long_max(kl),
        k_cross_max(kc),
        s(skin_factor(skin)),
        dx(bsn_cube_x_res(c)),
        dy(bsn_cube_y_res(c)),
        grains(g),
        result(res),
        scale{change},
        slope_dir(new_grid()),
        x_slope(new_grid()),
        y_slope(new_grid()),
        k_long(new_grid()),
        k_cross(new_grid()),
        k_x(new_grid()),
        k_y(new_grid()),
        hold_x(static_cast<std::size_t>(n_x * n_y)),
        hold_y(static_cast<std::size_t>(n_x * n_y)),
        scratch(2) {}
  ~Grid_step() {
    for (Utl_dbl_grid *g : {slope_dir, x_slope, y_slope, k_long, k_cross, k_x, k_y})
      utl_grid_destroy(g, TRUE);
  }
  Grid_step(const Grid_step &) = delete;
  Grid_step &operator=(const Grid_step &) = delete;

  Utl_dbl_grid *new_grid() const { return utl_grid_malloc(n_x, n_y, sizeof(double)); }
  std::size_t id(gint64 i, gint64 j) const { return static_cast<std::size_t>(i * n_y + j); }
  Bsn_column *col(gint64 i, gint64 j) const { return bsn_cube_col_ij(cube, i, j); }

  // With the fill flag only the bed load moves on; the rest of what an
  // interior column gave is discarded, that of a border copy never existed.
  void keep_bed_load(Bsn_cell *c, bool counted) {
    if (!fill) return;
    bsn_cell_separate_fraction(c, grains.fines.data(), scratch[1]);
    if (counted) bsn_cell_add(result[DIFFUSION_LOST_SEA], scratch[1]);
  }

  // The sediment that a move of thickness t from (i, j) carries: an
  // interior column gives it by the grains' coefficients, a border column
  // a copy of its top.
  Bsn_cell *give(gint64 i, gint64 j, double t, bool border) {
    if (border) {
      bsn_column_top(col(i, j), t, scratch[0]);
      keep_bed_load(scratch[0], false);
      bsn_cell_add(result[DIFFUSION_SUPPLIED], scratch[0]);
    } else {
      scale.weigh(col(i, j), t, [&](Bsn_column *c) {
        bsn_column_separate_top(c, t, grains.diff_coef.data(), scratch[0]);
      });
      keep_bed_load(scratch[0], true);
    }
    return scratch[0];
  }

  void leave(gint64 i, gint64 j, double t) {
    scale.weigh(col(i, j), t, [&](Bsn_column *c) {
      bsn_column_separate_top(c, t, grains.diff_coef.data(), scratch[0]);
    });
    bsn_cell_add(result[DIFFUSION_LOST_COAST], scratch[0]);
  }

  void run(double dt) {
    g_log(NULL, G_LOG_LEVEL_MESSAGE, "initialize grids to zero");
    hold_x.clear();
    hold_y.clear();

    g_log(NULL, G_LOG_LEVEL_MESSAGE, "calculate diffusion coefficients");
    double **kl = utl_dbl_grid_data(k_long);
    double **kc = utl_dbl_grid_data(k_cross);
    double **dir = utl_dbl_grid_data(slope_dir);
    for (gint32 i = 0; i < n_x; ++i)
      for (gint32 j = 0; j < n_y; ++j) {
        const double d = bsn_cube_water_depth(cube, i, j);
        const double f = land ? 1. : d > 0 ? exp(s * d) : 0.;
        kl[i][j] = k_long_max * f;
        kc[i][j] = k_cross_max * f;
        dir[i][j] = bsn_cube_slope_dir(cube, i, j);
      }
    get_diffusion_components(slope_dir, k_long, k_cross, k_x, k_y);

    g_log(NULL, G_LOG_LEVEL_MESSAGE, "calculate seafloor slopes");
    double **sx = utl_dbl_grid_data(x_slope);
    double **sy = utl_dbl_grid_data(y_slope);
    for (gint32 i = 0; i < n_x; ++i)
      for (gint32 j = 0; j < n_y; ++j) {
        sx[i][j] = bsn_cube_x_slope(cube, i, j);
        sy[i][j] = bsn_cube_y_slope(cube, i, j);
      }

    g_log(NULL, G_LOG_LEVEL_MESSAGE, "calculate sediment fluxes");
    double **kx = utl_dbl_grid_data(k_x);
    double **ky = utl_dbl_grid_data(k_y);
    // The flux grids take the place of the slope grids.
    for (gint64 i = 0; i < n_x; ++i)
      for (gint64 j = 0; j < n_y; ++j) {
        sy[i][j] = dt * ky[i][j] * sy[i][j] / dy;
        sx[i][j] = dt * kx[i][j] * sx[i][j] / dx;
      }

    g_log(NULL, G_LOG_LEVEL_MESSAGE, "remove the diffused sediment");
    for (gint64 i = 0; i < n_x; ++i)
      for (gint64 j = 0; j < n_y - 1; ++j) {
        const double f = sy[i][j];
        if (f == 0 || isnan(f)) continue;
        const gint64 js = f > 0 ? j : j + 1;
        const gint64 jt = f > 0 ? j + 1 : j;
        bsn_cell_add(hold_y[id(i, jt)], give(i, js, fabs(f), js == 0 || js == n_y - 1));
      }
    for (gint64 i = 0; i < n_x - 1; ++i)
      for (gint64 j = 0; j < n_y; ++j) {
        const double f = sx[i][j];
        if (f == 0 || isnan(f)) continue;
        const gint64 is = f > 0 ? i : i + 1;
        const gint64 it = f > 0 ? i + 1 : i;
        bsn_cell_add(hold_x[id(it, j)], give(is, j, fabs(f), is == 0 || is == n_x - 1));
      }

    g_log(NULL, G_LOG_LEVEL_MESSAGE, "add the diffused sediment");
    const guint8 facies = land ? kFaciesLand : kFaciesSeaFloor;
    for (gint64 i = 0; i < n_x; ++i)
      for (gint64 j = 0; j < n_y; ++j) {
        Bsn_cell *deposit = hold_x[id(i, j)];
        bsn_cell_add(deposit, hold_y[id(i, j)]);
        bsn_cell_set_facies(deposit, facies);
        const double room = fmax(bsn_cube_water_depth(cube, static_cast<gint32>(i),
                                                      static_cast<gint32>(j)),
                                 0.);
        if (bsn_cell_size(deposit) > room) {
          bsn_cell_separate_thickness(deposit, scratch[0], bsn_cell_size(deposit) - room);
          bsn_cell_add(result[DIFFUSION_LOST_SEA], scratch[0]);
        }
        scale.weigh(col(i, j), 0, [deposit](Bsn_column *c) { bsn_column_add_cell(c, deposit); });
      }

    // Out through the borders.
    for (gint64 i = 0; i < n_x; ++i) {
      if (sy[i][0] < 0) leave(i, 0, -sy[i][0]);
      if (sy[i][n_y - 1] > 0) leave(i, n_y - 1, sy[i][n_y - 1]);
    }
    for (gint64 j = 0; j < n_y; ++j) {
      if (sx[0][j] < 0) leave(0, j, -sx[0][j]);
      if (sx[n_x - 1][j] > 0) leave(n_x - 1, j, sx[n_x - 1][j]);
    }

    if (fill) {
      // No grid fill is built: nothing asks for one.
      utl_mark_unreachable();
      utl_mark_unreachable();
    }
  }
};

}  // namespace

Bsn_cell **diffuse_sediment_2(Bsn_cube *cube, int flags, double k_long, double k_cross, double skin,
                              double dt, double *sediment_change) {
  utl_check_requirement_or_return_text(cube != NULL, "cube", NULL);
  Bsn_cell **result = new_result();
  if (bsn_cube_size(cube) < 1) return result;

  const double u = sqrt(k_long * k_long + k_cross * k_cross);
  const double dx = bsn_cube_x_res(cube);
  const double dy = bsn_cube_y_res(cube);
  const double v = 1. / (dx * dx) + 1. / (dy * dy);
  const double limit = (flags & DIFFUSION_LAND ? 0.0625 : 0.125) / (u * v);
  const gint64 m = n_sub_steps(u * dt * v, 0.25, dt, limit);

  const Grains grains;
  Grid_step step(cube, flags, k_long, k_cross, skin, grains, result, sediment_change);
  for (gint64 i = 0; i < m; ++i) step.run(dt / static_cast<double>(m));
  return result;
}
