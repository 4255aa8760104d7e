// Cross-shore transport of a profile during one ocean storm.
//
// The profile is a cube of one row whose columns run from the coast (column
// 0) out to sea.  The storm's deep-water wave is shoaled over the profile;
// the near-bed orbital velocity of the shoaled wave stirs the bed, and an
// energetics transport rate with an advective part (the cross-shore
// current, positive seaward) and a down-slope part moves each grain type
// between neighbouring columns, no deeper than the storm can erode.  In the
// Bruun zone, between 0.1 m of water and the storm's closure depth, the
// flux is reshaped to follow the equilibrium profile h = a (y - y_0)^0.6.
// The region moved is the shelf from 0.1 m to 100 m of water; deeper
// columns are never changed.  The time step comes from a stability
// estimate; steps of that length cover the storm, the last one shortened.
// A step whose flux would move more than 10 m of a grain type is taken as
// the fewest equal sub-steps that each move no more than that, the flux
// re-evaluated on the bed before each, as the storm cut into that many
// shorter storms of the same erosion limit would move it.
//
// Sediment enters at the coast, where the first column keeps pace with the
// second (it receives a copy of what the second received, when nothing came
// to it from the second), and at the seaward end of the shelf when nothing
// leaves there (the last column likewise keeps pace); what leaves the shelf
// seaward is lost.  Both come back as cells of thickness per unit area:
// multiply their masses by the x and y resolutions for kilograms.
//
// Water depths are those of the columns, slopes bsn_cube_y_slope (positive
// where the bed deepens seaward), positions the columns' y; the densities
// of sea water and quartz and gravity the process-wide constants.  Grain
// sizes are in metres, settling velocities as the sediment stores them, in
// m/day.  Moved sediment gets the facies 64 and the cube's age.
//
// Consistency failures (a flux that no split of a step into up to 100000
// sub-steps keeps under 10 m, such as the infinite rate of a grain that
// does not settle; a move that loses or makes sediment of a grain type; a
// step or the storm off its mass balance by more than 1 %) print their
// watch lines on standard error and come back as an error in
// "xshore-error-quark"; the sediment already moved stays moved.
// Requirement failures print their text and the call returns without
// moving anything more.
//
// Masses are kilograms of sediment (grains, bsn_cell_sediment_mass).  The
// profile is weighed once a storm; every move weighs the cells it alters
// (the slab it takes off, and the top it lays sediment on) before and
// after, and their changes make up the profile's, to the rounding of the
// sums.
#ifndef XSHORE_H
#define XSHORE_H

#include <glib.h>

// The log domain of the model's diagnostics, logged at debug level (shown
// at verbosity 6 only).
#define XSHORE_LOG_DOMAIN "xshore"

#include "bsn_cell.h"
#include "bsn_cube.h"
#include "bsn_cube_query.h"
#include "bsn_wave.h"

GQuark xshore_error_quark(void);  // "xshore-error-quark"
#define XSHORE_ERROR xshore_error_quark()

typedef enum {
  XSHORE_ERROR_TOO_THICK = 0,     // a flux no split keeps under 10 m a step
  XSHORE_ERROR_MOVE_MASS = 1,     // a move loses or makes sediment of a grain type
  XSHORE_ERROR_MASS_BALANCE = 2,  // a step or the storm off by more than 1 %
  XSHORE_ERROR_BAD_WAVE = 3,      // a wave that cannot be shoaled to a column
} Xshore_error;

// The result of one storm.  Fields not listed as set stay 0 when the call
// returns early.
struct Xshore_info {
  Bsn_cell *added = NULL;  // supplied at the ends; caller's; NULL when nothing ran
  Bsn_cell *lost = NULL;   // carried out of the shelf; caller's; NULL when nothing ran
  double bruun_a = 0;      // a of h = a (y - y_0)^m
  double bruun_m = 0;      // m, 0.6
  double bruun_y_0 = 0;    // start of the Bruun profile, m
  double bruun_y_b = 0;    // end of the Bruun profile, m
  double bruun_h_b = 0;    // water depth at its end, m
  double inner_shelf_depth = 0;  // depth that bounds the shelf moved, 100 m
  gint32 n_zones = 0;            // depth regions found, 1 or 2
  double *dt = NULL;  // n_zones time steps in days (g_free); only the first is set
  double mass_before = 0;  // sediment in the profile before the storm, kg; set with added
  double mass_after = 0;   // and after it, kg; set when all its moves were made
};

// The working record of the Bruun zone.
struct Bruun_data {
  double u;          // cross-shore current, m/s
  Bsn_wave *wave;    // the storm's deep-water wave (not owned)
  Bsn_cube *p;       // the whole profile (not owned)
  gint32 *ind;       // column indices of the Bruun zone in the profile (not owned)
  gint32 ind_len;
  double x_0, x_b;   // positions of the zone's first and last column, m
  double h_b;        // water depth at its last column, m
  double slope;      // depth slope at its last column
  double *k;         // working coefficients, one per grain type (not owned)
};

// One storm on the profile: u is the cross-shore current (m/s, positive
// seaward); along_shore_cell must be given (it is not read).  Nothing moves
// for a profile that is not 1-D or has fewer than 4 columns, a bad wave, a
// Bruun zone missing or of fewer than 4 columns.
Xshore_info xshore(Bsn_cube *profile, const Bsn_cell *along_shore_cell,
                   const Bsn_ocean_storm *storm, double u, GError **error);

// ---- Zones ----

// The two zones of a profile by water depth: [0.1, max(0.1, depth)) and
// from there on.  A new array of 3 entries (g_free, the zones with
// bsn_cube_free(z, FALSE)); an entry is NULL for a missing zone, the last
// always.  With ind_out, (*ind_out)[k] is zone k's -1-terminated index list
// (g_free each and the array), else they are freed.
Bsn_cube **get_shelf_zones(Bsn_cube *profile, gint32 ***ind_out, double depth);
// Zones between the n + 1 increasing bounds z by the depth function; the
// same ownership as get_shelf_zones with n + 1 entries.  A zone that would
// start at column 0 is missing.
Bsn_cube **get_zones(Bsn_cube *profile, const double *z, gint32 n, Bsn_cube_func depth,
                     gint32 ***ind_out);
// From start on: the first column at least z_0 deep, and those after it
// while shallower than z_1 (to the last column at the latest); nothing when
// the last column is not deeper than z_0.  Writes the -1-terminated list
// (g_new) to *ind_out and returns its length.
gint32 get_zone_indices(const Bsn_cube *profile, gint32 start, Bsn_cube_func depth, double z_0,
                        double z_1, gint32 **ind_out);

// ---- The Bruun profile ----

// h_b / (y_b - y_0)^m of a zone; NaN for none.
double get_bruun_a(const Bsn_cube *zone, double m);
// Depths a |y - y_0|^m at the positions within [y_0, y_b], NaN outside: a
// new array (g_free), or NULL when y_b <= y_0 or every depth is NaN.
double *get_bruun_profile(const double *y, gint32 len, double a, double m, double y_0, double y_b);
// Refreshes x_0, x_b, h_b and slope from the profile; nothing for fewer
// than 3 indices.
void update_bruun_zone_data(Bruun_data *data);
double get_bruun_y_0(const Bsn_cube *zone);  // first column's position - dy
double get_bruun_y_b(const Bsn_cube *zone);  // last column's position
double get_bruun_depth(double y, double y_0, double a, double m);  // a |y - y_0|^m

// ---- Waves and velocities ----

// Where H(h) / h = 0.78 for the wave shoaled to h, by bisection over
// [0.5 H, 2 H] to 0.1 m.
double get_breaking_wave_depth(const Bsn_wave *wave);
// 0.3 sqrt(g h_break) (h / h_break)^-0.75 seaward of breaking, linear in h
// shoreward of it, m/s.
double get_near_bed_velocity(const Bsn_wave *wave, double h, double h_break);
// The closure depth 2.28 He - 6.85 He^2 / (g T^2), He = 1.25 H, m.
double get_h_c(const Bsn_wave *wave);
// 3 times bsn_wave_break_depth.
double get_closure_depth(const Bsn_cube *profile, const Bsn_wave *wave);

// ---- The transport ----

// The deepest each column of the zone may be eroded to, m: its depth, plus
// 0.004 rho_w u^2 / 400 below 0.1 m of water.  A new array (g_free).
double *get_max_erosion_profile(const Bsn_cube *zone, const Bsn_wave *wave);
// The time step, days, of the zone's transport for current u.
double get_time_step(const Bsn_cube *zone, const Bsn_wave *wave, const Bruun_data *data, double u);
// Moves sediment over t_total days in steps of dt, each split into
// sub-steps where it would move more than 10 m of a grain type; supply (or
// NULL) enters at column 0.  FALSE with the error set on a consistency
// failure.
gboolean diffuse_cols(Bsn_cube *zone, const Bsn_wave *wave, const double *z, Bruun_data *data,
                      Bsn_cell *added, double u, double dt, double t_total, const Bsn_cell *supply,
                      Bsn_cell *lost, GError **error);
// The flux of every grain type across the boundary after every column,
// m/day, positive seaward: a new n_y by n table (utl_free_void_2); NULL with
// the error set when the wave cannot be shoaled.
double **get_sediment_flux(const Bsn_cube *zone, const Bsn_wave *wave, double u_c,
                           const Bruun_data *data, const Bsn_cell *supply, GError **error);
// One step of dt days of the flux; the erosion limits z.  Adds to
// *sediment_change (NULL: not wanted) the zone's change of sediment mass,
// kg, as the moves weighed it.  FALSE with the error set on a consistency
// failure, among them a flux that would move more than 10 m of a grain
// type in the step (the step is not split here).
gboolean move_sediment(Bsn_cube *zone, double **flux, const double *z, double dt,
                       const Bruun_data *data, Bsn_cell *lost, Bsn_cell *added,
                       double *sediment_change, GError **error);

// ---- The rate formulas, for a settling velocity w in m/s ----

double get_grain_size_threshold(double u, double period);  // D_t, m
double get_constant(const Bsn_wave *wave, double h, double w, double h_break);  // q
double get_diffusion_constant(const Bsn_wave *wave, double h, double w, double h_break);
double get_diffusion_flux(const Bsn_wave *wave, double h, double tan_beta, double w,
                          double h_break);
double get_advection_flux(const Bsn_wave *wave, double h, double u_c, double w, double h_break);
double get_total_flux(const Bsn_wave *wave, double h, double tan_beta, double u_c, double w,
                      double h_break);
double get_total_flux_outer_shelf(const Bsn_wave *wave, double h, double tan_beta, double u_c,
                                  double w, double h_break);
double get_total_flux_bruun_zone(double x, double tan_beta, double x_0, double k_0);
double get_erosion_depth(double u);  // 0.004 rho_w u^2 / 400, m
double near_bed_velocity_func(const Bsn_wave *wave, double h, double h_break);
double near_bed_velocity_func_mean(const Bsn_wave *wave, double h, double h_break);
double near_bed_velocity_func_komar(const Bsn_wave *wave, double h);
double near_bed_velocity_func_stokes(const Bsn_wave *wave, double h);

// ---- Operations that the model does not call ----

// Two zones by position: from the column before the river mouth to width
// metres beyond it, and the columns seaward of that; a new NULL-terminated
// array (as get_shelf_zones) without the missing ones.
Bsn_cube **get_bruun_zones(Bsn_cube *profile, double width);
// Adds the cell to every column of the NULL-terminated list.
void add_suspended_sediment(Bsn_column **columns, const Bsn_cell *cell);
// Fills every column deeper than depths[i] up to that depth with the
// fill cell's sediment (facies 128, cube age); fill_cell ends sized to the
// total filled.  Returns fill_cell.
Bsn_cell *fill_to_bruun(Bsn_cube *profile, const double *depths, Bsn_cell *fill_cell);
// Fills every column deeper than h_last ((y - y_first) / (y_last -
// y_first))^m up to it (facies 1, cube age); fill_cell ends sized to the
// total filled, which is also added to total when given.  Nothing for fewer
// than 3 columns.
void fill_to_bruun_profile(Bsn_cube *profile, Bsn_cell *fill_cell, Bsn_cell *total, double m);

#endif
