/*
 * Turns the command line into an options record, prepares and enters the directory a run works in,
 * and records the run in the project's information file. The order matters: the set-up fills in
 * names still missing, by questions or by ".", and then changes the current directory of the whole
 * process, and the information file is written relative to that directory. The set-up takes its
 * strings as GLib allocations and replaces them in place. Failures come back as a GError with a
 * NULL or FALSE result, but a request for the version ends the program inside the parser.
 */
#include "varrow_options.h"

#include <errno.h>
#include <string.h>
#include <time.h>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "utl_error.h"
#include "utl_file.h"
#include "utl_io.h"
#include "utl_log.h"
#include "utl_misc.h"
#include "varrow_bio_options.h"

namespace {

constexpr const char *kParameterText = "Run basin filling model varrow-2.0";
constexpr const char *kVersionName = "varrow (64-bit)";
constexpr const char *kProgramName = "varrow";
constexpr const char *kDefaultInitFile = "basin.init";

// Consumes a string allocated by GLib, so the caller must not use or free s afterwards. NULL
// becomes an empty optional, while "" stays a value: an empty run description still counts as
// given.
std::optional<std::string> take(char *s) {
  if (!s) return std::nullopt;
  std::string value(s);
  g_free(s);
  return value;
}

// Replaces *slot (freed) by a copy of value.
void replace(char **slot, const char *value) {
  // The copy is made before the old string is freed, so value may point into *slot itself.
  char *old = *slot;
  *slot = g_strdup(value);
  g_free(old);
}

// FALSE, with a file error of errno naming path, when path cannot be opened
// for reading or is not a regular file (a directory opens, but holds no
// initialization file).
gboolean check_readable_file(const char *path, GError **error) {
  const int fd = g_open(path, O_RDONLY, 0);
  if (fd < 0) {
    utl_set_file_error_from_errno(error, path, errno);
    return FALSE;
  }
  struct stat st;
  int errnum = 0;
  if (fstat(fd, &st) != 0)
    errnum = errno;
  else if (S_ISDIR(st.st_mode))
    errnum = EISDIR;
  // The cause is already held in errnum, because close may change errno.
  close(fd);
  if (errnum) utl_set_file_error_from_errno(error, path, errnum);
  return errnum == 0;
}

// g_stat follows symbolic links, so a link to a directory passes. Something that exists but is no
// directory gets ENOTDIR, since errno says nothing after a successful stat.
gboolean check_directory(const char *path, GError **error) {
  struct stat st;
  int errnum = 0;
  if (g_stat(path, &st) != 0)
    errnum = errno;
  else if (!S_ISDIR(st.st_mode))
    errnum = ENOTDIR;
  if (errnum) utl_set_file_error_from_errno(error, path, errnum);
  return errnum == 0;
}

}  // namespace

Varrow_options *varrow_parse_command_line(int argc, char **argv, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  (void)utl_check_requirement_text(argv != NULL, "argv");

  gboolean mode_3d = FALSE, mode_2d = FALSE, just_plume = FALSE, just_rng = FALSE;
  gboolean summary = FALSE, set_signals = TRUE, warn = FALSE, verbose = FALSE;
  gboolean silent = FALSE, version = FALSE;
  gint verbosity = -1;
  char *init_file = NULL, *input_dir = NULL, *out_file = NULL, *working_dir = NULL;
  char *run_desc = NULL;
  char **active_procs = NULL;

  // GLib writes through these pointers during the parse, so the variables keep their defaults for
  // options not given. The reversed flag stores FALSE in set_signals when --no-signals is present.
  // Strings and the name array are allocated by GLib and belong to this function afterwards.
  const GOptionEntry entries[] = {
      {"3-dim", '3', 0, G_OPTION_ARG_NONE, &mode_3d, "Run in 3D mode", NULL},
      {"2-dim", '2', 0, G_OPTION_ARG_NONE, &mode_2d, "Run in 2D mode", NULL},
      {"init-file", 'i', 0, G_OPTION_ARG_FILENAME, &init_file, "Initialization file", "<file>"},
      {"out-file", 'o', 0, G_OPTION_ARG_FILENAME, &out_file, "Output file", "<file>"},
      {"working-dir", 'd', 0, G_OPTION_ARG_FILENAME, &working_dir, "Working directory",
       "<dir>"},
      {"input-dir", 'I', 0, G_OPTION_ARG_FILENAME, &input_dir, "Input file directory", "<dir>"},
      {"msg", 'm', 0, G_OPTION_ARG_STRING, &run_desc, "Run description", "<msg>"},
      {"active-proc", 'a', 0, G_OPTION_ARG_STRING_ARRAY, &active_procs,
       "Specify active process", "<name>"},
      {"just-plume", 'p', 0, G_OPTION_ARG_NONE, &just_plume, "Run just the plume", NULL},
      {"just-rng", 'r', 0, G_OPTION_ARG_NONE, &just_rng, "Run just the rng processes", NULL},
      {"summary", 's', 0, G_OPTION_ARG_NONE, &summary, "Print a summary and quit", NULL},
      {"no-signals", 0, G_OPTION_FLAG_REVERSE, G_OPTION_ARG_NONE, &set_signals,
       "Do not set up signal handling", NULL},
      {"warn", 'w', 0, G_OPTION_ARG_NONE, &warn, "Print warnings", NULL},
      {"verbosity", 'l', 0, G_OPTION_ARG_INT, &verbosity, "Verbosity level", "n"},
      {"verbose", 'V', 0, G_OPTION_ARG_NONE, &verbose, "Be verbose", NULL},
      {"silent", 'S', 0, G_OPTION_ARG_NONE, &silent, "Be silent", NULL},
      {"version", 'v', 0, G_OPTION_ARG_NONE, &version, "Version number", NULL},
      {NULL, 0, 0, G_OPTION_ARG_NONE, NULL, NULL, NULL},
  };

  GOptionContext *context = g_option_context_new(kParameterText);
  g_option_context_add_main_entries(context, entries, NULL);
  g_option_context_add_group(context, bio_get_option_group());

  // GLib takes the options it knows out of the array it parses: it works on
  // a copy, so that the caller's command line stays whole (it is recorded
  // in the information file afterwards).
  char **args = g_new0(char *, (argv && argc > 0 ? argc : 0) + 1);
  // Each string is duplicated too, since the parser frees the ones it removes and g_strfreev frees
  // the rest. The extra zeroed slot ends the array: argc 3 gives four slots, the last NULL.
  for (int i = 0; argv && i < argc; ++i) args[i] = g_strdup(argv[i]);
  GError *parse_error = NULL;
  g_option_context_parse_strv(context, &args, &parse_error);
  g_strfreev(args);
  g_option_context_free(context);

  // Tested only after a clean parse, because a GError that is already set must not be set again.
  if (mode_3d && mode_2d && !parse_error)
    g_set_error_literal(&parse_error, VARROW_ERROR, VARROW_ERROR_MODE,
                        "Mode must be either 2D or 3D");

  // Comes before the error return, so "-v -2 -3" prints the version instead of the mode error.
  if (version) {
    utl_fprint_version_info(stdout, kVersionName, VARROW_MAJOR_VERSION, VARROW_MINOR_VERSION,
                            VARROW_MICRO_VERSION);
    fflush(stdout);
    // The end obeys the verbosity asked for: at 0 it says nothing on
    // standard error.
    utl_set_verbosity_level(verbosity >= 0 ? verbosity : verbose ? 4 : 0);
    if (silent) utl_set_verbosity_level(0);
    utl_exit(0);
  }

  // After a mode conflict the parse itself has succeeded, so the option strings are held here and
  // must be freed. Those not given are NULL, which g_free and g_strfreev accept.
  if (parse_error) {
    g_propagate_error(error, parse_error);
    g_free(init_file);
    g_free(input_dir);
    g_free(out_file);
    g_free(working_dir);
    g_free(run_desc);
    g_strfreev(active_procs);
    return NULL;
  }

  // A level of 0 or more beats --verbose, and --silent beats both: "-l 2 -V" gives 2, "-V" gives
  // 4, "-V -S" gives 0. A negative level counts as none given.
  utl_set_verbosity_level(verbosity >= 0 ? verbosity : verbose ? 4 : 0);
  if (silent) utl_set_verbosity_level(0);

  auto *o = new Varrow_options();
  o->mode_3d = mode_3d;
  o->mode_2d = mode_2d;
  o->init_file = take(init_file);
  o->input_dir = take(input_dir);
  o->out_file = take(out_file);
  o->working_dir = take(working_dir);
  o->run_desc = take(run_desc);
  o->just_plume = just_plume;
  o->just_rng = just_rng;
  o->summary = summary;
  o->set_signals = set_signals;
  o->warn = warn;
  // Keeps the number as parsed, not the level in force: with "-V" alone this stays -1 and the
  // logger runs at 4.
  o->verbosity = verbosity;
  o->verbose = verbose;
  o->version = version;
  for (char **name = active_procs; name && *name; ++name) o->active_procs.emplace_back(*name);
  g_strfreev(active_procs);
  // An explicit list beats both flags: "-a river -p" leaves just "river".
  if (o->active_procs.empty()) {
    if (just_plume) o->active_procs = {"plume", "river", "bbl"};
    if (just_rng) o->active_procs = {"earthquake", "storms"};
  }
  return o;
}

Varrow_options *varrow_options_destroy(Varrow_options *options) {
  delete options;
  return NULL;
}

char *varrow_get_file_name_interactively(char **working_dir, char **init_file) {
  utl_check_requirement_or_return_text(working_dir != NULL, "working_dir", NULL);
  utl_check_requirement_or_return_text(init_file != NULL, "init_file", NULL);

  // The banner reads "--- This is varrow <version>", the version text naming
  // the program itself.
  fprintf(stderr, "---\n");
  fprintf(stderr, "--- This is ");
  utl_fprint_version_info(stderr, kProgramName, VARROW_MAJOR_VERSION, VARROW_MINOR_VERSION,
                          VARROW_MICRO_VERSION);
  fprintf(stderr, "---\n");
  fprintf(stderr, "\n");

  // The current directory is only the default offered for the first question. Both answers become
  // the caller's strings below, to be released with g_free.
  char *cwd = g_get_current_dir();
  char *dir = utl_get_input_val(stdin, "Set the working directory", cwd);
  g_free(cwd);
  char *file = utl_get_input_val(stdin, "Specify an initialization file", kDefaultInitFile);

  fprintf(stderr, "\n");
  fprintf(stderr, "Working directory        : %s\n", dir);
  fprintf(stderr, "Initialization file      : %s\n", file);

  g_free(*working_dir);
  *working_dir = dir;
  g_free(*init_file);
  *init_file = file;
  return *init_file;
}

gboolean varrow_setup_project_dir(char **init_file, char **input_dir, char **working_dir,
                                  GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  utl_check_requirement_or_return_text(init_file != NULL, "init_file", FALSE);
  utl_check_requirement_or_return_text(input_dir != NULL, "input_dir", FALSE);
  utl_check_requirement_or_return_text(working_dir != NULL, "working_dir", FALSE);

  // The questions replace a working directory that was already given, so the defaults of "." have
  // to come after them.
  if (!*init_file) varrow_get_file_name_interactively(working_dir, init_file);
  if (!*working_dir) replace(working_dir, ".");
  if (!*input_dir) replace(input_dir, ".");

  // Collected locally so that each step can see whether an earlier one failed, even when the
  // caller passes NULL for error.
  GError *err = NULL;
  // An existing directory is no failure and keeps its permissions; the mode applies to directories
  // made here.
  if (g_mkdir_with_parents(*working_dir, S_IRWXU) != 0)
    utl_set_file_error_from_errno(&err, *working_dir, errno);

  // The || stops at the first call that fails, so errno belongs to that call. The change of
  // directory holds for the whole process and is not undone when a later check fails.
  if (!err && (access(*working_dir, R_OK | W_OK | X_OK) != 0 || chdir(*working_dir) != 0))
    utl_set_file_error_from_errno(&err, *working_dir, errno);

  // From here on relative paths are inside the working directory.
  if (!err) check_directory(*input_dir, &err);

  if (!err) {
    // With working directory "/runs/a", input directory "in" and file "basin.init" this opens
    // "/runs/a/in/basin.init", through the relative path "in/basin.init".
    char *path = utl_path_in_prefix(*input_dir, *init_file);
    check_readable_file(path, &err);
    g_free(path);
  }

  if (err) {
    g_propagate_error(error, err);
    return FALSE;
  }
  return TRUE;
}

// Call it after varrow_setup_project_dir: the project is placed in ".", whatever directory that is
// at the time.
gint varrow_print_info_file(const char *init_file, const char *working_dir,
                            const char *cmd_str, const char *description) {
  (void)init_file;
  (void)working_dir;
  // The set-up has entered the working directory: a relative working
  // directory joined again would name a directory inside it.
  Utl_project *p = utl_create_project(kProgramName);
  utl_set_project_dir(p, ".");
  fill_varrow_info_file(p, cmd_str, description);
  const gint n = utl_write_project_info_file(p);
  utl_destroy_project(p);
  return n;
}

Utl_project *fill_varrow_info_file(Utl_project *p, const char *cmd_str,
                                   const char *description) {
  utl_check_requirement_or_return_text(p != NULL, "p", p);
  utl_check_requirement_or_return_text(cmd_str != NULL, "cmd_str", p);

  // "varrow -i a.init" splits into "varrow" and "-i a.init". The options point into cmd_str and
  // are not freed; the program name is a copy, freed at the end.
  const char *blank = strchr(cmd_str, ' ');
  char *program = blank ? g_strndup(cmd_str, blank - cmd_str) : g_strdup(cmd_str);
  const char *options = blank ? blank + 1 : NULL;

  if (description) {
    utl_project_add_info_val(p, "RUN DESCRIPTION", description);
  } else {
    // The description of the project's earlier run is offered again.
    char *path = utl_project_info_file_full_name(p);
    // Has to be read before varrow_print_info_file writes the new file of that name. This branch
    // waits for an answer on standard input, so an unattended run needs a description passed in.
    Utl_project *old = utl_load_project(path);
    g_free(path);
    char *old_description = old ? utl_project_get_info_val(old, "RUN DESCRIPTION") : NULL;
    utl_destroy_project(old);
    char *answer = utl_input_str("RUN DESCRIPTION", old_description);
    utl_project_add_info_val(p, "RUN DESCRIPTION", answer);
    g_free(answer);
    g_free(old_description);
  }

  utl_project_add_info_val(p, "VERSION", VARROW_VERSION);

  GDate *today = g_date_new();
  g_date_set_time_t(today, time(NULL));
  char date[64];
  // Day, month and year of local time take ten characters, well within the buffer.
  g_date_strftime(date, sizeof date, "%d/%m/%Y", today);
  g_date_free(today);
  utl_project_add_info_val(p, "CREATED", date);

  // A command of one word, the program named alone, is a valid command
  // line: it has no options, and neither key is stored.
  if (options != NULL) {
    utl_project_add_info_val(p, "PROGRAM", program);
    utl_project_add_info_val(p, "COMMAND-LINE OPTIONS", options);
  }
  g_free(program);
  return p;
}
