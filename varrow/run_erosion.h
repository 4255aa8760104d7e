// The "erosion" process: erosion of the land along every river, handed to
// the river so that it leaves through the mouth with the step's discharge.
//
// For each leaf branch the line of columns from the river's hinge to the
// sea (a river profile, which shares its columns with the cube) is either
// diffused on land with a coefficient from the river's discharge scaled by
// the cube's storm value (DIFFUSION) or cut down to a straight graded slope
// of relief / reach down from its last land column (SLOPE).  The eroded
// sediment is added to the branch's river record.  A profile's spacing is
// the cube's in 2-D and (1, (x res + y res) / 2) in 3-D.
//
// Mass: the process reports as lost what it takes out of the columns and as
// added what it puts into them (the diffusion's fill and the copies that
// keep its ends in pace), kg.  The river gains what the columns lose, over
// the columns' own area (x res times y res of the cube): under SLOPE the
// cut; under DIFFUSION the bed load that left the land at either end and
// the finer grains set aside go to its bed load and suspended load, and the
// bed load that filled the land and kept its ends in pace comes out of its
// bed load (a river that carries less keeps none, and the rest enters the
// land from beyond).  A branch whose diffusion coefficient is not finite
// and above 0 is not eroded.
#ifndef RUN_EROSION_H
#define RUN_EROSION_H

#include <glib.h>

#include "bsn_cube.h"
#include "bsn_hydro.h"
#include "bsn_river.h"

// Methods of "method".
enum {
  EROSION_DIFFUSION = 1,
  EROSION_SLOPE = 2,
};

// What an erosion took out of and put into the cube's columns, kg.
struct Erosion_budget {
  double added = 0;
  double lost = 0;
};

// Erodes the branch's profile and hands the eroded sediment to its river
// record; the cell the record received (a volume, m^3, as the record takes
// it; caller frees), or NULL when nothing was done.  The budget (when
// given) is increased by what left and entered the columns.
Bsn_cell *erode_river_profile(Bsn_cube *cube, Bsn_river *branch, gint32 method, double slope,
                              Erosion_budget *budget = NULL);
// The DIFFUSION method on a profile whose columns each cover area m^2:
// diffuses the land and exchanges with the record what left and entered
// it.  The cell the record received (m^3; caller frees), or NULL when the
// model declines.  The budget (when given) is increased by what left and
// entered the columns, kg.
Bsn_cell *diffuse_profile(Bsn_cube *profile, Bsn_hydro *record, double area,
                          Erosion_budget *budget = NULL);
// The SLOPE method: a new cell of what was cut, its thickness times area
// (m^2, the columns' area).
Bsn_cell *erode_profile(Bsn_cube *profile, double slope, double area);
// Diffusion coefficient of a river (m^2/s) for the stream length and a
// discharge factor; kind 1 or 2.
double get_paola_diffusion(const Bsn_hydro *record, gint32 kind, double length, double factor);

// Profile shapes that the process does not use.
struct Erosion_log_constants {
  double x_0;
  double z_0;
  double a;
  double base;
  double l;
};
gpointer erosion_get_linear_constants(gpointer data);
gpointer erosion_get_exp_constants(gpointer data);
double erosion_get_linear_height(double x, double s);
double erosion_get_exp_profile(double x, double k, double h);
// {x_0, z_0, a, base, L}: a new record (g_free).
Erosion_log_constants *erosion_get_log_constants(double n, double a, double h);
double eroion_get_log_height(const Erosion_log_constants *c, double x);

#endif
