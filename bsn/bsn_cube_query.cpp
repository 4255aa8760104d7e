/*
 * Answers questions about a cube's columns, rivers and cube-wide values, builds grids, id lists
 * and sub-cubes from them, and changes sea level, base heights and column contents. Single-column
 * queries look the column up by index or id, and bsn_cube_grid evaluates such a query over the
 * whole cube or over a list of ids. Id lists end at their first negative entry, so a list from
 * bsn_cube_shore_ids can be handed straight to the grid and position functions. River vectors are
 * NULL-terminated arrays whose rivers still belong to the cube. Sea level is held both in the cube
 * and in its columns, and has to be changed through bsn_cube_set_sea_level to keep the two equal.
 */
#include "bsn_cube_query.h"

#include <cmath>
#include <vector>

#include "bsn_constants.h"
#include "utl_error.h"
#include "utl_misc.h"
#include "utl_num.h"
#include "utl_units.h"

namespace {

// A column under more water than this is a river mouth, m.
constexpr double kMouthDepth = 1e-5;

// Ids of a list up to its first negative entry.
gint64 id_list_len(const gint64 *ids) {
  // The list needs a negative terminator, since nothing else stops the scan: {4, 0, 7, -1} gives
  // 3, and a list that starts with -1 gives 0.
  gint64 n = 0;
  while (ids[n] >= 0) n++;
  return n;
}

// Position of a column; NaN for none.
double x_of(const Bsn_column *col) { return col ? col->x : utl_nan(); }
// NaN marks a failed lookup, because 0 is a valid position.
double y_of(const Bsn_column *col) { return col ? col->y : utl_nan(); }

// Water depth of a column known to lie inside the cube.
double depth_at(const Bsn_cube *c, gint32 i, gint32 j) {
  // Neither the indices nor the column pointer is tested here, so the slope functions check the
  // domain before they call it.
  return bsn_column_water_depth(c->col[i][j]);
}

// Weight of a water column of depth d, Pa; nothing on land.
double water_pressure_of(double d) { return d > 0 ? d * bsn_rho_sea_water() * bsn_gravity() : 0; }

// Lookups along one axis of positions (row coordinates of the first column
// of every row, or column coordinates along row 0): 0 at or before the
// first, n - 1 at or beyond the last, else the span that holds v.
template <class Pos>
gint32 axis_index(gint32 n, double v, Pos pos) {
  // Positions must ascend and n must be at least 1, since pos(0) is read unconditionally.
  if (v <= pos(0)) return 0;
  // Also settles a single position: with n = 1 a value beyond pos(0) returns 0 here, before the
  // loop.
  if (v >= pos(n - 1)) return n - 1;
  // The first position strictly above v ends the span, so a value equal to a position belongs to
  // that position. With positions 0, 10, 20 and v = 10, k = 1 fails (10 > 10) and k = 2 succeeds,
  // giving 1.
  for (gint32 k = 1; k < n; k++)
    if (pos(k) > v) return k - 1;
  // Reached for NaN, for which the comparisons above are all false.
  return n - 1;
}

// A new 1 by n cube with src's scalar data and no columns yet.
Bsn_cube *one_row_like(const Bsn_cube *src, gint64 n) {
  // The column slots start as NULL and the caller has to fill them; the cube is NULL when n is
  // negative or above G_MAXINT32.
  Bsn_cube *c = bsn_cube_new_empty(1, n);
  if (c) bsn_cube_copy_scalar_data(c, src);
  return c;
}

// The part of a column above z, or an empty column for none (a lookup that
// failed has printed its requirement).
Bsn_column *height_copy_or_empty(const Bsn_column *src, double z) {
  // Either way the result is a column separate from src, so the cube that receives it can own it.
  return src ? bsn_column_height_copy(src, NULL, z) : bsn_column_new(16);
}

// For every column of `walk` in id order, the id of the column of `other`
// at the same position (-1 for none).
std::vector<gint64> matching_ids(const Bsn_cube *walk, const Bsn_cube *other) {
  // The index into this vector is the linear id in walk, because block holds the columns in id
  // order.
  std::vector<gint64> ids(walk->block.size(), -1);
  for (size_t k = 0; k < walk->block.size(); k++) {
    const Bsn_column *col = walk->block[k];
    // A missing column keeps its -1, as does a position outside the extent of other. When other
    // has a single row the match is made on y alone, because bsn_cube_column_id then ignores x.
    if (col) ids[k] = bsn_cube_column_id(other, col->x, col->y);
  }
  return ids;
}

// A new NULL-terminated copy of a pointer array.
Bsn_river **to_river_vector(GPtrArray *a) {
  // The terminator goes in first, because freeing the GPtrArray with FALSE hands over its bare
  // pointer storage and the length is lost. The caller releases that storage with g_free.
  g_ptr_array_add(a, NULL);
  return reinterpret_cast<Bsn_river **>(g_ptr_array_free(a, FALSE));
}

// Every river of each trunk, as the given tree walk orders them.
Bsn_river **all_of_trunks(const Bsn_cube *c, Bsn_river **(*walk)(const Bsn_river *)) {
  // No trunks gives NULL and not an array holding just the terminator, so callers test the pointer
  // before they read through it.
  if (!c || !c->river) return NULL;
  GPtrArray *a = g_ptr_array_new();
  for (GList *l = c->river; l; l = l->next) {
    Bsn_river **rivers = walk(static_cast<const Bsn_river *>(l->data));
    for (Bsn_river **r = rivers; r && *r; r++) g_ptr_array_add(a, *r);
    // Frees the array the walk returned; the rivers it pointed to stay in their trees.
    g_free(rivers);
  }
  return to_river_vector(a);
}

// The sum of grid_mass over the suspended-sediment grid of every branch,
// times the cell area, kg.
double in_suspension(const Bsn_cube *cube, double (*grid_mass)(const Bsn_cell_grid *)) {
  // Grid cells hold sediment per unit area, so the total needs the area of one cell: a sum of 2
  // with 100 m by 50 m spacing gives 10000.
  if (!cube || !cube->river) return 0;
  Bsn_river **branches = bsn_cube_all_branches(cube);
  double m = 0;
  for (Bsn_river **b = branches; b && *b; b++) {
    // A branch without an attached grid adds nothing.
    const Bsn_cell_grid *g = bsn_river_get_susp_grid(*b);
    if (g) m += grid_mass(g);
  }
  g_free(branches);
  return m * cube->x_res * cube->y_res;
}

}  // namespace

// ---- Positions and indices -------------------------------------------------------

double *bsn_cube_x(const Bsn_cube *cube, const gint64 *ids) {
  // Without ids the result has n_x values, taken from the first column of each row. With ids, x[k]
  // belongs to ids[k], and an id outside the cube leaves NaN in its place so that the later
  // entries do not shift. NULL means that there is nothing to list; otherwise the caller frees the
  // array with g_free.
  if (!cube) return NULL;
  const gint64 n = ids ? id_list_len(ids) : cube->n_x;
  if (n < 1) return NULL;
  double *x = g_new0(double, n);
  for (gint64 k = 0; k < n; k++)
    x[k] = ids ? x_of(bsn_cube_col(cube, ids[k])) : x_of(bsn_cube_col_ij(cube, k, 0));
  return x;
}

// Works like bsn_cube_x, but without ids it runs along row 0 and returns n_y values.
double *bsn_cube_y(const Bsn_cube *cube, const gint64 *ids) {
  if (!cube) return NULL;
  const gint64 n = ids ? id_list_len(ids) : cube->n_y;
  if (n < 1) return NULL;
  double *y = g_new0(double, n);
  for (gint64 k = 0; k < n; k++)
    y[k] = ids ? y_of(bsn_cube_col(cube, ids[k])) : y_of(bsn_cube_col_ij(cube, 0, k));
  return y;
}

// The two failures differ: a NULL cube gives 0 silently, while an id outside the cube prints its
// requirement and gives NaN. The checks here do not stop the call; it is bsn_cube_col that refuses
// the id and returns NULL.
double bsn_cube_col_x(const Bsn_cube *cube, gint32 id) {
  if (!cube) return 0;
  const Bsn_cube *s = cube;
  utl_check_requirement_text(id >= 0, "id >= 0");
  utl_check_requirement_text(id < bsn_cube_size(s), "id < bsn_cube_size(s)");
  return x_of(bsn_cube_col(cube, id));
}

double bsn_cube_col_y(const Bsn_cube *cube, gint32 id) {
  if (!cube) return 0;
  const Bsn_cube *s = cube;
  utl_check_requirement_text(id >= 0, "id >= 0");
  utl_check_requirement_text(id < bsn_cube_size(s), "id < bsn_cube_size(s)");
  return y_of(bsn_cube_col(cube, id));
}

// Gives 0 for a NULL cube and NaN for a failed lookup, as bsn_cube_col_x does.
double bsn_cube_col_x_ij(const Bsn_cube *cube, gint32 i, gint32 j) {
  return cube ? x_of(bsn_cube_col_ij(cube, i, j)) : 0;
}

double bsn_cube_col_y_ij(const Bsn_cube *cube, gint32 i, gint32 j) {
  return cube ? y_of(bsn_cube_col_ij(cube, i, j)) : 0;
}

// Clamps to the first or last row where bsn_cube_column_id would answer -1, so the result cannot
// tell that x lay outside the cube. It reads the first column of the rows directly, so those
// columns must exist.
gint32 bsn_column_x_index(const Bsn_cube *cube, double x) {
  if (!cube) return 0;
  bsn_cube_col_x(cube, 0);  // reports a cube without columns
  // Without columns there is no position to read, and the search needs at least one.
  if (bsn_cube_size(cube) < 1) return 0;
  return axis_index(cube->n_x, x, [cube](gint32 i) { return cube->col[i][0]->x; });
}

// Uses the columns of row 0, so its answer holds for other rows only if they share the same y
// positions.
gint32 bsn_column_y_index(const Bsn_cube *cube, double y) {
  if (!cube) return 0;
  bsn_cube_col_y(cube, 0);  // reports a cube without columns
  if (bsn_cube_size(cube) < 1) return 0;
  return axis_index(cube->n_y, y, [cube](gint32 j) { return cube->col[0][j]->y; });
}

Utl_ind_2 bsn_ind2sub(gint32 id, gint32 n_y) { return utl_grid_id_to_sub(n_y, id); }

// ---- Values of column (i, j) -----------------------------------------------------

double bsn_cube_water_depth(const Bsn_cube *cube, gint32 i, gint32 j) {
  // An index outside the grid gives depth 0 after the lookup has printed its requirement, so 0
  // alone does not prove that a column is there.
  if (!utl_check_requirement_text(cube != NULL, "p")) return 0;
  const Bsn_column *col = bsn_cube_col_ij(cube, i, j);
  return col ? bsn_column_water_depth(col) : 0;
}

double bsn_cube_top_height(const Bsn_cube *cube, gint32 i, gint32 j) {
  return bsn_column_top_height(bsn_cube_col_ij(cube, i, j));
}

// The same height as bsn_cube_top_height, except that a NULL cube prints "p" and gives 0 here.
double bsn_cube_elevation(const Bsn_cube *cube, gint32 i, gint32 j) {
  if (!utl_check_requirement_text(cube != NULL, "p")) return 0;
  return bsn_column_top_height(bsn_cube_col_ij(cube, i, j));
}

double bsn_cube_thickness(const Bsn_cube *cube, gint32 i, gint32 j) {
  return bsn_column_thickness(bsn_cube_col_ij(cube, i, j));
}

double bsn_cube_base_height(const Bsn_cube *cube, gint32 i, gint32 j) {
  return bsn_column_base_height(bsn_cube_col_ij(cube, i, j));
}

gboolean bsn_cube_col_is_empty(const Bsn_cube *cube, gint32 i, gint32 j) {
  return bsn_column_is_empty(bsn_cube_col_ij(cube, i, j));
}

// Land and a failed lookup both give 0: the first has no positive depth, the second is reported as
// depth 0.
double bsn_cube_water_pressure(const Bsn_cube *cube, gint32 i, gint32 j) {
  return water_pressure_of(bsn_cube_water_depth(cube, i, j));
}

double bsn_cube_load(const Bsn_cube *cube, gint32 i, gint32 j) {
  const Bsn_column *col = bsn_cube_col_ij(cube, i, j);
  if (!col) return 0;
  // Water is added only where the depth is positive; without that test a column standing above sea
  // level would have its load reduced.
  return bsn_column_load_at(col, 0) + water_pressure_of(bsn_column_water_depth(col));
}

// ---- Slopes of the water depth -----------------------------------------------------

double bsn_cube_x_slope(const Bsn_cube *cube, gint32 i, gint32 j) {
  // The slope is that of the water depth, so it is positive where the water deepens towards larger
  // i. A NULL cube gives 0 and an index outside the grid gives NaN.
  const Bsn_cube *s = cube;
  if (!utl_check_requirement_text(s != NULL, "s")) return 0;
  if (!utl_check_requirement_text(utl_is_in_domain(s->n_x, s->n_y, i, j),
                                  "utl_is_in_domain(s->n_x, s->n_y, i, j)"))
    return utl_nan();
  // A single row has no neighbour to difference with, so a cross-section has x slope 0.
  if (s->n_x < 2) return 0;
  // The last row has no row after it and takes the difference with the row before. Depths 10, 12,
  // 15 at 100 m spacing give 0.02, 0.03 and 0.03.
  if (i == s->n_x - 1) return (depth_at(s, i, j) - depth_at(s, i - 1, j)) / s->x_res;
  return (depth_at(s, i + 1, j) - depth_at(s, i, j)) / s->x_res;
}

// The same scheme as bsn_cube_x_slope along j: forward differences, a backward one in the last
// column, and 0 when there is just one column.
double bsn_cube_y_slope(const Bsn_cube *cube, gint32 i, gint32 j) {
  const Bsn_cube *s = cube;
  if (!utl_check_requirement_text(s != NULL, "s")) return 0;
  if (!utl_check_requirement_text(utl_is_in_domain(s->n_x, s->n_y, i, j),
                                  "utl_is_in_domain(s->n_x, s->n_y, i, j)"))
    return utl_nan();
  if (s->n_y < 2) return 0;
  if (j == s->n_y - 1) return (depth_at(s, i, j) - depth_at(s, i, j - 1)) / s->y_res;
  return (depth_at(s, i, j + 1) - depth_at(s, i, j)) / s->y_res;
}

// Takes the forward difference for whatever j it is given, so inside the grid it agrees with
// bsn_cube_y_slope for j up to n_y - 2.
double bsn_cube_y_slope_fast(const Bsn_cube *cube, gint32 i, gint32 j) {
  // The lookups keep a j at the last column from reading past the block.
  return (bsn_cube_water_depth(cube, i, j + 1) - bsn_cube_water_depth(cube, i, j)) /
         (cube ? cube->y_res : 1.);
}

// The length of the slope vector: components 0.03 and 0.04 give 0.05. Outside the grid both
// components are NaN, and so is the result.
double bsn_cube_slope(const Bsn_cube *cube, gint32 i, gint32 j) {
  const double sx = bsn_cube_x_slope(cube, i, j);
  const double sy = bsn_cube_y_slope(cube, i, j);
  return std::sqrt(sx * sx + sy * sy);
}

// The angle in radians from the x axis towards which the water deepens: 0 towards larger i, pi/2
// towards larger j. A flat bottom gives 0 too. In a cross-section the x slope is 0, which leaves
// 0, pi/2 and -pi/2 as the possible angles.
double bsn_cube_slope_dir(const Bsn_cube *cube, gint32 i, gint32 j) {
  return std::atan2(bsn_cube_y_slope(cube, i, j), bsn_cube_x_slope(cube, i, j));
}

Utl_pt_2 bsn_cube_slope_vector(const Bsn_cube *cube, gint32 i, gint32 j) {
  return Utl_pt_2{bsn_cube_x_slope(cube, i, j), bsn_cube_y_slope(cube, i, j)};
}

// ---- Grids of a column value ------------------------------------------------------

Utl_dbl_grid *bsn_cube_grid(const Bsn_cube *cube, Bsn_cube_func f, const gint64 *ids) {
  // The result has the shape of the cube whether or not ids are given, and belongs to the caller.
  // With a list, f is called just for the listed columns, and the other elements are not written
  // here.
  const Bsn_cube *s = cube;
  if (!utl_check_requirement_text(s != NULL, "s")) return NULL;
  if (!utl_check_requirement_text(f != NULL, "f")) return NULL;
  Utl_dbl_grid *g = utl_grid_malloc(s->n_x, s->n_y, sizeof(double));
  double **d = utl_dbl_grid_data(g);
  if (!ids) {
    for (gint32 i = 0; i < s->n_x; i++)
      for (gint32 j = 0; j < s->n_y; j++) d[i][j] = f(s, i, j);
    return g;
  }
  // Each listed column is taken at its own row and column.
  for (const gint64 *id = ids; *id >= 0; id++) {
    // An id past the end is reported and skipped before it can index the grid; the rest of the
    // list is still evaluated.
    if (!utl_check_requirement_text(*id < bsn_cube_size(s), "id < bsn_cube_size(s)")) continue;
    // Undoes id = i * n_y + j: with n_y = 5, id 13 becomes row 2, column 3.
    const gint32 i = static_cast<gint32>(*id / s->n_y);
    const gint32 j = static_cast<gint32>(*id % s->n_y);
    d[i][j] = f(s, i, j);
  }
  return g;
}

Utl_dbl_grid *bsn_cube_slope_dir_grid(const Bsn_cube *cube, const gint64 *ids) {
  return bsn_cube_grid(cube, bsn_cube_slope_dir, ids);
}
Utl_dbl_grid *bsn_cube_x_slope_grid(const Bsn_cube *cube, const gint64 *ids) {
  return bsn_cube_grid(cube, bsn_cube_x_slope, ids);
}
Utl_dbl_grid *bsn_cube_y_slope_grid(const Bsn_cube *cube, const gint64 *ids) {
  return bsn_cube_grid(cube, bsn_cube_y_slope, ids);
}
Utl_dbl_grid *bsn_cube_water_depth_grid(const Bsn_cube *cube, const gint64 *ids) {
  return bsn_cube_grid(cube, bsn_cube_water_depth, ids);
}
Utl_dbl_grid *bsn_cube_elevation_grid(const Bsn_cube *cube, const gint64 *ids) {
  return bsn_cube_grid(cube, bsn_cube_elevation, ids);
}
Utl_dbl_grid *bsn_cube_thickness_grid(const Bsn_cube *cube, const gint64 *ids) {
  return bsn_cube_grid(cube, bsn_cube_thickness, ids);
}
Utl_dbl_grid *bsn_cube_load_grid(const Bsn_cube *cube, const gint64 *ids) {
  return bsn_cube_grid(cube, bsn_cube_load, ids);
}

// ---- Shore cells ---------------------------------------------------------------------

gboolean is_shore_cell(const Bsn_cube *cube, gint32 i, gint32 j) {
  // A shore cell is a column not below sea level with at least one of its four side neighbours
  // below it; diagonal neighbours do not count. An index outside the grid is a quiet FALSE, so
  // callers may probe beyond the edge.
  const Bsn_cube *s = cube;
  if (!utl_check_requirement_text(s != NULL, "s != NULL")) return FALSE;
  if (!utl_is_in_domain(s->n_x, s->n_y, i, j)) return FALSE;
  const double z = s->sea_level;
  // This test has to come first: the clamping below relies on the cell itself being known not to
  // lie below sea level.
  if (bsn_column_is_below(s->col[i][j], z)) return FALSE;
  // Neighbours beyond the grid are clamped onto its edge (the cell itself),
  // so water beyond the edge makes no shore.
  const gint32 i_lo = i > 0 ? i - 1 : 0;
  // In a grid of 4 rows, i = 3 gives i_hi = 3, and the cell is compared with itself, which adds no
  // shore.
  const gint32 i_hi = i < s->n_x - 1 ? i + 1 : s->n_x - 1;
  const gint32 j_lo = j > 0 ? j - 1 : 0;
  const gint32 j_hi = j < s->n_y - 1 ? j + 1 : s->n_y - 1;
  return bsn_column_is_below(s->col[i][j_lo], z) || bsn_column_is_below(s->col[i][j_hi], z) ||
         bsn_column_is_below(s->col[i_lo][j], z) || bsn_column_is_below(s->col[i_hi][j], z);
}

// The mask is one flat array in linear id order, 1 for shore and 0 otherwise. A cube without
// columns gives NULL; otherwise the caller frees it with g_free.
gint32 *bsn_cube_shore_mask(const Bsn_cube *cube) {
  if (!cube || bsn_cube_size(cube) < 1) return NULL;
  gint32 *mask = g_new0(gint32, bsn_cube_size(cube));
  for (gint32 i = 0; i < cube->n_x; i++)
    for (gint32 j = 0; j < cube->n_y; j++)
      mask[i * cube->n_y + j] = is_shore_cell(cube, i, j) ? 1 : 0;
  return mask;
}

gint64 *bsn_cube_shore_ids(const Bsn_cube *cube) {
  if (!cube) return NULL;
  // One place more than there are columns, so that the terminator fits even if each column were a
  // shore cell.
  gint64 *ids = g_new(gint64, bsn_cube_size(cube) + 1);
  gint64 n = 0;
  for (gint32 i = 0; i < cube->n_x; i++)
    for (gint32 j = 0; j < cube->n_y; j++)
      if (is_shore_cell(cube, i, j)) ids[n++] = static_cast<gint64>(i) * cube->n_y + j;
  // A cube without shore yields a list holding just -1, not NULL; NULL is kept for a NULL cube.
  ids[n] = -1;
  return ids;
}

// ---- The river list -------------------------------------------------------------------

GList *bsn_cube_river_list(const Bsn_cube *cube) { return cube ? cube->river : NULL; }

// Searches the trunks but not their branches, and returns the first match; since new trunks go to
// the front of the list, that is the newest one of that name.
Bsn_river *bsn_cube_river_by_name(const Bsn_cube *cube, const char *name) {
  if (!cube || !name) return NULL;
  for (GList *l = cube->river; l; l = l->next) {
    Bsn_river *r = static_cast<Bsn_river *>(l->data);
    if (bsn_river_name_cmp(r, name) == 0) return r;
  }
  return NULL;
}

// Compares pointers, not names, so a copy of a trunk or one of its branches gives -1. The id is a
// place in the list and shifts when a trunk is added at the front or removed.
gint32 bsn_cube_river_id(const Bsn_cube *cube, const Bsn_river *river) {
  if (!cube) return -1;
  return g_list_index(cube->river, river);
}

// The cube is tested for NULL and nothing more; whether the river belongs to it is not checked.
Bsn_cell_grid *bsn_cube_in_suspension(const Bsn_cube *cube, const Bsn_river *river) {
  return cube ? bsn_river_get_susp_grid(river) : NULL;
}

Bsn_cell_grid *bsn_river_get_susp_grid(const Bsn_river *river) {
  if (!river) return NULL;
  // GLib keys this data by the river's address, so a copy of a river does not share the grid of
  // the original. The grid stays attached, and the caller must not free it.
  return static_cast<Bsn_cell_grid *>(g_dataset_id_get_data(river, bsn_cube_susp_grid_quark()));
}

// The array is a snapshot in list order; adding or removing a trunk later does not change it. Free
// the array with g_free, not the rivers.
Bsn_river **bsn_cube_all_trunks(const Bsn_cube *cube) {
  if (!cube || !cube->river) return NULL;
  GPtrArray *a = g_ptr_array_new();
  for (GList *l = cube->river; l; l = l->next) g_ptr_array_add(a, l->data);
  return to_river_vector(a);
}

// Rivers here means trunks; bsn_cube_all_branches is the call that walks the trees.
Bsn_river **bsn_cube_all_rivers(const Bsn_cube *cube) { return bsn_cube_all_trunks(cube); }

Bsn_river **bsn_cube_all_branches(const Bsn_cube *cube) {
  return all_of_trunks(cube, bsn_river_branches);
}

Bsn_river **bsn_cube_all_leaves(const Bsn_cube *cube) {
  return all_of_trunks(cube, bsn_river_leaves);
}

gint32 bsn_cube_n_rivers(const Bsn_cube *cube) {
  return cube ? static_cast<gint32>(g_list_length(cube->river)) : 0;
}

gint32 bsn_cube_number_of_rivers(const Bsn_cube *cube) { return bsn_cube_n_rivers(cube); }

// Sums the count of each tree without building the array that bsn_cube_all_branches would
// allocate.
gint32 bsn_cube_n_branches(const Bsn_cube *cube) {
  if (!cube) return 0;
  gint32 n = 0;
  for (GList *l = cube->river; l; l = l->next)
    n += static_cast<gint32>(bsn_river_n_branches(static_cast<const Bsn_river *>(l->data)));
  return n;
}

gint32 bsn_cube_n_leaves(const Bsn_cube *cube) {
  if (!cube) return 0;
  gint32 n = 0;
  for (GList *l = cube->river; l; l = l->next)
    n += static_cast<gint32>(bsn_river_n_leaves(static_cast<const Bsn_river *>(l->data)));
  return n;
}

// ---- Cube-wide scalars ------------------------------------------------------------------

double bsn_cube_time_step(const Bsn_cube *cube) {
  if (!utl_check_requirement_text(cube != NULL, "s")) return 0;
  return cube->time_step;
}

// The step is stored in years, so this needs no conversion; the variants in seconds and days
// multiply the same field.
double bsn_cube_time_step_in_years(const Bsn_cube *cube) {
  if (!utl_check_requirement_text(cube != NULL, "s")) return 0;
  return cube->time_step;
}

double bsn_cube_time_step_in_seconds(const Bsn_cube *cube) {
  if (!utl_check_requirement_text(cube != NULL, "s")) return 0;
  return cube->time_step * UTL_SECONDS_PER_YEAR;
}

double bsn_cube_time_step_in_days(const Bsn_cube *cube) {
  if (!utl_check_requirement_text(cube != NULL, "s")) return 0;
  return cube->time_step * UTL_DAYS_PER_YEAR;
}

// Returned by value, so changing the result does not touch the cube; a NULL cube gives a block of
// zeros.
Bsn_constants bsn_cube_constants(const Bsn_cube *cube) {
  if (!utl_check_requirement_text(cube != NULL, "s")) return Bsn_constants{};
  return cube->constants;
}

double bsn_cube_x_res(const Bsn_cube *cube) {
  if (!utl_check_requirement_text(cube != NULL, "s")) return 0;
  return cube->x_res;
}

double bsn_cube_y_res(const Bsn_cube *cube) {
  if (!utl_check_requirement_text(cube != NULL, "s")) return 0;
  return cube->y_res;
}

double bsn_cube_z_res(const Bsn_cube *cube) {
  if (!utl_check_requirement_text(cube != NULL, "s")) return 0;
  return cube->z_res;
}

// Hands out the cube's own scratch cell, writable even through a const cube. Changes are seen by
// later users of the cell, and the cube frees it.
Bsn_cell *bsn_cube_to_add(const Bsn_cube *cube) {
  if (!utl_check_requirement_text(cube != NULL, "s")) return NULL;
  return cube->to_add;
}

Bsn_cell *bsn_cube_to_remove(const Bsn_cube *cube) {
  if (!utl_check_requirement_text(cube != NULL, "s")) return NULL;
  return cube->to_remove;
}

// This getter and those after it, down to the tidal range, give 0 for a NULL cube without printing
// a requirement, unlike the time step and resolution getters above.
double bsn_cube_wave_height(const Bsn_cube *cube) { return cube ? cube->wave_height : 0; }
double bsn_cube_wave_period(const Bsn_cube *cube) { return cube ? cube->wave_period : 0; }
double bsn_cube_wave_length(const Bsn_cube *cube) { return cube ? cube->wave_length : 0; }
double bsn_cube_storm(const Bsn_cube *cube) { return cube ? cube->storm : 0; }
double bsn_cube_quake(const Bsn_cube *cube) { return cube ? cube->quake : 0; }
double bsn_cube_age(const Bsn_cube *cube) { return cube ? cube->age : 0; }
double bsn_cube_age_in_years(const Bsn_cube *cube) { return cube ? cube->age : 0; }
double bsn_cube_tidal_period(const Bsn_cube *cube) { return cube ? cube->tidal_period : 0; }
double bsn_cube_tidal_range(const Bsn_cube *cube) { return cube ? cube->tidal_range : 0; }

Bsn_cube *bsn_cube_set_tidal_period(Bsn_cube *cube, double value) {
  if (cube) cube->tidal_period = value;
  return cube;
}

Bsn_cube *bsn_cube_set_tidal_range(Bsn_cube *cube, double value) {
  if (cube) cube->tidal_range = value;
  return cube;
}

// ---- Copies and sub-cubes -----------------------------------------------------------------

Bsn_cube *bsn_cube_dup(const Bsn_cube *src) { return bsn_cube_copy(NULL, src); }

// Copies the cube-wide scalars, scratch cells and storms, not the columns, rivers or constants. A
// dest made here therefore has the new 16-cell columns of bsn_cube_new, while a dest passed in
// keeps its own.
Bsn_cube *bsn_cube_copy(Bsn_cube *dest, const Bsn_cube *src) {
  if (!utl_check_requirement_text(src != NULL, "src")) return dest;
  if (!dest) dest = bsn_cube_new(src->n_x, src->n_y);
  // Tested before anything is copied, so a dest of another shape comes back unchanged.
  if (!utl_check_requirement_text(dest->n_x == src->n_x && dest->n_y == src->n_y,
                                  "dest->n_x == src->n_x && dest->n_y == src->n_y"))
    return dest;
  bsn_cube_copy_scalar_data(dest, src);
  bsn_cube_copy_pointer_data(dest, src);
  return dest;
}

Bsn_cube *bsn_cube_copy_cols(const Bsn_cube *src, const gint64 *i, const gint64 *j, const double *z,
                             gint32 len) {
  const gint64 *x = i;
  const gint64 *y = j;
  gboolean ok = utl_check_requirement_text(src != NULL, "src");
  // The check stands before "&& ok" so that it still runs after an earlier failure, and one call
  // reports each bad argument.
  ok = utl_check_requirement_text(x != NULL, "x") && ok;
  ok = utl_check_requirement_text(y != NULL, "y") && ok;
  ok = utl_check_requirement_text(z != NULL, "z") && ok;
  ok = utl_check_requirement_text(len > 0, "len > 0") && ok;
  if (!ok) return NULL;
  Bsn_cube *c = one_row_like(src, len);
  // Column k of the result is the part of column (i[k], j[k]) above z[k]. A failed lookup gets an
  // empty column, so that the later ones keep their places. The new cube owns these columns and is
  // freed with bsn_cube_destroy.
  for (gint32 k = 0; k < len; k++)
    c->col[0][k] = height_copy_or_empty(bsn_cube_col_ij(src, x[k], y[k]), z[k]);
  return c;
}

Bsn_cube *bsn_cube_copy_line(const Bsn_cube *src, const double *x, const double *y, const double *z,
                             gint32 len) {
  gboolean ok = utl_check_requirement_text(src != NULL, "src");
  ok = utl_check_requirement_text(x != NULL, "x") && ok;
  ok = utl_check_requirement_text(y != NULL, "y") && ok;
  ok = utl_check_requirement_text(z != NULL, "z") && ok;
  ok = utl_check_requirement_text(len > 0, "len > 0") && ok;
  if (!ok) return NULL;
  Bsn_cube *c = one_row_like(src, len);
  // Differs from bsn_cube_copy_cols in finding the column by position. A point outside the cube
  // has id -1, which bsn_cube_col refuses, and so it becomes an empty column.
  for (gint32 k = 0; k < len; k++)
    c->col[0][k] =
        height_copy_or_empty(bsn_cube_col(src, bsn_cube_column_id(src, x[k], y[k])), z[k]);
  return c;
}

Bsn_cube *bsn_cube_cols(const Bsn_cube *src, const gint64 *ids) {
  if (!utl_check_requirement_text(src != NULL, "src != NULL")) return NULL;
  const gint64 n = ids ? id_list_len(ids) : bsn_cube_size(src);
  // A cube with a missing column would fail wherever it is used.
  std::vector<Bsn_column *> cols(static_cast<size_t>(n), nullptr);
  // The columns are looked up before the cube is made, so a bad id returns NULL with no
  // half-filled cube to free.
  for (gint64 k = 0; k < n; k++) {
    cols[static_cast<size_t>(k)] = bsn_cube_col(src, ids ? ids[k] : k);
    if (!cols[static_cast<size_t>(k)]) return NULL;
  }
  Bsn_cube *c = one_row_like(src, n);
  if (!c) return NULL;
  // Stores the pointers of src, not copies: changes made through either cube show in both, and src
  // must outlive this one. Free it with bsn_cube_free(cube, FALSE), or the columns of src are
  // freed too.
  for (gint64 k = 0; k < n; k++) c->col[0][k] = cols[static_cast<size_t>(k)];
  return c;
}

gint32 bsn_cube_river_mouth_1d(const Bsn_cube *cube) {
  const Bsn_cube *c = cube;
  if (!utl_check_requirement_text(c != NULL, "c")) return -1;
  // More than one row is reported but does not stop the search, which then looks at row 0.
  utl_check_requirement_text(c->n_x == 1, "c->n_x == 1");
  if (c->n_x < 1) return -1;
  // The first column from the left under more than kMouthDepth of water is the mouth: depths -2,
  // 0, 5 give 2. The small threshold keeps rounding around zero depth from counting as water.
  for (gint32 j = 0; j < c->n_y; j++)
    if (bsn_column_water_depth(c->col[0][j]) > kMouthDepth) {
      if (j == 0) g_log(NULL, G_LOG_LEVEL_WARNING, "The river mouth is at the left boundary");
      return j;
    }
  g_log(NULL, G_LOG_LEVEL_WARNING, "The river mouth is at the right boundary");
  // With no water in the profile the last column stands in for the mouth; a row without columns
  // gives -1.
  return c->n_y - 1;
}

Bsn_cube *bsn_cube_remove(Bsn_cube *cube, const Bsn_cube *sub) {
  if (!cube || !sub) return cube;
  // Walks the columns of cube and looks them up in sub, so where sub is coarser several columns of
  // cube can be paired with the same column of sub.
  const std::vector<gint64> ids = matching_ids(cube, sub);
  for (size_t k = 0; k < ids.size(); k++)
    if (ids[k] >= 0) bsn_column_remove(cube->block[k], sub->block[static_cast<size_t>(ids[k])]);
  return cube;
}

Bsn_cube *bsn_cube_add(Bsn_cube *cube, const Bsn_cube *sub) {
  if (!cube || !sub) return cube;
  // Walks sub instead, so that each of its columns is added at most once; a finer sub adds several
  // to one column of cube. Columns of sub outside the cube's extent are left out.
  const std::vector<gint64> ids = matching_ids(sub, cube);
  for (size_t k = 0; k < ids.size(); k++)
    if (ids[k] >= 0) bsn_column_add(cube->block[static_cast<size_t>(ids[k])], sub->block[k]);
  return cube;
}

// ---- Mass ----------------------------------------------------------------------------------

double bsn_cube_mass(const Bsn_cube *cube) {
  // Covers the columns alone; sediment held in the rivers' grids is summed by
  // bsn_cube_mass_in_suspension. The column masses are added up first and scaled once by the area
  // of a cell.
  if (!cube) return 0;
  double m = 0;
  for (const Bsn_column *col : cube->block) m += bsn_column_mass(col);
  return m * cube->x_res * cube->y_res;
}

double bsn_cube_sediment_mass(const Bsn_cube *cube) {
  if (!utl_check_requirement_text(cube != NULL, "p")) return 0;
  double m = 0;
  for (const Bsn_column *col : cube->block) m += bsn_column_sediment_mass(col);
  return m * cube->x_res * cube->y_res;
}

double bsn_cube_mass_in_suspension(const Bsn_cube *cube) {
  return in_suspension(cube, bsn_cell_grid_mass);
}

double bsn_cube_sediment_mass_in_suspension(const Bsn_cube *cube) {
  return in_suspension(cube, bsn_cell_grid_sediment_mass);
}

// ---- Sea level and base heights -----------------------------------------------------------

Bsn_cube *bsn_cube_set_sea_level(Bsn_cube *cube, double z) {
  if (!cube) return NULL;
  // The cube's value serves the shore test, while the water depth is computed from the column
  // alone, so both must change together. Setting just the field would leave depths and slopes at
  // the old level.
  cube->sea_level = z;
  for (Bsn_column *col : cube->block)
    if (col) bsn_column_set_sea_level(col, z);
  return cube;
}

Bsn_cube *bsn_cube_adjust_sea_level(Bsn_cube *cube, double dz) {
  if (!cube) return NULL;
  // Goes through the setter so that the columns receive the new level too; a negative dz lowers
  // the sea.
  return bsn_cube_set_sea_level(cube, cube->sea_level + dz);
}

Bsn_cube *bsn_cube_set_base_height(Bsn_cube *cube, gint32 i, gint32 j, double z) {
  // An index outside the grid prints its requirement and changes nothing; the cube is returned
  // either way.
  Bsn_column *col = bsn_cube_col_ij(cube, i, j);
  if (col) bsn_column_set_base_height(col, z);
  return cube;
}

// Takes a change in height where bsn_cube_set_base_height takes the height itself.
Bsn_cube *bsn_cube_adjust_base_height(Bsn_cube *cube, gint32 i, gint32 j, double dz) {
  Bsn_column *col = bsn_cube_col_ij(cube, i, j);
  if (col) bsn_column_adjust_base_height(col, dz);
  return cube;
}
