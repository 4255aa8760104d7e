// What every stand-alone tool shares: the start-up, the two ways of reading
// a command line (key=value words and GLib option contexts), the version
// and debug entries, the help texts of fixed width and the messages that
// several tools print.
//
// Every tool calls tool_start first (tool_kv_start does it for the
// key=value tools).  From then on every message of any log domain goes
// through the utility logger onto standard error, never standard output,
// which belongs to the tools' data; a message of error level ends the tool
// with status 1 after "Exiting program.  " (never an abort).
//
// Exit statuses: 0 after the work and after the version entry; 1 after a
// message of error level; 255 when a key=value tool stops after its
// argument check (help=yes included).
#ifndef TOOL_COMMON_H
#define TOOL_COMMON_H

#include <glib.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "utl_args.h"

// ---- Messages shared by several tools (printf formats, error level) -------------

// GLib's parse error.
#define TOOL_MSG_PARSE_ERROR "Error parsing command line arguments: %s"
// File name, error message.
#define TOOL_MSG_BATHY_READ "%s: Unable to read bathymetry file: %s"
#define TOOL_MSG_SEDIMENT_SCAN "%s: Unable to scan sediment file: %s"
#define TOOL_MSG_SEDIMENT_READ "%s: Unable to read sediment file: %s"
// Error message.
#define TOOL_MSG_OPEN_FILE "Error opening file: %s"
#define TOOL_MSG_BYTE_ORDER "Byte order must be big endian or little endian"
// An input file that fails to scan: its error message alone.
#define TOOL_MSG_ERROR "%s"

// ---- Start-up --------------------------------------------------------------------

// Initialises the utility library's use of GLib and installs the utility
// logger for every level of the default domain and as the handler of every
// other domain; GLib's own writer is sent to standard error too.
void tool_start(void);

// Logs the formatted message at error level, which ends the program with
// status 1.
G_NORETURN void tool_fail(const char *format, ...) G_GNUC_PRINTF(1, 2);

// ---- Key=value tools -------------------------------------------------------------

// tool_start, then the argument set of the command line and the option-
// default files (utl_opts_init), checked with the NULL-terminated required
// keys (or NULL) and no list of allowed keys (unknown keys are accepted).
// When the check fails or help=yes is given, the help lines (NULL-terminated,
// or NULL) have been printed on standard error and the program ends with
// status 255.  The set is the caller's (utl_destroy_args).
Utl_args *tool_kv_start(int argc, char *argv[], const char *const *required,
                        const char *const *help);

// The typed getters of the argument set (utl_get_opt_int, utl_get_opt_dbl)
// for the numbers of a key=value tool, but a value that is a number
// followed by more text ("len=10km", "n=1e9" for a whole number), which the
// getters would read as its leading number, is refused with the shared
// wording (status 1).  A value that does not begin with a number stays the
// getters' bad value (status 255).
gint tool_get_opt_int(Utl_args *args, const char *label, gint default_val);
double tool_get_opt_dbl(Utl_args *args, const char *label, double default_val);

// ---- Parser-style tools ----------------------------------------------------------

// Parses the command line with a GLib option context of the summary text
// and the main entries (ended by a zeroed entry); the parser's own help
// options (--help, -?, and -h unless an entry takes it) print and end with
// status 0.  Options are taken out
// of argv.  A bad command line logs TOOL_MSG_PARSE_ERROR with the parser's
// message (status 1).
void tool_parse_options(const char *summary, const GOptionEntry *entries, int *argc, char ***argv);

// The same, but a bad command line gives FALSE with the parser's error for
// the caller to report.
gboolean tool_try_parse_options(const char *summary, const GOptionEntry *entries, int *argc,
                                char ***argv, GError **error);

// What the version entry prints and how the tool then ends.
struct Tool_version {
  const char *name;  // printed before the version numbers
  int major;
  int minor;
  int micro;
  gboolean plain_exit;  // TRUE: exit(0) with nothing more; FALSE: utl_exit(0)
};

// When asked: prints the version lines (utl_fprint_version_info) on
// standard output and ends the program with status 0.
void tool_handle_version(gboolean asked, const Tool_version *version);

// When asked: sets the environment variable to "TRUE", replacing any value,
// for the model code to read.
void tool_handle_debug(gboolean asked, const char *variable);

// TRUE when the base name of argv0 is name, without regard to case.
gboolean tool_invoked_as(const char *argv0, const char *name);

// ---- Checks of values ------------------------------------------------------------
// Every check names what it checks the way the user wrote it: an option
// ("--load", "dx") or a place in a file ("shelf.csv: elevation at 20 m").
// A value that fails ends the program with status 1 after the error-level
// message
//     "<what>: <value>: <reason>"
// the value in the shortest text that reads back to it ("nan", "inf",
// "1e+23"), so that every tool words the same mistake alike.

// The bounds within which a basin modeller works, generously: a value
// beyond them is a slip (a wrong unit, a stray digit, a wrong byte order),
// never a basin.
constexpr double kToolMaxLength = 1e7;     // m along the ground: wider than a continent
constexpr double kToolMaxHeight = 2e4;     // m up or down: past any trench, peak or basin fill
constexpr double kToolMaxYears = 1e9;      // longer than any basin fills
constexpr double kToolMaxDays = 4e11;      // about a thousand million years
constexpr double kToolMaxSeconds = 3.5e16; // the same span in seconds
constexpr double kToolMaxSteps = 1e9;      // time steps of one run
constexpr double kToolMaxDensity = 2e4;    // kg/m^3: denser than any rock

// Logs "<what>: <value>: <reason>" at error level (status 1); the reason
// is a printf format.
G_NORETURN void tool_refuse(const char *what, const char *value, const char *reason, ...)
    G_GNUC_PRINTF(3, 4);

// The shortest text that reads back to x.
std::string tool_number_text(double x);

// The reason a value fails the check of tool_check_range or
// tool_check_positive, or an empty text when it passes: for tools that
// gather their errors and report them in one place.
std::string tool_range_reason(double value, double min, double max);
std::string tool_positive_reason(double value, double max);

// Each returns the value when it passes.
// A finite number.
double tool_check_finite(const char *what, double value);
// A finite number from min to max, both included ("must not be negative"
// below a min of 0, else "must be at least <min>"; "must be at most <max>").
double tool_check_range(const char *what, double value, double min, double max);
// A finite number above 0 and at most max ("must be positive").
double tool_check_positive(const char *what, double value, double max);
// A whole number from min to max, both included.
gint64 tool_check_count(const char *what, gint64 value, gint64 min, gint64 max);

// The number a whole text reads as (blanks around it allowed), for options
// read as texts: a text that is not wholly one ("must be a number", "must
// be a whole number") is refused, so that "1e23" is never read as 1.
double tool_number_of(const char *what, const char *text);
gint64 tool_whole_number_of(const char *what, const char *text);

// ---- Files -----------------------------------------------------------------------

// The path to read for an input file name: "-" and "stdin" name the real
// standard input ("/dev/stdin"), any other name is itself.
const char *tool_input_path(const char *name);

// ---- Help texts ------------------------------------------------------------------

// Help lines blank-padded to a fixed width, as a NULL-terminated array for
// utl_check_opts.  A line longer than the width is kept whole.
class Tool_help {
 public:
  Tool_help(const std::vector<std::string> &lines, size_t width);
  Tool_help(std::initializer_list<const char *> lines, size_t width);
  const char *const *lines() const { return pointers_.data(); }

 private:
  void fill(const std::vector<std::string> &lines, size_t width);
  std::vector<std::string> text_;
  std::vector<const char *> pointers_;
};

// The lines of the long help form of the key=value tools: a blank line, the
// usage " <program> [options] [parameters]", the summary, a blank line,
// " Options" with the verbose and help entries, a blank line, " Parameters",
// the parameter lines and a closing blank line.  Pad them to 77 columns.
std::vector<std::string> tool_long_help(const char *program, const char *summary,
                                        std::initializer_list<const char *> parameters);

// The width of the long help form.
constexpr size_t kToolHelpWidth = 77;

#endif
