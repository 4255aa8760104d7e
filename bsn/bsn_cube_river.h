// The write side of the cube for what is not a column: the discharge and
// bed-load-flux grids and the external river record that a coupling
// framework sets; the river list (splitting a trunk, the n-th river);
// placing a river's hinge, angle and mouth on the grid; per-river accessors
// through the cube; the clock, waves, storm, earthquake value and the
// physical-constants block.
//
// Trunks are the rivers of the cube's list, the newest at index 0.  Every
// trunk and branch that an operation here creates gets a fresh, empty
// suspended-sediment grid attached (bsn_river_attach_susp_grid); attaching is
// the only way a grid becomes owned.
//
// A river's direction is an angle in radians from the i axis towards j; the
// direction from cell (i0, j0) to (i1, j1) is atan2(y_res*(j1 - j0),
// x_res*(i1 - i0)).  A mouth position is taken from the centre of the hinge
// cell, ((hi + 0.5)*x_res, (hj + 0.5)*y_res), in metres.
//
// Failures are requirement checks: they print their text and the operation
// goes on where it safely can, as each comment says.  The time step, the age
// and their increment are set by bsn_cube_set_time_step, bsn_cube_set_age and
// bsn_cube_increment_age (bsn_cube_time.h).
#ifndef BSN_CUBE_RIVER_H
#define BSN_CUBE_RIVER_H

#include <glib.h>

#include "bsn_cube.h"
#include "bsn_hydro.h"
#include "bsn_river.h"
#include "utl_geometry.h"
#include "utl_grid.h"

// ---- Discharge and bed-load grids and the external river ------------------------

// Copies n_x*n_y doubles of data, in id order, into the discharge grid.
// Requirements "s", "s->discharge", "s->discharge[0]" and "data" (nothing
// is copied after a failure).  Returns the cube.
Bsn_cube *bsn_cube_set_discharge(Bsn_cube *cube, const double *data);
// The same into the bed-load-flux grid ("s->bed_load_flux",
// "s->bed_load_flux[0]").
Bsn_cube *bsn_cube_set_bed_load_flux(Bsn_cube *cube, const double *data);
// The external river record itself (the cube's, not a copy); NULL for NULL.
Bsn_hydro *bsn_cube_external_river(const Bsn_cube *cube);
// Set one field of the external record; width, depth and velocity first
// log "setting width to %f", "setting depth to %f" and "setting velocity
// to %f" at debug level (default domain).  The suspended load sets every
// concentration to value (kg/m^3).  Each returns the cube; a NULL cube
// prints "s".
Bsn_cube *bsn_cube_set_external_river_bedload(Bsn_cube *cube, double value);   // kg/s
Bsn_cube *bsn_cube_set_external_river_width(Bsn_cube *cube, double value);     // m
Bsn_cube *bsn_cube_set_external_river_depth(Bsn_cube *cube, double value);     // m
Bsn_cube *bsn_cube_set_external_river_velocity(Bsn_cube *cube, double value);  // m/s
Bsn_cube *bsn_cube_set_external_river_suspended_load(Bsn_cube *cube, double value);

// ---- The river list --------------------------------------------------------------

// Replaces the list pointer and frees nothing: the cube takes over the
// trunks of list, and the old list with its trunks and grids passes to the
// caller.  Returns the cube.
Bsn_cube *bsn_cube_set_river_list(Bsn_cube *cube, GList *list);
// Splits the longest branch (bsn_river_longest_branch, bsn_river_split) of
// the trunk named name (ignoring ASCII case) and attaches a fresh grid to
// each of the two new branches (requirement "r" when one is missing); the
// split branch keeps its own grid.  A name that matches no trunk splits
// nothing.  Returns the cube.
Bsn_cube *bsn_cube_split_river(Bsn_cube *cube, const char *name);
// Copies river into the n-th trunk (bsn_river_copy(trunk, river)); branches
// that the copy adds get fresh grids.  Requirements "s" and, when there is
// no n-th trunk, "node" (nothing is copied).  Returns the cube.
Bsn_cube *bsn_cube_set_nth_river(Bsn_cube *cube, gint32 n, const Bsn_river *river);
// A deep copy of the n-th trunk (caller's, bsn_river_destroy; it carries no
// grids).  Requirements "s" and "r" (NULL).
Bsn_river *bsn_cube_nth_river(const Bsn_cube *cube, gint32 n);
// The n-th trunk itself (the cube's).  Requirements "s" and "r" (NULL).
Bsn_river *bsn_cube_borrow_nth_river(const Bsn_cube *cube, gint32 n);

// ---- Per-river accessors -------------------------------------------------------------
// river must be a trunk of the cube; otherwise the requirement "r" is
// printed and the accessor of no river is used: 0, NULL or the cell
// (-1, -1), and no change.

double bsn_cube_river_angle(const Bsn_cube *cube, const Bsn_river *river);    // radians
double bsn_cube_river_bedload(const Bsn_cube *cube, const Bsn_river *river);  // kg/s
// A copy of the record (caller's, bsn_hydro_destroy); NULL when there is
// none.
Bsn_hydro *bsn_cube_river_hydro(const Bsn_cube *cube, const Bsn_river *river);
Utl_ind_2 bsn_cube_river_mouth(const Bsn_cube *cube, const Bsn_river *river);
Utl_ind_2 bsn_cube_river_hinge(const Bsn_cube *cube, const Bsn_river *river);
// Copies hydro into the river's record.  Returns the cube.
Bsn_cube *bsn_cube_river_set_hydro(Bsn_cube *cube, Bsn_river *river, const Bsn_hydro *hydro);
// The same for the n-th trunk.
double bsn_cube_nth_river_angle(const Bsn_cube *cube, gint32 n);
Utl_ind_2 bsn_cube_nth_river_mouth(const Bsn_cube *cube, gint32 n);

// ---- Placing a river on the grid --------------------------------------------------------

// The river's mouth becomes the head of its line path from the hinge along
// its angle (bsn_cube_find_line_path): normally the first cell at least 1 mm
// under water.  Returns the river (unchanged for a NULL cube).
Bsn_river *bsn_cube_find_river_mouth(const Bsn_cube *cube, Bsn_river *river);
// Sets the hinge to *hinge and the angle (reduced and clamped to the
// river's limits), then finds the mouth.  Requirements "s", "r" and
// "hinge_pos" (nothing changes).  Returns the river.
Bsn_river *bsn_cube_set_river_path_ray(Bsn_river *river, const Bsn_cube *cube,
                                       const Utl_ind_2 *hinge, double angle);
// Places the river from the land cell start to the coast cell end: the hinge
// becomes start, the mouth end, and last the angle atan2(y_res*(end.j -
// start.j), x_res*(end.i - start.i)) (reduced and clamped).  Requirements
// "is_coast_cell(s, end[0], end[1])" and "is_land_cell(s, start[0],
// start[1])" (the river is placed all the same), and "s", "r", "start",
// "end" (nothing changes).  Returns the river.
Bsn_river *bsn_cube_set_river_path_ends(Bsn_river *river, const Bsn_cube *cube,
                                        const Utl_ind_2 *start, const Utl_ind_2 *end);
// A new point (g_free), metres: where the ray from the centre of the hinge
// cell along the river angle leaves the mouth cell, the x_res by y_res
// rectangle centred on ((mi + 0.5)*x_res, (mj + 0.5)*y_res).  A ray through
// a corner of the cell leaves there once.  When there is not exactly one
// such point, "should not be reached" is printed and NULL returned.
// Requirements "s", "this_river" (NULL).
Utl_pt_2 *bsn_cube_river_mouth_position(const Bsn_cube *cube, const Bsn_river *river);
// A new unnamed trunk with a copy of hydro whose hinge is the shore cell id
// and whose mouth is its neighbour one shore-normal shift (i+di, j+dj)
// towards the water, placed by bsn_cube_set_river_path_ends, put at the
// front of the list with a fresh grid.  Where the shift cancels to (0, 0)
// (water on opposite sides of a spit or an islet) the mouth is the first
// ocean neighbour in the order (i-1, j), (i, j-1), (i+1, j), (i, j+1).
// Requirements "s", "id >= 0", "id < bsn_cube_size(s)", "hydro",
// "bsn_cube_is_in_domain(s, i, j)" and "is_shore_cell(s, i, j)": after any
// of them fails no river is added and NULL is returned.  Returns the river,
// owned by the cube.
Bsn_river *bsn_cube_add_river_mouth(Bsn_cube *cube, gint32 id, const Bsn_hydro *hydro);

// ---- Cells ---------------------------------------------------------------------------

// TRUE when (i, j) lies in the grid, its top is not above sea level and one
// of its four neighbours (clamped to the grid) has its top above sea level.
// Requirement "s != NULL".
gboolean is_coast_cell(const Bsn_cube *cube, gint32 i, gint32 j);
// TRUE when the column's top lies strictly above sea level; FALSE for a cell
// outside the grid or a NULL cube.
gboolean is_land_cell(const Bsn_cube *cube, gint32 i, gint32 j);
// {id / n_y, id mod n_y}; (-1, -1) for a NULL cube or one without columns.
Utl_ind_2 bsn_cube_sub(const Bsn_cube *cube, gint32 id);
// 0 <= i < n_x and 0 <= j < n_y; FALSE for NULL.
gboolean bsn_cube_is_in_domain(const Bsn_cube *cube, gint32 i, gint32 j);

// ---- Time, waves, storm, earthquake and constants ---------------------------------------
// Each returns the cube; a NULL cube changes nothing (those with the
// requirement "s" print it).

Bsn_cube *bsn_cube_adjust_age(Bsn_cube *cube, double dt);          // age += dt, years
Bsn_cube *bsn_cube_set_wave_height(Bsn_cube *cube, double value);  // m
Bsn_cube *bsn_cube_set_wave_period(Bsn_cube *cube, double value);  // s
Bsn_cube *bsn_cube_set_wave_length(Bsn_cube *cube, double value);  // m
Bsn_cube *bsn_cube_set_storm(Bsn_cube *cube, double value);
// Ground acceleration of the step's earthquake ("s").
Bsn_cube *bsn_cube_set_quake(Bsn_cube *cube, double value);
// Copies the whole constants block into the cube ("s").
Bsn_cube *set_cube_set_constants(Bsn_cube *cube, Bsn_constants constants);

#endif
