// The process runners of varrow: the init, run and destroy functions that
// the process definition table (varrow_processes.h) hands to the process
// queues, one run_<process>.cpp file each.
//
// The contract, shared by every runner:
//   init (instance, symbol table of its process-file group, error): does
//     nothing and returns FALSE when the error is already set; allocates the
//     instance's user data with bsn_process_malloc_user_data (zeroed, owned
//     by the instance); reads the required labels first, then the values;
//     takes file names inside the group's "prefix" (the input directory)
//     unless they begin with "/"; runs every range check and raises the
//     failures together as one VARROW_ERROR_BAD_PARAM error, one "FAILED: "
//     line each.  FALSE on error.
//   run (instance, cube): returns {mass added (kg), mass lost (kg), error
//     flag}, starting from all zero; does its expensive or cube-dependent
//     set-up on its first run (bsn_process_run_count 0); logs its state at
//     message level in the process's own log domain, "label : value" with
//     the colons aligned.
//   destroy (instance): frees the user data and what it owns; accepts an
//     instance without user data; TRUE.
//
// The runners whose models are not part of the program yet accept their
// group, keep no data and leave the basin as it is.
#ifndef VARROW_RUNNERS_H
#define VARROW_RUNNERS_H

#include <glib.h>
#include <stdio.h>

#include <string>

#include "bsn_column.h"
#include "bsn_cube.h"
#include "bsn_process.h"
#include "plume.h"
#include "utl_dbl_grid.h"
#include "utl_sequence.h"
#include "utl_symbol_table.h"

// run_constants.cpp
gboolean init_constants(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_constants(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_constants(Bsn_process *p);

// run_quake.cpp
gboolean init_quake(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_quake(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_quake(Bsn_process *p);
// The first-run set-up of run_quake: the generator (seeded from the run's
// generator below seed 1) and the time of the last run.
void init_quake_data(Bsn_process *p, Bsn_cube *cube);

// run_tide.cpp
gboolean init_tide(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_tide(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_tide(Bsn_process *p);

// run_sea_level.cpp
gboolean init_sea_level(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_sea_level(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_sea_level(Bsn_process *p);
// The first-run set-up of run_sea_level: the curve's time 0 is the cube's
// age.
void init_sea_level_data(Bsn_process *p, Bsn_cube *cube);
// The sea level (m) of a curve (row 0 times in years, row 1 levels) of len
// points, linearly interpolated at the time; NaN outside the curve.
double get_sea_level(double **curve, gint len, double time);

// run_storm.cpp
gboolean init_storm(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_storm(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_storm(Bsn_process *p);

// run_river.cpp
gboolean init_river(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_river(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_river(Bsn_process *p);

// run_erosion.cpp
gboolean init_erosion(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_erosion(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_erosion(Bsn_process *p);

// run_avulsion.cpp
gboolean init_avulsion(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_avulsion(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_avulsion(Bsn_process *p);
// The edges of the basin that may bound a delta plain: north the row
// i = 0, south i = n_x - 1, east the column j = 0, west j = n_y - 1.
enum : gint32 {
  BOUNDARY_NONE = 0,
  BOUNDARY_NORTH = 1,
  BOUNDARY_SOUTH = 2,
  BOUNDARY_EAST = 3,
  BOUNDARY_WEST = 4,
};
// "NORTH", "SOUTH", "EAST" or "WEST" in any case as its code; any other
// text and NULL as BOUNDARY_NONE.
gint32 boundary_from_string(const char *text);
// The angle (radians, atan2 in (-pi, pi]) from the hinge to the first shore
// cell along the edge (bsn_cube_find_shore); NaN when the edge has none or
// the code names no edge.
double constrain_angle(const Bsn_cube *cube, Utl_ind_2 hinge, gint32 boundary);
// The limits {min, max} (radians) narrowed by the boundaries {right, left}
// into result, which is returned: the angle to the right boundary's shore
// cell becomes min when above it, that to the left one max when below it,
// each taken on the turn of the limits' middle; an edge without a shore
// cell, or BOUNDARY_NONE, leaves its limit.
double *constrain_river_to_domain(const Bsn_cube *cube, Utl_ind_2 hinge, const double limits[2],
                                  const gint32 boundaries[2], double result[2]);
// The first-run set-up of run_avulsion: the generator (from the seed, or
// from the run's generator for seed 0) and fresh data on the river when the cube
// has it.  FALSE, with the error naming the label and the indices, when the
// hinge lies outside the basin.
gboolean init_avulsion_data(Bsn_process *p, Bsn_cube *cube, GError **error);

// run_new_process.cpp
gboolean init_new_process(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_new_process(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_new_process(Bsn_process *p);

// run_bedload.cpp
gboolean init_bedload(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_bedload(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_bedload(Bsn_process *p);
// The dump area in front of a river mouth, for the membership tests of the
// sample points (a, b), in cell units from the mouth cell.
struct Bed_load_domain {
  double dump_distance;  // m
  double angle;          // the river's direction, radians
  double p_x, p_y;       // the mouth position in cell units from the mouth cell
  double x_res, y_res;   // m
};
// 3-D: inside when the point lies nearer than the dump distance to the
// mouth position and strictly within +-14 degrees of the river direction
// (a sector across +-pi included).
gboolean bed_load_2d_domain(double a, double b, gpointer domain);
// 2-D: inside when a > 0 and the point lies from 0 to the dump distance
// beyond the mouth position along j.
gboolean bed_load_1d_domain(double a, double b, gpointer domain);
// Adds volume (m^3) of bed load to the river's suspended-sediment grid, an
// equal thickness on every node of grid (indexed like the suspended grid,
// from the mouth) whose value is positive, times that value.  Returns the
// mass added (kg); 0 for a volume that is not positive, a grid without
// positive nodes, and, after "should not be reached", a river without a
// suspended-sediment grid.
double deposit_in_ocean(Bsn_cube *cube, Bsn_river *river, const Utl_dbl_grid *grid, double volume);
// Spreads volume (m^3) of bed load over the land columns of the river's line
// path from its hinge, all but the last one before the mouth, each
// column's share over its own area.  Returns the mass added (kg); 0 when
// the mouth is the path's first or second column, and after the requirement
// "river_path" for a river without a path.
double deposit_in_river(Bsn_cube *cube, Bsn_river *river, double volume);

// run_plume.cpp: the plume of every river mouth.  A hyperpycnal river is
// lent to the child named by "Hyperpycnal plume model" (when there is one),
// any other river to the child named by "Hypopycnal plume model", under the
// key plume_hydro_data_quark() for the child's run.  The parent moves no
// sediment itself and reports 0 and 0; its children report what they move.
gboolean init_plume(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_plume(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_plume(Bsn_process *p);

// The user data of a "plume" instance.
struct Plume_data {
  Bsn_process *hyper_child = nullptr;  // found on the first run; may be absent
  Bsn_process *hypo_child = nullptr;
  std::string hyper_name;  // "Hyperpycnal plume model"
  std::string hypo_name;   // "Hypopycnal plume model"
};

// The quark of "plume-hydro-data-quark": the key under which "plume" lends
// a river (the cube's Bsn_river, not a copy) to its children.
GQuark plume_hydro_data_quark(void);
// The first-run look-up of the children by name, without regard to case
// or blanks (the key-value syntax drops the blanks of an unquoted value);
// TRUE.  run_plume does it itself.
gboolean init_plume_data(Bsn_process *p);
// Writes the children's names and whether each was found to the stream, one
// "label : value" line each; TRUE.
gboolean dump_plume_data(const Plume_data *data, FILE *stream);

// run_diffusion.cpp
gboolean init_diffusion(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_diffusion(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_diffusion(Bsn_process *p);

// run_xshore.cpp
gboolean init_xshore(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_xshore(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_xshore(Bsn_process *p);

// run_squall.cpp
gboolean init_squall(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_squall(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_squall(Bsn_process *p);

// run_bioturbation.cpp
gboolean bio_init(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info bio_run(Bsn_process *p, Bsn_cube *cube);
gboolean bio_destroy(Bsn_process *p);

// run_compaction.cpp: no init and no destroy
Bsn_process_info run_compaction(Bsn_process *p, Bsn_cube *cube);

// run_flow.cpp
gboolean init_flow(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_flow(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_flow(Bsn_process *p);
// The three methods on one column over the dt years to the cube age age.
// Darcy gives FALSE, and leaves the pressures, when the column's equation
// has no solution.
void run_exponential_flow(Bsn_column *col, double dt);
void run_terzaghi_flow(Bsn_column *col, double age, double dt);
gboolean run_darcy_flow(Bsn_column *col, double dt);

// run_isostasy.cpp
gboolean init_isostasy(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_isostasy(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_isostasy(Bsn_process *p);
// The first run's set-up: no deflection owed, the reference load, sea
// level and time taken from the cube as it is.
void init_isostasy_data(Bsn_process *p, Bsn_cube *cube);

// run_subsidence.cpp
gboolean init_subsidence(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_subsidence(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_subsidence(Bsn_process *p);
// The first-run set-up of run_subsidence: the time of the last run and the
// rate grids, which must hold one rate per column.  FALSE with the error
// (naming the file) when the file cannot be read.
gboolean init_subsidence_data(Bsn_process *p, Bsn_cube *cube, GError **error);
// Fills out[0 .. n-1] with the rates (m/yr) of the sequence's grids, read
// as n values each, linearly interpolated between the two records that
// enclose the time; before the first or after the last record it warns and
// takes that record's rates.  Returns out.
double *get_tectonics(const Utl_sequence *rates, double time, gint64 n, double *out);

// run_data_dump.cpp
gboolean init_data_dump(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_data_dump(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_data_dump(Bsn_process *p);

// run_failure.cpp
gboolean init_failure(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_failure(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_failure(Bsn_process *p);
// The key under which "failure" lends the sediment it cut out (a
// one-dimensional cube it owns) to the child that moves it, for one run:
// the quark of "failure-profile-data-quark".
GQuark failure_profile_data_quark(void);
// Logs the tsunami that a failed one-dimensional cube could raise, at
// message level under "failure"; with no failed cube (NULL, a step without
// failure) every value is -999, and a cube that is not one-dimensional also
// fails the requirement "bsn_cube_is_1d(fail)".  Returns 0.
gint get_tsunami_parameters(const Bsn_cube *fail);

// run_met_station.cpp
gboolean init_met_station(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_met_station(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_met_station(Bsn_process *p);
// The first-run set-up of run_met_station: the station file's writer, its
// station count and the positions of the listed stations.  Ends the run
// when the file cannot be opened or a station lies outside the basin.
void init_met_station_data(Bsn_process *p, Bsn_cube *cube);

// run_bbl.cpp
gboolean init_bbl(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_bbl(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_bbl(Bsn_process *p);

// run_cpr.cpp
gboolean init_cpr(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_cpr(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_cpr(Bsn_process *p);
// The first-run set-up of run_cpr: the list of checkpoint names.
void init_cpr_data(Bsn_process *p, Bsn_cube *cube);

// run_plume_hypo.cpp: the hypopycnal plume of the river that "plume" lends;
// its deposit goes into the river's suspended-sediment grid, which "bbl"
// rains onto the columns later in the step.  Reports as added the river's
// suspended supply over the step (flux times the step) and as lost what of
// it did not reach suspension (a failed plume, a thin grain, sediment
// turned off the grid).
gboolean init_plume_hypo(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_plume_hypo(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_plume_hypo(Bsn_process *p);
// TRUE when the n concentrations, discharge, velocity, width, depth, shore
// normal and angle of a and b are equal.
gboolean compare_river(const Plume_river *a, const Plume_river *b, gint n);
// Copies the n concentrations (into dest's own array) and the other fields
// of src into dest; returns dest.
Plume_river *copy_river(Plume_river *dest, const Plume_river *src, gint n);

// run_debris_flow.cpp
gboolean init_debris_flow(Bsn_process *p, Utl_symbol_table *t, GError **error);
Bsn_process_info run_debris_flow(Bsn_process *p, Bsn_cube *cube);
gboolean destroy_debris_flow(Bsn_process *p);
// A "debris flow" instance's parameters as a byte stream (varrow_stream.h),
// followed by the image of a cube (bsn_cube_write): dump_ writes them, FALSE
// when the instance has no user data or a write fails; load_ reads them back
// into the instance's user data (made when it has none) and a new cube in
// *cube (the caller's), FALSE when the stream holds no such record.
gboolean dump_debris_flow_data(const Bsn_process *p, const Bsn_cube *cube, FILE *fp);
gboolean load_debris_flow_data(Bsn_process *p, Bsn_cube **cube, FILE *fp);

// run_slump.cpp: no init and no destroy
Bsn_process_info run_slump(Bsn_process *p, Bsn_cube *cube);

// The three gravity-flow children of "plume" and "failure" share one set-up
// (run_inflow.cpp): "turbidity current" runs the inflow model on sediment
// that a slope failure released, "inflow" and "ondrel" run a hyperpycnal
// river as the inflow or the ondrel model.  init_inflow is named after
// what it sets up, the gravity flow's parameters and state, which all three
// share; it is the init of every one of them.
gboolean init_inflow(Bsn_process *p, Utl_symbol_table *t, GError **error);
gboolean destroy_inflow(Bsn_process *p);
Bsn_process_info run_turbidity_inflow(Bsn_process *p, Bsn_cube *cube);
Bsn_process_info run_plume_hyper_inflow(Bsn_process *p, Bsn_cube *cube);
Bsn_process_info run_plume_hyper_ondrel(Bsn_process *p, Bsn_cube *cube);
// The turbidity current of failed sediment run as the ondrel model (no
// process runs it): as run_turbidity_inflow, reporting what ondrel laid
// down as added.
Bsn_process_info run_turbidity_ondrel(Bsn_process *p, Bsn_cube *cube);

// The user data of the three: the labels "sua", "sub", "entrainment
// constant, ea", "entrainment constant, eb", "drag coefficient", "internal
// friction angle" (degrees, kept as its tangent), "width of channel" (m)
// and "length of channel" (km, kept in m), all required, and two fixed
// values.
struct Inflow_process_data {
  double sua = 0;
  double sub = 0;
  double e_a = 0;
  double e_b = 0;
  double c_drag = 0;
  double tan_phi = 0;
  double mu_water = 0;        // 1.3e-6 m^2/s
  double rho_sea_water = 0;   // 1028 kg/m^3
  double channel_width = 0;   // m
  double channel_length = 0;  // m
  gpointer spare = nullptr;
};

// The user data's ten numbers (varrow_stream.h), then the cube's image
// (bsn_image.h): FALSE when the instance has no user data, there is no
// cube or a write fails.  load_ reads them back, the numbers into the
// instance's user data (made when it has none), and returns the cube (the
// caller's, bsn_cube_destroy); NULL when the stream holds no such record.
gboolean dump_inflow_data(const Bsn_process *p, const Bsn_cube *cube, FILE *fp);
Bsn_cube *load_inflow_data(Bsn_process *p, FILE *fp);

// The user data of these runners as a byte stream (varrow_stream.h):
// dump_ writes the instance's user data, FALSE when it has none or a write
// fails; load_ reads it back into the instance's user data (made when it
// has none), FALSE when the stream holds no such record.  Open files and
// generators are not part of the stream: the next run makes them anew.
gboolean dump_sea_level_data(const Bsn_process *p, FILE *fp);
gboolean load_sea_level_data(Bsn_process *p, FILE *fp);
gboolean dump_river_data(const Bsn_process *p, FILE *fp);
gboolean load_river_data(Bsn_process *p, FILE *fp);
gboolean dump_subsidence_data(const Bsn_process *p, FILE *fp);
gboolean load_subsidence_data(Bsn_process *p, FILE *fp);
gboolean dump_data_dump_data(const Bsn_process *p, FILE *fp);
gboolean load_data_dump_data(Bsn_process *p, FILE *fp);
gboolean dump_measuring_station_data(const Bsn_process *p, FILE *fp);
gboolean load_measuring_station_data(Bsn_process *p, FILE *fp);
gboolean dump_cpr_data(const Bsn_process *p, FILE *fp);
gboolean load_cpr_data(Bsn_process *p, FILE *fp);
gboolean dump_flow_data(const Bsn_process *p, FILE *fp);
gboolean load_flow_data(Bsn_process *p, FILE *fp);
gboolean dump_isostasy_data(const Bsn_process *p, FILE *fp);
gboolean load_isostasy_data(Bsn_process *p, FILE *fp);

// The slope-failure profile of a cross-section (the failure model's).
struct Fail_profile;

// The user data of a "failure" instance.  The five doubles from
// consolidation to rho_sea_water are the constants of the failure profile.
struct Failure_data {
  double clay_fraction;          // clay fraction (0..1) from which failed sediment flows as debris
  double consolidation;          // coefficient of consolidation
  double cohesion;               // cohesion of the sediment
  double friction_angle;         // apparent Coulomb friction angle, radians
  double gravity;                // m/s^2, at init
  double rho_sea_water;          // kg/m^3, at init
  Bsn_process *turbidity_child;  // run when the failed sediment flows as a turbidity current
  Bsn_process *debris_child;     // ... as a debris flow
  Bsn_process *slump_child;      // ... as a slump
  gpointer spare;
  Fail_profile *profile;  // owned
};

#endif
