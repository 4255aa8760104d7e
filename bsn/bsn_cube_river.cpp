/*
 * Changes a cube in place: its discharge and bed-load grids, its external river record, its list
 * of river trunks and its wave, storm, quake, age and constants fields. Accessors that take a
 * river first test that it is a trunk in the cube's list, while those that take a number walk the
 * list to that position. A river is placed from a hinge cell and either an angle, with the mouth
 * then searched for on the grid, or an end cell, with the angle then worked out. Trunks and
 * branches made here also get a suspended-sediment grid sized for the cube.
 */
#include "bsn_cube_river.h"

#include <cmath>
#include <cstring>

#include "bsn_column.h"
#include "bsn_cube_query.h"
#include "bsn_shore.h"
#include "utl_error.h"
#include "utl_misc.h"

namespace {

// A NULL cube counts as having no cells, so callers may index col straight after a TRUE result.
gboolean in_grid(const Bsn_cube *c, gint64 i, gint64 j) {
  return c && utl_is_in_domain(c->n_x, c->n_y, i, j);
}

// Copies one cube-sized array into a grid of utl_alloc_2, whose rows lie in
// one block.
Bsn_cube *set_grid(Bsn_cube *s, double **grid, const double *data, const char *grid_text,
                   const char *block_text) {
  if (!utl_check_requirement_text(s != NULL, "s")) return NULL;
  if (!utl_check_requirement_text(grid != NULL, grid_text)) return s;
  if (!utl_check_requirement_text(grid[0] != NULL, block_text)) return s;
  if (!utl_check_requirement_text(data != NULL, "data")) return s;
  // One copy from grid[0] fills all rows because they are contiguous. data must hold at least
  // bsn_cube_size(s) values with j running fastest: in a 3 by 4 cube data[6] lands in grid[1][2].
  memcpy(grid[0], data, sizeof(double) * static_cast<size_t>(bsn_cube_size(s)));
  return s;
}

// The external record of the cube, NULL after the requirement "s".
Bsn_hydro *external(Bsn_cube *s) {
  if (!utl_check_requirement_text(s != NULL, "s")) return NULL;
  return s->external_river;
}

// river when it is a trunk of the cube, else NULL after the requirement "r".
const Bsn_river *as_trunk(const Bsn_cube *cube, const Bsn_river *river) {
  // The list is searched by pointer, so a copy of a trunk, or a branch lower in a trunk's tree, is
  // refused even if its contents match.
  const gboolean r = cube && river && g_list_find(cube->river, river);
  return utl_check_requirement_text(r, "r") ? river : NULL;
}

// A fresh grid for every branch of the tree that has none.
void give_grids(const Bsn_cube *cube, Bsn_river *trunk) {
  // Branches that already carry a grid keep it along with its sediment, so this can be run again
  // on a tree that was only partly filled.
  Bsn_river **branches = bsn_river_branches(trunk);
  for (Bsn_river **b = branches; b && *b; b++)
    if (!bsn_river_get_susp_grid(*b))
      bsn_river_attach_susp_grid(*b, bsn_cube_create_in_suspension(cube));
  // Frees the vector alone; the branches in it still belong to the tree.
  g_free(branches);
}

}  // namespace

// ---- Discharge and bed-load grids and the external river ------------------------

Bsn_cube *bsn_cube_set_discharge(Bsn_cube *cube, const double *data) {
  // The NULL test on the cube has to come here because the argument is evaluated before set_grid
  // can check the requirement "s".
  return set_grid(cube, cube ? cube->discharge : NULL, data, "s->discharge", "s->discharge[0]");
}

Bsn_cube *bsn_cube_set_bed_load_flux(Bsn_cube *cube, const double *data) {
  return set_grid(cube, cube ? cube->bed_load_flux : NULL, data, "s->bed_load_flux",
                  "s->bed_load_flux[0]");
}

Bsn_hydro *bsn_cube_external_river(const Bsn_cube *cube) {
  return cube ? cube->external_river : NULL;
}

Bsn_cube *bsn_cube_set_external_river_bedload(Bsn_cube *cube, double value) {
  bsn_hydro_set_bedload(external(cube), value);
  return cube;
}

Bsn_cube *bsn_cube_set_external_river_width(Bsn_cube *cube, double value) {
  g_log(NULL, G_LOG_LEVEL_DEBUG, "setting width to %f", value);
  bsn_hydro_set_width(external(cube), value);
  return cube;
}

Bsn_cube *bsn_cube_set_external_river_depth(Bsn_cube *cube, double value) {
  g_log(NULL, G_LOG_LEVEL_DEBUG, "setting depth to %f", value);
  bsn_hydro_set_depth(external(cube), value);
  return cube;
}

Bsn_cube *bsn_cube_set_external_river_velocity(Bsn_cube *cube, double value) {
  g_log(NULL, G_LOG_LEVEL_DEBUG, "setting velocity to %f", value);
  bsn_hydro_set_velocity(external(cube), value);
  return cube;
}

Bsn_cube *bsn_cube_set_external_river_suspended_load(Bsn_cube *cube, double value) {
  Bsn_hydro *a = external(cube);
  // Gives the same concentration to each entry of the record, so any earlier differences between
  // entries are lost.
  for (gint k = 0; k < bsn_hydro_size(a); k++) bsn_hydro_set_nth_concentration(a, k, value);
  return cube;
}

// ---- The river list --------------------------------------------------------------

Bsn_cube *bsn_cube_set_river_list(Bsn_cube *cube, GList *list) {
  // Stores the list pointer without copying it, and does not free the list it replaces. A caller
  // that still needs the former list must fetch it first.
  if (cube) cube->river = list;
  return cube;
}

Bsn_cube *bsn_cube_split_river(Bsn_cube *cube, const char *name) {
  // An unknown name leaves the cube as it was without a message. The name is matched ignoring
  // ASCII case, and the first match in list order is used.
  Bsn_river *trunk = bsn_cube_river_by_name(cube, name);
  if (!trunk) return cube;
  Bsn_river *branch = bsn_river_longest_branch(trunk);
  // Only branches the split makes are new; a branching point keeps the
  // grids of its branches.
  if (!branch || bsn_river_has_children(branch)) return cube;
  // The split has to come first, since the left and right branches that receive the two grids are
  // its results. The branch that was split keeps the grid it had.
  bsn_river_split(branch);
  bsn_river_attach_susp_grid(bsn_river_left(branch), bsn_cube_create_in_suspension(cube));
  bsn_river_attach_susp_grid(bsn_river_right(branch), bsn_cube_create_in_suspension(cube));
  return cube;
}

Bsn_cube *bsn_cube_set_nth_river(Bsn_cube *cube, gint32 n, const Bsn_river *river) {
  const Bsn_cube *s = cube;
  if (!utl_check_requirement_text(s != NULL, "s")) return NULL;
  // The sign is tested before the cast to guint, which would turn -1 into 4294967295.
  GList *node = n >= 0 ? g_list_nth(cube->river, static_cast<guint>(n)) : NULL;
  if (!utl_check_requirement_text(node != NULL, "node")) return cube;
  Bsn_river *trunk = static_cast<Bsn_river *>(node->data);
  // The contents go into the existing trunk, so the list node and pointers held to that trunk stay
  // valid. Grids are handed out only afterwards, because the branches needing one are known once
  // the copy is done.
  bsn_river_copy(trunk, river);
  give_grids(cube, trunk);
  return cube;
}

Bsn_river *bsn_cube_nth_river(const Bsn_cube *cube, gint32 n) {
  // The caller gets a duplicate of its own; changes to it do not reach the cube, unlike changes
  // made through bsn_cube_borrow_nth_river.
  return bsn_river_dup(bsn_cube_borrow_nth_river(cube, n));
}

Bsn_river *bsn_cube_borrow_nth_river(const Bsn_cube *cube, gint32 n) {
  const Bsn_cube *s = cube;
  if (!utl_check_requirement_text(s != NULL, "s")) return NULL;
  Bsn_river *r =
      n >= 0 ? static_cast<Bsn_river *>(g_list_nth_data(s->river, static_cast<guint>(n))) : NULL;
  if (!utl_check_requirement_text(r != NULL, "r")) return NULL;
  return r;
}

// ---- Per-river accessors -------------------------------------------------------------

double bsn_cube_river_angle(const Bsn_cube *cube, const Bsn_river *river) {
  // For a river that is not a trunk of this cube the requirement "r" is reported, and the result
  // is what bsn_river_angle gives for NULL. The accessors below work the same way.
  return bsn_river_angle(as_trunk(cube, river));
}

double bsn_cube_river_bedload(const Bsn_cube *cube, const Bsn_river *river) {
  return bsn_river_bedload(as_trunk(cube, river));
}

Bsn_hydro *bsn_cube_river_hydro(const Bsn_cube *cube, const Bsn_river *river) {
  return bsn_river_hydro(as_trunk(cube, river));
}

Utl_ind_2 bsn_cube_river_mouth(const Bsn_cube *cube, const Bsn_river *river) {
  return bsn_river_mouth(as_trunk(cube, river));
}

Utl_ind_2 bsn_cube_river_hinge(const Bsn_cube *cube, const Bsn_river *river) {
  return bsn_river_hinge(as_trunk(cube, river));
}

Bsn_cube *bsn_cube_river_set_hydro(Bsn_cube *cube, Bsn_river *river, const Bsn_hydro *hydro) {
  // Only the trunk test uses the cube; the record is set on the river itself, and a river from
  // elsewhere is left untouched.
  if (as_trunk(cube, river)) bsn_river_set_hydro(river, hydro);
  return cube;
}

double bsn_cube_nth_river_angle(const Bsn_cube *cube, gint32 n) {
  return bsn_river_angle(bsn_cube_borrow_nth_river(cube, n));
}

Utl_ind_2 bsn_cube_nth_river_mouth(const Bsn_cube *cube, gint32 n) {
  return bsn_river_mouth(bsn_cube_borrow_nth_river(cube, n));
}

// ---- Placing a river on the grid --------------------------------------------------------

Bsn_river *bsn_cube_find_river_mouth(const Bsn_cube *cube, Bsn_river *river) {
  if (!cube || !river) return river;
  const Utl_ind_2 hinge = bsn_river_hinge(river);
  // The search starts from the hinge and angle stored in the river, so both must be set before
  // this call. When it finds nothing the river keeps its previous mouth.
  Utl_ind_2 *mouth = bsn_find_river_mouth(cube, &hinge, bsn_river_angle(river));
  if (mouth) bsn_river_set_mouth(river, mouth->i, mouth->j);
  g_free(mouth);
  return river;
}

Bsn_river *bsn_cube_set_river_path_ray(Bsn_river *river, const Bsn_cube *cube,
                                       const Utl_ind_2 *hinge, double angle) {
  const Bsn_cube *s = cube;
  const Bsn_river *r = river;
  if (!utl_check_requirement_text(s != NULL, "s")) return river;
  if (!utl_check_requirement_text(r != NULL, "r")) return river;
  if (!utl_check_requirement_text(hinge != NULL, "hinge_pos")) return river;
  // Hinge and angle are stored before the search because bsn_cube_find_river_mouth reads them back
  // from the river.
  bsn_river_set_hinge(river, hinge->i, hinge->j);
  bsn_river_set_angle(river, angle);
  return bsn_cube_find_river_mouth(cube, river);
}

Bsn_river *bsn_cube_set_river_path_ends(Bsn_river *river, const Bsn_cube *cube,
                                        const Utl_ind_2 *start, const Utl_ind_2 *end) {
  const Bsn_cube *s = cube;
  const Bsn_river *r = river;
  if (!utl_check_requirement_text(s != NULL, "s")) return river;
  if (!utl_check_requirement_text(r != NULL, "r")) return river;
  if (!utl_check_requirement_text(start != NULL, "start")) return river;
  if (!utl_check_requirement_text(end != NULL, "end")) return river;
  // These two checks only report: the path is set from start to end even when one of them fails.
  utl_check_requirement_text(is_coast_cell(s, end->i, end->j), "is_coast_cell(s, end[0], end[1])");
  utl_check_requirement_text(is_land_cell(s, start->i, start->j),
                             "is_land_cell(s, start[0], start[1])");
  // The index steps are scaled to metres so that the angle holds on cells that are not square.
  // With x_res 100 and y_res 50, an end one row and two columns further gives atan2(100, 100), or
  // 45 degrees, where bare indices would give about 63.
  const double angle = std::atan2(s->y_res * (end->j - start->j), s->x_res * (end->i - start->i));
  bsn_river_set_hinge(river, start->i, start->j);
  bsn_river_set_mouth(river, end->i, end->j);
  bsn_river_set_angle(river, angle);
  return river;
}

Utl_pt_2 *bsn_cube_river_mouth_position(const Bsn_cube *cube, const Bsn_river *river) {
  const Bsn_cube *s = cube;
  const Bsn_river *this_river = river;
  if (!utl_check_requirement_text(s != NULL, "s")) return NULL;
  if (!utl_check_requirement_text(this_river != NULL, "this_river")) return NULL;
  const Utl_ind_2 hinge = bsn_river_hinge(river);
  const Utl_ind_2 mouth = bsn_river_mouth(river);
  const double dx = s->x_res, dy = s->y_res;
  // Builds the outline of the mouth cell and intersects it with the line from the hinge at the
  // river's angle. Adding .5 moves from index to cell centre: row 3 with dx 100 gives 350.
  GList *cell = utl_get_rectangle_polygon((mouth.i + .5) * dx, (mouth.j + .5) * dy, dx, dy);
  GList *exits = utl_find_polygon_crossings(cell, 2, (hinge.i + .5) * dx, (hinge.j + .5) * dy,
                                            bsn_river_angle(river));
  utl_destroy_polygon(cell);
  Utl_pt_2 *pos = NULL;
  if (g_list_length(exits) == 1) {
    // The point is copied because the crossing list is destroyed below. The copy belongs to the
    // caller, who releases it with g_free.
    pos = g_new(Utl_pt_2, 1);
    *pos = *static_cast<const Utl_pt_2 *>(exits->data);
  } else {
    utl_mark_unreachable();
  }
  utl_destroy_polygon(exits);
  return pos;
}

Bsn_river *bsn_cube_add_river_mouth(Bsn_cube *cube, gint32 id, const Bsn_hydro *hydro) {
  Bsn_cube *s = cube;
  if (!utl_check_requirement_text(s != NULL, "s")) return NULL;
  if (!utl_check_requirement_text(id >= 0, "id >= 0")) return NULL;
  if (!utl_check_requirement_text(id < bsn_cube_size(s), "id < bsn_cube_size(s)")) return NULL;
  if (!utl_check_requirement_text(hydro != NULL, "hydro")) return NULL;
  const Utl_ind_2 sub = bsn_cube_sub(s, id);
  const gint32 i = sub.i, j = sub.j;
  if (!utl_check_requirement_text(bsn_cube_is_in_domain(s, i, j), "bsn_cube_is_in_domain(s, i, j)"))
    return NULL;
  if (!utl_check_requirement_text(is_shore_cell(s, i, j), "is_shore_cell(s, i, j)")) return NULL;

  // A shore cell always has an ocean 4-neighbour, so the shift exists; it
  // cancels only where water lies on opposite sides.
  const gint32 flags = bsn_cube_find_shore_edge(s, i, j);
  Utl_ind_2 *shift = bsn_shore_normal_shift(flags);
  if (!shift) return NULL;
  Utl_ind_2 d = *shift;
  g_free(shift);
  // Opposite shifts cancel, so one side is chosen in the fixed order of the tests. With water at
  // both the north and south edges the sum is (0, 0), north wins and the mouth becomes (i - 1, j).
  if (d.i == 0 && d.j == 0) {
    if (flags & S_NORTH_EDGE)
      d = utl_ind_2_create(-1, 0);
    else if (flags & S_EAST_EDGE)
      d = utl_ind_2_create(0, -1);
    else if (flags & S_SOUTH_EDGE)
      d = utl_ind_2_create(1, 0);
    else
      d = utl_ind_2_create(0, 1);
  }

  // Nothing is allocated for the river until the returns above are passed, so a refused cell
  // leaves the cube's list unchanged.
  Bsn_cell_grid *new_grid = bsn_cube_create_in_suspension(s);
  Bsn_river *new_trunk = bsn_river_new(NULL);
  utl_check_requirement(new_grid);
  utl_check_requirement(new_trunk);
  bsn_river_set_hydro(new_trunk, hydro);
  const Utl_ind_2 start = utl_ind_2_create(i, j);
  const Utl_ind_2 end = utl_ind_2_create(i + d.i, j + d.j);
  bsn_cube_set_river_path_ends(new_trunk, s, &start, &end);
  // Prepending makes the new trunk number 0 and moves the others up by one, so river numbers held
  // from before no longer match. The returned pointer is the cube's own trunk.
  s->river = g_list_prepend(s->river, new_trunk);
  bsn_river_attach_susp_grid(new_trunk, new_grid);
  return new_trunk;
}

// ---- Cells ---------------------------------------------------------------------------

gboolean is_coast_cell(const Bsn_cube *cube, gint32 i, gint32 j) {
  const Bsn_cube *s = cube;
  if (!utl_check_requirement_text(s != NULL, "s != NULL")) return FALSE;
  if (!in_grid(s, i, j)) return FALSE;
  // Heights are compared with the cube's sea level, not with the level stored in each column.
  const double z = s->sea_level;
  if (bsn_column_is_above(s->col[i][j], z)) return FALSE;
  // Neighbours beyond the grid are clamped onto its edge (the cell itself,
  // which is not above sea level).
  const gint32 i_lo = i > 0 ? i - 1 : 0;
  const gint32 i_hi = i < s->n_x - 1 ? i + 1 : s->n_x - 1;
  const gint32 j_lo = j > 0 ? j - 1 : 0;
  const gint32 j_hi = j < s->n_y - 1 ? j + 1 : s->n_y - 1;
  return bsn_column_is_above(s->col[i][j_lo], z) || bsn_column_is_above(s->col[i][j_hi], z) ||
         bsn_column_is_above(s->col[i_lo][j], z) || bsn_column_is_above(s->col[i_hi][j], z);
}

gboolean is_land_cell(const Bsn_cube *cube, gint32 i, gint32 j) {
  // The grid test must stay on the left: it keeps a NULL cube or an outside index from reaching
  // col.
  return in_grid(cube, i, j) && bsn_column_is_above(cube->col[i][j], cube->sea_level);
}

Utl_ind_2 bsn_cube_sub(const Bsn_cube *cube, gint32 id) {
  // The n_y test prevents a division by zero. With n_y 5, id 13 gives (2, 3). The id itself is not
  // range-checked: -1 gives (0, -1), so an unchecked id needs bsn_cube_is_in_domain on the result.
  if (!cube || cube->n_y < 1) return utl_ind_2_create(-1, -1);
  return utl_ind_2_create(id / cube->n_y, id % cube->n_y);
}

gboolean bsn_cube_is_in_domain(const Bsn_cube *cube, gint32 i, gint32 j) {
  return in_grid(cube, i, j);
}

// ---- Time, waves, storm, earthquake and constants ---------------------------------------

Bsn_cube *bsn_cube_adjust_age(Bsn_cube *cube, double dt) {
  if (cube) cube->age += dt;
  return cube;
}

Bsn_cube *bsn_cube_set_wave_height(Bsn_cube *cube, double value) {
  // Wave height, period and length are stored independently; setting one does not recompute the
  // others.
  if (cube) cube->wave_height = value;
  return cube;
}

Bsn_cube *bsn_cube_set_wave_period(Bsn_cube *cube, double value) {
  if (cube) cube->wave_period = value;
  return cube;
}

Bsn_cube *bsn_cube_set_wave_length(Bsn_cube *cube, double value) {
  if (cube) cube->wave_length = value;
  return cube;
}

Bsn_cube *bsn_cube_set_storm(Bsn_cube *cube, double value) {
  if (cube) cube->storm = value;
  return cube;
}

Bsn_cube *bsn_cube_set_quake(Bsn_cube *cube, double value) {
  Bsn_cube *s = cube;
  if (utl_check_requirement_text(s != NULL, "s")) s->quake = value;
  return cube;
}

Bsn_cube *set_cube_set_constants(Bsn_cube *cube, Bsn_constants constants) {
  Bsn_cube *s = cube;
  // Replaces the whole block. To change a single constant, take the copy from bsn_cube_constants,
  // edit it and pass it back here.
  if (utl_check_requirement_text(s != NULL, "s")) s->constants = constants;
  return cube;
}
