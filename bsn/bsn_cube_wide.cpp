/*
 * Applies one operation to the whole grid, or reduces the grid to one answer, mostly by visiting
 * the columns in id order through for_each_column. Queries pass it a callback that collects ids,
 * counts or mixes. Deposition and erosion index the caller's array with the same id, so that array
 * needs an entry for each column; a NULL array changes nothing. The river functions walk the trunk
 * list instead.
 */
#include "bsn_cube_wide.h"

#include <float.h>

#include <cmath>
#include <vector>

#include "bsn_cube_query.h"
#include "utl_error.h"

namespace {

// Every column of the cube by id.
template <class F>
void for_each_column(const Bsn_cube *cube, F f) {
  // The walk treats col[0] as one flat block of n_x*n_y pointers, so the rows must lie one after
  // another in memory: with n_y = 4, id 9 is column (2, 1).
  const gint64 n = bsn_cube_size(cube);
  for (gint64 id = 0; id < n; ++id) f(id, cube->col[0][id]);
}

template <class Keep>
gint64 *find_columns(const Bsn_cube *cube, Keep keep) {
  std::vector<gint64> ids;
  for_each_column(cube, [&](gint64 id, const Bsn_column *col) {
    if (keep(col)) ids.push_back(id);
  });
  // The number of matches is known only after the walk, so they are gathered first and then copied
  // into a block that g_free can release. The extra entry holds the end mark: matches 2 and 5 give
  // {2, 5, -1}.
  gint64 *out = g_new0(gint64, ids.size() + 1);
  std::copy(ids.begin(), ids.end(), out);
  out[ids.size()] = -1;
  return out;
}

}  // namespace

gboolean bsn_cube_is_1d(const Bsn_cube *cube) { return cube && cube->n_x == 1; }

gboolean bsn_cube_is_in_domain_id(const Bsn_cube *cube, gint64 id) {
  return cube && id >= 0 && id < bsn_cube_size(cube);
}

gboolean bsn_cube_is_in_domain_pos(const Bsn_cube *cube, double x, double y) {
  if (!cube || bsn_cube_size(cube) < 1) return FALSE;
  const double y_0 = bsn_column_y_position(bsn_cube_col_ij(cube, 0, 0));
  const double y_1 = bsn_column_y_position(bsn_cube_col_ij(cube, 0, cube->n_y - 1));
  // The negated range test also rejects a NaN y.
  if (!(y >= y_0 && y <= y_1)) return FALSE;
  // With n_x = 1 both x bounds are the same position, and the test below would reject nearly every
  // x.
  if (cube->n_x == 1) return TRUE;
  const double x_0 = bsn_column_x_position(bsn_cube_col_ij(cube, 0, 0));
  const double x_1 = bsn_column_x_position(bsn_cube_col_ij(cube, cube->n_x - 1, 0));
  return x >= x_0 && x <= x_1;
}

gint64 *bsn_cube_find_column_below(const Bsn_cube *cube, double z) {
  return find_columns(cube, [z](const Bsn_column *col) { return bsn_column_is_below(col, z); });
}

gint64 *bsn_cube_find_column_above(const Bsn_cube *cube, double z) {
  return find_columns(cube, [z](const Bsn_column *col) { return bsn_column_is_above(col, z); });
}

gint64 bsn_cube_count_above(const Bsn_cube *cube, double z) {
  utl_check_requirement_or_return_text(cube != NULL, "c", 0);
  gint64 n = 0;
  for_each_column(cube, [&](gint64, const Bsn_column *col) { n += bsn_column_is_above(col, z); });
  return n;
}

double bsn_cube_area_above(const Bsn_cube *cube, double z) {
  utl_check_requirement_or_return_text(cube != NULL, "c", 0);
  return (double)bsn_cube_count_above(cube, z) * cube->x_res * cube->y_res;
}

Bsn_cell *bsn_cube_to_cell(const Bsn_cube *cube, Bsn_cell *cell) {
  if (!cell)
    cell = bsn_cell_new_env();
  else
    bsn_cell_clear(cell);
  if (!cube || !cell) return cell;
  for_each_column(cube, [&](gint64, const Bsn_column *col) {
    for (gint64 k = 0; k < bsn_column_len(col); ++k) bsn_cell_add(cell, bsn_column_nth_cell(col, k));
  });
  return cell;
}

Bsn_cube *bsn_cube_deposit(Bsn_cube *cube, Bsn_cell **cells) {
  utl_check_requirement_or_return_text(cube != NULL, "c", NULL);
  if (!cells) return cube;
  for_each_column(cube, [&](gint64 id, Bsn_column *col) {
    if (cells[id]) bsn_column_add_cell(col, cells[id]);
  });
  return cube;
}

Bsn_cube *bsn_cube_erode(Bsn_cube *cube, const double *dz) {
  utl_check_requirement_or_return_text(cube != NULL, "c", NULL);
  if (!dz) return cube;
  for_each_column(cube, [&](gint64 id, Bsn_column *col) {
    if (dz[id] > 0) bsn_column_remove_top(col, dz[id]);
  });
  return cube;
}

Bsn_cube *bsn_cube_deposit_cell(Bsn_cube *cube, const double *dz, const Bsn_cell *cell) {
  utl_check_requirement_or_return_text(cube != NULL, "c", NULL);
  if (!dz || !cell) return cube;
  // One scratch copy serves all columns and keeps the caller's cell unchanged. It is resized
  // before each deposit, and the column must not keep the pointer, because the copy is destroyed
  // after the walk.
  Bsn_cell *copy = bsn_cell_dup(cell);
  for_each_column(cube, [&](gint64 id, Bsn_column *col) {
    if (dz[id] > 0) {
      bsn_cell_resize(copy, dz[id]);
      bsn_column_add_cell(col, copy);
    } else if (dz[id] < 0) {
      bsn_column_remove_top(col, -dz[id]);
    }
  });
  bsn_cell_destroy(copy);
  return cube;
}

Bsn_cube *bsn_cube_col_deposit_equal_amounts(Bsn_cube *cube, gint64 id, double dz) {
  utl_check_requirement_or_return_text(cube != NULL, "c", NULL);
  Bsn_column *col = bsn_cube_col(cube, id);
  if (!col) return cube;
  if (dz > 0) {
    Bsn_cell *cell = bsn_cell_new_env();
    bsn_cell_set_equal_fraction(cell);
    bsn_cell_resize(cell, dz);
    bsn_column_add_cell(col, cell);
    bsn_cell_destroy(cell);
  } else if (dz < 0) {
    // With dz = -2 and 1.5 of sediment in the column, the remaining 0.5 lowers the base.
    bsn_column_remove_top_erode(col, -dz);
  }
  return cube;
}

double bsn_cube_get_angle(const Bsn_cube *cube, Utl_ind_2 a, Utl_ind_2 b) {
  utl_check_requirement_or_return_text(cube != NULL, "c", 0);
  // Index offsets are scaled by the resolutions first: one cell along each axis with x_res 100 and
  // y_res 50 gives atan2(50, 100), about 0.46. Equal cells give 0.
  return std::atan2(cube->y_res * (double)(b.j - a.j), cube->x_res * (double)(b.i - a.i));
}

Bsn_cube *bsn_cube_foreach_river(Bsn_cube *cube, GFunc fn, gpointer data) {
  if (cube && fn) g_list_foreach(cube->river, fn, data);
  return cube;
}

Bsn_cube *bsn_cube_find_all_river_mouths(Bsn_cube *cube) {
  if (!cube) return cube;
  // A mouth depends on the water depth along the river's path, so it must be found again after
  // deposition or erosion has moved the shore.
  for (GList *l = cube->river; l; l = l->next)
    bsn_cube_find_river_mouth(cube, static_cast<Bsn_river *>(l->data));
  return cube;
}

gint64 bsn_cube_fprint(FILE *fp, const Bsn_cube *cube) {
  if (!fp || !cube) return 0;
  // The printed elevations are those of the column bases, not their tops. The extreme starting
  // values let the first column set both.
  double max = -DBL_MAX, min = DBL_MAX;
  for_each_column(cube, [&](gint64, const Bsn_column *col) {
    const double z = bsn_column_base_height(col);
    if (z > max) max = z;
    if (z < min) min = z;
  });
  const bool has_columns = bsn_cube_size(cube) > 0;
  const double start = has_columns ? bsn_column_y_position(bsn_cube_col_ij(cube, 0, 0)) : 0;
  const double end =
      has_columns ? bsn_column_y_position(bsn_cube_col_ij(cube, 0, cube->n_y - 1)) : 0;

  gint64 n = 0;
  n += fprintf(fp, "[Cube Info]\n");
  n += fprintf(fp, "Name          = %s\n", cube->name.c_str());
  n += fprintf(fp, "x resolution  = %f\n", cube->x_res);
  n += fprintf(fp, "y resolution  = %f\n", cube->y_res);
  n += fprintf(fp, "z resolution  = %f\n", cube->z_res);
  n += fprintf(fp, "No. x-columns = %d\n", cube->n_x);
  n += fprintf(fp, "No. y-columns = %d\n", cube->n_y);
  n += fprintf(fp, "Max elevation = %f\n", max);
  n += fprintf(fp, "Min elevation = %f\n", min);
  n += fprintf(fp, "Start         = %f\n", start);
  n += fprintf(fp, "End           = %f\n", end);
  return n;
}
