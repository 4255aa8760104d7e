// Shoreline and river paths on the cube's grid of columns.
//
// Cell classes, against the cube's sea level s and a column's top height h
// (base plus sediment):
//   land      h > s                                   (is_land_cell, bsn_cube_river.h)
//   ocean     h < s
//   shore     h >= s with a 4-neighbour where h < s   (is_shore_cell, bsn_cube_query.h)
//   coast     h <= s with a 4-neighbour where h > s   (is_coast_cell, bsn_cube_river.h)
//   boundary  on the outer rows or columns of the grid
// A column exactly at sea level is neither land nor ocean and may be both a
// shore and a coast cell.  The _id forms take the linear id i*n_y + j.
//
// Cells are Utl_ind_2 pairs.  Lists of cells are GLists of g_new pairs
// (utl_ind_2_dup) owned by whoever receives the list, who frees every
// element and then the list (g_list_free_full(list, g_free)).
//
// Angles of rays are in radians from the i axis towards j; on the grid a
// direction (di, dj) has the angle atan2(y_res*dj, x_res*di).  A river's line
// path runs from the centre of its hinge cell, cell by cell, until it reaches
// a cell at least 1 mm under water; its list holds the last cell reached
// first (the mouth) and the hinge last.
#ifndef BSN_SHORE_H
#define BSN_SHORE_H

#include <glib.h>

#include "bsn_cube.h"
#include "bsn_river.h"
#include "utl_geometry.h"
#include "utl_grid.h"

// Shore-edge flags: which 4-neighbours of a cell are ocean.  A neighbour
// outside the grid sets no bit.
enum : gint32 {
  S_NORTH_EDGE = 1,  // (i-1, j)
  S_EAST_EDGE = 2,   // (i, j-1)
  S_SOUTH_EDGE = 4,  // (i+1, j)
  S_WEST_EDGE = 8,   // (i, j+1)
};

// ---- Cell classes ------------------------------------------------------------------
// No argument checks: an id or cell outside the grid, and a NULL cube, give
// FALSE (is_ocean_cell reads nothing outside the grid).

gboolean is_land_cell_id(const Bsn_cube *cube, gint32 id);
gboolean is_ocean_cell(const Bsn_cube *cube, gint32 i, gint32 j);
gboolean is_ocean_cell_id(const Bsn_cube *cube, gint32 id);
gboolean is_shore_cell_id(const Bsn_cube *cube, gint32 id);
gboolean is_coast_cell_id(const Bsn_cube *cube, gint32 id);
// TRUE when id lies on the outer rows or columns; a NULL cube counts as a
// grid of 0 by 0.
gboolean is_boundary_cell_id(const Bsn_cube *cube, gint32 id);

// ---- The shoreline -------------------------------------------------------------------

// The first shore crossing on one grid line: with along_i FALSE along row
// index from j = 0 (columns j and j+1), with along_i TRUE along column index
// from i = 0.  At the first pair where one column is below sea level and the
// other not, a new cell (g_free): the one not below.  NULL when the line
// lies outside the grid, has fewer than two cells or no such pair.
Utl_ind_2 *bsn_cube_find_shore(const Bsn_cube *cube, gint32 index, gboolean along_i);

// Rebuilds the cube's shore list: the old list and its cells are freed; the
// seed is the first crossing found on row 0, row n_x-1, column 0, column
// n_y-1, then rows 1 to n_x-2; the list is the walk of bsn_find_next_shore
// from the seed, which comes first.  Every cell is logged at debug level (no
// log domain) as "shore : %d , %d" (i, j) in list order.  Without a seed the message
// "There are no shore cells in the domain" is logged (no log domain) and the
// list stays empty.
void bsn_cube_set_shore(Bsn_cube *cube);

// The shore cells connected to cell through their eight neighbours, found
// by the walk of bsn_find_next_shore started with cell as the only visited
// cell.  The list begins with a copy of cell.  Caller frees the list and its
// cells; NULL for a NULL cube or cell.
GList *bsn_cube_find_shore_line(const Bsn_cube *cube, const Utl_ind_2 *cell);

// The walk of the shoreline from c: the neighbours of every cell reached are
// looked at in the order (i-1, j-1), (i, j-1), (i+1, j-1), (i-1, j),
// (i+1, j), (i-1, j+1), (i, j+1), (i+1, j+1); those that are shore cells and
// not yet in visited are added to visited, then walked from, last found
// first.  visited is one set for the whole walk (a tree ordered by
// utl_compare_ind_2 that does not own its keys, as bsn_create_shore_tree
// makes), so each shore cell is found once and the walk takes time in
// proportion to the shore; the cells found are added to it as the list's own
// cells, so destroy the tree before freeing the list.  The walk keeps its
// own stack and so does not recurse, however long the shore.  Returns list
// with the cells found prepended, each cell after the cells walked from it,
// and a copy of c at the head.  The cells prepended belong to the list.
// list unchanged for a NULL cube, cell or visited.
GList *bsn_find_next_shore(GList *list, const Bsn_cube *cube, const Utl_ind_2 *c, GTree *visited);

// Order of two cells: 0 when both indices are equal; otherwise by i (-1
// when a->i < b->i, 1 when greater), then by j (-1 when a->j < b->j, else 1).
gint utl_compare_ind_2(const Utl_ind_2 *a, const Utl_ind_2 *b);

// A new balanced tree (caller's, g_tree_destroy) ordered by
// utl_compare_ind_2 with every cell of list as key and value; the cells are
// not copied and the tree frees none of them.
GTree *bsn_create_shore_tree(GList *list);

// ---- Shore edges and the shore normal --------------------------------------------------

// The shore-edge flags of a cell in the grid and not below sea level; 0 for
// any other cell.  Requirement "s != NULL".
gint32 bsn_cube_find_shore_edge(const Bsn_cube *cube, gint32 i, gint32 j);

// A new pair (g_free) pointing towards the water of a cell with these
// flags: di = [S_SOUTH_EDGE] - [S_NORTH_EDGE], dj = [S_WEST_EDGE] -
// [S_EAST_EDGE]; (0, 0) when they cancel.  Flags without any of the four
// bits fail the requirement "shore_edge | (S_NORTH_EDGE & S_EAST_EDGE&
// S_SOUTH_EDGE & S_WEST_EDGE)" and give NULL.
Utl_ind_2 *bsn_shore_normal_shift(gint32 flags);
// atan2(di, dj*aspect) of the pair above, radians: unlike a river angle it
// is measured from the j axis towards i, with aspect = y_res / x_res.
// Flags without a water edge print the requirement above twice and "shift",
// and give NaN (there is no direction towards the water).
double bsn_shore_normal(gint32 flags, double aspect);
// bsn_shore_normal(bsn_cube_find_shore_edge(cube, i, j), y_res / x_res);
// requirement "s" (NaN) for a NULL cube.
double bsn_cube_shore_normal(const Bsn_cube *cube, gint32 i, gint32 j);
// bsn_shore_normal_shift of the cell's flags: a new pair (g_free) from a
// shore cell towards the water, NULL (after the requirement) for a cell
// with no water edge.
Utl_ind_2 *bsn_cube_shore_normal_shift(const Bsn_cube *cube, gint32 i, gint32 j);

// TRUE when (i, j) and (i-1, j) both lie in the grid and exactly one of
// them is below sea level.  FALSE for a NULL cube.
gboolean bsn_cube_is_shore_edge(const Bsn_cube *cube, gint32 i, gint32 j);
// A new cell (g_free) whose edge towards i-1 is a shore edge: (i, j) when it
// is one, else NULL when (i, j) lies outside the grid, else (i-1, j) when
// that cell's edge towards i-2 is one; NULL when neither is.
Utl_ind_2 *bsn_cube_find_adjacent_shore_edge(const Bsn_cube *cube, gint32 i, gint32 j);
// flag shifted left by n mod 4 bits, no wrap-around (n mod 4 taken in
// 0..3, so that a negative n turns the other way round the compass).
gint32 bsn_rotate_direction(gint32 flag, gint32 n);
// The cell (i-1, j) over the edge towards i-1.
Utl_ind_2 bsn_shift_index_over_edge(gint32 i, gint32 j);

// The columns (the cube's own, not copies; free the list only) of a
// cross-shore profile: from (i, j) one cell at a time along j, towards
// j+1 where the y slope of the water depth is not negative and towards j-1
// where it is, while the columns lie under at most 20 m of water.  The walk
// stops at the edge of the grid and before a column it has already passed.
// (i, j) comes first; NULL when it lies outside the grid or under more than
// 20 m of water, and for a NULL cube.
GList *bsn_cube_find_cross_shore_columns(const Bsn_cube *cube, gint32 i, gint32 j);

// ---- River paths ---------------------------------------------------------------------

// The side of a dx by dy cell through which a ray from the cell-local point
// (x, y), 0 <= x <= dx along i and 0 <= y <= dy along j, leaves the cell: 0
// the side x = 0, 1 y = 0, 2 x = dx, 3 y = dy.  The corners (0, 0), (dx, 0),
// (dx, dy), (0, dy) are looked at in turn; the side is the first k whose
// corner direction atan2(corner_y - y, corner_x - x) is at least angle (a
// corner level with the point and behind it counts as -pi for corner 0 and
// +pi for the others), and 0 when angle exceeds them all.  Requirements
// "angle >= -M_PI" (then -1) and "angle <= M_PI".
gint get_path_exit_side(double x, double y, double angle, double dx, double dy);
// The point where that ray leaves the cell, on the side above, as the
// ray's parametric crossing with the side.  A coordinate within 1e-12 of the
// cell size of 0 or of the size is taken as that edge, and none lies outside
// the cell, so that a ray through a corner leaves through the corner on
// every side of the cell.  A ray running along the side it leaves by (it
// cannot cross it) leaves at that side's far corner.
Utl_pt_2 get_path_exit_pos(double x, double y, double angle, double dx, double dy);
// The step (di, dj) over an exit point: di = -1 when ex is 0, +1 when ex
// equals dx (relative 1e-12), else 0; dj likewise with ey and dy; a corner
// steps diagonally.  An exit coordinate within 1e-12 of the cell size of 0
// counts as 0.
Utl_ind_2 get_shift_from_exit_pos(double ex, double ey, double dx, double dy);
// The point where the ray enters the next cell: x = dx when ex is 0, 0 when
// ex equals dx, else ex; y likewise (with the tolerances above).
Utl_pt_2 get_path_entrance_pos(double ex, double ey, double dx, double dy);

// The line path from *hinge at angle (reduced to [-pi, pi)): [hinge] when
// the hinge column is below sea level; otherwise, from the centre of the
// hinge cell, every cell the ray enters is prepended until it reaches a cell
// whose top is not above sea level - 0.001 (at least 1 mm under water),
// the ray leaves the grid or it has taken n_x*n_y + 1 steps ("should not be
// reached").  Requirements "hinge_pos" (NULL) and
// "utl_is_in_domain(c->n_x, c->n_y, hinge_pos->i, hinge_pos->j)" (the path
// then holds the hinge alone).  NULL for a NULL cube.  Caller frees the list
// and its cells.
GList *bsn_cube_find_line_path(const Bsn_cube *cube, const Utl_ind_2 *hinge, double angle);
// The same.
GList *bsn_cube_find_river_path(const Bsn_cube *cube, const Utl_ind_2 *hinge, double angle);
// The cells of the line path from *hinge at angle as though no cell
// stopped it: the hinge, then every cell the ray enters until it leaves the
// grid, hinge first.  The line path at a sea level z is the hinge alone
// when the hinge is below z, else these cells up to the first that is
// mouth-deep at z (bsn_column_is_mouth_deep), or all of them when none is;
// its head is the river mouth.  Writes at most max_cells of them to cells
// (which may be NULL for max_cells 0) and returns their number, which may
// be more: call again with room for all.  Allocates nothing; 0 for a NULL
// cube or hinge and a hinge outside the grid.
gint64 bsn_cube_line_path_cells(const Bsn_cube *cube, const Utl_ind_2 *hinge, double angle,
                                Utl_ind_2 *cells, gint64 max_cells);
// TRUE when a river mouth can lie on the column at sea level z: its top is
// not above z - 0.001 m.
gboolean bsn_column_is_mouth_deep(const Bsn_column *col, double z);
// A new cell (g_free), the head of the line path; NULL when there is none.
Utl_ind_2 *bsn_find_river_mouth(const Bsn_cube *cube, const Utl_ind_2 *hinge, double angle);
// The line path of a river from its hinge along its angle (caller frees);
// NULL for a NULL cube or river.
GList *bsn_cube_river_path(const Bsn_cube *cube, const Bsn_river *river);
// A new array (g_free) of the 64-bit ids (i*n_y + j) of the river's line
// path followed by -1: mouth first, or hinge first when hinge_first is
// TRUE.  NULL after the requirement "c" for a NULL cube or "river" for a
// NULL river, and when there is no path.
gint64 *bsn_cube_river_path_id(const Bsn_cube *cube, const Bsn_river *river, gboolean hinge_first);

// The unit step (si, sj) a direction favours on cells of aspect ratio
// aspect = dy/dx: with a = atan(aspect), si = sign(cos angle) when
// |cos angle| - |cos a| > -1e-5, else 0, and sj likewise with the sines; the
// sign of 0 counts as -1.  Requirements "aspect > 0" and, when both are 0,
// "shift_x || shift_y".
Utl_ind_2 get_offset_from_angle(double angle, double aspect);

// Which side of the river line of hinge a cell lies on: with c the integer
// part of (cell.j - hinge.j) / tan(angle) + hinge.i, -1 when cell.i > c, 1
// when cell.i < c, 0 when equal.  Where tan(angle) is 0 the line runs along
// i through hinge.j: a cell on it compares its i with hinge.i, and a cell
// off it lies where the line of a slightly turned angle (the sign of the
// zero) would put it: 1 beyond hinge.j on that side, -1 on the other.  0
// for a NULL cell or hinge.
gint is_river_mouth(const Utl_ind_2 *cell, const Bsn_river_hinge *hinge);

// A caller's test whether a walk stops at (i, j), and the direction
// (radians) a walk takes in (i, j).
typedef gboolean (*Bsn_cube_stop_func)(const Bsn_cube *cube, gint32 i, gint32 j, gpointer data);
typedef double (*Bsn_cube_direction_func)(const Bsn_cube *cube, gint32 i, gint32 j, gpointer data);

// The columns (the cube's own; free the list only) of a walk from the
// centre of (i, j) that follows in every cell the direction that direction
// gives there, as a line path does: it stops before a column where stop
// holds, at the edge of the grid, before a column it has already passed, or
// after n_x*n_y steps.  Both functions get data.  The start comes first;
// NULL when stop holds at the start.  Requirements "s", "stop", "direction"
// and "utl_is_in_domain(s->n_x, s->n_y, i, j)" (NULL).
GList *bsn_cube_find_columns_custom(const Bsn_cube *cube, gint32 i, gint32 j, gpointer data,
                                    Bsn_cube_stop_func stop, Bsn_cube_direction_func direction);

#endif
