// The read side of the basin cube and its cube-to-cube operations: column
// positions and indices, per-column values, water-depth slopes, whole-cube
// grids of those, the shore mask, lookups in the river list, the cube-wide
// scalars, copies and sub-cubes, the river mouth of a one-row cube, adding
// and removing sub-cubes, total masses, sea level and base heights.
//
// Values of a column (water depth, elevation, thickness, load,
// pressure) are those of the column module; water depth is the column's own
// sea level minus its top, so it follows the cube's sea level only after
// bsn_cube_set_sea_level or bsn_cube_adjust_sea_level has copied it into the
// columns.  Lists of column ids passed in are 64-bit ids ended by the first
// negative value.  Arrays, grids and cubes returned are new and belong to the
// caller: arrays and id lists from GLib (g_free), grids as n_x by n_y
// Utl_dbl_grid (utl_grid_destroy(g, TRUE)), vectors of rivers as
// NULL-terminated g_new arrays (g_free) whose rivers stay the cube's.
#ifndef BSN_CUBE_QUERY_H
#define BSN_CUBE_QUERY_H

#include <glib.h>

#include "bsn_cube.h"
#include "utl_geometry.h"
#include "utl_grid.h"

// A value of column (i, j) of a cube, as gridded by bsn_cube_grid.
typedef double (*Bsn_cube_func)(const Bsn_cube *cube, gint32 i, gint32 j);

// ---- Positions and indices -------------------------------------------------------

// New arrays (g_free) of x (y) positions: of the listed columns, or with no
// list of the first column of every row (of every column of row 0).  NULL
// for a NULL cube or an empty result.
double *bsn_cube_x(const Bsn_cube *cube, const gint64 *ids);
double *bsn_cube_y(const Bsn_cube *cube, const gint64 *ids);
// Position of column id; NaN (after "id >= 0" or "id < bsn_cube_size(s)")
// outside; 0 for NULL.
double bsn_cube_col_x(const Bsn_cube *cube, gint32 id);
double bsn_cube_col_y(const Bsn_cube *cube, gint32 id);
// Position of column (i, j); NaN outside, 0 for NULL.
double bsn_cube_col_x_ij(const Bsn_cube *cube, gint32 i, gint32 j);
double bsn_cube_col_y_ij(const Bsn_cube *cube, gint32 i, gint32 j);
// Row index of x: 0 at or before row 0, n_x - 1 at or beyond the last row,
// else the row whose span holds x.  bsn_column_y_index does the same along
// row 0 for y.  A cube with no columns gives 0.
gint32 bsn_column_x_index(const Bsn_cube *cube, double x);
gint32 bsn_column_y_index(const Bsn_cube *cube, double y);
// {id / n_y, id - i * n_y}.
Utl_ind_2 bsn_ind2sub(gint32 id, gint32 n_y);

// ---- Values of column (i, j) (0 for a column outside the grid) -------------------

// Water depth, m (requirement "p" for a NULL cube).
double bsn_cube_water_depth(const Bsn_cube *cube, gint32 i, gint32 j);
// Top height: base plus sediment, m; elevation prints "p" for a NULL cube.
double bsn_cube_top_height(const Bsn_cube *cube, gint32 i, gint32 j);
double bsn_cube_elevation(const Bsn_cube *cube, gint32 i, gint32 j);
double bsn_cube_thickness(const Bsn_cube *cube, gint32 i, gint32 j);
double bsn_cube_base_height(const Bsn_cube *cube, gint32 i, gint32 j);
// TRUE when the column holds no sediment.
gboolean bsn_cube_col_is_empty(const Bsn_cube *cube, gint32 i, gint32 j);
// Weight of the water above the column, Pa: depth * rho_sea_water * gravity
// under water, else 0.
double bsn_cube_water_pressure(const Bsn_cube *cube, gint32 i, gint32 j);
// Bulk load of the whole column plus the water pressure, Pa.
double bsn_cube_load(const Bsn_cube *cube, gint32 i, gint32 j);

// ---- Slopes of the water depth (positive where the water deepens with the index)

// Forward difference, backward at the last row (column); 0 along an axis of
// fewer than 2 columns.  Requirement "s" (0) for a NULL cube and
// "utl_is_in_domain(s->n_x, s->n_y, i, j)" (NaN) for a cell outside.
double bsn_cube_x_slope(const Bsn_cube *cube, gint32 i, gint32 j);
double bsn_cube_y_slope(const Bsn_cube *cube, gint32 i, gint32 j);
// (depth(i, j+1) - depth(i, j)) / y_res without a boundary case: j must be
// below n_y - 1.
double bsn_cube_y_slope_fast(const Bsn_cube *cube, gint32 i, gint32 j);
// sqrt(x_slope^2 + y_slope^2); atan2(y_slope, x_slope); (x_slope, y_slope).
double bsn_cube_slope(const Bsn_cube *cube, gint32 i, gint32 j);
double bsn_cube_slope_dir(const Bsn_cube *cube, gint32 i, gint32 j);
Utl_pt_2 bsn_cube_slope_vector(const Bsn_cube *cube, gint32 i, gint32 j);

// ---- Grids of a column value ------------------------------------------------------

// A new n_x by n_y grid of f: without a list at every (i, j); with a list
// only at the listed ids, each evaluated at its own (id / n_y, id % n_y),
// the other elements 0 (ids outside the cube are reported and skipped).
// NULL after the requirement "s" for a NULL cube.  The wrappers fix f.
Utl_dbl_grid *bsn_cube_grid(const Bsn_cube *cube, Bsn_cube_func f, const gint64 *ids);
Utl_dbl_grid *bsn_cube_slope_dir_grid(const Bsn_cube *cube, const gint64 *ids);
Utl_dbl_grid *bsn_cube_x_slope_grid(const Bsn_cube *cube, const gint64 *ids);
Utl_dbl_grid *bsn_cube_y_slope_grid(const Bsn_cube *cube, const gint64 *ids);
Utl_dbl_grid *bsn_cube_water_depth_grid(const Bsn_cube *cube, const gint64 *ids);
Utl_dbl_grid *bsn_cube_elevation_grid(const Bsn_cube *cube, const gint64 *ids);
Utl_dbl_grid *bsn_cube_thickness_grid(const Bsn_cube *cube, const gint64 *ids);
Utl_dbl_grid *bsn_cube_load_grid(const Bsn_cube *cube, const gint64 *ids);

// ---- Shore cells ---------------------------------------------------------------------

// TRUE when (i, j) lies in the grid, its top is not below the cube's sea
// level and one of its four neighbours (clamped to the grid) has its top
// strictly below it.  Requirement "s != NULL" for a NULL cube.
gboolean is_shore_cell(const Bsn_cube *cube, gint32 i, gint32 j);
// New array (g_free) of n_x * n_y flags, element i*n_y + j = is_shore_cell.
gint32 *bsn_cube_shore_mask(const Bsn_cube *cube);
// New array (g_free) of the ids of every shore cell in id order, ended by -1.
gint64 *bsn_cube_shore_ids(const Bsn_cube *cube);

// ---- The river list -------------------------------------------------------------------

// The list itself (the cube's).
GList *bsn_cube_river_list(const Bsn_cube *cube);
// First trunk whose name equals name ignoring ASCII case, or NULL.
Bsn_river *bsn_cube_river_by_name(const Bsn_cube *cube, const char *name);
// Position of the trunk in the list, -1 when absent.
gint32 bsn_cube_river_id(const Bsn_cube *cube, const Bsn_river *river);
// The suspended-sediment grid attached to the river (not a copy); NULL for
// a NULL cube or river, or a river without one.
Bsn_cell_grid *bsn_cube_in_suspension(const Bsn_cube *cube, const Bsn_river *river);
Bsn_cell_grid *bsn_river_get_susp_grid(const Bsn_river *river);
// New NULL-terminated vectors (g_free; the rivers stay the cube's); NULL
// when the cube has no trunks.  Trunks in list order; every branch of each
// trunk, children before parents; the leaves of each trunk, left to right.
Bsn_river **bsn_cube_all_trunks(const Bsn_cube *cube);
Bsn_river **bsn_cube_all_rivers(const Bsn_cube *cube);
Bsn_river **bsn_cube_all_branches(const Bsn_cube *cube);
Bsn_river **bsn_cube_all_leaves(const Bsn_cube *cube);
// Numbers of trunks, of branches and of leaves; 0 for NULL.
gint32 bsn_cube_n_rivers(const Bsn_cube *cube);
gint32 bsn_cube_number_of_rivers(const Bsn_cube *cube);
gint32 bsn_cube_n_branches(const Bsn_cube *cube);
gint32 bsn_cube_n_leaves(const Bsn_cube *cube);

// ---- Cube-wide scalars ------------------------------------------------------------------
// Those with a requirement "s" print it for a NULL cube and give 0; the
// others give 0 for NULL silently.

double bsn_cube_time_step(const Bsn_cube *cube);             // years ("s")
double bsn_cube_time_step_in_years(const Bsn_cube *cube);    // years ("s")
double bsn_cube_time_step_in_seconds(const Bsn_cube *cube);  // * 31536000 ("s")
double bsn_cube_time_step_in_days(const Bsn_cube *cube);     // * 365 ("s")
// A copy of the constants block ("s"; zeros for NULL).
Bsn_constants bsn_cube_constants(const Bsn_cube *cube);
double bsn_cube_x_res(const Bsn_cube *cube);  // m ("s")
double bsn_cube_y_res(const Bsn_cube *cube);  // m ("s")
double bsn_cube_z_res(const Bsn_cube *cube);  // m ("s")
// The cube's own scratch cells, not copies ("s"; NULL for NULL).
Bsn_cell *bsn_cube_to_add(const Bsn_cube *cube);
Bsn_cell *bsn_cube_to_remove(const Bsn_cube *cube);
double bsn_cube_wave_height(const Bsn_cube *cube);
double bsn_cube_wave_period(const Bsn_cube *cube);
double bsn_cube_wave_length(const Bsn_cube *cube);
double bsn_cube_storm(const Bsn_cube *cube);
double bsn_cube_quake(const Bsn_cube *cube);
double bsn_cube_age(const Bsn_cube *cube);
double bsn_cube_age_in_years(const Bsn_cube *cube);
double bsn_cube_tidal_period(const Bsn_cube *cube);
double bsn_cube_tidal_range(const Bsn_cube *cube);
// Store the field; return the cube.
Bsn_cube *bsn_cube_set_tidal_period(Bsn_cube *cube, double value);
Bsn_cube *bsn_cube_set_tidal_range(Bsn_cube *cube, double value);

// ---- Copies and sub-cubes -----------------------------------------------------------------

// bsn_cube_copy(NULL, src).
Bsn_cube *bsn_cube_dup(const Bsn_cube *src);
// dest (made as bsn_cube_new(src n_x, src n_y) when NULL) with src's scalar
// data and its own copies of src's scratch cells and storms.  Columns,
// rivers, constants and grids are not copied.  Requirement "src" (NULL);
// dest of another shape fails "dest->n_x == src->n_x && dest->n_y ==
// src->n_y" and is returned unchanged.
Bsn_cube *bsn_cube_copy(Bsn_cube *dest, const Bsn_cube *src);
// A new 1 by len cube with src's scalar data whose column k is the part of
// src's column (i[k], j[k]) above height z[k]; it owns its columns.
// Requirements "src", "x", "y", "z" (the arrays) and "len > 0" (NULL).  An
// index outside src is reported and gives an empty column.
Bsn_cube *bsn_cube_copy_cols(const Bsn_cube *src, const gint64 *i, const gint64 *j, const double *z,
                             gint32 len);
// The same with column k taken at position (x[k], y[k]); a position outside
// src is reported and gives an empty column.
Bsn_cube *bsn_cube_copy_line(const Bsn_cube *src, const double *x, const double *y, const double *z,
                             gint32 len);
// A new 1 by n cube with src's scalar data whose columns are src's own: the
// listed ids in order, or all columns in id order.  NULL after the
// requirement "src != NULL", or after a requirement for an id outside src.
// Free with bsn_cube_free(cube, FALSE).
Bsn_cube *bsn_cube_cols(const Bsn_cube *src, const gint64 *ids);
// Index of the river mouth of a one-row cube: the first column under more
// than 1e-5 m of water (with the warning "The river mouth is at the left
// boundary" when that is column 0), or n_y - 1 with the warning "The river
// mouth is at the right boundary" when none is.  Requirements "c" and
// "c->n_x == 1" (-1).
gint32 bsn_cube_river_mouth_1d(const Bsn_cube *cube);
// Every column of cube whose position lies in sub's domain is cut down to
// the base of sub's column there.  Returns cube.
Bsn_cube *bsn_cube_remove(Bsn_cube *cube, const Bsn_cube *sub);
// Every column of sub whose position lies in cube's domain has its cells
// added on top of cube's column there.  Returns cube.
Bsn_cube *bsn_cube_add(Bsn_cube *cube, const Bsn_cube *sub);

// ---- Mass, kg --------------------------------------------------------------------------

// Sum of the column masses times x_res * y_res; 0 for NULL.
double bsn_cube_mass(const Bsn_cube *cube);
// The same with the sediment masses; requirement "p" (0) for NULL.
double bsn_cube_sediment_mass(const Bsn_cube *cube);
// Mass in the suspended-sediment grids of every branch times x_res * y_res;
// 0 for NULL and with no rivers.
double bsn_cube_mass_in_suspension(const Bsn_cube *cube);
// The same with the grains alone (bsn_cell_grid_sediment_mass): the
// sediment in suspension, the counterpart of bsn_cube_sediment_mass.
double bsn_cube_sediment_mass_in_suspension(const Bsn_cube *cube);

// ---- Sea level and base heights (each returns the cube) -----------------------------

// The cube's and every column's sea level become z; NULL for NULL.
Bsn_cube *bsn_cube_set_sea_level(Bsn_cube *cube, double z);
// The cube's sea level grows by dz; every column takes the new value.
Bsn_cube *bsn_cube_adjust_sea_level(Bsn_cube *cube, double dz);
// Set or raise the base of column (i, j).
Bsn_cube *bsn_cube_set_base_height(Bsn_cube *cube, gint32 i, gint32 j, double z);
Bsn_cube *bsn_cube_adjust_base_height(Bsn_cube *cube, gint32 i, gint32 j, double dz);

#endif
