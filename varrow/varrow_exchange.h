// The value exchange of a running simulation: what a coupling framework
// reads of the basin and imposes on it, by name.
//
// Per-column values are named like the sea-floor measurements of the
// sediment library (bsn_tripod.h: "DEPTH", "ELEVATION", ..., any case) and
// held one double per column in column-id order, id = i * n_y + j.
// Per-cell values are named like the cell properties (bsn_property_table.h)
// and held as the property grid of the whole cube (bsn_cube_property_subgrid:
// x column slowest, then y column, then the vertical row, each profile from
// the top of the sampled range down).  Three derived names:
//   "Erosion" (any case)  per column, the thickness now less the state's
//                         thickness snapshot (taken when the last run call
//                         started, or at set-up), 0 where the column's top
//                         lies above 0.1 m;
//   "SeaFloor<name>"      the measurement <name> with -9999 wherever the top
//                         lies above 0.1 m (varrow_get_double);
//   "Voxel<name>"         the cell property <name>.
// Prefixes are compared without regard to case.  The elevation of a column
// is its top height (base + sediment) above the datum, not above the sea.
//
// A cube of n_x = 1 is a cross-section: its per-column values have one
// dimension (n_y), its per-cell values two (n_y, n_rows).
//
// Every new array handed out comes from GLib (g_free).  A missing state,
// cube or name is a failed requirement ("state", "state->p", "name", ...):
// the readers then return NULL; the writers change nothing.
#ifndef VARROW_EXCHANGE_H
#define VARROW_EXCHANGE_H

#include <glib.h>

#include "bsn_cube.h"
#include "varrow_state.h"

// Masks of varrow_get_surface_value; both bits may be combined.
#define MASK_LAND 1   // columns whose elevation is above 0.1 m read -9999
#define MASK_OCEAN 2  // columns whose elevation is below -0.1 m read -9999

// The value of a masked column.
#define VARROW_NO_VALUE (-9999.)

// ---- Names ---------------------------------------------------------------------

// The names of the sea-floor measurements; new vector (g_strfreev).
char **varrow_get_exchange_items(void);
// The unit of a measurement name; new string (g_free), NULL for none.
char *varrow_get_exchange_item_unit(const char *name);
// The names of the cell properties; new vector (g_strfreev).
char **varrow_get_exchange_cube_items(void);

// ---- Reading -------------------------------------------------------------------

// A new per-column array of the measurement.  When shape is given, its
// first entries receive the extents of varrow_get_value_shape (n_y, or
// n_x and n_y).  NULL for an unknown measurement (requirement "m").
double *varrow_get_value(Varrow_state *state, const char *name, gint *shape);

// The caller's per-column array filled with the measurement and masked by
// mask (MASK_LAND, MASK_OCEAN or both; 0 masks nothing).  Returns values;
// NULL when state, name or values is missing or the measurement unknown.
double *varrow_get_surface_value(Varrow_state *state, const char *name, double *values, gint mask);

// The caller's array filled with the property grid of the cell property
// name (n_x * n_y * n_rows values).  Returns values; NULL as for
// varrow_get_value_cube.
double *varrow_get_sediment_value(Varrow_state *state, const char *name, double *values);

// A new array of the property grid of the cell property name; dimen[0..2]
// receive its extents from the fastest to the slowest: n_rows, n_y, n_x.
// NULL for an unknown property (requirement "p").
double *varrow_get_value_cube(Varrow_state *state, const char *name, gint *dimen);

// A new array: the property grid of a "Voxel" name (dimen as
// varrow_get_value_cube), the erosion for "Erosion", otherwise the
// measurement (dimen as the shape of varrow_get_value).  dimen may be NULL
// for the per-column values.
double *varrow_get_value_data(Varrow_state *state, const char *name, gint *dimen);

// As varrow_get_value_data, with "SeaFloor" names masked over land.
// *n_dim receives the dimensions of varrow_get_value_shape and *shape a new
// array (g_free) of three entries: the extents of varrow_get_value_shape,
// which for a "Voxel" name the extents of the property grid then replace
// (n_rows, n_y, n_x).
double *varrow_get_double(Varrow_state *state, const char *name, gint *n_dim, gint **shape);

// A new array (g_free) of the extents of the grid of a name, its length in
// *n_dim: "Voxel" names n_y, n_rows (n_x = 1) or n_x, n_y, n_rows; other
// names n_y (n_x = 1) or n_x, n_y.
gint *varrow_get_value_shape(Varrow_state *state, const char *name, gint *n_dim);
gint *varrow_get_grid_shape(Varrow_state *state, const char *name, gint *n_dim);

// A new array (g_free) of the spacings (m) that go with the extents of
// varrow_get_value_shape: y res, z res or x res, y res, z res for "Voxel"
// names; y res or x res, y res for the others.
double *varrow_get_value_spacing(Varrow_state *state, const char *name, gint *n_dim);

// The caller's three ints: -1, n_y, n_x for "Voxel" names, n_y, n_x, 1 for
// the others.  Returns dimen.
gint *varrow_get_value_dimen(Varrow_state *state, const char *name, gint *dimen);

// The caller's three doubles (m): z res, y res, x res for "Voxel" names,
// x res, y res, z res for the others.  Returns res.
double *varrow_get_value_res(Varrow_state *state, const char *name, double *res);

// The cube's external river record: its first suspended concentration
// (kg/m^3), width (m), depth (m) and velocity (m/s); 0 without a state.
double varrow_get_channel_suspended_load(Varrow_state *state);
double varrow_get_channel_width(Varrow_state *state);
double varrow_get_channel_depth(Varrow_state *state);
double varrow_get_channel_velocity(Varrow_state *state);

// Writes the measurement of every column as a brick for 3-D viewers,
// "<prefix>.bov" and "<prefix>.dat" (utl_bov_print): n_y values along the
// brick's fastest axis, n_x along the next, one layer, cells of size 1.
// TRUE on success; a missing argument is a failed requirement ("s",
// "prefix", "val_s") and FALSE.
gboolean varrow_print_surface_value(Varrow_state *state, const char *prefix, const char *name);

// ---- Writing (each per-column array holds one double per column) -----------------

// Hands vals to the writer of name, compared without regard to case:
// "Basement", "Uplift", "DepositionToElevation", "WaterDischarge" or
// "BedLoadFlux".  Any other name prints "varrow_set_double: <name>:
// Unknown value string" on standard error and changes nothing.
Varrow_state *varrow_set_double(Varrow_state *state, const char *name, const double *vals);

// Every column's base height (m) := its value.
Varrow_state *varrow_set_basement(Varrow_state *state, const double *vals);
// Every column's base height += its value, except values of -999 or less.
Varrow_state *varrow_set_uplift(Varrow_state *state, const double *vals);
// Deposits on each column its target elevation (m) less its present
// "Elevation", through varrow_set_subaerial_deposition.
Varrow_state *varrow_set_subaerial_deposition_to(Varrow_state *state, const double *vals);
// Every column receives its thickness (m) as equal amounts of every grain
// type (bsn_cube_col_deposit_equal_amounts: a negative one erodes).
Varrow_state *varrow_set_subaerial_deposition(Varrow_state *state, const double *vals);
// Deposits a bed-load cell of the environment sediment of each column's
// thickness (bsn_cube_deposit_cell).
Varrow_state *varrow_set_deposition(Varrow_state *state, const double *vals);
// The cube's water-discharge grid (m^3/s) := vals.
Varrow_state *varrow_set_discharge(Varrow_state *state, const double *vals);

// The bed load (kg/s) brought to the shore, column by column, handed to
// the rivers: the shore columns' fluxes are sorted, largest first (the
// larger id first among equals); the n largest, n the number of trunk
// rivers, are scaled so that together they carry the whole shore flux; the
// k-th trunk receives the k-th: a cell of equal amounts of every grain type,
// dt / (x res * y res) * flux / leaves * 10 thick (dt the cube's step in
// years), is added to each of its leaves, whose hinge moves to that shore
// column, and to the external river record.  Fluxes of inland and ocean
// columns are not used; nothing happens when the largest shore flux is not
// above 0.
Varrow_state *varrow_set_bed_load_flux(Varrow_state *state, const double *vals);

// The external river record's bed load (kg/s), every suspended
// concentration (kg/m^3), width (m), depth (m) and velocity (m/s) := *val.
Varrow_state *varrow_set_channel_bedload(Varrow_state *state, const double *val);
Varrow_state *varrow_set_channel_suspended_load(Varrow_state *state, const double *val);
Varrow_state *varrow_set_channel_width(Varrow_state *state, const double *val);
Varrow_state *varrow_set_channel_depth(Varrow_state *state, const double *val);
Varrow_state *varrow_set_channel_velocity(Varrow_state *state, const double *val);

// The cube's sea level (m) := *val.
Varrow_state *varrow_set_sea_level(Varrow_state *state, const double *val);

// For the name "BASEMENT" (any case) only: without ids every column's base
// height := its value; with a list of column ids ended by -1 the k-th
// listed column's base := vals[k].  Other names change nothing.  0; 1, with
// nothing changed, when a listed id lies outside the cube (requirement
// "id in cube").
gint varrow_set_val_at(Bsn_cube *cube, const char *name, const gint *ids, const double *vals);

#endif
