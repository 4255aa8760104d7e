// The inflow model (inflow.h) on the basin cube: one flood run down a
// cross-section (a cube of one row, columns along y) from a start column to
// the sea.
//
// The profile is built from the columns start .. n-1: their y positions,
// their bed heights (minus the water depth) and their channel widths,
// resampled every dx metres from the start column's position up to the
// last-but-one column, so the last column never receives anything.  The
// grain classes are the environment sediment's grain types, the bed-load
// type 0 included: a river record's class k is grain type k + 1
// (bsn_hydro_class_to_type), grain type 0 carries no suspended load.  Equivalent
// diameters are 0.0398 d^0.6 of the grain size d (m), removal rates per
// second, the grain density 2650 kg/m^3 for every type and the deposits'
// bulk density the type's dry density (bsn_type_rho_dry, kg of grains per
// m^3 of fresh deposit).
//
// Mass is counted in kilograms of grains, as the basin counts it.  The
// march carries volumes of grains at its grain density; the river's flood
// enters it at the bulk density of water carrying the record's load of
// such grains, so that the march carries the record's load.  A node's
// deposit is a thickness of fresh deposit whose grains are what the flow
// let fall; its erosion a thickness of grains, which the column gives up as
// that mass of grains from its top.  What the columns gain and lose is
// what the march put down and took up.
//
// The flood runs in chunks of one day (the last one shorter), each a march
// of the whole flood over its chunk's duration: after each chunk the
// eroded sediment is taken off the columns and the deposit laid on them as
// new cells (facies 8, the cube's age), and the profile is rebuilt from the
// changed cube.  Per cube column, what the nodes inside it moved is spread
// over the column's area: thickness * channel width * node spacing /
// (x_res * y_res).  Results that are not finite numbers, and deposits below
// zero, are dropped with a warning and never reach a cell.
//
// The bed callback samples the top of a column without taking it: the
// erosion the march reports is removed once, after its chunk.
#ifndef INFLOW_VARROW_INTERFACE_H
#define INFLOW_VARROW_INTERFACE_H

#include <glib.h>

#include <vector>

#include "bsn_cell.h"
#include "bsn_cube.h"
#include "bsn_hydro.h"
#include "inflow.h"

// The data of the cube's bed callback bsn_get_phe for one run: the cube,
// the start column of the profile (whose positions count from it), the dry
// densities of the grain types (kg of grains per m^3 of fresh deposit), the
// march's grain densities (kg/m^3, 2650 for every type) and a cell the
// callback samples the bed into (owned).
struct Inflow_cube_bed {
  Bsn_cube *cube = nullptr;
  gint32 start = 0;
  std::vector<double> rho_dry;
  std::vector<double> grain_density;
  Bsn_cell *top = nullptr;

  Inflow_cube_bed(Bsn_cube *cube, gint32 start);
  ~Inflow_cube_bed();
  Inflow_cube_bed(const Inflow_cube_bed &) = delete;
  Inflow_cube_bed &operator=(const Inflow_cube_bed &) = delete;
};

// What a run moved, kg: the cells laid on the columns and what was taken
// off them, and the chunks whose march ran and was applied to the cube.
// What the flood carried and the cube did not keep (deposited less eroded)
// left the section: it ran off the profile's seaward end, or was still in
// suspension when the flood ended.
struct Inflow_mass {
  double deposited = 0;
  double eroded = 0;
  gint32 chunks = 0;
};

// Runs the flood (a river record, duration in days) from column start with
// node spacing dx (m).  The constants are the caller's and are not changed:
// the run uses a copy with the cube's bed callback.  TRUE with nothing done
// for a NULL cube, flood or c; otherwise the result of the last chunk's
// march.  FALSE, with the cube unchanged and a warning, when the run cannot
// be made: a start outside the cube (requirements "ind_start >= 0",
// "ind_start < bsn_cube_size(p)"), a profile of fewer than 2 nodes (a start
// near the seaward end), a flood whose duration is not finite and positive,
// or a flood whose classes are not the environment sediment's suspended
// types.  Logs "i_start is %d" and "p->size is %d" at the start, "* i_start
// is %d" and "* p->size is %d" after every chunk, at debug level in
// INFLOW_LOG_DOMAIN.
gboolean bsn_inflow(Bsn_cube *cube, const Bsn_hydro *flood, gint32 start, const Inflow_const *c,
                    double dx);
// The same, adding what the run moved to *mass (when given).
gboolean bsn_inflow_with_mass(Bsn_cube *cube, const Bsn_hydro *flood, gint32 start,
                              const Inflow_const *c, double dx, Inflow_mass *mass);

// The bed callback (data: an Inflow_cube_bed).  With a depth e > 0 asked
// for at position x: the column start + the integer part of x / y_res
// (limited to the cube) is sampled c = e dx / y_res deep, at most its
// thickness; the amount (the depth answered) is the sample's grains as the
// march's thickness of grains, sum_k c_0 f_k rho_dry_k / 2650 with c_0 the
// sample's uncompacted thickness and f_k its fractions, and the fractions
// answered are the types' shares of those grains.  Otherwise fractions and
// amount are 0.  The column is not changed.
void bsn_get_phe(Inflow_phe_query *query, gpointer data);

// A flood carrying the sediment of a cell spread over area m^2 (a failed
// mass gathered into one cell): width 1000 m, depth 6 m, velocity 1 m/s, no
// bed load, the concentration of class k 0.01 times the cell's fraction of
// grain type k + 1, and the duration that carries the cell's whole mass
// (bsn_cell_sediment_mass * area) at the record's suspended flux: mass / Q_s, in
// days.  Logs "volume of sediment is %f" (the grain volume size_0 * area *
// density / 2650, m^3), "suspended flux is %f", "days per second is %f" and
// "number of days is %f" at debug level in INFLOW_LOG_DOMAIN.  A cell of bed
// load alone has no suspended flux: its record has no finite duration, for
// the caller to refuse.  A new record (bsn_hydro_destroy); NULL for a NULL
// cell.
Bsn_hydro *inflow_flood_from_cell(const Bsn_cell *cell, double area);

// The channel width of every column of the cube (a new g_new array of
// bsn_cube_size doubles, g_free): 1000 m, and seaward of start the width
// widens by y_res tan 14 degrees per column while that stays below x_res,
// starting again from 1000 m at a column where it would not.  NULL for a
// NULL cube.
double *inflow_set_width_from_cube(const Bsn_cube *cube, gint32 start);

// The grain classes of the environment sediment (see the head of this
// file): a new record (inflow_destroy_sediment_data); NULL without an
// environment sediment.
Inflow_sediment_data *inflow_set_sediment_data_from_env(void);

// 0.0398 d^0.6, d in m.
double inflow_get_equivalent_diameter(double d);

#endif
