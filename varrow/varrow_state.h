// One simulation run of varrow: the basin cube, the epochs with their
// process queues, the initialization file, the input and working
// directories, the run description, the 2-D/3-D flag and a snapshot of the
// sediment thickness of every column.
//
// varrow_initialize builds a whole run from a command line: options, the
// 2-D/3-D mode of the process, the interrupt menu, the project directory
// (entered: the process's current directory changes), the project
// information file, the cube (which installs the environment sediment) and
// the epoch queue, in which the init of every process instance runs.  Any
// failure there is unrecoverable: the error is rendered as "Error %d: %s:
// %s: %s" on standard error and the program ends with status 1.  The stages
// are logged at information level without a domain.
//
// The 2-D/3-D mode and the environment sediment are process-wide: a second
// state in one process keeps the first one's mode.  Times are in years.
// The state operations report a missing state, cube or queue as the failed
// requirements "state", "state->p" and "state->q" and go on.
#ifndef VARROW_STATE_H
#define VARROW_STATE_H

#include <glib.h>

#include <optional>
#include <string>
#include <vector>

#include "bsn_cube.h"
#include "bsn_epoch.h"
#include "varrow_options.h"

struct Varrow_state {
  Bsn_epoch_queue q = NULL;  // owned; NULL until built
  Bsn_cube *p = NULL;        // owned; NULL until built
  std::optional<std::string> init_file;    // inside the input directory unless absolute
  std::optional<std::string> input_dir;    // "." by default
  std::optional<std::string> working_dir;  // "." by default
  std::optional<std::string> description;  // "" by default
  gint32 is_2d = 1;  // 1 until the dimension is set
  // Sediment thickness (m) of every column in column-id order (i * n_y + j),
  // taken after set-up and when every run call starts; empty before.
  std::vector<double> thickness;
};

// ---- The program ---------------------------------------------------------------

// A new run built from the command line (see above); never returns on
// failure.  Requirements "argc > 1" and "argv".  Caller frees
// (varrow_finalize, then varrow_destroy).
Varrow_state *varrow_initialize(int argc, char **argv);

// Initializes, runs every epoch and finalizes the state.  TRUE.
gboolean varrow(int argc, char **argv);

// The set-up of a caller that holds the whole command as one string: parses
// it (split at blanks), sets up the project directory, writes the project
// information file and installs the interrupt menu; neither sets the mode
// nor builds a cube or epochs.  A failure ends the program with status 1.
// Caller frees the options (varrow_options_destroy).
Varrow_options *varrow_setup(const char *command);

// ---- Running ---------------------------------------------------------------------
// Each takes the thickness snapshot as it starts, so that the snapshot holds
// the thickness from before the call, and returns it (owned by the state).

// Runs every epoch to its end, in order, consuming the epoch queue: use it
// once per state.
double *varrow_run(Varrow_state *state);

// Runs the epochs until the cube's age reaches t.  Nothing runs when t is
// the age; a t before the age logs a warning.  The run stops early when the
// end of the run is asked for from the interrupt menu or no epoch holds the
// cube's age.
double *varrow_run_until(Varrow_state *state, double t);

// Runs the epoch that holds the cube's age for one epoch duration.
double *varrow_run_time_step(Varrow_state *state);

// Destroys the epoch queue (every instance's destroy runs) and the cube and
// unsets the environment sediment.  The record, its strings and its
// snapshot stay: free them with varrow_destroy.  NULL does nothing.
void varrow_finalize(Varrow_state *state);

// ---- The record ---------------------------------------------------------------------

// A new state: no strings, no cube, no epochs, no snapshot, is_2d 1.
// Caller frees (varrow_destroy).
Varrow_state *varrow_new(void);

// Frees the record, finalizing it first when it still holds a cube or
// epochs.  Accepts NULL; returns NULL.
Varrow_state *varrow_destroy(Varrow_state *state);

// Setters store a copy and return the state; NULL gives "." for the two
// directories and "" for the description; a NULL initialization file is
// the failed requirement "file" and changes nothing.
Varrow_state *varrow_set_init_file(Varrow_state *state, const char *file);
Varrow_state *varrow_set_input_dir(Varrow_state *state, const char *dir);
Varrow_state *varrow_set_working_dir(Varrow_state *state, const char *dir);
Varrow_state *varrow_set_description(Varrow_state *state, const char *description);

// The state's own strings (NULL while unset).
const char *varrow_init_file(const Varrow_state *state);
const char *varrow_input_dir(const Varrow_state *state);
const char *varrow_working_dir(const Varrow_state *state);
const char *varrow_description(const Varrow_state *state);
gint32 varrow_is_2d(const Varrow_state *state);

// Stores the flag and sets the process-wide mode (2-D when is_2d is
// nonzero, else 3-D) unless it is already set.  Returns the state.
Varrow_state *varrow_set_dimension(Varrow_state *state, gint32 is_2d);

// varrow_setup_project_dir (varrow_options.h) on the state's
// initialization file and directories, which it fills.  Requirement
// "state".
gboolean varrow_set_project_dirs(Varrow_state *state, GError **error);

// Replaces the snapshot with the current thickness of every column.
// Returns it (owned by the state; NULL without a cube).
double *_varrow_save_time_variables(Varrow_state *state);

// ---- Queries --------------------------------------------------------------------------

// Start of the first epoch, end (start + duration) of the last; the largest
// finite double without epochs.
double varrow_get_start_time(const Varrow_state *state);
double varrow_get_end_time(const Varrow_state *state);
// The cube's age.
double varrow_get_current_time(const Varrow_state *state);
// The time step of the epoch that holds the cube's age; 0 when none does.
double varrow_get_time_step(const Varrow_state *state);

// Columns along x and y; resolutions (m) along x, y and z.
gint varrow_get_nx(const Varrow_state *state);
gint varrow_get_ny(const Varrow_state *state);
// Rows (vertical cells) of the cube (bsn_cube_n_rows); 0 without a cube.
gint varrow_get_nz(const Varrow_state *state);
double varrow_get_xres(const Varrow_state *state);
double varrow_get_yres(const Varrow_state *state);
double varrow_get_zres(const Varrow_state *state);

// "Process order: <the process names in run order>", then "Revision: ",
// "Date: " and "URL: ", joined by newlines.  Caller frees (g_free).
char *varrow_build_options(void);

#endif
