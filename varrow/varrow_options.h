// The command line of varrow, the set-up of its project (working)
// directory and its project information file.
//
// Command line (GLib option context; GLib's --help texts):
//     -3, --3-dim               run in 3-D mode (the default)
//     -2, --2-dim               run in 2-D mode (a cross-section)
//     -i, --init-file=<file>    initialization file, inside the input directory
//                               unless absolute
//     -o, --out-file=<file>     accepted, no effect
//     -d, --working-dir=<dir>   working directory (made with its parents)
//     -I, --input-dir=<dir>     input directory, inside the working directory
//                               unless absolute
//     -m, --msg=<msg>           run description
//     -a, --active-proc=<name>  accepted (repeatable), no effect
//     -p, --just-plume          accepted, no effect
//     -r, --just-rng            accepted, no effect
//     -s, --summary             accepted, no effect
//         --no-signals          do not install the interrupt menu
//     -w, --warn                accepted, no effect
//     -l, --verbosity=n         verbosity 0 to 6
//     -V, --verbose             verbosity 4 unless a level is given
//     -S, --silent              verbosity 0
//     -v, --version             print the version and end
// and the bioturbation group (varrow_bio_options.h).
//
// The project information file "varrow.info" in the working directory holds
// the utility library's run entries (utl_project.h) and then "RUN
// DESCRIPTION", "VERSION", "CREATED" (the date, "%d/%m/%Y"), "PROGRAM" (the
// first word of the command line) and "COMMAND-LINE OPTIONS" (the rest).
#ifndef VARROW_OPTIONS_H
#define VARROW_OPTIONS_H

#include <glib.h>

#include <optional>
#include <string>
#include <vector>

#include "utl_project.h"
#include "varrow_error.h"

// The version the program reports and records (VARROW_VERSION ...).
#include "varrow_version.h"

// The parsed command line.  Strings absent from the command line are
// empty optionals; active_procs is empty when no list was given.
struct Varrow_options {
  gint32 mode_3d = 0;
  gint32 mode_2d = 0;
  std::optional<std::string> init_file;
  std::optional<std::string> input_dir;
  std::optional<std::string> out_file;
  std::optional<std::string> working_dir;
  std::optional<std::string> run_desc;
  gint32 just_plume = 0;
  gint32 just_rng = 0;
  gint32 summary = 0;
  gint32 set_signals = 1;  // 0 with --no-signals
  gint32 warn = 0;
  gint32 verbosity = -1;  // -1: no level given
  gint32 verbose = 0;
  gint32 version = 0;
  // The --active-proc names; without any, --just-plume gives "plume",
  // "river", "bbl" and --just-rng (which wins) "earthquake", "storms".
  std::vector<std::string> active_procs;
};

// Parses argv (a copy of it: argv is not changed) into a new options record
// (varrow_options_destroy) and sets the verbosity of the utility logger.
// --version prints "varrow (64-bit) 2.1.1" and the notice on standard
// output and ends the program with status 0, also on a bad command line.
// NULL with GLib's option error, or with VARROW_ERROR_MODE "Mode must be
// either 2D or 3D" when both modes were asked for.  Requirement "argv".
Varrow_options *varrow_parse_command_line(int argc, char **argv, GError **error);

// Frees the record.  Accepts NULL; returns NULL.
Varrow_options *varrow_options_destroy(Varrow_options *options);

// Asks, on standard error and reading standard input, for the working
// directory (default: the current directory) and the initialization file
// (default "basin.init"), after a banner with the version, and prints the
// answers.  The answers replace *working_dir and *init_file (the old
// strings are freed).  Returns *init_file (owned by the caller through
// init_file).  Requirements "working_dir" and "init_file".
char *varrow_get_file_name_interactively(char **working_dir, char **init_file);

// Sets up the project directory: asks for the working directory and the
// initialization file when *init_file is NULL; a NULL working or input
// directory becomes "."; creates the working directory with its parents
// (read, write and search for the owner), checks that it is readable,
// writable and searchable and enters it; checks that the input directory
// (inside the working directory unless absolute) is a directory and that
// the initialization file inside it (or the absolute file) is a readable
// file.  The strings are g_malloc'd and replaced in place.  FALSE with a
// G_FILE_ERROR naming the path ("<path>: <text>") on failure, or when an
// error is already set.
gboolean varrow_setup_project_dir(char **init_file, char **input_dir, char **working_dir,
                                  GError **error);

// Writes "varrow.info" in the current directory (the working directory,
// entered by the set-up) from fill_varrow_info_file.  init_file is not
// read.  Returns the number of characters written, -1 when the writing
// failed.
gint varrow_print_info_file(const char *init_file, const char *working_dir,
                            const char *cmd_str, const char *description);

// Adds the program's keys to the project's information: the description
// (asked for on standard input, with the description of the project's
// existing information file as default, when description is NULL; the
// empty string counts as given), the version, the date, and the command
// string split at its first blank into the program and its options (both
// left out, after the requirement "options", when it has no blank).
// Requirements "p" and "cmd_str".  Returns p.
Utl_project *fill_varrow_info_file(Utl_project *p, const char *cmd_str,
                                   const char *description);

#endif
