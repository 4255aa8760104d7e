// The plume's parameter file and its wrapper: the hypopycnal plume of one
// river record, run from the parameters of a key-value group "PLUME" (or
// their built-in defaults), mapped onto a square output grid centred on
// the river mouth.  This is what the plume model interface calls.
//
// The group "PLUME", every key required:
//   Bulk density                                : 1800, 1600, 1500, 1400  (kg/m^3)
//   Removal rate constant                       : 16, 8, 4, 2  (per day)
//   Coast normal                                : 90  (degrees)
//   River angle wrt coast normal                : 0  (degrees)
//   Latitude                                    : 45.5  (degrees north)
//   Ocean sediment concentration                : 0  (kg/m^3)
//   Normalized width of coastal current         : 1.0  (of the inertial length)
//   Velocity of coastal current                 : 0  (m/s)
//   Number of grid nodes within river mouth     : 9
//   Ratio of cross- to along-shore grid spacing : 2
//   Basin width                                 : 2000  (m)
//   Basin length                                : 30000  (m)
//   Cross-shore output resolution               : 100  (m)
//   Along-shore output resolution               : 100  (m)
// The two lists give one value per grain class and must be equally long.
//
// The output grids.  One Utl_dbl_grid per grain class, 2 nx by 2 ny cells
// with nx = trunc(basin_length / cross_res) and ny = trunc(basin_length /
// along_res), in a new array ended by NULL.  The first axis runs
// alongshore, its coordinates from -nx cross_res in steps of cross_res;
// the second runs offshore, from -ny along_res in steps of along_res, so
// that the mouth lies at the centre of cell (nx, ny), coordinate (0, 0),
// about which the output turns.  Values are deposition rates in metres
// per day; the land side (second index below ny) holds -1.  (The
// resolutions keep the names of the parameter file: "cross-shore" spaces
// the first axis, "along-shore" the second.)
//
// Directions are those of plume_entry.h: unturned, the river flows along
// the second axis (a shore normal of 90 degrees) and a positive current
// toward the first axis's negative side, the plume's +y; turned, a
// positive current flows toward the shore normal plus 90 degrees, as in
// the basin's grids.
//
// Texts of the failed requirements name "plume_scan" as their file.
#ifndef PLUME_SCAN_H
#define PLUME_SCAN_H

#include <glib.h>

#include <vector>

#include "bsn_hydro.h"
#include "plume.h"
#include "utl_grid.h"

// The domain "plume-error-quark".
GQuark plume_error_quark(void);
#define PLUME_ERROR plume_error_quark()

// Codes of the domain.
typedef enum {
  // the parameters fail their checks; one line per failure
  PLUME_ERROR_BAD_PARAM = 0,
  // a stand-alone input file (plume_io.h) lacks a value or holds a bad one
  PLUME_ERROR_BAD_FILE = 1,
} Plume_error;

// The record of the group "PLUME".  Freed by plume_param_destroy.
struct Plume_param {
  double coast_normal = 0;      // direction of the shore normal, degrees
  double river_angle = 0;       // river angle from the shore normal, degrees
  double latitude = 0;          // degrees north
  double ocean_conc = 0;        // background ocean concentration, kg/m^3
  double current_velocity = 0;  // alongshore current, m/s
  double current_dir = 0;       // current direction (not read; the model sets it)
  double current_width = 0;     // coastal-current width, a fraction of the inertial length
  double so = 0, sw = 0;        // river and ocean tracer values (not read)
  gint32 n_river_nodes = 0;     // grid nodes across the river mouth
  double grid_ratio = 0;        // ratio of cross- to along-shore spacing
  double basin_width = 0;       // alongshore extent of the plume grid, m
  double basin_length = 0;      // largest plume length and half size of the output grid, m
  double cross_res = 0;         // spacing of the output grids' first axis, m
  double along_res = 0;         // spacing of the output grids' second axis, m
  gint32 type = 0;              // 1 makes the plume a fjord (the model interface sets 2)
  gint32 rotate = 0;            // non-zero turns the output into the river's direction
  std::vector<double> bulk_density;  // per grain class, kg/m^3 (n_grains)
  std::vector<double> removal_rate;  // per grain class, 1/day (n_grains)
  gint32 n_grains = 0;               // length of both lists
};

// Frees the record; NULL does nothing.  Returns NULL.
Plume_param *plume_param_destroy(Plume_param *param);

// The parameters of group "PLUME" of the key-value file, or, for a NULL
// file, the defaults of the table above (four grain classes).  A new
// record (plume_param_destroy), or NULL with the error set: the key-file
// reader's own errors unchanged (a missing key, code 1, every missing key
// listed; lists of unequal length, code 0; the file's own errors), a list
// without values (PLUME_ERROR_BAD_PARAM), or the checks of
// plume_check_params.  NULL at once when an error is already set.
Plume_param *plume_scan_parameter_file(const char *file, GError **error);

// Checks the record: the latitude lies in [-90, 90] ("Latitude must be
// between -90 and 90", once per bound that fails), the output resolutions
// and the basin length are positive and give each half of the output grid
// at least one cell ("Output resolutions must be positive",
// "Basin length must be at least one output cell"), each failure a line
// "FAILED: <text>" of one PLUME_ERROR_BAD_PARAM error.  Returns the record
// when every check passes, else NULL (the record is not freed).  A
// southern latitude passes here; the model itself takes 0 to 90 only.
Plume_param *plume_check_params(Plume_param *param, GError **error);

// Fills the record with the defaults of the table above and returns its
// removal-rate array (the record keeps it).
double *set_default_params(Plume_param *param);

// Runs the plume (plume.h) for one river record with the parameters and
// maps it onto new output grids (see above), one per grain class of the
// record.  Writes the grids' first-axis length (2 nx) to *len and the
// record's grain count to *n_grains.  The caller owns the array and the
// grids: utl_grid_destroy(g, TRUE) each, then g_free the array.
//
// The plume: removal rates per day times 1.157407407407407e-5 (per
// second); the river's discharge velocity * width * depth; the shore
// normal coast_normal degrees; the latitude truncated to whole degrees, so
// that a latitude within 1 of the equator is refused like 0 unless the
// plume is straight (a current below 1e-4 times the mouth velocity) or a
// fjord (type 1).  The plume log lines and the tracer field are on.
//
// NULL, with nothing made, for a NULL river or parameter record (the
// requirements "hydro" and "p"), a record of more grain classes than the
// parameters list (the two counts on standard error), or a plume the model
// refuses (its reasons on standard error: a southern latitude, a river
// outside the checks ...).  Nothing the call makes outlives it but the
// grids.
Utl_dbl_grid **plume_wrapper(const Bsn_hydro *hydro, const Plume_param *param, gint *len,
                             gint *n_grains);

// Maps the finished plume of grid onto dest (an array of inputs' n_grains
// grids of one shape, ended by NULL): the plume grid turned a quarter
// (plume_grid_to_dbl_grid), each grain scaled to its river volume per day
// (plume_river_volume, plume_dbl_grid_scale), rebinned onto dest, its land
// half set to -1 and, when rotate is non-zero, turned by the shore normal
// rma_dir (reduced to [-pi, pi)) minus pi/2 about dest's centre cell
// (n_x / 2, n_y / 2), the land cells with it ("Rotating %f degrees" logged
// with the turn plus 90).  Returns dest.
Utl_dbl_grid **plume_output_3(const Plume_inputs *inputs, const Plume_grid *grid,
                              Utl_dbl_grid **dest, gint rotate);

// ---- Grid operations -------------------------------------------------------------------
// An array of grids is a NULL-ended array of Utl_dbl_grid pointers.

// A new array of n output grids of 2 nx by 2 ny cells of dx by dy metres,
// centred as above, every value 0; NULL when n < 1 or a size is below 1.
Utl_dbl_grid **plume_dbl_grid_new(gint n, gint nx, gint ny, double dx, double dy);

// The deposit of each of n grains of the plume grid turned a quarter, in a
// new array: ly rows by lx columns, row r at coordinate -yval[ly - 1 - r],
// column coordinates xval, deps[i][j][g] at [ly - 1 - j][i]: offshore along
// the columns, the plume's +y toward the rows' negative side.
Utl_dbl_grid **plume_grid_to_dbl_grid(const Plume_grid *grid, gint n);

// Per grid g: m := cell area * sum of its values; when m > 0 and m differs
// from target[g] by more than a relative 1e-5, the grid is multiplied by
// target[g] / m.  m < 0 prints "plume_scan : line 426 : should not be
// reached".  target holds one value per grid.  Returns grids.
Utl_dbl_grid **plume_dbl_grid_scale(Utl_dbl_grid **grids, const double *target);

// Rebins each source grid onto the destination grid at the same place of
// the array, cells without source taking 0.  Arrays of different lengths
// fail a requirement and nothing is rebinned.  Returns dest.
Utl_dbl_grid **plume_dbl_grid_rebin(Utl_dbl_grid **src, Utl_dbl_grid **dest);

// Sets every cell of every grid whose second index (from the grid's lower
// bound) is below n_y / 2 to value.  Returns grids.
Utl_dbl_grid **plume_dbl_grid_set_land(Utl_dbl_grid **grids, double value);

// Rotates every grid by angle (radians) about cell (i, j), which must lie
// in the first grid (else nothing turns); what leaves a grid is lost.
// Returns grids.
Utl_dbl_grid **plume_dbl_grid_rotate(Utl_dbl_grid **grids, gint i, gint j, double angle);

// A new array of sub-grids, all cut to the smallest box that holds every
// value above value in any of the grids; NULL when no grid holds one.
Utl_dbl_grid **plume_dbl_grid_trim(Utl_dbl_grid **grids, double value);

// Per grain the deposit volume per day, q Cs 86400 / rho (m^3/day), in a
// new array of n doubles (g_free); NULL for n < 1.
double *plume_river_volume(const Plume_river *river, const Plume_sediment *sedload, gint n);

// Logs (message level, no domain) a summary of the grids: grain count,
// rows (len), columns (of the first grid) and units; then writes grid k as
// comma-delimited text to "<prefix>-<k>.csv" until a write fails.  Returns
// the sum of the characters written.
gint plume_print_data(const char *prefix, Utl_dbl_grid **grids, gint len, gint n_grains);

#endif
