// Slope stability of a cross-section: the failure profile, trial circles,
// the failure line, the slices of a trial surface and the cut of the
// sediment above it.
//
// The profile holds one record per column of a one-dimensional cube (its
// columns in index order, index 0 landward) and a table of factors of
// safety per trial surface.  A trial surface (row, len) starts at column row
// and covers the len columns row .. row+len-1; its circle passes through
// the tops of both end columns with its lowest point under the downslope
// end.  Heights are sea-floor heights: base plus sediment thickness, m
// above datum; dy is the cube's column spacing and g the process-wide
// gravity.
//
// Column records.  Node k of a column stands at the top of cell i_bot + k,
// i_bot being the cell that holds the column's failure-line height z_f: at
// the base plus the thicknesses of every cell up to and including that cell
// (never below z_f).  Node heights rise with k and the last node is the
// column top.  A node carries what a surface passing through its cell
// meets: the friction angle (radians) and the load-dependent cohesion (Pa),
// both thickness-weighted over the cells from the node's cell to the top,
// the excess pore pressure of its cell over the column's hydrostatic water
// pressure (Pa) and the buoyant weight of the sediment above the node,
// (top - height) * g * (rho - rho_w) (Pa, rho the mean density of that
// sediment).
//
// Stored factors of safety, fos[len] of a surface's start column:
//   999   not computed since the column was re-initialised,
//   -1    no valid value (a new record, or invalidated by an update),
//   >= 0  a computed factor of safety,
//   <= -2 ignored (fail_set_failure_surface_ignore).
// A surface is invalidated when any of its own columns was rebuilt, so
// every value >= 0 that an update or an examination reads was computed on
// the present state of the surface's columns.  A column is rebuilt when its
// top moved by more than 0.1 m (a column that no valid circle crosses,
// before or now, has no nodes and is left as it is).
//
// Misuse (a NULL profile or cube, an index outside the profile) prints the
// requirement line and the operation returns its failure value; nothing
// here raises an error record.
#ifndef GETSURFACE_H
#define GETSURFACE_H

#include <glib.h>

#include <memory>
#include <vector>

#include "bsn_cube.h"
#include "failure.h"

#define FAIL_N_LENGTHS 100  // surface lengths 0 .. 99 columns; 5 .. 99 are tried
#define FAIL_MIN_LENGTH 5

// Codes of a stored factor of safety.
#define FAIL_FOS_NOT_COMPUTED 999.
#define FAIL_FOS_NONE (-1.)
#define FAIL_FOS_IGNORE (-2.)

// One column of the profile.
struct Fail_column {
  // One value per node; each array holds `size` values, the first `len`
  // in use.
  std::vector<double> load;             // Pa
  std::vector<double> excess_pressure;  // Pa
  std::vector<double> friction;         // radians
  std::vector<double> tan_friction;     // their tangents
  std::vector<double> height;           // m above datum
  std::vector<double> cohesion;         // Pa
  double fos[FAIL_N_LENGTHS];           // by surface length in columns
  gint32 len = 0;                       // nodes
  gint32 size = 0;                      // capacity of the node arrays
  double fail_height = 0;               // failure-line height of the column, m
  gint32 changed = 0;                   // rebuilt since the last examination
};

// The failure profile of one cube.
struct Fail_profile {
  std::vector<std::unique_ptr<Fail_column>> cols;  // `size` slots, the first n_cols in use
  Bsn_cube *cube = NULL;                           // not owned
  double fos_min = FAIL_FOS_NOT_COMPUTED;          // 999 when there is none
  gint32 fail_row = -1;                            // start column of the weakest surface
  gint32 fail_len = -1;                            // its length in columns
  Fail_const consts{};                             // a copy
  gint32 n_cols = 0;
  gint32 size = 0;
  gint32 n_changed = 0;  // columns rebuilt by the last update

  // Scratch of the examination, so that trying a surface allocates nothing.
  std::vector<double> circle = std::vector<double>(FAIL_N_LENGTHS);
  std::vector<Fail_slice> slices = std::vector<Fail_slice>(FAIL_N_LENGTHS);
  std::vector<double> slice_tan_phi = std::vector<double>(FAIL_N_LENGTHS);
  std::vector<Fail_slice_terms> terms = std::vector<Fail_slice_terms>(FAIL_N_LENGTHS);
  std::vector<gint32> next_changed;  // per column: the first changed column at or after it

  // The column tops and bases of the cube (m), refreshed by an update, an
  // examination and a surface's factor of safety; the failure line and the
  // tops, bases and spacing it was computed from, so that an update of an
  // unchanged cube does not compute it again.
  std::vector<double> tops, bases;
  std::vector<double> line, line_tops, line_bases;
  double line_dy = 0.;
  // valid[row * FAIL_N_LENGTHS + len]: surface (row, len) of length 5 to
  // 99 is a valid trial circle of the line's section; valid_now: that
  // section is the present one.
  std::vector<unsigned char> valid;
  bool valid_now = false;
};

// ---- Stored values and the failure line ---------------------------------------------

// A stored factor of safety is valid when it is not below 0, ignored when
// it is -2 or less; a failure-line height is usable when it is below the
// largest finite double (the mark of a column that no valid circle crosses).
gboolean fail_fos_is_valid(double fos);
gboolean fail_fos_is_ignored(double fos);
gboolean fail_line_is_usable(double z);

// ---- Trial surfaces ----------------------------------------------------------------

// The heights of the trial circle of (row, len) at its len columns, in
// heights (a new g_new array of len doubles when NULL, which the caller
// frees with g_free) and returned.  NULL (and nothing allocated) when
// row + len >= n, when the end tops differ by less than 1 mm, or when the
// surface is not valid.  With L = dy (len - 1), H = top(row) -
// top(row+len-1) and R = (L^2 + H^2) / (2 |H|), column row+k lies at
//     z_k = top(row+len-1) + d^2 / (R + sqrt(R^2 - d^2)),  d = k dy - L,
// the circle's lower arc written so that a flat slope keeps its precision.
double *get_circle(const Bsn_cube *cube, gint32 row, gint32 len, double *heights);

// The quarter ellipse of the same span: semi-axes L along the profile and
// |H| vertically, centred under the downslope end at the upslope end's top
// height, so that it passes through both end tops.  Same results as
// get_circle.
double *get_ellipse(const Bsn_cube *cube, gint32 row, gint32 len, double *heights);

// TRUE when the surface heights (len values) are a valid trial surface:
// row + len < n, top(row) >= top(row+len-1), and (for len >= 3) every
// interior height lies strictly below its column's top and not below its
// base.
gboolean fail_check_failure_plane_is_valid(const Bsn_cube *cube, gint32 row, gint32 len,
                                           const double *heights);

// The failure line: for every column the lowest height of any valid trial
// circle of length 5 to 99 that crosses it, or G_MAXDOUBLE where none does.
// A new g_new array of n doubles (caller frees with g_free); NULL for a
// cube without columns.
double *fail_get_failure_line(const Bsn_cube *cube);

// The sediment above the trial circle of (row, len): a new one-dimensional
// cube of len columns, column k holding a copy of column row+k above the
// circle height, with cube's scalar data (the caller owns it).  NULL when
// the start column holds less than 1e-5 m, when top(row) < top(row+len-1),
// when the circle is not valid, or when an interior column of the copy
// holds less than 1e-5 m.  The cube is not changed.
Bsn_cube *get_failure_surface(const Bsn_cube *cube, gint32 row, gint32 len);

// ---- Column records -------------------------------------------------------------------

// A new record with room for max(n_nodes, 128) nodes, no node in use, every
// stored value -1 and the changed flag set.  Free with
// fail_destroy_fail_column.
Fail_column *fail_new_fail_column(gint32 n_nodes);
// Grows the node arrays to hold n_nodes nodes (they never shrink); returns
// rec.
Fail_column *fail_resize_fail_column(Fail_column *rec, gint32 n_nodes);
// Every stored value -1 and the changed flag set; returns rec.
Fail_column *fail_reset_fail_column(Fail_column *rec);
// Rebuilds the record from the column for the failure-line height z_f (see
// the head of this file): every stored value becomes 999, the changed flag
// is set, the nodes run from the cell holding z_f to the top (none when z_f
// is not usable or the column is empty), fail_height = z_f.  Gravity is the
// process-wide value, the sea-water density consts->rho_w.  Returns rec.
Fail_column *fail_reinit_fail_column(Fail_column *rec, const Bsn_column *col, double z_f,
                                     const Fail_const *consts);
// Frees the record (NULL is allowed); returns NULL.
Fail_column *fail_destroy_fail_column(Fail_column *rec);

// ---- The profile ----------------------------------------------------------------------

// A new profile of the one-dimensional cube (not owned; it must outlive the
// profile or be replaced by fail_reinit_fail_profile) with a copy of the
// constants: fail_reinit_fail_profile(NULL, cube, consts).  Free with
// fail_destroy_failure_profile.
Fail_profile *fail_init_fail_profile(Bsn_cube *cube, const Fail_const *consts);

// Resets the profile (a new one for NULL) to the cube: no minimum (999, row
// and length -1), room for every column, n_changed 0, the cube and a copy
// of the constants stored, and every column record rebuilt with its
// failure-line height.  Returns the profile.
Fail_profile *fail_reinit_fail_profile(Fail_profile *p, Bsn_cube *cube, const Fail_const *consts);

// No minimum (999, -1, -1); every column's stored values -1 and its changed
// flag set.  Returns p.
Fail_profile *fail_reset_fail_profile(Fail_profile *p);

// Brings the profile up to date with its cube: recomputes the failure
// line, rebuilds every column whose top moved by more than 0.1 m since its
// record was built (counted in n_changed), stores -1 for every surface
// holding a rebuilt column, and takes the minimum afresh from the stored
// valid values (first found wins a tie: lower start column, then shorter
// length).  Logs "%d of %d columns have changed since last examination" at
// debug level without a domain.
void fail_update_fail_profile(Fail_profile *p);

// Computes the factors of safety of the surfaces of lengths 5 to 99 that
// start from a = max(0, river mouth - 3) seaward (the river mouth being the
// first column under more than 1e-5 m of water): the 4q columns a ..
// a+4q-1, q = (n - a) / 4, none when n - a < 4.  Ignored surfaces are
// skipped (debug "ignoring surface at (%d,%d)", no domain); the weakest
// valid one becomes the minimum when it is strictly below it.  Clears every
// column's changed flag.
void fail_examine_fail_profile(Fail_profile *p);

// The factor of safety of surface (row, len), stored in the start column's
// table: recomputed when a column of the surface was rebuilt since the last
// examination (fail_slices_fos of its Janbu slices between 0.005 and 500
// with tolerance 0.01; -1 for an invalid circle or no slices), the stored value
// otherwise.  Requirement and -1 for a surface outside the profile.
double fail_get_fail_profile_fos(Fail_profile *p, gint32 row, gint32 len);

// The Janbu slices of surface (row, len) with the given heights (len
// values): a new NULL-terminated array of new slices, which the caller
// frees with fail_free_janbu_parameters.  Slice k: height top - z_k;
// cohesion, excess pressure and friction of the first node at or above z_k
// (the last node when none is); width dy; weight dy times that node's load;
// base angle |atan((z_{k+1} - z_k) / dy)| (the last repeating the one
// before); the earthquake acceleration split at pi/8 from the vertical;
// the pore pressure capped at 0.9 weight / width.  A height below the base
// is raised to it and one within 1e-9 m above the top counts as on it.
// NULL when a column has no node or a height lies above its top.
Fail_slice **fail_get_janbu_parameters(const Fail_profile *p, gint32 row, const double *heights,
                                       gint32 len);
// Frees the slices and the array; NULL is allowed.
void fail_free_janbu_parameters(Fail_slice **slices);

// Marks surface (row, len) ignored: stores -2 in the start column's table.
void fail_set_failure_surface_ignore(Fail_profile *p, gint32 row, gint32 len);

// Frees the profile and its column records (NULL is allowed); returns NULL.
Fail_profile *fail_destroy_failure_profile(Fail_profile *p);

// ---- Dump and load ----------------------------------------------------------------------

// Writes the profile to the stream: "FAILPROF", the scalars and constants,
// every column record (its counts, failure-line height, stored values and
// the nodes in use; host byte order), then its cube's image
// (bsn_cube_write).  TRUE on success; FALSE with the error set (a file error
// in G_FILE_ERROR, or the cube image's) when writing fails.
gboolean fail_dump_fail_profile(FILE *fp, const Fail_profile *p, GError **error);
// A new profile read from what fail_dump_fail_profile wrote, its cube read
// with it and returned in *cube (the caller frees both; the profile points
// at the cube but does not own it).  NULL with the error set for a stream
// that is short or not a profile dump.
Fail_profile *fail_load_fail_profile(FILE *fp, Bsn_cube **cube, GError **error);

#endif
