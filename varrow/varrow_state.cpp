#include "varrow_state.h"

#include <memory>

#include "bsn_cube_query.h"
#include "bsn_property_file.h"
#include "bsn_sediment.h"
#include "bsn_signal.h"
#include "bsn_tripod.h"
#include "utl_error.h"
#include "utl_file.h"
#include "utl_guard.h"
#include "utl_key_file.h"
#include "utl_log.h"
#include "utl_misc.h"
#include "utl_rand.h"
#include "varrow_error.h"
#include "varrow_outputs.h"
#include "varrow_params.h"
#include "varrow_processes.h"

namespace {

void log_info(const char *text) { g_log(NULL, G_LOG_LEVEL_INFO, "%s", text); }

const char *c_str(const std::optional<std::string> &s) { return s ? s->c_str() : NULL; }

// A g_malloc'd copy of an optional string, for the C-shaped set-up.
char *dup(const std::optional<std::string> &s) { return s ? g_strdup(s->c_str()) : NULL; }

// Moves a g_malloc'd string into an optional string.
void take(std::optional<std::string> &dest, char *s) {
  if (s)
    dest = s;
  else
    dest.reset();
  g_free(s);
}

bool has_state(const Varrow_state *state) {
  return utl_check_requirement_text(state != NULL, "state");
}

bool has_cube(const Varrow_state *state) {
  return has_state(state) && utl_check_requirement_text(state->p != NULL, "state->p");
}

bool has_queue(const Varrow_state *state) {
  return has_state(state) && utl_check_requirement_text(state->q != NULL, "state->q");
}

// The labels that the readers of the initialization file's groups know;
// any other, and one given twice, gets a warning (the file may carry notes
// of its own).
constexpr const char *seed_label = "seed for random number generator";
const char *const global_labels[] = {"margin name",     "vertical resolution", "x resolution",
                                     "y resolution",    "bathymetry file",     "sediment file",
                                     seed_label,        NULL};
const char *const epoch_labels[] = {"active",   "time step",    "process file",
                                    "number",   "duration",     NULL};

void warn_unknown_labels(const Varrow_state *state) {
  const char *dir = c_str(state->input_dir);
  const char *file = c_str(state->init_file);
  char *path = utl_path_in_prefix(dir, file);
  utl_key_file_warn_labels(path, "global", global_labels);
  utl_key_file_warn_labels(path, "epoch", epoch_labels);
  g_free(path);
}

// The seed of the run's generator (utl_rand.h), from which every draw of
// the run that has no seed of its own comes: the global group's "seed for
// random number generator", a whole number from 0 to 4294967295, or
// UTL_RAND_RUN_SEED without one, so that a run of the same inputs repeats
// whether it gives one or not.  FALSE with the error, naming the file, for
// any other value.
gboolean read_run_seed(const Varrow_state *state, guint32 *seed, GError **error) {
  Utl_owned_str path(utl_path_in_prefix(c_str(state->input_dir), c_str(state->init_file)));
  Utl_owned<Utl_key_file, utl_key_file_destroy> kf(utl_key_file_scan(path.get(), error));
  if (!kf) return FALSE;
  Utl_owned_str text(utl_key_file_get_value(kf.get(), "global", seed_label));
  *seed = UTL_RAND_RUN_SEED;
  guint64 value = 0;
  if (!text) return TRUE;
  if (g_ascii_string_to_unsigned(text.get(), 10, 0, G_MAXUINT32, &value, NULL)) {
    *seed = (guint32)value;
    return TRUE;
  }
  g_set_error(error, VARROW_ERROR, VARROW_ERROR_BAD_PARAM,
              "%s: global: %s must be a whole number from 0 to 4294967295 (found %s)",
              c_str(state->init_file), seed_label, text.get());
  return FALSE;
}

}  // namespace

// ---- The program ---------------------------------------------------------------

Varrow_state *varrow_initialize(int argc, char **argv) {
  // No argument at all is a valid command line: it asks for the working
  // directory and the initialization file.
  (void)utl_check_requirement_text(argv != NULL && argv[0] != NULL, "argv");

  // Owned here until set-up succeeds: a model interface turns the exits
  // below into an exception (utl_error.h), which must not leak the state.
  std::unique_ptr<Varrow_state, Varrow_state *(*)(Varrow_state *)> owner(varrow_new(),
                                                                          varrow_destroy);
  Varrow_state *state = owner.get();

  GError *error = NULL;
  Varrow_options *options = varrow_parse_command_line(argc, argv, &error);
  utl_exit_on_error(error, "Error parsing varrow initialization arguments");

  if (options->init_file) state->init_file = options->init_file;
  varrow_set_input_dir(state, c_str(options->input_dir));
  varrow_set_working_dir(state, c_str(options->working_dir));
  varrow_set_description(state, c_str(options->run_desc));

  varrow_set_dimension(state, options->mode_2d);
  if (options->set_signals) bsn_signal_set_action();
  varrow_options_destroy(options);

  log_info("Creating project directory...");
  varrow_set_project_dirs(state, &error);
  utl_exit_on_error(error, "Error setting up project directory");

  log_info("Printing info file...");
  char *command = utl_render_command_str(argc, argv);
  varrow_print_info_file(c_str(state->init_file), c_str(state->working_dir), command,
                         c_str(state->description));
  g_free(command);

  log_info("Scanning init file...");
  log_info("Creating varrow cube...");
  state->p = bsn_cube_new_from_file(c_str(state->init_file), c_str(state->input_dir), &error);
  utl_exit_on_error(error, "%s: Error reading initialization file", c_str(state->init_file));

  // A new run: its output files are numbered and begun afresh, and its
  // draws start from its seed, before the processes' inits make the
  // generators of their values.
  varrow_outputs_reset();
  guint32 seed = UTL_RAND_RUN_SEED;
  read_run_seed(state, &seed, &error);
  utl_exit_on_error(error, "%s: Error reading initialization file", c_str(state->init_file));
  utl_rand_set_run_seed(seed);

  log_info("Creating varrow epoch queue...");
  {
    // The inits of every epoch's processes check what they name against
    // the basin (varrow_basin), and only while the queue is built.
    struct Basin_for_inits {
      explicit Basin_for_inits(const Bsn_cube *cube) { varrow_set_basin(cube); }
      ~Basin_for_inits() { varrow_set_basin(NULL); }
    } basin(state->p);
    state->q = bsn_epoch_queue_new_full(c_str(state->init_file), c_str(state->input_dir),
                                        my_proc_defs, my_proc_family, NULL, &error);
  }
  utl_exit_on_error(error, "%s: Error reading epoch file", c_str(state->init_file));

  // The run as a whole, before its first step: every time held by an
  // epoch, and the labels of the initialization file all known.
  if (!bsn_epoch_queue_check_times(state->q, bsn_cube_age(state->p), c_str(state->init_file),
                                   &error)) {
    const std::string message = error->message;
    g_clear_error(&error);
    utl_log_fatal(NULL, message.c_str());
  }
  warn_unknown_labels(state);

  _varrow_save_time_variables(state);

  log_info("Varrow is set up.");
  return owner.release();
}

gboolean varrow(int argc, char **argv) {
  Varrow_state *state = varrow_initialize(argc, argv);
  varrow_run(state);
  varrow_finalize(state);
  varrow_destroy(state);
  return TRUE;
}

Varrow_options *varrow_setup(const char *command) {
  g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);
  g_log_set_default_handler(utl_logger, NULL);
  utl_init_glib();

  // The words of the command, blanks in any number between them.
  char **words = g_strsplit_set(command ? command : "", " ", -1);
  GPtrArray *args = g_ptr_array_new();
  for (char **w = words; *w; ++w)
    if (**w) g_ptr_array_add(args, *w);
  const int argc = (int)args->len;
  g_ptr_array_add(args, NULL);
  char **argv = (char **)args->pdata;
  char *command_str = utl_render_command_str(argc, argv);

  GError *error = NULL;
  Varrow_options *options = varrow_parse_command_line(argc, argv, &error);
  utl_exit_on_error(error, "Error parsing command line arguments");

  if (!options->input_dir) options->input_dir = ".";
  char *init_file = dup(options->init_file);
  char *input_dir = dup(options->input_dir);
  char *working_dir = dup(options->working_dir);
  varrow_setup_project_dir(&init_file, &input_dir, &working_dir, &error);
  utl_exit_on_error(error, "Error setting up project directory");
  take(options->init_file, init_file);
  take(options->input_dir, input_dir);
  take(options->working_dir, working_dir);

  // Here the description is handed on as given: without one the user is
  // asked for it.
  varrow_print_info_file(c_str(options->init_file), c_str(options->working_dir),
                         command_str ? command_str : "", c_str(options->run_desc));
  bsn_signal_set_action();

  g_free(command_str);
  g_ptr_array_free(args, TRUE);
  g_strfreev(words);
  return options;
}

// ---- Running ---------------------------------------------------------------------

// Each run call takes the snapshot as it starts: the "Erosion" of the value
// exchange is the change of thickness over the last call.

double *varrow_run(Varrow_state *state) {
  double *snapshot = _varrow_save_time_variables(state);
  if (has_queue(state) && has_cube(state)) bsn_epoch_queue_run(state->q, state->p);
  return snapshot;
}

double *varrow_run_until(Varrow_state *state, double t) {
  double *snapshot = _varrow_save_time_variables(state);
  if (has_queue(state) && has_cube(state)) bsn_epoch_queue_run_until(state->q, state->p, t);
  return snapshot;
}

double *varrow_run_time_step(Varrow_state *state) {
  double *snapshot = _varrow_save_time_variables(state);
  if (has_queue(state) && has_cube(state)) bsn_epoch_queue_tic(state->q, state->p);
  return snapshot;
}

void varrow_finalize(Varrow_state *state) {
  if (!state) return;
  state->q = bsn_epoch_queue_destroy(state->q);
  state->p = bsn_cube_destroy(state->p);
  bsn_sediment_unset_env();
}

// ---- The record ----------------------------------------------------------------------

Varrow_state *varrow_new(void) { return new Varrow_state(); }

Varrow_state *varrow_destroy(Varrow_state *state) {
  if (state && (state->q || state->p)) varrow_finalize(state);
  delete state;
  return NULL;
}

Varrow_state *varrow_set_init_file(Varrow_state *state, const char *file) {
  if (!has_state(state)) return state;
  if (utl_check_requirement_text(file != NULL, "file")) state->init_file = file;
  return state;
}

Varrow_state *varrow_set_input_dir(Varrow_state *state, const char *dir) {
  if (has_state(state)) state->input_dir = dir ? dir : ".";
  return state;
}

Varrow_state *varrow_set_working_dir(Varrow_state *state, const char *dir) {
  if (has_state(state)) state->working_dir = dir ? dir : ".";
  return state;
}

Varrow_state *varrow_set_description(Varrow_state *state, const char *description) {
  if (has_state(state)) state->description = description ? description : "";
  return state;
}

const char *varrow_init_file(const Varrow_state *state) {
  return has_state(state) ? c_str(state->init_file) : NULL;
}

const char *varrow_input_dir(const Varrow_state *state) {
  return has_state(state) ? c_str(state->input_dir) : NULL;
}

const char *varrow_working_dir(const Varrow_state *state) {
  return has_state(state) ? c_str(state->working_dir) : NULL;
}

const char *varrow_description(const Varrow_state *state) {
  return has_state(state) ? c_str(state->description) : NULL;
}

gint32 varrow_is_2d(const Varrow_state *state) { return has_state(state) ? state->is_2d : 0; }

Varrow_state *varrow_set_dimension(Varrow_state *state, gint32 is_2d) {
  if (!has_state(state)) return state;
  state->is_2d = is_2d ? 1 : 0;
  bsn_mode_set(is_2d ? VARROW_MODE_2D : VARROW_MODE_3D);
  return state;
}

gboolean varrow_set_project_dirs(Varrow_state *state, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  if (!has_state(state)) return FALSE;
  char *init_file = dup(state->init_file);
  char *input_dir = dup(state->input_dir);
  char *working_dir = dup(state->working_dir);
  const gboolean ok = varrow_setup_project_dir(&init_file, &input_dir, &working_dir, error);
  take(state->init_file, init_file);
  take(state->input_dir, input_dir);
  take(state->working_dir, working_dir);
  return ok;
}

double *_varrow_save_time_variables(Varrow_state *state) {
  if (!has_cube(state)) return NULL;
  const gint32 n_x = bsn_cube_n_x(state->p);
  const gint32 n_y = bsn_cube_n_y(state->p);
  // The sea-floor measurement "Thickness", in column-id order: what the
  // value exchange reports for that name.
  Bsn_measurement *m = bsn_measurement_new("Thickness");
  utl_check_requirement_or_return_text(m != NULL, "m", NULL);
  std::vector<double> thickness;
  thickness.reserve((size_t)n_x * (size_t)n_y);
  for (gint32 i = 0; i < n_x; ++i)
    for (gint32 j = 0; j < n_y; ++j) thickness.push_back(bsn_measurement_make(m, state->p, i, j));
  bsn_measurement_destroy(m);
  state->thickness = std::move(thickness);
  return state->thickness.data();
}

// ---- Queries -------------------------------------------------------------------------------

double varrow_get_start_time(const Varrow_state *state) {
  if (!has_queue(state)) return G_MAXDOUBLE;
  return bsn_epoch_start(bsn_epoch_queue_first(state->q));
}

double varrow_get_end_time(const Varrow_state *state) {
  if (!has_queue(state)) return G_MAXDOUBLE;
  return bsn_epoch_end(bsn_epoch_queue_last(state->q));
}

double varrow_get_current_time(const Varrow_state *state) {
  return has_cube(state) ? bsn_cube_age(state->p) : 0;
}

double varrow_get_time_step(const Varrow_state *state) {
  if (!has_queue(state) || !has_cube(state)) return 0;
  return bsn_epoch_time_step(bsn_epoch_queue_find(state->q, bsn_cube_age(state->p)));
}

gint varrow_get_nx(const Varrow_state *state) {
  return has_cube(state) ? bsn_cube_n_x(state->p) : 0;
}

gint varrow_get_ny(const Varrow_state *state) {
  return has_cube(state) ? bsn_cube_n_y(state->p) : 0;
}

gint varrow_get_nz(const Varrow_state *state) {
  return has_cube(state) ? (gint)bsn_cube_n_rows(state->p) : 0;
}

double varrow_get_xres(const Varrow_state *state) {
  return has_cube(state) ? bsn_cube_x_res(state->p) : 0;
}

double varrow_get_yres(const Varrow_state *state) {
  return has_cube(state) ? bsn_cube_y_res(state->p) : 0;
}

double varrow_get_zres(const Varrow_state *state) {
  return has_cube(state) ? bsn_cube_z_res(state->p) : 0;
}

char *varrow_build_options(void) {
  char *names = bsn_process_queue_names(my_proc_defs);
  char *text = g_strdup_printf("Process order: %s\nRevision: %s\nDate: %s\nURL: %s",
                               names ? names : "", "", "", "");
  g_free(names);
  return text;
}
