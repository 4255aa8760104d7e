// Explicit diffusion of the sea floor or of the land surface.
//
// Sediment moves from each column to its downhill neighbour in proportion
// to a diffusion coefficient and the slope of the water depth; each grain
// type moves in proportion to its own diffusion coefficient (the grain
// type's diff_coef, 0 to 1), so a type whose coefficient is 0 never moves.
// diffuse_sediment works on a profile (a cube of one row, column 0 at the
// coast); diffuse_sediment_2 on a whole grid, with one coefficient along the
// local slope direction and one across it.
//
// Without the land flag the whole profile or grid takes part, the
// coefficient decays with water depth as k exp(s d), s = ln(0.01) / skin
// (s = 0 for skin 0, so that the coefficient does not decay), so that at the
// depth skin it is 1 % of k, and it is 0 on land; moved sediment gets the
// facies 16.  With the land flag only the land part diffuses, with the
// constant coefficient k; the moved sediment gets the facies 32.
//
// Units: k in m^2/day, skin in metres, dt in days.  The step is split into
// sub-steps that keep the explicit scheme stable.
//
// Boundaries.  Where the slope carries sediment out of the profile at an
// end, what leaves is handed back; where it carries none out, the end column
// keeps pace with its neighbour: it receives a copy of what that neighbour
// received (sediment that enters from beyond the profile, so the caller
// counts it as added).  The grid version does the same at its borders in
// its own way: a source column on the border gives a copy of its top
// instead of losing it, and sediment moving out through a border leaves
// the grid.
//
// Results are thicknesses per unit area of column (m); multiply a cell's
// mass by the cube's x and y resolutions for kilograms.  Given a
// sediment_change, both versions add to it the change of the columns'
// sediment mass (kg/m^2 of column summed over the columns), weighed over
// the cells each move alters: the top it takes off and the top it lays
// sediment on.  It differs from what the result cells account for by what
// mixing cells of different compaction changes of their mass (their
// fractions mix by thickness), though no sediment leaves or enters.
//
// Choices of this simulator:
// - An end column receives its neighbour's copy only when nothing came in
//   through its inner boundary, so that no sediment is overwritten.
// - The grid version returns the same five result cells as the profile
//   version (see Diffusion_result), so that its caller can report what it
//   discarded and created.
// - A grid fill (the fill flag in diffuse_sediment_2) is not built:
//   nothing calls it, it reports "should not be reached" twice per sub-step
//   and fills nothing.  diffuse_grid, meant for it, is one explicit step.
#ifndef DIFFUSION_H
#define DIFFUSION_H

#include <glib.h>

#include "bsn_cell.h"
#include "bsn_cube.h"
#include "utl_grid.h"

// Flags, a bit set.
enum {
  // After the move, top every column of the profile up to the height an
  // explicit diffusion step predicts, with bed-load sediment.  Only the
  // bed-load type moves in the grid version.
  DIFFUSION_FILL = 1,
  // Diffuse the land only, with a constant coefficient; only the bed-load
  // type moves in the profile version (the other grains are set aside).
  DIFFUSION_LAND = 2,
  // Higher bits have no effect; 4 asks for the plain sea-floor diffusion.
};

// Indices of the result cells, a NULL-terminated array of
// DIFFUSION_N_CELLS cells.
enum Diffusion_result {
  // Profile: what left at the coast (column 0).  Grid: what left through
  // the grid's borders.
  DIFFUSION_LOST_COAST = 0,
  // Profile: what left at the seaward end.  Grid: deposits cut to the water
  // depth and grains dropped because only the bed load moves.
  DIFFUSION_LOST_SEA = 1,
  // Profile, land mode: the grains other than the bed-load type set aside.
  DIFFUSION_FINES = 2,
  // Profile: the bed-load sediment added by filling.
  DIFFUSION_FILLED = 3,
  // What the end columns (the border columns of the grid) received from
  // beyond: the copies that keep them in pace with their neighbours.
  DIFFUSION_SUPPLIED = 4,
  DIFFUSION_N_CELLS = 5,
};

// Diffuses a profile (a cube of one row; a cube of more rows fails the
// requirement "bsn_cube_is_1d(prof)" and its row 0 is diffused).  In land
// mode the columns taking part are the first run of consecutive columns
// above sea level, wherever it starts: its first column stands for the
// coast and its last for the seaward end, and the columns outside it are
// not touched; otherwise all columns.  A new NULL-terminated array of the
// result cells (caller frees, bsn_cell_array_free), or NULL, with nothing
// moved, when fewer than 3 columns take part.
Bsn_cell **diffuse_sediment(Bsn_cube *prof, int flags, double k, double skin, double dt,
                            double *sediment_change = NULL);

// Diffuses the whole grid with k_long along the local slope direction and
// k_cross across it.  The result cells as for diffuse_sediment (caller
// frees, bsn_cell_array_free); never NULL.
Bsn_cell **diffuse_sediment_2(Bsn_cube *cube, int flags, double k_long, double k_cross, double skin,
                              double dt, double *sediment_change = NULL);

// Per node, k_x = |k_cross cos a| + |k_long sin a| and
// k_y = |k_cross sin a| + |k_long cos a|, a the slope direction in radians.
// All five grids must exist and have one shape (requirements "slope_dir",
// "k_long", "k_cross", "k_x", "k_y" and "utl_grid_is_compatible(slope_dir,
// k_long)" and so on); nothing is written otherwise.
void get_diffusion_components(const Utl_dbl_grid *slope_dir, const Utl_dbl_grid *k_long,
                              const Utl_dbl_grid *k_cross, Utl_dbl_grid *k_x, Utl_dbl_grid *k_y);

// One explicit step of d/dx(k_x dz/dx) + d/dy(k_y dz/dy) over dt on the
// interior nodes of the depth grid z (the coefficients at the faces are the
// means of the two nodes), the border rows and columns copied unchanged.  A
// new grid (caller frees, utl_grid_destroy(g, TRUE)); NULL after a
// requirement for grids of different shapes.
Utl_dbl_grid *diffuse_grid(const Utl_dbl_grid *z, const Utl_dbl_grid *k_x, const Utl_dbl_grid *k_y,
                           double dt, double dx, double dy);

#endif
