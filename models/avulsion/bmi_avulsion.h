// The avulsion component: one river, "AvulsionRiver1", that pivots about a
// hinge cell of a small basin of its own and ends in a fixed number of
// mouths, driven through the model-interface table (bmi.h) registered by
// register_bmi_avulsion under the name "avulsion", or through the older
// direct entry points BMI_AVULSION_* (exported beside it).
//
// Each step every branch takes one step of its random walk (avulsion.h)
// and finds its mouth again; the water discharge entering at the hinge is
// shared among the leaves by length, Q_k = Q (1/L_k)^p_q / sum (1/L_m)^p_q,
// and the bed load by discharge and length, B_k = (Q_k / L_k)^p_b scaled to
// sum to the bed load entering (p_q, p_b the discharge and bed-load
// exponents; L_k the distance from the hinge cell to the leaf's mouth cell,
// sqrt((di dx)^2 + (dj dy)^2)).  A mouth on the hinge cell counts as one
// cell (the smaller resolution) away, so that its leaf shares like its
// nearest neighbours instead of dividing by zero.  A run of n steps adds
// B_k / n per step to the leaf's mouth and to the sea-floor cell where it
// ends: mouth_bed_load and bed_load_grid hold the bed load averaged over
// the last run.
//
// Per-leaf arrays are indexed in the order in which bsn_river_leaves lists
// the leaves of the cube's trunk and always hold one entry per leaf: the
// number of mouths is never below the river's leaves (branches are not
// merged back), so a later initialize that asks for fewer mouths keeps the
// river's leaves and n_river_mouths reads their number.
//
// Configuration file, eight lines of numbers ("a, b" or one number): n_x,
// n_y (40, 30); dx, dy in m (1, 1); hinge i, j (20, 0); minimum and maximum
// angle in degrees (60, 120); the variance of the walk in degrees (10); the
// bed-load exponent (1); the discharge exponent (1); the number of mouths
// (9).  A missing or blank line keeps its default; a line that does not
// read, a size, resolution or mouth count not above 0, a hinge outside the
// grid or a minimum not below the maximum fails initialize (1) with the file
// and line logged.  Degrees become radians by the factor 3.14/180 (not
// pi/180): the walk's settings and the study program's files are made with
// it.  Without a file (NULL or the empty text) the defaults hold.  A second
// initialize keeps the cube (the first one's n_x, n_y, dx and dy) and
// applies the hinge and the angle limits to every branch of the river.
//
// Times are whole days; one update is one day, and update_until takes the
// whole days up to its target, one update each (bmi_update_until: a target
// more than BMI_MAX_STEPS days ahead, such as the end time of the largest
// double, fails at once).  The direct entry points clamp their targets to
// the range of an int before they count them in days.  The component's
// diagnostics ("set bathymetry") are logged at debug level in the domain
// "avulsion".
#ifndef BMI_AVULSION_H
#define BMI_AVULSION_H

#include <glib.h>

#include <vector>

#include "bmi.h"
#include "bsn_cube.h"
#include "bsn_hydro.h"
#include "utl_guard.h"

struct Avulsion_state {
  gint32 n_input_vars = 0;
  gint32 n_output_vars = 0;
  Utl_owned_strv input_var_names;   // NULL-terminated, the direct entry points' inputs
  Utl_owned_strv output_var_names;  // and outputs
  double variance = 1;              // standard deviation of one step of the walk, radians
  double angle = 0;                 // the trunk's angle after the last step, radians
  double time = 0;                  // days, whole after every run
  double time_step = 1;             // days
  double bed_load_in = 0;           // kg/s, at the hinge
  double discharge_in = 0;          // m^3/s, at the hinge; set by initialize
  gint32 n_river_mouths = 1;        // leaves of the river
  double bed_load_exponent = 5;
  double discharge_exponent = 0;  // set by initialize
  // One entry per leaf.
  std::vector<double> branch_bed_load = std::vector<double>(1);   // kg/s, last step
  std::vector<double> branch_discharge = std::vector<double>(1);  // m^3/s, last step
  std::vector<double> mouth_x = std::vector<double>(1);           // m
  std::vector<double> mouth_y = std::vector<double>(1);           // m
  std::vector<double> mouth_bed_load = std::vector<double>(1);    // kg/s, last run's mean
  std::vector<double> mouth_angle = std::vector<double>(1);       // radians, last step
  std::vector<double> angle_history;  // the trunk's angle after each step of the last run
  gint32 n_history = 0;
  Utl_owned<Bsn_cube, bsn_cube_destroy> cube;  // the basin, trunk 0 the river
  std::vector<double> elevation;      // m, one per column in column order (i n_y + j)
  std::vector<double> bed_load_grid;  // kg/s per column, last run's mean
  gint32 n_x = 0, n_y = 0;
  double dx = 1, dy = 1;  // m
  // Lent to the trunk's walk data; destroyed before the cube, whose data
  // never frees a lent generator.
  Utl_owned<GRand, g_rand_free> rand{g_rand_new_with_seed(1945)};
  guint32 seed = 1945;  // of the generator that initialize makes; 0 unseeded
};

// ---- Life cycle ----------------------------------------------------------------

// A new state with the values above (caller's, _avulsion_free).
Avulsion_state *_avulsion_alloc(void);
// Gives state the values above (dropping its cube and arrays); returns it.
Avulsion_state *avulsion_init_state(Avulsion_state *state);
// avulsion_init_state(state), or a new state (_avulsion_alloc) when NULL.
Avulsion_state *avulsion_init(Avulsion_state *state);
// Releases the state's arrays, cube, history and generator, not the state.
void avulsion_free_state(Avulsion_state *state);
// Releases all of the state and the state; NULL is accepted.  0.
int _avulsion_free(Avulsion_state *state);
// _avulsion_free when free_it is non-zero (NULL), else the state unchanged.
Avulsion_state *avulsion_finalize(Avulsion_state *state, int free_it);
// 1 when given a state, 0 otherwise / always 1; neither does anything.
int _avulsion_initialize(Avulsion_state *state);
int _avulsion_finalize(Avulsion_state *state);

// ---- Runs ------------------------------------------------------------------------

// Runs whole steps from the current time up to the day until: 1 when it
// stepped, 0 when nothing was due (or there is no basin).
int _avulsion_run_until(Avulsion_state *state, int until);
// _avulsion_run_until(state, t / time_step), the quotient clamped to an int.
int avulsion_run_until(Avulsion_state *state, double t);

// ---- Set-up --------------------------------------------------------------------
// Each does nothing for a NULL state or, where it needs one, without a cube.

// The basin: shape {n_y, n_x}, res {dy, dx}; only while there is no cube.
// The default sediment becomes the environment sediment when none is
// installed.  FALSE when a count or resolution is not above 0.
gboolean avulsion_set_grid(Avulsion_state *state, const gint32 shape[2], const double res[2]);
// The hinge of every branch := cell (i, j), given as {j, i}.
void avulsion_set_river_hinge(Avulsion_state *state, const gint32 ji[2]);
// The angle limits of every branch := limits (radians); the trunk's angle
// := their mean.
void avulsion_set_river_angle_limit(Avulsion_state *state, const double limits[2]);
// variance := v (radians), and new walk data for the trunk: a generator
// seeded with the state's seed, lent by the state.
void avulsion_set_variance(Avulsion_state *state, double v);
// The river split until it has at least n leaves, each given walk data;
// the per-leaf arrays then hold one zero per leaf.
void avulsion_set_total_river_mouths(Avulsion_state *state, gint32 n);
void avulsion_set_bed_load_exponent(Avulsion_state *state, double p);
void avulsion_set_discharge_exponent(Avulsion_state *state, double p);
void avulsion_set_bsn_flux(Avulsion_state *state, double bed_load);  // kg/s
void avulsion_set_discharge(Avulsion_state *state, double q);        // m^3/s
void avulsion_set_dx(Avulsion_state *state, double dx);
void avulsion_set_dy(Avulsion_state *state, double dy);
// The trunk's river record (a copy of hydro), width (m), depth (m),
// velocity (m/s) or bed load (kg/s).
void avulsion_set_river_hydro(Avulsion_state *state, const Bsn_hydro *hydro);
void avulsion_set_river_width(Avulsion_state *state, double w);
void avulsion_set_river_depth(Avulsion_state *state, double d);
void avulsion_set_river_velocity(Avulsion_state *state, double u);
void avulsion_set_river_bed_load_flux(Avulsion_state *state, double q);
// elevation := values (n_x n_y, column order), or minus each value, then
// the cube's base heights := elevation.
void avulsion_set_elevation(Avulsion_state *state, const double *values);
void avulsion_set_depth(Avulsion_state *state, const double *values);
// The same from an array addressed by lower index bounds and strides:
// column (i, j) is values[(lower[0] + j) stride[0] + (lower[1] + i)
// stride[1]] (the y index first, as avulsion_get_value_data describes the
// grids); negated when name is "DEPTH" (any case).
void avulsion_set_value(Avulsion_state *state, const char *name, const double *values,
                        const gint32 lower[2], const gint32 stride[2]);
// A new basin from a delimited text grid (";" or ","): n_x rows of n_y
// elevations, m, on the state's dx and dy, with a new river of one leaf
// with walk data; the state, or NULL (nothing changed) when the file cannot
// be read or holds no grid.
Avulsion_state *avulsion_set_elevation_from_file(Avulsion_state *state, const char *path);
// elevation := every column's top height.
void _avulsion_update_elevation(Avulsion_state *state);
// bed_load_grid and mouth_bed_load := 0.
void _avulsion_reset_discharge(Avulsion_state *state);

// ---- Queries -------------------------------------------------------------------

gint32 avulsion_get_nx(const Avulsion_state *state);
gint32 avulsion_get_ny(const Avulsion_state *state);
double avulsion_get_dx(const Avulsion_state *state);
double avulsion_get_dy(const Avulsion_state *state);
double avulsion_get_variance(const Avulsion_state *state);
double avulsion_get_current_time(const Avulsion_state *state);
double avulsion_get_start_time(const Avulsion_state *state);  // 0
double avulsion_get_end_time(const Avulsion_state *state);    // the largest finite double
// The trunk's angle after the last step (0 before any).
double avulsion_get_angle(const Avulsion_state *state);
// The storage of a named array (names in any case; the state's) and its
// dimensions: {n_river_mouths, 1, 1} for the per-leaf names (the mouths'
// bed load, discharge, x and y, and the angle) and {1, n_x, n_y} for the
// grids ("surface__elevation"; "surface_water__discharge" and
// "channel_outflow_end_suspended_sediment__discharge" both the bed-load
// grid).  NULL and {0, 0, 0} for other names or missing storage.
double *avulsion_get_value(Avulsion_state *state, const char *name, gint32 dimen[3]);
// The dimensions alone: {n_river_mouths, 1, 1} per leaf, {n_y, n_x, 1}
// otherwise.
void avulsion_get_value_dimen(const Avulsion_state *state, const char *name, gint32 dimen[3]);
// The storage with index bounds and strides: per leaf lower {0, 0}, upper
// {n_river_mouths - 1, 0}, stride {1, 0}; grids lower {0, 0}, upper
// {n_y - 1, n_x - 1}, stride {1, n_y}.
double *avulsion_get_value_data(Avulsion_state *state, const char *name, gint32 lower[2],
                                gint32 upper[2], gint32 stride[2]);
// {dy, dx, 1}.
void avulsion_get_value_res(const Avulsion_state *state, double res[3]);

// ---- Sharing among the leaves ----------------------------------------------------

// out_k := total x_k^p / sum_m x_m^p, k < n, into out or a new array
// (g_free) when out is NULL.  Returns out.
double *_split_discharge(const double *x, gint32 n, double *out, double p, double total);
// out_k := (a_k b_k)^p, then scaled to sum to total when the sum is above
// 0; into out or a new array (g_free).  Returns out.
double *_split_bed_load(const double *a, const double *b, gint32 n, double *out, double p,
                        double total);

// ---- Name lists ------------------------------------------------------------------

// Entries before the terminating NULL (0 for NULL).
gint32 count_null_terminated_list(const char *const *list);
// A copy (g_strfreev) with its count in *n (which may be NULL); NULL for
// NULL.
char **dup_null_terminated_list(const char *const *list, gint32 *n);
// The state's lists := copies of the component's ten inputs and twelve
// outputs.
void set_input_var_names(Avulsion_state *state);
void set_output_var_names(Avulsion_state *state);
// 1 when name is in the state's list.
int has_input_var(const Avulsion_state *state, const char *name);
int has_output_var(const Avulsion_state *state, const char *name);

// ---- The direct entry points ------------------------------------------------------
// Results 0 for success; the failures as each says.  Texts are written as
// the table writes them (BMI_MAX_TEXT bytes).

extern "C" {

// The bytes of the text buffers that callers hand in: 2048 each.
extern const int BMI_AVULSION_COMPONENT_NAME_MAX;
extern const int BMI_AVULSION_VAR_NAME_MAX;
extern const int BMI_AVULSION_UNITS_NAME_MAX;

// 0; 3 without a state, 4 when the file cannot be opened, 1 for a bad
// configuration line or a basin that cannot be made.
int BMI_AVULSION_Initialize(Avulsion_state *state, const char *path);
// _avulsion_run_until(state, (time + time_step) / time_step) and
// avulsion_run_until(state, t): 1 when they stepped, 0 when nothing was due.
int BMI_AVULSION_Update(Avulsion_state *state);
int BMI_AVULSION_Update_until(Avulsion_state *state, double t);
// _avulsion_free: 0.
int BMI_AVULSION_Finalize(Avulsion_state *state);

// "Avulsion"; 0, 1 without a buffer.
int BMI_AVULSION_Get_component_name(Avulsion_state *state, char *name);
int BMI_AVULSION_Get_start_time(Avulsion_state *state, double *time);    // 0
int BMI_AVULSION_Get_current_time(Avulsion_state *state, double *time);  // time
int BMI_AVULSION_Get_end_time(Avulsion_state *state, double *time);      // largest double
int BMI_AVULSION_Get_time_step(Avulsion_state *state, double *step);     // time_step
int BMI_AVULSION_Get_time_units(Avulsion_state *state, char *units);     // "d"
// The state's lists (after initialize); 1 without them or a buffer.
int BMI_AVULSION_Get_input_var_name_count(Avulsion_state *state, int *count);
int BMI_AVULSION_Get_output_var_name_count(Avulsion_state *state, int *count);
int BMI_AVULSION_Get_input_var_names(Avulsion_state *state, char **names);
int BMI_AVULSION_Get_output_var_names(Avulsion_state *state, char **names);

// Per name: rank 0 for the three "avulsion_model__" names and the two
// inflows, 1 for the four outflows and the angle, 2 for "surface__elevation"
// and "surface_bed_load_sediment__mass_flow_rate"; other names fail (1,
// units 1 with the empty text).
int BMI_AVULSION_Get_var_type(Avulsion_state *state, const char *name, char *type);
int BMI_AVULSION_Get_var_units(Avulsion_state *state, const char *name, char *units);
int BMI_AVULSION_Get_var_rank(Avulsion_state *state, const char *name, int *rank);
// n_x n_y, n_river_mouths or 1.
int BMI_AVULSION_Get_var_point_count(Avulsion_state *state, const char *name, int *count);
int BMI_AVULSION_Get_var_size(Avulsion_state *state, const char *name, int *size);
// 8 times the size.
int BMI_AVULSION_Get_var_nbytes(Avulsion_state *state, const char *name, int *nbytes);
// {n_y, 1} for rank 2, {1} otherwise.
int BMI_AVULSION_Get_var_stride(Avulsion_state *state, const char *name, int *stride);
// "uniform_rectilinear" for rank 2, "none" otherwise.
int BMI_AVULSION_Get_grid_type(Avulsion_state *state, const char *name, char *type);
// {n_x, n_y}, {n_river_mouths} or {1}; spacing {dx, dy} or {0}; origin
// {0, 0} or {0}.
int BMI_AVULSION_Get_grid_shape(Avulsion_state *state, const char *name, int *shape);
int BMI_AVULSION_Get_grid_spacing(Avulsion_state *state, const char *name, double *spacing);
int BMI_AVULSION_Get_grid_origin(Avulsion_state *state, const char *name, double *origin);

// The storage of one of the state's output names (5 for another name, 2
// without a destination, 1 without storage).
int BMI_AVULSION_Get_value_ptr(Avulsion_state *state, const char *name, double **ptr);
// Copies of the whole variable (size doubles), or of the elements inds[0
// .. len - 1], out of or into the storage; an index outside the variable
// fails (1) and copies nothing.  Writing "surface__elevation" sets the
// cube's base heights from it.  2 without the values, 5 (get) or 1 (set)
// for a name that is not an output or an input.
int BMI_AVULSION_Get_value(Avulsion_state *state, const char *name, double *dest);
int BMI_AVULSION_Set_value(Avulsion_state *state, const char *name, const double *src);
int BMI_AVULSION_Get_value_at_indices(Avulsion_state *state, const char *name, double *dest,
                                      const int *inds, int len);
int BMI_AVULSION_Set_value_at_indices(Avulsion_state *state, const char *name, const int *inds,
                                      int len, const double *src);
}

#endif
