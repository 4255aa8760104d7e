// The entry points of the hypopycnal plume for the basin: the plume of one
// river mouth mapped onto the basin's grids (plume3d), or averaged across
// its width into an offshore profile (plume2d), and the plume grid record
// that a caller keeps between runs.
//
// Directions.  Angles are those of the output grids, counted from their x
// axis (rows) toward their y axis (columns): the shore normal rma_dir is
// the direction the river flows out to sea, and the plume's own y axis
// points to rma_dir + pi/2.  A positive current flows that way, a quarter
// turn from the river's direction toward the y axis from the x axis: for a
// river along +y toward -x, for a river along +x toward +y, for a river
// along -y toward +x.  A current bends the plume toward where it flows, to
// rma_dir + pi/2 when positive and rma_dir - pi/2 when negative.
//
// plume3d asks for a coastal current: a Kelvin wave at latitude 49 when the
// current is positive and at least 1e-4 times the mouth velocity, a
// deflected jet when it is negative, a straight plume when it is weaker
// than that (or below 1e-5 m/s).  The two sides thus carry different
// plumes: the Earth's rotation makes a current and its reverse no mirror
// images.  plume2d runs a straight fjord plume at latitude 45.  Both leave
// their outputs as they were when the model fails; the model's texts are
// then on standard error.
#ifndef PLUME_ENTRY_H
#define PLUME_ENTRY_H

#include <glib.h>

#include "plume.h"
#include "utl_grid.h"

// The environment the caller hands in.
struct Plume_enviro {
  double current_velocity;  // alongshore current, m/s
  double ocean_conc;        // background ocean concentration, kg/m^3
  double width;             // largest plume width, m: the plume spans +-width/2 alongshore
  gint32 ndx;               // ratio of cross- to alongshore spacing
  gint32 ndy;               // grid nodes across the river mouth
};

// The plume of river (changed as plume changes it: pass a copy) over
// n_grains classes on grid, mapped onto the caller's n_grains output grids
// by plumeout3: after it, grid k holds the deposition rate of grain k in
// m/day.  All output grids share one shape and coordinates (metres from
// the river mouth: rows along x, columns along y, the mouth at the centre
// of the middle cell); the extent of the first one's y coordinates caps
// the plume length.  1 on success, 0 when the model fails.
gint plume3d(Plume_enviro *enviro, Plume_river *river, gint n_grains, Plume_sediment *sedload,
             Utl_dbl_grid **grids, Plume_grid *grid);

// plume3d without its last turn: the deposit binned onto the cells of
// frame (its shape and coordinates, as those of plume3d's output grids)
// and scaled to the supply, into *map, as plumeout3 maps it before it
// turns.  The model reads the shore normal only to turn its output, so
// the map of a river serves it in every direction: plume_map_turn turns
// it into one.  1 on success, 0 when the model fails (map untouched).
gint plume3d_map(Plume_enviro *enviro, Plume_river *river, gint n_grains, Plume_sediment *sedload,
                 const Utl_dbl_grid *frame, Plume_grid *grid, Plume_map *map);

// Adds the map's grains (those it maps) into their grids, turned by
// rma_dir - pi/2 about the middle cell (n_x / 2, n_y / 2) of grids[0] as
// utl_dbl_grid_rotate turns a grid: every value to the cell nearest its
// turned centre, values of 1e-12 m/day and less in magnitude dropped, what
// turns off the grid lost; nothing turns for rma_dir = pi/2.  The grids
// share the shape the map was made for and must hold 0 where the turned
// map lands: plumeout3 clears them first, a caller that keeps them clears
// the box the last turn reached.  *turned (when given) becomes the box the
// turned values reach.  Allocates nothing.
void plume_map_turn(const Plume_map *map, double rma_dir, Utl_dbl_grid **grids,
                    Plume_box *turned);

// The plume as a straight fjord plume, width-averaged by plumeout2 into
// out[m][g], the deposition rate (m/day) of grain g at m * dx_out from the
// mouth, m < n_out.  1 on success, 0 when the model fails.
gint plume2d(Plume_enviro *enviro, Plume_river *river, gint n_grains, Plume_sediment *sedload,
             double **out, gint n_out, Plume_grid *grid, double dx_out);

// Maps the deposit of every grain of more than 0.001 kg/m^3 onto its output
// grid: the plume grid turned a quarter (offshore along the columns, the
// plume's +y toward -x), binned onto the output cells (0 where the plume
// does not reach), scaled so that the grid's mass per day, sum * rho *
// cell area, equals the supply q * Cs * 86400, then every output grid is
// rotated by rma_dir - pi/2 about its middle cell (n_x / 2, n_y / 2).  The
// mouth must lie at that cell's centre, coordinate (0, 0), for the plume
// to turn about the mouth: on a grid of 2n cells the coordinates start at
// -n times the cell size.  Sediment rotated off the grid is lost.  The
// other grains' grids are only rotated.  Always 0.
//
// The binning averages: output cell (p, q) takes the plume's nodes, each
// read as the bin between the midpoints to its neighbours, weighted by the
// share of the cell their bins cover along each axis; a cell within one
// node's bin takes its value.  It is one pass over the nodes under the
// output cells, with weights kept in the grid record, so that it
// allocates nothing once they have grown to the plume.  The output
// coordinates must increase.
gint plumeout3(Plume_inputs *inputs, Plume_grid *grid, Utl_dbl_grid **grids);

// The width-averaged deposit of every grain, interpolated onto m * dx_out,
// into out[m][g] when its mass over the width is positive; the mass put in
// and the mass of the profile are printed on standard error as "mass_in"
// and "mass_out".  n_grains is not read (the inputs hold the count).
// Always 0.
gint plumeout2(Plume_inputs *inputs, Plume_grid *grid, double **out, gint n_out, gint n_grains,
               double dx_out, double width);

// Frees the arrays a grid record refers to and clears the references and
// allocation sizes, so that the next plumearray allocates afresh.  A record
// made with new Plume_grid() needs nothing else.  NULL does nothing.
void plume_data_init(Plume_grid *grid);

// Frees the grid record and every array it holds.  NULL does nothing.
void destroy_plume_data(Plume_grid *grid);

#endif
