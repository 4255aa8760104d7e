// The plume component: the hypopycnal plume of one river mouth, given by
// its velocity, depth, width, bed load and suspended concentration, run
// through plume_wrapper (plume_scan.h) and offered as the deposition rate
// of the first grain type, driven through the model-interface table
// (bmi.h) registered by register_bmi_plume under the name "plume".
//
// The plume is run once for each set of inputs: at initialize, then at the
// first update after an input changed.  A rerun writes into the
// deposition grids of the first run (their shape is fixed by the
// parameters), so a pointer from get_value_ptr stays valid for the life of
// the component.  A plume that the model refuses (no grids) fails the
// update, and initialize with it; the grids keep what they held.
//
// Configuration file: one line of two words, the plume parameter file
// (group "PLUME") and a river-record file whose first record gives the
// inputs; without a file (NULL or the empty text) the parameters' and the
// river records' defaults.  The plume's type is 2 (not a fjord) and its
// output is not rotated.
//
// Exchange (grid 0 single values; grid 1 the deposition grid, rank 2,
// {n_x, n_y} nodes with the spacing and origin of its node coordinates):
// inputs "channel_outflow_end_water__speed" (m / s), "..._water__depth"
// (m), "..._suspended_load_sediment__volume_concentration" (kg / m^3, the
// concentration of the first grain type as the river records give it),
// "..._bed_load_sediment__mass_flow_rate" (kg / s), "..._bankfull_width"
// (m); output "sea_bottom_sediment__deposition_rate" (m / d; -1 on the
// land side).  Time runs from 0 to 1 day in steps of 1; update_until sets
// the time to its target (a steady plume takes no steps).
//
// The plume model's diagnostics in the default log domain, below warning,
// go to the debug log of the domain "plume" once the model has run
// (Bmi_model_diagnostics), or as they came when it refused the plume.
#ifndef BMI_PLUME_H
#define BMI_PLUME_H

#include <glib.h>

#include "bmi.h"
#include "bsn_hydro.h"
#include "plume_scan.h"
#include "utl_grid.h"
#include "utl_guard.h"

// Frees a NULL-ended array of grids with their data.
void plume_bmi_free_grids(Utl_dbl_grid **grids);
using Plume_grids = Utl_owned<Utl_dbl_grid *, plume_bmi_free_grids>;

struct Plume_bmi_state {
  Utl_owned<Plume_param, plume_param_destroy> params;
  Utl_owned<Bsn_hydro, bsn_hydro_destroy> river;  // the record handed to the plume
  Plume_grids deposit;  // one deposition grid per grain type, NULL-ended; none before a run
  double velocity = 0;  // m/s, at the mouth
  double width = 0;     // m
  double depth = 0;     // m
  double bedload = 0;   // kg/s
  double qs = 0;        // suspended concentration of the first grain type, kg/m^3
  gint32 up_to_date = 0;  // 1 when deposit belongs to the current inputs
  double time = 0;        // days
};

// ---- Life cycle ----------------------------------------------------------------

// A state from the configuration file (NULL or empty: the defaults), its
// plume run once and its time 0: state, or a new one when state is NULL
// (caller's, plume_finalize).  NULL when the file, the parameters or the
// river records cannot be read or the first plume fails (each logged with
// what failed); a new state is then freed.
Plume_bmi_state *plume_initialize(Plume_bmi_state *state, const char *path);
// Fills state from the two files the configuration file names / from the
// defaults: the parameters, the first river record and the five inputs.
// The state, or NULL (logged) when something cannot be read.
Plume_bmi_state *from_input_file(Plume_bmi_state *state, const char *path);
Plume_bmi_state *from_defaults(Plume_bmi_state *state);
// Runs the plume when an input changed since the last run, then time :=
// t: 0, or 1 (time unchanged) when the plume fails or t is not finite.
int plume_update_until(Plume_bmi_state *state, double t);
// plume_update_until(state, time + 1).
int plume_update(Plume_bmi_state *state);
// Frees the state and all it holds; NULL is accepted.  0.
int plume_finalize(Plume_bmi_state *state);

// ---- Inputs ----------------------------------------------------------------------
// Each setter stores the value and marks the plume for a rerun.

void plume_set_velocity(Plume_bmi_state *state, double u);   // m/s
void plume_set_width(Plume_bmi_state *state, double w);      // m
void plume_set_depth(Plume_bmi_state *state, double d);      // m
void plume_set_bedload(Plume_bmi_state *state, double q);    // kg/s
void plume_set_qs(Plume_bmi_state *state, double c);         // kg/m^3
// The fields themselves (NULL for a NULL state).
double *plume_get_velocity_ptr(Plume_bmi_state *state);
double *plume_get_width_ptr(Plume_bmi_state *state);
double *plume_get_depth_ptr(Plume_bmi_state *state);
double *plume_get_bedload_ptr(Plume_bmi_state *state);
double *plume_get_qs_ptr(Plume_bmi_state *state);

// ---- The deposit -------------------------------------------------------------------

// The first deposition grid's values (m/d, row after row), the state's;
// NULL before a run.
double *plume_get_deposition_rate_buffer(Plume_bmi_state *state);
// Of the first deposition grid: {n_x, n_y}; {x[1] - x[0], y[1] - y[0]} of
// its node coordinates (0 along an axis of one node); {x[0], y[0]}.
// FALSE, writing nothing, before a run.
gboolean plume_get_grid_shape(const Plume_bmi_state *state, int shape[2]);
gboolean plume_get_grid_spacing(const Plume_bmi_state *state, double spacing[2]);
gboolean plume_get_grid_origin(const Plume_bmi_state *state, double origin[2]);

// 0, time, 1 (days).
double plume_get_start_time(const Plume_bmi_state *state);
double plume_get_current_time(const Plume_bmi_state *state);
double plume_get_end_time(const Plume_bmi_state *state);

#endif
