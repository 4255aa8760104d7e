// The files of the ondrel turbidity current and the records built from
// them: the parameter group "ONDREL", a bathymetry table, a file of floods
// (river records), the bathymetry and deposit files it writes, the
// stand-alone bed callbacks, which erode and deposit on the bathymetry record
// itself, and ondrel_wrapper, which runs the solver (ondrel.h) on one set of
// these records.  The basin coupling (ondrel_varrow_interface.h) uses the
// record builders and the wrapper; the stand-alone tool uses all of it.
//
// Parameter file: the key-value syntax, group "ONDREL", every key required:
//     Bin spacing                                        m       dx
//     Time step                                          s       dt
//     Density of sea water                               kg/m^3  rho_sea_water
//     Density of river water                             kg/m^3  rho_river_water
//     Removal rate constant                              1/day   lambda (stored 1/s), a list
//     Fraction of flow occupied by each grain            -       flow_fraction, a list
//     Bulk density                                       kg/m^3  bulk_density, a list
//     Grain density                                      kg/m^3  grain_density, a list
//     Distance from river to start deposition            km      dep_start (stored m)
//     Fraction of each grain size in bottom sediments    -       phe_bottom, a list
//     sua, sub                                           -       erosion constants
//     Entrainment constant, Ea / Entrainment constant, Eb -      e_a, e_b
//     Coefficient of drag                                -       c_drag
//     Angle of internal friction                         degrees tan_phi (stored as tangent)
//     Kinematic viscosity of clear water                 1e-6 m^2/s  mu_water (stored m^2/s)
// The five lists hold one value per grain class and share one length,
// n_grains.
//
// Bathymetry file: the channel profile of bsn_channel.h, three numbers a
// line: position (m, increasing), bed elevation (m, negative below sea
// level), width (m).  It is resampled onto nodes every dx from the first
// position; the last position is never itself a node.
//
// Flood file: river records (bsn_hydro.h), one flood a record, in file
// order.
//
// Defaults: "ondrel_param.kvf", "ondrel_bathy.csv" and "ondrel_flood.kvf" of
// the data directory chosen at build time (utl_data_file).
//
// Written files: the bathymetry
//     # Ondrel input/output bathymetry file.
//     # Columns are :
//     #    Position (m), Water Depth (m), Width (m)
// then "%f; %f; %f\n" per node (position, elevation plus every deposit,
// width); and deposit grids appended a row a line, each value divided by
// 3000000, "%f" then "; %f" per further value.
//
// Every record returned is new and the caller's, freed by its destroy
// operation, which accepts NULL and returns NULL.
#ifndef ONDREL_IO_H
#define ONDREL_IO_H

#include <glib.h>
#include <math.h>
#include <stdio.h>

#include <vector>

#include "bsn_hydro.h"
#include "ondrel.h"
#include "utl_dbl_grid.h"

// The error domain and its codes.
GQuark ondrel_error_quark(void);  // "ondrel-error-quark"
#define ONDREL_ERROR ondrel_error_quark()
typedef enum {
  // One "FAILED: <check>" line per failed parameter check.
  ONDREL_ERROR_BAD_PARAM = 0,
  // "%s: Bathymetry resamples onto %d nodes at a spacing of %g m (2 needed)"
  // (file, node count, dx)
  ONDREL_ERROR_BATHY_NODES = 2,
  // "%s (Record %d): Flood has %d grain classes, the parameters %d" (file,
  // record from 1, the record's classes, the parameters' n_grains)
  ONDREL_ERROR_GRAIN_COUNT = 4,
} Ondrel_error;

// ---- Records --------------------------------------------------------------------

// The parameter set, converted to the stored units above.
struct Ondrel_param {
  double dx = 0;                      // m
  double dt = 0;                      // s
  double rho_sea_water = 0;           // kg/m^3
  double rho_river_water = 0;         // kg/m^3
  std::vector<double> lambda;         // removal rate, 1/s
  std::vector<double> flow_fraction;  // share of the flow
  std::vector<double> bulk_density;   // kg/m^3
  std::vector<double> grain_density;  // kg/m^3
  double dep_start = 0;               // m
  std::vector<double> phe_bottom;     // bed composition
  double sua = 0, sub = 0;
  double e_a = 0, e_b = 0;
  double c_drag = 0;
  double tan_phi = 0;                         // tangent of the internal friction angle
  double mu_water = 0;                        // m^2/s
  int n_grains = 0;                           // the length of the five lists
  double channel_width = 0, channel_len = 0;  // m; set by no key
  double phi_degrees = 0;                     // the friction angle as read, which the checks test
};

// The channel on a uniform grid.  deposit is n_grains rows of len
// thicknesses (m) per grain class, as the stand-alone callbacks record them
// (utl_alloc_2; freed with the record).
struct Ondrel_bathy_data {
  std::vector<double> x;      // positions, m
  std::vector<double> depth;  // bed elevation, m (negative below sea level)
  std::vector<double> width;  // m
  std::vector<double> slope;  // bed angle towards the next node, radians
  double **deposit = nullptr;
  int n_grains = 0;
  int len = 0;
  double dx = 0;  // m

  Ondrel_bathy_data() = default;
  ~Ondrel_bathy_data();
  Ondrel_bathy_data(const Ondrel_bathy_data &) = delete;
  Ondrel_bathy_data &operator=(const Ondrel_bathy_data &) = delete;
};

// One flood.
struct Ondrel_flood_data {
  double duration = 0;           // s
  double width = 0;              // m
  double depth = 0;              // m
  double velocity = 0;           // m/s
  double q = 0;                  // water discharge velocity x width x depth, m^3/s
  std::vector<double> fraction;  // share of each grain class in the suspended load
  double rho_flow = 0;  // flow density minus river-water density: the summed concentrations, kg/m^3
  int n_grains = 0;
};

struct Ondrel_sediment_data {
  std::vector<double> lambda;         // removal rate (1/s) divided by the share of the flow
  std::vector<double> bulk_density;   // kg/m^3
  std::vector<double> grain_density;  // kg/m^3
  std::vector<double> u_settling;     // m/s
  int n_grains = 0;
};

// The user datum of the four stand-alone callbacks: the bed they change.
struct Ondrel_phe_data {
  Ondrel_bathy_data *b = nullptr;  // not owned
  std::vector<double> phe_bottom;  // bed composition
  int n_grains = 0;
  // The node of the last position that add or remove looked up, and the
  // grid it was looked up on: the solver takes from and lays on one node
  // grain class after grain class.
  struct Last_node {
    const Ondrel_bathy_data *b = nullptr;
    double x = 0, x0 = 0, dx = 0;
    int len = 0;
    int node = -1;
  } last;
};

// ---- Parameters -----------------------------------------------------------------

// The "ONDREL" group of the file (the default file for NULL, after the
// message "Reading parameter from default file: %s"), converted and checked.
// NULL when an error is already set, with the template reader's error (a
// missing key, lists of different lengths, the file's open error) or with
// the checks' ONDREL_ERROR_BAD_PARAM.
Ondrel_param *ondrel_scan_parameter_file(const char *file, GError **error);
Ondrel_param *ondrel_destroy_param(Ondrel_param *p);

// The 18 checks on the converted values, in order, the friction angle taken
// in degrees as read; every failure becomes a "FAILED: <text>" line of one
// ONDREL_ERROR_BAD_PARAM error.  Returns param; NULL ("p") for NULL.
Ondrel_param *ondrel_check_params(Ondrel_param *param, GError **error);

// ---- Bathymetry -----------------------------------------------------------------

// The bathymetry table of the file (the default for NULL, after "Reading
// bathymetry from default file: %s") resampled with param's dx and
// n_grains.  NULL when an error is already set, for a NULL param ("p"), with
// the channel reader's error (bsn_channel_read: a file that holds no point,
// lines of other than three numbers, positions that do not increase, each
// naming the file), or with ONDREL_ERROR_BATHY_NODES.
Ondrel_bathy_data *ondrel_scan_bathy_file(const char *file, const Ondrel_param *param,
                                          GError **error);

// The number of nodes of a resampling from x_first to x_last with spacing
// dx: floor((x_last - x_first) / dx), 0 when that is not a positive count.
int ondrel_bathy_len(double x_first, double x_last, double dx);

// The record of a table of three rows (positions, elevations, widths) of n
// samples, resampled every dx from the first position (positions
// increasing): elevations and widths interpolated linearly, slope[i] =
// atan((depth[i+1] - depth[i]) / (x[i+1] - x[i])) with the last repeated,
// n_grains zeroed deposit rows.  NULL after the requirements "bathy",
// "bathy[0]", "bathy[1]", "bathy[2]", "len >= 2", "dx > 0.",
// "n_grains > 0." and "b->len > 1" (fewer than 2 nodes).
Ondrel_bathy_data *ondrel_set_bathy_data(double **bathy, int n, int n_grains, double dx);
// A zeroed record of len nodes; NULL when len < 1.
Ondrel_bathy_data *ondrel_new_bathy_data(int n_grains, int len);
// Copies x, depth, width, slope, every deposit row and dx of src into dest
// (made when NULL); dest unchanged after "d->len == s->len" or
// "d->n_grains == s->n_grains" fails.  Returns dest.
Ondrel_bathy_data *ondrel_copy_bathy_data(Ondrel_bathy_data *dest, const Ondrel_bathy_data *src);
Ondrel_bathy_data *ondrel_destroy_bathy_data(Ondrel_bathy_data *b);
// Adds the sum over grains of deposit minus erosion ([n_grains][len] each)
// to every depth but the last and recomputes the slopes.  Returns b.
Ondrel_bathy_data *ondrel_update_bathy_data(Ondrel_bathy_data *b, double **deposit,
                                            double **erosion, int n_grains);
// Every node's width becomes width.  The tangent of the spreading angle is
// accepted and not used: the channel keeps the river's width all the way
// down, which is what the basin's hyperpycnal flows are calibrated with.
Ondrel_bathy_data *ondrel_set_width(Ondrel_bathy_data *b, double width, double spreading_tan);

// ---- Floods ---------------------------------------------------------------------

// Every river record of the file (the default for NULL, after "Reading flood
// data from default file: %s") as a flood, in file order: a new
// NULL-terminated g_new array (g_free) of new records
// (ondrel_destroy_flood_data).  NULL when an error is already set, with the
// reader's error, or with ONDREL_ERROR_GRAIN_COUNT when a record's classes
// are not param's n_grains.
Ondrel_flood_data **ondrel_scan_flood_file(const char *file, const Ondrel_param *param,
                                           GError **error);
// The flood of one record: duration in seconds, width, depth, velocity,
// q = velocity width depth, rho_flow = the summed concentrations, fractions
// of the sum (all 0 when it is 0), one per class.  NULL for NULL.
Ondrel_flood_data *ondrel_set_flood_data(const Bsn_hydro *h, double rho_river_water);
// The same with the basin's grain types: n_grains = classes + 1, fraction[0]
// = 0 for the bed-load type and fraction[k + 1] the share of class k
// (bsn_hydro_type_fractions).
Ondrel_flood_data *ondrel_bsn_set_flood_data(const Bsn_hydro *h, double rho_river_water);
Ondrel_flood_data *ondrel_destroy_flood_data(Ondrel_flood_data *f);

// ---- Sediment and constants -----------------------------------------------------

// Per class lambda = removal rate (1/s) / share of the flow, u_settling from
// it (bsn_removal_rate_to_settling_velocity per day, logged as "Settling
// velocity (cm/s): %f"), and copies of the densities.  NULL for NULL.
Ondrel_sediment_data *ondrel_set_sediment_data(const Ondrel_param *param);
Ondrel_sediment_data *ondrel_destroy_sediment_data(Ondrel_sediment_data *s);

// A new constant record from param (channel width and length 0), with the
// four stand-alone callbacks sharing one Ondrel_phe_data {b, param's bed
// composition} that the record owns; b must outlive it.  No per-step
// output.  NULL for a NULL param.
Ondrel_const *ondrel_set_constant_data(const Ondrel_param *param, Ondrel_bathy_data *b);
// Frees the record, what it owns, and the per-step output file it opened.
Ondrel_const *ondrel_destroy_constant_data(Ondrel_const *c);
// Per-step output: with a file name, an id list ended by -1 and an interval
// of at least 1, the file is opened for writing (a failure to open ends the
// program) and the ids copied; otherwise no output and an interval of -1.
// Returns c; "c" is reported for NULL.
Ondrel_const *ondrel_set_constant_output_data(Ondrel_const *c, const char *file, const int *ids,
                                              int interval);

// ---- Stand-alone bed callbacks (user datum: Ondrel_phe_data) --------------------
// A position maps to node (x - x[0]) / dx truncated toward zero; one outside
// the grid is reported ("ind >= 0", "ind < len") and changes nothing.

// The bed elevation of the node (0 outside).
double ondrel_get_depth(gpointer data, double x);
// The bed composition into query->phe (a new g_new array, the caller's, when
// it has none); the volume is left as asked.
void ondrel_get_phe(gpointer data, Ondrel_phe_query *query, double x);
// Lays request->volume over the node's spacing and a width of 30000 m,
// never above sea level; the volume laid down (m^3).
double ondrel_add(gpointer data, const Ondrel_bed_request *request, double x);
// Takes request->volume from the node over its spacing and width, without
// limit; the volume asked for.
double ondrel_remove(gpointer data, const Ondrel_bed_request *request, double x);

// What the callbacks do at a node they have found, for a solver that knows
// its nodes' indices on the bed (ondrel.h): the same arithmetic, so the
// same bed and the same volumes to the bit.  No check of b, the grain class
// or the node.

// A stand-alone deposit is spread over this width (m), whatever the
// channel's.
constexpr double ONDREL_DEPOSIT_WIDTH = 30000.;

// The node of position x, (x - x[0]) / dx truncated toward zero, a node's
// own position within a millionth of a spacing counted as the node itself
// (node positions are sums of dx); -1 outside the grid.  Reports nothing.
int ondrel_bathy_node(const Ondrel_bathy_data *b, double x);

// ondrel_add of a bulk volume of class grain at node i: the volume laid
// down (m^3).
inline double ondrel_bathy_add_at(Ondrel_bathy_data *b, int grain, int i, double volume) {
  if (!(volume > 0)) return 0.;
  double t = volume / (b->dx * ONDREL_DEPOSIT_WIDTH);
  // The bed never builds above sea level.
  if (b->depth[i] + t > 0) t = -b->depth[i];
  if (t < 0) t = 0.;
  b->depth[i] += t;
  b->deposit[grain][i] += t;
  return t * b->dx * ONDREL_DEPOSIT_WIDTH;
}

// ondrel_remove of a bulk volume of class grain at node i: the volume.
inline double ondrel_bathy_remove_at(Ondrel_bathy_data *b, int grain, int i, double volume) {
  if (!(volume > 0)) return 0.;
  const double t = fabs(volume / (b->dx * b->width[i]));
  b->depth[i] -= t;
  b->deposit[grain][i] -= t;
  return volume;
}

// ---- Running and writing --------------------------------------------------------

// Runs the solver on the bathymetry, flood, sediment and constants: the
// deposit [n_grains][len] (utl_free_void_2), with its shape in *n_grains and
// *len.  NULL after the requirements of absent records, and when the
// flood's classes are not the sediment's (warning "Flood has %d grain
// classes, the sediment %d").
double **ondrel_wrapper(Ondrel_bathy_data *b, const Ondrel_flood_data *f,
                        const Ondrel_sediment_data *s, Ondrel_const *c, int *n_grains, int *len);

// Writes the bathymetry file (to standard output for NULL, which is flushed
// and left open; a file that cannot be opened ends the program): the header
// and per node the elevation plus the n deposit rows (the elevation alone
// for n <= 0 or no deposit).  Returns the characters written.
gint ondrel_write_output(const char *file, const Ondrel_bathy_data *b, double **deposit, int n);
// Appends the grid, a row a line, every value divided by 3000000; nothing
// and 0 without a file name, 0 after "deposit" for a NULL grid.  Returns the
// characters written.
gint ondrel_write_data(const char *file, const Utl_dbl_grid *deposit);
// The same lines written to an open stream (flushed after), for a file
// that another writer (the per-step output) already holds open; 0 after
// "fp" or "deposit" for a NULL stream or grid.
gint ondrel_fprint_data(FILE *fp, const Utl_dbl_grid *deposit);

// ---- Formulas that nothing uses -------------------------------------------------

// sqrt(d^3 (rho_grain / rho_water) 9.81) / mu.
double ondrel_reynolds_number(double rho_grain, double d, double rho_water, double mu);
// 0.005 m/s, after watch lines "u * 100" of the fitted settling velocity
// (cm/s) and of 0.5.
double ondrel_settling_velocity(double rho_grain, double d, double rho_water, double mu);

#endif
