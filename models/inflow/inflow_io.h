// What the stand-alone inflow tool gives the inflow model (inflow.h): a
// parameter key file of the group "INFLOW", a bathymetry table and a flood
// file of river records; the model's records built from them, the profile
// updated with a run's deposits, and the profile written back as a table.
//
// Parameter file: the 23 labels below, every one required (a missing one is
// the key-file reader's "Missing required entry"; lists must all be as long
// as each other, one value per grain class, else its "Array length
// mismatch").  Units as written in the file and as kept in Inflow_param:
//
//   "Length of basin"                                  km -> m
//   "Bin spacing"                                      m
//   "Density of sea water", "Density of river water"   kg/m^3
//   "Removal rate constant"                            list, 1/day -> 1/s
//   "Equivalent grain diameter"                        list, um -> m
//   "Component grain diameter"                         list, um -> m
//   "Fraction of each grain in river"                  list
//   "Fraction of flow occupied by each grain"          list
//   "Bulk density", "Grain density"                    lists, kg/m^3
//   "Distance from river to start deposition"          km -> m
//   "Average grain size of bottom sediments"
//   "Average bulk density of bottom sediments"         kg/m^3
//   "Fraction of each grain size in bottom sediments"  list
//   "sua", "sub"                                       bed strength
//   "Entrainment constant, Ea", "Entrainment constant, Eb"
//   "Coefficient of drag"
//   "Angle of internal friction"                       degrees -> its tangent
//   "Kinematic viscosity of clear water"               mm^2/s -> m^2/s
//   "Flood data file"                                  a file name
//
// Bathymetry table: the channel profile of bsn_channel.h, one point a line:
// position x (m, strictly increasing), bed height (m relative to sea
// level, negative below it) and channel width (m).  It is resampled onto
// nodes every "Bin spacing" metres from its first point over "Length of
// basin"; the table must reach the last node.
//
// Flood file: river records (bsn_hydro.h), one flood each, with one
// suspended concentration per grain class of the parameters.
//
// With no file name each reader logs "Reading ... from default file: %s" at
// message level and reads inflow_param.kvf, inflow_bathy.csv or
// inflow_flood.kvf from the data directory set at build time
// (utl_data_file).
//
// Errors are raised in "inflow-error-quark" unless they come from the
// readers of key files, delimited text and river records, which pass on
// their own.  Every function with an error out-parameter returns NULL at
// once when it finds one set.
#ifndef INFLOW_IO_H
#define INFLOW_IO_H

#include <glib.h>

#include <string>
#include <vector>

#include "bsn_hydro.h"
#include "inflow.h"

GQuark inflow_error_quark(void);  // "inflow-error-quark"
#define INFLOW_ERROR inflow_error_quark()

typedef enum {
  // The failed checks of a parameter file, one "FAILED: <check>" a line.
  INFLOW_ERROR_BAD_PARAM = 0,
  // A bathymetry table that cannot make a profile: "<file>: ..." with the
  // count or value at fault.
  INFLOW_ERROR_BAD_BATHY = 1,
  // A flood record whose grain classes are not the parameters':
  // "<file>: ..." with both counts.
  INFLOW_ERROR_BAD_FLOOD = 2,
} Inflow_error;

// The group "INFLOW" after conversion (units in the head of this file).
// Every list holds n_grains values.
struct Inflow_param {
  double basin_length = 0;
  double dx = 0;
  double rho_sea_water = 0;
  double rho_river_water = 0;
  std::vector<double> lambda;
  std::vector<double> eq_diameter;
  std::vector<double> comp_diameter;
  std::vector<double> river_fraction;
  std::vector<double> flow_fraction;
  std::vector<double> bulk_density;
  std::vector<double> grain_density;
  double dep_start = 0;
  double bottom_grain_size = 0;
  double bottom_bulk_density = 0;
  std::vector<double> bottom_fraction;
  double sua = 0;
  double sub = 0;
  double e_a = 0;
  double e_b = 0;
  double c_drag = 0;
  double tan_phi = 0;
  double mu_water = 0;
  std::string flood_file;
  gint32 n_grains = 0;
};

// ---- Parameters ---------------------------------------------------------------------

// The parameters of the file (the default file for NULL): a new record
// (inflow_destroy_param), or NULL with the key-file reader's error or with
// the failed checks (INFLOW_ERROR_BAD_PARAM), in this order: "Basin length
// positive", "Spacing positive", "Spacing less than basin_length", "Not
// enough nodes" (basin length / spacing above 5), "Sea water density
// greater than river water", "River water density greater than 1000
// kg/m^3.", "Removal rates positive", "Equivalent diameters >= component
// diameters", "Fraction of flow >= 0.", "Fraction of flow <= 1.", "Bulk
// density greater than sea water", "Grain density greater than bulk
// density", "Start of deposition greater than zero", "Start of deposition
// less than basin length", "Grain size of bottom sediments greater than
// zero", "Bulk density of bottom sediments >= Density of sea water",
// "Fraction of bottom sediment >= 0.", "Fraction of bottom sediment <= 1.",
// "sua positive", "sub positive", "Ea positive", "Eb positve", "Drag
// coefficient positive", "Internal friction angle positive", "Internal
// friction angle < 90 degrees", "Viscosity of water > 0".
Inflow_param *inflow_scan_parameter_file(const char *file, GError **error);
// Frees the record; accepts NULL.
void inflow_destroy_param(Inflow_param *p);

// ---- Profile --------------------------------------------------------------------------

// The profile of the bathymetry table (the default file for NULL) resampled
// with the parameters' bin spacing and basin length: a new record
// (inflow_destroy_bathy_data), or NULL with the channel reader's error
// (bsn_channel_read: a file that holds no point, lines of other than three
// numbers, positions that do not increase, each naming the file), or with
// INFLOW_ERROR_BAD_BATHY for a table that does not reach the last node, or
// fewer than 2 nodes.
Inflow_bathy_data *inflow_scan_bathy_file(const char *file, const Inflow_param *p,
                                          GError **error);

// The profile builder: rows[0] positions (strictly increasing), rows[1]
// heights and rows[2] widths of count points, resampled onto the nodes
// x0, x0 + dx, ... (x0 = rows[0][0]), as many as the integer part of
// length / dx (so x0 + length is never a node); heights and widths are
// interpolated linearly (NaN at nodes beyond the table), slopes computed and
// the positions shifted to start at 0.  A new record
// (inflow_destroy_bathy_data); NULL after the requirement "b->len > 1" when
// fewer than 2 nodes result, or "x increasing" for positions that do not
// increase.
Inflow_bathy_data *inflow_set_bathy_data(double **rows, gint32 count, double dx, double length);

// Adds to every node's height the sum over the n_grains rows of deposit and
// erosion at that node (deposits >= 0, erosion <= 0) and recomputes the
// slopes.  Returns bathy.
Inflow_bathy_data *inflow_update_bathy_data(Inflow_bathy_data *bathy, double **deposit,
                                            double **erosion, gint32 n_grains);

// Frees the record; accepts NULL.
void inflow_destroy_bathy_data(Inflow_bathy_data *bathy);

// ---- Floods -------------------------------------------------------------------------

// One flood record per river record of the flood file (the default file for
// NULL), built with the parameters' river-water density: a new
// NULL-terminated array (inflow_destroy_flood_array), or NULL with the
// river-record reader's error, or with INFLOW_ERROR_BAD_FLOOD naming the
// file, the record and both counts when a record's concentrations are not
// one per grain class of the parameters.
Inflow_flood_data **inflow_scan_flood_file(const char *file, const Inflow_param *p,
                                           GError **error);

// The flood-record builder: the record's duration in seconds, width, depth
// and velocity, q = velocity * width * depth, its concentrations normalised
// to their sum as the fractions, rho_flow = rho + the summed concentration
// (kg/m^3) and n_grains = the number of concentrations minus one.  A new
// record (inflow_destroy_flood_data); NULL for a NULL record.
Inflow_flood_data *inflow_set_flood_data(const Bsn_hydro *record, double rho);

// Free a record, and an array with its records; both accept NULL.
void inflow_destroy_flood_data(Inflow_flood_data *flood);
void inflow_destroy_flood_array(Inflow_flood_data **floods);

// ---- Sediment, constants and the bed ------------------------------------------------------

// The grain classes of the parameters: equivalent diameters, removal rate
// over flow fraction class by class, bulk and grain densities.  A new record
// (inflow_destroy_sediment_data).
Inflow_sediment_data *inflow_set_sediment_data(const Inflow_param *p);
void inflow_destroy_sediment_data(Inflow_sediment_data *s);

// The constants of the parameters: e_a, e_b, sua, sub, c_drag, tan_phi,
// mu_water, both densities, channel width and length 0, dep_start; the bed
// callback inflow_get_phe with the parameters themselves as its data, so
// that the parameters must outlive the constants' use.
Inflow_const inflow_set_constant_data(const Inflow_param *p);

// The bed of a stand-alone run (data: the Inflow_param): the query's
// fractions become the parameters' bottom fractions; the amount (the
// query's depth) stays as asked.
void inflow_get_phe(Inflow_phe_query *query, gpointer data);

// ---- Output -----------------------------------------------------------------------------

// Writes the profile to the file (standard output for NULL, which stays
// open): "# Inflow input/output bathymetry file.\n", "# Columns are :\n",
// "#    Position (m), Water Depth (m), Width (m)\n", then one line
// "%f %f %f\n" per node: position, height plus the sum of the n rows of
// values at the node, width.  Returns the characters written; -1 after a
// warning naming the file when it cannot be opened or written.
gint inflow_write_output(const char *file, const Inflow_bathy_data *bathy, double **values,
                         gint32 n);

#endif
